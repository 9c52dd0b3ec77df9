// Copy, cut, paste and fill as a user meets them in the window: the system clipboard carries our
// own flavour, HTML and text; pasted formulas shift; cut moves; Escape cancels a cut; every paste
// and fill is one undo step.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

#include "app_test_support.h"
#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "edit/edit_session.h"
#include "main_form.h"
#include "model/worksheet.h"

namespace cellora::app::test {
namespace {

// Each test gets a shown main window, built after TAppTest's set-up so that it uses the private
// configuration file and the message recorder.
class ClipboardCommands : public TAppTest {
 protected:
  void SetUp() override {
    TAppTest::SetUp();
    form_ = std::make_unique<TMainForm>();
    form_->show();
  }
  void TearDown() override {
    // The window is destroyed before the base TearDown, while the message sink, configuration file
    // and credential store are still installed.
    form_.reset();
    TAppTest::TearDown();
  }

  TsWorksheet& Sheet() { return *form_->WorkbookSource->Worksheet(); }
  TsWorksheetGrid& Grid() { return *form_->WorksheetGrid; }
  TsEditSession& Session() { return form_->WorkbookSource->Session(); }
  // A missing or disabled action fails the test instead of doing nothing without notice.
  void Trigger(const char* name) {
    QAction* action = form_->Action(QString::fromLatin1(name));
    ASSERT_TRUE(action) << name;
    ASSERT_TRUE(action->isEnabled()) << name;
    action->trigger();
  }
  void Type(uint32_t row, uint32_t col, const QString& text) {
    TsWorksheetGrid::TypeIntoCell(*form_->WorkbookSource, row, col, text);
  }
  // Returns an empty string both for a missing cell and for a cell that holds no formula; formulas
  // come back without the leading '='.
  std::string Formula(uint32_t row, uint32_t col) {
    const TCell* cell = Sheet().FindCell(row, col);
    return cell && cell->HasFormula() ? Sheet().ReadFormula(cell) : std::string();
  }
  std::string Text(uint32_t row, uint32_t col) { return Sheet().ReadAsText(row, col); }

  std::unique_ptr<TMainForm> form_;
};

TEST_F(ClipboardCommands, CopyPutsThreeFlavoursAndPasteShiftsFormulasInOneUndoStep) {
  Type(0, 0, QStringLiteral("1"));
  Type(1, 0, QStringLiteral("2"));
  Type(0, 1, QStringLiteral("=A1*10"));
  Type(1, 1, QStringLiteral("=$A$1+A2"));
  Grid().SelectRange(0, 0, 1, 1);
  Trigger("AcCopy");
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_TRUE(data);
  EXPECT_TRUE(data->data(QStringLiteral("application/x-cellora-cells")).startsWith("CELLORA-CELLS 1"));
  EXPECT_TRUE(data->html().contains(QStringLiteral("<table")));
  // The text flavour carries the computed values, 10 and 3, not the formulas.
  EXPECT_EQ(data->text(), QStringLiteral("1\t10\n2\t3\n"));

  // The history is cleared so that UndoCount counts only the paste.
  Session().ClearHistory();
  Grid().SelectRange(4, 2, 4, 2);  // C5
  Trigger("AcPasteAll");
  // B1 pasted at D5 moves 4 rows and 2 columns, so A1 becomes C5; the absolute $A$1 in B2's
  // formula stays put.
  EXPECT_EQ(Formula(4, 3), "C5*10");
  EXPECT_EQ(Formula(5, 3), "$A$1+C6");
  EXPECT_EQ(Text(4, 3), "10");
  EXPECT_EQ(Text(5, 3), "3");
  EXPECT_EQ(Session().UndoCount(), 1u);
  ASSERT_EQ(Grid().SelectedRanges().size(), 1u);
  // The range is given as first row, first column, last row, last column, so this is C5:D6.
  EXPECT_EQ(Grid().SelectedRanges()[0], (TsCellRange{4, 2, 5, 3})) << "the pasted block is selected";
  Trigger("AcUndo");
  EXPECT_EQ(Sheet().FindCell(4, 3), nullptr);
  EXPECT_EQ(Sheet().FindCell(5, 2), nullptr);
}

TEST_F(ClipboardCommands, PasteOntoALargerSelectionTilesAndPasteValueTakesValuesOnly) {
  Type(0, 0, QStringLiteral("5"));
  Type(0, 1, QStringLiteral("=A1+1"));
  Grid().SelectRange(0, 0, 0, 1);
  Trigger("AcCopy");
  // The 1x2 block tiles the 2x4 target. D4 gets B1's formula moved 3 rows and 2 columns, so A1
  // becomes C4.
  Grid().SelectRange(2, 0, 3, 3);  // A3:D4, twice the block each way
  Trigger("AcPasteAll");
  EXPECT_EQ(Formula(3, 3), "C4+1");
  EXPECT_EQ(Text(2, 2), "5");
  Grid().SelectRange(6, 0, 6, 0);
  // Pasting values at A7 stores B1's computed 6 with no formula.
  Trigger("AcPasteValue");
  EXPECT_EQ(Text(6, 1), "6");
  EXPECT_EQ(Formula(6, 1), "");
}

TEST_F(ClipboardCommands, CutAndPasteMovesCellsAndTheirReferencesEscapeCancelsTheCut) {
  Type(0, 0, QStringLiteral("7"));
  Type(0, 3, QStringLiteral("=A1*2"));
  Grid().SelectRange(0, 0, 0, 0);
  Trigger("AcCut");
  // A cut only marks the range; the cells stay in place until the paste.
  EXPECT_TRUE(Grid().HasClipboardRange());
  Grid().SelectRange(4, 1, 4, 1);  // B5
  Trigger("AcPasteAll");
  EXPECT_EQ(Text(0, 0), "") << "cut cells leave their place";
  EXPECT_EQ(Text(4, 1), "7");
  // D1's reference follows the moved cell from A1 to B5.
  EXPECT_EQ(Formula(0, 3), "B5*2");
  EXPECT_FALSE(Grid().HasClipboardRange());
  Trigger("AcUndo");
  EXPECT_EQ(Text(0, 0), "7");
  EXPECT_EQ(Formula(0, 3), "A1*2");

  // A cut cancelled with Escape copies when pasted.
  Grid().SelectRange(0, 0, 0, 0);
  Trigger("AcCut");
  Grid().setFocus();
  // Escape clears the cut mark, so the next paste copies, leaving both the source and the
  // references as they were.
  QTest::keyClick(&Grid(), Qt::Key_Escape);
  EXPECT_FALSE(Grid().HasClipboardRange());
  Grid().SelectRange(2, 0, 2, 0);
  Trigger("AcPasteAll");
  EXPECT_EQ(Text(0, 0), "7");
  EXPECT_EQ(Text(2, 0), "7");
  EXPECT_EQ(Formula(0, 3), "A1*2");
}

TEST_F(ClipboardCommands, TextFromOtherProgramsPastesWithTypes) {
  // Rows end in CRLF and cells are split by tabs. The quoted cell keeps its newline as one cell,
  // and 12.5 is stored as a number.
  QApplication::clipboard()->setText(QStringLiteral("Name\tAmount\r\n\"two\nlines\"\t12.5\r\n"));
  Grid().SelectRange(1, 1, 1, 1);
  Trigger("AcPasteAll");
  EXPECT_EQ(Text(1, 1), "Name");
  EXPECT_EQ(Text(2, 1), "two\nlines");
  ASSERT_TRUE(Sheet().FindCell(2, 2));
  EXPECT_EQ(Sheet().FindCell(2, 2)->ContentType, cctNumber);
  EXPECT_DOUBLE_EQ(Sheet().ReadAsNumber(2, 2), 12.5);

  // QClipboard::setMimeData takes ownership of the object, so no delete follows.
  auto* html = new QMimeData;
  html->setHtml(QStringLiteral("<table><tr><td>x</td><td>3</td></tr></table>"));
  QApplication::clipboard()->setMimeData(html);
  Grid().SelectRange(5, 0, 5, 0);
  Trigger("AcPasteAll");
  EXPECT_EQ(Text(5, 0), "x");
  EXPECT_DOUBLE_EQ(Sheet().ReadAsNumber(5, 1), 3);
}

TEST_F(ClipboardCommands, FillDownOverTwoRangesIsOneStepAndTheHandleContinuesASeries) {
  Type(0, 0, QStringLiteral("=ROW()*2"));
  Type(0, 2, QStringLiteral("x"));
  Session().ClearHistory();
  // Two ranges are selected, A1:A4 and C1:C3. Ctrl+D fills each from its top cell in one undo
  // step, and ROW()*2 in row 4 gives 8.
  Grid().SelectRange(0, 0, 3, 0);
  Grid().AddSelectedRange(0, 2, 2, 2);
  // The window is made active and the grid given focus so that the Ctrl+D key press reaches the
  // grid.
  QApplication::setActiveWindow(form_.get());
  Grid().setFocus();
  QTest::keyClick(&Grid(), Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(Text(3, 0), "8");
  EXPECT_EQ(Text(2, 2), "x");
  EXPECT_EQ(Session().UndoCount(), 1u);
  Trigger("AcUndo");
  EXPECT_EQ(Sheet().FindCell(3, 0), nullptr);
  EXPECT_EQ(Sheet().FindCell(2, 2), nullptr);

  // 1, 2 dragged down by the corner handle to row 5 gives 3, 4, 5.
  Type(0, 4, QStringLiteral("1"));
  Type(1, 4, QStringLiteral("2"));
  Grid().SelectRange(0, 4, 1, 4);
  const QRect handle = Grid().FillHandleRect();
  ASSERT_FALSE(handle.isEmpty());
  const QPoint target = Grid().CellRect(4, 4).center();
  QWidget* viewport = Grid().viewport();
  QTest::mousePress(viewport, Qt::LeftButton, {}, handle.center());
  // A move with the left button held drags the fill handle from the A1:A2-style pair down to E5.
  QMouseEvent move(QEvent::MouseMove, target, viewport->mapToGlobal(target), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, target);
  EXPECT_EQ(Text(2, 4), "3");
  EXPECT_EQ(Text(4, 4), "5");
  const std::vector<TsCellRange> selected = Grid().SelectedRanges();
  ASSERT_EQ(selected.size(), 1u);
  // The selection grows to cover the filled cells, down to row index 4.
  EXPECT_EQ(selected[0].Row2, 4u);
}

TEST_F(ClipboardCommands, FormatPainterGivesTheNextSelectionTheCopiedFormats) {
  Type(0, 0, QStringLiteral("12.5%"));
  Type(3, 1, QStringLiteral("0.25"));
  Grid().SelectRange(0, 0, 0, 0);
  Trigger("AcCopyFormat");
  const QPoint at = Grid().CellRect(3, 1).center();
  // The painter copies A1's percent format onto B4, so 0.25 shows as 25.00%.
  QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(Text(3, 1), "25.00%");
  // The painter works once.
  Type(5, 1, QStringLiteral("0.5"));
  // A second click after the first paint leaves B6's format alone.
  QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, Grid().CellRect(5, 1).center());
  EXPECT_EQ(Text(5, 1), "0.5");
}

// The custom pair: formula texts through plain text, shifted by the distance from the copied
// corner; AI formulas keep their instruction.
TEST_F(ClipboardCommands, CustomPairShiftsFormulasAndAIArgumentsWhole) {
  Type(1, 1, QStringLiteral("1"));
  Type(1, 2, QStringLiteral("=SUM(A1:A2)"));
  Type(2, 1, QStringLiteral("x"));
  Grid().SelectRange(1, 1, 2, 2);  // B2:C3
  Trigger("AcCopyCustom");
  // Custom copy writes formula text with its '=', separates cells with tabs and leaves empty cells
  // blank.
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1\t=SUM(A1:A2)\nx\t\n"));
  Grid().SelectRange(4, 4, 4, 4);  // E5
  Trigger("AcPasteCustom");
  EXPECT_EQ(Text(4, 4), "1");
  EXPECT_EQ(Sheet().FindCell(4, 4)->ContentType, cctUTF8String) << "values paste as text";
  // C2's SUM(A1:A2) moves by the distance from B2 to E5, 3 rows and 3 columns, giving D4:D5.
  EXPECT_EQ(Formula(4, 5), "SUM(D4:D5)");
  EXPECT_EQ(Text(5, 4), "x");
  // An empty cell in the copied text creates no cell.
  EXPECT_EQ(Sheet().FindCell(5, 5), nullptr);

  QApplication::clipboard()->setText(QStringLiteral("=A1*2\t=PERPLEXITY1(A1:B3, \"Say A1, B2\")\n"));
  // The origin is set by hand because the text was put on the clipboard directly. From A1 to A10
  // the shift is 9 rows and 0 columns.
  form_->CopyOriginRow = 0;
  form_->CopyOriginCol = 0;
  Grid().SelectRange(9, 0, 9, 0);
  Trigger("AcPasteCustom");
  EXPECT_EQ(Formula(9, 0), "A10*2");
  // The range argument shifts, the quoted instruction stays unchanged even though it names A1 and
  // B2, and the blank after the comma is dropped.
  EXPECT_EQ(Formula(9, 1), "PERPLEXITY1(A10:B12,\"Say A1, B2\")");

  QApplication::clipboard()->clear();
  // With no text on the clipboard, the paste shows a message box instead of pasting.
  Trigger("AcPasteCustom");
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back().Text, QStringLiteral("Clipboard does not contain text data."));
}

}  // namespace
}  // namespace cellora::app::test
