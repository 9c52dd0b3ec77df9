// AI cells answered through the request queue against the test suite's fake server, which
// answers each request after 300 ms: the whole calculation is bounded by the parallel limit,
// not by the sum of the waits.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "ai/ai_functions.h"
#include "ai/ai_request_queue.h"
#include "fake_ai_server.h"
#include "formula/calculation.h"
#include "formula/formula_engine.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace {

using namespace cellora;

// The fake server, its 300 ms reply and the AI settings pointing at it are set up once, but each
// iteration gets a new workbook and a new queue, so no answer or queue state carries over between
// runs.
void BM_QueuedAICells(benchmark::State& state) {
  InstallFormulaEngine();
  testing::TFakeAIServer server;
  testing::TFakeReply reply = testing::PerplexityAnswer("yes");
  reply.Delay = std::chrono::milliseconds(300);
  server.SetDefaultReply(reply);
  TPerplexitySettings perplexity;
  perplexity.ApiUrl = server.Url("/chat/completions");
  perplexity.ApiKey = "bench-key";
  TAskLocalSettings local;
  bool defer = false;
  TAIFunctions ai(perplexity, local, defer);
  ai.RegisterCustomFunctions();
  const auto cells = static_cast<uint32_t>(state.range(0));
  const int jobs = static_cast<int>(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    TsWorkbook book;
    TsWorksheet* sheet = book.AddWorksheet("Sheet1");
    for (uint32_t r = 0; r < cells; ++r) {
      // Appending state.iterations() makes the input texts of each run differ from those of
      // earlier runs.
      sheet->WriteText(r, 0, "item " + std::to_string(r) + " " + std::to_string(state.iterations()));
      sheet->WriteFormula(r, 1, "=PERPLEXITY1(A" + std::to_string(r + 1) + ",\"Translate to French\")");
    }
    TAIRequestQueue queue;
    // The total limit and the parallel limit of every service are both set to jobs. With 200 cells
    // at 8 jobs that is 25 rounds of 300 ms, about 7.5 s. With 20 cells at 1 job it is 20 rounds,
    // about 6 s.
    queue.SetTotalLimit(jobs);
    for (TAIService service : {aisPerplexity, aisAskLocal, aisAskRemote}) queue.SetParallelLimit(service, jobs);
    ai.SetRequestQueue(&queue);
    ai.BeginRun();
    state.ResumeTiming();
    // Only this call is timed. The recalculation is passed in as a callback, which
    // CalculateUntilSettled can invoke as often as it needs.
    ai.CalculateUntilSettled([&book] { CalcFormulas(book); });
    state.PauseTiming();
    ai.SetRequestQueue(nullptr);
    // Only the last row's answer is checked, and it must equal the fake server's reply.
    if (sheet->ReadAsText(cells - 1, 1) != "yes") state.SkipWithError("the last cell was not answered");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * cells);
}
// Real time is used because the run is dominated by waiting on the server rather than by CPU work,
// and a single iteration already covers every reply.
BENCHMARK(BM_QueuedAICells)
    ->Args({200, 8})
    ->Args({20, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
