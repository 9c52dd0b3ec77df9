// Cost of the AI functions that does not go to the network: a deferred recalculation (run after
// every edit while deferral is on) and the text of a large input range.
#include <benchmark/benchmark.h>

#include "ai/ai_functions.h"
#include "formula/calculation.h"
#include "formula/formula_engine.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace {

using namespace cellora;

// Registering the custom functions before the formulas are written is what lets each ASK_LOCAL1
// formula in column B resolve to the AI function object built on the line above.
void BM_DeferredRecalculation(benchmark::State& state) {
  InstallFormulaEngine();
  TPerplexitySettings perplexity;
  TAskLocalSettings local;
  bool defer = true;
  TAIFunctions ai(perplexity, local, defer);
  ai.RegisterCustomFunctions();
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  const auto rows = static_cast<uint32_t>(state.range(0));
  for (uint32_t r = 0; r < rows; ++r) {
    sheet->WriteText(r, 0, "item " + std::to_string(r));
    // Row r counts from 0 while A1 notation counts from 1, so row 0 reads A1 and row 999 reads
    // A1000.
    sheet->WriteFormula(r, 1, "=ASK_LOCAL1(A" + std::to_string(r + 1) + ",\"Translate to French\")");
  }
  // Every pass recalculates the whole workbook, so the count is one formula cell per row for each
  // iteration.
  for (auto _ : state) CalcFormulas(book);
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_DeferredRecalculation)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RangeText(benchmark::State& state) {
  InstallFormulaEngine();
  TPerplexitySettings perplexity;
  TAskLocalSettings local;
  bool defer = true;
  // No custom functions are registered here, because no formula is evaluated and only ProcessRange
  // is timed.
  TAIFunctions ai(perplexity, local, defer);
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  const auto rows = static_cast<uint32_t>(state.range(0));
  for (uint32_t r = 0; r < rows; ++r) {
    sheet->WriteText(r, 0, "value, " + std::to_string(r));
    sheet->WriteNumber(r, 1, r * 1.5);
  }
  TsExpressionResult range;
  // The range is built once, outside the timed loop, so each iteration measures only the
  // conversion of the range to text.
  MakeCellRangeResult(range, sheet, 0, 0, 0, 0, rows - 1, 2);
  for (auto _ : state) benchmark::DoNotOptimize(ai.ProcessRange(range));
  // Three items are counted per row of the range, although only columns 0 and 1 of each row were
  // written.
  state.SetItemsProcessed(state.iterations() * rows * 3);
}
BENCHMARK(BM_RangeText)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
