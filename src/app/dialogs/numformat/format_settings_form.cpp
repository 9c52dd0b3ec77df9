/*
 * Shows a TFormatSettings record on three tabs (number separators, currency, date/time) and reads
 * it back. SetFormatSettings pushes each field into its control. FormatSettings starts from
 * DefaultFormatSettings and overwrites every field the dialog shows, and accept refuses to close
 * while the decimal and thousand separators are equal. Changes to date/time controls rebuild a
 * sample label from the whole current record, and each change of the currency symbol relabels the
 * positive and negative layout lists. The open tab is carried across instances in a file-scope
 * variable.
 */
#include "dialogs/numformat/format_settings_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialogs/dialog_buttons.h"
#include "dialogs/nested_dialogs.h"
#include "dialogs/numformat/currency_form.h"
#include "dialogs/numformat/format_separator_combo.h"
#include "dialogs/numformat/month_day_names_edit.h"
#include "message_box.h"
#include "numformat/format_list.h"
#include "numformat/number_format_builders.h"
#include "numformat/value_formatting.h"

namespace cellora::app {

namespace {

// The page shown when the dialog last closed, for the whole run.
int g_lastPage = 0;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The combos are editable with NoInsert, so a typed format string is read through currentText but
// never becomes an item.
QComboBox* FormatCombo(QWidget* parent, const char* name, std::initializer_list<const char*> items) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  for (const char* item : items) box->addItem(QString::fromLatin1(item));
  return box;
}

// Appends a format string the list lacks and then selects it. For example, "yyyy-mm-dd" on the
// long date combo becomes the last item and the current one.
void SelectOrAdd(QComboBox* box, const QString& text) {
  if (box->findText(text) < 0) box->addItem(text);
  box->setCurrentIndex(box->findText(text));
}

// Copies a fixed array of names into the vector that TMonthDayNamesEdit::SetNames takes; an array
// not 7 or 12 long would make SetNames throw.
template <size_t N>
std::vector<std::string> Names(const std::array<std::string, N>& names) {
  return {names.begin(), names.end()};
}

// Fills all N slots. Names the edit lacks become empty strings and extra ones are dropped; for
// example, 5 names read into a 7-slot array leave the last two empty.
template <size_t N>
void ReadNames(const TMonthDayNamesEdit* edit, std::array<std::string, N>& names) {
  const std::vector<std::string> read = edit->GetNames();
  for (size_t i = 0; i < N; ++i) names[i] = i < read.size() ? read[i] : std::string();
}

// The sample of 100 as the platform shows a whole number.
const char* const kHundred = "100";

}  // namespace

// created_ fixes the moment that the date and time samples show, so the samples stay the same
// while the dialog is open.
TFormatSettingsForm::TFormatSettingsForm(QWidget* parent)
    : QDialog(parent), created_(QDateTime::currentDateTime()) {
  setObjectName(QStringLiteral("FormatSettingsForm"));
  setWindowTitle(QStringLiteral("Workbook format settings"));
  auto* layout = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  layout->addWidget(PageControl, 1);

  // Number
  auto* number = new QWidget(PageControl);
  auto* numberForm = new QFormLayout(number);
  CbDecimalSeparator = new TFormatSeparatorCombo(number);
  CbDecimalSeparator->setObjectName(QStringLiteral("CbDecimalSeparator"));
  // Each separator combo gets the item set of its kind before SetFormatSettings selects a
  // character in it.
  CbDecimalSeparator->SetSeparatorKind(skDecimal);
  CbThousandSeparator = new TFormatSeparatorCombo(number);
  CbThousandSeparator->setObjectName(QStringLiteral("CbThousandSeparator"));
  CbThousandSeparator->SetSeparatorKind(skThousand);
  numberForm->addRow(QStringLiteral("Decimal separator:"), CbDecimalSeparator);
  numberForm->addRow(QStringLiteral("Thousand separator:"), CbThousandSeparator);
  auto* numberNote = new QLabel(QStringLiteral("The current workbook is automatically updated to these settings."), number);
  numberNote->setWordWrap(true);
  numberForm->addRow(numberNote);
  PageControl->addTab(number, QStringLiteral("Number"));

  // Currency
  auto* currency = new QWidget(PageControl);
  auto* currencyForm = new QFormLayout(currency);
  auto* symbolRow = new QHBoxLayout;
  EdCurrencySymbol = new QLineEdit(currency);
  EdCurrencySymbol->setObjectName(QStringLiteral("EdCurrencySymbol"));
  BtnCurrencySymbol = new QPushButton(QStringLiteral("..."), currency);
  BtnCurrencySymbol->setObjectName(QStringLiteral("BtnCurrencySymbol"));
  BtnCurrencySymbol->setFixedWidth(30);
  symbolRow->addWidget(EdCurrencySymbol, 1);
  symbolRow->addWidget(BtnCurrencySymbol);
  currencyForm->addRow(QStringLiteral("Currency symbol:"), symbolRow);
  EdCurrencyDecimals = new QSpinBox(currency);
  EdCurrencyDecimals->setObjectName(QStringLiteral("EdCurrencyDecimals"));
  // The range 0 to 16 survives the uint8_t cast in FormatSettings.
  EdCurrencyDecimals->setRange(0, 16);
  currencyForm->addRow(QStringLiteral("Currency decimal places:"), EdCurrencyDecimals);
  CbPosCurrencyFormat = new QComboBox(currency);
  CbPosCurrencyFormat->setObjectName(QStringLiteral("CbPosCurrencyFormat"));
  CbNegCurrencyFormat = new QComboBox(currency);
  CbNegCurrencyFormat->setObjectName(QStringLiteral("CbNegCurrencyFormat"));
  currencyForm->addRow(QStringLiteral("Format of positive values:"), CbPosCurrencyFormat);
  currencyForm->addRow(QStringLiteral("Format of negative values:"), CbNegCurrencyFormat);
  auto* currencyNote = new QLabel(QStringLiteral("These settings are only respected in new cells."), currency);
  currencyNote->setWordWrap(true);
  currencyForm->addRow(currencyNote);
  PageControl->addTab(currency, QStringLiteral("Currency"));

  // Date/time
  auto* dateTime = new QWidget(PageControl);
  auto* dateForm = new QFormLayout(dateTime);
  CbLongDateFormat = FormatCombo(dateTime, "CbLongDateFormat",
                                 {"ddd, d/mm/yyyy", "ddd, d/mmm/yyyy", "dddd, d/mm/yyyy", "dddd, d/mmm/yyyy",
                                  "d/mm/yyyy", "dd/mm/yyyy", "dddd, mm/d/yyyy", "dddd, mmm/d/yyyy", "mm/d/yyyy",
                                  "mm/dd/yyyy", "yyyy/mm/dd", "yyyy/mm/d", "yyyy/mmm/d", "yyyy/mmmm/d"});
  CbShortDateFormat = FormatCombo(dateTime, "CbShortDateFormat",
                                  {"d/m/yy", "d/mm/yy", "d/mm/yyyy", "m/d/yy", "mm/d/yy", "mm/d/yyyy", "yy/m/d",
                                   "yy/mm/d", "yyyy/mm/d"});
  CbLongTimeFormat = FormatCombo(dateTime, "CbLongTimeFormat", {"h:n:s", "h:nn:ss", "hh:nn:ss"});
  CbShortTimeFormat = FormatCombo(dateTime, "CbShortTimeFormat", {"h:n", "h:nn", "hh:nn"});
  CbDateSeparator = new TFormatSeparatorCombo(dateTime);
  CbDateSeparator->setObjectName(QStringLiteral("CbDateSeparator"));
  CbDateSeparator->SetSeparatorKind(skDate);
  CbTimeSeparator = new TFormatSeparatorCombo(dateTime);
  CbTimeSeparator->setObjectName(QStringLiteral("CbTimeSeparator"));
  CbTimeSeparator->SetSeparatorKind(skTime);
  EdLongMonthNames = new TMonthDayNamesEdit(dateTime);
  EdLongMonthNames->setObjectName(QStringLiteral("EdLongMonthNames"));
  EdShortMonthNames = new TMonthDayNamesEdit(dateTime);
  EdShortMonthNames->setObjectName(QStringLiteral("EdShortMonthNames"));
  EdLongDayNames = new TMonthDayNamesEdit(dateTime);
  EdLongDayNames->setObjectName(QStringLiteral("EdLongDayNames"));
  EdShortDayNames = new TMonthDayNamesEdit(dateTime);
  EdShortDayNames->setObjectName(QStringLiteral("EdShortDayNames"));
  dateForm->addRow(QStringLiteral("Long date format string:"), CbLongDateFormat);
  dateForm->addRow(QStringLiteral("Short date format string:"), CbShortDateFormat);
  dateForm->addRow(QStringLiteral("Date separator:"), CbDateSeparator);
  dateForm->addRow(QStringLiteral("Long month names:"), EdLongMonthNames);
  dateForm->addRow(QStringLiteral("Short month names:"), EdShortMonthNames);
  dateForm->addRow(QStringLiteral("Long day names:"), EdLongDayNames);
  dateForm->addRow(QStringLiteral("Short day names:"), EdShortDayNames);
  dateForm->addRow(QStringLiteral("Long time format string:"), CbLongTimeFormat);
  dateForm->addRow(QStringLiteral("Short time format string:"), CbShortTimeFormat);
  dateForm->addRow(QStringLiteral("Time separator:"), CbTimeSeparator);
  LblDateTimeSample = new QLabel(dateTime);
  LblDateTimeSample->setObjectName(QStringLiteral("LblDateTimeSample"));
  // Hidden until a date or time control changes; after that, UpdateSampleVisibility decides.
  LblDateTimeSample->hide();
  dateForm->addRow(LblDateTimeSample);
  auto* dateNote = new QLabel(QStringLiteral("Only the date and time separator are automatically respected by the "
                                             "workbook; the other settings are considered only for new cells."),
                              dateTime);
  dateNote->setWordWrap(true);
  dateForm->addRow(dateNote);
  PageControl->addTab(dateTime, QStringLiteral("Date/time"));

  AddOkCancel(*this, *layout, BtnOK, BtnCancel);
  // Reopens on the tab the previous instance closed on, which is tab 0 for the first instance.
  PageControl->setCurrentIndex(g_lastPage);
  // Runs before any signal below is connected, so filling the controls neither updates the sample
  // nor reaches FillCurrencyLists through the symbol edit; SetFormatSettings therefore calls
  // FillCurrencyLists itself.
  SetFormatSettings(DefaultFormatSettings());

  // Every change of the symbol, whether typed or set by code, relabels the currency layout lists.
  connect(EdCurrencySymbol, &QLineEdit::textChanged, this, [this] { FillCurrencyLists(); });
  connect(BtnCurrencySymbol, &QPushButton::clicked, this, &TFormatSettingsForm::EditCurrencySymbol);
  // The separator combos are cast so that all six boxes share one initializer-list type. Each
  // lambda passes its own box, so DateTimeChanged knows which sample to update.
  for (QComboBox* box : {CbLongDateFormat, CbShortDateFormat, CbLongTimeFormat, CbShortTimeFormat,
                         static_cast<QComboBox*>(CbDateSeparator), static_cast<QComboBox*>(CbTimeSeparator)})
    connect(box, &QComboBox::currentTextChanged, this, [this, box] { DateTimeChanged(box); });
  for (TMonthDayNamesEdit* edit : {EdLongMonthNames, EdShortMonthNames, EdLongDayNames, EdShortDayNames})
    connect(edit, &TMonthDayNamesEdit::Changed, this, [this, edit] { DateTimeChanged(edit); });
  // Switching tabs rechecks whether the sample belongs on screen.
  connect(PageControl, &QTabWidget::currentChanged, this, [this] { UpdateSampleVisibility(); });
}

// Saves the open tab for the next instance of the dialog.
TFormatSettingsForm::~TFormatSettingsForm() { g_lastPage = PageControl->currentIndex(); }

// Relabels the 4 positive and 16 negative currency layouts with the current symbol and the sample
// amount kHundred. The item index is the layout number that PosCurrencyFormat and
// NegCurrencyFormat store.
void TFormatSettingsForm::FillCurrencyLists() {
  const std::string symbol = EdCurrencySymbol->text().toStdString();
  // Items are replaced in place, so that the selections stay.
  for (int i = 0; i < 4; ++i) {
    const QString text = Q(CurrencyLayoutText(false, i, kHundred, symbol));
    // The list grows on the first call, while it is still empty; later calls only rename the
    // items.
    if (i < CbPosCurrencyFormat->count()) CbPosCurrencyFormat->setItemText(i, text);
    else CbPosCurrencyFormat->addItem(text);
  }
  for (int i = 0; i < 16; ++i) {
    const QString text = Q(CurrencyLayoutText(true, i, kHundred, symbol));
    if (i < CbNegCurrencyFormat->count()) CbNegCurrencyFormat->setItemText(i, text);
    else CbNegCurrencyFormat->addItem(text);
  }
}

void TFormatSettingsForm::SetFormatSettings(const TFormatSettings& fs) {
  CbDecimalSeparator->SetSeparator(fs.DecimalSeparator);
  CbThousandSeparator->SetSeparator(fs.ThousandSeparator);
  EdCurrencySymbol->setText(Q(fs.CurrencyString));
  // Must come before the indices below, because on the first call the layout combos are still
  // empty and setCurrentIndex would select nothing.
  FillCurrencyLists();
  EdCurrencyDecimals->setValue(fs.CurrencyDecimals);
  // Out-of-range layout numbers fall back to layout 0; for example, a PosCurrencyFormat of 7
  // selects the first item.
  CbPosCurrencyFormat->setCurrentIndex(fs.PosCurrencyFormat < 4 ? fs.PosCurrencyFormat : 0);
  CbNegCurrencyFormat->setCurrentIndex(fs.NegCurrencyFormat < 16 ? fs.NegCurrencyFormat : 0);
  // Format strings that are not among the presets are appended so that they can be shown.
  SelectOrAdd(CbLongDateFormat, Q(fs.LongDateFormat));
  SelectOrAdd(CbShortDateFormat, Q(fs.ShortDateFormat));
  SelectOrAdd(CbLongTimeFormat, Q(fs.LongTimeFormat));
  SelectOrAdd(CbShortTimeFormat, Q(fs.ShortTimeFormat));
  CbDateSeparator->SetSeparator(fs.DateSeparator);
  CbTimeSeparator->SetSeparator(fs.TimeSeparator);
  // Shown in a names edit whose record holds only empty names.
  const QString error = QStringLiteral("Error");
  EdLongMonthNames->SetNames(Names(fs.LongMonthNames), false, error);
  // The boolean marks short names, which chooses the heading of the names table.
  EdShortMonthNames->SetNames(Names(fs.ShortMonthNames), true, error);
  EdLongDayNames->SetNames(Names(fs.LongDayNames), false, error);
  EdShortDayNames->SetNames(Names(fs.ShortDayNames), true, error);
}

TFormatSettings TFormatSettingsForm::FormatSettings() const {
  // Starting from the defaults keeps the fields without a control here at their default values.
  TFormatSettings fs = DefaultFormatSettings();
  fs.DecimalSeparator = CbDecimalSeparator->Separator();
  fs.ThousandSeparator = CbThousandSeparator->Separator();
  // The list separator is derived from the chosen decimal separator, with the default record's
  // list separator passed along.
  fs.ListSeparator = ListSeparatorFor(fs.DecimalSeparator, DefaultFormatSettings().ListSeparator);
  fs.CurrencyString = EdCurrencySymbol->text().toStdString();
  fs.CurrencyDecimals = static_cast<uint8_t>(EdCurrencyDecimals->value());
  // currentIndex is -1 when there is no current item, and that is clamped to layout 0.
  fs.PosCurrencyFormat = static_cast<uint8_t>(std::max(CbPosCurrencyFormat->currentIndex(), 0));
  fs.NegCurrencyFormat = static_cast<uint8_t>(std::max(CbNegCurrencyFormat->currentIndex(), 0));
  // Typed text counts as well as a chosen preset.
  fs.LongDateFormat = CbLongDateFormat->currentText().toStdString();
  fs.ShortDateFormat = CbShortDateFormat->currentText().toStdString();
  fs.LongTimeFormat = CbLongTimeFormat->currentText().toStdString();
  fs.ShortTimeFormat = CbShortTimeFormat->currentText().toStdString();
  fs.DateSeparator = CbDateSeparator->Separator();
  fs.TimeSeparator = CbTimeSeparator->Separator();
  ReadNames(EdLongMonthNames, fs.LongMonthNames);
  ReadNames(EdShortMonthNames, fs.ShortMonthNames);
  ReadNames(EdLongDayNames, fs.LongDayNames);
  ReadNames(EdShortDayNames, fs.ShortDayNames);
  return fs;
}

void TFormatSettingsForm::accept() {
  // Both Separator calls return NUL when nothing is typed, so two empty combos compare equal and
  // are refused as well.
  if (CbDecimalSeparator->Separator() == CbThousandSeparator->Separator()) {
    // The combo's parent widget is the Number page, so this brings that tab forward before the
    // message appears.
    PageControl->setCurrentWidget(CbDecimalSeparator->parentWidget());
    CbDecimalSeparator->setFocus();
    ShowErrorMessage(QStringLiteral("Decimal and thousand separators cannot be the same."), this);
    return;
  }
  QDialog::accept();
}

void TFormatSettingsForm::EditCurrencySymbol() {
  // A dialog on the stack, run through RunNestedDialog so that a replaced runner can answer it
  // instead of exec.
  TCurrencyForm form(this);
  // Preselects the current symbol when the list holds it; otherwise the currency form keeps its
  // last row.
  form.SetCurrencySymbol(EdCurrencySymbol->text());
  if (RunNestedDialog(form) != QDialog::Accepted) return;
  // An accepted form without a selection yields an empty symbol, which clears the edit. The
  // textChanged connection then relabels the layout lists.
  EdCurrencySymbol->setText(form.CurrencySymbol());
}

void TFormatSettingsForm::DateTimeChanged(QWidget* control) {
  // The sample uses the whole record as currently shown, so separators and month or day names
  // edited elsewhere appear in it.
  const TFormatSettings fs = FormatSettings();
  if (control == CbLongDateFormat || control == CbShortDateFormat || control == CbDateSeparator) {
    // A format combo stores its text as the sample format, and a separator change reuses the
    // stored one. Until a format has been touched, there is nothing to show.
    if (control != CbDateSeparator) sampleDateFormat_ = static_cast<QComboBox*>(control)->currentText();
    // The date value passed in is the Julian day of created_ minus a fixed constant.
    if (!sampleDateFormat_.isEmpty())
      LblDateTimeSample->setText(QStringLiteral("Sample date:\r") +
                                 Q(FormatDateTimeText(sampleDateFormat_.toStdString(),
                                                      created_.date().toJulianDay() - 2415019.0, fs)));
  } else if (control == CbLongTimeFormat || control == CbShortTimeFormat || control == CbTimeSeparator) {
    if (control != CbTimeSeparator) sampleTimeFormat_ = static_cast<QComboBox*>(control)->currentText();
    const QTime t = created_.time();
    // The time is passed as a fraction of a day; for example, 18:00 gives 64800000 / 86400000 =
    // 0.75.
    if (!sampleTimeFormat_.isEmpty())
      LblDateTimeSample->setText(
          QStringLiteral("Sample time:\r") +
          Q(FormatDateTimeText(sampleTimeFormat_.toStdString(), t.msecsSinceStartOfDay() / 86400000.0, fs)));
  }
  // Runs after either branch, so the label appears as soon as it has text and the Date/time tab is
  // open.
  UpdateSampleVisibility();
}

void TFormatSettingsForm::UpdateSampleVisibility() {
  // The label's parent is the Date/time page, so comparing it with the current tab tells whether
  // that page is showing.
  const bool onPage = PageControl->currentWidget() == LblDateTimeSample->parentWidget();
  LblDateTimeSample->setVisible(onPage && (!sampleDateFormat_.isEmpty() || !sampleTimeFormat_.isEmpty()));
}

}  // namespace cellora::app
