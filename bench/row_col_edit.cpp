// Inserting and deleting rows on a large sheet: 100,000 rows of nine numbers and one formula that
// refers to the next row (J_r = A_{r+1}*2), 1,000,000 cells, every formula parsed as after a
// first calculation. The edit layer passes a log, so the timed edits do too.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "formula/calculation.h"
#include "formula/formula_engine.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace {

using namespace cellora;

constexpr uint32_t kRows = 100000;
constexpr uint32_t kNumberCols = 9;

void FillRows(TsWorksheet& sheet, uint32_t first, uint32_t count) {
  for (uint32_t r = first; r < first + count; ++r) {
    for (uint32_t c = 0; c < kNumberCols; ++c) sheet.WriteNumber(r, c, r * 10.0 + c);
    sheet.WriteFormula(r, kNumberCols, "A" + std::to_string(r + 2) + "*2");
  }
}

struct TBigSheet {
  TBigSheet() {
    InstallFormulaEngine();
    Sheet = Book.AddWorksheet("Sheet1");
    FillRows(*Sheet, 0, kRows);
    CalcFormulas(Book);
  }
  TsWorkbook Book;
  TsWorksheet* Sheet;
};

TBigSheet& BigSheet() {
  static auto* sheet = new TBigSheet();  // built once for all benchmarks of the run
  return *sheet;
}

void BM_InsertRowAtTop(benchmark::State& state) {
  TsWorksheet& sheet = *BigSheet().Sheet;
  TsRowColEditLog log;
  for (auto _ : state) {
    sheet.InsertRowsOrCols(0, 1, true, &log);
    state.PauseTiming();
    sheet.DeleteRowsOrCols(0, 1, true, &log);
    state.ResumeTiming();
  }
  state.counters["logged"] = static_cast<double>(log.ChangedFormulas.size());
}
BENCHMARK(BM_InsertRowAtTop)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DeleteRowAtTop(benchmark::State& state) {
  TsWorksheet& sheet = *BigSheet().Sheet;
  TsRowColEditLog log;
  for (auto _ : state) {
    state.PauseTiming();
    sheet.InsertRowsOrCols(0, 1, true, &log);
    state.ResumeTiming();
    sheet.DeleteRowsOrCols(0, 1, true, &log);
  }
}
BENCHMARK(BM_DeleteRowAtTop)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Delete1000RowsInTheMiddle(benchmark::State& state) {
  TsWorksheet& sheet = *BigSheet().Sheet;
  constexpr uint32_t kFirst = kRows / 2, kCount = 1000;
  TsRowColEditLog log;
  for (auto _ : state) {
    sheet.DeleteRowsOrCols(kFirst, kCount, true, &log);
    state.PauseTiming();
    sheet.InsertRowsOrCols(kFirst, kCount, true);
    FillRows(sheet, kFirst, kCount);
    state.ResumeTiming();
  }
  state.counters["logged"] = static_cast<double>(log.ChangedFormulas.size());
}
BENCHMARK(BM_Delete1000RowsInTheMiddle)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same edit without a log, as direct users of the model call it.
void BM_InsertRowAtTopWithoutLog(benchmark::State& state) {
  TsWorksheet& sheet = *BigSheet().Sheet;
  for (auto _ : state) {
    sheet.InsertRowsOrCols(0, 1, true);
    state.PauseTiming();
    sheet.DeleteRowsOrCols(0, 1, true);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InsertRowAtTopWithoutLog)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
