// The spreadsheet inspector: a two-column table ("Properties", "Values") describing the
// workbook, the active worksheet, the active cell's value or properties, or its row or column.
#pragma once

#include <QTableWidget>

namespace cellora::app {

class TsWorkbookSource;

enum TsInspectorMode { imWorkbook, imWorksheet, imCellValue, imCellProperties, imRow, imCol };

class TsSpreadsheetInspector : public QTableWidget {
  Q_OBJECT
 public:
  explicit TsSpreadsheetInspector(QWidget* parent = nullptr);
  void SetWorkbookSource(TsWorkbookSource* source);
  TsInspectorMode Mode() const { return mode_; }
  void SetMode(TsInspectorMode mode);
  // Draws the focused row as selected (while the inspector has the focus).
  void SetShowFocusedAsSelected(bool on);
  bool ShowFocusedAsSelected() const { return focusedAsSelected_; }
  // Re-reads everything from the model.
  void Refresh();

 private:
  void Add(const QString& property, const QString& value);
  void FillWorkbook();
  void FillWorksheet();
  void FillCellValue();
  void FillCellProperties();
  void FillRow();
  void FillCol();
  TsWorkbookSource* source_ = nullptr;
  TsInspectorMode mode_ = imWorkbook;
  bool focusedAsSelected_ = false;
};

}  // namespace cellora::app
