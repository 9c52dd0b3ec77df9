// The workbook's locale record as a dialog: separators, currency and date/time formats and
// names on three pages. Refuses to close with equal decimal and thousand separators.
#pragma once

#include <QDateTime>
#include <QDialog>

#include "numformat/format_settings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace cellora::app {

class TFormatSeparatorCombo;
class TMonthDayNamesEdit;

class TFormatSettingsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TFormatSettingsForm(QWidget* parent = nullptr);
  ~TFormatSettingsForm() override;
  // Read: the platform defaults with everything the dialog shows (the list separator follows
  // the decimal separator). Write: shows the record.
  TFormatSettings FormatSettings() const;
  void SetFormatSettings(const TFormatSettings& settings);
  void accept() override;
  // The currency symbols dialog behind the "..." button.
  void EditCurrencySymbol();

  QTabWidget* PageControl;
  TFormatSeparatorCombo* CbDecimalSeparator;
  TFormatSeparatorCombo* CbThousandSeparator;
  QLineEdit* EdCurrencySymbol;
  QPushButton* BtnCurrencySymbol;
  QSpinBox* EdCurrencyDecimals;
  QComboBox* CbPosCurrencyFormat;
  QComboBox* CbNegCurrencyFormat;
  QComboBox* CbLongDateFormat;
  QComboBox* CbShortDateFormat;
  QComboBox* CbLongTimeFormat;
  QComboBox* CbShortTimeFormat;
  TFormatSeparatorCombo* CbDateSeparator;
  TFormatSeparatorCombo* CbTimeSeparator;
  TMonthDayNamesEdit* EdLongMonthNames;
  TMonthDayNamesEdit* EdShortMonthNames;
  TMonthDayNamesEdit* EdLongDayNames;
  TMonthDayNamesEdit* EdShortDayNames;
  QLabel* LblDateTimeSample;
  QPushButton* BtnOK;
  QPushButton* BtnCancel;

 private:
  void FillCurrencyLists();
  // A date/time control changed: the sample follows it.
  void DateTimeChanged(QWidget* control);
  void UpdateSampleVisibility();

  QDateTime created_;
  QString sampleDateFormat_, sampleTimeFormat_;
};

}  // namespace cellora::app
