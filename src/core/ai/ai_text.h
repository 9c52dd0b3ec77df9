// Text handling shared by the AI clients.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace cellora {

// Removes characters with codes 0 to 32 at both ends.
std::string_view TrimControl(std::string_view text);

// The first maxBytes bytes of UTF-8 text, shortened further so that no character is cut in
// half; nothing for maxBytes <= 0.
std::string_view TruncateUtf8(std::string_view text, int64_t maxBytes);

// An answer as the chat client shows it: trimmed; when a "<think>" comes before the first
// "</think>", everything up to that "</think>" dropped and trimmed again; then one pair of
// enclosing double quotes removed.
std::string CleanChatAnswer(std::string_view answer);

// Strings as they are, numbers and booleans written as JSON; nothing for null, objects and arrays.
std::optional<std::string> JsonValueText(const nlohmann::json& value);

// The JSON writer's indented form (2 spaces); invalid UTF-8 becomes U+FFFD instead of failing.
std::string FormatJson(const nlohmann::ordered_json& value);

}  // namespace cellora
