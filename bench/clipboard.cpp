// Copy and paste of a 1,000 x 100 block, half of it formulas:
//  - copy and paste end to end as the window does it: the block is copied, and pasted by one
//    command that writes the shifted formulas, with one recalculation (the clipboard's flavours
//    are rendered only when another program asks for them);
//  - rendering the three flavours (ours, HTML, tab-separated text) for another program;
//  - paste from our own flavour read back from the clipboard's bytes (another window);
//  - the paste command alone, and its undo.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "edit/clipboard_commands.h"
#include "edit/edit_session.h"
#include "formats/clipboard_flavours.h"
#include "formula/formula_engine.h"
#include "model/cell_references.h"
#include "model/clipboard_block.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace {

using namespace cellora;

constexpr uint32_t kRows = 1000, kCols = 100;

// Fifty numbers and fifty formulas per row, each formula reading two cells of its row.
std::unique_ptr<TsEditSession> NewSession() {
  InstallFormulaEngine();
  auto book = std::make_unique<TsWorkbook>();
  TsWorksheet* sheet = book->AddWorksheet("Sheet1");
  for (uint32_t r = 0; r < kRows; ++r) {
    for (uint32_t c = 0; c < kCols / 2; ++c) sheet->WriteNumber(r, c, r + c * 0.5);
    for (uint32_t c = kCols / 2; c < kCols; ++c) {
      const uint32_t a = c - kCols / 2;
      sheet->WriteFormula(r, c, GetCellString(r, a) + "*2+" + GetCellString(r, (a + 1) % (kCols / 2)));
    }
  }
  book->CalcFormulas();
  book->Options.Include(boAutoCalc);
  return std::make_unique<TsEditSession>(std::move(book));
}

const TsCellRange kBlock{0, 0, kRows - 1, kCols - 1};

void BM_CopyWithFlavours(benchmark::State& state) {
  static auto session = NewSession();
  size_t bytes = 0;
  for (auto _ : state) {
    TsClipboardBlock block = CopyBlock(*session->Workbook().GetWorksheetByIndex(0), kBlock);
    const std::string own = SerializeBlock(block);
    const std::string html = BlockToHtml(block);
    const std::string text = BlockToText(block);
    bytes = own.size() + html.size() + text.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["clipboard_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CopyWithFlavours)->Unit(benchmark::kMillisecond)->Iterations(5);

// Copy, then paste 2,000 rows further down: formulas shift, and the pasted block is calculated.
// The undo is not timed.
void BM_CopyAndPasteEndToEnd(benchmark::State& state) {
  static auto session = NewSession();
  for (auto _ : state) {
    auto block = std::make_shared<TsClipboardBlock>(CopyBlock(*session->Workbook().GetWorksheetByIndex(0), kBlock));
    session->Execute(std::make_unique<TsPasteCommand>(
        0, std::vector<TsCellRange>{{kRows + 2000, 0, kRows + 2000, 0}}, block, pwAll));
    state.PauseTiming();
    session->Undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CopyAndPasteEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PasteFromOwnFlavour(benchmark::State& state) {
  static auto session = NewSession();
  const std::string bytes = SerializeBlock(CopyBlock(*session->Workbook().GetWorksheetByIndex(0), kBlock));
  for (auto _ : state) {
    auto block = std::make_shared<TsClipboardBlock>();
    if (!DeserializeBlock(bytes, *block)) state.SkipWithError("our own flavour did not read back");
    session->Execute(std::make_unique<TsPasteCommand>(
        0, std::vector<TsCellRange>{{kRows + 2000, 0, kRows + 2000, 0}}, block, pwAll));
    state.PauseTiming();
    session->Undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PasteFromOwnFlavour)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PasteUndo(benchmark::State& state) {
  static auto session = NewSession();
  auto block = std::make_shared<TsClipboardBlock>(CopyBlock(*session->Workbook().GetWorksheetByIndex(0), kBlock));
  for (auto _ : state) {
    state.PauseTiming();
    session->Execute(std::make_unique<TsPasteCommand>(
        0, std::vector<TsCellRange>{{kRows + 2000, 0, kRows + 2000, 0}}, block, pwAll));
    state.ResumeTiming();
    session->Undo();
  }
}
BENCHMARK(BM_PasteUndo)->Unit(benchmark::kMillisecond)->Iterations(5);

// The paste command alone (the block copied once): shifting, writing and calculating.
void BM_PasteOnly(benchmark::State& state) {
  static auto session = NewSession();
  auto block = std::make_shared<TsClipboardBlock>(CopyBlock(*session->Workbook().GetWorksheetByIndex(0), kBlock));
  for (auto _ : state) {
    session->Execute(std::make_unique<TsPasteCommand>(
        0, std::vector<TsCellRange>{{kRows + 2000, 0, kRows + 2000, 0}}, block, pwAll));
    state.PauseTiming();
    session->Undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PasteOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
