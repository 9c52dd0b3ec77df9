// Search and replace on a sheet of 1,000,000 text cells (10 columns x 100,000 rows), every one
// holding the word "alpha" among others:
//  - replace all of that word (planned by the engine, applied by one command with its undo
//    record, the recalculation check and the notification), then undone outside the timing;
//  - the same as a case-insensitive search, and as a regular expression with a group;
//  - a find that walks the whole sheet (the only match is the last cell), down the columns and
//    along the rows.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "edit/edit_session.h"
#include "edit/replace_commands.h"
#include "formula/formula_engine.h"
#include "model/search_engine.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace {

using namespace cellora;

constexpr uint32_t kRows = 100000, kCols = 10;

std::unique_ptr<TsEditSession> NewSession() {
  InstallFormulaEngine();
  auto book = std::make_unique<TsWorkbook>();
  TsWorksheet* sheet = book->AddWorksheet("Sheet1");
  for (uint32_t r = 0; r < kRows; ++r)
    for (uint32_t c = 0; c < kCols; ++c)
      sheet->WriteText(r, c, "item " + std::to_string(r * kCols + c) + " alpha beta");
  sheet->WriteText(kRows - 1, kCols - 1, "the last one: omega");
  book->Options.Include(boAutoCalc);
  return std::make_unique<TsEditSession>(std::move(book));
}

TsEditSession& Session() {
  static auto session = NewSession();
  return *session;
}

void RunReplaceAll(benchmark::State& state, const TsSearchParams& search, const char* with) {
  TsEditSession& session = Session();
  TsSearchEngine engine(session.Workbook());
  size_t changed = 0, record = 0;
  for (auto _ : state) {
    changed = ExecuteReplace(session, engine, search, {with, {rpoReplaceAll}});
    state.PauseTiming();
    record = session.HistoryMemory();
    session.Undo();
    session.ClearHistory();
    state.ResumeTiming();
  }
  state.counters["cells_changed"] = static_cast<double>(changed);
  state.counters["undo_record_MB"] = static_cast<double>(record) / (1 << 20);
}

void BM_ReplaceAllWord(benchmark::State& state) {
  RunReplaceAll(state, {"alpha", {ssoStartAtBoundary, ssoMatchCase}, swWorksheet, {}}, "gamma");
}
BENCHMARK(BM_ReplaceAllWord)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReplaceAllWordIgnoringCase(benchmark::State& state) {
  RunReplaceAll(state, {"ALPHA", {ssoStartAtBoundary}, swWorksheet, {}}, "gamma");
}
BENCHMARK(BM_ReplaceAllWordIgnoringCase)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReplaceAllRegex(benchmark::State& state) {
  RunReplaceAll(state, {"(alpha) (beta)", {ssoStartAtBoundary, ssoRegularExpression}, swWorksheet, {}},
                "$2 $1");
}
BENCHMARK(BM_ReplaceAllRegex)->Unit(benchmark::kMillisecond)->Iterations(3);

// Only the engine's part: the walk, the matching and the planned texts.
void BM_PlanReplaceAllWord(benchmark::State& state) {
  TsEditSession& session = Session();
  TsSearchEngine engine(session.Workbook());
  size_t planned = 0;
  for (auto _ : state) {
    TsWorksheet* sheet = nullptr;
    uint32_t row = 0, col = 0;
    engine.Replace({"alpha", {ssoStartAtBoundary, ssoMatchCase}, swWorksheet, {}},
                   {"gamma", {rpoReplaceAll}}, sheet, row, col);
    planned = engine.Replacements().size();
  }
  state.counters["cells_planned"] = static_cast<double>(planned);
}
BENCHMARK(BM_PlanReplaceAllWord)->Unit(benchmark::kMillisecond)->Iterations(3);

void RunFindLast(benchmark::State& state, TsSearchOptions options) {
  TsEditSession& session = Session();
  TsSearchEngine engine(session.Workbook());
  options.Include(ssoStartAtBoundary);
  bool found = false;
  for (auto _ : state) {
    TsWorksheet* sheet = nullptr;
    uint32_t row = 0, col = 0;
    found = engine.FindFirst({"omega", options, swWorksheet, {}}, sheet, row, col);
  }
  if (!found) state.SkipWithError("the last cell was not found");
}

void BM_FindLastCellDownColumns(benchmark::State& state) { RunFindLast(state, {}); }
BENCHMARK(BM_FindLastCellDownColumns)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FindLastCellAlongRows(benchmark::State& state) { RunFindLast(state, {ssoAlongRows}); }
BENCHMARK(BM_FindLastCellAlongRows)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
