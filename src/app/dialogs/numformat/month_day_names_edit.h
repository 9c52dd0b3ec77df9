// An edit holding the 12 month or 7 day names of a locale record as one list, with a "..."
// button that opens a table for editing them one by one.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

class QLineEdit;
class QToolButton;
class QTableWidget;

namespace cellora::app {

class TMonthDayNamesEdit : public QWidget {
  Q_OBJECT
 public:
  explicit TMonthDayNamesEdit(QWidget* parent = nullptr);
  // `names` must hold 7 or 12 entries; raises std::invalid_argument otherwise. All names empty
  // show the placeholder.
  void SetNames(const std::vector<std::string>& names, bool shortNames, const QString& placeholder);
  // The names as typed (empty ones when the text is the placeholder), `Count()` of them.
  std::vector<std::string> GetNames() const;
  int Count() const { return count_; }
  // Opens the table of names (the "..." button).
  void EditNames();

  QLineEdit* Edit;
  QToolButton* Button;

 signals:
  void Changed();

 private:
  int count_ = 12;
  bool short_ = false;
  QString placeholder_;
};

}  // namespace cellora::app
