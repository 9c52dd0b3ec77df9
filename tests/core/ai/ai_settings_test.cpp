#include "ai/ai_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "ai/ollama_client.h"

namespace cellora {
namespace {

// Restores the variable so that other tests see the process as it was.
class TRemoteHostVariable {
 public:
  TRemoteHostVariable() {
    if (const char* value = std::getenv(kRemoteAIHostVariable)) saved_ = value, hadValue_ = true;
  }
  ~TRemoteHostVariable() {
    if (hadValue_)
      setenv(kRemoteAIHostVariable, saved_.c_str(), 1);
    else
      unsetenv(kRemoteAIHostVariable);
  }
  void Set(const char* value) { setenv(kRemoteAIHostVariable, value, 1); }

 private:
  std::string saved_;
  bool hadValue_ = false;
};

TEST(AISettings, DefaultsOfTheConfiguration) {
  const TPerplexitySettings perplexity;
  EXPECT_EQ(perplexity.ApiKey, "");
  EXPECT_EQ(perplexity.ApiUrl, "https://api.perplexity.ai/chat/completions");
  EXPECT_EQ(perplexity.ApiModel, "sonar-pro");
  EXPECT_EQ(perplexity.MaxInputLen, 10000);
  EXPECT_EQ(perplexity.ApiDelayMs, 1200);
  EXPECT_EQ(perplexity.MaxRetries, 5);
  const TAskLocalSettings local;
  EXPECT_EQ(local.ApiUrl, "http://localhost:11434/api/chat");
  EXPECT_EQ(local.ApiModel, "deepseek-r1");
  EXPECT_EQ(local.MaxInputLen, 10000);
  EXPECT_EQ(local.MaxRetries, 5);
}

TEST(RemoteHost, EnvironmentChoosesTheServer) {
  TRemoteHostVariable variable;
  struct TCase {
    const char* Host;
    const char* Url;
  };
  const TCase cases[] = {
      {"ollama.example.org", "http://ollama.example.org:11434/api/chat"},
      {"192.0.2.7", "http://192.0.2.7:11434/api/chat"},
      {"2001:db8::7", "http://[2001:db8::7]:11434/api/chat"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Host);
    variable.Set(c.Host);
    EXPECT_EQ(RemoteAIHost(), c.Host);
    const TAskRemoteSettings settings = DefaultAskRemoteSettings();
    EXPECT_EQ(settings.ApiUrl, c.Url);
    EXPECT_EQ(settings.ApiModel, "mistral:7b");
    EXPECT_EQ(settings.MaxInputLen, 10000);
  }
}

TEST(RemoteHost, EmptyHostIsReportedNotContacted) {
  TRemoteHostVariable variable;
  variable.Set("");
  const TAIResponse response = CallAskRemoteAI("Input: x", "Instruction: y");
  EXPECT_EQ(response.Content, "");
  EXPECT_EQ(response.Error, "No remote AI host is configured (set CELLORA_REMOTE_AI_HOST)");
}

}  // namespace
}  // namespace cellora
