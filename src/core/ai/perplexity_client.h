// The Perplexity chat-completions client.
#pragma once

#include <string_view>

#include "ai/ai_response.h"
#include "ai/ai_settings.h"
#include "ai/ai_transport.h"

namespace cellora {

// Asks one question; every failure comes back in Error, nothing is thrown.
TAIResponse CallPerplexityAI(const TPerplexitySettings& settings, std::string_view input,
                             std::string_view instruction, const TAITransport& transport = {});

// Whether the bearer key may travel to url: over HTTPS, or over plain HTTP to a loopback address.
bool IsSafeUrlForApiKey(std::string_view url);

}  // namespace cellora
