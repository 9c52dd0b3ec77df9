// Writes 1,000,000 cells (numbers and texts, 10 distinct formats) into one sheet and reads them
// back as displayed text, the way the grid paints. Reports time and memory per cell.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "model/large_blocks.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace {

using namespace cellora;

constexpr uint32_t kRows = 100000;
constexpr uint32_t kCols = 10;

// The heap and the large blocks that big sheets keep their cells in.
size_t HeapInUse() {
  // mallinfo2 from glibc: uordblks counts the bytes allocated from the arenas and hblkhd the bytes
  // in mmapped regions.
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd + LargeBlockBytesInUse();
}

// Ten distinct formats, one per column: number formats, alignment, fonts and fills.
std::vector<int32_t> MakeFormats(TsWorksheet& sheet) {
  std::vector<int32_t> formats;
  // The probe lies ten rows past the data, so it never overlaps a benchmark cell; removing it
  // afterwards keeps it out of Cells and out of the memory figure.
  PCell probe = sheet.GetCell(kRows + 10, 0);
  const TsNumberFormat kinds[] = {nfFixed, nfFixedTh, nfPercentage, nfExp, nfGeneral};
  for (uint32_t i = 0; i < kCols; ++i) {
    // Each format starts from index 0 rather than from the previous column's settings; columns 5
    // to 9 repeat the number formats of columns 0 to 4 with a yellow fill added, e.g. column 7 is
    // nfPercentage on yellow.
    sheet.WriteCellFormatIndex(probe, 0);
    if (kinds[i % 5] != nfGeneral) sheet.WriteNumberFormat(probe, kinds[i % 5]);
    if (i >= 5) sheet.WriteBackgroundColor(probe, scYellow);
    formats.push_back(probe->FormatIndex);
  }
  sheet.RemoveCell(kRows + 10, 0);
  return formats;
}

void WriteCells(TsWorksheet& sheet, const std::vector<int32_t>& formats) {
  for (uint32_t row = 0; row < kRows; ++row) {
    for (uint32_t col = 0; col < kCols; ++col) {
      PCell cell = sheet.GetCell(row, col);
      // Row parity picks which text is written; the numbers are row*1.25+col, e.g. row 3, column 2
      // gets 5.75.
      if (col == 4 || col == 9)
        sheet.WriteText(cell, (row & 1) ? "short" : "a somewhat longer text");
      else
        sheet.WriteNumber(cell, row * 1.25 + col);
      cell->FormatIndex = formats[col];
    }
  }
}

size_t ReadCells(const TsWorksheet& sheet) {
  size_t chars = 0;
  std::string text;
  for (const TCell* cell : sheet.Cells) {
    sheet.ReadAsText(cell, text);
    chars += text.size();
  }
  return chars;
}

void BM_WriteReadMillionCells(benchmark::State& state) {
  double bytesPerCell = 0;
  for (auto _ : state) {
    size_t heapBefore = HeapInUse();
    TsWorkbook book;
    TsWorksheet& sheet = *book.AddWorksheet("Bench");
    std::vector<int32_t> formats = MakeFormats(sheet);
    WriteCells(sheet, formats);
    // Taken after writing and before reading, so what reading allocates is excluded; only the last
    // iteration's value is reported.
    bytesPerCell = static_cast<double>(HeapInUse() - heapBefore) / (kRows * kCols);
    benchmark::DoNotOptimize(ReadCells(sheet));
  }
  state.counters["cells"] = kRows * kCols;
  state.counters["bytes_per_cell"] = bytesPerCell;
  // Cells per iteration times iterations, over elapsed time, gives cells per second; kInvert turns
  // that into seconds per cell.
  state.counters["ns_per_cell"] = benchmark::Counter(
      static_cast<double>(kRows * kCols),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WriteReadMillionCells)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadAsTextOnly(benchmark::State& state) {
  TsWorkbook book;
  TsWorksheet& sheet = *book.AddWorksheet("Bench");
  WriteCells(sheet, MakeFormats(sheet));
  // The sheet is built once outside the loop, so only ReadCells is timed.
  for (auto _ : state) benchmark::DoNotOptimize(ReadCells(sheet));
  state.counters["ns_per_cell"] = benchmark::Counter(
      static_cast<double>(kRows * kCols),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadAsTextOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
