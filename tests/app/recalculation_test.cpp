/*
 * Tests the window's recalculation commands and the two helpers behind their timing messages.
 * ElapsedTimeText turns microseconds into whole hours, minutes and seconds, without singular
 * forms, and MicrosecondClock is checked to never read backwards. The fixture reads the
 * configuration so that formula deferral is on, and StaleFormula leaves B1 out of date with
 * automatic calculation switched off. Each command test then triggers an action and checks the
 * recomputed cell, that the workbook options and the deferral flag are as before, and the messages
 * collected in messages_.
 */
#include <QAction>

#include "app_test_support.h"
#include "commands/elapsed_time.h"
#include "controls/workbook_source.h"
#include "main_form.h"
#include "model/worksheet.h"

namespace cellora::app::test {
namespace {

// Fractions are dropped, not rounded: 59.9 s shows 59 seconds and 3599999999 µs shows 59 minutes,
// 59 seconds. Minutes appear from 60 s and hours from 3600 s, with the lower units then shown even
// when zero, and hours are not carried further (100 hours).
TEST(ElapsedTimeText, WholeUnitsWithoutSingularForms) {
  struct TCase {
    int64_t Microseconds;
    const char* Expected;
  };
  const TCase cases[] = {
      {0, "0 seconds"},
      {999999, "0 seconds"},
      {1000000, "1 seconds"},
      {59900000, "59 seconds"},
      {60000000, "1 minutes, 0 seconds"},
      {61000000, "1 minutes, 1 seconds"},
      {3599999999LL, "59 minutes, 59 seconds"},
      {3600000000LL, "1 hours, 0 minutes, 0 seconds"},
      {(3 * 3600 + 5 * 60 + 7) * 1000000LL, "3 hours, 5 minutes, 7 seconds"},
      {(100 * 3600 + 1) * 1000000LL, "100 hours, 0 minutes, 1 seconds"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Microseconds);
    EXPECT_EQ(ElapsedTimeText(c.Microseconds), QString::fromLatin1(c.Expected));
  }
}

// Two immediate reads may be equal; only a later read below an earlier one fails.
TEST(MicrosecondClock, NeverGoesBack) {
  const int64_t a = MicrosecondClock();
  const int64_t b = MicrosecondClock();
  EXPECT_LE(a, b);
}

class RecalculationTest : public TAppTest {
 protected:
  void SetUp() override {
    TAppTest::SetUp();
    form_ = std::make_unique<TMainForm>();
    form_->ReadConfiguration();  // deferral on by default
  }
  TsWorkbook& Book() { return *form_->WorkbookSource->Workbook(); }
  TsWorksheet& Sheet() { return *form_->WorkbookSource->Worksheet(); }
  // A1 = 1, B1 = A1+1 calculated, then A1 = 5 without calculation: B1 is stale.
  void StaleFormula() {
    Sheet().WriteNumber(0, 0, 1);
    Sheet().WriteFormula(0, 1, "A1+1");
    // CalcFormulas runs while boAutoCalc is still set, so B1 holds 2; excluding boAutoCalc
    // afterwards keeps the write of 5 into A1 from recalculating B1, as the assert below confirms.
    Book().CalcFormulas();
    Book().Options.Exclude(boAutoCalc);
    Sheet().WriteNumber(0, 0, 5);
    ASSERT_EQ(Sheet().ReadAsText(0, 1), "2");
  }
  std::unique_ptr<TMainForm> form_;
};

// Each trigger flips DeferCalculation and the action's check state together; the workbook options
// stay as they were and nothing is reported.
TEST_F(RecalculationTest, DeferSwitchTogglesOnlyTheFlag) {
  const TsWorkbookOptions options = Book().Options;
  ASSERT_TRUE(form_->DeferCalculation);
  form_->AcSettingsDeferCalculation->trigger();
  EXPECT_FALSE(form_->DeferCalculation);
  EXPECT_FALSE(form_->AcSettingsDeferCalculation->isChecked());
  form_->AcSettingsDeferCalculation->trigger();
  EXPECT_TRUE(form_->DeferCalculation);
  EXPECT_TRUE(form_->AcSettingsDeferCalculation->isChecked());
  EXPECT_EQ(Book().Options, options);
  EXPECT_TRUE(messages_.empty());
}

// Excluding boCalcBeforeSaving as well checks that the command restores the whole options set, not
// just boAutoCalc. B1 becomes 5 + 1 = 6, and the message reads 0 seconds because the run takes
// under a second and fractions are dropped.
TEST_F(RecalculationTest, RecalculateFormulasRestoresDeferralAndOptions) {
  StaleFormula();
  Book().Options.Exclude(boCalcBeforeSaving);
  const TsWorkbookOptions options = Book().Options;
  form_->AcRecalculateFormulas->trigger();
  EXPECT_EQ(Sheet().ReadAsText(0, 1), "6");
  EXPECT_TRUE(form_->DeferCalculation);
  EXPECT_TRUE(form_->AcSettingsDeferCalculation->isChecked());
  EXPECT_EQ(Book().Options, options) << "boAutoCalc is off again";
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].Kind, mkInformation);
  EXPECT_EQ(messages_[0].Text, QStringLiteral("(Re)calculation completed in 0 seconds."));
}

// MoveCurrentCell takes grid coordinates, where the header row and column hold index 0, so (1, 2)
// is B1. C1 would read 50 if it were calculated; only B1 may change.
TEST_F(RecalculationTest, RecalculateSelectedCellCalculatesOnlyThatCell) {
  StaleFormula();
  Sheet().WriteFormula(0, 2, "A1*10");  // C1, not calculated yet
  const TsWorkbookOptions options = Book().Options;
  form_->WorksheetGrid->MoveCurrentCell(1, 2);  // B1
  form_->AcRecalculateSelectedCell->trigger();
  EXPECT_EQ(Sheet().ReadAsText(0, 1), "6");
  EXPECT_NE(Sheet().ReadAsText(0, 2), "50");
  EXPECT_EQ(Book().Options, options);
  EXPECT_TRUE(form_->DeferCalculation);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].Text, QStringLiteral("Range recalculation completed in 0 seconds."));
}

// A range far past the used area is cut to what exists, so B1 is still recalculated and a single
// information message follows.
TEST_F(RecalculationTest, RangeBeyondTheUsedAreaAndTheHeadersIsSkipped) {
  StaleFormula();
  form_->RecalculateSelectedRange(TGridRect{0, 0, 500, 100000});
  EXPECT_EQ(Sheet().ReadAsText(0, 1), "6");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].Kind, mkInformation);

  messages_.clear();
  // With A1 at 7 a recalculation of B1 would give 8; the header-only range must leave it at 6
  // while still reporting completion.
  Sheet().WriteNumber(0, 0, 7);
  form_->RecalculateSelectedRange(TGridRect{0, 0, 10, 0});  // the header row only
  EXPECT_EQ(Sheet().ReadAsText(0, 1), "6") << "row -1 holds nothing to calculate";
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].Text, QStringLiteral("Range recalculation completed in 0 seconds."));
}

// With no workbook the range command reports the error text first and then a failure summary of
// kind mkError, two messages in all.
TEST_F(RecalculationTest, WithoutAWorksheetTheRangeCommandReportsAFailure) {
  form_->WorkbookSource->SetWorkbook(nullptr);
  form_->AcRecalculateSelectedRange->trigger();
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0].Text, QStringLiteral("Error: Worksheet is not assigned."));
  EXPECT_EQ(messages_[1].Kind, mkError);
  EXPECT_EQ(messages_[1].Text, QStringLiteral("Range recalculation failed after 0 seconds."));
}

// Unlike the range command, the whole-workbook command reports completion even without a workbook,
// and deferral stays on.
TEST_F(RecalculationTest, RecalculateFormulasWithoutAWorkbookStillReports) {
  form_->WorkbookSource->SetWorkbook(nullptr);
  form_->AcRecalculateFormulas->trigger();
  EXPECT_TRUE(form_->DeferCalculation);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].Text, QStringLiteral("(Re)calculation completed in 0 seconds."));
}

}  // namespace
}  // namespace cellora::app::test
