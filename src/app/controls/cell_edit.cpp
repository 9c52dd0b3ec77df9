/*
 * Mirrors the active cell of the workbook source's current worksheet into a one-line editor and
 * writes it back. Source signals call ShowCell, and Enter calls Apply, which types the text into
 * the cell through the grid's TypeIntoCell and then reloads it. Escape reloads the cell without
 * writing.
 */
#include "controls/cell_edit.h"

#include <QKeyEvent>

#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "message_box.h"
#include "model/worksheet.h"

namespace cellora::app {

TsCellEdit::TsCellEdit(QWidget* parent) : QLineEdit(parent) {}

void TsCellEdit::SetWorkbookSource(TsWorkbookSource* source) {
  // Drops every connection from the previous source to this editor, so its signals stop refreshing
  // the text.
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  if (source_) {
    connect(source_, &TsWorkbookSource::ActiveCellChanged, this, &TsCellEdit::ShowCell);
    connect(source_, &TsWorkbookSource::WorksheetSelected, this, &TsCellEdit::ShowCell);
    connect(source_, &TsWorkbookSource::ContentChanged, this, [this](TsWorksheet* sheet) {
      // Skipped while the editor has focus, so text being typed is not overwritten; changes on
      // other sheets are skipped too.
      if (!hasFocus() && sheet == source_->Worksheet()) ShowCell();
    });
  }
  ShowCell();
}

void TsCellEdit::ShowCell() {
  TsWorksheet* sheet = source_ ? source_->Worksheet() : nullptr;
  if (!sheet) {
    clear();
    return;
  }
  // Line breaks of a multi-line cell show as the paragraph sign; Apply turns them back.
  QString text = TsWorksheetGrid::EditText(*sheet, sheet->ActiveCellRow, sheet->ActiveCellCol);
  setText(text.replace(QLatin1Char('\n'), QChar(0x00B6)));
  setCursorPosition(0);
}

bool TsCellEdit::Apply() {
  TsWorksheet* sheet = source_ ? source_->Worksheet() : nullptr;
  if (!sheet) return false;
  QString value = text();
  value.replace(QChar(0x00B6), QLatin1Char('\n'));
  const uint32_t row = sheet->ActiveCellRow, col = sheet->ActiveCellCol;
  // On failure ShowCell is not reached, so the typed text stays for correction.
  if (!RunGuarded(this, [&] { TsWorksheetGrid::TypeIntoCell(*source_, row, col, value); })) return false;
  ShowCell();
  return true;
}

void TsCellEdit::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (Apply() && grid_) grid_->setFocus();
      return;
    case Qt::Key_Escape:
      ShowCell();
      if (grid_) grid_->setFocus();
      return;
    default:
      QLineEdit::keyPressEvent(event);
  }
}

}  // namespace cellora::app
