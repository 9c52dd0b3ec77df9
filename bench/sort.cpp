// Sorting 1,000,000 rows x 3 columns as one command: by a numeric key, and by a text key with the
// locale's collation. Each iteration sorts shuffled data; the undo (not timed) shuffles it back.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "edit/edit_session.h"
#include "edit/sort_commands.h"
#include "formula/formula_engine.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace {

using namespace cellora;

constexpr uint32_t kRows = 1000000;

// A number, a word and a second number per row, in random order.
std::unique_ptr<TsEditSession> NewSession() {
  InstallFormulaEngine();
  auto book = std::make_unique<TsWorkbook>();
  TsWorksheet* sheet = book->AddWorksheet("Sheet1");
  std::mt19937 random(7);
  const char* words[] = {"apple", "Banana", "cherry", "date", "Elder", "fig", "grape", "Honeydew"};
  for (uint32_t r = 0; r < kRows; ++r) {
    sheet->WriteNumber(r, 0, static_cast<double>(random() % 1000000) / 7.0);
    sheet->WriteText(r, 1, std::string(words[random() % 8]) + " " + std::to_string(random() % 100000));
    sheet->WriteNumber(r, 2, r);
  }
  book->Options.Include(boAutoCalc);
  return std::make_unique<TsEditSession>(std::move(book));
}

void SortBy(benchmark::State& state, int32_t column, TsSortKeyOptions options) {
  static auto session = NewSession();
  TsSortParams params;
  params.Keys = {{column, options}};
  for (auto _ : state) {
    session->Execute(std::make_unique<TsSortCommand>(0, params, TsCellRange{0, 0, kRows - 1, 2}));
    state.PauseTiming();
    session->Undo();
    state.ResumeTiming();
  }
}

void BM_SortMillionRowsByNumber(benchmark::State& state) { SortBy(state, 0, {}); }
BENCHMARK(BM_SortMillionRowsByNumber)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SortMillionRowsByText(benchmark::State& state) { SortBy(state, 1, {skoIgnoreCase}); }
BENCHMARK(BM_SortMillionRowsByText)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
