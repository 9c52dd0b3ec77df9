// Formula engine: parsing of typical formula shapes and full recalculation of a large sheet.
#include <benchmark/benchmark.h>

#include <string>

#include "formula/calculation.h"
#include "formula/formula_engine.h"
#include "formula/parser.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace {

using namespace cellora;

void BM_ParseTypicalFormulas(benchmark::State& state) {
  InstallFormulaEngine();
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  const char* shapes[] = {"A1*2+1", "SUM(A1:A100)", "IF(A1>0.5,\"hi\",\"lo\")"};
  TsSpreadsheetParser parser(sheet);
  size_t i = 0;
  for (auto _ : state) {
    parser.SetExpression(shapes[i++ % 3]);
    benchmark::DoNotOptimize(parser.Root());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseTypicalFormulas)->Iterations(1000000)->Unit(benchmark::kMillisecond);

// 100,000 numbers in A, B = A*2+1, C = B+C(previous row), D = IF(A>0.5,"hi","lo").
void BuildSheet(TsWorksheet& sheet, uint32_t rows) {
  for (uint32_t r = 0; r < rows; ++r) {
    std::string n = std::to_string(r + 1);
    sheet.WriteNumber(r, 0, (r % 100) / 100.0);
    sheet.WriteFormula(r, 1, "A" + n + "*2+1");
    sheet.WriteFormula(r, 2, r == 0 ? "B1" : "B" + n + "+C" + std::to_string(r));
    sheet.WriteFormula(r, 3, "IF(A" + n + ">0.5,\"hi\",\"lo\")");
  }
}

void BM_CalcFormulas300k(benchmark::State& state) {
  InstallFormulaEngine();
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  constexpr uint32_t kRows = 100000;
  BuildSheet(*sheet, kRows);
  CalcFormulas(book);  // parse trees once, as a loaded workbook would have them after the first pass
  for (auto _ : state) CalcFormulas(book);
  state.SetItemsProcessed(state.iterations() * kRows * 3);
}
BENCHMARK(BM_CalcFormulas300k)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A value typed into a cell of a sheet with 300,000 formulas and automatic calculation on: the
// time until the edit returns to the user (the grid's own repaint is measured separately).
void BM_TypingWithAutoCalc300k(benchmark::State& state) {
  InstallFormulaEngine();
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  BuildSheet(*sheet, 100000);
  CalcFormulas(book);
  book.Options.Include(boAutoCalc);
  int i = 0;
  for (auto _ : state) {
    sheet->WriteCellValueAsString(sheet->GetCell(50000, 0), std::to_string(++i % 100) + ".5");
    benchmark::DoNotOptimize(sheet->ReadAsText(99999, 2));
  }
}
BENCHMARK(BM_TypingWithAutoCalc300k)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FirstCalcIncludingParse300k(benchmark::State& state) {
  InstallFormulaEngine();
  for (auto _ : state) {
    state.PauseTiming();
    auto book = std::make_unique<TsWorkbook>();
    book->Options.Include(boIgnoreFormulas);  // store texts only, like a file read
    TsWorksheet* sheet = book->AddWorksheet("Sheet1");
    BuildSheet(*sheet, 100000);
    book->Options.Exclude(boIgnoreFormulas);
    state.ResumeTiming();
    CalcFormulas(*book);
    state.PauseTiming();
    book.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstCalcIncludingParse300k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ChainOf100k(benchmark::State& state) {
  InstallFormulaEngine();
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  constexpr uint32_t kCount = 100000;
  for (uint32_t r = 0; r + 1 < kCount; ++r)
    sheet->WriteFormula(r, 0, "A" + std::to_string(r + 2) + "+1");
  sheet->WriteNumber(kCount - 1, 0, 1);
  for (auto _ : state) CalcFormulas(book);
}
BENCHMARK(BM_ChainOf100k)->Unit(benchmark::kMillisecond);

}  // namespace
