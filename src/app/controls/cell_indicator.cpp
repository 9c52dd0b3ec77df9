/*
 * Shows the address of the active cell, or of the grid's selected range when it covers more than
 * one cell, and on Return turns the typed text into a selection or a cursor move on the grid.
 * Source and grid signals both call ShowAddress, so the text follows changes of cursor, sheet and
 * selection.
 */
#include "controls/cell_indicator.h"

#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "model/cell_references.h"
#include "model/worksheet.h"

namespace cellora::app {

TsCellIndicator::TsCellIndicator(QWidget* parent) : QLineEdit(parent) {
  setText(QStringLiteral("A1"));
  setAlignment(Qt::AlignCenter);
  connect(this, &QLineEdit::returnPressed, this, &TsCellIndicator::GoTo);
}

void TsCellIndicator::SetWorkbookSource(TsWorkbookSource* source) {
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  if (source_) {
    connect(source_, &TsWorkbookSource::ActiveCellChanged, this, &TsCellIndicator::ShowAddress);
    connect(source_, &TsWorkbookSource::WorksheetSelected, this, &TsCellIndicator::ShowAddress);
  }
  ShowAddress();
}

void TsCellIndicator::SetGrid(TsWorksheetGrid* grid) {
  grid_ = grid;
  connect(grid_, &TsWorksheetGrid::SelectionChanged, this, &TsCellIndicator::ShowAddress);
}

void TsCellIndicator::ShowAddress() {
  TsWorksheet* sheet = source_ ? source_->Worksheet() : nullptr;
  if (!sheet) {
    clear();
    return;
  }
  if (grid_ && grid_->Worksheet() == sheet) {
    const TGridRect sel = grid_->Selection();
    const int64_t r1 = grid_->GridToSheet(sel.Top), c1 = grid_->GridToSheet(sel.Left);
    const int64_t r2 = grid_->GridToSheet(sel.Bottom), c2 = grid_->GridToSheet(sel.Right);
    // A negative mapped top or left corner, or a one-cell selection, falls back to the active cell
    // address below.
    if (r1 >= 0 && c1 >= 0 && (r1 != r2 || c1 != c2)) {
      setText(QString::fromStdString(GetCellRangeString(static_cast<uint32_t>(r1), static_cast<uint32_t>(c1),
                                                        static_cast<uint32_t>(r2), static_cast<uint32_t>(c2))));
      return;
    }
  }
  setText(QString::fromStdString(GetCellString(sheet->ActiveCellRow, sheet->ActiveCellCol)));
}

void TsCellIndicator::GoTo() {
  if (!grid_) return;
  // Trimmed and upper-cased, so " b2 " is parsed as "B2"; a range is tried before a single cell,
  // and the corners are ordered so a range typed bottom-right first selects the same block.
  const std::string text = this->text().trimmed().toUpper().toStdString();
  uint32_t r1, c1, r2, c2;
  if (ParseCellRangeString(text, r1, c1, r2, c2)) {
    grid_->SelectRange(std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2));
  } else if (ParseCellString(text, r1, c1)) {
    grid_->MoveCurrentCell(grid_->SheetToGrid(r1), grid_->SheetToGrid(c1));
  }
  // Also replaces text that parsed as neither, restoring the current address.
  ShowAddress();
  grid_->setFocus();
}

}  // namespace cellora::app
