/*
 * Parses, resolves and prints table references. ParseStructuredRef walks the bracketed text with a
 * TReader cursor and fills a TsStructuredRef with area bits and up to two column names.
 * ResolveStructuredRef turns that into a sheet and a cell range: it finds the table by name in the
 * workbook, or the table at the formula's cell, then narrows the columns and rows.
 * StructuredRefText writes a reference back out. The expression node combines these: FormulaCell
 * picks the formula's cell, GetNodeValue yields a cell or a range after calculating pending
 * formulas in it, and AsString prints table syntax or, for OpenDocument, plain addresses.
 */
#include "formula/structured_refs.h"

#include <fmt/printf.h>

#include <algorithm>

#include "base/exceptions.h"
#include "base/messages.h"
#include "formula/calculation.h"
#include "formula/parser.h"
#include "model/cell_references.h"
#include "model/tables.h"
#include "model/text_compare.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

// A keyword and its area bit; the order of kKeywords is the order in which StructuredRefText
// writes keywords.
struct TKeyword {
  const char* Text;
  TsTableArea Area;
};
constexpr TKeyword kKeywords[] = {{"#All", taAll},         {"#Data", taData}, {"#Headers", taHeaders},
                                  {"#Totals", taTotals},   {"#This Row", taThisRow}};

// Positions are reported 1-based; a position past the end means the closing "]" never came.
[[noreturn]] void Unexpected(std::string_view text, size_t pos) {
  if (pos >= text.size())
    throw EExprScanner(fmt::sprintf(msg::kExpectedRightSquareBracket, static_cast<int>(pos + 1), msg::kEndOfFormula));
  throw EExprScanner(fmt::sprintf(msg::kUnknownCharacter, static_cast<int>(pos + 1), std::string(1, text[pos])));
}

// A copyable cursor, so a caller can save a position and re-read from it (see the item copy in
// ParseStructuredRef).
class TReader {
 public:
  TReader(std::string_view text, size_t pos, char listSeparator) : t_(text), p_(pos), sep_(listSeparator) {}
  size_t Pos() const { return p_; }
  char Cur() const { return p_ < t_.size() ? t_[p_] : '\0'; }
  void SkipBlanks() {
    while (Cur() == ' ') ++p_;
  }
  void Expect(char c) {
    if (Cur() != c) Unexpected(t_, p_);
    ++p_;
  }
  // "," always separates items; the dialect's separator does too, unless it is '\0'.
  bool AtSeparator() const { return Cur() == ',' || (sep_ != '\0' && Cur() == sep_); }

  // A column name up to the unescaped "]" (not consumed); "'" takes the next character as it is.
  std::string Name() {
    std::string name;
    for (;;) {
      // Running off the end without "]" throws; an immediate "]" yields an empty name.
      if (p_ >= t_.size()) Unexpected(t_, p_);
      char c = t_[p_];
      if (c == ']') break;
      if (c == '[') Unexpected(t_, p_);
      // The escape takes the next character literally: "Jan']x]" reads as the name "Jan]x".
      if (c == '\'') {
        ++p_;
        if (p_ >= t_.size()) Unexpected(t_, p_);
        c = t_[p_];
      }
      name += c;
      ++p_;
    }
    return name;
  }

  // Reads up to the next "]" (not consumed), drops trailing blanks and matches case-insensitively,
  // so "#data ]" gives taData; an unknown word throws at its start.
  TsTableArea Keyword() {
    const size_t start = p_;
    while (p_ < t_.size() && t_[p_] != ']') ++p_;
    std::string_view word = t_.substr(start, p_ - start);
    while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
    for (const TKeyword& k : kKeywords)
      if (SameTextIgnoringCase(word, k.Text)) return k.Area;
    Unexpected(t_, start);
  }

  // "[name]" or "[name]:[name]" into the reference's columns.
  void BracketedColumns(TsStructuredRef& ref) {
    // Only one column group per reference, so a second bracketed column item throws.
    if (!ref.Column1.empty()) Unexpected(t_, p_);
    Expect('[');
    ref.Column1 = Name();
    Expect(']');
    SkipBlanks();
    // Without ":" the reference covers one column and Column2 stays empty.
    if (Cur() != ':') return;
    ++p_;
    SkipBlanks();
    Expect('[');
    ref.Column2 = Name();
    Expect(']');
  }

 private:
  std::string_view t_;
  size_t p_;
  char sep_;
};

// Characters that make a column name need its own brackets; the first four are escaped with "'".
bool NeedsBrackets(std::string_view name) {
  return name.find_first_of(" \t\r\n,:.[]#'\"{}$^&*+=-><@/") != std::string_view::npos;
}

std::string Escaped(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '[' || c == ']' || c == '#' || c == '\'') out += '\'';
    out += c;
  }
  return out;
}

std::string ColumnsText(const TsStructuredRef& ref) {
  std::string out = "[" + Escaped(ref.Column1) + "]";
  if (!ref.Column2.empty()) out += ":[" + Escaped(ref.Column2) + "]";
  return out;
}

}  // namespace

// The first non-blank character after "[" picks the form: "]" is the whole table's data, "#" is
// one keyword, "@" is the formula's row, "[" starts a list, anything else is a bare column name.
size_t ParseStructuredRef(std::string_view text, size_t pos, char listSeparator, TsStructuredRef& ref) {
  TReader r(text, pos, listSeparator);
  r.Expect('[');
  r.SkipBlanks();
  switch (r.Cur()) {
    case ']':
      break;
    case '#':
      ref.Areas = r.Keyword();
      break;
    case '@':
      r.Expect('@');
      ref.Areas = taThisRow;
      r.SkipBlanks();
      // "[@[Jan]:[Feb]]" takes bracketed columns, "[@Jan]" a bare name and "[@]" no column.
      if (r.Cur() == '[') r.BracketedColumns(ref);
      else if (r.Cur() != ']') ref.Column1 = r.Name();
      break;
    case '[':
      // A list of items: "[#Headers],[#Data],[Jan]:[Feb]".
      for (;;) {
        r.SkipBlanks();
        // r only looks past the "[" to tell keyword from column; for a column, BracketedColumns
        // re-reads from this saved copy, which then replaces r.
        TReader item = r;  // at the item's "["
        r.Expect('[');
        r.SkipBlanks();
        if (r.Cur() == '#') {
          // Keywords must come before columns, so "[[Jan],[#Data]]" throws.
          if (!ref.Column1.empty()) Unexpected(text, r.Pos());  // columns come last
          // Keywords accumulate as bits: "[#Headers],[#Data]" gives 2|1 = 3.
          ref.Areas |= r.Keyword();
          r.Expect(']');
        } else {
          item.BracketedColumns(ref);
          r = item;
        }
        r.SkipBlanks();
        if (!r.AtSeparator()) break;
        // Consumes whichever separator is present.
        r.Expect(r.Cur());
      }
      break;
    default:
      ref.Column1 = r.Name();
      break;
  }
  r.SkipBlanks();
  r.Expect(']');
  // "#This Row" goes with nothing but columns; "#All" with nothing else; headers and totals only
  // with the data rows between them.
  const uint8_t a = ref.Areas;
  // For example, #This Row with #Data (17) and #All with #Data (9) are rejected, and so are
  // headers with totals alone (6); headers, data and totals together (7) pass. The message quotes
  // the whole reference read so far.
  if (((a & taThisRow) && a != taThisRow) || ((a & taAll) && a != taAll) || a == (taHeaders | taTotals))
    throw EExprScanner(fmt::sprintf(msg::kUnknownCharacter, static_cast<int>(pos + 1), std::string(text.substr(pos, r.Pos() - pos))));
  return r.Pos();
}

// A named table may be on any sheet and FindTable sets that sheet; without a workbook the table
// stays null and the result is #REF!.
TsErrorValue ResolveStructuredRef(const TsStructuredRef& ref, const TsWorksheet& own, uint32_t row,
                                  uint32_t col, TsWorksheet*& sheet, TsCellRange& range) {
  const TsTable* table = nullptr;
  sheet = nullptr;
  if (!ref.Table.empty()) {
    if (own.Workbook()) table = FindTable(*own.Workbook(), ref.Table, &sheet);
  } else {
    table = own.Tables.TableAt(row, col);
    sheet = const_cast<TsWorksheet*>(&own);
  }
  if (!table) return errIllegalRef;
  const TsTable& t = *table;
  range = t.Range;
  // Column order is normalised: in a table starting at column 3, "[Feb]:[Jan]" with indices 2 and
  // 0 becomes columns 3..5.
  if (!ref.Column1.empty()) {
    const int32_t i1 = t.ColumnIndex(ref.Column1);
    const int32_t i2 = ref.Column2.empty() ? i1 : t.ColumnIndex(ref.Column2);
    if (i1 < 0 || i2 < 0) return errIllegalRef;
    range.Col1 = t.Range.Col1 + static_cast<uint32_t>(std::min(i1, i2));
    range.Col2 = t.Range.Col1 + static_cast<uint32_t>(std::max(i1, i2));
    if (range.Col2 > t.Range.Col2) return errIllegalRef;
  }
  // No area bits means the data rows.
  const uint8_t areas = ref.Areas == 0 ? uint8_t{taData} : ref.Areas;
  // #All keeps every row of the table's range.
  if (areas & taAll) return errOK;
  if (areas & taThisRow) {
    uint32_t first = 0, last = 0;
    if (!t.DataRows(first, last)) return errIllegalRef;
    // The formula must be on the table's own sheet and inside its data rows; the result is that
    // single row within the chosen columns.
    if (sheet != &own || row < first || row > last) return errWrongType;
    range.Row1 = range.Row2 = row;
    return errOK;
  }
  // Joins the row spans of the requested parts: headers in row 1 and data in rows 2..10 give rows
  // 1..10. Any requested part the table lacks makes the whole reference #REF!.
  bool any = false, ok = true;
  auto join = [&](uint8_t area, bool (TsTable::*part)(uint32_t&, uint32_t&) const) {
    if (!(areas & area) || !ok) return;
    uint32_t f = 0, l = 0;
    if (!(t.*part)(f, l)) {
      ok = false;
      return;
    }
    range.Row1 = any ? std::min(range.Row1, f) : f;
    range.Row2 = any ? std::max(range.Row2, l) : l;
    any = true;
  };
  join(taHeaders, &TsTable::HeaderRows);
  join(taData, &TsTable::DataRows);
  join(taTotals, &TsTable::TotalsRows);
  return ok && any ? errOK : errIllegalRef;
}

std::string StructuredRefText(const TsStructuredRef& ref, std::string_view table, bool shortForm) {
  std::string out(table);
  const uint8_t a = ref.Areas;
  const bool columns = !ref.Column1.empty();
  // The short form applies only to a reference to the formula's own row: "[@]", "[@Jan]", or
  // "[@[Jan Total]]" when the name needs brackets.
  if (a == taThisRow && shortForm) {
    if (!columns) return out + "[@]";
    if (ref.Column2.empty() && !NeedsBrackets(ref.Column1)) return out + "[@" + ref.Column1 + "]";
    return out + "[@" + ColumnsText(ref) + "]";
  }
  std::vector<std::string> items;
  for (const TKeyword& k : kKeywords)
    if (a & k.Area) items.push_back(std::string("[") + k.Text + "]");
  // Without columns, no keyword gives "Sales[]" and one keyword gives "Sales[#All]"; several
  // keywords fall through to the list form.
  if (!columns) {
    if (items.empty()) return out + "[]";
    if (items.size() == 1) return out + items[0];
  } else if (items.empty()) {
    // Columns alone: "Sales[Jan]" or "Sales[[Jan]:[Feb]]".
    if (ref.Column2.empty() && !NeedsBrackets(ref.Column1)) return out + "[" + ref.Column1 + "]";
    return out + "[" + ColumnsText(ref) + "]";
  }
  // List form, always separated by ",": "Sales[[#This Row],[Jan]]"; with no columns, the trailing
  // comma is removed.
  out += '[';
  for (const std::string& item : items) out += item + ",";
  if (columns) out += ColumnsText(ref);
  else out.pop_back();
  return out + "]";
}

// --- The expression node --------------------------------------------------------------------

// While its tree is evaluated, the cell being calculated (a tree shared by a group of formulas
// carries only their distance); when printed, the destination cell the printer set.
void TsStructuredRefExprNode::FormulaCell(uint32_t& row, uint32_t& col) const {
  // During evaluation the current formula cell wins even when a shift is set; otherwise it is used
  // only when there is no shift. Failing both, the base cell plus the shift is used.
  if (Parser->Evaluating > 0 && CurrentFormulaCell(row, col)) return;
  if (!Parser->HasShift() && CurrentFormulaCell(row, col)) return;
  row = Parser->BaseRow() + static_cast<uint32_t>(Parser->RowShift());
  col = Parser->BaseCol() + static_cast<uint32_t>(Parser->ColShift());
}

TsErrorValue TsStructuredRefExprNode::Resolve(uint32_t row, uint32_t col, TsWorksheet*& sheet,
                                              TsCellRange& range) const {
  const TsWorksheet* own = Parser->Worksheet();
  if (!own) return errIllegalRef;
  return ResolveStructuredRef(Ref, *own, row, col, sheet, range);
}

void TsStructuredRefExprNode::GetNodeValue(TsExpressionResult& result) {
  uint32_t row = 0, col = 0;
  FormulaCell(row, col);
  TsWorksheet* sheet = nullptr;
  TsCellRange r{};
  // Errors from resolving become the node's error result.
  if (TsErrorValue e = Resolve(row, col, sheet, r); e != errOK) return MakeErrorResult(result, e);
  TsWorksheet* own = Parser->Worksheet();
  const int32_t index = sheet->GetIndex();
  // A single cell is returned as a cell reference, not a range; a formula in it that is not yet
  // calculated is calculated first, so the value read is current. cell may be null for an empty
  // cell.
  if (r.Row1 == r.Row2 && r.Col1 == r.Col2) {
    TCell* cell = sheet->FindCell(r.Row1, r.Col1);
    if (cell && cell->HasFormula()) {
      TsFormula* f = sheet->Formulas.FindFormula(r.Row1, r.Col1);
      if (f && f->CalcState != csCalculated) EnsureFormulaCalculated(*sheet, *f);
    }
    result.ResultType = rtCell;
    result.CellRow = r.Row1;
    result.CellCol = r.Col1;
    result.Worksheet = sheet;
    // -1 marks the formula's own sheet.
    result.CellSheetIndex = sheet == own ? -1 : index;
    if (result.CellSheetName != sheet->Name()) result.CellSheetName = sheet->Name();
    result.CellResolved = true;
    result.CellPtr = cell;
    return;
  }
  // Formulas in the range are calculated before the range result is built.
  EnsureRangeCalculated(*sheet, r.Row1, r.Col1, r.Row2, r.Col2);
  MakeCellRangeResult(result, own, index, index, r.Row1, r.Col1, r.Row2, r.Col2);
}

std::string TsStructuredRefExprNode::AsString() const {
  uint32_t row = 0, col = 0;
  FormulaCell(row, col);
  const TsWorksheet* own = Parser->Worksheet();
  if (Parser->Dialect() == fdOpenDocument) {
    // OpenDocument formulas have no table references: the cells they stand for now.
    TsWorksheet* sheet = nullptr;
    TsCellRange r{};
    // A reference that cannot be resolved now prints as the #REF! text.
    if (Resolve(row, col, sheet, r) != errOK) return GetErrorValueStr(errIllegalRef);
    const TsCellRefFlags absolute{};
    std::string name;
    if (sheet != own) {
      name = QuoteSheetName(sheet->Name());
      // A quoted name from another sheet gets a leading "$".
      if (!name.empty() && name.front() == '\'') name.insert(name.begin(), '$');
    }
    // A single cell prints as "[Sheet.A1]", or "[.A1]" on the formula's own sheet.
    if (r.Row1 == r.Row2 && r.Col1 == r.Col2) return "[" + name + "." + GetCellString(r.Row1, r.Col1, absolute) + "]";
    if (name.empty()) return GetCellRangeString_ODS(r.Row1, r.Col1, r.Row2, r.Col2, absolute, false, true);
    return GetCellRangeString_ODS(name, "", r.Row1, r.Col1, r.Row2, r.Col2, absolute, true);
  }
  // Files name the table even where the formula left it out.
  std::string table = Ref.Table;
  // With no table at the formula's cell, the name stays empty and the text starts with "[".
  if (table.empty() && own)
    if (const TsTable* t = own->Tables.TableAt(row, col)) table = t->DisplayName;
  // The short "@" form is written only in the localized dialect.
  return StructuredRefText(Ref, table, Parser->Dialect() == fdLocalized);
}

}  // namespace cellora
