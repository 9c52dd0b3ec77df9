// The dialog that chooses how a selection is sorted ("Sorting criteria"): a list of keys — a
// column (or row) with descending and ignore-case switches — the direction (top to bottom or
// left to right) and whether numbers or texts come first.
#pragma once

#include <QDialog>

#include "base/types.h"
#include "model/sorting.h"

class QComboBox;
class QPushButton;
class QTableWidget;

namespace cellora::app {

class TSortParamsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSortParamsForm(QWidget* parent = nullptr);

  // The range to be sorted, in sheet coordinates: the key lists offer its columns (rows).
  void SetRange(const TsCellRange& range);
  // The user's choice; valid after the dialog was closed with OK.
  void GetSortParams(TsSortParams& params) const;

  void accept() override;

  // Adds a key row ("Then by") when the range has more columns (rows) than keys.
  void AddKey();
  // Deletes the current key row when there is more than one.
  void DeleteKey();

  QTableWidget* grid;
  QPushButton* btnAdd;
  QPushButton* btnDelete;
  QComboBox* cbSortDirection;
  QComboBox* cbPriority;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 private:
  bool ByRows() const;
  // The key list of every row rebuilt for the direction; the first row gets the first item.
  void FillKeyLists();
  void SetRowKey(int row, int item);
  void FillKeyBox(QComboBox& box) const;
  void UpdateButtons();
  int LineCount() const;

  TsCellRange range_{};
};

}  // namespace cellora::app
