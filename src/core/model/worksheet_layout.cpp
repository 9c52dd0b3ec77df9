// Worksheet: merged ranges, comments, row and column records, selection and view settings.
#include <algorithm>

#include "model/cell_references.h"
#include "model/worksheet.h"

namespace cellora {

// --- Merged cells ------------------------------------------------------------------------------

void TsWorksheet::MergeCells(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2) {
  // Both pairs are put in ascending order, so the range can be given by any two opposite corners.
  EnsureOrder(row1, row2);
  EnsureOrder(col1, col2);
  // A single cell is not a merge and is ignored.
  if (row1 == row2 && col1 == col2) return;
  // Find matches a range by its top-left corner. An existing range that starts at the same cell
  // has its flags cleared first, so none of its cells stays marked unless it is in the new range.
  if (PsCellRange old = MergedCells.Find(row1, col1)) {
    for (TCell* cell : Cells.GetRangeEnumerator(old->Row1, old->Col1, old->Row2, old->Col2))
      cell->Flags.Exclude(cfMerged);
  }
  MergedCells.AddRange(row1, col1, row2, col2);
  // GetCell creates any missing cell, so afterwards every position in the range exists and carries
  // cfMerged.
  for (uint32_t r = row1; r <= row2; ++r) {
    for (uint32_t c = col1; c <= col2; ++c) GetCell(r, c)->Flags.Include(cfMerged);
  }
  ChangedCell(row1, col1);
}

void TsWorksheet::MergeCells(std::string_view rangeText) {
  uint32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
  // Text that does not parse as a range does nothing.
  if (ParseCellRangeString(rangeText, row1, col1, row2, col2)) MergeCells(row1, col1, row2, col2);
}

void TsWorksheet::UnmergeCells(uint32_t row, uint32_t col) {
  // Any cell of a merged range may be given; the whole range that contains it is unmerged.
  if (PsCellRange range = MergedCells.FindRangeWithCell(row, col)) {
    TsCellRange r = *range;
    for (TCell* cell : Cells.GetRangeEnumerator(r.Row1, r.Col1, r.Row2, r.Col2))
      cell->Flags.Exclude(cfMerged);
    MergedCells.DeleteRange(r.Row1, r.Col1);
  }
  // The change is announced even when the cell was in no merged range.
  ChangedCell(row, col);
}

PCell TsWorksheet::FindMergeBase(const TCell* cell) const {
  // The cfMerged flag is checked first, so an unflagged cell never needs a range search.
  if (!IsMerged(cell)) return nullptr;
  PsCellRange range = MergedCells.FindRangeWithCell(cell->Row, cell->Col);
  // Returns the top-left cell of the range, or null if that cell does not exist.
  return range ? FindCell(range->Row1, range->Col1) : nullptr;
}

bool TsWorksheet::FindMergedRange(const TCell* cell, uint32_t& row1, uint32_t& col1, uint32_t& row2,
                                  uint32_t& col2) const {
  if (!IsMerged(cell)) return false;
  PsCellRange range = MergedCells.FindRangeWithCell(cell->Row, cell->Col);
  if (!range) return false;
  row1 = range->Row1;
  col1 = range->Col1;
  row2 = range->Row2;
  col2 = range->Col2;
  return true;
}

bool TsWorksheet::IsMergeBase(const TCell* cell) const {
  // A merged cell is the base only when a range starts at its own position.
  return IsMerged(cell) && MergedCells.Find(cell->Row, cell->Col) != nullptr;
}

bool TsWorksheet::InSameMergedRange(const TCell* cell1, const TCell* cell2) const {
  if (!IsMerged(cell1) || !IsMerged(cell2)) return false;
  PsCellRange range = MergedCells.FindRangeWithCell(cell1->Row, cell1->Col);
  // Both cells must be flagged, and the second must lie inside the range that holds the first.
  return range && range->Contains(cell2->Row, cell2->Col);
}

// --- Comments ----------------------------------------------------------------------------------

void TsWorksheet::WriteComment(PCell cell, std::string_view text) {
  if (!cell) return;
  // Empty text removes any existing comment instead of storing an empty one.
  if (text.empty()) {
    RemoveComment(cell);
    return;
  }
  Comments.AddComment(cell->Row, cell->Col, text);
  cell->Flags.Include(cfHasComment);
  ChangedCell(cell->Row, cell->Col);
}

std::string TsWorksheet::ReadComment(const TCell* cell) const {
  PsComment comment = FindComment(cell);
  return comment ? comment->Text : std::string();
}

PsComment TsWorksheet::FindComment(const TCell* cell) const {
  // Cells without a comment skip the lookup in the comment list.
  if (!HasComment(cell)) return nullptr;
  return Comments.Find(cell->Row, cell->Col);
}

// Like every other comment change, removal is announced.
void TsWorksheet::RemoveComment(PCell cell) {
  if (!HasComment(cell)) return;
  Comments.DeleteComment(cell->Row, cell->Col);
  cell->Flags.Exclude(cfHasComment);
  ChangedCell(cell->Row, cell->Col);
}

// --- Rows and columns --------------------------------------------------------------------------

PRow TsWorksheet::GetRow(uint32_t row) {
  // Returns the existing record or creates one, so callers can write into the result directly.
  PRow rec = Rows.Find(row);
  if (rec) return rec;
  rec = Rows.Add(row);
  // The cached row bounds are widened only once they hold real values; while they are unassigned,
  // they stay unassigned.
  if (firstRow_ != UNASSIGNED_ROW_COL_INDEX) {
    firstRow_ = std::min(firstRow_, row);
    lastRow_ = std::max(lastRow_, row);
  }
  return rec;
}

PCol TsWorksheet::GetCol(uint32_t col) {
  PCol rec = Cols.Find(col);
  if (rec) return rec;
  rec = Cols.Add(col);
  if (firstRow_ != UNASSIGNED_ROW_COL_INDEX) {
    firstCol_ = std::min(firstCol_, col);
    lastCol_ = std::max(lastCol_, col);
  }
  return rec;
}

float TsWorksheet::ToWorkbookUnits(float value, TsSizeUnits units) const {
  // Converts from the caller's units to the workbook's units, which are the units kept in row and
  // column records and defaults.
  return static_cast<float>(workbook_->ConvertUnits(value, units, workbook_->Units));
}

float TsWorksheet::FromWorkbookUnits(float value, TsSizeUnits units) const {
  return static_cast<float>(workbook_->ConvertUnits(value, workbook_->Units, units));
}

// A hidden row keeps its stored height, so showing it again restores it.
void TsWorksheet::WriteRowHeight(uint32_t row, float height, TsSizeUnits units,
                                 TsRowHeightType rowHeightType) {
  if (row == UNASSIGNED_ROW_COL_INDEX || RowHidden(row)) return;
  float converted = ToWorkbookUnits(height, units);
  PRow rec = GetRow(row);
  rec->Height = converted;
  // The type must be stored as well, because GetRowHeight ignores the stored height while the type
  // is rhtDefault.
  rec->RowHeightType = rowHeightType;
  ChangedRow(row);
}

void TsWorksheet::WriteColWidth(uint32_t col, float width, TsSizeUnits units,
                                TsColWidthtype colWidthType) {
  if (col == UNASSIGNED_ROW_COL_INDEX || ColHidden(col)) return;
  float converted = ToWorkbookUnits(width, units);
  PCol rec = GetCol(col);
  rec->Width = converted;
  rec->ColWidthType = colWidthType;
  ChangedCol(col);
}

float TsWorksheet::GetRowHeight(uint32_t row, TsSizeUnits units) const {
  const TRow* rec = FindRow(row);
  // Example: a row with no record, or with type rhtDefault, reports DefaultRowHeight converted to
  // the requested units.
  float height = rec && rec->RowHeightType != rhtDefault ? rec->Height : DefaultRowHeight;
  return FromWorkbookUnits(height, units);
}

float TsWorksheet::GetColWidth(uint32_t col, TsSizeUnits units) const {
  const TCol* rec = FindCol(col);
  float width = rec && rec->ColWidthType != cwtDefault ? rec->Width : DefaultColWidth;
  return FromWorkbookUnits(width, units);
}

TsRowHeightType TsWorksheet::GetRowHeightType(uint32_t row) const {
  const TRow* rec = FindRow(row);
  return rec ? rec->RowHeightType : rhtDefault;
}

TsColWidthtype TsWorksheet::GetColWidthType(uint32_t col) const {
  const TCol* rec = FindCol(col);
  return rec ? rec->ColWidthType : cwtDefault;
}

float TsWorksheet::CalcRowHeight(uint32_t row) const {
  // Only rows without a custom height are measured; a custom height is returned as stored.
  if (GetRowHeightType(row) != rhtCustom) {
    float maxPts = 0.0f;
    // The largest font size in points across the row's cells stands in for the height. A row with
    // no cells keeps maxPts at 0 and falls back to the stored or default height.
    for (const TCell* cell : Cells.GetRowEnumerator(row))
      maxPts = std::max(maxPts, ReadCellFont(cell)->Size);
    if (maxPts > 0.0f) return ToWorkbookUnits(maxPts, suPoints);
  }
  // Asking for workbook units keeps this result in the same units as the measured branch.
  return GetRowHeight(row, workbook_->Units);
}

float TsWorksheet::ReadDefaultColWidth(TsSizeUnits units) const {
  return FromWorkbookUnits(DefaultColWidth, units);
}

float TsWorksheet::ReadDefaultRowHeight(TsSizeUnits units) const {
  return FromWorkbookUnits(DefaultRowHeight, units);
}

void TsWorksheet::WriteDefaultColWidth(float value, TsSizeUnits units) {
  // Kept in workbook units, like the sizes in row and column records.
  DefaultColWidth = ToWorkbookUnits(value, units);
}

void TsWorksheet::WriteDefaultRowHeight(float value, TsSizeUnits units) {
  DefaultRowHeight = ToWorkbookUnits(value, units);
}

void TsWorksheet::WriteRowInfo(uint32_t row, const TsRowColInfo& data) {
  if (row == UNASSIGNED_ROW_COL_INDEX) return;
  PRow rec = GetRow(row);
  // Size is stored as given, without unit conversion, so it must already be in workbook units.
  rec->Height = data.Size;
  rec->RowHeightType = static_cast<TsRowHeightType>(data.SizeType);
  rec->FormatIndex = data.FormatIndex;
  rec->Options = data.Options;
  ChangedRow(row);
}

void TsWorksheet::WriteColInfo(uint32_t col, const TsRowColInfo& data) {
  if (col == UNASSIGNED_ROW_COL_INDEX) return;
  PCol rec = GetCol(col);
  rec->Width = data.Size;
  rec->ColWidthType = static_cast<TsColWidthtype>(data.SizeType);
  rec->FormatIndex = data.FormatIndex;
  rec->Options = data.Options;
  ChangedCol(col);
}

void TsWorksheet::WriteRowFormatIndex(uint32_t row, int32_t index) {
  if (row == UNASSIGNED_ROW_COL_INDEX) return;
  // Creates the row record if needed and stores the index without checking it against the
  // cell-format list.
  GetRow(row)->FormatIndex = index;
  ChangedRow(row);
}

void TsWorksheet::WriteColFormatIndex(uint32_t col, int32_t index) {
  if (col == UNASSIGNED_ROW_COL_INDEX) return;
  GetCol(col)->FormatIndex = index;
  ChangedCol(col);
}

int32_t TsWorksheet::GetRowFormatIndex(uint32_t row) const {
  const TRow* rec = row == UNASSIGNED_ROW_COL_INDEX ? nullptr : FindRow(row);
  // Format 0 means no row format, here and in HasRowFormats.
  return rec ? rec->FormatIndex : 0;
}

int32_t TsWorksheet::GetColFormatIndex(uint32_t col) const {
  const TCol* rec = col == UNASSIGNED_ROW_COL_INDEX ? nullptr : FindCol(col);
  return rec ? rec->FormatIndex : 0;
}

bool TsWorksheet::HasRowFormats() const {
  // Only rows that have a record are visited.
  for (const TRow* rec : Rows)
    if (rec->FormatIndex > 0) return true;
  return false;
}

bool TsWorksheet::HasColFormats() const {
  for (const TCol* rec : Cols)
    if (rec->FormatIndex > 0) return true;
  return false;
}

void TsWorksheet::HideRow(uint32_t row) {
  if (row == UNASSIGNED_ROW_COL_INDEX || RowHidden(row)) return;
  // The stored height stays in the record, so ShowRow brings it back unchanged.
  GetRow(row)->Options.Include(croHidden);
  // The change is announced through column 0 of the row.
  ChangedCell(row, 0);
}

void TsWorksheet::ShowRow(uint32_t row) {
  PRow rec = FindRow(row);
  // There is nothing to show when the row has no record or is not hidden.
  if (!rec || !rec->Options.Contains(croHidden)) return;
  rec->Options.Exclude(croHidden);
  ChangedCell(row, 0);
}

void TsWorksheet::HideCol(uint32_t col) {
  if (col == UNASSIGNED_ROW_COL_INDEX || ColHidden(col)) return;
  GetCol(col)->Options.Include(croHidden);
  ChangedCell(0, col);
}

void TsWorksheet::ShowCol(uint32_t col) {
  PCol rec = FindCol(col);
  if (!rec || !rec->Options.Contains(croHidden)) return;
  rec->Options.Exclude(croHidden);
  ChangedCell(0, col);
}

bool TsWorksheet::RowHidden(uint32_t row) const {
  const TRow* rec = FindRow(row);
  return rec && rec->Options.Contains(croHidden);
}

bool TsWorksheet::ColHidden(uint32_t col) const {
  const TCol* rec = FindCol(col);
  return rec && rec->Options.Contains(croHidden);
}

// Sets or clears a row/column option; a record left with nothing but defaults is removed.
void TsWorksheet::SetColRowFlag(bool isRow, uint32_t index, TsColRowOption option, bool on) {
  if (index == UNASSIGNED_ROW_COL_INDEX) return;
  if (isRow) {
    // Setting an option creates a record, but clearing one only looks it up, so clearing never
    // creates a record.
    PRow rec = on ? GetRow(index) : FindRow(index);
    if (!rec) return;
    rec->Options.Set(option, on);
    // A record left with only default values is deleted, and the change is still announced for the
    // index.
    if (IsDefaultRow(rec)) RemoveRow(index);
    ChangedRow(index);
  } else {
    PCol rec = on ? GetCol(index) : FindCol(index);
    if (!rec) return;
    rec->Options.Set(option, on);
    if (IsDefaultCol(rec)) RemoveCol(index);
    ChangedCol(index);
  }
}

// Page breaks are stored as a row or column option, so a record holding only a break is removed
// together with the break.
void TsWorksheet::AddPageBreakToRow(uint32_t row) { SetColRowFlag(true, row, croPageBreak, true); }
void TsWorksheet::AddPageBreakToCol(uint32_t col) { SetColRowFlag(false, col, croPageBreak, true); }
void TsWorksheet::RemovePageBreakFromRow(uint32_t row) {
  SetColRowFlag(true, row, croPageBreak, false);
}
void TsWorksheet::RemovePageBreakFromCol(uint32_t col) {
  SetColRowFlag(false, col, croPageBreak, false);
}

bool TsWorksheet::IsPageBreakRow(uint32_t row) const {
  const TRow* rec = FindRow(row);
  return rec && rec->Options.Contains(croPageBreak);
}

bool TsWorksheet::IsPageBreakCol(uint32_t col) const {
  const TCol* rec = FindCol(col);
  return rec && rec->Options.Contains(croPageBreak);
}

void TsWorksheet::RemoveRow(uint32_t row) {
  Rows.Delete(row);
  // Caches built from the row list are reset after each removal.
  ResetCaches();
}

void TsWorksheet::RemoveCol(uint32_t col) {
  Cols.Delete(col);
  ResetCaches();
}

void TsWorksheet::RemoveAllRows() {
  Rows.Clear();
  ResetCaches();
}

void TsWorksheet::RemoveAllCols() {
  Cols.Clear();
  ResetCaches();
}

bool TsWorksheet::IsDefaultRow(const TRow* row) {
  // A null pointer also counts as a default row.
  return !row ||
         (row->RowHeightType == rhtDefault && row->FormatIndex == 0 && row->Options.Empty());
}

bool TsWorksheet::IsDefaultCol(const TCol* col) {
  return !col || (col->ColWidthType == cwtDefault && col->FormatIndex == 0 && col->Options.Empty());
}

// --- Selection and view ------------------------------------------------------------------------

void TsWorksheet::SelectCell(uint32_t row, uint32_t col) {
  // A cell inside a merged range selects that range's top-left cell instead.
  if (PCell base = FindMergeBase(FindCell(row, col))) {
    row = base->Row;
    col = base->Col;
  }
  ActiveCellRow = row;
  ActiveCellCol = col;
  // The change sink is told every time; the OnSelectCell handler runs only while workbook
  // notifications are enabled.
  if (TsChangeSink* sink = workbook_->ChangeSink()) sink->ActiveCellChanged(*this);
  if (workbook_->NotificationsEnabled() && OnSelectCell) OnSelectCell(*this, row, col);
}

int32_t TsWorksheet::GetSelectionRangeIndexOfActiveCell() const {
  for (size_t i = 0; i < Selection.size(); ++i) {
    // The first range that contains the active cell wins; -1 means none does.
    if (Selection[i].Contains(ActiveCellRow, ActiveCellCol)) return static_cast<int32_t>(i);
  }
  return -1;
}

std::string TsWorksheet::GetSelectionAsString() const {
  std::string text;
  for (const TsCellRange& r : Selection) {
    // Ranges are joined with the list separator from the workbook's format settings.
    if (!text.empty()) text += workbook_->FormatSettings.ListSeparator;
    text += GetCellRangeString(r.Row1, r.Col1, r.Row2, r.Col2, rfAllRelative, true);
  }
  return text;
}

// Cells are collected first: deleting while enumerating would invalidate the enumerator.
static std::vector<PCell> SelectedCells(const TsWorksheet& sheet) {
  std::vector<PCell> cells;
  for (const TsCellRange& r : sheet.Selection) {
    for (TCell* cell : sheet.Cells.GetRangeEnumerator(r.Row1, r.Col1, r.Row2, r.Col2))
      cells.push_back(cell);
  }
  // Sorting the pointers and dropping duplicates means a cell lying in overlapping ranges is
  // handled once.
  std::sort(cells.begin(), cells.end());
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  return cells;
}

void TsWorksheet::DeleteSelection() {
  std::vector<std::pair<uint32_t, uint32_t>> keys;
  // Cell positions are kept instead of pointers, and each cell is looked up again just before it
  // is deleted.
  for (PCell cell : SelectedCells(*this)) keys.emplace_back(cell->Row, cell->Col);
  for (auto [row, col] : keys) DeleteCell(FindCell(row, col));
  // The selection is emptied once its cells are deleted.
  ClearSelection();
}

void TsWorksheet::EraseSelection(bool keepFormat) {
  std::vector<std::pair<uint32_t, uint32_t>> keys;
  for (PCell cell : SelectedCells(*this)) keys.emplace_back(cell->Row, cell->Col);
  // keepFormat is passed to EraseCell for every selected cell.
  for (auto [row, col] : keys) EraseCell(FindCell(row, col), keepFormat);
  ClearSelection();
}

void TsWorksheet::SetZoomFactor(double value) {
  // An equal value sends no notifications.
  if (value == zoomFactor_) return;
  zoomFactor_ = value;
  if (TsChangeSink* sink = workbook_->ChangeSink()) sink->SheetChanged(*this);
  // OnZoom is called whether or not workbook notifications are enabled, unlike OnSelectCell.
  if (OnZoom) OnZoom(*this);
}

void TsWorksheet::SetTabColor(TsColor color) {
  if (color == tabColor_) return;
  tabColor_ = color;
  workbook_->ChangedWorksheet(this);
}

void TsWorksheet::SetBiDiMode(TsBiDiMode mode) {
  if (mode == biDiMode_) return;
  biDiMode_ = mode;
  workbook_->ChangedWorksheet(this);
}

void TsWorksheet::Protect(bool on) {
  // Unlike the setters above, Protect notifies the workbook even when the option already had this
  // value.
  Options.Set(soProtected, on);
  workbook_->ChangedWorksheet(this);
}

}  // namespace cellora
