#include "cli_ai.h"

#include "model/workbook.h"

namespace cellora::cli {

std::string TakeAIOptions(std::vector<std::string>& args, TAIOptions& options) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--no-defer") {
      options.NoDefer = true;
    } else if (args[i] == "--config") {
      if (i + 1 >= args.size()) return "--config needs a file name";
      options.ConfigFile = args[++i];
    } else {
      rest.push_back(args[i]);
    }
  }
  args = std::move(rest);
  return {};
}

namespace {

TAIConfiguration LoadConfiguration(const TAIOptions& options) {
  TAIConfiguration config =
      ReadAIConfiguration(options.ConfigFile.empty() ? DefaultConfigurationFileName() : options.ConfigFile);
  ApplyApiKeyFromEnvironment(config.PerplexitySettings);
  if (options.NoDefer) config.DeferCalculation = false;
  return config;
}

}  // namespace

TCliAIHost::TCliAIHost(const TAIOptions& options)
    : Configuration(LoadConfiguration(options)),
      Functions(Configuration.PerplexitySettings, Configuration.AskLocalSettings, Configuration.DeferCalculation,
                this) {
  Functions.RegisterCustomFunctions();
}

TsWorksheet* TCliAIHost::ActiveWorksheet() {
  if (book_ == nullptr) return nullptr;
  return book_->ActiveWorksheet() ? book_->ActiveWorksheet() : book_->GetFirstWorksheet();
}

}  // namespace cellora::cli
