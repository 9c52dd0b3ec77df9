/*
 * Drives CallPerplexityAI and checks the exact JSON body and header order it posts, how the answer
 * text is cleaned, how the input and instruction are cut to MaxInputLen bytes, and how each
 * failure becomes an Error string. The fixture owns a TFakeAIServer and a TAITransport with 5000
 * ms timeouts. Settings() points the client at that server, Ask() sends one request, and
 * SentUserContent() reads back the last user message. Each fixture test enqueues its reply before
 * asking. The tests outside the fixture give the transport a THttpClient that captures or throws,
 * so no server is needed.
 */
#include "ai/perplexity_client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ai/debug_log.h"
#include "fake_ai_server.h"

namespace cellora {
namespace {

using testing::ClosedLoopbackPort;
using testing::PerplexityAnswer;
using testing::PerplexityAuthPage;
using testing::PerplexityJsonError;
using testing::TFakeAIServer;
using testing::TFakeReply;

// The body as the service must receive it, byte for byte; "\r\n" are JSON escapes here.
constexpr const char* kExpectedBody = R"({
  "model": "sonar-pro",
  "messages": [
    {
      "role": "system",
      "content": "You are an assistant that provides precise, short, and direct answers. Verbosity is strictly forbidden!\r\nFor the given input and instructions, your task is to output ONLY the final concise result, as a plain text string.\r\nThe output value should be a brief, direct answer without any explanations, reasoning, commentary or additional text.\r\nDo not embed final result into quotes! Provide results as plain text string.\r\nIf you cannot provide a valid result, respond with \"N/A\".\r\nDO NOT include explanations, reasoning, chain-of-thought, commentary, quotations, citations or any extra text. Output ONLY the concise final result.\r\nThese rules are STRICT! Verbose reponse will be considered invalid and will be discarded!"
    },
    {
      "role": "user",
      "content": "Input: Input: Paris <b> & \"co\"\r\nInstructions: Instruction: country?"
    }
  ]
})";

// Records what the client asks for without any network.
class TCapturingHttp : public THttpClient {
 public:
  // Stores each request and answers with a fixed 200 reply whose single choice carries "ok", so
  // the client's success path runs for any URL it accepts.
  THttpResponse Post(const THttpRequest& request) override {
    Requests.push_back(request);
    return {200, {}, R"({"choices":[{"message":{"content":"ok"}}]})"};
  }
  // Every request the client posted, in order. The key-safety test expects this to be empty when a
  // URL is refused.
  std::vector<THttpRequest> Requests;
};

class PerplexityClient : public ::testing::Test {
 protected:
  // A test key and a URL on the fake server; tests copy the result and change only what they need.
  TPerplexitySettings Settings() const {
    TPerplexitySettings settings;
    settings.ApiKey = "pplx-test-key";
    settings.ApiUrl = server.Url("/chat/completions");
    return settings;
  }
  TAIResponse Ask(const TPerplexitySettings& settings, std::string_view input = "Input: x",
                  std::string_view instruction = "Instruction: y") {
    return CallPerplexityAI(settings, input, instruction, transport);
  }
  // The user message as received by the server.
  std::string SentUserContent() const {
    // Parses the last recorded body and returns messages[1].content, the user message after the
    // system prompt. With no request it returns a marker that never equals an expected string.
    const auto requests = server.Requests();
    if (requests.empty()) return "<no request>";
    return nlohmann::json::parse(requests.back().Body)["messages"][1]["content"].get<std::string>();
  }

  TFakeAIServer server;
  // Sets 5000 ms connect and read timeouts and gives no THttpClient, so requests reach the fake
  // server at the settings URL. SlowServerTimesOut lowers these timeouts before asking.
  TAITransport transport{TAITimeouts{5000, 5000}, nullptr};
};

TEST_F(PerplexityClient, SendsTheExactRequest) {
  server.Enqueue(PerplexityAnswer("France"));
  // The input holds <, & and a quote, and they come out only JSON-escaped. The user content is
  // "Input: " + input + "\r\nInstructions: " + instruction, which is why "Input: Input:" appears
  // in the expected body.
  const TAIResponse response = Ask(Settings(), "Input: Paris <b> & \"co\"", "Instruction: country?");
  EXPECT_EQ(response.Error, "");
  EXPECT_EQ(response.Content, "France");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "POST");
  EXPECT_EQ(requests[0].Target, "/chat/completions");
  EXPECT_EQ(requests[0].Body, kExpectedBody);
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].Header("Authorization"), "Bearer pplx-test-key");
  // Records the position of each header name so the check below sees Content-Type sent before
  // Authorization.
  size_t contentType = 0, authorization = 0;
  for (size_t i = 0; i < requests[0].Headers.size(); ++i) {
    if (requests[0].Headers[i].first == "Content-Type") contentType = i;
    if (requests[0].Headers[i].first == "Authorization") authorization = i;
  }
  EXPECT_LT(contentType, authorization);
}

TEST_F(PerplexityClient, EmptyKeyStillSendsTheBearerHeader) {
  server.Enqueue(PerplexityAnswer("x"));
  TPerplexitySettings settings = Settings();
  // An empty key is not an error; the header is still built as "Bearer " followed by nothing.
  settings.ApiKey.clear();
  Ask(settings);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].Header("Authorization"), "Bearer ");
}

TEST_F(PerplexityClient, AnswerIsTrimmedFreedOfReasoningAndQuotes) {
  struct TCase {
    const char* Answer;
    const char* Content;
  };
  // Surrounding whitespace is trimmed and one enclosing pair of quotes is removed, keeping inner
  // spaces as in " a ". A <think>…</think> block is dropped, but a closing tag before an opening
  // one stays as text. A lone quote stays because it is not a pair. Empty or all-whitespace
  // answers give empty content without error. Nothing is entity-decoded, and multibyte bytes pass
  // unchanged.
  const TCase cases[] = {
      {"  \"42\"  ", "42"},
      {"<think>\nweigh <a> & <b>\n</think>\n  Paris \n", "Paris"},
      {"<think>x</think>\"quoted\"", "quoted"},
      {"</think>a<think>", "</think>a<think>"},
      {"\"", "\""},
      {"\"\"", ""},
      {"\" a \"", " a "},
      {"", ""},
      {" \t\r\n", ""},
      {"a < b & c > d", "a < b & c > d"},
      {"Z\xC3\xBCrich", "Z\xC3\xBCrich"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Answer);
    server.Enqueue(PerplexityAnswer(c.Answer));
    const TAIResponse response = Ask(Settings());
    EXPECT_EQ(response.Error, "");
    EXPECT_EQ(response.Content, c.Content);
  }
}

TEST_F(PerplexityClient, InputAndInstructionAreCutToMaxInputLenBytes) {
  struct TCase {
    const char* Name;
    std::string Text;
    int32_t Limit;
    std::string Sent;
  };
  const std::string twoByte = "\xC3\xA9";  // é
  const std::string euro = "\xE2\x82\xAC";
  std::string twoByteText;
  // 6000 two-byte characters make 12000 bytes, so a 10000 limit falls on a character boundary and
  // exactly 10000 bytes go out.
  for (int i = 0; i < 6000; ++i) twoByteText += twoByte;
  // Limits count bytes, and a cut never splits a UTF-8 sequence. With limit 5, "abcd" plus a
  // two-byte character (6 bytes) loses the whole character and sends 4 bytes. Nine letters plus
  // the three-byte euro make 12 bytes, so limits 10 and 11 both send the nine letters and 12 sends
  // everything. Zero and negative limits send nothing.
  const TCase cases[] = {
      {"12000 ASCII", std::string(12000, 'a'), 10000, std::string(10000, 'a')},
      {"6000 two-byte", twoByteText, 10000, twoByteText.substr(0, 10000)},
      {"two-byte straddles", "abcd" + twoByte, 5, "abcd"},
      {"three-byte straddles", "abcdefghi" + euro, 10, "abcdefghi"},
      {"three-byte straddles late", "abcdefghi" + euro, 11, "abcdefghi"},
      {"fits exactly", "abcdefghi" + euro, 12, "abcdefghi" + euro},
      {"zero limit", "abc", 0, ""},
      {"negative limit", "abc", -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    server.Enqueue(PerplexityAnswer("x"));
    TPerplexitySettings settings = Settings();
    settings.MaxInputLen = c.Limit;
    // The same text goes in as both input and instruction, showing that each is cut on its own.
    EXPECT_EQ(Ask(settings, c.Text, c.Text).Error, "");
    EXPECT_EQ(SentUserContent(), "Input: " + c.Sent + "\r\nInstructions: " + c.Sent);
  }
}

TEST_F(PerplexityClient, InvalidUtf8InTheInputStillMakesValidJson) {
  server.Enqueue(PerplexityAnswer("x"));
  // The byte 0xFF cannot appear in valid UTF-8. The client replaces it with a three-byte sequence
  // instead of failing or posting invalid JSON.
  EXPECT_EQ(Ask(Settings(), "a\xFF" "b").Error, "");
  EXPECT_EQ(SentUserContent(), "Input: a\xEF\xBF\xBD" "b\r\nInstructions: Instruction: y");
}

TEST_F(PerplexityClient, ErrorReplies) {
  struct TCase {
    const char* Name;
    TFakeReply Reply;
    std::string Error;
  };
  TFakeReply notJson;
  notJson.Body = "<html>maintenance</html>";
  TFakeReply noChoices;
  noChoices.Body = R"({"id":"x","choices":[]})";
  TFakeReply nullContent;
  nullContent.Body = R"({"choices":[{"message":{"role":"assistant","content":null}}]})";
  TFakeReply numberContent;
  numberContent.Body = R"({"choices":[{"message":{"content":42}}]})";
  TFakeReply gatewayPlain;
  gatewayPlain.Status = 502;
  gatewayPlain.Body = "upstream  connect\r\n error";
  // Non-2xx replies give "API Error: HTTP <status>: " plus a message. The message is either the
  // error text from a JSON body or plain text with whitespace runs folded to single spaces. Status
  // 429 adds "(rate limit)". A 200 reply with no choices gives "Response content not found"
  // without the prefix. Null content is rejected, while a number is accepted without error.
  const TCase cases[] = {
      {"wrong key", PerplexityAuthPage(), "API Error: HTTP 401: 401 Authorization Required"},
      {"rate limited",
       PerplexityJsonError(429, "Rate limit exceeded: 50 requests per minute", "rate_limit_exceeded"),
       "API Error: HTTP 429 (rate limit): Rate limit exceeded: 50 requests per minute"},
      {"server error", PerplexityJsonError(500, "Internal server error", "internal_error"),
       "API Error: HTTP 500: Internal server error"},
      {"bad gateway text", gatewayPlain, "API Error: HTTP 502: upstream connect error"},
      {"no choices", noChoices, "Response content not found"},
      {"null content", nullContent, "API Error: the answer content is not text"},
      {"number content", numberContent, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    server.Enqueue(c.Reply);
    EXPECT_EQ(Ask(Settings()).Error, c.Error);
  }
  // An HTML body fails JSON parsing, and the nlohmann parse exception's message follows the
  // prefix, so only its start is checked.
  server.Enqueue(notJson);
  const std::string error = Ask(Settings()).Error;
  EXPECT_EQ(error.rfind("API Error: [json.exception.parse_error", 0), 0u) << error;
}

TEST_F(PerplexityClient, RateLimitErrorCarriesTheWordsTheCallerLooksFor) {
  TFakeReply reply = PerplexityJsonError(429, "Too many requests", "too_many");
  server.Enqueue(reply);
  std::string error = Ask(Settings()).Error;
  // Lowercased so the check does not depend on the letter case the client writes.
  std::transform(error.begin(), error.end(), error.begin(), [](unsigned char c) { return std::tolower(c); });
  EXPECT_NE(error.find("rate limit"), std::string::npos) << error;
  EXPECT_NE(error.find("too many requests"), std::string::npos) << error;
}

TEST_F(PerplexityClient, RedirectIsNotFollowedWithTheKey) {
  TFakeAIServer elsewhere;
  TFakeReply redirect;
  redirect.Status = 307;
  // Location points at a second fake server. The client must report the redirect and never send
  // the request, with its key, there.
  redirect.Headers = {{"Location", elsewhere.Url("/collect")}};
  server.Enqueue(redirect);
  EXPECT_EQ(Ask(Settings()).Error, "API Error: HTTP 307: redirect to \"" + elsewhere.Url("/collect") + "\" not followed");
  EXPECT_TRUE(elsewhere.Requests().empty());
}

TEST_F(PerplexityClient, DeadServerGivesTheConnectionFailure) {
  TPerplexitySettings settings = Settings();
  // Uses a loopback port the test helper treats as closed. Only the prefix and "onnect" are
  // checked, so both "Connect" and "connect" wording match.
  settings.ApiUrl = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/chat/completions";
  const std::string error = Ask(settings).Error;
  EXPECT_EQ(error.rfind("API Error: ", 0), 0u) << error;
  EXPECT_NE(error.find("onnect"), std::string::npos) << error;
}

TEST_F(PerplexityClient, SlowServerTimesOut) {
  TFakeReply slow = PerplexityAnswer("late");
  // The reply waits 5000 ms while the read timeout set below is 200 ms, so the read gives up first
  // and the error names 200.
  slow.Delay = std::chrono::milliseconds(5000);
  server.Enqueue(slow);
  transport.Timeouts = TAITimeouts{1000, 200};
  EXPECT_EQ(Ask(Settings()).Error, "API Error: Read timed out after 200 milliseconds without data");
}

TEST(PerplexityKeySafety, KeyTravelsOnlyOverHttpsOrToThisComputer) {
  struct TCase {
    const char* Url;
    bool Sent;
  };
  const TCase cases[] = {
      {"https://api.perplexity.ai/chat/completions", true},
      {"HTTPS://api.example.org/v1", true},
      {"http://127.0.0.1:8080/chat/completions", true},
      {"http://localhost:11434/x", true},
      {"http://[::1]:8080/x", true},
      {"http://api.perplexity.ai/chat/completions", false},
      {"http://127.0.0.1.example.org/x", false},
      {"http://localhost@example.org/x", false},
      {"api.perplexity.ai/chat/completions", false},
      {"ftp://127.0.0.1/x", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Url);
    TCapturingHttp http;
    TPerplexitySettings settings;
    settings.ApiUrl = c.Url;
    // {std::nullopt, &http} gives the transport no timeouts of its own and routes the post to the
    // capturing client.
    const TAIResponse response = CallPerplexityAI(settings, "i", "j", {std::nullopt, &http});
    EXPECT_EQ(http.Requests.size(), c.Sent ? 1u : 0u);
    if (c.Sent) {
      EXPECT_EQ(response.Error, "");
    } else {
      EXPECT_EQ(response.Error,
                "API Error: The API key is sent only over HTTPS, or over HTTP to this computer; refused URL \"" +
                    std::string(c.Url) + "\"");
    }
  }
}

TEST(PerplexityTimeouts, GenerousButFinite) {
  TCapturingHttp http;
  TPerplexitySettings settings;
  // With default settings and no transport timeouts, the request takes the default URL and the
  // client's own 10 s connect and 120 s read limits.
  CallPerplexityAI(settings, "i", "j", {std::nullopt, &http});
  ASSERT_EQ(http.Requests.size(), 1u);
  EXPECT_EQ(http.Requests[0].Url, "https://api.perplexity.ai/chat/completions");
  EXPECT_EQ(http.Requests[0].ConnectTimeoutMs, 10000);
  EXPECT_EQ(http.Requests[0].ReadTimeoutMs, 120000);
}

TEST(PerplexityClientFailures, NoExceptionLeavesTheClient) {
  class TThrowingHttp : public THttpClient {
   public:
    // Throws an int, which is not a std::exception, so only a catch-all in the client can turn it
    // into an error.
    THttpResponse Post(const THttpRequest&) override { throw 17; }
  } http;
  TPerplexitySettings settings;
  // Default settings use an https URL, so the post is reached and the throw surfaces as this plain
  // error.
  EXPECT_EQ(CallPerplexityAI(settings, "i", "j", {std::nullopt, &http}).Error, "API Error: unknown failure");
}

TEST(PerplexityDebugLog, LogsTheBodyButNeverTheKey) {
  std::vector<std::string> lines;
  // Collects every debug line. The sink is reset to nullptr afterwards so later tests do not write
  // into this local vector.
  SetDebugLogSink([&lines](std::string_view line) { lines.emplace_back(line); });
  TCapturingHttp http;
  TPerplexitySettings settings;
  settings.ApiKey = "pplx-very-secret";
  CallPerplexityAI(settings, "Input: q", "Instruction: r", {std::nullopt, &http});
  SetDebugLogSink(nullptr);
  // Exactly one line is logged: the prefixed body. The key travels only in the Authorization
  // header, and the second check shows it never reaches the log.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Perplexity API Request: " + http.Requests.at(0).Body);
  EXPECT_EQ(lines[0].find("pplx-very-secret"), std::string::npos);
}

}  // namespace
}  // namespace cellora
