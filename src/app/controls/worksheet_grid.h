// The worksheet grid: shows the active worksheet of a workbook source and edits it. It paints
// straight from the model, only the cells in view, and keeps no copy of cell data.
//
// Grid coordinates: while headers are shown, grid row 0 and grid column 0 are the headers, so
// sheet index = grid index - HeaderCount(). Every conversion goes through GridToSheet /
// SheetToGrid, in signed arithmetic: the header gives -1.
//
// A right-to-left sheet is laid out as any other and mirrored on the screen: column A stands at
// the right, the row headers and the vertical scroll bar at the right. Layout positions (TLine)
// are the unmirrored ones; everything that meets the screen (paint, mouse, editor, CellRect)
// goes through MirrorX / MirrorRect.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QStaticText>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/types.h"
#include "controls/cell_editor.h"
#include "edit/change_set.h"
#include "edit/edit_command.h"
#include "model/cells.h"

namespace cellora {
class TsWorkbook;
class TsWorksheet;
struct TCell;
struct TsCellFormat;
struct TsHyperlink;
}  // namespace cellora

namespace cellora::app {

class TsWorkbookSource;

// Inclusive rectangle of grid coordinates.
struct TGridRect {
  int64_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TGridRect&) const = default;
};

class TsWorksheetGrid : public QAbstractScrollArea {
  Q_OBJECT
 public:
  // Largest sheet the grid addresses.
  static constexpr uint32_t kMaxRowCount = 1048576;
  static constexpr uint32_t kMaxColCount = 16384;
  static constexpr double kMinZoom = 0.01;
  static constexpr double kMaxZoom = 100.0;

  explicit TsWorksheetGrid(QWidget* parent = nullptr);
  ~TsWorksheetGrid() override;

  void SetWorkbookSource(TsWorkbookSource* source);
  TsWorkbookSource* WorkbookSource() const { return source_; }
  TsWorkbook* Workbook() const;
  TsWorksheet* Worksheet() const;

  // --- Coordinates ----------------------------------------------------------------------------
  int HeaderCount() const { return ShowHeaders() ? 1 : 0; }
  int64_t GridToSheet(int64_t gridIndex) const { return gridIndex - HeaderCount(); }
  int64_t SheetToGrid(int64_t sheetIndex) const { return sheetIndex + HeaderCount(); }

  // Current cell and selection, in grid coordinates. Selection() is the range that holds the
  // current cell; Ctrl+click adds further ranges.
  int64_t Row() const { return SheetToGrid(curRow_); }
  int64_t Col() const { return SheetToGrid(curCol_); }
  TGridRect Selection() const;
  // Every selected range in sheet coordinates, the current one last.
  std::vector<TsCellRange> SelectedRanges() const;
  // Adds a range (sheet coordinates) to the selection, as Ctrl+click does; the current cell goes
  // to its first corner.
  void AddSelectedRange(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2);
  // Moves the current cell (grid coordinates) and collapses the selection onto it.
  void MoveCurrentCell(int64_t gridRow, int64_t gridCol);
  // Selects a rectangle given in sheet coordinates; the current cell goes to its first corner.
  void SelectRange(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2);

  // --- View settings --------------------------------------------------------------------------
  double ZoomFactor() const;
  // Clamped to kMinZoom..kMaxZoom; stored in the worksheet as an undo step (steps in a row merge).
  void SetZoomFactor(double zoom);
  bool ShowGridLines() const;
  void SetShowGridLines(bool on);
  bool ShowHeaders() const;
  void SetShowHeaders(bool on);
  uint32_t FrozenRows() const;
  uint32_t FrozenCols() const;
  void SetFrozenRows(uint32_t count);
  void SetFrozenCols(uint32_t count);
  bool ShowPageBreaks() const { return showPageBreaks_; }
  void SetShowPageBreaks(bool on);
  bool TextOverflow() const { return textOverflow_; }
  void SetTextOverflow(bool on);
  // Sizes in pixels at zoom 1 of rows and columns without a size of their own.
  int DefaultColWidth() const { return defaultColWidth_; }
  int DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultColWidth(int pixels);
  void SetDefaultRowHeight(int pixels);
  // Font of the headers and of the editor (pixel size at zoom 1).
  void SetGridFont(const QString& family, int pixelSize);

  // Suspends repainting until the matching EndUpdate.
  void BeginUpdate() { ++updateLock_; }
  void EndUpdate();
  // Repaints everything, or the cells of a grid rectangle.
  void Redraw();
  void InvalidateGridRect(const TGridRect& rect);
  // Recomputes the heights of the rows from sheet row `firstSheetRow` on from their content, as
  // one undo step; false when no height changed.
  bool UpdateRowHeights(uint32_t firstSheetRow = 0);
  // The automatic heights the rows from `firstSheetRow` on would get, in workbook units.
  std::vector<std::pair<uint32_t, float>> AutomaticRowHeights(uint32_t firstSheetRow = 0) const;

  // --- Editing ---------------------------------------------------------------------------------
  // Starts the in-place editor on the current cell with `text` (the cell's own text when null).
  void EditCurrentCell(const QString* text = nullptr);
  bool IsEditing() const { return editing_; }
  // Stores the editor's text into the cell and moves; false when the model refused the text
  // (the message was shown, the editor stays open).
  bool CommitEdit(TEditMove move);
  void CancelEdit();
  TsCellEditor* Editor() const { return editor_; }
  // Runs the typing of `text` into a cell of the active sheet through the source, as one undo
  // step (TsSetCellTextCommand): "=..." is a formula in the localized dialect, anything else a
  // value whose type is detected (unless the source's AutoDetectCellType is off). Throws what
  // the command throws (nothing is changed then).
  static void TypeIntoCell(TsWorkbookSource& source, uint32_t row, uint32_t col,
                            const QString& text);
  // The text the editor starts with: the localized formula with "=", else the cell's text.
  static QString EditText(TsWorksheet& sheet, uint32_t row, uint32_t col);

  // --- Clipboard and fill ----------------------------------------------------------------------
  // The copied (or cut) range, drawn with a dashed frame until ClearClipboardRange (Escape).
  void SetClipboardRange(TsWorksheet* sheet, const TsCellRange& range, bool cut);
  void ClearClipboardRange();
  bool HasClipboardRange() const { return clipboardSheet_ != nullptr; }
  // The small square at the selection's bottom-right corner that is dragged to fill, in layout
  // coordinates (mirror it for the screen); empty when that corner is not in view.
  QRect FillHandleRect();
  // Called with the area to fill when the fill handle is released: the selection grown in one
  // direction, how many lines of it the selection covered, and the direction (0 down, 1 right,
  // 2 up, 3 left).
  std::function<void(const TsCellRange& area, uint32_t sourceLines, int direction)> OnFill;

  // --- Events ----------------------------------------------------------------------------------
  // A wheel turn; return true when handled (the grid then does not scroll).
  std::function<bool(Qt::KeyboardModifiers modifiers, int delta)> OnMouseWheel;
  std::function<void(const TsHyperlink& hyperlink)> OnClickHyperlink;
  // Escape while not editing (cancels a pending cut, ends the copy frame); true when handled.
  std::function<bool()> OnEscape;

  // --- Geometry (viewport pixels) ------------------------------------------------------------
  // Whether the sheet shows right to left.
  bool IsMirrored() const;
  // Viewport x <-> layout x (the same map both ways); identity unless mirrored.
  int MirrorX(int x) const;
  QRect MirrorRect(const QRect& rect) const;
  // Rectangle of a cell on the screen, or an empty one when it is not in view.
  QRect CellRect(uint32_t row, uint32_t col);
  // Sheet cell under a viewport point; -1 for a header.
  bool CellAt(const QPoint& pos, int64_t& row, int64_t& col);
  int ColWidthPx(uint32_t col) const;
  int RowHeightPx(uint32_t row) const;
  // The hint shown when the mouse rests on a cell: its comment, else its hyperlink's tooltip
  // or target; empty for none.
  QString CellHint(const QPoint& pos);

 signals:
  void CurrentCellChanged();
  void SelectionChanged();
  // The mouse finished selecting (the format painter applies then).
  void MouseSelectionDone();

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // One visible row or column: sheet index, pixel position and size.
  struct TLine {
    uint32_t Index;
    int Pos;
    int Size;
  };
  struct TFontEntry {
    QFont Font;
    QFontMetrics Metrics;
    uint32_t Color;
    // Single-line texts already shaped in this font: repainting a text shown before (scrolling
    // back, values that repeat) costs no shaping. Bounded; dropped with the font on zoom.
    mutable QHash<QString, QStaticText> Shaped;
  };
  struct TPainter;  // the painting pass, worksheet_grid_paint.cpp
  friend struct TPainter;

  void OnWorkbookChanged();
  void OnWorksheetSelected();
  void OnActiveCellChanged(TsWorksheet* sheet, uint32_t row, uint32_t col);
  void OnContentChanged(TsWorksheet* sheet);
  void OnChanged(const TsChangeSet& changes);
  // Takes the active cell and selection from the sheet (after rows moved, or an undo).
  void AdoptSheetSelection();
  void OnZoomChanged(TsWorksheet* sheet);

  // Layout of the lines in view.
  void Layout();
  int RowHeaderWidth(uint32_t lastRow) const;
  // Left edge of a column / top edge of a row, also when it is outside the view.
  int ColPos(uint32_t col) const;
  int RowPos(uint32_t row) const;
  const TLine* FindLine(const std::vector<TLine>& lines, uint32_t index) const;
  void UpdateScrollBars();
  uint32_t TopRow() const;
  uint32_t LeftCol() const;
  int VisibleRowCount();
  void ScrollToCurrent();
  void ResetSheetDefaults();
  // Places the scroll bars and the editor's text direction as the sheet reads.
  void ApplySheetDirection();

  const TFontEntry& FontEntry(int32_t fontIndex);
  void ClearFontCache();

  // Cursor movement (sheet coordinates).
  void SetCurrent(uint32_t row, uint32_t col, bool extend);
  void MoveBy(int64_t dRow, int64_t dCol, bool extend);
  void MoveToDataEdge(int dRow, int dCol, bool extend);
  bool CellIsBlank(uint32_t row, uint32_t col) const;
  void SyncSelectionToSheet();
  void DeleteSelectionContent();
  // Runs a command of the edit layer, showing a refusal as a message; false when refused.
  bool Run(std::unique_ptr<TsEditCommand> command);
  void PlaceEditor();
  void ClickHyperlink(uint32_t row, uint32_t col);
  void AutoSizeCol(uint32_t col);
  bool HeaderBorderAt(const QPoint& pos, bool& isCol, uint32_t& index);

  TsWorkbookSource* source_ = nullptr;
  TsCellEditor* editor_ = nullptr;
  uint32_t curRow_ = 0, curCol_ = 0, anchorRow_ = 0, anchorCol_ = 0;
  std::vector<TsCellRange> otherRanges_;  // ranges added with Ctrl before the current one
  int updateLock_ = 0;
  bool textOverflow_ = true;
  bool showPageBreaks_ = true;
  int defaultColWidth_ = 64;
  int defaultRowHeight_ = 22;
  double sheetDefaultColPx_ = 64;  // at zoom 1; the sheet's own default when it has one
  double sheetDefaultRowPx_ = 22;
  QFont gridFont_;
  int gridFontPixels_ = 13;

  std::vector<TLine> cols_, rows_;  // in view, frozen ones first
  int rowHeaderWidth_ = 0, colHeaderHeight_ = 0;
  int frozenRight_ = 0, frozenBottom_ = 0;

  std::unordered_map<int32_t, TFontEntry> fonts_;
  double fontZoom_ = 0;

  bool editing_ = false;
  bool committing_ = false;
  uint32_t editRow_ = 0, editCol_ = 0;

  enum TDrag { dgNone, dgSelect, dgColSize, dgRowSize, dgFill };
  TDrag drag_ = dgNone;
  uint32_t dragIndex_ = 0;
  int dragStart_ = 0, dragOrigSize_ = 0;
  int dragSize_ = -1;  // the size shown while a header border is dragged, in pixels
  TsCellRange fillFrom_{}, fillTo_{};  // the selection being filled, and the area so far
  TsWorksheet* clipboardSheet_ = nullptr;
  TsCellRange clipboardRange_{};
  bool clipboardCut_ = false;
  bool pressMoved_ = false;
  int64_t pressRow_ = -1, pressCol_ = -1;
};

}  // namespace cellora::app
