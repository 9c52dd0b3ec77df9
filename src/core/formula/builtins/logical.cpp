// Logical functions. IF and IFS evaluate only the argument they return.
#include "formula/arrays.h"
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

// A missing argument becomes the number 0, so IF(TRUE,) answers 0 rather than an empty value; IF,
// IFS, IFNA, LET and SWITCH all evaluate their chosen argument through this.
void EvaluateBranch(TsLazyArguments& args, int i, TsExpressionResult& result) {
  args.Evaluate(i, result);
  if (result.ResultType == rtMissingArg) MakeFloatResult(result, 0);
}

// A lazy argument as one value, or as an array when it is one (or a range in array mode).
// An absent argument counts as `absent`.
void EvaluateValue(TsLazyArguments& args, int i, TsExpressionResult& out, bool absent = false) {
  // An index past the last argument is not evaluated. IF(c) over an array gets TRUE for the true
  // branch and FALSE for the false one, so each element mirrors its condition, as the scalar path
  // does.
  if (i >= args.Count()) return MakeBooleanResult(out, absent);
  EvaluateBranch(args, i, out);
  // In array mode ValueOperand can turn a range branch into an array, so both branches can be read
  // element by element.
  ValueOperand(out, args.ArrayMode());
}

// IF over an array of conditions: both branches are evaluated and chosen element by element.
void IfOverArray(TsExpressionResult& result, TsLazyArguments& args, const TsExpressionResult& c) {
  TsExpressionResult t, f;
  t.Worksheet = f.Worksheet = c.Worksheet;
  EvaluateValue(args, 1, t, true);  // IF(c) alone answers c as a boolean
  EvaluateValue(args, 2, f);
  TsErrorValue error = errOK;
  // All three conversions share one error variable; if any array is null the call answers that
  // error and builds nothing.
  TsArrayPtr ca = ToArray(c, error), ta = ToArray(t, error), fa = ToArray(f, error);
  if (!ca || !ta || !fa) return MakeErrorResult(result, error);
  uint32_t rows = 0, cols = 0;
  // rows and cols start at 0 by 0, and BroadcastSize folds each array's size into them to give the
  // output size.
  for (const TsArrayPtr& a : {ca, ta, fa}) BroadcastSize(a->Rows, a->Cols, rows, cols);
  auto out = std::make_shared<TsArrayValue>(rows, cols);
  // A position that an array does not cover reads as errArgError.
  const TsArrayItem missing = TsArrayItem::OfError(errArgError);
  TsExpressionResult v;
  for (uint32_t i = 0; i < rows; ++i) {
    for (uint32_t j = 0; j < cols; ++j) {
      ItemToResult(BroadcastItem(*ca, i, j, missing), v);
      bool cond = false;
      TsErrorValue err = errOK;
      // A bad condition element puts its error at that position only; the other positions are
      // still filled from the branches.
      if (!Condition(v, cond, err)) out->At(i, j) = TsArrayItem::OfError(err);
      else out->At(i, j) = BroadcastItem(cond ? *ta : *fa, i, j, missing);
    }
  }
  MakeArrayResult(result, std::move(out));
}

// IFERROR and IFNA over an array: the alternative replaces the errors element by element.
void ReplaceErrorsInArray(TsExpressionResult& result, TsLazyArguments& args, bool onlyNA) {
  TsExpressionResult alt;
  alt.Worksheet = result.Worksheet;
  EvaluateValue(args, 1, alt);
  TsErrorValue error = errOK;
  // result already holds the evaluated first argument; the alternative is only evaluated here, on
  // the array path.
  TsArrayPtr va = ToArray(result, error), aa = ToArray(alt, error);
  if (!va || !aa) return MakeErrorResult(result, error);
  uint32_t rows = 0, cols = 0;
  BroadcastSize(va->Rows, va->Cols, rows, cols);
  BroadcastSize(aa->Rows, aa->Cols, rows, cols);
  auto out = std::make_shared<TsArrayValue>(rows, cols);
  const TsArrayItem missing = TsArrayItem::OfError(errArgError);
  for (uint32_t i = 0; i < rows; ++i) {
    for (uint32_t j = 0; j < cols; ++j) {
      const TsArrayItem& item = BroadcastItem(*va, i, j, missing);
      // IFNA (onlyNA) replaces only errArgError items, while IFERROR replaces every error item;
      // non-error items are copied unchanged.
      bool replace = item.Type == rtError && (!onlyNA || item.Error == errArgError);
      out->At(i, j) = replace ? BroadcastItem(*aa, i, j, missing) : item;
    }
  }
  MakeArrayResult(result, std::move(out));
}

void FnIf(TsExpressionResult& result, TsLazyArguments& args) {
  TsExpressionResult c;
  c.Worksheet = result.Worksheet;
  args.Evaluate(0, c);
  // A range or union condition is turned into a value first, so in array mode it can take the
  // element-wise path below.
  if (c.ResultType == rtCellRange || c.ResultType == rtUnion) ValueOperand(c, args.ArrayMode());
  if (c.ResultType == rtArray) return IfOverArray(result, args, c);
  bool cond = false;
  TsErrorValue err = errOK;
  // An error condition, or a text other than TRUE or FALSE, answers that error, and neither branch
  // is evaluated.
  if (!Condition(c, cond, err)) return MakeErrorResult(result, err);
  int branch = cond ? 1 : 2;
  // Only the chosen branch is evaluated. IF(FALSE,1) has Count 2, branch 2 is not below 2, so the
  // answer is FALSE. IF(TRUE) has Count 1, so it answers cond && true, which is TRUE.
  if (branch < args.Count()) return EvaluateBranch(args, branch, result);
  MakeBooleanResult(result, cond && args.Count() == 1);
}

void FnIfs(TsExpressionResult& result, TsLazyArguments& args) {
  int n = args.Count();
  // Conditions and values come in pairs, so an odd count answers errArgError before any argument
  // is evaluated.
  if (n % 2 != 0) return MakeErrorResult(result, errArgError);
  for (int i = 0; i < n; i += 2) {
    TsExpressionResult c;
    args.Evaluate(i, c);
    bool cond = false;
    TsErrorValue err = errOK;
    if (!Condition(c, cond, err)) return MakeErrorResult(result, err);
    // The first true condition wins; later conditions and values are never evaluated, and an error
    // in an earlier condition stops the search.
    if (cond) return EvaluateBranch(args, i + 1, result);
  }
  // When no condition holds, the answer is errArgError.
  MakeErrorResult(result, errArgError);
}

// Booleans and numbers of a range; texts and empty cells are skipped, an error ends the walk.
bool FoldRange(const TsExpressionResult& a, bool isAnd, bool& acc, bool& seen, TsErrorValue& err) {
  for (int32_t s = a.CellRange.Sheet1; s <= a.CellRange.Sheet2; ++s) {
    TsWorksheet* sheet = SheetOfIndex(a, s);
    // A sheet index with no worksheet ends the whole fold with errIllegalRef.
    if (!sheet) { err = errIllegalRef; return false; }
    const TsCellRange3d& rg = a.CellRange;
    for (TCell* cell : sheet->Cells.GetRangeEnumerator(rg.Row1, rg.Col1, rg.Row2, rg.Col2)) {
      bool v;
      switch (cell->ContentType) {
        case cctBool: v = cell->BoolValue; break;
        case cctNumber: v = cell->NumberValue != 0; break;
        case cctDateTime: v = CellDateSerial(*cell) != 0; break;
        case cctError: err = cell->ErrorValue; return false;
        // Any other content, such as text or empty, is skipped without setting seen.
        default: continue;
      }
      seen = true;
      // AND starts from true and OR from false, so a single false (true) cell decides the answer.
      acc = isAnd ? (acc && v) : (acc || v);
    }
  }
  return true;
}

enum TFold { fdAnd, fdOr, fdXor };

// Booleans and numbers of a range; texts and empty cells are skipped, an error ends the walk.
bool FoldRangeBy(const TsExpressionResult& a, TFold kind, bool& acc, bool& seen, TsErrorValue& err) {
  // AND and OR reuse FoldRange; XOR repeats the same walk but folds by parity.
  if (kind != fdXor) return FoldRange(a, kind == fdAnd, acc, seen, err);
  for (int32_t s = a.CellRange.Sheet1; s <= a.CellRange.Sheet2; ++s) {
    TsWorksheet* sheet = SheetOfIndex(a, s);
    if (!sheet) { err = errIllegalRef; return false; }
    const TsCellRange3d& rg = a.CellRange;
    for (TCell* cell : sheet->Cells.GetRangeEnumerator(rg.Row1, rg.Col1, rg.Row2, rg.Col2)) {
      bool v;
      switch (cell->ContentType) {
        case cctBool: v = cell->BoolValue; break;
        case cctNumber: v = cell->NumberValue != 0; break;
        case cctDateTime: v = CellDateSerial(*cell) != 0; break;
        case cctError: err = cell->ErrorValue; return false;
        default: continue;
      }
      seen = true;
      // Each true value flips acc, so XOR answers true when the number of true values is odd:
      // TRUE, TRUE, TRUE gives true.
      acc = acc != v;
    }
  }
  return true;
}

// Texts inside references are skipped; only when nothing countable remains is the answer #VALUE!.
void Fold(TsExpressionResult& result, const TsExprParameterArray& args, TFold kind) {
  bool isAnd = kind == fdAnd;
  // acc starts true for AND and false for OR and XOR; seen records whether any countable value
  // appeared.
  bool acc = isAnd, seen = false;
  for (const TsExpressionResult& a : args) {
    TsErrorValue err = errOK;
    if (a.ResultType == rtCellRange) {
      if (!FoldRangeBy(a, kind, acc, seen, err)) return MakeErrorResult(result, err);
      continue;
    }
    if (a.ResultType == rtArray && a.Array) {
      // As the cells of a range: truth values and numbers count, texts are skipped.
      for (const TsArrayItem& item : a.Array->Items) {
        bool v;
        switch (item.Type) {
          case rtBoolean: v = item.Bool; break;
          case rtFloat: v = item.Number != 0; break;
          // An error item ends the fold at once with that error, even after values already
          // counted.
          case rtError: return MakeErrorResult(result, item.Error);
          default: continue;
        }
        seen = true;
        acc = kind == fdXor ? acc != v : isAnd ? (acc && v) : (acc || v);
      }
      continue;
    }
    if (a.ResultType == rtMissingArg) continue;
    // A cell holding text or nothing is skipped. A text passed directly instead reaches Condition,
    // where only TRUE and FALSE are accepted.
    if (a.ResultType == rtCell && ResultIsText(a)) continue;
    if (a.ResultType == rtCell && ResultIsEmpty(a)) continue;
    bool cond = false;
    if (!Condition(a, cond, err)) return MakeErrorResult(result, err);
    seen = true;
    acc = kind == fdXor ? acc != cond : isAnd ? (acc && cond) : (acc || cond);
  }
  // AND(A1), with A1 holding text, counts nothing and so answers errWrongType instead of a truth
  // value.
  if (!seen) return MakeErrorResult(result, errWrongType);
  MakeBooleanResult(result, acc);
}

void FnAnd(TsExpressionResult& result, const TsExprParameterArray& args) { Fold(result, args, fdAnd); }
void FnOr(TsExpressionResult& result, const TsExprParameterArray& args) { Fold(result, args, fdOr); }
void FnXor(TsExpressionResult& result, const TsExprParameterArray& args) { Fold(result, args, fdXor); }

// The value, or the alternative when the value is #N/A.
void FnIfNa(TsExpressionResult& result, TsLazyArguments& args) {
  // The value is evaluated straight into result, so when no replacement happens the answer stays
  // exactly as evaluated, a reference included.
  args.Evaluate(0, result);
  if (result.ResultType == rtCellRange || result.ResultType == rtUnion)
    ValueOperand(result, args.ArrayMode());
  if (result.ResultType == rtArray) return ReplaceErrorsInArray(result, args, true);
  TsExpressionResult v;
  DereferenceCell(result, v);
  // Only errArgError triggers the alternative; any other error passes through unchanged.
  if (v.ResultType == rtError && v.ErrorValue == errArgError) EvaluateBranch(args, 1, result);
}

// Equality as the "=" operator sees it: numbers by value, texts without case, booleans alike.
bool SameValue(const TsExpressionResult& a, const TsExpressionResult& b) {
  TsExpressionResult x, y;
  DereferenceCell(a, x);
  DereferenceCell(b, y);
  auto kind = [](const TsExpressionResult& v) {
    switch (v.ResultType) {
      // Numbers, dates, empty and missing values share kind 0, texts and hyperlinks kind 1,
      // booleans kind 2, and everything else kind 3.
      case rtInteger: case rtFloat: case rtDateTime: case rtEmpty: case rtMissingArg: return 0;
      case rtString: case rtHyperlink: return 1;
      case rtBoolean: return 2;
      default: return 3;
    }
  };
  int kx = kind(x), ky = kind(y);
  bool emptyX = x.ResultType == rtEmpty || x.ResultType == rtMissingArg;
  bool emptyY = y.ResultType == rtEmpty || y.ResultType == rtMissingArg;
  // An empty value equals a text only when that text is the empty string.
  if (emptyX && ky == 1) return ResultToString(y).empty();
  if (emptyY && kx == 1) return ResultToString(x).empty();
  // Values of different kinds are never equal, and kind 3 values (errors among them) never equal
  // anything, not even each other.
  if (kx != ky || kx == 3) return false;
  if (kx == 1) return CompareTextNoCase(ResultToString(x), ResultToString(y)) == 0;
  if (kx == 2) return x.BoolValue == y.BoolValue;
  return ResultToFloat(x) == ResultToFloat(y);
}

// LET (name1, value1, ..., calculation): each value is evaluated once, in order, and may use the
// names before it; the calculation sees them all.
void FnLet(TsExpressionResult& result, TsLazyArguments& args) {
  int n = args.Count();
  // LET needs at least one name and value pair plus the calculation, so the count must be odd and
  // at least 3: LET(x,1,x) has n = 3.
  if (n < 3 || n % 2 == 0) return MakeErrorResult(result, errWrongType);
  for (int i = 0; i + 1 < n; i += 2) {
    std::string name = args.NameAt(i);
    // An argument in a name position that does not give a name answers errWrongType.
    if (name.empty()) return MakeErrorResult(result, errWrongType);
    TsExpressionResult value;
    args.Evaluate(i + 1, value);
    if (value.ResultType == rtMissingArg) MakeFloatResult(value, 0);
    // Each name is bound before the next value is evaluated; that order is what lets later values
    // use earlier names.
    args.BindName(name, value);
  }
  EvaluateBranch(args, n - 1, result);
}

// SWITCH (value, match1, result1, ..., [default]): evaluates only what it needs.
void FnSwitch(TsExpressionResult& result, TsLazyArguments& args) {
  TsExpressionResult value;
  args.Evaluate(0, value);
  TsExpressionResult v;
  DereferenceCell(value, v);
  if (v.ResultType == rtError) return MakeErrorResult(result, v.ErrorValue);
  int n = args.Count();
  // pairsEnd ends the match and result pairs. With n = 4, (3)/2*2 = 2, so pairsEnd = 3 and
  // argument 3 is the default. With n = 5, pairsEnd = 5 and there is no default. With n = 2,
  // pairsEnd = 1, so SWITCH(v,x) answers x.
  int pairsEnd = 1 + (n - 1) / 2 * 2;
  for (int i = 1; i + 1 < n && i < pairsEnd; i += 2) {
    TsExpressionResult candidate;
    args.Evaluate(i, candidate);
    TsExpressionResult c;
    DereferenceCell(candidate, c);
    // An error among the candidates stops the search, even when a later candidate would match.
    if (c.ResultType == rtError) return MakeErrorResult(result, c.ErrorValue);
    if (SameValue(v, c)) return EvaluateBranch(args, i + 1, result);
  }
  // A default exists only when the count is even; it is evaluated only after every candidate has
  // failed.
  if (pairsEnd < n) return EvaluateBranch(args, n - 1, result);
  MakeErrorResult(result, errArgError);
}

void FnNot(TsExpressionResult& result, const TsExprParameterArray& args) {
  bool cond = false;
  TsErrorValue err = errOK;
  // NOT uses the same condition rules as IF, so NOT("true") answers FALSE and other texts answer
  // errWrongType.
  if (!Condition(args[0], cond, err)) return MakeErrorResult(result, err);
  MakeBooleanResult(result, !cond);
}

void FnTrue(TsExpressionResult& result, const TsExprParameterArray&) { MakeBooleanResult(result, true); }
void FnFalse(TsExpressionResult& result, const TsExprParameterArray&) { MakeBooleanResult(result, false); }

}  // namespace

// Replaces every error item, not only errArgError. result must already hold the evaluated first
// argument, since ReplaceErrorsInArray converts it to an array.
void IfErrorOverArray(TsExpressionResult& result, TsLazyArguments& args) {
  ReplaceErrorsInArray(result, args, false);
}

void RegisterLogicalFunctions(TsFunctionRegistry& r) {
  // Entries with a function in the fifth field get evaluated arguments; entries with nullptr there
  // and a function in the sixth get TsLazyArguments, as IF, IFS, LET, IFNA and SWITCH need.
  static const TsBuiltinDef kDefs[] = {
      {"AND", 'B', "B+", 36, FnAnd},
      {"FALSE", 'B', "", 35, FnFalse},
      {"IF", 'B', "Baa", 1, nullptr, FnIf},
      {TsBuiltinDef("_xlfn.IFS", 'B', "B?+", 255, nullptr, FnIfs).Ods("COM.MICROSOFT.IFS")},
      {"NOT", 'B', "B", 38, FnNot},
      {"OR", 'B', "B+", 37, FnOr},
      {"TRUE", 'B', "", 34, FnTrue},
      {TsBuiltinDef("_xlfn.LET", '?', "???+", 255, nullptr, FnLet).Ods("COM.MICROSOFT.LET")},
      {TsBuiltinDef("_xlfn.IFNA", '?', "?S", 255, nullptr, FnIfNa).Ods("IFNA")},
      {TsBuiltinDef("_xlfn.SWITCH", '?', "???+", 255, nullptr, FnSwitch).Ods("COM.MICROSOFT.SWITCH")},
      {TsBuiltinDef("_xlfn.XOR", 'B', "B+", 255, FnXor).Ods("XOR")},
  };
  r.Add(bcLogical, kDefs);
}

}  // namespace cellora
