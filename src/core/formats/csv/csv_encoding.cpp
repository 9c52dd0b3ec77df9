/*
 * Converts delimited text between a named encoding and UTF-8, and guesses a file's encoding from
 * its first bytes. A hand-written UTF-8 checker, Utf8SequenceLength, underlies validation, repair
 * and the guess. Every other encoding goes through ICU converters, which are opened under the name
 * that IcuName maps from the setting names and closed by the TConverter deleter. Decoding and
 * encoding both pass through UTF-16. On failure, decoding returns the input made valid as UTF-8,
 * and encoding returns the input unchanged.
 */
#include "formats/csv/csv_encoding.h"

#include <unicode/ucnv.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "formats/csv/csv_params.h"

namespace cellora {

namespace {

constexpr size_t kGuessBytes = 1000;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// Length of the well-formed UTF-8 sequence at text[i], 0 when ill-formed; `cut` tells whether
// the sequence is merely cut off by the end of the text.
size_t Utf8SequenceLength(std::string_view text, size_t i, bool& cut) {
  cut = false;
  auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t len;
  // For lead bytes E0, ED, F0 and F4 only the second byte gets a narrower range, which rules out
  // overlong forms, surrogates and values past U+10FFFF. For example, E0 80 80 fails at its second
  // byte because 80 is below A0.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) len = 2;
  else if (c == 0xE0) { len = 3; lo = 0xA0; }
  else if (c >= 0xE1 && c <= 0xEC) len = 3;
  else if (c == 0xED) { len = 3; hi = 0x9F; }
  else if (c >= 0xEE && c <= 0xEF) len = 3;
  else if (c == 0xF0) { len = 4; lo = 0x90; }
  else if (c >= 0xF1 && c <= 0xF3) len = 4;
  else if (c == 0xF4) { len = 4; hi = 0x8F; }
  else return 0;
  for (size_t k = 1; k < len; ++k) {
    // Running out of text returns 0 with `cut` set, so callers can tell a truncated character from
    // a bad one. A bad byte found first returns 0 with `cut` false.
    if (i + k >= text.size()) {
      cut = true;
      return 0;
    }
    unsigned char d = b(i + k);
    if (k == 1 ? (d < lo || d > hi) : (d < 0x80 || d > 0xBF)) return 0;
  }
  return len;
}

// Maps utf8 and utf8bom to UTF-8, ucs2le and ucs2be to UTF-16LE and UTF-16BE, koi8 to KOI8-R, and
// cp12xx to windows-12xx (CP1251 becomes windows-1251). Any other name, such as CP437, is passed
// on unchanged.
std::string IcuName(std::string_view encoding) {
  std::string lower = AsciiLower(encoding);
  if (lower == "utf8" || lower == "utf8bom") return "UTF-8";
  if (lower == "ucs2le") return "UTF-16LE";
  if (lower == "ucs2be") return "UTF-16BE";
  if (lower == "koi8") return "KOI8-R";
  if (lower.rfind("cp", 0) == 0 && lower.size() >= 6 && lower[2] == '1' && lower[3] == '2')
    return "windows-" + lower.substr(2);
  return std::string(encoding);
}

struct TConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using TConverter = std::unique_ptr<UConverter, TConverterCloser>;

// Returns null when ICU cannot open the name; callers treat that as an unknown encoding.
TConverter OpenConverter(std::string_view encoding) {
  UErrorCode status = U_ZERO_ERROR;
  TConverter conv(ucnv_open(IcuName(encoding).c_str(), &status));
  if (U_FAILURE(status)) return nullptr;
  return conv;
}

}  // namespace

bool IsUtf8EncodingName(std::string_view name) {
  std::string lower = AsciiLower(name);
  return lower.empty() || lower == "utf8" || lower == "utf8bom" || lower == "utf-8";
}

bool IsUtf16EncodingName(std::string_view name) {
  std::string lower = AsciiLower(name);
  return lower == "ucs2le" || lower == "ucs2be" || lower == "utf-16le" || lower == "utf-16be";
}

bool IsValidUtf8(std::string_view text) {
  bool cut;
  for (size_t i = 0; i < text.size();) {
    // Runs of ASCII eight bytes at a time.
    uint64_t word;
    // The mask tests the high bit of all eight bytes, so a zero result skips a whole ASCII word.
    // memcpy reads the bytes whatever their alignment.
    while (i + sizeof word <= text.size() &&
           (std::memcpy(&word, text.data() + i, sizeof word), (word & 0x8080808080808080ull) == 0))
      i += sizeof word;
    if (i >= text.size()) break;
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t len = Utf8SequenceLength(text, i, cut);
    // A sequence cut off by the end of the text also makes it invalid, because `cut` is not
    // consulted here.
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string SanitizeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool cut;
  for (size_t i = 0; i < text.size();) {
    // Each byte that starts no well-formed sequence is replaced on its own, and scanning resumes
    // at the next byte. So E0 80 80 yields three replacements.
    size_t len = Utf8SequenceLength(text, i, cut);
    if (len == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string GuessCSVEncoding(std::string_view head) {
  head = head.substr(0, std::min(head.size(), kGuessBytes));
  if (head.substr(0, 3) == "\xEF\xBB\xBF") return "utf8bom";
  if (head.substr(0, 2) == "\xFF\xFE") return "ucs2le";
  if (head.substr(0, 2) == "\xFE\xFF") return "ucs2be";
  constexpr std::string_view kDirective = "{%encoding ";
  // The directive's name ends at a closing brace, a line break, a space or a tab, or else at the
  // end of the sample. "{%encoding CP1252}" yields CP1252.
  if (head.substr(0, kDirective.size()) == kDirective) {
    size_t start = kDirective.size();
    size_t end = head.find_first_of("}\r\n \t", start);
    std::string_view name = head.substr(start, end == std::string_view::npos ? end : end - start);
    // A name from the file is trusted only when it is one we offer.
    if (IsOfferedCSVEncoding(name)) return std::string(name);
  }
  bool cut = false;
  // Otherwise the sample counts as UTF-8 only if it holds no ill-formed sequence before any
  // character cut off at its end.
  for (size_t i = 0; i < head.size();) {
    size_t len = Utf8SequenceLength(head, i, cut);
    if (len == 0) {
      if (cut) break;  // a character cut by the end of the sample is no evidence
      return "ISO-8859-1";  // the system code page is UTF-8 here, so fall back to Latin-1
    }
    i += len;
  }
  return "utf8";
}

std::string DecodeToUtf8(std::string_view bytes, std::string_view encoding) {
  if (IsUtf8EncodingName(encoding))
    return IsValidUtf8(bytes) ? std::string(bytes) : SanitizeUtf8(bytes);
  TConverter conv = OpenConverter(encoding);
  if (!conv) return IsValidUtf8(bytes) ? std::string(bytes) : SanitizeUtf8(bytes);
  // Unconvertible bytes get the converter's substitution (U+FFFD for a Unicode target).
  UErrorCode status = U_ZERO_ERROR;
  // The first buffer allows one unit per byte plus one. On U_BUFFER_OVERFLOW_ERROR, ucnv_toUChars
  // has returned the length it needs, and the second call uses that size.
  std::u16string utf16(bytes.size() + 1, u'\0');
  int32_t n = ucnv_toUChars(conv.get(), reinterpret_cast<UChar*>(utf16.data()),
                            static_cast<int32_t>(utf16.size()), bytes.data(),
                            static_cast<int32_t>(bytes.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    utf16.assign(n + 1, u'\0');
    n = ucnv_toUChars(conv.get(), reinterpret_cast<UChar*>(utf16.data()),
                      static_cast<int32_t>(utf16.size()), bytes.data(),
                      static_cast<int32_t>(bytes.size()), &status);
  }
  if (U_FAILURE(status)) return SanitizeUtf8(bytes);
  utf16.resize(n);
  TConverter utf8 = OpenConverter("UTF-8");
  // Three bytes per UTF-16 unit fits any code point, since a surrogate pair needs 4 bytes for 2
  // units, so one call suffices.
  std::string out(static_cast<size_t>(n) * 3 + 1, '\0');
  status = U_ZERO_ERROR;
  int32_t m = ucnv_fromUChars(utf8.get(), out.data(), static_cast<int32_t>(out.size()),
                              reinterpret_cast<const UChar*>(utf16.data()), n, &status);
  if (U_FAILURE(status)) return SanitizeUtf8(bytes);
  out.resize(m);
  return out;
}

std::string EncodeFromUtf8(std::string_view text, std::string_view encoding) {
  if (IsUtf8EncodingName(encoding)) return std::string(text);
  TConverter conv = OpenConverter(encoding);
  if (!conv) return std::string(text);
  TConverter utf8 = OpenConverter("UTF-8");
  UErrorCode status = U_ZERO_ERROR;
  std::u16string utf16(text.size() + 1, u'\0');
  int32_t n = ucnv_toUChars(utf8.get(), reinterpret_cast<UChar*>(utf16.data()),
                            static_cast<int32_t>(utf16.size()), text.data(),
                            static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::string(text);
  // The buffer allows four bytes per UTF-16 unit plus 16 and is trimmed to the written length.
  std::string out(static_cast<size_t>(n) * 4 + 16, '\0');
  status = U_ZERO_ERROR;
  int32_t m = ucnv_fromUChars(conv.get(), out.data(), static_cast<int32_t>(out.size()),
                              reinterpret_cast<const UChar*>(utf16.data()), n, &status);
  if (U_FAILURE(status)) return std::string(text);
  out.resize(m);
  return out;
}

// Returns the number of leading bytes to skip, counting a mark only when it matches the encoding
// named. A UTF-16 mark in text read as UTF-8 is therefore kept.
size_t CSVByteOrderMarkLength(std::string_view data, std::string_view encoding) {
  std::string lower(encoding);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (IsUtf8EncodingName(lower) && data.substr(0, 3) == "\xEF\xBB\xBF") return 3;
  if (lower == "ucs2le" && data.substr(0, 2) == "\xFF\xFE") return 2;
  if (lower == "ucs2be" && data.substr(0, 2) == "\xFE\xFF") return 2;
  return 0;
}

}  // namespace cellora
