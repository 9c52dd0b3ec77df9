// The window's edit, worksheet, row, column and view commands as a user meets them: every change
// is an undo step, commands are enabled where they can work, dialogs hand their answers to the
// commands, and the cursor stays on its data.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include "app_test_support.h"
#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "dialogs/worksheet/col_width_form.h"
#include "dialogs/worksheet/row_height_form.h"
#include "dialogs/worksheet/worksheet_protection_form.h"
#include "dialogs/worksheet/zoom_form.h"
#include "controls/workbook_tab_control.h"
#include "edit/edit_session.h"
#include "edit/sheet_commands.h"
#include "main_form.h"
#include "model/sheet_protection.h"
#include "model/worksheet.h"

namespace cellora::app::test {
namespace {

// The form is shown so that focus and key events reach the grid. Questions are recorded in
// questions_ and answered by answerYes_; text prompts take the next entry of answers_, so a test
// queues its answers before triggering the command that asks.
class WorksheetCommands : public TAppTest {
 protected:
  void SetUp() override {
    TAppTest::SetUp();
    form_ = std::make_unique<TMainForm>();
    form_->show();
    SetQuestionSink([this](const QString& text) {
      questions_ << text;
      return answerYes_;
    });
    SetTextSink([this](const QString&, QString& text) {
      // With no queued answer the sink returns false and leaves text unchanged.
      if (answers_.isEmpty()) return false;
      text = answers_.takeFirst();
      return true;
    });
  }
  // The sinks capture this, so they are cleared before the form and the fixture go away.
  void TearDown() override {
    SetQuestionSink({});
    SetTextSink({});
    form_.reset();
    TAppTest::TearDown();
  }

  TsWorksheet& Sheet() { return *form_->WorkbookSource->Worksheet(); }
  TsWorksheetGrid& Grid() { return *form_->WorksheetGrid; }
  QAction* Act(const char* name) { return form_->Action(QString::fromLatin1(name)); }
  // The grid's current cell, in sheet coordinates.
  void GoTo(uint32_t row, uint32_t col) { Grid().MoveCurrentCell(Grid().SheetToGrid(row), Grid().SheetToGrid(col)); }
  void Type(uint32_t row, uint32_t col, const QString& text) {
    TsWorksheetGrid::TypeIntoCell(*form_->WorkbookSource, row, col, text);
  }
  // The next dialog is filled in by `fill` and confirmed (or cancelled when fill returns false).
  template <class TForm>
  void AnswerDialog(std::function<bool(TForm&)> fill) {
    form_->ExecDialog = [fill](QDialog& dialog) {
      // A dialog of another type is rejected without calling fill.
      auto* form = dynamic_cast<TForm*>(&dialog);
      if (!form) return int(QDialog::Rejected);
      if (!fill(*form)) {
        // Rejecting the dialog itself leaves it in the state a user's cancel would.
        form->reject();
        return int(QDialog::Rejected);
      }
      return int(QDialog::Accepted);
    };
  }

  std::unique_ptr<TMainForm> form_;
  QStringList questions_;
  QStringList answers_;
  bool answerYes_ = true;
};

// Typing 4 starts the editor, 2 and Return commit 42 as one "Typing" step. Undo returns to the
// state the workbook was created in, so it no longer counts as modified; Ctrl+Y redoes.
TEST_F(WorksheetCommands, CtrlZAfterTypingTakesTheValueBack) {
  QApplication::setActiveWindow(form_.get());
  Grid().setFocus();
  EXPECT_FALSE(Act("AcUndo")->isEnabled());
  QTest::keyClick(&Grid(), Qt::Key_4);  // starts the editor, which takes the focus
  ASSERT_TRUE(Grid().IsEditing());
  QTest::keyClick(Grid().Editor(), Qt::Key_2);
  QTest::keyClick(Grid().Editor(), Qt::Key_Return);
  EXPECT_EQ(Sheet().ReadAsText(0, 0), "42");
  EXPECT_TRUE(Act("AcUndo")->isEnabled());
  EXPECT_EQ(Act("AcUndo")->text(), QStringLiteral("Undo Typing"));
  EXPECT_TRUE(form_->IsModified());
  QTest::keyClick(&Grid(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Sheet().ReadAsText(0, 0), "");
  EXPECT_FALSE(form_->IsModified()) << "back at the state the workbook was created in";
  EXPECT_TRUE(Act("AcRedo")->isEnabled());
  QTest::keyClick(&Grid(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Sheet().ReadAsText(0, 0), "42");
  QTest::keyClick(&Grid(), Qt::Key_Z, Qt::ControlModifier);
  // Ctrl+Shift+Z is a second redo key: after the undo above it brings 42 back.
  QTest::keyClick(&Grid(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Sheet().ReadAsText(0, 0), "42");
}

// 100 numbers plus the formula in G1 make 101 cells. The values r*10+c sum to 5*10*190 + 20*10 =
// 9700, which G1 shows again after the undo.
TEST_F(WorksheetCommands, DeletingASelectionIsOneStep) {
  for (uint32_t r = 0; r < 20; ++r)
    for (uint32_t c = 0; c < 5; ++c) Sheet().WriteNumber(r, c, r * 10 + c);
  Type(0, 6, QStringLiteral("=SUM(A1:E20)"));
  form_->WorkbookSource->Session().ClearHistory();
  Grid().SelectRange(0, 0, 19, 4);
  Grid().setFocus();
  QTest::keyClick(&Grid(), Qt::Key_Delete);
  // Delete clears contents but keeps the cells, so the count stays 101 and the sum drops to 0.
  EXPECT_EQ(Sheet().GetCellCount(), 101u) << "the cells keep their formats";
  EXPECT_EQ(Sheet().ReadAsText(0, 6), "0");
  EXPECT_EQ(form_->WorkbookSource->Session().UndoCount(), 1u);
  form_->AcUndoExecute();
  EXPECT_EQ(Sheet().ReadAsText(19, 4), "194");
  EXPECT_EQ(Sheet().ReadAsText(0, 6), "9700");
}

// Adding a row break is enabled only where the current row has none, and removing only where it
// has one.
TEST_F(WorksheetCommands, PageBreakCommandsAreEnabledWhereTheyCanWork) {
  GoTo(4, 2);  // C5
  EXPECT_TRUE(Act("AcAddPageBreakRow")->isEnabled());
  EXPECT_FALSE(Act("AcRemovePageBreakRow")->isEnabled());
  Act("AcAddPageBreakRow")->trigger();
  EXPECT_TRUE(Sheet().IsPageBreakRow(4));
  EXPECT_FALSE(Act("AcAddPageBreakRow")->isEnabled());
  EXPECT_TRUE(Act("AcRemovePageBreakRow")->isEnabled());
  Act("AcAddPageBreakCol")->trigger();
  EXPECT_TRUE(Sheet().IsPageBreakCol(2));
  GoTo(5, 3);
  EXPECT_TRUE(Act("AcAddPageBreakRow")->isEnabled());
  // At D6 column 3 has no break, so removing a column break is disabled, while row 5 has none
  // either, so adding one is enabled.
  EXPECT_FALSE(Act("AcRemovePageBreakCol")->isEnabled());
  // Undo takes back the column break, the last step, leaving the row break.
  form_->AcUndoExecute();
  EXPECT_FALSE(Sheet().IsPageBreakCol(2));
  EXPECT_TRUE(Sheet().IsPageBreakRow(4));
}

// The frozen counts equal the current cell's sheet indexes: 4 rows and 2 columns lie above and
// left of C5.
TEST_F(WorksheetCommands, FrozenRowsAndColumnsComeFromTheCurrentCell) {
  GoTo(4, 2);  // C5: grid row 5, column 3 with headers
  Act("AcFrozenRows")->trigger();
  EXPECT_EQ(Grid().FrozenRows(), 4u);
  EXPECT_TRUE(Act("AcFrozenRows")->isChecked());
  Act("AcFrozenCols")->trigger();
  EXPECT_EQ(Grid().FrozenCols(), 2u);
  Act("AcFrozenRows")->trigger();  // unchecked
  EXPECT_EQ(Grid().FrozenRows(), 0u);
  EXPECT_FALSE(Act("AcFrozenRows")->isChecked());
  // Undoing the unfreeze restores both the count and the action's check state.
  form_->AcUndoExecute();
  EXPECT_EQ(Grid().FrozenRows(), 4u);
  EXPECT_TRUE(Act("AcFrozenRows")->isChecked());
}

TEST_F(WorksheetCommands, HidingTwoSelectedRangesHidesAllTheirColumns) {
  // Selecting rows 0 to kMaxRowCount - 1 makes these whole-column selections.
  Grid().SelectRange(0, 1, TsWorksheetGrid::kMaxRowCount - 1, 2);  // B:C
  Grid().AddSelectedRange(0, 4, TsWorksheetGrid::kMaxRowCount - 1, 4);  // E
  Act("AcHideCols")->trigger();
  for (uint32_t c : {1u, 2u, 4u}) EXPECT_TRUE(Sheet().ColHidden(c)) << c;
  // The columns between and beside the selected ranges, A, D and F, stay visible.
  for (uint32_t c : {0u, 3u, 5u}) EXPECT_FALSE(Sheet().ColHidden(c)) << c;
  Act("AcShowCols")->trigger();
  EXPECT_FALSE(Sheet().ColHidden(2));
  // The first undo takes back the show, the second the hide, so B is visible again.
  form_->AcUndoExecute();
  form_->AcUndoExecute();
  EXPECT_FALSE(Sheet().ColHidden(1));
}

// A row inserted at A3 moves x from A5 to A6, the formula's reference follows to A6, and the
// current cell moves down to sheet row 3 so it stays on its data.
TEST_F(WorksheetCommands, RowsAndColumnsAreInsertedAndDeletedUnderTheCursor) {
  Type(4, 0, QStringLiteral("x"));
  Type(0, 1, QStringLiteral("=A5"));
  GoTo(2, 0);  // A3
  Act("AcRowAdd")->trigger();
  EXPECT_EQ(Sheet().ReadAsText(5, 0), "x");
  EXPECT_EQ(Sheet().ReadFormula(Sheet().FindCell(0, 1)), "A6");
  EXPECT_EQ(form_->CurrentSheetRow(), 3) << "the cursor stays on its data";
  Act("AcColAdd")->trigger();
  // The column inserted at A shifts x to B6 and the formula to C1.
  EXPECT_EQ(Sheet().ReadAsText(5, 1), "x");
  EXPECT_EQ(form_->CurrentSheetCol(), 1);
  GoTo(5, 1);
  Act("AcRowDelete")->trigger();
  // Deleting row 6 removes the cell the formula in C1 refers to, so it shows #REF!.
  EXPECT_EQ(Sheet().ReadAsText(0, 2), "#REF!");
  EXPECT_EQ(form_->CurrentSheetRow(), 5);
  // Three undos take back the delete and both inserts, so B1 again refers to A5 and shows x.
  for (int i = 0; i < 3; ++i) form_->AcUndoExecute();
  EXPECT_EQ(Sheet().ReadFormula(Sheet().FindCell(0, 1)), "A5");
  EXPECT_EQ(Sheet().ReadAsText(0, 1), "x");
}

TEST_F(WorksheetCommands, SheetsAreAddedRenamedAndDeletedWithUndo) {
  TsWorkbook& book = *form_->WorkbookSource->Workbook();
  // Each name prompt takes the next queued answer, so the new sheet is called Sheet2.
  answers_ << QStringLiteral("Sheet2");
  Act("AcAddWorksheet")->trigger();
  ASSERT_EQ(book.GetWorksheetCount(), 2);
  EXPECT_EQ(Sheet().Name(), "Sheet2");
  answers_ << QStringLiteral("Data");
  Act("AcRenameWorksheet")->trigger();
  EXPECT_EQ(Sheet().Name(), "Data");
  Type(0, 0, QStringLiteral("5"));
  form_->WorkbookSource->SelectWorksheet(book.GetWorksheetByIndex(0));
  Type(0, 0, QStringLiteral("=Data!A1*2"));
  EXPECT_EQ(Sheet().ReadAsText(0, 0), "10");
  // A name in use is refused with a message, nothing changes.
  answers_ << QStringLiteral("data");
  // "data" differs from the existing "Data" only in letter case and is still refused with an error
  // message; Sheet1 keeps its name.
  Act("AcRenameWorksheet")->trigger();
  EXPECT_EQ(Sheet().Name(), "Sheet1");
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back().Kind, mkError);
  form_->WorkbookSource->SelectWorksheet(book.GetWorksheetByIndex(1));
  answerYes_ = false;
  // Deleting asks a question; with answerYes_ false the sheet stays.
  Act("AcDeleteWorksheet")->trigger();
  EXPECT_EQ(book.GetWorksheetCount(), 2) << "the question was answered no";
  answerYes_ = true;
  Act("AcDeleteWorksheet")->trigger();
  ASSERT_EQ(book.GetWorksheetCount(), 1);
  EXPECT_TRUE(questions_.last().contains(QStringLiteral("\"Data\"")));
  // The formula on Sheet1 referred to the deleted sheet and now shows #REF!.
  EXPECT_EQ(book.GetWorksheetByIndex(0)->ReadAsText(0, 0), "#REF!");
  // With one sheet left, deleting is disabled.
  EXPECT_FALSE(Act("AcDeleteWorksheet")->isEnabled()) << "the last sheet stays";
  // Undoing the delete brings Data back and Sheet1's formula reads 10 again.
  form_->AcUndoExecute();
  ASSERT_EQ(book.GetWorksheetCount(), 2);
  EXPECT_EQ(book.GetWorksheetByIndex(0)->ReadAsText(0, 0), "10");
  form_->AcUndoExecute();  // typing on Sheet1
  form_->AcUndoExecute();  // typing on Data
  form_->AcUndoExecute();  // rename
  EXPECT_EQ(book.GetWorksheetByIndex(1)->Name(), "Sheet2");
  form_->AcUndoExecute();  // add
  EXPECT_EQ(book.GetWorksheetCount(), 1);
  // With every step undone the workbook counts as unmodified.
  EXPECT_FALSE(form_->IsModified());
}

TEST_F(WorksheetCommands, RowHeightAndColumnWidthDialogs) {
  // B3 is sheet row 2, column 1; the dialog titles number from 1, so "row 3" and "column B".
  GoTo(2, 1);
  AnswerDialog<TRowHeightForm>([](TRowHeightForm& f) {
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Height of row 3"));
    f.rbCustom->setChecked(true);
    f.cbUnits->setCurrentText(QStringLiteral("Points"));
    f.edtSize->setValue(30);
    return true;
  });
  Act("AcRowHeight")->trigger();
  EXPECT_NEAR(Sheet().GetRowHeight(2, suPoints), 30, 0.01);
  EXPECT_EQ(Sheet().GetRowHeightType(2), rhtCustom);
  AnswerDialog<TColWidthForm>([](TColWidthForm& f) {
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Width of column B"));
    f.rbCustom->setChecked(true);
    f.cbUnits->setCurrentText(QStringLiteral("cm"));
    f.edtSize->setValue(4);
    return true;
  });
  Act("AcColWidth")->trigger();
  // 4 cm is stored as 40 mm.
  EXPECT_NEAR(Sheet().GetColWidth(1, suMillimeters), 40, 0.01);
  AnswerDialog<TColWidthForm>([](TColWidthForm&) { return false; });
  Act("AcColWidth")->trigger();
  // A cancelled dialog adds no step and changes nothing.
  EXPECT_NEAR(Sheet().GetColWidth(1, suMillimeters), 40, 0.01) << "cancelled";
  AnswerDialog<TRowHeightForm>([](TRowHeightForm& f) {
    f.rbDefault->setChecked(true);
    return true;
  });
  Act("AcRowHeight")->trigger();
  // Choosing the default returns the row height type to rhtDefault.
  EXPECT_EQ(Sheet().GetRowHeightType(2), rhtDefault);
  form_->AcUndoExecute();
  form_->AcUndoExecute();
  // The first undo takes back the default row height, the second the column width, so column B is
  // at the default width again.
  EXPECT_NEAR(Sheet().GetColWidth(1, suPoints), Sheet().ReadDefaultColWidth(suPoints), 0.01);
}

// Each value set in the zoom dialog is applied at once; accepting records one undo step, while
// cancelling after setting 300 puts back 1.5 and adds no step.
TEST_F(WorksheetCommands, ZoomDialogShowsAtOnceAndCancelLeavesNoStep) {
  AnswerDialog<TZoomForm>([this](TZoomForm& f) {
    f.edtZoom->setValue(66);
    EXPECT_DOUBLE_EQ(Grid().ZoomFactor(), 0.66) << "applied while the dialog is open";
    f.edtZoom->setValue(150);
    return true;
  });
  Act("AcZoomMore")->trigger();
  EXPECT_DOUBLE_EQ(Sheet().ZoomFactor(), 1.5);
  EXPECT_EQ(form_->WorkbookSource->Session().UndoCount(), 1u);
  AnswerDialog<TZoomForm>([](TZoomForm& f) {
    f.edtZoom->setValue(300);
    return false;
  });
  Act("AcZoomMore")->trigger();
  EXPECT_DOUBLE_EQ(Sheet().ZoomFactor(), 1.5);
  EXPECT_EQ(form_->WorkbookSource->Session().UndoCount(), 1u);
  Act("AcZoom75")->trigger();
  EXPECT_DOUBLE_EQ(Sheet().ZoomFactor(), 0.75);
  form_->AcUndoExecute();
  EXPECT_DOUBLE_EQ(Sheet().ZoomFactor(), 1.0);
}

TEST_F(WorksheetCommands, ProtectionDialogShowsTheStateAndGuardsThePassword) {
  AnswerDialog<TWorksheetProtectionForm>([](TWorksheetProtectionForm& f) {
    EXPECT_FALSE(f.cbProtect->isChecked());
    f.cbProtect->setChecked(true);
    return true;
  });
  Act("AcWorksheetProtection")->trigger();
  ASSERT_TRUE(Sheet().IsProtected());
  EXPECT_TRUE(Act("AcWorksheetProtection")->isChecked());
  // A protected sheet disables structural commands such as these, while page break commands stay
  // enabled.
  for (const char* name : {"AcRowAdd", "AcRowDelete", "AcColAdd", "AcHideRows", "AcRowHeight", "AcColWidth"})
    EXPECT_FALSE(Act(name)->isEnabled()) << name;
  EXPECT_TRUE(Act("AcAddPageBreakRow")->isEnabled());
  messages_.clear();
  Grid().setFocus();
  Grid().EditCurrentCell();
  Grid().Editor()->SetText(QStringLiteral("1"));
  // Committing into a locked cell is refused, CommitEdit returns false and one message names the
  // lock.
  EXPECT_FALSE(Grid().CommitEdit(emNone));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(messages_[0].Text.contains(QStringLiteral("locked")));
  Grid().CancelEdit();

  // OK without changes keeps the sheet protected.
  AnswerDialog<TWorksheetProtectionForm>([](TWorksheetProtectionForm& f) {
    EXPECT_TRUE(f.cbProtect->isChecked());
    return true;
  });
  Act("AcWorksheetProtection")->trigger();
  EXPECT_TRUE(Sheet().IsProtected());

  // A stored password must be given before the sheet is unprotected.
  Sheet().CryptoInfo = MakeProtectionPassword("secret");
  AnswerDialog<TWorksheetProtectionForm>([](TWorksheetProtectionForm& f) {
    f.cbProtect->setChecked(false);
    return true;
  });
  messages_.clear();
  // The password prompt goes through the text sink, so the queued answer is the password checked.
  answers_ << QStringLiteral("wrong");
  Act("AcWorksheetProtection")->trigger();
  EXPECT_TRUE(Sheet().IsProtected());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].Text, QStringLiteral("The password is not correct."));
  answers_ << QStringLiteral("secret");
  Act("AcWorksheetProtection")->trigger();
  EXPECT_FALSE(Sheet().IsProtected());
  EXPECT_TRUE(Act("AcRowAdd")->isEnabled());
  form_->AcUndoExecute();
  EXPECT_TRUE(Sheet().IsProtected());
  // Undoing the unprotection restores both the protection and the stored password.
  EXPECT_TRUE(HasProtectionPassword(Sheet().CryptoInfo)) << "the undo brings the password back";
}

TEST_F(WorksheetCommands, ViewSwitchesFollowTheSheet) {
  Act("AcWorksheetShowGrid")->trigger();
  // AcWorksheetShowGrid and AcShowGridLines work the same switch, so unchecking one unchecks the
  // other.
  EXPECT_FALSE(Grid().ShowGridLines());
  EXPECT_FALSE(Act("AcShowGridLines")->isChecked());
  Act("AcShowHeaders")->trigger();
  EXPECT_EQ(Grid().HeaderCount(), 0);
  EXPECT_FALSE(Act("AcWorksheetShowHeaders")->isChecked());
  // The RTL switch toggles the sheet between bdRTL and bdDefault.
  Act("AcWorksheetRTL")->trigger();
  EXPECT_EQ(Sheet().BiDiMode(), bdRTL);
  Act("AcWorksheetRTL")->trigger();
  EXPECT_EQ(Sheet().BiDiMode(), bdDefault);
  Act("AcShowPageBreaks")->trigger();
  EXPECT_FALSE(Grid().ShowPageBreaks());
  form_->AcUndoExecute();
  form_->AcUndoExecute();
  form_->AcUndoExecute();
  EXPECT_EQ(Grid().HeaderCount(), 1);
  // A sheet without a tab colour shows no icon; running MakeTabColorCommand gives the tab one.
  EXPECT_TRUE(form_->WorkbookTabControl->TabBar()->tabIcon(0).isNull());
  form_->WorkbookSource->Execute(MakeTabColorCommand(0, scRed));
  EXPECT_FALSE(form_->WorkbookTabControl->TabBar()->tabIcon(0).isNull()) << "the tab shows its colour";
}

}  // namespace
}  // namespace cellora::app::test
