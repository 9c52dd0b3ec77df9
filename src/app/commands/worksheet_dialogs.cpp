// The commands of the main window that ask through a dialog first: row height, column width,
// zoom and worksheet protection. The dialogs edit plain values; the commands turn the answers
// into undo steps.
#include <QAction>
#include <QDialog>
#include <QGuiApplication>

#include "app_messages.h"
#include "base/messages.h"
#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "dialogs/worksheet/col_width_form.h"
#include "dialogs/worksheet/row_height_form.h"
#include "dialogs/worksheet/worksheet_protection_form.h"
#include "dialogs/worksheet/zoom_form.h"
#include "edit/row_col_commands.h"
#include "edit/sheet_commands.h"
#include "main_form.h"
#include "message_box.h"
#include "model/cell_references.h"
#include "model/sheet_protection.h"
#include "model/worksheet.h"

namespace cellora::app {

namespace {

// The lines a size dialog sets: those of the selection, unless it spans the whole sheet that
// way (a selected column covers every row), where only the current line is meant.
std::vector<TsLineSpan> SizedLines(const TsWorksheetGrid& grid, bool isRow, uint32_t current) {
  std::vector<TsLineSpan> spans = LineSpansOf(grid.SelectedRanges(), isRow);
  const uint32_t max = isRow ? TsWorksheetGrid::kMaxRowCount : TsWorksheetGrid::kMaxColCount;
  bool inside = false;
  for (const TsLineSpan& s : spans) {
    if (s.Last - s.First + uint64_t{1} >= max) return {{current, current}};
    inside = inside || (current >= s.First && current <= s.Last);
  }
  return inside ? spans : std::vector<TsLineSpan>{{current, current}};
}

}  // namespace

void TMainForm::AcRowHeightExecute() {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  const int64_t r = CurrentSheetRow();
  if (!sheet || r < 0) return;
  const uint32_t row = static_cast<uint32_t>(r);
  TRowHeightForm form(this);
  form.setWindowTitle(QString::asprintf("Height of row %d", static_cast<int>(row) + 1));
  form.SetData(sheet->Book(), sheet->GetRowHeight(row, sheet->Book().Units), sheet->GetRowHeightType(row));
  if (ExecDialog(form) != QDialog::Accepted) return;
  float height = 0;
  TsSizeUnits units = sheet->Book().Units;
  TsRowHeightType type = rhtCustom;
  form.GetData(height, units, type);
  const int32_t index = WorkbookSource->WorksheetIndex();
  if (type == rhtAuto) {
    // The height the text of each row needs.
    std::vector<std::pair<uint32_t, float>> heights;
    for (const TsLineSpan& s : SizedLines(*WorksheetGrid, true, row))
      for (uint64_t i = s.First; i <= s.Last; ++i)
        heights.emplace_back(static_cast<uint32_t>(i), sheet->CalcRowHeight(static_cast<uint32_t>(i)));
    WorkbookSource->Execute(MakeRowHeightsCommand(index, std::move(heights), sheet->Book().Units, rhtAuto));
  } else {
    WorkbookSource->Execute(MakeRowHeightCommand(index, SizedLines(*WorksheetGrid, true, row), height, units, type));
  }
}

void TMainForm::AcColWidthExecute() {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  const int64_t c = CurrentSheetCol();
  if (!sheet || c < 0) return;
  const uint32_t col = static_cast<uint32_t>(c);
  TColWidthForm form(this);
  form.setWindowTitle(QStringLiteral("Width of column ") + QString::fromStdString(GetColString(col)));
  form.SetData(sheet->Book(), sheet->GetColWidth(col, sheet->Book().Units), sheet->GetColWidthType(col));
  if (ExecDialog(form) != QDialog::Accepted) return;
  float width = 0;
  TsSizeUnits units = sheet->Book().Units;
  TsColWidthtype type = cwtCustom;
  form.GetData(width, units, type);
  WorkbookSource->Execute(MakeColWidthCommand(WorkbookSource->WorksheetIndex(),
                                              SizedLines(*WorksheetGrid, false, col), width, units, type));
}

void TMainForm::AcZoomMoreExecute() {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  if (!sheet) return;
  TZoomForm form(this);
  form.SetZoom(sheet->ZoomFactor());
  // Each change shows at once; the steps merge into one undo step, and going back to where it
  // started (Cancel) leaves none.
  form.OnApplyZoom = [this](double factor) { WorksheetGrid->SetZoomFactor(factor); };
  if (ExecDialog(form) == QDialog::Accepted) WorksheetGrid->SetZoomFactor(form.Zoom());
}

void TMainForm::AcWorksheetProtectionExecute() {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  if (!sheet) return;
  TWorksheetProtectionForm form(this);
  form.Load(sheet->IsProtected(), sheet->Protection);
  if (ExecDialog(form) != QDialog::Accepted) return;
  const TSheetProtectionChoice choice = form.Result();
  if (choice.Protect == sheet->IsProtected() && (!choice.Protect || choice.Protection == sheet->Protection))
    return;
  if (!choice.Protect && HasProtectionPassword(sheet->CryptoInfo)) {
    QString password;
    if (!AskText(QStringLiteral("Worksheet protection"), QStringLiteral("Password:"), password, this, true))
      return;
    if (!CheckProtectionPassword(sheet->CryptoInfo, password.toStdString())) {
      ShowErrorMessage(QString::fromUtf8(cellora::msg::kWrongSheetPassword), this);
      return;
    }
  }
  WorkbookSource->Execute(MakeProtectionCommand(WorkbookSource->WorksheetIndex(), choice.Protect, choice.Protection));
}

}  // namespace cellora::app
