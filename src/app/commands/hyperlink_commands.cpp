// The hyperlink commands of the active cell: new (Ctrl+K), edit and delete, each one undo step.
#include "controls/workbook_source.h"
#include "dialogs/hyperlink/hyperlink_form.h"
#include "edit/cell_commands.h"
#include "main_form.h"
#include "model/worksheet.h"

namespace cellora::app {

// The new and edit commands share one handler, told apart by the edit flag.
void TMainForm::CreateHyperlinkCommands() {
  OnTriggered("AcHyperlinkNew", [this] { AcHyperlinkExecute(false); });
  OnTriggered("AcHyperlinkEdit", [this] { AcHyperlinkExecute(true); });
  OnTriggered("AcHyperlinkDelete", [this] { AcHyperlinkDeleteExecute(); });
}

// The form is created on first use, parented to the main window, and reused afterwards. The
// hyperlink is overwritten only when the dialog is accepted; on cancel it is returned unchanged
// with false.
bool TMainForm::HyperlinkHandler(const QString& caption, TsHyperlink& hyperlink) {
  if (!HyperlinkForm) HyperlinkForm = new THyperlinkForm(this);
  HyperlinkForm->setWindowTitle(caption);
  HyperlinkForm->SetHyperlink(WorkbookSource->Worksheet(), hyperlink);
  if (ExecDialog(*HyperlinkForm) != QDialog::Accepted) return false;
  HyperlinkForm->GetHyperlink(hyperlink);
  return true;
}

void TMainForm::AcHyperlinkExecute(bool edit) {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  const int64_t row = CurrentSheetRow(), col = CurrentSheetCol();
  if (!sheet || row < 0 || col < 0) return;
  // The link starts empty at the active cell; only the edit command loads the existing one, and
  // only when a cell exists there.
  TsHyperlink link{static_cast<uint32_t>(row), static_cast<uint32_t>(col), {}, {}};
  if (edit && ActiveCell()) link = sheet->ReadHyperlink(ActiveCell());
  if (!HyperlinkHandler(edit ? QStringLiteral("Edit hyperlink") : QStringLiteral("New hyperlink"), link)) return;
  // This runs through WorkbookSource directly, not ExecuteFormat, so an open in-cell edit is not
  // committed first.
  WorkbookSource->Execute(std::make_unique<TsSetHyperlinkCommand>(
      WorkbookSource->WorksheetIndex(), static_cast<uint32_t>(row), static_cast<uint32_t>(col), link.Target,
      link.Tooltip));
}

void TMainForm::AcHyperlinkDeleteExecute() {
  const int64_t row = CurrentSheetRow(), col = CurrentSheetCol();
  if (!WorkbookSource->Worksheet() || row < 0 || col < 0) return;
  // Deleting sets an empty target at the active cell; no tooltip is passed.
  WorkbookSource->Execute(std::make_unique<TsSetHyperlinkCommand>(
      WorkbookSource->WorksheetIndex(), static_cast<uint32_t>(row), static_cast<uint32_t>(col), std::string()));
}

}  // namespace cellora::app
