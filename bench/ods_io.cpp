// Reading and writing the 1,000,000-cell workbook as ODS: 100,000 rows x 10 columns, 6 numeric,
// 3 texts from 1,000 words and 1 date per row. The figures of LibreOffice on the same file come
// from bench/ods_peers.sh.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "formats/ods/ods_reader.h"
#include "formats/workbook_io.h"
#include "formula/formula_engine.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace {

using namespace cellora;

constexpr uint32_t kRows = 100000;
constexpr uint32_t kCols = 10;

void FillSheet(TsWorksheet& sheet) {
  for (uint32_t r = 0; r < kRows; ++r) {
    for (uint32_t c = 0; c < 6; ++c) sheet.WriteNumber(r, c, r * 1.25 + c * 0.001);
    for (uint32_t c = 6; c < 9; ++c) sheet.WriteText(r, c, "word" + std::to_string((r * 7 + c) % 1000));
    sheet.WriteDateTime(r, 9, 40000.0 + (r % 5000), nfShortDate);
  }
}

const std::string& OdsBytes() {
  static const std::string bytes = [] {
    TsWorkbook book;
    FillSheet(*book.AddWorksheet("Data"));
    TMemoryStream stream;
    WriteToStream(book, stream, sfOpenDocument);
    std::string data = stream.TakeString();
    // kept for bench/ods_peers.sh, which times LibreOffice on the same file
    if (const char* path = std::getenv("CELLORA_BENCH_ODS_OUT")) std::ofstream(path, std::ios::binary) << data;
    return data;
  }();
  return bytes;
}

// The reader alone on a new workbook.
void BM_OdsRead(benchmark::State& state) {
  InstallFormulaEngine();
  const std::string& ods = OdsBytes();
  for (auto _ : state) {
    TsWorkbook book;
    TMemoryStream stream(ods);
    TsSpreadOpenDocReader reader(book);
    reader.ReadFromStream(stream, {}, {});
    benchmark::DoNotOptimize(book.GetFirstWorksheet()->GetCellCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ods.size()));
}
BENCHMARK(BM_OdsRead)->Unit(benchmark::kMillisecond)->Iterations(3);

// A file named by CELLORA_BENCH_ODS_IN (bench/ods_peers.sh passes the one LibreOffice saved).
void BM_OdsReadOtherFile(benchmark::State& state) {
  const char* path = std::getenv("CELLORA_BENCH_ODS_IN");
  if (!path) {
    state.SkipWithError("CELLORA_BENCH_ODS_IN is not set");
    return;
  }
  InstallFormulaEngine();
  std::ifstream in(path, std::ios::binary);
  std::string ods((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (auto _ : state) {
    TsWorkbook book;
    TMemoryStream stream(ods);
    TsSpreadOpenDocReader reader(book);
    reader.ReadFromStream(stream, {}, {});
    benchmark::DoNotOptimize(book.GetFirstWorksheet()->GetCellCount());
  }
}
BENCHMARK(BM_OdsReadOtherFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// The workbook entry point: the whole read as the program does it (with format detection off).
void BM_OdsReadFromStream(benchmark::State& state) {
  InstallFormulaEngine();
  const std::string& ods = OdsBytes();
  for (auto _ : state) {
    TsWorkbook book;
    TMemoryStream stream(ods);
    ReadFromStream(book, stream, sfOpenDocument);
    benchmark::DoNotOptimize(book.GetFirstWorksheet()->GetCellCount());
  }
}
BENCHMARK(BM_OdsReadFromStream)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OdsWrite(benchmark::State& state) {
  InstallFormulaEngine();
  TsWorkbook book;
  FillSheet(*book.AddWorksheet("Data"));
  size_t bytes = 0;
  for (auto _ : state) {
    TMemoryStream stream;
    WriteToStream(book, stream, sfOpenDocument);
    bytes = stream.Size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["package_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OdsWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
