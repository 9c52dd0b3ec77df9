/*
 * Edits a TsCSVParams in a five-tab dialog covering file options and the number, currency,
 * date/time and boolean cell formats. SetParams copies a params struct into the widgets, and
 * GetParams writes them back into one the caller passes; the constructor starts the widgets from
 * default params. Character drop-downs keep each character in the item data, and "like
 * spreadsheet" stands for a zero character or an empty string. Each change of, or focus on, a
 * date/time drop-down rebuilds a sample label from the whole form through GetParams. The tab last
 * shown is kept for later dialogs in the same run.
 */
#include "csv_params_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialogs/dialog_buttons.h"
#include "dialogs/numformat/month_day_names_edit.h"
#include "numformat/value_formatting.h"

namespace cellora::app {

namespace {

// This is the shared text for the blank choice: the first item of each pattern list, the
// placeholder of the currency field and the label passed to the name editors. ComboPattern and
// GetParams compare against it exactly, so a typed "like spreadsheet" also reads back as empty.
const QString kLikeSpreadsheet = QStringLiteral("like spreadsheet");

// Both helpers treat std::string as UTF-8, matching fromStdString and toStdString.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string Utf8(const QString& s) { return s.toStdString(); }

// Shared by every dialog instance; it starts at 0, the General tab.
int LastPage = 0;  // for the whole run

// A drop-down of characters: each item carries its character; a typed text sets its first one.
QComboBox* CharCombo(QWidget* parent, std::initializer_list<std::pair<const char*, char>> items,
                     bool editable = true) {
  // NoInsert keeps typed text out of the item list, so the list stays the fixed set and a typed
  // character lives only in the edit text.
  auto* box = new QComboBox(parent);
  box->setEditable(editable);
  box->setInsertPolicy(QComboBox::NoInsert);
  for (const auto& [text, c] : items) box->addItem(QString::fromUtf8(text), QVariant(static_cast<int>(c)));
  return box;
}

// The exact item match comes first, so a chosen item like "TAB" gives '\t' and not 'T'. Otherwise
// the first typed character is taken, e.g. ";x" gives ';'. Empty text gives '\0', and toLatin1
// also gives '\0' for a character outside Latin-1.
char ComboChar(const QComboBox& box) {
  const int index = box.findText(box.currentText(), Qt::MatchExactly);
  if (index >= 0) return static_cast<char>(box.itemData(index).toInt());
  const QString text = box.currentText();
  return text.isEmpty() ? '\0' : static_cast<char>(text.at(0).toLatin1());
}

// Selects the item whose data equals c. With no such item, an editable box shows c as typed text
// when typeUnknown is set; otherwise the current selection stays as it was.
void SetComboChar(QComboBox& box, char c, bool typeUnknown) {
  const int index = box.findData(QVariant(static_cast<int>(c)));
  if (index >= 0)
    box.setCurrentIndex(index);
  else if (typeUnknown && box.isEditable())
    box.setEditText(QString(QLatin1Char(c)));
}

// A drop-down of patterns after "like spreadsheet"; a typed pattern is taken as it is.
QComboBox* PatternCombo(QWidget* parent, std::initializer_list<const char*> patterns) {
  // The blank choice is always index 0, which SetComboPattern selects for an empty pattern.
  auto* box = new QComboBox(parent);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->addItem(kLikeSpreadsheet);
  for (const char* p : patterns) box->addItem(QString::fromLatin1(p));
  return box;
}

std::string ComboPattern(const QComboBox& box) {
  const QString text = box.currentText();
  // The blank item reads back as an empty string; any other chosen or typed pattern comes back
  // unchanged.
  return text == kLikeSpreadsheet ? std::string() : Utf8(text);
}

void SetComboPattern(QComboBox& box, const std::string& pattern) {
  if (pattern.empty())
    box.setCurrentIndex(0);
  else
    box.setEditText(Q(pattern));
}

// Copies any range of names, here a fixed-size array, into the vector the name editors take.
std::vector<std::string> Names(const auto& array) { return {array.begin(), array.end()}; }

template <size_t N>
void StoreNames(std::array<std::string, N>& target, const std::vector<std::string>& names) {
  // Copies at most N names. Extra names are dropped, and with fewer than N the remaining entries
  // keep the values target already had.
  for (size_t i = 0; i < N && i < names.size(); ++i) target[i] = names[i];
}

}  // namespace

// The list is built once, on the first call. Its item order is the index scheme EncodingOfItem
// decodes, so an inserted item shifts every code after it.
const QStringList& TCSVParamsForm::EncodingItems() {
  static const QStringList kItems = {
      QStringLiteral("automatic / UTF8"), QStringLiteral("UTF8"), QStringLiteral("UTF8 with BOM"),
      QStringLiteral("ISO_8859_1 (Central Europe)"), QStringLiteral("ISO_8859_15 (Western European languages)"),
      QStringLiteral("ISO_8859_2 (Eastern Europe)"), QStringLiteral("CP1250 (Central Europe)"),
      QStringLiteral("CP1251 (Cyrillic)"), QStringLiteral("CP1252 (Latin 1)"), QStringLiteral("CP1253 (Greek)"),
      QStringLiteral("CP1254 (Turkish)"), QStringLiteral("CP1255 (Hebrew)"), QStringLiteral("CP1256 (Arabic)"),
      QStringLiteral("CP1257 (Baltic)"), QStringLiteral("CP1258 (Vietnam)"),
      QStringLiteral("CP437 (DOS central Europe)"), QStringLiteral("CP850 (DOS western Europe)"),
      QStringLiteral("CP852 (DOS central Europe)"), QStringLiteral("CP866 (DOS and Windows console's cyrillic)"),
      QStringLiteral("CP874 (Thai)"), QStringLiteral("CP932 (Japanese)"), QStringLiteral("CP936 (Chinese)"),
      QStringLiteral("CP949 (Korea)"), QStringLiteral("CP950 (Chinese Complex)"),
      QStringLiteral("KOI8 (Russian cyrillic)"), QStringLiteral("UCS2LE (UCS2-LE 2byte little endian)"),
      QStringLiteral("UCS2BE (UCS2-BE 2byte big endian)")};
  return kItems;
}

std::string TCSVParamsForm::EncodingOfItem(int index) {
  // Index 0 (automatic), -1 for no selection and any index past the list all give an empty code.
  if (index <= 0 || index >= EncodingItems().size()) return {};
  if (index == 1) return "utf8";
  if (index == 2) return "utf8bom";
  // The other items give the text before the first space, e.g. "CP1250 (Central Europe)" gives
  // "CP1250".
  return Utf8(EncodingItems()[index].section(QLatin1Char(' '), 0, 0));
}

// created_ is taken once here, so every sample shown while the dialog stays open formats the same
// moment.
TCSVParamsForm::TCSVParamsForm(QWidget* parent) : QDialog(parent), created_(QDateTime::currentDateTime()) {
  setWindowTitle(QStringLiteral("Parameters for comma-delimited files"));
  setObjectName(QStringLiteral("CSVParamsForm"));
  auto* layout = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  layout->addWidget(PageControl);

  // General
  {
    auto* page = new QWidget(PageControl);
    auto* form = new QFormLayout(page);
    // This box is not editable, so the delimiter is always one of these five characters.
    CbDelimiter = CharCombo(page, {{"Comma ( , )", ','}, {"Semicolon ( ; )", ';'}, {"Colon ( : )", ':'},
                                   {"Bar ( | )", '|'}, {"TAB", '\t'}}, false);
    form->addRow(QStringLiteral("Delimiter:"), CbDelimiter);
    CbAutoDetectDelimiter = new QCheckBox(QStringLiteral("Detect the delimiter when reading"), page);
    form->addRow(QString(), CbAutoDetectDelimiter);
    // The item order is the TsLineEndingKind order: SetParams and GetParams use the enum value
    // directly as the index.
    CbLineEnding = new QComboBox(page);
    CbLineEnding->addItems({QStringLiteral("System"), QStringLiteral("CR+LF (Windows)"), QStringLiteral("CR (Mac)"),
                            QStringLiteral("LF (Unix/Linux/OS X/BSD)")});
    form->addRow(QStringLiteral("Line ending:"), CbLineEnding);
    // The "none" item carries '\0', which GetParams stores as the quote character.
    CbQuoteChar = CharCombo(page, {{"none", '\0'}, {"double ( \" )", '"'}, {"single ( ' )", '\''}}, false);
    form->addRow(QStringLiteral("Quote character:"), CbQuoteChar);
    CbEncoding = new QComboBox(page);
    CbEncoding->addItems(EncodingItems());
    form->addRow(QStringLiteral("Encoding:"), CbEncoding);
    auto* convert = new QGroupBox(QStringLiteral("Conversion of strings after reading"), page);
    auto* convertLayout = new QVBoxLayout(convert);
    RbDoNotConvert = new QRadioButton(QStringLiteral("Do not convert, strings are sufficient"), convert);
    RbConvert = new QRadioButton(QStringLiteral("Try to convert strings to content types"), convert);
    convertLayout->addWidget(RbDoNotConvert);
    convertLayout->addWidget(RbConvert);
    form->addRow(convert);
    CbShowPreview = new QCheckBox(QStringLiteral("Show a preview before opening a file"), page);
    CbShowPreview->hide();
    form->addRow(QString(), CbShowPreview);
    PageControl->addTab(page, QStringLiteral("General"));
  }
  // Number cells
  {
    auto* page = new QWidget(PageControl);
    auto* form = new QFormLayout(page);
    CbAutoDetectNumberFormat = new QCheckBox(QStringLiteral("Try to auto-detect number format"), page);
    form->addRow(CbAutoDetectNumberFormat);
    EdNumFormat = new QLineEdit(page);
    form->addRow(QStringLiteral("Format string for writing numbers:"), EdNumFormat);
    auto* note = new QLabel(
        QStringLiteral("If empty, numbers are written in the same format as they appear in the worksheet."), page);
    note->setWordWrap(true);
    form->addRow(note);
    // The box is editable (the CharCombo default), so any character can be typed; the "like
    // spreadsheet" item carries '\0'.
    CbDecimalSeparator = CharCombo(page, {{"like spreadsheet", '\0'}, {"Period ( . )", '.'}, {"Comma ( , )", ','}});
    form->addRow(QStringLiteral("Decimal separator:"), CbDecimalSeparator);
    CbThousandSeparator = CharCombo(
        page, {{"like spreadsheet", '\0'}, {"Period ( . )", '.'}, {"Comma ( , )", ','}, {"Space (   )", ' '}});
    form->addRow(QStringLiteral("Thousand separator:"), CbThousandSeparator);
    PageControl->addTab(page, QStringLiteral("Number cells"));
  }
  // Currency cells
  {
    auto* page = new QWidget(PageControl);
    auto* form = new QFormLayout(page);
    EdCurrencySymbol = new QLineEdit(page);
    // The placeholder shows only while the field is empty, and an empty field reads back as an
    // empty currency string.
    EdCurrencySymbol->setPlaceholderText(kLikeSpreadsheet);
    form->addRow(QStringLiteral("Currency symbol:"), EdCurrencySymbol);
    PageControl->addTab(page, QStringLiteral("Currency cells"));
  }
  // Date/time cells
  {
    auto* page = new QWidget(PageControl);
    auto* form = new QFormLayout(page);
    CbLongDateFormat = PatternCombo(
        page, {"ddd, d/mm/yyyy", "ddd, d/mmm/yyyy", "dddd, d/mm/yyyy", "dddd, d/mmm/yyyy", "d/mm/yyyy", "dd/mm/yyyy",
               "dddd, mm/d/yyyy", "dddd, mmm/d/yyyy", "mm/d/yyyy", "mm/dd/yyyy", "yyyy/mm/dd", "yyyy/mm/d",
               "yyyy/mmm/d", "yyyy/mmmm/d"});
    CbShortDateFormat = PatternCombo(
        page, {"d/m/yy", "d/mm/yy", "d/mm/yyyy", "m/d/yy", "mm/d/yy", "mm/d/yyyy", "yy/m/d", "yy/mm/d", "yyyy/mm/d"});
    CbDateSeparator = CharCombo(
        page, {{"like spreadsheet", '\0'}, {"Dot ( . )", '.'}, {"Dash ( - )", '-'}, {"Slash ( / )", '/'}});
    form->addRow(QStringLiteral("Long date format:"), CbLongDateFormat);
    form->addRow(QStringLiteral("Short date format:"), CbShortDateFormat);
    form->addRow(QStringLiteral("Date separator:"), CbDateSeparator);
    EdLongMonthNames = new TMonthDayNamesEdit(page);
    EdShortMonthNames = new TMonthDayNamesEdit(page);
    EdLongDayNames = new TMonthDayNamesEdit(page);
    EdShortDayNames = new TMonthDayNamesEdit(page);
    form->addRow(QStringLiteral("Long month names:"), EdLongMonthNames);
    form->addRow(QStringLiteral("Short month names:"), EdShortMonthNames);
    form->addRow(QStringLiteral("Long day names:"), EdLongDayNames);
    form->addRow(QStringLiteral("Short day names:"), EdShortDayNames);
    CbLongTimeFormat = PatternCombo(page, {"h:n:s", "h:nn:ss", "hh:nn:ss"});
    CbShortTimeFormat = PatternCombo(page, {"h:n", "h:nn", "hh:nn"});
    CbTimeSeparator = CharCombo(page, {{"like spreadsheet", '\0'}, {"Dot ( . )", '.'}, {"Dash ( - )", '-'},
                                       {"Slash ( / )", '/'}, {"Colon ( : )", ':'}});
    form->addRow(QStringLiteral("Long time format:"), CbLongTimeFormat);
    form->addRow(QStringLiteral("Short time format:"), CbShortTimeFormat);
    form->addRow(QStringLiteral("Time separator:"), CbTimeSeparator);
    LblDateTimeSample = new QLabel(page);
    LblDateTimeSample->setObjectName(QStringLiteral("LblDateTimeSample"));
    form->addRow(LblDateTimeSample);
    PageControl->addTab(page, QStringLiteral("Date/time cells"));
    // Focus on any of these six boxes, through eventFilter, and each text change, through the
    // lambda, rebuild the sample with that box as the active one.
    for (QComboBox* box : {CbLongDateFormat, CbShortDateFormat, CbDateSeparator, CbLongTimeFormat, CbShortTimeFormat,
                           CbTimeSeparator}) {
      box->installEventFilter(this);
      connect(box, &QComboBox::currentTextChanged, this, [this, box] { UpdateSample(box); });
    }
  }
  // Boolean cells
  {
    auto* page = new QWidget(PageControl);
    auto* form = new QFormLayout(page);
    EdTRUE = new QLineEdit(page);
    EdFALSE = new QLineEdit(page);
    form->addRow(QStringLiteral("TRUE:"), EdTRUE);
    form->addRow(QStringLiteral("FALSE:"), EdFALSE);
    PageControl->addTab(page, QStringLiteral("Boolean cells"));
  }

  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
  AddOkCancel(*this, *layout, ok, cancel);
  // Restores the tab last shown in this run. The connection comes after this call, so the call
  // does not write LastPage.
  PageControl->setCurrentIndex(LastPage);
  connect(PageControl, &QTabWidget::currentChanged, this, [](int index) { LastPage = index; });

  // These are set before SetParams, because its widget changes can already reach UpdateSample
  // through the signals connected above.
  const TFormatSettings defaults = DefaultFormatSettings();
  datePattern_ = Q(defaults.LongDateFormat);
  timePattern_ = Q(defaults.LongTimeFormat);
  // Default params fill every widget; a later SetParams from the caller overwrites them.
  SetParams(TsCSVParams{});
}

TCSVParamsForm::~TCSVParamsForm() = default;

void TCSVParamsForm::SetParams(const TsCSVParams& params) {
  SetComboChar(*CbDelimiter, params.Delimiter, false);
  CbAutoDetectDelimiter->setChecked(params.AutoDetectDelimiter);
  CbLineEnding->setCurrentIndex(params.LineEnding);
  SetComboChar(*CbQuoteChar, params.QuoteChar, false);
  // Runs a linear, case-insensitive search against each item's code, and the last match wins. An
  // empty Encoding matches item 0, and with no match the combo keeps its selection. For example,
  // "cp1252" selects item 8.
  int encoding = -1;
  for (int i = 0; i < EncodingItems().size(); ++i)
    if (QString::fromStdString(EncodingOfItem(i)).compare(Q(params.Encoding), Qt::CaseInsensitive) == 0) encoding = i;
  if (encoding >= 0) CbEncoding->setCurrentIndex(encoding);
  (params.DetectContentType ? RbConvert : RbDoNotConvert)->setChecked(true);

  CbAutoDetectNumberFormat->setChecked(params.AutoDetectNumberFormat);
  EdNumFormat->setText(Q(params.NumberFormat));
  const TFormatSettings& fs = params.FormatSettings;
  // The separators use typeUnknown, so a character without an item, such as an apostrophe, still
  // shows as typed text.
  SetComboChar(*CbDecimalSeparator, fs.DecimalSeparator, true);
  SetComboChar(*CbThousandSeparator, fs.ThousandSeparator, true);
  EdCurrencySymbol->setText(Q(fs.CurrencyString));
  SetComboPattern(*CbLongDateFormat, fs.LongDateFormat);
  SetComboPattern(*CbShortDateFormat, fs.ShortDateFormat);
  SetComboChar(*CbDateSeparator, fs.DateSeparator, true);
  EdLongMonthNames->SetNames(Names(fs.LongMonthNames), false, kLikeSpreadsheet);
  EdShortMonthNames->SetNames(Names(fs.ShortMonthNames), true, kLikeSpreadsheet);
  EdLongDayNames->SetNames(Names(fs.LongDayNames), false, kLikeSpreadsheet);
  EdShortDayNames->SetNames(Names(fs.ShortDayNames), true, kLikeSpreadsheet);
  SetComboPattern(*CbLongTimeFormat, fs.LongTimeFormat);
  SetComboPattern(*CbShortTimeFormat, fs.ShortTimeFormat);
  SetComboChar(*CbTimeSeparator, fs.TimeSeparator, true);
  EdTRUE->setText(Q(params.TrueText));
  EdFALSE->setText(Q(params.FalseText));
  // Called with no active box, so the sample uses the pattern "c" until a date or time box is
  // touched.
  UpdateSample(nullptr);
}

// Writes into the caller's struct field by field; any value it skips keeps what params already
// held.
void TCSVParamsForm::GetParams(TsCSVParams& params) const {
  // Only a nonzero character replaces the delimiter, so with nothing selected the caller's value
  // stays.
  const char delimiter = ComboChar(*CbDelimiter);
  if (delimiter) params.Delimiter = delimiter;
  params.AutoDetectDelimiter = CbAutoDetectDelimiter->isChecked();
  // max turns the -1 of an empty selection into 0.
  params.LineEnding = static_cast<TsLineEndingKind>(std::max(0, CbLineEnding->currentIndex()));
  params.QuoteChar = ComboChar(*CbQuoteChar);
  params.Encoding = EncodingOfItem(CbEncoding->currentIndex());
  params.DetectContentType = RbConvert->isChecked();
  params.AutoDetectNumberFormat = CbAutoDetectNumberFormat->isChecked();
  params.NumberFormat = Utf8(EdNumFormat->text());
  TFormatSettings& fs = params.FormatSettings;
  fs.DecimalSeparator = ComboChar(*CbDecimalSeparator);
  fs.ThousandSeparator = ComboChar(*CbThousandSeparator);
  const QString currency = EdCurrencySymbol->text();
  // Typed text equal to "like spreadsheet" counts as blank too, just like an empty field.
  fs.CurrencyString = currency == kLikeSpreadsheet ? std::string() : Utf8(currency);
  fs.LongDateFormat = ComboPattern(*CbLongDateFormat);
  fs.ShortDateFormat = ComboPattern(*CbShortDateFormat);
  fs.DateSeparator = ComboChar(*CbDateSeparator);
  StoreNames(fs.LongMonthNames, EdLongMonthNames->GetNames());
  StoreNames(fs.ShortMonthNames, EdShortMonthNames->GetNames());
  StoreNames(fs.LongDayNames, EdLongDayNames->GetNames());
  StoreNames(fs.ShortDayNames, EdShortDayNames->GetNames());
  fs.LongTimeFormat = ComboPattern(*CbLongTimeFormat);
  fs.ShortTimeFormat = ComboPattern(*CbShortTimeFormat);
  fs.TimeSeparator = ComboChar(*CbTimeSeparator);
  params.TrueText = Utf8(EdTRUE->text());
  params.FalseText = Utf8(EdFALSE->text());
}

bool TCSVParamsForm::eventFilter(QObject* watched, QEvent* event) {
  // Only FocusIn is acted on, and the event still goes on to the base filter, so focus handling is
  // unchanged.
  if (event->type() == QEvent::FocusIn) UpdateSample(watched);
  return QDialog::eventFilter(watched, event);
}

void TCSVParamsForm::UpdateSample(QObject* active) {
  // The platform defaults overlaid with the choices so far.
  TsCSVParams params;
  // Reads the whole form, so the sample reflects unconfirmed edits on every tab.
  GetParams(params);
  TFormatSettings fs = params.FormatSettings;
  FillFormatSettings(fs, DefaultFormatSettings());
  QString pattern = QStringLiteral("c");
  // Each pattern box records its value from fs after FillFormatSettings has run. The separator
  // boxes reuse the last recorded pattern, e.g. after choosing short date "d/m/yy", a change of
  // the date separator previews "d/m/yy".
  if (active == CbLongDateFormat) datePattern_ = Q(fs.LongDateFormat);
  if (active == CbShortDateFormat) datePattern_ = Q(fs.ShortDateFormat);
  if (active == CbLongTimeFormat) timePattern_ = Q(fs.LongTimeFormat);
  if (active == CbShortTimeFormat) timePattern_ = Q(fs.ShortTimeFormat);
  // Any other active object, such as nullptr, keeps the pattern "c".
  if (active == CbLongDateFormat || active == CbShortDateFormat || active == CbDateSeparator) pattern = datePattern_;
  if (active == CbLongTimeFormat || active == CbShortTimeFormat || active == CbTimeSeparator) pattern = timePattern_;
  // serial counts days from 1899-12-30 plus the fraction of the day. A dialog created at noon on
  // 1900-01-01 gives 2 + 43200000 / 86400000 = 2.5.
  const QDate epoch(1899, 12, 30);
  const double serial = epoch.daysTo(created_.date()) + created_.time().msecsSinceStartOfDay() / 86400000.0;
  LblDateTimeSample->setText(QStringLiteral("Sample: ") + Q(FormatDateTimeText(Utf8(pattern), serial, fs)));
}

}  // namespace cellora::app
