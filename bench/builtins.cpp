// Built-in functions over 100,000-cell columns: SUM over numbers, COUNTIF with a numeric and a
// wildcard criterion, MATCH (exact text, and sorted numbers); and a calculation pass of 10,000
// VLOOKUP formulas into a 100,000-row table.
#include <benchmark/benchmark.h>

#include <string>

#include "formula/formula_engine.h"
#include "formula/parser.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace {

using namespace cellora;

constexpr uint32_t kRows = 100000;

struct TBenchBook {
  TBenchBook() {
    InstallFormulaEngine();
    Sheet = Book.AddWorksheet("Sheet1");
    for (uint32_t r = 0; r < kRows; ++r) {
      Sheet->WriteNumber(r, 0, r + 1);
      Sheet->WriteText(r, 1, "item" + std::to_string(r));
    }
  }
  TsWorkbook Book;
  TsWorksheet* Sheet;
};

TBenchBook& Fixture() {
  static TBenchBook book;
  return book;
}

void RunFormula(benchmark::State& state, const char* formula) {
  TBenchBook& b = Fixture();
  TsSpreadsheetParser parser(b.Sheet);
  parser.SetExpression(formula);
  TsExpressionResult result;
  for (auto _ : state) {
    parser.EvaluateInto(result);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SumNumericColumn(benchmark::State& s) { RunFormula(s, "SUM(A1:A100000)"); }
void BM_CountIfNumeric(benchmark::State& s) { RunFormula(s, "COUNTIF(A1:A100000,\">50000\")"); }
void BM_CountIfWildcard(benchmark::State& s) { RunFormula(s, "COUNTIF(B1:B100000,\"item9*\")"); }
void BM_MatchExactText(benchmark::State& s) { RunFormula(s, "MATCH(\"item99999\",B1:B100000,0)"); }
void BM_MatchSortedNumbers(benchmark::State& s) { RunFormula(s, "MATCH(99999.5,A1:A100000,1)"); }

// 10,000 exact-match lookups (numbers and texts) into a 100,000-row table, recalculated as a
// workbook pass: the table's index is built once per pass and shared by all lookups.
void BM_VLookupExactPass(benchmark::State& state) {
  InstallFormulaEngine();
  TsWorkbook book;
  TsWorksheet* table = book.AddWorksheet("Table");
  for (uint32_t r = 0; r < kRows; ++r) {
    table->WriteNumber(r, 0, (r * 7919) % kRows);  // unsorted keys
    table->WriteText(r, 1, "key" + std::to_string(r));
    table->WriteNumber(r, 2, r);
  }
  TsWorksheet* sheet = book.AddWorksheet("Lookups");
  for (uint32_t r = 0; r < 10000; ++r) {
    sheet->WriteNumber(r, 0, (r * 37) % kRows);
    const char* formula = r % 2 ? "VLOOKUP(A{0},Table!A1:C100000,3,FALSE)"
                                : "VLOOKUP(\"key\"&A{0},Table!B1:C100000,2,FALSE)";
    std::string f = formula;
    f.replace(f.find("{0}"), 3, std::to_string(r + 1));
    sheet->WriteFormula(r, 1, f);
  }
  book.CalcFormulas();
  for (auto _ : state) {
    book.CalcFormulas();
    benchmark::DoNotOptimize(sheet->FindCell(9999, 1));
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}

BENCHMARK(BM_VLookupExactPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumNumericColumn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountIfNumeric)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountIfWildcard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchExactText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchSortedNumbers)->Unit(benchmark::kMillisecond);

}  // namespace
