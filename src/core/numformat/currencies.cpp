#include "numformat/currencies.h"

#include <algorithm>

#include "numformat/format_settings.h"

namespace cellora {

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::vector<std::string> StartupSymbols() {
  std::vector<std::string> list;
  for (std::string_view s : {std::string_view("USD"), std::string_view("$"),
                             std::string_view(DefaultFormatSettings().CurrencyString)}) {
    if (!s.empty() && std::none_of(list.begin(), list.end(),
                                   [&](const std::string& k) { return SameIgnoringCase(k, s); })) {
      list.emplace_back(s);
    }
  }
  return list;
}

std::vector<std::string>& Symbols() {
  static std::vector<std::string> symbols = StartupSymbols();
  return symbols;
}

}  // namespace

void AddCurrencySymbol(std::string_view symbol) {
  if (symbol.empty() || IsCurrencySymbol(symbol)) return;
  Symbols().emplace_back(symbol);
}

void AddCurrencySymbols(const std::vector<std::string>& symbols, bool replace) {
  if (replace) Symbols().clear();
  for (const auto& s : symbols) AddCurrencySymbol(s);
}

bool IsCurrencySymbol(std::string_view symbol) {
  const auto& list = Symbols();
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& k) { return SameIgnoringCase(k, symbol); });
}

void GetCurrencySymbols(std::vector<std::string>& symbols) { symbols = Symbols(); }

const std::vector<std::string>& CurrencySymbols() { return Symbols(); }

void ResetCurrencySymbols() { Symbols() = StartupSymbols(); }

}  // namespace cellora
