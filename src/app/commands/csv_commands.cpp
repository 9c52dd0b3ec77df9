// Delimited text: "CSV parameters...", the preview shown before a CSV file is opened, and the
// switch that keeps typed values as texts.
#include <QAction>
#include <QCheckBox>
#include <QFileInfo>

#include "controls/workbook_source.h"
#include "dialogs/csv/csv_params_form.h"
#include "dialogs/csv/csv_preview_form.h"
#include "formats/csv/csv_params.h"
#include "main_form.h"
#include "message_box.h"
#include "model/workbook.h"

namespace cellora::app {

void TMainForm::CreateCSVCommands() {
  OnTriggered("AcSettingsCSVParams", [this] { AcSettingsCSVParamsExecute(); });
  if (QAction* detect = Action(QStringLiteral("AcSettingsAutoDetectCellType")))
    connect(detect, &QAction::toggled, this, [this](bool on) { WorkbookSource->AutoDetectCellType = on; });
}

void TMainForm::AcSettingsCSVParamsExecute() {
  TCSVParamsForm form(this);
  form.SetParams(GlobalCSVParams);
  form.CbShowPreview->setChecked(CSVPreviewOnOpen);
  form.CbShowPreview->show();
  if (ExecDialog(form) != QDialog::Accepted) return;
  form.GetParams(GlobalCSVParams);
  CSVPreviewOnOpen = form.CbShowPreview->isChecked();
}

bool TMainForm::PreviewCSVFile(const QString& fileName) {
  // A window nobody sees (started for a file on the command line, before it shows) reads the
  // file with what it detects.
  if (!CSVPreviewOnOpen || !isVisible()) return true;
  TCSVPreviewForm form(this);
  QString error;
  const TFormatSettings& fs = WorkbookSource->FormatSettings;
  if (!form.SetFile(fileName, GlobalCSVParams, fs.DecimalSeparator, error)) return true;  // the read reports it
  if (ExecDialog(form) != QDialog::Accepted) return false;
  CSVPreviewOnOpen = form.CbShowPreview->isChecked();
  form.GetParams(GlobalCSVParams, fs.ThousandSeparator);
  return true;
}

}  // namespace cellora::app
