// The workbook source: owns the one open workbook and tells the bound controls (grid, sheet
// tabs, cell editor bar, cell indicator, inspector) about every change of workbook, active
// sheet, active cell and cell content. The model reports through its plain event slots; this
// class turns them into Qt signals.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

#include "model/workbook.h"

namespace cellora {
class TsWorksheet;
}

namespace cellora::app {

class TsWorkbookSource : public QObject {
  Q_OBJECT
 public:
  explicit TsWorkbookSource(QObject* parent = nullptr);
  ~TsWorkbookSource() override;

  TsWorkbook* Workbook() const { return workbook_.get(); }
  // The active worksheet, or nullptr without a workbook.
  TsWorksheet* Worksheet() const;

  // Options given to every workbook the source creates or takes over.
  TsWorkbookOptions Options{boAutoCalc, boCalcBeforeSaving, boReadFormulas};
  // Whether opening detects the file format instead of using FileFormatID.
  bool AutoDetectFormat = false;
  int32_t FileFormatID = -1;
  QString FileName() const;

  // A new, empty workbook with one worksheet "Sheet1", which becomes active.
  void CreateNewWorkbook();
  // Takes over a workbook (for example one just read from a file); its first sheet becomes
  // active unless it has an active one.
  void SetWorkbook(std::unique_ptr<TsWorkbook> workbook);

  void SelectWorksheet(TsWorksheet* sheet);
  // Makes (row, col) the active cell of the active worksheet.
  void SelectCell(uint32_t row, uint32_t col);

 signals:
  // A different workbook is shown (new, opened or taken over).
  void WorkbookChanged();
  // Another worksheet became active.
  void WorksheetSelected(cellora::TsWorksheet* sheet);
  // Sheets were added, removed or renamed.
  void WorksheetListChanged();
  // A sheet-wide setting changed (its reading direction, for one).
  void WorksheetChanged(cellora::TsWorksheet* sheet);
  void CellChanged(cellora::TsWorksheet* sheet, uint32_t row, uint32_t col);
  void RowChanged(cellora::TsWorksheet* sheet, uint32_t row);
  void ColChanged(cellora::TsWorksheet* sheet, uint32_t col);
  void ZoomChanged(cellora::TsWorksheet* sheet);
  void ActiveCellChanged(cellora::TsWorksheet* sheet, uint32_t row, uint32_t col);

 private:
  void BindWorkbook();
  void BindWorksheet(TsWorksheet& sheet);
  std::unique_ptr<TsWorkbook> workbook_;
};

}  // namespace cellora::app
