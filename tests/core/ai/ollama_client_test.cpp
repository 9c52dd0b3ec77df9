#include "ai/ollama_client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ai/debug_log.h"
#include "fake_ai_server.h"

namespace cellora {
namespace {

using testing::ClosedLoopbackPort;
using testing::OllamaError;
using testing::OllamaStream;
using testing::TFakeAIServer;
using testing::TFakeReply;

constexpr const char* kExpectedLocalBody = R"({
  "model": "deepseek-r1",
  "response_format": {
    "type": "json_object"
  },
  "messages": [
    {
      "role": "system",
      "content": "You are an assistant that provides precise, short and direct answers. Verbosity is forbidden. Do NOT include explanations, reasoning, chain-of-thought, commentary or any extra text. Output just concise final result. If you cannot provide a valid result, respond with \"N/A\".\r\nFor the given input and instructions, your task is to output final concise result ONLY, formatted as valid JSON, in format: {\"result\": \"<final result>\"}. \r\nNote that value of <final result> should be formatted as single string value, not an array value. \r\nInput: Input: a & <b>\r\nInstructions: Instruction: what?"
    },
    {
      "role": "user",
      "content": "Execute"
    }
  ]
})";

class TCapturingHttp : public THttpClient {
 public:
  THttpResponse Post(const THttpRequest& request) override {
    Requests.push_back(request);
    return {200, {}, R"({"message":{"content":"{\"result\":\"ok\"}"}})"};
  }
  std::vector<THttpRequest> Requests;
};

// Runs every case against both clients, which differ only in their error texts.
class OllamaClient : public ::testing::Test {
 protected:
  TAIResponse AskLocal(std::string_view input = "Input: x", std::string_view instruction = "Instruction: y") {
    TAskLocalSettings settings;
    settings.ApiUrl = server.Url("/api/chat");
    return CallAskLocalAI(settings, input, instruction, transport);
  }
  TAIResponse AskRemote(std::string_view input = "Input: x", std::string_view instruction = "Instruction: y") {
    TAskRemoteSettings settings;
    settings.ApiUrl = server.Url("/api/chat");
    return CallAskRemoteAI(settings, input, instruction, transport);
  }
  std::string SentSystemContent() const {
    const auto requests = server.Requests();
    if (requests.empty()) return "<no request>";
    return nlohmann::json::parse(requests.back().Body)["messages"][0]["content"].get<std::string>();
  }

  TFakeAIServer server;
  TAITransport transport{TAITimeouts{5000, 5000}, nullptr};
};

TEST_F(OllamaClient, LocalSendsTheExactRequest) {
  server.Enqueue(OllamaStream({"{\"result\": \"yes\"}", ""}));
  const TAIResponse response = AskLocal("Input: a & <b>", "Instruction: what?");
  EXPECT_EQ(response.Error, "");
  EXPECT_EQ(response.Content, "yes");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "POST");
  EXPECT_EQ(requests[0].Target, "/api/chat");
  EXPECT_EQ(requests[0].Body, kExpectedLocalBody);
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
  EXPECT_FALSE(requests[0].HasHeader("Authorization"));
}

TEST_F(OllamaClient, RemoteSendsItsFixedModel) {
  server.Enqueue(OllamaStream({"{\"result\": \"yes\"}", ""}, "mistral:7b"));
  EXPECT_EQ(AskRemote().Content, "yes");
  ASSERT_EQ(server.Requests().size(), 1u);
  const auto body = nlohmann::ordered_json::parse(server.Requests()[0].Body);
  EXPECT_EQ(body["model"], "mistral:7b");
  EXPECT_EQ(body["response_format"], nlohmann::ordered_json({{"type", "json_object"}}));
  EXPECT_FALSE(body.contains("stream"));
}

struct TStreamCase {
  const char* Name;
  std::vector<std::string> Pieces;
  std::string Content;      // when both errors are empty
  std::string LocalError;   // prefix
  std::string RemoteError;  // prefix
};

TEST_F(OllamaClient, StreamedAnswers) {
  const TStreamCase cases[] = {
      {"object split over lines", {"{\"res", "ult\": \"Pa", "ris\"}", ""}, "Paris", "", ""},
      {"reasoning block first",
       {"<think>\nIs it <b> & <i>? {\"result\": 1}\n", "</think>\n\n", "{\"result\": 42}", ""}, "42", "", ""},
      {"words around the object", {"Sure: {\"result\": \"x\"} hope that helps"}, "x", "", ""},
      {"result kept exactly", {"{\"result\": \"  Paris \\\"Ville\\\"  \"}"}, "  Paris \"Ville\"  ", "", ""},
      {"empty result", {"{\"result\": \"\"}", ""}, "", "", ""},
      {"number result", {"{\"result\": 42.5}"}, "42.5", "", ""},
      {"boolean result", {"{\"result\": true}"}, "true", "", ""},
      {"non-ASCII result", {"{\"result\": \"Z\xC3\xBCrich \xE2\x80\xA8 ok\"}"}, "Z\xC3\xBCrich \xE2\x80\xA8 ok", "", ""},
      {"no braces", {"I do not know"}, "", "Error parsing final JSON: ", "Invalid JSON: "},
      {"nothing at all", {""}, "", "Error parsing final JSON: ", "Invalid JSON: "},
      {"missing result",
       {"{\"answer\": \"x\"}"},
       "",
       "Parsed JSON does not contain \"result\": {\"answer\": \"x\"}",
       "Missing \"result\" field: {\"answer\": \"x\"}"},
      {"array is not an object", {"</think>[1, 2]"}, "", "Parsed JSON does not contain \"result\": [1, 2]",
       "Missing \"result\" field: [1, 2]"},
      {"array result",
       {"{\"result\": [\"a\", \"b\"]}"},
       "",
       "Error parsing final JSON: the value of \"result\" is not text | Raw JSON: {\"result\": [\"a\", \"b\"]}",
       "Invalid JSON: the value of \"result\" is not text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    server.Enqueue(OllamaStream(c.Pieces));
    const TAIResponse local = AskLocal();
    server.Enqueue(OllamaStream(c.Pieces, "mistral:7b"));
    const TAIResponse remote = AskRemote();
    if (c.LocalError.empty()) {
      EXPECT_EQ(local.Error, "");
      EXPECT_EQ(remote.Error, "");
      EXPECT_EQ(local.Content, c.Content);
      EXPECT_EQ(remote.Content, c.Content);
    } else {
      EXPECT_EQ(local.Error.rfind(c.LocalError, 0), 0u) << local.Error;
      EXPECT_EQ(remote.Error.rfind(c.RemoteError, 0), 0u) << remote.Error;
      EXPECT_EQ(local.Content, "");
    }
  }
}

TEST_F(OllamaClient, LocalParseErrorCarriesTheRawJson) {
  server.Enqueue(OllamaStream({"{\"result\": \"unterminated}"}));
  const std::string error = AskLocal().Error;
  EXPECT_EQ(error.rfind("Error parsing final JSON: [json.exception.parse_error", 0), 0u) << error;
  const std::string tail = " | Raw JSON: {\"result\": \"unterminated}";
  ASSERT_GE(error.size(), tail.size());
  EXPECT_EQ(error.substr(error.size() - tail.size()), tail);
}

TEST_F(OllamaClient, LinesThatAreNotJsonAreSkipped) {
  TFakeReply reply = OllamaStream({"{\"result\":", " \"ok\"}", ""});
  reply.Chunks.insert(reply.Chunks.begin(), "HTTP proxy: welcome to the lab network\n");
  reply.Chunks.insert(reply.Chunks.begin() + 2, "\r\n   \n{not json either}\n[\"an array\"]\n{\"message\":\"flat\"}\n");
  server.Enqueue(reply);
  const TAIResponse response = AskLocal();
  EXPECT_EQ(response.Error, "");
  EXPECT_EQ(response.Content, "ok");
}

TEST_F(OllamaClient, LineSplitAcrossNetworkChunksStillParses) {
  const std::string line =
      R"({"model":"m","message":{"role":"assistant","content":"{\"result\": \"\u003cb\u003e\"}"},"done":true})";
  TFakeReply reply;
  reply.Chunks = {line.substr(0, 20), line.substr(20, 30), line.substr(50) + "\n"};
  server.Enqueue(reply);
  EXPECT_EQ(AskLocal().Content, "<b>");
}

TEST_F(OllamaClient, ErrorStatusesCarryStatusAndMessage) {
  struct TCase {
    const char* Name;
    TFakeReply Reply;
    std::string Error;
  };
  const TCase cases[] = {
      {"model missing", OllamaError(404, "model \"deepseek-r1\" not found, try pulling it first"),
       "API Error: HTTP 404: model \"deepseek-r1\" not found, try pulling it first"},
      {"busy", OllamaError(429, "server busy, please try again.  maximum pending requests exceeded"),
       "API Error: HTTP 429 (rate limit): server busy, please try again. maximum pending requests exceeded"},
      {"crash", OllamaError(500, "llama runner process has terminated: signal: killed"),
       "API Error: HTTP 500: llama runner process has terminated: signal: killed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    server.Enqueue(c.Reply);
    EXPECT_EQ(AskLocal().Error, c.Error);
    server.Enqueue(c.Reply);
    EXPECT_EQ(AskRemote().Error, c.Error);
  }
}

TEST_F(OllamaClient, DeadServerIsANetworkError) {
  const std::string url = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/api/chat";
  TAskLocalSettings local;
  local.ApiUrl = url;
  TAskRemoteSettings remote;
  remote.ApiUrl = url;
  for (const TAIResponse& response :
       {CallAskLocalAI(local, "i", "j", transport), CallAskRemoteAI(remote, "i", "j", transport)}) {
    EXPECT_EQ(response.Error.rfind("Network Error: ", 0), 0u) << response.Error;
    EXPECT_NE(response.Error.find("onnect"), std::string::npos) << response.Error;
  }
}

TEST_F(OllamaClient, SlowServerTimesOutAsANetworkError) {
  TFakeReply slow = OllamaStream({"{\"result\": \"late\"}"});
  slow.Delay = std::chrono::milliseconds(5000);
  server.Enqueue(slow);
  transport.Timeouts = TAITimeouts{1000, 200};
  EXPECT_EQ(AskRemote().Error, "Network Error: Read timed out after 200 milliseconds without data");
}

TEST_F(OllamaClient, StreamStallingHalfwayTimesOut) {
  TFakeReply stalling = OllamaStream({"{\"result\":", " \"late\"}", ""});
  stalling.ChunkDelay = std::chrono::milliseconds(3000);
  server.Enqueue(stalling);
  transport.Timeouts = TAITimeouts{1000, 300};
  EXPECT_EQ(AskLocal().Error, "Network Error: Read timed out after 300 milliseconds without data");
}

TEST_F(OllamaClient, RemoteCutsInputAndInstructionTo10000Bytes) {
  const std::string longInput(15000, 'q');
  const std::string straddling = std::string(9999, 'w') + "\xC3\xA9";
  server.Enqueue(OllamaStream({"{\"result\": \"r\"}"}));
  AskRemote(longInput, straddling);
  EXPECT_EQ(SentSystemContent().substr(SentSystemContent().find("\r\nInput: ") + 9),
            std::string(10000, 'q') + "\r\nInstructions: " + std::string(9999, 'w'));
  server.Enqueue(OllamaStream({"{\"result\": \"r\"}"}));
  AskLocal(longInput, straddling);
  EXPECT_EQ(SentSystemContent().substr(SentSystemContent().find("\r\nInput: ") + 9),
            longInput + "\r\nInstructions: " + straddling);
}

TEST(OllamaRemote, WithoutAHostNothingIsSent) {
  TCapturingHttp http;
  TAskRemoteSettings settings;
  settings.ApiUrl.clear();
  EXPECT_EQ(CallAskRemoteAI(settings, "i", "j", {std::nullopt, &http}).Error,
            "No remote AI host is configured (set CELLORA_REMOTE_AI_HOST)");
  EXPECT_TRUE(http.Requests.empty());
}

TEST(OllamaTimeouts, LocalGenerousRemoteShort) {
  TCapturingHttp http;
  CallAskLocalAI(TAskLocalSettings(), "i", "j", {std::nullopt, &http});
  TAskRemoteSettings remote;
  remote.ApiUrl = AskRemoteUrl("ollama.example.org");
  CallAskRemoteAI(remote, "i", "j", {std::nullopt, &http});
  ASSERT_EQ(http.Requests.size(), 2u);
  EXPECT_EQ(http.Requests[0].Url, "http://localhost:11434/api/chat");
  EXPECT_EQ(http.Requests[0].ConnectTimeoutMs, 10000);
  EXPECT_EQ(http.Requests[0].ReadTimeoutMs, 120000);
  EXPECT_EQ(http.Requests[1].Url, "http://ollama.example.org:11434/api/chat");
  EXPECT_EQ(http.Requests[1].ConnectTimeoutMs, 10000);
  EXPECT_EQ(http.Requests[1].ReadTimeoutMs, 30000);
}

TEST(OllamaDebugLog, EachStepIsLoggedWithTheClientsPrefix) {
  std::vector<std::string> lines;
  SetDebugLogSink([&lines](std::string_view line) { lines.emplace_back(line); });
  TCapturingHttp http;
  CallAskLocalAI(TAskLocalSettings(), "i", "j", {std::nullopt, &http});
  TAskRemoteSettings remote;
  remote.ApiUrl = AskRemoteUrl("h");
  CallAskRemoteAI(remote, "i", "j", {std::nullopt, &http});
  SetDebugLogSink(nullptr);
  const std::string reply = R"({"message":{"content":"{\"result\":\"ok\"}"}})";
  const std::vector<std::string> expected = {
      "CallAskLocalAI Request: " + http.Requests.at(0).Body,
      "CallAskLocalAI Raw Response: " + reply,
      "CallAskLocalAI Composite Text: {\"result\":\"ok\"}",
      "CallAskLocalAI Final JSON String: {\"result\":\"ok\"}",
      "CallAskLocalAI Parsed Result: ok",
      "CallAskRemoteAI Request: " + http.Requests.at(1).Body,
      "CallAskRemoteAI Raw Response: " + reply,
      "CallAskRemoteAI Accumulated Content: {\"result\":\"ok\"}",
      "CallAskRemoteAI Final JSON String: {\"result\":\"ok\"}",
      "CallAskRemoteAI Parsed Result: ok",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace cellora
