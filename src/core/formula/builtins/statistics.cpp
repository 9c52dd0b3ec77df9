// Statistical functions. References contribute their number and date cells (texts and booleans
// inside references are skipped); an error anywhere propagates. Numbers and booleans written
// directly as arguments count, texts written directly give #VALUE!.
#include <algorithm>
#include <cmath>
#include <vector>

#include "formula/builtins/arguments.h"
#include "formula/builtins/builtins.h"
#include "model/worksheet.h"
#include "numformat/text_parsing.h"

namespace cellora {

namespace {

using TArgs = TsExprParameterArray;
using TResult = TsExpressionResult;

template <class F>
bool ForEachNumber(const TArgs& args, TResult& result, F&& f) {
  for (const TResult& a : args) {
    switch (a.ResultType) {
      case rtCellRange: {
        const TsCellRange3d& rg = a.CellRange;
        for (int32_t s = rg.Sheet1; s <= rg.Sheet2; ++s) {
          TsWorksheet* sheet = SheetOfIndex(a, s);
          if (!sheet) return MakeErrorResult(result, errIllegalRef), false;
          for (TCell* cell : sheet->Cells.GetRangeEnumerator(rg.Row1, rg.Col1, rg.Row2, rg.Col2)) {
            switch (cell->ContentType) {
              case cctNumber: f(cell->NumberValue); break;
              case cctDateTime: f(cell->DateTimeValue); break;
              case cctError: return MakeErrorResult(result, cell->ErrorValue), false;
              default: break;
            }
          }
        }
        break;
      }
      case rtCell: {
        TResult v;
        DereferenceCell(a, v);
        if (v.ResultType == rtFloat) f(v.FloatValue);
        else if (v.ResultType == rtDateTime) f(v.DateTimeValue);
        else if (v.ResultType == rtError) return MakeErrorResult(result, v.ErrorValue), false;
        break;
      }
      case rtMissingArg: case rtEmpty: break;
      case rtString: case rtHyperlink: return MakeErrorResult(result, errWrongType), false;
      default: {
        double x;
        if (!NumberArg(a, x, result)) return false;
        f(x);
      }
    }
  }
  return true;
}

bool Collect(const TArgs& args, std::vector<double>& v, TResult& result) {
  return ForEachNumber(args, result, [&](double x) { v.push_back(x); });
}

double Mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return s / static_cast<double>(v.size());
}

double SquaredDeviations(const std::vector<double>& v) {
  double m = Mean(v), s = 0;
  for (double x : v) s += (x - m) * (x - m);
  return s;
}

void FnSum(TResult& result, const TArgs& args) {
  double s = 0;
  if (ForEachNumber(args, result, [&](double x) { s += x; })) MakeFloatResult(result, s);
}

void FnSumSq(TResult& result, const TArgs& args) {
  double s = 0;
  if (ForEachNumber(args, result, [&](double x) { s += x * x; })) MakeFloatResult(result, s);
}

void FnProduct(TResult& result, const TArgs& args) {
  double p = 1;
  bool any = false;
  if (ForEachNumber(args, result, [&](double x) { p *= x; any = true; })) MakeFloatResult(result, any ? p : 0);
}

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

void FnAverage(TResult& result, const TArgs& args) {
  double s = 0;
  int64_t n = 0;
  if (!ForEachNumber(args, result, [&](double x) { s += x; ++n; })) return;
  if (n == 0) return MakeErrorResult(result, errDivideByZero);
  MakeFloatResult(result, s / static_cast<double>(n));
}

void FnAveDev(TResult& result, const TArgs& args) {
  std::vector<double> v;
  if (!Collect(args, v, result)) return;
  if (v.empty()) return MakeErrorResult(result, errOverflow);
  double m = Mean(v), s = 0;
  for (double x : v) s += std::fabs(x - m);
  MakeFloatResult(result, s / static_cast<double>(v.size()));
}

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
  int64_t n = 0;
  for (const TResult& a : args) {
    if (a.ResultType == rtCellRange) {
      const TsCellRange3d& rg = a.CellRange;
      for (int32_t s = rg.Sheet1; s <= rg.Sheet2; ++s)
        if (TsWorksheet* sheet = SheetOfIndex(a, s))
          for (TCell* cell : sheet->Cells.GetRangeEnumerator(rg.Row1, rg.Col1, rg.Row2, rg.Col2))
            n += cell->ContentType == cctNumber || cell->ContentType == cctDateTime;
      continue;
    }
    TResult v;
    DereferenceCell(a, v);
    double x;
    if (v.ResultType == rtFloat || v.ResultType == rtDateTime || v.ResultType == rtInteger) ++n;
    else if (a.ResultType != rtCell && v.ResultType == rtBoolean) ++n;
    else if (a.ResultType != rtCell && v.ResultType == rtString && TextToFloat(v.StrValue, x)) ++n;
  }
  MakeIntegerResult(result, n);
}

void FnCountA(TResult& result, const TArgs& args) {
  int64_t n = 0;
  for (const TResult& a : args) {
    if (a.ResultType == rtCellRange) {
      const TsCellRange3d& rg = a.CellRange;
      for (int32_t s = rg.Sheet1; s <= rg.Sheet2; ++s)
        if (TsWorksheet* sheet = SheetOfIndex(a, s))
          for (TCell* cell : sheet->Cells.GetRangeEnumerator(rg.Row1, rg.Col1, rg.Row2, rg.Col2))
            n += cell->ContentType != cctEmpty;
      continue;
    }
    if (a.ResultType == rtCell) {
      const TCell* cell = ResultToCell(a);
      n += cell && cell->ContentType != cctEmpty;
      continue;
    }
    n += a.ResultType != rtMissingArg && a.ResultType != rtEmpty;
  }
  MakeIntegerResult(result, n);
}

bool IsBlankCell(const TCell* cell) {
  return !cell || cell->ContentType == cctEmpty ||
         (cell->ContentType == cctUTF8String && cell->UTF8StringValue().empty());
}

void FnCountBlank(TResult& result, const TArgs& args) {
  const TResult& a = args[0];
  if (a.ResultType == rtCell) return MakeIntegerResult(result, IsBlankCell(ResultToCell(a)) ? 1 : 0);
  if (a.ResultType != rtCellRange) return MakeErrorResult(result, errWrongType);
  const TsCellRange3d& rg = a.CellRange;
  int64_t perSheet = (int64_t(rg.Row2) - rg.Row1 + 1) * (int64_t(rg.Col2) - rg.Col1 + 1), n = 0;
  for (int32_t s = rg.Sheet1; s <= rg.Sheet2; ++s) {
    TsWorksheet* sheet = SheetOfIndex(a, s);
    if (!sheet) return MakeErrorResult(result, errIllegalRef);
    n += perSheet;
    for (TCell* cell : sheet->Cells.GetRangeEnumerator(rg.Row1, rg.Col1, rg.Row2, rg.Col2))
      n -= !IsBlankCell(cell);
  }
  MakeIntegerResult(result, n);
}

// ---- Conditional aggregates ------------------------------------------------------------------

enum TCompare { cmpEq, cmpNe, cmpLt, cmpLe, cmpGt, cmpGe };
enum TCriterionKind { ckNumber, ckText, ckEmpty };

struct TCriterion {
  TCompare Op = cmpEq;
  TCriterionKind Kind = ckEmpty;
  double Number = 0;
  std::string Text;
  bool Wild = false;
};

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
  static const std::pair<const char*, TCompare> kOps[] = {
      {"<=", cmpLe}, {">=", cmpGe}, {"<>", cmpNe}, {"<", cmpLt}, {">", cmpGt}, {"=", cmpEq}};
  for (const auto& [text, op] : kOps) {
    std::string_view o(text);
    if (t.substr(0, o.size()) == o) {
      c.Op = op;
      t.remove_prefix(o.size());
      break;
    }
  }
  if (t.empty()) {
    c.Kind = ckEmpty;
    return c.Op == cmpEq || c.Op == cmpNe;
  }
  double x;
  std::string upper = Utf8Upper(t);
  if (TextToFloat(t, x) || TryStrToFloat(t, x, settings) || TextToDateSerial(t, x, settings)) {
    c.Kind = ckNumber;
    c.Number = x;
  } else if (upper == "TRUE" || upper == "FALSE") {
    c.Kind = ckNumber;
    c.Number = upper == "TRUE";
  } else {
    c.Kind = ckText;
    c.Text = std::string(t);
    c.Wild = (c.Op == cmpEq || c.Op == cmpNe) && HasWildcards(t);
  }
  return true;
}

bool ParseCriterion(const TResult& a, TCriterion& c, TResult& result) {
  TResult v;
  DereferenceCell(a, v);
  switch (v.ResultType) {
    case rtError: return MakeErrorResult(result, v.ErrorValue), false;
    case rtEmpty: case rtMissingArg: c.Kind = ckEmpty; return true;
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

bool Matches(const TCriterion& c, const TCell* cell) {
  bool blank = IsBlankCell(cell);
  switch (c.Kind) {
    case ckEmpty: return (c.Op == cmpEq) == blank;
    case ckNumber: {
      double x;
      bool numeric = !blank && (cell->ContentType == cctNumber || cell->ContentType == cctDateTime ||
                                cell->ContentType == cctBool);
      if (!numeric) return c.Op == cmpNe;
      x = cell->ContentType == cctNumber ? cell->NumberValue
          : cell->ContentType == cctDateTime ? cell->DateTimeValue : (cell->BoolValue ? 1.0 : 0.0);
      return CompareBy(c.Op, x < c.Number ? -1 : (x > c.Number ? 1 : 0));
    }
    default: {
      bool text = !blank && cell->ContentType == cctUTF8String;
      if (!text) return c.Op == cmpNe;
      std::string_view s = cell->UTF8StringValue();
      if (c.Op == cmpEq || c.Op == cmpNe) {
        bool eq = c.Wild ? WildcardMatch(c.Text, s) : CompareTextNoCase(c.Text, s) == 0;
        return eq == (c.Op == cmpEq);
      }
      return CompareBy(c.Op, CompareTextNoCase(s, c.Text));
    }
  }
}

// A rectangle on one sheet: a range argument or a single cell.
struct TArea {
  TsWorksheet* Sheet = nullptr;
  uint32_t Row = 0, Col = 0, Rows = 1, Cols = 1;
};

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
  if (!area.Sheet) return MakeErrorResult(result, errIllegalRef), false;
  return true;
}

enum TAggregate { agCount, agSum, agAverage };

// Walks the positions of the criteria areas; only rows up to the last used one are visited, the
// rest (all blank) is counted arithmetically.
void ConditionalAggregate(TResult& result, const TArgs& args, size_t firstPair, size_t pairEnd,
                          int valueIndex, bool resizeValues, TAggregate kind) {
  std::vector<TArea> areas;
  std::vector<TCriterion> criteria;
  for (size_t i = firstPair; i < pairEnd; i += 2) {
    if (i + 1 >= args.size()) return MakeErrorResult(result, errArgError);
    TArea area;
    TCriterion c;
    if (!AreaOf(args[i], area, result) || !ParseCriterion(args[i + 1], c, result)) return;
    if (!areas.empty() && (area.Rows != areas[0].Rows || area.Cols != areas[0].Cols))
      return MakeErrorResult(result, errWrongType);
    areas.push_back(area);
    criteria.push_back(c);
  }
  if (areas.empty()) return MakeErrorResult(result, errArgError);
  TArea values = areas[0];
  if (valueIndex >= 0 && !IsAbsent(args, static_cast<size_t>(valueIndex))) {
    if (!AreaOf(args[static_cast<size_t>(valueIndex)], values, result)) return;
    if (resizeValues) {
      values.Rows = areas[0].Rows;
      values.Cols = areas[0].Cols;
    } else if (values.Rows != areas[0].Rows || values.Cols != areas[0].Cols) {
      return MakeErrorResult(result, errWrongType);
    }
  }
  uint32_t lastRow = 0;
  bool anyCells = false;
  for (const TArea& a : areas)
    if (a.Sheet->GetCellCount() > 0) {
      anyCells = true;
      lastRow = std::max(lastRow, a.Sheet->GetLastOccupiedRowIndex() - std::min(a.Sheet->GetLastOccupiedRowIndex(), a.Row));
    }
  uint32_t visitRows = anyCells ? std::min(areas[0].Rows, lastRow + 1) : 0;
  double sum = 0;
  int64_t count = 0, numericCount = 0;
  for (uint32_t r = 0; r < visitRows; ++r)
    for (uint32_t col = 0; col < areas[0].Cols; ++col) {
      bool all = true;
      for (size_t k = 0; k < areas.size() && all; ++k)
        all = Matches(criteria[k], areas[k].Sheet->FindCell(areas[k].Row + r, areas[k].Col + col));
      if (!all) continue;
      ++count;
      if (kind == agCount) continue;
      const TCell* v = values.Sheet->FindCell(values.Row + r, values.Col + col);
      if (!v) continue;
      if (v->ContentType == cctNumber) sum += v->NumberValue, ++numericCount;
      else if (v->ContentType == cctDateTime) sum += v->DateTimeValue, ++numericCount;
      else if (v->ContentType == cctError) return MakeErrorResult(result, v->ErrorValue);
    }
  if (kind == agCount && visitRows < areas[0].Rows) {
    bool blankMatches = true;
    for (const TCriterion& c : criteria) blankMatches = blankMatches && Matches(c, nullptr);
    if (blankMatches) count += int64_t(areas[0].Rows - visitRows) * areas[0].Cols;
  }
  if (kind == agCount) return MakeIntegerResult(result, count);
  if (kind == agSum) return MakeFloatResult(result, sum);
  if (numericCount == 0) return MakeErrorResult(result, errDivideByZero);
  MakeFloatResult(result, sum / static_cast<double>(numericCount));
}

void FnCountIf(TResult& r, const TArgs& a) { ConditionalAggregate(r, a, 0, a.size(), -1, false, agCount); }
void FnCountIfs(TResult& r, const TArgs& a) { ConditionalAggregate(r, a, 0, a.size(), -1, false, agCount); }
void FnSumIf(TResult& r, const TArgs& a) {
  ConditionalAggregate(r, a, 0, std::min<size_t>(2, a.size()), a.size() > 2 ? 2 : -1, true, agSum);
}
void FnAverageIf(TResult& r, const TArgs& a) {
  ConditionalAggregate(r, a, 0, std::min<size_t>(2, a.size()), a.size() > 2 ? 2 : -1, true, agAverage);
}
void FnSumIfs(TResult& r, const TArgs& a) { ConditionalAggregate(r, a, 1, a.size(), 0, false, agSum); }
void FnAverageIfs(TResult& r, const TArgs& a) {
  ConditionalAggregate(r, a, 1, a.size(), 0, false, agAverage);
}

}  // namespace

void RegisterStatisticsFunctions(TsFunctionRegistry& r) {
  static const TsBuiltinDef kDefs[] = {
      {"AVEDEV", 'F', "F+", 269, FnAveDev},
      {"AVERAGE", 'F', "F+", 5, FnAverage},
      {"AVERAGEIF", 'F', "R?r", -1, FnAverageIf},
      {"AVERAGEIFS", 'F', "R?r+", -1, FnAverageIfs},
      {"COUNT", 'I', "?+", 0, FnCount},
      {"COUNTA", 'I', "?+", 169, FnCountA},
      {"COUNTBLANK", 'I', "R", 347, FnCountBlank},
      {"COUNTIF", 'I', "R?", 346, FnCountIf},
      {"COUNTIFS", 'I', "R?r+", -1, FnCountIfs},
      {"MAX", 'F', "F+", 7, FnMax},
      {"MIN", 'F', "F+", 6, FnMin},
      {"PRODUCT", 'F', "F+", 183, FnProduct},
      {"STDEV", 'F', "F+", 12, FnStDev},
      {"STDEVP", 'F', "F+", 193, FnStDevP},
      {"SUM", 'F', "F+", 4, FnSum},
      {"SUMIF", 'F', "R?r", 345, FnSumIf},
      {"SUMIFS", 'F', "R?r+", -1, FnSumIfs},
      {"SUMSQ", 'F', "F+", 321, FnSumSq},
      {"VAR", 'F', "F+", 46, FnVar},
      {"VARP", 'F', "F+", 194, FnVarP},
  };
  r.Add(bcStatistics, kDefs);
}

}  // namespace cellora
