// The look at a delimited text file before it is opened ("Open delimited text"): the first rows
// as they would be read, with the delimiter, encoding and decimal separator that were detected,
// each of which the user can change before the file is read.
#pragma once

#include <QDialog>
#include <string>

#include "formats/csv/csv_params.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;

namespace cellora::app {

class TCSVPreviewForm : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kPreviewRows = 20;

  explicit TCSVPreviewForm(QWidget* parent = nullptr);

  // Reads the beginning of the file; `params` are those the reading would use and
  // `decimalSeparator` the workbook's. False (with `error`) when the file cannot be read.
  bool SetFile(const QString& fileName, const TsCSVParams& params, char decimalSeparator, QString& error);
  // The parameters with the user's choices: the delimiter (no longer detected), the encoding
  // and the decimal separator (and a thousand separator that differs from it).
  void GetParams(TsCSVParams& params, char workbookThousandSeparator) const;

  QComboBox* CbDelimiter;
  QComboBox* CbEncoding;
  QComboBox* CbDecimalSeparator;
  QTableWidget* Grid;
  QLabel* LblInfo;
  QCheckBox* CbShowPreview;

 private:
  void Refresh();
  // The delimiter (no longer detected) and the encoding as chosen.
  void ChooseSplitting(TsCSVParams& params) const;

  std::string head_;
  bool whole_ = true;
  TsCSVParams params_;
  char decimalSeparator_ = '.';
};

}  // namespace cellora::app
