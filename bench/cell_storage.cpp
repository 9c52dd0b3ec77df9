// Cell storage: adding, finding and enumerating 1,000,000 cells, and the memory each costs.
// Argument: 0 = number cells, 1 = short texts (fit inline), 2 = texts of 12 bytes (heap block).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "model/large_blocks.h"
#include "model/row_col_tree.h"

namespace cellora {
namespace {

constexpr uint32_t kRows = 100000;
constexpr uint32_t kCols = 10;
// The multiplication is done in size_t.
constexpr size_t kCells = size_t{kRows} * kCols;

enum TKind { kNumber = 0, kShortText = 1, kText = 2 };

// The heap and the large blocks that big sheets keep their cells in.
size_t HeapInUse() {
  // In glibc's mallinfo2, uordblks is the heap's allocated chunk bytes and hblkhd is the bytes in
  // mapped regions.
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd + LargeBlockBytesInUse();
}

void Fill(PCell cell, TKind kind) {
  // The longest text, for example "Item 003-0042", is 13 characters plus the terminator, which
  // fits in 16 bytes.
  char text[16];
  switch (kind) {
    case kNumber:
      cell->ContentType = cctNumber;
      // The value depends on the cell's position, so cells differ and the enumeration sums are not
      // constant.
      cell->NumberValue = cell->Row * 0.5 + cell->Col;
      break;
    case kShortText:
      // Since rows stay below 100,000, every short text is "T" followed by six digits.
      std::snprintf(text, sizeof text, "T%06u", cell->Row % 1000000);
      cell->ContentType = cctUTF8String;
      cell->SetUTF8StringValue(text);
      break;
    case kText:
      std::snprintf(text, sizeof text, "Item %03u-%04u", cell->Col, cell->Row % 10000);
      cell->ContentType = cctUTF8String;
      cell->SetUTF8StringValue(text);
      break;
  }
}

// The keys run in row-major order: (0,0) through (0,9), then (1,0), and so on.
std::vector<std::pair<uint32_t, uint32_t>> RowOrderKeys() {
  std::vector<std::pair<uint32_t, uint32_t>> keys;
  keys.reserve(kCells);
  for (uint32_t r = 0; r < kRows; ++r)
    for (uint32_t c = 0; c < kCols; ++c) keys.emplace_back(r, c);
  return keys;
}

std::vector<std::pair<uint32_t, uint32_t>> ShuffledKeys() {
  auto keys = RowOrderKeys();
  // The fixed seed gives every run and every benchmark the same shuffled order.
  std::shuffle(keys.begin(), keys.end(), std::mt19937(42));
  return keys;
}

void AddAll(benchmark::State& state, const std::vector<std::pair<uint32_t, uint32_t>>& keys) {
  const auto kind = static_cast<TKind>(state.range(0));
  double bytesPerCell = 0;
  for (auto _ : state) {
    // The heap is sampled before the TsCells object is created, so its own allocation counts
    // toward the per-cell cost.
    size_t before = HeapInUse();
    auto cells = std::make_unique<TsCells>();
    for (auto [r, c] : keys) Fill(cells->AddCell(r, c), kind);
    state.PauseTiming();
    // Memory is read while the cells are still alive. The pause keeps both the measurement and the
    // destruction out of the timing.
    bytesPerCell = double(HeapInUse() - before) / kCells;
    cells.reset();
    state.ResumeTiming();
  }
  state.counters["bytes_per_cell"] = bytesPerCell;
  // An iteration-invariant rate multiplies the value by the iteration count and divides by the
  // elapsed time, which gives cells added per second.
  state.counters["cells_per_s"] =
      benchmark::Counter(double(kCells), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_AddRowOrder(benchmark::State& state) {
  AddAll(state, RowOrderKeys());
}

void BM_AddRandomOrder(benchmark::State& state) {
  AddAll(state, ShuffledKeys());
}

void BM_FindEach(benchmark::State& state) {
  const auto kind = static_cast<TKind>(state.range(0));
  TsCells cells;
  // The cells are added in row order but looked up in shuffled order, so lookups do not follow the
  // insertion sequence.
  for (auto [r, c] : RowOrderKeys()) Fill(cells.AddCell(r, c), kind);
  auto keys = ShuffledKeys();
  for (auto _ : state) {
    size_t found = 0;
    // Every key was added, so found reaches kCells on each pass. It is kept only so the lookups
    // are not discarded.
    for (auto [r, c] : keys) found += cells.FindCell(r, c) != nullptr;
    benchmark::DoNotOptimize(found);
  }
  state.counters["finds_per_s"] =
      benchmark::Counter(double(kCells), benchmark::Counter::kIsIterationInvariantRate);
}

// range(1): 0 = every cell through a range enumerator, 1 = columns 3..5 of every row,
// 2 = plain walk over the tree, 3 = every cell through a reverse range enumerator.
void BM_Enumerate(benchmark::State& state) {
  const auto kind = static_cast<TKind>(state.range(0));
  const int64_t mode = state.range(1);
  TsCells cells;
  for (auto [r, c] : RowOrderKeys()) Fill(cells.AddCell(r, c), kind);
  size_t visited = 0;
  for (auto _ : state) {
    visited = 0;
    double sum = 0;
    // The lambda adds the number, or the text length, to a sum, so reading each cell cannot be
    // skipped.
    auto visit = [&](PCell cell) {
      ++visited;
      sum += kind == kNumber ? cell->NumberValue : double(cell->UTF8StringValue().size());
    };
    switch (mode) {
      case 0:
        for (PCell cell : cells.GetRangeEnumerator(0, 0, kRows - 1, kCols - 1)) visit(cell);
        break;
      case 1:
        // Three columns of each of the 100,000 rows means 300,000 visits, compared with 1,000,000
        // for the other modes.
        for (PCell cell : cells.GetRangeEnumerator(0, 3, kRows - 1, 5)) visit(cell);
        break;
      case 2:
        for (PCell cell : cells) visit(cell);
        break;
      case 3:
        for (PCell cell : cells.GetReverseRangeEnumerator(0, 0, kRows - 1, kCols - 1)) visit(cell);
        break;
    }
    benchmark::DoNotOptimize(sum);
  }
  // This reports the visit count of the last iteration.
  state.counters["visited"] = double(visited);
}

// Five iterations are run, each building and freeing 1,000,000 cells, for each of the three cell
// kinds.
BENCHMARK(BM_AddRowOrder)->Arg(kNumber)->Arg(kShortText)->Arg(kText)
    ->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AddRandomOrder)->Arg(kNumber)->Arg(kShortText)->Arg(kText)
    ->Unit(benchmark::kMillisecond)->Iterations(5);
// Lookups are measured for the number kind and the longer-text kind only.
BENCHMARK(BM_FindEach)->Arg(kNumber)->Arg(kText)->Unit(benchmark::kMillisecond);
// The argument product is 2 kinds times 4 modes, giving 8 runs.
BENCHMARK(BM_Enumerate)
    ->ArgsProduct({{kNumber, kText}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cellora
