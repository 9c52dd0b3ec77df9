// One sheet of a workbook: its cells, formulas, comments, hyperlinks, merged ranges, row and
// column records, selection and view settings, and the cell-level programming interface. Every
// value or format change goes through these operations, which keep the cell flags, the formula
// tree and the workbook's shared format list consistent and raise the change events.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/set.h"
#include "base/types.h"
#include "model/cells.h"
#include "model/defined_names.h"
#include "model/page_layout.h"
#include "model/row_col_edit_log.h"
#include "model/row_col_tree.h"
#include "model/tables.h"
#include "model/workbook.h"
#include "numformat/format_settings.h"

namespace cellora {

enum TsSheetOption : uint8_t {
  soShowGridLines,
  soShowHeaders,
  soHasFrozenPanes,
  soHidden,
  soProtected,
  soPanesProtection,
  soAutoDetectCellType
};
using TsSheetOptions = TSet<TsSheetOption>;

enum TsWorksheetProtection : uint8_t {
  spFormatCells,
  spFormatColumns,
  spFormatRows,
  spDeleteColumns,
  spDeleteRows,
  spInsertColumns,
  spInsertRows,
  spInsertHyperlinks,
  spCells,
  spSort,
  spObjects,
  spSelectLockedCells,
  spSelectUnlockedCells
};
using TsWorksheetProtections = TSet<TsWorksheetProtection>;

inline constexpr TsSheetOptions kDefaultSheetOptions{soShowGridLines, soShowHeaders,
                                                     soAutoDetectCellType};
inline constexpr TsWorksheetProtections kDefaultSheetProtection =
    TsWorksheetProtections::FromBits(0x7FF);

// Size, type, format and options of a row or column, as WriteRowInfo/WriteColInfo take them.
struct TsRowColInfo {
  float Size = 0.0f;     // workbook units
  uint8_t SizeType = 0;  // TsRowHeightType or TsColWidthtype
  int32_t FormatIndex = 0;
  TsColRowOptions Options;
};

// The parts of a worksheet that lower layers need without knowing the full class.
class TsBasicWorksheet {
 public:
  explicit TsBasicWorksheet(TsWorkbook* workbook) : workbook_(workbook) {}
  virtual ~TsBasicWorksheet() = default;

  const std::string& Name() const { return name_; }
  TsWorkbook* Workbook() const { return workbook_; }

  TsSheetOptions Options = kDefaultSheetOptions;
  TsWorksheetProtections Protection = kDefaultSheetProtection;

 protected:
  std::string name_;
  TsWorkbook* workbook_;
};

class TsWorksheet : public TsBasicWorksheet {
 public:
  explicit TsWorksheet(TsWorkbook* workbook);
  ~TsWorksheet() override;
  TsWorksheet(const TsWorksheet&) = delete;
  TsWorksheet& operator=(const TsWorksheet&) = delete;

  TsWorkbook& Book() const { return *workbook_; }

  // Renames the sheet. The name must be valid and free (a change of letter case only is
  // allowed); formula texts are rebuilt so references show the new name.
  void SetName(std::string_view name);
  int32_t GetIndex() const;

  // --- Cell access ------------------------------------------------------------------------
  PCell FindCell(uint32_t row, uint32_t col) const { return Cells.FindCell(row, col); }
  PCell GetCell(uint32_t row, uint32_t col);
  PCell AddCell(uint32_t row, uint32_t col);
  size_t GetCellCount() const { return Cells.Count(); }
  uint32_t GetFirstRowIndex(bool forceCalculation = false) const;
  uint32_t GetLastRowIndex(bool forceCalculation = false) const;
  uint32_t GetFirstColIndex(bool forceCalculation = false) const;
  uint32_t GetLastColIndex(bool forceCalculation = false) const;
  uint32_t GetLastOccupiedRowIndex() const;
  uint32_t GetLastOccupiedColIndex() const;
  PCell GetNextCellInCol(uint32_t row, uint32_t col) const;
  PCell GetNextCellInRow(uint32_t row, uint32_t col) const;
  bool IsEmptyRow(uint32_t row) const;
  void UpdateCaches();
  void RemoveCell(uint32_t row, uint32_t col);
  // Inserting `count` rows (columns) at `index` moves every record at or after it on. Raises
  // ETabulo when a used row (column) — of a cell, comment, hyperlink, merged range or row
  // (column) record — would move past the sheet's last one (kSheetMaxRows, kSheetMaxCols).
  void CheckRoomForInsert(uint32_t index, bool isRow, uint32_t count = 1) const;
  void DeleteCell(PCell cell);
  void EraseCell(PCell cell, bool keepFormat = false);

  // --- Copying and moving -----------------------------------------------------------------
  void CopyCell(PCell source, PCell dest);
  PCell CopyCell(uint32_t fromRow, uint32_t fromCol, uint32_t toRow, uint32_t toCol,
                 TsWorksheet* fromSheet = nullptr);
  void CopyValue(PCell source, PCell dest);
  void CopyFormat(PCell source, PCell dest);
  void CopyFormula(PCell source, PCell dest);
  void MoveCell(PCell cell, uint32_t toRow, uint32_t toCol);
  void MoveCol(uint32_t fromCol, uint32_t toCol);

  // --- Inserting and deleting rows and columns -------------------------------------------
  // Everything at or after inserted lines moves on, everything after deleted lines moves back,
  // and every formula and defined name of the workbook keeps pointing at the same data (a
  // reference into deleted lines becomes #REF!). Cells, formulas, comments, hyperlinks, merged
  // ranges (with their cells' cfMerged flags), row and column records (sizes, hidden, page
  // breaks), frozen panes, the selection and the active cell follow. An insert that would push
  // a used row or column past the sheet's end raises ETabulo and changes nothing. The edit does
  // not calculate; it raises one change notification at the end (which recalculates with
  // boAutoCalc) and counts as a structure change of the workbook.
  void InsertRow(uint32_t row) { InsertRowsOrCols(row, 1, true); }
  void InsertCol(uint32_t col) { InsertRowsOrCols(col, 1, false); }
  void DeleteRow(uint32_t row) { DeleteRowsOrCols(row, 1, true); }
  void DeleteCol(uint32_t col) { DeleteRowsOrCols(col, 1, false); }
  void InsertRowOrCol(uint32_t index, bool isRow) { InsertRowsOrCols(index, 1, isRow); }
  void DeleteRowOrCol(uint32_t index, bool isRow) { DeleteRowsOrCols(index, 1, isRow); }
  // `count` lines from `index` on. Each tree is rewritten once, not once per line. A log, when
  // given, is reset and then records what an undo and the following recalculation need.
  void InsertRowsOrCols(uint32_t index, uint32_t count, bool isRow,
                        TsRowColEditLog* log = nullptr);
  void DeleteRowsOrCols(uint32_t index, uint32_t count, bool isRow,
                        TsRowColEditLog* log = nullptr);
  // Replaces all merged ranges of the sheet by `ranges` and sets the cells' cfMerged flags to
  // match (cells are created where needed). Raises no event: an undo that puts back logged
  // ranges announces its whole change itself.
  void SetMergedRanges(const std::vector<TsCellRange>& ranges);

  // --- Writing values ---------------------------------------------------------------------
  void WriteBlank(PCell cell, bool keepFormula = false);
  PCell WriteBlank(uint32_t row, uint32_t col, bool keepFormula = false);
  void WriteText(PCell cell, std::string_view text,
                 const std::vector<TsRichTextParam>& richTextParams = {});
  PCell WriteText(uint32_t row, uint32_t col, std::string_view text,
                  const std::vector<TsRichTextParam>& richTextParams = {});
  // The same text in many cells (a file's shared strings) is stored once.
  void WriteSharedText(PCell cell, const TsCellText& text,
                       const std::vector<TsRichTextParam>& richTextParams = {});
  void WriteNumber(PCell cell, double value);
  PCell WriteNumber(uint32_t row, uint32_t col, double value);
  void WriteNumber(PCell cell, double value, TsNumberFormat numFormat, int decimals = 2,
                   int minIntDigits = 1);
  PCell WriteNumber(uint32_t row, uint32_t col, double value, TsNumberFormat numFormat,
                    int decimals = 2, int minIntDigits = 1);
  void WriteNumber(PCell cell, double value, TsNumberFormat numFormat,
                   std::string_view formatString);
  PCell WriteNumber(uint32_t row, uint32_t col, double value, TsNumberFormat numFormat,
                    std::string_view formatString);
  void WriteCurrency(PCell cell, double value, TsNumberFormat numFormat, int decimals = -1,
                     std::string_view currencySymbol = "?", int posCurrFormat = -1,
                     int negCurrFormat = -1);
  PCell WriteCurrency(uint32_t row, uint32_t col, double value, TsNumberFormat numFormat,
                      int decimals = -1, std::string_view currencySymbol = "?",
                      int posCurrFormat = -1, int negCurrFormat = -1);
  void WriteDateTime(PCell cell, double value);
  PCell WriteDateTime(uint32_t row, uint32_t col, double value);
  void WriteDateTime(PCell cell, double value, TsNumberFormat numFormat,
                     std::string_view formatString = {});
  PCell WriteDateTime(uint32_t row, uint32_t col, double value, TsNumberFormat numFormat,
                      std::string_view formatString = {});
  void WriteBoolValue(PCell cell, bool value);
  PCell WriteBoolValue(uint32_t row, uint32_t col, bool value);
  void WriteErrorValue(PCell cell, TsErrorValue error);
  PCell WriteErrorValue(uint32_t row, uint32_t col, TsErrorValue error);
  void WriteFormula(PCell cell, std::string_view formula, bool localized = false,
                    bool r1c1 = false);
  // The same for a formula in any dialect (readers of other formats).
  void WriteFormula(PCell cell, std::string_view formula, TsFormulaDialect dialect);
  PCell WriteFormula(uint32_t row, uint32_t col, std::string_view formula, bool localized = false,
                     bool r1c1 = false);
  // Keeps WriteFormula(0, 0, "A1") from also matching the cell form (0 is a null pointer).
  PCell WriteFormula(uint32_t row, uint32_t col, const char* formula, bool localized = false,
                     bool r1c1 = false) {
    return WriteFormula(row, col, std::string_view(formula), localized, r1c1);
  }
  void WriteCellValueAsString(PCell cell, std::string_view text);
  void WriteCellValueAsString(PCell cell, std::string_view text,
                              const TFormatSettings& formatSettings);
  PCell WriteCellValueAsString(uint32_t row, uint32_t col, std::string_view text);

  // --- Reading values ---------------------------------------------------------------------
  std::string ReadAsText(const TCell* cell) const;
  std::string ReadAsText(const TCell* cell, const TFormatSettings& formatSettings) const;
  std::string ReadAsText(uint32_t row, uint32_t col) const;
  // The same into a reused buffer (its content is replaced).
  void ReadAsText(const TCell* cell, std::string& out) const;
  void ReadAsText(const TCell* cell, std::string& out, const TFormatSettings& formatSettings) const;
  double ReadAsNumber(const TCell* cell) const;
  double ReadAsNumber(uint32_t row, uint32_t col) const;
  std::string ReadFormula(const TCell* cell) const;
  std::string ReadFormulaAsString(const TCell* cell, bool localized = false);
  bool HasFormula(const TCell* cell) const { return cell && cell->Flags.Contains(cfHasFormula); }
  void DeleteFormula(PCell cell);
  int32_t GetEffectiveCellFormatIndex(const TCell* cell) const;
  const TsCellFormat* GetPointerToEffectiveCellFormat(uint32_t row, uint32_t col) const;
  int32_t GetDisplayedDecimals(const TCell* cell) const;
  bool GetNumberFormatAttributes(const TCell* cell, int& decimals,
                                 std::string& currencySymbol) const;
  void ReadNumFormat(const TCell* cell, TsNumberFormat& numFormat, std::string& formatString) const;

  // --- Calculation ------------------------------------------------------------------------
  void CalcFormula(TsFormula& formula);
  void CalcFormulas();

  // --- Change notification ----------------------------------------------------------------
  void ChangedCell(uint32_t row, uint32_t col);
  void ChangedFont(uint32_t row, uint32_t col);
  void ChangedRow(uint32_t row);
  void ChangedCol(uint32_t col);

  // --- Cell formats -----------------------------------------------------------------------
  int32_t WriteFont(PCell cell, std::string_view fontName, float size, TsFontStyles style,
                    TsColor color, TsFontPosition position = fpNormal);
  void WriteFontIndex(PCell cell, int32_t index);
  void WriteFontStyle(PCell cell, TsFontStyles style);
  void WriteTextRotation(PCell cell, TsTextRotation rotation);
  void WriteHorAlignment(PCell cell, TsHorAlignment value);
  void WriteVertAlignment(PCell cell, TsVertAlignment value);
  void WriteWordwrap(PCell cell, bool on);
  void WriteBorders(PCell cell, TsCellBorders borders);
  void WriteBorderStyle(PCell cell, TsCellBorder border, const TsCellBorderStyle& style);
  void WriteBackground(PCell cell, TsFillStyle style, TsColor patternColor,
                       TsColor backgroundColor);
  void WriteBackgroundColor(PCell cell, TsColor color);
  void WriteCellProtection(PCell cell, TsCellProtections protection);
  void WriteBiDiMode(PCell cell, TsBiDiMode mode);
  void WriteNumberFormat(PCell cell, TsNumberFormat numFormat, std::string_view formatString = {});
  void WriteDateTimeFormat(PCell cell, TsNumberFormat numFormat,
                           std::string_view formatString = {});
  void WriteDecimals(PCell cell, int decimals);
  void WriteFractionFormat(PCell cell, bool mixed, int numeratorDigits, int denominatorDigits);
  void WriteCellFormat(PCell cell, const TsCellFormat& format);
  void WriteCellFormatIndex(PCell cell, int32_t index);

  void ReadCellFormat(const TCell* cell, TsCellFormat& format) const;
  TsUsedFormattingFields ReadUsedFormatting(const TCell* cell) const;
  const TsFont* ReadCellFont(const TCell* cell) const;
  int32_t ReadCellFontIndex(const TCell* cell) const;
  TsTextRotation ReadTextRotation(const TCell* cell) const;
  TsHorAlignment ReadHorAlignment(const TCell* cell) const;
  TsVertAlignment ReadVertAlignment(const TCell* cell) const;
  bool ReadWordwrap(const TCell* cell) const;
  TsCellBorders ReadCellBorders(const TCell* cell) const;
  TsCellBorderStyle ReadCellBorderStyle(const TCell* cell, TsCellBorder border) const;
  TsBiDiMode ReadBiDiMode(const TCell* cell) const;
  TsColor ReadBackgroundColor(const TCell* cell) const;
  TsCellProtections ReadCellProtection(const TCell* cell) const;

  // --- Merged cells -----------------------------------------------------------------------
  void MergeCells(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2);
  void MergeCells(std::string_view rangeText);
  void UnmergeCells(uint32_t row, uint32_t col);
  PCell FindMergeBase(const TCell* cell) const;
  bool FindMergedRange(const TCell* cell, uint32_t& row1, uint32_t& col1, uint32_t& row2,
                       uint32_t& col2) const;
  bool IsMerged(const TCell* cell) const { return cell && cell->Flags.Contains(cfMerged); }
  bool IsMergeBase(const TCell* cell) const;
  bool InSameMergedRange(const TCell* cell1, const TCell* cell2) const;

  // --- Comments ---------------------------------------------------------------------------
  void WriteComment(PCell cell, std::string_view text);
  std::string ReadComment(const TCell* cell) const;
  bool HasComment(const TCell* cell) const { return cell && cell->Flags.Contains(cfHasComment); }
  PsComment FindComment(const TCell* cell) const;
  void RemoveComment(PCell cell);

  // --- Hyperlinks -------------------------------------------------------------------------
  void WriteHyperlink(PCell cell, std::string_view target, std::string_view tooltip = {});
  PCell WriteHyperlink(uint32_t row, uint32_t col, std::string_view target,
                       std::string_view tooltip = {});
  TsHyperlink ReadHyperlink(const TCell* cell) const;
  bool HasHyperlink(const TCell* cell) const { return cell && cell->Flags.Contains(cfHyperlink); }
  PsHyperlink FindHyperlink(const TCell* cell) const;
  void RemoveHyperlink(PCell cell);

  // --- Rows and columns -------------------------------------------------------------------
  PRow FindRow(uint32_t row) const { return Rows.Find(row); }
  PCol FindCol(uint32_t col) const { return Cols.Find(col); }
  PRow GetRow(uint32_t row);
  PCol GetCol(uint32_t col);
  void WriteRowHeight(uint32_t row, float height, TsSizeUnits units,
                      TsRowHeightType rowHeightType = rhtCustom);
  void WriteColWidth(uint32_t col, float width, TsSizeUnits units,
                     TsColWidthtype colWidthType = cwtCustom);
  float GetRowHeight(uint32_t row, TsSizeUnits units) const;
  float GetColWidth(uint32_t col, TsSizeUnits units) const;
  TsRowHeightType GetRowHeightType(uint32_t row) const;
  TsColWidthtype GetColWidthType(uint32_t col) const;
  float CalcRowHeight(uint32_t row) const;
  float ReadDefaultColWidth(TsSizeUnits units) const;
  float ReadDefaultRowHeight(TsSizeUnits units) const;
  void WriteDefaultColWidth(float value, TsSizeUnits units);
  void WriteDefaultRowHeight(float value, TsSizeUnits units);
  void WriteRowInfo(uint32_t row, const TsRowColInfo& data);
  void WriteColInfo(uint32_t col, const TsRowColInfo& data);
  void WriteRowFormatIndex(uint32_t row, int32_t index);
  void WriteColFormatIndex(uint32_t col, int32_t index);
  int32_t GetRowFormatIndex(uint32_t row) const;
  int32_t GetColFormatIndex(uint32_t col) const;
  bool HasRowFormats() const;
  bool HasColFormats() const;
  void HideRow(uint32_t row);
  void ShowRow(uint32_t row);
  void HideCol(uint32_t col);
  void ShowCol(uint32_t col);
  bool RowHidden(uint32_t row) const;
  bool ColHidden(uint32_t col) const;
  void AddPageBreakToRow(uint32_t row);
  void AddPageBreakToCol(uint32_t col);
  void RemovePageBreakFromRow(uint32_t row);
  void RemovePageBreakFromCol(uint32_t col);
  bool IsPageBreakRow(uint32_t row) const;
  bool IsPageBreakCol(uint32_t col) const;
  void RemoveRow(uint32_t row);
  void RemoveCol(uint32_t col);
  void RemoveAllRows();
  void RemoveAllCols();
  static bool IsDefaultRow(const TRow* row);
  static bool IsDefaultCol(const TCol* col);

  // --- Selection and view -----------------------------------------------------------------
  void SelectCell(uint32_t row, uint32_t col);
  TsCellRangeArray GetSelection() const { return Selection; }
  void SetSelection(const TsCellRangeArray& ranges) { Selection = ranges; }
  void ClearSelection() { Selection.clear(); }
  int32_t GetSelectionCount() const { return static_cast<int32_t>(Selection.size()); }
  int32_t GetSelectionRangeIndexOfActiveCell() const;
  std::string GetSelectionAsString() const;
  void DeleteSelection();
  void EraseSelection(bool keepFormat = false);
  double ZoomFactor() const { return zoomFactor_; }
  void SetZoomFactor(double value);
  TsColor TabColor() const { return tabColor_; }
  void SetTabColor(TsColor color);
  TsBiDiMode BiDiMode() const { return biDiMode_; }
  void SetBiDiMode(TsBiDiMode mode);
  void Protect(bool on);
  bool IsProtected() const { return Options.Contains(soProtected); }

  // --- Fields -----------------------------------------------------------------------------
  TsCells Cells{this};
  TsComments Comments;
  TsDefinedNames DefinedNames;
  TsTables Tables;
  TsPageLayout PageLayout;
  TsMergedCells MergedCells;
  TsHyperlinks Hyperlinks;
  TsFormulas Formulas;
  TsRowTree Rows;
  TsColTree Cols;
  uint32_t ActiveCellRow = 0;
  uint32_t ActiveCellCol = 0;
  uint32_t TopRow = 0;
  uint32_t LeftCol = 0;
  TsCellRangeArray Selection;
  int32_t LeftPaneWidth = 0;
  int32_t TopPaneHeight = 0;
  float DefaultColWidth;   // workbook units
  float DefaultRowHeight;  // workbook units
  TsCryptoInfo CryptoInfo;
  // What the file held for this sheet beyond the model (see kept_content.h).
  TsKeptContent Kept;
  uint32_t VirtualColCount = 0;
  uint32_t VirtualRowCount = 0;

  // --- Events (nothing is called while unassigned) ----------------------------------------
  using TCellEvent = std::function<void(TsWorksheet&, uint32_t row, uint32_t col)>;
  TCellEvent OnChangeCell;
  TCellEvent OnChangeFont;
  std::function<void(TsWorksheet&, uint32_t col)> OnChangeCol;
  std::function<void(TsWorksheet&, uint32_t row)> OnChangeRow;
  std::function<void(TsWorksheet&)> OnZoom;
  std::function<void(TsWorksheet&, const TCell*, const TCell*, int& result)> OnCompareCells;
  std::function<void(TsWorksheet&, const TCell*, const TCell*, int32_t sortKey, int& result)>
      OnFullCompareCells;
  TCellEvent OnSelectCell;
  std::function<void(TsWorksheet&, uint32_t row, uint32_t col, const TCell*& cellData)>
      OnWriteCellData;

 private:
  friend class TsWorkbook;
  // Name given by the workbook (already validated), without the rename side effects.
  void AssignName(std::string_view name) { name_ = name; }
  void UpdateCachesFor(uint32_t row, uint32_t col);
  // A cell just added to the tree takes its row's (else its column's) format.
  void InitAddedCell(PCell cell);
  void ResetCaches();

  // copy-modify-add: `change` edits a copy of the cell's format, the result is stored shared.
  template <class F>
  void ChangeFormat(PCell cell, F change);
  // The cell's stored format record (record 0 for a missing cell).
  const TsCellFormat& CellFormatOf(const TCell* cell) const;
  bool HasTextFormat(const TCell* cell) const;
  void ApplyNumberFormat(PCell cell, TsNumberFormat numFormat, const std::string& formatString);
  const TsNumFormatParams* NumFormatParamsOf(const TCell* cell) const;

  void StoreNumberFormat(PCell cell, TsNumberFormat numFormat, std::string_view formatString);
  void ClearNumberFormat(PCell cell);
  void RestoreTextAfterDetection(PCell cell, std::string_view typed, bool hadTextFormat);
  bool TryWriteTypedNumber(PCell cell, std::string_view text, bool isPercent, bool autoDetect,
                           const TsNumFormatParams* numFmt, const TFormatSettings& fs);
  bool TryWriteTypedDateTime(PCell cell, std::string_view text, bool autoDetect,
                             const TsNumFormatParams* numFmt, const TFormatSettings& fs);
  void WriteTypedText(PCell cell, std::string_view text);
  void StoreText(PCell cell, std::string_view text, const std::vector<TsRichTextParam>& runs);
  void MarkTextCell(PCell cell, const std::vector<TsRichTextParam>& richTextParams);
  void StoreNumber(PCell cell, double value);
  void StoreNumberWithFormat(PCell cell, double value, TsNumberFormat numFormat,
                             std::string_view formatString);
  void StoreDateTime(PCell cell, double value);
  void DateTimeText(std::string& out, double value, const TFormatSettings& fs) const;
  std::string DisplayTextForTarget(std::string_view target) const;
  void CopyFormatRecord(const TCell& source, TCell& dest);
  void MapRichTextFonts(const TsWorkbook& sourceBook, TCell& dest);
  void CopyCellExtras(const TCell& source, TCell& dest);
  void FixFormulasForMovedCell(uint32_t fromRow, uint32_t fromCol, uint32_t toRow, uint32_t toCol);
  void SetColRowFlag(bool isRow, uint32_t index, TsColRowOption option, bool on);
  void EditRowsOrCols(const TsLineShift& shift, bool isRow, TsRowColEditLog* log);
  void ShiftTables(const TsLineShift& shift, bool isRow, TsRowColEditLog* log);
  void ShiftMergedRanges(const TsLineShift& shift, bool isRow);
  void ShiftView(const TsLineShift& shift, bool isRow);
  float ToWorkbookUnits(float value, TsSizeUnits units) const;
  float FromWorkbookUnits(float value, TsSizeUnits units) const;

  mutable uint32_t firstRow_ = UNASSIGNED_ROW_COL_INDEX;
  mutable uint32_t lastRow_ = UNASSIGNED_ROW_COL_INDEX;
  mutable uint32_t firstCol_ = UNASSIGNED_ROW_COL_INDEX;
  mutable uint32_t lastCol_ = UNASSIGNED_ROW_COL_INDEX;
  double zoomFactor_ = 1.0;
  TsColor tabColor_ = scNotDefined;
  TsBiDiMode biDiMode_ = bdDefault;
};

template <class F>
void TsWorksheet::ChangeFormat(PCell cell, F change) {
  TsCellFormat format = CellFormatOf(cell);
  change(format);
  cell->FormatIndex = workbook_->AddCellFormat(format);
}

}  // namespace cellora
