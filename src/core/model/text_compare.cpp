/*
 * Folds the letter case of UTF-8 text and compares texts that way. Pure ASCII text is lowered byte
 * by byte; any other text goes through ICU's full case folding on a UTF-16 copy.
 */
#include "model/text_compare.h"

#include <unicode/unistr.h>

#include "base/ascii.h"

namespace cellora {

namespace {

bool IsAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string FoldCase(std::string_view text) {
  if (IsAscii(text)) {  // the common case needs no conversion to UTF-16
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.foldCase();
  std::string out;
  u.toUTF8String(out);
  return out;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (IsAscii(a) && IsAscii(b)) {
    // Comparing sizes first is sound here because ASCII lowering keeps one byte per character.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
  }
  // Reached when either text has a non-ASCII byte, so both are fully folded.
  return FoldCase(a) == FoldCase(b);
}

}  // namespace cellora
