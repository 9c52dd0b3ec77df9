/*
 * Builds the search/replace dialog and drives a TsSearchEngine from its controls. ReadParams turns
 * the controls into TsSearchParams and TsReplaceParams, and LoadParams writes them back; the
 * static "last" parameters carry them from one use of the dialog to the next. The first Execute
 * after a Restart creates the engine and calls FindFirst, later clicks reuse it with FindNext from
 * the active cell, and on the Replace page ExecuteReplace runs instead. Edits to the texts,
 * options, page or workbook, and showing or hiding the dialog, call Restart, which drops the
 * engine so the next click begins a new search.
 */
#include "search_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabBar>
#include <QVBoxLayout>

#include "controls/workbook_source.h"
#include "dialogs/history_combo.h"
#include "edit/edit_session.h"
#include "edit/replace_commands.h"
#include "message_box.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora::app {

namespace {

// The limit passed to AddToHistory for both the search and the replace combo.
constexpr int kHistorySize = 10;

// Model strings are std::string; fromStdString and toStdString convert them as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string Utf8(const QString& s) { return s.toStdString(); }

// The "Search in" entries.
enum { siValues, siFormulas, siComments };

}  // namespace

// Function-local statics are built on the first call and shared by every dialog for the rest of
// the run, so what hideEvent reads here is what the next constructor loads.
TsSearchParams& TSearchForm::LastSearchParams() {
  // A search wraps around at first: a text that stands above the active cell is found too.
  static TsSearchParams params{std::string(), TsSearchOptions{ssoContinueAtEnd}, swWorksheet, {}};
  return params;
}

TsReplaceParams& TSearchForm::LastReplaceParams() {
  // Replacing asks for confirmation until the user unchecks it.
  static TsReplaceParams params{std::string(), TsReplaceOptions{rpoConfirm}};
  return params;
}

TSearchForm::TSearchForm(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setWindowTitle(QStringLiteral("Search"));
  setObjectName(QStringLiteral("SearchForm"));
  auto* layout = new QVBoxLayout(this);

  // The tab bar holds no pages of its own: both tabs show one set of controls, and UpdatePage only
  // hides the replace-only ones.
  tabs = new QTabBar(this);
  tabs->addTab(QStringLiteral("Search"));
  tabs->addTab(QStringLiteral("Replace"));
  layout->addWidget(tabs);

  auto* texts = new QGridLayout;
  auto makeCombo = [this] {
    QComboBox* box = NewHistoryCombo(this);
    box->setMinimumWidth(260);
    return box;
  };
  cbSearchText = makeCombo();
  cbReplaceText = makeCombo();
  auto* searchLabel = new QLabel(QStringLiteral("Search for"), this);
  searchLabel->setBuddy(cbSearchText);
  texts->addWidget(searchLabel, 0, 0);
  texts->addWidget(cbSearchText, 0, 1);
  replaceLabel_ = new QLabel(QStringLiteral("Replace with"), this);
  replaceLabel_->setBuddy(cbReplaceText);
  texts->addWidget(replaceLabel_, 1, 0);
  texts->addWidget(cbReplaceText, 1, 1);
  cbSearchIn = new QComboBox(this);
  // The item order must match siValues, siFormulas, siComments, because LoadParams and ReadParams
  // use the combo index as that enum.
  cbSearchIn->addItems({QStringLiteral("values"), QStringLiteral("formulas"), QStringLiteral("comments")});
  auto* inLabel = new QLabel(QStringLiteral("Search in"), this);
  inLabel->setBuddy(cbSearchIn);
  texts->addWidget(inLabel, 2, 0);
  texts->addWidget(cbSearchIn, 2, 1, Qt::AlignLeft);
  layout->addLayout(texts);

  auto* groups = new QHBoxLayout;
  auto* options = new QGroupBox(QStringLiteral("Options"), this);
  auto* optionsLayout = new QVBoxLayout(options);
  auto check = [](QWidget* parent, QBoxLayout* layout, const char* caption) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
    layout->addWidget(box);
    return box;
  };
  cbEntireCell = check(options, optionsLayout, "Compare entire cell");
  cbMatchCase = check(options, optionsLayout, "Match case");
  cbRegularExpression = check(options, optionsLayout, "Regular expression");
  cbAlongRows = check(options, optionsLayout, "Search along rows");
  cbContinueAtEnd = check(options, optionsLayout, "Continue at start/end");
  // A separate container so UpdatePage can hide all three replace-only checkboxes with one call.
  replaceOptions_ = new QWidget(options);
  auto* replaceOptionsLayout = new QVBoxLayout(replaceOptions_);
  replaceOptionsLayout->setContentsMargins(0, 0, 0, 0);
  cbReplaceEntireCell = check(replaceOptions_, replaceOptionsLayout, "Replace entire cell");
  cbReplaceAll = check(replaceOptions_, replaceOptionsLayout, "Replace all");
  cbConfirmReplacement = check(replaceOptions_, replaceOptionsLayout, "Confirm replacement");
  optionsLayout->addWidget(replaceOptions_);
  optionsLayout->addStretch();
  groups->addWidget(options);

  auto* right = new QVBoxLayout;
  auto* within = new QGroupBox(QStringLiteral("Search within"), this);
  auto* withinLayout = new QVBoxLayout(within);
  // ReadParams casts the button index to TsSearchWithin and LoadParams indexes rbWithin by it, so
  // this order must follow that enum; buttons sharing a group box are mutually exclusive.
  const char* withinCaptions[] = {"workbook", "worksheet", "column", "row", "selection"};
  for (int i = 0; i < 5; ++i) {
    rbWithin[i] = new QRadioButton(QString::fromLatin1(withinCaptions[i]), within);
    withinLayout->addWidget(rbWithin[i]);
  }
  right->addWidget(within);
  auto* start = new QGroupBox(QStringLiteral("Start search at"), this);
  auto* startLayout = new QVBoxLayout(start);
  rbStartActiveCell = new QRadioButton(QStringLiteral("active cell"), start);
  rbStartBoundary = new QRadioButton(QStringLiteral("beginning/end"), start);
  startLayout->addWidget(rbStartActiveCell);
  startLayout->addWidget(rbStartBoundary);
  right->addWidget(start);
  right->addStretch();
  groups->addLayout(right);
  layout->addLayout(groups);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btnPrevious = new QPushButton(QStringLiteral("Previous"), this);
  btnSearch = new QPushButton(QStringLiteral("Search"), this);
  btnClose = new QPushButton(QStringLiteral("Close"), this);
  // Enter triggers Search; the other buttons get no auto-default, so focus on them does not take
  // Enter over.
  btnSearch->setDefault(true);
  btnPrevious->setAutoDefault(false);
  btnClose->setAutoDefault(false);
  buttons->addWidget(btnPrevious);
  buttons->addWidget(btnSearch);
  buttons->addWidget(btnClose);
  layout->addLayout(buttons);
  // Previous appears only after the first Execute, and Restart hides it again.
  btnPrevious->hide();

  // Execute rethrows errors after resetting, so the clicks go through RunGuarded with this dialog.
  connect(btnSearch, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { Execute(false); }); });
  connect(btnPrevious, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { Execute(true); }); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
  connect(tabs, &QTabBar::currentChanged, this, [this] { TabChanged(); });
  // Changing what is searched for starts the search anew.
  for (QComboBox* box : {cbSearchText, cbReplaceText})
    connect(box, &QComboBox::editTextChanged, this, [this] { Restart(); });
  connect(cbSearchIn, &QComboBox::currentIndexChanged, this, [this] { Restart(); });
  for (QCheckBox* box : {cbEntireCell, cbMatchCase, cbRegularExpression, cbAlongRows, cbContinueAtEnd,
                         cbReplaceEntireCell, cbReplaceAll, cbConfirmReplacement})
    connect(box, &QCheckBox::toggled, this, [this] { Restart(); });
  // A switch toggles two buttons and runs Restart twice; Restart only resets state, so the repeat
  // changes nothing.
  for (QRadioButton* button : rbWithin) connect(button, &QRadioButton::toggled, this, [this] { Restart(); });
  // Only one of the two start buttons is connected, as switching always toggles both.
  connect(rbStartBoundary, &QRadioButton::toggled, this, [this] { Restart(); });

  // LoadParams fires the handlers above, so Restart runs here too; all the widgets it touches
  // already exist.
  LoadParams(LastSearchParams(), LastReplaceParams());
  UpdatePage();
}

TSearchForm::~TSearchForm() = default;

void TSearchForm::SetWorkbookSource(TsWorkbookSource* source) {
  if (source_ == source) return;
  // Removes every connection from the old source to this dialog.
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  Restart();
  // The engine was built on the old workbook, which is why Restart runs before connecting and
  // again on each WorkbookChanged.
  if (source_) connect(source_, &TsWorkbookSource::WorkbookChanged, this, &TSearchForm::Restart);
}

// The enum doubles as the tab index: pgSearch is 0 and pgReplace is 1, matching the addTab order.
void TSearchForm::SetPage(TPage page) { tabs->setCurrentIndex(page); }

TSearchForm::TPage TSearchForm::Page() const { return tabs->currentIndex() == 1 ? pgReplace : pgSearch; }

void TSearchForm::LoadParams(const TsSearchParams& search, const TsReplaceParams& replace) {
  cbSearchText->setEditText(Q(search.SearchText));
  cbReplaceText->setEditText(Q(replace.ReplaceText));
  const TsSearchOptions o = search.Options;
  // Comments are checked first, so with both flags set, comments wins.
  cbSearchIn->setCurrentIndex(o.Contains(ssoInComments) ? siComments : o.Contains(ssoInFormulas) ? siFormulas : siValues);
  cbEntireCell->setChecked(o.Contains(ssoEntireCell));
  cbMatchCase->setChecked(o.Contains(ssoMatchCase));
  cbRegularExpression->setChecked(o.Contains(ssoRegularExpression));
  cbAlongRows->setChecked(o.Contains(ssoAlongRows));
  cbContinueAtEnd->setChecked(o.Contains(ssoContinueAtEnd));
  (o.Contains(ssoStartAtBoundary) ? rbStartBoundary : rbStartActiveCell)->setChecked(true);
  // A value beyond swSelection falls back to the worksheet, keeping the index within rbWithin's
  // five buttons.
  const uint32_t within = search.Within <= swSelection ? search.Within : swWorksheet;
  rbWithin[within]->setChecked(true);
  cbReplaceEntireCell->setChecked(replace.Options.Contains(rpoEntireCell));
  cbReplaceAll->setChecked(replace.Options.Contains(rpoReplaceAll));
  cbConfirmReplacement->setChecked(replace.Options.Contains(rpoConfirm));
}

void TSearchForm::ReadParams(TsSearchParams& search, TsReplaceParams& replace) const {
  // Starting from defaults leaves Ranges empty; Execute fills it in later.
  search = TsSearchParams{};
  search.SearchText = Utf8(cbSearchText->currentText());
  TsSearchOptions& o = search.Options;
  if (cbEntireCell->isChecked()) o.Include(ssoEntireCell);
  if (cbMatchCase->isChecked()) o.Include(ssoMatchCase);
  if (cbRegularExpression->isChecked()) o.Include(ssoRegularExpression);
  if (cbAlongRows->isChecked()) o.Include(ssoAlongRows);
  if (cbContinueAtEnd->isChecked()) o.Include(ssoContinueAtEnd);
  if (rbStartBoundary->isChecked()) o.Include(ssoStartAtBoundary);
  if (cbSearchIn->currentIndex() == siFormulas) o.Include(ssoInFormulas);
  if (cbSearchIn->currentIndex() == siComments) o.Include(ssoInComments);
  for (uint32_t i = 0; i < 5; ++i)
    if (rbWithin[i]->isChecked()) search.Within = static_cast<TsSearchWithin>(i);
  replace = TsReplaceParams{};
  replace.ReplaceText = Utf8(cbReplaceText->currentText());
  if (cbReplaceEntireCell->isChecked()) replace.Options.Include(rpoEntireCell);
  if (cbReplaceAll->isChecked()) replace.Options.Include(rpoReplaceAll);
  if (cbConfirmReplacement->isChecked()) replace.Options.Include(rpoConfirm);
}

// The "Search" caption and hidden Previous tell the user the next click starts over.
void TSearchForm::Restart() {
  engine_.reset();
  selection_.clear();
  btnSearch->setText(QStringLiteral("Search"));
  btnPrevious->hide();
}

bool TSearchForm::Execute(bool backward) {
  TsWorkbook* book = source_ ? source_->Workbook() : nullptr;
  // Without a workbook and an active worksheet nothing happens: no history entry, no stored
  // parameters, no OnFound.
  if (!book || !source_->Worksheet()) return false;
  TsSearchParams search;
  TsReplaceParams replace;
  ReadParams(search, replace);
  if (search.SearchText.empty()) return false;
  const bool replacing = Page() == pgReplace;
  {
    // Adding to the history would otherwise count as an edit of the search text.
    const QSignalBlocker blockSearch(cbSearchText), blockReplace(cbReplaceText);
    AddToHistory(*cbSearchText, Q(search.SearchText), kHistorySize);
    if (replacing) AddToHistory(*cbReplaceText, Q(replace.ReplaceText), kHistorySize);
  }
  // Stored before searching, so the parameters are kept even if the search then throws.
  LastSearchParams() = search;
  LastReplaceParams() = replace;

  TBusyCursor busy;
  // True on the first click after a Restart, which is when the engine is created.
  const bool first = !engine_;
  if (first) {
    engine_ = std::make_unique<TsSearchEngine>(*book);
    // Each "Replace?" question goes to OnConfirm when it is set, otherwise to the message box in
    // Confirm.
    engine_->OnConfirmReplacement = [this](TsSearchEngine&, TsWorksheet& sheet, uint32_t row, uint32_t col,
                                           const std::string&, const std::string&,
                                           TsConfirmReplacementResult& answer) {
      answer = OnConfirm ? OnConfirm(sheet, row, col) : Confirm(sheet, row, col);
    };
    // The selection to search is the one when the search began: finding a cell selects it.
    if (search.Within == swSelection) selection_ = source_->Worksheet()->Selection;
  } else {
    // Later clicks go on from the last match; jumping to the start or end applies only to the
    // click that began the search.
    search.Options.Exclude(ssoStartAtBoundary);
  }
  // The direction is decided per click, so Next and Previous can alternate within one running
  // search.
  if (backward)
    search.Options.Include(ssoBackward);
  else
    search.Options.Exclude(ssoBackward);
  // Empty unless the search began with "selection" chosen.
  search.Ranges = selection_;

  bool found = false;
  try {
    if (replacing) {
      std::vector<std::string> problems;
      const size_t changed = ExecuteReplace(source_->Session(), *engine_, search, replace, &problems);
      // Cells whose new formula would not parse were found, though left as they were.
      found = changed > 0 || !problems.empty();
      if (OnReplaced) OnReplaced(changed, problems);
    } else {
      TsEditSession::TsBatch batch(source_->Session());
      TsWorksheet* sheet = source_->Worksheet();
      uint32_t row = 0, col = 0;
      if (first) {
        found = engine_->FindFirst(search, sheet, row, col);
      } else {
        // Continuing from the active cell means a cursor the user has moved in between becomes the
        // new starting point.
        row = sheet->ActiveCellRow;
        col = sheet->ActiveCellCol;
        found = engine_->FindNext(search, sheet, row, col);
      }
    }
  } catch (...) {
    // The half-run engine is dropped so the next click starts fresh; the exception then goes on to
    // the caller.
    Restart();
    throw;
  }
  // This holds even when nothing was found: the search is now running, so the button reads "Next".
  btnPrevious->show();
  btnSearch->setText(QStringLiteral("Next"));
  if (OnFound) OnFound(found, Q(search.SearchText));
  return found;
}

TsConfirmReplacementResult TSearchForm::Confirm(TsWorksheet& sheet, uint32_t row, uint32_t col) {
  // The cell in question is shown before the question.
  source_->SelectWorksheet(&sheet);
  source_->SelectCell(row, col);
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmation"), QStringLiteral("Replace?"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parentWidget());
  // The box reopens where the user last left it; the first time it takes the default position.
  if (confirmPlaced_) box.move(confirmPos_);
  const int answer = box.exec();
  confirmPos_ = box.pos();
  confirmPlaced_ = true;
  if (answer == QMessageBox::Yes) return crReplace;
  if (answer == QMessageBox::No) return crSkip;
  // Cancel, or closing the box, stops the whole replace.
  return crAbort;
}

void TSearchForm::TabChanged() {
  // Both pages share their controls: what was set on one is there on the other.
  ReadParams(LastSearchParams(), LastReplaceParams());
  UpdatePage();
  Restart();
}

void TSearchForm::UpdatePage() {
  const bool replacing = Page() == pgReplace;
  replaceOptions_->setVisible(replacing);
  cbReplaceText->setVisible(replacing);
  replaceLabel_->setVisible(replacing);
  // Resets the caption even while a search runs; TabChanged then calls Restart anyway.
  btnSearch->setText(QStringLiteral("Search"));
}

void TSearchForm::showEvent(QShowEvent* event) {
  // Each showing begins a new search, and selecting the text lets typing replace it at once.
  Restart();
  cbSearchText->setFocus();
  cbSearchText->lineEdit()->selectAll();
  QDialog::showEvent(event);
}

void TSearchForm::hideEvent(QHideEvent* event) {
  // Saves the controls into the static parameters, so the next showing or the next dialog starts
  // from them.
  ReadParams(LastSearchParams(), LastReplaceParams());
  Restart();
  QDialog::hideEvent(event);
}

}  // namespace cellora::app
