// The AI functions in cellora-cli: settings from the configuration file (or the one named by
// --config), the Perplexity key from the environment, and deferral unless --no-defer.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "ai/ai_configuration.h"
#include "ai/ai_functions.h"

namespace cellora {
class TsWorkbook;
}

namespace cellora::cli {

struct TAIOptions {
  bool NoDefer = false;
  // Requests sent at the same time by a calculation; 0 (not given): the per-service limits of
  // the configuration's "AIRequests" section when it sets any, else 1.
  int Jobs = 0;
  std::string ConfigFile;  // empty: the per-user configuration file
};

// Takes --no-defer, --jobs N and --config INI out of `args`. Returns an error text, empty on success.
std::string TakeAIOptions(std::vector<std::string>& args, TAIOptions& options);

// The command's host of the AI functions; registers them while it exists.
class TCliAIHost : public TAIFunctionsHost {
 public:
  explicit TCliAIHost(const TAIOptions& options);
  void SetWorkbook(TsWorkbook* book) { book_ = book; }

  TsWorksheet* ActiveWorksheet() override;
  // The command line has no selection.
  bool CurrentCell(uint32_t&, uint32_t&) override { return false; }

  // Calculates the book; without deferral the AI requests go through a queue that sends
  // `Jobs` at a time (or as the configuration's limits say), with progress on `err` when it is a terminal and a summary line at
  // the end.
  void Calculate(TsWorkbook& book, FILE* err);

  TAIConfiguration Configuration;
  TAIFunctions Functions;  // declared after Configuration, whose settings it reads

 private:
  TsWorkbook* book_ = nullptr;
  int jobs_ = 1;
};

}  // namespace cellora::cli
