#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QToolBar>
#include <QUrl>
#include <gtest/gtest.h>

#include "app_test_support.h"
#include "controls/spreadsheet_inspector.h"
#include "controls/workbook_source.h"
#include "edit/sheet_commands.h"
#include "main_form.h"
#include "model/worksheet.h"

int main(int argc, char** argv) {
  // GUI tests run offscreen unless told otherwise (test discovery starts us without ctest's env).
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

namespace cellora::app::test {
namespace {

using MainForm = TAppTest;

TEST_F(MainForm, OpensWithTitleAndClosesCleanly) {
  TMainForm form;
  form.show();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Quorvant Cellora"));
  EXPECT_TRUE(form.close());
  EXPECT_EQ(form.Timer1, nullptr) << "closing frees the registration timer";
}

TEST_F(MainForm, StartsWithAnEmptyWorkbookOfOneSheet) {
  TMainForm form;
  ASSERT_NE(form.WorkbookSource->Workbook(), nullptr);
  EXPECT_EQ(form.WorkbookSource->Workbook()->GetWorksheetCount(), 1);
  EXPECT_EQ(form.WorkbookSource->Worksheet()->Name(), "Sheet1");
  const TsWorkbookOptions expected{boAutoCalc, boCalcBeforeSaving, boReadFormulas};
  EXPECT_EQ(form.WorkbookSource->Workbook()->Options & expected, expected);
  EXPECT_EQ(form.WorksheetGrid->ZoomFactor(), 1.0);
  EXPECT_TRUE(form.WorksheetGrid->TextOverflow());
  EXPECT_EQ(form.WorksheetGrid->FrozenRows(), 0u);
  EXPECT_FALSE(form.InspectorVisible());
}

TEST_F(MainForm, MenusInTheirOrderWithTheCommandsOfThisWindow) {
  TMainForm form;
  QStringList titles;
  for (QAction* action : form.menuBar()->actions()) titles << action->text();
  EXPECT_EQ(titles, (QStringList{"File", "Edit", "Worksheet", "Row", "Column", "Cell", "View", "Settings"}));
  struct TCase {
    const char* Name;
    const char* Caption;
    bool Enabled;
  };
  const TCase cases[] = {
      {"AcRecalculateFormulas", "Recalculate Formulas", true},
      {"AcRecalculateSelectedCell", "Recalculate Selected Cell", true},
      {"AcRecalculateSelectedRange", "Recalculate Selected Range", true},
      {"AcRecalculateStaleAICells", "Recalculate stale AI cells", true},
      {"AcSettingsDeferCalculation", "Defer Formula Calculation", true},
      {"AcPerplexitySettings", "Perplexity AI API Settings", true},
      {"AcAskLocalSettings", "Local AI API Settings", true},
      {"AcFileExit", "E&xit", true},
      {"AcFileOpen", "&Open ...", true},
      {"AcCopyCustom", "Copy (Custom)", true},
      {"AcShowCols", "Show columns", true},
      {"AcPasteValue", "Paste value", true},
      {"AcSearch", "Search...", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QAction* action = form.Action(QString::fromLatin1(c.Name));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QString::fromUtf8(c.Caption));
    EXPECT_EQ(action->isEnabled(), c.Enabled);
  }
  EXPECT_TRUE(form.AcSettingsDeferCalculation->isCheckable());
  EXPECT_EQ(form.AcRecalculateFormulas->toolTip().count(QLatin1Char('\n')), 3);
  EXPECT_TRUE(form.ToolBar2->actions().contains(form.AcRecalculateSelectedRange));
  EXPECT_TRUE(form.ToolBar2->actions().contains(form.AcPerplexitySettings));
}

TEST_F(MainForm, RegistrationTimerFiresOnce) {
  TMainForm form;
  EXPECT_FALSE(form.RegistrationTimerFired());
  EXPECT_TRUE(WaitFor([&] { return form.RegistrationTimerFired(); }));
}

TEST_F(MainForm, ControlShiftWheelZooms) {
  TMainForm form;
  const auto both = Qt::ControlModifier | Qt::ShiftModifier;
  EXPECT_TRUE(form.WorksheetGridMouseWheel(both, 120));
  EXPECT_DOUBLE_EQ(form.WorksheetGrid->ZoomFactor(), 1.05);
  form.WorksheetGrid->SetZoomFactor(1.0);
  EXPECT_TRUE(form.WorksheetGridMouseWheel(both | Qt::AltModifier, -120));
  EXPECT_NEAR(form.WorksheetGrid->ZoomFactor(), 0.952, 0.001);
  EXPECT_FALSE(form.WorksheetGridMouseWheel(Qt::ControlModifier, 120)) << "Ctrl alone scrolls";
  EXPECT_FALSE(form.WorksheetGridMouseWheel(Qt::ShiftModifier, 120));
  form.WorksheetGrid->SetZoomFactor(99.0);
  form.WorksheetGridMouseWheel(both, 120);
  EXPECT_DOUBLE_EQ(form.WorksheetGrid->ZoomFactor(), 100.0);
  form.WorksheetGrid->SetZoomFactor(0.0101);
  form.WorksheetGridMouseWheel(both, -120);
  EXPECT_DOUBLE_EQ(form.WorksheetGrid->ZoomFactor(), 0.01);
}

TEST_F(MainForm, HyperlinksOpenOnlyKnownSchemes) {
  TMainForm form;
  std::vector<QUrl> opened;
  form.OpenUrl = [&](const QUrl& url) {
    opened.push_back(url);
    return true;
  };
  form.WorksheetGridClickHyperlink(TsHyperlink{0, 0, "MAILTO:someone@example.test", ""});
  form.WorksheetGridClickHyperlink(TsHyperlink{0, 0, "https://example.test/a?b=c", ""});
  form.WorksheetGridClickHyperlink(TsHyperlink{0, 0, "#Sheet2!A1", ""});
  form.WorksheetGridClickHyperlink(TsHyperlink{0, 0, "javascript:alert(1)", ""});
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].scheme().toLower(), QStringLiteral("mailto"));
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0].Text, QStringLiteral("Sheet not found in hyperlink \"#Sheet2!A1\""));
  EXPECT_EQ(messages_[1].Text, QStringLiteral("Hyperlink javascript:alert(1) clicked"));

  // A cell of the workbook: the link goes there.
  form.WorkbookSource->Execute(std::make_unique<TsAddSheetCommand>("Sheet2"));
  form.WorkbookSource->SelectWorksheet(form.WorkbookSource->Workbook()->GetWorksheetByIndex(0));
  form.WorksheetGridClickHyperlink(TsHyperlink{0, 0, "#Sheet2!B3", ""});
  EXPECT_EQ(form.WorkbookSource->WorksheetIndex(), 1);
  EXPECT_EQ(form.WorkbookSource->Worksheet()->ActiveCellRow, 2u);
  EXPECT_EQ(form.WorkbookSource->Worksheet()->ActiveCellCol, 1u);
  form.WorksheetGridClickHyperlink(TsHyperlink{0, 0, "#D7", ""});
  EXPECT_EQ(form.WorkbookSource->WorksheetIndex(), 1);
  EXPECT_EQ(form.WorkbookSource->Worksheet()->ActiveCellRow, 6u);
  EXPECT_EQ(messages_.size(), 2u);
}

TEST_F(MainForm, FileHyperlinksOpenOnlyAfterConfirmingTheFullTarget) {
  TMainForm form;
  int opened = 0;
  form.OpenUrl = [&](const QUrl&) {
    ++opened;
    return true;
  };
  QStringList asked;
  bool answer = false;
  SetQuestionSink([&](const QString& text) {
    asked << text;
    return answer;
  });
  const TsHyperlink link{0, 0, "file:///usr/bin/some%20tool", ""};
  form.WorksheetGridClickHyperlink(link);
  EXPECT_EQ(opened, 0);
  answer = true;
  form.WorksheetGridClickHyperlink(link);
  EXPECT_EQ(opened, 1);
  SetQuestionSink({});
  ASSERT_EQ(asked.size(), 2);
  EXPECT_TRUE(asked[0].contains(QStringLiteral("file:///usr/bin/some%20tool")));
}

TEST_F(MainForm, InspectorTabsSelectTheModeAndTheViewCommandShowsThePanel) {
  TMainForm form;
  form.show();
  QStringList tabs;
  for (int i = 0; i < form.InspectorTabs->count(); ++i) tabs << form.InspectorTabs->tabText(i);
  EXPECT_EQ(tabs, (QStringList{"Workbook", "Worksheet", "Cell values", "Cell properties", "Row", "Column"}));
  form.InspectorTabs->setCurrentIndex(2);
  EXPECT_EQ(form.Inspector->Mode(), imCellValue);
  form.WorkbookSource->Worksheet()->WriteText(0, 0, "abc");
  form.AcViewInspector->trigger();
  EXPECT_TRUE(form.InspectorVisible());
  bool found = false;
  for (int r = 0; r < form.Inspector->rowCount(); ++r)
    found = found || form.Inspector->item(r, 1)->text() == QStringLiteral("abc");
  EXPECT_TRUE(found);
  form.AcViewInspector->trigger();
  EXPECT_FALSE(form.InspectorVisible());
}

// Saves a picture of the window when CELLORA_SCREENSHOT names a file (for looking at it).
TEST_F(MainForm, GrabsThePaintedWindow) {
  TMainForm form;
  TsWorksheet& sheet = *form.WorkbookSource->Worksheet();
  sheet.WriteText(0, 0, "Quorvant Cellora grid with a long overflowing text");
  sheet.WriteNumber(1, 0, 1234.5);
  sheet.WriteFormula(1, 1, "A2*2");
  sheet.WriteBackgroundColor(sheet.GetCell(2, 2), scYellow);
  sheet.WriteBorders(sheet.GetCell(3, 1), TsCellBorders{cbNorth, cbSouth, cbWest, cbEast});
  sheet.WriteFontStyle(sheet.GetCell(1, 0), TsFontStyles{fssBold});
  sheet.WriteText(4, 1, "merged");
  sheet.MergeCells(4, 1, 5, 3);
  sheet.WriteHorAlignment(sheet.GetCell(4, 1), haCenter);
  form.DeferCalculation = true;
  form.RegisterAIFunctionsNow();
  sheet.WriteText(6, 0, "Question");
  sheet.WriteFormula(6, 1, "PERPLEXITY1(A7,\"Summarise\")");
  sheet.WriteNumber(7, 1, 0.125, nfPercentage, 1);
  form.WorkbookSource->Workbook()->CalcFormulas();
  EXPECT_EQ(sheet.ReadAsText(6, 1), "Deferred");
  form.WorksheetGrid->SetFrozenRows(1);
  form.show();
  form.WorksheetGrid->SelectRange(1, 1, 3, 2);
  const QPixmap picture = form.grab();
  EXPECT_FALSE(picture.isNull());
  const QString file = qEnvironmentVariable("CELLORA_SCREENSHOT");
  if (!file.isEmpty()) {
    EXPECT_TRUE(picture.save(file));
  }
}

}  // namespace
}  // namespace cellora::app::test
