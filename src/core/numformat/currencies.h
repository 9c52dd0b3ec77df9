// The process-wide list of known currency symbols. A quoted text in a format string that is one
// of them makes the section a currency section, and typed values carrying one are currency values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cellora {

// Adds the symbol unless it is already known (compared without regard to ASCII letter case).
void AddCurrencySymbol(std::string_view symbol);
void AddCurrencySymbols(const std::vector<std::string>& symbols, bool replace);
bool IsCurrencySymbol(std::string_view symbol);
// Clears the list and fills it with the known symbols in their order.
void GetCurrencySymbols(std::vector<std::string>& symbols);
// The known symbols in their order, without a copy (valid until the list changes).
const std::vector<std::string>& CurrencySymbols();
// Back to the start-up state: "USD", "$" and the default settings' currency string.
void ResetCurrencySymbols();

}  // namespace cellora
