// The shape of every change a user can make: a command that applies itself, records what it needs
// to put things back, and reverts. The edit session runs commands and keeps them as its history.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "edit/change_set.h"

namespace cellora {

class TsWorkbook;
class TsWorksheet;

// What a running command sees: the workbook, and a way to report what the model does not report
// itself (fields written directly, rows moved, formulas that need recalculating).
class TsEditContext {
 public:
  virtual ~TsEditContext() = default;
  virtual TsWorkbook& Book() = 0;
  // The sheet at `index`; raises ETabulo when there is none (a history out of step).
  TsWorksheet& Sheet(int32_t index);
  // A sheet-wide setting of `sheet` changed.
  virtual void SheetChanged(TsWorksheet& sheet) = 0;
  // Rows or columns of `sheet` were inserted or deleted: its cells moved.
  virtual void StructureChanged(TsWorksheet& sheet) = 0;
  // The formula at (row, col) of sheet `sheetIndex` must be recalculated, although no cell it
  // reads changed (its references were resized, or it reads positions that moved).
  virtual void RecalcFormula(int32_t sheetIndex, uint32_t row, uint32_t col) = 0;
  // Everything must be recalculated (defined names changed).
  virtual void RecalcAll() = 0;
};

class TsEditCommand {
 public:
  virtual ~TsEditCommand() = default;
  // Names the action in the Edit menu ("Undo Typing").
  virtual std::string Caption() const = 0;
  // What kind of change this is, for the listeners.
  virtual TsChangeFlags Flags() const = 0;
  // Does the change and records what Revert needs. A redo calls it again on the state that Revert
  // left, so it must give the same result. When it throws, the session calls Revert to put back
  // whatever it did so far, so a command records its before-image before it changes anything.
  virtual void Apply(TsEditContext& ctx) = 0;
  virtual void Revert(TsEditContext& ctx) = 0;
  // Bytes held for the undo, for the history's memory budget.
  virtual size_t MemoryUsed() const = 0;
  // Folds `next`, applied right after this command, into this one; true when done (the session
  // then drops `next`). Zoom steps merge, so that zooming with the wheel is one undo step.
  virtual bool MergeWith(const TsEditCommand& next) {
    (void)next;
    return false;
  }
  // True for a command that ended up changing nothing (a zoom merged back to where it was); the
  // session drops it from the history.
  virtual bool IsNoOp() const { return false; }
};

// Several commands as one undo step, reverted in reverse order.
class TsCompositeCommand : public TsEditCommand {
 public:
  TsCompositeCommand(std::string caption, std::vector<std::unique_ptr<TsEditCommand>> parts);
  std::string Caption() const override { return caption_; }
  TsChangeFlags Flags() const override;
  void Apply(TsEditContext& ctx) override;
  void Revert(TsEditContext& ctx) override;
  size_t MemoryUsed() const override;
  bool Empty() const { return parts_.empty(); }

 private:
  std::string caption_;
  std::vector<std::unique_ptr<TsEditCommand>> parts_;
  size_t applied_ = 0;  // parts applied so far (a failing part leaves the earlier ones applied)
};

}  // namespace cellora
