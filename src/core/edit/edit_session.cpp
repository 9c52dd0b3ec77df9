/*
 * Runs commands on the owned workbook and keeps them as an undo and redo history held under a
 * memory budget, while gathering the model's change notices into the pending change set. Flush
 * runs when the outermost batch ends: it first recalculates what the edits require, then hands the
 * gathered set to the listeners. position_ counts the done steps. savedPosition_ marks the step
 * that matches the saved state, and is -1 when no undo or redo can reach it. A change reported
 * while commandDepth_ is zero marks the workbook as modified outside the history.
 */
#include "edit/edit_session.h"

#include <algorithm>

#include "base/exceptions.h"
#include "formula/dependents.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

// Used whenever a null workbook is given, so the session always holds a book with at least one
// sheet.
std::unique_ptr<TsWorkbook> NewBook() {
  auto book = std::make_unique<TsWorkbook>();
  book->AddWorksheet("Sheet1");
  return book;
}

}  // namespace

// --- Change sets -------------------------------------------------------------------------------

void TsBounds::Add(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2) {
  // The first Add takes the rectangle as it is; later ones widen it to hold both. For example,
  // (2,3,2,3) and then (5,1,5,1) gives rows 2..5 and columns 1..3.
  if (Empty) {
    Range = {row1, col1, row2, col2};
    Empty = false;
    return;
  }
  Range.Row1 = std::min(Range.Row1, row1);
  Range.Col1 = std::min(Range.Col1, col1);
  Range.Row2 = std::max(Range.Row2, row2);
  Range.Col2 = std::max(Range.Col2, col2);
}

const TsSheetChanges* TsChangeSet::Find(const TsWorksheet* sheet) const {
  for (const TsSheetChanges& c : Sheets)
    if (c.Sheet == sheet) return &c;
  return nullptr;
}

// --- Session -------------------------------------------------------------------------------------

TsEditSession::TsEditSession() : TsEditSession(NewBook()) {}

TsEditSession::TsEditSession(std::unique_ptr<TsWorkbook> book)
    : book_(book ? std::move(book) : NewBook()) {
  Attach();
}

TsEditSession::~TsEditSession() {
  // The history may hold detached sheets: they go before the workbook.
  history_.clear();
  Detach();
}

void TsEditSession::Attach() { book_->SetChangeSink(this); }

void TsEditSession::Detach() {
  // A sink set on the book by something else afterwards is left in place.
  if (book_ && book_->ChangeSink() == this) book_->SetChangeSink(nullptr);
}

void TsEditSession::SetWorkbook(std::unique_ptr<TsWorkbook> book) {
  // The history goes before the old book does, since its steps may hold sheets of that book.
  history_.clear();
  position_ = 0;
  historyBytes_ = 0;
  Detach();
  book_ = book ? std::move(book) : NewBook();
  // A loaded book with sheets but no active one gets its first sheet selected, so that
  // CaptureSelection has a sheet to read.
  if (!book_->ActiveWorksheet() && book_->GetWorksheetCount() > 0)
    book_->SelectWorksheet(book_->GetFirstWorksheet());
  Attach();
  // The new book counts as saved, at an empty history.
  savedPosition_ = 0;
  modifiedOutsideHistory_ = false;
  pending_ = TsChangeSet();
  recalcNeeded_ = recalcAll_ = false;
  recalcFormulas_.clear();
  calcError_.clear();
  // Marks the whole workbook as changed; recalcNeeded_ is false here, so the Flush below reports
  // without recalculating.
  pending_.Flags.Include(chWorkbook);
  Flush();
}

void TsEditSession::NewWorkbook() {
  // The workbook options carry over to the fresh book.
  TsWorkbookOptions options = book_->Options;
  auto book = NewBook();
  book->Options = options;
  SetWorkbook(std::move(book));
}

// --- Commands ------------------------------------------------------------------------------------

void TsEditSession::Execute(std::unique_ptr<TsEditCommand> command) {
  if (!command) return;
  // Captured before Apply, so a failed command can put the cursor back and a recorded step can
  // undo to it.
  TSelectionState before = CaptureSelection();
  TsBatch batch(*this);
  TsCommandScope running(*this);
  // Added before Apply, so the listeners learn the kind of change even when Apply throws partway.
  pending_.Flags |= command->Flags();
  try {
    command->Apply(*this);
  } catch (...) {
    try {
      // Per the command contract, Revert puts back whatever the failed Apply already did.
      command->Revert(*this);
    } catch (...) {
      // The first failure is the one to report.
    }
    RestoreSelection(before);
    throw;
  }
  Record(std::move(command), std::move(before));
}

void TsEditSession::Record(std::unique_ptr<TsEditCommand> command, TSelectionState before) {
  // A step that merges into the previous one (zooming on) does not stack; the step that holds the
  // saved state does not take later changes in.
  if (position_ == history_.size() && position_ > 0 &&
      savedPosition_ != static_cast<int64_t>(position_) &&
      history_[position_ - 1].Command->MergeWith(*command)) {
    // The merged step now ends at the current selection, so a redo of it lands there.
    TStep& last = history_.back();
    last.After = CaptureSelection();
    // A merge that returns to the starting state leaves a step with nothing in it, which is
    // removed.
    if (last.Command->IsNoOp()) {
      historyBytes_ -= last.Bytes;
      history_.pop_back();
      --position_;
    }
    return;
  }
  // A no-op is not recorded, so the redo steps survive it.
  if (command->IsNoOp()) return;
  // Steps that were undone can no longer be redone.
  while (history_.size() > position_) {
    historyBytes_ -= history_.back().Bytes;
    history_.pop_back();
  }
  // The saved state was among the dropped redo steps. For example, saved at 5, undone to 3, then a
  // new command: steps 4 and 5 are gone, so Modified must stay true.
  if (savedPosition_ > static_cast<int64_t>(position_)) savedPosition_ = -1;
  TStep step;
  step.Command = std::move(command);
  step.Before = std::move(before);
  step.After = CaptureSelection();
  // Measured after After is set, because the sizes of both selections count.
  step.Bytes = StepBytes(step);
  historyBytes_ += step.Bytes;
  history_.push_back(std::move(step));
  ++position_;
  TrimHistory();
}

void TsEditSession::Undo() {
  if (!CanUndo()) return;
  // The step at position_ - 1 is the newest done step.
  TStep& step = history_[position_ - 1];
  TsBatch batch(*this);
  TsCommandScope running(*this);
  pending_.Flags |= step.Command->Flags();
  // Tells the listeners that this change comes from undo or redo rather than from a new command.
  pending_.FromHistory = true;
  step.Command->Revert(*this);
  RestoreSelection(step.Before);
  --position_;
}

void TsEditSession::Redo() {
  if (!CanRedo()) return;
  TStep& step = history_[position_];
  TsBatch batch(*this);
  TsCommandScope running(*this);
  pending_.Flags |= step.Command->Flags();
  pending_.FromHistory = true;
  step.Command->Apply(*this);
  RestoreSelection(step.After);
  ++position_;
  // The records a redo takes may differ in size from the first time.
  historyBytes_ -= step.Bytes;
  // The step's old size is replaced by the new one, so historyBytes_ stays the sum of the steps it
  // holds.
  step.Bytes = StepBytes(step);
  historyBytes_ += step.Bytes;
  TrimHistory();
}

std::string TsEditSession::UndoCaption() const {
  return CanUndo() ? history_[position_ - 1].Command->Caption() : std::string();
}

std::string TsEditSession::RedoCaption() const {
  return CanRedo() ? history_[position_].Command->Caption() : std::string();
}

size_t TsEditSession::StepBytes(const TStep& step) const {
  // For example, 2 ranges selected before and 1 after add 3 * sizeof(TsCellRange) to the command's
  // own count.
  return sizeof(TStep) + step.Command->MemoryUsed() +
         (step.Before.Selection.size() + step.After.Selection.size()) * sizeof(TsCellRange);
}

void TsEditSession::SetHistoryBudget(size_t bytes) {
  budget_ = bytes;
  TrimHistory();
}

// The oldest done steps go first; the redo steps, furthest first, go only while at least one done
// step remains. With nothing done, the redo steps are kept whatever their size.
void TsEditSession::TrimHistory() {
  // The newest done step always stays, so that the last action can be undone.
  while (historyBytes_ > budget_ && position_ > 1) {
    historyBytes_ -= history_.front().Bytes;
    history_.pop_front();
    --position_;
    // The saved position moves down with the history, so 2 becomes 1. If the saved state came
    // before the dropped step (0), or was already unreachable (-1), it becomes -1.
    savedPosition_ = savedPosition_ > 0 ? savedPosition_ - 1 : -1;
  }
  while (historyBytes_ > budget_ && history_.size() > position_ && position_ > 0) {
    historyBytes_ -= history_.back().Bytes;
    history_.pop_back();
  }
}

void TsEditSession::ClearHistory() {
  bool modified = Modified();
  history_.clear();
  position_ = 0;
  historyBytes_ = 0;
  // Keeps the result of Modified: an unsaved book stays modified, and a saved one matches position
  // 0.
  savedPosition_ = modified ? -1 : 0;
  modifiedOutsideHistory_ = modified;
}

bool TsEditSession::Modified() const {
  // -1 never equals position_, so an unreachable saved state always reads as modified.
  return modifiedOutsideHistory_ || savedPosition_ != static_cast<int64_t>(position_);
}

void TsEditSession::SetSaved() {
  savedPosition_ = static_cast<int64_t>(position_);
  modifiedOutsideHistory_ = false;
}

void TsEditSession::SetModified() { modifiedOutsideHistory_ = true; }

// --- Selection ---------------------------------------------------------------------------------

TsEditSession::TSelectionState TsEditSession::CaptureSelection() const {
  TSelectionState state;
  TsWorksheet* sheet = book_->ActiveWorksheet();
  // With no active sheet, the state keeps its defaults.
  if (!sheet) return state;
  state.Sheet = sheet->GetIndex();
  state.Row = sheet->ActiveCellRow;
  state.Col = sheet->ActiveCellCol;
  state.Selection = sheet->Selection;
  return state;
}

void TsEditSession::RestoreSelection(const TSelectionState& state) {
  TsWorksheet* sheet = book_->GetWorksheetByIndex(state.Sheet);
  // A state whose sheet no longer exists is ignored.
  if (!sheet) return;
  if (sheet != book_->ActiveWorksheet()) book_->SelectWorksheet(sheet);
  // The ranges are set first, then SelectCell places the active cell within them.
  sheet->Selection = state.Selection;
  sheet->SelectCell(state.Row, state.Col);
  pending_.Flags.Include(chSelection);
}

void TsEditSession::SelectWorksheet(int32_t index) {
  TsWorksheet* sheet = book_->GetWorksheetByIndex(index);
  // An unknown sheet, or the one already active, opens no batch, so nothing is reported.
  if (!sheet || sheet == book_->ActiveWorksheet()) return;
  TsBatch batch(*this);
  book_->SelectWorksheet(sheet);
}

void TsEditSession::SelectCell(uint32_t row, uint32_t col) {
  TsWorksheet* sheet = book_->ActiveWorksheet();
  if (!sheet) return;
  TsBatch batch(*this);
  sheet->SelectCell(row, col);
}

void TsEditSession::SetSelection(const TsCellRangeArray& ranges) {
  TsWorksheet* sheet = book_->ActiveWorksheet();
  // An unchanged selection sends no notice.
  if (!sheet || sheet->Selection == ranges) return;
  TsBatch batch(*this);
  sheet->SetSelection(ranges);
  pending_.Flags.Include(chSelection);
  Changes(*sheet).Flags.Include(chSelection);
}

// --- Change collection ---------------------------------------------------------------------------

TsSheetChanges& TsEditSession::Changes(TsWorksheet& sheet) {
  // Searched linearly; each sheet has at most one entry, kept in the order the sheets were first
  // reported.
  for (TsSheetChanges& c : pending_.Sheets)
    if (c.Sheet == &sheet) return c;
  pending_.Sheets.emplace_back();
  pending_.Sheets.back().Sheet = &sheet;
  return pending_.Sheets.back();
}

void TsEditSession::CellChanged(TsWorksheet& sheet, uint32_t row, uint32_t col, bool calculated) {
  TsBatch batch(*this);
  TsSheetChanges& c = Changes(sheet);
  // Results stored by a recalculation neither set recalcNeeded_ nor count as edits, so storing
  // them never starts another recalculation.
  if (calculated) {
    c.Calculated.Add(row, col);
    c.Flags.Include(chCalculated);
    pending_.Flags.Include(chCalculated);
    return;
  }
  ChangedOutsideCommand();
  c.Edited.Add(row, col);
  // Edited holds only the bounds; EditedCells keeps each cell, and Recalculate passes these lists
  // on as the cells that changed.
  c.EditedCells.emplace_back(row, col);
  c.Flags.Include(chValues);
  recalcNeeded_ = true;
}

void TsEditSession::CellRangeChanged(TsWorksheet& sheet, const TsCellRange& range) {
  ChangedOutsideCommand();
  TsBatch batch(*this);
  TsSheetChanges& c = Changes(sheet);
  c.Edited.Add(range);
  c.EditedRanges.push_back(range);
  c.Flags.Include(chValues);
  recalcNeeded_ = true;
}

void TsEditSession::RowChanged(TsWorksheet& sheet, uint32_t row) {
  ChangedOutsideCommand();
  TsBatch batch(*this);
  TsSheetChanges& c = Changes(sheet);
  c.Rows.Add(row, 0);
  c.Flags.Include(chFormats);
}

void TsEditSession::LinesMoved(TsWorksheet& sheet, bool isRow) {
  (void)isRow;
  ChangedOutsideCommand();
  StructureChanged(sheet);
}

void TsEditSession::ColChanged(TsWorksheet& sheet, uint32_t col) {
  ChangedOutsideCommand();
  TsBatch batch(*this);
  TsSheetChanges& c = Changes(sheet);
  c.Cols.Add(0, col);
  c.Flags.Include(chFormats);
}

void TsEditSession::SheetChanged(TsWorksheet& sheet) {
  ChangedOutsideCommand();
  TsBatch batch(*this);
  Changes(sheet).Flags.Include(chView);
  pending_.Flags.Include(chView);
}

void TsEditSession::SheetListChanged() {
  ChangedOutsideCommand();
  TsBatch batch(*this);
  pending_.Flags.Include(chSheets);
}

void TsEditSession::ActiveSheetChanged() {
  TsBatch batch(*this);
  pending_.Flags.Include(chSheets);
  pending_.Flags.Include(chSelection);
}

void TsEditSession::ActiveCellChanged(TsWorksheet& sheet) {
  TsBatch batch(*this);
  Changes(sheet).Flags.Include(chSelection);
  pending_.Flags.Include(chSelection);
}

void TsEditSession::StructureChanged(TsWorksheet& sheet) {
  TsBatch batch(*this);
  Changes(sheet).Flags.Include(chStructure);
  pending_.Flags.Include(chStructure);
}

// A change that no command made (a program part that writes the model itself) is not in the
// history, so no undo leads back to the saved state.
void TsEditSession::ChangedOutsideCommand() {
  // TsCommandScope raises commandDepth_ while a command runs, undoes or redoes.
  if (commandDepth_ == 0) modifiedOutsideHistory_ = true;
}

void TsEditSession::RecalcFormula(int32_t sheetIndex, uint32_t row, uint32_t col) {
  // Queued until Flush; Recalculate passes these positions on as extra formulas.
  recalcFormulas_.push_back({sheetIndex, row, col});
  recalcNeeded_ = true;
}

void TsEditSession::RecalcAll() {
  recalcAll_ = true;
  recalcNeeded_ = true;
}

void TsEditSession::BeginBatch() {
  // The error is cleared only when the outermost batch opens, so calcError_ holds the first error
  // of that batch.
  if (batchDepth_++ == 0) calcError_.clear();
}

void TsEditSession::EndBatch() {
  if (--batchDepth_ > 0) return;
  Flush();
}

void TsEditSession::Recalculate() {
  const bool all = recalcAll_;
  std::vector<TsFormulaRef> extra;
  extra.reserve(recalcFormulas_.size());
  for (const TFormulaPos& p : recalcFormulas_) extra.push_back({p.Sheet, p.Row, p.Col});
  // The requests are cleared before the options are checked, so those made while automatic
  // calculation is off are dropped, not replayed later.
  recalcNeeded_ = recalcAll_ = false;
  recalcFormulas_.clear();
  if (!book_->Options.Contains(boAutoCalc) || book_->Options.Contains(boIgnoreFormulas)) return;
  try {
    if (all) {
      // A full calculation covers every edit, so the cell lists are not needed.
      book_->CalcFormulas();
      return;
    }
    std::vector<TsCellChanges> changes;
    for (TsSheetChanges& c : pending_.Sheets) {
      if (c.EditedCells.empty() && c.EditedRanges.empty()) continue;
      // A sheet deleted during the batch may still have an entry; it is skipped.
      if (book_->GetWorksheetIndex(c.Sheet) < 0) continue;
      changes.push_back({c.Sheet, &c.EditedCells, &c.EditedRanges});
    }
    std::string error = RecalculateDependents(*book_, changes, extra);
    if (calcError_.empty()) calcError_ = std::move(error);
  } catch (const ETabulo& e) {
    if (calcError_.empty()) calcError_ = e.what();
  }
}

void TsEditSession::Flush() {
  if (recalcNeeded_) {
    ++batchDepth_;  // results stored by the recalculation join this change set
    // The guard lowers the depth again even when Recalculate throws.
    struct TDone {
      TsEditSession& s;
      ~TDone() { --s.batchDepth_; }
    } done{*this};
    Recalculate();
  }
  // Taken out and reset before the listeners are called, so changes they make gather in a fresh
  // set.
  TsChangeSet changes = std::move(pending_);
  pending_ = TsChangeSet();
  // Sheets that left the workbook (a deletion held by the history) are not reported.
  std::erase_if(changes.Sheets, [&](const TsSheetChanges& c) {
    return book_->GetWorksheetIndex(c.Sheet) < 0;
  });
  // The sheet flags are folded into the set's flags after the removed sheets are dropped.
  for (const TsSheetChanges& c : changes.Sheets) changes.Flags |= c.Flags;
  if (changes.Empty()) return;
  // A listener may add or remove listeners while being told, and may itself act (select a
  // cell): that is a change of its own, told after this one.
  std::vector<TsWorkbookListener*> listeners = listeners_;
  // Each listener is called only if it is still registered, so a listener removed by an earlier
  // one is skipped.
  for (TsWorkbookListener* l : listeners)
    if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end())
      l->WorkbookChanged(changes);
}

void TsEditSession::RecalculateAll() {
  TsBatch batch(*this);
  // Queued requests are dropped, since the full calculation covers them; its error replaces any
  // earlier one.
  recalcNeeded_ = recalcAll_ = false;
  recalcFormulas_.clear();
  try {
    book_->CalcFormulas();
  } catch (const ETabulo& e) {
    calcError_ = e.what();
  }
}

// --- Listeners -----------------------------------------------------------------------------------

void TsEditSession::AddListener(TsWorkbookListener* listener) {
  // Null listeners and duplicates are ignored.
  if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void TsEditSession::RemoveListener(TsWorkbookListener* listener) {
  // A removal made during Flush takes effect at once, since Flush checks membership before each
  // call.
  std::erase(listeners_, listener);
}

}  // namespace cellora
