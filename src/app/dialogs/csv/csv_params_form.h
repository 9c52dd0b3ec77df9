// The parameters of delimited text ("Parameters for comma-delimited files"): delimiter, quotes,
// line ending, encoding and type conversion, how numbers, currency, dates and booleans are read
// and written, on five pages. The page last shown comes back at the next opening in the run.
#pragma once

#include <QDateTime>
#include <QDialog>

#include "formats/csv/csv_params.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace cellora::app {

class TMonthDayNamesEdit;

class TCSVParamsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TCSVParamsForm(QWidget* parent = nullptr);
  ~TCSVParamsForm() override;

  void SetParams(const TsCSVParams& params);
  void GetParams(TsCSVParams& params) const;

  // The encoding names offered, in order, and what each item sets.
  static const QStringList& EncodingItems();
  static std::string EncodingOfItem(int index);

  QTabWidget* PageControl;
  // General
  QComboBox* CbDelimiter;
  QCheckBox* CbAutoDetectDelimiter;
  QComboBox* CbLineEnding;
  QComboBox* CbQuoteChar;
  QComboBox* CbEncoding;
  QRadioButton* RbDoNotConvert;
  QRadioButton* RbConvert;
  // Shown by the caller: whether opening a file first shows its preview (a program setting).
  QCheckBox* CbShowPreview;
  // Number cells
  QCheckBox* CbAutoDetectNumberFormat;
  QLineEdit* EdNumFormat;
  QComboBox* CbDecimalSeparator;
  QComboBox* CbThousandSeparator;
  // Currency cells
  QLineEdit* EdCurrencySymbol;
  // Date/time cells
  QComboBox* CbLongDateFormat;
  QComboBox* CbShortDateFormat;
  QComboBox* CbDateSeparator;
  TMonthDayNamesEdit* EdLongMonthNames;
  TMonthDayNamesEdit* EdShortMonthNames;
  TMonthDayNamesEdit* EdLongDayNames;
  TMonthDayNamesEdit* EdShortDayNames;
  QComboBox* CbLongTimeFormat;
  QComboBox* CbShortTimeFormat;
  QComboBox* CbTimeSeparator;
  QLabel* LblDateTimeSample;
  // Boolean cells
  QLineEdit* EdTRUE;
  QLineEdit* EdFALSE;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateSample(QObject* active);

  QDateTime created_;
  QString datePattern_, timePattern_;
};

}  // namespace cellora::app
