// Case-insensitive comparison of UTF-8 texts (full Unicode case folding), used wherever names
// must be unique regardless of letter case: sheet names and defined names.
#pragma once

#include <string>
#include <string_view>

namespace cellora {

// The case-folded form of a UTF-8 text; two texts that differ only in letter case fold equal.
std::string FoldCase(std::string_view text);

// True when both texts are equal after case folding.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

}  // namespace cellora
