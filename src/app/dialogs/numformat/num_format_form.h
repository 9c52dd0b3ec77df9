// The number format dialog: categories, the formats of the chosen category drawn as samples,
// the format string itself, and options (decimals, red negatives, thousand separator) that
// rewrite it; the sample shows the active cell's value through it.
#pragma once

#include <QDialog>
#include <QString>
#include <QVariant>
#include <optional>
#include <string>

#include "numformat/format_list.h"
#include "numformat/format_settings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QWidget;

namespace cellora {
class TsWorkbook;
}

namespace cellora::app {

class TNumFormatForm : public QDialog {
  Q_OBJECT
 public:
  explicit TNumFormatForm(QWidget* parent = nullptr);
  // The format string to start from (empty: General), the workbook whose settings parse and
  // render, and the sample: null for 1.25 and "test", a text, or a number.
  void SetData(const QString& formatString, const TsWorkbook& workbook, const QVariant& sample);
  // The text of the format string edit.
  QString GetNumFormatStr() const;

  // Selects a category and shows its formats.
  void ShowCategory(TsFormatCategory category);
  // Selects a format string of the list (its category first); false when it is not listed.
  bool SelectFormatString(const QString& formatString);
  void AddFormat();
  void RemoveFormat();
  // The currency symbols dialog behind the "..." button.
  void EditCurrencySymbols();

  QListWidget* LbCategory;
  QListWidget* LbFormat;
  QWidget* CurrSymbolPanel;
  QComboBox* CbCurrSymbol;
  QPushButton* BtnCurrSymbol;
  QGroupBox* GbOptions;
  QSpinBox* EdDecimals;
  QCheckBox* CbNegRed;
  QCheckBox* CbThousandSep;
  QLineEdit* EdNumFormatStr;
  QPushButton* BtnAddFormat;
  QPushButton* BtnRemoveFormat;
  QLabel* Sample;
  QPushButton* BtnOK;
  QPushButton* BtnCancel;

 private:
  void FillCurrencies(const QString& select);
  void FormatItemSelected(int row);
  void FormatStringTyped(const QString& text);
  // Shows a parsed format (none: General) in the edit (unless typed there) and the options.
  void UpdateControls(const std::optional<TsNumFormatSections>& sections, bool fromEdit = false);
  void UpdateSample();
  void OptionChanged(int which);
  void CurrencyChosen(const QString& symbol);
  std::optional<TsNumFormatSections> Parse(const QString& text) const;
  int CategoryRow() const;

  TFormatSettings settings_;
  bool haveWorkbook_ = false;
  QString current_;  // the list entry chosen last
  double sampleValue_ = 1.25;
  QString sampleText_ = QStringLiteral("test");
  int lock_ = 0;
};

}  // namespace cellora::app
