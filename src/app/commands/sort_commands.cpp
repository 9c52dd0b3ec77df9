// The sort commands of the main window: "Sort..." asks for the keys and sorts the selection;
// "Sort column only (ascending)" sorts the current column alone. Each sort is one undo step.
#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "dialogs/sort/sort_params_form.h"
#include "edit/sort_commands.h"
#include "main_form.h"
#include "model/worksheet.h"

namespace cellora::app {

void TMainForm::CreateSortCommands() {
  OnTriggered("AcSort", [this] { AcSortExecute(); });
  OnTriggered("AcSortColAsc", [this] { AcSortColAscExecute(); });
}

void TMainForm::AcSortExecute() {
  if (!WorkbookSource->Worksheet()) return;
  const TsCellRange range = WorksheetGrid->SelectedRanges().back();
  TSortParamsForm form(this);
  form.SetRange(range);
  if (ExecDialog(form) != QDialog::Accepted) return;
  TsSortParams params;
  form.GetSortParams(params);
  WorkbookSource->Execute(std::make_unique<TsSortCommand>(WorkbookSource->WorksheetIndex(), params, range));
}

void TMainForm::AcSortColAscExecute() {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  if (!sheet) return;
  const uint32_t col = WorksheetGrid->SelectedRanges().back().Col1;
  TsSortParams params;
  InitSortParams(params, true, 1, sprNumbersFirst);
  params.Keys[0].ColRowIndex = static_cast<int32_t>(col);
  const uint32_t lastRow = sheet->GetLastRowIndex();
  WorkbookSource->Execute(
      std::make_unique<TsSortCommand>(WorkbookSource->WorksheetIndex(), params, TsCellRange{0, col, lastRow, col}));
}

}  // namespace cellora::app
