// The main window: owns the workbook source and the controls bound to it, carries every command
// as an action in the menus and toolbars, and keeps the settings of the AI services and the
// deferral flag.
#pragma once

#include <QMainWindow>
#include <QByteArray>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <vector>

#include "ai/ai_settings.h"
#include "controls/worksheet_grid.h"
#include "file_dialogs.h"
#include "formats/spread_format.h"
#include "numformat/format_settings.h"

class QAction;
class QDialog;
class QUrl;
class QVariant;
class QMenu;
class QSplitter;
class QTabBar;
class QTimer;
class QToolBar;
class QWidget;

namespace cellora {
struct TsClipboardBlock;
class TsEditCommand;
struct TCell;
}  // namespace cellora

namespace cellora::app {

class TSearchForm;
class THyperlinkForm;
class TsCellEdit;
class TsCellIndicator;
class TsSpreadsheetInspector;
class TsWorkbookSource;
class TsWorkbookTabControl;
class TMRUMenuManager;
struct TCommandDef;

class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // --- State shared with the AI functions and the commands ------------------------------------
  TPerplexitySettings PerplexitySettings;
  TAskLocalSettings AskLocalSettings;
  TAIRequestSettings AIRequestSettings;
  bool DeferCalculation = false;
  bool Loading = false;
  // Whether the workbook changed since it was created, opened or saved (follows the undo
  // history: undoing back to the saved state clears it).
  bool IsModified() const;

  // --- Configuration (configuration file, read after creation, written at close) -------------
  void ReadConfiguration();
  void WriteConfiguration();
  void SavePerplexitySettings();
  void SaveAskLocalSettings();
  void SaveAIRequestSettings();
  // The key as the credential store holds it (or as the environment gave it); closing writes
  // the key only when it differs. Empty optional: the key still has to be stored.
  std::optional<std::string> SettledPerplexityKey;
  void NoteKeyStored(bool stored, const QString& error);

  // --- File commands -------------------------------------------------------------------------
  // Format of each open-dialog entry after the two leading ones, and of each save-dialog entry.
  TsSpreadFormatIDArray OpenFormatIDs;
  TsSpreadFormatIDArray SaveFormatIDs;
  // Filters of the open and save dialogs as "name|mask|name|mask...".
  QString OpenFilter;
  QString SaveFilter;
  TMRUMenuManager* RecentFiles = nullptr;
  QMenu* MnuFileReopen = nullptr;
  QMenu* PuRecentFiles = nullptr;
  // The modal questions and file dialogs of the file commands; tests replace them.
  TFileDialogs Dialogs;

  // Opens a file into the workbook source with its format settings (auto-detection flag and
  // format identifier). A failed open leaves the current workbook as it was and throws.
  void OpenSpreadsheetFile(const QString& fileName);
  void UpdateCaption();
  void FormDropFiles(const QStringList& fileNames);
  // Arguments after the program name: a file (created when missing) and a worksheet index.
  void HandleCommandLine(const QStringList& arguments);
  // Registers the AI functions now instead of on the start-up timer (idempotent).
  void RegisterAIFunctionsNow() { Timer1Timer(); }
  void AcFileNewExecute();
  void AcFileOpenExecute();
  // `entry` counts the open dialog's filter entries from 1.
  void AcFileOpenAccept(const QString& fileName, int entry);
  // Returns false when nothing was saved (cancelled or failed).
  bool AcFileSaveAsExecute();
  void AcFileSaveAsBeforeExecute();
  // The save-as dialog's file name after the user picked `entry` (from 1): its extension
  // becomes the first one of the entry's format.
  QString TSaveDialogTypeChange(const QString& fileName, int entry) const;
  // `entry` counts the save dialog's filter entries from 1. Returns false when nothing was saved.
  bool AcFileSaveAsAccept(const QString& fileName, int entry);
  // The format Save As writes: the one the typed extension names, else the entry's.
  TsSpreadFormatID SaveFormatFor(const QString& fileName, int entry) const;
  // Returns false when nothing was saved (cancelled or failed).
  bool acFileSaveExecute();
  void AcFileExportExecute();
  // Writes a copy of the workbook; `entry` counts the save dialog's filter entries from 1.
  void ExportWorkbook(const QString& fileName, int entry);
  // Asks whether unsaved changes should be saved; false when the user cancelled (or the save
  // failed), so the pending command must not go on.
  bool QuerySaveChanges();
  // Writes the recent-files list; a failure is shown.
  void SaveRecentFiles();
  // Save-as dialog state kept between uses.
  QString SaveDialogFolder;
  QString SaveDialogFileName;
  int SaveDialogFilterIndex = 1;

  // --- Recalculation ---------------------------------------------------------------------------
  void RecalculateFormulas();
  // Recalculates the formula cells of a rectangle in grid coordinates.
  void RecalculateSelectedRange(const TGridRect& rect);

  // --- Window handlers -------------------------------------------------------------------------
  void FormCreate();
  void FormShow();
  void FormCloseQuery(bool& canClose);
  void FormClose();
  void UpdateInspector();
  void WorksheetGridClickHyperlink(const TsHyperlink& hyperlink);
  // Ctrl+Shift+wheel zooms by 1.05 per step; returns whether the turn was handled.
  bool WorksheetGridMouseWheel(Qt::KeyboardModifiers shift, int wheelDelta);
  void InspectorTabControlChange(int index);
  void InspectorEnter();
  void InspectorExit();

  // --- Edit, worksheet, row, column and view commands (commands/worksheet_commands.cpp) ------
  // Enables and checks the commands for the history, the active sheet and the current cell.
  void UpdateActions();
  // Worksheet row and column of the grid's current cell; -1 on a header.
  int64_t CurrentSheetRow() const;
  int64_t CurrentSheetCol() const;
  void AcRowAddExecute();
  void AcRowDeleteExecute();
  void AcColAddExecute();
  void AcColDeleteExecute();
  // Rows (columns) the row (column) commands work on: those of the selection, or the current one
  // when the selection covers the whole sheet that way.
  std::vector<std::pair<uint32_t, uint32_t>> SelectedLines(bool isRow) const;
  void InsertOrDeleteLines(bool isRow, bool insert);
  void AcUndoExecute();
  void AcRedoExecute();
  void AcAddWorksheetExecute();
  void AcDeleteWorksheetExecute();
  void AcRenameWorksheetExecute();
  // Moves the active sheet by `delta` places in the tab order.
  void MoveWorksheet(int delta);
  void AcTabColorExecute();
  void AcHideRowsExecute();
  void AcShowRowsExecute();
  void AcHideColsExecute();
  void AcShowColsExecute();
  void AcAddPageBreakRowExecute();
  void AcRemovePageBreakRowExecute();
  void AcAddPageBreakColExecute();
  void AcRemovePageBreakColExecute();
  void AcFrozenRowsExecute();
  void AcFrozenColsExecute();
  void AcAutoRowHeightsExecute();
  void AcZoomExecute(int percent);
  void AcWorksheetShowGridExecute();
  void AcShowGridLinesExecute();
  void AcWorksheetShowHeadersExecute();
  void AcShowHeadersExecute();
  void AcShowPageBreaksExecute();
  void AcWorksheetRTLExecute();
  // The dialogs of the row, column, zoom and protection commands (commands/worksheet_dialogs.cpp).
  void AcRowHeightExecute();
  void AcColWidthExecute();
  void AcZoomMoreExecute();
  void AcWorksheetProtectionExecute();
  // Runs a modal dialog and returns its result; tests replace it to fill in and confirm dialogs
  // without a user. Without a screen (offscreen runs) the default cancels.
  std::function<int(QDialog& dialog)> ExecDialog;

  // --- Clipboard and fill (commands/clipboard_commands.cpp) -------------------------------------
  void AcCopyExecute();
  void AcCutExecute();
  // Paste all (pwAll), values, formats or formulas from the system clipboard into the selection.
  void PasteClipboard(uint8_t what);
  void AcCopyFormatExecute();
  void AcCopyCustomExecute();
  void AcPasteCustomExecute();
  void AcFillDownExecute();
  void AcFillRightExecute();
  void FillSelection(int direction);
  // Sorting (commands/sort_commands.cpp).
  void AcSortExecute();
  void AcSortColAscExecute();
  // --- Search and hyperlinks (commands/search_commands.cpp, commands/hyperlink_commands.cpp) ----
  // Shows the search dialog (one per run), on its replace page with `replacePage`.
  void AcSearchExecute(bool replacePage);
  TSearchForm* SearchForm = nullptr;
  // Runs the hyperlink dialog (one per run) titled `caption` on `hyperlink`; true when the user
  // confirmed, the dialog's hyperlink then being in `hyperlink`.
  bool HyperlinkHandler(const QString& caption, TsHyperlink& hyperlink);
  THyperlinkForm* HyperlinkForm = nullptr;
  // New (or, with `edit`, edit) hyperlink of the active cell.
  void AcHyperlinkExecute(bool edit);
  void AcHyperlinkDeleteExecute();
  // --- CSV (commands/csv_commands.cpp) ---------------------------------------------------------
  void AcSettingsCSVParamsExecute();
  // Whether opening a delimited text file first shows its preview (a setting).
  bool CSVPreviewOnOpen = true;
  // Shows the preview of a delimited text file about to be opened, where the user can change
  // the delimiter, encoding and separators; false when cancelled. Without the setting, true.
  bool PreviewCSVFile(const QString& fileName);
  // Row and column of the top-left cell of the range last copied with "Copy (Custom)".
  uint32_t CopyOriginRow = 0;
  uint32_t CopyOriginCol = 0;
  // --- Formatting commands and comments (commands/format_commands.cpp) ------------------------
  // Checks the formatting commands and fills the font and colour boxes from the active cell.
  void UpdateFormatActions();
  // The selected ranges in sheet coordinates (the current cell when nothing is selected).
  std::vector<TsCellRange> FormatRanges() const;
  const TCell* ActiveCell() const;
  // Runs a formatting command on the active sheet (an open cell editor is committed first).
  void ExecuteFormat(std::unique_ptr<TsEditCommand> command);
  void AcNumFormatCustomExecute();
  // The number format dialog on `numFormatString` with `sample` (null: none); on OK the string
  // becomes the dialog's and the result is true.
  bool AcNumFormatCustomGetNumberFormatString(QString& numFormatString, const QVariant& sample);
  void AcFontDialogExecute();
  void AcBackgroundColorDialogExecute();
  void AcMergeCellsExecute();
  void AcCommentExecute(bool edit);
  void AcSettingsFormatSettingsExecute();

  // --- Locale ----------------------------------------------------------------------------------
  // The format settings of new workbooks and of the files opened (the fixed defaults until the
  // program sets the system locale's or the configuration names the user's choice).
  void SetUserFormatSettings(const TFormatSettings& settings);
  const TFormatSettings& UserFormatSettings() const;
  // Whether ReadConfiguration starts from the system locale (the program) or from the fixed
  // defaults (tests).
  bool UseSystemLocale = false;

  // --- Command handlers ------------------------------------------------------------------------
  void AcRecalculateFormulasExecute();
  void AcRecalculateSelectedCellExecute();
  void AcRecalculateSelectedRangeExecute();
  // Asks again for the AI cells whose inputs changed since their answer was asked, and only them.
  void AcRecalculateStaleAICellsExecute();
  void AcSettingsDeferCalculationExecute();
  void AcPerplexitySettingsExecute();
  void AcAskLocalSettingsExecute();
  void AcAIRequestSettingsExecute();
  void AcViewInspectorExecute();
  void AcSettingsReadFormulasExecute();
  void AcSettingsAutoUpdateRowheightsExecute();

  // --- Controls --------------------------------------------------------------------------------
  TsWorkbookSource* WorkbookSource = nullptr;
  TsWorkbookTabControl* WorkbookTabControl = nullptr;
  TsWorksheetGrid* WorksheetGrid = nullptr;
  TsCellIndicator* CellIndicator = nullptr;
  TsCellEdit* CellEdit = nullptr;
  QWidget* AddressPanel = nullptr;
  QSplitter* AddressSplitter = nullptr;
  QSplitter* InspectorSplitter = nullptr;
  QWidget* InspectorTabControl = nullptr;  // the inspector panel: tabs over the inspector
  QTabBar* InspectorTabs = nullptr;
  TsSpreadsheetInspector* Inspector = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QToolBar* ToolBar2 = nullptr;
  QTimer* Timer1 = nullptr;

  // The action named `name` (for example "AcRecalculateFormulas"), or nullptr.
  QAction* Action(const QString& name) const;
  QAction* AcRecalculateFormulas = nullptr;
  QAction* AcRecalculateSelectedCell = nullptr;
  QAction* AcRecalculateSelectedRange = nullptr;
  QAction* AcRecalculateStaleAICells = nullptr;
  QAction* AcSettingsDeferCalculation = nullptr;
  QAction* AcPerplexitySettings = nullptr;
  QAction* AcAskLocalSettings = nullptr;
  QAction* AcAIRequestSettings = nullptr;
  QAction* AcViewInspector = nullptr;
  QAction* AcSettingsReadFormulas = nullptr;
  QAction* AcSettingsAutoUpdateRowheights = nullptr;
  QAction* AcFileExit = nullptr;

  // Whether the one-shot registration timer has fired (and the AI functions hook ran).
  bool RegistrationTimerFired() const { return timerFired_; }
  // Opens a URL with the system's handler; tests replace it.
  std::function<bool(const QUrl&)> OpenUrl;
  // The inspector panel's width and whether it is shown.
  int InspectorWidth() const;
  void SetInspectorWidth(int width);
  bool InspectorVisible() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateActions();
  QAction* MakeAction(const TCommandDef& def);
  void CreateMenus();
  void CreateToolBars();
  void CreateControls();
  void Timer1Timer();
  void CreateFileCommands();
  void CreateWorksheetCommands();
  void CreateClipboardCommands();
  void CreateSortCommands();
  void CreateSearchCommands();
  void CreateHyperlinkCommands();
  void CreateCSVCommands();
  // Puts a copied block on the system clipboard in our flavour, as HTML and as text.
  void PutOnClipboard(std::shared_ptr<TsClipboardBlock> block);
  void CreateFormatCommands();
  // Connects an action's trigger to a handler that shows its failure as a message.
  void OnTriggered(const char* action, std::function<void()> handler);
  bool SaveDocument(const QString& fileName, TsSpreadFormatID format);
  bool ConfirmLossBeforeSave(const QString& fileName, TsSpreadFormatID format);

  std::map<QString, QAction*> actions_;
  // The block last copied or cut here, and the bytes of our flavour it went to the clipboard as
  // (a paste finds it again by them, and knows a pending cut).
  std::shared_ptr<TsClipboardBlock> copied_;
  // The format painter: formats copied, waiting for the next selection.
  std::shared_ptr<TsClipboardBlock> painter_;
  bool shown_ = false;
  bool timerFired_ = false;
  // Where the search dialog stood when last closed.
  QPoint searchFormPos_;
  bool searchFormPlaced_ = false;
  bool keySessionNoticeShown_ = false;
  int inspectorWidth_ = 300;
  // What the last opened file held that the program drops, told once before saving over it.
  QString lossFile_;
  QStringList lossNotes_;
  // The file and format for which the user accepted losing content kept from another format.
  QString keptLossAccepted_;
};

}  // namespace cellora::app
