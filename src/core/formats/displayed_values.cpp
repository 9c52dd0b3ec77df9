/*
 * Builds a new workbook with the source's format settings and, for each source sheet, a sheet of
 * the same name, copying every cell once.
 */
#include "formats/displayed_values.h"

#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

std::unique_ptr<TsWorkbook> DisplayedValuesCopy(const TsWorkbook& source) {
  auto copy = std::make_unique<TsWorkbook>();
  copy->FormatSettings = source.FormatSettings;
  for (int32_t i = 0; i < source.GetWorksheetCount(); ++i) {
    const TsWorksheet* sheet = source.GetWorksheetByIndex(i);
    TsWorksheet* target = copy->AddWorksheet(sheet->Name(), true);
    for (const TCell* cell : sheet->Cells) {
      // Formula cells become their displayed text even when the result is a number, so the copy
      // holds no formulas; plain numbers and texts keep their values.
      if (cell->Flags.Contains(cfHasFormula)) target->WriteText(cell->Row, cell->Col, sheet->ReadAsText(cell));
      else if (cell->ContentType == cctNumber) target->WriteNumber(cell->Row, cell->Col, cell->NumberValue);
      else if (cell->ContentType == cctUTF8String) target->WriteText(cell->Row, cell->Col, cell->UTF8StringValue());
      else target->WriteText(cell->Row, cell->Col, sheet->ReadAsText(cell));
    }
  }
  return copy;
}

}  // namespace cellora
