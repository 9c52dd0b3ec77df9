/*
 * Implements paste, cut-and-paste (move) and fill. Paste and fill derive from TsCellBlockCommand,
 * so their undo is the copy of the target rectangles taken by the base Apply. Move keeps its own
 * undo: copies of the source and target blocks, the texts of outside formulas whose references
 * follow the moved cells, and the AI answer records it relocates. Formula text written at a new
 * position goes through TsFormulaShifter, which parses it in the receiving sheet and prints it
 * with shifted references. A text that fails to parse or shift is written as plain text beginning
 * with '=' and noted once in a problems list.
 */
#include "edit/clipboard_commands.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "base/ascii.h"
#include "base/exceptions.h"
#include "base/messages.h"
#include "formula/calc_context.h"
#include "formula/parser.h"
#include "model/formula_engine_link.h"
#include "model/workbook.h"
#include "model/worksheet.h"
#include "numformat/date_time.h"

namespace cellora {

namespace {


TsCellRange Clip(TsCellRange r) {
  // Only the far corner is capped at the last row and column of a sheet; Row1 and Col1 are left as
  // given.
  r.Row2 = std::min(r.Row2, kSheetMaxRows - 1);
  r.Col2 = std::min(r.Col2, kSheetMaxCols - 1);
  return r;
}

bool Inside(const TsCellRange& r, int64_t row, int64_t col) {
  // The position is signed and 64-bit, so a cell moved by a negative offset can be tested without
  // wrapping around.
  return row >= r.Row1 && row <= r.Row2 && col >= r.Col1 && col <= r.Col2;
}

// Formula texts rewritten for other cells: each source text is parsed in the context of the
// sheet that receives it (so that the sheets it names are that workbook's) and printed shifted.
// One parser serves every formula; the last text stays parsed for the next tile.
class TsFormulaShifter {
 public:
  explicit TsFormulaShifter(TsWorksheet& target) : target_(target) {}

  // The text for (toRow, toCol) of a formula written at (fromRow, fromCol); empty when it does
  // not parse in the target workbook.
  std::string Shifted(const std::string& text, uint32_t fromRow, uint32_t fromCol, uint32_t toRow,
                      uint32_t toCol) {
    // The parser is built on first use and knows the target workbook's defined names, so names in
    // copied formulas resolve there.
    if (!parser_) {
      parser_ = std::make_unique<TsSpreadsheetParser>(&target_);
      parser_->AddDefinedNames();
    }
    // A text is parsed again only when it differs from the last one. Consecutive cells of the same
    // formula, such as tiles or fill lines, reuse the parse and only re-print it shifted.
    if (!parsed_ || text != text_) {
      parsed_ = false;
      text_ = text;
      try {
        // With "Sheet9!A1+1" and no Sheet9 in the target, the printed text contains "#REF!", so
        // the formula is invalid. "A1+1" has no '!' and stays valid. A text already holding
        // "#REF!" is kept valid.
        parser_->SetExpression(text, fdExcelA1);
        // A sheet the target workbook lacks reads as #REF!: that loses the reference, so the
        // formula is kept as text instead.
        valid_ = !(text.find('!') != std::string::npos && text.find("#REF!") == std::string::npos &&
                   parser_->Expression(fdExcelA1).find("#REF!") != std::string::npos);
      } catch (const ETabulo&) {
        // A failed parse still marks the text as parsed, so the same bad text is not parsed again
        // for the next cell.
        valid_ = false;
      }
      parsed_ = true;
    }
    // An empty string is the failure signal that WriteShiftedFormula checks.
    if (!valid_) return {};
    try {
      return parser_->ShiftedExpression(fdExcelA1, fromRow, fromCol, toRow, toCol);
    } catch (const ETabulo&) {
      return {};
    }
  }

 private:
  TsWorksheet& target_;
  std::unique_ptr<TsSpreadsheetParser> parser_;
  std::string text_;
  bool parsed_ = false, valid_ = false;
};

// Writes a formula shifted from (fromRow, fromCol); a text that does not parse is written as
// text and noted once.
void WriteShiftedFormula(TsWorksheet& sheet, PCell dest, TsFormulaShifter& shifter,
                         const std::string& text, uint32_t fromRow, uint32_t fromCol,
                         std::vector<std::string>& problems) {
  // Two failures lead to the text fallback: an empty shifted text, or a WriteFormula that throws.
  std::string shifted = shifter.Shifted(text, fromRow, fromCol, dest->Row, dest->Col);
  if (!shifted.empty()) {
    try {
      sheet.WriteFormula(dest, shifted, fdExcelA1);
      return;
    } catch (const ETabulo&) {
    }
  }
  // The cell shows the formula as text, with its '=' in front.
  sheet.WriteText(dest, "=" + text);
  // Each failing text is listed once, whatever the number of cells it was written to.
  if (std::find(problems.begin(), problems.end(), text) == problems.end()) problems.push_back(text);
}

void CopyRichText(const TCell& source, TsWorksheet& sheet, PCell dest) {
  // Runs are copied only when the source has some and the destination ended up holding a string.
  if (source.RichTextParams().empty() || dest->ContentType != cctUTF8String) return;
  std::vector<TsRichTextParam> runs = source.RichTextParams();
  const TsWorkbook& from = source.Worksheet->Book();
  for (TsRichTextParam& run : runs) {
    const TsFont* font = from.GetFont(run.FontIndex);
    // Font indexes belong to the source workbook. Each is looked up there and found or added in
    // the target. A font the source cannot resolve becomes DEFAULT_FONTINDEX.
    run.FontIndex = font ? sheet.Book().FindOrAddFont(*font) : DEFAULT_FONTINDEX;
  }
  dest->SetRichTextParams(std::move(runs));
}

void CopyExtras(const TsWorksheet& from, const TCell& source, TsWorksheet& sheet, PCell dest) {
  if (from.HasComment(&source)) sheet.WriteComment(dest, from.ReadComment(&source));
  if (from.HasHyperlink(&source)) {
    const TsHyperlink link = from.ReadHyperlink(&source);
    // The hyperlink is added to the target sheet's list, and the cell's cfHyperlink flag is set to
    // match.
    sheet.Hyperlinks.AddHyperlink(dest->Row, dest->Col, link.Target, link.Tooltip);
    dest->Flags.Include(cfHyperlink);
  }
}

void Unmerge(TsWorksheet& sheet, const TsCellRange& area) {
  // Every merge touching the area is removed, including one that reaches outside it.
  for (const TsCellRange& m : MergesTouching(sheet, {area})) sheet.UnmergeCells(m.Row1, m.Col1);
}

}  // namespace

// --- Paste -------------------------------------------------------------------------------------

std::vector<TsCellRange> PasteAreas(const TsClipboardBlock& block,
                                    const std::vector<TsCellRange>& selection) {
  std::vector<TsCellRange> areas;
  // An empty selection gives no areas, so the paste changes nothing.
  if (selection.empty()) return areas;
  const TsCellRange& first = selection.front();
  // A single selected cell becomes a rectangle of the block's size. A 3 x 2 block pasted at row 4,
  // column 1 covers rows 4..6 and columns 1..2. The sums are taken in 64 bits and capped before
  // Clip cuts them at the sheet's end.
  if (selection.size() == 1 && first.Row1 == first.Row2 && first.Col1 == first.Col2) {
    areas.push_back(Clip({first.Row1, first.Col1,
                          static_cast<uint32_t>(std::min<uint64_t>(uint64_t{first.Row1} + block.Rows() - 1, UINT32_MAX - 1)),
                          static_cast<uint32_t>(std::min<uint64_t>(uint64_t{first.Col1} + block.Cols() - 1, UINT32_MAX - 1))}));
    return areas;
  }
  // A larger selection keeps its own shape; Change fills it with repeated copies of the block.
  for (const TsCellRange& r : selection) areas.push_back(Clip(r));
  return areas;
}

TsPasteCommand::TsPasteCommand(int32_t sheet, const std::vector<TsCellRange>& selection,
                               std::shared_ptr<const TsClipboardBlock> block, TsPasteWhat what)
    : TsCellBlockCommand(sheet, PasteAreas(*block, selection)), block_(std::move(block)), what_(what) {}

std::string TsPasteCommand::Caption() const {
  switch (what_) {
    case pwValues: return "Paste values";
    case pwFormats: return "Paste formats";
    case pwFormulas: return "Paste formulas";
    default: return "Paste";
  }
}

size_t TsPasteCommand::MemoryUsed() const {
  // The block is shared with the clipboard; what the undo needs is the copy of the old cells.
  return TsCellBlockCommand::MemoryUsed();
}

void TsPasteCommand::CheckAllowed(const TsWorksheet& sheet) const {
  // A formats-only paste needs the formatting permission. Every other kind needs the target cells
  // unlocked instead.
  if (what_ == pwFormats) CheckSheetAllows(sheet, spFormatCells, "format cells");
  else CheckCellsUnlocked(sheet, ranges_);
}

void TsPasteCommand::Change(TsEditContext&, TsWorksheet& sheet) {
  // The problems list is reset on each Apply, so it reports only the latest paste.
  problems_.clear();
  // With no block or no source workbook, nothing is written, though the base Apply has already
  // copied the areas.
  if (!block_ || !block_->Book) return;
  const uint32_t rows = block_->Rows(), cols = block_->Cols();
  for (const TsCellRange& area : ranges_) {
    // Tile corners step by the block size in 64 bits, so a step past the last row cannot wrap to a
    // small number. Rows 0..9 with a 3-row block give tiles at rows 0, 3, 6 and 9; PasteTile cuts
    // the last one to row 9.
    for (uint64_t top = area.Row1; top <= area.Row2; top += rows) {
      for (uint64_t left = area.Col1; left <= area.Col2; left += cols) {
        PasteTile(sheet, area, static_cast<uint32_t>(top), static_cast<uint32_t>(left));
      }
    }
  }
}

void TsPasteCommand::PasteTile(TsWorksheet& sheet, const TsCellRange& area, uint32_t top,
                               uint32_t left) {
  const TsClipboardBlock& block = *block_;
  const TsWorksheet& from = block.Sheet();
  const TsCellRange tile{top, left,
                         static_cast<uint32_t>(std::min<uint64_t>(uint64_t{top} + block.Rows() - 1, area.Row2)),
                         static_cast<uint32_t>(std::min<uint64_t>(uint64_t{left} + block.Cols() - 1, area.Col2))};
  // This is the offset from the block's origin to the tile. With block.Area.Row1 = 10 and top = 2,
  // dRow is -8, so source row 12 lands on row 4.
  const int64_t dRow = int64_t{top} - block.Area.Row1, dCol = int64_t{left} - block.Area.Col1;
  // Out with what the tile held: contents for values and formulas, formats and merges for
  // formats, everything for a whole paste.
  if (what_ == pwAll || what_ == pwFormats) Unmerge(sheet, tile);
  // The tile's cells are gathered first, then cleared by the kind of paste: erased for pwAll,
  // format reset for pwFormats, content blanked otherwise.
  std::vector<PCell> old;
  for (TCell* cell : sheet.Cells.GetRangeEnumerator(tile.Row1, tile.Col1, tile.Row2, tile.Col2))
    old.push_back(cell);
  for (PCell cell : old) {
    switch (what_) {
      case pwAll: sheet.EraseCell(cell); break;
      case pwFormats: if (cell->FormatIndex != 0) sheet.WriteCellFormatIndex(cell, 0); break;
      default: if (cell->ContentType != cctEmpty || cell->HasFormula()) sheet.WriteBlank(cell); break;
    }
  }
  // One shifter per tile, so its cached parse carries across the cells of the tile.
  TsFormulaShifter shifter(sheet);
  // Every cell of the block's sheet is visited. Those that land outside the tile, which the area
  // may have cut short, are skipped.
  for (TCell* source : from.Cells) {
    const int64_t row = source->Row + dRow, col = source->Col + dCol;
    if (!Inside(tile, row, col)) continue;
    PCell dest = sheet.GetCell(static_cast<uint32_t>(row), static_cast<uint32_t>(col));
    // Formulas are written for whole pastes and formula pastes. With pwValues a formula cell falls
    // to the value branch and gives its stored value; pwFormats writes no content.
    const bool formula = source->HasFormula() && what_ != pwValues && what_ != pwFormats;
    if (formula) {
      const TsFormula* f = from.Formulas.FindFormula(source->Row, source->Col);
      // A formula from another program keeps its references: shifted from where it lands.
      const uint32_t fromRow = block.ShiftFormulas ? source->Row : dest->Row;
      const uint32_t fromCol = block.ShiftFormulas ? source->Col : dest->Col;
      WriteShiftedFormula(sheet, dest, shifter, f ? f->Text : std::string(), fromRow, fromCol,
                          problems_);
    } else if (what_ != pwFormats && source->ContentType != cctEmpty) {
      // Content types other than empty are copied as values, rich-text runs included.
      sheet.CopyValue(source, dest);
      CopyRichText(*source, sheet, dest);
    }
    // Formats are copied for whole and format pastes. Comments and hyperlinks are copied only for
    // a whole paste.
    if (what_ == pwAll || what_ == pwFormats) sheet.CopyFormat(source, dest);
    if (what_ == pwAll) CopyExtras(from, *source, sheet, dest);
  }
  if (what_ == pwAll || what_ == pwFormats) {
    for (const TsCellRange* m : from.MergedCells) {
      const int64_t r1 = m->Row1 + dRow, c1 = m->Col1 + dCol, r2 = m->Row2 + dRow, c2 = m->Col2 + dCol;
      // A source merge is recreated only when both of its corners land in the tile; one cut by the
      // tile's edge is dropped.
      if (Inside(tile, r1, c1) && Inside(tile, r2, c2))
        sheet.MergeCells(static_cast<uint32_t>(r1), static_cast<uint32_t>(c1), static_cast<uint32_t>(r2),
                         static_cast<uint32_t>(c2));
    }
  }
}

// --- Cut and paste -----------------------------------------------------------------------------

TsMoveCellsCommand::TsMoveCellsCommand(int32_t fromSheet, const TsCellRange& area, int32_t toSheet,
                                       uint32_t toRow, uint32_t toCol)
    : fromSheet_(fromSheet), toSheet_(toSheet), area_(area) {
  // The corners are put in order so that target_ gets the same height and width as area_.
  if (area_.Row1 > area_.Row2) std::swap(area_.Row1, area_.Row2);
  if (area_.Col1 > area_.Col2) std::swap(area_.Col1, area_.Col2);
  // The far corner is summed in 64 bits and cut to 32. Apply refuses a target that would pass the
  // sheet's end before using it.
  target_ = {toRow, toCol, static_cast<uint32_t>(uint64_t{toRow} + (area_.Row2 - area_.Row1)),
             static_cast<uint32_t>(uint64_t{toCol} + (area_.Col2 - area_.Col1))};
}

void TsMoveCellsCommand::Apply(TsEditContext& ctx) {
  // Reset first: a refusal, or a move onto itself, leaves applied_ false and makes Revert do
  // nothing.
  applied_ = false;
  TsWorksheet& from = ctx.Sheet(fromSheet_);
  TsWorksheet& to = ctx.Sheet(toSheet_);
  TsWorkbook& book = ctx.Book();
  // The far corner of the target must lie on the sheet. A 3-row area moved to row kSheetMaxRows -
  // 2 ends at row kSheetMaxRows and is refused.
  if (uint64_t{area_.Row2} - area_.Row1 + target_.Row1 >= kSheetMaxRows ||
      uint64_t{area_.Col2} - area_.Col1 + target_.Col1 >= kSheetMaxCols)
    throw ETabulo(msg::kPastePastSheetEnd);
  if (&from == &to && area_ == target_) return;
  // Both the cells leaving and the cells being covered must be unlocked.
  CheckCellsUnlocked(from, {area_});
  CheckCellsUnlocked(to, {target_});
  const int64_t dRow = int64_t{target_.Row1} - area_.Row1, dCol = int64_t{target_.Col1} - area_.Col1;
  TsFormulaEngine* engine = GetFormulaEngine();

  // Both copies are taken before any sheet is written, grown to whole merges so that Restore can
  // put merges back.
  fromImage_.Capture(from, GrowToWholeMerges(from, {area_}));
  toImage_.Capture(to, GrowToWholeMerges(to, {target_}));
  // After both rectangles are erased, the cells are read back from this block.
  TsClipboardBlock block = CopyBlock(from, area_);
  // Formulas outside both rectangles that will follow the cells: their texts, for the undo.
  formulas_.clear();
  // First pass, with false as the last argument: only FixMovedBlock's answer is used, to record
  // each outside formula that will follow the cells. Its text and array size are saved for Revert.
  // A throw counts as not following.
  if (engine && !book.Options.Contains(boIgnoreFormulas)) {
    for (int32_t s = 0; s < book.GetWorksheetCount(); ++s) {
      TsWorksheet& sheet = *book.GetWorksheetByIndex(s);
      for (TsFormula* f : sheet.Formulas) {
        // Formulas inside either rectangle are skipped; the two block copies already hold them.
        if ((&sheet == &from && area_.Contains(f->Row, f->Col)) ||
            (&sheet == &to && target_.Contains(f->Row, f->Col)))
          continue;
        bool follows = false;
        try {
          follows = engine->FixMovedBlock(sheet, *f, from, area_, to, dRow, dCol, false);
        } catch (const ETabulo&) {
        }
        if (follows)
          formulas_.push_back({s, f->Row, f->Col, sheet.ReadFormula(sheet.FindCell(f->Row, f->Col)), f->ArrayRows,
                               f->ArrayCols});
      }
    }
  }
  // From here on the sheets change, and Revert must undo the move.
  applied_ = true;

  // The moved formulas keep what they read: references without a sheet name get the source's
  // name when the cells go to another sheet.
  std::vector<std::string> texts;
  // Between sheets, each unqualified cell or range reference in the block's formulas gets the
  // source sheet's index, so it keeps reading the source sheet. A text that fails to parse is left
  // as it was.
  if (&from != &to) {
    const int32_t fromIndex = book.GetWorksheetIndex(&from);
    for (TsFormula* f : block.Sheet().Formulas) {
      TsSpreadsheetParser parser(&from);
      parser.AddDefinedNames();
      try {
        parser.SetExpression(f->Text, fdExcelA1);
        parser.IterateNodes([&](TsExprNode& node) {
          if (auto* c = dynamic_cast<TsCellExprNode*>(&node); c && !c->HasSheet) {
            c->HasSheet = true;
            c->SheetIndex = fromIndex;
            return true;
          }
          if (auto* g = dynamic_cast<TsCellRangeExprNode*>(&node); g && !g->HasSheet) {
            g->HasSheet = true;
            g->Sheet1 = g->Sheet2 = fromIndex;
            return true;
          }
          return false;
        });
        f->Text = parser.Expression(fdExcelA1);
      } catch (const ETabulo&) {
        // kept as written
      }
    }
  }

  // The source is emptied first, then the target, each after its merges are dropped. On one sheet,
  // any overlap is therefore empty before the cells are written.
  Unmerge(from, area_);
  std::vector<PCell> cells;
  for (TCell* cell : from.Cells.GetRangeEnumerator(area_.Row1, area_.Col1, area_.Row2, area_.Col2))
    cells.push_back(cell);
  for (PCell cell : cells) from.EraseCell(cell);
  Unmerge(to, target_);
  cells.clear();
  for (TCell* cell : to.Cells.GetRangeEnumerator(target_.Row1, target_.Col1, target_.Row2, target_.Col2))
    cells.push_back(cell);
  for (PCell cell : cells) to.EraseCell(cell);
  const TsWorksheet& src = block.Sheet();
  for (TCell* source : src.Cells) {
    // Positions are offset without checks; the test at the top of Apply already kept the far
    // corner on the sheet.
    PCell dest = to.GetCell(static_cast<uint32_t>(source->Row + dRow), static_cast<uint32_t>(source->Col + dCol));
    if (source->HasFormula()) {
      const TsFormula* f = src.Formulas.FindFormula(source->Row, source->Col);
      try {
        // Formulas are written without shifting. References to the moved cells are adjusted by the
        // pass below.
        to.WriteFormula(dest, f ? f->Text : std::string(), fdExcelA1);
      } catch (const ETabulo&) {
        // A formula that fails to write lands as text with its '=' in front.
        to.WriteText(dest, "=" + (f ? f->Text : std::string()));
      }
    } else if (source->ContentType != cctEmpty) {
      to.CopyValue(source, dest);
      CopyRichText(*source, to, dest);
    }
    // A move carries everything: format, comment and hyperlink for each cell, and below, every
    // merge of the block.
    to.CopyFormat(source, dest);
    CopyExtras(src, *source, to, dest);
  }
  for (const TsCellRange* m : src.MergedCells)
    to.MergeCells(static_cast<uint32_t>(m->Row1 + dRow), static_cast<uint32_t>(m->Col1 + dCol),
                  static_cast<uint32_t>(m->Row2 + dRow), static_cast<uint32_t>(m->Col2 + dCol));

  // References to the moved cells follow them, in every formula (the moved ones included).
  if (engine && !book.Options.Contains(boIgnoreFormulas)) {
    // Second pass, with true: every formula in the workbook, moved ones included, has its
    // references to the moved cells adjusted.
    for (int32_t s = 0; s < book.GetWorksheetCount(); ++s) {
      TsWorksheet& sheet = *book.GetWorksheetByIndex(s);
      for (TsFormula* f : sheet.Formulas) {
        try {
          engine->FixMovedBlock(sheet, *f, from, area_, to, dRow, dCol, true);
        } catch (const ETabulo&) {
        }
      }
    }
    book.StructureChanged();
  }

  // The AI answer records go with their cells.
  aiFrom_.clear();
  aiTo_.clear();
  // AI answer records are moved only when the workbook has a calculation state. The target's old
  // records are taken out and kept in aiTo_. The source's records are kept in aiFrom_ for the
  // undo.
  if (book.CalcState) {
    TsAIAnswerStore& answers = CalcContextOf(book).AIAnswers;
    aiFrom_ = answers.TakeRange(&from, area_);
    aiTo_ = answers.TakeRange(&to, target_);
    // A copy is shifted, so aiFrom_ keeps the original positions that Revert puts back.
    TsAIAnswerStore::TsCellRecords moved = aiFrom_;
    for (auto& [at, state] : moved) {
      at.Sheet = &to;
      at.Row = static_cast<uint32_t>(at.Row + dRow);
      at.Col = static_cast<uint32_t>(at.Col + dCol);
    }
    answers.PutRecords(moved);
  }
}

void TsMoveCellsCommand::Revert(TsEditContext& ctx) {
  if (!applied_) return;
  TsWorksheet& from = ctx.Sheet(fromSheet_);
  TsWorksheet& to = ctx.Sheet(toSheet_);
  TsWorkbook& book = ctx.Book();
  // The target's old content goes back first, then the source's.
  toImage_.Restore(to);
  fromImage_.Restore(from);
  if (book.CalcState) {
    TsAIAnswerStore& answers = CalcContextOf(book).AIAnswers;
    // Records at the moved positions are dropped, then the originals of both rectangles are put
    // back.
    answers.TakeRange(&to, target_);
    answers.TakeRange(&from, area_);
    answers.PutRecords(aiTo_);
    answers.PutRecords(aiFrom_);
  }
  // The saved outside formulas get back their texts and array sizes. A position whose sheet or
  // cell is gone is skipped.
  for (const TFormulaText& f : formulas_) {
    TsWorksheet* sheet = book.GetWorksheetByIndex(f.Sheet);
    PCell cell = sheet ? sheet->FindCell(f.Row, f.Col) : nullptr;
    if (!cell) continue;
    sheet->WriteFormula(cell, f.Text, fdExcelA1);
    if (TsFormula* formula = sheet->Formulas.FindFormula(f.Row, f.Col)) {
      formula->ArrayRows = f.ArrayRows;
      formula->ArrayCols = f.ArrayCols;
    }
  }
  book.StructureChanged();
  applied_ = false;
}

size_t TsMoveCellsCommand::MemoryUsed() const {
  // Counted here: both block copies and the saved formula texts.
  size_t bytes = sizeof(*this) + fromImage_.MemoryUsed() + toImage_.MemoryUsed();
  for (const TFormulaText& f : formulas_) bytes += sizeof(f) + f.Text.size();
  return bytes;
}

// --- Fill --------------------------------------------------------------------------------------

namespace {

// Names that continue in a cycle: day and month names, short and long, as English texts.
const std::array<const char*, 7> kDayShort = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const std::array<const char*, 7> kDayLong = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};
const std::array<const char*, 12> kMonthShort = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const std::array<const char*, 12> kMonthLong = {"January", "February", "March", "April",
                                                "May", "June", "July", "August",
                                                "September", "October", "November", "December"};

// A name of one of the cycles: which cycle, its position, and how the text is cased.
struct TsNamedStep {
  // Names points into one of the arrays above, Count is that array's length, and Index is the
  // matched position.
  const char* const* Names = nullptr;
  int Count = 0;
  int Index = -1;
  int Case = 0;  // 0 as listed, 1 upper, 2 lower
};

// Matching ignores case, and the lists are tried in order. "May" is in both month lists and
// matches the short one first. The case rule: "MON" is upper (1), "mon" is lower (2), and "Mon" is
// as listed (0).
std::optional<TsNamedStep> FindName(std::string_view text, const TsWorkbook& book) {
  auto match = [&](const char* const* names, int count) -> std::optional<TsNamedStep> {
    for (int i = 0; i < count; ++i) {
      if (!AsciiEqualNoCase(text, names[i])) continue;
      TsNamedStep s{names, count, i, 0};
      std::string upper(text), lower(text);
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (text == upper && text != names[i]) s.Case = 1;
      else if (text == lower && text != names[i]) s.Case = 2;
      return s;
    }
    return std::nullopt;
  };
  (void)book;
  if (auto s = match(kDayShort.data(), 7)) return s;
  if (auto s = match(kDayLong.data(), 7)) return s;
  if (auto s = match(kMonthShort.data(), 12)) return s;
  if (auto s = match(kMonthLong.data(), 12)) return s;
  return std::nullopt;
}

std::string NameAt(const TsNamedStep& s, int64_t index) {
  // The double modulo keeps a negative index in range. For Count 7, index -1 gives ((-1 % 7) + 7)
  // % 7 = 6, which is "Sat".
  std::string text = s.Names[((index % s.Count) + s.Count) % s.Count];
  if (s.Case == 1)
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (s.Case == 2)
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

// "Item 7": the text before a trailing whole number, and the number.
bool SplitTrailingNumber(std::string_view text, std::string& prefix, int64_t& number, size_t& digits) {
  // Only ASCII digits at the end count; a sign stays in the prefix. "Item 07" gives prefix "Item
  // ", number 7 and digits 2. "A-5" gives prefix "A-" and number 5.
  size_t end = text.size(), start = end;
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
  // The text must end in a digit. Past 15 digits it is refused, which keeps stoll within range.
  if (start == end || end - start > 15) return false;
  prefix = text.substr(0, start);
  number = std::stoll(std::string(text.substr(start)));
  digits = end - start;
  return true;
}

// The smallest unit a date format shows: 0 days, 1 months, 2 years.
int DateUnit(const TsWorksheet& sheet, const TCell& cell) {
  // Only the first section of the number format is read. A day token means days; otherwise a month
  // token means months, then a year token means years. "mmm yyyy" gives 1; a format with none of
  // these gives 0.
  const TsCellFormat* format = sheet.GetPointerToEffectiveCellFormat(cell.Row, cell.Col);
  const TsNumFormatParams* params =
      format ? sheet.Book().GetNumberFormat(format->NumberFormatIndex) : nullptr;
  if (!params || params->Sections.empty()) return 0;
  bool day = false, month = false, year = false;
  for (const TsNumFormatElement& e : params->Sections.front().Elements) {
    day = day || e.Token == ntDay;
    month = month || e.Token == ntMonth;
    year = year || e.Token == ntYear;
  }
  if (day) return 0;
  if (month) return 1;
  return year ? 2 : 0;
}

// The same day (or the month's last) `months` later, with the same time of day.
double AddMonths(double serial, int64_t months) {
  TsDateParts date;
  // A serial that fails to decode or encode comes back unchanged.
  if (!TryDecodeDate(serial, date)) return serial;
  const double time = serial - std::floor(serial);
  // The month is counted from year zero. For December plus one month, m is Year * 12 + 12, which
  // gives the next year's month 1. The day is cut to the target month's length, so day 31 moved
  // into a 30-day month becomes day 30.
  const int64_t m = int64_t{date.Year} * 12 + (date.Month - 1) + months;
  const int32_t year = static_cast<int32_t>(m / 12);
  const uint32_t month = static_cast<uint32_t>(m % 12) + 1;
  double result = serial;
  if (!TryEncodeDate(year, month, std::min(date.Day, DaysInMonth(year, month)), result)) return serial;
  return result + time;
}

int64_t MonthsBetween(double a, double b) {
  TsDateParts da, db;
  if (!TryDecodeDate(a, da) || !TryDecodeDate(b, db)) return 0;
  // Only calendar months count, not days. A serial that fails to decode gives 0.
  return (int64_t{db.Year} - da.Year) * 12 + (int64_t{db.Month} - da.Month);
}

}  // namespace

TsFillCommand::TsFillCommand(int32_t sheet, const TsCellRange& area, TsFillDirection direction,
                             bool series, uint32_t sourceLines)
    : TsCellBlockCommand(sheet, {area}),
      direction_(direction),
      series_(series),
      sourceLines_(std::max<uint32_t>(sourceLines, 1)) {}

void TsFillCommand::Change(TsEditContext&, TsWorksheet& sheet) {
  const TsCellRange a = ranges_.front();
  const bool vertical = direction_ == fdDown || direction_ == fdUp;
  const bool forward = direction_ == fdDown || direction_ == fdRight;
  const uint32_t length = vertical ? a.Row2 - a.Row1 + 1 : a.Col2 - a.Col1 + 1;
  // With no lines past the sources there is nothing to fill.
  if (length <= sourceLines_) return;
  const uint32_t across1 = vertical ? a.Col1 : a.Row1, across2 = vertical ? a.Col2 : a.Row2;
  // Line k of the fill (0 = first source line) as a sheet row or column.
  auto line = [&](uint32_t k) -> uint32_t {
    const uint32_t first = vertical ? a.Row1 : a.Col1, last = vertical ? a.Row2 : a.Col2;
    return forward ? first + k : last - k;
  };
  auto at = [&](uint32_t k, uint32_t across) {
    return vertical ? std::pair{line(k), across} : std::pair{across, line(k)};
  };
  std::vector<std::string> problems;
  TsFormulaShifter shifter(sheet);
  // The counter is 64-bit, so a range ending at the largest 32-bit index still ends the loop.
  for (uint64_t x = across1; x <= across2; ++x) {
    const uint32_t across = static_cast<uint32_t>(x);
    // The source cells of this column (row), copied first: writing may move records.
    std::vector<std::optional<TCell>> sources(sourceLines_);
    std::vector<std::string> formulas(sourceLines_);
    for (uint32_t k = 0; k < sourceLines_; ++k) {
      auto [r, c] = at(k, across);
      if (const TCell* cell = sheet.FindCell(r, c)) {
        sources[k] = *cell;
        if (cell->HasFormula()) formulas[k] = sheet.ReadFormula(cell);
      }
    }
    // A series when every source holds a number (or a date), or a name or text with a number.
    enum { kCopy, kNumbers, kDates, kNames, kNumberedTexts } kind = kCopy;
    std::vector<double> numbers;
    std::optional<TsNamedStep> name;
    std::string prefix;
    std::vector<int64_t> textNumbers;
    size_t digits = 0;
    int dateUnit = 0;
    // A series needs series_ and a first source that is a value rather than a formula. Otherwise
    // the sources are copied.
    if (series_ && sources[0] && formulas[0].empty()) {
      const TCell& s0 = *sources[0];
      bool allNumbers = true, allDates = true, allNames = true, allNumbered = true;
      for (uint32_t k = 0; k < sourceLines_; ++k) {
        const auto& s = sources[k];
        const bool value = s && formulas[k].empty();
        allNumbers = allNumbers && value && s->ContentType == cctNumber;
        allDates = allDates && value && s->ContentType == cctDateTime;
        const bool text = value && s->ContentType == cctUTF8String;
        std::optional<TsNamedStep> n = text ? FindName(s->UTF8StringValue(), sheet.Book()) : std::nullopt;
        // All names must come from the same list; "Mon" followed by "Jan" is not a series.
        allNames = allNames && n && (!name || n->Names == name->Names);
        if (allNames && !name) name = n;
        std::string p;
        int64_t number = 0;
        size_t d = 0;
        const bool numbered = text && SplitTrailingNumber(s->UTF8StringValue(), p, number, d);
        // Every source must carry a trailing number after the same prefix as the first.
        allNumbered = allNumbered && numbered && (k == 0 || p == prefix);
        if (numbered && k == 0) prefix = p, digits = d;
        if (numbered) textNumbers.push_back(number);
        // Numbers and dates are gathered together. They feed the step and the last value.
        if (value && (s->ContentType == cctNumber || s->ContentType == cctDateTime))
          numbers.push_back(s->ContentType == cctNumber ? s->NumberValue : s->DateTimeValue);
      }
      // The checks are tried in order: numbers, then dates, then names, then numbered texts.
      if (allNumbers) kind = kNumbers;
      else if (allDates) kind = kDates, dateUnit = DateUnit(sheet, s0);
      else if (allNames && name) kind = kNames;
      else if (allNumbered) kind = kNumberedTexts;
    }
    // The step: the difference of the last two sources (one source steps by one).
    const double step = numbers.size() >= 2 ? numbers.back() - numbers[numbers.size() - 2] : 1;
    // "Item 1" and "Item 3" give a step of 2, so the next is "Item 5". A single source steps by 1.
    const int64_t textStep = textNumbers.size() >= 2 ? textNumbers.back() - textNumbers[textNumbers.size() - 2] : 1;
    int64_t nameStep = 1;
    if (kind == kNames && sourceLines_ >= 2) {
      auto n1 = FindName(sources[sourceLines_ - 2]->UTF8StringValue(), sheet.Book());
      auto n2 = FindName(sources[sourceLines_ - 1]->UTF8StringValue(), sheet.Book());
      // "Mon" then "Wed" gives 2, and "Wed" then "Mon" gives -2; NameAt wraps either way.
      nameStep = n2->Index - n1->Index;
    }
    int64_t monthStep = 0;
    // When the date format shows months or years, dates step by whole months. Two sources in the
    // same month give 0, and then day steps are used instead.
    if (kind == kDates && dateUnit > 0 && numbers.size() >= 2) {
      monthStep = MonthsBetween(numbers[numbers.size() - 2], numbers.back());
    } else if (kind == kDates && dateUnit > 0) {
      // A single date steps one month, or twelve when the format shows only years.
      monthStep = dateUnit == 1 ? 1 : 12;
    }
    for (uint32_t k = sourceLines_; k < length; ++k) {
      const uint32_t from = k % sourceLines_;
      auto [r, c] = at(k, across);
      auto [sr, sc] = at(from, across);
      PCell dest = sheet.GetCell(r, c);
      const auto& source = sources[from];
      const int64_t n = k - sourceLines_ + 1;  // steps past the last source
      if (!source) {
        // An empty source position leaves the matching destination empty, whatever it held.
        sheet.EraseCell(dest);
        continue;
      }
      switch (kind) {
        // Sources 1 and 3 give a step of 2, so the lines read 5, 7, and so on.
        case kNumbers: sheet.WriteNumber(dest, numbers.back() + step * static_cast<double>(n)); break;
        case kDates:
          if (dateUnit > 0 && monthStep != 0) sheet.WriteDateTime(dest, AddMonths(numbers.back(), monthStep * n));
          else sheet.WriteDateTime(dest, numbers.back() + step * static_cast<double>(n));
          break;
        // The step is counted from the last source's name: its index plus nameStep times n,
        // wrapped by NameAt.
        case kNames: sheet.WriteText(dest, NameAt(*name, FindName(sources[sourceLines_ - 1]->UTF8StringValue(), sheet.Book())->Index + nameStep * n)); break;
        case kNumberedTexts: {
          std::string number = std::to_string(textNumbers.back() + textStep * n);
          // Zeros restore the first source's width: "Item 009" steps to "Item 010". A negative
          // result is not padded.
          if (number.size() < digits && number.front() != '-') number.insert(0, digits - number.size(), '0');
          sheet.WriteText(dest, prefix + number);
          break;
        }
        default:
          // A formula is shifted from its source cell to the destination.
          if (!formulas[from].empty()) {
            WriteShiftedFormula(sheet, dest, shifter, formulas[from], sr, sc, problems);
          } else {
            // A plain value replaces any formula the destination had. It is copied from the saved
            // copy, since writing may have moved the cell records.
            sheet.DeleteFormula(dest);
            TCell copy = *source;
            sheet.CopyValue(&copy, dest);
            CopyRichText(copy, sheet, dest);
          }
          break;
      }
      // Every filled cell, series or copy, takes its source's format index.
      dest->FormatIndex = source->FormatIndex;
      sheet.ChangedFont(dest->Row, dest->Col);
    }
  }
}

}  // namespace cellora
