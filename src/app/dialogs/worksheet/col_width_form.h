// The dialog that sets the width of a column: default or custom, in a unit of the user's
// choice. The caller sets the caption ("Width of column " + the column's letters).
#pragma once

#include "base/types.h"
#include "dialogs/worksheet/size_form.h"

namespace cellora::app {

class TColWidthForm : public TSizeForm {
  Q_OBJECT
 public:
  explicit TColWidthForm(QWidget* parent = nullptr);

  // The column's width in the workbook's units and its type. The width is shown in the
  // workbook's units when the list has them, else in characters.
  void SetData(const TsWorkbook& book, float widthInWorkbookUnits, TsColWidthtype type);
  // The width in the chosen units, as TsWorksheet::WriteColWidth takes it.
  void GetData(float& width, TsSizeUnits& units, TsColWidthtype& type) const;

  QRadioButton* rbDefault;
  QRadioButton* rbCustom;
};

}  // namespace cellora::app
