// Recalculation commands of the main window: the whole workbook, the selected cell and the
// selected range, each with deferral of the AI functions switched off while it runs, and the
// deferral switch itself.
#include <QAction>
#include <QStatusBar>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "ai/ai_functions.h"
#include "ai/ai_request_queue.h"
#include "ai_functions_hook.h"
#include "app_messages.h"
#include "commands/ai_recalc_question.h"
#include "commands/elapsed_time.h"
#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "edit/edit_session.h"
#include "main_form.h"
#include "message_box.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora::app {

namespace {

QString ExceptionText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

// Calculates some formulas of `book` as one change told to the controls: automatic
// calculation and deferral are off meanwhile (storing each result must not start a
// whole-workbook calculation), and with `refresh` their AI functions ask again even for an
// unchanged prompt. False when `calculate` says so or fails (its error is shown).
bool CalculateSomeFormulas(TMainForm& form, TsWorkbook& book, bool refresh, const std::function<bool()>& calculate) {
  const TsWorkbookOptions options = book.Options;
  const bool defer = form.DeferCalculation;
  book.Options.Exclude(boAutoCalc);
  book.Options.Exclude(boCalcBeforeSaving);
  form.DeferCalculation = false;
  BeginAIRun(form);
  TAIFunctions* ai = refresh ? AIFunctionsOf(form) : nullptr;
  if (ai != nullptr) ai->SetRefresh(true);
  bool ok = false;
  try {
    TsEditSession::TsBatch batch(form.WorkbookSource->Session());
    form.WorkbookSource->Session().SetModified();
    ok = calculate();
  } catch (...) {
    ShowErrorMessage(QString::fromUtf8(msg::kErrorRecalculatingRange) + ExceptionText(), &form);
  }
  if (ai != nullptr) ai->SetRefresh(false);
  book.Options = options;
  form.DeferCalculation = defer;
  return ok;
}

// How long a completion note stays in the status bar.
constexpr int kCompletionNoteMs = 8000;

// A calculation that left AI requests running returns at once, and the user goes on typing
// while the answers come: a modal box would take those keys and clicks. The status bar says it
// then, beside the run's panel; otherwise the box says it as always.
void ReportCompleted(TMainForm& form, const QString& text) {
  const TAIRequestQueue* queue = AIRequestQueueOf(form);
  if (queue != nullptr && !queue->Idle()) {
    form.statusBar()->showMessage(text, kCompletionNoteMs);
    return;
  }
  ShowMessage(text, &form);
}

void ReportRangeRecalculation(TMainForm& form, int64_t microseconds, bool failed) {
  const QString elapsed = ElapsedTimeText(microseconds);
  if (failed)
    ShowErrorMessage(FormatMessage(msg::kRangeRecalcFailed, elapsed), &form);
  else
    ReportCompleted(form, FormatMessage(msg::kRangeRecalcCompleted, elapsed));
}

}  // namespace

void TMainForm::AcSettingsDeferCalculationExecute() {
  DeferCalculation = !DeferCalculation;
  AcSettingsDeferCalculation->setChecked(DeferCalculation);
}

void TMainForm::RecalculateFormulas() {
  if (TsWorkbook* book = WorkbookSource->Workbook()) {
    BeginAIRun(*this);
    {
      TsEditSession::TsBatch batch(WorkbookSource->Session());
      book->CalcFormulas();
    }
    // Answers of the AI functions may have changed: they are saved with the workbook.
    WorkbookSource->Session().SetModified();
    WorksheetGrid->Redraw();
  }
}

void TMainForm::AcRecalculateFormulasExecute() {
  TsWorkbook* book = WorkbookSource->Workbook();
  // Say first what the AI cells would send: all of them again, or only what changed or failed.
  TAIRecalcChoice choice = arcChangedOnly;
  if (book != nullptr) {
    const TAIRecalcPlan plan = PlanAIRecalculation(*book, *this);
    if (NeedsAIRecalcQuestion(plan)) choice = AskAIRecalcChoice(plan, this);
  }
  if (choice == arcCancel) return;
  TAIFunctions* ai = AIFunctionsOf(*this);
  const bool refresh = choice == arcAll && ai != nullptr;
  std::optional<TBusyCursor> busy(std::in_place);
  const int64_t start = MicrosecondClock();
  const TsWorkbookOptions options = book ? book->Options : TsWorkbookOptions();
  const bool defer = DeferCalculation;
  QString failure;
  try {
    if (defer) {
      DeferCalculation = false;
      AcSettingsDeferCalculation->setChecked(false);
      if (book) book->Options.Include(boAutoCalc);
    }
    if (refresh) ai->SetRefresh(true);
    RecalculateFormulas();
  } catch (...) {
    failure = ExceptionText();
  }
  if (refresh) ai->SetRefresh(false);
  DeferCalculation = defer;
  if (book && book == WorkbookSource->Workbook()) book->Options = options;
  AcSettingsDeferCalculation->setChecked(defer);
  const int64_t end = MicrosecondClock();
  busy.reset();
  const QString elapsed = ElapsedTimeText(end - start);
  if (failure.isNull()) {
    ReportCompleted(*this, FormatMessage(msg::kRecalcCompleted, elapsed));
  } else {
    // One box: what went wrong, and that the run did not complete.
    ShowErrorMessage(failure + QStringLiteral("\n\n") + FormatMessage(msg::kRecalcFailed, elapsed), this);
  }
}

void TMainForm::AcRecalculateSelectedCellExecute() {
  TBusyCursor busy;
  const TGridRect cell{WorksheetGrid->Col(), WorksheetGrid->Row(), WorksheetGrid->Col(), WorksheetGrid->Row()};
  RecalculateSelectedRange(cell);
}

void TMainForm::AcRecalculateSelectedRangeExecute() {
  TBusyCursor busy;
  RecalculateSelectedRange(WorksheetGrid->Selection());
}

void TMainForm::RecalculateSelectedRange(const TGridRect& rect) {
  std::optional<TBusyCursor> busy(std::in_place);
  const int64_t start = MicrosecondClock();
  bool failed = false;
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  if (!sheet) {
    ShowErrorMessage(QString::fromUtf8(msg::kWorksheetNotAssigned), this);
    failed = true;
  } else {
    // The user asked for these cells: their AI functions ask again even for an unchanged prompt.
    failed = !CalculateSomeFormulas(*this, sheet->Book(), true, [&] {
      bool ok = true;
      if (sheet->GetCellCount() > 0) {
        // Rows and columns outside the used area (or in the headers) hold no formula.
        const int64_t lastRow = sheet->GetLastRowIndex(), lastCol = sheet->GetLastColIndex();
        const int64_t r1 = std::max<int64_t>(WorksheetGrid->GridToSheet(rect.Top), 0);
        const int64_t r2 = std::min<int64_t>(WorksheetGrid->GridToSheet(rect.Bottom), lastRow);
        const int64_t c1 = std::max<int64_t>(WorksheetGrid->GridToSheet(rect.Left), 0);
        const int64_t c2 = std::min<int64_t>(WorksheetGrid->GridToSheet(rect.Right), lastCol);
        for (int64_t r = r1; r <= r2; ++r) {
          for (int64_t c = c1; c <= c2; ++c) {
            const uint32_t row = static_cast<uint32_t>(r), col = static_cast<uint32_t>(c);
            const TCell* cell = sheet->FindCell(row, col);
            if (!cell || !cell->Flags.Contains(cfHasFormula)) continue;
            PsFormula formula = sheet->Formulas.FindFormula(row, col);
            if (!formula) {
              ShowErrorMessage(QString::asprintf(msg::kNoParsedFormula, static_cast<int>(row), static_cast<int>(col)),
                               this);
              ok = false;
              continue;
            }
            sheet->CalcFormula(*formula);
          }
        }
      }
      WorksheetGrid->InvalidateGridRect(rect);
      return ok;
    });
  }
  const int64_t microseconds = MicrosecondClock() - start;
  busy.reset();
  ReportRangeRecalculation(*this, microseconds, failed);
}

void TMainForm::AcRecalculateStaleAICellsExecute() {
  TsWorkbook* book = WorkbookSource->Workbook();
  const std::vector<TsAICellAt> stale = book != nullptr ? StaleAICells(*book) : std::vector<TsAICellAt>();
  if (stale.empty()) {
    ShowMessage(QString::fromUtf8(msg::kNoStaleAICells), this);
    return;
  }
  std::optional<TBusyCursor> busy(std::in_place);
  const int64_t start = MicrosecondClock();
  // An answer already held for a cell's new inputs is taken; the others are asked for.
  const bool failed = !CalculateSomeFormulas(*this, *book, false, [&] {
    for (const TsAICellAt& at : stale) {
      // The list holds sheets of this workbook only.
      TsWorksheet* sheet = book->GetWorksheetByIndex(book->GetWorksheetIndex(at.Sheet));
      PsFormula formula = sheet != nullptr ? sheet->Formulas.FindFormula(at.Row, at.Col) : nullptr;
      if (formula) sheet->CalcFormula(*formula);
    }
    WorksheetGrid->Redraw();
    return true;
  });
  const int64_t microseconds = MicrosecondClock() - start;
  busy.reset();
  ReportRangeRecalculation(*this, microseconds, failed);
}

}  // namespace cellora::app
