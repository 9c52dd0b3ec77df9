/*
 * Tests how the AI settings are read: ParseAIConfiguration takes INI text and ReadAIConfiguration
 * a file, and both return a TAIConfiguration that starts from the defaults and takes values only
 * from keys in the sections they belong to. Values are unquoted and unescaped as an INI writer
 * stores them, and numbers or booleans that cannot be read leave the default in place. Two helpers
 * work next to the parser: one replaces the Perplexity key with an environment variable when that
 * variable is set, and one places the default file under XDG_CONFIG_HOME. Request limits are kept
 * within ranges, and a flag records whether the file gave any of them.
 */
#include "ai/ai_configuration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace cellora {
namespace {

TEST(AIConfiguration, MissingFileAndKeysGiveTheDefaults) {
  // A file that does not exist and an empty text must give the same defaults, so a missing file is
  // not treated as an error.
  for (const TAIConfiguration& c : {ReadAIConfiguration("/nonexistent/cellora.cfg"), ParseAIConfiguration("")}) {
    EXPECT_TRUE(c.DeferCalculation);
    EXPECT_EQ(c.PerplexitySettings.ApiModel, "sonar-pro");
    EXPECT_EQ(c.PerplexitySettings.ApiUrl, "https://api.perplexity.ai/chat/completions");
    EXPECT_EQ(c.PerplexitySettings.MaxInputLen, 10000);
    EXPECT_EQ(c.PerplexitySettings.ApiDelayMs, 1200);
    EXPECT_EQ(c.PerplexitySettings.MaxRetries, 5);
    EXPECT_EQ(c.PerplexitySettings.ApiKey, "");
    EXPECT_EQ(c.AskLocalSettings.ApiModel, "deepseek-r1");
    EXPECT_EQ(c.AskLocalSettings.ApiUrl, "http://localhost:11434/api/chat");
    EXPECT_EQ(c.AskLocalSettings.MaxRetries, 5);
  }
}

TEST(AIConfiguration, ReadsTheAppsSectionsAndKeys) {
  // Lines end in CRLF, and a [MainForm] section with an API_MODEL key comes before the sections
  // the settings are read from.
  const TAIConfiguration c = ParseAIConfiguration(
      "[MainForm]\r\nLeft=10\r\nAPI_MODEL=not this one\r\n"
      "[Settings]\r\nDeferFormulaCalculation=0\r\n"
      "[PerplexityAPI]\r\nAPI_KEY=old-plain-key\r\nAPI_URL=http://127.0.0.1:8080/chat/completions\r\n"
      "API_MODEL=sonar\r\nMAX_INPUT_LEN=300\r\nAPI_DELAY_MS=7\r\nMAX_RETRIES=2\r\n"
      "[AskLocalAPI]\r\nAPI_URL=http://127.0.0.1:9/api/chat\r\nAPI_MODEL=llama3\r\nMAX_INPUT_LEN=12\r\nMAX_RETRIES=1\r\n");
  EXPECT_FALSE(c.DeferCalculation);
  EXPECT_EQ(c.PerplexitySettings.ApiKey, "old-plain-key");
  EXPECT_EQ(c.PerplexitySettings.ApiUrl, "http://127.0.0.1:8080/chat/completions");
  EXPECT_EQ(c.PerplexitySettings.ApiModel, "sonar");
  EXPECT_EQ(c.PerplexitySettings.MaxInputLen, 300);
  EXPECT_EQ(c.PerplexitySettings.ApiDelayMs, 7);
  EXPECT_EQ(c.PerplexitySettings.MaxRetries, 2);
  EXPECT_EQ(c.AskLocalSettings.ApiUrl, "http://127.0.0.1:9/api/chat");
  EXPECT_EQ(c.AskLocalSettings.ApiModel, "llama3");
  EXPECT_EQ(c.AskLocalSettings.MaxInputLen, 12);
  EXPECT_EQ(c.AskLocalSettings.MaxRetries, 1);
}

TEST(AIConfiguration, ValuesAsTheIniWriterQuotesThem) {
  struct TCase {
    const char* Line;
    const char* Model;
  };
  const TCase cases[] = {
      {"API_MODEL=plain", "plain"},
      {"API_MODEL=\"  spaced  \"", "  spaced  "},
      {"API_MODEL=\"a;b\"", "a;b"},
      {"API_MODEL=a\\\\b\\\"c", "a\\b\"c"},
      {"API_MODEL=one, two", "one, two"},
      {"API_MODEL=\"one, two\"", "one, two"},
      {"API_MODEL = trimmed   ", "trimmed"},
      {"API_MODEL=caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    // Each line is placed under [AskLocalAPI], so only the local model name is checked.
    EXPECT_EQ(ParseAIConfiguration(std::string("[AskLocalAPI]\n") + c.Line + "\n").AskLocalSettings.ApiModel, c.Model);
  }
}

TEST(AIConfiguration, UnreadableNumbersAndBooleansKeepTheirDefaults) {
  // "yes" is not accepted as a boolean, "three" and an empty value are not numbers, and
  // 99999999999 does not fit an int; each keeps its default.
  const TAIConfiguration c = ParseAIConfiguration(
      "[Settings]\nDeferFormulaCalculation=yes\n[PerplexityAPI]\nMAX_RETRIES=three\nMAX_INPUT_LEN=\nAPI_DELAY_MS=99999999999\n");
  EXPECT_TRUE(c.DeferCalculation);
  EXPECT_EQ(c.PerplexitySettings.MaxRetries, 5);
  EXPECT_EQ(c.PerplexitySettings.MaxInputLen, 10000);
  EXPECT_EQ(c.PerplexitySettings.ApiDelayMs, 1200);
}

TEST(AIConfiguration, EnvironmentKeyWinsOverAPlainFileKey) {
  TPerplexitySettings settings;
  settings.ApiKey = "from-file";
  ::unsetenv(kPerplexityKeyVariable);
  // With the variable unset, the key from the file stays; once it is set, the environment value
  // replaces it. The variable is unset again so later tests start clean.
  ApplyApiKeyFromEnvironment(settings);
  EXPECT_EQ(settings.ApiKey, "from-file");
  ::setenv(kPerplexityKeyVariable, "from-env", 1);
  ApplyApiKeyFromEnvironment(settings);
  ::unsetenv(kPerplexityKeyVariable);
  EXPECT_EQ(settings.ApiKey, "from-env");
}

TEST(AIConfiguration, DefaultFileFollowsTheUsersConfigurationFolder) {
  // The caller's XDG_CONFIG_HOME is saved and restored, or unset if it was unset, so other tests
  // in the same process see the original environment.
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string keep = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/cfg-home", 1);
  // The default file sits in a product-named folder directly under XDG_CONFIG_HOME.
  EXPECT_EQ(DefaultConfigurationFileName(), "/tmp/cfg-home/Quorvant Cellora/Quorvant Cellora.cfg");
  if (saved) ::setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

TEST(AIConfiguration, RequestLimitsAndTheQuestionThresholdAreReadWithinTheirRanges) {
  struct TCase {
    const char* Section;
    TAIRequestSettings Expected;
    bool HasLimits;
  };
  // Expected values are, in order, the Perplexity, local and remote parallel limits and the
  // recalculation question threshold; the defaults are 4, 1, 2 and 20. Limits below 1 become 1, a
  // value too large becomes kMaxParallelRequests, and a threshold of 0 becomes 1.
  // HasParallelLimits is true once a parallel key appears in [AIRequests], even one that cannot be
  // read such as "x". The threshold alone does not set it, and the same key in another section is
  // ignored.
  const TCase cases[] = {
      {"", {4, 1, 2, 20}, false},
      {"[AIRequests]\nRECALC_QUESTION_THRESHOLD=5\n", {4, 1, 2, 5}, false},
      {"[AIRequests]\nPERPLEXITY_PARALLEL=8\nASK_LOCAL_PARALLEL=2\nASK_REMOTE_PARALLEL=3\n", {8, 2, 3, 20}, true},
      {"[AIRequests]\nASK_REMOTE_PARALLEL=x\n", {4, 1, 2, 20}, true},
      {"[AIRequests]\nPERPLEXITY_PARALLEL=0\nASK_LOCAL_PARALLEL=-3\nASK_REMOTE_PARALLEL=100000\n"
       "RECALC_QUESTION_THRESHOLD=0\n",
       {1, 1, kMaxParallelRequests, 1}, true},
      {"[PerplexityAPI]\nPERPLEXITY_PARALLEL=9\n", {4, 1, 2, 20}, false},  // another section
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Section);
    const TAIConfiguration config = ParseAIConfiguration(c.Section);
    EXPECT_EQ(config.RequestSettings.PerplexityParallel, c.Expected.PerplexityParallel);
    EXPECT_EQ(config.RequestSettings.AskLocalParallel, c.Expected.AskLocalParallel);
    EXPECT_EQ(config.RequestSettings.AskRemoteParallel, c.Expected.AskRemoteParallel);
    EXPECT_EQ(config.RequestSettings.RecalcQuestionThreshold, c.Expected.RecalcQuestionThreshold);
    EXPECT_EQ(config.HasParallelLimits, c.HasLimits);
  }
}

}  // namespace
}  // namespace cellora
