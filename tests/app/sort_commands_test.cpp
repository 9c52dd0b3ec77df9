// Sorting from the window: the dialog's keys read back as sort parameters, a key row without a
// key is refused, and both sort commands are one undo step.
#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "main_form_test_support.h"
#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "dialogs/sort/sort_params_form.h"
#include "edit/edit_session.h"
#include "main_form.h"
#include "model/worksheet.h"

namespace cellora::app::test {
namespace {

class SortCommands : public TMainFormTest {
 protected:
  // Joins the text of the first `rows` cells of column `col` with commas, e.g. "apple,pear,fig",
  // so one comparison checks a whole column's order.
  std::string Column(uint32_t col, uint32_t rows) {
    std::string out;
    for (uint32_t r = 0; r < rows; ++r) out += (r ? "," : "") + Sheet().ReadAsText(r, col);
    return out;
  }
  // Each key row's first grid cell holds the key's combo box; qobject_cast yields null if that
  // cell holds another widget.
  static QComboBox* KeyBox(TSortParamsForm& form, int row) {
    return qobject_cast<QComboBox*>(form.grid->cellWidget(row, 0));
  }
};

TEST_F(SortCommands, DialogReadsBackItsKeys) {
  TSortParamsForm form;
  form.SetRange({2, 1, 9, 3});  // B3:D10
  // A fresh dialog has one key row, preset to the first column of the range.
  ASSERT_EQ(form.grid->rowCount(), 1);
  EXPECT_EQ(form.grid->verticalHeaderItem(0)->text(), QStringLiteral("Sort by"));
  EXPECT_EQ(KeyBox(form, 0)->currentText(), QStringLiteral("Column B"));
  form.AddKey();
  EXPECT_EQ(form.grid->verticalHeaderItem(1)->text(), QStringLiteral("Then by"));
  KeyBox(form, 1)->setCurrentIndex(3);  // Column D
  // The two check items of a key row give skoDescending and skoIgnoreCase; priority index 1
  // becomes sprTextFirst and adds skoTextFirst to the options of every key.
  form.grid->item(1, 1)->setCheckState(Qt::Checked);
  form.grid->item(1, 2)->setCheckState(Qt::Checked);
  form.cbPriority->setCurrentIndex(1);
  TsSortParams params;
  form.GetSortParams(params);
  EXPECT_TRUE(params.SortByCols);
  EXPECT_EQ(params.Priority, sprTextFirst);
  ASSERT_EQ(params.Keys.size(), 2u);
  // ColRowIndex is the sheet index, so Column B is 1 and Column D is 3; combo index 0 is the empty
  // choice, index 1 the range's first column, so index 3 is Column D.
  EXPECT_EQ(params.Keys[0].ColRowIndex, 1);
  EXPECT_EQ(params.Keys[0].Options, TsSortKeyOptions{skoTextFirst});
  EXPECT_EQ(params.Keys[1].ColRowIndex, 3);
  EXPECT_EQ(params.Keys[1].Options, (TsSortKeyOptions{skoDescending, skoIgnoreCase, skoTextFirst}));
  form.AddKey();
  EXPECT_FALSE(form.btnAdd->isEnabled()) << "three columns, three keys";

  // Left to right: the keys are the rows of the range.
  form.cbSortDirection->setCurrentIndex(1);
  EXPECT_EQ(form.grid->horizontalHeaderItem(0)->text(), QStringLiteral("Rows"));
  EXPECT_EQ(KeyBox(form, 0)->currentText(), QStringLiteral("Row 3"));
  form.GetSortParams(params);
  EXPECT_FALSE(params.SortByCols);
  // In row mode the keys are the range's rows: Row 3 is sheet row index 2.
  EXPECT_EQ(params.Keys[0].ColRowIndex, 2);

  // A key row without a key keeps the dialog open.
  KeyBox(form, 1)->setCurrentIndex(0);
  form.accept();
  // accept() reports the missing key, numbering key rows from 1, and leaves the result Rejected.
  EXPECT_EQ(form.result(), QDialog::Rejected);
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back().Text, QStringLiteral("No sorting criteria selected in row 2."));
}

TEST_F(SortCommands, SortAndSortColumnOnlyAreUndoSteps) {
  const char* names[] = {"pear", "apple", "fig"};
  const char* counts[] = {"3", "5", "1"};
  for (uint32_t r = 0; r < 3; ++r) {
    Type(r, 0, QString::fromLatin1(names[r]));
    Type(r, 1, QString::fromLatin1(counts[r]));
  }
  form_->WorkbookSource->Session().ClearHistory();
  form_->WorksheetGrid->SelectRange(0, 0, 2, 1);
  // ExecDialog stands in for running the dialog: it picks Column B (index 2 over A1:B3) and checks
  // the first item, which sorts by count descending.
  form_->ExecDialog = [](QDialog& dialog) {
    auto& form = dynamic_cast<TSortParamsForm&>(dialog);
    KeyBox(form, 0)->setCurrentIndex(2);  // Column B
    form.grid->item(0, 1)->setCheckState(Qt::Checked);
    return int(QDialog::Accepted);
  };
  form_->Action(QStringLiteral("AcSort"))->trigger();
  // Whole rows move with their key: counts 5, 3, 1 carry their names along.
  EXPECT_EQ(Column(0, 3), "apple,pear,fig");
  EXPECT_EQ(Column(1, 3), "5,3,1");
  EXPECT_EQ(form_->WorkbookSource->Session().UndoCount(), 1u);

  // The column alone: the names move, the counts stay.
  form_->WorksheetGrid->SelectRange(0, 0, 0, 0);
  // AcSortColAsc sorts only the selected cell's column A ascending; column B keeps its order, so
  // names and counts no longer match until both undos restore the original rows.
  form_->Action(QStringLiteral("AcSortColAsc"))->trigger();
  EXPECT_EQ(Column(0, 3), "apple,fig,pear");
  EXPECT_EQ(Column(1, 3), "5,3,1");
  form_->AcUndoExecute();
  form_->AcUndoExecute();
  EXPECT_EQ(Column(0, 3), "pear,apple,fig");
  EXPECT_EQ(Column(1, 3), "3,5,1");
}

}  // namespace
}  // namespace cellora::app::test
