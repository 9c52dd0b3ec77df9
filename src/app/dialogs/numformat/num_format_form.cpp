/*
 * A number format picker made of a category list, the format strings of the chosen category,
 * option controls (decimals, red negatives, thousand separator), a currency symbol chooser, an
 * editable format string and a live sample. SetData takes the workbook's settings and a sample
 * value, rebuilds the process-wide format list and selects a format. From then on, list choices,
 * typing and option changes all end in UpdateControls or UpdateSample. The counter lock_ marks
 * updates made by the code so that the category and option handlers ignore them, and
 * QSignalBlocker does the same for the format list.
 */
#include "dialogs/numformat/num_format_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "dialogs/dialog_buttons.h"
#include "dialogs/nested_dialogs.h"
#include "dialogs/numformat/currency_form.h"
#include "model/workbook.h"
#include "numformat/currencies.h"
#include "numformat/value_formatting.h"

namespace cellora::app {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TNumFormatForm::TNumFormatForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("NumFormatForm"));
  setWindowTitle(QStringLiteral("Number format"));
  auto* layout = new QVBoxLayout(this);
  auto* lists = new QHBoxLayout;
  LbCategory = new QListWidget(this);
  LbCategory->setObjectName(QStringLiteral("LbCategory"));
  // Category rows are added in TsFormatCategory order, so a row number is also a category value.
  for (int c = 0; c < kFormatCategoryCount; ++c)
    LbCategory->addItem(QString::fromUtf8(FormatCategoryName(static_cast<TsFormatCategory>(c))));
  LbCategory->setFixedWidth(LbCategory->sizeHintForColumn(0) + 24);
  LbFormat = new QListWidget(this);
  LbFormat->setObjectName(QStringLiteral("LbFormat"));
  lists->addWidget(LbCategory);
  lists->addWidget(LbFormat, 1);

  auto* side = new QVBoxLayout;
  CurrSymbolPanel = new QWidget(this);
  CurrSymbolPanel->setObjectName(QStringLiteral("CurrSymbolPanel"));
  auto* currLayout = new QVBoxLayout(CurrSymbolPanel);
  currLayout->setContentsMargins(0, 0, 0, 0);
  currLayout->addWidget(new QLabel(QStringLiteral("Currency string"), CurrSymbolPanel));
  auto* currRow = new QHBoxLayout;
  CbCurrSymbol = new QComboBox(CurrSymbolPanel);
  CbCurrSymbol->setObjectName(QStringLiteral("CbCurrSymbol"));
  CbCurrSymbol->setToolTip(QStringLiteral("List of registered currency symbols"));
  BtnCurrSymbol = new QPushButton(QStringLiteral("..."), CurrSymbolPanel);
  BtnCurrSymbol->setObjectName(QStringLiteral("BtnCurrSymbol"));
  BtnCurrSymbol->setToolTip(QStringLiteral("Add new currency symbol"));
  BtnCurrSymbol->setFixedWidth(30);
  currRow->addWidget(CbCurrSymbol, 1);
  currRow->addWidget(BtnCurrSymbol);
  currLayout->addLayout(currRow);
  side->addWidget(CurrSymbolPanel);

  GbOptions = new QGroupBox(QStringLiteral("Options"), this);
  GbOptions->setObjectName(QStringLiteral("GbOptions"));
  auto* options = new QGridLayout(GbOptions);
  EdDecimals = new QSpinBox(GbOptions);
  EdDecimals->setObjectName(QStringLiteral("EdDecimals"));
  EdDecimals->setRange(0, 16);
  auto* decimalsLabel = new QLabel(QStringLiteral("Decimal places"), GbOptions);
  decimalsLabel->setBuddy(EdDecimals);
  options->addWidget(decimalsLabel, 0, 0);
  options->addWidget(EdDecimals, 0, 1);
  CbNegRed = new QCheckBox(QStringLiteral("Negative in red"), GbOptions);
  CbNegRed->setObjectName(QStringLiteral("CbNegRed"));
  CbThousandSep = new QCheckBox(QStringLiteral("Thousand separator"), GbOptions);
  CbThousandSep->setObjectName(QStringLiteral("CbThousandSep"));
  options->addWidget(CbNegRed, 1, 0, 1, 2);
  options->addWidget(CbThousandSep, 2, 0, 1, 2);
  side->addWidget(GbOptions);
  side->addStretch(1);
  lists->addLayout(side);
  layout->addLayout(lists, 1);

  auto* editRow = new QHBoxLayout;
  EdNumFormatStr = new QLineEdit(this);
  EdNumFormatStr->setObjectName(QStringLiteral("EdNumFormatStr"));
  EdNumFormatStr->setToolTip(QStringLiteral("Number format string"));
  BtnAddFormat = new QPushButton(QStringLiteral("+"), this);
  BtnAddFormat->setObjectName(QStringLiteral("BtnAddFormat"));
  BtnAddFormat->setToolTip(QStringLiteral("Add this format string to list"));
  BtnRemoveFormat = new QPushButton(QStringLiteral("-"), this);
  BtnRemoveFormat->setObjectName(QStringLiteral("BtnRemoveFormat"));
  BtnRemoveFormat->setToolTip(QStringLiteral("Remove this format string from list"));
  for (QPushButton* b : {BtnAddFormat, BtnRemoveFormat}) b->setFixedWidth(30);
  editRow->addWidget(EdNumFormatStr, 1);
  editRow->addWidget(BtnAddFormat);
  editRow->addWidget(BtnRemoveFormat);
  layout->addLayout(editRow);
  Sample = new QLabel(QStringLiteral("Sample"), this);
  Sample->setObjectName(QStringLiteral("Sample"));
  Sample->setFrameShape(QFrame::StyledPanel);
  Sample->setMinimumHeight(28);
  layout->addWidget(Sample);
  AddOkCancel(*this, *layout, BtnOK, BtnCancel);
  resize(620, 420);

  // Loads the registered symbols before any connection is made; with no symbol to select, the
  // first one is current.
  FillCurrencies({});
  connect(LbCategory, &QListWidget::currentRowChanged, this, [this](int row) {
    // lock_ is nonzero while ShowCategory sets the row itself, which would otherwise recurse.
    if (row >= 0 && !lock_) ShowCategory(static_cast<TsFormatCategory>(row));
  });
  connect(LbFormat, &QListWidget::currentRowChanged, this, &TNumFormatForm::FormatItemSelected);
  // textEdited fires only for user typing, so setText calls in this class never reach
  // FormatStringTyped.
  connect(EdNumFormatStr, &QLineEdit::textEdited, this, &TNumFormatForm::FormatStringTyped);
  connect(EdDecimals, &QSpinBox::valueChanged, this, [this] { OptionChanged(0); });
  connect(CbNegRed, &QCheckBox::toggled, this, [this] { OptionChanged(1); });
  connect(CbThousandSep, &QCheckBox::toggled, this, [this] { OptionChanged(2); });
  connect(BtnAddFormat, &QPushButton::clicked, this, &TNumFormatForm::AddFormat);
  connect(BtnRemoveFormat, &QPushButton::clicked, this, &TNumFormatForm::RemoveFormat);
  connect(BtnCurrSymbol, &QPushButton::clicked, this, &TNumFormatForm::EditCurrencySymbols);
  // textActivated reports only a choice the user makes in the combo, not changes made by code.
  connect(CbCurrSymbol, &QComboBox::textActivated, this, &TNumFormatForm::CurrencyChosen);
}

void TNumFormatForm::FillCurrencies(const QString& select) {
  // Blocked so that clearing and refilling emit nothing.
  const QSignalBlocker blocker(CbCurrSymbol);
  CbCurrSymbol->clear();
  for (const std::string& s : CurrencySymbols()) CbCurrSymbol->addItem(Q(s));
  if (!select.isEmpty()) {
    // A symbol that is not registered is appended so that it can still be shown.
    if (CbCurrSymbol->findText(select) < 0) CbCurrSymbol->addItem(select);
    CbCurrSymbol->setCurrentText(select);
  }
}

void TNumFormatForm::SetData(const QString& formatString, const TsWorkbook& workbook,
                             const QVariant& sample) {
  settings_ = workbook.FormatSettings;
  haveWorkbook_ = true;
  QString symbol = Q(settings_.CurrencyString);
  // An empty or "?" symbol falls back to the default record's currency string.
  if (symbol.isEmpty() || symbol == QLatin1String("?")) symbol = Q(DefaultFormatSettings().CurrencyString);
  FillCurrencies(symbol);
  // With no sample, the number is 1.25 and the text is "test". A string sample sets only the text
  // sample; any other value sets the number, with NaN replaced by 1.25.
  if (sample.isNull() || !sample.isValid()) {
    sampleValue_ = 1.25;
    sampleText_ = QStringLiteral("test");
  } else if (sample.typeId() == QMetaType::QString) {
    sampleText_ = sample.toString();
  } else {
    sampleValue_ = sample.toDouble();
    if (std::isnan(sampleValue_)) sampleValue_ = 1.25;
  }
  // The format list is rebuilt for these settings and the chosen symbol before selecting, because
  // selection searches that list.
  ProcessFormatList().Rebuild(settings_, CbCurrSymbol->currentText().toStdString());
  SelectFormatString(formatString);
}

QString TNumFormatForm::GetNumFormatStr() const { return EdNumFormatStr->text(); }

int TNumFormatForm::CategoryRow() const { return LbCategory->currentRow(); }

std::optional<TsNumFormatSections> TNumFormatForm::Parse(const QString& text) const {
  // An empty string is parsed as General, and any status other than nfsOK yields nullopt.
  TsNumFormatParser parser(text.isEmpty() ? std::string("General") : text.toStdString(), settings_);
  if (parser.Status() != nfsOK) return std::nullopt;
  return parser.Sections();
}

bool TNumFormatForm::SelectFormatString(const QString& formatString) {
  const QString text = formatString.isEmpty() ? QStringLiteral("General") : formatString;
  // A format the list lacks is refused: the caller gets false and the dialog stays as it was.
  if (ProcessFormatList().Find(text.toStdString()) < 0) return false;
  const TsNumFormatParams params = CreateNumFormatParams(text.toStdString(), settings_);
  const TsFormatCategory category = CategoryOfFormat(params);
  // current_ records the selected string; UpdateSample compares it with the edit to enable the add
  // button.
  current_ = text;
  ShowCategory(category);
  const std::vector<std::string> entries = ProcessFormatList().CategoryEntries(category);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (Q(entries[i]) == text) {
      // Blocked so that FormatItemSelected does not run; UpdateControls below does that work once.
      const QSignalBlocker blocker(LbFormat);
      LbFormat->setCurrentRow(static_cast<int>(i));
    }
  }
  UpdateControls(Parse(text));
  return true;
}

void TNumFormatForm::ShowCategory(TsFormatCategory category) {
  // lock_ keeps the category handler from calling ShowCategory again for this row change.
  ++lock_;
  LbCategory->setCurrentRow(category);
  --lock_;
  // Clearing and refilling the list under a blocker keeps FormatItemSelected from replacing the
  // edited format string.
  const QSignalBlocker blocker(LbFormat);
  LbFormat->clear();
  for (const std::string& entry : ProcessFormatList().CategoryEntries(category)) {
    // Each item shows a sample of its format and keeps the raw format string in Qt::UserRole,
    // which FormatItemSelected reads.
    auto* item = new QListWidgetItem(Q(FormatListSample(category, entry, settings_)));
    item->setData(Qt::UserRole, Q(entry));
    TsNumFormatParser parser(entry, settings_);
    if (parser.Status() == nfsOK && HasRedNegative(parser.SectionsRef())) item->setForeground(QColor(0xFF, 0, 0));
    LbFormat->addItem(item);
  }
  // The symbol chooser appears only for currency, and the options are hidden for date and time.
  CurrSymbolPanel->setVisible(category == fcCurrency);
  GbOptions->setVisible(category != fcDate && category != fcTime);
}

void TNumFormatForm::FormatItemSelected(int row) {
  if (row < 0) return;
  // Takes the raw format string, not the displayed sample.
  current_ = LbFormat->item(row)->data(Qt::UserRole).toString();
  UpdateControls(Parse(current_));
}

void TNumFormatForm::FormatStringTyped(const QString& text) {
  // Parsable text updates the options but keeps the user's text as typed. Unparsable text only
  // refreshes the add button and leaves the previous sample.
  if (auto sections = Parse(text)) UpdateControls(sections, true);
  else UpdateSample();
}

void TNumFormatForm::UpdateControls(const std::optional<TsNumFormatSections>& sections, bool fromEdit) {
  // lock_ makes OptionChanged ignore the setValue and setChecked calls below.
  ++lock_;
  if (!sections || sections->empty()) {
    // An unparsable or empty format resets the edit to General, unless the user is typing it.
    if (!fromEdit) EdNumFormatStr->setText(QStringLiteral("General"));
    GbOptions->hide();
  } else {
    const TsNumFormatSection& first = sections->front();
    // When the call does not come from typing, the edit gets the string rebuilt from the sections.
    if (!fromEdit) EdNumFormatStr->setText(Q(SectionsFormatString(*sections)));
    const bool dateTime = first.Flags.Contains(sfDate) || first.Flags.Contains(sfTime);
    GbOptions->setVisible(!dateTime);
    if (!dateTime) {
      EdDecimals->setValue(first.Decimals);
      CbNegRed->setChecked(HasRedNegative(*sections));
      CbThousandSep->setChecked(first.Flags.Contains(sfThousandSep));
    }
    // A currency format that carries a symbol registers it and selects it in the chooser.
    if (first.Flags.Contains(sfCurrency) && !first.CurrencySymbol.empty()) {
      AddCurrencySymbol(first.CurrencySymbol);
      FillCurrencies(Q(first.CurrencySymbol));
    }
  }
  --lock_;
  UpdateSample();
}

void TNumFormatForm::UpdateSample() {
  const QString text = EdNumFormatStr->text();
  const auto sections = Parse(text);
  QString shown;
  bool red = false;
  // There are four outcomes. Text-only formats show the sample text. A first section with the text
  // flag is assembled from its elements, with each text placeholder replaced by the sample text.
  // Other parsed formats format the sample number, and an unparsable format keeps the previous
  // sample.
  if (sections && IsTextOnlyFormat(*sections)) {
    shown = sampleText_;
  } else if (sections && !sections->empty() && (*sections)[0].Flags.Contains(sfText)) {
    for (const TsNumFormatElement& e : (*sections)[0].Elements)
      shown += e.Token == ntTextPlaceholder ? sampleText_ : Q(e.TextValue);
  } else if (sections) {
    TsNumFormatParams params;
    params.Sections = *sections;
    params.NumFormatStr = text.toStdString();
    shown = Q(FormatNumberValue(sampleValue_, &params, settings_));
    // The sample is red only when the sample number is negative and the format has a red negative
    // section.
    red = sampleValue_ < 0 && HasRedNegative(*sections);
  } else {
    shown = Sample->text();  // a format that cannot be parsed leaves the sample as it was
  }
  Sample->setText(shown);
  QPalette palette = Sample->palette();
  // Otherwise the dialog's own text colour is restored, undoing an earlier red.
  palette.setColor(QPalette::WindowText, red ? QColor(0xFF, 0, 0) : this->palette().color(QPalette::WindowText));
  Sample->setPalette(palette);
  // Adding is offered only while the edit differs from the last selected format.
  BtnAddFormat->setEnabled(text != current_);
}

void TNumFormatForm::OptionChanged(int which) {
  // Ignores changes the code made itself inside UpdateControls or ShowCategory.
  if (lock_) return;
  auto sections = Parse(EdNumFormatStr->text());
  if (!sections) return;
  switch (which) {
    case 0:
      // An empty spin box text, as while the user clears it, changes nothing.
      if (EdDecimals->text().isEmpty()) return;
      ApplyDecimalPlaces(*sections, EdDecimals->value());
      break;
    case 1: ApplyNegativeRed(*sections, CbNegRed->isChecked()); break;
    case 2: ApplyThousandSeparator(*sections, CbThousandSep->isChecked()); break;
  }
  // setText does not emit textEdited, so this does not loop back through FormatStringTyped.
  EdNumFormatStr->setText(Q(SectionsFormatString(*sections)));
  // Changes to red negatives and the thousand separator redraw the category list and restore the
  // selected row under a blocker. The blocker keeps FormatItemSelected from overwriting the edited
  // string.
  if (which > 0 && CategoryRow() >= 0) {
    const int row = LbFormat->currentRow();
    ShowCategory(static_cast<TsFormatCategory>(CategoryRow()));
    const QSignalBlocker blocker(LbFormat);
    LbFormat->setCurrentRow(row);
  }
  UpdateSample();
}

void TNumFormatForm::AddFormat() {
  const int category = CategoryRow();
  if (category < 0) return;
  const QString text = EdNumFormatStr->text().isEmpty() ? QStringLiteral("General") : EdNumFormatStr->text();
  // An empty edit is stored as General.
  ProcessFormatList().AddUser(text.toStdString(), static_cast<TsFormatCategory>(category));
  ShowCategory(static_cast<TsFormatCategory>(category));
  // Not blocked: when the row changes, FormatItemSelected runs, sets current_ to the new string
  // and so disables the add button.
  for (int i = 0; i < LbFormat->count(); ++i)
    if (LbFormat->item(i)->data(Qt::UserRole).toString() == text) LbFormat->setCurrentRow(i);
}

void TNumFormatForm::RemoveFormat() {
  const int category = CategoryRow();
  if (category < 0) return;
  // Removes the edit's string from the category; the returned row decides what is selected next.
  const int at = ProcessFormatList().Remove(EdNumFormatStr->text().toStdString(),
                                            static_cast<TsFormatCategory>(category));
  ShowCategory(static_cast<TsFormatCategory>(category));
  if (LbFormat->count() == 0) return;
  // An out-of-range row selects the last entry. Selecting it unblocked loads that format into the
  // controls when the row changes.
  LbFormat->setCurrentRow(at >= 0 && at < LbFormat->count() ? at : LbFormat->count() - 1);
}

void TNumFormatForm::EditCurrencySymbols() {
  TCurrencyForm form(this);
  form.SetCurrencySymbol(CbCurrSymbol->currentText());
  if (RunNestedDialog(form) != QDialog::Accepted) return;
  const QString chosen = form.CurrencySymbol();
  // Refilled because the currency form may have changed the registry.
  FillCurrencies(chosen);
  // An empty result only refreshes the chooser.
  if (!chosen.isEmpty()) CurrencyChosen(chosen);
}

// The listed currency formats and the edited one take over the chosen symbol.
void TNumFormatForm::CurrencyChosen(const QString& symbol) {
  ProcessFormatList().Rebuild(settings_, symbol.toStdString());
  if (auto sections = Parse(EdNumFormatStr->text())) {
    bool changed = false;
    // Only currency symbol tokens change, and the edit is rewritten only if at least one was
    // found.
    for (TsNumFormatSection& s : *sections)
      for (TsNumFormatElement& e : s.Elements)
        if (e.Token == ntCurrencySymbol) {
          e.TextValue = symbol.toStdString();
          changed = true;
        }
    if (changed) EdNumFormatStr->setText(Q(SectionsFormatString(*sections)));
  }
  // The currency list is refreshed with its row restored under a blocker, so the rewritten edit
  // string stays.
  if (CategoryRow() == fcCurrency) {
    const int row = LbFormat->currentRow();
    ShowCategory(fcCurrency);
    const QSignalBlocker blocker(LbFormat);
    LbFormat->setCurrentRow(row);
  }
  UpdateSample();
}

}  // namespace cellora::app
