// The search dialog from the window: stepping through matches forwards and backwards, a search
// that finds nothing, replacing (all, with confirmation) as one undo step, the searched parts
// of a cell and the selection as scope.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "main_form_test_support.h"
#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "dialogs/search/search_form.h"
#include "edit/cell_commands.h"
#include "edit/edit_session.h"
#include "main_form.h"
#include "model/worksheet.h"

namespace cellora::app::test {
namespace {

class SearchForm : public TMainFormTest {
 protected:
  void SetUp() override {
    TSearchForm::LastSearchParams() = {};
    TSearchForm::LastReplaceParams() = {std::string(), TsReplaceOptions{rpoConfirm}};
    TMainFormTest::SetUp();
  }
  // Opens the dialog with Ctrl+F (or Ctrl+H) and types the search text.
  TSearchForm& Open(const char* text, bool replace = false) {
    form_->Action(replace ? QStringLiteral("AcReplace") : QStringLiteral("AcSearch"))->trigger();
    TSearchForm& dialog = *form_->SearchForm;
    dialog.cbSearchText->setEditText(QString::fromUtf8(text));
    return dialog;
  }
  std::string Active() {
    return std::to_string(Sheet().ActiveCellRow) + "," + std::to_string(Sheet().ActiveCellCol);
  }
};

TEST_F(SearchForm, StepsThroughTheMatchesBothWays) {
  for (uint32_t r : {0u, 2u, 4u}) Type(r, 0, QStringLiteral("xABCx"));
  Type(1, 0, QStringLiteral("other"));
  form_->WorkbookSource->SelectCell(0, 0);
  EXPECT_EQ(form_->Action(QStringLiteral("AcSearch"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
  TSearchForm& dialog = Open("abc");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.Page(), TSearchForm::pgSearch);
  EXPECT_FALSE(dialog.btnPrevious->isVisible());
  dialog.btnSearch->click();
  EXPECT_EQ(Active(), "0,0") << "the start cell is examined first";
  EXPECT_EQ(dialog.btnSearch->text(), QStringLiteral("Next"));
  EXPECT_TRUE(dialog.btnPrevious->isVisible());
  dialog.btnSearch->click();
  EXPECT_EQ(Active(), "2,0");
  dialog.btnSearch->click();
  EXPECT_EQ(Active(), "4,0");
  dialog.btnPrevious->click();
  EXPECT_EQ(Active(), "2,0");
  EXPECT_EQ(form_->WorksheetGrid->Row() - form_->WorksheetGrid->HeaderCount(), 2) << "the grid shows it";
  EXPECT_TRUE(messages_.empty());

  // Past the last match without wrapping: the user is told, with the text.
  dialog.btnSearch->click();
  dialog.btnSearch->click();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].Text, QStringLiteral("The search text \"abc\" could not be found."));
  // Match case finds none of them.
  dialog.cbMatchCase->setChecked(true);
  dialog.btnSearch->click();
  EXPECT_EQ(messages_.size(), 2u);
  // Closing keeps the parameters for the next opening.
  dialog.close();
  EXPECT_EQ(TSearchForm::LastSearchParams().SearchText, "abc");
  EXPECT_TRUE(TSearchForm::LastSearchParams().Options.Contains(ssoMatchCase));
  form_->Action(QStringLiteral("AcSearch"))->trigger();
  EXPECT_TRUE(dialog.cbMatchCase->isChecked());
  EXPECT_EQ(dialog.btnSearch->text(), QStringLiteral("Search"));
}

TEST_F(SearchForm, SearchesFormulasCommentsAndTheSelection) {
  Type(0, 0, QStringLiteral("5"));
  Type(0, 1, QStringLiteral("=SUM(A1)"));
  Type(3, 3, QStringLiteral("SUM"));
  form_->WorkbookSource->Execute(std::make_unique<TsSetCommentCommand>(0, 5, 5, "check the SUM"));
  form_->WorkbookSource->SelectCell(0, 0);
  TSearchForm& dialog = Open("sum");
  struct TCase {
    int SearchIn;  // values, formulas, comments
    const char* Found;
  } cases[] = {{0, "3,3"}, {1, "0,1"}, {2, "5,5"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.SearchIn);
    form_->WorkbookSource->SelectCell(0, 0);
    dialog.cbSearchIn->setCurrentIndex(c.SearchIn);
    dialog.btnSearch->click();
    EXPECT_EQ(Active(), c.Found);
  }
  // Within the selection only: D4 lies outside C1:C9.
  dialog.cbSearchIn->setCurrentIndex(0);
  form_->WorksheetGrid->SelectRange(0, 2, 8, 2);
  dialog.rbWithin[swSelection]->setChecked(true);
  dialog.btnSearch->click();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].Text.indexOf(QStringLiteral("could not be found")), -1);
}

TEST_F(SearchForm, ReplacesAsOneUndoStepAndAsksWhenTold) {
  const char* texts[] = {"banana", "cabana", "plain", "ban"};
  for (uint32_t r = 0; r < 4; ++r) Type(r, 0, QString::fromLatin1(texts[r]));
  form_->WorkbookSource->Session().ClearHistory();
  form_->WorkbookSource->SelectCell(0, 0);
  TSearchForm& dialog = Open("an", true);
  EXPECT_EQ(form_->Action(QStringLiteral("AcReplace"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
  EXPECT_EQ(dialog.Page(), TSearchForm::pgReplace);
  EXPECT_TRUE(dialog.cbReplaceAll->isVisibleTo(&dialog));
  dialog.cbReplaceText->setEditText(QStringLiteral("AN"));
  dialog.cbReplaceAll->setChecked(true);
  dialog.rbStartBoundary->setChecked(true);
  // Confirmation: replace the first, skip the second, stop at the third.
  std::vector<std::string> asked;
  std::vector<TsConfirmReplacementResult> answers = {crReplace, crSkip, crAbort};
  dialog.OnConfirm = [&](TsWorksheet& sheet, uint32_t row, uint32_t col) {
    asked.push_back(sheet.ReadAsText(row, col));
    return answers[asked.size() - 1];
  };
  dialog.btnSearch->click();
  EXPECT_EQ(asked, (std::vector<std::string>{"banana", "cabana", "ban"}));
  EXPECT_EQ(Sheet().ReadAsText(0, 0), "bANana") << "the first match of the cell";
  EXPECT_EQ(Sheet().ReadAsText(1, 0), "cabana");
  EXPECT_EQ(Sheet().ReadAsText(3, 0), "ban");

  // Without confirmation every matching cell changes, in one step (with the letter case, so
  // that "AN" is not found again).
  dialog.cbConfirmReplacement->setChecked(false);
  dialog.cbMatchCase->setChecked(true);
  dialog.rbStartBoundary->setChecked(true);
  dialog.btnSearch->click();
  EXPECT_EQ(Sheet().ReadAsText(0, 0), "bANANa");
  EXPECT_EQ(Sheet().ReadAsText(1, 0), "cabANa");
  EXPECT_EQ(Sheet().ReadAsText(3, 0), "bAN");
  EXPECT_EQ(form_->WorkbookSource->Session().UndoCount(), 2u);
  form_->AcUndoExecute();
  EXPECT_EQ(Sheet().ReadAsText(1, 0), "cabana");
  EXPECT_EQ(Sheet().ReadAsText(3, 0), "ban");
  EXPECT_EQ(Sheet().ReadAsText(0, 0), "bANana");
}

}  // namespace
}  // namespace cellora::app::test
