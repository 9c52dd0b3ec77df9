// User-visible texts of the desktop program. "%s" and "%d" are filled in the order given.
#pragma once

namespace cellora::app::msg {

// Caption of the program's message boxes; AskAIRecalcChoice uses it for the recalculation
// question.
inline constexpr const char* kApplicationTitle = "Quorvant Cellora";

// Recalculation
inline constexpr const char* kRecalcCompleted = "(Re)calculation completed in %s.";
// The failed forms take the elapsed time as their single %s, the same as the completed forms, so
// one elapsed text can fill either.
inline constexpr const char* kRecalcFailed = "(Re)calculation failed after %s.";
inline constexpr const char* kRangeRecalcCompleted = "Range recalculation completed in %s.";
inline constexpr const char* kRangeRecalcFailed = "Range recalculation failed after %s.";
inline constexpr const char* kWorksheetNotAssigned = "Error: Worksheet is not assigned.";
// The two %d are filled in order: the row first, then the column.
inline constexpr const char* kNoParsedFormula = "Error: No parsed formula found for cell (%d, %d).";
inline constexpr const char* kErrorRecalculatingRange = "Error recalculating range: ";
// Shown when no AI cell needs asking again, because each held answer was asked with its cell's
// current inputs.
inline constexpr const char* kNoStaleAICells = "No AI cell is stale: every answer was asked with the inputs its cell has now.";
inline constexpr const char* kAIStaleHint = "The inputs of this AI cell changed since its answer was asked.";
// Each field is a %d, filled from the largest unit down; the shorter forms drop the leading units
// and do not print them as zero.
inline constexpr const char* kElapsedHours = "%d hours, %d minutes, %d seconds";
inline constexpr const char* kElapsedMinutes = "%d minutes, %d seconds";
inline constexpr const char* kElapsedSeconds = "%d seconds";

// AI settings dialogs
inline constexpr const char* kApiUrlEmpty = "API URL cannot be empty.";

// Hyperlinks of cells
inline constexpr const char* kHyperlinkClicked = "Hyperlink %s clicked";
// The path or program stands alone between blank lines, so that it is seen apart from the
// question.
inline constexpr const char* kConfirmOpenFileLink =
    "This hyperlink opens a file or program on this computer:\n\n%s\n\nOpen it?";

// File commands
inline constexpr const char* kCaptionNoFile = "cellora";
// Two %s, filled in the order given, inside the caption of the window.
inline constexpr const char* kCaptionWithFile = "cellora - \"%s\" [%s]";
inline constexpr const char* kExportedTo = "Document exported successfully to: ";
inline constexpr const char* kSaveChangesQuestion = "The workbook has unsaved changes. Save them?";
inline constexpr const char* kOverwriteQuestion = "The file \"%s\" already exists. Replace it?";
// The first %s is the file name; the second is the list of lost content, set between blank lines.
inline constexpr const char* kContentLostQuestion =
    "Saving over \"%s\" loses content that this program does not keep:\n\n%s\n\nSave anyway?";
// The %s carries the whole explanation, and only the question is appended to it.
inline constexpr const char* kKeptContentLostQuestion = "%s\n\nSave anyway?";
// The trailing %s takes the error's detail after the sentence. The same holds for the export and
// open failures.
inline constexpr const char* kSaveFailed = "The workbook could not be saved to \"%s\"; the file is unchanged. %s";
inline constexpr const char* kExportFailed = "The workbook could not be exported to \"%s\". %s";
inline constexpr const char* kReadWithWarnings = "The file \"%s\" was read with warnings:\n\n%s";
// The count is a %s, not a %d, so the caller fills it as text.
inline constexpr const char* kMoreWarnings = "... and %s more";
inline constexpr const char* kOpenFailed = "The file \"%s\" could not be opened. %s";
inline constexpr const char* kDeleteWorksheetQuestion =
    "Delete the worksheet \"%s\"? Formulas that refer to it will show #REF!.";
inline constexpr const char* kClipboardNoText = "Clipboard does not contain text data.";
// The %s is filled with one formula per line; ReportPastedAsText puts "=" before each.
inline constexpr const char* kPastedAsText =
    "These formulas could not be read in this workbook and were pasted as text:\n%s";
// Both this text and the next quote the value or path given in their %s.
inline constexpr const char* kNotAnInteger = "\"%s\" is not a valid integer value";
inline constexpr const char* kFailedToCreateDirectory = "Failed to create directory \"%s\"";
inline constexpr const char* kRecentFilesNotSaved = "The list of recent files could not be written to \"%s\".";

// Credential store
inline constexpr const char* kKeyNotStored =
    "The API key could not be kept in the credential store: %s";
// Follows kKeyNotStored when the key could not be stored: it says the key lives only in memory.
inline constexpr const char* kKeyKeptForSession =
    "The key is kept for this session only; it is not written to disk.";

}  // namespace cellora::app::msg
