/*
 * Evaluates and prints the node tree of a parsed formula. Each node's GetNodeValue fills a
 * TsExpressionResult. Reference nodes first make sure the formulas they point at are calculated,
 * then return cell or range results. Operators read their operands into TsOperand values, convert
 * them, and apply their operation element by element when an operand is an array. Function calls
 * evaluate arguments into reusable thread-local buffers, reduce ranges and arrays at single-value
 * parameters, and dispatch to the function's handler. The parser's ArrayMode is shared state that
 * argument evaluation switches and restores. AsString rebuilds formula text in the parser's
 * dialect, with relative references moved by the parser's row and column shift.
 */
#include "formula/nodes.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/exceptions.h"
#include "base/messages.h"
#include "formula/arrays.h"
#include "formula/builtins/arguments.h"
#include "formula/calculation.h"
#include "formula/name_formulas.h"
#include "formula/parser.h"
#include "model/defined_names.h"
#include "model/text_compare.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

// The table follows the enum order from rtEmpty to rtAny; any larger value prints as "rtAny".
const char* ResultTypeName(TsResultType t) {
  static constexpr const char* kNames[] = {
      "rtEmpty", "rtBoolean", "rtInteger", "rtFloat", "rtDateTime", "rtString",
      "rtCell", "rtCellRange", "rtHyperlink", "rtError", "rtMissingArg", "rtAny"};
  return t <= rtAny ? kNames[t] : "rtAny";
}

namespace {

// --- Operands: a value with references read -------------------------------------------------

enum TsOperandKind : uint8_t { okEmpty, okNumber, okText, okBool, okError };

// One plain value taken from a result or a referenced cell. Only the fields of its Kind are set.
// Text is a view into that result or cell, so an operand must not outlive it.
struct TsOperand {
  TsOperandKind Kind = okEmpty;
  double Number = 0;
  bool Bool = false;
  bool IsDate = false;
  TsErrorValue Error = errOK;
  std::string_view Text;
  const TCell* Cell = nullptr;  // for date texts
};

// A cell reference is read through ResultToCell, and a missing cell counts as empty. Dates become
// serial numbers marked IsDate. A hyperlink yields only the part after kHyperlinkSeparator, or the
// whole string when there is none. A range left unreduced here gives errWrongType.
void ReadOperand(const TsExpressionResult& r, TsOperand& op) {
  switch (r.ResultType) {
    case rtCell: {
      const TCell* cell = ResultToCell(r);
      op.Cell = cell;
      if (!cell) { op.Kind = okEmpty; return; }
      switch (cell->ContentType) {
        case cctNumber: op.Kind = okNumber; op.Number = cell->NumberValue; return;
        case cctDateTime: op.Kind = okNumber; op.Number = CellDateSerial(*cell); op.IsDate = true; return;
        case cctUTF8String: op.Kind = okText; op.Text = cell->UTF8StringValue(); return;
        case cctBool: op.Kind = okBool; op.Bool = cell->BoolValue; return;
        case cctError: op.Kind = okError; op.Error = cell->ErrorValue; return;
        default: op.Kind = okEmpty; return;
      }
    }
    case rtBoolean: op.Kind = okBool; op.Bool = r.BoolValue; return;
    case rtInteger: op.Kind = okNumber; op.Number = static_cast<double>(r.IntValue); return;
    case rtFloat: op.Kind = okNumber; op.Number = r.FloatValue; return;
    case rtDateTime: op.Kind = okNumber; op.Number = r.DateTimeValue; return;
    case rtString: op.Kind = okText; op.Text = r.StrValue; return;
    case rtHyperlink: {
      op.Kind = okText;
      std::string_view s = r.StrValue;
      size_t p = s.find(kHyperlinkSeparator);
      op.Text = p == std::string_view::npos ? s : s.substr(p + kHyperlinkSeparator.size());
      return;
    }
    case rtError: op.Kind = okError; op.Error = r.ErrorValue; return;
    case rtCellRange: op.Kind = okError; op.Error = errWrongType; return;
    default: op.Kind = okEmpty; return;
  }
}

// The number an operand stands for in arithmetic; false with the error to give.
bool OperandNumber(const TsOperand& op, double& x, TsErrorValue& err) {
  // Empty counts as 0 and booleans as 1 or 0. Text must parse: "12" gives 12, while "abc" gives
  // errWrongType. Error operands pass their own error through.
  switch (op.Kind) {
    case okEmpty: x = 0; return true;
    case okNumber: x = op.Number; return true;
    case okBool: x = op.Bool ? 1 : 0; return true;
    case okText:
      if (TextToFloat(op.Text, x)) return true;
      err = errWrongType;
      return false;
    default: err = op.Error; return false;
  }
}

// The tolerance is relative to the larger magnitude. For 0.1+0.2 against 0.3 the difference is
// about 5.6e-17, below 0.3 × 3.55e-15 ≈ 1.07e-15, so they count as equal. Comparing 0 with 1e-300
// fails, because the tolerance scales down with the values.
bool ApproxEqual(double a, double b) {
  if (a == b) return true;
  double d = std::fabs(a - b);
  return d < std::max(std::fabs(a), std::fabs(b)) * 3.5527136788005009e-15;  // 2^-48
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

int CompareTextIgnoringCase(std::string_view a, std::string_view b) {
  // When both texts are ASCII, only A-Z are lowered byte by byte and a shared prefix puts the
  // shorter text first, so "AB" < "abc". Any non-ASCII text falls back to comparing both FoldCase
  // results.
  if (IsAscii(a) && IsAscii(b)) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      int x = a[i] >= 'A' && a[i] <= 'Z' ? a[i] + 32 : a[i];
      int y = b[i] >= 'A' && b[i] <= 'Z' ? b[i] + 32 : b[i];
      if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }
  int c = FoldCase(a).compare(FoldCase(b));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Numbers rank 0, texts 1, and everything else (booleans here) 2. Errors never reach Compare,
// because callers return them first.
int Rank(TsOperandKind k) { return k == okNumber ? 0 : (k == okText ? 1 : 2); }

// An empty operand turns into zero, FALSE or "" of the other side's kind. So an empty cell equals
// 0, FALSE and "".
void EmptyAs(TsOperandKind kind, TsOperand& op) {
  op.Kind = kind;
  op.Number = 0;
  op.Bool = false;
  op.Text = {};
}

// Numbers sort before texts before booleans; an empty operand takes the other one's type.
int Compare(TsOperand l, TsOperand r) {
  if (l.Kind == okEmpty && r.Kind == okEmpty) return 0;
  if (l.Kind == okEmpty) EmptyAs(r.Kind, l);
  if (r.Kind == okEmpty) EmptyAs(l.Kind, r);
  // Different kinds are never equal: 1 = "1" is false, and 1 < "1" because numbers rank first.
  if (l.Kind != r.Kind) return Rank(l.Kind) < Rank(r.Kind) ? -1 : 1;
  switch (l.Kind) {
    case okNumber: return ApproxEqual(l.Number, r.Number) ? 0 : (l.Number < r.Number ? -1 : 1);
    case okText: return CompareTextIgnoringCase(l.Text, r.Text);
    default: return l.Bool == r.Bool ? 0 : (l.Bool ? 1 : -1);
  }
}

// A date read from a cell is printed as that cell's sheet shows it. Other numbers use the general
// format. Empty operands, and error operands (which callers handle earlier), add nothing.
void AppendOperandText(const TsOperand& op, std::string& out) {
  switch (op.Kind) {
    case okNumber:
      if (op.IsDate && op.Cell && op.Cell->Worksheet) out += op.Cell->Worksheet->ReadAsText(op.Cell);
      else out += FloatToGeneralText(op.Number);
      break;
    case okText: out += op.Text; break;
    case okBool: out += op.Bool ? "TRUE" : "FALSE"; break;
    default: break;
  }
}

// Only relative coordinates move. A result below 0 or at or beyond UNASSIGNED_ROW_COL_INDEX clears
// ok and returns the value unmoved; for example, row 2 shifted by -5 gives -3, so ok is cleared.
// Callers then print or return an illegal reference.
uint32_t Shifted(uint32_t value, bool relative, int64_t shift, bool& ok) {
  if (!relative || shift == 0) return value;
  int64_t v = int64_t(value) + shift;
  if (v < 0 || v >= int64_t(UNASSIGNED_ROW_COL_INDEX)) {
    ok = false;
    return value;
  }
  return static_cast<uint32_t>(v);
}

// A name that QuoteSheetName had to quote gets a leading '$' before its opening quote. Unquoted
// names are left as they are.
std::string OdsSheetName(std::string_view name) {
  std::string q = QuoteSheetName(name);
  if (!q.empty() && q.front() == '\'') q.insert(q.begin(), '$');
  return q;
}

// Gives "" when there is no workbook or no sheet at that index. Callers print errIllegalRef then.
std::string SheetNameAt(const TsWorksheet* own, int32_t index) {
  TsWorkbook* book = own ? own->Workbook() : nullptr;
  TsWorksheet* s = book ? book->GetWorksheetByIndex(index) : nullptr;
  return s ? s->Name() : std::string();
}

}  // namespace

// --- TsExprNode -----------------------------------------------------------------------------

bool TsExprNode::HasError() {
  // The whole subtree is evaluated, including referenced formulas, just to learn whether the
  // result is an error.
  TsExpressionResult r;
  GetNodeValue(r);
  return r.ResultType == rtError;
}

// --- Unary ----------------------------------------------------------------------------------

TsUnaryOperationExprNode::TsUnaryOperationExprNode(TsExpressionParser* parser,
                                                   TsExprNodePtr operand)
    : TsExprNode(parser), operand_(std::move(operand)) {
  if (operand_) Depth = operand_->Depth + 1;
}

void TsUnaryOperationExprNode::Check() {
  // A unary node without an operand is rejected when the tree is checked, before it can be
  // evaluated.
  if (!operand_) throw EExprParser(fmt::sprintf(msg::kNoOperand, ClassName()));
  operand_->Check();
}

// The unary node itself is not passed to the visitor; only its operand subtree is. With no operand
// the result is false.
bool TsUnaryOperationExprNode::IterateNodes(const TsExprNodeVisitor& visit) {
  return operand_ && operand_->IterateNodes(visit);
}

namespace {
// Leading spaces are dropped so the sign sits next to its operand: "  5" gives "5", and all blanks
// give "".
std::string WithoutLeadingBlanks(std::string s) {
  size_t i = s.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : s.substr(i);
}
}  // namespace

void TsUnaryValueExprNode::GetNodeValue(TsExpressionResult& result) {
  operand_->GetNodeValue(result);
  // A range or union is first reduced to one value, or to an array in array mode, by ValueOperand.
  if (result.ResultType == rtCellRange || result.ResultType == rtUnion)
    ValueOperand(result, Parser->ArrayMode);
  if (result.ResultType != rtArray) {
    // A copy: Apply reads the operand while it writes the result.
    if (result.ResultType == rtFloat || result.ResultType == rtInteger ||
        result.ResultType == rtBoolean || result.ResultType == rtError) {
      // These types carry no string or array, so a cheap copy keeps the operand readable while
      // Apply overwrites result.
      TsExpressionResult operand = result;
      return Apply(operand, result);
    }
    // Other types are moved rather than copied, so their strings are not duplicated. The worksheet
    // is set back on result because a cell operand must still resolve against it.
    TsExpressionResult operand = std::move(result);
    result.Worksheet = operand.Worksheet;
    return Apply(operand, result);
  }
  TsExpressionResult operand = std::move(result);
  // Each array element goes through Apply on its own, giving an array of the same shape.
  ElementWise(operand, result, [this](const TsExpressionResult& a, TsExpressionResult& out) {
    Apply(a, out);
  });
}

void TsUPlusExprNode::Apply(const TsExpressionResult& operand, TsExpressionResult& result) const {
  // Plus only dereferences: a cell gives its value unchanged, and text stays text.
  DereferenceCell(operand, result);
  switch (result.ResultType) {
    case rtEmpty: case rtMissingArg: MakeFloatResult(result, 0); break;
    case rtCellRange: MakeErrorResult(result, errWrongType); break;
    default: break;
  }
}

std::string TsUPlusExprNode::AsString() const {
  return "+" + WithoutLeadingBlanks(operand_->AsString());
}

void TsUMinusExprNode::Apply(const TsExpressionResult& operand, TsExpressionResult& result) const {
  // Integers stay integers, except INT64_MIN, whose negation does not fit in int64_t and so goes
  // the float way.
  if (operand.ResultType == rtInteger && operand.IntValue != std::numeric_limits<int64_t>::min())
    return MakeIntegerResult(result, -operand.IntValue);
  TsOperand op;
  ReadOperand(operand, op);
  double x;
  TsErrorValue err = errOK;
  // Non-integers go through OperandNumber: -"3" gives -3.0, -TRUE gives -1.0, and an empty operand
  // gives -0.0.
  if (!OperandNumber(op, x, err)) MakeErrorResult(result, err);
  else MakeFloatResult(result, -x);
}

std::string TsUMinusExprNode::AsString() const {
  return "-" + WithoutLeadingBlanks(operand_->AsString());
}

void TsPercentExprNode::Apply(const TsExpressionResult& operand, TsExpressionResult& result) const {
  TsOperand op;
  ReadOperand(operand, op);
  double x;
  TsErrorValue err = errOK;
  // 50% gives 0.5. Text, booleans and empty operands convert as in arithmetic.
  if (!OperandNumber(op, x, err)) MakeErrorResult(result, err);
  else MakeFloatResult(result, x * 0.01);
}

std::string TsPercentExprNode::AsString() const { return operand_->AsString() + "%"; }

void TsPercentExprNode::Check() {
  TsUnaryOperationExprNode::Check();
  TsResultType t = operand_->NodeType();
  // Only node types that can yield a number, or whose type is known only at run time, may take
  // "%". A string or boolean constant is rejected while the tree is checked.
  if (t != rtEmpty && t != rtInteger && t != rtFloat && t != rtCell && t != rtError && t != rtAny &&
      t != rtCellRange && t != rtArray)
    throw EExprParser(fmt::sprintf(msg::kCannotPercent, ResultTypeName(t), operand_->AsString()));
}

std::string TsParenthesisExprNode::AsString() const { return "(" + operand_->AsString() + ")"; }

// --- Binary ---------------------------------------------------------------------------------

TsBinaryOperationExprNode::TsBinaryOperationExprNode(TsExpressionParser* parser,
                                                     TsExprNodePtr left, TsExprNodePtr right)
    : TsExprNode(parser), left_(std::move(left)), right_(std::move(right)) {
  // Both operands must be non-null; they are dereferenced here.
  Depth = std::max(left_->Depth, right_->Depth) + 1;
}

bool TsBinaryOperationExprNode::HasError() { return left_->HasError() || right_->HasError(); }

void TsBinaryOperationExprNode::Check() {
  left_->Check();
  right_->Check();
}

// Both sides are always visited. With the calls inlined in a single ||, the right side would be
// skipped once the left one reported a change.
bool TsBinaryOperationExprNode::IterateNodes(const TsExprNodeVisitor& visit) {
  bool a = left_->IterateNodes(visit);
  bool b = right_->IterateNodes(visit);
  return a || b;
}

std::string TsBinaryOperationExprNode::AsString() const {
  return left_->AsString() + OperatorText() + right_->AsString();
}

void TsBinaryOperationExprNode::GetNodeValue(TsExpressionResult& result) {
  TsExpressionResult l, r;
  // Both operands see the caller's worksheet. The left side is evaluated before the right.
  l.Worksheet = r.Worksheet = result.Worksheet;
  left_->GetNodeValue(l);
  right_->GetNodeValue(r);
  Combine(l, r, result);
}

void TsBinaryOperationExprNode::Combine(TsExpressionResult& l, TsExpressionResult& r,
                                        TsExpressionResult& result) const {
  const bool arrayMode = Parser->ArrayMode;
  // Ranges and unions become single values, or arrays in array mode. If either side is then an
  // array, ElementWise pairs the elements up.
  if (l.ResultType == rtCellRange || l.ResultType == rtUnion) ValueOperand(l, arrayMode);
  if (r.ResultType == rtCellRange || r.ResultType == rtUnion) ValueOperand(r, arrayMode);
  if (l.ResultType != rtArray && r.ResultType != rtArray) return Apply(l, r, result);
  ElementWise(l, r, result,
              [this](const TsExpressionResult& a, const TsExpressionResult& b,
                     TsExpressionResult& out) { Apply(a, b, out); });
}

// An error operand gives its own error, the left one first.
void TsBooleanResultExprNode::Apply(const TsExpressionResult& l, const TsExpressionResult& r,
                                    TsExpressionResult& result) const {
  TsOperand a, b;
  ReadOperand(l, a);
  ReadOperand(r, b);
  if (a.Kind == okError) return MakeErrorResult(result, a.Error);
  if (b.Kind == okError) return MakeErrorResult(result, b.Error);
  // Compare supplies the ordering for every comparison operator: "a" = "A" is TRUE, 1 = "1" is
  // FALSE, and an empty cell = 0 is TRUE.
  MakeBooleanResult(result, FromComparison(Compare(a, b)));
}

void TsConcatExprNode::Apply(const TsExpressionResult& l, const TsExpressionResult& r,
                             TsExpressionResult& result) const {
  TsOperand a, b;
  ReadOperand(l, a);
  ReadOperand(r, b);
  if (a.Kind == okError) return MakeErrorResult(result, a.Error);
  if (b.Kind == okError) return MakeErrorResult(result, b.Error);
  std::string s;
  AppendOperandText(a, s);
  AppendOperandText(b, s);
  // 1&TRUE gives "1TRUE". A joined text over ExceedsTextLimit gives errWrongType rather than a
  // long string.
  if (ExceedsTextLimit(s)) return MakeErrorResult(result, errWrongType);
  MakeStringResult(result, std::move(s));
}

void TsMathOperationExprNode::GetNodeValue(TsExpressionResult& result) {
  TsExpressionResult l, r;
  left_->GetNodeValue(l);
  right_->GetNodeValue(r);
  // Fast path for plain numbers, the common case.
  if ((l.ResultType == rtFloat || l.ResultType == rtInteger) &&
      (r.ResultType == rtFloat || r.ResultType == rtInteger)) {
    double x = l.ResultType == rtFloat ? l.FloatValue : static_cast<double>(l.IntValue);
    double y = r.ResultType == rtFloat ? r.FloatValue : static_cast<double>(r.IntValue);
    return Compute(x, y, result);
  }
  l.Worksheet = r.Worksheet = result.Worksheet;
  Combine(l, r, result);
}

// The left operand is converted and checked first, so with "x"+1/0 the left side's errWrongType
// wins.
void TsMathOperationExprNode::Apply(const TsExpressionResult& l, const TsExpressionResult& r,
                                    TsExpressionResult& result) const {
  double x, y;
  TsErrorValue err = errOK;
  TsOperand a;
  ReadOperand(l, a);
  if (!OperandNumber(a, x, err)) return MakeErrorResult(result, err);
  TsOperand b;
  ReadOperand(r, b);
  if (!OperandNumber(b, y, err)) return MakeErrorResult(result, err);
  Compute(x, y, result);
}

void TsAddExprNode::Compute(double x, double y, TsExpressionResult& result) const {
  MakeFloatResult(result, x + y);
}
void TsSubtractExprNode::Compute(double x, double y, TsExpressionResult& result) const {
  MakeFloatResult(result, x - y);
}
void TsMultiplyExprNode::Compute(double x, double y, TsExpressionResult& result) const {
  MakeFloatResult(result, x * y);
}
void TsDivideExprNode::Compute(double x, double y, TsExpressionResult& result) const {
  // Only an exact zero divisor is caught. 1/0.0 gives errDivideByZero, while division by a tiny
  // number goes through.
  if (y == 0) return MakeErrorResult(result, errDivideByZero);
  MakeFloatResult(result, x / y);
}
void TsPowerExprNode::Compute(double x, double y, TsExpressionResult& result) const {
  // 0 raised to a negative power would be infinite and is reported as a division by zero. Other
  // powers go straight to std::pow.
  if (x == 0 && y < 0) return MakeErrorResult(result, errDivideByZero);
  MakeFloatResult(result, std::pow(x, y));
}

// --- Constants ------------------------------------------------------------------------------

TsConstValue::TsConstValue(const TsExpressionResult& r)
    : ResultType(r.ResultType), IntValue(r.IntValue), StrValue(r.StrValue), Array(r.Array) {}

TsExpressionResult TsConstValue::ToResult() const {
  TsExpressionResult r;
  r.ResultType = ResultType;
  r.IntValue = IntValue;  // the whole value slot
  r.StrValue = StrValue;
  r.Array = Array;
  return r;
}

// The common scalar types set only their value slot and type, so fields such as the caller's
// worksheet stay as they were. Other types, arrays included, replace the whole result.
void TsConstExprNode::GetNodeValue(TsExpressionResult& result) {
  result.ResultType = Value.ResultType;
  switch (Value.ResultType) {
    case rtString: result.StrValue = Value.StrValue; break;
    case rtFloat: result.FloatValue = Value.FloatValue; break;
    case rtInteger: result.IntValue = Value.IntValue; break;
    case rtBoolean: result.BoolValue = Value.BoolValue; break;
    case rtError: result.ErrorValue = Value.ErrorValue; break;
    case rtDateTime: result.DateTimeValue = Value.DateTimeValue; break;
    default: result = Value.ToResult(); break;
  }
}

namespace {
// Inner quotes are doubled, so He said "hi" prints as "He said ""hi""".
std::string QuotedText(const std::string& text) {
  std::string s = "\"";
  for (char c : text) {
    if (c == '"') s += '"';
    s += c;
  }
  return s + "\"";
}

std::string ErrorConstText(TsErrorValue e) {
  // Printed so that it reads back.
  return e == errFormulaNotSupported ? "#FORMULA?" : GetErrorValueStr(e);
}

// Rows are joined with the parser's array row separator and items with its column separator.
// Floats print with the parser's decimal separator.
std::string ArrayConstText(const TsArrayValue& a, const TsExpressionParser& parser) {
  std::string s = "{";
  for (uint32_t i = 0; i < a.Rows; ++i) {
    if (i) s += parser.ArrayRowSeparator();
    for (uint32_t j = 0; j < a.Cols; ++j) {
      if (j) s += parser.ArrayColSeparator();
      const TsArrayItem& item = a.At(i, j);
      switch (item.Type) {
        case rtFloat: s += FloatToGeneralText(item.Number, parser.DecimalSeparator()); break;
        case rtBoolean: s += item.Bool ? "TRUE" : "FALSE"; break;
        case rtString: s += QuotedText(item.Text); break;
        case rtError: s += ErrorConstText(item.Error); break;
        default: break;
      }
    }
  }
  return s + "}";
}
}  // namespace

std::string TsConstExprNode::AsString() const {
  switch (Value.ResultType) {
    case rtInteger: return std::to_string(Value.IntValue);
    // A date constant prints as its serial number.
    case rtFloat: case rtDateTime:
      return FloatToGeneralText(Value.FloatValue, Parser->DecimalSeparator());
    case rtBoolean: return Value.BoolValue ? "TRUE" : "FALSE";
    case rtString: return QuotedText(Value.StrValue);
    case rtError: return ErrorConstText(Value.ErrorValue);
    case rtArray: return Value.Array ? ArrayConstText(*Value.Array, *Parser) : "{}";
    default: return {};
  }
}

// --- Variables (defined names) ----------------------------------------------------------------

// A name holding a formula gives that formula's value for the cell being calculated.
bool TsVariableExprNode::EvaluateFormulaName(TsExpressionResult& result) {
  // The name is looked up on the parser's sheet first, then in the workbook. A non-formula name
  // returns false, so the caller goes on with the range value.
  TsWorksheet* own = Parser->Worksheet();
  const TsDefinedName* name = own ? FindDefinedName(*own, Identifier->Name()) : nullptr;
  if (!name || !name->IsFormula()) return false;
  uint32_t row = 0, col = 0;
  // Relative references in the name follow the formula cell being calculated. Without one, the
  // parser's base cell moved by its current shift stands in.
  if (!CurrentFormulaCell(row, col)) {
    row = Parser->BaseRow() + uint32_t(Parser->RowShift());
    col = Parser->BaseCol() + uint32_t(Parser->ColShift());
  }
  result.Worksheet = own;
  EvaluateNameFormula(own->Book(), *name, row, col, Parser->ArrayMode, result);
  return true;
}

void TsVariableExprNode::GetNodeValue(TsExpressionResult& result) {
  const TsExpressionResult& v = Identifier->FValue;
  // Non-range values, such as names holding constants, are copied, but the caller's worksheet is
  // kept on the result.
  if (v.ResultType != rtCellRange) {
    TsWorksheet* ws = result.Worksheet;
    result = v;
    result.Worksheet = ws;
    return;
  }
  TsWorksheet* own = Parser->Worksheet();
  if (EvaluateFormulaName(result)) return;
  // The parser holds a copy of the name; row and column editing adjusts the model's entry.
  TsCellRange3d rg = v.CellRange;
  if (own) {
    int32_t i = own->DefinedNames.FindIndexOf(Identifier->Name());
    if (i >= 0) {
      rg = own->DefinedNames.Item(i).Range;
    } else if (TsWorkbook* wb = own->Workbook()) {
      i = wb->DefinedNames.FindIndexOf(Identifier->Name());
      if (i >= 0) rg = wb->DefinedNames.Item(i).Range;
    }
  }
  // A name whose range has no first row gives errIllegalRef.
  if (rg.Row1 == UNASSIGNED_ROW_COL_INDEX) return MakeErrorResult(result, errIllegalRef);
  TsWorkbook* book = Parser->Workbook();
  // Every sheet of a 3-D range must exist, and the range's formulas on it are calculated before
  // the reference is returned.
  for (int32_t s = rg.Sheet1; s <= rg.Sheet2; ++s) {
    TsWorksheet* sheet = book ? book->GetWorksheetByIndex(s) : nullptr;
    if (!sheet) return MakeErrorResult(result, errIllegalRef);
    EnsureRangeCalculated(*sheet, rg.Row1, rg.Col1, rg.Row2, rg.Col2);
  }
  // A one-cell range becomes a cell result with the cell already resolved, so readers need no
  // further lookup.
  if (rg.Row1 == rg.Row2 && rg.Col1 == rg.Col2 && rg.Sheet1 == rg.Sheet2) {
    TsWorksheet* sheet = book->GetWorksheetByIndex(rg.Sheet1);
    MakeCellResult(result, rg.Row1, rg.Col1);
    result.Worksheet = sheet;
    result.CellSheetIndex = rg.Sheet1;
    result.CellSheetName = sheet->Name();
    result.CellResolved = true;
    result.CellPtr = sheet->FindCell(rg.Row1, rg.Col1);
    return;
  }
  MakeCellRangeResult(result, own, rg.Sheet1, rg.Sheet2, rg.Row1, rg.Col1, rg.Row2, rg.Col2);
}

// --- Reference operators ----------------------------------------------------------------------

namespace {

// The area a reference value covers, with sheet indexes; false with the error to give.
bool AreaOf(const TsExpressionResult& v, TsCellRange3d& area, TsErrorValue& error) {
  switch (v.ResultType) {
    case rtCell: {
      TsWorksheet* sheet = v.Worksheet;
      // A cell naming another sheet is resolved by that name through the workbook. Without a
      // workbook it stays on the given sheet.
      if (!v.CellSheetName.empty() && sheet && sheet->Workbook())
        sheet = sheet->Workbook()->GetWorksheetByName(v.CellSheetName);
      if (!sheet) return error = errIllegalRef, false;
      const int32_t s = sheet->GetIndex();
      area = TsCellRange3d{v.CellRow, v.CellCol, v.CellRow, v.CellCol, s, s};
      return true;
    }
    case rtCellRange: area = v.CellRange; return true;
    case rtError: error = v.ErrorValue; return false;
    default: error = errWrongType; return false;
  }
}

// A reference to `area` (one sheet) as a cell or range result, its formulas calculated.
void MakeAreaResult(const TsExprNode& node, const TsCellRange3d& area, TsExpressionResult& result) {
  TsWorksheet* own = node.Parser->Worksheet();
  TsWorkbook* book = own ? own->Workbook() : nullptr;
  TsWorksheet* sheet = book ? book->GetWorksheetByIndex(area.Sheet1) : nullptr;
  // A missing sheet gives errIllegalRef. An area spanning several sheets gives errWrongType.
  if (!sheet || area.Sheet1 != area.Sheet2) return MakeErrorResult(result, sheet ? errWrongType : errIllegalRef);
  EnsureRangeCalculated(*sheet, area.Row1, area.Col1, area.Row2, area.Col2);
  if (area.Row1 == area.Row2 && area.Col1 == area.Col2) {
    MakeCellResult(result, area.Row1, area.Col1);
    result.Worksheet = sheet;
    result.CellSheetIndex = area.Sheet1;
    result.CellSheetName = sheet->Name();
    result.CellResolved = true;
    result.CellPtr = sheet->FindCell(area.Row1, area.Col1);
    return;
  }
  MakeCellRangeResult(result, own, area.Sheet1, area.Sheet2, area.Row1, area.Col1, area.Row2, area.Col2);
}

}  // namespace

// The result is the bounding box of both sides, which must lie on one and the same sheet. For
// example, (A1:B2):C5 covers A1:C5.
void TsRangeOpExprNode::GetNodeValue(TsExpressionResult& result) {
  TsExpressionResult l, r;
  l.Worksheet = r.Worksheet = Parser->Worksheet();
  left_->GetNodeValue(l);
  right_->GetNodeValue(r);
  TsCellRange3d a, b;
  TsErrorValue error = errOK;
  if (!AreaOf(l, a, error) || !AreaOf(r, b, error)) return MakeErrorResult(result, error);
  if (a.Sheet1 != a.Sheet2 || b.Sheet1 != b.Sheet2 || a.Sheet1 != b.Sheet1)
    return MakeErrorResult(result, errWrongType);
  TsCellRange3d box{std::min(a.Row1, b.Row1), std::min(a.Col1, b.Col1), std::max(a.Row2, b.Row2),
                    std::max(a.Col2, b.Col2), a.Sheet1, a.Sheet1};
  MakeAreaResult(*this, box, result);
}

// A constant beside ":" goes in parentheses: "2:A3" would read back as one malformed token.
std::string TsRangeOpExprNode::AsString() const {
  auto operand = [](const TsExprNode& node) {
    return dynamic_cast<const TsConstExprNode*>(&node) ? "(" + node.AsString() + ")" : node.AsString();
  };
  return operand(*left_) + OperatorText() + operand(*right_);
}

// The result is the overlap of both areas: A1:C3 B2:D4 gives B2:C3. Disjoint areas give
// errEmptyIntersection.
void TsIntersectExprNode::GetNodeValue(TsExpressionResult& result) {
  TsExpressionResult l, r;
  l.Worksheet = r.Worksheet = Parser->Worksheet();
  left_->GetNodeValue(l);
  right_->GetNodeValue(r);
  TsCellRange3d a, b;
  TsErrorValue error = errOK;
  if (!AreaOf(l, a, error) || !AreaOf(r, b, error)) return MakeErrorResult(result, error);
  if (a.Sheet1 != a.Sheet2 || b.Sheet1 != b.Sheet2 || a.Sheet1 != b.Sheet1)
    return MakeErrorResult(result, errWrongType);
  TsCellRange3d cut{std::max(a.Row1, b.Row1), std::max(a.Col1, b.Col1), std::min(a.Row2, b.Row2),
                    std::min(a.Col2, b.Col2), a.Sheet1, a.Sheet1};
  if (cut.Row1 > cut.Row2 || cut.Col1 > cut.Col2) return MakeErrorResult(result, errEmptyIntersection);
  MakeAreaResult(*this, cut, result);
}

std::string TsIntersectExprNode::AsString() const {
  // OpenDocument writes intersection as "!"; the other dialects use a space.
  return left_->AsString() + (Parser->Dialect() == fdOpenDocument ? "!" : " ") + right_->AsString();
}

// The areas of both sides are gathered into one shared list. A nested union adds its own areas, so
// unions flatten. Any side that is not a reference ends the union with its error.
void TsUnionExprNode::GetNodeValue(TsExpressionResult& result) {
  auto areas = std::make_shared<std::vector<TsCellRange3d>>();
  for (TsExprNode* side : {left_.get(), right_.get()}) {
    TsExpressionResult v;
    v.Worksheet = Parser->Worksheet();
    side->GetNodeValue(v);
    if (v.ResultType == rtUnion) {
      if (v.Areas) areas->insert(areas->end(), v.Areas->begin(), v.Areas->end());
      continue;
    }
    TsCellRange3d a;
    TsErrorValue error = errOK;
    if (!AreaOf(v, a, error)) return MakeErrorResult(result, error);
    areas->push_back(a);
  }
  result.ResultType = rtUnion;
  result.Worksheet = Parser->Worksheet();
  result.Areas = std::move(areas);
}

// A union among the operands is printed without parentheses of its own, so (A1,(B1,C1)) prints as
// (A1,B1,C1).
void TsUnionExprNode::AppendOperands(std::string& out, const std::string& separator) const {
  for (const TsExprNode* side : {left_.get(), right_.get()}) {
    if (side == right_.get()) out += separator;
    if (auto* u = dynamic_cast<const TsUnionExprNode*>(side)) u->AppendOperands(out, separator);
    else out += side->AsString();
  }
}

std::string TsUnionExprNode::AsString() const {
  std::string s = "(";
  // OpenDocument joins areas with "~"; the other dialects use the parser's list separator.
  AppendOperands(s, Parser->Dialect() == fdOpenDocument ? std::string("~")
                                                        : std::string(1, Parser->ListSeparator()));
  return s + ")";
}

void TsSingleExprNode::GetNodeValue(TsExpressionResult& result) {
  operand_->GetNodeValue(result);
  // A range is reduced by ImplicitIntersection into a fresh result, which then replaces the range.
  // Arrays and unions keep only their first value.
  if (result.ResultType == rtCellRange) {
    TsExpressionResult cell;
    cell.Worksheet = result.Worksheet;
    ImplicitIntersection(result, cell);
    result = std::move(cell);
  } else if (result.ResultType == rtArray || result.ResultType == rtUnion) {
    FirstValue(result);
  }
}

std::string TsSingleExprNode::AsString() const {
  switch (Parser->Dialect()) {
    // The localized dialect shows the operator as "@".
    case fdLocalized: return "@" + operand_->AsString();
    // OpenDocument programs intersect a range in one cell's formula themselves.
    case fdOpenDocument: return operand_->AsString();
    default: return std::string(kFilePrefix) + "SINGLE(" + operand_->AsString() + ")";
  }
}

// --- Functions ------------------------------------------------------------------------------

TsFunctionExprNode::TsFunctionExprNode(TsExpressionParser* parser, TsExprIdentifierDef* def,
                                       TsExprArgumentArray args)
    : TsIdentifierExprNode(parser, def), args_(std::move(args)) {
  uint32_t d = 0;
  for (const TsExprNodePtr& a : args_) d = std::max(d, a->Depth);
  Depth = d + 1;
}

void TsFunctionExprNode::Check() {
  for (const TsExprNodePtr& a : args_) a->Check();
  // A negative count is read by its magnitude. Each parameter from the number of arguments given
  // up to that magnitude must be optional; for example, with count 3 and one argument, parameters
  // 2 and 3 must be. Surplus arguments are not checked here.
  int count = Identifier->ArgumentCount();
  int absCount = count < 0 ? -count : count;
  for (int i = static_cast<int>(args_.size()); i < absCount; ++i)
    if (!Identifier->IsOptionalArgument(i + 1))
      throw EExprParser(fmt::sprintf(msg::kInvalidArgCount, Identifier->Name()));
}

bool TsFunctionExprNode::Has3DLink() const {
  for (const TsExprNodePtr& a : args_)
    if (a->Has3DLink()) return true;
  return false;
}

bool TsFunctionExprNode::IterateNodes(const TsExprNodeVisitor& visit) {
  // The call node is visited before its arguments, and every argument is visited even after an
  // earlier one reports a change.
  bool changed = visit(*this);
  for (const TsExprNodePtr& a : args_) changed = a->IterateNodes(visit) || changed;
  return changed;
}

std::string TsFunctionExprNode::AsString() const {
  // The function name is written as the dialect spells it, and arguments are joined with the
  // parser's list separator.
  std::string s = FunctionNameIn(*Identifier, Parser->Dialect()) + "(";
  for (size_t i = 0; i < args_.size(); ++i) {
    if (i) s += Parser->ListSeparator();
    s += args_[i]->AsString();
  }
  return s + ")";
}

namespace {

// The parameter letter of argument i (0-based); arguments beyond the letters take the last one.
char ParameterLetter(const TsExprIdentifierDef& def, size_t i) {
  const std::string& t = def.ParameterTypes();
  if (t.empty()) return '?';
  // For the types "FFr", argument 5 takes 'r'. With no letters the answer is '?', which matches no
  // parameter class.
  return t[std::min(i, t.size() - 1)];
}

// Parameters that take arrays: their arguments are evaluated in array mode.
bool TakesArray(const TsExprIdentifierDef& def, size_t i) {
  const char c = ParameterLetter(def, i);
  return c == 'R' || c == 'r';
}

// Parameters that take one value: a range there is intersected (read as an array in array mode)
// and an array makes the function work element by element. These are the number, integer,
// truth, text, date and "V" (any one value) letters of the built-in functions; repeated
// parameters of a variable argument list aggregate instead (SUM, AND, CONCATENATE). The
// program's own functions (registered with a handler) read their arguments as they come.
bool TakesValue(const TsExprIdentifierDef& def, size_t i) {
  const std::string& t = def.ParameterTypes();
  // In a variable list, the last letter and every argument past it are the repeated ones, which
  // aggregate, so they are never value parameters. With the types "SF" and a fixed count, argument
  // 0 ('S') is a value parameter.
  if (t.empty() || (def.VariableArgumentCount && i + 1 >= t.size())) return false;
  if (def.IdentifierType != itFunctionCallBack && !def.ScalarFunction) return false;
  switch (ParameterLetter(def, i)) {
    case 'F': case 'f': case 'I': case 'i': case 'B': case 'b': case 'S': case 's': case 'D': case 'd':
    case 'V': case 'v':
      return true;
    default:
      return false;
  }
}

// The result starts with the function's declared type and empty text. A scalar implementation
// takes precedence over a handler, which takes precedence over a callback. With none of them set,
// the result keeps only its declared type.
void Invoke(const TsExprIdentifierDef& def, TsExpressionResult& result,
            const TsExprParameterArray& args) {
  result.ResultType = def.ResultType();
  result.StrValue.clear();
  if (def.ScalarFunction)
    CallScalarFunction(def, result, args);
  else if (def.IdentifierType == itFunctionHandler && def.OnGetFunctionValue)
    def.OnGetFunctionValue(result, args);
  else if (def.FunctionCallBack)
    def.FunctionCallBack(result, args);
}

// Calls the function once per element of the arrays at its value parameters.
void InvokeElementWise(const TsExprIdentifierDef& def, TsExpressionResult& result,
                       const TsExprParameterArray& args) {
  // The output size comes from BroadcastSize applied over each array found at a value parameter. A
  // value parameter holding a null array gives errWrongType.
  uint32_t rows = 0, cols = 0;
  std::vector<TsArrayPtr> arrays(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].ResultType != rtArray || !TakesValue(def, i)) continue;
    arrays[i] = args[i].Array;
    if (!arrays[i]) return MakeErrorResult(result, errWrongType);
    BroadcastSize(arrays[i]->Rows, arrays[i]->Cols, rows, cols);
  }
  // The item count is formed in 64 bits, so a large row by column product cannot wrap before it is
  // tested against kMaxArrayItems.
  if (uint64_t{rows} * cols > kMaxArrayItems) return MakeErrorResult(result, errOverflow);
  auto out = std::make_shared<TsArrayValue>(rows, cols);
  // Positions that a smaller array cannot supply read as errArgError.
  static const TsArrayItem kMissing = TsArrayItem::OfError(errArgError);
  // Arguments that are not arrays stay as they were given in every call. Only the array slots are
  // refilled for each element.
  TsExprParameterArray element = args;
  TsExpressionResult value;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < cols; ++c) {
      for (size_t i = 0; i < args.size(); ++i)
        if (arrays[i]) ItemToResult(BroadcastItem(*arrays[i], r, c, kMissing), element[i]);
      value.Worksheet = result.Worksheet;
      Invoke(def, value, element);
      // Each call's result is reduced to its first value, so it fits in one array item.
      FirstValue(value);
      out->At(r, c) = ResultToItem(value);
    }
  }
  MakeArrayResult(result, std::move(out));
}

// True when an argument is a range, array or union at a value parameter, or a union among
// repeated arguments.
bool NeedsAdjusting(const TsExprIdentifierDef& def, const TsExprParameterArray& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const TsResultType t = args[i].ResultType;
    // A union anywhere needs adjusting; ranges and arrays need it only at value parameters.
    if (t == rtUnion) return true;
    if ((t == rtCellRange || t == rtArray) && TakesValue(def, i)) return true;
  }
  return false;
}

// The areas of a union among the repeated arguments of a variable argument list become
// arguments of their own: SUM((A1:B2,D4)) is SUM(A1:B2,D4).
void SpliceUnions(const TsExprIdentifierDef& def, TsExprParameterArray& args) {
  // Splicing starts at the last parameter letter of a variable list. Fixed lists get SIZE_MAX, so
  // nothing is spliced there.
  const size_t repeatedFrom = def.VariableArgumentCount && !def.ParameterTypes().empty()
                                  ? def.ParameterTypes().size() - 1
                                  : SIZE_MAX;
  // The walk goes from the back, so inserting several parts never shifts arguments still to be
  // visited.
  for (size_t i = args.size(); i-- > 0;) {
    if (args[i].ResultType != rtUnion || i < repeatedFrom || !args[i].Areas) continue;
    // The areas and sheet are copied before the argument is erased. For example, SUM(1,(A1,B2))
    // becomes SUM(1,A1,B2).
    const std::vector<TsCellRange3d> areas = *args[i].Areas;
    TsWorksheet* sheet = args[i].Worksheet;
    std::vector<TsExpressionResult> parts(areas.size());
    for (size_t k = 0; k < areas.size(); ++k) {
      const TsCellRange3d& a = areas[k];
      MakeCellRangeResult(parts[k], sheet, a.Sheet1, a.Sheet2, a.Row1, a.Col1, a.Row2, a.Col2);
    }
    args.erase(args.begin() + static_cast<ptrdiff_t>(i));
    args.insert(args.begin() + static_cast<ptrdiff_t>(i), parts.begin(), parts.end());
  }
}

}  // namespace

namespace {

// Argument values of the function calls being evaluated on this thread, one buffer per nesting
// level (an argument may call functions, or calculate other formulas, in turn). Buffers keep
// their capacity, so calls do not allocate once the levels in use exist.
class TsArgumentBuffers {
 public:
  TsExprParameterArray& Acquire() {
    // Buffers are held through unique_ptr, so a reference handed out earlier stays valid when
    // deeper levels grow buffers_.
    if (used_ == buffers_.size()) buffers_.push_back(std::make_unique<TsExprParameterArray>());
    return *buffers_[used_++];
  }
  // Releases the innermost buffer. Arrays its values hold are let go at once; buffers of deep
  // levels are given back.
  void Release() {
    // Calls must be released in reverse order of acquiring; TsArgumentBufferScope makes that so.
    TsExprParameterArray& b = *buffers_[--used_];
    // Levels of 64 and deeper are freed entirely rather than kept.
    if (used_ >= kKeptLevels) {
      buffers_.pop_back();
      return;
    }
    // Kept buffers drop their shared arrays and areas at once, so large arrays do not live on
    // until the next call at that level.
    for (TsExpressionResult& v : b) {
      v.Array.reset();
      v.Areas.reset();
    }
  }

 private:
  static constexpr size_t kKeptLevels = 64;
  std::vector<std::unique_ptr<TsExprParameterArray>> buffers_;
  size_t used_ = 0;
};

// Each thread has its own stack of buffers, so concurrent evaluations never share argument
// storage.
thread_local TsArgumentBuffers g_argumentBuffers;

class TsArgumentBufferScope {
 public:
  // Each scope takes the next nesting level and gives it back on destruction, including when a
  // function throws.
  TsArgumentBufferScope() : values_(g_argumentBuffers.Acquire()) {}
  ~TsArgumentBufferScope() { g_argumentBuffers.Release(); }
  TsArgumentBufferScope(const TsArgumentBufferScope&) = delete;
  TsArgumentBufferScope& operator=(const TsArgumentBufferScope&) = delete;
  TsExprParameterArray& Values() { return values_; }

 private:
  TsExprParameterArray& values_;
};

}  // namespace

void TsFunctionExprNode::EvaluateArguments(TsExprParameterArray& values) {
  // The buffer is resized only when the argument count differs, which keeps the capacity of the
  // existing slots.
  if (values.size() != args_.size()) values.resize(args_.size());
  const bool mode = Parser->ArrayMode;
  for (size_t i = 0; i < args_.size(); ++i) {
    TsExpressionResult& v = values[i];
    v = TsExpressionResult();  // a buffer is reused by calls of every kind
    v.Worksheet = Parser->Worksheet();
    // Array mode is on for an argument when it already was, or when its parameter takes arrays.
    // The caller's mode is restored after the loop.
    Parser->ArrayMode = mode || (Identifier && TakesArray(*Identifier, i));
    args_[i]->GetNodeValue(v);
  }
  Parser->ArrayMode = mode;
}

namespace {
class TsNodeLazyArguments : public TsLazyArguments {
 public:
  TsNodeLazyArguments(const TsExprArgumentArray& args, TsExpressionParser* parser)
      : args_(args), parser_(parser) {}
  // Only the LET bindings this call added are popped, so names bound inside it are visible only
  // while it runs.
  ~TsNodeLazyArguments() override {
    parser_->LetBindings.resize(parser_->LetBindings.size() - bound_);
  }
  TsNodeLazyArguments(const TsNodeLazyArguments&) = delete;
  TsNodeLazyArguments& operator=(const TsNodeLazyArguments&) = delete;
  int Count() const override { return static_cast<int>(args_.size()); }
  void Evaluate(int i, TsExpressionResult& out) override {
    out.Worksheet = parser_->Worksheet();
    args_[static_cast<size_t>(i)]->GetNodeValue(out);
  }
  std::string NameAt(int i) const override {
    auto* name = dynamic_cast<const TsUnknownNameExprNode*>(args_[static_cast<size_t>(i)].get());
    // The name given is the parameter name of an argument written as an unknown name; any other
    // argument gives "".
    return name ? ParameterName(name->Name()) : std::string();
  }
  void BindName(const std::string& name, const TsExpressionResult& value) override {
    // Names are stored uppercased, so a lookup by TsUnknownNameExprNode ignores case.
    parser_->LetBindings.emplace_back(UpperName(name), value);
    ++bound_;
  }
  bool ArrayMode() const override { return parser_->ArrayMode; }

 private:
  const TsExprArgumentArray& args_;
  TsExpressionParser* parser_;
  size_t bound_ = 0;
};
}  // namespace

void TsFunctionExprNode::CallFunction(TsExpressionResult& result) {
  TsExprIdentifierDef* def = Identifier;
  result.ResultType = def->ResultType();
  result.StrValue.clear();
  if (def->LazyFunction) {
    // Lazy functions get their arguments unevaluated and decide themselves which to evaluate and
    // when.
    TsNodeLazyArguments lazy(args_, Parser);
    def->LazyFunction(result, lazy);
  } else {
    TsArgumentBufferScope buffer;
    TsExprParameterArray& values = buffer.Values();
    EvaluateArguments(values);
    // With no range, array or union needing adjustment, the buffered values go straight to the
    // function.
    if (!NeedsAdjusting(*def, values)) {
      Invoke(*def, result, values);
    } else {
      // Adjusting works on a copy, leaving the buffered values as they were evaluated.
      TsExprParameterArray adjusted = values;
      bool elementWise = false;
      for (size_t i = 0; i < adjusted.size(); ++i) {
        if (!TakesValue(*def, i)) continue;
        // Each value parameter is reduced with ValueOperand. Any of them that becomes an array
        // switches the call to element-wise evaluation.
        ValueOperand(adjusted[i], Parser->ArrayMode);
        elementWise = elementWise || adjusted[i].ResultType == rtArray;
      }
      SpliceUnions(*def, adjusted);
      if (elementWise) InvokeElementWise(*def, result, adjusted);
      else Invoke(*def, result, adjusted);
    }
  }
  // Infinite or NaN numbers and dates become errOverflow. Text over the length limit becomes
  // errWrongType.
  if (result.ResultType == rtFloat && !std::isfinite(result.FloatValue))
    MakeErrorResult(result, errOverflow);
  else if (result.ResultType == rtDateTime && !std::isfinite(result.DateTimeValue))
    MakeErrorResult(result, errOverflow);
  else if (result.ResultType == rtString && ExceedsTextLimit(result.StrValue))
    MakeErrorResult(result, errWrongType);
}

void TsFunctionExprNode::GetNodeValue(TsExpressionResult& result) { CallFunction(result); }

TsUnknownFunctionExprNode::TsUnknownFunctionExprNode(TsExpressionParser* parser, std::string name,
                                                     TsExprArgumentArray args)
    : TsFunctionExprNode(parser, nullptr, std::move(args)), name_(std::move(name)) {}

void TsUnknownFunctionExprNode::GetNodeValue(TsExpressionResult& result) {
  // The name is resolved on first evaluation and the match is kept. It is accepted only when it
  // names a function and the argument count lies between its required count and its maximum, where
  // a negative maximum means no upper limit.
  if (!Identifier) {
    TsExprIdentifierDef* def = Parser->IdentifierByName(name_);
    if (def && def->IdentifierType != itVariable) {
      int n = static_cast<int>(args_.size());
      int count = def->ArgumentCount();
      bool fits = n >= def->RequiredArgumentCount() && (count < 0 || n <= count);
      if (fits) Identifier = def;
    }
  }
  if (!Identifier) return MakeErrorResult(result, errWrongName);
  CallFunction(result);
}

std::string TsUnknownFunctionExprNode::AsString() const {
  // The name is printed exactly as written, in every dialect.
  std::string s = name_ + "(";
  for (size_t i = 0; i < args_.size(); ++i) {
    if (i) s += Parser->ListSeparator();
    s += args_[i]->AsString();
  }
  return s + ")";
}

void TsUnknownNameExprNode::GetNodeValue(TsExpressionResult& result) {
  if (LetParameter) {
    // Bindings are searched from the newest back, so an inner LET's name shadows an outer one with
    // the same name.
    const auto& bindings = Parser->LetBindings;
    std::string name = UpperName(ParameterName(name_));
    for (auto it = bindings.rbegin(); it != bindings.rend(); ++it)
      if (it->first == name) {
        result = it->second;
        return;
      }
  }
  // A name that is not a LET parameter, or has no binding in scope, gives errWrongName.
  MakeErrorResult(result, errWrongName);
}

std::string TsUnknownNameExprNode::AsString() const {
  if (!LetParameter) return name_;
  std::string plain = ParameterName(name_);
  TsFormulaDialect d = Parser->Dialect();
  // Only the Excel dialects print the parameter prefix; the others print the bare name.
  return d == fdExcelA1 || d == fdExcelR1C1 ? std::string(kParameterPrefix) + plain : plain;
}

void TsUnreadableExprNode::GetNodeValue(TsExpressionResult& result) {
  MakeErrorResult(result, errWrongName);
}

std::string TsUnreadableExprNode::AsString() const {
  const TsFormulaDialect shown = Parser->Dialect();
  // The unparsed text is printed only in its own dialect or the localized one; every other dialect
  // gets "#NAME?".
  return shown == dialect_ || shown == fdLocalized ? text_ : "#NAME?";
}

// --- Cell reference -------------------------------------------------------------------------

TsCellExprNode::TsCellExprNode(TsExpressionParser* parser, TsWorksheet* worksheet,
                               std::string_view sheetName, uint32_t row, uint32_t col,
                               TsCellRefFlags flags)
    : TsExprNode(parser), Worksheet(worksheet), Row(row), Col(col), Flags(flags) {
  // A named sheet is resolved to its index once, and printing reads the current name at that
  // index. An unknown sheet stores errIllegalRef, which is reported on evaluation and in the
  // printed text.
  if (sheetName.empty()) return;
  HasSheet = true;
  TsWorkbook* book = worksheet ? worksheet->Workbook() : nullptr;
  SheetIndex = book ? book->GetWorksheetIndex(sheetName) : -1;
  if (SheetIndex < 0) Error = errIllegalRef;
}

uint32_t TsCellExprNode::GetRow() const {
  bool ok = true;
  // An absolute row never moves. A relative row shifted out of range comes back as
  // UNASSIGNED_ROW_COL_INDEX.
  uint32_t r = Shifted(Row, Flags.Contains(rfRowRelative), Parser->RowShift(), ok);
  return ok ? r : UNASSIGNED_ROW_COL_INDEX;
}

uint32_t TsCellExprNode::GetCol() const {
  bool ok = true;
  uint32_t c = Shifted(Col, Flags.Contains(rfColRelative), Parser->ColShift(), ok);
  return ok ? c : UNASSIGNED_ROW_COL_INDEX;
}

TsWorksheet* TsCellExprNode::GetSheet() const {
  // A reference without a sheet name means the node's own worksheet.
  if (!HasSheet) return Worksheet;
  TsWorkbook* book = Worksheet ? Worksheet->Workbook() : nullptr;
  return book ? book->GetWorksheetByIndex(SheetIndex) : nullptr;
}

void TsCellExprNode::GetNodeValue(TsExpressionResult& result) {
  if (Error != errOK) return MakeErrorResult(result, Error);
  TsWorksheet* sheet = GetSheet();
  uint32_t row = GetRow(), col = GetCol();
  if (!sheet || row == UNASSIGNED_ROW_COL_INDEX || col == UNASSIGNED_ROW_COL_INDEX)
    return MakeErrorResult(result, errIllegalRef);
  TCell* cell = sheet->FindCell(row, col);
  if (cell && cell->HasFormula()) {
    TsFormula* f = sheet->Formulas.FindFormula(row, col);
    // A referenced cell whose formula is not yet calculated is calculated first, so the result
    // reads a current value.
    if (f && f->CalcState != csCalculated) EnsureFormulaCalculated(*sheet, *f);
  }
  result.ResultType = rtCell;
  result.CellRow = row;
  result.CellCol = col;
  result.Worksheet = sheet;
  // CellSheetIndex is -1 when the reference named no sheet.
  result.CellSheetIndex = HasSheet ? SheetIndex : -1;
  // The name is assigned only when it differs, which saves a string copy when a result slot is
  // reused.
  if (result.CellSheetName != sheet->Name()) result.CellSheetName = sheet->Name();
  result.CellResolved = true;
  result.CellPtr = cell;
}

std::string TsCellExprNode::AsString() const {
  if (Error != errOK) return GetErrorValueStr(Error);
  uint32_t row = GetRow(), col = GetCol();
  if (row == UNASSIGNED_ROW_COL_INDEX || col == UNASSIGNED_ROW_COL_INDEX)
    return GetErrorValueStr(errIllegalRef);
  std::string sheetName;
  if (HasSheet) {
    sheetName = SheetNameAt(Worksheet, SheetIndex);
    if (sheetName.empty()) return GetErrorValueStr(errIllegalRef);
  }
  switch (Parser->Dialect()) {
    case fdExcelR1C1: {
      // Without a source cell, R1C1 output prints every reference as absolute. Relative offsets
      // are counted from the base cell moved by the current shift.
      TsCellRefFlags f = Parser->HasSource() ? Flags : TsCellRefFlags();
      std::string a = GetCellString_R1C1(row, col, f, Parser->BaseRow() + uint32_t(Parser->RowShift()),
                                         Parser->BaseCol() + uint32_t(Parser->ColShift()));
      return HasSheet ? QuoteSheetName(sheetName) + "!" + a : a;
    }
    case fdOpenDocument: {
      std::string a = GetCellString(row, col, Flags);
      // OpenDocument references are bracketed: "[Sheet.A1]" with a sheet, "[.A1]" without.
      return HasSheet ? "[" + OdsSheetName(sheetName) + "." + a + "]" : "[." + a + "]";
    }
    default: {
      std::string a = GetCellString(row, col, Flags);
      return HasSheet ? QuoteSheetName(sheetName) + "!" + a : a;
    }
  }
}

// --- Range reference ------------------------------------------------------------------------

TsCellRangeExprNode::TsCellRangeExprNode(TsExpressionParser* parser, TsWorksheet* worksheet,
                                         std::string_view sheet1, std::string_view sheet2,
                                         uint32_t row1, uint32_t col1, uint32_t row2,
                                         uint32_t col2, TsCellRefFlags flags)
    : TsExprNode(parser), Worksheet(worksheet), Row1(row1), Row2(row2), Col1(col1), Col2(col2),
      Flags(flags) {
  // A second sheet without a first is refused as malformed parameters.
  if (sheet1.empty() && !sheet2.empty()) throw ETabulo(msg::kInvalidRangeParams);
  if (!sheet1.empty()) {
    HasSheet = true;
    TsWorkbook* book = worksheet ? worksheet->Workbook() : nullptr;
    Sheet1 = book ? book->GetWorksheetIndex(sheet1) : -1;
    // A single named sheet makes a range whose first and last sheets are the same.
    Sheet2 = sheet2.empty() ? Sheet1 : (book ? book->GetWorksheetIndex(sheet2) : -1);
    if (Sheet1 < 0 || Sheet2 < 0) Error = errIllegalRef;
    EnsureOrder(Sheet1, Sheet2);
    parser->Set3DRangeFlag();
  }
  // A reference given without a second corner is stored with both corners equal and printed back
  // as one cell. The second corner copies the first corner's relative flags.
  SingleCell = Row2 == UNASSIGNED_ROW_COL_INDEX && Col2 == UNASSIGNED_ROW_COL_INDEX;
  if (Row2 == UNASSIGNED_ROW_COL_INDEX) {
    Row2 = Row1;
    Flags.Set(rfRow2Relative, Flags.Contains(rfRowRelative));
  }
  if (Col2 == UNASSIGNED_ROW_COL_INDEX) {
    Col2 = Col1;
    Flags.Set(rfCol2Relative, Flags.Contains(rfColRelative));
  }
  // When corners are reversed, each row keeps its own flag. In A$5:A2, rows 5 and 2 become 2 and
  // 5, and row 5 stays absolute.
  if (Row2 < Row1) {
    std::swap(Row1, Row2);
    bool a = Flags.Contains(rfRowRelative), b = Flags.Contains(rfRow2Relative);
    Flags.Set(rfRowRelative, b);
    Flags.Set(rfRow2Relative, a);
  }
  if (Col2 < Col1) {
    std::swap(Col1, Col2);
    bool a = Flags.Contains(rfColRelative), b = Flags.Contains(rfCol2Relative);
    Flags.Set(rfColRelative, b);
    Flags.Set(rfCol2Relative, a);
  }
}

uint32_t TsCellRangeExprNode::GetRow(int i) const {
  bool ok = true;
  uint32_t r = i == 1 ? Shifted(Row1, Flags.Contains(rfRowRelative), Parser->RowShift(), ok)
                      : Shifted(Row2, Flags.Contains(rfRow2Relative), Parser->RowShift(), ok);
  return ok ? r : UNASSIGNED_ROW_COL_INDEX;
}

uint32_t TsCellRangeExprNode::GetCol(int i) const {
  bool ok = true;
  uint32_t c = i == 1 ? Shifted(Col1, Flags.Contains(rfColRelative), Parser->ColShift(), ok)
                      : Shifted(Col2, Flags.Contains(rfCol2Relative), Parser->ColShift(), ok);
  return ok ? c : UNASSIGNED_ROW_COL_INDEX;
}

void TsCellRangeExprNode::GetNodeValue(TsExpressionResult& result) {
  if (Error != errOK) return MakeErrorResult(result, Error);
  uint32_t r1 = GetRow(1), r2 = GetRow(2), c1 = GetCol(1), c2 = GetCol(2);
  if (r1 == UNASSIGNED_ROW_COL_INDEX || r2 == UNASSIGNED_ROW_COL_INDEX ||
      c1 == UNASSIGNED_ROW_COL_INDEX || c2 == UNASSIGNED_ROW_COL_INDEX)
    return MakeErrorResult(result, errIllegalRef);
  // Shifting can reverse corners whose flags differ: rows 5 (absolute) and 10 (relative) shifted
  // by -7 give 5 and 3, which are swapped here.
  if (r2 < r1) std::swap(r1, r2);
  if (c2 < c1) std::swap(c1, c2);
  int32_t s1 = Sheet1, s2 = Sheet2;
  TsWorkbook* book = Worksheet ? Worksheet->Workbook() : nullptr;
  // A range without a sheet name lies on the node's own sheet, or on sheet 0 when there is none.
  if (!HasSheet) s1 = s2 = Worksheet ? Worksheet->GetIndex() : 0;
  for (int32_t s = s1; s <= s2; ++s) {
    TsWorksheet* sheet = HasSheet ? (book ? book->GetWorksheetByIndex(s) : nullptr) : Worksheet;
    if (!sheet) return MakeErrorResult(result, errIllegalRef);
    EnsureRangeCalculated(*sheet, r1, c1, r2, c2);
  }
  MakeCellRangeResult(result, Worksheet, s1, s2, r1, c1, r2, c2);
}

std::string TsCellRangeExprNode::AsString() const {
  if (Error != errOK) return GetErrorValueStr(Error);
  uint32_t r1 = GetRow(1), r2 = GetRow(2), c1 = GetCol(1), c2 = GetCol(2);
  if (r1 == UNASSIGNED_ROW_COL_INDEX || r2 == UNASSIGNED_ROW_COL_INDEX ||
      c1 == UNASSIGNED_ROW_COL_INDEX || c2 == UNASSIGNED_ROW_COL_INDEX)
    return GetErrorValueStr(errIllegalRef);
  std::string n1, n2;
  if (HasSheet) {
    n1 = SheetNameAt(Worksheet, Sheet1);
    n2 = SheetNameAt(Worksheet, Sheet2);
    if (n1.empty() || n2.empty()) return GetErrorValueStr(errIllegalRef);
  }
  switch (Parser->Dialect()) {
    case fdExcelR1C1: {
      TsCellRefFlags f = Parser->HasSource() ? Flags : TsCellRefFlags();
      uint32_t br = Parser->BaseRow() + uint32_t(Parser->RowShift());
      uint32_t bc = Parser->BaseCol() + uint32_t(Parser->ColShift());
      std::string a = GetCellString_R1C1(r1, c1, f, br, bc);
      // GetCellString_R1C1 reads only the first-corner flags, so the second corner's flags are
      // copied into those positions.
      TsCellRefFlags f2;
      f2.Set(rfRowRelative, f.Contains(rfRow2Relative));
      f2.Set(rfColRelative, f.Contains(rfCol2Relative));
      std::string b = GetCellString_R1C1(r2, c2, f2, br, bc);
      std::string range = a + ":" + b;
      if (!HasSheet) return range;
      // A 3-D range prints both sheet names before the "!": Sheet1:Sheet3!range.
      if (Sheet1 != Sheet2) return QuoteSheetName(n1) + ":" + QuoteSheetName(n2) + "!" + range;
      return QuoteSheetName(n1) + "!" + range;
    }
    case fdOpenDocument:
      if (!HasSheet) return GetCellRangeString_ODS(r1, c1, r2, c2, Flags, false, true);
      // The second sheet name is left empty when the range spans a single sheet.
      return GetCellRangeString_ODS(OdsSheetName(n1), Sheet1 == Sheet2 ? std::string() : OdsSheetName(n2),
                                    r1, c1, r2, c2, Flags, true);
    default:
      // SingleCell lets a reference written as one cell print as one cell again.
      if (!HasSheet) return GetCellRangeString(r1, c1, r2, c2, Flags, SingleCell);
      return GetCellRangeString(QuoteSheetName(n1), Sheet1 == Sheet2 ? std::string() : QuoteSheetName(n2),
                                r1, c1, r2, c2, Flags, SingleCell);
  }
}

}  // namespace cellora
