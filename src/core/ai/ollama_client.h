// The Ollama chat clients: the user's local server and the installation's remote one.
#pragma once

#include <string_view>

#include "ai/ai_response.h"
#include "ai/ai_settings.h"
#include "ai/ai_transport.h"

namespace cellora {

// Both ask one question; every failure comes back in Error, nothing is thrown.
TAIResponse CallAskLocalAI(const TAskLocalSettings& settings, std::string_view input,
                           std::string_view instruction, const TAITransport& transport = {});

TAIResponse CallAskRemoteAI(std::string_view input, std::string_view instruction);
TAIResponse CallAskRemoteAI(const TAskRemoteSettings& settings, std::string_view input,
                            std::string_view instruction, const TAITransport& transport = {});

}  // namespace cellora
