// Logical functions. IF and IFS evaluate only the argument they return.
#include "formula/builtins/arguments.h"
#include "formula/builtins/builtins.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

// A condition: booleans, numbers (non-zero is true), empty values and the texts TRUE and FALSE;
// other texts give #VALUE!.
bool Condition(const TsExpressionResult& a, bool& cond, TsErrorValue& err) {
  TsExpressionResult v;
  DereferenceCell(a, v);
  switch (v.ResultType) {
    case rtBoolean: cond = v.BoolValue; return true;
    case rtInteger: cond = v.IntValue != 0; return true;
    case rtFloat: cond = v.FloatValue != 0; return true;
    case rtDateTime: cond = v.DateTimeValue != 0; return true;
    case rtEmpty: case rtMissingArg: cond = false; return true;
    case rtError: err = v.ErrorValue; return false;
    case rtString: {
      std::string t = Utf8Upper(v.StrValue);
      if (t == "TRUE" || t == "FALSE") { cond = t == "TRUE"; return true; }
      err = errWrongType;
      return false;
    }
    default: err = errWrongType; return false;
  }
}

void EvaluateBranch(TsLazyArguments& args, int i, TsExpressionResult& result) {
  args.Evaluate(i, result);
  if (result.ResultType == rtMissingArg) MakeFloatResult(result, 0);
}

void FnIf(TsExpressionResult& result, TsLazyArguments& args) {
  TsExpressionResult c;
  args.Evaluate(0, c);
  bool cond = false;
  TsErrorValue err = errOK;
  if (!Condition(c, cond, err)) return MakeErrorResult(result, err);
  int branch = cond ? 1 : 2;
  if (branch < args.Count()) return EvaluateBranch(args, branch, result);
  MakeBooleanResult(result, false);
}

void FnIfs(TsExpressionResult& result, TsLazyArguments& args) {
  int n = args.Count();
  if (n % 2 != 0) return MakeErrorResult(result, errArgError);
  for (int i = 0; i < n; i += 2) {
    TsExpressionResult c;
    args.Evaluate(i, c);
    bool cond = false;
    TsErrorValue err = errOK;
    if (!Condition(c, cond, err)) return MakeErrorResult(result, err);
    if (cond) return EvaluateBranch(args, i + 1, result);
  }
  MakeErrorResult(result, errArgError);
}

// Booleans and numbers of a range; texts and empty cells are skipped, an error ends the walk.
bool FoldRange(const TsExpressionResult& a, bool isAnd, bool& acc, bool& seen, TsErrorValue& err) {
  for (int32_t s = a.CellRange.Sheet1; s <= a.CellRange.Sheet2; ++s) {
    TsWorksheet* sheet = SheetOfIndex(a, s);
    if (!sheet) { err = errIllegalRef; return false; }
    const TsCellRange3d& rg = a.CellRange;
    for (TCell* cell : sheet->Cells.GetRangeEnumerator(rg.Row1, rg.Col1, rg.Row2, rg.Col2)) {
      bool v;
      switch (cell->ContentType) {
        case cctBool: v = cell->BoolValue; break;
        case cctNumber: v = cell->NumberValue != 0; break;
        case cctDateTime: v = cell->DateTimeValue != 0; break;
        case cctError: err = cell->ErrorValue; return false;
        default: continue;
      }
      seen = true;
      acc = isAnd ? (acc && v) : (acc || v);
    }
  }
  return true;
}

// Texts inside references are skipped; only when nothing countable remains is the answer #VALUE!.
void Fold(TsExpressionResult& result, const TsExprParameterArray& args, bool isAnd) {
  bool acc = isAnd, seen = false;
  for (const TsExpressionResult& a : args) {
    TsErrorValue err = errOK;
    if (a.ResultType == rtCellRange) {
      if (!FoldRange(a, isAnd, acc, seen, err)) return MakeErrorResult(result, err);
      continue;
    }
    if (a.ResultType == rtMissingArg) continue;
    if (a.ResultType == rtCell && ResultIsText(a)) continue;
    if (a.ResultType == rtCell && ResultIsEmpty(a)) continue;
    bool cond = false;
    if (!Condition(a, cond, err)) return MakeErrorResult(result, err);
    seen = true;
    acc = isAnd ? (acc && cond) : (acc || cond);
  }
  if (!seen) return MakeErrorResult(result, errWrongType);
  MakeBooleanResult(result, acc);
}

void FnAnd(TsExpressionResult& result, const TsExprParameterArray& args) { Fold(result, args, true); }
void FnOr(TsExpressionResult& result, const TsExprParameterArray& args) { Fold(result, args, false); }

void FnNot(TsExpressionResult& result, const TsExprParameterArray& args) {
  bool cond = false;
  TsErrorValue err = errOK;
  if (!Condition(args[0], cond, err)) return MakeErrorResult(result, err);
  MakeBooleanResult(result, !cond);
}

void FnTrue(TsExpressionResult& result, const TsExprParameterArray&) { MakeBooleanResult(result, true); }
void FnFalse(TsExpressionResult& result, const TsExprParameterArray&) { MakeBooleanResult(result, false); }

}  // namespace

void RegisterLogicalFunctions(TsFunctionRegistry& r) {
  static const TsBuiltinDef kDefs[] = {
      {"AND", 'B', "B+", 36, FnAnd},
      {"FALSE", 'B', "", 35, FnFalse},
      {"IF", 'B', "B?+", 1, nullptr, FnIf},
      {TsBuiltinDef("_xlfn.IFS", 'B', "B?+", 255, nullptr, FnIfs).Ods("COM.MICROSOFT.IFS")},
      {"NOT", 'B', "B", 38, FnNot},
      {"OR", 'B', "B+", 37, FnOr},
      {"TRUE", 'B', "", 34, FnTrue},
  };
  r.Add(bcLogical, kDefs);
}

}  // namespace cellora
