// The dialog that protects or unprotects a worksheet and chooses whether users may select its
// locked and unlocked cells. Asking for a password is the caller's part.
#pragma once

#include <QDialog>

#include "model/worksheet.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace cellora::app {

struct TSheetProtectionChoice {
  bool Protect = false;
  TsWorksheetProtections Protection;
};

class TWorksheetProtectionForm : public QDialog {
  Q_OBJECT
 public:
  explicit TWorksheetProtectionForm(QWidget* parent = nullptr);

  // The protect box shows the sheet's current state, so that OK without a change keeps it; a
  // select box is checked unless the set forbids that selection.
  void Load(bool isProtected, TsWorksheetProtections current);
  // Every action from formatting cells to editing objects protected, and the selections the
  // unchecked boxes forbid.
  TSheetProtectionChoice Result() const;

  QCheckBox* cbProtect;
  QLabel* lblAllowed;
  QCheckBox* cbSelectLockedCells;
  QCheckBox* cbSelectUnlockedCells;
  QPushButton* btnOK;
  QPushButton* btnCancel;
};

}  // namespace cellora::app
