// Statistical functions. References contribute their number and date cells (texts and booleans
// inside references are skipped); an error anywhere propagates. Numbers and booleans written
// directly as arguments count, texts written directly give #VALUE!.
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "formula/builtins/arguments.h"
#include "formula/builtins/builtins.h"
#include "formula/builtins/numbers.h"
#include "model/cell_references.h"
#include "model/worksheet.h"
#include "numformat/text_parsing.h"

namespace cellora {

namespace {

using TArgs = TsExprParameterArray;
using TResult = TsExpressionResult;

// Collects the numbers of all arguments under the default TsNumberRules. Texts and booleans inside
// references are skipped, and the first error stops the collection and leaves that error in
// result.
bool Collect(const TArgs& args, std::vector<double>& v, TResult& result) {
  return CollectNumbers(args, v, result);
}

// Sums in one pass without storing the numbers. When ForEachNumber fails it has already written
// the error into result, so nothing more is written here.
void FnSum(TResult& result, const TArgs& args) {
  double s = 0;
  if (ForEachNumber(args, result, [&](double x) { s += x; })) MakeFloatResult(result, s);
}

void FnSumSq(TResult& result, const TArgs& args) {
  double s = 0;
  if (ForEachNumber(args, result, [&](double x) { s += x * x; })) MakeFloatResult(result, s);
}

// The any flag makes a call that meets no number give 0 rather than the empty product 1, for
// example PRODUCT over a range that holds only texts.
void FnProduct(TResult& result, const TArgs& args) {
  double p = 1;
  bool any = false;
  if (ForEachNumber(args, result, [&](double x) { p *= x; any = true; })) MakeFloatResult(result, any ? p : 0);
}

// -HUGE_VAL marks that no number was seen, so a call over blanks or texts gives 0 instead of
// negative infinity. FnMin mirrors this with HUGE_VAL.
void FnMax(TResult& result, const TArgs& args) {
  double m = -HUGE_VAL;
  if (ForEachNumber(args, result, [&](double x) { m = std::max(m, x); }))
    MakeFloatResult(result, m == -HUGE_VAL ? 0 : m);
}

void FnMin(TResult& result, const TArgs& args) {
  double m = HUGE_VAL;
  if (ForEachNumber(args, result, [&](double x) { m = std::min(m, x); }))
    MakeFloatResult(result, m == HUGE_VAL ? 0 : m);
}

// n counts only the numbers actually visited, so texts and blanks inside references add neither to
// the sum nor to the divisor. With no numbers at all the result is errDivideByZero.
void FnAverage(TResult& result, const TArgs& args) {
  double s = 0;
  int64_t n = 0;
  if (!ForEachNumber(args, result, [&](double x) { s += x; ++n; })) return;
  if (n == 0) return MakeErrorResult(result, errDivideByZero);
  MakeFloatResult(result, s / static_cast<double>(n));
}

// Computes the mean absolute deviation. For 1, 2 and 6 the mean is 3 and the deviations are 2, 1
// and 3, giving 6 / 3 = 2. An empty list gives errOverflow.
void FnAveDev(TResult& result, const TArgs& args) {
  std::vector<double> v;
  if (!Collect(args, v, result)) return;
  if (v.empty()) return MakeErrorResult(result, errOverflow);
  double m = Mean(v), s = 0;
  for (double x : v) s += std::fabs(x - m);
  MakeFloatResult(result, s / static_cast<double>(v.size()));
}

// Shared by the four variance and standard-deviation functions. Sample forms divide by n - 1 and
// need two values; population forms divide by n and need one. For 2, 4 and 6 the squared
// deviations total 8, so VAR is 4, STDEV is 2 and VARP is 8/3.
void Variance(TResult& result, const TArgs& args, bool sample, bool root) {
  std::vector<double> v;
  if (!Collect(args, v, result)) return;
  size_t need = sample ? 2 : 1;
  if (v.size() < need) return MakeErrorResult(result, errDivideByZero);
  double var = SquaredDeviations(v) / static_cast<double>(v.size() - (sample ? 1 : 0));
  MakeFloatResult(result, root ? std::sqrt(var) : var);
}
void FnStDev(TResult& r, const TArgs& a) { Variance(r, a, true, true); }
void FnStDevP(TResult& r, const TArgs& a) { Variance(r, a, false, true); }
void FnVar(TResult& r, const TArgs& a) { Variance(r, a, true, false); }
void FnVarP(TResult& r, const TArgs& a) { Variance(r, a, false, false); }

// Numbers only; errors and texts inside references are not counted and do not fail.
void FnCount(TResult& result, const TArgs& args) {
  // Counts value by value. Unlike ForEachNumber this loop never fails, so errors and texts
  // anywhere are simply not counted.
  int64_t n = 0;
  for (const TResult& a : args) {
    if (a.ResultType == rtCellRange) {
      const TsCellRange3d& rg = a.CellRange;
      // A sheet index that resolves to no worksheet is passed over here rather than reported, so
      // COUNT still returns a count.
      for (int32_t s = rg.Sheet1; s <= rg.Sheet2; ++s)
        if (TsWorksheet* sheet = SheetOfIndex(a, s))
          sheet->Cells.ForEachInRange(rg.Row1, rg.Col1, rg.Row2, rg.Col2, [&n](const TCell* cell) {
            // Only number and date cells count; booleans and texts inside ranges are ignored.
            n += cell->ContentType == cctNumber || cell->ContentType == cctDateTime;
            return true;
          });
      continue;
    }
    if (a.ResultType == rtArray && a.Array) {
      // Array items count only when they are floats.
      for (const TsArrayItem& item : a.Array->Items) n += item.Type == rtFloat;
      continue;
    }
    // DereferenceCell turns a single-cell reference into its value, so the tests below see the
    // cell's content.
    TResult v;
    DereferenceCell(a, v);
    double x;
    // Numbers of any kind count. Booleans, and texts that read as numbers, count only when written
    // directly and not when they come from a referenced cell, so a cell holding TRUE is not
    // counted.
    if (v.ResultType == rtFloat || v.ResultType == rtDateTime || v.ResultType == rtInteger) ++n;
    else if (a.ResultType != rtCell && v.ResultType == rtBoolean) ++n;
    else if (a.ResultType != rtCell && v.ResultType == rtString && TextToFloat(v.StrValue, x)) ++n;
  }
  MakeIntegerResult(result, n);
}

// Counts every value that is not empty. In ranges and single cells this is any stored non-empty
// content, including errors and empty texts; among direct arguments it is anything except a
// missing or empty argument.
void FnCountA(TResult& result, const TArgs& args) {
  int64_t n = 0;
  for (const TResult& a : args) {
    if (a.ResultType == rtCellRange) {
      const TsCellRange3d& rg = a.CellRange;
      for (int32_t s = rg.Sheet1; s <= rg.Sheet2; ++s)
        if (TsWorksheet* sheet = SheetOfIndex(a, s))
          sheet->Cells.ForEachInRange(rg.Row1, rg.Col1, rg.Row2, rg.Col2, [&n](const TCell* cell) {
            n += cell->ContentType != cctEmpty;
            return true;
          });
      continue;
    }
    if (a.ResultType == rtArray && a.Array) {
      for (const TsArrayItem& item : a.Array->Items) n += item.Type != rtEmpty;
      continue;
    }
    // A reference to a cell that does not exist gives a null cell, which adds nothing.
    if (a.ResultType == rtCell) {
      const TCell* cell = ResultToCell(a);
      n += cell && cell->ContentType != cctEmpty;
      continue;
    }
    n += a.ResultType != rtMissingArg && a.ResultType != rtEmpty;
  }
  MakeIntegerResult(result, n);
}

// A cell counts as blank when it is not stored at all, has empty content, or holds an empty text.
// COUNTBLANK and the criteria matching both rely on this.
bool IsBlankCell(const TCell* cell) {
  return !cell || cell->ContentType == cctEmpty ||
         (cell->ContentType == cctUTF8String && cell->UTF8StringValue().empty());
}

// Only the first argument is looked at. A single cell gives 1 or 0, and any argument that is
// neither a cell nor a range gives errWrongType.
void FnCountBlank(TResult& result, const TArgs& args) {
  const TResult& a = args[0];
  if (a.ResultType == rtCell) return MakeIntegerResult(result, IsBlankCell(ResultToCell(a)) ? 1 : 0);
  if (a.ResultType != rtCellRange) return MakeErrorResult(result, errWrongType);
  const TsCellRange3d& rg = a.CellRange;
  // Blanks are counted by subtracting the non-blank stored cells from the number of positions, so
  // cells that were never created need not be visited. The product is taken in 64 bits. For A1:B3,
  // 6 positions with two filled cells give 4.
  int64_t perSheet = (int64_t(rg.Row2) - rg.Row1 + 1) * (int64_t(rg.Col2) - rg.Col1 + 1), n = 0;
  for (int32_t s = rg.Sheet1; s <= rg.Sheet2; ++s) {
    TsWorksheet* sheet = SheetOfIndex(a, s);
    // A sheet of the range that cannot be found fails the whole call with errIllegalRef.
    if (!sheet) return MakeErrorResult(result, errIllegalRef);
    n += perSheet;
    for (TCell* cell : sheet->Cells.GetRangeEnumerator(rg.Row1, rg.Col1, rg.Row2, rg.Col2))
      n -= !IsBlankCell(cell);
  }
  MakeIntegerResult(result, n);
}

// ---- Conditional aggregates ------------------------------------------------------------------

enum TCompare { cmpEq, cmpNe, cmpLt, cmpLe, cmpGt, cmpGe };
// The kind of value a criterion compares against; ckEmpty stands for a criterion with no operand.
enum TCriterionKind { ckNumber, ckText, ckEmpty, ckBool, ckError };

// A criterion of COUNTIF, SUMIF and the *IFS functions. Numbers match numbers (and, for
// equality, texts that read as the same number); truth values match only truth values; texts
// match texts (ignoring case, with wildcards for = and <>); an error matches the same error.
// "" matches blank cells and empty texts, "=" only empty cells, "<>" every cell not empty.
struct TCriterion {
  // Equality is the default, used when the criterion text has no operator prefix.
  TCompare Op = cmpEq;
  TCriterionKind Kind = ckEmpty;
  double Number = 0;
  std::string Text;
  // Set only for = and <> texts that contain wildcards; other operators compare the text
  // literally.
  bool Wild = false;
  bool Bool = false;
  TsErrorValue Error = errOK;
  bool WithOperator = false;  // "=" or "<>" written before an empty criterion
};

// Turns a three-way comparison (negative, zero, positive) into the truth of the operator; the
// default case handles cmpGe.
bool CompareBy(TCompare op, int c) {
  switch (op) {
    case cmpEq: return c == 0;
    case cmpNe: return c != 0;
    case cmpLt: return c < 0;
    case cmpLe: return c <= 0;
    case cmpGt: return c > 0;
    default: return c >= 0;
  }
}

// "<=5", ">abc", "=", "a*": the operator prefix, then a number, date, boolean or text.
bool ParseCriterionText(std::string_view t, const TFormatSettings& settings, TCriterion& c) {
  // Two-character operators are listed before one-character ones, so "<=5" is read as cmpLe with 5
  // and not as cmpLt with "=5". Only the first matching prefix is removed.
  static const std::pair<const char*, TCompare> kOps[] = {
      {"<=", cmpLe}, {">=", cmpGe}, {"<>", cmpNe}, {"<", cmpLt}, {">", cmpGt}, {"=", cmpEq}};
  for (const auto& [text, op] : kOps) {
    std::string_view o(text);
    if (t.substr(0, o.size()) == o) {
      c.Op = op;
      c.WithOperator = true;
      t.remove_prefix(o.size());
      break;
    }
  }
  // When nothing remains after the operator, "" and "=" become equality with an empty value and
  // "<>" becomes inequality. "<", ">" and the like with no operand are rejected, and the caller
  // reports that as errArgError.
  if (t.empty()) {
    c.Kind = ckEmpty;
    return c.Op == cmpEq || c.Op == cmpNe;
  }
  double x;
  // The text is uppercased once for the case-insensitive TRUE/FALSE and error-name tests below.
  std::string upper = Utf8Upper(t);
  TsErrorValue error;
  // The order of these tests decides the kind: a text that reads as a number is treated as a
  // number before any date, boolean or error reading is tried. The second number reader also uses
  // the format settings.
  if (TextToFloat(t, x) || TryStrToFloat(t, x, settings)) {
    c.Kind = ckNumber;
    c.Number = x;
  } else if (TextToDateSerial(t, x, settings)) {
    c.Kind = ckNumber;
    // Date texts become serial numbers so that they compare with date cells. Values of 1 and above
    // go through ModelToFormulaSerial; smaller values are kept as they are.
    c.Number = x >= 1 ? ModelToFormulaSerial(x) : x;
  } else if (upper == "TRUE" || upper == "FALSE") {
    c.Kind = ckBool;
    c.Bool = upper == "TRUE";
  } else if (t.front() == '#' && TryStrToErrorValue(upper, error) && error != errOK) {
    c.Kind = ckError;
    c.Error = error;
  } else {
    c.Kind = ckText;
    c.Text = std::string(t);
    // For example, "a*" is a wildcard pattern, but ">a*" compares against the literal text "a*".
    c.Wild = (c.Op == cmpEq || c.Op == cmpNe) && HasWildcards(t);
  }
  return true;
}

// The criterion argument is dereferenced first, so a criterion cell holding 5 acts like the number
// 5 and one holding ">5" is parsed as text. Texts that ParseCriterionText rejects give
// errArgError, a range gives errWrongType, and other values go through NumberArg.
bool ParseCriterion(const TResult& a, TCriterion& c, TResult& result) {
  TResult v;
  DereferenceCell(a, v);
  switch (v.ResultType) {
    // An error criterion matches cells that hold the same error.
    case rtError: c.Kind = ckError; c.Error = v.ErrorValue; return true;
    // An empty cell (or argument) as the criterion means 0.
    case rtEmpty: case rtMissingArg: c.Kind = ckNumber; c.Number = 0; return true;
    // A boolean written or referenced as the criterion matches only boolean cells.
    case rtBoolean: c.Kind = ckBool; c.Bool = v.BoolValue; return true;
    case rtString: case rtHyperlink:
      if (ParseCriterionText(ResultToString(v), ArgSettings(a), c)) return true;
      return MakeErrorResult(result, errArgError), false;
    case rtCellRange: return MakeErrorResult(result, errWrongType), false;
    default: {
      double x;
      if (!NumberArg(v, x, result)) return false;
      c.Kind = ckNumber;
      c.Number = x;
      return true;
    }
  }
}

// Tests one cell, which may be null for a position never stored, against a parsed criterion. For
// every kind except ckEmpty, a cell of a non-matching type satisfies only <>.
bool Matches(const TCriterion& c, const TCell* cell) {
  // blank also covers cells that hold an empty text.
  bool blank = IsBlankCell(cell);
  switch (c.Kind) {
    // The three forms differ on a cell holding an empty text: "" matches it because it is blank,
    // "=" does not because it matches only truly empty cells, and "<>" matches it because it is
    // not empty.
    case ckEmpty: {
      const bool empty = !cell || cell->ContentType == cctEmpty;
      if (c.Op == cmpNe) return !empty;
      return c.WithOperator ? empty : blank;
    }
    case ckBool: {
      if (blank || cell->ContentType != cctBool) return c.Op == cmpNe;
      // Booleans are ordered FALSE < TRUE through the integer difference, so ">FALSE" matches TRUE
      // cells.
      return CompareBy(c.Op, int(cell->BoolValue) - int(c.Bool));
    }
    case ckError: {
      const bool same = !blank && cell->ContentType == cctError && cell->ErrorValue == c.Error;
      // Only = and <> can match an error; an ordering operator never does.
      return c.Op == cmpNe ? !same : c.Op == cmpEq && same;
    }
    case ckNumber: {
      // For = and <>, a text cell that reads as a number is compared as that number. "1" matches
      // =1 and fails <>1, while "2" fails =1 and matches <>1.
      double x;
      bool numeric = !blank && (cell->ContentType == cctNumber || cell->ContentType == cctDateTime);
      // Equality also finds texts that read as the number ("1" for 1).
      if (!numeric && !blank && cell->ContentType == cctUTF8String && (c.Op == cmpEq || c.Op == cmpNe) &&
          TextToFloat(cell->UTF8StringValue(), x))
        return (x == c.Number) == (c.Op == cmpEq);
      // Other texts, booleans, errors and blank cells match only <>, so a blank cell does not
      // match the criterion 0.
      if (!numeric) return c.Op == cmpNe;
      // Date cells compare by their serial, the same scale that date texts in the criterion were
      // converted to.
      x = cell->ContentType == cctNumber ? cell->NumberValue : CellDateSerial(*cell);
      return CompareBy(c.Op, x < c.Number ? -1 : (x > c.Number ? 1 : 0));
    }
    // For text criteria, non-text cells, including blanks, match only <>.
    default: {
      bool text = !blank && cell->ContentType == cctUTF8String;
      if (!text) return c.Op == cmpNe;
      std::string_view s = cell->UTF8StringValue();
      if (c.Op == cmpEq || c.Op == cmpNe) {
        bool eq = c.Wild ? WildcardMatch(c.Text, s) : CompareTextNoCase(c.Text, s) == 0;
        return eq == (c.Op == cmpEq);
      }
      // Ordering compares the cell against the criterion ignoring case, so ">b" matches "C" but
      // not "A".
      return CompareBy(c.Op, CompareTextNoCase(s, c.Text));
    }
  }
}

// A rectangle on one sheet: a range argument or a single cell.
struct TArea {
  // Rows and Cols stay 1 when the area is a single cell.
  TsWorksheet* Sheet = nullptr;
  uint32_t Row = 0, Col = 0, Rows = 1, Cols = 1;
};

// Resolves a cell or range argument to one sheet and a rectangle. A cell reference that names a
// sheet is looked up by that name in the workbook. A range spanning several sheets is rejected
// with errWrongType, and an error argument passes on its own error.
bool AreaOf(const TResult& a, TArea& area, TResult& result) {
  if (a.ResultType == rtCell) {
    area.Sheet = a.Worksheet;
    if (!a.CellSheetName.empty() && a.Worksheet && a.Worksheet->Workbook())
      area.Sheet = a.Worksheet->Workbook()->GetWorksheetByName(a.CellSheetName);
    area.Row = a.CellRow;
    area.Col = a.CellCol;
  } else if (a.ResultType == rtCellRange && a.CellRange.Sheet1 == a.CellRange.Sheet2) {
    area.Sheet = SheetOfIndex(a, a.CellRange.Sheet1);
    area.Row = a.CellRange.Row1;
    area.Col = a.CellRange.Col1;
    area.Rows = a.CellRange.Row2 - a.CellRange.Row1 + 1;
    area.Cols = a.CellRange.Col2 - a.CellRange.Col1 + 1;
  } else {
    MakeErrorResult(result, a.ResultType == rtError ? a.ErrorValue : errWrongType);
    return false;
  }
  // A sheet name or index that resolves to nothing gives errIllegalRef.
  if (!area.Sheet) return MakeErrorResult(result, errIllegalRef), false;
  return true;
}

// What ConditionalAggregate computes over the positions where every criterion matches.
enum TAggregate { agCount, agSum, agAverage, agMax, agMin };

// Walks the positions of the criteria areas; only rows up to the last used one are visited, the
// rest (all blank) is counted arithmetically.
void ConditionalAggregate(TResult& result, const TArgs& args, size_t firstPair, size_t pairEnd,
                          int valueIndex, bool resizeValues, TAggregate kind) {
  std::vector<TArea> areas;
  std::vector<TCriterion> criteria;
  // Criteria come in (area, criterion) pairs from firstPair up to pairEnd.
  // COUNTIFS(A1:A5,">1",B1:B5,"x") reads pairs at 0 and 2, while SUMIFS starts at 1 because its
  // value range is argument 0. A pair that lacks its criterion gives errArgError.
  for (size_t i = firstPair; i < pairEnd; i += 2) {
    if (i + 1 >= args.size()) return MakeErrorResult(result, errArgError);
    TArea area;
    TCriterion c;
    if (!AreaOf(args[i], area, result) || !ParseCriterion(args[i + 1], c, result)) return;
    // Every criteria area must have the shape of the first, because the offsets r and col below
    // index all of them alike.
    if (!areas.empty() && (area.Rows != areas[0].Rows || area.Cols != areas[0].Cols))
      return MakeErrorResult(result, errWrongType);
    areas.push_back(area);
    criteria.push_back(c);
  }
  if (areas.empty()) return MakeErrorResult(result, errArgError);
  // Without a value range the values are read from the first criteria area, as in
  // SUMIF(A1:A5,">0").
  TArea values = areas[0];
  if (valueIndex >= 0 && !IsAbsent(args, static_cast<size_t>(valueIndex))) {
    if (!AreaOf(args[static_cast<size_t>(valueIndex)], values, result)) return;
    // With resizeValues only the top-left corner of the value range counts, and the area takes the
    // criteria shape: SUMIF(A1:A10,">0",B1) sums over B1:B10. Otherwise the value range must match
    // the criteria shape exactly.
    if (resizeValues) {
      values.Rows = areas[0].Rows;
      values.Cols = areas[0].Cols;
    } else if (values.Rows != areas[0].Rows || values.Cols != areas[0].Cols) {
      return MakeErrorResult(result, errWrongType);
    }
  }
  // lastRow is the largest offset, counted from each area's top row, of its sheet's last occupied
  // row; rows past it are blank in every criteria area. Subtracting the min keeps the unsigned
  // difference at 0 when the last occupied row lies above the area.
  uint32_t lastRow = 0;
  bool anyCells = false;
  for (const TArea& a : areas)
    if (a.Sheet->GetCellCount() > 0) {
      anyCells = true;
      lastRow = std::max(lastRow, a.Sheet->GetLastOccupiedRowIndex() - std::min(a.Sheet->GetLastOccupiedRowIndex(), a.Row));
    }
  // For example, an area starting at row 4 with the last occupied row at 11 visits offsets 0 to 7,
  // that is 8 rows, and never more rows than the area has. With no stored cell on any criteria
  // sheet, nothing is visited.
  uint32_t visitRows = anyCells ? std::min(areas[0].Rows, lastRow + 1) : 0;
  // Sentinels for max and min, replaced by the first numeric value; numericCount tells whether
  // that happened.
  double sum = 0, extreme = kind == agMax ? -HUGE_VAL : HUGE_VAL;
  int64_t count = 0, numericCount = 0;
  for (uint32_t r = 0; r < visitRows; ++r)
    for (uint32_t col = 0; col < areas[0].Cols; ++col) {
      bool all = true;
      // The loop stops at the first criterion that fails.
      for (size_t k = 0; k < areas.size() && all; ++k)
        all = Matches(criteria[k], areas[k].Sheet->FindCell(areas[k].Row + r, areas[k].Col + col));
      if (!all) continue;
      // count includes matches whose value is not numeric; only agCount uses it.
      ++count;
      if (kind == agCount) continue;
      // Only number and date cells of the value area contribute. Missing cells, texts and booleans
      // are skipped, and an error at a matching position ends the call with that error.
      const TCell* v = values.Sheet->FindCell(values.Row + r, values.Col + col);
      if (!v) continue;
      double x;
      if (v->ContentType == cctNumber) x = v->NumberValue;
      else if (v->ContentType == cctDateTime) x = CellDateSerial(*v);
      else if (v->ContentType == cctError) return MakeErrorResult(result, v->ErrorValue);
      else continue;
      sum += x;
      ++numericCount;
      extreme = kind == agMax ? std::max(extreme, x) : std::min(extreme, x);
    }
  // Rows that were not visited are blank in every criteria area, so testing each criterion once
  // against a null cell decides all of them. When all criteria match, every such position is
  // counted: for a 1000-row area with 10 rows visited and the criterion "", 990 × Cols positions
  // are added.
  if (kind == agCount && visitRows < areas[0].Rows) {
    bool blankMatches = true;
    for (const TCriterion& c : criteria) blankMatches = blankMatches && Matches(c, nullptr);
    if (blankMatches) count += int64_t(areas[0].Rows - visitRows) * areas[0].Cols;
  }
  if (kind == agCount) return MakeIntegerResult(result, count);
  if (kind == agSum) return MakeFloatResult(result, sum);
  // MAXIFS and MINIFS give 0 when no numeric value matched; AVERAGEIF and AVERAGEIFS give
  // errDivideByZero in that case.
  if (kind == agMax || kind == agMin) return MakeFloatResult(result, numericCount ? extreme : 0);
  if (numericCount == 0) return MakeErrorResult(result, errDivideByZero);
  MakeFloatResult(result, sum / static_cast<double>(numericCount));
}

// COUNTIF and COUNTIFS share one path: pairs start at argument 0 and no value range is read.
void FnCountIf(TResult& r, const TArgs& a) { ConditionalAggregate(r, a, 0, a.size(), -1, false, agCount); }
void FnCountIfs(TResult& r, const TArgs& a) { ConditionalAggregate(r, a, 0, a.size(), -1, false, agCount); }
// SUMIF has a single pair at arguments 0 and 1. The optional third argument is the value range,
// resized to the criteria shape from its top-left cell.
void FnSumIf(TResult& r, const TArgs& a) {
  ConditionalAggregate(r, a, 0, std::min<size_t>(2, a.size()), a.size() > 2 ? 2 : -1, true, agSum);
}
void FnAverageIf(TResult& r, const TArgs& a) {
  ConditionalAggregate(r, a, 0, std::min<size_t>(2, a.size()), a.size() > 2 ? 2 : -1, true, agAverage);
}
// The *IFS forms take the value range first and require it to match the criteria shape.
void FnSumIfs(TResult& r, const TArgs& a) { ConditionalAggregate(r, a, 1, a.size(), 0, false, agSum); }
void FnAverageIfs(TResult& r, const TArgs& a) {
  ConditionalAggregate(r, a, 1, a.size(), 0, false, agAverage);
}

void FnMaxIfs(TResult& r, const TArgs& a) { ConditionalAggregate(r, a, 1, a.size(), 0, false, agMax); }
void FnMinIfs(TResult& r, const TArgs& a) { ConditionalAggregate(r, a, 1, a.size(), 0, false, agMin); }

// ---- Order statistics --------------------------------------------------------------------------

// The numbers of the first argument and a number as the second.
bool ListAndNumber(const TArgs& args, std::vector<double>& v, double& k, TResult& result) {
  // Reads numbers only from the first argument. The second must be a single number; if it is not,
  // its error becomes the result.
  return CollectNumbers(TArgs{args[0]}, v, result) && NumberArg(args[1], k, result);
}

// k is truncated and must lie between 1 and the count, so an empty list always gives errOverflow.
// LARGE over 3, 9 and 5 with k 2.7 uses k 2 and gives 5.
void KthValue(TResult& result, const TArgs& args, bool largest) {
  std::vector<double> v;
  double k;
  if (!ListAndNumber(args, v, k, result)) return;
  k = std::trunc(k);
  if (k < 1 || k > static_cast<double>(v.size())) return MakeErrorResult(result, errOverflow);
  MakeFloatResult(result, largest ? KthLargest(v, size_t(k)) : KthSmallest(v, size_t(k)));
}
void FnLarge(TResult& r, const TArgs& a) { KthValue(r, a, true); }
void FnSmall(TResult& r, const TArgs& a) { KthValue(r, a, false); }

void FnMedian(TResult& result, const TArgs& args) {
  std::vector<double> v;
  if (!Collect(args, v, result)) return;
  // Checked here because Median expects a non-empty list.
  if (v.empty()) return MakeErrorResult(result, errOverflow);
  MakeFloatResult(result, Median(v));
}

void FnMode(TResult& result, const TArgs& args) {
  std::vector<double> v;
  if (!Collect(args, v, result)) return;
  double m;
  // Fails with errArgError when no value repeats.
  if (!Mode(v, m)) return MakeErrorResult(result, errArgError);
  MakeFloatResult(result, m);
}

// Shared by the PERCENTILE and QUARTILE forms. A quartile number is truncated and mapped to p = k
// / 4, so QUARTILE with 1.9 asks for p 0.25. The exclusive form rejects 0 and 4.
void Percentile(TResult& result, const TArgs& args, bool inclusive, bool quartile) {
  std::vector<double> v;
  double k;
  if (!ListAndNumber(args, v, k, result)) return;
  if (quartile) {
    k = std::trunc(k);
    if (k < 0 || k > 4 || (!inclusive && (k == 0 || k == 4))) return MakeErrorResult(result, errOverflow);
    k /= 4;
  }
  // PercentileInc and PercentileExc expect a sorted list.
  std::sort(v.begin(), v.end());
  double x;
  if (!(inclusive ? PercentileInc(v, k, x) : PercentileExc(v, k, x))) return MakeErrorResult(result, errOverflow);
  MakeFloatResult(result, x);
}
void FnPercentileInc(TResult& r, const TArgs& a) { Percentile(r, a, true, false); }
void FnPercentileExc(TResult& r, const TArgs& a) { Percentile(r, a, false, false); }
void FnQuartileInc(TResult& r, const TArgs& a) { Percentile(r, a, true, true); }
void FnQuartileExc(TResult& r, const TArgs& a) { Percentile(r, a, false, true); }

// The rank of x among the values (greatest first, or smallest first with a non-zero order);
// ties share the best rank, or their average.
void Rank(TResult& result, const TArgs& args, bool average) {
  double x;
  std::vector<double> v;
  if (!NumberArg(args[0], x, result)) return;
  // The second argument must be a reference; arrays and plain values are refused, and an error
  // argument passes on its error.
  if (args[1].ResultType != rtCellRange && args[1].ResultType != rtCell)
    return MakeErrorResult(result, args[1].ResultType == rtError ? args[1].ErrorValue : errWrongType);
  if (!Collect(TArgs{args[1]}, v, result)) return;
  bool ascending = false;
  if (!IsAbsent(args, 2)) {
    double o;
    if (!NumberArg(args[2], o, result)) return;
    // Any non-zero order ranks the smallest value first.
    ascending = o != 0;
  }
  // before counts the values ranked ahead of x, and equal counts its ties. For x 5 among 7, 5, 5
  // and 3 in descending order, before is 1 and equal is 2, so RANK.EQ gives 2 and RANK.AVG gives 1
  // + 3 / 2 = 2.5. An x that is not in the list gives errArgError.
  double before = 0, equal = 0;
  for (double y : v) {
    if (y == x) ++equal;
    else if (ascending ? y < x : y > x) ++before;
  }
  if (equal == 0) return MakeErrorResult(result, errArgError);
  MakeFloatResult(result, average ? before + (equal + 1) / 2 : before + 1);
}
void FnRankEq(TResult& r, const TArgs& a) { Rank(r, a, false); }
void FnRankAvg(TResult& r, const TArgs& a) { Rank(r, a, true); }

// The rank of x in the values as a fraction, truncated to `significance` digits.
void PercentRank(TResult& result, const TArgs& args, bool inclusive) {
  std::vector<double> v;
  // digits defaults to 3 and is truncated. Fewer than one digit or an empty list gives
  // errOverflow, and an x outside the smallest and largest values gives errArgError.
  double x, digits = 3;
  if (!ListAndNumber(args, v, x, result)) return;
  if (!IsAbsent(args, 2) && !NumberArg(args[2], digits, result)) return;
  digits = std::trunc(digits);
  if (digits < 1 || v.empty()) return MakeErrorResult(result, errOverflow);
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  if (x < v.front() || x > v.back()) return MakeErrorResult(result, errArgError);
  // Position of x counted from 0, between two neighbours when it is not in the list.
  size_t i = static_cast<size_t>(std::lower_bound(v.begin(), v.end(), x) - v.begin());
  double position = static_cast<double>(i);
  if (v[i] != x) position = static_cast<double>(i - 1) + (x - v[i - 1]) / (v[i] - v[i - 1]);
  double rank;
  // The inclusive rank is position / (n - 1), which gives 1.5 / 2 = 0.75 above; the exclusive rank
  // is (position + 1) / (n + 1), which gives 2.5 / 4 = 0.625. A single value gives an inclusive
  // rank of 1 without dividing by zero.
  if (inclusive) {
    if (n == 1) return MakeFloatResult(result, 1);
    rank = position / static_cast<double>(n - 1);
  } else {
    rank = (position + 1) / static_cast<double>(n + 1);
  }
  double scale = std::pow(10.0, digits);
  // The result is truncated, not rounded. The factor 1 + 1e-14 lifts products that lie a rounding
  // error below a digit boundary, such as 624.9999999999 for 0.625, so they keep their last digit.
  MakeFloatResult(result, std::floor(rank * scale * (1 + 1e-14)) / scale);
}
void FnPercentRankInc(TResult& r, const TArgs& a) { PercentRank(r, a, true); }
void FnPercentRankExc(TResult& r, const TArgs& a) { PercentRank(r, a, false); }

// ---- Moments -------------------------------------------------------------------------------------

// The "A" functions: texts inside references count as 0, booleans as 1 and 0.
TsNumberRules AllValues() {
  // These rules make the A functions count texts inside references as 0 and booleans as 1 or 0
  // instead of skipping them.
  TsNumberRules rules;
  rules.CountTextAsZero = true;
  rules.CountBooleans = true;
  return rules;
}

// Same formula and minimum counts as Variance, but applied to a list that has already been
// collected.
void VarianceOf(TResult& result, const std::vector<double>& v, bool sample, bool root) {
  size_t need = sample ? 2 : 1;
  if (v.size() < need) return MakeErrorResult(result, errDivideByZero);
  double var = SquaredDeviations(v) / static_cast<double>(v.size() - (sample ? 1 : 0));
  MakeFloatResult(result, root ? std::sqrt(var) : var);
}
void VarianceA(TResult& result, const TArgs& args, bool sample, bool root) {
  std::vector<double> v;
  if (CollectNumbers(args, v, result, AllValues())) VarianceOf(result, v, sample, root);
}
void FnStDevA(TResult& r, const TArgs& a) { VarianceA(r, a, true, true); }
void FnStDevPA(TResult& r, const TArgs& a) { VarianceA(r, a, false, true); }
void FnVarA(TResult& r, const TArgs& a) { VarianceA(r, a, true, false); }
void FnVarPA(TResult& r, const TArgs& a) { VarianceA(r, a, false, false); }

void FnAverageA(TResult& result, const TArgs& args) {
  std::vector<double> v;
  if (!CollectNumbers(args, v, result, AllValues())) return;
  // AVERAGEA divides by every counted value, so texts inside references lower the mean as zeros.
  if (v.empty()) return MakeErrorResult(result, errDivideByZero);
  MakeFloatResult(result, Mean(v));
}
void FnMaxA(TResult& result, const TArgs& args) {
  std::vector<double> v;
  // No values give 0, as with MAX and MIN.
  if (CollectNumbers(args, v, result, AllValues()))
    MakeFloatResult(result, v.empty() ? 0 : *std::max_element(v.begin(), v.end()));
}
void FnMinA(TResult& result, const TArgs& args) {
  std::vector<double> v;
  if (CollectNumbers(args, v, result, AllValues()))
    MakeFloatResult(result, v.empty() ? 0 : *std::min_element(v.begin(), v.end()));
}

void FnDevSq(TResult& result, const TArgs& args) {
  std::vector<double> v;
  if (!Collect(args, v, result)) return;
  // No numbers give 0 rather than an error.
  MakeFloatResult(result, v.empty() ? 0 : SquaredDeviations(v));
}

void FnGeoMean(TResult& result, const TArgs& args) {
  std::vector<double> v;
  if (!Collect(args, v, result)) return;
  if (v.empty()) return MakeErrorResult(result, errOverflow);
  // Averages logarithms instead of multiplying the values, so long lists of large values do not
  // overflow: 2 and 8 give exp((ln 2 + ln 8) / 2) = 4. A value of zero or below gives errOverflow.
  double logSum = 0;
  for (double x : v) {
    if (x <= 0) return MakeErrorResult(result, errOverflow);
    logSum += std::log(x);
  }
  MakeFloatResult(result, std::exp(logSum / static_cast<double>(v.size())));
}

void FnHarMean(TResult& result, const TArgs& args) {
  std::vector<double> v;
  if (!Collect(args, v, result)) return;
  if (v.empty()) return MakeErrorResult(result, errOverflow);
  // Computes the reciprocal mean: for 2 and 6, 1/2 + 1/6 = 2/3, and 2 / (2/3) = 3. Values of zero
  // or below give errOverflow.
  double s = 0;
  for (double x : v) {
    if (x <= 0) return MakeErrorResult(result, errOverflow);
    s += 1 / x;
  }
  MakeFloatResult(result, static_cast<double>(v.size()) / s);
}

void FnTrimMean(TResult& result, const TArgs& args) {
  std::vector<double> v;
  double percent;
  if (!ListAndNumber(args, v, percent, result)) return;
  if (percent < 0 || percent >= 1 || v.empty()) return MakeErrorResult(result, errOverflow);
  // cut values are dropped from each end. With 10 values and percent 0.25, floor(1.25) = 1 is
  // dropped at each end and the middle 8 are averaged. Since percent < 1, 2 × cut < n, so at least
  // one value always remains.
  size_t cut = static_cast<size_t>(std::floor(static_cast<double>(v.size()) * percent / 2));
  std::sort(v.begin(), v.end());
  std::vector<double> kept(v.begin() + std::ptrdiff_t(cut), v.end() - std::ptrdiff_t(cut));
  MakeFloatResult(result, Mean(kept));
}

// Skewness (sample or population) and excess kurtosis.
void FnSkew(TResult& result, const TArgs& args) {
  std::vector<double> v;
  if (!Collect(args, v, result)) return;
  double n = static_cast<double>(v.size());
  // Uses the sample standard deviation and the factor n / ((n - 1)(n - 2)). Fewer than three
  // values, or all values equal, give errDivideByZero.
  if (n < 3) return MakeErrorResult(result, errDivideByZero);
  double m = Mean(v), sd = std::sqrt(SquaredDeviations(v) / (n - 1));
  if (sd == 0) return MakeErrorResult(result, errDivideByZero);
  double s = 0;
  for (double x : v) s += std::pow((x - m) / sd, 3);
  MakeFloatResult(result, s * n / ((n - 1) * (n - 2)));
}
void FnSkewP(TResult& result, const TArgs& args) {
  std::vector<double> v;
  if (!Collect(args, v, result)) return;
  double n = static_cast<double>(v.size());
  if (n < 1) return MakeErrorResult(result, errDivideByZero);
  // Population form: deviations are scaled by the population standard deviation and averaged over
  // n.
  double m = Mean(v), sd = std::sqrt(SquaredDeviations(v) / n);
  if (sd == 0) return MakeErrorResult(result, errDivideByZero);
  double s = 0;
  for (double x : v) s += std::pow((x - m) / sd, 3);
  MakeFloatResult(result, s / n);
}
void FnKurt(TResult& result, const TArgs& args) {
  std::vector<double> v;
  if (!Collect(args, v, result)) return;
  double n = static_cast<double>(v.size());
  // Excess kurtosis from standardized fourth powers with the sample correction; it needs four
  // values and a non-zero spread.
  if (n < 4) return MakeErrorResult(result, errDivideByZero);
  double m = Mean(v), sd = std::sqrt(SquaredDeviations(v) / (n - 1));
  if (sd == 0) return MakeErrorResult(result, errDivideByZero);
  double s = 0;
  for (double x : v) s += std::pow((x - m) / sd, 4);
  MakeFloatResult(result, s * n * (n + 1) / ((n - 1) * (n - 2) * (n - 3)) -
                              3 * (n - 1) * (n - 1) / ((n - 2) * (n - 3)));
}

// ---- Two lists: correlation and regression ---------------------------------------------------------

// The pairs of two equally sized ranges where both values are numbers.
bool Pairs(const TResult& a, const TResult& b, std::vector<double>& x, std::vector<double>& y,
           TResult& result) {
  // GridArg gives NaN at positions that do not hold numbers, and a pair is kept only when both
  // positions hold numbers. The two arguments need the same number of values, not the same shape,
  // so a 2×3 and a 3×2 range pair up in row order.
  TsNumberGrid gx, gy;
  if (!GridArg(a, gx, result) || !GridArg(b, gy, result)) return false;
  if (gx.Values.size() != gy.Values.size()) return MakeErrorResult(result, errArgError), false;
  for (size_t i = 0; i < gx.Values.size(); ++i)
    if (!std::isnan(gx.Values[i]) && !std::isnan(gy.Values[i])) {
      x.push_back(gx.Values[i]);
      y.push_back(gy.Values[i]);
    }
  return true;
}

struct TMoments {
  // N is the number of pairs as a double; Sxx, Syy and Sxy are sums of squared and cross
  // deviations from the means.
  double N = 0, Sxx = 0, Syy = 0, Sxy = 0, MeanX = 0, MeanY = 0;
};
TMoments MomentsOf(const std::vector<double>& x, const std::vector<double>& y) {
  TMoments m;
  m.N = static_cast<double>(x.size());
  // With no pairs, all sums and means stay 0, which the callers turn into errDivideByZero.
  if (x.empty()) return m;
  m.MeanX = Mean(x);
  m.MeanY = Mean(y);
  for (size_t i = 0; i < x.size(); ++i) {
    double dx = x[i] - m.MeanX, dy = y[i] - m.MeanY;
    m.Sxx += dx * dx;
    m.Syy += dy * dy;
    m.Sxy += dx * dy;
  }
  return m;
}

enum TPairStat { psCorrel, psCovarP, psCovarS, psSlope, psIntercept, psRsq, psSteyx };

// Arguments (known y, known x) for the regression statistics, (a, b) for the others.
void PairStatistic(TResult& result, const TArgs& args, TPairStat stat) {
  std::vector<double> x, y;
  bool regression = stat == psSlope || stat == psIntercept || stat == psRsq || stat == psSteyx;
  // The regression functions take (known y, known x), so their arguments are swapped to make x
  // always the explanatory list.
  if (!Pairs(regression ? args[1] : args[0], regression ? args[0] : args[1], x, y, result)) return;
  TMoments m = MomentsOf(x, y);
  double v;
  switch (stat) {
    case psCorrel: case psRsq:
      // CORREL is Sxy / sqrt(Sxx × Syy), and RSQ squares it. A constant list on either side would
      // divide by zero, so it gives errDivideByZero.
      if (m.Sxx == 0 || m.Syy == 0) return MakeErrorResult(result, errDivideByZero);
      v = m.Sxy / std::sqrt(m.Sxx * m.Syy);
      if (stat == psRsq) v *= v;
      break;
    case psCovarP:
      if (m.N == 0) return MakeErrorResult(result, errDivideByZero);
      v = m.Sxy / m.N;
      break;
    case psCovarS:
      if (m.N < 2) return MakeErrorResult(result, errDivideByZero);
      v = m.Sxy / (m.N - 1);
      break;
    case psSlope: case psIntercept:
      if (m.Sxx == 0) return MakeErrorResult(result, errDivideByZero);
      // For x 1, 2, 3 and y 2, 4, 6: Sxx is 2 and Sxy is 4, so the slope is 2 and the intercept is
      // 4 - 2 × 2 = 0.
      v = m.Sxy / m.Sxx;
      if (stat == psIntercept) v = m.MeanY - v * m.MeanX;
      break;
    default:
      if (m.N < 3 || m.Sxx == 0) return MakeErrorResult(result, errDivideByZero);
      // Standard error of the estimate: the residual sum Syy - Sxy²/Sxx divided by n - 2. Taking
      // the max with 0 keeps a rounding result just below zero from reaching sqrt.
      v = std::sqrt(std::max(0.0, (m.Syy - m.Sxy * m.Sxy / m.Sxx) / (m.N - 2)));
  }
  MakeFloatResult(result, v);
}
void FnCorrel(TResult& r, const TArgs& a) { PairStatistic(r, a, psCorrel); }
void FnCovarP(TResult& r, const TArgs& a) { PairStatistic(r, a, psCovarP); }
void FnCovarS(TResult& r, const TArgs& a) { PairStatistic(r, a, psCovarS); }
void FnSlope(TResult& r, const TArgs& a) { PairStatistic(r, a, psSlope); }
void FnIntercept(TResult& r, const TArgs& a) { PairStatistic(r, a, psIntercept); }
void FnRsq(TResult& r, const TArgs& a) { PairStatistic(r, a, psRsq); }
void FnSteyx(TResult& r, const TArgs& a) { PairStatistic(r, a, psSteyx); }

// Arguments are (x, known y, known x). The least-squares line through the means is evaluated at x;
// with the data above and x 5, the result is 4 + 2 × (5 - 2) = 10.
void FnForecast(TResult& result, const TArgs& args) {
  double x0;
  std::vector<double> x, y;
  if (!NumberArg(args[0], x0, result) || !Pairs(args[2], args[1], x, y, result)) return;
  TMoments m = MomentsOf(x, y);
  if (m.Sxx == 0) return MakeErrorResult(result, errDivideByZero);
  double slope = m.Sxy / m.Sxx;
  MakeFloatResult(result, m.MeanY + slope * (x0 - m.MeanX));
}

// ---- Tests ---------------------------------------------------------------------------------------

namespace bm = boost::math;
namespace bp = boost::math::policies;
// Errors come back as NaN (which the result turns into #NUM!), never as exceptions.
using TPolicy = bp::policy<bp::domain_error<bp::ignore_error>, bp::pole_error<bp::ignore_error>,
                           bp::overflow_error<bp::ignore_error>, bp::evaluation_error<bp::ignore_error>>;

void FnZTest(TResult& result, const TArgs& args) {
  std::vector<double> v;
  double x;
  if (!ListAndNumber(args, v, x, result)) return;
  double n = static_cast<double>(v.size());
  double sigma;
  // A given sigma must be positive. Without one, the sample standard deviation of the list is
  // used, which needs two values.
  if (!IsAbsent(args, 2)) {
    if (!NumberArg(args[2], sigma, result)) return;
    if (sigma <= 0) return MakeErrorResult(result, errOverflow);
  } else {
    if (n < 2) return MakeErrorResult(result, errDivideByZero);
    sigma = std::sqrt(SquaredDeviations(v) / (n - 1));
  }
  if (n == 0 || sigma == 0) return MakeErrorResult(result, errDivideByZero);
  double z = (Mean(v) - x) / (sigma / std::sqrt(n));
  // One-tailed upper probability 1 - Φ(z), written with erfc. A mean of 5, x 4, sigma 2 and four
  // values give z = 1 / (2 / 2) = 1, and a result of about 0.1587.
  MakeFloatResult(result, 0.5 * std::erfc(z / std::sqrt(2.0)));
}

// Probability that a Student t variable with df degrees of freedom exceeds t; errors come back as
// NaN through TPolicy.
double StudentUpperTail(double t, double df) {
  return bm::cdf(bm::complement(bm::students_t_distribution<double, TPolicy>(df), t));
}

void FnTTest(TResult& result, const TArgs& args) {
  double tails, type;
  if (!NumberArg(args[2], tails, result) || !NumberArg(args[3], type, result)) return;
  tails = std::trunc(tails);
  type = std::trunc(type);
  // tails must truncate to 1 or 2, and type to 1, 2 or 3.
  if ((tails != 1 && tails != 2) || type < 1 || type > 3) return MakeErrorResult(result, errOverflow);
  double t, df;
  // Type 1 is a paired test on the differences at positions where both lists hold numbers. t uses
  // the absolute mean difference, so the upper tail applies whatever the sign.
  if (type == 1) {
    std::vector<double> x, y;
    if (!Pairs(args[0], args[1], x, y, result)) return;
    std::vector<double> d;
    for (size_t i = 0; i < x.size(); ++i) d.push_back(x[i] - y[i]);
    double n = static_cast<double>(d.size());
    if (n < 2) return MakeErrorResult(result, errDivideByZero);
    double sd = std::sqrt(SquaredDeviations(d) / (n - 1));
    if (sd == 0) return MakeErrorResult(result, errDivideByZero);
    t = std::fabs(Mean(d)) / (sd / std::sqrt(n));
    df = n - 1;
  } else {
    std::vector<double> a, b;
    if (!Collect(TArgs{args[0]}, a, result) || !Collect(TArgs{args[1]}, b, result)) return;
    double n1 = static_cast<double>(a.size()), n2 = static_cast<double>(b.size());
    if (n1 < 2 || n2 < 2) return MakeErrorResult(result, errDivideByZero);
    double v1 = SquaredDeviations(a) / (n1 - 1), v2 = SquaredDeviations(b) / (n2 - 1);
    double diff = std::fabs(Mean(a) - Mean(b));
    // Type 2 pools both sample variances with n1 + n2 - 2 degrees of freedom. Type 3 keeps them
    // apart and uses the Welch-Satterthwaite degrees of freedom, which need not be a whole number.
    if (type == 2) {
      df = n1 + n2 - 2;
      double pooled = ((n1 - 1) * v1 + (n2 - 1) * v2) / df;
      double se = std::sqrt(pooled * (1 / n1 + 1 / n2));
      if (se == 0) return MakeErrorResult(result, errDivideByZero);
      t = diff / se;
    } else {
      double q1 = v1 / n1, q2 = v2 / n2;
      if (q1 + q2 == 0) return MakeErrorResult(result, errDivideByZero);
      t = diff / std::sqrt(q1 + q2);
      df = (q1 + q2) * (q1 + q2) / (q1 * q1 / (n1 - 1) + q2 * q2 / (n2 - 1));
    }
  }
  // Two tails double the one-tailed probability.
  MakeFloatResult(result, tails * StudentUpperTail(t, df));
}

void FnFTest(TResult& result, const TArgs& args) {
  std::vector<double> a, b;
  if (!Collect(TArgs{args[0]}, a, result) || !Collect(TArgs{args[1]}, b, result)) return;
  double n1 = static_cast<double>(a.size()), n2 = static_cast<double>(b.size());
  if (n1 < 2 || n2 < 2) return MakeErrorResult(result, errDivideByZero);
  // The ratio of the sample variances is tested against an F distribution with (n1 - 1, n2 - 1)
  // degrees of freedom, and the smaller tail is doubled. Each list needs two values and a non-zero
  // variance.
  double v1 = SquaredDeviations(a) / (n1 - 1), v2 = SquaredDeviations(b) / (n2 - 1);
  if (v1 == 0 || v2 == 0) return MakeErrorResult(result, errDivideByZero);
  bm::fisher_f_distribution<double, TPolicy> f(n1 - 1, n2 - 1);
  double p = bm::cdf(f, v1 / v2);
  MakeFloatResult(result, 2 * std::min(p, 1 - p));
}

void FnChiSqTest(TResult& result, const TArgs& args) {
  TsNumberGrid actual, expected;
  if (!GridArg(args[0], actual, result) || !GridArg(args[1], expected, result)) return;
  // Shapes must match exactly. Positions where either grid has no number are skipped, while an
  // expected value of 0 gives errDivideByZero.
  if (actual.Rows != expected.Rows || actual.Cols != expected.Cols) return MakeErrorResult(result, errArgError);
  double chi = 0;
  for (size_t i = 0; i < actual.Values.size(); ++i) {
    double o = actual.Values[i], e = expected.Values[i];
    if (std::isnan(o) || std::isnan(e)) continue;
    if (e == 0) return MakeErrorResult(result, errDivideByZero);
    chi += (o - e) * (o - e) / e;
  }
  // A table with several rows and columns has (rows - 1)(cols - 1) degrees of freedom; a single
  // row or column has count - 1. A 3×2 table gives 2, 1×5 gives 4, and a single cell gives 0,
  // which is rejected.
  double df = actual.Rows > 1 && actual.Cols > 1 ? double(actual.Rows - 1) * (actual.Cols - 1)
                                                   : double(actual.Rows * actual.Cols) - 1;
  if (df < 1) return MakeErrorResult(result, errArgError);
  MakeFloatResult(result, bm::cdf(bm::complement(bm::chi_squared_distribution<double, TPolicy>(df), chi)));
}

void FnProb(TResult& result, const TArgs& args) {
  std::vector<double> x, p;
  double lo, hi;
  // Values and probabilities are paired as in the regression functions. Without an upper limit, hi
  // equals lo, giving the probability that x is exactly lo.
  if (!Pairs(args[0], args[1], x, p, result) || !NumberArg(args[2], lo, result)) return;
  hi = lo;
  if (!IsAbsent(args, 3) && !NumberArg(args[3], hi, result)) return;
  double total = 0, inside = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    // Each probability must lie in [0, 1], and together they must sum to 1 within 1e-7. Both
    // limits are inclusive.
    if (p[i] < 0 || p[i] > 1) return MakeErrorResult(result, errOverflow);
    total += p[i];
    if (x[i] >= lo && x[i] <= hi) inside += p[i];
  }
  if (std::fabs(total - 1) > 1e-7) return MakeErrorResult(result, errOverflow);
  MakeFloatResult(result, inside);
}

}  // namespace

void RegisterStatisticsFunctions(TsFunctionRegistry& r) {
  // Several names share one implementation, for example CORREL and PEARSON, COVAR and
  // _xlfn.COVARIANCE.P, or MODE and _xlfn.MODE.SNGL. Entries built as TsBuiltinDef(...).Ods(...)
  // carry the name given to Ods as a second name.
  static const TsBuiltinDef kDefs[] = {
      {"AVEDEV", 'F', "F+", 269, FnAveDev},
      {"AVERAGE", 'F', "F+", 5, FnAverage},
      {"AVERAGEIF", 'F', "RVr", -1, FnAverageIf},
      {"AVERAGEIFS", 'F', "R?r+", -1, FnAverageIfs},
      {"COUNT", 'I', "?+", 0, FnCount},
      {"COUNTA", 'I', "?+", 169, FnCountA},
      {"COUNTBLANK", 'I', "R", 347, FnCountBlank},
      {"COUNTIF", 'I', "RV", 346, FnCountIf},
      {"COUNTIFS", 'I', "R?r+", -1, FnCountIfs},
      {"MAX", 'F', "F+", 7, FnMax},
      {"MIN", 'F', "F+", 6, FnMin},
      {"PRODUCT", 'F', "F+", 183, FnProduct},
      {"STDEV", 'F', "F+", 12, FnStDev},
      {"STDEVP", 'F', "F+", 193, FnStDevP},
      {"SUM", 'F', "F+", 4, FnSum},
      {"SUMIF", 'F', "RVr", 345, FnSumIf},
      {"SUMIFS", 'F', "R?r+", -1, FnSumIfs},
      {"SUMSQ", 'F', "F+", 321, FnSumSq},
      {"VAR", 'F', "F+", 46, FnVar},
      {"VARP", 'F', "F+", 194, FnVarP},
      {"AVERAGEA", 'F', "?+", 361, FnAverageA},
      {TsBuiltinDef("_xlfn.CHISQ.TEST", 'F', "RR", 255, FnChiSqTest).Ods("COM.MICROSOFT.CHISQ.TEST")},
      {TsBuiltinDef("CHITEST", 'F', "RR", 306, FnChiSqTest).Ods("LEGACY.CHITEST")},
      {"CORREL", 'F', "RR", 307, FnCorrel},
      {"COVAR", 'F', "RR", 308, FnCovarP},
      {TsBuiltinDef("_xlfn.COVARIANCE.P", 'F', "RR", 255, FnCovarP).Ods("COM.MICROSOFT.COVARIANCE.P")},
      {TsBuiltinDef("_xlfn.COVARIANCE.S", 'F', "RR", 255, FnCovarS).Ods("COM.MICROSOFT.COVARIANCE.S")},
      {"DEVSQ", 'F', "F+", 318, FnDevSq},
      {TsBuiltinDef("_xlfn.F.TEST", 'F', "RR", 255, FnFTest).Ods("COM.MICROSOFT.F.TEST")},
      {"FORECAST", 'F', "FRR", 309, FnForecast},
      {TsBuiltinDef("_xlfn.FORECAST.LINEAR", 'F', "FRR", 255, FnForecast).Ods("COM.MICROSOFT.FORECAST.LINEAR")},
      {"FTEST", 'F', "RR", 310, FnFTest},
      {"GEOMEAN", 'F', "F+", 319, FnGeoMean},
      {"HARMEAN", 'F', "F+", 320, FnHarMean},
      {"INTERCEPT", 'F', "RR", 311, FnIntercept},
      {"KURT", 'F', "F+", 322, FnKurt},
      {"LARGE", 'F', "RF", 325, FnLarge},
      {"MAXA", 'F', "?+", 362, FnMaxA},
      {TsBuiltinDef("_xlfn.MAXIFS", 'F', "RR?+", 255, FnMaxIfs).Ods("COM.MICROSOFT.MAXIFS")},
      {"MEDIAN", 'F', "F+", 227, FnMedian},
      {"MINA", 'F', "?+", 363, FnMinA},
      {TsBuiltinDef("_xlfn.MINIFS", 'F', "RR?+", 255, FnMinIfs).Ods("COM.MICROSOFT.MINIFS")},
      {"MODE", 'F', "F+", 330, FnMode},
      {TsBuiltinDef("_xlfn.MODE.SNGL", 'F', "F+", 255, FnMode).Ods("COM.MICROSOFT.MODE.SNGL")},
      {"PEARSON", 'F', "RR", 312, FnCorrel},
      {"PERCENTILE", 'F', "RF", 328, FnPercentileInc},
      {TsBuiltinDef("_xlfn.PERCENTILE.EXC", 'F', "RF", 255, FnPercentileExc).Ods("COM.MICROSOFT.PERCENTILE.EXC")},
      {TsBuiltinDef("_xlfn.PERCENTILE.INC", 'F', "RF", 255, FnPercentileInc).Ods("COM.MICROSOFT.PERCENTILE.INC")},
      {"PERCENTRANK", 'F', "RFf", 329, FnPercentRankInc},
      {TsBuiltinDef("_xlfn.PERCENTRANK.EXC", 'F', "RFf", 255, FnPercentRankExc).Ods("COM.MICROSOFT.PERCENTRANK.EXC")},
      {TsBuiltinDef("_xlfn.PERCENTRANK.INC", 'F', "RFf", 255, FnPercentRankInc).Ods("COM.MICROSOFT.PERCENTRANK.INC")},
      {"PROB", 'F', "RRFf", 317, FnProb},
      {"QUARTILE", 'F', "RF", 327, FnQuartileInc},
      {TsBuiltinDef("_xlfn.QUARTILE.EXC", 'F', "RF", 255, FnQuartileExc).Ods("COM.MICROSOFT.QUARTILE.EXC")},
      {TsBuiltinDef("_xlfn.QUARTILE.INC", 'F', "RF", 255, FnQuartileInc).Ods("COM.MICROSOFT.QUARTILE.INC")},
      {"RANK", 'F', "FRf", 216, FnRankEq},
      {TsBuiltinDef("_xlfn.RANK.AVG", 'F', "FRf", 255, FnRankAvg).Ods("COM.MICROSOFT.RANK.AVG")},
      {TsBuiltinDef("_xlfn.RANK.EQ", 'F', "FRf", 255, FnRankEq).Ods("COM.MICROSOFT.RANK.EQ")},
      {"RSQ", 'F', "RR", 313, FnRsq},
      {"SKEW", 'F', "F+", 323, FnSkew},
      {TsBuiltinDef("_xlfn.SKEW.P", 'F', "F+", 255, FnSkewP).Ods("SKEWP")},
      {"SLOPE", 'F', "RR", 315, FnSlope},
      {"SMALL", 'F', "RF", 326, FnSmall},
      {TsBuiltinDef("_xlfn.STDEV.P", 'F', "F+", 255, FnStDevP).Ods("COM.MICROSOFT.STDEV.P")},
      {TsBuiltinDef("_xlfn.STDEV.S", 'F', "F+", 255, FnStDev).Ods("COM.MICROSOFT.STDEV.S")},
      {"STDEVA", 'F', "?+", 366, FnStDevA},
      {"STDEVPA", 'F', "?+", 364, FnStDevPA},
      {"STEYX", 'F', "RR", 314, FnSteyx},
      {TsBuiltinDef("_xlfn.T.TEST", 'F', "RRFF", 255, FnTTest).Ods("COM.MICROSOFT.T.TEST")},
      {"TRIMMEAN", 'F', "RF", 331, FnTrimMean},
      {"TTEST", 'F', "RRFF", 316, FnTTest},
      {TsBuiltinDef("_xlfn.VAR.P", 'F', "F+", 255, FnVarP).Ods("COM.MICROSOFT.VAR.P")},
      {TsBuiltinDef("_xlfn.VAR.S", 'F', "F+", 255, FnVar).Ods("COM.MICROSOFT.VAR.S")},
      {"VARA", 'F', "?+", 367, FnVarA},
      {"VARPA", 'F', "?+", 365, FnVarPA},
      {TsBuiltinDef("_xlfn.Z.TEST", 'F', "RFf", 255, FnZTest).Ods("COM.MICROSOFT.Z.TEST")},
      {"ZTEST", 'F', "RFf", 324, FnZTest},
  };
  // All entries of the table are added to the registry under bcStatistics.
  r.Add(bcStatistics, kDefs);
}

}  // namespace cellora
