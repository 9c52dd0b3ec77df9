// The dialog that edits the settings of the local Ollama service.
#pragma once

#include <QDialog>

#include "ai/ai_settings.h"

class QLineEdit;
class QPushButton;

namespace cellora::app {

class TAskLocalSettingsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAskLocalSettingsForm(QWidget* parent = nullptr);

  void LoadSettings(const TAskLocalSettings& settings);
  // Fallbacks for fields without a decimal integer: MaxInputLen 3000, MaxRetries 1.
  void ReadSettings(TAskLocalSettings& settings) const;

  // OK: refuses an empty (trimmed) URL with a message and stays open.
  void accept() override;

  QLineEdit* edtAPIURL;
  QLineEdit* edtAPIModel;
  QLineEdit* edtMaxInputLen;
  QLineEdit* edtMaxRetries;
  QPushButton* btnOK;
  QPushButton* btnCancel;
};

}  // namespace cellora::app
