/*
 * Runs the client from MakeHttpClient against TFakeAIServer on loopback. Each test queues
 * TFakeReply values, posts a THttpRequest, then checks both the THttpResponse and what the server
 * recorded in Requests(). Covers header order, exact bodies, large and chunked transfers, error
 * statuses, unfollowed redirects, connection failures, read timeouts and refused schemes; failures
 * surface as EHttpError.
 */
#include "platform/http_client.h"

#include <gtest/gtest.h>

#include "../ai/fake_ai_server.h"
#include "base/exceptions.h"

namespace cellora {
namespace {

using testing::ClosedLoopbackPort;
using testing::TFakeAIServer;
using testing::TFakeReply;
using std::chrono::milliseconds;

// Builds a request with a JSON content type, a bearer header and 5000 ms connect and read
// timeouts; tests change fields afterwards.
THttpRequest Request(const std::string& url, std::string body = "{}") {
  THttpRequest request;
  request.Url = url;
  request.Headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer k"}};
  request.Body = std::move(body);
  request.ConnectTimeoutMs = 5000;
  request.ReadTimeoutMs = 5000;
  return request;
}

TFakeReply Reply(int status, std::string body, testing::TFakeHeaders headers = {}) {
  TFakeReply reply;
  reply.Status = status;
  reply.Body = std::move(body);
  reply.Headers = std::move(headers);
  return reply;
}

// The body mixes CRLF and non-ASCII bytes, so any rewriting on the way would change it. Response
// header lookup ignores case, so "x-trace" finds X-Trace. Content-Type must reach the server
// before Authorization.
TEST(HttpClient, PostsHeadersInOrderAndTheExactBody) {
  TFakeAIServer server;
  server.Enqueue(Reply(200, "ok", {{"X-Trace", "abc"}}));
  const std::string body = "{\r\n  \"a\": \"\xC3\xA9\"\r\n}";
  const THttpResponse response = MakeHttpClient()->Post(Request(server.Url("/chat/completions"), body));
  EXPECT_EQ(response.Status, 200);
  EXPECT_EQ(response.Body, "ok");
  EXPECT_EQ(response.Header("x-trace"), "abc");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "POST");
  EXPECT_EQ(requests[0].Target, "/chat/completions");
  EXPECT_EQ(requests[0].Body, body);
  std::vector<std::string> names;
  for (const auto& header : requests[0].Headers) names.push_back(header.first);
  const auto contentType = std::find(names.begin(), names.end(), "Content-Type");
  const auto authorization = std::find(names.begin(), names.end(), "Authorization");
  ASSERT_NE(contentType, names.end());
  ASSERT_NE(authorization, names.end());
  EXPECT_LT(contentType, authorization);
  EXPECT_FALSE(requests[0].HasHeader("Expect"));
}

// A 2 MiB body must arrive in full with no Expect header, so the client does not wait for a 100
// Continue reply.
TEST(HttpClient, LargeBodyGoesOutWholeWithoutWaitingForContinue) {
  TFakeAIServer server;
  server.Enqueue(Reply(200, "ok"));
  const std::string body(2 * 1024 * 1024, 'x');
  EXPECT_EQ(MakeHttpClient()->Post(Request(server.Url("/"), body)).Status, 200);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].Body.size(), body.size());
  EXPECT_FALSE(server.Requests()[0].HasHeader("Expect"));
}

TEST(HttpClient, HeaderWithEmptyValueAndTrailingBlankIsSentAsIs) {
  TFakeAIServer server;
  server.Enqueue(Reply(200, ""));
  THttpRequest request = Request(server.Url("/"));
  request.Headers = {{"Authorization", "Bearer "}, {"X-Empty", ""}};
  MakeHttpClient()->Post(request);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].Header("Authorization"), "Bearer ");
  EXPECT_TRUE(server.Requests()[0].HasHeader("X-Empty"));
  EXPECT_EQ(server.Requests()[0].Header("X-Empty"), "");
}

TEST(HttpClient, ErrorStatusesComeBackWithTheirBodies) {
  for (int status : {401, 429, 500}) {
    SCOPED_TRACE(status);
    TFakeAIServer server;
    server.Enqueue(Reply(status, "{\"error\":\"x\"}"));
    const THttpResponse response = MakeHttpClient()->Post(Request(server.Url("/")));
    EXPECT_EQ(response.Status, status);
    EXPECT_EQ(response.Body, "{\"error\":\"x\"}");
  }
}

// The 302 is returned as the result with its Location, and the second server seeing no request
// shows the redirect was not followed.
TEST(HttpClient, RedirectIsNotFollowed) {
  TFakeAIServer server;
  TFakeAIServer elsewhere;
  server.Enqueue(Reply(302, "", {{"Location", elsewhere.Url("/stolen")}}));
  const THttpResponse response = MakeHttpClient()->Post(Request(server.Url("/")));
  EXPECT_EQ(response.Status, 302);
  EXPECT_EQ(response.Header("Location"), elsewhere.Url("/stolen"));
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(elsewhere.Requests().empty());
}

TEST(HttpClient, ChunkedReplyIsAssembled) {
  TFakeAIServer server;
  TFakeReply reply;
  reply.Chunks = {"{\"a\":", "1}\n", "{\"b\":2}\n"};
  server.Enqueue(reply);
  EXPECT_EQ(MakeHttpClient()->Post(Request(server.Url("/"))).Body, "{\"a\":1}\n{\"b\":2}\n");
}

// Matching "onnect" accepts either "Connect" or "connect" in the message.
TEST(HttpClient, ClosedPortThrowsWithTheConnectionFailure) {
  THttpRequest request = Request("http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/api/chat");
  try {
    MakeHttpClient()->Post(request);
    FAIL() << "no exception";
  } catch (const EHttpError& e) {
    EXPECT_NE(std::string(e.what()).find("onnect"), std::string::npos) << e.what();
  }
}

TEST(HttpClient, ConnectionDroppedWithoutReplyThrows) {
  TFakeAIServer server;
  TFakeReply reply;
  reply.Hangup = true;
  server.Enqueue(reply);
  EXPECT_THROW(MakeHttpClient()->Post(Request(server.Url("/"))), EHttpError);
}

// The 3000 ms delay is far beyond the 200 ms read timeout, and the message must name that timeout
// exactly.
TEST(HttpClient, SilenceLongerThanTheReadTimeOutThrows) {
  TFakeAIServer server;
  TFakeReply reply = Reply(200, "late");
  reply.Delay = milliseconds(3000);
  server.Enqueue(reply);
  THttpRequest request = Request(server.Url("/"));
  request.ReadTimeoutMs = 200;
  try {
    MakeHttpClient()->Post(request);
    FAIL() << "no exception";
  } catch (const EHttpError& e) {
    EXPECT_STREQ(e.what(), "Read timed out after 200 milliseconds without data");
  }
}

// Eight 5-byte chunks sent 150 ms apart make 40 bytes over about 1.2 s, longer than the 900 ms
// timeout. No single gap reaches the timeout, so the read must succeed.
TEST(HttpClient, ReadTimeOutMeasuresSilenceNotTheWholeTransfer) {
  TFakeAIServer server;
  TFakeReply reply;
  for (int i = 0; i < 8; ++i) reply.Chunks.push_back("line\n");
  reply.ChunkDelay = milliseconds(150);  // 1.2 s in all, never silent for long
  server.Enqueue(reply);
  THttpRequest request = Request(server.Url("/"));
  request.ReadTimeoutMs = 900;
  EXPECT_EQ(MakeHttpClient()->Post(request).Body.size(), 40u);
}

// Schemes other than http and https must throw EHttpError.
TEST(HttpClient, OnlyHttpAndHttpsAreSpoken) {
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
    SCOPED_TRACE(url);
    EXPECT_THROW(MakeHttpClient()->Post(Request(url)), EHttpError);
  }
}

}  // namespace
}  // namespace cellora
