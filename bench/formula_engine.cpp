// Formula engine: parsing of typical formula shapes and full recalculation of a large sheet.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formula/calculation.h"
#include "formula/dependents.h"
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

// One cell changed and only what depends on it recalculated, as the edit layer does after an
// action.
void WriteAndRecalculate(TsWorkbook& book, TsWorksheet& sheet, uint32_t row, uint32_t col,
                         double value) {
  sheet.WriteNumber(row, col, value);
  std::vector<std::pair<uint32_t, uint32_t>> cells{{row, col}};
  RecalculateDependents(book, {{&sheet, &cells, nullptr}}, {});
}

// The number in row 1 of the 300,000-formula sheet: its chain (column C) runs through every row.
void BM_EditChainHead300k(benchmark::State& state) {
  InstallFormulaEngine();
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  BuildSheet(*sheet, 100000);
  CalcFormulas(book);
  int i = 0;
  for (auto _ : state) WriteAndRecalculate(book, *sheet, 0, 0, ++i % 100 / 100.0);
}
BENCHMARK(BM_EditChainHead300k)->Unit(benchmark::kMillisecond)->Iterations(20);

// A number that no formula reads, beside the 300,000 formulas.
void BM_EditUnreadNumber300k(benchmark::State& state) {
  InstallFormulaEngine();
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  BuildSheet(*sheet, 100000);
  CalcFormulas(book);
  int i = 0;
  for (auto _ : state) WriteAndRecalculate(book, *sheet, 5000, 10, ++i);
}
BENCHMARK(BM_EditUnreadNumber300k)->Unit(benchmark::kMicrosecond)->Iterations(1000);

// SUM over a column of 1,000,000 numbers after one of them changed.
void BM_SumOfMillionAfterOneChange(benchmark::State& state) {
  InstallFormulaEngine();
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  for (uint32_t r = 0; r < 1000000; ++r) sheet->WriteNumber(r, 0, r % 7);
  sheet->WriteFormula(0, 1, "SUM(A1:A1000000)");
  CalcFormulas(book);
  int i = 0;
  for (auto _ : state) WriteAndRecalculate(book, *sheet, 500000, 0, ++i % 7);
}
BENCHMARK(BM_SumOfMillionAfterOneChange)->Unit(benchmark::kMillisecond)->Iterations(50);

// Heap bytes per formula cell of the model, parsed and calculated: the 300,000-formula sheet
// (formulas of three relative forms), or 300,000 distinct formulas. Counted whole (the cell
// record included, the number column A left out) and beyond a cell holding a number.
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;  // small blocks and mapped ones
}

void BM_BytesPerFormulaCell(benchmark::State& state) {
  InstallFormulaEngine();
  const bool distinct = state.range(0) != 0;
  const uint32_t rows = 100000;
  auto fill = [&](TsWorksheet& sheet, bool formulas) {
    for (uint32_t r = 0; r < rows; ++r) {
      sheet.WriteNumber(r, 0, r % 100 / 100.0);
      if (!formulas) {
        for (uint32_t c = 1; c < 4; ++c) sheet.WriteNumber(r, c, 1);
      } else if (!distinct) {
        const std::string n = std::to_string(r + 1);
        sheet.WriteFormula(r, 1, "A" + n + "*2+1");
        sheet.WriteFormula(r, 2, r == 0 ? "B1" : "B" + n + "+C" + std::to_string(r));
        sheet.WriteFormula(r, 3, "IF(A" + n + ">0.5,\"hi\",\"lo\")");
      } else {
        // Each formula differs from the others in its relative form.
        for (uint32_t c = 1; c < 4; ++c)
          sheet.WriteFormula(r, c, "A1*" + std::to_string(r * 3 + c) + "+SUM($A$1:A" + std::to_string(c) + ")");
      }
    }
  };
  double perCell = 0, beyondNumber = 0;
  for (auto _ : state) {
    size_t start = HeapInUse();
    auto values = std::make_unique<TsWorkbook>();
    fill(*values->AddWorksheet("Sheet1"), false);
    const size_t valuesBytes = HeapInUse() - start;
    values.reset();
    start = HeapInUse();
    auto book = std::make_unique<TsWorkbook>();
    fill(*book->AddWorksheet("Sheet1"), true);
    CalcFormulas(*book);
    const size_t formulaBytes = HeapInUse() - start;
    beyondNumber = (static_cast<double>(formulaBytes) - static_cast<double>(valuesBytes)) / (rows * 3.0);
    perCell = (static_cast<double>(formulaBytes) - static_cast<double>(valuesBytes) / 4) / (rows * 3.0);
  }
  state.counters["bytes_per_formula_cell"] = perCell;
  state.counters["beyond_a_number_cell"] = beyondNumber;
}
BENCHMARK(BM_BytesPerFormulaCell)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
