/*
 * Keeps one process-wide list of currency symbols, created on first use from "USD", "$" and the
 * default settings' currency string. Every lookup and insertion compares symbols ignoring ASCII
 * letter case, so the list never holds two spellings of one symbol. ResetCurrencySymbols restores
 * the start-up list, and a reference from CurrencySymbols goes stale once the list changes.
 */
#include "numformat/currencies.h"

#include <algorithm>

#include "base/ascii.h"
#include "numformat/format_settings.h"

namespace cellora {

namespace {

// Skips empty strings and repeats, so the list has two entries when the default currency string is
// empty or equal to "$" or "USD" ignoring case.
std::vector<std::string> StartupSymbols() {
  std::vector<std::string> list;
  for (std::string_view s : {std::string_view("USD"), std::string_view("$"),
                             std::string_view(DefaultFormatSettings().CurrencyString)}) {
    if (!s.empty() && std::none_of(list.begin(), list.end(),
                                   [&](const std::string& k) { return AsciiEqualNoCase(k, s); })) {
      list.emplace_back(s);
    }
  }
  return list;
}

std::vector<std::string>& Symbols() {
  // A function-local static, so the default settings are read on the first call rather than at
  // program load.
  static std::vector<std::string> symbols = StartupSymbols();
  return symbols;
}

}  // namespace

void AddCurrencySymbol(std::string_view symbol) {
  if (symbol.empty() || IsCurrencySymbol(symbol)) return;
  Symbols().emplace_back(symbol);
}

void AddCurrencySymbols(const std::vector<std::string>& symbols, bool replace) {
  // With replace, each symbol is then added in order, and a repeat within `symbols` keeps only its
  // first spelling.
  if (replace) Symbols().clear();
  for (const auto& s : symbols) AddCurrencySymbol(s);
}

bool IsCurrencySymbol(std::string_view symbol) {
  const auto& list = Symbols();
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& k) { return AsciiEqualNoCase(k, symbol); });
}

void GetCurrencySymbols(std::vector<std::string>& symbols) { symbols = Symbols(); }

const std::vector<std::string>& CurrencySymbols() { return Symbols(); }

void ResetCurrencySymbols() { Symbols() = StartupSymbols(); }

}  // namespace cellora
