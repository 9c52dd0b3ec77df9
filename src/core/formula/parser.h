// The recursive-descent formula parser. A parser holds one formula's expression tree; writing
// Expression parses text in a dialect, reading it prints the tree in any dialect.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "formula/expression_result.h"
#include "formula/function_registry.h"
#include "formula/nodes.h"
#include "formula/scanner.h"
#include "model/formula_engine_link.h"
#include "numformat/format_settings.h"

namespace cellora {

class TsWorksheet;
class TsWorkbook;

// Number settings of the file dialects: "." decimals, "," thousands and list separator. Date and
// time formats follow the workbook being evaluated.
TFormatSettings& DialectFormatSettings();

// Deepest parenthesis/function-call nesting accepted, and deepest expression tree. Untrusted
// files cannot make parsing, printing or evaluation exhaust the machine stack.
inline constexpr int kMaxParserNesting = 256;
inline constexpr uint32_t kMaxTreeDepth = 1024;

class TsExpressionParser : public TsParsedFormula {
 public:
  explicit TsExpressionParser(TsWorksheet* worksheet);
  ~TsExpressionParser() override;
  TsExpressionParser(const TsExpressionParser&) = delete;
  TsExpressionParser& operator=(const TsExpressionParser&) = delete;

  // Parses `text` (a leading "=" is dropped) in `dialect`. A syntax error leaves no tree.
  void SetExpression(std::string_view text, TsFormulaDialect dialect = fdExcelA1);
  // Prints the tree in `dialect`; empty without a tree.
  std::string Expression(TsFormulaDialect dialect = fdExcelA1);
  void SetR1C1Expression(std::string_view text, uint32_t row, uint32_t col);
  // A text in `dialect` that the parser cannot read, held whole (see TsUnreadableExprNode).
  void SetUnreadableExpression(std::string_view text, TsFormulaDialect dialect);
  std::string R1C1Expression(uint32_t row, uint32_t col);
  // Prints with every relative reference moved by the distance from (srcRow, srcCol) to
  // (destRow, destCol); absolute parts stay.
  std::string ShiftedExpression(TsFormulaDialect dialect, uint32_t srcRow, uint32_t srcCol,
                                uint32_t destRow, uint32_t destCol);

  TsExpressionResult Evaluate();
  void EvaluateInto(TsExpressionResult& result);
  bool HasTree() const { return root_ != nullptr; }
  TsExprNode* Root() const { return root_.get(); }
  bool Has3DLinks() const { return root_ && root_->Has3DLink(); }
  bool IterateNodes(const TsExprNodeVisitor& visit) { return root_ && root_->IterateNodes(visit); }
  uint32_t TreeDepth() const { return root_ ? root_->Depth : 0; }

  // Created on first use: most formulas have no definitions of their own.
  TsExprIdentifierDefs& Identifiers() {
    if (!identifiers_) identifiers_ = std::make_unique<TsExprIdentifierDefs>(this);
    return *identifiers_;
  }
  // True while the tree is evaluated in array mode (see formula/arrays.h): the whole of an array
  // formula, and the arguments of parameters that take arrays.
  bool ArrayMode = false;
  // Names given values by LET while its later arguments are evaluated (upper-case name and
  // value), innermost last.
  std::vector<std::pair<std::string, TsExpressionResult>> LetBindings;
  TsBuiltInExprCategories BuiltIns = {};
  // Own definitions first (defined names), then the visible built-in categories.
  virtual TsExprIdentifierDef* IdentifierByName(std::string_view name) const;
  // Adds the defined names of the worksheet, then those of the workbook that the sheet does
  // not define itself (a sheet's name shadows the workbook's).
  void AddDefinedNames();

  TsWorksheet* Worksheet() const { return worksheet_; }
  TsWorkbook* Workbook() const;
  TsFormulaDialect Dialect() const { return dialect_; }
  void SetDialect(TsFormulaDialect dialect);
  char ListSeparator() const { return listSeparator_; }
  // Separators inside array constants: columns by the list separator, rows by ";" where that is
  // not the list separator, else by "|" ({1,2;3,4}, OpenDocument {1;2|3;4}).
  char ArrayColSeparator() const { return listSeparator_; }
  char ArrayRowSeparator() const { return listSeparator_ == ';' ? '|' : ';'; }
  char DecimalSeparator() const { return formatSettings_->DecimalSeparator; }
  const TFormatSettings& FormatSettings() const { return *formatSettings_; }

  // Source and destination cell: relative references print and evaluate shifted by their
  // distance; the source is also the base of R1C1 texts.
  void SetSourceCell(bool set, uint32_t row = 0, uint32_t col = 0);
  void SetDestCell(bool set, uint32_t row = 0, uint32_t col = 0);
  bool HasShift() const { return hasSource_ && hasDest_; }
  int64_t RowShift() const { return HasShift() ? int64_t(destRow_) - int64_t(srcRow_) : 0; }
  int64_t ColShift() const { return HasShift() ? int64_t(destCol_) - int64_t(srcCol_) : 0; }
  uint32_t BaseRow() const { return hasSource_ ? srcRow_ : 0; }
  uint32_t BaseCol() const { return hasSource_ ? srcCol_ : 0; }
  bool HasSource() const { return hasSource_; }
  void Set3DRangeFlag() { has3DRange_ = true; }

  // The source and destination cells as a whole, to set for a while and put back.
  struct TsShiftState {
    bool HasSource = false, HasDest = false;
    uint32_t SrcRow = 0, SrcCol = 0, DestRow = 0, DestCol = 0;
  };
  TsShiftState ShiftState() const {
    return {hasSource_, hasDest_, srcRow_, srcCol_, destRow_, destCol_};
  }
  void SetShiftState(const TsShiftState& s) {
    SetSourceCell(s.HasSource, s.SrcRow, s.SrcCol);
    SetDestCell(s.HasDest, s.DestRow, s.DestCol);
  }

  // --- A tree shared by the formulas of a group (formula/formula_groups.h) ---
  // Evaluations of this tree under way. Its function nodes keep argument buffers, so a formula
  // of the same group is never evaluated inside another one's evaluation: it waits on the
  // calculation's work stack instead.
  int Evaluating = 0;
  // Offered to formulas of the same relative form: it must not change in place.
  bool GroupTree = false;

  // Converts between the dialects other than R1C1.
  static std::string ConvertFormulaDialect(std::string_view text, TsFormulaDialect from,
                                           TsFormulaDialect to, TsWorksheet* worksheet);

 private:
  friend class TsExpressionScanner;
  // Drops the tree and readies the scanner for `text` (its leading "=" removed).
  void StartExpression(std::string_view& text, TsFormulaDialect dialect);
  TsExprNodePtr Level1();
  TsExprNodePtr Level2();
  TsExprNodePtr Level3();
  TsExprNodePtr Level4();
  TsExprNodePtr Level5();
  TsExprNodePtr Level6();
  TsExprNodePtr RefUnion();
  TsExprNodePtr RefIntersection();
  TsExprNodePtr RefRange();
  bool AtIntersection() const;
  TsExprNodePtr Level7();
  TsExprNodePtr Primary();
  TsExprNodePtr ConstantNode();
  TsExprNodePtr ArrayConstantNode();
  TsArrayItem ArrayItem();
  TsExprNodePtr ReferenceNode();
  TsExprNodePtr IdentifierNode();
  TsExprArgumentArray ParseArguments(const TsExprIdentifierDef* def);
  void MarkLetParameters(TsExprArgumentArray& args);
  TsExprNodePtr Finish(TsExprNodePtr node);  // depth check
  void CheckEndOfExpression();
  std::string TokenTextForMessage() const;
  TsTokenKind NextToken() { return scanner_->GetToken(); }
  TsTokenKind Current() const { return scanner_->TokenKind(); }

  std::unique_ptr<TsExpressionScanner> scanner_;  // while a text is parsed
  TsExprNodePtr root_;
  std::unique_ptr<TsExprIdentifierDefs> identifiers_;
  TsWorksheet* worksheet_;
  TsFormulaDialect dialect_ = fdExcelA1;
  bool hasSource_ = false, hasDest_ = false;
  uint32_t srcRow_ = 0, srcCol_ = 0, destRow_ = 0, destCol_ = 0;
  char listSeparator_ = ',';
  const TFormatSettings* formatSettings_;
  bool has3DRange_ = false;
  int nesting_ = 0;
};

class TsSpreadsheetParser : public TsExpressionParser {
 public:
  explicit TsSpreadsheetParser(TsWorksheet* worksheet) : TsExpressionParser(worksheet) {
    BuiltIns = kAllBuiltInCategories;
    engineTree_ = true;
  }
};

}  // namespace cellora
