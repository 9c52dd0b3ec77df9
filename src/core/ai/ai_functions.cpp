/*
 * Registers nine spreadsheet functions, covering three services with one to three inputs each, in
 * a process-wide registry. Each function dispatches through g_active to Evaluate. Evaluate labels
 * the inputs (flattening ranges into bracketed lists) and the instruction, and builds a raw
 * formula text. Answer then picks the result. While a file is being read, it keeps the stored
 * value. With a request queue, it uses a held answer, waits for a pending request, or enqueues a
 * new one. With deferral on, it shows the previous answer or "Deferred". Otherwise it sends the
 * request at once with retries. Held answers are keyed by RequestKey and kept per workbook, or in
 * loose_ when there is no workbook.
 */
#include "ai/ai_functions.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <vector>

#include "ai/debug_log.h"
#include "ai/ollama_client.h"
#include "ai/perplexity_client.h"
#include "base/messages.h"
#include "formula/calc_context.h"
#include "formula/calculation.h"
#include "formula/function_registry.h"
#include "model/workbook.h"
#include "model/worksheet.h"
#include "platform/clock.h"

namespace cellora {

namespace {

using TCallback = void (TAIFunctions::*)(TsExpressionResult&, const TsExprParameterArray&);

// ParameterTypes has one letter per parameter: the inputs plus the trailing instruction. Evaluate
// checks the same count.
struct TAIFunctionDef {
  const char* Name;
  const char* ParameterTypes;
  TCallback Callback;
};

// In the order of registration.
constexpr TAIFunctionDef kAIFunctionDefs[] = {
    {"PERPLEXITY1", "SS", &TAIFunctions::PerplexityCallback1},
    {"ASK_LOCAL1", "SS", &TAIFunctions::AskLocalAICallback1},
    {"ASK_REMOTE1", "SS", &TAIFunctions::AskRemoteAICallback1},
    {"PERPLEXITY2", "SSS", &TAIFunctions::PerplexityCallback2},
    {"ASK_LOCAL2", "SSS", &TAIFunctions::AskLocalAICallback2},
    {"ASK_REMOTE2", "SSS", &TAIFunctions::AskRemoteAICallback2},
    {"PERPLEXITY3", "SSSS", &TAIFunctions::PerplexityCallback3},
    {"ASK_LOCAL3", "SSSS", &TAIFunctions::AskLocalAICallback3},
    {"ASK_REMOTE3", "SSSS", &TAIFunctions::AskRemoteAICallback3},
};

// The registry is process-wide and keeps its entries; they answer through the object that
// registered last.
TAIFunctions* g_active = nullptr;
// Keeps the nine functions from being registered more than once per process; later objects only
// take over g_active.
bool g_registered = false;

// Gives the family text used in RequestKey, in RequestInfo and in the raw formula. Any service
// other than the first two maps to ASK_REMOTE.
const char* RawFormulaFamily(TAIService service) {
  switch (service) {
    case aisPerplexity: return "PERPLEXITY";
    case aisAskLocal: return "ASK_LOCAL";
    default: return "ASK_REMOTE";
  }
}

// One item of the comma-separated list of a range.
void AppendListItem(std::string& list, std::string_view item) {
  // An item is quoted when it contains a comma, a quote, a blank or a control character, and inner
  // quotes are doubled. For example, `say "hi"` becomes `"say ""hi"""`.
  const bool quote = std::any_of(item.begin(), item.end(), [](char c) {
    return c == ',' || c == '"' || c == ' ' || static_cast<unsigned char>(c) < 32;
  });
  if (!quote) {
    list += item;
    return;
  }
  list += '"';
  for (char c : item) {
    if (c == '"') list += '"';
    list += c;
  }
  list += '"';
}

// The value a cell holds, as a formula result; false for an empty cell.
bool CellValue(const TCell* cell, TsExpressionResult& out) {
  // Content types not listed, such as an empty cell, give false.
  if (cell == nullptr) return false;
  switch (cell->ContentType) {
    case cctUTF8String: MakeStringResult(out, std::string(cell->UTF8StringValue())); return true;
    case cctNumber: MakeFloatResult(out, cell->NumberValue); return true;
    case cctDateTime: MakeDateTimeResult(out, CellDateSerial(*cell)); return true;
    case cctBool: MakeBooleanResult(out, cell->BoolValue); return true;
    case cctError: MakeErrorResult(out, cell->ErrorValue); return true;
    default: return false;
  }
}

// Whether a stored value is a real answer worth keeping through deferral.
bool IsAnswer(const TsExpressionResult& value) {
  // Any non-string result except an error counts as an answer. A string counts unless it is the
  // deferred marker, the pending marker or error text.
  if (value.ResultType != rtString) return value.ResultType != rtError;
  return value.StrValue != msg::kAIDeferred && value.StrValue != kAIPendingText &&
         !value.StrValue.starts_with(msg::kAIErrorPrefix);
}

// Whether the cell shows the error text of a failed request; `out` receives it.
bool ShowsError(const TCell* cell, TsExpressionResult& out) {
  TsExpressionResult value;
  if (!CellValue(cell, value) || value.ResultType != rtString || !value.StrValue.starts_with(msg::kAIErrorPrefix))
    return false;
  out = std::move(value);
  return true;
}

// Wall-clock seconds, stored as AskedAt; latencies are measured separately on the steady clock.
int64_t UnixSecondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Fingerprints the sheets by their object addresses in order. It changes when a sheet is added,
// removed, reordered or replaced, which is what PruneCacheIfSheetsChanged checks for.
std::string SheetList(const TsWorkbook& book) {
  std::string list;
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i)
    list += fmt::sprintf("%p;", static_cast<const void*>(book.GetWorksheetByIndex(i)));
  return list;
}

}  // namespace

// Gives null unless the workbook has calculation state and the cell still holds an AI formula.
const TsAICellState* FindAICell(const TsWorksheet& sheet, uint32_t row, uint32_t col) {
  const TsWorkbook* book = sheet.Workbook();
  if (book == nullptr || !book->CalcState || !HoldsAIFormula(sheet, row, col)) return nullptr;
  return static_cast<const TsCalcContext&>(*book->CalcState).AIAnswers.Find(&sheet, row, col);
}

bool IsStaleAICell(const TsWorksheet& sheet, uint32_t row, uint32_t col) {
  const TsWorkbook* book = sheet.Workbook();
  return book != nullptr && book->CalcState && HoldsAIFormula(sheet, row, col) &&
         static_cast<const TsCalcContext&>(*book->CalcState).AIAnswers.IsStale(&sheet, row, col);
}

// Skips stale entries whose cells no longer hold an AI formula.
std::vector<TsAICellAt> StaleAICells(const TsWorkbook& book) {
  std::vector<TsAICellAt> stale;
  if (!book.CalcState) return stale;
  for (const TsAICellAt& at : static_cast<const TsCalcContext&>(*book.CalcState).AIAnswers.StaleCells(book))
    if (HoldsAIFormula(*at.Sheet, at.Row, at.Col)) stale.push_back(at);
  return stale;
}

struct TAIFunctions::TCall {
  TAIService Service;
  std::string_view Name;
  std::string Input;
  std::string Instruction;
};

// Holds references to the settings and the deferral flag, so changes the owner makes are seen on
// the next call. Those objects must outlive this one.
TAIFunctions::TAIFunctions(TPerplexitySettings& perplexitySettings, TAskLocalSettings& askLocalSettings,
                           bool& deferCalculation, TAIFunctionsHost* host)
    : PerplexitySettings(perplexitySettings),
      AskLocalSettings(askLocalSettings),
      DeferCalculation(deferCalculation),
      host_(host),
      clock_(&SystemClock()) {}

// Once released, the registered callbacks answer with the unavailable error instead of reaching
// this object.
TAIFunctions::~TAIFunctions() {
  if (g_active == this) g_active = nullptr;
}

// Each call makes this object the one that answers. Only the first call in the process adds the
// functions to the registry.
void TAIFunctions::RegisterCustomFunctions() {
  g_active = this;
  if (g_registered) return;
  g_registered = true;
  for (const TAIFunctionDef& def : kAIFunctionDefs) {
    const TCallback callback = def.Callback;
    RegisterFunction(def.Name, 'S', def.ParameterTypes, -1,
                     [callback](TsExpressionResult& result, const TsExprParameterArray& args) {
                       // Reached when the active object has been destroyed and no other has
                       // registered since.
                       if (g_active == nullptr) {
                         MakeStringResult(result, std::string(msg::kAIErrorPrefix) + msg::kAIFunctionsUnavailable);
                         return;
                       }
                       (g_active->*callback)(result, args);
                     });
  }
}

bool TAIFunctions::IsActive() const { return g_active == this; }

// Each callback passes only its service, its input count and a name used for logging and as
// TCall::Name.
void TAIFunctions::PerplexityCallback1(TsExpressionResult& r, const TsExprParameterArray& a) {
  Evaluate(aisPerplexity, 1, "PerplexityCallback1", r, a);
}
void TAIFunctions::PerplexityCallback2(TsExpressionResult& r, const TsExprParameterArray& a) {
  Evaluate(aisPerplexity, 2, "PerplexityCallback2", r, a);
}
void TAIFunctions::PerplexityCallback3(TsExpressionResult& r, const TsExprParameterArray& a) {
  Evaluate(aisPerplexity, 3, "PerplexityCallback3", r, a);
}
void TAIFunctions::AskLocalAICallback1(TsExpressionResult& r, const TsExprParameterArray& a) {
  Evaluate(aisAskLocal, 1, "AskLocalAICallback1", r, a);
}
void TAIFunctions::AskLocalAICallback2(TsExpressionResult& r, const TsExprParameterArray& a) {
  Evaluate(aisAskLocal, 2, "AskLocalAICallback2", r, a);
}
void TAIFunctions::AskLocalAICallback3(TsExpressionResult& r, const TsExprParameterArray& a) {
  Evaluate(aisAskLocal, 3, "AskLocalAICallback3", r, a);
}
void TAIFunctions::AskRemoteAICallback1(TsExpressionResult& r, const TsExprParameterArray& a) {
  Evaluate(aisAskRemote, 1, "AskRemoteAICallback1", r, a);
}
void TAIFunctions::AskRemoteAICallback2(TsExpressionResult& r, const TsExprParameterArray& a) {
  Evaluate(aisAskRemote, 2, "AskRemoteAICallback2", r, a);
}
void TAIFunctions::AskRemoteAICallback3(TsExpressionResult& r, const TsExprParameterArray& a) {
  Evaluate(aisAskRemote, 3, "AskRemoteAICallback3", r, a);
}

// A value that is not a range becomes its text. A range becomes a bracketed, comma-separated list
// over its sheets, rows and columns. For example, A1="x", an empty A2 and A3="a,b" give
// `[x,,"a,b"]`.
std::string TAIFunctions::ProcessRange(const TsExpressionResult& arg) {
  if (arg.ResultType != rtCellRange) {
    std::string text = ResultToString(arg);
    DebugLog("ProcessRange: single cell value = " + text);
    return text;
  }
  // The sheets the reference names; a reference without a sheet name carries its own sheet's index.
  TsWorksheet* own = arg.Worksheet ? arg.Worksheet : CurrentFormulaSheet();
  // Outside a calculation, a reference without its own sheet falls back to the host's active
  // sheet.
  if (own == nullptr && host_ != nullptr) own = host_->ActiveWorksheet();
  const TsCellRange3d& range = arg.CellRange;
  std::string list;
  size_t items = 0;
  for (int32_t s = range.Sheet1; s <= range.Sheet2; ++s) {
    // Sheet indexes are resolved in the workbook; without a workbook, the one known sheet is used
    // for every index.
    TsWorksheet* sheet = own != nullptr && own->Workbook() ? own->Workbook()->GetWorksheetByIndex(s) : own;
    for (uint32_t row = range.Row1; row <= range.Row2; ++row) {
      for (uint32_t col = range.Col1; col <= range.Col2; ++col) {
        const TCell* cell = sheet ? sheet->FindCell(row, col) : nullptr;
        // A separator comes before every item except the first, empty cells included, so each item
        // keeps its position.
        if (items++ > 0) list += ',';
        if (cell != nullptr) AppendListItem(list, sheet->ReadAsText(cell));
        if (col == range.Col2) break;  // the last column may be the largest index
      }
      if (row == range.Row2) break;
    }
  }
  // A single empty cell gives `[""]` instead of `[]`, so it reads as one empty item rather than no
  // items.
  if (items == 1 && list.empty()) list = "\"\"";
  std::string text = "[" + list + "]";
  DebugLog("ProcessRange: multi-cell range = " + text);
  return text;
}

TAIResponse TAIFunctions::CallPerplexityAI(std::string_view input, std::string_view instruction) {
  return cellora::CallPerplexityAI(PerplexitySettings, input, instruction, Transport);
}

TAIResponse TAIFunctions::CallAskLocalAI(std::string_view input, std::string_view instruction) {
  return cellora::CallAskLocalAI(AskLocalSettings, input, instruction, Transport);
}

TAIResponse TAIFunctions::CallAskRemoteAI(std::string_view input, std::string_view instruction) {
  return cellora::CallAskRemoteAI(AskRemoteSettings, input, instruction, Transport);
}

TAIResponse TAIFunctions::CallService(TAIService service, std::string_view input, std::string_view instruction) {
  switch (service) {
    case aisPerplexity: return CallPerplexityAI(input, instruction);
    case aisAskLocal: return CallAskLocalAI(input, instruction);
    default: return CallAskRemoteAI(input, instruction);
  }
}

// ASK_REMOTE always gets exactly one attempt.
int TAIFunctions::AttemptLimit(TAIService service) const {
  switch (service) {
    case aisPerplexity: return PerplexitySettings.MaxRetries;
    case aisAskLocal: return AskLocalSettings.MaxRetries;
    default: return 1;
  }
}

// At least one attempt; rate limits and server or network failures wait before the next one.
TAIResponse TAIFunctions::Attempt(const TCall& call, int attemptLimit) {
  // Copied so that the logging lambda refers to a string that lives for the whole call.
  const std::string name(call.Name);
  return SendWithRetries(MakeSend(call), Transport, attemptLimit, *clock_, Transport.Cancel,
                         [&name](const std::string& line) { DebugLog(name + ": " + line); });
}

// One attempt with the settings as they are now; the copies keep the request unchanged
// while it waits in the queue.
TAISend TAIFunctions::MakeSend(const TCall& call) const {
  // The input and instruction are copied, and the settings are captured by value, so the lambda
  // owns everything it sends.
  const std::string input = call.Input;
  const std::string instruction = call.Instruction;
  switch (call.Service) {
    case aisPerplexity:
      return [settings = PerplexitySettings, input, instruction](const TAITransport& transport) {
        return cellora::CallPerplexityAI(settings, input, instruction, transport);
      };
    case aisAskLocal:
      return [settings = AskLocalSettings, input, instruction](const TAITransport& transport) {
        return cellora::CallAskLocalAI(settings, input, instruction, transport);
      };
    default:
      return [settings = AskRemoteSettings, input, instruction](const TAITransport& transport) {
        return cellora::CallAskRemoteAI(settings, input, instruction, transport);
      };
  }
}

// What decides the bytes sent: the service, where it goes, the model and the prompt.
std::string TAIFunctions::RequestKey(const TCall& call) const {
  // Two cells with the same service, URL, model, input and instruction share this key. They
  // therefore share held answers and a single queued request.
  const auto [url, model] = [&]() -> std::pair<const std::string&, const std::string&> {
    switch (call.Service) {
      case aisPerplexity: return {PerplexitySettings.ApiUrl, PerplexitySettings.ApiModel};
      case aisAskLocal: return {AskLocalSettings.ApiUrl, AskLocalSettings.ApiModel};
      default: return {AskRemoteSettings.ApiUrl, AskRemoteSettings.ApiModel};
    }
  }();
  return fmt::format("{}\n{}\n{}\n{}\n{}", RawFormulaFamily(call.Service), url, model, call.Input,
                     call.Instruction);
}

TsAIRequestInfo TAIFunctions::RequestInfo(const TCall& call) const {
  const std::string& model = call.Service == aisPerplexity ? PerplexitySettings.ApiModel
                             : call.Service == aisAskLocal ? AskLocalSettings.ApiModel
                                                           : AskRemoteSettings.ApiModel;
  // The hash of RequestKey is what HoldAnswerFromFile later compares against the hash stored with
  // a cell's answer.
  return {RawFormulaFamily(call.Service), model, call.Input + "; " + call.Instruction,
          AIRequestHash(RequestKey(call))};
}

void TAIFunctions::RecordAnswer(const TCall& call, TsWorksheet* sheet, uint32_t row, uint32_t col,
                                const std::string& answer, int64_t askedAt, int64_t latencyMs) {
  if (sheet == nullptr) return;
  CalcContextOf(sheet->Book()).AIAnswers.SetAnswer(sheet, row, col, {RequestInfo(call), answer, askedAt, latencyMs});
}

TsAIHeldAnswers& TAIFunctions::HeldFor(const TsWorksheet* sheet) { return *HeldPtrFor(sheet); }

const TsAIHeldAnswer* TAIFunctions::HeldAnswer(const TCall& call, const TsWorksheet* sheet) {
  const TsAIHeldAnswers& answers = HeldFor(sheet);
  const auto held = answers.find(RequestKey(call));
  if (held == answers.end() || held->second.Failed || held->second.Cancelled) return nullptr;
  return &held->second;
}

// Cells without a workbook all share loose_. Otherwise each workbook's calculation state keeps its
// own held answers.
std::shared_ptr<TsAIHeldAnswers> TAIFunctions::HeldPtrFor(const TsWorksheet* sheet) {
  TsWorkbook* book = sheet != nullptr ? const_cast<TsWorksheet*>(sheet)->Workbook() : nullptr;
  if (book == nullptr) return loose_;
  return CalcContextOf(*book).AIAnswers.Held();
}

// Holds a file's answer only when the cell's stored request hash equals this request's hash,
// meaning the same prompt, model and URL. An entry already held is never overwritten. Run 0 marks
// the file as the origin, which Answer's non-deferred path relies on to skip sending.
void TAIFunctions::HoldAnswerFromFile(const TCall& call, TsWorksheet* sheet, uint32_t row, uint32_t col,
                                      const TsExpressionResult& value) {
  if (sheet == nullptr || value.ResultType != rtString) return;
  TsAIAnswerStore& store = CalcContextOf(sheet->Book()).AIAnswers;
  const TsAICellState* state = store.Find(sheet, row, col);
  const std::string key = RequestKey(call);
  if (state == nullptr || !state->Answer || state->Answer->Request.Hash != AIRequestHash(key)) return;
  if (store.FindHeld(key) != nullptr) return;
  TsAIHeldAnswer& held = store.Hold(key);
  held.Text = value.StrValue;
  held.Run = 0;
  held.AskedAt = state->Answer->AskedAt;
  held.LatencyMs = state->Answer->LatencyMs;
}

// Takes the finished results and writes each one into every workbook that waited for its key.
// extract removes the waiters, so a later request for the same key registers afresh. Results
// nobody waits for are still counted, and CalculateUntilSettled stops only when the count is zero.
size_t TAIFunctions::CollectResults() {
  if (queue_ == nullptr) return 0;
  std::vector<TAIResult> results = queue_->TakeResults();
  for (TAIResult& r : results) {
    auto askers = askedFor_.extract(r.Key);
    if (askers.empty()) continue;
    if (!r.Response.Cancelled)
      DebugLog(!r.Response.Error.empty() ? "API error: " + r.Response.Error
                                         : "Successful API response: " + r.Response.Content);
    for (const std::weak_ptr<TsAIHeldAnswers>& asker : askers.mapped()) {
      const std::shared_ptr<TsAIHeldAnswers> answers = asker.lock();
      if (!answers) continue;  // the workbook is gone
      TsAIHeldAnswer& stored = (*answers)[r.Key];
      if (r.Response.Cancelled) {
        // A stopped request leaves an answer held before in place.
        if (stored.Text.empty() && !stored.Failed) stored.Cancelled = true;
        stored.Run = run_;
        continue;
      }
      stored.Failed = !r.Response.Error.empty();
      stored.Cancelled = false;
      stored.Text = stored.Failed ? msg::kAIErrorPrefix + r.Response.Error : r.Response.Content;
      stored.Run = run_;
      stored.LatencyMs = r.Latency.count();
      // Backdates AskedAt by the latency in whole seconds. For example, a 2500 ms latency gives
      // now minus 2.
      stored.AskedAt = UnixSecondsNow() - r.Latency.count() / 1000;
    }
  }
  return results.size();
}

// Calculates once, then repeats a cycle while results keep arriving. Each cycle waits for the
// queue to fall idle, calling `progress` every 100 ms, collects the results and calculates again.
void TAIFunctions::CalculateUntilSettled(const std::function<void()>& calculate,
                                         const std::function<void()>& progress) {
  calculate();
  if (queue_ == nullptr) return;
  constexpr auto kProgressInterval = std::chrono::milliseconds(100);
  for (;;) {
    if (!queue_->Idle()) {
      do {
        if (progress) progress();
      } while (!queue_->WaitIdleFor(kProgressInterval));
    }
    // Answers that came before the queue fell idle (even before the first calculation) must
    // reach their cells too.
    if (CollectResults() == 0) break;
    calculate();  // answers reach their cells; cells waiting for them may queue more
  }
  if (progress) progress();
}

// An answer held for the same request, a request already on its way, or a new one queued
// when `mayAsk`; false when none of these applies.
bool TAIFunctions::AnswerFromQueue(const TCall& call, const std::string& rawFormula, TsWorksheet* sheet, uint32_t row,
                                   uint32_t col, bool mayAsk, TsExpressionResult& result) {
  TsWorksheet* calcSheet = CurrentFormulaSheet();
  const std::string key = RequestKey(call);
  const std::shared_ptr<TsAIHeldAnswers> answers = HeldPtrFor(sheet != nullptr ? sheet : calcSheet);
  // With refresh_ set, held answers are ignored, so the request is pending or asked anew.
  const auto held = refresh_ ? answers->end() : answers->find(key);
  if (held != answers->end()) {
    const TsAIHeldAnswer& stored = held->second;
    // "Current" means the entry was written during this run; an older failure or cancellation
    // falls through and may be asked again.
    const bool current = stored.Run == run_;
    if (!stored.Failed && !stored.Cancelled) {
      ++fromCacheCount_;
      MakeStringResult(result, stored.Text);
      if (calcSheet != nullptr) {
        FormulaCache.SetAnswer(sheet, row, col, rawFormula, result);
        RecordAnswer(call, sheet, row, col, stored.Text, stored.AskedAt, stored.LatencyMs);
      }
      return true;
    }
    if (current && stored.Failed) {
      MakeStringResult(result, stored.Text);
      return true;
    }
    // A request stopped in this run is not asked again unless `mayAsk`.
    if (current && stored.Cancelled && !mayAsk) return false;
    if (current && stored.Cancelled) {
      // Stopped: the cell keeps the answer it showed, else "Deferred".
      if (calcSheet != nullptr && CellValue(calcSheet->FindCell(row, col), result) && IsAnswer(result)) return true;
      const TsExpressionResult* answer = calcSheet ? FormulaCache.Answer(sheet, row, col, rawFormula) : nullptr;
      if (answer != nullptr)
        result = *answer;
      else
        MakeStringResult(result, msg::kAIDeferred);
      return true;
    }
  }
  const bool pending = queue_->IsPending(key);
  // Nothing is on its way and nothing may be asked, so the caller decides what to show.
  if (!pending && !mayAsk) return false;
  // The cell keeps showing what it showed until the answer comes.
  const bool keepShown = calcSheet != nullptr && CellValue(calcSheet->FindCell(row, col), result) && IsAnswer(result);
  if (!keepShown) MakeStringResult(result, kAIPendingText);
  // The answer goes to the workbook of every cell that waits for it.
  const auto waitFor = [&] {
    auto& askers = askedFor_[key];
    if (std::none_of(askers.begin(), askers.end(),
                     [&answers](const std::weak_ptr<TsAIHeldAnswers>& a) { return a.lock() == answers; }))
      askers.push_back(answers);
  };
  if (pending) {
    waitFor();
    return true;
  }
  // An input that waits for another AI answer would be sent as "Pending": wait for it first.
  const std::string cell = TFormulaCache::FormulaCacheKey(sheet, row, col);
  // While the queue is busy, a cell whose input contains the pending text is only marked as
  // waiting and shows the pending text. The request is built and sent in a later pass, once the
  // queue is idle.
  if (call.Input.find(kAIPendingText) != std::string::npos && !queue_->Idle()) {
    if (sheet != nullptr) waiting_.insert(cell);
    return true;
  }
  waiting_.erase(cell);
  waitFor();
  // queuedCount_ counts only requests the queue accepted.
  if (queue_->Enqueue({call.Service, key, AttemptLimit(call.Service), MakeSend(call)})) ++queuedCount_;
  return true;
}

// The cell the query belongs to: the formula being calculated; outside a calculation, the
// user's current cell when it holds an AI formula.
bool TAIFunctions::FindTargetCell(TsWorksheet*& sheet, uint32_t& row, uint32_t& col) {
  // Within a calculation, the formula's own cell is the target. Outside one, the host's current
  // cell is, provided it holds an AI formula.
  sheet = CurrentFormulaSheet();
  if (sheet != nullptr && CurrentFormulaCell(row, col)) return true;
  if (host_ == nullptr) return false;
  sheet = host_->ActiveWorksheet();
  return sheet != nullptr && host_->CurrentCell(row, col) && HoldsAIFormula(*sheet, row, col);
}

void TAIFunctions::PruneCacheIfSheetsChanged(const TsWorksheet& sheet) {
  const TsWorkbook* book = sheet.Workbook();
  if (book == nullptr) return;
  std::string sheets = SheetList(*book);
  // Pruning happens only when the sheet fingerprint differs from the one seen last.
  if (sheets == knownSheets_) return;
  FormulaCache.Prune(*book);
  if (book->CalcState) static_cast<TsCalcContext&>(*book->CalcState).AIAnswers.Prune(*book);
  knownSheets_ = std::move(sheets);
}

// Deferred, kept from the file, or asked; the query is filed under its cell in every case.
void TAIFunctions::Answer(const TCall& call, const std::string& rawFormula, TsExpressionResult& result) {
  const std::string name(call.Name);
  TsWorksheet* sheet = nullptr;
  uint32_t row = 0, col = 0;
  const bool hasCell = FindTargetCell(sheet, row, col);
  bool sameQuery = false;
  if (hasCell) {
    PruneCacheIfSheetsChanged(*sheet);
    // True when the cell's formula text is the same as last time; the deferral branch then keeps
    // an error the cell already shows.
    sameQuery = FormulaCache.GetCachedFormula(sheet, row, col) == rawFormula;
    FormulaCache.SetCachedFormula(sheet, row, col, rawFormula);
  }
  // Only the result of the cell's own formula counts as that cell's answer.
  TsWorksheet* calcSheet = CurrentFormulaSheet();
  // Outside a calculation nothing is recorded, so only the cell's own formula sets its current
  // request.
  if (calcSheet != nullptr && hasCell)
    CalcContextOf(sheet->Book()).AIAnswers.SetCurrent(sheet, row, col, RequestInfo(call));
  if (calcSheet != nullptr && calcSheet->Book().IsCalculatingAfterRead()) {
    // Opening a file must neither spend credit nor send its cells anywhere: keep what it stored.
    DebugLog(name + ": Calculation deferred while the file is read.");
    // A value the cell already holds stays as the result, but only a real answer is cached and
    // held. An empty cell shows "Deferred".
    if (CellValue(calcSheet->FindCell(row, col), result)) {
      if (IsAnswer(result)) {
        FormulaCache.SetAnswer(sheet, row, col, rawFormula, result);
        HoldAnswerFromFile(call, sheet, row, col, result);
      }
    } else {
      MakeStringResult(result, msg::kAIDeferred);
    }
    return;
  }
  // With deferral on, an answer that came for this request (the user asked for it) is shown.
  if (queue_ != nullptr) {
    // When askOnlyWaiting_ is set, only cells marked as waiting may ask. Otherwise asking follows
    // the deferral flag.
    const bool mayAsk = askOnlyWaiting_ ? hasCell && waiting_.contains(TFormulaCache::FormulaCacheKey(sheet, row, col))
                                        : !DeferCalculation;
    if (AnswerFromQueue(call, rawFormula, sheet, row, col, mayAsk, result)) return;
    if (askOnlyWaiting_) {
      // Not asked for: what the cell shows stays, unless it waited for a request now stopped.
      if (calcSheet != nullptr && CellValue(calcSheet->FindCell(row, col), result) &&
          !(result.ResultType == rtString && result.StrValue == kAIPendingText))
        return;
      const TsExpressionResult* answer = calcSheet ? FormulaCache.Answer(sheet, row, col, rawFormula) : nullptr;
      if (answer != nullptr)
        result = *answer;
      else
        MakeStringResult(result, msg::kAIDeferred);
      return;
    }
  }
  // With deferral on, the order is: the previous answer cached for this formula text, then an
  // answer held for this request, then an error already shown for an unchanged formula, and
  // finally "Deferred".
  if (DeferCalculation) {
    DebugLog(name + ": Calculation deferred.");
    const TsExpressionResult* answer = calcSheet ? FormulaCache.Answer(sheet, row, col, rawFormula) : nullptr;
    if (answer != nullptr) {
      DebugLog(name + ": Previous answer kept.");
      result = *answer;
      if (result.ResultType == rtString) {
        const TsAIHeldAnswers& answers = HeldFor(sheet != nullptr ? sheet : calcSheet);
        const auto held = answers.find(RequestKey(call));
        // The held request's time and latency are recorded only when its text matches the shown
        // answer; otherwise 0 and -1 are recorded.
        const bool known = held != answers.end() && held->second.Text == result.StrValue;
        RecordAnswer(call, sheet, row, col, result.StrValue, known ? held->second.AskedAt : 0,
                     known ? held->second.LatencyMs : -1);
      }
    } else if (const TsAIHeldAnswer* held = HeldAnswer(call, sheet != nullptr ? sheet : calcSheet);
               held != nullptr && calcSheet != nullptr) {
      // The workbook holds the answer to this very request (from a file, or asked before).
      MakeStringResult(result, held->Text);
      FormulaCache.SetAnswer(sheet, row, col, rawFormula, result);
      RecordAnswer(call, sheet, row, col, held->Text, held->AskedAt, held->LatencyMs);
    } else if (!(sameQuery && calcSheet != nullptr && ShowsError(calcSheet->FindCell(row, col), result))) {
      // An error stays until the cell is asked again: it tells why there is no answer.
      MakeStringResult(result, msg::kAIDeferred);
    }
    return;
  }
  if (!refresh_) {
    // An answer a file kept for this very request is not bought again.
    const TsAIHeldAnswers& answers = HeldFor(sheet != nullptr ? sheet : calcSheet);
    const auto held = answers.find(RequestKey(call));
    // Only file-held answers (Run 0) that did not fail or stop are reused here; answers from
    // earlier runs are asked again.
    if (held != answers.end() && held->second.Run == 0 && !held->second.Failed && !held->second.Cancelled) {
      ++fromCacheCount_;
      MakeStringResult(result, held->second.Text);
      if (calcSheet != nullptr) {
        FormulaCache.SetAnswer(sheet, row, col, rawFormula, result);
        RecordAnswer(call, sheet, row, col, held->second.Text, held->second.AskedAt, held->second.LatencyMs);
      }
      return;
    }
  }
  // Sends at once and blocks. AskedAt uses the wall clock, while the latency uses the steady clock
  // so that clock changes do not distort it.
  const int64_t askedAt = UnixSecondsNow();
  const auto sent = std::chrono::steady_clock::now();
  const TAIResponse response = Attempt(call, AttemptLimit(call.Service));
  const auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
  // Errors are shown but neither cached nor recorded, so the next calculation asks again.
  if (!response.Error.empty()) {
    DebugLog(name + ": API error: " + response.Error);
    MakeStringResult(result, msg::kAIErrorPrefix + response.Error);
    return;
  }
  DebugLog(name + ": Successful API response: " + response.Content);
  MakeStringResult(result, response.Content);
  if (calcSheet != nullptr) {
    FormulaCache.SetAnswer(sheet, row, col, rawFormula, result);
    RecordAnswer(call, sheet, row, col, response.Content, askedAt, latency.count());
  }
}

// With two inputs, for example, the call gets input "Input1: a; Input2: b" and instruction
// "Instruction: x", and the raw formula becomes `=ASK_LOCAL("Input1: a; Input2: b; Instruction:
// x")`. The numberless family name is used whatever the input count.
void TAIFunctions::Evaluate(TAIService service, int inputCount, std::string_view name, TsExpressionResult& result,
                            const TsExprParameterArray& args) {
  const std::string prefix(name);
  DebugLog(fmt::format("{} called with {} argument(s)", prefix, args.size()));
  // Every function takes its inputs plus one instruction; any other count gives an argument error.
  if (static_cast<int>(args.size()) != inputCount + 1) {
    DebugLog(prefix + ": Incorrect argument count" + (name == "PerplexityCallback1" ? "" : "."));
    MakeErrorResult(result, errArgError);
    return;
  }
  try {
    TCall call{service, name, {}, {}};
    std::vector<std::string> labeled;
    if (inputCount == 1) {
      labeled.push_back("Input: " + ProcessRange(args[0]));
    } else {
      for (int i = 0; i < inputCount; ++i) labeled.push_back(fmt::format("Input{}: {}", i + 1, ProcessRange(args[i])));
    }
    call.Input = fmt::format("{}", fmt::join(labeled, "; "));
    const TsExpressionResult& last = args.back();
    // An instruction given as a range contributes empty text.
    call.Instruction = "Instruction: " + (last.ResultType == rtCellRange ? std::string() : ResultToString(last));
    if (inputCount == 1) {
      DebugLog(prefix + ": LabeledInput = " + call.Input);
    } else {
      for (int i = 0; i < inputCount; ++i)
        DebugLog(fmt::format("{}: LabeledInput{} = {}", prefix, i + 1, labeled[static_cast<size_t>(i)]));
    }
    DebugLog(prefix + ": LabeledInstruction = " + call.Instruction);
    const std::string rawFormula =
        fmt::sprintf("=%s(\"%s; %s\")", RawFormulaFamily(service), call.Input, call.Instruction);
    DebugLog(prefix + ": RawFormula = " + rawFormula);
    Answer(call, rawFormula, result);
  } catch (const std::exception& e) {
    const std::string error = fmt::sprintf(msg::kAIApiError, e.what());
    DebugLog(prefix + ": API error: " + error);
    MakeStringResult(result, msg::kAIErrorPrefix + error);
  }
}

}  // namespace cellora
