// The main window's edit, worksheet, row, column and view commands: undo and redo, the sheet list
// (add, delete, rename, move, tab colour), hiding rows and columns, page breaks, frozen panes,
// automatic row heights, zoom, grid lines, headers and text direction. Each change of the
// workbook is one command of the edit layer; the update handler enables and checks the commands
// for the active sheet, its protection and the current cell.
#include <QAction>
#include <QColorDialog>
#include <QDialog>
#include <QGuiApplication>
#include <QKeySequence>

#include "app_messages.h"
#include "controls/workbook_source.h"
#include "controls/workbook_tab_control.h"
#include "controls/worksheet_grid.h"
#include "edit/edit_session.h"
#include "edit/row_col_commands.h"
#include "edit/sheet_commands.h"
#include "main_form.h"
#include "message_box.h"
#include "model/worksheet.h"

namespace cellora::app {

namespace {

// Converts a std::string to a QString.
QString Qt(const std::string& text) { return QString::fromStdString(text); }

// False without a sheet; otherwise an action is blocked only while the sheet is protected and the
// action is in its Protection set.
bool SheetAllows(const TsWorksheet* sheet, TsWorksheetProtection action) {
  return sheet && !(sheet->IsProtected() && sheet->Protection.Contains(action));
}

}  // namespace

// Looks the action up by object name; if no action has that name, the handler is dropped without a
// message. The handler is moved into the slot and always runs through RunGuarded.
void TMainForm::OnTriggered(const char* name, std::function<void()> handler) {
  QAction* action = Action(QString::fromLatin1(name));
  if (!action) return;
  connect(action, &QAction::triggered, this,
          [this, handler = std::move(handler)] { RunGuarded(this, handler); });
}

void TMainForm::CreateWorksheetCommands() {
  // setShortcuts replaces any shortcut the action had, so Redo answers both Ctrl+Y and
  // Ctrl+Shift+Z.
  if (QAction* redo = Action(QStringLiteral("AcRedo")))
    redo->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))});
  OnTriggered("AcUndo", [this] { AcUndoExecute(); });
  OnTriggered("AcRedo", [this] { AcRedoExecute(); });
  OnTriggered("AcAddWorksheet", [this] { AcAddWorksheetExecute(); });
  OnTriggered("AcDeleteWorksheet", [this] { AcDeleteWorksheetExecute(); });
  OnTriggered("AcRenameWorksheet", [this] { AcRenameWorksheetExecute(); });
  OnTriggered("AcRowAdd", [this] { AcRowAddExecute(); });
  OnTriggered("AcRowDelete", [this] { AcRowDeleteExecute(); });
  OnTriggered("AcColAdd", [this] { AcColAddExecute(); });
  OnTriggered("AcColDelete", [this] { AcColDeleteExecute(); });
  OnTriggered("AcHideRows", [this] { AcHideRowsExecute(); });
  OnTriggered("AcShowRows", [this] { AcShowRowsExecute(); });
  OnTriggered("AcHideCols", [this] { AcHideColsExecute(); });
  OnTriggered("AcShowCols", [this] { AcShowColsExecute(); });
  OnTriggered("AcAddPageBreakRow", [this] { AcAddPageBreakRowExecute(); });
  OnTriggered("AcRemovePageBreakRow", [this] { AcRemovePageBreakRowExecute(); });
  OnTriggered("AcAddPageBreakCol", [this] { AcAddPageBreakColExecute(); });
  OnTriggered("AcRemovePageBreakCol", [this] { AcRemovePageBreakColExecute(); });
  OnTriggered("AcFrozenRows", [this] { AcFrozenRowsExecute(); });
  OnTriggered("AcFrozenCols", [this] { AcFrozenColsExecute(); });
  OnTriggered("AcAutoRowHeights", [this] { AcAutoRowHeightsExecute(); });
  // The action names come from the percentages, e.g. 150 gives "AcZoom150". The Latin-1 buffer
  // only lives until the end of the statement, which is enough because OnTriggered turns the name
  // into a QString at once.
  for (int percent : {30, 50, 75, 90, 100, 150, 200, 300, 500})
    OnTriggered(QStringLiteral("AcZoom%1").arg(percent).toLatin1().constData(),
                [this, percent] { AcZoomExecute(percent); });
  OnTriggered("AcWorksheetShowGrid", [this] { AcWorksheetShowGridExecute(); });
  OnTriggered("AcShowGridLines", [this] { AcShowGridLinesExecute(); });
  OnTriggered("AcWorksheetShowHeaders", [this] { AcWorksheetShowHeadersExecute(); });
  OnTriggered("AcShowHeaders", [this] { AcShowHeadersExecute(); });
  OnTriggered("AcShowPageBreaks", [this] { AcShowPageBreaksExecute(); });
  OnTriggered("AcWorksheetRTL", [this] { AcWorksheetRTLExecute(); });
  OnTriggered("AcRowHeight", [this] { AcRowHeightExecute(); });
  OnTriggered("AcColWidth", [this] { AcColWidthExecute(); });
  OnTriggered("AcZoomMore", [this] { AcZoomMoreExecute(); });
  OnTriggered("AcWorksheetProtection", [this] { AcWorksheetProtectionExecute(); });
  // A runner assigned earlier is kept. On the offscreen platform this one treats every dialog as
  // rejected, so commands that ask first return without changing anything.
  if (!ExecDialog) {
    ExecDialog = [](QDialog& dialog) {
      // Nobody could answer a modal dialog without a screen.
      if (QGuiApplication::platformName() == QLatin1String("offscreen")) return int(QDialog::Rejected);
      return dialog.exec();
    };
  }

  // The sheet tabs' context menu: the worksheet commands and moving and colouring a tab.
  auto* moveLeft = new QAction(QStringLiteral("Move left"), this);
  // The object names are what Action() looks up, and the registration in actions_ just below must
  // come before OnTriggered, which would otherwise find no action and skip the handler.
  moveLeft->setObjectName(QStringLiteral("AcMoveWorksheetLeft"));
  auto* moveRight = new QAction(QStringLiteral("Move right"), this);
  moveRight->setObjectName(QStringLiteral("AcMoveWorksheetRight"));
  auto* tabColor = new QAction(QStringLiteral("Tab color..."), this);
  tabColor->setObjectName(QStringLiteral("AcTabColor"));
  for (QAction* a : {moveLeft, moveRight, tabColor}) actions_[a->objectName()] = a;
  OnTriggered("AcMoveWorksheetLeft", [this] { MoveWorksheet(-1); });
  OnTriggered("AcMoveWorksheetRight", [this] { MoveWorksheet(1); });
  OnTriggered("AcTabColor", [this] { AcTabColorExecute(); });
  WorkbookTabControl->SetContextActions({Action(QStringLiteral("AcAddWorksheet")),
                                         Action(QStringLiteral("AcDeleteWorksheet")),
                                         Action(QStringLiteral("AcRenameWorksheet")), nullptr, moveLeft,
                                         moveRight, tabColor});
  // A double click on a tab renames the sheet, guarded in the same way as the menu commands.
  WorkbookTabControl->OnTabDoubleClicked = [this] { RunGuarded(this, [this] { AcRenameWorksheetExecute(); }); };

  // Changes to the workbook, to the undo history, to the current cell and to the selection all
  // recompute the enabled and checked states.
  connect(WorkbookSource, &TsWorkbookSource::Changed, this, [this] { UpdateActions(); });
  connect(WorkbookSource, &TsWorkbookSource::HistoryChanged, this, [this] { UpdateActions(); });
  connect(WorksheetGrid, &TsWorksheetGrid::CurrentCellChanged, this, [this] { UpdateActions(); });
  connect(WorksheetGrid, &TsWorksheetGrid::SelectionChanged, this, [this] { UpdateActions(); });
  // The first call sets the states before any of these signals has fired.
  UpdateActions();
}

// Converts the grid's current row or column into a sheet index; callers treat a negative value as
// a header and do nothing there.
int64_t TMainForm::CurrentSheetRow() const { return WorksheetGrid->GridToSheet(WorksheetGrid->Row()); }
int64_t TMainForm::CurrentSheetCol() const { return WorksheetGrid->GridToSheet(WorksheetGrid->Col()); }

// Recomputes every command's enabled state, and for checkable ones the check mark, from the active
// sheet, the book's and sheet's protection and the current cell.
void TMainForm::UpdateActions() {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  TsWorkbook* book = WorkbookSource->Workbook();
  // Missing actions are skipped. checked is -1 to leave the check mark as it is, or 0 or 1 to
  // clear or set it, and is applied only to checkable actions.
  auto set = [this](const char* name, bool enabled, int checked = -1) {
    QAction* a = Action(QString::fromLatin1(name));
    if (!a) return;
    a->setEnabled(enabled);
    if (checked >= 0 && a->isCheckable()) a->setChecked(checked == 1);
  };
  TsEditSession& session = WorkbookSource->Session();
  // The captions name the step, as "Undo " followed by the session's caption, and fall back to
  // plain "Undo" or "Redo" when the history is empty on that side.
  if (QAction* undo = Action(QStringLiteral("AcUndo"))) {
    undo->setEnabled(session.CanUndo());
    undo->setText(session.CanUndo() ? QStringLiteral("Undo ") + Qt(session.UndoCaption()) : QStringLiteral("Undo"));
  }
  if (QAction* redo = Action(QStringLiteral("AcRedo"))) {
    redo->setEnabled(session.CanRedo());
    redo->setText(session.CanRedo() ? QStringLiteral("Redo ") + Qt(session.RedoCaption()) : QStringLiteral("Redo"));
  }
  // Sheet-list changes need a book whose structure is not locked; deleting also needs more than
  // one sheet, so the last sheet cannot be deleted from here.
  const bool structure = book && !book->Protection.Contains(bpLockStructure);
  set("AcAddWorksheet", structure);
  set("AcDeleteWorksheet", structure && book->GetWorksheetCount() > 1);
  set("AcRenameWorksheet", structure && sheet);
  // With three sheets and the third active (index 2), "Move right" is disabled because 2 + 1 is
  // not less than 3; a negative index disables both moves.
  const int32_t index = WorkbookSource->WorksheetIndex();
  set("AcMoveWorksheetLeft", structure && index > 0);
  set("AcMoveWorksheetRight", structure && book && index >= 0 && index + 1 < book->GetWorksheetCount());
  set("AcTabColor", sheet != nullptr);

  // One flag for row formatting and one for column formatting cover hiding, showing and sizing the
  // lines.
  const bool rowsFormat = SheetAllows(sheet, spFormatRows);
  const bool colsFormat = SheetAllows(sheet, spFormatColumns);
  set("AcRowAdd", SheetAllows(sheet, spInsertRows));
  set("AcRowDelete", SheetAllows(sheet, spDeleteRows));
  set("AcColAdd", SheetAllows(sheet, spInsertColumns));
  set("AcColDelete", SheetAllows(sheet, spDeleteColumns));
  set("AcHideRows", rowsFormat);
  set("AcShowRows", rowsFormat);
  set("AcHideCols", colsFormat);
  set("AcShowCols", colsFormat);
  set("AcAutoRowHeights", rowsFormat);
  set("AcRowHeight", rowsFormat);
  set("AcColWidth", colsFormat);
  set("AcZoomMore", sheet != nullptr);
  set("AcWorksheetProtection", sheet != nullptr, sheet && sheet->IsProtected() ? 1 : 0);
  // Adding a break is enabled only where there is none and removing only where there is one; on a
  // header (negative index) both are disabled.
  const int64_t row = CurrentSheetRow(), col = CurrentSheetCol();
  const bool rowBreak = sheet && row >= 0 && sheet->IsPageBreakRow(static_cast<uint32_t>(row));
  const bool colBreak = sheet && col >= 0 && sheet->IsPageBreakCol(static_cast<uint32_t>(col));
  set("AcAddPageBreakRow", sheet && row >= 0 && !rowBreak);
  set("AcRemovePageBreakRow", rowBreak);
  set("AcAddPageBreakCol", sheet && col >= 0 && !colBreak);
  set("AcRemovePageBreakCol", colBreak);
  set("AcFrozenRows", sheet != nullptr, WorksheetGrid->FrozenRows() > 0 ? 1 : 0);
  set("AcFrozenCols", sheet != nullptr, WorksheetGrid->FrozenCols() > 0 ? 1 : 0);
  // Each of the fixed zoom steps needs a sheet.
  for (const char* zoom : {"AcZoom30", "AcZoom50", "AcZoom75", "AcZoom90", "AcZoom100", "AcZoom150",
                           "AcZoom200", "AcZoom300", "AcZoom500"})
    set(zoom, sheet != nullptr);
  set("AcWorksheetShowGrid", sheet != nullptr, sheet && sheet->Options.Contains(soShowGridLines) ? 1 : 0);
  set("AcShowGridLines", true, WorksheetGrid->ShowGridLines() ? 1 : 0);
  set("AcWorksheetShowHeaders", sheet != nullptr, sheet && sheet->Options.Contains(soShowHeaders) ? 1 : 0);
  set("AcShowHeaders", true, WorksheetGrid->HeaderCount() > 0 ? 1 : 0);
  set("AcShowPageBreaks", true, WorksheetGrid->ShowPageBreaks() ? 1 : 0);
  set("AcWorksheetRTL", sheet != nullptr, sheet && sheet->BiDiMode() != bdDefault ? 1 : 0);
  // The formatting commands are refreshed in the same pass, so one call updates both groups.
  UpdateFormatActions();
}

// --- Undo and redo ---------------------------------------------------------------------------------

void TMainForm::AcUndoExecute() {
  // An open cell editor is cancelled first, dropping its text, so that undo works on the workbook
  // as it stands.
  if (WorksheetGrid->IsEditing()) WorksheetGrid->CancelEdit();
  WorkbookSource->Undo();
}

void TMainForm::AcRedoExecute() {
  if (WorksheetGrid->IsEditing()) WorksheetGrid->CancelEdit();
  WorkbookSource->Redo();
}

// --- Worksheets --------------------------------------------------------------------------------------

void TMainForm::AcAddWorksheetExecute() {
  // Proposes the name from NextSheetName; AskText lets the user edit it and returns false on
  // cancel.
  TsWorkbook* book = WorkbookSource->Workbook();
  QString name = Qt(NextSheetName(*book));
  if (!AskText(QStringLiteral("Add worksheet"), QStringLiteral("Name of the new worksheet:"), name, this))
    return;
  // After the active sheet, as the tab order suggests.
  const int32_t at = WorkbookSource->WorksheetIndex() + 1;
  // The trimmed name is inserted after the active sheet, at its index plus one.
  WorkbookSource->Execute(std::make_unique<TsAddSheetCommand>(name.trimmed().toStdString(), at));
}

void TMainForm::AcDeleteWorksheetExecute() {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  if (!sheet) return;
  // Asks for confirmation, naming the sheet, before deleting it.
  if (!AskYesNo(FormatMessage(msg::kDeleteWorksheetQuestion, Qt(sheet->Name())), this)) return;
  WorkbookSource->Execute(std::make_unique<TsDeleteSheetCommand>(WorkbookSource->WorksheetIndex()));
}

void TMainForm::AcRenameWorksheetExecute() {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  if (!sheet) return;
  QString name = Qt(sheet->Name());
  if (!AskText(QStringLiteral("Rename worksheet"), QStringLiteral("New name of the worksheet:"), name, this))
    return;
  // Surrounding blanks are dropped; a name that is then unchanged makes no undo step.
  name = name.trimmed();
  if (name.toStdString() == sheet->Name()) return;
  WorkbookSource->Execute(std::make_unique<TsRenameSheetCommand>(WorkbookSource->WorksheetIndex(), name.toStdString()));
}

// Moves the active sheet by delta places (-1 or 1). A target outside the list is ignored, e.g. the
// first sheet (index 0) moved by -1 would go to -1, so nothing happens.
void TMainForm::MoveWorksheet(int delta) {
  TsWorkbook* book = WorkbookSource->Workbook();
  const int32_t from = WorkbookSource->WorksheetIndex();
  const int32_t to = from + delta;
  if (from < 0 || to < 0 || to >= book->GetWorksheetCount()) return;
  WorkbookSource->Execute(std::make_unique<TsMoveSheetCommand>(from, to));
}

void TMainForm::AcTabColorExecute() {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  // No colour dialog is opened offscreen.
  if (!sheet || QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  const TsColor old = sheet->TabColor();
  // TsColor keeps red in the lowest byte, then green, then blue; an undefined colour starts the
  // dialog at white. For example, 0x0080FF opens as red 255, green 128, blue 0.
  const QColor initial = old == scNotDefined ? QColor(Qt::white)
                                             : QColor(old & 0xFF, (old >> 8) & 0xFF, (old >> 16) & 0xFF);
  const QColor chosen = QColorDialog::getColor(initial, this, QStringLiteral("Tab color"));
  if (!chosen.isValid()) return;
  // Packs the chosen colour back into the same layout; red 255, green 128, blue 0 gives 0x0080FF.
  const TsColor color = static_cast<TsColor>(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
  WorkbookSource->Execute(MakeTabColorCommand(WorkbookSource->WorksheetIndex(), color));
}

// --- Rows and columns ------------------------------------------------------------------------------

std::vector<std::pair<uint32_t, uint32_t>> TMainForm::SelectedLines(bool isRow) const {
  // Returns the selected rows (or columns) as first/last pairs, or only the current line when a
  // span covers the whole sheet or nothing is selected.
  const uint32_t max = isRow ? TsWorksheetGrid::kMaxRowCount : TsWorksheetGrid::kMaxColCount;
  const int64_t current = isRow ? CurrentSheetRow() : CurrentSheetCol();
  std::vector<std::pair<uint32_t, uint32_t>> lines;
  for (const TsLineSpan& s : LineSpansOf(WorksheetGrid->SelectedRanges(), isRow)) {
    // The + 1 is done in 64 bits so that it cannot wrap. A span that reaches the maximum count
    // means the whole other dimension is selected, so the selection is dropped in favour of the
    // current line.
    if (s.Last - s.First + uint64_t{1} >= max) {  // a whole column (row) is selected
      lines.clear();
      break;
    }
    lines.emplace_back(s.First, s.Last);
  }
  // On a header (current < 0) the list stays empty.
  if (lines.empty() && current >= 0)
    lines.emplace_back(static_cast<uint32_t>(current), static_cast<uint32_t>(current));
  return lines;
}

namespace {

// Copies the first/last pairs into TsLineSpan values for the edit commands.
std::vector<TsLineSpan> Spans(const std::vector<std::pair<uint32_t, uint32_t>>& lines) {
  std::vector<TsLineSpan> spans;
  for (auto [a, b] : lines) spans.push_back({a, b});
  return spans;
}

}  // namespace

// The cursor and the selection move with the data (the sheet moves them; the grid follows).
void TMainForm::InsertOrDeleteLines(bool isRow, bool insert) {
  // Does nothing without a sheet or while the cursor is on a header.
  if (!WorkbookSource->Worksheet() || (isRow ? CurrentSheetRow() : CurrentSheetCol()) < 0) return;
  const int32_t sheet = WorkbookSource->WorksheetIndex();
  // Unlike the hide commands, these use SelectedLines, so a whole-column selection inserts or
  // deletes only the current row.
  const auto spans = Spans(SelectedLines(isRow));
  WorkbookSource->Execute(insert ? MakeInsertLinesCommand(sheet, isRow, spans)
                                 : MakeDeleteLinesCommand(sheet, isRow, spans));
}

void TMainForm::AcRowAddExecute() { InsertOrDeleteLines(true, true); }
void TMainForm::AcColAddExecute() { InsertOrDeleteLines(false, true); }
void TMainForm::AcRowDeleteExecute() { InsertOrDeleteLines(true, false); }
void TMainForm::AcColDeleteExecute() { InsertOrDeleteLines(false, false); }

namespace {

// Hides or shows the rows (columns) of every selected range.
void HideLines(TsWorkbookSource& source, const TsWorksheetGrid& grid, bool isRow, bool hide) {
  // Takes every selected span as it is, with no fallback to the current line.
  if (!source.Worksheet()) return;
  source.Execute(MakeHideLinesCommand(source.WorksheetIndex(), isRow,
                                      LineSpansOf(grid.SelectedRanges(), isRow), hide));
}

// The page break above (left of) the current cell; nothing on a header.
void SetPageBreak(TsWorkbookSource& source, TsWorksheetGrid& grid, int64_t index, bool isRow, bool add) {
  if (!source.Worksheet() || index < 0) return;
  source.Execute(MakePageBreakCommand(source.WorksheetIndex(), isRow, static_cast<uint32_t>(index), add));
  // The grid is redrawn after the command so that the changed break is drawn.
  grid.Redraw();
}

}  // namespace

void TMainForm::AcHideRowsExecute() { HideLines(*WorkbookSource, *WorksheetGrid, true, true); }
void TMainForm::AcShowRowsExecute() { HideLines(*WorkbookSource, *WorksheetGrid, true, false); }
void TMainForm::AcHideColsExecute() { HideLines(*WorkbookSource, *WorksheetGrid, false, true); }
void TMainForm::AcShowColsExecute() { HideLines(*WorkbookSource, *WorksheetGrid, false, false); }

void TMainForm::AcAddPageBreakRowExecute() {
  SetPageBreak(*WorkbookSource, *WorksheetGrid, CurrentSheetRow(), true, true);
}
void TMainForm::AcRemovePageBreakRowExecute() {
  SetPageBreak(*WorkbookSource, *WorksheetGrid, CurrentSheetRow(), true, false);
}
void TMainForm::AcAddPageBreakColExecute() {
  SetPageBreak(*WorkbookSource, *WorksheetGrid, CurrentSheetCol(), false, true);
}
void TMainForm::AcRemovePageBreakColExecute() {
  SetPageBreak(*WorkbookSource, *WorksheetGrid, CurrentSheetCol(), false, false);
}

void TMainForm::AcFrozenRowsExecute() {
  // The check mark has already been toggled when the action fires, so it holds the new state. With
  // it on and the cursor in row 5, rows 0 to 4 are frozen; a negative index is clamped to 0.
  const bool on = Action(QStringLiteral("AcFrozenRows"))->isChecked();
  // Every row above the current cell.
  WorksheetGrid->SetFrozenRows(on ? static_cast<uint32_t>(std::max<int64_t>(CurrentSheetRow(), 0)) : 0);
  // With the cursor in row 0, turning the command on freezes nothing, and this refresh clears the
  // check mark again because FrozenRows() is 0.
  UpdateActions();
}

void TMainForm::AcFrozenColsExecute() {
  const bool on = Action(QStringLiteral("AcFrozenCols"))->isChecked();
  // The same rule for columns: every column left of the current cell is frozen.
  WorksheetGrid->SetFrozenCols(on ? static_cast<uint32_t>(std::max<int64_t>(CurrentSheetCol(), 0)) : 0);
  UpdateActions();
}

void TMainForm::AcAutoRowHeightsExecute() {
  if (!WorkbookSource->Worksheet()) return;
  TBusyCursor busy;
  // Recomputes the row heights through the grid; this makes no undo step.
  WorksheetGrid->UpdateRowHeights(0);
}

// --- View --------------------------------------------------------------------------------------------

void TMainForm::AcZoomExecute(int percent) { WorksheetGrid->SetZoomFactor(percent / 100.0); }

// Both grid-line commands set the same grid option; UpdateActions then re-reads both check marks,
// one from the sheet's options and one from the grid.
void TMainForm::AcWorksheetShowGridExecute() {
  WorksheetGrid->SetShowGridLines(Action(QStringLiteral("AcWorksheetShowGrid"))->isChecked());
  UpdateActions();
}

// The view-wide grid-line toggle, read back from the grid by UpdateActions.
void TMainForm::AcShowGridLinesExecute() {
  WorksheetGrid->SetShowGridLines(Action(QStringLiteral("AcShowGridLines"))->isChecked());
  UpdateActions();
}

void TMainForm::AcWorksheetShowHeadersExecute() {
  WorksheetGrid->SetShowHeaders(Action(QStringLiteral("AcWorksheetShowHeaders"))->isChecked());
  UpdateActions();
}

void TMainForm::AcShowHeadersExecute() {
  WorksheetGrid->SetShowHeaders(Action(QStringLiteral("AcShowHeaders"))->isChecked());
  UpdateActions();
}

// The check mark holds the new state, which is passed straight to the grid.
void TMainForm::AcShowPageBreaksExecute() {
  WorksheetGrid->SetShowPageBreaks(Action(QStringLiteral("AcShowPageBreaks"))->isChecked());
}

void TMainForm::AcWorksheetRTLExecute() {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  if (!sheet) return;
  // A check means the direction opposite to how the grid is drawn: a mirrored grid gets
  // left-to-right, otherwise right-to-left. Unchecked goes back to bdDefault, which UpdateActions
  // shows as unchecked.
  const bool inverted = Action(QStringLiteral("AcWorksheetRTL"))->isChecked();
  TsBiDiMode mode = bdDefault;
  if (inverted) mode = WorksheetGrid->IsMirrored() ? bdLTR : bdRTL;
  WorkbookSource->Execute(MakeBiDiModeCommand(WorkbookSource->WorksheetIndex(), mode));
  UpdateActions();
}

}  // namespace cellora::app
