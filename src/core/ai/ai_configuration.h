// The AI part of the per-user configuration file, read without the desktop app: the
// "PerplexityAPI" and "AskLocalAPI" sections and the deferral setting. cellora-cli uses it;
// the app reads the same keys through its own configuration class.
#pragma once

#include <string>
#include <string_view>

#include "ai/ai_settings.h"

namespace cellora {

inline constexpr const char* kConfigSectionSettings = "Settings";
inline constexpr const char* kConfigSectionPerplexity = "PerplexityAPI";
inline constexpr const char* kConfigSectionAskLocal = "AskLocalAPI";
inline constexpr const char* kConfigKeyDeferCalculation = "DeferFormulaCalculation";
inline constexpr const char* kConfigKeyApiKey = "API_KEY";
inline constexpr const char* kConfigKeyApiUrl = "API_URL";
inline constexpr const char* kConfigKeyApiModel = "API_MODEL";
inline constexpr const char* kConfigKeyMaxInputLen = "MAX_INPUT_LEN";
inline constexpr const char* kConfigKeyApiDelayMs = "API_DELAY_MS";
inline constexpr const char* kConfigKeyMaxRetries = "MAX_RETRIES";
// Parallel requests per service and the question before recalculating all AI cells.
inline constexpr const char* kConfigSectionAIRequests = "AIRequests";
inline constexpr const char* kConfigKeyPerplexityParallel = "PERPLEXITY_PARALLEL";
inline constexpr const char* kConfigKeyAskLocalParallel = "ASK_LOCAL_PARALLEL";
inline constexpr const char* kConfigKeyAskRemoteParallel = "ASK_REMOTE_PARALLEL";
inline constexpr const char* kConfigKeyRecalcQuestionThreshold = "RECALC_QUESTION_THRESHOLD";

// The Perplexity key for programs without the credential store; it wins over a plain key
// left in an older configuration file.
inline constexpr const char* kPerplexityKeyVariable = "PERPLEXITY_API_KEY";

struct TAIConfiguration {
  TPerplexitySettings PerplexitySettings;
  TAskLocalSettings AskLocalSettings;
  TAIRequestSettings RequestSettings;  // within their ranges
  bool HasParallelLimits = false;      // the file sets at least one of the three limits
  bool DeferCalculation = true;
};

// The settings of INI text; missing keys, and numbers or booleans that do not read, keep their
// defaults. Quoted values and backslash escapes are read as the app's INI writer writes them.
TAIConfiguration ParseAIConfiguration(std::string_view iniText);

// The settings of a configuration file; a missing or unreadable file gives the defaults.
TAIConfiguration ReadAIConfiguration(const std::string& fileName);

// The per-user configuration file of the desktop app:
// <configuration folder>/Quorvant Cellora/Quorvant Cellora.cfg.
std::string DefaultConfigurationFileName();

// The key from PERPLEXITY_API_KEY when that is set and not empty.
void ApplyApiKeyFromEnvironment(TPerplexitySettings& settings);

}  // namespace cellora
