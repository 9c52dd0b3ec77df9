// Worksheet grid: cursor, selection, keyboard, mouse and in-place editing.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

#include "ai/ai_functions.h"
#include "app_messages.h"
#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "edit/cell_commands.h"
#include "edit/row_col_commands.h"
#include "message_box.h"
#include "model/hyperlinks.h"
#include "model/worksheet.h"

namespace cellora::app {

namespace {

// Distances up to this value on either side count, so the grab zone around each border is seven
// pixels wide.
constexpr int kSizingMargin = 3;  // pixels either side of a header border that grab it

// Converts editor text to the UTF-8 std::string that the edit commands take.
std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

// --- Cursor and selection ----------------------------------------------------------------------

TGridRect TsWorksheetGrid::Selection() const {
  // The anchor and the current cell can lie in any order, so min/max make Left <= Right and Top <=
  // Bottom. For example, anchor column 5 and current column 2 with headers shown give Left 3 and
  // Right 6.
  TGridRect rect;
  rect.Left = SheetToGrid(std::min(anchorCol_, curCol_));
  rect.Right = SheetToGrid(std::max(anchorCol_, curCol_));
  rect.Top = SheetToGrid(std::min(anchorRow_, curRow_));
  rect.Bottom = SheetToGrid(std::max(anchorRow_, curRow_));
  return rect;
}

// The Ctrl-added ranges come first and the anchor/current range is appended last, normalized like
// Selection(), so callers can take back() as the current range.
std::vector<TsCellRange> TsWorksheetGrid::SelectedRanges() const {
  std::vector<TsCellRange> ranges = otherRanges_;
  ranges.push_back({std::min(anchorRow_, curRow_), std::min(anchorCol_, curCol_),
                    std::max(anchorRow_, curRow_), std::max(anchorCol_, curCol_)});
  return ranges;
}

// Clamping turns a header index into sheet row or column 0. With headers shown, grid 0 gives -1,
// which becomes 0.
void TsWorksheetGrid::MoveCurrentCell(int64_t gridRow, int64_t gridCol) {
  const int64_t row = std::clamp<int64_t>(GridToSheet(gridRow), 0, kMaxRowCount - 1);
  const int64_t col = std::clamp<int64_t>(GridToSheet(gridCol), 0, kMaxColCount - 1);
  SetCurrent(static_cast<uint32_t>(row), static_cast<uint32_t>(col), false);
}

// The first SetCurrent collapses onto the second corner, which makes it the anchor and drops the
// Ctrl ranges. The second SetCurrent extends to the first corner and keeps that anchor. The anchor
// is then written again so it holds the second corner exactly as given.
void TsWorksheetGrid::SelectRange(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2) {
  otherRanges_.clear();
  SetCurrent(row2, col2, false);
  SetCurrent(row1, col1, true);
  anchorRow_ = row2;
  anchorCol_ = col2;
  SyncSelectionToSheet();
  Redraw();
}

// The selection is captured before SetCurrent(..., false) clears otherRanges_. It is restored
// afterwards, so the previous current range joins the others and the new range becomes current.
// The final emit reports the combined selection, because the emits inside SetCurrent ran while
// otherRanges_ was still empty.
void TsWorksheetGrid::AddSelectedRange(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2) {
  if (editing_ && !CommitEdit(emNone)) return;
  std::vector<TsCellRange> keep = SelectedRanges();
  SetCurrent(row2, col2, false);
  SetCurrent(row1, col1, true);
  anchorRow_ = row2;
  anchorCol_ = col2;
  otherRanges_ = std::move(keep);
  SyncSelectionToSheet();
  Redraw();
  emit SelectionChanged();
}

// An open edit is committed first; if the model refuses it, the cursor stays where it is. Without
// extend, the anchor collapses onto the new cell and the Ctrl ranges are dropped. The source
// learns the new active cell only on a real move, but SelectionChanged is emitted every time.
void TsWorksheetGrid::SetCurrent(uint32_t row, uint32_t col, bool extend) {
  if (editing_ && !CommitEdit(emNone)) return;
  row = std::min(row, kMaxRowCount - 1);
  col = std::min(col, kMaxColCount - 1);
  const bool moved = row != curRow_ || col != curCol_;
  curRow_ = row;
  curCol_ = col;
  if (!extend) {
    anchorRow_ = row;
    anchorCol_ = col;
    otherRanges_.clear();
  }
  ScrollToCurrent();
  if (moved && source_) source_->SelectCell(row, col);
  SyncSelectionToSheet();
  Redraw();
  if (moved) emit CurrentCellChanged();
  emit SelectionChanged();
}

// Pushes every selected range, current one last, to the workbook source; this does nothing without
// a source or an active sheet.
void TsWorksheetGrid::SyncSelectionToSheet() {
  if (!source_ || !Worksheet()) return;
  source_->SetSelection(SelectedRanges());
}

// The sum is formed in 64 bits so that negative deltas clamp instead of wrapping. For example, row
// 2 with PageUp of 10 gives -8, which clamps to 0.
void TsWorksheetGrid::MoveBy(int64_t dRow, int64_t dCol, bool extend) {
  const int64_t row = std::clamp<int64_t>(int64_t{curRow_} + dRow, 0, kMaxRowCount - 1);
  const int64_t col = std::clamp<int64_t>(int64_t{curCol_} + dCol, 0, kMaxColCount - 1);
  SetCurrent(static_cast<uint32_t>(row), static_cast<uint32_t>(col), extend);
}

// A cell that is absent from the sheet counts as blank, as does one whose content type is empty.
bool TsWorksheetGrid::CellIsBlank(uint32_t row, uint32_t col) const {
  TsWorksheet* sheet = Worksheet();
  const TCell* cell = sheet ? sheet->FindCell(row, col) : nullptr;
  return !cell || cell->ContentType == cctEmpty;
}

// Ctrl+arrow: to the end of the block of filled cells, or to the next filled cell, or to the
// sheet's edge when there is none.
void TsWorksheetGrid::MoveToDataEdge(int dRow, int dCol, bool extend) {
  TsWorksheet* sheet = Worksheet();
  if (!sheet) return;
  // On a sheet with no cells, both data bounds fall back to 0.
  int64_t lastRow = sheet->GetCellCount() ? sheet->GetLastRowIndex() : 0;
  int64_t lastCol = sheet->GetCellCount() ? sheet->GetLastColIndex() : 0;
  // A move towards higher indices stops at the last used line, or at the current line when that is
  // further. For example, with data in rows 0..4 and the cursor at row 10, maxRow is 10. The lower
  // bound of 0 is enforced by inside().
  const int64_t maxRow = dRow > 0 ? std::max<int64_t>(lastRow, curRow_) : kMaxRowCount - 1;
  const int64_t maxCol = dCol > 0 ? std::max<int64_t>(lastCol, curCol_) : kMaxColCount - 1;
  int64_t r = curRow_, c = curCol_;
  auto inside = [&](int64_t rr, int64_t cc) { return rr >= 0 && cc >= 0 && rr <= maxRow && cc <= maxCol; };
  auto blank = [&](int64_t rr, int64_t cc) { return CellIsBlank(static_cast<uint32_t>(rr), static_cast<uint32_t>(cc)); };
  // With data in rows 0..4, Ctrl+Down from row 1 finds the start and the next cell filled and
  // walks to row 4. Ctrl+Up from blank row 7 takes the other branch and stops at row 4, the first
  // filled cell.
  const bool startFilled = !blank(r, c);
  const bool nextFilled = inside(r + dRow, c + dCol) && !blank(r + dRow, c + dCol);
  if (startFilled && nextFilled) {
    while (inside(r + dRow, c + dCol) && !blank(r + dRow, c + dCol)) r += dRow, c += dCol;
  } else {
    r += dRow, c += dCol;
    while (inside(r, c) && blank(r, c)) r += dRow, c += dCol;
    // When the scan leaves the bounds without finding a filled cell, it steps back onto the last
    // line inside them. Ctrl+Down from row 4 reaches row 5, which lies outside, and ends back at
    // 4.
    if (!inside(r, c)) r -= dRow, c -= dCol;
  }
  // The walk never leaves the bounds, but clamping keeps the casts to uint32_t in range.
  r = std::clamp<int64_t>(r, 0, kMaxRowCount - 1);
  c = std::clamp<int64_t>(c, 0, kMaxColCount - 1);
  SetCurrent(static_cast<uint32_t>(r), static_cast<uint32_t>(c), extend);
}

// --- Editing -----------------------------------------------------------------------------------

void TsWorksheetGrid::TypeIntoCell(TsWorkbookSource& source, uint32_t row, uint32_t col,
                                    const QString& text) {
  // A negative index means there is no active worksheet; the text is then dropped without an
  // error.
  const int32_t sheet = source.WorksheetIndex();
  if (sheet < 0) return;
  source.Execute(
      std::make_unique<TsSetCellTextCommand>(sheet, row, col, Utf8(text), fdLocalized, source.AutoDetectCellType));
}

// Returns false without a source; otherwise it returns what RunGuarded reports about executing the
// command.
bool TsWorksheetGrid::Run(std::unique_ptr<TsEditCommand> command) {
  if (!source_) return false;
  return RunGuarded(this, [&] { source_->Execute(std::move(command)); });
}

// A missing cell edits as empty text. A formula cell shows its formula prefixed with "=" so that
// retyping it stores a formula again.
QString TsWorksheetGrid::EditText(TsWorksheet& sheet, uint32_t row, uint32_t col) {
  const TCell* cell = sheet.FindCell(row, col);
  if (!cell) return {};
  if (sheet.HasFormula(cell))
    return QStringLiteral("=") + QString::fromStdString(sheet.ReadFormulaAsString(cell, true));
  return QString::fromStdString(sheet.ReadAsText(cell));
}

// The target cell is fixed in editRow_/editCol_ because CommitEdit and PlaceEditor work on that
// cell rather than on the cursor.
void TsWorksheetGrid::EditCurrentCell(const QString* text) {
  TsWorksheet* sheet = Worksheet();
  if (!sheet) return;
  editRow_ = curRow_;
  editCol_ = curCol_;
  editing_ = true;
  editor_->SetText(text ? *text : EditText(*sheet, editRow_, editCol_));
  QFont font = gridFont_;
  // The editor font follows the zoom with a floor of 1 pixel. For example, 13 px at zoom 1.5
  // becomes lround(19.5) = 20, and at zoom 0.01 it becomes 0 and is raised to 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(gridFontPixels_ * ZoomFactor()))));
  editor_->setFont(font);
  PlaceEditor();
  editor_->show();
  editor_->setFocus(Qt::OtherFocusReason);
}

void TsWorksheetGrid::PlaceEditor() {
  if (!editing_) return;
  QRect rect = CellRect(editRow_, editCol_);
  // When the cell is scrolled out of view, CellRect is empty, so the rectangle is rebuilt from
  // layout positions and mirrored for the screen.
  if (rect.isEmpty())
    rect = MirrorRect(QRect(ColPos(editCol_), RowPos(editRow_), ColWidthPx(editCol_), RowHeightPx(editRow_)));
  const QFontMetrics fm(editor_->font());
  const QStringList lines = editor_->toPlainText().split(QLatin1Char('\n'));
  int textWidth = 0;
  for (const QString& line : lines) textWidth = std::max(textWidth, fm.horizontalAdvance(line));
  // The editor is at least as wide as its longest line plus 12 pixels and as tall as all its lines
  // plus 6. Its width is capped at the viewport width.
  const int width = std::max(rect.width(), textWidth + 12);
  const int height = std::max(rect.height(), static_cast<int>(lines.size()) * fm.lineSpacing() + 6);
  const int shown = std::min(width, viewport()->width());
  // A long text grows the editor towards the reading direction's end.
  const int left = IsMirrored() ? std::max(rect.right() + 1 - shown, 0) : rect.left();
  editor_->setGeometry(left, rect.top(), shown, height);
}

bool TsWorksheetGrid::CommitEdit(TEditMove move) {
  // With no edit open this returns true. A nested call made while a commit runs returns false,
  // because editing_ is still set, and it starts no second write.
  if (!editing_ || committing_) return !editing_;
  TsWorksheet* sheet = Worksheet();
  // Without an active sheet the text has nowhere to go, so the edit is dropped and counted as
  // done.
  if (!sheet) {
    CancelEdit();
    return true;
  }
  committing_ = true;
  const QString text = editor_->Text();
  const bool ok = RunGuarded(this, [&] { TypeIntoCell(*source_, editRow_, editCol_, text); });
  committing_ = false;
  if (!ok) {
    // The text stays in the editor so that it can be corrected.
    editor_->setFocus(Qt::OtherFocusReason);
    return false;
  }
  // The editor is closed before the move, so SetCurrent inside MoveBy finds no edit open and does
  // not commit again.
  editing_ = false;
  editor_->hide();
  setFocus(Qt::OtherFocusReason);
  switch (move) {
    case emDown: MoveBy(1, 0, false); break;
    case emUp: MoveBy(-1, 0, false); break;
    case emRight: MoveBy(0, 1, false); break;
    case emLeft: MoveBy(0, -1, false); break;
    case emNone: break;
  }
  Redraw();
  return true;
}

// Discards the editor text without touching the model.
void TsWorksheetGrid::CancelEdit() {
  if (!editing_) return;
  editing_ = false;
  editor_->hide();
  setFocus(Qt::OtherFocusReason);
  Redraw();
}

void TsWorksheetGrid::DeleteSelectionContent() {
  if (!Worksheet()) return;
  // One command clears every selected range, including the Ctrl-added ones, so the whole deletion
  // is a single undo step; Run shows any refusal.
  Run(std::make_unique<TsClearCellsCommand>(source_->WorksheetIndex(), SelectedRanges(), clContent));
  Redraw();
}

// --- Clipboard frame and fill handle -------------------------------------------------------------

void TsWorksheetGrid::SetClipboardRange(TsWorksheet* sheet, const TsCellRange& range, bool cut) {
  // Only the sheet pointer marks a frame as present: HasClipboardRange tests it, and
  // ClearClipboardRange nulls just the pointer.
  clipboardSheet_ = sheet;
  clipboardRange_ = range;
  clipboardCut_ = cut;
  Redraw();
}

void TsWorksheetGrid::ClearClipboardRange() {
  if (!clipboardSheet_) return;
  clipboardSheet_ = nullptr;
  Redraw();
}

QRect TsWorksheetGrid::FillHandleRect() {
  // No handle is offered while editing or while several ranges are selected.
  if (!Worksheet() || editing_ || !otherRanges_.empty()) return {};
  const uint32_t r2 = std::max(anchorRow_, curRow_), c2 = std::max(anchorCol_, curCol_);
  // Layout runs first so that rows_ and cols_ describe the current view before the corner's
  // visibility is checked.
  Layout();
  if (!FindLine(rows_, r2) || !FindLine(cols_, c2)) return {};
  const int x = ColPos(c2) + ColWidthPx(c2), y = RowPos(r2) + RowHeightPx(r2);
  // A 6x6 square centred on the bottom-right corner. For example, a column at 100 with width 64
  // puts x at 164, so the square spans 161..166.
  return QRect(x - 3, y - 3, 6, 6);
}

// --- Keyboard ----------------------------------------------------------------------------------

bool TsWorksheetGrid::event(QEvent* event) {
  // Tab moves the cursor inside the grid instead of moving the focus to the next control.
  if (event->type() == QEvent::KeyPress) {
    // This is intercepted in event() because QWidget would otherwise spend Tab on moving the focus
    // before keyPressEvent sees it.
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

bool TsWorksheetGrid::viewportEvent(QEvent* event) {
  // Every event other than a tooltip request takes the normal path.
  if (event->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(event);
  auto* help = static_cast<QHelpEvent*>(event);
  const QString hint = CellHint(help->pos());
  if (hint.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(help->globalPos(), hint, viewport());
  // The tooltip request is consumed even when no hint exists, and any tooltip already shown is
  // hidden.
  return true;
}

QString TsWorksheetGrid::CellHint(const QPoint& pos) {
  TsWorksheet* sheet = Worksheet();
  int64_t row, col;
  // A point on a header (-1) or outside the cells yields no hint.
  if (!sheet || !CellAt(pos, row, col) || row < 0 || col < 0) return {};
  const TCell* cell = sheet->FindCell(static_cast<uint32_t>(row), static_cast<uint32_t>(col));
  if (!cell) return {};
  // A formula cell that IsStaleAICell reports gets the stale hint first. Its comment, if any,
  // follows after a blank line.
  if (cell->Flags.Contains(cfHasFormula) && IsStaleAICell(*sheet, cell->Row, cell->Col)) {
    const QString stale = QString::fromUtf8(msg::kAIStaleHint);
    if (!cell->Flags.Contains(cfHasComment)) return stale;
    return stale + QStringLiteral("\n\n") + QString::fromStdString(sheet->ReadComment(cell));
  }
  if (cell->Flags.Contains(cfHasComment)) return QString::fromStdString(sheet->ReadComment(cell));
  if (sheet->HasHyperlink(cell)) {
    const TsHyperlink link = sheet->ReadHyperlink(cell);
    // Without a tooltip, the target is shown after MaskHyperlinkPassword.
    return QString::fromStdString(link.Tooltip.empty() ? MaskHyperlinkPassword(link.Target) : link.Tooltip);
  }
  return {};
}

void TsWorksheetGrid::keyPressEvent(QKeyEvent* event) {
  const auto mods = event->modifiers();
  const bool shift = mods & Qt::ShiftModifier;
  const bool ctrl = mods & Qt::ControlModifier;
  switch (event->key()) {
    case Qt::Key_Up: ctrl ? MoveToDataEdge(-1, 0, shift) : MoveBy(-1, 0, shift); return;
    case Qt::Key_Down: ctrl ? MoveToDataEdge(1, 0, shift) : MoveBy(1, 0, shift); return;
    case Qt::Key_Left:
    case Qt::Key_Right: {
      // The arrows move the way they point on the screen, also on a mirrored sheet.
      const int dCol = (event->key() == Qt::Key_Right) != IsMirrored() ? 1 : -1;
      ctrl ? MoveToDataEdge(0, dCol, shift) : MoveBy(0, dCol, shift);
      return;
    }
    // Tab, Backtab and Enter always collapse the selection, even when Shift is held.
    case Qt::Key_Tab: MoveBy(0, 1, false); return;
    case Qt::Key_Backtab: MoveBy(0, -1, false); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: MoveBy(shift ? -1 : 1, 0, false); return;
    case Qt::Key_Home:
      if (ctrl) SetCurrent(0, 0, shift);
      else SetCurrent(curRow_, 0, shift);
      return;
    case Qt::Key_End:
      // Ctrl+End goes to the last used row and column, each taken on its own. Plain End, or End on
      // an empty sheet, is consumed without a move.
      if (ctrl && Worksheet() && Worksheet()->GetCellCount() > 0)
        SetCurrent(Worksheet()->GetLastRowIndex(), Worksheet()->GetLastColIndex(), shift);
      return;
    // A page is as many rows as VisibleRowCount reports; MoveBy clamps at both ends of the sheet.
    case Qt::Key_PageDown: MoveBy(VisibleRowCount(), 0, shift); return;
    case Qt::Key_PageUp: MoveBy(-VisibleRowCount(), 0, shift); return;
    case Qt::Key_F2: EditCurrentCell(); return;
    case Qt::Key_Delete: DeleteSelectionContent(); return;
    case Qt::Key_Escape:
      // When OnEscape is missing or declines, Escape falls through to the base class.
      if (OnEscape && OnEscape()) return;
      break;
    case Qt::Key_Backspace: {
      // Backspace opens the editor with empty text, so the cell's old content is not shown.
      const QString empty;
      EditCurrentCell(&empty);
      return;
    }
    default: break;
  }
  const QString text = event->text();
  // A printable key starts editing with that character in place of the cell's text. Ctrl and Meta
  // combinations go to the base class instead.
  if (!text.isEmpty() && text.at(0).isPrint() && !(mods & (Qt::ControlModifier | Qt::MetaModifier))) {
    EditCurrentCell(&text);
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

// --- Mouse -------------------------------------------------------------------------------------

bool TsWorksheetGrid::HeaderBorderAt(const QPoint& screenPos, bool& isCol, uint32_t& index) {
  Layout();
  // The hit test works in layout coordinates, so the same far-edge comparison serves both mirrored
  // and unmirrored sheets.
  const QPoint pos(MirrorX(screenPos.x()), screenPos.y());
  if (!ShowHeaders()) return false;
  // Column borders are sought only in the header band to the right of the row headers, and row
  // borders only in the column below the column header.
  if (pos.y() < colHeaderHeight_ && pos.x() >= rowHeaderWidth_) {
    for (const TLine& c : cols_) {
      // Each line is grabbed by its far edge, Pos + Size. The first match wins, and frozen lines
      // come first in cols_/rows_.
      if (std::abs(pos.x() - (c.Pos + c.Size)) <= kSizingMargin) {
        isCol = true;
        index = c.Index;
        return true;
      }
    }
  }
  if (pos.x() < rowHeaderWidth_ && pos.y() >= colHeaderHeight_) {
    for (const TLine& r : rows_) {
      if (std::abs(pos.y() - (r.Pos + r.Size)) <= kSizingMargin) {
        isCol = false;
        index = r.Index;
        return true;
      }
    }
  }
  return false;
}

void TsWorksheetGrid::mousePressEvent(QMouseEvent* event) {
  // Only the left button selects, sizes or fills; other buttons go to the base class.
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  if (editing_ && !CommitEdit(emNone)) return;
  setFocus(Qt::MouseFocusReason);
  const QPoint pos = event->position().toPoint();
  // FillHandleRect is in layout coordinates, so the press point is mirrored before the test. The
  // fill handle is checked before header borders and cells.
  if (FillHandleRect().contains(MirrorX(pos.x()), pos.y())) {
    drag_ = dgFill;
    fillFrom_ = {std::min(anchorRow_, curRow_), std::min(anchorCol_, curCol_), std::max(anchorRow_, curRow_),
                 std::max(anchorCol_, curCol_)};
    fillTo_ = fillFrom_;
    return;
  }
  bool isCol = false;
  uint32_t index = 0;
  if (HeaderBorderAt(pos, isCol, index)) {
    drag_ = isCol ? dgColSize : dgRowSize;
    dragIndex_ = index;
    // The start position is kept in layout x so that the drag delta keeps its sign on a mirrored
    // sheet.
    dragStart_ = isCol ? MirrorX(pos.x()) : pos.y();
    dragOrigSize_ = isCol ? ColWidthPx(index) : RowHeightPx(index);
    dragSize_ = -1;
    return;
  }
  int64_t row, col;
  if (!CellAt(pos, row, col)) return;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  pressMoved_ = false;
  pressRow_ = row;
  pressCol_ = col;
  // With Ctrl, a header adds a whole column or row. A cell adds a single-cell range that dragging
  // then extends.
  if (ctrl && !shift && (row >= 0 || col >= 0)) {
    // Another range besides the ones selected: a cell (dragged on), a column or a row.
    if (row < 0) AddSelectedRange(0, static_cast<uint32_t>(col), kMaxRowCount - 1, static_cast<uint32_t>(col));
    else if (col < 0) AddSelectedRange(static_cast<uint32_t>(row), 0, static_cast<uint32_t>(row), kMaxColCount - 1);
    else {
      AddSelectedRange(static_cast<uint32_t>(row), static_cast<uint32_t>(col), static_cast<uint32_t>(row),
                       static_cast<uint32_t>(col));
      drag_ = dgSelect;
    }
    return;
  }
  // The corner where both headers meet selects the whole sheet.
  if (row < 0 && col < 0) {
    SelectRange(0, 0, kMaxRowCount - 1, kMaxColCount - 1);
  } else if (row < 0) {  // column header
    if (shift) {
      // Shift on a column header extends to row 0 of the clicked column. Forcing the anchor to the
      // last row makes the selection span full columns between the anchor column and the clicked
      // one. The second sync is needed because the anchor changed after SetCurrent had already
      // synced.
      SetCurrent(0, static_cast<uint32_t>(col), true);
      anchorRow_ = kMaxRowCount - 1;
      SyncSelectionToSheet();
    } else {
      SelectRange(0, static_cast<uint32_t>(col), kMaxRowCount - 1, static_cast<uint32_t>(col));
    }
  } else if (col < 0) {  // row header
    if (shift) {
      SetCurrent(static_cast<uint32_t>(row), 0, true);
      anchorCol_ = kMaxColCount - 1;
      SyncSelectionToSheet();
    } else {
      SelectRange(static_cast<uint32_t>(row), 0, static_cast<uint32_t>(row), kMaxColCount - 1);
    }
  } else {
    SetCurrent(static_cast<uint32_t>(row), static_cast<uint32_t>(col), shift);
    drag_ = dgSelect;
  }
  Redraw();
}

void TsWorksheetGrid::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (drag_ == dgColSize || drag_ == dgRowSize) {
    // Shown while dragging; stored as one step when the button is released.
    const int delta = (drag_ == dgColSize ? MirrorX(pos.x()) : pos.y()) - dragStart_;
    // The preview never goes below 2 pixels.
    dragSize_ = std::max(dragOrigSize_ + delta, 2);
    Redraw();
    return;
  }
  if (drag_ == dgFill) {
    // The selection grows along the axis the mouse went furthest.
    int64_t row = 0, col = 0;
    if (CellAt(pos, row, col)) {
      // A header position counts as row or column 0.
      row = std::max<int64_t>(row, 0);
      col = std::max<int64_t>(col, 0);
      const TsCellRange& f = fillFrom_;
      // Distances are measured from the nearer edge of the source selection, and ties favour rows.
      // For example, source rows 2..4 in column 1 with the mouse at row 9, column 3 give dr 5 and
      // dc 2, so fillTo_ becomes rows 2..9.
      const int64_t dr = row > f.Row2 ? row - f.Row2 : (row < f.Row1 ? row - f.Row1 : 0);
      const int64_t dc = col > f.Col2 ? col - f.Col2 : (col < f.Col1 ? col - f.Col1 : 0);
      // Inside the source selection both distances are 0, so the area shrinks back to the
      // selection.
      fillTo_ = f;
      if (std::abs(dr) >= std::abs(dc) && dr != 0) {
        if (dr > 0) fillTo_.Row2 = static_cast<uint32_t>(row);
        else fillTo_.Row1 = static_cast<uint32_t>(row);
      } else if (dc != 0) {
        if (dc > 0) fillTo_.Col2 = static_cast<uint32_t>(col);
        else fillTo_.Col1 = static_cast<uint32_t>(col);
      }
      Redraw();
    }
    return;
  }
  if (drag_ == dgSelect && (event->buttons() & Qt::LeftButton)) {
    int64_t row, col;
    // The selection is extended only when the pointer enters another cell. pressMoved_ then stops
    // the release from following a hyperlink.
    if (CellAt(pos, row, col) && row >= 0 && col >= 0 && (row != curRow_ || col != curCol_)) {
      pressMoved_ = true;
      SetCurrent(static_cast<uint32_t>(row), static_cast<uint32_t>(col), true);
    }
    return;
  }
  bool isCol = false;
  uint32_t index = 0;
  // With no button dragging, the cursor shows what a press would start here: fill, sizing or
  // nothing.
  if (FillHandleRect().contains(MirrorX(pos.x()), pos.y()))
    viewport()->setCursor(Qt::CrossCursor);
  else if (HeaderBorderAt(pos, isCol, index))
    viewport()->setCursor(isCol ? Qt::SplitHCursor : Qt::SplitVCursor);
  else
    viewport()->unsetCursor();
}

void TsWorksheetGrid::mouseReleaseEvent(QMouseEvent* event) {
  // The drag state is copied and reset first, so every path below sees no drag in progress.
  const TDrag drag = drag_;
  const int size = dragSize_;
  drag_ = dgNone;
  dragSize_ = -1;
  if (drag == dgFill) {
    const TsCellRange from = fillFrom_, to = fillTo_;
    Redraw();
    // Nothing is filled when the area never grew or no OnFill handler is set.
    if (to == from || !OnFill) return;
    int direction = 0;
    // The checks mirror how mouseMoveEvent grows one edge. For example, source rows 2..4 filled
    // down to 9 gives direction 0 with 3 source lines. Left and right fills count columns instead.
    uint32_t lines = from.Row2 - from.Row1 + 1;
    if (to.Row2 > from.Row2) direction = 0;
    else if (to.Col2 > from.Col2) direction = 1, lines = from.Col2 - from.Col1 + 1;
    else if (to.Row1 < from.Row1) direction = 2;
    else direction = 3, lines = from.Col2 - from.Col1 + 1;
    OnFill(to, lines, direction);
    // The filled area becomes the selection.
    SelectRange(to.Row1, to.Col1, to.Row2, to.Col2);
    return;
  }
  if (drag == dgSelect) emit MouseSelectionDone();
  if ((drag == dgColSize || drag == dgRowSize) && size >= 0 && Worksheet() && size != dragOrigSize_) {
    // Pixels at the current zoom are brought to zoom 1 and converted at 72/96. For example, 128 px
    // at zoom 2 gives 64 px, which is 48 points.
    const float points = static_cast<float>(size / ZoomFactor() * 72.0 / 96.0);
    const int32_t sheet = source_->WorksheetIndex();
    // Every selected whole column (row) takes the size when the dragged one is among them.
    std::vector<TsLineSpan> lines{{dragIndex_, dragIndex_}};
    const bool isCol = drag == dgColSize;
    std::vector<TsCellRange> whole;
    for (const TsCellRange& r : SelectedRanges()) {
      const bool full = isCol ? (r.Row1 == 0 && r.Row2 >= kMaxRowCount - 1) : (r.Col1 == 0 && r.Col2 >= kMaxColCount - 1);
      if (full) whole.push_back(r);
    }
    auto spans = LineSpansOf(whole, !isCol);
    for (const TsLineSpan& s : spans)
      if (dragIndex_ >= s.First && dragIndex_ <= s.Last) lines = spans;
    if (isCol) Run(MakeColWidthCommand(sheet, lines, points, suPoints, cwtCustom));
    else Run(MakeRowHeightCommand(sheet, lines, points, suPoints, rhtCustom));
    Redraw();
    return;
  }
  // A click on a cell that did not move and had no Shift follows the cell's hyperlink. This also
  // applies to a Ctrl+click, which sets dgSelect as well.
  if (drag == dgSelect && !pressMoved_ && !(event->modifiers() & Qt::ShiftModifier) &&
      pressRow_ >= 0 && pressCol_ >= 0) {
    ClickHyperlink(static_cast<uint32_t>(pressRow_), static_cast<uint32_t>(pressCol_));
  }
}

void TsWorksheetGrid::ClickHyperlink(uint32_t row, uint32_t col) {
  TsWorksheet* sheet = Worksheet();
  if (!sheet || !OnClickHyperlink) return;
  const TCell* cell = sheet->FindCell(row, col);
  if (!sheet->HasHyperlink(cell)) return;
  const TsHyperlink link = sheet->ReadHyperlink(cell);
  // The callback runs through RunGuarded, so whatever it throws is handled there instead of
  // escaping the mouse event.
  RunGuarded(this, [&] { OnClickHyperlink(link); });
}

void TsWorksheetGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  bool isCol = false;
  uint32_t index = 0;
  if (HeaderBorderAt(pos, isCol, index)) {
    // The press of the double click started a sizing drag; it is dropped here. A row border gets
    // its computed height as an automatic height.
    drag_ = dgNone;
    if (isCol) AutoSizeCol(index);
    else if (TsWorksheet* sheet = Worksheet())
      Run(MakeRowHeightsCommand(source_->WorksheetIndex(), {{index, sheet->CalcRowHeight(index)}},
                                sheet->Book().Units, rhtAuto));
    Redraw();
    return;
  }
  int64_t row, col;
  // The press has already moved the cursor to this cell, so editing opens there.
  if (CellAt(pos, row, col) && row >= 0 && col >= 0) EditCurrentCell();
}

void TsWorksheetGrid::AutoSizeCol(uint32_t col) {
  TsWorksheet* sheet = Worksheet();
  if (!sheet) return;
  int widest = 0;
  // Each cell's text is measured in that cell's own font. Cells with empty text are skipped, and a
  // column without text is left unchanged.
  for (TCell* cell : sheet->Cells.GetColEnumerator(col)) {
    const std::string text = sheet->ReadAsText(cell);
    if (text.empty()) continue;
    const TFontEntry& font = FontEntry(sheet->ReadCellFontIndex(cell));
    widest = std::max(widest, font.Metrics.horizontalAdvance(QString::fromStdString(text)));
  }
  if (widest == 0) return;
  // Eight pixels of padding, then the same conversion as a drag. For example, a widest text of 88
  // px at zoom 1 gives 96 px, which is 72 points.
  const double points = (widest + 8) / ZoomFactor() * 72.0 / 96.0;
  Run(MakeColWidthCommand(source_->WorksheetIndex(), {{col, col}}, static_cast<float>(points),
                          suPoints, cwtCustom));
}

std::vector<std::pair<uint32_t, float>> TsWorksheetGrid::AutomaticRowHeights(
    uint32_t firstSheetRow) const {
  std::vector<std::pair<uint32_t, float>> heights;
  TsWorksheet* sheet = Worksheet();
  if (!sheet || sheet->GetCellCount() == 0) return heights;
  const uint32_t last = sheet->GetLastRowIndex();
  for (uint32_t row = firstSheetRow; row <= last; ++row) {
    // Rows with a custom height and hidden rows keep their height.
    if (sheet->GetRowHeightType(row) == rhtCustom || sheet->RowHidden(row)) continue;
    const float height = sheet->CalcRowHeight(row);
    // Only rows whose computed height is positive and differs from the stored one are listed, so
    // an unchanged sheet yields an empty vector.
    if (height > 0 && height != sheet->GetRowHeight(row, sheet->Book().Units))
      heights.emplace_back(row, height);
  }
  return heights;
}

bool TsWorksheetGrid::UpdateRowHeights(uint32_t firstSheetRow) {
  auto heights = AutomaticRowHeights(firstSheetRow);
  bool changed = false;
  // An empty list runs no command and reports no change, but the grid is still redrawn.
  if (!heights.empty())
    changed = Run(MakeRowHeightsCommand(source_->WorksheetIndex(), std::move(heights),
                                        Workbook()->Units, rhtAuto));
  Redraw();
  return changed;
}

void TsWorksheetGrid::wheelEvent(QWheelEvent* event) {
  // The vertical delta is used, or the horizontal one when the wheel turned only sideways.
  const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
  if (OnMouseWheel && OnMouseWheel(event->modifiers(), delta)) {
    event->accept();
    return;
  }
  // A delta under 40, such as a small touchpad step, gives 0 steps. The sign is flipped so that
  // turning forward scrolls up or left.
  const int steps = -delta / 40;  // three lines per notch of 120
  // Shift, or a purely sideways turn, scrolls horizontally.
  if (event->modifiers() & Qt::ShiftModifier || event->angleDelta().y() == 0)
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + steps);
  else
    verticalScrollBar()->setValue(verticalScrollBar()->value() + steps);
  event->accept();
}

}  // namespace cellora::app
