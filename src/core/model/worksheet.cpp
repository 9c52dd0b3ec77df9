// Worksheet: construction, naming, cell access, the first/last caches, deleting and erasing
// cells, change notification and calculation.
#include "model/worksheet.h"

#include <fmt/printf.h>

#include <algorithm>

#include "base/exceptions.h"
#include "base/messages.h"
#include "model/formula_engine_link.h"

namespace cellora {

namespace {

// Default column width and row height in points. The constructor converts both into the workbook's
// units.
constexpr float kDefaultColWidthPts = 72.0f;
constexpr float kDefaultRowHeightPts = 15.0f;

}  // namespace

TsWorksheet::TsWorksheet(TsWorkbook* workbook) : TsBasicWorksheet(workbook) {
  // With millimetre units, 72 pt becomes 25.4 mm and 15 pt becomes about 5.29 mm.
  DefaultColWidth =
      static_cast<float>(workbook->ConvertUnits(kDefaultColWidthPts, suPoints, workbook->Units));
  DefaultRowHeight =
      static_cast<float>(workbook->ConvertUnits(kDefaultRowHeightPts, suPoints, workbook->Units));
}

TsWorksheet::~TsWorksheet() = default;

int32_t TsWorksheet::GetIndex() const { return workbook_->GetWorksheetIndex(this); }

// Formulas parsed lazily still hold the old sheet name only as text; parse them now so that
// the rebuild after renaming can print the new name.
static void ParsePendingFormulas(TsWorkbook& book) {
  TsFormulaEngine* engine = GetFormulaEngine();
  // Does nothing without a formula engine or when the workbook ignores formulas.
  if (!engine || book.Options.Contains(boIgnoreFormulas)) return;
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i) {
    TsWorksheet& sheet = *book.GetWorksheetByIndex(i);
    for (TsFormula* formula : sheet.Formulas) {
      // Formulas that already have a parser, or that have no text, are left as they are.
      if (formula->Parser || formula->Text.empty()) continue;
      try {
        auto parsed =
            engine->ParseFormula(sheet, formula->Row, formula->Col, formula->Text, fdExcelA1);
        formula->Parser = std::move(parsed.Parser);
      } catch (const ETabulo&) {
        // A formula that no longer parses keeps its text; calculation reports it.
      }
    }
  }
  // Kept formulas receive the same parsing, and a parse failure is ignored in the same way.
  ForEachKeptFormula(book, [&](TsWorksheet& sheet, TsFormula& formula) {
    if (formula.Parser || formula.Text.empty()) return;
    try {
      formula.Parser = engine->ParseFormula(sheet, formula.Row, formula.Col, formula.Text, fdExcelA1).Parser;
    } catch (const ETabulo&) {
    }
  });
}

void TsWorksheet::SetName(std::string_view name) {
  // Setting the same name, or having no workbook, returns before any validation.
  if (name == name_ || !workbook_) return;
  if (!workbook_->ValidNewName(*this, name)) {
    // The message depends on whether another sheet already holds the name.
    bool inUse = workbook_->GetWorksheetByName(name) != nullptr;
    throw ETabulo(fmt::sprintf(inUse ? msg::kDuplicateWorksheet : msg::kInvalidWorksheetName,
                               std::string(name)));
  }
  // During file reading or writing only the name is stored, with no parsing, rebuild or
  // notification.
  bool fileIO = workbook_->ReadWriteFlag() != rwfNormal;
  if (!fileIO) {
    // Must run while name_ still holds the old name, so that formula text naming the sheet still
    // resolves.
    ParsePendingFormulas(*workbook_);
    // Naming a new sheet changes nothing kept content could name.
    if (!name_.empty() && name_ != name) MarkKeptContentStale(*workbook_, *this);
  }
  name_ = name;
  if (fileIO) return;
  // Runs after name_ changes so the rebuilt formulas print the new name.
  workbook_->RebuildFormulas();
  workbook_->StructureChanged();
  if (TsChangeSink* sink = workbook_->ChangeSink()) sink->SheetListChanged();
  if (workbook_->OnRenameWorksheet) workbook_->OnRenameWorksheet(*workbook_, *this);
}

// --- Cell access ----------------------------------------------------------------------------

PCell TsWorksheet::GetCell(uint32_t row, uint32_t col) {
  bool added;
  // Only a newly created cell is initialised, so an existing cell keeps its format.
  PCell cell = Cells.FindOrAdd(row, col, added);
  if (added) InitAddedCell(cell);
  return cell;
}

PCell TsWorksheet::AddCell(uint32_t row, uint32_t col) {
  PCell cell = Cells.AddCell(row, col);
  InitAddedCell(cell);
  return cell;
}

void TsWorksheet::InitAddedCell(PCell cell) {
  // The row format wins, and the column format applies only when the row format index is 0. Row 3
  // with column 5 gives 3; row 0 with column 5 gives 5.
  int32_t fmtIndex = GetRowFormatIndex(cell->Row);
  cell->FormatIndex = fmtIndex != 0 ? fmtIndex : GetColFormatIndex(cell->Col);
  UpdateCachesFor(cell->Row, cell->Col);
}

void TsWorksheet::UpdateCachesFor(uint32_t row, uint32_t col) {
  if (firstRow_ == UNASSIGNED_ROW_COL_INDEX) return;  // unknown: recomputed on demand
  // With known caches, a new cell can only widen the bounds, never shrink them.
  firstRow_ = std::min(firstRow_, row);
  lastRow_ = std::max(lastRow_, row);
  firstCol_ = std::min(firstCol_, col);
  lastCol_ = std::max(lastCol_, col);
}

void TsWorksheet::ResetCaches() {
  // All four are reset together, so the getters test only firstRow_ for the unknown state.
  firstRow_ = lastRow_ = firstCol_ = lastCol_ = UNASSIGNED_ROW_COL_INDEX;
}

// Covers cells and row/column records. An empty sheet gives 0 for all four indexes.
void TsWorksheet::UpdateCaches() {
  // Row and column records extend the cell bounds, with the first and last records taken as lowest
  // and highest. Cells on rows 1–4 plus a row record at 9 give rows 1 to 9.
  uint32_t r1 = UINT32_MAX, r2 = 0, c1 = UINT32_MAX, c2 = 0;
  bool any = Cells.GetBounds(r1, c1, r2, c2);
  if (!Rows.Empty()) {
    r1 = std::min(r1, Rows.Item(0)->Row);
    r2 = std::max(r2, Rows.Item(Rows.Count() - 1)->Row);
    any = true;
  }
  if (!Cols.Empty()) {
    c1 = std::min(c1, Cols.Item(0)->Col);
    c2 = std::max(c2, Cols.Item(Cols.Count() - 1)->Col);
    any = true;
  }
  if (!any) {  // stays unknown, so the first cell sets the caches
    ResetCaches();
    return;
  }
  if (r1 == UINT32_MAX) r1 = r2 = 0;  // only column records
  if (c1 == UINT32_MAX) c1 = c2 = 0;  // only row records
  firstRow_ = r1;
  lastRow_ = r2;
  firstCol_ = c1;
  lastCol_ = c2;
}

uint32_t TsWorksheet::GetFirstRowIndex(bool forceCalculation) const {
  // const_cast lets the const getter fill the caches lazily. All four getters share this test on
  // firstRow_.
  if (forceCalculation || firstRow_ == UNASSIGNED_ROW_COL_INDEX)
    const_cast<TsWorksheet*>(this)->UpdateCaches();
  // A sheet that is still unknown after recomputing, meaning it is empty, reports 0.
  return firstRow_ == UNASSIGNED_ROW_COL_INDEX ? 0 : firstRow_;
}

uint32_t TsWorksheet::GetLastRowIndex(bool forceCalculation) const {
  if (forceCalculation || firstRow_ == UNASSIGNED_ROW_COL_INDEX)
    const_cast<TsWorksheet*>(this)->UpdateCaches();
  return lastRow_ == UNASSIGNED_ROW_COL_INDEX ? 0 : lastRow_;
}

uint32_t TsWorksheet::GetFirstColIndex(bool forceCalculation) const {
  if (forceCalculation || firstRow_ == UNASSIGNED_ROW_COL_INDEX)
    const_cast<TsWorksheet*>(this)->UpdateCaches();
  return firstCol_ == UNASSIGNED_ROW_COL_INDEX ? 0 : firstCol_;
}

uint32_t TsWorksheet::GetLastColIndex(bool forceCalculation) const {
  if (forceCalculation || firstRow_ == UNASSIGNED_ROW_COL_INDEX)
    const_cast<TsWorksheet*>(this)->UpdateCaches();
  return lastCol_ == UNASSIGNED_ROW_COL_INDEX ? 0 : lastCol_;
}

uint32_t TsWorksheet::GetLastOccupiedRowIndex() const {
  const TCell* last = Cells.GetLastCell();
  return last ? last->Row : 0;
}

uint32_t TsWorksheet::GetLastOccupiedColIndex() const {
  uint32_t result = 0;
  // Scans every cell, because the highest column can lie in any row.
  for (const TCell* cell : Cells) result = std::max(result, cell->Col);
  return result;
}

PCell TsWorksheet::GetNextCellInCol(uint32_t row, uint32_t col) const {
  // No row follows ROW_COL_LAST, so the search stops there.
  if (row >= ROW_COL_LAST) return nullptr;
  TsCellEnumerator e = Cells.GetColEnumerator(col, row + 1);
  return e.MoveNext() ? e.Current() : nullptr;
}

PCell TsWorksheet::GetNextCellInRow(uint32_t row, uint32_t col) const {
  if (col >= ROW_COL_LAST) return nullptr;
  TsCellEnumerator e = Cells.GetRowEnumerator(row, col + 1);
  return e.MoveNext() ? e.Current() : nullptr;
}

bool TsWorksheet::IsEmptyRow(uint32_t row) const { return Cells.GetFirstCellOfRow(row) == nullptr; }

void TsWorksheet::RemoveCell(uint32_t row, uint32_t col) {
  Cells.DeleteCell(row, col);
  // The whole cache is reset because removing a cell may shrink the bounds.
  ResetCaches();
}

void TsWorksheet::DeleteCell(PCell cell) {
  if (!cell) return;
  uint32_t row = cell->Row, col = cell->Col;
  Comments.DeleteComment(row, col);
  Hyperlinks.DeleteHyperlink(row, col);
  DeleteFormula(cell);
  // A merged cell is erased in place instead of removed, after its comment, hyperlink and formula
  // are gone.
  if (cell->Flags.Contains(cfMerged)) {
    EraseCell(cell, false);  // the merged range keeps its cells
    return;
  }
  RemoveCell(row, col);
  ChangedCell(row, col);
}

void TsWorksheet::EraseCell(PCell cell, bool keepFormat) {
  if (!cell) return;
  uint32_t row = cell->Row, col = cell->Col;
  // Erasing the merge base without keeping the format unmerges the range first.
  if (!keepFormat && IsMergeBase(cell)) UnmergeCells(row, col);
  Comments.DeleteComment(row, col);
  Hyperlinks.DeleteHyperlink(row, col);
  DeleteFormula(cell);
  // keepFormat clears only the content and the comment and hyperlink flags. The format index and
  // the other fields stay.
  if (keepFormat) {
    cell->Flags.Exclude(cfHasComment);
    cell->Flags.Exclude(cfHyperlink);
    cell->ContentType = cctEmpty;
    cell->SetUTF8StringValue({});
    cell->SetRichTextParams({});
  } else {
    // Otherwise the cell is reset to a default TCell, then its coordinates, owner and merged flag
    // are restored.
    TsCellFlags merged = cell->Flags & TsCellFlags(cfMerged);
    *cell = TCell();
    cell->Row = row;
    cell->Col = col;
    cell->Worksheet = this;
    cell->Flags = merged;  // still part of a range that another cell is the base of
  }
  ChangedCell(row, col);
}

void TsWorksheet::DeleteFormula(PCell cell) {
  // While formulas are locked, neither the formula nor its flags change.
  if (!cell || workbook_->FormulasLocked()) return;
  if (cell->Flags.Contains(cfHasFormula)) Formulas.DeleteFormula(cell);
  cell->Flags.Exclude(cfHasFormula);
  cell->Flags.Exclude(cf3dFormula);
}

// --- Notification and calculation -------------------------------------------------------------

void TsWorksheet::ChangedCell(uint32_t row, uint32_t col) {
  if (workbook_->IsReading()) return;
  // A change sink takes precedence over auto-calculation. Auto-calculation also skips while a
  // calculation is already running, so it does not re-enter.
  if (TsChangeSink* sink = workbook_->ChangeSink()) {
    sink->CellChanged(*this, row, col, workbook_->FormulasLocked());
  } else if (workbook_->Options.Contains(boAutoCalc) && !workbook_->IsCalculating()) {
    workbook_->CalcFormulas();
  }
  // OnChangeCell fires in both cases whenever notifications are enabled.
  if (workbook_->NotificationsEnabled() && OnChangeCell) OnChangeCell(*this, row, col);
}

void TsWorksheet::ChangedFont(uint32_t row, uint32_t col) {
  if (workbook_->IsReading()) return;
  // A font change is reported to the sink but never starts auto-calculation.
  if (TsChangeSink* sink = workbook_->ChangeSink()) sink->CellChanged(*this, row, col, false);
  if (workbook_->NotificationsEnabled() && OnChangeFont) OnChangeFont(*this, row, col);
}

void TsWorksheet::ChangedRow(uint32_t row) {
  if (workbook_->IsReading()) return;
  if (TsChangeSink* sink = workbook_->ChangeSink()) sink->RowChanged(*this, row);
  if (workbook_->NotificationsEnabled() && OnChangeRow) OnChangeRow(*this, row);
}

void TsWorksheet::ChangedCol(uint32_t col) {
  if (workbook_->IsReading()) return;
  if (TsChangeSink* sink = workbook_->ChangeSink()) sink->ColChanged(*this, col);
  if (workbook_->NotificationsEnabled() && OnChangeCol) OnChangeCol(*this, col);
}

void TsWorksheet::CalcFormula(TsFormula& formula) {
  TsFormulaEngine* engine = GetFormulaEngine();
  // Without an engine, or with formulas ignored, the formula is left as it is.
  if (!engine || workbook_->Options.Contains(boIgnoreFormulas)) return;
  engine->CalcFormula(*this, formula);
}

// Calculation is always workbook-wide, even when started from one sheet.
void TsWorksheet::CalcFormulas() { workbook_->CalcFormulas(); }

}  // namespace cellora
