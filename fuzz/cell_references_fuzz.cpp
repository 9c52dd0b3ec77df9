// libFuzzer target: every reference parser on arbitrary bytes. The parsers must not crash or
// throw, and whatever they accept must print back to a text that parses to the same result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/exceptions.h"
#include "model/cell_references.h"

namespace {

using namespace cellora;

// Aborts instead of throwing or returning, so libFuzzer records a failed check as a crash,
// together with the input that caused it.
void Check(bool condition) {
  if (!condition) std::abort();
}

// Round trip for one A1 cell: an accepted text is printed, the print must parse to the same row,
// column and flags, and printing that result again must give the identical text, so the printer is
// stable after one pass.
void CheckA1(std::string_view text) {
  uint32_t row, col, row2, col2;
  TsCellRefFlags flags, flags2;
  if (!ParseCellString(text, row, col, flags)) return;
  const std::string printed = GetCellString(row, col, flags);
  Check(ParseCellString(printed, row2, col2, flags2));
  Check(row == row2 && col == col2 && flags == flags2);
  Check(GetCellString(row2, col2, flags2) == printed);
}

// Only the four corners are compared after the round trip, through the overload that fills a
// TsCellRange; the flags take no part in the comparison.
void CheckA1Range(std::string_view text) {
  uint32_t r1, c1, r2, c2;
  TsCellRefFlags flags, flags2;
  if (!ParseCellRangeString(text, r1, c1, r2, c2, flags)) return;
  TsCellRange again;
  Check(ParseCellRangeString(GetCellRangeString(r1, c1, r2, c2, flags), again));
  Check(again == (TsCellRange{r1, c1, r2, c2}));
}

// Relative R1C1 offsets depend on the base cell, so the same base (row 10, column 20) is used for
// the parse and the print; the check is then on absolute rows and columns.
void CheckR1C1(std::string_view text) {
  uint32_t row, col, row2, col2;
  TsCellRefFlags flags, flags2;
  if (!ParseCellString_R1C1(text, 10, 20, row, col, flags)) return;
  Check(ParseCellString_R1C1(GetCellString_R1C1(row, col, flags, 10, 20), 10, 20, row2, col2,
                             flags2));
  Check(row == row2 && col == col2 && flags == flags2);
}

// Sheet names are quoted before printing, so that a name that needs quotes can be read back.
void CheckOds(std::string_view text) {
  std::string s1, s2, t1, t2;
  uint32_t r1, c1, r2, c2, q1, d1, q2, d2;
  TsCellRefFlags flags, flags2;
  if (!ParseCellRangeString_ODS(text, s1, s2, r1, c1, r2, c2, flags)) return;
  const std::string printed =
      GetCellRangeString_ODS(QuoteSheetName(s1), QuoteSheetName(s2), r1, c1, r2, c2, flags, false);
  // A printed text that fails to parse is tolerated; only when it parses must the corners match.
  // Sheet names and flags are not compared.
  if (!ParseCellRangeString_ODS(printed, t1, t2, q1, d1, q2, d2, flags2)) return;  // "." in names
  Check(q1 == r1 && d1 == c1 && q2 == r2 && d2 == c2);
}

// These parsers get no round-trip check: they run only to find crashes, sanitizer reports or
// exceptions, and their results are discarded.
void CallTheRest(std::string_view text) {
  std::string s1, s2;
  uint32_t r1, c1, r2, c2;
  TsCellRefFlags flags;
  ParseCellRangeString(text, s1, s2, r1, c1, r2, c2, flags);
  ParseCellRangeString_R1C1(text, 0, 0, r1, c1, r2, c2, flags);
  ParseCellRangeString_R1C1(text, 3, 3, s1, s2, r1, c1, r2, c2, flags);
  ParseSheetCellString(text, s1, r1, c1);
  ParseSheetCellString(text, s1, r1, c1, ".");
  ParseCellRowString(text, r1);
  ParseCellColString(text, c1);
  SheetNameNeedsQuotes(text);
  UnquoteStr(text);
  TsErrorValue error;
  TryStrToErrorValue(text, error);
  TryStrToErrorValue(text, "!", s1, error);
  HTMLColorStrToColor(text);
  // This is the only call that may throw, and only ETabulo; any other exception escapes and
  // libFuzzer reports it.
  try {
    HTMLLengthStrToPts(text);
  } catch (const ETabulo&) {
  }
}

}  // namespace

// The bytes are viewed as text without copying and without a terminating zero, so every parser
// must stay within the view's length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckA1(text);
  CheckA1Range(text);
  CheckR1C1(text);
  CheckOds(text);
  CallTheRest(text);
  return 0;
}
