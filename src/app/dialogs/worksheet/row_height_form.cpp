/*
 * Adapts the shared size dialog to row heights with three type choices, in the order kTypes
 * mirrors. Its unit list starts with lines, so lines are the fallback unit and the unit of the
 * size limit.
 */
#include "dialogs/worksheet/row_height_form.h"

#include <QRadioButton>
#include <iterator>

namespace cellora::app {

namespace {
// The type of each radio button, in their order.
constexpr TsRowHeightType kTypes[] = {rhtDefault, rhtAuto, rhtCustom};
}  // namespace

TRowHeightForm::TRowHeightForm(QWidget* parent)
    : TSizeForm(parent, {"Reset to default", "Automatic", "Custom"}, "Row height",
                {{"Lines", suLines},
                 {"mm", suMillimeters},
                 {"cm", suCentimeters},
                 {"Points", suPoints},
                 {"Inches", suInches}}) {
  setObjectName(QStringLiteral("RowHeightForm"));
  rbDefault = TypeRadio(0);
  rbDefault->setObjectName(QStringLiteral("rbDefault"));
  rbAuto = TypeRadio(1);
  rbAuto->setObjectName(QStringLiteral("rbAuto"));
  rbCustom = TypeRadio(2);
  rbCustom->setObjectName(QStringLiteral("rbCustom"));
}

void TRowHeightForm::SetData(const TsWorkbook& book, float heightInWorkbookUnits,
                             TsRowHeightType type) {
  size_t index = 0;
  while (index + 1 < std::size(kTypes) && kTypes[index] != type) ++index;
  LoadSize(book, heightInWorkbookUnits, index);
}

void TRowHeightForm::GetData(float& height, TsSizeUnits& units, TsRowHeightType& type) const {
  height = static_cast<float>(ShownSize());
  units = ShownUnits();
  // CheckedType gives 0 to 2 here, one value per button, so the lookup stays inside kTypes.
  type = kTypes[CheckedType()];
}

}  // namespace cellora::app
