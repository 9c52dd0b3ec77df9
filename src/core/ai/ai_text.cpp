/*
 * Small text helpers for the AI clients: trimming, cutting UTF-8 text on character boundaries,
 * cleaning chat answers and turning JSON values into text.
 */
#include "ai/ai_text.h"

namespace cellora {

namespace {

// Bytes 0 to 32 count as control or space; the cast keeps bytes of 0x80 and above from reading as
// negative.
bool IsControlOrSpace(char c) { return static_cast<unsigned char>(c) <= 32; }

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string_view TrimControl(std::string_view text) {
  while (!text.empty() && IsControlOrSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsControlOrSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view TruncateUtf8(std::string_view text, int64_t maxBytes) {
  if (maxBytes <= 0) return {};
  if (static_cast<uint64_t>(maxBytes) >= text.size()) return text;
  size_t cut = static_cast<size_t>(maxBytes);
  // A character has at most three continuation bytes; beyond that the text is not UTF-8
  // anyway and the plain byte limit stands.
  for (int back = 0; back < 3 && cut > 0 && IsContinuationByte(text[cut]); ++back) --cut;
  if (IsContinuationByte(text[cut])) cut = static_cast<size_t>(maxBytes);
  return text.substr(0, cut);
}

std::string CleanChatAnswer(std::string_view answer) {
  std::string_view text = TrimControl(answer);
  static constexpr std::string_view kOpen = "<think>";
  static constexpr std::string_view kClose = "</think>";
  const size_t open = text.find(kOpen);
  const size_t close = text.find(kClose);
  // Only the first "<think>" and the first "</think>" are looked at; a close that comes before the
  // open leaves the text as it is.
  if (open != std::string_view::npos && close != std::string_view::npos && close > open)
    text = TrimControl(text.substr(close + kClose.size()));
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return std::string(text);
}

std::optional<std::string> JsonValueText(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number() || value.is_boolean()) return value.dump();
  return std::nullopt;
}

std::string FormatJson(const nlohmann::ordered_json& value) {
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace cellora
