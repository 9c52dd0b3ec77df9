/*
 * Adapts the shared size dialog to column widths with two type choices, Default and Custom. Its
 * unit list starts with characters, so characters are the fallback unit and the unit of the size
 * limit.
 */
#include "dialogs/worksheet/col_width_form.h"

#include <QRadioButton>

namespace cellora::app {

TColWidthForm::TColWidthForm(QWidget* parent)
    : TSizeForm(parent, {"Default", "Custom"}, "Column width",
                {{"Characters", suChars},
                 {"mm", suMillimeters},
                 {"cm", suCentimeters},
                 {"Points", suPoints},
                 {"Inches", suInches}}) {
  setObjectName(QStringLiteral("ColWidthForm"));
  rbDefault = TypeRadio(0);
  rbDefault->setObjectName(QStringLiteral("rbDefault"));
  rbCustom = TypeRadio(1);
  rbCustom->setObjectName(QStringLiteral("rbCustom"));
}

void TColWidthForm::SetData(const TsWorkbook& book, float widthInWorkbookUnits,
                            TsColWidthtype type) {
  // Every type other than cwtDefault selects the Custom button (index 1).
  LoadSize(book, widthInWorkbookUnits, type == cwtDefault ? 0 : 1);
}

void TColWidthForm::GetData(float& width, TsSizeUnits& units, TsColWidthtype& type) const {
  width = static_cast<float>(ShownSize());
  units = ShownUnits();
  type = CheckedType() == 0 ? cwtDefault : cwtCustom;
}

}  // namespace cellora::app
