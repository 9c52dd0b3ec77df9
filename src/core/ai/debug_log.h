// Diagnostic lines of the AI path. Discarded unless the environment variable
// CELLORA_AI_DEBUG_LOG names a file, to which each line is then appended.
// Lines carry request and reply texts, never an API key.
#pragma once

#include <functional>
#include <string_view>

namespace cellora {

inline constexpr const char* kAIDebugLogVariable = "CELLORA_AI_DEBUG_LOG";

using TDebugLogSink = std::function<void(std::string_view line)>;

void DebugLog(std::string_view line);

// Sends the lines to sink instead; an empty sink restores the default behaviour.
void SetDebugLogSink(TDebugLogSink sink);

}  // namespace cellora
