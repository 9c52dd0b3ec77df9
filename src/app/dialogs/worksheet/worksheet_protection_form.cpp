/*
 * Builds one checkbox that turns protection on or off and two checkboxes for selecting locked and
 * unlocked cells, which start checked. Load copies a sheet's state into the boxes. Result builds
 * the protection set from them, and each unchecked selection box adds the flag that forbids that
 * selection.
 */
#include "dialogs/worksheet/worksheet_protection_form.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/dialog_buttons.h"

namespace cellora::app {

TWorksheetProtectionForm::TWorksheetProtectionForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("WorksheetProtectionForm"));
  setWindowTitle(QStringLiteral("Worksheet protection"));
  auto* layout = new QVBoxLayout(this);
  cbProtect = new QCheckBox(QStringLiteral("Protect worksheet and locked cells"), this);
  cbProtect->setObjectName(QStringLiteral("cbProtect"));
  layout->addWidget(cbProtect);
  lblAllowed = new QLabel(QStringLiteral("All users of this worksheet are allowed to"), this);
  layout->addWidget(lblAllowed);
  cbSelectLockedCells = new QCheckBox(QStringLiteral("select locked cells"), this);
  cbSelectLockedCells->setObjectName(QStringLiteral("cbSelectLockedCells"));
  cbSelectLockedCells->setChecked(true);
  layout->addWidget(cbSelectLockedCells);
  cbSelectUnlockedCells = new QCheckBox(QStringLiteral("select unlocked cells"), this);
  cbSelectUnlockedCells->setObjectName(QStringLiteral("cbSelectUnlockedCells"));
  cbSelectUnlockedCells->setChecked(true);
  layout->addWidget(cbSelectUnlockedCells);
  layout->addStretch(1);
  AddOkCancel(*this, *layout, btnOK, btnCancel);
}

void TWorksheetProtectionForm::Load(bool isProtected, TsWorksheetProtections current) {
  cbProtect->setChecked(isProtected);
  // A checked box means the flag is absent, so Load followed by Result without changes gives back
  // the same select flags.
  cbSelectLockedCells->setChecked(!current.Contains(spSelectLockedCells));
  cbSelectUnlockedCells->setChecked(!current.Contains(spSelectUnlockedCells));
}

TSheetProtectionChoice TWorksheetProtectionForm::Result() const {
  TSheetProtectionChoice choice;
  choice.Protect = cbProtect->isChecked();
  // Adds each value numbered from spFormatCells through spObjects, whatever the boxes show; the
  // protect box sets only Protect and does not change this set.
  for (int item = spFormatCells; item <= spObjects; ++item)
    choice.Protection.Include(static_cast<TsWorksheetProtection>(item));
  if (!cbSelectLockedCells->isChecked()) choice.Protection.Include(spSelectLockedCells);
  if (!cbSelectUnlockedCells->isChecked()) choice.Protection.Include(spSelectUnlockedCells);
  return choice;
}

}  // namespace cellora::app
