#include "ai/debug_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "ai/perplexity_client.h"
#include "fake_ai_server.h"

namespace cellora {
namespace {

namespace fs = std::filesystem;

class DebugLogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::temp_directory_path() / ("cellora_debug_log_" + std::to_string(::getpid()) + "_" + info->name());
    fs::create_directories(folder_);
    path_ = folder_ / "ai.log";
    SetDebugLogSink(nullptr);
  }
  void TearDown() override {
    unsetenv(kAIDebugLogVariable);
    fs::remove_all(folder_);
  }
  std::string ReadLog() const {
    std::ifstream file(path_, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  fs::path folder_;
  fs::path path_;
};

TEST_F(DebugLogFile, DiscardsLinesUnlessTheVariableNamesAFile) {
  unsetenv(kAIDebugLogVariable);
  DebugLog("dropped");
  setenv(kAIDebugLogVariable, "", 1);
  DebugLog("dropped too");
  EXPECT_FALSE(fs::exists(path_));
  setenv(kAIDebugLogVariable, path_.c_str(), 1);
  DebugLog("first");
  DebugLog("second\r\nwith a break");
  EXPECT_EQ(ReadLog(), "first\nsecond\r\nwith a break\n");
}

TEST_F(DebugLogFile, CustomSinkTakesOverAndCanBeRemoved) {
  setenv(kAIDebugLogVariable, path_.c_str(), 1);
  std::vector<std::string> lines;
  SetDebugLogSink([&lines](std::string_view line) { lines.emplace_back(line); });
  DebugLog("to the sink");
  SetDebugLogSink(nullptr);
  DebugLog("to the file");
  EXPECT_EQ(lines, std::vector<std::string>{"to the sink"});
  EXPECT_EQ(ReadLog(), "to the file\n");
}

TEST_F(DebugLogFile, APerplexityCallNeverWritesTheKey) {
  setenv(kAIDebugLogVariable, path_.c_str(), 1);
  testing::TFakeAIServer server;
  server.Enqueue(testing::PerplexityAuthPage());
  TPerplexitySettings settings;
  settings.ApiKey = "pplx-0123456789-secret";
  settings.ApiUrl = server.Url("/chat/completions");
  const TAIResponse response = CallPerplexityAI(settings, "Input: a", "Instruction: b");
  EXPECT_NE(response.Error, "");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].Header("Authorization"), "Bearer pplx-0123456789-secret");
  const std::string log = ReadLog();
  EXPECT_EQ(log.rfind("Perplexity API Request: {", 0), 0u) << log;
  EXPECT_EQ(log.find("pplx-0123456789-secret"), std::string::npos);
}

}  // namespace
}  // namespace cellora
