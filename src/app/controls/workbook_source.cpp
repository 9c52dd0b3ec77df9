/*
 * Wraps the edit session that holds the one open workbook and turns each change set it reports
 * into Qt signals for the bound controls. The constructor builds a workbook with a worksheet
 * "Sheet1", registers the nested listener and records the shown sheet. Navigation, commands, undo
 * and redo are forwarded to the session, and the session's report comes back through the listener
 * into OnSessionChanged. That method compares the active sheet, its active cell and its zoom with
 * the shown* fields, so each of those signals fires only when its value differs from what the
 * controls last got.
 */
#include "controls/workbook_source.h"

#include "edit/edit_session.h"
#include "model/worksheet.h"

namespace cellora::app {

TsWorkbookSource::TsWorkbookSource(QObject* parent) : QObject(parent) {
  auto book = std::make_unique<TsWorkbook>();
  // Options is a member initialised before the constructor body runs, so this first workbook gets
  // the same options that SetWorkbook later adds to taken-over ones.
  book->Options |= Options;
  book->AddWorksheet("Sheet1");
  session_ = std::make_unique<TsEditSession>(std::move(book));
  session_->AddListener(&listener_);
  // Recording the initial sheet means a later change set emits WorksheetSelected only if a
  // different sheet becomes active.
  shownSheet_ = Worksheet();
}

TsWorkbookSource::~TsWorkbookSource() {
  // The listener is removed before the session is destroyed, so the session holds no pointer to
  // listener_ while it is torn down.
  session_->RemoveListener(&listener_);
  session_.reset();
}

TsWorkbook* TsWorkbookSource::Workbook() const { return &session_->Workbook(); }

TsWorksheet* TsWorkbookSource::Worksheet() const { return session_->Workbook().ActiveWorksheet(); }

int32_t TsWorkbookSource::WorksheetIndex() const {
  TsWorksheet* sheet = Worksheet();
  // A workbook taken over as nullptr has no worksheets, which gives -1 here.
  return sheet ? sheet->GetIndex() : -1;
}

QString TsWorkbookSource::FileName() const {
  return QString::fromStdString(session_->Workbook().FileName);
}

void TsWorkbookSource::CreateNewWorkbook() {
  auto book = std::make_unique<TsWorkbook>();
  // Only the locale record is set here; Options are added in SetWorkbook.
  book->FormatSettings = FormatSettings;
  book->AddWorksheet("Sheet1");
  SetWorkbook(std::move(book));
}

void TsWorkbookSource::SetWorkbook(std::unique_ptr<TsWorkbook> workbook) {
  // Without a workbook the controls show an empty one, without worksheets.
  if (!workbook) workbook = std::make_unique<TsWorkbook>();
  workbook->Options |= Options;
  session_->SetWorkbook(std::move(workbook));  // told back through WorkbookChanged
}

void TsWorkbookSource::SelectWorksheet(TsWorksheet* sheet) {
  // Null and the already active sheet are ignored, so re-selecting sends nothing to the session.
  if (!sheet || sheet == Worksheet()) return;
  session_->SelectWorksheet(Workbook()->GetWorksheetIndex(sheet));
}

void TsWorkbookSource::SelectCell(uint32_t row, uint32_t col) { session_->SelectCell(row, col); }

void TsWorkbookSource::SetSelection(const TsCellRangeArray& ranges) {
  session_->SetSelection(ranges);
}

void TsWorkbookSource::Execute(std::unique_ptr<TsEditCommand> command) {
  session_->Execute(std::move(command));
}

void TsWorkbookSource::Undo() { session_->Undo(); }
void TsWorkbookSource::Redo() { session_->Redo(); }
bool TsWorkbookSource::CanUndo() const { return session_->CanUndo(); }
bool TsWorkbookSource::CanRedo() const { return session_->CanRedo(); }
bool TsWorkbookSource::Modified() const { return session_->Modified(); }

void TsWorkbookSource::SetSaved() {
  session_->SetSaved();
  // The saved state is reported directly, so controls can refresh their modified indicator.
  emit HistoryChanged();
}

void TsWorkbookSource::OnSessionChanged(const TsChangeSet& changes) {
  TsWorksheet* active = Worksheet();
  // A new workbook resets all shown state and emits the full set of signals, then returns without
  // sending per-sheet signals.
  if (changes.Flags.Contains(chWorkbook)) {
    shownSheet_ = active;
    shownZoom_ = active ? active->ZoomFactor() : 1.0;
    if (active) {
      shownRow_ = active->ActiveCellRow;
      shownCol_ = active->ActiveCellCol;
    }
    emit WorkbookChanged();
    emit WorksheetSelected(active);
    emit Changed(changes);
    emit HistoryChanged();
    return;
  }
  if (changes.Flags.Contains(chSheets)) emit WorksheetListChanged();
  // This covers, for example, an undo that removes a sheet and so makes another one active.
  if (active != shownSheet_) {
    shownSheet_ = active;
    shownZoom_ = active ? active->ZoomFactor() : 1.0;
    if (active) {
      shownRow_ = active->ActiveCellRow;
      shownCol_ = active->ActiveCellCol;
    }
    emit WorksheetSelected(active);
  }
  for (const TsSheetChanges& c : changes.Sheets) {
    if (c.Flags.Contains(chView)) {
      // ZoomChanged fires only for the active sheet and only on a real zoom change, while
      // WorksheetChanged fires for every view change of any sheet.
      if (c.Sheet == active && active->ZoomFactor() != shownZoom_) {
        shownZoom_ = active->ZoomFactor();
        emit ZoomChanged(c.Sheet);
      }
      emit WorksheetChanged(c.Sheet);
    }
    // Any edited, recalculated, resized row or column, structural or format change counts as
    // content.
    const bool content = !c.Edited.Empty || !c.Calculated.Empty || !c.Rows.Empty ||
                         !c.Cols.Empty || c.Flags.Contains(chStructure) ||
                         c.Flags.Contains(chFormats);
    if (content) emit ContentChanged(c.Sheet);
  }
  // The whole change first: after rows moved or an undo, the grid takes the sheet's selection
  // from it before the active cell is told on its own.
  emit Changed(changes);
  // The active cell is compared only after Changed has been emitted, so a grid that already
  // adopted the sheet's selection sees no difference and ignores the echo.
  if (active && (active->ActiveCellRow != shownRow_ || active->ActiveCellCol != shownCol_)) {
    shownRow_ = active->ActiveCellRow;
    shownCol_ = active->ActiveCellCol;
    emit ActiveCellChanged(active, shownRow_, shownCol_);
  }
  // Emitted after every change set, because any action may change the undo history.
  emit HistoryChanged();
}

}  // namespace cellora::app
