// Worksheet grid: binding, view settings, layout and geometry.
#include "controls/worksheet_grid.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "controls/workbook_source.h"
#include "edit/sheet_commands.h"
#include "model/worksheet.h"

namespace cellora::app {

namespace {

// The model keeps sizes in points; the grid lays out at 96 pixels per inch.
constexpr double kPixelsPerPoint = 96.0 / 72.0;
// A fresh sheet's default sizes in points; a sheet whose defaults differ brought its own.
constexpr double kModelDefaultColWidthPts = 72.0;
constexpr double kModelDefaultRowHeightPts = 15.0;
// Bounds the walk over hidden lines so that a sheet with a million hidden rows stays responsive.
constexpr int kMaxLayoutSteps = 200000;

// An unassigned last index counts as 0, so the scroll range starts from the first line.
uint32_t LastIndex(uint32_t index) { return index == UNASSIGNED_ROW_COL_INDEX ? 0 : index; }

}  // namespace

TsWorksheetGrid::TsWorksheetGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // Sets the family and size used for headers and for cells whose font cannot be found.
  SetGridFont(QStringLiteral("Arial"), 13);
  editor_ = new TsCellEditor(viewport());
  // Finished commits and moves as the editor asks; Left commits without moving; a text change
  // repositions the editor, whose size may follow its text.
  connect(editor_, &TsCellEditor::Finished, this, [this](TEditMove move) { CommitEdit(move); });
  connect(editor_, &TsCellEditor::Cancelled, this, &TsWorksheetGrid::CancelEdit);
  connect(editor_, &TsCellEditor::Left, this, [this] { CommitEdit(emNone); });
  connect(editor_, &QPlainTextEdit::textChanged, this, &TsWorksheetGrid::PlaceEditor);
  // Scroll bar values are row and column indices, not pixels, so one step is one line.
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setSingleStep(1);
}

TsWorksheetGrid::~TsWorksheetGrid() = default;

void TsWorksheetGrid::SetWorkbookSource(TsWorkbookSource* source) {
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  if (source_) {
    connect(source_, &TsWorkbookSource::WorkbookChanged, this, &TsWorksheetGrid::OnWorkbookChanged);
    connect(source_, &TsWorkbookSource::WorksheetSelected, this,
            &TsWorksheetGrid::OnWorksheetSelected);
    connect(source_, &TsWorkbookSource::ActiveCellChanged, this,
            &TsWorksheetGrid::OnActiveCellChanged);
    connect(source_, &TsWorkbookSource::ContentChanged, this, &TsWorksheetGrid::OnContentChanged);
    connect(source_, &TsWorkbookSource::Changed, this, &TsWorksheetGrid::OnChanged);
    connect(source_, &TsWorkbookSource::ZoomChanged, this, &TsWorksheetGrid::OnZoomChanged);
    // Only the shown sheet matters here; its direction, panes or headers can change the layout.
    connect(source_, &TsWorkbookSource::WorksheetChanged, this, [this](TsWorksheet* s) {
      if (s != Worksheet()) return;
      ApplySheetDirection();
      UpdateScrollBars();
      Redraw();
      if (editing_) PlaceEditor();
    });
  }
  // The grid syncs right away with the new source, or clears itself for nullptr.
  OnWorkbookChanged();
}

TsWorkbook* TsWorksheetGrid::Workbook() const { return source_ ? source_->Workbook() : nullptr; }

TsWorksheet* TsWorksheetGrid::Worksheet() const {
  return source_ ? source_->Worksheet() : nullptr;
}

void TsWorksheetGrid::OnWorkbookChanged() {
  // Cached fonts refer to the old workbook's font list.
  ClearFontCache();
  OnWorksheetSelected();
}

void TsWorksheetGrid::OnWorksheetSelected() {
  // An open edit is cancelled, not committed, when the shown sheet changes.
  if (editing_) CancelEdit();
  ResetSheetDefaults();
  ApplySheetDirection();
  TsWorksheet* sheet = Worksheet();
  // The selection is adopted before scrolling, because ScrollToCurrent works from curRow_ and
  // curCol_.
  AdoptSheetSelection();
  if (sheet) {
    // The sheet's stored scroll position is restored, but never into the frozen lines, where the
    // scrolled area cannot start.
    verticalScrollBar()->setValue(static_cast<int>(std::max(sheet->TopRow, FrozenRows())));
    horizontalScrollBar()->setValue(static_cast<int>(std::max(sheet->LeftCol, FrozenCols())));
  }
  UpdateScrollBars();
  ScrollToCurrent();
  Redraw();
  emit CurrentCellChanged();
  emit SelectionChanged();
}

void TsWorksheetGrid::AdoptSheetSelection() {
  TsWorksheet* sheet = Worksheet();
  // The active cell is clamped to the last valid index and starts as its own anchor.
  curRow_ = anchorRow_ = sheet ? std::min(sheet->ActiveCellRow, kMaxRowCount - 1) : 0;
  curCol_ = anchorCol_ = sheet ? std::min(sheet->ActiveCellCol, kMaxColCount - 1) : 0;
  otherRanges_.clear();
  if (sheet && !sheet->Selection.empty()) {
    // The sheet's own selection (as saved, as an undo put it back, or as moved with its rows).
    const TsCellRange& last = sheet->Selection.back();
    // The anchor becomes the corner opposite the active cell. For a last range of rows 2 to 5:
    // active row 5 gives anchor row 2, and active row 3 also gives Row1 = 2. If the active cell
    // lies outside that range, the sheet's selection is dropped.
    if (last.Contains(curRow_, curCol_)) {
      anchorRow_ = curRow_ == last.Row1 ? last.Row2 : last.Row1;
      anchorCol_ = curCol_ == last.Col1 ? last.Col2 : last.Col1;
      otherRanges_.assign(sheet->Selection.begin(), sheet->Selection.end() - 1);
    }
  }
}

void TsWorksheetGrid::OnChanged(const TsChangeSet& changes) {
  TsWorksheet* sheet = Worksheet();
  const TsSheetChanges* c = changes.Find(sheet);
  // The grid reacts only to undo or redo, or to structural changes of the shown sheet. Ordinary
  // edits reach it through ContentChanged and ActiveCellChanged.
  if (!sheet || !c || !(changes.FromHistory || c->Flags.Contains(chStructure))) return;
  if (editing_) CancelEdit();
  AdoptSheetSelection();
  UpdateScrollBars();
  ScrollToCurrent();
  Redraw();
  emit CurrentCellChanged();
  emit SelectionChanged();
}

void TsWorksheetGrid::OnActiveCellChanged(TsWorksheet* sheet, uint32_t row, uint32_t col) {
  // Ignores the echo of a move the grid itself made.
  if (sheet != Worksheet() || (row == curRow_ && col == curCol_)) return;
  SetCurrent(row, col, false);
}

void TsWorksheetGrid::OnContentChanged(TsWorksheet* sheet) {
  if (sheet != Worksheet()) return;
  UpdateScrollBars();
  Redraw();
}

void TsWorksheetGrid::OnZoomChanged(TsWorksheet* sheet) {
  if (sheet != Worksheet()) return;
  ClearFontCache();
  UpdateScrollBars();
  Redraw();
  if (editing_) PlaceEditor();
}

void TsWorksheetGrid::ResetSheetDefaults() {
  sheetDefaultColPx_ = defaultColWidth_;
  sheetDefaultRowPx_ = defaultRowHeight_;
  TsWorksheet* sheet = Worksheet();
  if (!sheet) return;
  const double colPts = sheet->ReadDefaultColWidth(suPoints);
  const double rowPts = sheet->ReadDefaultRowHeight(suPoints);
  // The sheet's own default is used only when it is positive and differs from the model default by
  // more than 0.01 pt. A sheet at 72 pt keeps the grid's defaultColWidth_, while 90 pt becomes 120
  // px.
  if (std::abs(colPts - kModelDefaultColWidthPts) > 0.01 && colPts > 0)
    sheetDefaultColPx_ = colPts * kPixelsPerPoint;
  if (std::abs(rowPts - kModelDefaultRowHeightPts) > 0.01 && rowPts > 0)
    sheetDefaultRowPx_ = rowPts * kPixelsPerPoint;
}

// --- View settings ------------------------------------------------------------------------------

bool TsWorksheetGrid::IsMirrored() const {
  TsWorksheet* sheet = Worksheet();
  return sheet && sheet->BiDiMode() == bdRTL;
}

int TsWorksheetGrid::MirrorX(int x) const {
  // With a width of 800, x = 0 maps to 799.
  return IsMirrored() ? viewport()->width() - 1 - x : x;
}

QRect TsWorksheetGrid::MirrorRect(const QRect& rect) const {
  if (!IsMirrored()) return rect;
  // With a width of 800, a rect at left 50 that is 100 wide moves to left 650.
  return QRect(viewport()->width() - rect.left() - rect.width(), rect.top(), rect.width(), rect.height());
}

void TsWorksheetGrid::ApplySheetDirection() {
  const Qt::LayoutDirection direction = IsMirrored() ? Qt::RightToLeft : Qt::LeftToRight;
  if (layoutDirection() != direction) setLayoutDirection(direction);
}

double TsWorksheetGrid::ZoomFactor() const {
  TsWorksheet* sheet = Worksheet();
  return sheet ? sheet->ZoomFactor() : 1.0;
}

void TsWorksheetGrid::SetZoomFactor(double zoom) {
  // A non-finite zoom is rejected before clamping; an unchanged zoom makes no command.
  if (!std::isfinite(zoom)) return;
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  if (!Worksheet() || zoom == ZoomFactor()) return;
  // The zoom is stored only through an undoable command, and ZoomChanged then refreshes fonts and
  // layout.
  Run(MakeZoomCommand(source_->WorksheetIndex(), zoom));  // reported through ZoomChanged
}

bool TsWorksheetGrid::ShowGridLines() const {
  TsWorksheet* sheet = Worksheet();
  // Without a sheet, grid lines count as shown.
  return !sheet || sheet->Options.Contains(soShowGridLines);
}

void TsWorksheetGrid::SetShowGridLines(bool on) {
  if (Worksheet() && on != ShowGridLines())
    Run(MakeSheetOptionCommand(source_->WorksheetIndex(), soShowGridLines, on));
  Redraw();
}

bool TsWorksheetGrid::ShowHeaders() const {
  TsWorksheet* sheet = Worksheet();
  return !sheet || sheet->Options.Contains(soShowHeaders);
}

void TsWorksheetGrid::SetShowHeaders(bool on) {
  if (Worksheet() && on != ShowHeaders())
    Run(MakeSheetOptionCommand(source_->WorksheetIndex(), soShowHeaders, on));
  Redraw();
  if (editing_) PlaceEditor();
}

uint32_t TsWorksheetGrid::FrozenRows() const {
  TsWorksheet* sheet = Worksheet();
  if (!sheet || !sheet->Options.Contains(soHasFrozenPanes)) return 0;
  // A negative pane size counts as no frozen lines.
  return static_cast<uint32_t>(std::max(sheet->TopPaneHeight, 0));
}

uint32_t TsWorksheetGrid::FrozenCols() const {
  TsWorksheet* sheet = Worksheet();
  if (!sheet || !sheet->Options.Contains(soHasFrozenPanes)) return 0;
  return static_cast<uint32_t>(std::max(sheet->LeftPaneWidth, 0));
}

void TsWorksheetGrid::SetFrozenRows(uint32_t count) {
  if (!Worksheet()) return;
  // At least one scrollable row remains below the frozen rows.
  count = std::min(count, kMaxRowCount - 1);
  if (count != FrozenRows()) Run(MakeFrozenPanesCommand(source_->WorksheetIndex(), count, FrozenCols()));
  UpdateScrollBars();
  Redraw();
}

void TsWorksheetGrid::SetFrozenCols(uint32_t count) {
  if (!Worksheet()) return;
  count = std::min(count, kMaxColCount - 1);
  if (count != FrozenCols()) Run(MakeFrozenPanesCommand(source_->WorksheetIndex(), FrozenRows(), count));
  UpdateScrollBars();
  Redraw();
}

void TsWorksheetGrid::SetShowPageBreaks(bool on) {
  showPageBreaks_ = on;
  Redraw();
}

void TsWorksheetGrid::SetTextOverflow(bool on) {
  textOverflow_ = on;
  Redraw();
}

void TsWorksheetGrid::SetDefaultColWidth(int pixels) {
  // Widths below one pixel are raised to 1, and the sheet's own default is applied again on top.
  defaultColWidth_ = std::max(pixels, 1);
  ResetSheetDefaults();
  Redraw();
}

void TsWorksheetGrid::SetDefaultRowHeight(int pixels) {
  defaultRowHeight_ = std::max(pixels, 1);
  ResetSheetDefaults();
  Redraw();
}

void TsWorksheetGrid::SetGridFont(const QString& family, int pixelSize) {
  gridFont_ = QFont(family);
  gridFontPixels_ = std::max(pixelSize, 1);
  gridFont_.setPixelSize(gridFontPixels_);
  Redraw();
}

void TsWorksheetGrid::EndUpdate() {
  // Nested locks are counted; only the last EndUpdate refreshes, and an EndUpdate without a lock
  // does nothing.
  if (updateLock_ > 0 && --updateLock_ == 0) {
    UpdateScrollBars();
    Redraw();
  }
}

void TsWorksheetGrid::Redraw() {
  if (updateLock_ == 0) viewport()->update();
}

void TsWorksheetGrid::InvalidateGridRect(const TGridRect& rect) {
  if (updateLock_ > 0) return;
  Layout();
  // Lines before the first sheet row or column are clamped to 0.
  const int64_t r1 = std::max<int64_t>(GridToSheet(rect.Top), 0);
  const int64_t c1 = std::max<int64_t>(GridToSheet(rect.Left), 0);
  const int64_t r2 = GridToSheet(rect.Bottom), c2 = GridToSheet(rect.Right);
  QRect area;
  for (const TLine& r : rows_) {
    if (r.Index < r1 || r.Index > r2) continue;
    for (const TLine& c : cols_) {
      if (c.Index >= c1 && c.Index <= c2) area |= QRect(c.Pos, r.Pos, c.Size, r.Size);
    }
  }
  // Text may overflow into neighbours: repaint the whole rows.
  if (!area.isEmpty()) viewport()->update(QRect(0, area.top(), viewport()->width(), area.height()));
}

// --- Fonts -------------------------------------------------------------------------------------

void TsWorksheetGrid::ClearFontCache() {
  fonts_.clear();
  fontZoom_ = 0;
}

const TsWorksheetGrid::TFontEntry& TsWorksheetGrid::FontEntry(int32_t fontIndex) {
  const double zoom = ZoomFactor();
  // The cache holds fonts for a single zoom; any zoom change empties it.
  if (zoom != fontZoom_) {
    fonts_.clear();
    fontZoom_ = zoom;
  }
  auto it = fonts_.find(fontIndex);
  if (it != fonts_.end()) return it->second;
  const TsFont* model = Workbook() ? Workbook()->GetFont(fontIndex) : nullptr;
  // An unknown font index falls back to the workbook's default font; without a workbook, the grid
  // family is used at 10 pt.
  if (!model && Workbook()) model = Workbook()->GetDefaultFont();
  QFont font(model ? QString::fromStdString(model->FontName) : gridFont_.family());
  double points = model && model->Size > 0 ? model->Size : 10.0;
  // Superscript and subscript are drawn at two thirds of their size: 12 pt becomes 8 pt, which is
  // 11 px at zoom 1.
  if (model && model->Position != fpNormal) points *= 2.0 / 3.0;
  // For example, 10 pt at zoom 1 gives 13.33, which rounds to 13 px, never less than 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * kPixelsPerPoint * zoom))));
  uint32_t color = scBlack;
  if (model) {
    font.setBold(model->Style.Contains(fssBold));
    font.setItalic(model->Style.Contains(fssItalic));
    font.setUnderline(model->Style.Contains(fssUnderline));
    font.setStrikeOut(model->Style.Contains(fssStrikeOut));
    color = model->Color;
  }
  return fonts_.emplace(fontIndex, TFontEntry{font, QFontMetrics(font), color, {}}).first->second;
}

// --- Layout ------------------------------------------------------------------------------------

int TsWorksheetGrid::ColWidthPx(uint32_t col) const {
  // While a column border is dragged, the live drag size replaces the model width.
  if (drag_ == dgColSize && col == dragIndex_ && dragSize_ >= 0) return dragSize_;
  TsWorksheet* sheet = Worksheet();
  double px = sheetDefaultColPx_;
  if (sheet) {
    if (const TCol* rec = sheet->FindCol(col)) {
      // Hidden columns get 0, and Layout gives zero-width lines no entry.
      if (rec->Options.Contains(croHidden)) return 0;
      // Only custom widths are read from the model; the others use the sheet default. A 96 px
      // width at zoom 0.5 gives 48 px.
      if (rec->ColWidthType == cwtCustom) px = sheet->GetColWidth(col, suPoints) * kPixelsPerPoint;
    }
  }
  return std::max(1, static_cast<int>(std::lround(px * ZoomFactor())));
}

int TsWorksheetGrid::RowHeightPx(uint32_t row) const {
  if (drag_ == dgRowSize && row == dragIndex_ && dragSize_ >= 0) return dragSize_;
  TsWorksheet* sheet = Worksheet();
  double px = sheetDefaultRowPx_;
  if (sheet) {
    if (const TRow* rec = sheet->FindRow(row)) {
      if (rec->Options.Contains(croHidden)) return 0;
      // A row uses its model height only if that height is non-default and positive.
      if (rec->RowHeightType != rhtDefault && rec->Height > 0)
        px = sheet->GetRowHeight(row, suPoints) * kPixelsPerPoint;
    }
  }
  return std::max(1, static_cast<int>(std::lround(px * ZoomFactor())));
}

uint32_t TsWorksheetGrid::TopRow() const {
  // The scroll value is the top scrolled row, never inside the frozen rows.
  return std::max(static_cast<uint32_t>(std::max(verticalScrollBar()->value(), 0)), FrozenRows());
}

uint32_t TsWorksheetGrid::LeftCol() const {
  return std::max(static_cast<uint32_t>(std::max(horizontalScrollBar()->value(), 0)), FrozenCols());
}

int TsWorksheetGrid::RowHeaderWidth(uint32_t lastRow) const {
  if (!ShowHeaders()) return 0;
  QFont font = gridFont_;
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(gridFontPixels_ * ZoomFactor()))));
  QFontMetrics fm(font);
  // There is room for at least three digits, so the width stays steady for small row numbers; last
  // row 12344 measures "12345".
  const QString digits = QString::number(std::max<uint32_t>(lastRow + 1, 100));
  return fm.horizontalAdvance(digits) + static_cast<int>(std::lround(10 * ZoomFactor())) + 2;
}

void TsWorksheetGrid::Layout() {
  const int width = viewport()->width(), height = viewport()->height();
  const double zoom = ZoomFactor();
  // The header height follows the grid's default row height, not the sheet's.
  colHeaderHeight_ = ShowHeaders() ? std::max(1, static_cast<int>(std::lround(defaultRowHeight_ * zoom))) : 0;
  rows_.clear();
  int y = colHeaderHeight_;
  const uint32_t frozenRows = FrozenRows();
  // Frozen rows are laid out first, just below the header, and the scrolled rows follow from
  // TopRow.
  for (uint32_t r = 0; r < frozenRows && y < height; ++r) {
    const int h = RowHeightPx(r);
    if (h > 0) rows_.push_back({r, y, h});
    y += h;
  }
  // This is where the scrolled area starts; ColPos and RowPos extrapolate from it.
  frozenBottom_ = y;
  int steps = 0;
  // Hidden rows add no height, so without the step bound a run of hidden rows could make the loop
  // walk millions of rows.
  for (uint32_t r = TopRow(); y < height && r < kMaxRowCount && steps < kMaxLayoutSteps; ++r, ++steps) {
    const int h = RowHeightPx(r);
    if (h > 0) rows_.push_back({r, y, h});
    y += h;
  }
  // The header width depends on the last visible row, so it is computed after the rows and before
  // the columns start at it.
  rowHeaderWidth_ = RowHeaderWidth(rows_.empty() ? 0 : rows_.back().Index);
  cols_.clear();
  int x = rowHeaderWidth_;
  const uint32_t frozenCols = FrozenCols();
  for (uint32_t c = 0; c < frozenCols && x < width; ++c) {
    const int w = ColWidthPx(c);
    if (w > 0) cols_.push_back({c, x, w});
    x += w;
  }
  frozenRight_ = x;
  steps = 0;
  for (uint32_t c = LeftCol(); x < width && c < kMaxColCount && steps < kMaxLayoutSteps; ++c, ++steps) {
    const int w = ColWidthPx(c);
    if (w > 0) cols_.push_back({c, x, w});
    x += w;
  }
}

const TsWorksheetGrid::TLine* TsWorksheetGrid::FindLine(const std::vector<TLine>& lines,
                                                        uint32_t index) const {
  // Only laid-out lines are searched; hidden or off-view lines give nullptr.
  for (const TLine& line : lines)
    if (line.Index == index) return &line;
  return nullptr;
}

// Outside the view, positions are extrapolated from the first scrolled or the last line in view
// (merged ranges reaching out of view need them); the walk is bounded.
int TsWorksheetGrid::ColPos(uint32_t col) const {
  if (const TLine* line = FindLine(cols_, col)) return line->Pos;
  const uint32_t left = LeftCol();
  // A frozen column that is not laid out lies past the viewport, and it gets the row header width.
  if (col < FrozenCols()) return rowHeaderWidth_;
  int x = frozenRight_;
  if (col < left) {
    // Widths are subtracted walking left from LeftCol: with left 10 and col 8, x is frozenRight_
    // minus the widths of 9 and 8.
    for (uint32_t c = left; c > col && x > -100000; --c) x -= ColWidthPx(c - 1);
    return x;
  }
  // Widths are added from LeftCol up to col - 1, stopping at 100000 px.
  for (uint32_t c = left; c < col && x < 100000; ++c) x += ColWidthPx(c);
  return x;
}

int TsWorksheetGrid::RowPos(uint32_t row) const {
  if (const TLine* line = FindLine(rows_, row)) return line->Pos;
  const uint32_t top = TopRow();
  if (row < FrozenRows()) return colHeaderHeight_;
  int y = frozenBottom_;
  if (row < top) {
    for (uint32_t r = top; r > row && y > -100000; --r) y -= RowHeightPx(r - 1);
    return y;
  }
  for (uint32_t r = top; r < row && y < 100000; ++r) y += RowHeightPx(r);
  return y;
}

QRect TsWorksheetGrid::CellRect(uint32_t row, uint32_t col) {
  Layout();
  const TLine* r = FindLine(rows_, row);
  const TLine* c = FindLine(cols_, col);
  // A hidden or off-view cell gives an empty rect.
  if (!r || !c) return {};
  return MirrorRect(QRect(c->Pos, r->Pos, c->Size, r->Size));
}

bool TsWorksheetGrid::CellAt(const QPoint& screenPos, int64_t& row, int64_t& col) {
  Layout();
  // The point is mirrored back into the unmirrored layout coordinates.
  const QPoint pos(MirrorX(screenPos.x()), screenPos.y());
  // -2 means no hit and -1 means a header, so the top-left corner gives (-1, -1).
  row = col = -2;
  if (pos.y() < colHeaderHeight_) row = -1;
  if (pos.x() < rowHeaderWidth_) col = -1;
  for (const TLine& r : rows_)
    if (row == -2 && pos.y() >= r.Pos && pos.y() < r.Pos + r.Size) row = r.Index;
  for (const TLine& c : cols_)
    if (col == -2 && pos.x() >= c.Pos && pos.x() < c.Pos + c.Size) col = c.Index;
  // A header hit also returns true; only a point past the laid-out lines fails.
  return row != -2 && col != -2;
}

// --- Scrolling ---------------------------------------------------------------------------------

int TsWorksheetGrid::VisibleRowCount() {
  Layout();
  int count = 0;
  for (const TLine& r : rows_)
    if (r.Index >= FrozenRows() && r.Pos + r.Size <= viewport()->height()) ++count;
  return std::max(count, 1);
}

void TsWorksheetGrid::UpdateScrollBars() {
  TsWorksheet* sheet = Worksheet();
  uint32_t lastRow = 0, lastCol = 0;
  if (sheet && sheet->GetCellCount() > 0) {
    lastRow = LastIndex(sheet->GetLastRowIndex());
    lastCol = LastIndex(sheet->GetLastColIndex());
  }
  const uint32_t pageRows = 50, pageCols = 20;
  // The range reaches 50 rows past the largest of the last used row, the current row and the top
  // row, capped at the last row. Last row 200, current 10 and top 0 give 250.
  const uint32_t maxRow = std::min<uint32_t>(std::max({lastRow, curRow_, TopRow()}) + pageRows, kMaxRowCount - 1);
  const uint32_t maxCol = std::min<uint32_t>(std::max({lastCol, curCol_, LeftCol()}) + pageCols, kMaxColCount - 1);
  // The minimum is the frozen count, so a scroll value always names a scrollable line.
  verticalScrollBar()->setRange(static_cast<int>(FrozenRows()), static_cast<int>(maxRow));
  horizontalScrollBar()->setRange(static_cast<int>(FrozenCols()), static_cast<int>(maxCol));
  verticalScrollBar()->setPageStep(20);
  horizontalScrollBar()->setPageStep(5);
}

void TsWorksheetGrid::ScrollToCurrent() {
  // Ranges are updated first, so the setValue calls below are not clamped short of the current
  // cell.
  UpdateScrollBars();
  const int height = viewport()->height(), width = viewport()->width();
  // A current row inside the frozen rows needs no vertical scroll.
  if (curRow_ >= FrozenRows()) {
    if (curRow_ < TopRow()) {
      verticalScrollBar()->setValue(static_cast<int>(curRow_));
    } else {
      Layout();
      const TLine* line = FindLine(rows_, curRow_);
      // Missing means the row lies past the viewport, and the layout loop stopped before it.
      if (!line || line->Pos + line->Size > height) {
        // The top row that shows the current row as the last full one.
        int room = height - frozenBottom_ - RowHeightPx(curRow_);
        uint32_t top = curRow_;
        while (top > FrozenRows() && room - RowHeightPx(top - 1) >= 0) room -= RowHeightPx(--top);
        verticalScrollBar()->setValue(static_cast<int>(top));
      }
    }
  }
  if (curCol_ >= FrozenCols()) {
    if (curCol_ < LeftCol()) {
      horizontalScrollBar()->setValue(static_cast<int>(curCol_));
    } else {
      Layout();
      const TLine* line = FindLine(cols_, curCol_);
      if (!line || line->Pos + line->Size > width) {
        // This is the same back-walk for columns, so the current column ends up as the last full
        // one.
        int room = width - frozenRight_ - ColWidthPx(curCol_);
        uint32_t left = curCol_;
        while (left > FrozenCols() && room - ColWidthPx(left - 1) >= 0) room -= ColWidthPx(--left);
        horizontalScrollBar()->setValue(static_cast<int>(left));
      }
    }
  }
}

void TsWorksheetGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new viewport size changes how many lines fit, so the ranges are recomputed.
  UpdateScrollBars();
  if (editing_) PlaceEditor();
}

// Pixel deltas are ignored; the scroll values are indices. They are written straight into the
// sheet, with no command, so OnWorksheetSelected can restore them later.
void TsWorksheetGrid::scrollContentsBy(int, int) {
  if (TsWorksheet* sheet = Worksheet()) {
    sheet->TopRow = TopRow();
    sheet->LeftCol = LeftCol();
  }
  Redraw();
  if (editing_) PlaceEditor();
}

}  // namespace cellora::app
