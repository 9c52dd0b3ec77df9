// Settings of the AI services. The Perplexity and local records are edited by the user and
// kept in the configuration; the remote one is fixed by the installation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cellora {

inline constexpr const char* kPerplexityDefaultUrl = "https://api.perplexity.ai/chat/completions";
inline constexpr const char* kAskLocalDefaultUrl = "http://localhost:11434/api/chat";

struct TPerplexitySettings {
  std::string ApiKey;
  std::string ApiUrl = kPerplexityDefaultUrl;
  std::string ApiModel = "sonar-pro";
  int32_t MaxInputLen = 10000;  // bytes of UTF-8 text, for the input and the instruction each
  int32_t ApiDelayMs = 1200;    // kept in the configuration only; no dialog edits it
  int32_t MaxRetries = 5;       // attempts per formula evaluation
};

struct TAskLocalSettings {
  std::string ApiUrl = kAskLocalDefaultUrl;
  std::string ApiModel = "deepseek-r1";
  int32_t MaxInputLen = 10000;  // kept and edited only
  int32_t MaxRetries = 5;       // attempts per formula evaluation
};

// The remote Ollama server offered by the installation.
struct TAskRemoteSettings {
  std::string ApiUrl;  // empty: no remote host configured
  std::string ApiModel = "mistral:7b";
  int32_t MaxInputLen = 10000;
};

// Default limits on parallel requests per service.
inline constexpr int32_t kDefaultParallelPerplexity = 4;
inline constexpr int32_t kDefaultParallelAskLocal = 1;
inline constexpr int32_t kDefaultParallelAskRemote = 2;
// The largest limit a setting may give: each running request holds a worker thread.
inline constexpr int32_t kMaxParallelRequests = 64;

// How the background requests run, and when "Recalculate Formulas" asks first.
struct TAIRequestSettings {
  int32_t PerplexityParallel = kDefaultParallelPerplexity;
  int32_t AskLocalParallel = kDefaultParallelAskLocal;
  int32_t AskRemoteParallel = kDefaultParallelAskRemote;
  // From this many requests, "Recalculate Formulas" always asks what to send.
  int32_t RecalcQuestionThreshold = 20;
};

// The settings within their ranges: limits 1..kMaxParallelRequests, a threshold of at least 1.
TAIRequestSettings ClampAIRequestSettings(TAIRequestSettings settings);

inline constexpr const char* kRemoteAIHostVariable = "CELLORA_REMOTE_AI_HOST";

// The environment variable CELLORA_REMOTE_AI_HOST when set (even empty), else the host
// chosen when the program was built.
std::string RemoteAIHost();

// "http://<host>:11434/api/chat"; empty for an empty host.
std::string AskRemoteUrl(std::string_view host);

// The remote settings with the URL of RemoteAIHost().
TAskRemoteSettings DefaultAskRemoteSettings();

}  // namespace cellora
