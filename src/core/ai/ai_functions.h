// The nine AI formula functions: PERPLEXITY1..3, ASK_LOCAL1..3 and ASK_REMOTE1..3. One object
// holds what they need (the service settings, the deferral flag, the query cache, the clock)
// and answers them once registered; the desktop app and cellora-cli each create one and are
// its host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ai/ai_response.h"
#include "ai/ai_settings.h"
#include "ai/ai_transport.h"
#include "ai/formula_cache.h"
#include "formula/expression_result.h"

namespace cellora {

class TClock;
class TsWorksheet;

enum TAIService : uint8_t { aisPerplexity, aisAskLocal, aisAskRemote };

// What the functions need to know of the program that evaluates them.
class TAIFunctionsHost {
 public:
  virtual ~TAIFunctionsHost() = default;
  // The worksheet the user sees; nullptr when there is none.
  virtual TsWorksheet* ActiveWorksheet() = 0;
  // The selected cell of that worksheet, zero-based; false when none is selected.
  virtual bool CurrentCell(uint32_t& row, uint32_t& col) = 0;
};

// An error text containing this (in any letter case) is a rate limit: wait before retrying.
inline constexpr std::string_view kRateLimitMarker = "rate limit";
inline constexpr int kRateLimitWaitMs = 5000;

class TAIFunctions {
 public:
  // The settings and the flag stay with their owner and are read at every evaluation, so that
  // edits take effect at the next one.
  TAIFunctions(TPerplexitySettings& perplexitySettings, TAskLocalSettings& askLocalSettings,
               bool& deferCalculation, TAIFunctionsHost* host = nullptr);
  ~TAIFunctions();
  TAIFunctions(const TAIFunctions&) = delete;
  TAIFunctions& operator=(const TAIFunctions&) = delete;

  TPerplexitySettings& PerplexitySettings;
  TAskLocalSettings& AskLocalSettings;
  bool& DeferCalculation;
  TAskRemoteSettings AskRemoteSettings = DefaultAskRemoteSettings();
  TAITransport Transport;  // tests shorten the time-outs
  TFormulaCache FormulaCache;

  // Waits between attempts go through it; the system clock by default.
  void SetClock(TClock& clock) { clock_ = &clock; }

  // Enters the nine functions into the process-wide registry (once per process) and makes this
  // object answer them until it is destroyed or another one registers.
  void RegisterCustomFunctions();
  bool IsActive() const;

  // The callbacks, as registered.
  void PerplexityCallback1(TsExpressionResult& result, const TsExprParameterArray& args);
  void PerplexityCallback2(TsExpressionResult& result, const TsExprParameterArray& args);
  void PerplexityCallback3(TsExpressionResult& result, const TsExprParameterArray& args);
  void AskLocalAICallback1(TsExpressionResult& result, const TsExprParameterArray& args);
  void AskLocalAICallback2(TsExpressionResult& result, const TsExprParameterArray& args);
  void AskLocalAICallback3(TsExpressionResult& result, const TsExprParameterArray& args);
  void AskRemoteAICallback1(TsExpressionResult& result, const TsExprParameterArray& args);
  void AskRemoteAICallback2(TsExpressionResult& result, const TsExprParameterArray& args);
  void AskRemoteAICallback3(TsExpressionResult& result, const TsExprParameterArray& args);

  // The text of one input argument: a range becomes "[" + its cells' display texts as
  // comma-separated values + "]", read from the sheet the reference names.
  std::string ProcessRange(const TsExpressionResult& arg);

  TAIResponse CallPerplexityAI(std::string_view input, std::string_view instruction);
  TAIResponse CallAskLocalAI(std::string_view input, std::string_view instruction);
  TAIResponse CallAskRemoteAI(std::string_view input, std::string_view instruction);

  std::string GetCachedFormula(const TsWorksheet* sheet, uint32_t row, uint32_t col) {
    return FormulaCache.GetCachedFormula(sheet, row, col);
  }

 private:
  struct TCall;
  void Evaluate(TAIService service, int inputCount, std::string_view name, TsExpressionResult& result,
                const TsExprParameterArray& args);
  void Answer(const TCall& call, const std::string& rawFormula, TsExpressionResult& result);
  bool FindTargetCell(TsWorksheet*& sheet, uint32_t& row, uint32_t& col);
  void PruneCacheIfSheetsChanged(const TsWorksheet& sheet);
  TAIResponse CallService(TAIService service, std::string_view input, std::string_view instruction);
  TAIResponse Attempt(const TCall& call, int attemptLimit);
  int AttemptLimit(TAIService service) const;

  TAIFunctionsHost* host_;
  TClock* clock_;
  std::string knownSheets_;  // addresses of the sheets when the cache was last pruned
};

}  // namespace cellora
