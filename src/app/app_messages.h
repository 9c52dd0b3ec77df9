// User-visible texts of the desktop program. "%s" and "%d" are filled in the order given.
#pragma once

namespace cellora::app::msg {

inline constexpr const char* kApplicationTitle = "Quorvant Cellora";

// Recalculation
inline constexpr const char* kRecalcCompleted = "(Re)calculation completed in %s.";
inline constexpr const char* kRecalcFailed = "(Re)calculation failed after %s.";
inline constexpr const char* kRangeRecalcCompleted = "Range recalculation completed in %s.";
inline constexpr const char* kRangeRecalcFailed = "Range recalculation failed after %s.";
inline constexpr const char* kWorksheetNotAssigned = "Error: Worksheet is not assigned.";
inline constexpr const char* kNoParsedFormula = "Error: No parsed formula found for cell (%d, %d).";
inline constexpr const char* kErrorRecalculatingRange = "Error recalculating range: ";
inline constexpr const char* kElapsedHours = "%d hours, %d minutes, %d seconds";
inline constexpr const char* kElapsedMinutes = "%d minutes, %d seconds";
inline constexpr const char* kElapsedSeconds = "%d seconds";

// AI settings dialogs
inline constexpr const char* kApiUrlEmpty = "API URL cannot be empty.";

// Hyperlinks of cells
inline constexpr const char* kHyperlinkClicked = "Hyperlink %s clicked";

// Credential store
inline constexpr const char* kKeyNotStored =
    "The API key could not be kept in the credential store: %s";

}  // namespace cellora::app::msg
