// Worksheet: copying and moving cells, within a sheet, across sheets and across workbooks.
#include "base/exceptions.h"
#include "base/messages.h"
#include "model/formula_engine_link.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

// A formula can be copied when formulas are kept as text or an engine can re-target it.
void CheckFormulaCopyable(const TsWorksheet& target, const TCell* source) {
  // Cells without a formula, and books that keep formulas as plain text, need no engine. Otherwise
  // a missing engine raises ETabulo, and callers check this before they change anything.
  if (!source->Flags.Contains(cfHasFormula)) return;
  if (target.Book().Options.Contains(boIgnoreFormulas)) return;
  if (!GetFormulaEngine()) throw ETabulo(msg::kNoFormulaEngine);
}

}  // namespace

// Across workbooks the font and the number format are looked up (or added) in the target.
void TsWorksheet::CopyFormatRecord(const TCell& source, TCell& dest) {
  TsWorkbook& sourceBook = source.Worksheet->Book();
  // Within one workbook the format list is shared, so the source's index is valid as it stands.
  if (&sourceBook == workbook_) {
    dest.FormatIndex = source.FormatIndex;
    return;
  }
  // This is a copy of the source record: its font and number-format indices point into the source
  // book and must be remapped before the record is added to this book.
  TsCellFormat format = *sourceBook.GetPointerToCellFormat(source.FormatIndex);
  if (format.UsedFormattingFields.Contains(uffFont)) {
    const TsFont* font = sourceBook.GetFont(format.FontIndex);
    format.FontIndex = font ? workbook_->FindOrAddFont(*font) : DEFAULT_FONTINDEX;
  }
  if (format.UsedFormattingFields.Contains(uffNumberFormat)) {
    const TsNumFormatParams* params = sourceBook.GetNumberFormat(format.NumberFormatIndex);
    // The number format is added again by its format string; -1 stands for no number format when
    // the source index resolves to none.
    format.NumberFormatIndex = params ? workbook_->AddNumberFormat(params->NumFormatStr) : -1;
  }
  dest.FormatIndex = workbook_->AddCellFormat(format);
}

void TsWorksheet::MapRichTextFonts(const TsWorkbook& sourceBook, TCell& dest) {
  // Rich-text runs carry font indices of the source book. Within the same book, or without runs,
  // they already fit.
  if (&sourceBook == workbook_ || dest.RichTextParams().empty()) return;
  for (TsRichTextParam& run : dest.MutableRichTextParams()) {
    const TsFont* font = sourceBook.GetFont(run.FontIndex);
    run.FontIndex = font ? workbook_->FindOrAddFont(*font) : DEFAULT_FONTINDEX;
  }
}

// Comment, hyperlink and merged range of the source reappear at dest.
void TsWorksheet::CopyCellExtras(const TCell& source, TCell& dest) {
  TsWorksheet& from = *source.Worksheet;
  if (PsComment comment = from.FindComment(&source)) {
    // Setting the flag matters because HasComment and FindComment go by cfHasComment.
    Comments.AddComment(dest.Row, dest.Col, comment->Text);
    dest.Flags.Include(cfHasComment);
  }
  if (PsHyperlink link = from.FindHyperlink(&source)) {
    Hyperlinks.AddHyperlink(dest.Row, dest.Col, link->Target, link->Tooltip);
    dest.Flags.Include(cfHyperlink);
  }
  uint32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  // Only the merge base carries the range, which is re-created with the same size from dest.
  // Example: source B2:C4 (rows 1..3, cols 1..2) copied to E10 (row 9, col 4) merges rows 9..11,
  // cols 4..5.
  if (from.IsMergeBase(&source) && from.FindMergedRange(&source, r1, c1, r2, c2))
    MergeCells(dest.Row, dest.Col, dest.Row + (r2 - r1), dest.Col + (c2 - c1));
}

void TsWorksheet::CopyCell(PCell source, PCell dest) {
  if (!source || !dest || source == dest) return;
  // The copy always runs on the destination's sheet so its comment, hyperlink and formula lists
  // get the entries. A dest without a sheet is taken as lying on the source's sheet.
  TsWorksheet& target = dest->Worksheet ? *dest->Worksheet : *source->Worksheet;
  if (&target != this) {
    target.CopyCell(source, dest);
    return;
  }
  CheckFormulaCopyable(*this, source);
  {
    // The guard holds back notifications until the block ends; the two change calls after it
    // announce the result.
    TsNotificationGuard guard(*workbook_);
    uint32_t row = dest->Row, col = dest->Col;
    // cfMerged belongs to the destination position's merged range, not the source's, so it
    // survives the copy.
    bool wasMerged = dest->Flags.Contains(cfMerged);
    // The destination's old extras go first because the struct assignment below overwrites its
    // flags, which would leave them orphaned.
    Comments.DeleteComment(row, col);
    Hyperlinks.DeleteHyperlink(row, col);
    DeleteFormula(dest);
    *dest = *source;
    dest->Row = row;
    dest->Col = col;
    dest->Worksheet = this;
    // Flags are rebuilt from scratch: CopyFormula sets cfHasFormula and cf3dFormula, and
    // CopyCellExtras sets cfHasComment and cfHyperlink.
    dest->Flags = TsCellFlags();
    dest->Flags.Set(cfMerged, wasMerged);
    CopyFormula(source, dest);
    // This replaces the FormatIndex taken over by the assignment, which is wrong across workbooks.
    CopyFormatRecord(*source, *dest);
    CopyCellExtras(*source, *dest);
    MapRichTextFonts(source->Worksheet->Book(), *dest);
  }
  ChangedCell(dest->Row, dest->Col);
  ChangedFont(dest->Row, dest->Col);
}

PCell TsWorksheet::CopyCell(uint32_t fromRow, uint32_t fromCol, uint32_t toRow, uint32_t toCol,
                            TsWorksheet* fromSheet) {
  if (!fromSheet) fromSheet = this;
  PCell source = fromSheet->FindCell(fromRow, fromCol);
  // An empty source makes the destination empty too, and no cell is returned.
  if (!source) {
    DeleteCell(FindCell(toRow, toCol));
    return nullptr;
  }
  // GetCell creates the destination when it is missing.
  PCell dest = GetCell(toRow, toCol);
  CopyCell(source, dest);
  return dest;
}

void TsWorksheet::CopyValue(PCell source, PCell dest) {
  if (!source || !dest || source == dest) return;
  TsWorksheet& target = *dest->Worksheet;
  // Only content type and value change; dest keeps its own format. The string value is copied for
  // every content type.
  target.DeleteFormula(dest);
  dest->ContentType = source->ContentType;
  switch (source->ContentType) {
    case cctNumber:
      dest->NumberValue = source->NumberValue;
      break;
    case cctDateTime:
      dest->DateTimeValue = source->DateTimeValue;
      break;
    case cctBool:
      dest->BoolValue = source->BoolValue;
      break;
    case cctError:
      dest->ErrorValue = source->ErrorValue;
      break;
    default:
      break;
  }
  dest->SetUTF8StringValue(source->UTF8StringValue());
  target.ChangedCell(dest->Row, dest->Col);
}

void TsWorksheet::CopyFormat(PCell source, PCell dest) {
  if (!source || !dest || source == dest) return;
  TsWorksheet& target = *dest->Worksheet;
  // Running on the target sheet makes the format indices land in the destination's workbook.
  target.CopyFormatRecord(*source, *dest);
  target.ChangedCell(dest->Row, dest->Col);
  target.ChangedFont(dest->Row, dest->Col);
}

void TsWorksheet::CopyFormula(PCell source, PCell dest) {
  if (!source || !dest || source == dest) return;
  TsWorksheet& target = *dest->Worksheet;
  CheckFormulaCopyable(target, source);
  target.DeleteFormula(dest);
  TsWorksheet& from = *source->Worksheet;
  PsFormula formula =
      source->Flags.Contains(cfHasFormula) ? from.Formulas.FindFormula(source) : nullptr;
  if (formula) {
    // The array size is saved so the added formula keeps the same array extent.
    const uint32_t arrayRows = formula->ArrayRows, arrayCols = formula->ArrayCols;
    PsFormula added;
    // Kept as plain text, the formula is not parsed, so nothing is known of other-sheet
    // references.
    if (target.Book().Options.Contains(boIgnoreFormulas)) {
      added = target.Formulas.AddFormula(dest->Row, dest->Col, formula->Text);
      dest->Flags.Exclude(cf3dFormula);
    } else {
      // The engine re-targets the references for the new position and sheet and reports whether
      // the result refers to other sheets.
      auto copied = GetFormulaEngine()->CopyFormula(from, *formula, target, dest->Row, dest->Col);
      added = target.Formulas.AddFormula(dest->Row, dest->Col, copied.TextA1, std::move(copied.Parser));
      dest->Flags.Set(cf3dFormula, copied.RefersToOtherSheets);
    }
    added->ArrayRows = arrayRows;
    added->ArrayCols = arrayCols;
    dest->Flags.Include(cfHasFormula);
  }
  target.ChangedCell(dest->Row, dest->Col);
}

void TsWorksheet::FixFormulasForMovedCell(uint32_t fromRow, uint32_t fromCol, uint32_t toRow,
                                          uint32_t toCol) {
  TsFormulaEngine* engine = GetFormulaEngine();
  if (!engine || workbook_->Options.Contains(boIgnoreFormulas)) return;
  // Formulas elsewhere now read other cells than before.
  workbook_->StructureChanged();
  // Every formula of every sheet is asked to re-point references to the moved cell of this sheet.
  for (int32_t i = 0; i < workbook_->GetWorksheetCount(); ++i) {
    TsWorksheet& sheet = *workbook_->GetWorksheetByIndex(i);
    for (TsFormula* formula : sheet.Formulas)
      engine->FixMovedCell(sheet, *formula, *this, fromRow, fromCol, toRow, toCol);
  }
}

void TsWorksheet::MoveCell(PCell cell, uint32_t toRow, uint32_t toCol) {
  if (!cell) {
    DeleteCell(FindCell(toRow, toCol));
    return;
  }
  if (cell->Row == toRow && cell->Col == toCol) return;  // nothing to move; deleting would lose it
  CheckFormulaCopyable(*this, cell);
  uint32_t fromRow = cell->Row, fromCol = cell->Col;
  {
    TsNotificationGuard guard(*workbook_);
    // Whatever occupied the target position is erased first.
    EraseCell(FindCell(toRow, toCol));
    // The formula text is taken out before CopyCell and written back unchanged, so a moved formula
    // keeps its references as they were instead of being re-targeted like a copy.
    std::string formulaText = ReadFormula(cell);
    DeleteFormula(cell);
    PCell dest = GetCell(toRow, toCol);
    CopyCell(cell, dest);
    if (!formulaText.empty()) WriteFormula(dest, formulaText);
    FixFormulasForMovedCell(fromRow, fromCol, toRow, toCol);
    // The source is looked up again by position and removed.
    DeleteCell(FindCell(fromRow, fromCol));
  }
  ChangedCell(toRow, toCol);
  ChangedFont(toRow, toCol);
}

void TsWorksheet::MoveCol(uint32_t fromCol, uint32_t toCol) {
  if (fromCol == toCol) return;
  TsNotificationGuard guard(*workbook_);
  // The extent is forced so every row holding cells is visited, not only the cached range.
  uint32_t lastRow = GetLastRowIndex(true);
  for (uint32_t row = 0; row <= lastRow; ++row) {
    Cells.MoveAlongRow(row, fromCol, toCol);
    Comments.MoveAlongRow(row, fromCol, toCol);
    Hyperlinks.MoveAlongRow(row, fromCol, toCol);
    Formulas.MoveAlongRow(row, fromCol, toCol);
  }
  // Column contents changed, so the cached first and last indices are reset.
  ResetCaches();
  workbook_->StructureChanged();
}

}  // namespace cellora
