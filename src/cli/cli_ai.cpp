/*
 * Reads the AI options of a command line and hosts the AI functions while a command calculates.
 * TakeAIOptions strips --no-defer, --jobs and --config out of the argument list and leaves the
 * other words, in order, for the command's own parser. A TCliAIHost loads the configuration when
 * it is built, from the named file or the default one, adds the Perplexity key from the
 * environment and registers the custom functions. Calculate either runs one plain calculation when
 * deferral is on, or puts a local request queue with parallel limits in front of the functions for
 * the length of the call, recalculates until they settle and reports progress and totals on the
 * error stream.
 */
#include "cli_ai.h"

#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>

#include "formula/calculation.h"
#include "model/workbook.h"

namespace cellora::cli {

// One pass over `args`: recognised options and their values are consumed, every other word is
// copied to `rest` in its original order. On the first error the function returns at once; `args`
// is then untouched, but `options` may already hold values set by earlier words.
std::string TakeAIOptions(std::vector<std::string>& args, TAIOptions& options) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--no-defer") {
      options.NoDefer = true;
    } else if (args[i] == "--jobs") {
      if (i + 1 >= args.size()) return "--jobs needs a number";
      const std::string& value = args[++i];
      // At most three digits keeps std::stoi from overflowing or throwing, and the < 1 test
      // refuses "0" and "000". For example "12" gives Jobs 12, while "1000" and "-3" are refused.
      if (value.empty() || value.size() > 3 || value.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(value) < 1)
        return "--jobs needs a number from 1 to 999";
      options.Jobs = std::stoi(value);
    } else if (args[i] == "--config") {
      if (i + 1 >= args.size()) return "--config needs a file name";
      options.ConfigFile = args[++i];
    } else {
      rest.push_back(args[i]);
    }
  }
  // `args` is replaced only after a pass with no error, so the caller sees either the stripped
  // list or the unchanged one.
  args = std::move(rest);
  return {};
}

namespace {

// An explicit --config file wins over the default name. --no-defer can only switch deferral off;
// it never switches it on.
TAIConfiguration LoadConfiguration(const TAIOptions& options) {
  TAIConfiguration config =
      ReadAIConfiguration(options.ConfigFile.empty() ? DefaultConfigurationFileName() : options.ConfigFile);
  ApplyApiKeyFromEnvironment(config.PerplexitySettings);
  if (options.NoDefer) config.DeferCalculation = false;
  return config;
}

}  // namespace

// Functions is built from Configuration's settings, so Configuration must already be initialised;
// jobs_ keeps 0 when --jobs was not given, which Calculate reads as "not given".
TCliAIHost::TCliAIHost(const TAIOptions& options)
    : Configuration(LoadConfiguration(options)),
      Functions(Configuration.PerplexitySettings, Configuration.AskLocalSettings, Configuration.DeferCalculation,
                this),
      jobs_(options.Jobs) {
  Functions.RegisterCustomFunctions();
}

// With deferral on, one calculation runs with no queue, no progress and no summary line.
void TCliAIHost::Calculate(TsWorkbook& book, FILE* err) {
  if (Configuration.DeferCalculation) {
    CalcFormulas(book);
    return;
  }
  TAIRequestQueue queue;
  // The configuration's per-service limits are used only when --jobs was not given and the
  // configuration sets some; in every other case one number caps each service and the total.
  if (jobs_ == 0 && Configuration.HasParallelLimits) {
    queue.SetParallelLimits(Configuration.RequestSettings);
  } else {
    // For example --jobs 4 lets each of the three services run up to 4 requests, with at most 4 in
    // flight overall; no --jobs and no configured limits gives 1.
    const int jobs = std::max(jobs_, 1);
    for (TAIService service : {aisPerplexity, aisAskLocal, aisAskRemote}) queue.SetParallelLimit(service, jobs);
    queue.SetTotalLimit(jobs);
  }
  queue.SetTransport(Functions.Transport);
  Functions.SetRequestQueue(&queue);
  Functions.BeginRun();
  // The count is taken once before the run and its result dropped; each calculation below takes it
  // again, and only the last one is kept.
  Functions.TakeFromCacheCount();
  // Progress is drawn only when `err` is a terminal: "\r" rewrites the same line, and the trailing
  // spaces cover the end of a longer earlier line.
  const bool terminal = ::isatty(::fileno(err)) != 0;
  size_t fromCache = 0;
  bool shown = false;
  auto calculate = [&] {
    CalcFormulas(book);
    fromCache = Functions.TakeFromCacheCount();  // the last calculation tells the cells' final state
  };
  auto progress = [&] {
    if (!terminal) return;
    const TAIQueueProgress p = queue.Progress();
    fmt::print(err, "\rAI: {} of {} answered, {} running, {} failed   ", p.Answered, p.Total(), p.Running, p.Failed);
    std::fflush(err);
    shown = true;
  };
  // The queue is a local object, so the functions' pointer to it is cleared before rethrowing;
  // otherwise they would keep a pointer to a destroyed queue.
  try {
    Functions.CalculateUntilSettled(calculate, progress);
  } catch (...) {
    Functions.SetRequestQueue(nullptr);
    throw;
  }
  Functions.SetRequestQueue(nullptr);
  const TAIQueueProgress p = queue.Progress();
  if (shown) fmt::print(err, "\n");
  // Answers counted as received are subtracted from the cache count, clamped at 0: for example 10
  // from the last calculation and 3 answered gives "7 from cache".
  fmt::print(err, "AI: {} answered, {} failed, {} from cache\n", p.Answered, p.Failed,
             fromCache >= p.Answered ? fromCache - p.Answered : 0);
}

// Returns null until SetWorkbook has been called, and falls back to the first worksheet when the
// book has no active one.
TsWorksheet* TCliAIHost::ActiveWorksheet() {
  if (book_ == nullptr) return nullptr;
  return book_->ActiveWorksheet() ? book_->ActiveWorksheet() : book_->GetFirstWorksheet();
}

}  // namespace cellora::cli
