#include "formats/csv/csv_params.h"

#include <array>
#include <string_view>

namespace cellora {

TsCSVParams GlobalCSVParams;

const char* LineEndingText(TsLineEndingKind kind) {
  switch (kind) {
    case lekCRLF: return "\r\n";
    case lekCR: return "\r";
    case lekLF: return "\n";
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

}  // namespace cellora
