// Reading and writing a 100,000 x 10 CSV of numbers, short texts and dates.
#include <benchmark/benchmark.h>

#include <string>

#include "formats/csv/csv_params.h"
#include "formats/workbook_io.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace {

using namespace cellora;

// 100,000 rows by 10 columns gives 1,000,000 cells.
constexpr uint32_t kRows = 100000;
constexpr uint32_t kCols = 10;

void FillSheet(TsWorksheet& sheet) {
  for (uint32_t r = 0; r < kRows; ++r)
    for (uint32_t c = 0; c < kCols; ++c) {
      // Columns are chosen by c % 3: columns 0, 3, 6 and 9 hold numbers, 1, 4 and 7 texts, and 2,
      // 5 and 8 dates.
      switch (c % 3) {
        case 0: sheet.WriteNumber(r, c, r * 1.25 + c); break;
        case 1: sheet.WriteText(r, c, "item" + std::to_string((r + c) % 1000)); break;
        default: sheet.WriteDateTime(r, c, 40000.0 + (r % 5000)); break;
      }
    }
}

// The input for reading is produced by the CSV writer itself, so the read benchmark parses the
// writer's own output.
std::string MakeCsv() {
  TsWorkbook book;
  FillSheet(*book.AddWorksheet("S"));
  TMemoryStream stream;
  WriteToStream(book, stream, sfCSV);
  return stream.TakeString();
}

// Both benchmarks go through GlobalCSVParams, so this runs before the CSV is first written and
// before any read.
void SetParams() {
  GlobalCSVParams.Delimiter = ',';
  GlobalCSVParams.LineEnding = lekLF;
}

void BM_CsvRead(benchmark::State& state) {
  SetParams();
  // The static CSV is built once on the first call and reused by later runs, after SetParams has
  // already applied the delimiter and line ending.
  static const std::string csv = MakeCsv();
  for (auto _ : state) {
    TsWorkbook book;
    // Each iteration reads into a new workbook from a stream over the same text.
    TMemoryStream stream(csv);
    ReadFromStream(book, stream, sfCSV);
    benchmark::DoNotOptimize(book.GetFirstWorksheet()->GetCellCount());
  }
  // Throughput is measured against the size of the CSV text.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * csv.size()));
}
BENCHMARK(BM_CsvRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CsvWrite(benchmark::State& state) {
  SetParams();
  TsWorkbook book;
  FillSheet(*book.AddWorksheet("S"));
  size_t bytes = 0;
  for (auto _ : state) {
    TMemoryStream stream;
    WriteToStream(book, stream, sfCSV);
    // Every iteration writes the same book, so the last size stands for all of them.
    bytes = stream.Size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_CsvWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
