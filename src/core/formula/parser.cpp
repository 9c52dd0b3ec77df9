/*
 * Turns formula text into a tree of nodes by recursive descent, prints that tree back in a chosen
 * dialect, and evaluates it. Parsing runs from Level1 (comparisons) down through the reference
 * operators to Primary. A scanner exists only while a text is parsed. The nodes print through the
 * parser's current dialect, list separator and format settings, and through its source and
 * destination cells. For that reason Expression, R1C1Expression and ShiftedExpression set these
 * around each printing and restore them afterwards, also when printing throws. SetExpression or
 * SetR1C1Expression must build root_ before Evaluate can run, and every parser shares one dialect
 * format record whose date formats follow the workbook.
 */
#include "formula/parser.h"

#include <fmt/printf.h>

#include <cerrno>
#include <cstdlib>

#include "base/exceptions.h"
#include "base/messages.h"
#include "formula/calculation.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

// One record shared by every parser, built once on first use from the defaults with fixed
// separators. Only its date and time formats change later, through SyncDialectDateFormats.
TFormatSettings& DialectFormatSettings() {
  static TFormatSettings settings = [] {
    TFormatSettings s = DefaultFormatSettings();
    s.DecimalSeparator = '.';
    s.ThousandSeparator = ',';
    s.ListSeparator = ',';
    return s;
  }();
  return settings;
}

namespace {

// Keeps the date and time formats of the dialect record in step with the workbook; assigns only
// on a change so that evaluation does not allocate.
void SyncDialectDateFormats(const TsWorkbook* book) {
  // Without a workbook there is nothing to follow, so the record keeps its current formats.
  if (!book) return;
  TFormatSettings& d = DialectFormatSettings();
  const TFormatSettings& w = book->FormatSettings;
  if (d.ShortDateFormat != w.ShortDateFormat) d.ShortDateFormat = w.ShortDateFormat;
  if (d.ShortTimeFormat != w.ShortTimeFormat) d.ShortTimeFormat = w.ShortTimeFormat;
  if (d.LongTimeFormat != w.LongTimeFormat) d.LongTimeFormat = w.LongTimeFormat;
}

// Accepts digits only, so a sign, a decimal point or an exponent returns false and the caller
// reads the text as a float instead. "12" gives 12. "1.5" gives false. "99999999999999999999"
// overflows, sets ERANGE and gives false, so it also becomes a float.
bool TryTextToInt64(const std::string& text, int64_t& out) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  // strtoll sets errno only on failure, so it is cleared first to keep a stale ERANGE from
  // rejecting a valid number.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE || *end != '\0') return false;
  out = v;
  return true;
}

// Counts open parentheses and argument lists for as long as the guard lives, and throws once the
// count passes kMaxParserNesting.
class TsNestingGuard {
 public:
  TsNestingGuard(int& nesting, uint32_t pos) : nesting_(nesting) {
    if (++nesting_ > kMaxParserNesting) {
      // The destructor does not run when a constructor throws, so the increment is undone here, or
      // the counter would stay one too high.
      --nesting_;
      throw EExprParser(fmt::sprintf(msg::kNestingTooDeep, kMaxParserNesting, static_cast<int>(pos)));
    }
  }
  ~TsNestingGuard() { --nesting_; }
  TsNestingGuard(const TsNestingGuard&) = delete;
  TsNestingGuard& operator=(const TsNestingGuard&) = delete;

 private:
  int& nesting_;
};

}  // namespace

// Starts on the shared dialect record and copies the workbook's date formats into it.
TsExpressionParser::TsExpressionParser(TsWorksheet* worksheet)
    : worksheet_(worksheet),
      formatSettings_(&DialectFormatSettings()) {
  SyncDialectDateFormats(Workbook());
}

TsExpressionParser::~TsExpressionParser() = default;

TsWorkbook* TsExpressionParser::Workbook() const {
  return worksheet_ ? worksheet_->Workbook() : nullptr;
}

// Setting the same dialect again does nothing. The localized dialect uses the workbook's own
// settings and list separator. Every other dialect, and the localized one without a workbook, uses
// the shared record with ";" for OpenDocument and "," otherwise.
void TsExpressionParser::SetDialect(TsFormulaDialect dialect) {
  if (dialect == dialect_) return;
  dialect_ = dialect;
  if (dialect == fdLocalized && Workbook()) {
    formatSettings_ = &Workbook()->FormatSettings;
    listSeparator_ = formatSettings_->ListSeparator;
  } else {
    formatSettings_ = &DialectFormatSettings();
    listSeparator_ = dialect == fdOpenDocument ? ';' : ',';
    SyncDialectDateFormats(Workbook());
  }
}

void TsExpressionParser::SetSourceCell(bool set, uint32_t row, uint32_t col) {
  hasSource_ = set;
  srcRow_ = row;
  srcCol_ = col;
}

void TsExpressionParser::SetDestCell(bool set, uint32_t row, uint32_t col) {
  hasDest_ = set;
  destRow_ = row;
  destCol_ = col;
}

// --- Identifiers ----------------------------------------------------------------------------

TsExprIdentifierDef* TsExpressionParser::IdentifierByName(std::string_view name) const {
  // The parser's own identifiers, such as defined names, are looked up before the built-in
  // functions and so hide any built-in function of the same name.
  if (identifiers_)
    if (TsExprIdentifierDef* own = identifiers_->FindIdentifier(name)) return own;
  TsBuiltInExpressionManager& builtins = BuiltinIdentifiers();
  // A built-in definition whose category is not in BuiltIns is treated as unknown.
  auto visible = [this](TsBuiltInExprIdentifierDef* d) {
    return d && BuiltIns.Contains(d->Category) ? d : nullptr;
  };
  // OpenDocument names of their own come first: there "FDIST" is the cumulative F.DIST.
  if (dialect_ == fdOpenDocument)
    if (TsBuiltInExprIdentifierDef* def = visible(builtins.FindOdsIdentifier(name))) return def;
  TsBuiltInExprIdentifierDef* def = builtins.FindIdentifier(name);
  // A name found here but hidden by its category returns null, without trying the prefixed forms
  // below.
  if (def) return visible(def);
  // Newer functions are stored in files with the "_xlfn." prefix and registered under that
  // name; typed without it they resolve to the same definition, and a prefix written before an
  // older name is ignored.
  if (HasFilePrefix(name)) return visible(builtins.FindIdentifier(name.substr(kFilePrefix.size())));
  // For example, "_xlfn.FOO" not found as written is tried as "FOO", and "FOO" not found is tried
  // as "_xlfn.FOO".
  return visible(builtins.FindIdentifier(std::string(kFilePrefix) + std::string(name)));
}

// The sheet's names are added before the workbook's, and a name that is already registered is
// skipped. A sheet name therefore hides a workbook name of the same text, and calling this again
// adds nothing twice.
void TsExpressionParser::AddDefinedNames() {
  if (!worksheet_) return;
  const TsDefinedNames& own = worksheet_->DefinedNames;
  for (int32_t i = 0; i < own.Count(); ++i)
    if (Identifiers().IndexOfIdentifier(own.Item(i).Name) < 0)
      Identifiers().AddVariable(own.Item(i).Name, own.Item(i).Range);
  if (TsWorkbook* book = Workbook()) {
    for (int32_t i = 0; i < book->DefinedNames.Count(); ++i) {
      const TsDefinedName& n = book->DefinedNames.Item(i);
      if (Identifiers().IndexOfIdentifier(n.Name) < 0) Identifiers().AddVariable(n.Name, n.Range);
    }
  }
}

// --- Expression text ------------------------------------------------------------------------

namespace {
// The scanner lives only while a text is parsed: a parser holding a tree does not need it.
class TsScannerScope {
 public:
  // Resets the scanner when the scope ends, also when parsing throws, so no scanner outlives a
  // parse.
  explicit TsScannerScope(std::unique_ptr<TsExpressionScanner>& scanner) : scanner_(scanner) {}
  ~TsScannerScope() { scanner_.reset(); }
  TsScannerScope(const TsScannerScope&) = delete;
  TsScannerScope& operator=(const TsScannerScope&) = delete;

 private:
  std::unique_ptr<TsExpressionScanner>& scanner_;
};
}  // namespace

// R1C1 text needs the formula's cell to resolve relative offsets, so it is parsed only through
// SetR1C1Expression.
void TsExpressionParser::SetExpression(std::string_view text, TsFormulaDialect dialect) {
  if (dialect == fdExcelR1C1) throw ETabulo(msg::kUseR1C1Expression);
  TsScannerScope scanner(scanner_);
  // StartExpression clears root_ first, so a parse that throws leaves the parser without a tree.
  // It also strips a leading "=", so "=" alone counts as empty text.
  StartExpression(text, dialect);
  // Empty text leaves root_ empty. Expression then returns "" and Evaluate throws.
  if (text.empty()) return;
  // A NUL byte would read as the end of the text and leave the rest of it unread.
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos)
    throw EExprScanner(fmt::sprintf(msg::kUnknownCharacter, static_cast<int>(nul + 1), "\\0"));
  NextToken();
  TsExprNodePtr node = Level1();
  // Rejects text left after a complete expression: "1+2)" throws here.
  CheckEndOfExpression();
  // Check runs before the tree is stored, so a tree that fails its checks is never kept.
  node->Check();
  root_ = std::move(node);
}

// The text is not parsed. The node keeps it together with its own dialect, and the scanner is set
// up only so that the state is reset as for a normal parse.
void TsExpressionParser::SetUnreadableExpression(std::string_view text, TsFormulaDialect dialect) {
  TsScannerScope scanner(scanner_);
  StartExpression(text, fdExcelA1);
  root_ = std::make_unique<TsUnreadableExprNode>(this, std::string(text), dialect);
}

// Takes text by reference so that the caller sees it without the "=". Resets the tree, the 3D flag
// and the nesting count left from any earlier parse.
void TsExpressionParser::StartExpression(std::string_view& text, TsFormulaDialect dialect) {
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  root_.reset();
  has3DRange_ = false;
  nesting_ = 0;
  SetDialect(dialect);
  scanner_ = std::make_unique<TsExpressionScanner>(this);
  scanner_->SetSource(text);
}

void TsExpressionParser::CheckEndOfExpression() {
  if (Current() != tkEndOfFormula)
    throw EExprParser(fmt::sprintf(msg::kBadlyTerminated, static_cast<int>(scanner_->Pos()),
                                   scanner_->Token()));
}

// AsString takes no dialect, so the parser's dialect is switched for the call and switched back on
// both paths.
std::string TsExpressionParser::Expression(TsFormulaDialect dialect) {
  if (dialect == fdExcelR1C1) throw ETabulo(msg::kUseR1C1Expression);
  if (!root_) return {};
  TsFormulaDialect old = dialect_;
  SetDialect(dialect);
  std::string s;
  try {
    s = root_->AsString();
  } catch (...) {
    SetDialect(old);
    throw;
  }
  SetDialect(old);
  return s;
}

// The formula's own cell is both source and destination, so relative R1C1 offsets resolve against
// it without any shift. Afterwards both cells are cleared and the dialect goes back to A1, whether
// parsing succeeded or threw.
void TsExpressionParser::SetR1C1Expression(std::string_view text, uint32_t row, uint32_t col) {
  TsScannerScope scanner(scanner_);
  SetSourceCell(true, row, col);
  SetDestCell(true, row, col);
  try {
    StartExpression(text, fdExcelR1C1);
    if (!text.empty()) {
      NextToken();
      TsExprNodePtr node = Level1();
      CheckEndOfExpression();
      node->Check();
      root_ = std::move(node);
    }
  } catch (...) {
    SetSourceCell(false);
    SetDestCell(false);
    SetDialect(fdExcelA1);
    throw;
  }
  SetSourceCell(false);
  SetDestCell(false);
  SetDialect(fdExcelA1);
}

// Saves the dialect and both cells, sets them for printing at the given cell, and restores all of
// them on both paths, so a shift set by the caller survives.
std::string TsExpressionParser::R1C1Expression(uint32_t row, uint32_t col) {
  if (!root_) return {};
  TsFormulaDialect old = dialect_;
  bool hs = hasSource_, hd = hasDest_;
  uint32_t sr = srcRow_, sc = srcCol_, dr = destRow_, dc = destCol_;
  SetDialect(fdExcelR1C1);
  SetSourceCell(true, row, col);
  SetDestCell(true, row, col);
  std::string s;
  try {
    s = root_->AsString();
  } catch (...) {
    SetSourceCell(hs, sr, sc);
    SetDestCell(hd, dr, dc);
    SetDialect(old);
    throw;
  }
  SetSourceCell(hs, sr, sc);
  SetDestCell(hd, dr, dc);
  SetDialect(old);
  return s;
}

// With source and destination differing, effective rows and columns are shifted, which prints the
// formula as it would read copied to the destination. The caller's cells are restored on both
// paths.
std::string TsExpressionParser::ShiftedExpression(TsFormulaDialect dialect, uint32_t srcRow,
                                                  uint32_t srcCol, uint32_t destRow,
                                                  uint32_t destCol) {
  bool hs = hasSource_, hd = hasDest_;
  uint32_t sr = srcRow_, sc = srcCol_, dr = destRow_, dc = destCol_;
  SetSourceCell(true, srcRow, srcCol);
  SetDestCell(true, destRow, destCol);
  std::string s;
  try {
    s = Expression(dialect);
  } catch (...) {
    SetSourceCell(hs, sr, sc);
    SetDestCell(hd, dr, dc);
    throw;
  }
  SetSourceCell(hs, sr, sc);
  SetDestCell(hd, dr, dc);
  return s;
}

std::string TsExpressionParser::ConvertFormulaDialect(std::string_view text,
                                                      TsFormulaDialect from, TsFormulaDialect to,
                                                      TsWorksheet* worksheet) {
  // Equal dialects return the text unparsed, so text the parser would reject passes through
  // unchanged.
  if (from == to) return std::string(text);
  if (from == fdExcelR1C1 || to == fdExcelR1C1) throw ETabulo(msg::kConvertR1C1);
  // A temporary parser on the given sheet, whose defined names and separators affect how the text
  // is read.
  TsSpreadsheetParser parser(worksheet);
  parser.SetExpression(text, from);
  return parser.Expression(to);
}

// --- Evaluation -----------------------------------------------------------------------------

TsExpressionResult TsExpressionParser::Evaluate() {
  TsExpressionResult r;
  EvaluateInto(r);
  return r;
}

void TsExpressionParser::EvaluateInto(TsExpressionResult& result) {
  // No tree, after empty or failed text, cannot be evaluated.
  if (!root_) throw EExprParser(msg::kCannotEvaluate);
  // The workbook's date formats may change between evaluations, so they are synced each time. The
  // sync assigns only what changed.
  SyncDialectDateFormats(Workbook());
  // Tells the nodes which sheet the formula belongs to before any node writes into the result.
  result.Worksheet = worksheet_;
  root_->GetNodeValue(result);
}

// --- Grammar --------------------------------------------------------------------------------

std::string TsExpressionParser::TokenTextForMessage() const {
  // Gives a readable word instead of an empty token text at the end of the formula.
  if (scanner_->TokenKind() == tkEndOfFormula || scanner_->Token().empty())
    return msg::kEndOfFormula;
  return scanner_->Token();
}

// Each operator node passes through here, and a tree deeper than kMaxTreeDepth is rejected. A long
// chain such as "1+1+1..." nests to the left and grows one level per operator, so it is limited
// here even without parentheses.
TsExprNodePtr TsExpressionParser::Finish(TsExprNodePtr node) {
  if (node->Depth > kMaxTreeDepth)
    throw EExprParser(fmt::sprintf(msg::kNestingTooDeep, static_cast<int>(kMaxTreeDepth),
                                   static_cast<int>(scanner_->Pos())));
  return node;
}

namespace {
// Gives an "unexpected end" message for text such as "1+" or "A1:", instead of the generic
// unknown-token error from Primary.
void ExpectOperand(TsExpressionScanner& scanner) {
  if (scanner.TokenKind() == tkEndOfFormula) throw EExprParser(msg::kUnexpectedEnd);
}
}  // namespace

// Comparisons: at most one.
TsExprNodePtr TsExpressionParser::Level1() {
  // Only one comparison is read. In "1<2<3" the second "<" stays current, and the caller rejects
  // it at the end of the formula or before a closing parenthesis.
  TsExprNodePtr left = Level2();
  TsTokenKind op = Current();
  if (op != tkEqual && op != tkNotEqual && op != tkLess && op != tkGreater &&
      op != tkLessEqual && op != tkGreaterEqual)
    return left;
  NextToken();
  ExpectOperand(*scanner_);
  TsExprNodePtr right = Level2();
  TsExprNodePtr node;
  switch (op) {
    case tkEqual: node = std::make_unique<TsEqualExprNode>(this, std::move(left), std::move(right)); break;
    case tkNotEqual: node = std::make_unique<TsNotEqualExprNode>(this, std::move(left), std::move(right)); break;
    case tkLess: node = std::make_unique<TsLessExprNode>(this, std::move(left), std::move(right)); break;
    case tkGreater: node = std::make_unique<TsGreaterExprNode>(this, std::move(left), std::move(right)); break;
    case tkLessEqual: node = std::make_unique<TsLessEqualExprNode>(this, std::move(left), std::move(right)); break;
    // tkGreaterEqual is the only kind left after the filter above.
    default: node = std::make_unique<TsGreaterEqualExprNode>(this, std::move(left), std::move(right)); break;
  }
  return Finish(std::move(node));
}

// "&" binds less tightly than "+" and "-": "a"&1+2 is "a3".
TsExprNodePtr TsExpressionParser::Level2() {
  // Left-associative: "a"&"b"&"c" builds Concat(Concat("a","b"),"c").
  TsExprNodePtr left = Level3();
  while (Current() == tkConcat) {
    NextToken();
    ExpectOperand(*scanner_);
    TsExprNodePtr right = Level3();
    left = Finish(std::make_unique<TsConcatExprNode>(this, std::move(left), std::move(right)));
  }
  return left;
}

// Left-associative: "5-2-1" builds Subtract(Subtract(5,2),1), which is 2.
TsExprNodePtr TsExpressionParser::Level3() {
  TsExprNodePtr left = Level4();
  while (Current() == tkPlus || Current() == tkMinus) {
    bool plus = Current() == tkPlus;
    NextToken();
    ExpectOperand(*scanner_);
    TsExprNodePtr right = Level4();
    if (plus)
      left = Finish(std::make_unique<TsAddExprNode>(this, std::move(left), std::move(right)));
    else
      left = Finish(std::make_unique<TsSubtractExprNode>(this, std::move(left), std::move(right)));
  }
  return left;
}

TsExprNodePtr TsExpressionParser::Level4() {
  TsExprNodePtr left = Level5();
  while (Current() == tkMultiply || Current() == tkDivide) {
    bool mul = Current() == tkMultiply;
    NextToken();
    TsExprNodePtr right = Level5();
    if (mul)
      left = Finish(std::make_unique<TsMultiplyExprNode>(this, std::move(left), std::move(right)));
    else
      left = Finish(std::make_unique<TsDivideExprNode>(this, std::move(left), std::move(right)));
  }
  return left;
}

// Also left-associative: 2^3^2 is (2^3)^2 = 64. The operands come from Level6, so signs bind
// tighter: -2^2 is (-2)^2 = 4.
TsExprNodePtr TsExpressionParser::Level5() {
  TsExprNodePtr left = Level6();
  while (Current() == tkPower) {
    NextToken();
    TsExprNodePtr right = Level6();
    left = Finish(std::make_unique<TsPowerExprNode>(this, std::move(left), std::move(right)));
  }
  return left;
}

// Prefix signs (the one written last applies first), then postfix "%".
TsExprNodePtr TsExpressionParser::Level6() {
  // Each sign becomes a node, so the count is capped before scanning further, and a long run of
  // signs fails at once.
  std::vector<bool> signs;  // true = minus
  while (Current() == tkPlus || Current() == tkMinus) {
    signs.push_back(Current() == tkMinus);
    if (signs.size() > kMaxTreeDepth)
      throw EExprParser(fmt::sprintf(msg::kNestingTooDeep, static_cast<int>(kMaxTreeDepth),
                                     static_cast<int>(scanner_->Pos())));
    NextToken();
  }
  TsExprNodePtr node = RefUnion();
  // Walked from the last sign, so the sign nearest the operand is innermost: "-+3" builds
  // UMinus(UPlus(3)).
  for (auto it = signs.rbegin(); it != signs.rend(); ++it) {
    if (*it) node = Finish(std::make_unique<TsUMinusExprNode>(this, std::move(node)));
    else node = Finish(std::make_unique<TsUPlusExprNode>(this, std::move(node)));
  }
  // "%" applies after the signs: "-5%" is Percent(UMinus(5)), and "5%%" wraps twice.
  while (Current() == tkPercent) {
    node = Finish(std::make_unique<TsPercentExprNode>(this, std::move(node)));
    NextToken();
  }
  return node;
}

// Reference operators bind tightest, the union ("~" in OpenDocument formulas) least of them.
TsExprNodePtr TsExpressionParser::RefUnion() {
  TsExprNodePtr node = RefIntersection();
  while (Current() == tkUnion) {
    NextToken();
    ExpectOperand(*scanner_);
    TsExprNodePtr right = RefIntersection();
    node = Finish(std::make_unique<TsUnionExprNode>(this, std::move(node), std::move(right)));
  }
  return node;
}

// A blank between two references ("A1:C3 B2:D4"), "!" in OpenDocument formulas.
bool TsExpressionParser::AtIntersection() const {
  if (Current() == tkIntersect) return true;
  if (dialect_ == fdOpenDocument || !scanner_->SpaceBefore()) return false;
  // An error literal too: a reference to a sheet that does not exist prints as #REF!, and the
  // text must read back ("A1:A3 #REF!" gives #REF!).
  return Current() == tkCellRef || Current() == tkStructuredRef || Current() == tkIdentifier ||
         Current() == tkLeftParen || Current() == tkErrorLiteral;
}

TsExprNodePtr TsExpressionParser::RefIntersection() {
  TsExprNodePtr node = RefRange();
  while (AtIntersection()) {
    // A blank intersection has no token of its own to skip, so the current token already starts
    // the right operand.
    if (Current() == tkIntersect) NextToken();
    ExpectOperand(*scanner_);
    TsExprNodePtr right = RefRange();
    node = Finish(std::make_unique<TsIntersectExprNode>(this, std::move(node), std::move(right)));
  }
  return node;
}

// "@" before an operand, and ":" between operands that are not one reference token.
TsExprNodePtr TsExpressionParser::RefRange() {
  // "@" takes the whole range that follows: "@A1:INDEX(...)" builds Single(RangeOp(A1,
  // INDEX(...))), and "@@A1" nests twice.
  if (Current() == tkAt) {
    NextToken();
    ExpectOperand(*scanner_);
    return Finish(std::make_unique<TsSingleExprNode>(this, RefRange()));
  }
  TsExprNodePtr node = Level7();
  // Chains nest to the left: "A1:B2:C3" is RangeOp(RangeOp(A1,B2),C3).
  while (Current() == tkColon) {
    NextToken();
    ExpectOperand(*scanner_);
    TsExprNodePtr right = Level7();
    node = Finish(std::make_unique<TsRangeOpExprNode>(this, std::move(node), std::move(right)));
  }
  return node;
}

// Parentheses; in them a list of references separated by the list separator is their union:
// "(A1:B2,C3)".
TsExprNodePtr TsExpressionParser::Level7() {
  if (Current() != tkLeftParen) return Primary();
  // The guard lives until this function returns, so the nesting count covers the whole contents of
  // the parentheses.
  TsNestingGuard guard(nesting_, scanner_->Pos());
  NextToken();
  TsExprNodePtr inner = Level1();
  bool isUnion = false;
  // OpenDocument writes its union as "~", so there the list separator does not form a union here.
  // Any operands are accepted, so "(1,2)" also parses as a union.
  while (Current() == tkListSeparator && dialect_ != fdOpenDocument) {
    NextToken();
    ExpectOperand(*scanner_);
    TsExprNodePtr right = Level1();
    inner = Finish(std::make_unique<TsUnionExprNode>(this, std::move(inner), std::move(right)));
    isUnion = true;
  }
  if (Current() != tkRightParen)
    throw EExprParser(fmt::sprintf(msg::kExpectedRightBracket, static_cast<int>(scanner_->Pos()),
                                   TokenTextForMessage()));
  NextToken();
  // Unions print their own parentheses, so a union is not wrapped again. This also drops extra
  // ones: "((A1,C3))" prints back as "(A1,C3)".
  if (isUnion || dynamic_cast<TsUnionExprNode*>(inner.get())) return inner;  // prints its own parentheses
  return Finish(std::make_unique<TsParenthesisExprNode>(this, std::move(inner)));
}

TsExprNodePtr TsExpressionParser::Primary() {
  TsExprNodePtr node;
  switch (Current()) {
    case tkNumber: case tkTrue: case tkFalse: case tkString: case tkErrorLiteral:
      node = ConstantNode();
      break;
    case tkCellRef:
      node = ReferenceNode();
      break;
    case tkStructuredRef:
      node = std::make_unique<TsStructuredRefExprNode>(this, scanner_->StructRef);
      break;
    case tkIdentifier:
      // Identifier nodes advance the scanner themselves, through ParseArguments or NextToken, so
      // the shared NextToken below is skipped.
      return IdentifierNode();  // reads its own next token
    case tkLeftBrace:
      node = ArrayConstantNode();
      break;
    default:
      throw EExprParser(fmt::sprintf(msg::kUnknownToken, static_cast<int>(scanner_->Pos()),
                                     scanner_->Token()));
  }
  // Every other branch leaves its last token current; this moves past it, including the "}" that
  // ends an array constant.
  NextToken();
  return node;
}

// Builds a constant from the current token without advancing the scanner; the callers advance it.
TsExprNodePtr TsExpressionParser::ConstantNode() {
  TsExpressionResult v;
  const std::string& t = scanner_->Token();
  switch (Current()) {
    case tkNumber: {
      int64_t i;
      double x;
      // An integer is tried first, then a float with the dialect's decimal separator: "12" becomes
      // an integer, while "1.5", "1e3" and an overflowing digit run become floats.
      if (TryTextToInt64(t, i)) MakeIntegerResult(v, i);
      else if (TextToFloat(t, x, DecimalSeparator())) v.ResultType = rtFloat, v.FloatValue = x;
      else throw EExprParser(fmt::sprintf(msg::kInvalidFloat, t));
      break;
    }
    case tkTrue: MakeBooleanResult(v, true); break;
    case tkFalse: MakeBooleanResult(v, false); break;
    case tkString: MakeStringResult(v, t); break;
    // Reached only for tkErrorLiteral, the one kind left that Primary and ArrayItem pass in.
    default: {
      static constexpr std::pair<const char*, TsErrorValue> kErrors[] = {
          {"#NULL!", errEmptyIntersection}, {"#DIV/0!", errDivideByZero},
          {"#VALUE!", errWrongType},        {"#REF!", errIllegalRef},
          {"#NAME?", errWrongName},         {"#NUM!", errOverflow},
          {"#N/A", errArgError},            {"#FORMULA?", errFormulaNotSupported}};
      bool found = false;
      for (const auto& [text, err] : kErrors) {
        // The first entry in table order whose text occurs in the token decides the error value.
        if (t.find(text) != std::string::npos) {
          MakeErrorResult(v, err);
          found = true;
          break;
        }
      }
      if (!found) throw EExprParser(msg::kUnknownErrorType);
    }
  }
  return std::make_unique<TsConstExprNode>(this, std::move(v));
}

// "{1,2;3,4}": numbers (with a sign), texts, truth values and error values; rows of equal length.
TsExprNodePtr TsExpressionParser::ArrayConstantNode() {
  // Starts with one empty row. Each ";" (tkArrayRowSeparator) opens a new row, so "{1,2;3,4}"
  // collects [[1,2],[3,4]] into a 2 by 2 array. "{}" fails in ArrayItem because "}" is not a
  // value.
  std::vector<std::vector<TsArrayItem>> rows(1);
  NextToken();
  for (;;) {
    rows.back().push_back(ArrayItem());
    const TsTokenKind k = Current();
    // Leaves "}" current for Primary to skip.
    if (k == tkRightBrace) break;
    if (k == tkListSeparator) {
      NextToken();
    } else if (k == tkArrayRowSeparator) {
      rows.emplace_back();
      NextToken();
    } else {
      throw EExprParser(fmt::sprintf(msg::kExpectedRightBrace, static_cast<int>(scanner_->Pos()),
                                     TokenTextForMessage()));
    }
  }
  const size_t cols = rows.front().size();
  auto array = std::make_shared<TsArrayValue>(static_cast<uint32_t>(rows.size()), static_cast<uint32_t>(cols));
  for (size_t i = 0; i < rows.size(); ++i) {
    // Every row must be as long as the first: "{1,2;3}" throws here.
    if (rows[i].size() != cols)
      throw EExprParser(fmt::sprintf(msg::kArrayRowsDiffer, static_cast<int>(scanner_->Pos())));
    for (size_t j = 0; j < cols; ++j) array->At(uint32_t(i), uint32_t(j)) = std::move(rows[i][j]);
  }
  TsExpressionResult v;
  MakeArrayResult(v, std::move(array));
  return std::make_unique<TsConstExprNode>(this, std::move(v));
}

// One value of an array constant; leaves the token after it current.
TsArrayItem TsExpressionParser::ArrayItem() {
  bool minus = false;
  // Signs fold into one flag: "--1" toggles twice and gives 1.
  while (Current() == tkPlus || Current() == tkMinus) {
    minus = minus != (Current() == tkMinus);
    NextToken();
  }
  TsArrayItem item;
  switch (Current()) {
    case tkNumber: {
      TsExprNodePtr c = ConstantNode();
      const TsConstValue& v = static_cast<TsConstExprNode&>(*c).Value;
      // Numbers in array constants are all stored as doubles, so an integer constant is converted.
      double x = v.ResultType == rtInteger ? static_cast<double>(v.IntValue) : v.FloatValue;
      item = TsArrayItem::OfNumber(minus ? -x : x);
      break;
    }
    case tkString: case tkTrue: case tkFalse: case tkErrorLiteral: {
      // A sign is accepted only before a number.
      if (minus) throw EExprParser(fmt::sprintf(msg::kArrayValueExpected, static_cast<int>(scanner_->Pos()), TokenTextForMessage()));
      TsExprNodePtr c = ConstantNode();
      item = ResultToItem(static_cast<TsConstExprNode&>(*c).Value.ToResult());
      break;
    }
    default:
      throw EExprParser(fmt::sprintf(msg::kArrayValueExpected, static_cast<int>(scanner_->Pos()),
                                     TokenTextForMessage()));
  }
  NextToken();
  return item;
}

TsExprNodePtr TsExpressionParser::ReferenceNode() {
  const TsExpressionScanner& s = *scanner_;
  // Any second part, a second sheet, row or column, makes a range node. "Sheet1:Sheet3!A1" is
  // therefore a range with one corner.
  bool isRange = !s.RefSheet2.empty() || s.RefRow2 != UNASSIGNED_ROW_COL_INDEX ||
                 s.RefCol2 != UNASSIGNED_ROW_COL_INDEX;
  if (!isRange)
    return std::make_unique<TsCellExprNode>(this, worksheet_, s.RefSheet1, s.RefRow, s.RefCol,
                                            s.RefFlags);
  return std::make_unique<TsCellRangeExprNode>(this, worksheet_, s.RefSheet1, s.RefSheet2,
                                               s.RefRow, s.RefCol, s.RefRow2, s.RefCol2,
                                               s.RefFlags);
}

TsExprNodePtr TsExpressionParser::IdentifierNode() {
  std::string name = scanner_->Token();
  bool call = scanner_->FollowedByParen();
  // The stored form of "@" is read back as the same node, with a case-insensitive name and exactly
  // one argument.
  if (call && UpperName(name) == "_XLFN.SINGLE") {
    TsExprArgumentArray args = ParseArguments(nullptr);
    if (args.size() != 1) throw EExprParser(fmt::sprintf(msg::kInvalidArgCount, name));
    return Finish(std::make_unique<TsSingleExprNode>(this, std::move(args[0])));
  }
  TsExprIdentifierDef* def = IdentifierByName(name);
  if (!def) {
    // Unknown names keep the formula: they evaluate to #NAME? (and a function registered later
    // is found then).
    if (!call) {
      NextToken();
      return std::make_unique<TsUnknownNameExprNode>(this, name);
    }
    TsExprArgumentArray args = ParseArguments(nullptr);
    return Finish(std::make_unique<TsUnknownFunctionExprNode>(this, name, std::move(args)));
  }
  // Variables, such as the defined names added by AddDefinedNames, take no argument list.
  if (def->IdentifierType == itVariable) {
    NextToken();
    return std::make_unique<TsVariableExprNode>(this, def);
  }
  TsExprArgumentArray args = ParseArguments(def);
  // Marking needs the parsed arguments, so it runs after ParseArguments.
  if (UpperName(def->Name()) == "_XLFN.LET") MarkLetParameters(args);
  if (def->IdentifierType == itFunctionHandler)
    return Finish(std::make_unique<TFPFunctionEventHandlerExprNode>(this, def, std::move(args)));
  return Finish(std::make_unique<TsFunctionCallBackExprNode>(this, def, std::move(args)));
}

// LET (name1, value1, ..., calculation): the names, and their uses in the arguments after them,
// are the call's parameters.
void TsExpressionParser::MarkLetParameters(TsExprArgumentArray& args) {
  // Names are collected in order, so each is marked only in the arguments after its own position.
  // In LET(x,1,y,x+1,x+y), the x in argument 3 and the x and y in the final calculation, argument
  // 4, are marked. An argument at a name position that is not an unknown name is skipped. The
  // visitor returns false because it changes no node.
  std::vector<std::string> names;
  for (size_t i = 0; i < args.size(); ++i) {
    // An even index is a name only when another argument follows it; the last argument is always
    // the calculation.
    bool namePosition = i % 2 == 0 && i + 1 < args.size();
    if (namePosition) {
      if (auto* n = dynamic_cast<TsUnknownNameExprNode*>(args[i].get())) {
        n->LetParameter = true;
        names.push_back(UpperName(ParameterName(n->Name())));
      }
      continue;
    }
    args[i]->IterateNodes([&names](TsExprNode& node) {
      if (auto* n = dynamic_cast<TsUnknownNameExprNode*>(&node))
        for (const std::string& name : names)
          if (UpperName(ParameterName(n->Name())) == name) n->LetParameter = true;
      return false;
    });
  }
}

// Reads "(" arguments ")" and the token after it. Without a definition any number of
// arguments is accepted.
TsExprArgumentArray TsExpressionParser::ParseArguments(const TsExprIdentifierDef* def) {
  auto rightBracketError = [this]() {
    return EExprParser(fmt::sprintf(msg::kExpectedRightBracket, static_cast<int>(scanner_->Pos()),
                                    TokenTextForMessage()));
  };
  // A negative count marks a variable count, and its magnitude only pre-sizes the list. Without a
  // definition nothing is pre-sized.
  int count = def ? def->ArgumentCount() : -1;
  bool variable = count < 0;
  size_t absCount = static_cast<size_t>(count < 0 ? -count : count);
  if (!def) absCount = 0;
  // The identifier is still current, so the next token must be "(". A function name written
  // without one, such as "PI", throws here.
  if (NextToken() != tkLeftParen)
    throw EExprParser(fmt::sprintf(msg::kExpectedLeftBracket, static_cast<int>(scanner_->Pos()),
                                   TokenTextForMessage()));
  TsNestingGuard guard(nesting_, scanner_->Pos());
  TsExprArgumentArray args;
  // A function with no arguments takes "F()" only; "F(1)" throws.
  if (count == 0) {
    if (NextToken() != tkRightParen) throw rightBracketError();
    NextToken();
    return args;
  }
  args.resize(absCount);
  size_t i = 0;
  for (;;) {
    // An argument slot is empty when "(" or a separator is followed directly by ")" or a
    // separator. "IF(A1,,2)" gets a missing argument in the middle, and "SUM()" with a variable
    // count gets a single one.
    TsTokenKind before = Current();
    NextToken();
    // A variable count grows the list one slot at a time once the pre-sized slots are used up.
    if (variable && i == args.size()) args.emplace_back();
    bool opener = before == tkLeftParen || before == tkListSeparator;
    if (opener && (Current() == tkRightParen || Current() == tkListSeparator)) {
      args[i++] = std::make_unique<TsMissingArgExprNode>(this);
    } else {
      args[i++] = Level1();
      bool optional = def && def->IsOptionalArgument(static_cast<int>(i) + 1);
      // In a fixed-count call, fewer than absCount arguments read so far require a separator next,
      // unless the definition marks argument i+1 optional.
      if (!optional && Current() != tkListSeparator && i < absCount)
        throw EExprParser(fmt::sprintf(msg::kExpectedComma, static_cast<int>(scanner_->Pos()),
                                       TokenTextForMessage()));
    }
    // A fixed count stops after absCount arguments. The ")" check below then rejects extra ones:
    // "F(1,2,3)" with a count of 2 throws.
    if (!variable && i == absCount) break;
    bool nextOptional = def && def->IsOptionalArgument(static_cast<int>(i) + 1);
    if ((variable || nextOptional) && Current() == tkRightParen) break;
    if (Current() != tkListSeparator && Current() != tkRightParen) throw rightBracketError();
    if (Current() == tkRightParen && !variable) break;  // too few: Check() reports it
  }
  if (Current() != tkRightParen) throw rightBracketError();
  // Drops pre-sized slots that were never filled, so every entry left holds a node.
  if (i < args.size()) args.resize(i);
  NextToken();
  return args;
}

}  // namespace cellora
