/*
 * Builds clipboard blocks. A copy creates a fresh one-sheet workbook with the source's format
 * settings and units. It then writes each cell of the area at its source position and registers
 * the cell's formula text, format, rich-text fonts, comment and hyperlink again in the new book.
 * Merged ranges that lie wholly inside the area are carried over. NewBlock makes the same kind of
 * empty book for a caller to fill. Sheet() requires that Book is set and holds a worksheet.
 */
#include "model/clipboard_block.h"

#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

TsClipboardBlock::TsClipboardBlock() = default;
TsClipboardBlock::~TsClipboardBlock() = default;
TsClipboardBlock::TsClipboardBlock(TsClipboardBlock&&) noexcept = default;
TsClipboardBlock& TsClipboardBlock::operator=(TsClipboardBlock&&) noexcept = default;

// Dereferences Book without a check; Empty() tests it first.
TsWorksheet& TsClipboardBlock::Sheet() const { return *Book->GetFirstWorksheet(); }

bool TsClipboardBlock::Empty() const {
  // Short-circuits so Sheet() is never reached without a book or a sheet.
  return !Book || Book->GetWorksheetCount() == 0 || Sheet().GetCellCount() == 0;
}

namespace {

std::unique_ptr<TsWorkbook> TransferBook(const TsWorkbook& like, const std::string& sheetName) {
  auto book = std::make_unique<TsWorkbook>();
  book->Options.Include(boIgnoreFormulas);  // texts, shifted when pasted
  book->FormatSettings = like.FormatSettings;
  book->Units = like.Units;
  // An unnamed source sheet falls back to "Sheet1".
  book->AddWorksheet(sheetName.empty() ? std::string("Sheet1") : sheetName, true);
  return book;
}

}  // namespace

TsClipboardBlock CopyBlock(const TsWorksheet& sheet, const TsCellRange& area) {
  TsClipboardBlock block;
  block.Area = area;
  block.SourceSheet = sheet.Name();
  block.SourceBook = &sheet.Book();
  block.Book = TransferBook(sheet.Book(), sheet.Name());
  TsWorksheet& target = block.Sheet();
  TsWorksheet& source = const_cast<TsWorksheet&>(sheet);
  for (TCell* cell : sheet.Cells.GetRangeEnumerator(area.Row1, area.Col1, area.Row2, area.Col2)) {
    PCell dest = target.GetCell(cell->Row, cell->Col);
    *dest = *cell;
    dest->Worksheet = &target;
    dest->Flags = TsCellFlags();
    if (cell->HasFormula()) {
      target.Formulas.AddFormula(cell->Row, cell->Col, source.ReadFormula(cell));
      dest->Flags.Include(cfHasFormula);
    }
    // The format, its font and number format, and rich-text fonts as the target book knows them.
    dest->FormatIndex = 0;
    target.CopyFormat(cell, dest);
    if (!cell->RichTextParams().empty()) {
      std::vector<TsRichTextParam> runs = cell->RichTextParams();
      for (TsRichTextParam& run : runs) {
        const TsFont* font = sheet.Book().GetFont(run.FontIndex);
        // Rich-text font indexes are mapped into the transfer book's font list; a font missing
        // from the source falls back to DEFAULT_FONTINDEX.
        run.FontIndex = font ? block.Book->FindOrAddFont(*font) : DEFAULT_FONTINDEX;
      }
      dest->SetRichTextParams(std::move(runs));
    }
    if (sheet.HasComment(cell)) target.WriteComment(dest, sheet.ReadComment(cell));
    if (sheet.HasHyperlink(cell)) {
      const TsHyperlink link = sheet.ReadHyperlink(cell);
      target.Hyperlinks.AddHyperlink(cell->Row, cell->Col, link.Target, link.Tooltip);
      dest->Flags.Include(cfHyperlink);
    }
  }
  for (const TsCellRange* m : sheet.MergedCells) {
    // A merged range that only partly overlaps the area is not carried over.
    if (m->Row1 >= area.Row1 && m->Row2 <= area.Row2 && m->Col1 >= area.Col1 && m->Col2 <= area.Col2)
      target.MergeCells(m->Row1, m->Col1, m->Row2, m->Col2);
  }
  return block;
}

TsClipboardBlock NewBlock(const TsWorkbook& like, uint32_t rows, uint32_t cols) {
  TsClipboardBlock block;
  // rows=3, cols=2 gives rows 0 to 2 and columns 0 to 1. A zero count still gives one row or
  // column.
  block.Area = {0, 0, rows ? rows - 1 : 0, cols ? cols - 1 : 0};
  block.Book = TransferBook(like, "Sheet1");
  return block;
}

}  // namespace cellora
