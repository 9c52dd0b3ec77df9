// What the column-width and row-height dialogs share: a size shown in a unit of the user's
// choice, converted by the workbook when the unit changes, and editable only while the last
// type choice ("Custom") is selected.
#pragma once

#include <QDialog>
#include <initializer_list>
#include <vector>

#include "model/workbook.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace cellora::app {

class TSizeForm : public QDialog {
  Q_OBJECT
 public:
  // The largest size, in the first unit of the list (characters, lines). It is converted with
  // the size, so that no unit cuts a size another unit could show; a larger size given to the
  // dialog raises it.
  static constexpr double kMaxSize = 100;

  QLabel* lblSize;
  QDoubleSpinBox* edtSize;
  QComboBox* cbUnits;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 protected:
  struct TUnitEntry {
    const char* Caption;
    TsSizeUnits Units;
  };

  // The type choices are radio buttons in the given order; the last one is "Custom", which is
  // selected at first.
  TSizeForm(QWidget* parent, std::initializer_list<const char*> typeCaptions, const char* sizeLabel,
            std::initializer_list<TUnitEntry> units);

  QRadioButton* TypeRadio(size_t index) const { return typeRadios_[index]; }
  // Shows the size (given in the workbook's units) in the workbook's units when the list holds
  // them, else in its first unit. The workbook converts later unit changes; it must outlive
  // the dialog.
  void LoadSize(const TsWorkbook& book, double sizeInWorkbookUnits, size_t typeIndex);
  size_t CheckedType() const;
  // The size in the units shown, without the rounding of the field when it was not edited.
  double ShownSize() const { return shownSize_; }
  TsSizeUnits ShownUnits() const { return shownUnits_; }

 private:
  TsSizeUnits UnitsOfEntry(int index) const;
  void UnitsChanged(int index);
  void ShowSize();
  void UpdateEnabled();

  std::vector<QRadioButton*> typeRadios_;
  const TsWorkbook* book_ = nullptr;
  TsSizeUnits baseUnits_;
  TsSizeUnits shownUnits_;
  double shownSize_ = 0;
  double maxInBookUnits_ = kMaxSize;
};

}  // namespace cellora::app
