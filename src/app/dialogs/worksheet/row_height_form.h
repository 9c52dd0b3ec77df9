// The dialog that sets the height of a row: default, automatic or custom, in a unit of the
// user's choice. The caller sets the caption ("Height of row %d").
#pragma once

#include "base/types.h"
#include "dialogs/worksheet/size_form.h"

namespace cellora::app {

class TRowHeightForm : public TSizeForm {
  Q_OBJECT
 public:
  explicit TRowHeightForm(QWidget* parent = nullptr);

  // The row's height in the workbook's units and its type. The height is shown in the
  // workbook's units when the list has them, else in lines.
  void SetData(const TsWorkbook& book, float heightInWorkbookUnits, TsRowHeightType type);
  // The height in the chosen units, as TsWorksheet::WriteRowHeight takes it.
  void GetData(float& height, TsSizeUnits& units, TsRowHeightType& type) const;

  QRadioButton* rbDefault;
  QRadioButton* rbAuto;
  QRadioButton* rbCustom;
};

}  // namespace cellora::app
