/*
 * Tests how the main form hosts the AI spreadsheet functions, against a fake AI server that
 * records each request and answers from a queue or a default reply. Each test registers the
 * functions on a fresh form whose local service points at the fake server, then writes prompts and
 * calculates with deferral on or off. SettleAI waits for the request queue and applies the arrived
 * answers before cells are checked. The tests cover deferral, range and stale-cell recalculation,
 * stopping a run, a destroyed form, answers kept through xlsx and ods files, and the question
 * asked before recalculating everything.
 */
#include "ai_functions_hook.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <algorithm>
#include <memory>
#include <utility>

#include "ai/ai_functions.h"
#include "app_test_support.h"
#include "commands/ai_recalc_question.h"
#include "controls/spreadsheet_inspector.h"
#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "edit/cell_commands.h"
#include "edit/edit_session.h"
#include "fake_ai_server.h"
#include "formats/workbook_io.h"
#include "formula/calculation.h"
#include "main_form.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora::app::test {
namespace {

using cellora::testing::OllamaStream;
using cellora::testing::PerplexityAnswer;
using cellora::testing::TFakeAIServer;
using cellora::testing::TFakeReply;

// An Ollama-style streamed reply with one JSON chunk, held back by ms so the request is still
// running when the test looks. The answer goes into the JSON text unescaped, so it must hold no
// quotes or backslashes.
TFakeReply SlowLocal(const std::string& answer, int ms) {
  TFakeReply reply = OllamaStream({"{\"result\": \"" + answer + "\"}"});
  reply.Delay = std::chrono::milliseconds(ms);
  return reply;
}

class AIFunctionsHookTest : public TAppTest {
 protected:
  // The configuration is read before the URL and retries are overridden; the other order would let
  // the configuration replace the fake server's URL.
  void SetUp() override {
    TAppTest::SetUp();
    form_ = std::make_unique<TMainForm>();
    form_->ReadConfiguration();  // deferral on by default
    form_->AskLocalSettings.ApiUrl = server_.Url("/api/chat");
    form_->AskLocalSettings.MaxRetries = 1;
  }
  TsWorkbook& Book() { return *form_->WorkbookSource->Workbook(); }
  TsWorksheet& Sheet() { return *form_->WorkbookSource->Worksheet(); }
  // Waits for the requests in flight and applies their answers, until none is left.
  void SettleAI() {
    // An ASSERT that fails here only returns from SettleAI, not from the test, as gtest assertions
    // leave just the current function.
    TAIRequestQueue* queue = AIRequestQueueOf(*form_);
    ASSERT_NE(queue, nullptr);
    // One wait is not taken as final: the loop repeats until the queue is idle right after the
    // arrived answers were applied.
    do {
      queue->WaitIdle();
      QCoreApplication::processEvents();
      ApplyArrivedAIAnswers(*form_);
    } while (!queue->Idle());
  }

  TFakeAIServer server_;
  std::unique_ptr<TMainForm> form_;
};

TEST_F(AIFunctionsHookTest, TheFormIsTheHostAndItsSettingsApply) {
  ASSERT_TRUE(RegisterAIFunctions(*form_));
  TAIFunctions* ai = AIFunctionsOf(*form_);
  ASSERT_NE(ai, nullptr);
  EXPECT_TRUE(ai->IsActive());
  // Registering twice succeeds and keeps the same functions object.
  EXPECT_TRUE(RegisterAIFunctions(*form_));
  EXPECT_EQ(AIFunctionsOf(*form_), ai);

  Sheet().WriteText(0, 0, "France");
  Sheet().WriteFormula(0, 2, "=ASK_LOCAL1(A1,\"Capital?\")");
  CalcFormulas(Book());
  // With deferral on, a calculation marks the AI cell Deferred and sends no request.
  EXPECT_EQ(Sheet().ReadAsText(0, 2), "Deferred");
  EXPECT_TRUE(server_.Requests().empty());

  form_->DeferCalculation = false;
  server_.Enqueue(OllamaStream({"{\"result\": \"Paris\"}"}));
  CalcFormulas(Book());
  EXPECT_EQ(Sheet().ReadAsText(0, 2), "Pending");  // the calculation does not wait
  SettleAI();
  EXPECT_EQ(Sheet().ReadAsText(0, 2), "Paris");
  EXPECT_EQ(server_.Requests().size(), 1u);
  // The cache holds the ASK_LOCAL1 arguments folded into one ASK_LOCAL prompt of the form "Input:
  // ...; Instruction: ...".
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

  // Slow enough to be on their way when the command reports, however loaded the machine.
  server_.Enqueue(SlowLocal("Paris", 400));
  server_.Enqueue(SlowLocal("Tokyo", 400));
  TsWorksheetGrid& grid = *form_->WorksheetGrid;
  // The rectangle spans column C from row 1 to row 3: two AI cells and the SUM. C6 lies outside
  // it.
  form_->RecalculateSelectedRange(
      TGridRect{grid.SheetToGrid(2), grid.SheetToGrid(0), grid.SheetToGrid(2), grid.SheetToGrid(2)});
  SettleAI();
  EXPECT_EQ(server_.Requests().size(), 2u) << "one request per AI cell, none for the SUM";
  EXPECT_EQ(Sheet().ReadAsText(0, 2), "Paris");
  EXPECT_EQ(Sheet().ReadAsText(1, 2), "Tokyo");
  // The SUM of B1:B2 is 2 + 3.
  EXPECT_EQ(Sheet().ReadAsText(2, 2), "5");
  EXPECT_EQ(Sheet().ReadAsText(5, 2), "Deferred");
  EXPECT_TRUE(form_->DeferCalculation) << "deferral is back on after the command";
  // The answers were still on their way when the command returned: no modal box takes the
  // keys the user goes on typing; the status bar says it.
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(form_->statusBar()->currentMessage().startsWith("Range recalculation completed"))
      << form_->statusBar()->currentMessage().toStdString();
}

TEST_F(AIFunctionsHookTest, AnswersArriveWhileTheUserKeepsEditing) {
  ASSERT_TRUE(RegisterAIFunctions(*form_));
  form_->DeferCalculation = false;
  form_->AskLocalSettings.ApiUrl = server_.Url("/api/chat");
  // The default reply serves every request, each held back 50 ms, so all four are still pending
  // when checked.
  server_.SetDefaultReply(SlowLocal("answer", 50));
  Sheet().WriteText(0, 0, "France");
  for (uint32_t row = 0; row < 4; ++row)
    Sheet().WriteFormula(row, 2, "=ASK_LOCAL1(A1,\"Question " + std::to_string(row) + "\")");
  form_->RecalculateFormulas();
  for (uint32_t row = 0; row < 4; ++row) EXPECT_EQ(Sheet().ReadAsText(row, 2), "Pending");
  // The run panel counts answers while requests are out, and its Stop button is enabled only while
  // the run is busy.
  EXPECT_TRUE(AIRunText(*form_).startsWith(QStringLiteral("AI: 0 of 4 answered"))) << AIRunText(*form_).toStdString();
  auto* panel = form_->findChild<QWidget*>(QStringLiteral("AIRunPanel"));
  auto* stop = form_->findChild<QPushButton*>(QStringLiteral("AIRunStop"));
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(stop, nullptr);
  EXPECT_FALSE(panel->isHidden());
  EXPECT_TRUE(stop->isEnabled());
  // An edit of a cell no prompt uses is applied at once and sends nothing.
  Sheet().WriteText(9, 9, "typed meanwhile");
  SettleAI();
  for (uint32_t row = 0; row < 4; ++row) EXPECT_EQ(Sheet().ReadAsText(row, 2), "answer");
  EXPECT_EQ(Sheet().ReadAsText(9, 9), "typed meanwhile");
  EXPECT_EQ(server_.Requests().size(), 4u);
  EXPECT_EQ(AIRunText(*form_), QStringLiteral("AI: 4 of 4 answered"));
  EXPECT_FALSE(stop->isEnabled());
  // Answers modify the workbook but add no undo step.
  EXPECT_FALSE(form_->WorkbookSource->Session().CanUndo()) << "arrived answers are no user steps";
  EXPECT_TRUE(form_->WorkbookSource->Session().Modified());
  // Calculating again sends nothing: the prompts did not change.
  form_->RecalculateFormulas();
  SettleAI();
  EXPECT_EQ(server_.Requests().size(), 4u);
}

TEST_F(AIFunctionsHookTest, StopKeepsPreviousAnswersOrDeferred) {
  ASSERT_TRUE(RegisterAIFunctions(*form_));
  form_->DeferCalculation = false;
  server_.Enqueue(OllamaStream({"{\"result\": \"Paris\"}"}));
  Sheet().WriteText(0, 0, "France");
  Sheet().WriteFormula(0, 2, "=ASK_LOCAL1(A1,\"Capital?\")");
  form_->RecalculateFormulas();
  SettleAI();
  ASSERT_EQ(Sheet().ReadAsText(0, 2), "Paris");
  // A reply held back for a minute keeps the next requests open until Stop is pressed.
  server_.SetDefaultReply(SlowLocal("late", 60000));
  // Editing A1 changes C1's prompt, and C2 is a new AI cell, so two requests go out.
  Sheet().WriteText(0, 0, "Spain");
  Sheet().WriteFormula(1, 2, "=ASK_LOCAL1(\"Peru\",\"Capital?\")");
  form_->RecalculateFormulas();
  EXPECT_EQ(Sheet().ReadAsText(0, 2), "Paris");  // the previous answer until the new one comes
  EXPECT_EQ(Sheet().ReadAsText(1, 2), "Pending");
  while (server_.Requests().size() < 2) QTest::qWait(5);
  auto* stop = form_->findChild<QPushButton*>(QStringLiteral("AIRunStop"));
  ASSERT_NE(stop, nullptr);
  ASSERT_TRUE(stop->isEnabled());
  // Escape stops the run as well while it is busy.
  const auto shortcuts = form_->findChildren<QShortcut*>();
  EXPECT_TRUE(std::any_of(shortcuts.begin(), shortcuts.end(), [](const QShortcut* s) {
    return s->isEnabled() && s->key() == QKeySequence(Qt::Key_Escape);
  }));
  stop->click();
  SettleAI();
  EXPECT_EQ(Sheet().ReadAsText(0, 2), "Paris");  // the answer it showed stays
  // A stopped cell with no earlier answer falls back to Deferred, and the run text counts both
  // stopped requests.
  EXPECT_EQ(Sheet().ReadAsText(1, 2), "Deferred");
  EXPECT_TRUE(AIRunText(*form_).contains(QStringLiteral("2 stopped"))) << AIRunText(*form_).toStdString();
}

TEST_F(AIFunctionsHookTest, FunctionsStopAnsweringThroughAClosedForm) {
  ASSERT_TRUE(RegisterAIFunctions(*form_));
  // Destroying the form leaves the registered functions without a host. A later calculation in an
  // unrelated workbook yields an #APIERR text and sends nothing.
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

namespace cellora::app::test {
namespace {

// An input edited while deferred leaves its AI cell stale: a mark in the grid, a hint, and a
// command that asks again for those cells only.
TEST_F(AIFunctionsHookTest, StaleCellsAreMarkedAndAskedAgainAlone) {
  ASSERT_TRUE(RegisterAIFunctions(*form_));
  form_->resize(900, 600);
  // The form is shown so the grid has cell rectangles and a viewport that can be grabbed.
  form_->show();
  form_->DeferCalculation = false;
  server_.Enqueue(OllamaStream({"{\"result\": \"Paris\"}"}));
  server_.Enqueue(OllamaStream({"{\"result\": \"French\"}"}));
  Sheet().WriteText(0, 0, "France");
  Sheet().WriteText(1, 0, "France");
  Sheet().WriteFormula(0, 2, "=ASK_LOCAL1(A1,\"Capital?\")");
  Sheet().WriteFormula(1, 2, "=ASK_LOCAL1(A2,\"Language?\")");
  form_->RecalculateFormulas();
  SettleAI();
  ASSERT_EQ(Sheet().ReadAsText(0, 2), "Paris");
  ASSERT_EQ(server_.Requests().size(), 2u);
  TsWorksheetGrid& grid = *form_->WorksheetGrid;
  EXPECT_EQ(grid.CellHint(grid.CellRect(0, 2).center()), QString());

  form_->DeferCalculation = true;
  // Only C1 reads A1, so only C1 becomes stale. C2 reads A2 and stays current.
  Sheet().WriteText(0, 0, "Spain");
  CalcFormulas(Book());
  EXPECT_TRUE(IsStaleAICell(Sheet(), 0, 2));
  EXPECT_FALSE(IsStaleAICell(Sheet(), 1, 2));
  EXPECT_EQ(grid.CellHint(grid.CellRect(0, 2).center()),
            QStringLiteral("The inputs of this AI cell changed since its answer was asked."));
  EXPECT_EQ(grid.CellHint(grid.CellRect(1, 2).center()), QString());
  // The mark: the top left corner of the stale cell only.
  const QImage image = grid.viewport()->grab().toImage();
  const QPoint corner = grid.CellRect(0, 2).topLeft() + QPoint(1, 1);
  const QPoint other = grid.CellRect(1, 2).topLeft() + QPoint(1, 1);
  // The stale mark is this colour in the cell's top left corner, one pixel inside, and absent from
  // the current cell.
  EXPECT_EQ(image.pixelColor(corner), QColor(0xF0, 0x90, 0x00));
  EXPECT_NE(image.pixelColor(other), QColor(0xF0, 0x90, 0x00));

  server_.Enqueue(SlowLocal("Madrid", 400));  // on its way when the command reports
  // The command asks only for stale cells: one request, for C1, brings the total to three.
  form_->AcRecalculateStaleAICells->trigger();
  SettleAI();
  EXPECT_EQ(Sheet().ReadAsText(0, 2), "Madrid");
  EXPECT_EQ(Sheet().ReadAsText(1, 2), "French");
  EXPECT_EQ(server_.Requests().size(), 3u) << "only the stale cell was asked";
  EXPECT_FALSE(IsStaleAICell(Sheet(), 0, 2));
  EXPECT_TRUE(form_->DeferCalculation);
  EXPECT_TRUE(messages_.empty()) << "the request was on its way: the status bar says it";
  // The answer came back in under a second, so the reported time is 0 seconds.
  EXPECT_EQ(form_->statusBar()->currentMessage(), QStringLiteral("Range recalculation completed in 0 seconds."));
  // Nothing stale: nothing sent, and the user is told why.
  messages_.clear();
  form_->AcRecalculateStaleAICells->trigger();
  EXPECT_EQ(server_.Requests().size(), 3u);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].Text,
            QStringLiteral("No AI cell is stale: every answer was asked with the inputs its cell has now."));
}

}  // namespace
}  // namespace cellora::app::test

namespace cellora::app::test {
namespace {

// The inspector's value for `property`, or a null string when it has no such row.
QString InspectorValue(TMainForm& form, const QString& property) {
  // Scans the inspector rows for property in column 0 and returns column 1 of the first match.
  for (int r = 0; r < form.Inspector->rowCount(); ++r)
    if (form.Inspector->item(r, 0)->text() == property) return form.Inspector->item(r, 1)->text();
  return {};
}

// Saved answers keep where they came from: after reopening, an AI cell whose inputs were edited
// before saving is stale, an untouched one is not; the inspector shows the answer's provenance.
TEST_F(AIFunctionsHookTest, StaleMarksAndProvenanceSurviveSaveAndOpen) {
  ASSERT_TRUE(RegisterAIFunctions(*form_));
  form_->DeferCalculation = false;
  form_->AskLocalSettings.ApiModel = "llama-test";
  server_.Enqueue(OllamaStream({"{\"result\": \"Paris\"}"}));
  Sheet().WriteText(0, 0, "France");
  Sheet().WriteFormula(0, 2, "=ASK_LOCAL1(A1,\"Capital?\")");
  form_->RecalculateFormulas();
  SettleAI();
  ASSERT_EQ(Sheet().ReadAsText(0, 2), "Paris");

  // Inspector tab 2 is selected and the current cell is moved to C1 in both the grid and the sheet
  // before Refresh, so the rows describe C1.
  form_->InspectorTabs->setCurrentIndex(2);
  form_->WorksheetGrid->MoveCurrentCell(form_->WorksheetGrid->SheetToGrid(0), form_->WorksheetGrid->SheetToGrid(2));
  Sheet().ActiveCellRow = 0;
  Sheet().ActiveCellCol = 2;
  form_->Inspector->Refresh();
  EXPECT_EQ(InspectorValue(*form_, QStringLiteral("AI service")), QStringLiteral("ASK_LOCAL"));
  EXPECT_EQ(InspectorValue(*form_, QStringLiteral("AI model")), QStringLiteral("llama-test"));
  EXPECT_EQ(InspectorValue(*form_, QStringLiteral("AI prompt")), QStringLiteral("Input: France; Instruction: Capital?"));
  EXPECT_EQ(InspectorValue(*form_, QStringLiteral("AI answer")), QStringLiteral("Paris"));
  // Only the units are checked, since latency and time vary from run to run.
  EXPECT_TRUE(InspectorValue(*form_, QStringLiteral("AI latency")).endsWith(QStringLiteral(" ms")));
  EXPECT_TRUE(InspectorValue(*form_, QStringLiteral("AI asked at")).endsWith(QStringLiteral(" UTC")));
  EXPECT_EQ(InspectorValue(*form_, QStringLiteral("AI stale")), QStringLiteral("false"));

  struct TCase {
    const char* Extension;
    TsSpreadsheetFormat Format;
  };
  // Both file formats must keep the answer, its model and the stale state.
  for (const TCase& c : {TCase{"xlsx", sfOOXML}, TCase{"ods", sfOpenDocument}}) {
    SCOPED_TRACE(c.Extension);
    form_->DeferCalculation = true;
    // Writing back the same "France" with deferral on does not make C1 stale, so the first file
    // holds a current answer.
    Sheet().WriteText(0, 0, "France");
    CalcFormulas(Book());
    ASSERT_FALSE(IsStaleAICell(Sheet(), 0, 2));
    const std::string same = dir_.filePath(QStringLiteral("same.")).toStdString() + c.Extension;
    WriteToFile(Book(), same, c.Format, true);
    Sheet().WriteText(0, 0, "Spain");
    CalcFormulas(Book());
    ASSERT_TRUE(IsStaleAICell(Sheet(), 0, 2));
    const std::string edited = dir_.filePath(QStringLiteral("edited.")).toStdString() + c.Extension;
    WriteToFile(Book(), edited, c.Format, true);

    // Each file is read into a fresh workbook with formula reading and auto-calculation on. The
    // stale flag, answer and model must come back as saved, and no request is sent.
    for (const auto& [file, stale] : {std::pair{same, false}, std::pair{edited, true}}) {
      TsWorkbook back;
      back.Options.Include(boReadFormulas);
      back.Options.Include(boAutoCalc);
      ReadFromFile(back, file, c.Format);
      TsWorksheet* sheet = back.GetFirstWorksheet();
      ASSERT_NE(sheet, nullptr);
      EXPECT_EQ(IsStaleAICell(*sheet, 0, 2), stale) << file;
      const TsAICellState* state = FindAICell(*sheet, 0, 2);
      ASSERT_NE(state, nullptr);
      ASSERT_TRUE(state->Answer.has_value());
      EXPECT_EQ(state->Answer->Answer, "Paris");
      EXPECT_EQ(state->Answer->Request.Model, "llama-test");
    }
  }
  EXPECT_EQ(server_.Requests().size(), 1u) << "opening a file sends nothing";
}

}  // namespace
}  // namespace cellora::app::test

namespace cellora::app::test {
namespace {

// "Recalculate Formulas" says what it would send and lets the user choose all, changed only or
// nothing.
TEST_F(AIFunctionsHookTest, RecalculatingAllAsksWhatToSendFirst) {
  ASSERT_TRUE(RegisterAIFunctions(*form_));
  form_->AskLocalSettings.ApiModel = "llama-test";
  server_.SetDefaultReply(OllamaStream({"{\"result\": \"answer\"}"}));
  QStringList asked;
  TAIRecalcChoice reply = arcChangedOnly;
  // The sink replaces the dialog. It captures reply by reference, so each later assignment sets
  // the next choice.
  SetAIRecalcChoiceSink([&](const QString& text) {
    asked << text;
    return reply;
  });
  // The destructor restores the sink and sets the threshold to 20 even when an assertion ends the
  // test early.
  struct TSinkReset {
    ~TSinkReset() {
      SetAIRecalcChoiceSink({});
      SetAIRecalcQuestionThreshold(20);
    }
  } reset;

  // Nothing answered yet: asking all costs no more than asking what changed, below the threshold.
  Sheet().WriteText(0, 0, "France");
  // Three unanswered cells: asking all costs the same as asking the changed ones, and 3 is below
  // the threshold, so no question is asked.
  for (uint32_t row = 0; row < 3; ++row)
    Sheet().WriteFormula(row, 2, "=ASK_LOCAL1(A1,\"Question " + std::to_string(row) + "\")");
  CalcFormulas(Book());
  form_->AcRecalculateFormulas->trigger();
  SettleAI();
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(server_.Requests().size(), 3u);

  // An input edited while deferred and a new cell: two of four need asking.
  Sheet().WriteText(1, 0, "Spain");
  Sheet().WriteFormula(1, 2, "=ASK_LOCAL1(A2,\"Question 1\")");
  Sheet().WriteFormula(3, 2, "=ASK_LOCAL1(A1,\"Question 3\")");
  CalcFormulas(Book());
  ASSERT_TRUE(IsStaleAICell(Sheet(), 1, 2));
  const QString question = QStringLiteral(
      "Ask all 4 AI cells again (4 requests to local Ollama llama-test), or only the 2 whose inputs changed or "
      "failed?");
  // Cancel sends nothing, reports nothing and leaves C4 Deferred.
  reply = arcCancel;
  messages_.clear();
  form_->AcRecalculateFormulas->trigger();
  ASSERT_EQ(asked, QStringList{question});
  EXPECT_TRUE(messages_.empty()) << "cancelled: no run, no report";
  EXPECT_EQ(Sheet().ReadAsText(3, 2), "Deferred");

  // Changed only sends two requests, bringing the total from 3 to 5.
  reply = arcChangedOnly;
  form_->AcRecalculateFormulas->trigger();
  SettleAI();
  EXPECT_EQ(server_.Requests().size(), 5u);
  EXPECT_EQ(Sheet().ReadAsText(3, 2), "answer");
  EXPECT_FALSE(IsStaleAICell(Sheet(), 1, 2));

  // With nothing changed the question still comes, since 0 differs from 4. Choosing all sends four
  // more, for a total of 9 and three questions asked.
  reply = arcAll;
  form_->AcRecalculateFormulas->trigger();
  SettleAI();
  EXPECT_EQ(asked.size(), 3);
  EXPECT_EQ(asked.back(), QStringLiteral("Ask all 4 AI cells again (4 requests to local Ollama llama-test), or "
                                         "only the 0 whose inputs changed or failed?"));
  EXPECT_EQ(server_.Requests().size(), 9u) << "all four asked again";

  // Past the threshold the question comes even when every cell needs asking.
  SetAIRecalcQuestionThreshold(4);
  TAIRecalcPlan plan;
  plan.AllCells = plan.ChangedCells = 4;
  EXPECT_TRUE(NeedsAIRecalcQuestion(plan));
  plan.AllCells = plan.ChangedCells = 3;
  EXPECT_FALSE(NeedsAIRecalcQuestion(plan));
  plan.ChangedCells = 2;
  EXPECT_TRUE(NeedsAIRecalcQuestion(plan));
}

}  // namespace
}  // namespace cellora::app::test

namespace cellora::app::test {
namespace {

// The answers of an opened file are the workbook's: "Changed only" sends nothing for its
// unchanged cells, and with deferral off an edited input sends exactly its own request.
TEST_F(AIFunctionsHookTest, AnswersOfAnOpenedFileAreNotAskedForAgain) {
  ASSERT_TRUE(RegisterAIFunctions(*form_));
  form_->DeferCalculation = false;
  server_.SetDefaultReply(OllamaStream({"{\"result\": \"answer\"}"}));
  Sheet().WriteText(0, 0, "France");
  Sheet().WriteText(1, 0, "Italy");
  Sheet().WriteFormula(0, 2, "=ASK_LOCAL1(A1,\"Capital?\")");
  Sheet().WriteFormula(1, 2, "=ASK_LOCAL1(A2,\"Capital?\")");
  form_->RecalculateFormulas();
  SettleAI();
  ASSERT_EQ(server_.Requests().size(), 2u);
  // The same workbook is written and reopened through the form for each format, so the answers
  // come from the file.
  for (const char* extension : {"xlsx", "ods"}) {
    SCOPED_TRACE(extension);
    const QString file = dir_.filePath(QStringLiteral("answers.") + QString::fromLatin1(extension));
    WriteToFile(Book(), file.toStdString(), true);
    form_->AcFileOpenAccept(file, 0);
    ASSERT_EQ(Sheet().ReadAsText(1, 2), "answer");
    const size_t sent = server_.Requests().size();

    QStringList asked;
    SetAIRecalcChoiceSink([&](const QString& text) {
      asked << text;
      return arcChangedOnly;
    });
    form_->AcRecalculateFormulas->trigger();
    SettleAI();
    SetAIRecalcChoiceSink({});
    // The opened file's cells all count as answered: zero changed, and nothing is sent.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Ask all 2 AI cells again (2 requests to local Ollama deepseek-r1), or "
                                                "only the 0 whose inputs changed or failed?")});
    EXPECT_EQ(server_.Requests().size(), sent);

    // With deferral off, an edit of A1 through a command sends exactly one request, for C1, while
    // C2 keeps its answer.
    form_->WorkbookSource->Execute(std::make_unique<TsSetCellTextCommand>(0, 0, 0, "Spain"));
    SettleAI();
    EXPECT_EQ(server_.Requests().size(), sent + 1);
    EXPECT_EQ(Sheet().ReadAsText(1, 2), "answer");
    // A1 is set back so the next format starts from the same inputs. Each pass measures requests
    // from its own sent count.
    form_->WorkbookSource->Execute(std::make_unique<TsSetCellTextCommand>(0, 0, 0, "France"));
    SettleAI();
  }
}

}  // namespace
}  // namespace cellora::app::test
