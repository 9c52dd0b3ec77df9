// The hyperlink dialog (targets built from and loaded into its pages, its checks, the commands
// that use it), the CSV parameters dialog, the preview shown before a CSV file is opened, and
// the switch that keeps typed values as texts.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include "main_form_test_support.h"
#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "dialogs/csv/csv_params_form.h"
#include "dialogs/csv/csv_preview_form.h"
#include "dialogs/hyperlink/hyperlink_form.h"
#include "edit/edit_session.h"
#include "edit/sheet_commands.h"
#include "formats/csv/csv_params.h"
#include "main_form.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora::app::test {
namespace {

class Dialogs : public TMainFormTest {
 protected:
  void SetUp() override {
    savedCSV_ = GlobalCSVParams;
    TMainFormTest::SetUp();
  }
  void TearDown() override {
    TMainFormTest::TearDown();
    GlobalCSVParams = savedCSV_;
  }

  TsCSVParams savedCSV_;
};

TEST_F(Dialogs, HyperlinkTargetsFromTheControls) {
  form_->WorkbookSource->Execute(std::make_unique<TsAddSheetCommand>("My Data"));
  THyperlinkForm dialog;
  dialog.SetHyperlink(form_->WorkbookSource->Workbook()->GetWorksheetByIndex(0), {});
  struct TCase {
    const char* Name;
    std::function<void()> Fill;
    const char* Target;
    const char* Shown;  // on the information line
  } cases[] = {
      {"internal", [&] { dialog.edCellAddress->setText(QStringLiteral("b3")); }, "#B3", "#B3"},
      {"other sheet",
       [&] {
         dialog.cbWorksheets->setCurrentIndex(2);
         dialog.edCellAddress->setText(QStringLiteral("c4"));
       },
       "#My Data!C4", "#My Data!C4"},
      {"web",
       [&] {
         dialog.SetKind(THyperlinkForm::hkInternet);
         dialog.cbHttpAddress->setEditText(QStringLiteral("example.org/page"));
         dialog.cbHttpBookmark->setEditText(QStringLiteral("top"));
       },
       "http://example.org/page#top", "http://example.org/page#top"},
      {"ftp, anonymous",
       [&] {
         dialog.rbFtp->setChecked(true);
         dialog.cbFtpServer->setEditText(QStringLiteral("files.example.org"));
       },
       "ftp://anonymous@files.example.org", "ftp://anonymous@files.example.org"},
      {"ftp with password",
       [&] {
         dialog.cbFtpUser->setEditText(QStringLiteral("ann"));
         dialog.edFtpPassword->setText(QStringLiteral("s3cret"));
       },
       "ftp://ann:s3cret@files.example.org", "ftp://ann:***@files.example.org"},
      {"mail",
       [&] {
         dialog.SetKind(THyperlinkForm::hkMail);
         dialog.cbMailRecipient->setEditText(QStringLiteral("x"));
         dialog.cbMailSubject->setEditText(QStringLiteral("Hi"));
       },
       "mailto:x?subject=Hi", "mailto:x?subject=Hi"},
      {"file",
       [&] {
         dialog.SetKind(THyperlinkForm::hkFile);
         dialog.cbFileName->setEditText(QStringLiteral("/tmp/a b.ods"));
         dialog.cbFileBookmark->setEditText(QStringLiteral("Sheet2"));
       },
       "file:///tmp/a%20b.ods#Sheet2", "file:///tmp/a%20b.ods#Sheet2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Fill();
    TsHyperlink link;
    dialog.GetHyperlink(link);
    EXPECT_EQ(link.Target, c.Target);
    EXPECT_EQ(dialog.lblInfo->text(), QString::fromUtf8(c.Shown)) << "the password is never shown";
    // Loaded back, the controls build the same target.
    THyperlinkForm again;
    again.SetHyperlink(form_->WorkbookSource->Workbook()->GetWorksheetByIndex(0), link);
    EXPECT_EQ(again.Kind(), dialog.Kind());
    EXPECT_EQ(again.Target().toStdString(), link.Target);
  }
}

TEST_F(Dialogs, HyperlinkChecksAndCommands) {
  THyperlinkForm dialog;
  dialog.SetHyperlink(&Sheet(), {});
  struct TCase {
    THyperlinkForm::TKind Kind;
    const char* Address;
    const char* Message;
  } cases[] = {{THyperlinkForm::hkInternal, "", "No cell address specified."},
               {THyperlinkForm::hkInternal, "Q", "\"Q\" is not a valid cell address."},
               {THyperlinkForm::hkFile, nullptr, "No filename specified."},
               {THyperlinkForm::hkInternet, nullptr, "URL of web site not specified."},
               {THyperlinkForm::hkMail, nullptr, "No mail recipient specified."}};
  for (const TCase& c : cases) {
    messages_.clear();
    dialog.SetKind(c.Kind);
    if (c.Address) dialog.edCellAddress->setText(QString::fromUtf8(c.Address));
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(messages_.size(), 1u) << c.Message;
    EXPECT_EQ(messages_[0].Text, QString::fromUtf8(c.Message));
  }
  messages_.clear();
  dialog.SetHyperlink(&Sheet(), {0, 0, "#Nowhere!A1", ""});
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].Text, QStringLiteral("Sheet not found in hyperlink \"#Nowhere!A1\""));

  // Ctrl+K on an empty cell: the cell shows the link; Delete hyperlink removes it; undo brings
  // it back.
  EXPECT_EQ(form_->Action(QStringLiteral("AcHyperlinkNew"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
  form_->WorkbookSource->SelectCell(1, 1);
  form_->ExecDialog = [](QDialog& d) {
    auto& link = dynamic_cast<THyperlinkForm&>(d);
    link.SetKind(THyperlinkForm::hkMail);
    link.cbMailRecipient->setEditText(QStringLiteral("ann@example.org"));
    link.edTooltip->setText(QStringLiteral("Write to Ann"));
    return int(QDialog::Accepted);
  };
  form_->Action(QStringLiteral("AcHyperlinkNew"))->trigger();
  const TCell* cell = Sheet().FindCell(1, 1);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(Sheet().ReadHyperlink(cell).Target, "mailto:ann@example.org");
  EXPECT_EQ(Sheet().ReadHyperlink(cell).Tooltip, "Write to Ann");
  EXPECT_EQ(Sheet().ReadAsText(cell), "mailto:ann@example.org");
  EXPECT_TRUE(form_->Action(QStringLiteral("AcHyperlinkEdit"))->isEnabled());
  form_->Action(QStringLiteral("AcHyperlinkDelete"))->trigger();
  EXPECT_FALSE(Sheet().HasHyperlink(Sheet().FindCell(1, 1)));
  form_->AcUndoExecute();
  EXPECT_TRUE(Sheet().HasHyperlink(Sheet().FindCell(1, 1)));
}

TEST_F(Dialogs, CSVParametersRoundTrip) {
  TsCSVParams params;
  params.Delimiter = '\t';
  params.AutoDetectDelimiter = false;
  params.QuoteChar = '\0';
  params.LineEnding = lekLF;
  params.Encoding = "CP1252";
  params.DetectContentType = false;
  params.NumberFormat = "%.2f";
  params.TrueText = "yes";
  params.FalseText = "no";
  params.FormatSettings.DecimalSeparator = ',';
  params.FormatSettings.DateSeparator = '#';  // typed: no item has it
  params.FormatSettings.ShortDateFormat = "yy/mm/d";
  params.FormatSettings.LongMonthNames[0] = "Janvier";
  TCSVParamsForm dialog;
  dialog.SetParams(params);
  EXPECT_EQ(dialog.CbDelimiter->currentText(), QStringLiteral("TAB"));
  EXPECT_EQ(dialog.CbQuoteChar->currentText(), QStringLiteral("none"));
  EXPECT_EQ(dialog.CbEncoding->currentText(), QStringLiteral("CP1252 (Latin 1)"));
  EXPECT_EQ(dialog.CbThousandSeparator->currentText(), QStringLiteral("like spreadsheet"));
  TsCSVParams back;
  dialog.GetParams(back);
  EXPECT_EQ(back.Delimiter, '\t');
  EXPECT_FALSE(back.AutoDetectDelimiter);
  EXPECT_EQ(back.QuoteChar, '\0');
  EXPECT_EQ(back.LineEnding, lekLF);
  EXPECT_EQ(back.Encoding, "CP1252");
  EXPECT_FALSE(back.DetectContentType);
  EXPECT_EQ(back.NumberFormat, "%.2f");
  EXPECT_EQ(back.TrueText, "yes");
  EXPECT_EQ(back.FormatSettings.DecimalSeparator, ',');
  EXPECT_EQ(back.FormatSettings.ThousandSeparator, '\0') << "unset stays unset";
  EXPECT_EQ(back.FormatSettings.DateSeparator, '#');
  EXPECT_EQ(back.FormatSettings.ShortDateFormat, "yy/mm/d");
  EXPECT_EQ(back.FormatSettings.LongDateFormat, "");
  EXPECT_EQ(back.FormatSettings.LongMonthNames[0], "Janvier");
  EXPECT_EQ(back.FormatSettings.LongMonthNames[1], "");
  EXPECT_FALSE(dialog.LblDateTimeSample->text().isEmpty());
}

TEST_F(Dialogs, PreviewBeforeOpeningACSVFile) {
  const QString name = dir_.filePath(QStringLiteral("prices.csv"));
  {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("name;price\r\nTea;1,5\r\nCake;12,25\r\n");
  }
  form_->show();
  int shown = 0;
  // Cancelled: nothing is opened.
  form_->ExecDialog = [&](QDialog&) {
    ++shown;
    return int(QDialog::Rejected);
  };
  form_->OpenSpreadsheetFile(name);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(form_->WorkbookSource->Workbook()->FileName.empty());

  // Accepted with what was detected: the semicolon and the decimal comma.
  form_->ExecDialog = [&](QDialog& d) {
    auto& preview = dynamic_cast<TCSVPreviewForm&>(d);
    EXPECT_EQ(preview.CbDelimiter->currentText(), QStringLiteral("Semicolon ( ; )"));
    EXPECT_EQ(preview.CbDecimalSeparator->currentText(), QStringLiteral("Comma ( , )"));
    EXPECT_EQ(preview.Grid->rowCount(), 3);
    EXPECT_EQ(preview.Grid->item(2, 1)->text(), QStringLiteral("12,25"));
    preview.CbShowPreview->setChecked(false);
    return int(QDialog::Accepted);
  };
  form_->OpenSpreadsheetFile(name);
  const TsWorksheet& sheet = Sheet();
  ASSERT_NE(sheet.FindCell(2, 1), nullptr);
  EXPECT_EQ(sheet.FindCell(2, 1)->ContentType, cctNumber);
  EXPECT_DOUBLE_EQ(sheet.FindCell(2, 1)->NumberValue, 12.25);
  EXPECT_TRUE(GlobalCSVParams.AutoDetectDelimiter) << "the choice held for that file only";
  EXPECT_FALSE(form_->CSVPreviewOnOpen);
  // Turned off: the next opening reads at once.
  form_->OpenSpreadsheetFile(name);
  EXPECT_EQ(shown, 1);
}

TEST_F(Dialogs, TypedValuesStayTextsWithoutTypeDetection) {
  QAction* detect = form_->Action(QStringLiteral("AcSettingsAutoDetectCellType"));
  ASSERT_TRUE(detect->isEnabled());
  detect->setChecked(false);
  TsWorksheetGrid::TypeIntoCell(*form_->WorkbookSource, 0, 0, QStringLiteral("12"));
  TsWorksheetGrid::TypeIntoCell(*form_->WorkbookSource, 0, 1, QStringLiteral("=1+2"));
  EXPECT_EQ(Sheet().FindCell(0, 0)->ContentType, cctUTF8String);
  EXPECT_EQ(Sheet().ReadAsText(0, 1), "3") << "a formula stays a formula";
  detect->setChecked(true);
  TsWorksheetGrid::TypeIntoCell(*form_->WorkbookSource, 0, 0, QStringLiteral("12"));
  EXPECT_EQ(Sheet().FindCell(0, 0)->ContentType, cctNumber);
}

}  // namespace
}  // namespace cellora::app::test
