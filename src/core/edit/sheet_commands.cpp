/*
 * Implements undoable commands on whole worksheets. Settings commands copy a sheet's view and
 * protection fields into a TsSheetSettings on their first Apply and run a caller-supplied lambda
 * on a copy. Undo and redo then write one of the two copies back. The Make* factories only supply
 * that lambda, a caption and sometimes a merge key. The sheet-list commands add, delete, rename
 * and move sheets through the workbook, and most save kept state before the change and restore it
 * on revert. Delete also records cross-sheet formula texts and defined-name ranges before
 * detaching the sheet, so Revert can write them back after reinserting it.
 */
#include "edit/sheet_commands.h"

#include <fmt/format.h>

#include "base/exceptions.h"
#include "base/messages.h"
#include "model/workbook.h"

namespace cellora {

// --- Settings ------------------------------------------------------------------------------------

bool TsSheetSettings::operator==(const TsSheetSettings& o) const {
  // CryptoInfo is compared field by field. IsNoOp uses this equality to drop settings commands
  // whose change left every field as it was.
  return Zoom == o.Zoom && TabColor == o.TabColor && BiDiMode == o.BiDiMode &&
         Options == o.Options && Protection == o.Protection &&
         CryptoInfo.PasswordHash == o.CryptoInfo.PasswordHash &&
         CryptoInfo.Algorithm == o.CryptoInfo.Algorithm &&
         CryptoInfo.SaltValue == o.CryptoInfo.SaltValue &&
         CryptoInfo.SpinCount == o.CryptoInfo.SpinCount && LeftPaneWidth == o.LeftPaneWidth &&
         TopPaneHeight == o.TopPaneHeight;
}

// Taken once per command, before the change runs; Write puts back the same eight fields.
TsSheetSettings TsSheetSettings::Read(const TsWorksheet& sheet) {
  TsSheetSettings s;
  s.Zoom = sheet.ZoomFactor();
  s.TabColor = sheet.TabColor();
  s.BiDiMode = sheet.BiDiMode();
  s.Options = sheet.Options;
  s.Protection = sheet.Protection;
  s.CryptoInfo = sheet.CryptoInfo;
  s.LeftPaneWidth = sheet.LeftPaneWidth;
  s.TopPaneHeight = sheet.TopPaneHeight;
  return s;
}

// The plain fields are assigned directly. The three values that Read gets through getters go back
// through their setters.
void TsSheetSettings::Write(TsWorksheet& sheet) const {
  sheet.Options = Options;
  sheet.Protection = Protection;
  sheet.CryptoInfo = CryptoInfo;
  sheet.LeftPaneWidth = LeftPaneWidth;
  sheet.TopPaneHeight = TopPaneHeight;
  sheet.SetZoomFactor(Zoom);
  sheet.SetTabColor(TabColor);
  sheet.SetBiDiMode(BiDiMode);
}

TsSheetSettingsCommand::TsSheetSettingsCommand(int32_t sheet, std::string caption, TChange change,
                                               std::string mergeKey)
    : sheet_(sheet),
      caption_(std::move(caption)),
      change_(std::move(change)),
      mergeKey_(std::move(mergeKey)) {}

void TsSheetSettingsCommand::Apply(TsEditContext& ctx) {
  TsWorksheet& sheet = ctx.Sheet(sheet_);
  if (!applied_) {  // a redo writes what the first run computed
    // before_ is captured only on the first Apply, so the lambda runs once. A redo writes the same
    // after_ even if the sheet was changed in between.
    before_ = TsSheetSettings::Read(sheet);
    after_ = before_;
    // The lambda edits a copy of before_, so any field it leaves alone keeps its current value.
    // For example, a zoom command changes only Zoom.
    change_(after_);
    applied_ = true;
  }
  // The whole snapshot is written, not just the changed field, so after a redo every field equals
  // after_.
  after_.Write(sheet);
  ctx.SheetChanged(sheet);
}

void TsSheetSettingsCommand::Revert(TsEditContext& ctx) {
  // Before any Apply there is no before_ snapshot, so reverting does nothing.
  if (!applied_) return;
  TsWorksheet& sheet = ctx.Sheet(sheet_);
  before_.Write(sheet);
  ctx.SheetChanged(sheet);
}

// Folds the next command into this one. This command keeps its own before_ and takes the other's
// after_, so one undo returns to the state before the first command. An empty key never merges.
// Example: zoom 1.0→1.5, then 1.5→1.0 on the same sheet merge, and IsNoOp then holds because
// before_ equals after_.
bool TsSheetSettingsCommand::MergeWith(const TsEditCommand& next) {
  auto* other = dynamic_cast<const TsSheetSettingsCommand*>(&next);
  if (!other || mergeKey_.empty() || other->mergeKey_ != mergeKey_ || other->sheet_ != sheet_)
    return false;
  after_ = other->after_;
  return true;
}

std::unique_ptr<TsEditCommand> MakeZoomCommand(int32_t sheet, double factor) {
  // The "zoom" merge key makes successive zooms of one sheet a single undo step.
  return std::make_unique<TsSheetSettingsCommand>(
      sheet, "Zoom", [factor](TsSheetSettings& s) { s.Zoom = factor; }, "zoom");
}

std::unique_ptr<TsEditCommand> MakeFrozenPanesCommand(int32_t sheet, uint32_t rows, uint32_t cols) {
  // Any nonzero count means freezing. Example: (0, 2) freezes two columns, while (0, 0) unfreezes.
  const char* caption = rows || cols ? "Freeze panes" : "Unfreeze panes";
  return std::make_unique<TsSheetSettingsCommand>(sheet, caption, [rows, cols](TsSheetSettings& s) {
    // Counts are clamped below the sheet limits before the signed cast. The frozen flag follows
    // the clamped values, so (0, 0) clears it.
    s.TopPaneHeight = static_cast<int32_t>(std::min<uint32_t>(rows, kSheetMaxRows - 1));
    s.LeftPaneWidth = static_cast<int32_t>(std::min<uint32_t>(cols, kSheetMaxCols - 1));
    s.Options.Set(soHasFrozenPanes, s.TopPaneHeight > 0 || s.LeftPaneWidth > 0);
  });
}

std::unique_ptr<TsEditCommand> MakeSheetOptionCommand(int32_t sheet, TsSheetOption option, bool on) {
  // Only grid lines and headers get specific captions; every other option shares a generic one.
  const char* caption = option == soShowGridLines ? (on ? "Show grid lines" : "Hide grid lines")
                        : option == soShowHeaders ? (on ? "Show headers" : "Hide headers")
                                                  : "Worksheet option";
  return std::make_unique<TsSheetSettingsCommand>(
      sheet, caption, [option, on](TsSheetSettings& s) { s.Options.Set(option, on); });
}

std::unique_ptr<TsEditCommand> MakeTabColorCommand(int32_t sheet, TsColor color) {
  return std::make_unique<TsSheetSettingsCommand>(
      sheet, "Tab colour", [color](TsSheetSettings& s) { s.TabColor = color; });
}

std::unique_ptr<TsEditCommand> MakeBiDiModeCommand(int32_t sheet, TsBiDiMode mode) {
  return std::make_unique<TsSheetSettingsCommand>(
      sheet, "Text direction", [mode](TsSheetSettings& s) { s.BiDiMode = mode; });
}

std::unique_ptr<TsEditCommand> MakeProtectionCommand(int32_t sheet, bool protect,
                                                     TsWorksheetProtections protection) {
  return std::make_unique<TsSheetSettingsCommand>(
      sheet, protect ? "Protect worksheet" : "Unprotect worksheet",
      [protect, protection](TsSheetSettings& s) {
        // Unprotecting also resets CryptoInfo to its default, dropping any stored password data.
        // Undo brings it back because before_ holds the full snapshot.
        s.Options.Set(soProtected, protect);
        s.Protection = protection;
        if (!protect) s.CryptoInfo = TsCryptoInfo();
      });
}

// --- Sheet list ----------------------------------------------------------------------------------

std::string NextSheetName(const TsWorkbook& book) {
  // Counts up from 1 and returns the first name not in use. For example, with Sheet1 and Sheet3
  // present it returns "Sheet2".
  for (int n = 1;; ++n) {
    std::string name = fmt::format("Sheet{}", n);
    if (!book.GetWorksheetByName(name)) return name;
  }
}

TsAddSheetCommand::TsAddSheetCommand(std::string name, int32_t index)
    : name_(std::move(name)), index_(index) {}

void TsAddSheetCommand::Apply(TsEditContext& ctx) {
  TsWorkbook& book = ctx.Book();
  // The generated name is stored in name_, so a redo adds the sheet under the same name.
  if (name_.empty()) name_ = NextSheetName(book);
  TsWorksheet* sheet = book.AddWorksheet(name_);
  added_ = book.GetWorksheetIndex(sheet);
  // The sheet is added last and moved only when index_ lies before that position. So -1, or any
  // index at or past the end, leaves it last. Example: with 3 sheets and index_ 1, added_ is 3,
  // and the sheet moves to 1.
  if (index_ >= 0 && index_ < added_) {
    book.MoveWorksheet(added_, index_);
    added_ = index_;
  }
  book.SelectWorksheet(sheet);
}

void TsAddSheetCommand::Revert(TsEditContext& ctx) {
  // -1 means never applied or already reverted.
  if (added_ < 0) return;
  TsWorkbook& book = ctx.Book();
  // What the removal would do to references cannot matter: nothing referred to the new sheet
  // before it existed, and later steps were undone first. Kept content stays as it was.
  const TsKeptState kept = SaveKeptState(book);
  book.DetachWorksheet(added_);
  RestoreKeptState(book, kept);
  // Reset so that a second Revert does nothing.
  added_ = -1;
}

void TsDeleteSheetCommand::Apply(TsEditContext& ctx) {
  TsWorkbook& book = ctx.Book();
  TsWorksheet& sheet = ctx.Sheet(sheet_);
  // Checked before anything is saved or detached. After this throw, removed_ stays empty and
  // Revert returns at once.
  if (book.GetWorksheetCount() < 2) throw ETabulo(msg::kLastWorksheet);
  // Cleared so that a redo records fresh texts instead of appending to the earlier run's.
  formulas_.clear();
  // Only formulas that refer to other sheets can change when one leaves.
  for (int32_t s = 0; s < book.GetWorksheetCount(); ++s) {
    TsWorksheet& other = *book.GetWorksheetByIndex(s);
    if (&other == &sheet) continue;
    // Only cells flagged cf3dFormula are saved, with their text and sheet index as they are before
    // the removal.
    for (TsFormula* f : other.Formulas) {
      const TCell* cell = other.FindCell(f->Row, f->Col);
      if (cell && cell->Flags.Contains(cf3dFormula))
        formulas_.push_back({s, f->Row, f->Col, other.ReadFormula(cell)});
    }
  }
  // Defined-name ranges are saved by position in each list, and Revert writes them back by the
  // same positions.
  bookNames_.clear();
  for (int32_t i = 0; i < book.DefinedNames.Count(); ++i)
    bookNames_.push_back(book.DefinedNames.Item(i).Range);
  // Indexed by the sheet positions before removal, including the sheet being deleted. After
  // reinsertion those positions match again.
  sheetNames_.assign(static_cast<size_t>(book.GetWorksheetCount()), {});
  for (int32_t s = 0; s < book.GetWorksheetCount(); ++s) {
    const TsDefinedNames& names = book.GetWorksheetByIndex(s)->DefinedNames;
    for (int32_t i = 0; i < names.Count(); ++i)
      sheetNames_[static_cast<size_t>(s)].push_back(names.Item(i).Range);
  }
  wasActive_ = book.ActiveWorksheet() == &sheet;
  kept_ = SaveKeptState(book);
  // The detached sheet is held in removed_ for the undo. Saved indices still count the deleted
  // sheet, so later sheets shift down one. Example: after deleting sheet 1, a formula saved on
  // sheet 3 is recalculated on sheet 2.
  removed_ = book.DetachWorksheet(sheet_);
  // Those that read the sheet now give #REF!.
  for (const TFormulaText& f : formulas_)
    ctx.RecalcFormula(f.Sheet > sheet_ ? f.Sheet - 1 : f.Sheet, f.Row, f.Col);
}

void TsDeleteSheetCommand::Revert(TsEditContext& ctx) {
  // Empty when Apply threw, never ran, or the sheet was already put back.
  if (!removed_) return;
  TsWorkbook& book = ctx.Book();
  // The raw pointer is taken first because removed_ is moved into the workbook on the next line.
  TsWorksheet* sheet = removed_.get();
  // Reinserted at its old index, so the saved sheet indices in formulas_ and sheetNames_ refer to
  // the same sheets again.
  book.InsertWorksheet(std::move(removed_), sheet_);
  // Writes ranges by position, up to the shorter of the current list and the saved one.
  auto restore = [](TsDefinedNames& names, const std::vector<TsCellRange3d>& saved) {
    for (int32_t i = 0; i < names.Count() && static_cast<size_t>(i) < saved.size(); ++i)
      names.Item(i).Range = saved[static_cast<size_t>(i)];
  };
  restore(book.DefinedNames, bookNames_);
  for (int32_t s = 0; s < book.GetWorksheetCount(); ++s)
    if (static_cast<size_t>(s) < sheetNames_.size())
      restore(book.GetWorksheetByIndex(s)->DefinedNames, sheetNames_[static_cast<size_t>(s)]);
  for (const TFormulaText& f : formulas_) {
    TsWorksheet* other = book.GetWorksheetByIndex(f.Sheet);
    if (!other) continue;
    PCell cell = other->FindCell(f.Row, f.Col);
    // Only texts that differ from the saved ones are rewritten.
    if (cell && other->ReadFormula(cell) != f.Text) {
      // An array formula stays one.
      const TsFormula* before = other->Formulas.FindFormula(f.Row, f.Col);
      // The array size is read before the rewrite and set on whatever formula entry is found at
      // that cell afterwards.
      const uint32_t rows = before ? before->ArrayRows : 0, cols = before ? before->ArrayCols : 0;
      other->WriteFormula(cell, f.Text, fdExcelA1);
      if (TsFormula* after = other->Formulas.FindFormula(f.Row, f.Col)) {
        after->ArrayRows = rows;
        after->ArrayCols = cols;
      }
    }
  }
  RestoreKeptState(book, kept_);
  book.StructureChanged();
  // The sheet is reselected only if it was active when deleted.
  if (wasActive_) book.SelectWorksheet(sheet);
  // Every formula of the returning sheet and those that read it must see its cells again.
  ctx.RecalcAll();
}

size_t TsDeleteSheetCommand::MemoryUsed() const {
  size_t bytes = sizeof(*this);
  for (const TFormulaText& f : formulas_) bytes += sizeof(f) + f.Text.size();
  // An estimate using flat per-cell and per-formula byte counts for the held sheet, not a
  // measurement.
  if (removed_) bytes += removed_->GetCellCount() * 72 + removed_->Formulas.Count() * 64;
  return bytes;
}

void TsRenameSheetCommand::Apply(TsEditContext& ctx) {
  TsWorksheet& sheet = ctx.Sheet(sheet_);
  // old_ is taken on every Apply, so it is the name just before this run.
  old_ = sheet.Name();
  kept_ = SaveKeptState(ctx.Book());
  sheet.SetName(name_);
}

void TsRenameSheetCommand::Revert(TsEditContext& ctx) {
  TsWorksheet& sheet = ctx.Sheet(sheet_);
  // Skipped when old_ is empty (no Apply ran) or the name already equals it.
  if (!old_.empty() && sheet.Name() != old_) sheet.SetName(old_);
  RestoreKeptState(ctx.Book(), kept_);
}

namespace {

// A range over several sheets ("Sheet1:Sheet3!A1") covers other sheets after a move.
void RecalcCrossSheetFormulas(TsEditContext& ctx) {
  TsWorkbook& book = ctx.Book();
  // Every cf3dFormula cell of every sheet is recalculated, because which sheets a range spans
  // depends on the current order.
  for (int32_t s = 0; s < book.GetWorksheetCount(); ++s) {
    TsWorksheet& sheet = *book.GetWorksheetByIndex(s);
    for (TsFormula* f : sheet.Formulas) {
      const TCell* cell = sheet.FindCell(f->Row, f->Col);
      if (cell && cell->Flags.Contains(cf3dFormula)) ctx.RecalcFormula(s, f->Row, f->Col);
    }
  }
}

}  // namespace

void TsMoveSheetCommand::Apply(TsEditContext& ctx) {
  ctx.Sheet(from_);
  ctx.Sheet(to_);
  // Both indices go through ctx.Sheet before the book is changed.
  ctx.Book().MoveWorksheet(from_, to_);
  RecalcCrossSheetFormulas(ctx);
}

void TsMoveSheetCommand::Revert(TsEditContext& ctx) {
  // Swaps the arguments of Apply's move.
  ctx.Book().MoveWorksheet(to_, from_);
  RecalcCrossSheetFormulas(ctx);
}

}  // namespace cellora
