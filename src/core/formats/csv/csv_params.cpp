/*
 * Holds the shared CSV parameter record together with helpers for the settings. They give the text
 * of a line-ending kind, tell whether an encoding name is an offered one, and guess the delimiter
 * of sample text.
 */
#include "formats/csv/csv_params.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <vector>

namespace cellora {

TsCSVParams GlobalCSVParams;

const char* LineEndingText(TsLineEndingKind kind) {
  switch (kind) {
    case lekCRLF: return "\r\n";
    case lekCR: return "\r";
    case lekLF: return "\n";
    // lekSystem and any unlisted value give CR LF on Windows and LF elsewhere.
    default:
#ifdef _WIN32
      return "\r\n";
#else
      return "\n";
#endif
  }
}

bool IsOfferedCSVEncoding(std::string_view name) {
  static constexpr std::array<std::string_view, 26> kOffered = {
      "utf8",   "utf8bom", "ISO_8859_1", "ISO_8859_15", "ISO_8859_2", "CP1250", "CP1251",
      "CP1252", "CP1253",  "CP1254",     "CP1255",      "CP1256",     "CP1257", "CP1258",
      "CP437",  "CP850",   "CP852",      "CP866",       "CP874",      "CP932",  "CP936",
      "CP949",  "CP950",   "KOI8",       "UCS2LE",      "UCS2BE"};
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (std::string_view offered : kOffered) {
    if (offered.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) same = lower(offered[i]) == lower(name[i]);
    if (same) return true;
  }
  return false;
}

char DetectCSVDelimiter(std::string_view text, char quote, char decimalSeparator, char preferred) {
  constexpr char kCandidates[] = {',', ';', '\t', '|'};
  constexpr size_t kLines = 20;
  // Counts per line of each candidate, quoted stretches skipped.
  std::vector<std::array<size_t, 4>> lines;
  std::array<size_t, 4> counts{};
  bool quoted = false, any = false;
  // At most 20 non-empty lines are counted. A quote character toggles a quoted state in which
  // candidates and line breaks are ignored, so a quoted field spanning lines stays within one
  // line.
  for (size_t i = 0; i < text.size() && lines.size() < kLines; ++i) {
    const char c = text[i];
    if (quote != '\0' && c == quote) {
      quoted = !quoted;
    } else if (!quoted && (c == '\n' || c == '\r')) {
      if (any) lines.push_back(counts);
      counts = {};
      any = false;
    } else if (!quoted) {
      any = true;
      for (size_t k = 0; k < 4; ++k)
        if (c == kCandidates[k]) ++counts[k];
    }
  }
  // The last line counts even without a trailing break.
  if (any && lines.size() < kLines) lines.push_back(counts);
  char best = preferred;
  size_t bestScore = 0;
  for (size_t k = 0; k < 4; ++k) {
    // The most frequent non-zero count, and how many lines have it.
    std::map<size_t, size_t> frequency;
    for (const auto& line : lines)
      if (line[k] > 0) ++frequency[line[k]];
    size_t score = 0;
    for (const auto& [count, times] : frequency) score = std::max(score, times);
    const char c = kCandidates[k];
    // On a tie the decimal separator loses, then the preferred delimiter wins.
    const bool tie = score == bestScore && score > 0 && c != best;
    const bool better = score > bestScore ||
                        (tie && best == decimalSeparator) ||
                        (tie && c != decimalSeparator && c == preferred);
    if (better) {
      best = c;
      bestScore = score;
    }
  }
  return best;
}

}  // namespace cellora
