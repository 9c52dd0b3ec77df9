// Information functions. IFERROR evaluates its alternative only when it is needed.
#include "formula/builtins/arguments.h"
#include "formula/builtins/builtins.h"
#include "model/cells.h"

namespace cellora {

namespace {

using TArgs = TsExprParameterArray;
using TResult = TsExpressionResult;

// The argument as a plain value (references read), a range as itself.
TResult ValueOf(const TResult& a) {
  TResult v;
  DereferenceCell(a, v);
  return v;
}

bool IsErrorValue(const TResult& a) { return ValueOf(a).ResultType == rtError; }

void FnIsError(TResult& result, const TArgs& args) { MakeBooleanResult(result, IsErrorValue(args[0])); }

void FnIsErr(TResult& result, const TArgs& args) {
  TResult v = ValueOf(args[0]);
  MakeBooleanResult(result, v.ResultType == rtError && v.ErrorValue != errArgError);
}

void FnIsNa(TResult& result, const TArgs& args) {
  TResult v = ValueOf(args[0]);
  MakeBooleanResult(result, v.ResultType == rtError && v.ErrorValue == errArgError);
}

void FnIsBlank(TResult& result, const TArgs& args) {
  const TResult& a = args[0];
  bool blank = a.ResultType == rtEmpty;
  if (a.ResultType == rtCell) {
    const TCell* cell = ResultToCell(a);
    blank = !cell || cell->ContentType == cctEmpty;
  }
  MakeBooleanResult(result, blank);
}

void FnIsLogical(TResult& result, const TArgs& args) {
  MakeBooleanResult(result, ValueOf(args[0]).ResultType == rtBoolean);
}

void FnIsNumber(TResult& result, const TArgs& args) {
  TsResultType t = ValueOf(args[0]).ResultType;
  MakeBooleanResult(result, t == rtInteger || t == rtFloat || t == rtDateTime);
}

void FnIsText(TResult& result, const TArgs& args) {
  TsResultType t = ValueOf(args[0]).ResultType;
  MakeBooleanResult(result, t == rtString || t == rtHyperlink);
}

void FnIsNonText(TResult& result, const TArgs& args) {
  TsResultType t = ValueOf(args[0]).ResultType;
  MakeBooleanResult(result, !(t == rtString || t == rtHyperlink));
}

void FnIsRef(TResult& result, const TArgs& args) {
  MakeBooleanResult(result, args[0].ResultType == rtCell || args[0].ResultType == rtCellRange);
}

// 1 for #NULL! ... 7 for #N/A; #N/A for anything that is not an error.
void FnErrorType(TResult& result, const TArgs& args) {
  TResult v = ValueOf(args[0]);
  if (v.ResultType != rtError || v.ErrorValue == errOK || v.ErrorValue > errArgError)
    return MakeErrorResult(result, errArgError);
  MakeIntegerResult(result, static_cast<int64_t>(v.ErrorValue));
}

void FnNa(TResult& result, const TArgs&) { MakeErrorResult(result, errArgError); }

void FnIfError(TResult& result, TsLazyArguments& args) {
  args.Evaluate(0, result);
  if (IsErrorValue(result) && args.Count() > 1) {
    args.Evaluate(1, result);
    if (result.ResultType == rtMissingArg) MakeFloatResult(result, 0);
  }
}

}  // namespace

void RegisterInfoFunctions(TsFunctionRegistry& r) {
  static const TsBuiltinDef kDefs[] = {
      {"ERROR.TYPE", 'I', "?", 261, FnErrorType},
      {"ISBLANK", 'B', "?", 129, FnIsBlank},
      {"ISERR", 'B', "?", 126, FnIsErr},
      {"ISERROR", 'B', "?", 3, FnIsError},
      {"ISLOGICAL", 'B', "?", 198, FnIsLogical},
      {"ISNA", 'B', "?", 2, FnIsNa},
      {"ISNONTEXT", 'B', "?", 190, FnIsNonText},
      {"ISNUMBER", 'B', "?", 128, FnIsNumber},
      {"ISREF", 'B', "?", 105, FnIsRef},
      {"ISTEXT", 'B', "?", 127, FnIsText},
      {"IFERROR", '?', "?S", 255, nullptr, FnIfError},
      // Not in the legacy catalogue; kept for formulas that produce #N/A on purpose.
      {"NA", '?', "", 10, FnNa},
  };
  r.Add(bcInfo, kDefs);
}

}  // namespace cellora
