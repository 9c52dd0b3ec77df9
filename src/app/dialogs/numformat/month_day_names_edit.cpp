/*
 * A line edit with a "..." button that shows 7 or 12 names as one comma-separated list. SetNames
 * fixes the count, the short/long flag and a placeholder, then writes the joined text. GetNames
 * splits the current text back into exactly that many names. EditNames opens a two-column table of
 * reference names and current names, then writes the result back through SetNames. Every text
 * change, typed or set, is forwarded as Changed.
 */
#include "dialogs/numformat/month_day_names_edit.h"

#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "dialogs/dialog_buttons.h"
#include "dialogs/nested_dialogs.h"

namespace cellora::app {

namespace {

// Separator of the names in the edit: the list separator of the default record.
constexpr char kListSeparator = ',';

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wesdnesday", "Thursday", "Friday", "Saturday"};

}  // namespace

TMonthDayNamesEdit::TMonthDayNamesEdit(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  Edit = new QLineEdit(this);
  Edit->setObjectName(QStringLiteral("edtNames"));
  Button = new QToolButton(this);
  Button->setObjectName(QStringLiteral("btnNames"));
  Button->setText(QStringLiteral("..."));
  row->addWidget(Edit, 1);
  row->addWidget(Button);
  connect(Button, &QToolButton::clicked, this, &TMonthDayNamesEdit::EditNames);
  // Forwards both typing and SetNames updates, so the owner hears every change.
  connect(Edit, &QLineEdit::textChanged, this, &TMonthDayNamesEdit::Changed);
}

void TMonthDayNamesEdit::SetNames(const std::vector<std::string>& names, bool shortNames,
                                  const QString& placeholder) {
  // The length is checked before any member changes, so a bad length leaves the edit as it was.
  if (names.size() != 7 && names.size() != 12)
    throw std::invalid_argument("[TMonthDayNameEdit] Array length can only be 7 or 12.");
  count_ = static_cast<int>(names.size());
  short_ = shortNames;
  placeholder_ = placeholder;
  QStringList parts;
  bool allEmpty = true;
  for (const std::string& n : names) {
    parts << QString::fromStdString(n);
    allEmpty = allEmpty && n.empty();
  }
  // The names are joined with ", "; for example, {"Mo", "Tu", ...} shows "Mo, Tu, ...". When every
  // name is empty, the placeholder is shown instead.
  Edit->setText(allEmpty ? placeholder : parts.join(QString(QLatin1Char(kListSeparator)) + QLatin1Char(' ')));
}

std::vector<std::string> TMonthDayNamesEdit::GetNames() const {
  std::vector<std::string> names(static_cast<size_t>(count_));
  const QString text = Edit->text();
  // The placeholder text reads back as all-empty names.
  if (text == placeholder_) return names;
  const QStringList parts = text.split(QLatin1Char(kListSeparator));
  // Missing parts stay empty and surplus ones are dropped; for example, "Mo, Tu" with count 7
  // gives Mo, Tu and five empty names. trimmed() removes the space that SetNames adds after each
  // comma.
  for (int i = 0; i < parts.size() && i < count_; ++i)
    names[static_cast<size_t>(i)] = parts[i].trimmed().toStdString();
  return names;
}

void TMonthDayNamesEdit::EditNames() {
  QDialog dialog(window());
  dialog.setObjectName(QStringLiteral("MonthDayNamesForm"));
  // A count of 12 means months; any other count is treated as days.
  const bool months = count_ == 12;
  dialog.setWindowTitle(months ? QStringLiteral("Month names") : QStringLiteral("Day names"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* table = new QTableWidget(count_, 2, &dialog);
  table->setObjectName(QStringLiteral("gridNames"));
  const char* heading = months ? (short_ ? "Short month names" : "Long month names")
                               : (short_ ? "Short day names" : "Long day names");
  table->setHorizontalHeaderLabels({QString(), QString::fromUtf8(heading)});
  table->verticalHeader()->hide();
  const std::vector<std::string> names = GetNames();
  int widest = 0;
  const QFontMetrics metrics(table->font());
  for (int i = 0; i < count_; ++i) {
    const QString reference = QString::fromUtf8(months ? kMonths[i] : kDays[i]);
    auto* fixed = new QTableWidgetItem(reference);
    // Enabled only, not editable or selectable: the left column is a fixed reference.
    fixed->setFlags(Qt::ItemIsEnabled);
    table->setItem(i, 0, fixed);
    table->setItem(i, 1, new QTableWidgetItem(QString::fromStdString(names[static_cast<size_t>(i)])));
    widest = std::max(widest, metrics.horizontalAdvance(reference));
  }
  // The column widths and the dialog size below are derived from the widest reference name.
  table->setColumnWidth(0, widest + 16);
  table->setColumnWidth(1, 2 * widest);
  layout->addWidget(table);
  QPushButton *ok = nullptr, *cancel = nullptr;
  AddOkCancel(dialog, *layout, ok, cancel);
  dialog.resize(widest * 3 + 60, table->rowHeight(0) * (count_ + 1) + 90);
  // Cancelling leaves the names untouched.
  if (RunNestedDialog(dialog) != QDialog::Accepted) return;
  std::vector<std::string> edited(static_cast<size_t>(count_));
  // Reads the edited column, where a missing cell counts as an empty name.
  for (int i = 0; i < count_; ++i)
    if (QTableWidgetItem* item = table->item(i, 1)) edited[static_cast<size_t>(i)] = item->text().toStdString();
  // Reapplies the same flag and placeholder, which rewrites the edit and emits Changed; if every
  // cell was emptied, the placeholder is shown.
  SetNames(edited, short_, placeholder_);
}

}  // namespace cellora::app
