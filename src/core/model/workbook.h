// The document: an ordered list of worksheets and everything they share — cell formats, fonts,
// number formats, the locale record, the size unit, options, the error log and the notification
// and calculation counters.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/set.h"
#include "base/types.h"
#include "model/cell_format_list.h"
#include "model/cells.h"
#include "model/change_sink.h"
#include "model/defined_names.h"
#include "model/font_list.h"
#include "model/kept_content.h"
#include "model/metadata.h"
#include "numformat/format_settings.h"
#include "numformat/number_format_parser.h"

namespace cellora {

class TsWorksheet;

enum TsWorkbookOption : uint8_t {
  boVirtualMode,
  boBufStream,
  boFileStream,
  boAutoCalc,
  boCalcBeforeSaving,
  boReadFormulas,
  boWriteZoomFactor,
  boAbortReadOnFormulaError,
  boIgnoreFormulas
};
using TsWorkbookOptions = TSet<TsWorkbookOption>;

enum TsWorkbookProtection : uint8_t { bpLockRevision, bpLockStructure, bpLockWindows };
using TsWorkbookProtections = TSet<TsWorkbookProtection>;

enum TsSizeUnits : uint8_t { suChars, suLines, suMillimeters, suCentimeters, suPoints, suInches };

// Whether a file or stream is being read or written (set by the file entry points).
enum TsReadWriteFlag : uint8_t { rwfNormal, rwfRead, rwfWrite };

// Password hash guarding a protected sheet or workbook.
struct TsCryptoInfo {
  std::string PasswordHash;
  int32_t Algorithm = 0;
  std::string SaltValue;
  int32_t SpinCount = 0;
};

// How a workbook calculates, as its file says.
struct TsCalcSettings {
  // The 1904 date system: formulas see date serials counted from 1904-01-01. Date cells keep
  // the model's serials (days since 1899-12-30); the formula engine converts.
  bool Date1904 = false;
  // Circular references are calculated by iteration: at most IterateCount rounds, stopping when
  // no value changes by more than IterateDelta.
  bool Iterate = false;
  int32_t IterateCount = 100;
  double IterateDelta = 0.001;
  bool operator==(const TsCalcSettings&) const = default;
};

// Calculation state that belongs to one workbook (the formula library's dependency index and the
// caches of a calculation pass). The model only keeps it alive; the formula library derives it.
class TsWorkbookCalcState {
 public:
  virtual ~TsWorkbookCalcState() = default;
};

// Fonts of the built-in set, in list order.
inline constexpr int32_t DEFAULT_FONTINDEX = 0;
inline constexpr int32_t HYPERLINK_FONTINDEX = 1;
inline constexpr int32_t BOLD_FONTINDEX = 2;
inline constexpr int32_t ITALIC_FONTINDEX = 3;

// The parts of a workbook that lower layers need without knowing the full class.
class TsBasicWorkbook {
 public:
  virtual ~TsBasicWorkbook() = default;

  std::vector<std::string> Log;  // the error log
  std::string FileName;
  int32_t FileFormatID = -1;
  TsWorkbookOptions Options;
  TsWorkbookProtections Protection;
  TsSizeUnits Units = suMillimeters;
  TFormatSettings FormatSettings = DefaultFormatSettings();

  void AddErrorMsg(std::string_view message) { Log.emplace_back(message); }
  // All lines of the log, separated by line breaks.
  std::string ErrorMsg() const;
};

class TsWorkbook : public TsBasicWorkbook {
 public:
  TsWorkbook();
  ~TsWorkbook() override;
  TsWorkbook(const TsWorkbook&) = delete;
  TsWorkbook& operator=(const TsWorkbook&) = delete;

  // --- Worksheets -------------------------------------------------------------------------
  TsWorksheet* AddWorksheet(std::string_view name, bool replaceDuplicateName = false);
  TsWorksheet* GetWorksheetByIndex(int32_t index) const;
  TsWorksheet* GetFirstWorksheet() const { return GetWorksheetByIndex(0); }
  int32_t GetWorksheetCount() const { return static_cast<int32_t>(worksheets_.size()); }
  // The first sheet whose name equals `name` ignoring letter case (Unicode case folding).
  TsWorksheet* GetWorksheetByName(std::string_view name) const;
  int32_t GetWorksheetIndex(const TsWorksheet* sheet) const;
  int32_t GetWorksheetIndex(std::string_view name) const;
  // Checks a new sheet name; with replaceDuplicateName a name in use gets the first free
  // number appended ("Sheet1" -> "Sheet11"), returned through `name`.
  bool ValidWorksheetName(std::string& name, bool replaceDuplicateName = false) const;
  // A name that `sheet` may take: valid, and not used by another sheet (its own name in other
  // letter case is allowed). Used when renaming.
  bool ValidNewName(const TsWorksheet& sheet, std::string_view name) const;

  TsWorksheet* ActiveWorksheet() const { return activeWorksheet_; }
  void SelectWorksheet(TsWorksheet* sheet);
  void RemoveWorksheet(TsWorksheet* sheet);
  // Takes the sheet at `index` out of the workbook as RemoveWorksheet does (references to it
  // become #REF!, a neighbour becomes active) and hands it over instead of destroying it, so
  // that an undo can put the same sheet back. nullptr when it is the only sheet.
  std::unique_ptr<TsWorksheet> DetachWorksheet(int32_t index);
  // Puts a sheet back at `index` (clamped). Formula texts are left as they are: the caller puts
  // back those that the removal changed.
  void InsertWorksheet(std::unique_ptr<TsWorksheet> sheet, int32_t index);
  // Moves the sheet at `from` to position `to`; references follow the sheets by name.
  void MoveWorksheet(int32_t from, int32_t to);
  void RemoveAllWorksheets();
  void ChangedWorksheet(TsWorksheet* sheet);

  // --- Counters (always raised and lowered in pairs) ---------------------------------------
  void DisableNotifications() { ++notificationCounter_; }
  void EnableNotifications() { --notificationCounter_; }
  bool NotificationsEnabled() const { return notificationCounter_ == 0; }
  void LockFormulas() { ++formulaLock_; }
  void UnlockFormulas() { --formulaLock_; }
  bool FormulasLocked() const { return formulaLock_ > 0; }
  void IncCalcCounter() { ++calcCounter_; }
  void DecCalcCounter() { --calcCounter_; }
  bool IsCalculating() const { return calcCounter_ > 0; }
  // True during the automatic calculation that follows reading a file: functions that would
  // send cell contents to an outside service keep the values stored in the file instead.
  bool IsCalculatingAfterRead() const { return calculatingAfterRead_; }
  void LockRebuild() { ++rebuildLock_; }
  void UnlockRebuild() { --rebuildLock_; }

  // Counts changes that move cells or sheets as a whole (rows or columns inserted or deleted,
  // sheets added, removed, moved or renamed, defined names changed): whatever caches positions of
  // cells or sheets (the calculation's dependency index) is stale once it differs.
  uint64_t StructureVersion() const { return structureVersion_; }
  void StructureChanged() { ++structureVersion_; }

  // The edit layer that collects this workbook's changes, or nullptr. While one is attached, a
  // change does not start a recalculation by itself: the edit layer recalculates once per action.
  TsChangeSink* ChangeSink() const { return changeSink_; }
  void SetChangeSink(TsChangeSink* sink) { changeSink_ = sink; }

  TsReadWriteFlag ReadWriteFlag() const { return readWriteFlag_; }
  void SetReadWriteFlag(TsReadWriteFlag flag) { readWriteFlag_ = flag; }
  bool IsReading() const { return readWriteFlag_ == rwfRead; }

  // --- Cell formats -----------------------------------------------------------------------
  int32_t AddCellFormat(const TsCellFormat& format) { return cellFormats_.Add(format); }
  void GetCellFormat(int32_t index, TsCellFormat& format) const;
  // The stored record; an index outside the list gives record 0.
  const TsCellFormat* GetPointerToCellFormat(int32_t index) const;
  int32_t GetNumCellFormats() const { return cellFormats_.Count(); }
  void RemoveAllCellFormats(bool keepDefault);
  std::string GetCellFormatAsString(int32_t index) const;
  const TsCellFormatList& CellFormats() const { return cellFormats_; }

  // --- Fonts ------------------------------------------------------------------------------
  int32_t AddFont(std::string_view name, float size, TsFontStyles style, TsColor color,
                  TsFontPosition position = fpNormal);
  int32_t AddFont(const TsFont& font) { return fonts_.Add(font); }
  int32_t FindFont(std::string_view name, float size, TsFontStyles style, TsColor color,
                   TsFontPosition position = fpNormal) const;
  int32_t FindFont(const TsFont& font) const { return fonts_.Find(font); }
  // Index of an equal font, added when there is none.
  int32_t FindOrAddFont(const TsFont& font) { return fonts_.FindOrAdd(font); }
  const TsFont* GetFont(int32_t index) const { return fonts_.Get(index); }
  const TsFont* GetDefaultFont() const { return fonts_.Get(DEFAULT_FONTINDEX); }
  int32_t GetFontCount() const { return fonts_.Count(); }
  TsFont CloneFont(int32_t index) const;
  void SetDefaultFont(std::string_view name, float size);
  void InitFonts();
  void RemoveAllFonts();
  void ReplaceBuiltinFont(int32_t index, std::string_view name, float size, TsFontStyles style,
                          TsColor color, TsFontPosition position = fpNormal);
  int32_t BuiltinFontCount() const { return builtinFontCount_; }

  // --- Number formats ---------------------------------------------------------------------
  int32_t AddNumberFormat(std::string_view formatString) {
    return numFormats_.AddFormat(formatString);
  }
  const TsNumFormatParams* GetNumberFormat(int32_t index) const { return numFormats_.Get(index); }
  // The analysed entry of a format string already in the list, else nullptr.
  const TsNumFormatParams* FindNumberFormat(std::string_view formatString) const {
    return numFormats_.Get(numFormats_.Find(formatString));
  }
  int32_t GetNumberFormatCount() const { return numFormats_.Count(); }
  void RemoveAllNumberFormats() { numFormats_.Clear(); }
  // The analysed short date, short date-time or long time format of `fs` (nfShortDate,
  // nfShortDateTime, nfLongTime), for date/time cells without a number format. Cached, so
  // painting a column of dates parses nothing.
  const TsNumFormatParams& DefaultDateTimeParams(TsNumberFormat kind,
                                                 const TFormatSettings& fs) const;

  // --- Sizes ------------------------------------------------------------------------------
  double ConvertUnits(double value, TsSizeUnits fromUnits, TsSizeUnits toUnits) const;

  // --- Files and calculation --------------------------------------------------------------
  void PrepareBeforeReading();
  // Replaces the content of this workbook (sheets, formats, fonts, number formats, defined
  // names, metadata, protection, log) by that of `source`, which is left empty. Options, the
  // locale, units and events stay this workbook's own. A read runs on a scratch workbook and
  // hands its content over this way, so that a failed read leaves the open workbook untouched.
  void TakeContentFrom(TsWorkbook& source);
  void PrepareBeforeWriting();
  void UpdateCaches();
  void GetLastRowColIndex(uint32_t& lastRow, uint32_t& lastCol) const;
  // Calculates every formula once (nothing without a formula engine or with boIgnoreFormulas).
  void CalcFormulas();
  // Calculation after a file was read: a failure is logged instead of raised, so the workbook
  // stays loaded.
  void CalcFormulasAfterReading();
  // Every formula text rebuilt from its parsed expression (references show current sheet names).
  void RebuildFormulas();

  // --- Cell ranges as text ----------------------------------------------------------------
  bool TryStrToCellRanges(std::string_view text, TsWorksheet*& sheet, TsCellRangeArray& ranges,
                          char listSeparator = '\0') const;
  bool TryStrToCellRange(std::string_view text, TsWorksheet*& sheet, TsCellRange& range,
                         char listSeparator = '\0') const;

  TsDefinedNames DefinedNames;
  TsCalcSettings CalcSettings;
  TsCryptoInfo CryptoInfo;
  TsMetaData MetaData;
  // What the file this workbook was read from holds beyond the model (see kept_content.h).
  TsKeptContent Kept;
  // Created by the formula library on first use; see TsWorkbookCalcState.
  std::unique_ptr<TsWorkbookCalcState> CalcState;

  // --- Events (nothing is called while unassigned) ----------------------------------------
  using TSheetEvent = std::function<void(TsWorkbook&, TsWorksheet&)>;
  std::function<void(TsWorkbook&)> OnOpenWorkbook;
  std::function<void(std::string& password)> OnQueryPassword;
  TSheetEvent OnChangeWorksheet;
  TSheetEvent OnRenameWorksheet;
  TSheetEvent OnAddWorksheet;
  std::function<void(TsWorkbook&, int32_t removedIndex)> OnRemoveWorksheet;
  TSheetEvent OnRemovingWorksheet;
  TSheetEvent OnSelectWorksheet;
  std::function<void(TsWorkbook&, uint32_t row, uint32_t col, const TCell*& cellData)>
      OnReadCellData;

 private:
  friend class TsWorksheet;
  void AddDefaultFormat();
  bool SheetNameInUse(std::string_view name, const TsWorksheet* except) const;
  void FixFormulasForRemovedSheet(int32_t removedIndex, bool& changed);
  std::vector<TsFormula*> FormulasReadingSheetPositions();
  void ReparseSheetReferences(const std::vector<TsFormula*>& formulas);

  std::vector<std::unique_ptr<TsWorksheet>> worksheets_;
  TsWorksheet* activeWorksheet_ = nullptr;
  TsFontList fonts_;
  int32_t builtinFontCount_ = 0;
  TsNumFormatList numFormats_{&FormatSettings};
  TsCellFormatList cellFormats_{false};
  TsReadWriteFlag readWriteFlag_ = rwfNormal;
  int32_t calcCounter_ = 0;
  int32_t formulaLock_ = 0;
  int32_t notificationCounter_ = 0;
  int32_t rebuildLock_ = 0;
  uint64_t structureVersion_ = 0;
  TsChangeSink* changeSink_ = nullptr;
  bool calculatingAfterRead_ = false;

  struct TDateTimeParamsCache {
    std::string ShortDateFormat, ShortTimeFormat, LongTimeFormat;
    char DateSeparator = '\0', TimeSeparator = '\0';
    TsNumFormatParams Params[3];  // nfShortDate, nfShortDateTime, nfLongTime
    bool Valid = false;
  };
  mutable TDateTimeParamsCache dateTimeCache_;
};

// Pairs a counter's raise and lower on every path, exceptions included.
class TsNotificationGuard {
 public:
  explicit TsNotificationGuard(TsWorkbook& book) : book_(book) { book_.DisableNotifications(); }
  ~TsNotificationGuard() { book_.EnableNotifications(); }
  TsNotificationGuard(const TsNotificationGuard&) = delete;
  TsNotificationGuard& operator=(const TsNotificationGuard&) = delete;

 private:
  TsWorkbook& book_;
};

class TsFormulaLockGuard {
 public:
  explicit TsFormulaLockGuard(TsWorkbook& book) : book_(book) { book_.LockFormulas(); }
  ~TsFormulaLockGuard() { book_.UnlockFormulas(); }
  TsFormulaLockGuard(const TsFormulaLockGuard&) = delete;
  TsFormulaLockGuard& operator=(const TsFormulaLockGuard&) = delete;

 private:
  TsWorkbook& book_;
};

class TsCalcGuard {
 public:
  explicit TsCalcGuard(TsWorkbook& book) : book_(book) { book_.IncCalcCounter(); }
  ~TsCalcGuard() { book_.DecCalcCounter(); }
  TsCalcGuard(const TsCalcGuard&) = delete;
  TsCalcGuard& operator=(const TsCalcGuard&) = delete;

 private:
  TsWorkbook& book_;
};

}  // namespace cellora
