// The edit session: owns the open workbook and its history. Every change a user makes goes
// through Execute as a command; the session records it as one undo step, recalculates once
// (only what depends on the changed cells) and tells every listener once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "edit/change_set.h"
#include "edit/edit_command.h"
#include "model/change_sink.h"
#include "model/cells.h"

namespace cellora {

class TsWorkbook;
class TsWorksheet;

class TsEditSession : private TsChangeSink, private TsEditContext {
 public:
  static constexpr size_t kDefaultHistoryBudget = size_t{256} << 20;

  // A new workbook with one worksheet "Sheet1".
  TsEditSession();
  explicit TsEditSession(std::unique_ptr<TsWorkbook> book);
  ~TsEditSession() override;
  TsEditSession(const TsEditSession&) = delete;
  TsEditSession& operator=(const TsEditSession&) = delete;

  TsWorkbook& Workbook() const { return *book_; }
  // Another workbook (opened or new): the history starts empty and the document is unmodified.
  // nullptr gives a new workbook with one worksheet "Sheet1".
  void SetWorkbook(std::unique_ptr<TsWorkbook> book);
  // A new workbook with one worksheet "Sheet1" and `options`.
  void NewWorkbook();

  // --- Commands and history ------------------------------------------------------------------
  // Runs `command` as one undo step. When it fails, whatever it changed is put back and the
  // exception propagates; the history is unchanged.
  void Execute(std::unique_ptr<TsEditCommand> command);
  bool CanUndo() const { return position_ > 0; }
  bool CanRedo() const { return position_ < history_.size(); }
  void Undo();
  void Redo();
  // Caption of the step an undo (redo) would take back (do again); empty when there is none.
  std::string UndoCaption() const;
  std::string RedoCaption() const;
  size_t UndoCount() const { return position_; }
  size_t RedoCount() const { return history_.size() - position_; }
  // Bytes held by the history; the oldest steps are dropped beyond the budget (the newest step
  // is always kept).
  size_t HistoryMemory() const { return historyBytes_; }
  size_t HistoryBudget() const { return budget_; }
  void SetHistoryBudget(size_t bytes);
  void ClearHistory();

  // Whether the document differs from its saved state: it follows the history position, so
  // undoing back to the saved state clears it.
  bool Modified() const;
  // The current state is the saved one (after opening or saving).
  void SetSaved();
  // Marks a change that the history does not hold (so no undo can reach the saved state again).
  void SetModified();

  // --- Listeners -----------------------------------------------------------------------------
  void AddListener(TsWorkbookListener* listener);
  void RemoveListener(TsWorkbookListener* listener);

  // --- Navigation: not undo steps, reported as selection changes ------------------------------
  void SelectWorksheet(int32_t index);
  void SelectCell(uint32_t row, uint32_t col);
  // The active sheet's selection; the active cell stays where it is unless given.
  void SetSelection(const TsCellRangeArray& ranges);

  // Changes made without a command while the scope lives (a recalculation the user asked for)
  // are told to the listeners once, when the outermost scope ends.
  class TsBatch {
   public:
    explicit TsBatch(TsEditSession& session) : session_(session) { session_.BeginBatch(); }
    // Telling the listeners must not throw out of a destructor; a listener that fails is a
    // fault of its own and does not undo the change.
    ~TsBatch() {
      try {
        session_.EndBatch();
      } catch (...) {
      }
    }
    TsBatch(const TsBatch&) = delete;
    TsBatch& operator=(const TsBatch&) = delete;

   private:
    TsEditSession& session_;
  };

  // Recalculates every formula of the workbook (the "Recalculate Formulas" command) and tells
  // the listeners once.
  void RecalculateAll();
  // The message of a calculation error of the last action (a circular reference), or empty.
  const std::string& LastCalcError() const { return calcError_; }

 private:
  struct TSelectionState {
    int32_t Sheet = -1;
    uint32_t Row = 0, Col = 0;
    TsCellRangeArray Selection;
  };
  struct TStep {
    std::unique_ptr<TsEditCommand> Command;
    TSelectionState Before, After;
    size_t Bytes = 0;
  };

  void Attach();
  void Detach();
  TSelectionState CaptureSelection() const;
  void RestoreSelection(const TSelectionState& state);
  void Record(std::unique_ptr<TsEditCommand> command, TSelectionState before);
  void TrimHistory();
  size_t StepBytes(const TStep& step) const;

  // Change collection (TsChangeSink).
  void CellChanged(TsWorksheet& sheet, uint32_t row, uint32_t col, bool calculated) override;
  void CellRangeChanged(TsWorksheet& sheet, const TsCellRange& range) override;
  void RowChanged(TsWorksheet& sheet, uint32_t row) override;
  void LinesMoved(TsWorksheet& sheet, bool isRow) override;
  void ColChanged(TsWorksheet& sheet, uint32_t col) override;
  void SheetChanged(TsWorksheet& sheet) override;
  void SheetListChanged() override;
  void ActiveSheetChanged() override;
  void ActiveCellChanged(TsWorksheet& sheet) override;
  // TsEditContext.
  TsWorkbook& Book() override { return *book_; }
  void StructureChanged(TsWorksheet& sheet) override;
  void RecalcFormula(int32_t sheetIndex, uint32_t row, uint32_t col) override;
  void RecalcAll() override;

  TsSheetChanges& Changes(TsWorksheet& sheet);
  void ChangedOutsideCommand();
  struct TsCommandScope {
    explicit TsCommandScope(TsEditSession& s) : session(s) { ++session.commandDepth_; }
    ~TsCommandScope() { --session.commandDepth_; }
    TsEditSession& session;
  };
  void BeginBatch();
  void EndBatch();
  void Flush();
  void Recalculate();

  std::unique_ptr<TsWorkbook> book_;
  std::deque<TStep> history_;
  size_t position_ = 0;        // steps before this one are done
  size_t historyBytes_ = 0;
  size_t budget_ = kDefaultHistoryBudget;
  // The history position of the saved state; -1 when no position of the history is it.
  int64_t savedPosition_ = 0;
  bool modifiedOutsideHistory_ = false;
  std::vector<TsWorkbookListener*> listeners_;

  // What the running action changed so far.
  int batchDepth_ = 0;
  int commandDepth_ = 0;
  TsChangeSet pending_;
  bool recalcNeeded_ = false;  // an edit (not a calculated result) happened
  bool recalcAll_ = false;
  struct TFormulaPos {
    int32_t Sheet;
    uint32_t Row, Col;
  };
  std::vector<TFormulaPos> recalcFormulas_;
  std::string calcError_;
};

}  // namespace cellora
