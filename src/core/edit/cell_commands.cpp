/*
 * Implements the cell-changing commands on one base class. TsCellBlockCommand::Apply checks
 * protection, copies the rectangles about to change into image_, and then calls the subclass's
 * Change. Revert puts that copy back. Apply is final, so for every subclass the copy is taken
 * before the first write. Subclasses choose only which protection rules apply (CheckAllowed) and
 * what is written (Change). A refusal is an ETabulo thrown from CheckSheetAllows or
 * CheckCellsUnlocked before Capture, which leaves image_ empty.
 */
#include "edit/cell_commands.h"

#include <fmt/printf.h>

#include <algorithm>

#include "base/exceptions.h"
#include "base/messages.h"
#include "model/cell_references.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

// Whole rows or columns reach far past the cells in use; a change that creates cells keeps to the
// used part of the sheet.
TsCellRange ClipToUsed(const TsWorksheet& sheet, TsCellRange r) {
  const uint32_t lastRow = sheet.GetLastRowIndex(), lastCol = sheet.GetLastColIndex();
  // Only the far corners are pulled in, and never above the near ones. With the last used row at
  // 50, rows 0..max become 0..50. A range starting at row 100 keeps just row 100, because max(50,
  // 100) is 100.
  r.Row2 = std::min(r.Row2, std::max(lastRow, r.Row1));
  r.Col2 = std::min(r.Col2, std::max(lastCol, r.Col1));
  return r;
}

bool LockedByDefault(const TsWorksheet& sheet, uint32_t row, uint32_t col) {
  // A cell with no effective format counts as locked, as does one whose protection includes
  // cpLockCell.
  const TsCellFormat* f = sheet.GetPointerToEffectiveCellFormat(row, col);
  return !f || f->Protection.Contains(cpLockCell);
}

}  // namespace

void CheckSheetAllows(const TsWorksheet& sheet, uint8_t action, const char* what) {
  // The refusal needs both conditions: the sheet is protected, and `action` (cast to a protection
  // flag) is in its protection set.
  if (sheet.IsProtected() && sheet.Protection.Contains(static_cast<TsWorksheetProtection>(action)))
    throw ETabulo(fmt::sprintf(msg::kSheetProtected, sheet.Name(), what));
}

void CheckCellsUnlocked(const TsWorksheet& sheet, const std::vector<TsCellRange>& ranges) {
  if (!sheet.IsProtected()) return;
  auto refuse = [&](uint32_t row, uint32_t col) {
    throw ETabulo(fmt::sprintf(msg::kCellProtected, GetCellString(row, col), sheet.Name()));
  };
  for (const TsCellRange& r : ranges) {
    // Existing cells are counted while they are checked. When the count equals the area, every
    // position was seen, and the slower scan for missing cells is skipped.
    uint64_t existing = 0;
    for (const TCell* cell : sheet.Cells.GetRangeEnumerator(r.Row1, r.Col1, r.Row2, r.Col2)) {
      ++existing;
      if (sheet.ReadCellProtection(cell).Contains(cpLockCell)) refuse(cell->Row, cell->Col);
    }
    // This is computed in 64 bits because a whole-sheet range has more cells than a 32-bit value
    // holds.
    const uint64_t area = (uint64_t{r.Row2} - r.Row1 + 1) * (uint64_t{r.Col2} - r.Col1 + 1);
    if (existing == area) continue;
    // A range of 1,000 x 100 is exactly 100,000 cells and is still scanned. One cell larger, with
    // any cell missing, is refused at its top-left corner without looking further.
    if (area > 100000) refuse(r.Row1, r.Col1);  // too many missing cells to look at: locked
    // Missing cells are judged by the format they would take (row or column), through
    // LockedByDefault.
    for (uint32_t row = r.Row1; row <= r.Row2; ++row)
      for (uint32_t col = r.Col1; col <= r.Col2; ++col)
        if (!sheet.FindCell(row, col) && LockedByDefault(sheet, row, col)) refuse(row, col);
  }
}

// --- TsCellBlockCommand --------------------------------------------------------------------------

TsCellBlockCommand::TsCellBlockCommand(int32_t sheet, std::vector<TsCellRange> ranges)
    : sheet_(sheet), ranges_(std::move(ranges)) {
  // The loops of Change and CheckCellsUnlocked run from Row1 to Row2 and from Col1 to Col2, so the
  // corners are put in order here, once.
  for (TsCellRange& r : ranges_) {
    if (r.Row1 > r.Row2) std::swap(r.Row1, r.Row2);
    if (r.Col1 > r.Col2) std::swap(r.Col1, r.Col2);
  }
}

void TsCellBlockCommand::CheckAllowed(const TsWorksheet& sheet) const {
  CheckCellsUnlocked(sheet, ranges_);
}

std::vector<TsCellRange> TsCellBlockCommand::ImageRanges(const TsWorksheet& sheet) const {
  return GrowToWholeMerges(sheet, ranges_);
}

void TsCellBlockCommand::Apply(TsEditContext& ctx) {
  TsWorksheet& sheet = ctx.Sheet(sheet_);
  // Clearing first means that a second Apply (a redo) copies afresh. It also means a refusal by
  // CheckAllowed leaves Ranges() empty, which Revert tests.
  image_.Clear();
  CheckAllowed(sheet);
  // The copy covers whole merged ranges, so that Restore can put back merges that reach past the
  // ranges asked for.
  image_.Capture(sheet, ImageRanges(sheet));
  Change(ctx, sheet);
}

void TsCellBlockCommand::Revert(TsEditContext& ctx) {
  if (image_.Ranges().empty()) return;  // refused before anything was copied or changed
  image_.Restore(ctx.Sheet(sheet_));
}

// --- Typing ------------------------------------------------------------------------------------

TsSetCellTextCommand::TsSetCellTextCommand(int32_t sheet, uint32_t row, uint32_t col,
                                           std::string text, TsFormulaDialect dialect,
                                           bool detectType)
    : TsCellBlockCommand(sheet, {{row, col, row, col}}),
      row_(row),
      col_(col),
      text_(std::move(text)),
      dialect_(dialect),
      detectType_(detectType) {}

void TsSetCellTextCommand::Change(TsEditContext&, TsWorksheet& sheet) {
  PCell cell = sheet.GetCell(row_, col_);
  // A lone "=" is not a formula; it falls through to the value branches. The '=' is not part of
  // the text handed to WriteFormula.
  if (text_.size() > 1 && text_.front() == '=')
    sheet.WriteFormula(cell, std::string_view(text_).substr(1), dialect_);
  else if (text_.empty())
    sheet.WriteBlank(cell);
  else if (!detectType_)
    sheet.WriteText(cell, text_);
  else
    sheet.WriteCellValueAsString(cell, text_);
}

// --- Clearing ----------------------------------------------------------------------------------

TsClearCellsCommand::TsClearCellsCommand(int32_t sheet, std::vector<TsCellRange> ranges,
                                         TsClearKind kind)
    : TsCellBlockCommand(sheet, std::move(ranges)), kind_(kind) {}

std::string TsClearCellsCommand::Caption() const {
  // clContent has no case of its own and gets "Delete" from the default.
  switch (kind_) {
    case clFormats: return "Clear formats";
    case clAll: return "Clear all";
    default: return "Delete";
  }
}

TsChangeFlags TsClearCellsCommand::Flags() const {
  if (kind_ == clContent) return {chValues};
  if (kind_ == clFormats) return {chFormats};
  return {chValues, chFormats};
}

void TsClearCellsCommand::CheckAllowed(const TsWorksheet& sheet) const {
  // Clearing formats (clFormats, clAll) also needs the sheet to allow formatting. Every kind needs
  // the cells unlocked.
  if (kind_ != clContent) CheckSheetAllows(sheet, spFormatCells, "clear formats");
  CheckCellsUnlocked(sheet, ranges_);
}

void TsClearCellsCommand::Change(TsEditContext&, TsWorksheet& sheet) {
  // The image ranges are grown and may overlap, so the same cell can be enumerated more than once.
  // The pointers are gathered first and the writes come after.
  std::vector<PCell> cells;
  for (const TsCellRange& r : image_.Ranges())
    for (TCell* cell : sheet.Cells.GetRangeEnumerator(r.Row1, r.Col1, r.Row2, r.Col2))
      cells.push_back(cell);
  // Sorting by pointer value only brings duplicates together for unique, so that no cell is
  // cleared or erased twice.
  std::sort(cells.begin(), cells.end());
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  auto inRanges = [&](const TCell* c) {
    for (const TsCellRange& r : ranges_)
      if (r.Contains(c->Row, c->Col)) return true;
    return false;
  };
  for (PCell cell : cells) {
    // The image covers whole merges; only the cells asked for are cleared.
    if (!inRanges(cell)) continue;
    switch (kind_) {
      case clContent:
        // Only cells holding something are written, which keeps empty formatted cells untouched.
        if (cell->ContentType != cctEmpty || cell->HasFormula()) sheet.WriteBlank(cell);
        break;
      case clFormats:
        if (cell->FormatIndex != 0) sheet.WriteCellFormatIndex(cell, 0);
        break;
      case clAll: sheet.EraseCell(cell); break;
    }
  }
  if (kind_ == clAll) {
    // Merges are dropped only for a full clear, after the cells are erased. Every merge touching
    // the ranges goes, even one reaching past them.
    for (const TsCellRange& m : MergesTouching(sheet, ranges_)) sheet.UnmergeCells(m.Row1, m.Col1);
  }
}

// --- Formats -----------------------------------------------------------------------------------

TsCellFormatCommand::TsCellFormatCommand(int32_t sheet, std::vector<TsCellRange> ranges,
                                         std::string caption, TChange change)
    : TsCellBlockCommand(sheet, std::move(ranges)),
      caption_(std::move(caption)),
      change_(std::move(change)) {}

void TsCellFormatCommand::CheckAllowed(const TsWorksheet& sheet) const {
  // Formatting checks only the sheet's formatting permission; locked cells are not looked at.
  CheckSheetAllows(sheet, spFormatCells, "format cells");
}

void TsCellFormatCommand::Change(TsEditContext&, TsWorksheet& sheet) {
  for (const TsCellRange& asked : ranges_) {
    // Each remaining position is created with GetCell before change_ runs, so empty cells of the
    // clipped rectangle get a record too.
    const TsCellRange r = ClipToUsed(sheet, asked);
    for (uint32_t row = r.Row1; row <= r.Row2; ++row)
      for (uint32_t col = r.Col1; col <= r.Col2; ++col) change_(sheet, sheet.GetCell(row, col));
  }
}

// --- Merging -----------------------------------------------------------------------------------

TsMergeCellsCommand::TsMergeCellsCommand(int32_t sheet, const TsCellRange& range, bool merge)
    : TsCellBlockCommand(sheet, {range}), merge_(merge) {}

void TsMergeCellsCommand::CheckAllowed(const TsWorksheet& sheet) const {
  CheckSheetAllows(sheet, spFormatCells, "merge cells");
}

void TsMergeCellsCommand::Change(TsEditContext&, TsWorksheet& sheet) {
  // Every touching merge is removed first. Merging over part of an existing merge therefore
  // replaces it, and unmerging removes all of them.
  for (const TsCellRange& m : MergesTouching(sheet, ranges_)) sheet.UnmergeCells(m.Row1, m.Col1);
  if (merge_) {
    const TsCellRange& r = ranges_.front();
    sheet.MergeCells(r.Row1, r.Col1, r.Row2, r.Col2);
  }
}

// --- Comments and hyperlinks ---------------------------------------------------------------------

TsSetCommentCommand::TsSetCommentCommand(int32_t sheet, uint32_t row, uint32_t col,
                                         std::string text)
    : TsCellBlockCommand(sheet, {{row, col, row, col}}), text_(std::move(text)) {}

void TsSetCommentCommand::CheckAllowed(const TsWorksheet& sheet) const {
  // Comments need only the spObjects permission; the cell's lock is not checked.
  CheckSheetAllows(sheet, spObjects, "edit comments");
}

void TsSetCommentCommand::Change(TsEditContext&, TsWorksheet& sheet) {
  const TsCellRange& r = ranges_.front();
  // Removal looks the cell up with FindCell, while writing a comment uses GetCell.
  if (text_.empty()) sheet.RemoveComment(sheet.FindCell(r.Row1, r.Col1));
  else sheet.WriteComment(sheet.GetCell(r.Row1, r.Col1), text_);
}

TsSetHyperlinkCommand::TsSetHyperlinkCommand(int32_t sheet, uint32_t row, uint32_t col,
                                             std::string target, std::string tooltip)
    : TsCellBlockCommand(sheet, {{row, col, row, col}}),
      target_(std::move(target)),
      tooltip_(std::move(tooltip)) {}

void TsSetHyperlinkCommand::CheckAllowed(const TsWorksheet& sheet) const {
  // Hyperlinks need both the spInsertHyperlinks permission and an unlocked cell.
  CheckSheetAllows(sheet, spInsertHyperlinks, "edit hyperlinks");
  CheckCellsUnlocked(sheet, ranges_);
}

void TsSetHyperlinkCommand::Change(TsEditContext&, TsWorksheet& sheet) {
  const TsCellRange& r = ranges_.front();
  if (target_.empty()) sheet.RemoveHyperlink(sheet.FindCell(r.Row1, r.Col1));
  else sheet.WriteHyperlink(sheet.GetCell(r.Row1, r.Col1), target_, tooltip_);
}

}  // namespace cellora
