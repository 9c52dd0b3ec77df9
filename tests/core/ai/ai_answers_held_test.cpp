// Answers are workbook state: they are held by the workbook's AI answer store, survive the
// functions object that asked for them, and come back from a file as answers already paid for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ai/ai_functions.h"
#include "fake_ai_server.h"
#include "formats/workbook_io.h"
#include "formula/calc_context.h"
#include "formula/calculation.h"
#include "formula/formula_engine.h"
#include "model/workbook.h"
#include "model/worksheet.h"
#include "platform/clock.h"

namespace cellora {
namespace {

using testing::PerplexityAnswer;
using testing::PerplexityJsonError;
using testing::TFakeAIServer;

struct TFormatCase {
  const char* Extension;
  TsSpreadsheetFormat Format;
};
constexpr TFormatCase kFormats[] = {{"xlsx", sfOOXML}, {"ods", sfOpenDocument}};

class HeldAIAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFormulaEngine();
    std::string pattern = (std::filesystem::temp_directory_path() / "cellora-ai-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    perplexity.ApiUrl = server.Url("/chat/completions");
    perplexity.ApiKey = "pplx-secret-key";
    ai = MakeFunctions();
    queue.SetTransport(ai->Transport);
    queue.SetParallelLimit(aisPerplexity, 1);  // the scripted replies come in order
    sheet = book.AddWorksheet("Sheet1");
  }
  void TearDown() override {
    ai.reset();
    std::filesystem::remove_all(folder_);
  }

  std::unique_ptr<TAIFunctions> MakeFunctions() {
    auto functions = std::make_unique<TAIFunctions>(perplexity, local, defer);
    functions->Transport = TAITransport{TAITimeouts{5000, 5000}, nullptr};
    functions->SetClock(clock);
    functions->RegisterCustomFunctions();
    return functions;
  }
  // Calculates `target` through the queue until every answer it asked for has come.
  void Settle(TsWorkbook& target) {
    ai->SetRequestQueue(&queue);
    ai->CalculateUntilSettled([&target] { CalcFormulas(target); });
    ai->SetRequestQueue(nullptr);
  }
  // Two questions, answered by the fake server.
  void AskTwoCapitals() {
    server.Enqueue(PerplexityAnswer("Paris"));
    server.Enqueue(PerplexityAnswer("Rome"));
    sheet->WriteText(0, 0, "France");
    sheet->WriteText(1, 0, "Italy");
    sheet->WriteFormula(0, 2, "=PERPLEXITY1(A1,\"Capital?\")");
    sheet->WriteFormula(1, 2, "=PERPLEXITY1(A2,\"Capital?\")");
    Settle(book);
    ASSERT_EQ(sheet->ReadAsText(0, 2), "Paris");
    ASSERT_EQ(sheet->ReadAsText(1, 2), "Rome");
  }
  std::string Path(const TFormatCase& format, const std::string& stem = "book") const {
    return (folder_ / (stem + "." + format.Extension)).string();
  }
  // Opens `file` as the app and cellora-cli do: the calculation after reading keeps the values.
  static std::unique_ptr<TsWorkbook> Open(const std::string& file, const TFormatCase& format) {
    auto back = std::make_unique<TsWorkbook>();
    back->Options.Include(boReadFormulas);
    back->Options.Include(boAutoCalc);
    ReadFromFile(*back, file, format.Format);
    back->Options.Exclude(boAutoCalc);
    return back;
  }

  TFakeAIServer server;
  TRecordingClock clock;
  TPerplexitySettings perplexity;
  TAskLocalSettings local;
  bool defer = false;
  std::unique_ptr<TAIFunctions> ai;
  TAIRequestQueue queue{&clock};
  TsWorkbook book;
  TsWorksheet* sheet = nullptr;
  std::filesystem::path folder_;
};

TEST_F(HeldAIAnswers, TheWorkbookKeepsItsAnswersAcrossFunctionObjects) {
  AskTwoCapitals();
  EXPECT_EQ(CalcContextOf(book).AIAnswers.HeldCount(), 2u);
  // Another window or run over the same workbook: nothing is bought again.
  ai = MakeFunctions();
  Settle(book);
  EXPECT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(sheet->ReadAsText(0, 2), "Paris");
  EXPECT_EQ(ai->TakeFromCacheCount(), 2u);

  // Another workbook asking the same holds nothing yet: it asks for itself.
  server.Enqueue(PerplexityAnswer("Paris, again"));
  TsWorkbook other;
  TsWorksheet* otherSheet = other.AddWorksheet("Sheet1");
  otherSheet->WriteFormula(0, 2, "=PERPLEXITY1(\"France\",\"Capital?\")");
  Settle(other);
  EXPECT_EQ(otherSheet->ReadAsText(0, 2), "Paris, again");
  EXPECT_EQ(server.Requests().size(), 3u);
  EXPECT_EQ(CalcContextOf(other).AIAnswers.HeldCount(), 1u);
  EXPECT_EQ(CalcContextOf(book).AIAnswers.HeldCount(), 2u);
}

TEST_F(HeldAIAnswers, AnAnswerForAWorkbookThatWentAwayIsDropped) {
  server.Enqueue(PerplexityAnswer("Paris"));
  {
    TsWorkbook gone;
    gone.AddWorksheet("Sheet1")->WriteFormula(0, 2, "=PERPLEXITY1(\"France\",\"Capital?\")");
    ai->SetRequestQueue(&queue);
    CalcFormulas(gone);
    ai->SetRequestQueue(nullptr);
    EXPECT_EQ(ai->TakeQueuedCount(), 1u);
  }
  queue.WaitIdle();
  ai->SetRequestQueue(&queue);
  EXPECT_EQ(ai->CollectResults(), 1u);
  ai->SetRequestQueue(nullptr);
  EXPECT_EQ(CalcContextOf(book).AIAnswers.HeldCount(), 0u);
}

// Reopened, the unchanged cells are answered by the values the file kept; only an edited
// input buys a new answer.
TEST_F(HeldAIAnswers, AnswersReadFromAFileAreNotAskedAgain) {
  AskTwoCapitals();
  for (const TFormatCase& format : kFormats) {
    SCOPED_TRACE(format.Extension);
    WriteToFile(book, Path(format), format.Format, true);
    const size_t sent = server.Requests().size();

    // "Changed only": a calculation that takes held answers.
    std::unique_ptr<TsWorkbook> back = Open(Path(format), format);
    TsWorksheet* backSheet = back->GetFirstWorksheet();
    ASSERT_NE(backSheet, nullptr);
    ai->TakeQueuedCount();
    Settle(*back);
    EXPECT_EQ(server.Requests().size(), sent);
    EXPECT_EQ(ai->TakeQueuedCount(), 0u);
    EXPECT_EQ(backSheet->ReadAsText(0, 2), "Paris");
    EXPECT_EQ(backSheet->ReadAsText(1, 2), "Rome");

    server.Enqueue(PerplexityAnswer("Madrid"));
    backSheet->WriteText(0, 0, "Spain");
    Settle(*back);
    EXPECT_EQ(server.Requests().size(), sent + 1);
    EXPECT_EQ(backSheet->ReadAsText(0, 2), "Madrid");
    EXPECT_EQ(backSheet->ReadAsText(1, 2), "Rome");

    // Calculating with deferral off and no queue (each request waited for) sends nothing either.
    back = Open(Path(format), format);
    CalcFormulas(*back);
    EXPECT_EQ(server.Requests().size(), sent + 1);
    EXPECT_EQ(back->GetFirstWorksheet()->ReadAsText(0, 2), "Paris");
  }
}

// With deferral on, a reopened cell calculated again keeps the answer the file held for its
// request, even after the query cache was cleared (as a window does when its workbook changes).
TEST_F(HeldAIAnswers, DeferredCalculationsKeepAnswersReadFromAFile) {
  AskTwoCapitals();
  defer = true;
  for (const TFormatCase& format : kFormats) {
    SCOPED_TRACE(format.Extension);
    WriteToFile(book, Path(format), format.Format, true);
    std::unique_ptr<TsWorkbook> back = Open(Path(format), format);
    TsWorksheet& backSheet = *back->GetFirstWorksheet();
    ai->FormulaCache.Clear();
    for (bool queued : {false, true}) {
      SCOPED_TRACE(queued ? "queued" : "waited for");
      ai->SetRequestQueue(queued ? &queue : nullptr);
      backSheet.WriteText(0, 0, "France");  // the same input again
      CalcFormulas(*back);
      ai->SetRequestQueue(nullptr);
      EXPECT_EQ(backSheet.ReadAsText(0, 2), "Paris");
      EXPECT_EQ(backSheet.ReadAsText(1, 2), "Rome");
      backSheet.WriteText(0, 0, "Spain");  // no answer held for this one
      CalcFormulas(*back);
      EXPECT_EQ(backSheet.ReadAsText(0, 2), "Deferred");
      ai->FormulaCache.Clear();
    }
  }
  EXPECT_EQ(server.Requests().size(), 2u);
}

// The request a cell would send is known as soon as the file is open, with deferral on too:
// its stale mark is right before any calculation.
TEST_F(HeldAIAnswers, StaleMarksAreRightRightAfterOpening) {
  AskTwoCapitals();
  defer = true;
  sheet->WriteText(1, 0, "Spain");  // C2's answer is for Italy now
  CalcFormulas(book);
  ASSERT_TRUE(IsStaleAICell(*sheet, 1, 2));
  for (const TFormatCase& format : kFormats) {
    SCOPED_TRACE(format.Extension);
    WriteToFile(book, Path(format), format.Format, true);
    std::unique_ptr<TsWorkbook> back = Open(Path(format), format);
    const TsWorksheet& backSheet = *back->GetFirstWorksheet();
    EXPECT_FALSE(IsStaleAICell(backSheet, 0, 2));
    EXPECT_TRUE(IsStaleAICell(backSheet, 1, 2));
    const TsAICellState* state = FindAICell(backSheet, 1, 2);
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(state->Current.has_value());
    EXPECT_EQ(state->Current->Prompt, "Input: Spain; Instruction: Capital?");  // what it would send
    EXPECT_EQ(state->Answer->Request.Prompt, "Input: Italy; Instruction: Capital?");
    EXPECT_EQ(StaleAICells(*back).size(), 1u);
  }
  EXPECT_EQ(server.Requests().size(), 2u);
}

// The error a request got is the cell's value in the file, and what it shows after reopening.
TEST_F(HeldAIAnswers, AnErrorTextIsSavedAsTheCellsValue) {
  server.Enqueue(PerplexityJsonError(400, "bad model", "invalid"));
  sheet->WriteFormula(0, 2, "=PERPLEXITY1(\"France\",\"Capital?\")");
  Settle(book);
  const std::string error = sheet->ReadAsText(0, 2);
  ASSERT_TRUE(error.starts_with("#APIERR: API Error: HTTP 400: bad model")) << error;
  for (const TFormatCase& format : kFormats) {
    SCOPED_TRACE(format.Extension);
    WriteToFile(book, Path(format), format.Format, true);
    std::unique_ptr<TsWorkbook> back = Open(Path(format), format);
    EXPECT_EQ(back->GetFirstWorksheet()->ReadAsText(0, 2), error);
    // A deferred calculation keeps it: it tells why there is no answer.
    defer = true;
    CalcFormulas(*back);
    EXPECT_EQ(back->GetFirstWorksheet()->ReadAsText(0, 2), error);
    defer = false;
    // Read without calculating, the stored text is the value too.
    TsWorkbook plain;
    plain.Options.Include(boReadFormulas);
    ReadFromFile(plain, Path(format), format.Format);
    EXPECT_EQ(plain.GetFirstWorksheet()->ReadAsText(0, 2), error);
  }
  EXPECT_EQ(server.Requests().size(), 1u);
}

}  // namespace
}  // namespace cellora
