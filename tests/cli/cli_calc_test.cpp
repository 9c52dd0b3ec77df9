/*
 * Drives the eval and calc commands of cellora-cli against a fake AI server that records each
 * request and answers from a queue or a default reply. The CliAI fixture makes a temporary folder
 * with an INI file that points both AI services at that server, and clears PERPLEXITY_API_KEY
 * before and after each test. The tests check that AI formulas answer Deferred and send nothing
 * unless --no-defer is given, and that the key from the environment becomes the bearer header.
 * They also check how calc dumps or writes a book and how many requests run at once under --jobs
 * or the configured limits. Identical questions are sent once and counted as cache hits in the
 * closing summary line.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ai/ai_functions.h"
#include "cli_test_util.h"
#include "fake_ai_server.h"
#include "formats/workbook_io.h"
#include "formula/formula_engine.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace {

using cellora::testing::OllamaStream;
using cellora::testing::PerplexityAnswer;
using cellora::testing::RunCli;
using cellora::testing::RunResult;
using cellora::testing::TFakeAIServer;

class CliAI : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the writable buffer of pattern,
    // which afterwards holds the name of the folder it made.
    std::string pattern = (std::filesystem::temp_directory_path() / "cellora-cli-ai-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // Both service URLs lead to the fake server, so every request a CLI run makes shows up in
    // server.Requests(); Config() hands this file to each run.
    std::ofstream(Path("test.ini"), std::ios::binary)
        << "[PerplexityAPI]\nAPI_URL=" << server.Url("/chat/completions") << "\nMAX_RETRIES=1\n"
        << "[AskLocalAPI]\nAPI_URL=" << server.Url("/api/chat") << "\nMAX_RETRIES=1\n";
    ::unsetenv("PERPLEXITY_API_KEY");
  }
  // setenv changes this process's environment, which later tests and the CLI processes they start
  // would inherit, so the key is removed here as well as in SetUp.
  void TearDown() override {
    ::unsetenv("PERPLEXITY_API_KEY");
    std::filesystem::remove_all(folder_);
  }
  // Joins a name to the test's temporary folder; every file a test writes lives there and goes
  // with the folder in TearDown.
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  // The spaces on both sides let it be pasted between other arguments, and the single quotes keep
  // the path one argument.
  std::string Config() const { return " --config '" + Path("test.ini") + "' "; }

  // A book whose C1 asks about A1, written in the first format that keeps formulas both ways;
  // empty while no such format is available.
  std::string WriteAIBook() {
    cellora::InstallFormulaEngine();
    cellora::TPerplexitySettings perplexity;
    cellora::TAskLocalSettings local;
    // ASK_LOCAL1 is registered before the formula is written, with deferral on, so building the
    // book here contacts no service.
    bool defer = true;
    cellora::TAIFunctions ai(perplexity, local, defer);
    ai.RegisterCustomFunctions();
    cellora::TsWorkbook book;
    cellora::TsWorksheet* sheet = book.AddWorksheet("Sheet1");
    sheet->WriteText(0, 0, "France");
    sheet->WriteFormula(0, 2, "=ASK_LOCAL1(A1,\"Capital?\")");
    // Row 0, column 2 is C1, where the formula went; the book is written and read straight back to
    // learn whether this format kept the formula.
    cellora::WriteToFile(book, Path("book.xlsx"), true);
    cellora::TsWorkbook back;
    // Formulas are asked for on reading, since the check below looks for C1's formula rather than
    // its value.
    back.Options.Include(cellora::boReadFormulas);
    cellora::ReadFromFile(back, Path("book.xlsx"));
    cellora::TsWorksheet* read = back.GetFirstWorksheet();
    // The file must hold the formula for the tests to mean anything.
    if (read == nullptr || read->Formulas.FindFormula(0, 2) == nullptr) return {};
    return Path("book.xlsx");
  }

  // A member of the fixture, so its URL exists when SetUp writes the INI file and it outlives
  // every CLI run of the test.
  TFakeAIServer server;
  std::filesystem::path folder_;
};

TEST_F(CliAI, EvalDefersUnlessToldOtherwise) {
  const std::string formula = " '=ASK_LOCAL1(\"France\",\"Capital?\")'";
  // Without --no-defer the formula answers Deferred and the server gets no request.
  RunResult deferred = RunCli("eval" + Config() + formula);
  EXPECT_EQ(deferred.exitCode, 0);
  EXPECT_EQ(deferred.output, "Deferred\n");
  EXPECT_TRUE(server.Requests().empty());

  // The reply is queued before the run; the single request this eval makes takes it.
  server.Enqueue(OllamaStream({"{\"result\": \"Paris\"}"}));
  RunResult asked = RunCli("eval --no-defer" + Config() + formula);
  EXPECT_EQ(asked.output, "Paris\n");
  ASSERT_EQ(server.Requests().size(), 1u);
  // The body is JSON, so the line break between input and instructions appears as the escaped
  // characters backslash-r backslash-n; the doubled Input prefix is what the request holds.
  EXPECT_NE(server.Requests()[0].Body.find("Input: Input: France\\r\\nInstructions: Instruction: Capital?"),
            std::string::npos);
}

TEST_F(CliAI, EvalTakesThePerplexityKeyFromTheEnvironment) {
  ::setenv("PERPLEXITY_API_KEY", "env-secret", 1);
  server.Enqueue(PerplexityAnswer("42"));
  // --set A1=6 gives the formula its input before eval computes it; the answer 42 comes from the
  // queued reply, not from arithmetic.
  RunResult r = RunCli("eval --no-defer" + Config() + "--set A1=6 '=PERPLEXITY1(A1,\"times 7\")'");
  EXPECT_EQ(r.output, "42\n");
  ASSERT_EQ(server.Requests().size(), 1u);
  // The key set in the environment, with none in the INI file, reaches the service as a Bearer
  // token.
  EXPECT_EQ(server.Requests()[0].Header("Authorization"), "Bearer env-secret");
}

TEST_F(CliAI, CalcOptionsAreChecked) {
  // Exit 2 marks usage errors: no file, two files, and -o or --config without a value; a file that
  // does not exist is a failure of the run, exit 1.
  EXPECT_EQ(RunCli("calc").exitCode, 2);
  EXPECT_EQ(RunCli("calc a.csv b.csv").exitCode, 2);
  EXPECT_EQ(RunCli("calc a.csv -o").exitCode, 2);
  EXPECT_EQ(RunCli("calc a.csv --config").exitCode, 2);
  RunResult missing = RunCli("calc" + Config() + Path("missing.csv"));
  EXPECT_EQ(missing.exitCode, 1);
}

TEST_F(CliAI, CalcWritesOutOrDumps) {
  std::ofstream(Path("data.csv"), std::ios::binary) << "1,2\n";
  // One tab-separated line per non-empty cell: sheet (named after the CSV's stem), cell, type,
  // value, display text and formula text, empty here.
  RunResult dumped = RunCli("calc" + Config() + Path("data.csv") + " --csv-delimiter ,");
  EXPECT_EQ(dumped.exitCode, 0) << dumped.output;
  EXPECT_EQ(dumped.output, "data\tA1\tnumber\t1\t1\t\ndata\tB1\tnumber\t2\t2\t\n");
  // With -o the book is written instead of dumped; only the first three bytes are compared, which
  // leaves the line ending open.
  RunResult written = RunCli("calc" + Config() + Path("data.csv") + " --csv-delimiter , -o " + Path("out.csv"));
  EXPECT_EQ(written.exitCode, 0) << written.output;
  std::ifstream in(Path("out.csv"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().substr(0, 3), "1,2");
}

TEST_F(CliAI, CalcFillsAICellsOnlyWithoutDeferral) {
  // WriteAIBook returns an empty path when the written format lost the formula, and then the test
  // stops here.
  const std::string book = WriteAIBook();
  ASSERT_FALSE(book.empty()) << "the XLSX file lost its formula";
  RunResult deferred = RunCli("calc" + Config() + "'" + book + "'");
  EXPECT_EQ(deferred.exitCode, 0) << deferred.output;
  // A deferred AI cell reads as the text Deferred while the dump still shows its formula.
  EXPECT_NE(deferred.output.find("Sheet1\tC1\ttext\tDeferred\tDeferred\t=ASK_LOCAL1("), std::string::npos)
      << deferred.output;
  EXPECT_TRUE(server.Requests().empty());

  server.Enqueue(OllamaStream({"{\"result\": \"Paris\"}"}));
  // The answered copy gets the book's own extension, so it is written in the same format.
  const std::string out = Path(std::string("answered") + std::filesystem::path(book).extension().string());
  RunResult asked = RunCli("calc --no-defer" + Config() + "'" + book + "' -o '" + out + "'");
  EXPECT_EQ(asked.exitCode, 0) << asked.output;
  ASSERT_EQ(server.Requests().size(), 1u);

  // Opening the answered file, deferred, keeps the answer and sends nothing.
  RunResult kept = RunCli("calc" + Config() + "'" + out + "'");
  EXPECT_NE(kept.output.find("Sheet1\tC1\ttext\tParis\tParis\t=ASK_LOCAL1("), std::string::npos) << kept.output;
  EXPECT_EQ(server.Requests().size(), 1u);
}

// The book of another spreadsheet program, answered from the services on request only.
TEST_F(CliAI, CalcAnswersABookWrittenByAnotherProgram) {
  // The book is made by openpyxl in a python3 child process; when that fails, the test is skipped
  // rather than failed.
  const std::string book = Path("book.xlsx");
  const std::string script =
      "import openpyxl, sys\n"
      "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Sheet1'\n"
      "ws['A1'] = 'France'; ws['B1'] = 'a b'\n"
      "ws['C1'] = '=ASK_LOCAL1(A1,\"Capital?\")'\n"
      "ws['C2'] = '=PERPLEXITY1(A1:B1,\"Language?\")'\n"
      "wb.save(sys.argv[1])\n";
  std::ofstream(Path("make_book.py")) << script;
  const std::string make = "/usr/bin/python3 '" + Path("make_book.py") + "' '" + book + "'";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "python3-openpyxl is not installed";

  RunResult deferred = RunCli("calc" + Config() + "'" + book + "'");
  EXPECT_EQ(deferred.exitCode, 0) << deferred.output;
  EXPECT_NE(deferred.output.find("Sheet1\tC1\ttext\tDeferred\t"), std::string::npos) << deferred.output;
  EXPECT_NE(deferred.output.find("Sheet1\tC2\ttext\tDeferred\t"), std::string::npos) << deferred.output;
  EXPECT_TRUE(server.Requests().empty());

  ::setenv("PERPLEXITY_API_KEY", "env-secret", 1);
  // Replies are taken in queue order, the ASK_LOCAL1 reply first and then the PERPLEXITY1 one, so
  // this expects C1 to be asked before C2.
  server.Enqueue(OllamaStream({"{\"result\": \"Paris\"}"}));
  server.Enqueue(PerplexityAnswer("French"));
  RunResult asked = RunCli("calc --no-defer" + Config() + "'" + book + "'");
  EXPECT_EQ(asked.exitCode, 0) << asked.output;
  EXPECT_NE(asked.output.find("Sheet1\tC1\ttext\tParis\tParis\t=ASK_LOCAL1("), std::string::npos) << asked.output;
  EXPECT_NE(asked.output.find("Sheet1\tC2\ttext\tFrench\tFrench\t=PERPLEXITY1("), std::string::npos)
      << asked.output;
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The range A1:B1 reaches the service as a bracketed list with the text that holds a space in
  // quotes, which appear JSON-escaped in the body.
  EXPECT_NE(requests[1].Body.find("Input: Input: [France,\\\"a b\\\"]\\r\\n"), std::string::npos) << requests[1].Body;
  EXPECT_EQ(requests[1].Header("Authorization"), "Bearer env-secret");
}

}  // namespace

namespace {

using cellora::testing::TFakeReply;

// A book of `count` AI cells, each asking about its own row, written as XLSX.
std::string WriteManyAICells(const std::string& path, int count, bool sameQuestion = false) {
  // Registers the AI functions with deferral on, as WriteAIBook does. Rows are zero-based but
  // references one-based: row 0 gets its text in A1 and =PERPLEXITY1(A1,"Answer?") in C1. With
  // sameQuestion every row holds same, so every cell asks the identical question.
  cellora::InstallFormulaEngine();
  cellora::TPerplexitySettings perplexity;
  cellora::TAskLocalSettings local;
  bool defer = true;
  cellora::TAIFunctions ai(perplexity, local, defer);
  ai.RegisterCustomFunctions();
  cellora::TsWorkbook book;
  cellora::TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  for (int row = 0; row < count; ++row) {
    sheet->WriteText(static_cast<uint32_t>(row), 0, sameQuestion ? "same" : "item " + std::to_string(row));
    sheet->WriteFormula(static_cast<uint32_t>(row), 2, "=PERPLEXITY1(A" + std::to_string(row + 1) + ",\"Answer?\")");
  }
  cellora::WriteToFile(book, path, true);
  return path;
}

TEST_F(CliAI, CalcJobsSendsInParallelAndEndsWithASummary) {
  ::setenv("PERPLEXITY_API_KEY", "env-secret", 1);
  const std::string book = WriteManyAICells(Path("many.xlsx"), 12);
  TFakeReply reply = PerplexityAnswer("yes");
  // Each reply waits 100 ms, long enough for requests to overlap so MostAtOnce shows the real
  // ceiling; the default reply answers all twelve without queuing each.
  reply.Delay = std::chrono::milliseconds(100);
  server.SetDefaultReply(reply);
  RunResult asked = RunCli("calc --no-defer --jobs 4" + Config() + "'" + book + "'");
  EXPECT_EQ(asked.exitCode, 0) << asked.output;
  EXPECT_EQ(server.Requests().size(), 12u);
  // --jobs 4 caps the requests in flight: of 12 cells, the server sees at most 4 at once.
  EXPECT_EQ(server.MostAtOnce(), 4u);
  EXPECT_NE(asked.output.find("Sheet1\tC12\ttext\tyes\tyes\t=PERPLEXITY1("), std::string::npos) << asked.output;
  // The summary's counts, 12 answered, 0 failed and 0 from cache, add up to the 12 AI cells.
  EXPECT_NE(asked.output.find("AI: 12 answered, 0 failed, 0 from cache\n"), std::string::npos) << asked.output;
  // Not a terminal: no progress line.
  EXPECT_EQ(asked.output.find("running"), std::string::npos) << asked.output;
}

// Without --jobs, the limits per service of the configuration apply.
TEST_F(CliAI, CalcTakesTheParallelLimitsOfTheConfiguration) {
  ::setenv("PERPLEXITY_API_KEY", "env-secret", 1);
  // The section is appended to the fixture's INI file; with PERPLEXITY_PARALLEL=3 and no --jobs,
  // nine PERPLEXITY1 cells go out at most three at a time.
  std::ofstream(Path("test.ini"), std::ios::app) << "[AIRequests]\nPERPLEXITY_PARALLEL=3\nASK_LOCAL_PARALLEL=1\n";
  const std::string book = WriteManyAICells(Path("many.xlsx"), 9);
  TFakeReply reply = PerplexityAnswer("yes");
  reply.Delay = std::chrono::milliseconds(100);
  server.SetDefaultReply(reply);
  RunResult asked = RunCli("calc --no-defer" + Config() + "'" + book + "'");
  EXPECT_EQ(asked.exitCode, 0) << asked.output;
  EXPECT_EQ(server.Requests().size(), 9u);
  EXPECT_EQ(server.MostAtOnce(), 3u);
  EXPECT_NE(asked.output.find("AI: 9 answered, 0 failed, 0 from cache\n"), std::string::npos) << asked.output;
}

TEST_F(CliAI, CalcSendsIdenticalQuestionsOnce) {
  ::setenv("PERPLEXITY_API_KEY", "env-secret", 1);
  const std::string book = WriteManyAICells(Path("same.xlsx"), 5, true);
  // Only the first queued reply should be used; the second is an HTTP 400 error that would turn up
  // as a failure if a second request went out.
  server.Enqueue(PerplexityAnswer("yes"));
  server.Enqueue(cellora::testing::PerplexityJsonError(400, "only one request expected", "e"));
  RunResult asked = RunCli("calc --no-defer --jobs 3" + Config() + "'" + book + "'");
  EXPECT_EQ(asked.exitCode, 0) << asked.output;
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_NE(asked.output.find("Sheet1\tC5\ttext\tyes\tyes\t"), std::string::npos) << asked.output;
  // Five cells, one request: the first answer fills the other four, reported as 4 from cache.
  EXPECT_NE(asked.output.find("AI: 1 answered, 0 failed, 4 from cache\n"), std::string::npos) << asked.output;
}

TEST_F(CliAI, CalcJobsIsChecked) {
  // a.csv does not exist, yet each case exits 2 rather than the 1 of a missing file, so --jobs is
  // checked before any file is read: no value, zero, not a number, negative.
  for (const char* bad : {"--jobs", "--jobs 0", "--jobs x", "--jobs -2"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(RunCli(std::string("calc a.csv ") + bad).exitCode, 2);
  }
}

}  // namespace
