// The expression tree: one class per operator and operand kind. A tree is built once by the
// parser and evaluated many times; nodes keep no state between evaluations (the argument values
// of function calls live in buffers of the evaluating thread, reused from call to call).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/types.h"
#include "formula/expression_result.h"
#include "formula/function_registry.h"
#include "model/cell_references.h"
#include "model/formula_engine_link.h"

namespace cellora {

class TsExpressionParser;
class TsExprNode;

// Offered every reference node and every function call of a tree (a call before its
// arguments); returns true when it changed the node.
using TsExprNodeVisitor = std::function<bool(TsExprNode& node)>;

class TsExprNode {
 public:
  explicit TsExprNode(TsExpressionParser* parser) : Parser(parser) {}
  virtual ~TsExprNode() = default;
  TsExprNode(const TsExprNode&) = delete;
  TsExprNode& operator=(const TsExprNode&) = delete;

  virtual void GetNodeValue(TsExpressionResult& result) = 0;
  virtual bool HasError();
  virtual std::string AsString() const = 0;
  virtual void Check() {}
  virtual bool Has3DLink() const { return false; }
  virtual bool IterateNodes(const TsExprNodeVisitor& visit) { (void)visit; return false; }
  virtual TsResultType NodeType() const = 0;
  virtual const char* ClassName() const = 0;

  TsExpressionParser* Parser;
  uint32_t Depth = 1;  // levels of the subtree below and including this node
};
using TsExprNodePtr = std::unique_ptr<TsExprNode>;

// --- Unary ----------------------------------------------------------------------------------

class TsUnaryOperationExprNode : public TsExprNode {
 public:
  TsUnaryOperationExprNode(TsExpressionParser* parser, TsExprNodePtr operand);
  void Check() override;
  bool IterateNodes(const TsExprNodeVisitor& visit) override;
  TsExprNode* Operand() const { return operand_.get(); }

 protected:
  TsExprNodePtr operand_;
};

// A sign or percent operator: a range operand is intersected (or read as an array in array mode),
// an array operand is worked element by element.
class TsUnaryValueExprNode : public TsUnaryOperationExprNode {
 public:
  using TsUnaryOperationExprNode::TsUnaryOperationExprNode;
  void GetNodeValue(TsExpressionResult& result) override;

 protected:
  // The operator on one value (no range, no array).
  virtual void Apply(const TsExpressionResult& operand, TsExpressionResult& result) const = 0;
};

class TsUPlusExprNode : public TsUnaryValueExprNode {
 public:
  using TsUnaryValueExprNode::TsUnaryValueExprNode;
  std::string AsString() const override;
  void Apply(const TsExpressionResult& operand, TsExpressionResult& result) const override;
  TsResultType NodeType() const override { return operand_->NodeType(); }
  const char* ClassName() const override { return "TsUPlusExprNode"; }
};

class TsUMinusExprNode : public TsUnaryValueExprNode {
 public:
  using TsUnaryValueExprNode::TsUnaryValueExprNode;
  std::string AsString() const override;
  void Apply(const TsExpressionResult& operand, TsExpressionResult& result) const override;
  TsResultType NodeType() const override { return operand_->NodeType(); }
  const char* ClassName() const override { return "TsUMinusExprNode"; }
};

class TsPercentExprNode : public TsUnaryValueExprNode {
 public:
  using TsUnaryValueExprNode::TsUnaryValueExprNode;
  std::string AsString() const override;
  void Apply(const TsExpressionResult& operand, TsExpressionResult& result) const override;
  void Check() override;
  TsResultType NodeType() const override { return rtFloat; }
  const char* ClassName() const override { return "TsPercentExprNode"; }
};

class TsParenthesisExprNode : public TsUnaryOperationExprNode {
 public:
  using TsUnaryOperationExprNode::TsUnaryOperationExprNode;
  void GetNodeValue(TsExpressionResult& result) override { operand_->GetNodeValue(result); }
  std::string AsString() const override;
  TsResultType NodeType() const override { return operand_->NodeType(); }
  const char* ClassName() const override { return "TsParenthesisExprNode"; }
};

// --- Binary ---------------------------------------------------------------------------------

class TsBinaryOperationExprNode : public TsExprNode {
 public:
  TsBinaryOperationExprNode(TsExpressionParser* parser, TsExprNodePtr left, TsExprNodePtr right);
  // Evaluates both operands; ranges are intersected (or read as arrays in array mode), and an
  // array on either side makes the operator work element by element.
  void GetNodeValue(TsExpressionResult& result) override;
  // The operator on two values (no range, no array).
  virtual void Apply(const TsExpressionResult& l, const TsExpressionResult& r,
                     TsExpressionResult& result) const = 0;
  bool HasError() override;
  void Check() override;
  bool Has3DLink() const override { return left_->Has3DLink() || right_->Has3DLink(); }
  bool IterateNodes(const TsExprNodeVisitor& visit) override;
  std::string AsString() const override;
  virtual const char* OperatorText() const = 0;
  TsExprNode* Left() const { return left_.get(); }
  TsExprNode* Right() const { return right_.get(); }

 protected:
  // Apply on the operands' values, element by element when one of them is an array.
  void Combine(TsExpressionResult& l, TsExpressionResult& r, TsExpressionResult& result) const;
  TsExprNodePtr left_, right_;
};

class TsBooleanResultExprNode : public TsBinaryOperationExprNode {
 public:
  using TsBinaryOperationExprNode::TsBinaryOperationExprNode;
  TsResultType NodeType() const override { return rtBoolean; }
  void Apply(const TsExpressionResult& l, const TsExpressionResult& r,
             TsExpressionResult& result) const override;

 protected:
  // Decides the operator from the comparison of the operands: -1, 0, 1.
  virtual bool FromComparison(int cmp) const = 0;
};

#define CELLORA_COMPARISON_NODE(Class, Parent, Op, Expr)                       \
  class Class : public Parent {                                               \
   public:                                                                    \
    using Parent::Parent;                                                     \
    const char* OperatorText() const override { return Op; }                  \
    const char* ClassName() const override { return #Class; }                 \
                                                                              \
   protected:                                                                 \
    bool FromComparison(int cmp) const override { return Expr; }              \
  };

CELLORA_COMPARISON_NODE(TsEqualExprNode, TsBooleanResultExprNode, "=", cmp == 0)
CELLORA_COMPARISON_NODE(TsNotEqualExprNode, TsEqualExprNode, "<>", cmp != 0)
class TsOrderingExprNode : public TsBooleanResultExprNode {
 public:
  using TsBooleanResultExprNode::TsBooleanResultExprNode;
};
CELLORA_COMPARISON_NODE(TsLessExprNode, TsOrderingExprNode, "<", cmp < 0)
CELLORA_COMPARISON_NODE(TsGreaterExprNode, TsOrderingExprNode, ">", cmp > 0)
CELLORA_COMPARISON_NODE(TsLessEqualExprNode, TsGreaterExprNode, "<=", cmp <= 0)
CELLORA_COMPARISON_NODE(TsGreaterEqualExprNode, TsLessExprNode, ">=", cmp >= 0)
#undef CELLORA_COMPARISON_NODE

class TsConcatExprNode : public TsBinaryOperationExprNode {
 public:
  using TsBinaryOperationExprNode::TsBinaryOperationExprNode;
  void Apply(const TsExpressionResult& l, const TsExpressionResult& r,
             TsExpressionResult& result) const override;
  const char* OperatorText() const override { return "&"; }
  TsResultType NodeType() const override { return rtString; }
  const char* ClassName() const override { return "TsConcatExprNode"; }
};

class TsMathOperationExprNode : public TsBinaryOperationExprNode {
 public:
  using TsBinaryOperationExprNode::TsBinaryOperationExprNode;
  void GetNodeValue(TsExpressionResult& result) override;
  void Apply(const TsExpressionResult& l, const TsExpressionResult& r,
             TsExpressionResult& result) const override;
  TsResultType NodeType() const override { return left_->NodeType(); }

 protected:
  // Computes x op y into result (errors included).
  virtual void Compute(double x, double y, TsExpressionResult& result) const = 0;
};

#define CELLORA_MATH_NODE(Class, Op, ResultKind)                                \
  class Class : public TsMathOperationExprNode {                               \
   public:                                                                     \
    using TsMathOperationExprNode::TsMathOperationExprNode;                    \
    const char* OperatorText() const override { return Op; }                   \
    const char* ClassName() const override { return #Class; }                  \
    TsResultType NodeType() const override { return ResultKind; }              \
                                                                               \
   protected:                                                                  \
    void Compute(double x, double y, TsExpressionResult& result) const override; \
  };

CELLORA_MATH_NODE(TsAddExprNode, "+", left_->NodeType())
CELLORA_MATH_NODE(TsSubtractExprNode, "-", left_->NodeType())
CELLORA_MATH_NODE(TsMultiplyExprNode, "*", left_->NodeType())
CELLORA_MATH_NODE(TsDivideExprNode, "/", rtFloat)
CELLORA_MATH_NODE(TsPowerExprNode, "^", rtFloat)
#undef CELLORA_MATH_NODE

// --- Reference operators ----------------------------------------------------------------------

// The operands of the reference operators are references (cells, ranges, functions returning
// references); anything else gives #VALUE!.
class TsReferenceOperationExprNode : public TsBinaryOperationExprNode {
 public:
  using TsBinaryOperationExprNode::TsBinaryOperationExprNode;
  void Apply(const TsExpressionResult& l, const TsExpressionResult& r,
             TsExpressionResult& result) const override {
    (void)l;
    (void)r;
    (void)result;
  }
  TsResultType NodeType() const override { return rtCellRange; }
};

// "A1:B2" between two references that are not written as one ("A1:INDEX(...)", names): the
// smallest range holding both.
class TsRangeOpExprNode : public TsReferenceOperationExprNode {
 public:
  using TsReferenceOperationExprNode::TsReferenceOperationExprNode;
  void GetNodeValue(TsExpressionResult& result) override;
  std::string AsString() const override;
  const char* OperatorText() const override { return ":"; }
  const char* ClassName() const override { return "TsRangeOpExprNode"; }
};

// The cells two references share: "A1:C3 B2:D4" (a blank), "!" in OpenDocument formulas; #NULL!
// when they share none.
class TsIntersectExprNode : public TsReferenceOperationExprNode {
 public:
  using TsReferenceOperationExprNode::TsReferenceOperationExprNode;
  void GetNodeValue(TsExpressionResult& result) override;
  std::string AsString() const override;
  const char* OperatorText() const override { return " "; }
  const char* ClassName() const override { return "TsIntersectExprNode"; }
};

// Several references as one argument: "(A1:B2,C3)", "~" in OpenDocument formulas. Printed in
// parentheses, a chain of unions as one list.
class TsUnionExprNode : public TsReferenceOperationExprNode {
 public:
  using TsReferenceOperationExprNode::TsReferenceOperationExprNode;
  void GetNodeValue(TsExpressionResult& result) override;
  std::string AsString() const override;
  const char* OperatorText() const override { return ","; }
  TsResultType NodeType() const override { return rtUnion; }
  const char* ClassName() const override { return "TsUnionExprNode"; }

 private:
  void AppendOperands(std::string& out, const std::string& separator) const;
};

// "@A1:A10": the single value a range or an array stands for in the formula's cell (implicit
// intersection asked for explicitly). Files keep it as _xlfn.SINGLE(...).
class TsSingleExprNode : public TsUnaryOperationExprNode {
 public:
  using TsUnaryOperationExprNode::TsUnaryOperationExprNode;
  void GetNodeValue(TsExpressionResult& result) override;
  std::string AsString() const override;
  TsResultType NodeType() const override { return rtAny; }
  const char* ClassName() const override { return "TsSingleExprNode"; }
};

// --- Leaves ---------------------------------------------------------------------------------

// The value of a constant: only the parts a constant uses (a whole result is several times as
// large, and a formula may hold many constants).
struct TsConstValue {
  TsResultType ResultType = rtEmpty;
  union {
    TsErrorValue ErrorValue;
    bool BoolValue;
    int64_t IntValue;
    double FloatValue;
    double DateTimeValue;
  };
  std::string StrValue;
  TsArrayPtr Array;

  TsConstValue() : IntValue(0) {}
  explicit TsConstValue(const TsExpressionResult& r);
  TsExpressionResult ToResult() const;
};

class TsConstExprNode : public TsExprNode {
 public:
  TsConstExprNode(TsExpressionParser* parser, const TsExpressionResult& value)
      : TsExprNode(parser), Value(value) {}
  void GetNodeValue(TsExpressionResult& result) override;
  std::string AsString() const override;
  TsResultType NodeType() const override { return Value.ResultType; }
  const char* ClassName() const override { return "TsConstExprNode"; }
  TsConstValue Value;
};

class TsMissingArgExprNode : public TsExprNode {
 public:
  using TsExprNode::TsExprNode;
  void GetNodeValue(TsExpressionResult& result) override { result.ResultType = rtMissingArg; }
  std::string AsString() const override { return {}; }
  TsResultType NodeType() const override { return rtMissingArg; }
  const char* ClassName() const override { return "TsMissingArgExprNode"; }
};

class TsIdentifierExprNode : public TsExprNode {
 public:
  TsIdentifierExprNode(TsExpressionParser* parser, TsExprIdentifierDef* def)
      : TsExprNode(parser), Identifier(def) {}
  TsResultType NodeType() const override { return Identifier->ResultType(); }
  TsExprIdentifierDef* Identifier;
};

class TsVariableExprNode : public TsIdentifierExprNode {
 public:
  using TsIdentifierExprNode::TsIdentifierExprNode;
  void GetNodeValue(TsExpressionResult& result) override;
  std::string AsString() const override { return Identifier->Name(); }
  const char* ClassName() const override { return "TsVariableExprNode"; }

 private:
  bool EvaluateFormulaName(TsExpressionResult& result);
};

using TsExprArgumentArray = std::vector<TsExprNodePtr>;

class TsFunctionExprNode : public TsIdentifierExprNode {
 public:
  TsFunctionExprNode(TsExpressionParser* parser, TsExprIdentifierDef* def,
                     TsExprArgumentArray args);
  void GetNodeValue(TsExpressionResult& result) override;
  std::string AsString() const override;
  void Check() override;
  bool Has3DLink() const override;
  bool IterateNodes(const TsExprNodeVisitor& visit) override;
  const char* ClassName() const override { return "TsFunctionExprNode"; }
  const TsExprArgumentArray& Arguments() const { return args_; }

 protected:
  virtual void CallFunction(TsExpressionResult& result);
  // Evaluates the arguments into `values` (a buffer of the calls under evaluation).
  void EvaluateArguments(TsExprParameterArray& values);
  TsExprArgumentArray args_;
};

class TsFunctionCallBackExprNode : public TsFunctionExprNode {
 public:
  using TsFunctionExprNode::TsFunctionExprNode;
  const char* ClassName() const override { return "TsFunctionCallBackExprNode"; }
};

class TFPFunctionEventHandlerExprNode : public TsFunctionExprNode {
 public:
  using TsFunctionExprNode::TsFunctionExprNode;
  const char* ClassName() const override { return "TFPFunctionEventHandlerExprNode"; }
};

// A call of a function the registry does not know (yet). The formula keeps its text and gives
// #NAME?; a function registered later (the program's own functions are added after start-up)
// is found on the next evaluation.
class TsUnknownFunctionExprNode : public TsFunctionExprNode {
 public:
  TsUnknownFunctionExprNode(TsExpressionParser* parser, std::string name,
                            TsExprArgumentArray args);
  void GetNodeValue(TsExpressionResult& result) override;
  std::string AsString() const override;
  void Check() override {
    for (const TsExprNodePtr& a : args_) a->Check();
  }
  TsResultType NodeType() const override { return rtAny; }
  const char* ClassName() const override { return "TsUnknownFunctionExprNode"; }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

// A name that is neither a function nor a defined name: #NAME?, unless an enclosing LET gives it
// a value. LET's parameters are written with the "_xlpm." prefix in the Excel dialects.
class TsUnknownNameExprNode : public TsExprNode {
 public:
  TsUnknownNameExprNode(TsExpressionParser* parser, std::string name)
      : TsExprNode(parser), name_(std::move(name)) {}
  void GetNodeValue(TsExpressionResult& result) override;
  std::string AsString() const override;
  bool IterateNodes(const TsExprNodeVisitor& visit) override { return visit(*this); }
  TsResultType NodeType() const override { return rtError; }
  const char* ClassName() const override { return "TsUnknownNameExprNode"; }
  const std::string& Name() const { return name_; }

  bool LetParameter = false;  // bound by an enclosing LET

 private:
  std::string name_;
};

// A whole formula the parser cannot read (syntax of other programs, such as array constants),
// kept so that it is written back as it came: printed as written in its own dialect (and for
// the user to see), as #NAME? in another one, where the text would not be valid. Evaluates to
// #NAME?.
class TsUnreadableExprNode : public TsExprNode {
 public:
  TsUnreadableExprNode(TsExpressionParser* parser, std::string text, TsFormulaDialect dialect)
      : TsExprNode(parser), text_(std::move(text)), dialect_(dialect) {}
  void GetNodeValue(TsExpressionResult& result) override;
  std::string AsString() const override;
  TsResultType NodeType() const override { return rtError; }
  const char* ClassName() const override { return "TsUnreadableExprNode"; }

 private:
  std::string text_;
  TsFormulaDialect dialect_;
};

// --- References -----------------------------------------------------------------------------

class TsCellExprNode : public TsExprNode {
 public:
  TsCellExprNode(TsExpressionParser* parser, TsWorksheet* worksheet, std::string_view sheetName,
                 uint32_t row, uint32_t col, TsCellRefFlags flags);
  void GetNodeValue(TsExpressionResult& result) override;
  std::string AsString() const override;
  bool Has3DLink() const override { return HasSheet; }
  bool IterateNodes(const TsExprNodeVisitor& visit) override { return visit(*this); }
  TsResultType NodeType() const override { return rtCell; }
  const char* ClassName() const override { return "TsCellExprNode"; }

  uint32_t GetRow() const;  // effective row (shifted when source and destination cells are set)
  uint32_t GetCol() const;
  TsWorksheet* GetSheet() const;  // the referenced sheet, or nullptr

  TsWorksheet* Worksheet;  // sheet of the formula
  uint32_t Row, Col;
  TsCellRefFlags Flags;
  int32_t SheetIndex = -1;
  bool HasSheet = false;
  TsErrorValue Error = errOK;
};

class TsCellRangeExprNode : public TsExprNode {
 public:
  TsCellRangeExprNode(TsExpressionParser* parser, TsWorksheet* worksheet,
                      std::string_view sheet1, std::string_view sheet2, uint32_t row1,
                      uint32_t col1, uint32_t row2, uint32_t col2, TsCellRefFlags flags);
  void GetNodeValue(TsExpressionResult& result) override;
  std::string AsString() const override;
  bool Has3DLink() const override { return HasSheet; }
  bool IterateNodes(const TsExprNodeVisitor& visit) override { return visit(*this); }
  TsResultType NodeType() const override { return rtCellRange; }
  const char* ClassName() const override { return "TsCellRangeExprNode"; }

  uint32_t GetRow(int i) const;  // i = 1 or 2, effective
  uint32_t GetCol(int i) const;

  TsWorksheet* Worksheet;
  uint32_t Row1, Row2, Col1, Col2;
  int32_t Sheet1 = -1, Sheet2 = -1;
  TsCellRefFlags Flags;
  bool HasSheet = false;
  bool SingleCell = false;  // written without a second corner ("Sheet1:Sheet3!A1")
  TsErrorValue Error = errOK;
};

// Name of a TsResultType member ("rtString").
const char* ResultTypeName(TsResultType t);

}  // namespace cellora
