// Cuts formula text into tokens. Cell and range references are recognised here, in the notation
// of the parser's current dialect, and handed to the parser with their parts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/types.h"
#include "formula/structured_refs.h"
#include "model/cell_references.h"

namespace cellora {

class TsExpressionParser;

// Order is significant; kinds added later are appended: array constants ("{", "}" and the row
// separator), the range operator ":" between references not written as one, the OpenDocument
// intersection "!" and union "~", "@" (implicit intersection), and references to tables.
enum TsTokenKind : uint8_t {
  tkNumber, tkString, tkIdentifier, tkCellRef, tkPlus, tkMinus, tkMultiply, tkDivide, tkConcat,
  tkPercent, tkPower, tkLeftParen, tkRightParen, tkLess, tkGreater, tkEqual, tkNotEqual,
  tkLessEqual, tkGreaterEqual, tkListSeparator, tkTrue, tkFalse, tkErrorLiteral, tkEndOfFormula,
  tkLeftBrace, tkRightBrace, tkArrayRowSeparator, tkColon, tkIntersect, tkUnion, tkAt,
  tkStructuredRef
};

class TsExpressionScanner {
 public:
  explicit TsExpressionScanner(TsExpressionParser* parser) : parser_(parser) {}

  const std::string& Source() const { return source_; }
  void SetSource(std::string_view source);
  TsTokenKind GetToken();

  uint32_t Pos() const { return pos_ + 1; }  // 1-based position of the current character
  const std::string& Token() const { return token_; }
  TsTokenKind TokenKind() const { return tokenKind_; }
  bool AtEnd() const { return pos_ >= source_.size(); }
  // True when the identifier just scanned is directly followed by "(".
  bool FollowedByParen() const { return followedByParen_; }
  // True when blanks preceded the current token (a blank between references intersects them).
  bool SpaceBefore() const { return spaceBefore_; }

  // The reference just scanned (tkCellRef); absent parts are UNASSIGNED_ROW_COL_INDEX / empty.
  uint32_t RefRow = UNASSIGNED_ROW_COL_INDEX, RefCol = UNASSIGNED_ROW_COL_INDEX;
  uint32_t RefRow2 = UNASSIGNED_ROW_COL_INDEX, RefCol2 = UNASSIGNED_ROW_COL_INDEX;
  TsCellRefFlags RefFlags = rfAllRelative;
  std::string RefSheet1, RefSheet2;
  // The table reference just scanned (tkStructuredRef).
  TsStructuredRef StructRef;

 private:
  char Cur() const { return pos_ < source_.size() ? source_[pos_] : '\0'; }
  char Peek(size_t ahead) const {
    return pos_ + ahead < source_.size() ? source_[pos_ + ahead] : '\0';
  }
  bool IsDelimiter(char c) const;
  bool IsWordDelimiter(char c) const;
  bool IsDigit(char c) const;
  static bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

  void ClearRef();
  TsTokenKind DoOperator();
  TsTokenKind DoString();
  TsTokenKind DoNumber();
  TsTokenKind DoError();
  TsTokenKind DoIdentifier();
  TsTokenKind DoOdsReference();
  bool StartsStructuredRef() const;
  TsTokenKind DoStructuredRef(size_t start);
  TsTokenKind DoOtherCharacter();
  bool TryReference();
  bool SplitAtColon();

  TsExpressionParser* parser_;
  std::string source_;
  size_t pos_ = 0;
  std::string token_;
  TsTokenKind tokenKind_ = tkEndOfFormula;
  bool followedByParen_ = false;
  bool spaceBefore_ = false;
};

}  // namespace cellora
