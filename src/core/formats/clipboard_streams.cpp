/*
 * Moves cells between the active sheet and a clipboard stream by way of a temporary workbook that
 * carries the book's format settings and units. Copying gathers the cells of every selected range
 * into that book, using the merge base in place of each merged cell. It sets the selection and an
 * active cell, then writes the book in the requested format with the clipboard option included.
 * Pasting reads the stream into a fresh temporary book and takes its first sheet as the source. A
 * one-cell or empty target selection anchors the block at the active cell; any larger selection
 * tiles the block into each range.
 */
#include "formats/clipboard_streams.h"

#include <memory>

#include "formats/workbook_io.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

std::unique_ptr<TsWorkbook> NewTransferBook(const TsWorkbook& book) {
  auto temp = std::make_unique<TsWorkbook>();
  temp->FormatSettings = book.FormatSettings;
  temp->Units = book.Units;
  return temp;
}

void ApplyCell(TsWorksheet& target, TCell* source, uint32_t row, uint32_t col,
               TsPasteOperation operation) {
  PCell dest = target.GetCell(row, col);
  switch (operation) {
    case poFormats: target.CopyFormat(source, dest); break;
    case poValues: target.CopyValue(source, dest); break;
    case poFormulas: target.CopyFormula(source, dest); break;
    case poCells: target.CopyCell(source, dest); break;
    default: break;
  }
}

// True when base + offset falls outside 0 to UNASSIGNED_ROW_COL_INDEX - 1. The sum is taken in 64
// bits, so a negative offset cannot wrap the unsigned base: base 2 with offset -5 gives -3, which
// is true.
bool AddWouldOverflow(uint32_t base, int64_t offset) {
  int64_t v = int64_t(base) + offset;
  return v < 0 || v >= int64_t(UNASSIGNED_ROW_COL_INDEX);
}

// The clipboard block anchored so that its active cell lands on the target's active cell.
void PasteAtActiveCell(TsWorksheet& source, TsWorksheet& target, TsPasteOperation operation) {
  // The shift carries the source active cell onto the target's. With the source active at row 1
  // and the target at row 10, dr is 9, so a source cell in row 3 lands in row 12.
  const int64_t dr = int64_t(target.ActiveCellRow) - int64_t(source.ActiveCellRow);
  const int64_t dc = int64_t(target.ActiveCellCol) - int64_t(source.ActiveCellCol);
  for (TCell* cell : source.Cells) {
    // Only the cells that would land outside the sheet are skipped; the rest of the block is still
    // pasted.
    if (AddWouldOverflow(cell->Row, dr) || AddWouldOverflow(cell->Col, dc)) continue;
    ApplyCell(target, cell, uint32_t(cell->Row + dr), uint32_t(cell->Col + dc), operation);
  }
  TsCellRangeArray shifted;
  // Ranges are dropped whole when any corner leaves the sheet, and the target selection changes
  // only if one survives.
  for (const TsCellRange& r : source.GetSelection()) {
    if (AddWouldOverflow(r.Row1, dr) || AddWouldOverflow(r.Row2, dr) ||
        AddWouldOverflow(r.Col1, dc) || AddWouldOverflow(r.Col2, dc))
      continue;
    shifted.push_back({uint32_t(r.Row1 + dr), uint32_t(r.Col1 + dc), uint32_t(r.Row2 + dr),
                       uint32_t(r.Col2 + dc)});
  }
  if (!shifted.empty()) target.SetSelection(shifted);
  int64_t row, col;
  // When either coordinate of the source active cell is 0, the new active cell comes instead from
  // the Row2/Col2 corner of the last source range, or from the last used row and column when there
  // is no selection. Either way it is shifted by dr and dc.
  if (source.ActiveCellRow != 0 && source.ActiveCellCol != 0) {
    row = int64_t(source.ActiveCellRow) + dr;
    col = int64_t(source.ActiveCellCol) + dc;
  } else {
    TsCellRangeArray sel = source.GetSelection();
    row = sel.empty() ? int64_t(source.GetLastRowIndex()) + dr : int64_t(sel.back().Row2) + dr;
    col = sel.empty() ? int64_t(source.GetLastColIndex()) + dc : int64_t(sel.back().Col2) + dc;
  }
  if (row >= 0 && col >= 0 && row < int64_t(UNASSIGNED_ROW_COL_INDEX) &&
      col < int64_t(UNASSIGNED_ROW_COL_INDEX))
    target.SelectCell(uint32_t(row), uint32_t(col));
}

// The used block of the clipboard repeated over every selected range, clipped to the range.
void PasteTiled(TsWorksheet& source, TsWorksheet& target, TsPasteOperation operation) {
  const uint32_t firstRow = source.GetFirstRowIndex(), firstCol = source.GetFirstColIndex();
  const uint32_t lastRow = source.GetLastRowIndex(), lastCol = source.GetLastColIndex();
  if (source.Cells.Count() == 0 || lastRow < firstRow || lastCol < firstCol) return;
  const uint64_t h = uint64_t(lastRow) - firstRow + 1, w = uint64_t(lastCol) - firstCol + 1;
  for (const TsCellRange& range : target.GetSelection()) {
    // Each range is filled with copies of the block, stepping by the block size from the range's
    // top-left corner. A 2-row block in rows 5 to 9 starts copies at rows 5, 7 and 9; the copy at
    // row 9 keeps only its first row, because row 10 is clipped.
    for (uint64_t r = range.Row1; r <= range.Row2; r += h) {
      for (uint64_t c = range.Col1; c <= range.Col2; c += w) {
        for (TCell* cell : source.Cells) {
          uint64_t row = cell->Row - firstRow + r, col = cell->Col - firstCol + c;
          if (row > range.Row2 || col > range.Col2) continue;
          ApplyCell(target, cell, uint32_t(row), uint32_t(col), operation);
        }
      }
    }
  }
}

}  // namespace

void CopyToClipboardStream(TsWorkbook& book, TStream& stream, TsSpreadFormatID formatID,
                           TsStreamOptions options) {
  TsWorksheet* active = book.ActiveWorksheet();
  if (!active) return;
  std::unique_ptr<TsWorkbook> temp = NewTransferBook(book);
  TsWorksheet* sheet = temp->AddWorksheet(active->Name());
  const TsCellRangeArray selection = active->GetSelection();
  for (const TsCellRange& range : selection) {
    TsCellEnumerator cells =
        active->Cells.GetRangeEnumerator(range.Row1, range.Col1, range.Row2, range.Col2);
    for (TCell* cell : cells) {
      // A merged cell is stored at its own position but with its merge base's content, so every
      // cell of a merge repeats the base. A merged cell whose base is not found is left out.
      PCell source = cell->Flags.Contains(cfMerged) ? active->FindMergeBase(cell) : cell;
      if (source) sheet->CopyCell(source, sheet->GetCell(cell->Row, cell->Col));
    }
  }
  sheet->SetSelection(selection);
  if (!selection.empty()) {
    // PasteAtActiveCell aligns this active cell, the first range's top-left corner, with the
    // target's active cell.
    sheet->ActiveCellRow = selection.front().Row1;
    sheet->ActiveCellCol = selection.front().Col1;
  }
  options.Include(soClipboard);
  WriteToStream(*temp, stream, formatID, options);
  if (formatID == sfCSV) stream.Write("", 1);
  stream.SetPosition(0);
}

void PasteFromClipboardStream(TsWorkbook& book, TStream* stream, TsSpreadFormatID formatID,
                              TsPasteOperation operation, TsStreamOptions options) {
  TsWorksheet* target = book.ActiveWorksheet();
  if (!stream || !target || operation == poNone) return;
  std::unique_ptr<TsWorkbook> temp = NewTransferBook(book);
  temp->Options.Include(boReadFormulas);
  options.Include(soClipboard);
  ReadFromStream(*temp, *stream, formatID, {}, options);
  TsWorksheet* source = temp->GetFirstWorksheet();
  if (!source) return;
  const TsCellRangeArray selection = target->GetSelection();
  // Only a selection of exactly one one-cell range counts as a single cell; two one-cell ranges
  // are tiled.
  const bool singleCell = selection.size() == 1 && selection[0].Row1 == selection[0].Row2 &&
                          selection[0].Col1 == selection[0].Col2;
  if (singleCell || selection.empty()) PasteAtActiveCell(*source, *target, operation);
  else PasteTiled(*source, *target, operation);
}

}  // namespace cellora
