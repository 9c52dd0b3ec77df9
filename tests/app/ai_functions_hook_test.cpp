#include "ai_functions_hook.h"

#include <memory>

#include "ai/ai_functions.h"
#include "app_test_support.h"
#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "fake_ai_server.h"
#include "formula/calculation.h"
#include "main_form.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora::app::test {
namespace {

using cellora::testing::OllamaStream;
using cellora::testing::TFakeAIServer;

class AIFunctionsHookTest : public TAppTest {
 protected:
  void SetUp() override {
    TAppTest::SetUp();
    form_ = std::make_unique<TMainForm>();
    form_->ReadConfiguration();  // deferral on by default
    form_->AskLocalSettings.ApiUrl = server_.Url("/api/chat");
    form_->AskLocalSettings.MaxRetries = 1;
  }
  TsWorkbook& Book() { return *form_->WorkbookSource->Workbook(); }
  TsWorksheet& Sheet() { return *form_->WorkbookSource->Worksheet(); }

  TFakeAIServer server_;
  std::unique_ptr<TMainForm> form_;
};

TEST_F(AIFunctionsHookTest, TheFormIsTheHostAndItsSettingsApply) {
  ASSERT_TRUE(RegisterAIFunctions(*form_));
  TAIFunctions* ai = AIFunctionsOf(*form_);
  ASSERT_NE(ai, nullptr);
  EXPECT_TRUE(ai->IsActive());
  EXPECT_TRUE(RegisterAIFunctions(*form_));
  EXPECT_EQ(AIFunctionsOf(*form_), ai);

  Sheet().WriteText(0, 0, "France");
  Sheet().WriteFormula(0, 2, "=ASK_LOCAL1(A1,\"Capital?\")");
  CalcFormulas(Book());
  EXPECT_EQ(Sheet().ReadAsText(0, 2), "Deferred");
  EXPECT_TRUE(server_.Requests().empty());

  form_->DeferCalculation = false;
  server_.Enqueue(OllamaStream({"{\"result\": \"Paris\"}"}));
  CalcFormulas(Book());
  EXPECT_EQ(Sheet().ReadAsText(0, 2), "Paris");
  EXPECT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(ai->GetCachedFormula(&Sheet(), 0, 2), "=ASK_LOCAL(\"Input: France; Instruction: Capital?\")");

  // Another workbook: the entries of the old sheets go.
  form_->WorkbookSource->CreateNewWorkbook();
  EXPECT_EQ(ai->FormulaCache.Count(), 0u);
}

TEST_F(AIFunctionsHookTest, RecalculatingASelectedRangeAsksOnlyForItsAICells) {
  ASSERT_TRUE(RegisterAIFunctions(*form_));
  Sheet().WriteText(0, 0, "France");
  Sheet().WriteText(1, 0, "Japan");
  Sheet().WriteNumber(0, 1, 2);
  Sheet().WriteNumber(1, 1, 3);
  Sheet().WriteFormula(0, 2, "=ASK_LOCAL1(A1,\"Capital?\")");
  Sheet().WriteFormula(1, 2, "=ASK_LOCAL1(A2,\"Capital?\")");
  Sheet().WriteFormula(2, 2, "=SUM(B1:B2)");
  Sheet().WriteFormula(5, 2, "=ASK_LOCAL1(A1,\"Language?\")");  // outside the selection
  CalcFormulas(Book());
  ASSERT_EQ(Sheet().ReadAsText(0, 2), "Deferred");
  ASSERT_TRUE(server_.Requests().empty());

  server_.Enqueue(OllamaStream({"{\"result\": \"Paris\"}"}));
  server_.Enqueue(OllamaStream({"{\"result\": \"Tokyo\"}"}));
  TsWorksheetGrid& grid = *form_->WorksheetGrid;
  form_->RecalculateSelectedRange(
      TGridRect{grid.SheetToGrid(2), grid.SheetToGrid(0), grid.SheetToGrid(2), grid.SheetToGrid(2)});
  EXPECT_EQ(server_.Requests().size(), 2u) << "one request per AI cell, none for the SUM";
  EXPECT_EQ(Sheet().ReadAsText(0, 2), "Paris");
  EXPECT_EQ(Sheet().ReadAsText(1, 2), "Tokyo");
  EXPECT_EQ(Sheet().ReadAsText(2, 2), "5");
  EXPECT_EQ(Sheet().ReadAsText(5, 2), "Deferred");
  EXPECT_TRUE(form_->DeferCalculation) << "deferral is back on after the command";
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].Kind, mkInformation);
}

TEST_F(AIFunctionsHookTest, FunctionsStopAnsweringThroughAClosedForm) {
  ASSERT_TRUE(RegisterAIFunctions(*form_));
  form_.reset();
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  sheet->WriteFormula(0, 0, "=ASK_LOCAL1(\"a\",\"b\")");
  CalcFormulas(book);
  EXPECT_EQ(sheet->ReadAsText(0, 0), "#APIERR: The AI functions have no host in this program");
  EXPECT_TRUE(server_.Requests().empty());
}

}  // namespace
}  // namespace cellora::app::test
