// User-visible message texts of the core, in one place. "%s" and "%d" are filled in order.
#pragma once

namespace cellora::msg {

// The %s receives the text that failed to read as a number with units, and the message shows it in
// parentheses, e.g. "No valid number or units (12 qx)".
inline constexpr const char* kNoValidNumberOrUnits = "No valid number or units (%s)";
inline constexpr const char* kUnknownLengthUnits = "Unknown length units";

// ZIP container
inline constexpr const char* kZipCorruptFile = "Corrupt ZIP file %s.";
inline constexpr const char* kZipMultiDisk = "A central directory split over multiple disks is unsupported.";
// Two %d: first the count of entries met, then the limit. With 70 and 50 it reads "Encountered 70
// file entries; maximum supported is 50."
inline constexpr const char* kZipTooManyEntries = "Encountered %d file entries; maximum supported is %d.";
// Same order as kZipTooManyEntries: first the offset met, then the largest one allowed.
inline constexpr const char* kZipOffsetTooLarge = "Position/offset %d is larger than maximum supported %d.";
// The %s of this message and of kZipPatchSet takes the entry name inside the archive; the message
// adds the quotes itself.
inline constexpr const char* kZipEncrypted = "Cannot unzip item \"%s\" : encryption is not supported.";
inline constexpr const char* kZipPatchSet = "Cannot unzip item \"%s\" : Patch sets are not supported.";
// Only a number here: the %d takes the method code of the entry, not a name.
inline constexpr const char* kZipUnsupportedMethod = "Unsupported compression format %d";
inline constexpr const char* kZipInvalidCrc = "Invalid CRC checksum while unzipping %s.";
// The %d takes the position of the entry in the stream, because an entry without a name has
// nothing else to show.
inline constexpr const char* kZipMissingArchiveName = "Missing archive filename in streamed entry %d.";
inline constexpr const char* kZipFileNotFound = "File \"%s\" does not exist.";
inline constexpr const char* kZipNoExamineFileName = "No archive filename for examine operation.";
inline constexpr const char* kZipNoStream = "No stream is opened.";
// Three placeholders: the entry name, then its size, then the limit, both sizes in bytes, e.g.
// "item \"a.xml\" : its size of 900 bytes exceeds the limit of 500 bytes".
inline constexpr const char* kZipMemberTooLarge = "Cannot unzip item \"%s\" : its size of %d bytes exceeds the limit of %d bytes.";
inline constexpr const char* kZipInflatesBeyondSize = "Cannot unzip item \"%s\" : the data inflates beyond its recorded size.";
// The %d takes the numeric zlib return code.
inline constexpr const char* kZipCompressError = "Compression failed (zlib error %d).";
// The %d is the entry position, as in kZipMissingArchiveName.
inline constexpr const char* kZipNameTooLong = "Archive filename of entry %d is too long.";
inline constexpr const char* kZipSourceChanged = "The data of entry \"%s\" changed while it was being zipped.";
inline constexpr const char* kZipStreamName = "(stream)";

// Streams and temporary files
inline constexpr const char* kStreamReadError = "Stream read error.";
// kStreamWriteError and kStreamSeekError each take one reason text; kStreamReadError has no
// placeholder.
inline constexpr const char* kStreamWriteError = "Stream write error: %s.";
inline constexpr const char* kStreamSeekError = "Stream seek error: %s.";
// Path first, then the reason, e.g. "Cannot open file \"a.xlsx\": permission denied."
inline constexpr const char* kFileOpenError = "Cannot open file \"%s\": %s.";
// The first %s is a folder, not a file path; the reason follows it.
inline constexpr const char* kTempFileError = "Cannot create a temporary file in \"%s\": %s.";

// XML
inline constexpr const char* kXMLParseError = "XML error in %s at offset %d: %s";
// Takes only the document name; unlike kXMLParseError it has no offset and no reason.
inline constexpr const char* kXMLDoctypeRefused = "XML error in %s: documents with a DOCTYPE declaration are refused.";

// Worksheet and workbook
inline constexpr const char* kNoFormulaEngine = "No formula engine is installed: the formula cannot be parsed.";
inline constexpr const char* kFormulaEngineLacksOperation = "The installed formula engine does not support this operation.";
// Three %s: sheet name, cell address and error text; "!" joins the first two, as in "Sheet1!B2".
inline constexpr const char* kFormulaErrorInCell = "Formula error in cell \"%s!%s\": %s";
inline constexpr const char* kIncompatibleNumberFormat = "Trying to use an incompatible number format.";
inline constexpr const char* kNoValidNumberFormatString = "No valid number format string (%s).";
inline constexpr const char* kIncompatibleDateTimeFormat = "Trying to use an incompatible date/time format (%s).";
// Carries its own bracketed method name and is fixed text with no placeholder.
inline constexpr const char* kWriteCurrencyFormatOnly = "[TsWorksheet.WriteCurrency] ANumFormat can only be nfCurrency or nfCurrencyRed";
inline constexpr const char* kDateTimeFormatOnly = "WriteDateTimeFormat can only be called with date/time formats.";
inline constexpr const char* kInvalidFontIndex = "Invalid font index";
inline constexpr const char* kInvalidCellFormatIndex = "[Worksheet.WriteCellFormat] Invalid cell format index.";
// kDuplicateWorksheet and kInvalidWorksheetName both take the sheet name and quote it themselves.
inline constexpr const char* kDuplicateWorksheet = "Duplicate worksheet \"%s\".";
inline constexpr const char* kInvalidWorksheetName = "\"%s\" is not a valid worksheet name.";
inline constexpr const char* kSheetNotInWorkbook = "[TsWorkbook.SelectSheet] Worksheet does not belong to the workbook";
inline constexpr const char* kUnitNotSupported = "Unit not supported.";
inline constexpr const char* kNoFormatItems = "[TsWorkbook.GetPointerToCellFormat]: No format items.";
inline constexpr const char* kReadCellDataRequired = "[TsWorkbook.PrepareBeforeReading] Event handler \"OnReadCellData\" required for virtual mode.";
inline constexpr const char* kWriteCellDataRequired = "[TsWorkbook.PrepareBeforeWriting] At least one sheet must have an event handler \"OnWriteCellData\" for virtual mode.";
// The %s takes a noun that completes "the last used ... would move", such as "row" or "column".
inline constexpr const char* kRowColIndexOverflow = "Cannot insert: the last used %s would move past the largest index.";

// Editing
inline constexpr const char* kEditNoSuchSheet = "The worksheet this change belongs to no longer exists.";
// Cell address first, then sheet name. This is the reverse of the order in kFormulaErrorInCell.
inline constexpr const char* kCellProtected = "Cell %s of the protected worksheet \"%s\" is locked. Unprotect the worksheet to change it.";
// The second %s finishes the sentence "Unprotect it to ...": with "Data" and "insert rows" it
// reads "The worksheet \"Data\" is protected. Unprotect it to insert rows."
inline constexpr const char* kSheetProtected = "The worksheet \"%s\" is protected. Unprotect it to %s.";
inline constexpr const char* kLastWorksheet = "A workbook must keep at least one worksheet.";
inline constexpr const char* kWrongSheetPassword = "The password is not correct.";
inline constexpr const char* kPastePastSheetEnd = "The cells do not fit: they would reach past the last row or column of the sheet.";
inline constexpr const char* kSortMergedCells = "The cell range cannot be sorted because it contains merged cells.";

// Search and replace
inline constexpr const char* kConfirmHandlerNeeded = "[TsSearchEngine.ExecReplace] OnConfirmReplacement handler needed.";
// The reason text comes first, then a %d offset into the pattern.
inline constexpr const char* kInvalidRegex = "Invalid regular expression: %s (at offset %d).";
inline constexpr const char* kInvalidReplacement = "Invalid replacement text: %s.";

// HTTP client
inline constexpr const char* kHttpSetupFailed = "Could not set up the HTTP %s.";
// The %d is the wait in milliseconds.
inline constexpr const char* kHttpReadTimeout = "Read timed out after %d milliseconds without data";
// The %d is the limit in bytes that the reply passed.
inline constexpr const char* kHttpReplyTooLarge = "The reply is larger than %d bytes";

// AI clients; the cell shows "#APIERR: " followed by one of these.
inline constexpr const char* kAIContentNotFound = "Response content not found";
inline constexpr const char* kAIApiError = "API Error: %s";
inline constexpr const char* kAINetworkError = "Network Error: %s";
// Takes the numeric status code, while kAIHttpRateLimit spells out 429 itself and has no
// placeholder.
inline constexpr const char* kAIHttpStatus = "API Error: HTTP %d";
inline constexpr const char* kAIHttpRateLimit = "API Error: HTTP 429 (rate limit)";
// Like kAIContentNotText and kAIResultNotText, it has no "API Error:" start of its own. Filled
// into kAIApiError it would read "API Error: redirect to ... not followed".
inline constexpr const char* kAIRedirectNotFollowed = "redirect to \"%s\" not followed";
// The wording mirrors IsSafeUrlForApiKey: HTTPS to any host, plain HTTP only to a loopback
// address. The %s shows the refused URL.
inline constexpr const char* kAIKeyNeedsHttps =
    "API Error: The API key is sent only over HTTPS, or over HTTP to this computer; refused URL \"%s\"";
inline constexpr const char* kAIContentNotText = "the answer content is not text";
inline constexpr const char* kAIResultNotText = "the value of \"result\" is not text";
inline constexpr const char* kAILocalResultMissing = "Parsed JSON does not contain \"result\": %s";
// Two %s: first the parse error, then the raw JSON text where it was met.
inline constexpr const char* kAILocalJsonError = "Error parsing final JSON: %s | Raw JSON: %s";
inline constexpr const char* kAIRemoteResultMissing = "Missing \"result\" field: %s";
inline constexpr const char* kAIRemoteJsonError = "Invalid JSON: %s";
// Names the environment variable CELLORA_REMOTE_AI_HOST as the setting to fill in.
inline constexpr const char* kAINoRemoteHost = "No remote AI host is configured (set CELLORA_REMOTE_AI_HOST)";
inline constexpr const char* kAIUnknownFailure = "unknown failure";
// The prefix ends with a space, so a following message reads e.g. "#APIERR: Response content not
// found".
inline constexpr const char* kAIErrorPrefix = "#APIERR: ";
inline constexpr const char* kAIDeferred = "Deferred";
inline constexpr const char* kAIFunctionsUnavailable = "The AI functions have no host in this program";

// Formula scanner, parser, registry and calculation
inline constexpr const char* kUnterminatedString = "Unterminated string";
// Takes only a %d position; kUnterminatedString has no placeholder at all.
inline constexpr const char* kUnterminatedQuotedName = "Unterminated quoted name at position %d";
inline constexpr const char* kUnexpectedCharInNumber = "Unexpected character in number : %s";
inline constexpr const char* kInvalidNumericalValue = "Invalid numerical value : %s";
// Position first, then the character: "Unknown character at pos 4: \"$\"".
inline constexpr const char* kUnknownCharacter = "Unknown character at pos %d: \"%s\"";
inline constexpr const char* kIllegalOdsRange = "Illegal structure of an OpenDocument cell range.";
// As in the Expected... messages below, the %d position comes first and the %s names what was
// found instead.
inline constexpr const char* kExpectedRightSquareBracket = "Expected right square bracket at positon %d, but got %s";
inline constexpr const char* kUseR1C1Expression = "Please use R1C1Expression";
inline constexpr const char* kCannotEvaluate = "Cannot evaluate: error in expression";
inline constexpr const char* kConvertR1C1 = "ConvertFormulaDialect cannot be used for Excel R1C1 syntax.";
inline constexpr const char* kBadlyTerminated = "Badly terminated expression. Found token at position %d : %s";
inline constexpr const char* kUnexpectedEnd = "Unexpected end of expression";
inline constexpr const char* kExpectedRightBracket = "Expected right bracket at position %d, but got %s";
inline constexpr const char* kExpectedLeftBracket = "Expected left bracket at position %d, but got %s";
inline constexpr const char* kExpectedComma = "Expected comma (,) at position %d, but got %s";
inline constexpr const char* kInvalidFloat = "%s is not a valid floating-point value";
inline constexpr const char* kUnknownErrorType = "Unknown error type.";
inline constexpr const char* kUnknownIdentifier = "Unknown identifier: %s";
inline constexpr const char* kUnknownToken = "Unknown token at pos %d : %s";
inline constexpr const char* kInvalidRangeParams = "Invalid parameters in cell range";
inline constexpr const char* kNoOperand = "No operand for unary operation %s";
// Two %s: first the type of the operand, then the expression.
inline constexpr const char* kCannotPercent = "Cannot perform percent operation on expression of type %s: %s";
inline constexpr const char* kInvalidArgCount = "Invalid argument count for function %s";
// Two %d: first the level limit, then the position where it was passed.
inline constexpr const char* kNestingTooDeep = "Formula nesting exceeds %d levels at position %d";
// A lower-case phrase with no placeholder. It fits the "but got %s" slot of the Expected...
// messages, giving "Expected right bracket at position 7, but got end of formula".
inline constexpr const char* kEndOfFormula = "end of formula";
inline constexpr const char* kInvalidResultType = "\"%s\" is not a valid return type indicator";
inline constexpr const char* kDuplicateIdentifier = "An identifier with name \"%s\" already exists.";
inline constexpr const char* kExpectedRightBrace = "Expected right brace at position %d, but got %s";
// kArrayRowsDiffer takes only a %d position; kArrayValueExpected also names the token found.
inline constexpr const char* kArrayRowsDiffer = "The rows of an array constant have different numbers of values at position %d";
inline constexpr const char* kArrayValueExpected = "Expected a constant value in an array at position %d, but got %s";
// kCircularReference and kCalcOutOfMemory take the address of the cell being calculated.
inline constexpr const char* kCircularReference = "Circular reference found when calculating worksheet formula in cell %s";
inline constexpr const char* kCalcOutOfMemory = "Not enough memory to calculate the formula in cell %s";
inline constexpr const char* kNoFormulaSpecified = "CalcFormula: no formula specified.";
inline constexpr const char* kCalcFailedWhileReading = "Calculation failed after reading: %s";

// Number formats
inline constexpr const char* kBuildNumberFormatDateTime =
    "BuildNumberFormatString: Use BuildDateTimeFormatSstring to create a format string for date/time values.";

// Format registry, reading and writing files
inline constexpr const char* kFormatAlreadyRegistered = "[RegisterSpreadFormat] Spreadsheet format is already registered.";
inline constexpr const char* kFormatExtensionsNeeded = "[RegisterSpreadFormat] File extensions needed for registering a file format.";
inline constexpr const char* kFormatNameMissing = "[RegisterSpreadFormat] File format name is not specified.";
inline constexpr const char* kFileNotFound = "File \"%s\" not found.";
// kFileNotFound, kReaderNotFound and kNotValidSpreadsheetFile take the file name and quote it
// themselves.
inline constexpr const char* kReaderNotFound = "Reader not found for file \"%s\"";
inline constexpr const char* kNotValidSpreadsheetFile = "\"%s\" is not a valid spreadsheet file";
inline constexpr const char* kUnsupportedReadFormat = "Tried to read a spreadsheet using an unsupported format";
inline constexpr const char* kUnsupportedWriteFormat = "Tried to write a spreadsheet using an unsupported format";
inline constexpr const char* kUserFormatRead = "[TsWorkbook.ReadFromFile] Don't call this method for user-provided file formats.";
inline constexpr const char* kUserFormatWrite = "[TsWorkbook.WriteToFile] Don't call this method for user-provided file formats.";
// The %s is the extension as given, without quotes.
inline constexpr const char* kInvalidSaveExtension = "Attempting to save a spreadsheet by extension, but the extension %s is not valid.";
inline constexpr const char* kFileAlreadyExists = "File \"%s\" already exists.";
// Like kTooManyCols, the count comes first, then the limit. With 500 and 300 it reads "contains
// 500 rows, but the selected file format does not support more than 300 rows."
inline constexpr const char* kTooManyRows = "This workbook contains %d rows, but the selected file format does not support more than %d rows.";
inline constexpr const char* kTooManyCols = "This workbook contains %d columns, but the selected file format does not support more than %d columns.";
// Sheet name first, then the %d maximum length in characters.
inline constexpr const char* kSheetNameTooLong = "File cannot be written because the name of worksheet \"%s\" is too long (max %d characters).";
inline constexpr const char* kFileEncrypted = "This workbook is password-protected; Cellora cannot open encrypted files yet.";
inline constexpr const char* kFileDamaged = "The file is damaged: %s";
inline constexpr const char* kOutOfMemoryReading = "There is not enough memory to read \"%s\".";
inline constexpr const char* kPasswordRequired = "Password required to open this workbook.";
inline constexpr const char* kFormatNotSupportedYet = "The file format \"%s\" is not supported yet.";
// The %s is the refused format string itself.
inline constexpr const char* kCsvNumberFormatRefused = "The number format \"%s\" for CSV output is not a single floating-point conversion; numbers were written as displayed.";

// Sheet protection passwords, XLSX and OpenDocument
inline constexpr const char* kProtectionHashUnreadable = "The password hash of worksheet \"%s\" cannot be read (%s): the sheet stays protected without a password.";
// Sheet name first, then a format name that reads right in "in %s files".
inline constexpr const char* kProtectionHashNotWritable = "The password of worksheet \"%s\" cannot be stored in %s files: the sheet is saved protected without a password.";

// XLSX reader and writer
inline constexpr const char* kDefectiveStructure = "Defective internal structure of %s file.";
inline constexpr const char* kUnknownDataType = "Unknown data type.";
// Cell address first, then the text that failed to convert.
inline constexpr const char* kCellNumberConversion = "Error reading cell %s: Failure to convert \"%s\" to number.";
inline constexpr const char* kCellSstIndex = "Error readind cell %s: Failure to extract SST index from value \"%s\"";
inline constexpr const char* kUnsupportedPatternNode = "ReadFills: Unsupported pattern node ";
inline constexpr const char* kInvalidLocalSheetId = "Invalid localSheetID in \"definedName\" node";
inline constexpr const char* kNoLocalSheetId = "No localSheetID found for defined name \"%s\"";
inline constexpr const char* kInvalidDefinedNameRange = "invalid cell range reference in \"definedName\" node";
// Limit first, then the cell address. This is the reverse of kCellNumberConversion.
inline constexpr const char* kTextTruncated = "Text value exceeds the %d character limit in cell %s and has been truncated.";
inline constexpr const char* kInvalidCharsInCell = "Invalid character(s) in cell %s.";
// The %s names the kind of content and follows "contains", so a plural or mass noun reads best.
inline constexpr const char* kXlsxNotKept = "This file contains %s, which this program does not keep: saving over the file loses them.";
// Three %s: the kind of value, the value itself, and where it was found.
inline constexpr const char* kXlsxInvalidValue = "Invalid %s \"%s\" in %s; the default is used instead.";
inline constexpr const char* kXlsxMissingPart = "The part \"%s\" is missing from the package: what refers to it is not kept.";
inline constexpr const char* kKeptSheetCellsLost = "Worksheet \"%s\" is a chart sheet in the file: the cells typed into it are not saved.";
inline constexpr const char* kKeptContentLeftOut = "Some %s could not follow the edits of rows, columns or worksheets and were left out of the file.";
// The first %s names the content, the second the target format.
inline constexpr const char* kKeptContentNotStorable = "This workbook has %s that cannot be stored as %s: saving in this format leaves them out.";
inline constexpr const char* kKeptMacrosNeedXlsm = "The macros of this workbook are stored only in .xlsm files: they were left out of this .xlsx file.";
inline constexpr const char* kXlsxMissingSheetPart = "The part \"%s\" of worksheet \"%s\" is missing: the worksheet stays empty.";
// Value first, then cell, then sheet.
inline constexpr const char* kXlsxUnknownErrorValue = "Unknown error value \"%s\" in cell %s of worksheet \"%s\" read as an unsupported formula error.";
// Cell first, then sheet, then the text as found.
inline constexpr const char* kXlsxDateCell = "Cell %s of worksheet \"%s\" holds a date as text (\"%s\").";
// kXlsxCellOutsideLimits and kXlsxNumberNotFinite take cell then sheet, with no third value.
inline constexpr const char* kXlsxCellOutsideLimits = "Cell %s of worksheet \"%s\" lies outside the supported rows and columns and was skipped.";
inline constexpr const char* kXlsxNumberNotFinite = "Cell %s of worksheet \"%s\" holds a number that cannot be saved; #NUM! was written instead.";

// OpenDocument reader and writer
inline constexpr const char* kOdsInvalidCommentChars = "Invalid character(s) in cell comment \"%s\".";
inline constexpr const char* kOdsInvalidCellChars = "Invalid character(s) in cell %s.";
inline constexpr const char* kOdsHyperlinkTextOnly = "Cell %s: OpenDocument supports hyperlinks for text cells only.";
inline constexpr const char* kOdsBodyMissing = "[TsSpreadOpenDocReader.ReadFromStream] Node \"office:body\" not found.";
inline constexpr const char* kOdsSpreadsheetMissing = "[TsSpreadOpenDocReader.ReadFromStream] Node \"office:spreadsheet\" not found.";
inline constexpr const char* kOdsNullDate = "Spreadsheet file corrupt: cannot handle null-date format %s";
// Member name first, then a reason.
inline constexpr const char* kOdsMemberNotKept = "The member \"%s\" of the OpenDocument package could not be kept (%s): saving over the file loses it.";
inline constexpr const char* kOdsMemberMissing = "The OpenDocument package has no member \"%s\".";
// The cell count arrives through %s rather than %d, so it is passed already formatted as text.
inline constexpr const char* kOdsCellLimit =
    "Sheet \"%s\" was read only in part: only the first %s cells that the file repeats were read.";
// Sheet name first, then cell address. This is the reverse of the cell-then-sheet order of the
// XLSX messages above.
inline constexpr const char* kOdsSubTableSkipped = "Sheet \"%s\", cell %s: the table inside the cell was skipped.";

}  // namespace cellora::msg
