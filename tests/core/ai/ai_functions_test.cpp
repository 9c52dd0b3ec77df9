/*
 * Tests the nine AI spreadsheet functions of TAIFunctions. Each turns its cell inputs into a
 * labelled prompt and asks Perplexity, a local chat service or a remote one, here a fake HTTP
 * server that replays scripted replies in order, with a recording clock that notes each wait
 * instead of sleeping. The AIFunctions fixture points all three services at that server and
 * registers the functions; its Calc writes a formula and calculates the whole book, and the
 * helpers take the last request apart. The TAIFunctions object keeps references to the settings
 * and the defer flag, so tests change them between calculations. QueuedAIFunctions adds a
 * TAIRequestQueue: a calculation then shows "Pending", and answers reach cells only after
 * WaitIdle, CollectResults and another calculation, or through CalculateUntilSettled, which
 * repeats these steps. Answer records and stale marks belong to the workbook and are read back
 * with FindAICell, IsStaleAICell and StaleAICells.
 */
#include "ai/ai_functions.h"

#include <gtest/gtest.h>
#include <fmt/printf.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

#include "ai/debug_log.h"
#include "base/exceptions.h"
#include "fake_ai_server.h"
#include "formula/calculation.h"
#include "formula/formula_engine.h"
#include "formula/function_registry.h"
#include "model/cell_references.h"
#include "model/workbook.h"
#include "model/worksheet.h"
#include "platform/clock.h"

namespace cellora {
namespace {

using std::chrono::milliseconds;
using testing::ClosedLoopbackPort;
using testing::OllamaError;
using testing::OllamaStream;
using testing::PerplexityAnswer;
using testing::PerplexityJsonError;
using testing::TFakeAIServer;
using testing::TFakeReply;

// Host that TAIFunctions asks for the active sheet and the user's current cell; CurrentCell fills
// row and column even when it then reports false because no sheet is set.
class TTestHost : public TAIFunctionsHost {
 public:
  TsWorksheet* ActiveWorksheet() override { return Sheet; }
  bool CurrentCell(uint32_t& row, uint32_t& col) override {
    row = Row;
    col = Col;
    return Sheet != nullptr;
  }
  TsWorksheet* Sheet = nullptr;
  uint32_t Row = 0, Col = 0;
};

// Delays the fake reply so that a queued request is still in flight when the calculation reads the
// cell.
TFakeReply Slow(TFakeReply reply, milliseconds delay) {
  reply.Delay = delay;
  return reply;
}

// A streamed local reply whose first chunk carries a JSON object with a "result" field and whose
// second chunk is empty; the value is pasted in without escaping, so it must not contain quotes.
TFakeReply LocalAnswer(std::string_view result) {
  return OllamaStream({"{\"result\": \"" + std::string(result) + "\"}", ""});
}

class AIFunctions : public ::testing::Test {
 protected:
  // The formula engine is installed before any formula is written. The local and remote services
  // share one URL on the fake server, so their replies come from the same ordered script.
  void SetUp() override {
    InstallFormulaEngine();
    perplexity.ApiUrl = server.Url("/chat/completions");
    perplexity.ApiKey = "pplx-secret-key";
    local.ApiUrl = server.Url("/api/chat");
    ai.AskRemoteSettings.ApiUrl = server.Url("/api/chat");
    ai.Transport = TAITransport{TAITimeouts{5000, 5000}, nullptr};
    ai.SetClock(clock);
    ai.RegisterCustomFunctions();
    sheet = book.AddWorksheet("Sheet1");
    host.Sheet = sheet;
  }
  // Clears the debug sink, so a lambda that captures a test's local vector does not outlive the
  // test.
  void TearDown() override { SetDebugLogSink({}); }

  // Writes the formula into C1 (row 0, column 2 unless told otherwise) and calculates the book.
  std::string Calc(const std::string& formula, uint32_t row = 0, uint32_t col = 2) {
    // Calculating the whole book, not just the one cell, is what makes input edits and nested
    // calls show through.
    sheet->WriteFormula(row, col, formula);
    CalcFormulas(book);
    return sheet->ReadAsText(row, col);
  }
  // The message contents of the last request: system, then user.
  std::vector<std::string> SentMessages() const {
    // Parses the JSON body of the most recent request; messages[0] is the system text and
    // messages[1] the user text. An empty list means nothing was sent.
    const auto requests = server.Requests();
    if (requests.empty()) return {};
    const auto body = nlohmann::json::parse(requests.back().Body);
    return {body["messages"][0]["content"].get<std::string>(), body["messages"][1]["content"].get<std::string>()};
  }
  // The input line as the services receive it (after the client's own "Input: " label).
  std::string SentInput() const {
    const auto messages = SentMessages();
    if (messages.empty()) return "<no request>";
    const std::string& system = messages[0];
    const std::string& user = messages[1];
    // The local and remote services send the prompt in the system message with "Execute" as the
    // user text, while Perplexity sends it as the user text; rfind keeps only the part from the
    // client's "Input: " label onward.
    const std::string& text = user == "Execute" ? system : user;
    const size_t start = text.rfind("Input: Input");
    return start == std::string::npos ? text : text.substr(start);
  }

  TFakeAIServer server;
  TRecordingClock clock;
  TPerplexitySettings perplexity;
  TAskLocalSettings local;
  bool defer = false;
  TTestHost host;
  // Declared after perplexity, local, defer and host because members are built in order and the
  // constructor takes them by reference.
  TAIFunctions ai{perplexity, local, defer, &host};
  TsWorkbook book;
  TsWorksheet* sheet = nullptr;
};

// Three services times arities 1 to 3; each must be registered as a user-category function with a
// string result.
TEST_F(AIFunctions, AllNineAreRegisteredWithStringResults) {
  for (const char* name : {"PERPLEXITY1", "ASK_LOCAL1", "ASK_REMOTE1", "PERPLEXITY2", "ASK_LOCAL2", "ASK_REMOTE2",
                           "PERPLEXITY3", "ASK_LOCAL3", "ASK_REMOTE3"}) {
    SCOPED_TRACE(name);
    const auto* def = BuiltinIdentifiers().FindIdentifier(name);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->ResultType(), rtString);
    EXPECT_EQ(def->Category, bcUser);
  }
  // PERPLEXITY1 needs two arguments, so a one-argument call is rejected when the formula is
  // written, before any calculation.
  EXPECT_THROW(sheet->WriteFormula(0, 0, "=PERPLEXITY1(A2)"), ETabulo);
}

// With defer set, every arity and every service gives "Deferred", and neither a request nor a wait
// happens.
TEST_F(AIFunctions, DeferralAnswersDeferredAndSendsNothing) {
  defer = true;
  sheet->WriteText(0, 0, "France");
  for (const char* formula : {"=PERPLEXITY1(A1,\"Capital?\")", "=ASK_LOCAL2(A1,A1,\"x\")", "=ASK_REMOTE3(A1,A1,A1,\"x\")"}) {
    SCOPED_TRACE(formula);
    EXPECT_EQ(Calc(formula), "Deferred");
  }
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(clock.Sleeps().empty());
}

TEST_F(AIFunctions, LabelledTextsReachTheServiceAndTheCache) {
  struct TCase {
    const char* Formula;
    bool Perplexity;
    const char* Input;  // as sent, "Input: " of the client included
    const char* RawFormula;
  };
  // Each input gets "Input:" (or "Input1:", "Input2:" and so on), and the parts are joined with ";
  // " before "Instruction:". The client then adds its own "Input: " and a CRLF "Instructions: "
  // line. An empty cell or an omitted argument gives an empty value, and a range given as the
  // instruction gives an empty instruction. RawFormula is the form cached for the cell, named by
  // service without the arity.
  const TCase cases[] = {
      {"=PERPLEXITY1(A1,\"Capital?\")", true, "Input: Input: France\r\nInstructions: Instruction: Capital?",
       "=PERPLEXITY(\"Input: France; Instruction: Capital?\")"},
      {"=PERPLEXITY2(A1,A2,\"x\")", true, "Input: Input1: France; Input2: 2\r\nInstructions: Instruction: x",
       "=PERPLEXITY(\"Input1: France; Input2: 2; Instruction: x\")"},
      {"=ASK_LOCAL3(A1,A2,A3,\"x\")", false,
       "Input: Input1: France; Input2: 2; Input3: \r\nInstructions: Instruction: x",
       "=ASK_LOCAL(\"Input1: France; Input2: 2; Input3: ; Instruction: x\")"},
      {"=ASK_REMOTE1(,\"x\")", false, "Input: Input: \r\nInstructions: Instruction: x",
       "=ASK_REMOTE(\"Input: ; Instruction: x\")"},
      {"=PERPLEXITY1(A1,A1:A2)", true, "Input: Input: France\r\nInstructions: Instruction: ",
       "=PERPLEXITY(\"Input: France; Instruction: \")"},
  };
  sheet->WriteText(0, 0, "France");
  sheet->WriteNumber(1, 0, 2);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Formula);
    server.Enqueue(c.Perplexity ? PerplexityAnswer("ok") : LocalAnswer("ok"));
    EXPECT_EQ(Calc(c.Formula), "ok");
    // Perplexity's prompt is the user message (index 1); the other services put it in the system
    // message (index 0).
    const std::string sent = SentMessages().empty() ? "" : SentMessages()[c.Perplexity ? 1 : 0];
    EXPECT_TRUE(sent.ends_with(c.Input)) << sent;
    EXPECT_EQ(ai.GetCachedFormula(sheet, 0, 2), c.RawFormula);
  }
}

TEST_F(AIFunctions, RangeBecomesAQuotedList) {
  sheet->WriteText(0, 0, "a");
  sheet->WriteText(0, 1, "b c");
  sheet->WriteText(1, 1, "d");
  sheet->WriteText(2, 0, "say \"hi\"");
  sheet->WriteText(2, 1, "x,y");
  sheet->WriteNumber(3, 0, 1.5);
  struct TCase {
    const char* Range;
    const char* Expected;
  };
  // Cells are listed row by row inside brackets and separated by commas. Texts with a space, quote
  // or comma are quoted, with inner quotes doubled; numbers are written plain; an empty cell in a
  // larger range leaves nothing between its commas. A one-cell range of an empty cell gives [""].
  const TCase cases[] = {
      {"A1:B2", "[a,\"b c\",,d]"},
      {"A3:B3", "[\"say \"\"hi\"\"\",\"x,y\"]"},
      {"A4:B4", "[1.5,]"},
      {"F1:F1", "[\"\"]"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Range);
    TsExpressionResult range;
    uint32_t row1, col1, row2, col2;
    ASSERT_TRUE(ParseCellRangeString(c.Range, row1, col1, row2, col2));
    MakeCellRangeResult(range, sheet, 0, 0, row1, col1, row2, col2);
    EXPECT_EQ(ai.ProcessRange(range), c.Expected);
  }
  server.Enqueue(PerplexityAnswer("ok"));
  // The formula goes to J10 so that it lies outside A1:B2 and does not read itself; the range
  // reaches the request in the same form.
  Calc("=PERPLEXITY1(A1:B2,\"x\")", 9, 9);
  EXPECT_TRUE(SentMessages().at(1).starts_with("Input: Input: [a,\"b c\",,d]\r\n")) << SentMessages().at(1);
}

TEST_F(AIFunctions, RangeIsReadFromTheSheetItNamesNotTheActiveOne) {
  TsWorksheet* other = book.AddWorksheet("Other");
  sheet->WriteText(0, 0, "active1");
  sheet->WriteText(1, 0, "active2");
  other->WriteText(0, 0, "x");
  other->WriteText(1, 0, "y");
  book.SelectWorksheet(sheet);
  server.Enqueue(LocalAnswer("one"));
  EXPECT_EQ(Calc("=ASK_LOCAL1(Other!A1:A2,\"x\")"), "one");
  EXPECT_EQ(SentInput(), "Input: Input: [x,y]\r\nInstructions: Instruction: x");
  // A formula on the other sheet reads its own cells while Sheet1 is active.
  server.Enqueue(LocalAnswer("two"));
  // The unqualified A1:A2 in a formula on Other must read Other's cells, although Sheet1 stays the
  // selected sheet.
  other->WriteFormula(0, 2, "=ASK_LOCAL1(A1:A2,\"x\")");
  // C1 on Sheet1 becomes a plain formula, so the only AI request in this calculation comes from
  // Other.
  sheet->WriteFormula(0, 2, "=1");
  CalcFormulas(book);
  EXPECT_EQ(other->ReadAsText(0, 2), "two");
  EXPECT_EQ(SentInput(), "Input: Input: [x,y]\r\nInstructions: Instruction: x");
}

TEST_F(AIFunctions, AttemptsAndRateLimitWaits) {
  struct TCase {
    const char* Name;
    int Status;
    const char* Message;
    int MaxRetries;
    size_t Attempts;
    std::vector<milliseconds> Waits;
  };
  // MaxRetries counts attempts, not retries, so 3 gives three requests and two waits, while 0 and
  // 1 give one request and no wait. A rate limit (HTTP 429, or "rate limit" in the message in any
  // case) waits 5000 ms each time; other server errors wait 1000 ms, then 2000 ms. A 403 ends at
  // once.
  const milliseconds rate(5000);
  const TCase cases[] = {
      {"429 with retries left", 429, "Too many requests", 3, 3, {rate, rate}},
      {"rate limit in capitals", 500, "RATE LIMIT reached", 3, 3, {rate, rate}},
      {"server errors back off", 500, "boom", 3, 3, {milliseconds(1000), milliseconds(2000)}},
      {"other refusals are final", 403, "forbidden", 3, 1, {}},
      {"limit 0 makes one attempt", 429, "Too many requests", 0, 1, {}},
      {"limit 1 never waits", 429, "Too many requests", 1, 1, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh server and clock per case keep the request and wait counts of one case apart from
    // the others.
    TFakeAIServer fresh;
    perplexity.ApiUrl = fresh.Url("/chat/completions");
    perplexity.MaxRetries = c.MaxRetries;
    for (size_t i = 0; i < c.Attempts; ++i) fresh.Enqueue(PerplexityJsonError(c.Status, c.Message, "error"));
    TRecordingClock counting;
    ai.SetClock(counting);
    const std::string text = Calc("=PERPLEXITY1(\"a\",\"b\")");
    EXPECT_TRUE(text.starts_with("#APIERR: API Error: HTTP ")) << text;
    EXPECT_NE(text.find(c.Message), std::string::npos) << text;
    EXPECT_EQ(fresh.Requests().size(), c.Attempts);
    EXPECT_EQ(counting.Sleeps(), c.Waits);
  }
}

// The remote service makes one attempt even on a 429, so the second scripted reply is never taken.
TEST_F(AIFunctions, RemoteMakesOneAttemptWithoutWaiting) {
  server.Enqueue(OllamaError(429, "rate limit exceeded"));
  server.Enqueue(LocalAnswer("never"));
  const std::string text = Calc("=ASK_REMOTE1(\"a\",\"b\")");
  EXPECT_TRUE(text.starts_with("#APIERR: API Error: HTTP 429 (rate limit)")) << text;
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(clock.Sleeps().empty());
}

// The 500 is followed by a 1000 ms wait; the reply without braces is asked again at once, so only
// one wait is recorded for three requests.
TEST_F(AIFunctions, LocalRetriesAndTakesTheFirstAnswer) {
  local.MaxRetries = 5;
  server.Enqueue(OllamaError(500, "model is loading"));
  server.Enqueue(OllamaStream({"no braces here"}));
  server.Enqueue(LocalAnswer("Paris"));
  EXPECT_EQ(Calc("=ASK_LOCAL1(\"France\",\"Capital?\")"), "Paris");
  EXPECT_EQ(server.Requests().size(), 3u);
  // The server error waits; the unreadable answer is asked again at once.
  EXPECT_EQ(clock.Sleeps(), std::vector<milliseconds>{milliseconds(1000)});
}

TEST_F(AIFunctions, FailuresBecomeApiErrTexts) {
  // ClosedLoopbackPort gives a port with nothing listening, so each attempt fails at the network
  // level; two attempts mean one 1000 ms wait.
  local.ApiUrl = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/api/chat";
  local.MaxRetries = 2;
  EXPECT_TRUE(Calc("=ASK_LOCAL1(\"a\",\"b\")").starts_with("#APIERR: Network Error: "));
  EXPECT_EQ(clock.Sleeps(), std::vector<milliseconds>{milliseconds(1000)});
  ai.AskRemoteSettings.ApiUrl.clear();
  EXPECT_EQ(Calc("=ASK_REMOTE2(\"a\",\"b\",\"c\")"), std::string("#APIERR: ") + "No remote AI host is configured (set CELLORA_REMOTE_AI_HOST)");
  // The key is refused over plain HTTP before anything is sent; nothing in this test reaches the
  // fake server, which the check at the end relies on.
  perplexity.ApiUrl = "http://example.com/chat/completions";
  perplexity.MaxRetries = 1;
  const std::string text = Calc("=PERPLEXITY1(\"a\",\"b\")");
  EXPECT_TRUE(text.starts_with("#APIERR: API Error: The API key is sent only over HTTPS")) << text;
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(AIFunctions, EmptyAnswerGivesAnEmptyText) {
  server.Enqueue(PerplexityAnswer(""));
  EXPECT_EQ(Calc("=PERPLEXITY1(\"a\",\"b\")"), "");
}

// The callbacks are called directly with three arguments, which the parser would otherwise reject.
// Each returns errArgError and logs two lines; the remote message ends with a full stop and the
// Perplexity one does not, and the comparison is exact.
TEST_F(AIFunctions, WrongArgumentCountGivesNA) {
  std::vector<std::string> lines;
  SetDebugLogSink([&lines](std::string_view line) { lines.emplace_back(line); });
  TsExprParameterArray three(3, StringResult("x"));
  TsExpressionResult result;
  ai.PerplexityCallback1(result, three);
  EXPECT_EQ(result.ResultType, rtError);
  EXPECT_EQ(result.ErrorValue, errArgError);
  ai.AskRemoteAICallback3(result, three);
  EXPECT_EQ(result.ErrorValue, errArgError);
  EXPECT_EQ(lines, (std::vector<std::string>{"PerplexityCallback1 called with 3 argument(s)",
                                             "PerplexityCallback1: Incorrect argument count",
                                             "AskRemoteAICallback3 called with 3 argument(s)",
                                             "AskRemoteAICallback3: Incorrect argument count."}));
  EXPECT_TRUE(server.Requests().empty());
}

// Two attempts are made, a 429 with its 5000 ms wait and then a success. The lines that start with
// "Perplexity API Request: " are set aside, and no line may contain the key.
TEST_F(AIFunctions, DebugLogTellsEachStepAndNeverTheKey) {
  std::vector<std::string> lines;
  SetDebugLogSink([&lines](std::string_view line) { lines.emplace_back(line); });
  sheet->WriteText(0, 0, "France");
  server.Enqueue(PerplexityJsonError(429, "slow down", "rate_limit"));
  server.Enqueue(PerplexityAnswer("Paris"));
  perplexity.MaxRetries = 2;
  Calc("=PERPLEXITY1(A1,\"Capital?\")");
  std::vector<std::string> own;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(perplexity.ApiKey), std::string::npos) << line;
    if (!line.starts_with("Perplexity API Request: ")) own.push_back(line);
  }
  EXPECT_EQ(own, (std::vector<std::string>{
                     "PerplexityCallback1 called with 2 argument(s)",
                     "ProcessRange: single cell value = France",
                     "PerplexityCallback1: LabeledInput = Input: France",
                     "PerplexityCallback1: LabeledInstruction = Instruction: Capital?",
                     "PerplexityCallback1: RawFormula = =PERPLEXITY(\"Input: France; Instruction: Capital?\")",
                     "PerplexityCallback1: API call attempt 1",
                     "PerplexityCallback1: Rate limit encountered, sleeping 5000ms.",
                     "PerplexityCallback1: API call attempt 2",
                     "PerplexityCallback1: Successful API response: Paris",
                 }));
  // One request line per attempt: two attempts, two lines set aside.
  EXPECT_EQ(lines.size(), own.size() + 2);
}

// Queries are filed under the cell being calculated (C3, C4), not under the host's current cell
// B1. The key is the sheet pointer printed with %p, then the row and the column.
TEST_F(AIFunctions, CacheFilesTheQueryUnderTheCalculatedCell) {
  sheet->WriteText(0, 1, "selected");  // B1 exists and is the user's current cell
  host.Row = 0;
  host.Col = 1;
  defer = true;
  sheet->WriteFormula(2, 2, "=ASK_LOCAL1(\"a\",\"b\")");
  sheet->WriteFormula(3, 2, "=PERPLEXITY1(\"c\",\"d\")");
  CalcFormulas(book);
  EXPECT_EQ(ai.GetCachedFormula(sheet, 2, 2), "=ASK_LOCAL(\"Input: a; Instruction: b\")");
  EXPECT_EQ(ai.GetCachedFormula(sheet, 3, 2), "=PERPLEXITY(\"Input: c; Instruction: d\")");
  EXPECT_EQ(ai.GetCachedFormula(sheet, 0, 1), "");
  EXPECT_EQ(TFormulaCache::FormulaCacheKey(sheet, 2, 2), fmt::sprintf("%p_2_2", static_cast<const void*>(sheet)));
  // A cell that stops holding an AI formula loses its entry; so does a sheet that goes away.
  sheet->WriteNumber(2, 2, 5);
  EXPECT_EQ(ai.GetCachedFormula(sheet, 2, 2), "");
  TsWorksheet* other = book.AddWorksheet("Other");
  other->WriteFormula(0, 0, "=ASK_LOCAL1(\"e\",\"f\")");
  CalcFormulas(book);
  // C3 lost its entry when it became a number, so C4 and Other!A1 remain: 2. After Other is
  // removed and the cache pruned, only C4 is left: 1.
  EXPECT_EQ(ai.FormulaCache.Count(), 2u);
  book.RemoveWorksheet(other);
  ai.FormulaCache.Prune(book);
  EXPECT_EQ(ai.FormulaCache.Count(), 1u);
}

// While deferred, a cell keeps the answer it already has for the same prompt. A new prompt shows
// "Deferred", and returning to the answered prompt shows it again, all without a further request.
TEST_F(AIFunctions, DeferralKeepsAnswersAlreadyReceived) {
  sheet->WriteText(0, 0, "France");
  server.Enqueue(LocalAnswer("Paris"));
  EXPECT_EQ(Calc("=ASK_LOCAL1(A1,\"Capital?\")"), "Paris");
  defer = true;
  sheet->WriteText(5, 5, "an unrelated edit");
  CalcFormulas(book);
  EXPECT_EQ(sheet->ReadAsText(0, 2), "Paris");
  // Another question has no answer yet.
  sheet->WriteText(0, 0, "Spain");
  CalcFormulas(book);
  EXPECT_EQ(sheet->ReadAsText(0, 2), "Deferred");
  // Back to the question already answered.
  sheet->WriteText(0, 0, "France");
  CalcFormulas(book);
  EXPECT_EQ(sheet->ReadAsText(0, 2), "Paris");
  EXPECT_EQ(server.Requests().size(), 1u);
}

// Inserting rows moves an AI cell; the calculation before saving must not turn its paid answer
// into "Deferred".
TEST_F(AIFunctions, DeferralKeepsTheAnswerOfACellThatMoved) {
  sheet->WriteText(0, 0, "France");
  server.Enqueue(LocalAnswer("Paris"));
  EXPECT_EQ(Calc("=ASK_LOCAL1(A1,\"Capital?\")"), "Paris");
  defer = true;
  // Two rows inserted at the top move C1 down to C3; pruning then drops the cache entry left at
  // C1.
  sheet->InsertRowsOrCols(0, 2, true);  // C1 is C3 now
  ai.FormulaCache.Prune(book);          // C1 holds no AI formula any more
  CalcFormulas(book);
  EXPECT_EQ(sheet->ReadAsText(2, 2), "Paris");
  EXPECT_EQ(server.Requests().size(), 1u);
}

// The inner answer becomes the outer call's input; a deferred recalculation must keep both
// answers, or the outer prompt would change and lose its answer.
TEST_F(AIFunctions, DeferralKeepsTheAnswerOfNestedCalls) {
  server.Enqueue(PerplexityAnswer("Paris"));
  server.Enqueue(LocalAnswer("2.1 million"));
  EXPECT_EQ(Calc("=ASK_LOCAL1(PERPLEXITY1(\"France\",\"Capital?\"),\"Population?\")"), "2.1 million");
  defer = true;
  CalcFormulas(book);
  EXPECT_EQ(sheet->ReadAsText(0, 2), "2.1 million");
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(AIFunctions, CalculationAfterReadingKeepsTheStoredValues) {
  sheet->WriteText(0, 0, "France");
  sheet->WriteFormula(0, 2, "=ASK_LOCAL1(A1,\"Capital?\")");
  sheet->WriteFormula(1, 2, "=PERPLEXITY1(A1,\"Currency?\")");
  // StoreFormulaResult sets a value as reading a file would. CalcFormulasAfterReading keeps it,
  // and gives "Deferred" to a cell with no stored value even though defer is off.
  StoreFormulaResult(*sheet, *sheet->Formulas.FindFormula(0, 2), StringResult("Paris"));
  book.CalcFormulasAfterReading();
  EXPECT_EQ(sheet->ReadAsText(0, 2), "Paris");
  EXPECT_EQ(sheet->ReadAsText(1, 2), "Deferred");
  EXPECT_TRUE(server.Requests().empty());
  // The stored answer survives later deferred calculations; a real one asks again.
  defer = true;
  CalcFormulas(book);
  EXPECT_EQ(sheet->ReadAsText(0, 2), "Paris");
  defer = false;
  server.Enqueue(LocalAnswer("Paris!"));
  server.Enqueue(PerplexityAnswer("Euro"));
  // With defer off, an ordinary calculation asks both cells again, replacing the stored value.
  CalcFormulas(book);
  EXPECT_EQ(sheet->ReadAsText(0, 2), "Paris!");
  EXPECT_EQ(sheet->ReadAsText(1, 2), "Euro");
}

// Only the most recently registered TAIFunctions serves the functions. Once the second object is
// destroyed, no object is active, so cells report a missing host until ai registers again.
TEST_F(AIFunctions, WithoutAnActiveObjectTheFunctionsSayWhy) {
  {
    bool otherDefer = true;
    TAIFunctions second(perplexity, local, otherDefer);
    second.RegisterCustomFunctions();
    EXPECT_TRUE(second.IsActive());
    EXPECT_FALSE(ai.IsActive());
  }
  EXPECT_EQ(Calc("=ASK_LOCAL1(\"a\",\"b\")"), "#APIERR: The AI functions have no host in this program");
  ai.RegisterCustomFunctions();
}

}  // namespace
}  // namespace cellora

namespace cellora {
namespace {

// With a request queue the calculation never waits; answers are kept by the request.
class QueuedAIFunctions : public AIFunctions {
 protected:
  // The queue sends with the same transport settings as direct calls, and ai is detached from it
  // in TearDown before the base fixture runs.
  void SetUp() override {
    AIFunctions::SetUp();
    queue.SetTransport(ai.Transport);
    ai.SetRequestQueue(&queue);
  }
  void TearDown() override {
    ai.SetRequestQueue(nullptr);
    AIFunctions::TearDown();
  }
  // CalculateUntilSettled repeats calculating and collecting until no request of this book is
  // outstanding.
  void Settle() {
    ai.CalculateUntilSettled([this] { CalcFormulas(book); });
  }
  std::string Text(uint32_t row, uint32_t col = 2) const { return sheet->ReadAsText(row, col); }

  // The queue waits through the fixture's recording clock.
  TAIRequestQueue queue{&clock};
};

TEST_F(QueuedAIFunctions, CalculationQueuesAndShowsPendingUntilTheAnswerComes) {
  // The delay keeps the request in flight, so the first calculation must show "Pending".
  server.Enqueue(Slow(PerplexityAnswer("Paris"), milliseconds(100)));
  sheet->WriteText(0, 0, "France");
  EXPECT_EQ(Calc("=PERPLEXITY1(A1,\"Capital?\")"), "Pending");
  EXPECT_EQ(ai.TakeQueuedCount(), 1u);
  // WaitIdle only lets the reply arrive; CollectResults hands it over, and the cell shows it only
  // after the next calculation.
  queue.WaitIdle();
  EXPECT_EQ(ai.CollectResults(), 1u);
  CalcFormulas(book);
  EXPECT_EQ(Text(0), "Paris");
  // The request bytes are those of a direct call.
  EXPECT_EQ(SentInput(), "Input: Input: France\r\nInstructions: Instruction: Capital?");
}

TEST_F(QueuedAIFunctions, AnUnrelatedEditSendsNothing) {
  server.Enqueue(PerplexityAnswer("Paris"));
  sheet->WriteText(0, 0, "France");
  sheet->WriteFormula(0, 2, "=PERPLEXITY1(A1,\"Capital?\")");
  Settle();
  EXPECT_EQ(Text(0), "Paris");
  // The Take... counters reset when read, so the TakeFromCacheCount call just below drops what the
  // first settle counted.
  EXPECT_EQ(ai.TakeQueuedCount(), 1u);
  ai.TakeFromCacheCount();
  sheet->WriteText(7, 7, "unrelated");
  Settle();
  EXPECT_EQ(Text(0), "Paris");
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(ai.TakeQueuedCount(), 0u);
  EXPECT_EQ(ai.TakeFromCacheCount(), 1u);
}

TEST_F(QueuedAIFunctions, AChangedInputAsksAgainAndShowsThePreviousAnswerMeanwhile) {
  server.Enqueue(PerplexityAnswer("Paris"));
  server.Enqueue(Slow(PerplexityAnswer("Madrid"), milliseconds(100)));
  sheet->WriteText(0, 0, "France");
  sheet->WriteFormula(0, 2, "=PERPLEXITY1(A1,\"Capital?\")");
  Settle();
  sheet->WriteText(0, 0, "Spain");
  // Without settling, the cell keeps showing the old answer while the new request is in flight.
  CalcFormulas(book);
  EXPECT_EQ(Text(0), "Paris");
  Settle();
  EXPECT_EQ(Text(0), "Madrid");
  // Back to a question already answered: no request.
  sheet->WriteText(0, 0, "France");
  Settle();
  EXPECT_EQ(Text(0), "Paris");
  EXPECT_EQ(server.Requests().size(), 2u);
}

// Six cells with the same prompt share one request, answered from the default reply the server
// gives once its script is empty.
TEST_F(QueuedAIFunctions, IdenticalPromptsInManyCellsSendOneRequest) {
  server.SetDefaultReply(Slow(PerplexityAnswer("Paris"), milliseconds(50)));
  for (uint32_t row = 0; row < 6; ++row) sheet->WriteFormula(row, 2, "=PERPLEXITY1(\"France\",\"Capital?\")");
  Settle();
  for (uint32_t row = 0; row < 6; ++row) EXPECT_EQ(Text(row), "Paris");
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(QueuedAIFunctions, RefreshAsksAgainForTheCellsCalculated) {
  server.Enqueue(PerplexityAnswer("Paris"));
  server.Enqueue(PerplexityAnswer("Paris, France"));
  sheet->WriteFormula(0, 2, "=PERPLEXITY1(\"France\",\"Capital?\")");
  Settle();
  // With refresh set, every AI cell calculated sends its request again; the old answer stays
  // visible until the new one is collected.
  ai.SetRefresh(true);
  CalcFormulas(book);
  ai.SetRefresh(false);
  EXPECT_EQ(Text(0), "Paris");  // until the new answer comes
  Settle();
  EXPECT_EQ(Text(0), "Paris, France");
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(QueuedAIFunctions, AnErrorStaysUntilTheNextRun) {
  server.Enqueue(PerplexityJsonError(400, "bad model", "invalid"));
  server.Enqueue(PerplexityAnswer("Paris"));
  sheet->WriteFormula(0, 2, "=PERPLEXITY1(\"France\",\"Capital?\")");
  Settle();
  const std::string error = Text(0);
  EXPECT_TRUE(error.starts_with("#APIERR: API Error: HTTP 400: bad model")) << error;
  sheet->WriteText(7, 7, "unrelated");
  CalcFormulas(book);
  EXPECT_EQ(Text(0), error);
  EXPECT_EQ(server.Requests().size(), 1u);
  // BeginRun starts a new run, which drops the remembered error, so the next settle asks again.
  ai.BeginRun();
  Settle();
  EXPECT_EQ(Text(0), "Paris");
}

// C2's input is C1's answer; its request goes out only once C1 holds "Paris", never with "Pending"
// as the input.
TEST_F(QueuedAIFunctions, ACellWaitsForTheAnswerItsInputNeeds) {
  server.Enqueue(Slow(PerplexityAnswer("Paris"), milliseconds(100)));
  server.Enqueue(LocalAnswer("2.1 million"));
  sheet->WriteFormula(0, 2, "=PERPLEXITY1(\"France\",\"Capital?\")");
  sheet->WriteFormula(1, 2, "=ASK_LOCAL1(C1,\"Population?\")");
  Settle();
  EXPECT_EQ(Text(1), "2.1 million");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Body.find("Pending"), std::string::npos);
  EXPECT_NE(requests[1].Body.find("Paris"), std::string::npos);
}

// A limit of one request at a time makes the replies come in script order.
TEST_F(QueuedAIFunctions, StopLeavesPreviousAnswersOrDeferred) {
  queue.SetParallelLimit(aisPerplexity, 1);  // the scripted replies come in order
  server.Enqueue(PerplexityAnswer("Paris"));
  sheet->WriteText(0, 0, "France");
  sheet->WriteFormula(0, 2, "=PERPLEXITY1(A1,\"Capital?\")");
  sheet->WriteFormula(1, 2, "=PERPLEXITY1(\"Italy\",\"Capital?\")");
  server.Enqueue(PerplexityAnswer("Rome"));
  Settle();
  server.SetDefaultReply(Slow(PerplexityAnswer("late"), milliseconds(60000)));
  sheet->WriteText(0, 0, "Spain");
  sheet->WriteFormula(2, 2, "=PERPLEXITY1(\"Peru\",\"Capital?\")");
  ai.BeginRun();
  CalcFormulas(book);
  EXPECT_EQ(Text(2), "Pending");
  // Two requests are outstanding here, C1 for Spain and C3 for Peru; C2's prompt is unchanged and
  // needs none. After cancelling, C1 keeps the answer it showed and C3, never answered, shows
  // "Deferred".
  queue.CancelAll();
  queue.WaitIdle();
  ai.CollectResults();
  CalcFormulas(book);
  EXPECT_EQ(Text(0), "Paris");  // the answer it showed stays
  EXPECT_EQ(Text(1), "Rome");
  EXPECT_EQ(Text(2), "Deferred");
  EXPECT_EQ(queue.Progress().Cancelled, 2u);
}

}  // namespace
}  // namespace cellora

namespace cellora {
namespace {

// A stored error behaves like an answer for its prompt: a deferred calculation keeps it, and a new
// prompt gets "Deferred" instead.
TEST_F(AIFunctions, AnErrorTextStaysThroughDeferredCalculations) {
  server.Enqueue(PerplexityJsonError(400, "bad model", "invalid"));
  sheet->WriteText(0, 0, "France");
  const std::string error = Calc("=PERPLEXITY1(A1,\"Capital?\")");
  ASSERT_TRUE(error.starts_with("#APIERR: API Error: HTTP 400: bad model")) << error;
  defer = true;
  sheet->WriteText(7, 7, "unrelated");
  CalcFormulas(book);  // as before saving
  EXPECT_EQ(sheet->ReadAsText(0, 2), error);
  // Another question has no answer and no error of its own.
  sheet->WriteText(0, 0, "Spain");
  CalcFormulas(book);
  EXPECT_EQ(sheet->ReadAsText(0, 2), "Deferred");
  EXPECT_EQ(server.Requests().size(), 1u);
}

}  // namespace
}  // namespace cellora

namespace cellora {
namespace {

// After answers arrive the book is calculated again; cells nobody asked for (those of an
// opened file) must not send their requests then.
TEST_F(QueuedAIFunctions, CalculatingForArrivedAnswersAsksOnlyForWaitingCells) {
  sheet->WriteFormula(0, 2, "=PERPLEXITY1(\"France\",\"Capital?\")");
  // C1 stands for a cell read from a file with its stored value; it must not ask while the waiting
  // cells are handled.
  StoreFormulaResult(*sheet, *sheet->Formulas.FindFormula(0, 2), StringResult("Paris (from the file)"));
  book.CalcFormulasAfterReading();
  server.Enqueue(Slow(PerplexityAnswer("Rome"), milliseconds(50)));
  server.Enqueue(LocalAnswer("Italian"));
  sheet->WriteFormula(1, 2, "=PERPLEXITY1(\"Italy\",\"Capital?\")");
  sheet->WriteFormula(2, 2, "=ASK_LOCAL1(C2,\"Language?\")");
  // Only the new cells are calculated, as an edit does.
  sheet->CalcFormula(*sheet->Formulas.FindFormula(1, 2));
  sheet->CalcFormula(*sheet->Formulas.FindFormula(2, 2));
  EXPECT_EQ(Text(2), "Pending");
  // Each pass collects what arrived and recalculates with only waiting cells allowed to ask. The
  // first pass gets Rome and lets C3 send its request, and the later passes bring Italian in. The
  // two requests are Rome and Italian; C1's is never sent.
  for (int round = 0; round < 2; ++round) {
    queue.WaitIdle();
    ai.CollectResults();
    ai.SetAskOnlyWaiting(true);
    CalcFormulas(book);
    ai.SetAskOnlyWaiting(false);
  }
  queue.WaitIdle();
  ai.CollectResults();
  ai.SetAskOnlyWaiting(true);
  CalcFormulas(book);
  ai.SetAskOnlyWaiting(false);
  EXPECT_EQ(Text(0), "Paris (from the file)");
  EXPECT_EQ(Text(1), "Rome");
  EXPECT_EQ(Text(2), "Italian");
  EXPECT_EQ(server.Requests().size(), 2u);
}

}  // namespace
}  // namespace cellora

namespace cellora {
namespace {

// A cell is stale while the answer it holds was asked with other inputs than it has now.
TEST_F(AIFunctions, AnInputEditedWhileDeferredLeavesTheCellStaleUntilItIsAskedAgain) {
  sheet->WriteText(0, 0, "France");
  server.Enqueue(LocalAnswer("Paris"));
  EXPECT_EQ(Calc("=ASK_LOCAL1(A1,\"Capital?\")"), "Paris");
  EXPECT_FALSE(IsStaleAICell(*sheet, 0, 2));
  const TsAICellState* state = FindAICell(*sheet, 0, 2);
  ASSERT_NE(state, nullptr);
  // An answer record keeps the service, model and prompt it was asked with, the answer, a positive
  // AskedAt and a latency of zero or more.
  ASSERT_TRUE(state->Answer.has_value());
  EXPECT_EQ(state->Answer->Request.Service, "ASK_LOCAL");
  EXPECT_EQ(state->Answer->Request.Model, local.ApiModel);
  EXPECT_EQ(state->Answer->Request.Prompt, "Input: France; Instruction: Capital?");
  EXPECT_EQ(state->Answer->Answer, "Paris");
  EXPECT_GT(state->Answer->AskedAt, 0);
  EXPECT_GE(state->Answer->LatencyMs, 0);

  defer = true;
  sheet->WriteText(7, 7, "unrelated");
  CalcFormulas(book);
  EXPECT_FALSE(IsStaleAICell(*sheet, 0, 2));
  sheet->WriteText(0, 0, "Spain");
  CalcFormulas(book);
  // Stale means the prompt the cell would send now, recorded as Current, differs from the prompt
  // of the answer it holds.
  EXPECT_TRUE(IsStaleAICell(*sheet, 0, 2));
  const auto stale = StaleAICells(book);
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_EQ(stale[0], (TsAICellAt{sheet, 0, 2}));
  EXPECT_EQ(FindAICell(*sheet, 0, 2)->Current->Prompt, "Input: Spain; Instruction: Capital?");
  // Back to the inputs that were answered: no longer stale.
  sheet->WriteText(0, 0, "France");
  CalcFormulas(book);
  EXPECT_FALSE(IsStaleAICell(*sheet, 0, 2));
  sheet->WriteText(0, 0, "Spain");
  CalcFormulas(book);
  ASSERT_TRUE(IsStaleAICell(*sheet, 0, 2));
  // Asked again.
  defer = false;
  server.Enqueue(LocalAnswer("Madrid"));
  CalcFormulas(book);
  EXPECT_EQ(sheet->ReadAsText(0, 2), "Madrid");
  EXPECT_FALSE(IsStaleAICell(*sheet, 0, 2));
  EXPECT_TRUE(StaleAICells(book).empty());
  // A cell that no longer holds an AI formula is never stale.
  defer = true;
  sheet->WriteText(0, 0, "Peru");
  CalcFormulas(book);
  ASSERT_TRUE(IsStaleAICell(*sheet, 0, 2));
  // Once the cell no longer holds an AI formula, its stale mark and its entry in StaleAICells go
  // away.
  sheet->WriteFormula(0, 2, "=1+1");
  CalcFormulas(book);
  EXPECT_FALSE(IsStaleAICell(*sheet, 0, 2));
  EXPECT_TRUE(StaleAICells(book).empty());
}

TEST_F(QueuedAIFunctions, AChangedInputIsStaleUntilItsAnswerComes) {
  server.Enqueue(PerplexityAnswer("Paris"));
  server.Enqueue(Slow(PerplexityAnswer("Madrid"), milliseconds(50)));
  sheet->WriteText(0, 0, "France");
  sheet->WriteFormula(0, 2, "=PERPLEXITY1(A1,\"Capital?\")");
  Settle();
  EXPECT_FALSE(IsStaleAICell(*sheet, 0, 2));
  sheet->WriteText(0, 0, "Spain");
  CalcFormulas(book);
  EXPECT_EQ(Text(0), "Paris");
  // In the queued mode the old answer stays visible and stale until the answer for the new input
  // is collected.
  EXPECT_TRUE(IsStaleAICell(*sheet, 0, 2));
  Settle();
  EXPECT_EQ(Text(0), "Madrid");
  EXPECT_FALSE(IsStaleAICell(*sheet, 0, 2));
  const TsAICellState* state = FindAICell(*sheet, 0, 2);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->Answer->Request.Service, "PERPLEXITY");
  EXPECT_EQ(state->Answer->Request.Model, perplexity.ApiModel);
  EXPECT_GE(state->Answer->LatencyMs, 0);
}

// Two workbooks never share their records.
TEST_F(AIFunctions, AnswerRecordsStayWithTheirWorkbook) {
  server.SetDefaultReply(LocalAnswer("Paris"));
  EXPECT_EQ(Calc("=ASK_LOCAL1(\"France\",\"Capital?\")"), "Paris");
  TsWorkbook other;
  TsWorksheet* otherSheet = other.AddWorksheet("Sheet1");
  EXPECT_EQ(FindAICell(*otherSheet, 0, 2), nullptr);
  // Records are written only by calculation and belong to one workbook; writing the same formula
  // into another book finds nothing, and the first book keeps its own.
  otherSheet->WriteFormula(0, 2, "=ASK_LOCAL1(\"France\",\"Capital?\")");
  EXPECT_EQ(FindAICell(*otherSheet, 0, 2), nullptr);
  EXPECT_NE(FindAICell(*sheet, 0, 2), nullptr);
}

}  // namespace
}  // namespace cellora

namespace cellora {
namespace {

// An answer that came before the calculation was settled (the queue is idle already) still
// reaches its cell.
TEST_F(QueuedAIFunctions, AnAnswerThatCameBeforeSettlingReachesItsCell) {
  server.Enqueue(PerplexityAnswer("Paris"));
  server.Enqueue(PerplexityAnswer("Paris, France"));
  sheet->WriteFormula(0, 2, "=PERPLEXITY1(\"France\",\"Capital?\")");
  Settle();
  ai.SetRefresh(true);
  CalcFormulas(book);
  ai.SetRefresh(false);
  // The refreshed answer arrives before Settle begins; Settle must still collect it, even though
  // the queue is already idle.
  queue.WaitIdle();  // the answer is there, not yet taken
  Settle();
  EXPECT_EQ(Text(0), "Paris, France");
  EXPECT_EQ(server.Requests().size(), 2u);
}

}  // namespace
}  // namespace cellora
