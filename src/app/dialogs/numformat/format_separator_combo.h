// A drop-down of separator characters of one kind (decimal, thousand, date, time, list); each
// item carries its character, and a character no item has can be typed.
#pragma once

#include <QComboBox>

namespace cellora::app {

enum TSeparatorKind { skDecimal, skThousand, skDate, skTime, skList };

class TFormatSeparatorCombo : public QComboBox {
  Q_OBJECT
 public:
  explicit TFormatSeparatorCombo(QWidget* parent = nullptr);
  TSeparatorKind SeparatorKind() const { return kind_; }
  // Replaces the items by those of the kind.
  void SetSeparatorKind(TSeparatorKind kind);
  // The selected item's character; without a selection the first typed character (NUL when
  // nothing is typed).
  char Separator() const;
  // Selects the item carrying the character, else types it.
  void SetSeparator(char separator);

 private:
  TSeparatorKind kind_ = skDecimal;
};

}  // namespace cellora::app
