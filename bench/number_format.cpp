// Formatting throughput on the paint path: 1,000,000 values through pre-parsed sections into one
// reused string.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "numformat/number_format_parser.h"
#include "numformat/value_formatting.h"

namespace {

using namespace cellora;

constexpr size_t kValues = 1000000;

const std::vector<double>& Values() {
  // Built once on first call, before the timing loop starts, with a fixed seed so every run
  // formats the same values, uniform in [-1e6, 1e6).
  static const std::vector<double> values = [] {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> dist(-1e6, 1e6);
    std::vector<double> v(kValues);
    for (double& x : v) x = dist(rng);
    return v;
  }();
  return values;
}

const std::vector<double>& DateValues() {
  static const std::vector<double> values = [] {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> dist(30000, 50000);
    std::vector<double> v(kValues);
    for (double& x : v) x = dist(rng);
    return v;
  }();
  return values;
}

void FormatAll(benchmark::State& state, const char* format, const std::vector<double>& values) {
  const TFormatSettings settings;
  const TsNumFormatParams params = CreateNumFormatParams(format, settings);
  // An empty parse result is passed as null rather than as a parameter set without sections.
  const TsNumFormatParams* p = params.Sections.empty() ? nullptr : &params;
  std::string out;
  // Reserved once and overwritten by every call, so the loop measures formatting rather than
  // string growth; summing the lengths keeps the results live.
  out.reserve(64);
  for (auto _ : state) {
    size_t chars = 0;
    for (double v : values) {
      FormatNumberValue(out, v, p, settings);
      chars += out.size();
    }
    benchmark::DoNotOptimize(chars);
  }
  // Counting values makes the library report values formatted per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

void BM_General(benchmark::State& s) { FormatAll(s, "General", Values()); }
void BM_FixedThousands(benchmark::State& s) { FormatAll(s, "#,##0.00", Values()); }
void BM_Date(benchmark::State& s) { FormatAll(s, "yyyy-mm-dd", DateValues()); }
void BM_Fraction(benchmark::State& s) { FormatAll(s, "# ?\?/??", Values()); }

BENCHMARK(BM_General)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedThousands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Date)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fraction)->Unit(benchmark::kMillisecond);

}  // namespace
