/*
 * Builds the remote-service settings: the host comes from an environment variable, else from a
 * compile-time default that is empty unless defined, and becomes a chat URL on port 11434. Request
 * limits are also clamped here.
 */
#include "ai/ai_settings.h"

#include <algorithm>
#include <cstdlib>

#ifndef CELLORA_REMOTE_AI_HOST_DEFAULT
#define CELLORA_REMOTE_AI_HOST_DEFAULT ""
#endif

namespace cellora {

std::string RemoteAIHost() {
  if (const char* host = std::getenv(kRemoteAIHostVariable)) return host;
  return CELLORA_REMOTE_AI_HOST_DEFAULT;
}

std::string AskRemoteUrl(std::string_view host) {
  // No host gives an empty URL.
  if (host.empty()) return {};
  std::string name(host);
  // An IPv6 literal needs brackets before the port.
  if (name.find(':') != std::string::npos && name.front() != '[') name = "[" + name + "]";
  return "http://" + name + ":11434/api/chat";
}

TAskRemoteSettings DefaultAskRemoteSettings() {
  TAskRemoteSettings settings;
  settings.ApiUrl = AskRemoteUrl(RemoteAIHost());
  return settings;
}

TAIRequestSettings ClampAIRequestSettings(TAIRequestSettings settings) {
  // Each per-service limit is kept within 1..kMaxParallelRequests.
  for (int32_t* limit : {&settings.PerplexityParallel, &settings.AskLocalParallel, &settings.AskRemoteParallel})
    *limit = std::clamp(*limit, 1, kMaxParallelRequests);
  settings.RecalcQuestionThreshold = std::max(settings.RecalcQuestionThreshold, 1);
  return settings;
}

}  // namespace cellora
