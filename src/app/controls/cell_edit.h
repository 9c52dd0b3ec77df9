// The cell editor bar: shows the active cell's content (a formula with its "=") and writes what
// is typed into the cell when Enter is pressed.
#pragma once

#include <QLineEdit>

namespace cellora::app {

class TsWorkbookSource;
class TsWorksheetGrid;

class TsCellEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TsCellEdit(QWidget* parent = nullptr);
  void SetWorkbookSource(TsWorkbookSource* source);
  // The grid that gets the focus back after an edit.
  void SetGrid(TsWorksheetGrid* grid) { grid_ = grid; }
  // Writes the text into the active cell; false when the model refused it (message shown).
  bool Apply();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowCell();
  TsWorkbookSource* source_ = nullptr;
  TsWorksheetGrid* grid_ = nullptr;
};

}  // namespace cellora::app
