// ASCII letter case for the names of file formats, encodings, XML values and HTTP headers: texts
// whose case-insensitive forms are defined on ASCII only. Texts a user writes (sheet names,
// defined names, font names) compare with full case folding instead (model/text_compare.h).
#pragma once

#include <string_view>

namespace cellora {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

}  // namespace cellora
