/*
 * Shows the first rows of a delimited text file in a grid before the file is opened, and lets the
 * user override the delimiter, encoding and decimal separator. SetFile reads the head of the file
 * once into head_ and keeps the caller's parameters and decimal separator. Its first PreviewCSV
 * call supplies the detected values that the combo boxes start with. Each later change of
 * delimiter or encoding calls Refresh, which splits the same head_ again with ChooseSplitting's
 * choices applied to a copy of params_. GetParams writes those choices, plus the decimal separator
 * and a thousand separator that differs from it, into the caller's parameters.
 */
#include "csv_preview_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "dialogs/csv/csv_params_form.h"
#include "dialogs/dialog_buttons.h"
#include "formats/csv/csv_preview.h"

namespace cellora::app {

namespace {

// Enough for the preview rows of any ordinary file; a row cut off at the end is left out.
constexpr qint64 kHeadBytes = 256 * 1024;

// Maps a delimiter character to its combo item, in the order of the constructor's delimiters
// table. Any other character gives -1, and SetFile then leaves the current item unchanged.
int DelimiterItem(char c) {
  switch (c) {
    case ',': return 0;
    case ';': return 1;
    case ':': return 2;
    case '|': return 3;
    case '\t': return 4;
    default: return -1;
  }
}

}  // namespace

TCSVPreviewForm::TCSVPreviewForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Open delimited text"));
  setObjectName(QStringLiteral("CSVPreviewForm"));
  auto* layout = new QVBoxLayout(this);
  auto* choices = new QHBoxLayout;
  auto* form = new QFormLayout;
  CbDelimiter = new QComboBox(this);
  const std::pair<const char*, char> delimiters[] = {
      {"Comma ( , )", ','}, {"Semicolon ( ; )", ';'}, {"Colon ( : )", ':'}, {"Bar ( | )", '|'}, {"TAB", '\t'}};
  // Each item's data holds the character as an int, which ChooseSplitting casts back to char.
  for (const auto& [text, c] : delimiters) CbDelimiter->addItem(QString::fromUtf8(text), int(c));
  form->addRow(QStringLiteral("Delimiter:"), CbDelimiter);
  CbEncoding = new QComboBox(this);
  // Because the first encoding item is skipped, combo index i stands for EncodingItems index i +
  // 1. ChooseSplitting adds the 1 back and SetFile subtracts it.
  CbEncoding->addItems(TCSVParamsForm::EncodingItems().mid(1));  // the detected one is shown instead
  form->addRow(QStringLiteral("Encoding:"), CbEncoding);
  CbDecimalSeparator = new QComboBox(this);
  CbDecimalSeparator->addItem(QStringLiteral("Period ( . )"), int('.'));
  CbDecimalSeparator->addItem(QStringLiteral("Comma ( , )"), int(','));
  form->addRow(QStringLiteral("Decimal separator:"), CbDecimalSeparator);
  choices->addLayout(form);
  choices->addStretch();
  layout->addLayout(choices);
  Grid = new QTableWidget(this);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setMinimumSize(560, 300);
  Grid->horizontalHeader()->setDefaultSectionSize(90);
  layout->addWidget(Grid, 1);
  LblInfo = new QLabel(this);
  layout->addWidget(LblInfo);
  CbShowPreview = new QCheckBox(QStringLiteral("Show this preview when opening delimited text files"), this);
  CbShowPreview->setChecked(true);
  layout->addWidget(CbShowPreview);
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
  AddOkCancel(*this, *layout, ok, cancel);
  // The decimal separator box is not connected. Its choice only reaches GetParams, and the grid
  // keeps using decimalSeparator_.
  for (QComboBox* box : {CbDelimiter, CbEncoding}) connect(box, &QComboBox::activated, this, [this] { Refresh(); });
}

bool TCSVPreviewForm::SetFile(const QString& fileName, const TsCSVParams& params, char decimalSeparator,
                              QString& error) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    error = file.errorString();
    return false;
  }
  // At most kHeadBytes are read. whole_ is true only when that read reached the end of the file,
  // which lets Refresh report totals.
  const QByteArray bytes = file.read(kHeadBytes);
  whole_ = file.atEnd();
  head_.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
  params_ = params;
  // A nonzero separator in the reading parameters wins over the workbook's separator.
  decimalSeparator_ = params.FormatSettings.DecimalSeparator ? params.FormatSettings.DecimalSeparator : decimalSeparator;

  const TsCSVPreview preview = PreviewCSV(head_, whole_, params_, decimalSeparator_, kPreviewRows);
  // The boxes' signals are blocked while they are set to the detected values. The grid is filled
  // once, by the explicit Refresh below.
  const QSignalBlocker b1(CbDelimiter), b2(CbEncoding), b3(CbDecimalSeparator);
  const int delimiter = DelimiterItem(preview.Delimiter);
  if (delimiter >= 0) CbDelimiter->setCurrentIndex(delimiter);
  int encoding = 0;  // UTF8
  // Names are compared case-insensitively. A match at EncodingItems index 3 selects combo item 2,
  // a later match replaces an earlier one, and no match keeps item 0.
  for (int i = 1; i < TCSVParamsForm::EncodingItems().size(); ++i)
    if (QString::fromStdString(TCSVParamsForm::EncodingOfItem(i))
            .compare(QString::fromStdString(preview.Encoding), Qt::CaseInsensitive) == 0)
      encoding = i - 1;
  CbEncoding->setCurrentIndex(encoding);
  const char decimal = preview.DecimalSeparator ? preview.DecimalSeparator : decimalSeparator_;
  // Any character other than ',' selects the Period item.
  CbDecimalSeparator->setCurrentIndex(decimal == ',' ? 1 : 0);
  Refresh();
  return true;
}

void TCSVPreviewForm::ChooseSplitting(TsCSVParams& params) const {
  // Detection is switched off so that the reading splits on exactly the delimiter shown in the
  // box.
  params.AutoDetectDelimiter = false;
  params.Delimiter = static_cast<char>(CbDelimiter->currentData().toInt());
  params.Encoding = TCSVParamsForm::EncodingOfItem(CbEncoding->currentIndex() + 1);
}

void TCSVPreviewForm::Refresh() {
  // The copy keeps params_ as SetFile stored it, so every refresh starts from the caller's values.
  TsCSVParams params = params_;
  ChooseSplitting(params);
  const TsCSVPreview preview = PreviewCSV(head_, whole_, params, decimalSeparator_, kPreviewRows);
  int cols = 0;
  // The column count is taken from the widest row so that ragged rows fit. Cells of shorter rows
  // stay empty.
  for (const auto& row : preview.Rows) cols = std::max(cols, static_cast<int>(row.size()));
  Grid->clear();
  Grid->setRowCount(static_cast<int>(preview.Rows.size()));
  Grid->setColumnCount(cols);
  for (int r = 0; r < static_cast<int>(preview.Rows.size()); ++r)
    for (int c = 0; c < static_cast<int>(preview.Rows[r].size()); ++c)
      Grid->setItem(r, c, new QTableWidgetItem(QString::fromStdString(preview.Rows[r][c])));
  // Totals are shown only when the whole file was read and fewer than kPreviewRows rows came back.
  // For example, 12 rows from a whole file give "12 rows, 4 columns", while 20 rows, or a file
  // that was cut off, give "The first 20 rows".
  LblInfo->setText(whole_ && preview.Rows.size() < kPreviewRows
                       ? QStringLiteral("%1 rows, %2 columns").arg(preview.Rows.size()).arg(cols)
                       : QStringLiteral("The first %1 rows").arg(preview.Rows.size()));
}

void TCSVPreviewForm::GetParams(TsCSVParams& params, char workbookThousandSeparator) const {
  ChooseSplitting(params);
  const char decimal = static_cast<char>(CbDecimalSeparator->currentData().toInt());
  params.FormatSettings.DecimalSeparator = decimal;
  // A thousand separator equal to the decimal one would make every such number ambiguous.
  const char thousand =
      params.FormatSettings.ThousandSeparator ? params.FormatSettings.ThousandSeparator : workbookThousandSeparator;
  // Example: with decimal ',' and no thousand separator in params but ',' in the workbook, the
  // thousand separator becomes '.'. A nonzero thousand separator that already differs is left as
  // it is, and so is a zero one when the workbook's separator differs.
  if (thousand == decimal) params.FormatSettings.ThousandSeparator = decimal == ',' ? '.' : ',';
}

}  // namespace cellora::app
