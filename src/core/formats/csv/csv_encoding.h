// Character encodings of delimited text: guessing, and conversion to and from UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace cellora {

// Guesses the encoding from the first bytes of a file (at most 1000 are looked at).
std::string GuessCSVEncoding(std::string_view head);

// Length of the byte-order mark the text starts with, when it belongs to the encoding.
size_t CSVByteOrderMarkLength(std::string_view data, std::string_view encoding);

// True for the UTF-8 spellings ("utf8", "utf8bom", "UTF-8"...).
bool IsUtf8EncodingName(std::string_view name);
bool IsUtf16EncodingName(std::string_view name);

// Whole text from `encoding` to UTF-8. Bytes that do not convert become U+FFFD; an encoding the
// converter does not know leaves the bytes as they are (still made valid UTF-8).
std::string DecodeToUtf8(std::string_view bytes, std::string_view encoding);
// Whole UTF-8 text to `encoding` (no byte-order mark); an unknown encoding leaves it unchanged.
std::string EncodeFromUtf8(std::string_view text, std::string_view encoding);

// Valid UTF-8 with every ill-formed sequence replaced by U+FFFD.
bool IsValidUtf8(std::string_view text);
std::string SanitizeUtf8(std::string_view text);

}  // namespace cellora
