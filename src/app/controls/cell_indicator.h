// The cell address indicator: shows the active cell ("A1", or the selected range) and jumps
// to a cell or range typed into it.
#pragma once

#include <QLineEdit>

namespace cellora::app {

class TsWorkbookSource;
class TsWorksheetGrid;

class TsCellIndicator : public QLineEdit {
  Q_OBJECT
 public:
  explicit TsCellIndicator(QWidget* parent = nullptr);
  void SetWorkbookSource(TsWorkbookSource* source);
  // The grid whose selection is shown and moved.
  void SetGrid(TsWorksheetGrid* grid);

 private:
  void ShowAddress();
  void GoTo();
  TsWorkbookSource* source_ = nullptr;
  TsWorksheetGrid* grid_ = nullptr;
};

}  // namespace cellora::app
