// Reading and writing XLSX packages: a 100,000 x 10 sheet (6 numeric columns, 3 texts drawn from
// 1,000 words, 1 date column) and a sheet of 100,000 formulas. The packages are also left in
// $CELLORA_BENCH_DIR (default /tmp/cellora_bench_xlsx) so that other programs can be timed on the
// very same files (bench/xlsx_peers.sh).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/workbook_io.h"
#include "formula/formula_engine.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace {

using namespace cellora;

constexpr uint32_t kRows = 100000;

// An empty CELLORA_BENCH_DIR counts as unset; create_directories does nothing when the directory
// exists and throws if it cannot be made.
std::string BenchDir() {
  const char* dir = std::getenv("CELLORA_BENCH_DIR");
  std::string path = dir && *dir ? dir : "/tmp/cellora_bench_xlsx";
  std::filesystem::create_directories(path);
  return path;
}

std::vector<std::string> Words() {
  std::vector<std::string> words;
  const char* syllables[] = {"ka", "lo", "mi", "ren", "to", "sa", "vel", "dor", "un", "pi"};
  // The three decimal digits of i pick three syllables, lowest digit first, e.g. i = 123 gives ren
  // + mi + lo = renmilo.
  for (int i = 0; i < 1000; ++i)
    words.push_back(std::string(syllables[i % 10]) + syllables[(i / 10) % 10] + syllables[(i / 100) % 10]);
  return words;
}

void FillData(TsWorkbook& book) {
  TsWorksheet& sheet = *book.AddWorksheet("Data");
  static const std::vector<std::string> words = Words();
  uint64_t seed = 12345;
  // A 64-bit linear congruential step that wraps modulo 2^64; the fixed seed gives the same data
  // in every run and in every package written.
  auto next = [&seed] { return seed = seed * 6364136223846793005ULL + 1442695040888963407ULL; };
  // Writing the first date with nfShortDate yields the format index that every date cell then
  // reuses; the loop rewrites this same cell later.
  PCell date = sheet.WriteDateTime(0, 9, 40000, nfShortDate);
  const int32_t dateFormat = date->FormatIndex;
  for (uint32_t r = 0; r < kRows; ++r) {
    // Values run from 0.00 to 9999.99 in steps of 0.01.
    for (uint32_t c = 0; c < 6; ++c) sheet.WriteNumber(r, c, static_cast<double>(next() % 1000000) / 100.0);
    for (uint32_t c = 6; c < 9; ++c) sheet.WriteText(r, c, words[next() % words.size()]);
    // Dates take 5,000 consecutive serial values and then repeat, e.g. rows 0 and 5000 both hold
    // 40000.
    PCell cell = sheet.WriteDateTime(r, 9, 40000.0 + static_cast<double>(r % 5000));
    cell->FormatIndex = dateFormat;
  }
}

void FillFormulas(TsWorkbook& book) {
  InstallFormulaEngine();
  TsWorksheet& sheet = *book.AddWorksheet("Formulas");
  for (uint32_t r = 0; r < kRows; ++r) {
    sheet.WriteNumber(r, 0, r * 0.5);
    // Row r gets a formula on the same row in A1 terms, e.g. r = 0 writes A1*2+1, which is 1 after
    // the calculation below.
    sheet.WriteFormula(r, 1, "A" + std::to_string(r + 1) + "*2+1");
  }
  book.CalcFormulas();
}

const std::string& DataFile() {
  // The file is written once per process, on first use; only the path is kept, not the workbook.
  static const std::string file = [] {
    std::string path = BenchDir() + "/data_1m.xlsx";
    TsWorkbook book;
    FillData(book);
    WriteToFile(book, path, true);
    return path;
  }();
  return file;
}

const std::string& FormulaFile() {
  static const std::string file = [] {
    std::string path = BenchDir() + "/formulas_100k.xlsx";
    TsWorkbook book;
    FillFormulas(book);
    WriteToFile(book, path, true);
    return path;
  }();
  return file;
}

double PeakRssMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is the peak in kilobytes on Linux, so dividing by 1024 gives MB; it is a high-water
  // mark for the whole process, not for this benchmark alone.
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_XlsxWriteData(benchmark::State& state) {
  TsWorkbook book;
  FillData(book);
  std::string out = BenchDir() + "/written_data.xlsx";
  for (auto _ : state) WriteToFile(book, out, true);
  // The size of the last write, since each iteration replaces the file at the same path.
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out));
  state.counters["peak_rss_MB"] = PeakRssMB();
}

void BM_XlsxReadData(benchmark::State& state) {
  const std::string& file = DataFile();
  for (auto _ : state) {
    TsWorkbook book;
    ReadFromFile(book, file);
    benchmark::DoNotOptimize(book.GetFirstWorksheet()->GetCellCount());
  }
  state.counters["peak_rss_MB"] = PeakRssMB();
}

void BM_XlsxWriteFormulas(benchmark::State& state) {
  TsWorkbook book;
  FillFormulas(book);
  std::string out = BenchDir() + "/written_formulas.xlsx";
  for (auto _ : state) WriteToFile(book, out, true);
}

void BM_XlsxReadFormulas(benchmark::State& state) {
  const std::string& file = FormulaFile();
  for (auto _ : state) {
    TsWorkbook book;
    book.Options.Include(boReadFormulas);
    ReadFromFile(book, file);
    benchmark::DoNotOptimize(book.GetFirstWorksheet()->GetCellCount());
  }
}

// Registration order is run order, so BM_XlsxReadData runs first and its peak RSS comes before any
// write benchmark's workbook, though it does include the DataFile build.
BENCHMARK(BM_XlsxReadData)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XlsxWriteData)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XlsxReadFormulas)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XlsxWriteFormulas)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
