// User-visible message texts of the core, in one place. "%s" and "%d" are filled in order.
#pragma once

namespace cellora::msg {

inline constexpr const char* kNoValidNumberOrUnits = "No valid number or units (%s)";
inline constexpr const char* kUnknownLengthUnits = "Unknown length units";

}  // namespace cellora::msg
