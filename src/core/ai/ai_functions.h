// The nine AI formula functions: PERPLEXITY1..3, ASK_LOCAL1..3 and ASK_REMOTE1..3. One object
// holds what they need (the service settings, the deferral flag, the query cache, the clock)
// and answers them once registered; the desktop app and cellora-cli each create one and are
// its host.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <string_view>

#include "ai/ai_request_queue.h"
#include "ai/ai_response.h"
#include "ai/ai_settings.h"
#include "ai/ai_transport.h"
#include "ai/formula_cache.h"
#include "formula/ai_answer_store.h"
#include "formula/expression_result.h"

namespace cellora {

class TClock;
class TsWorksheet;
class TsWorkbook;

// What the functions need to know of the program that evaluates them.
class TAIFunctionsHost {
 public:
  virtual ~TAIFunctionsHost() = default;
  // The worksheet the user sees; nullptr when there is none.
  virtual TsWorksheet* ActiveWorksheet() = 0;
  // The selected cell of that worksheet, zero-based; false when none is selected.
  virtual bool CurrentCell(uint32_t& row, uint32_t& col) = 0;
};

// What an AI cell shows while its answer is on its way.
inline constexpr const char* kAIPendingText = "Pending";

// The AI cell's answer record and current request; nullptr when the cell holds no AI formula
// or was never calculated.
const TsAICellState* FindAICell(const TsWorksheet& sheet, uint32_t row, uint32_t col);
// The AI cell shows an answer to other inputs than those it has now.
bool IsStaleAICell(const TsWorksheet& sheet, uint32_t row, uint32_t col);
// Every stale AI cell of the workbook, sheet by sheet.
std::vector<TsAICellAt> StaleAICells(const TsWorkbook& book);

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

  // With a queue, a calculation never waits for an answer: a request that has no answer yet
  // is queued and its cell shows its previous answer or "Pending" until CollectResults()
  // brings the answer and the owner calculates again. Answers are kept by the request that
  // produced them (service, URL, model, prompt), with the workbook of the cell that asked
  // (TsAIAnswerStore): an unchanged request is not sent again, and two workbooks never share
  // answers.
  // nullptr: every request is sent and waited for during the calculation.
  void SetRequestQueue(TAIRequestQueue* queue) { queue_ = queue; }
  TAIRequestQueue* RequestQueue() const { return queue_; }
  // Forgets the requests on their way: their answers are no longer wanted (another workbook).
  void ForgetRequests() {
    askedFor_.clear();
    waiting_.clear();
  }
  // Starts a run: errors and stops of earlier runs are asked again, those of this run are shown.
  void BeginRun() { ++run_; }
  // Moves the results the queue has into the answers; the number taken.
  size_t CollectResults();
  // While set, a calculation asks only for cells that were left waiting for an input that was
  // itself pending; every other cell takes a held answer or keeps what it shows. For
  // calculating after answers arrived: that must not send the requests of cells nobody asked
  // for (those of an opened file, for example).
  void SetAskOnlyWaiting(bool only) { askOnlyWaiting_ = only; }
  // While set, answers held are not used: the cells calculated ask again (the user asked for it).
  void SetRefresh(bool refresh) { refresh_ = refresh; }
  // Calculates with `calculate`, waits for the requests it queued, takes their answers and
  // calculates again, until no request is left; `progress` is called while waiting.
  void CalculateUntilSettled(const std::function<void()>& calculate, const std::function<void()>& progress = {});
  // Requests queued by calculations since the last call (identical ones counted once).
  size_t TakeQueuedCount() { return std::exchange(queuedCount_, 0); }
  // Calculated cells that took an answer already held, since the last call.
  size_t TakeFromCacheCount() { return std::exchange(fromCacheCount_, 0); }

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

  std::string RequestKey(const TCall& call) const;
  TAISend MakeSend(const TCall& call) const;
  TsAIRequestInfo RequestInfo(const TCall& call) const;
  // Files the answer the cell now shows under the request that produced it.
  void RecordAnswer(const TCall& call, TsWorksheet* sheet, uint32_t row, uint32_t col, const std::string& answer,
                    int64_t askedAt, int64_t latencyMs);
  bool AnswerFromQueue(const TCall& call, const std::string& rawFormula, TsWorksheet* sheet, uint32_t row,
                       uint32_t col, bool mayAsk, TsExpressionResult& result);

  TAIFunctionsHost* host_;
  TClock* clock_;
  TAIRequestQueue* queue_ = nullptr;
  // The answers held for the workbook of `sheet`; without a workbook, this object's own.
  TsAIHeldAnswers& HeldFor(const TsWorksheet* sheet);
  std::shared_ptr<TsAIHeldAnswers> HeldPtrFor(const TsWorksheet* sheet);
  // The answer (not an error, not stopped) held for the call's request; nullptr when none.
  const TsAIHeldAnswer* HeldAnswer(const TCall& call, const TsWorksheet* sheet);
  // Holds the answer a file stored for the cell when the file's record was asked with the
  // request the cell sends now.
  void HoldAnswerFromFile(const TCall& call, TsWorksheet* sheet, uint32_t row, uint32_t col,
                          const TsExpressionResult& value);

  // The stores waiting for each request on its way.
  std::map<std::string, std::vector<std::weak_ptr<TsAIHeldAnswers>>> askedFor_;
  std::shared_ptr<TsAIHeldAnswers> loose_ = std::make_shared<TsAIHeldAnswers>();
  uint64_t run_ = 1;
  size_t queuedCount_ = 0;
  size_t fromCacheCount_ = 0;
  bool refresh_ = false;
  bool askOnlyWaiting_ = false;
  std::set<std::string> waiting_;  // cells (TFormulaCache keys) waiting for a pending input
  std::string knownSheets_;  // addresses of the sheets when the cache was last pruned
};

}  // namespace cellora
