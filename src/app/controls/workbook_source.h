// The workbook source: owns the edit session (and through it the one open workbook) and tells
// the bound controls (grid, sheet tabs, cell editor bar, cell indicator, inspector) about every
// change, once per user action. Controls change the workbook only through Execute, which runs a
// command of the edit layer as one undo step.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

#include "edit/change_set.h"
#include "edit/edit_command.h"
#include "model/cells.h"
#include "model/workbook.h"
#include "numformat/format_settings.h"

namespace cellora {
class TsEditSession;
class TsWorksheet;
}  // namespace cellora

namespace cellora::app {

class TsWorkbookSource : public QObject {
  Q_OBJECT
 public:
  explicit TsWorkbookSource(QObject* parent = nullptr);
  ~TsWorkbookSource() override;

  TsWorkbook* Workbook() const;
  // The active worksheet, or nullptr without a workbook.
  TsWorksheet* Worksheet() const;
  // Index of the active worksheet, -1 without one.
  int32_t WorksheetIndex() const;
  TsEditSession& Session() const { return *session_; }

  // Options given to every workbook the source creates or takes over.
  TsWorkbookOptions Options{boAutoCalc, boCalcBeforeSaving, boReadFormulas};
  // Whether typed values get their type detected (numbers, dates, ...) or stay texts.
  bool AutoDetectCellType = true;
  // Whether opening detects the file format instead of using FileFormatID.
  bool AutoDetectFormat = false;
  // The locale record of every workbook the source creates.
  TFormatSettings FormatSettings = DefaultFormatSettings();
  int32_t FileFormatID = -1;
  QString FileName() const;

  // A new, empty workbook with one worksheet "Sheet1", which becomes active.
  void CreateNewWorkbook();
  // Takes over a workbook (for example one just read from a file); its first sheet becomes
  // active unless it has an active one. The history starts empty, the document unmodified.
  // nullptr leaves a workbook without worksheets.
  void SetWorkbook(std::unique_ptr<TsWorkbook> workbook);

  // Navigation (not undo steps).
  void SelectWorksheet(TsWorksheet* sheet);
  // Makes (row, col) the active cell of the active worksheet.
  void SelectCell(uint32_t row, uint32_t col);
  void SetSelection(const TsCellRangeArray& ranges);

  // Runs a command as one undo step; raises what the command raises (nothing is changed then).
  void Execute(std::unique_ptr<TsEditCommand> command);
  void Undo();
  void Redo();
  bool CanUndo() const;
  bool CanRedo() const;
  // Whether the document differs from its saved state (follows the undo history).
  bool Modified() const;
  void SetSaved();

 signals:
  // A different workbook is shown (new, opened or taken over).
  void WorkbookChanged();
  // Another worksheet became active.
  void WorksheetSelected(cellora::TsWorksheet* sheet);
  // Sheets were added, removed, renamed or moved.
  void WorksheetListChanged();
  // A sheet-wide setting changed (zoom, panes, grid lines, headers, direction, protection).
  void WorksheetChanged(cellora::TsWorksheet* sheet);
  void ZoomChanged(cellora::TsWorksheet* sheet);
  // Cells, rows or columns of a sheet changed (values, formats, sizes, inserted or deleted lines).
  void ContentChanged(cellora::TsWorksheet* sheet);
  void ActiveCellChanged(cellora::TsWorksheet* sheet, uint32_t row, uint32_t col);
  // Everything an action changed, after the signals above.
  void Changed(const cellora::TsChangeSet& changes);
  // The undo history or the modified state changed.
  void HistoryChanged();

 private:
  // The session tells this object; it turns the change set into the signals above.
  class TListener : public TsWorkbookListener {
   public:
    explicit TListener(TsWorkbookSource& source) : source_(source) {}
    void WorkbookChanged(const TsChangeSet& changes) override { source_.OnSessionChanged(changes); }

   private:
    TsWorkbookSource& source_;
  };
  void OnSessionChanged(const TsChangeSet& changes);
  TListener listener_{*this};
  std::unique_ptr<TsEditSession> session_;
  // What the controls were last told, to tell them only what differs.
  TsWorksheet* shownSheet_ = nullptr;
  uint32_t shownRow_ = 0, shownCol_ = 0;
  double shownZoom_ = 1.0;
};

}  // namespace cellora::app
