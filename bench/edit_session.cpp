// The edit layer on large sheets: each user action is one command with its undo record, one
// recalculation of what depends on it and one notification.
//  - inserting a row at the top of 1,000,000 cells with 100,000 formulas that refer downwards,
//    and undoing it; the undo record's size is reported;
//  - deleting a 1,000 x 100 block (one step, one recalculation) and undoing it;
//  - typing a value into one cell of a sheet with 300,000 formulas.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "edit/cell_commands.h"
#include "edit/edit_session.h"
#include "edit/row_col_commands.h"
#include "formula/formula_engine.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace {

using namespace cellora;

std::unique_ptr<TsEditSession> NewSession(void (*fill)(TsWorksheet&)) {
  InstallFormulaEngine();
  auto book = std::make_unique<TsWorkbook>();
  TsWorksheet* sheet = book->AddWorksheet("Sheet1");
  fill(*sheet);
  book->CalcFormulas();
  book->Options.Include(boAutoCalc);
  return std::make_unique<TsEditSession>(std::move(book));
}

// 100,000 rows: nine numbers and J_r = A_{r+1}*2.
void FillReferringDown(TsWorksheet& sheet) {
  for (uint32_t r = 0; r < 100000; ++r) {
    for (uint32_t c = 0; c < 9; ++c) sheet.WriteNumber(r, c, r * 10.0 + c);
    sheet.WriteFormula(r, 9, "A" + std::to_string(r + 2) + "*2");
  }
}

void BM_InsertRowAtTopAndUndo(benchmark::State& state) {
  static auto session = NewSession(FillReferringDown);
  size_t record = 0;
  for (auto _ : state) {
    session->Execute(std::make_unique<TsInsertLinesCommand>(0, true, 0, 1));
    state.PauseTiming();
    record = session->HistoryMemory();
    state.ResumeTiming();
    session->Undo();
  }
  state.counters["undo_record_bytes"] = static_cast<double>(record);
}
BENCHMARK(BM_InsertRowAtTopAndUndo)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InsertRowAtTop(benchmark::State& state) {
  static auto session = NewSession(FillReferringDown);
  for (auto _ : state) {
    session->Execute(std::make_unique<TsInsertLinesCommand>(0, true, 0, 1));
    state.PauseTiming();
    session->Undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InsertRowAtTop)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UndoInsertRowAtTop(benchmark::State& state) {
  static auto session = NewSession(FillReferringDown);
  for (auto _ : state) {
    state.PauseTiming();
    session->Execute(std::make_unique<TsInsertLinesCommand>(0, true, 0, 1));
    state.ResumeTiming();
    session->Undo();
  }
}
BENCHMARK(BM_UndoInsertRowAtTop)->Unit(benchmark::kMillisecond)->Iterations(5);

// 2,000 rows x 100 columns of numbers and texts, with a SUM per row over the block in column CW.
void FillBlock(TsWorksheet& sheet) {
  for (uint32_t r = 0; r < 2000; ++r) {
    for (uint32_t c = 0; c < 100; ++c) {
      if (c % 4 == 3) sheet.WriteText(r, c, "text " + std::to_string(c));
      else sheet.WriteNumber(r, c, r + c * 0.5);
    }
    sheet.WriteFormula(r, 100, "SUM(A" + std::to_string(r + 1) + ":CV" + std::to_string(r + 1) + ")");
  }
}

void BM_DeleteBlock1000x100(benchmark::State& state) {
  static auto session = NewSession(FillBlock);
  for (auto _ : state) {
    session->Execute(std::make_unique<TsClearCellsCommand>(0, std::vector<TsCellRange>{{500, 0, 1499, 99}}));
    state.PauseTiming();
    session->Undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DeleteBlock1000x100)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UndoDeleteBlock1000x100(benchmark::State& state) {
  static auto session = NewSession(FillBlock);
  for (auto _ : state) {
    state.PauseTiming();
    session->Execute(std::make_unique<TsClearCellsCommand>(0, std::vector<TsCellRange>{{500, 0, 1499, 99}}));
    state.ResumeTiming();
    session->Undo();
  }
}
BENCHMARK(BM_UndoDeleteBlock1000x100)->Unit(benchmark::kMillisecond)->Iterations(5);

// 100,000 numbers in A, B = A*2+1, C = B+C(previous row), D = IF(A>0.5,"hi","lo"): the value
// typed in A50001 changes B, D and the rest of the running total in C.
void FillTyping(TsWorksheet& sheet) {
  for (uint32_t r = 0; r < 100000; ++r) {
    const std::string n = std::to_string(r + 1);
    sheet.WriteNumber(r, 0, (r % 100) / 100.0);
    sheet.WriteFormula(r, 1, "A" + n + "*2+1");
    sheet.WriteFormula(r, 2, r == 0 ? "B1" : "B" + n + "+C" + std::to_string(r));
    sheet.WriteFormula(r, 3, "IF(A" + n + ">0.5,\"hi\",\"lo\")");
  }
}

void BM_TypingIntoSheetWith300kFormulas(benchmark::State& state) {
  static auto session = NewSession(FillTyping);
  int i = 0;
  // The dependency index is built by the first edit; the typing that follows is measured.
  session->Execute(std::make_unique<TsSetCellTextCommand>(0, 50000, 0, "0.25"));
  for (auto _ : state)
    session->Execute(std::make_unique<TsSetCellTextCommand>(0, 50000, 0, std::to_string(++i % 100) + ".5"));
}
BENCHMARK(BM_TypingIntoSheetWith300kFormulas)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same with the value typed near the end: only a few formulas depend on it.
void BM_TypingNearTheEnd300k(benchmark::State& state) {
  static auto session = NewSession(FillTyping);
  int i = 0;
  session->Execute(std::make_unique<TsSetCellTextCommand>(0, 99990, 0, "0.25"));
  for (auto _ : state)
    session->Execute(std::make_unique<TsSetCellTextCommand>(0, 99990, 0, std::to_string(++i % 100) + ".5"));
}
BENCHMARK(BM_TypingNearTheEnd300k)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
