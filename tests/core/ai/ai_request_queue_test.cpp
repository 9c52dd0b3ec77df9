/*
 * Tests for the AI request queue, driven against a fake HTTP server and a recording clock, so
 * waits between attempts can be checked without real delays in most cases. The fixture builds
 * requests whose Send closure calls the Perplexity or local client with a snapshot of the fixture
 * settings. It then runs them with WaitIdle followed by TakeResults. The tests cover per-service
 * parallel limits, dropping duplicate keys until results are taken, retry waits chosen by failure
 * kind, cancellation of running, queued and waiting requests, and progress counters.
 */
#include "ai/ai_request_queue.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ai/ollama_client.h"
#include "ai/perplexity_client.h"
#include "fake_ai_server.h"
#include "platform/clock.h"

namespace cellora {
namespace {

using std::chrono::milliseconds;
using testing::ClosedLoopbackPort;
using testing::PerplexityAnswer;
using testing::PerplexityJsonError;
using testing::TFakeAIServer;
using testing::TFakeReply;

// Returns a copy of the reply that the fake server holds back for the given delay, so requests
// overlap long enough for concurrency to be measured.
TFakeReply Slow(TFakeReply reply, milliseconds delay) {
  reply.Delay = delay;
  return reply;
}

// Appends a header to a copy of the reply; used to attach Retry-After to error replies.
TFakeReply WithHeader(TFakeReply reply, std::string name, std::string value) {
  reply.Headers.emplace_back(std::move(name), std::move(value));
  return reply;
}

class AIRequestQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.ApiUrl = server.Url("/chat/completions");
    settings.ApiKey = "pplx-secret-key";
    local.ApiUrl = server.Url("/api/chat");
    queue.SetTransport(TAITransport{TAITimeouts{5000, 30000}, nullptr, nullptr});
  }

  TAIRequest Perplexity(const std::string& question, int attempts = 1) {
    TAIRequest request;
    request.Service = aisPerplexity;
    request.Key = "P:" + question;
    request.AttemptLimit = attempts;
    // The settings are captured by value when the request is built, so any change to settings must
    // come before Perplexity() is called for it to take effect.
    request.Send = [settings = settings, question](const TAITransport& transport) {
      return CallPerplexityAI(settings, question, "Instruction: x", transport);
    };
    return request;
  }
  // Builds an aisAskLocal request keyed "L:" plus the question, so it never collides with a
  // Perplexity key. It keeps the default attempt limit.
  TAIRequest Local(const std::string& question) {
    TAIRequest request;
    request.Service = aisAskLocal;
    request.Key = "L:" + question;
    request.Send = [local = local, question](const TAITransport& transport) {
      return CallAskLocalAI(local, question, "Instruction: x", transport);
    };
    return request;
  }
  // Blocks until the queue has nothing running or queued, then drains every finished result.
  std::vector<TAIResult> RunAll() {
    queue.WaitIdle();
    return queue.TakeResults();
  }
  // Yields nothing unless exactly one result came back, so tests can ASSERT on a single outcome.
  std::optional<TAIResult> Only() {
    auto results = RunAll();
    if (results.size() != 1) return std::nullopt;
    return results[0];
  }

  TFakeAIServer server;
  TRecordingClock clock;
  TPerplexitySettings settings;
  TAskLocalSettings local;
  TAIRequestQueue queue{&clock};
};

TEST_F(AIRequestQueue, ParallelRequestsStayWithinTheServiceLimit) {
  struct TCase {
    int Limit;
    size_t Requests;
  };
  // For {4, 2} the request count is below twice the limit, so only the upper bound is checked. {1,
  // 4} and {3, 9} must actually reach their limit.
  for (const TCase c : {TCase{1, 4}, TCase{3, 9}, TCase{4, 2}}) {
    SCOPED_TRACE(c.Limit);
    // A fresh server per case resets Requests() and MostAtOnce(), while the fixture queue is
    // reused with a new limit each time.
    TFakeAIServer fresh;
    settings.ApiUrl = fresh.Url("/chat/completions");
    fresh.SetDefaultReply(Slow(PerplexityAnswer("ok"), milliseconds(150)));
    queue.SetParallelLimit(aisPerplexity, c.Limit);
    for (size_t i = 0; i < c.Requests; ++i) EXPECT_TRUE(queue.Enqueue(Perplexity("q" + std::to_string(i))));
    const auto results = RunAll();
    ASSERT_EQ(results.size(), c.Requests);
    for (const TAIResult& r : results) EXPECT_EQ(r.Response.Content, "ok") << r.Response.Error;
    EXPECT_EQ(fresh.Requests().size(), c.Requests);
    EXPECT_LE(fresh.MostAtOnce(), static_cast<size_t>(c.Limit));
    // Slow replies and enough requests: the limit is reached, not only respected.
    if (c.Requests >= 2 * static_cast<size_t>(c.Limit)) {
      EXPECT_EQ(fresh.MostAtOnce(), static_cast<size_t>(c.Limit));
    }
  }
}

TEST_F(AIRequestQueue, EachServiceHasItsOwnLimit) {
  EXPECT_EQ(queue.ParallelLimit(aisPerplexity), 4);
  EXPECT_EQ(queue.ParallelLimit(aisAskLocal), 1);
  EXPECT_EQ(queue.ParallelLimit(aisAskRemote), 2);
  // A limit of zero is expected to be raised to one rather than stall the service.
  queue.SetParallelLimit(aisAskLocal, 0);
  EXPECT_EQ(queue.ParallelLimit(aisAskLocal), 1);
  // The local limit of one does not hold the Perplexity requests back.
  queue.SetParallelLimit(aisPerplexity, 2);
  server.SetDefaultReply(Slow(PerplexityAnswer("ok"), milliseconds(200)));
  for (int i = 0; i < 2; ++i) queue.Enqueue(Perplexity("p" + std::to_string(i)));
  for (int i = 0; i < 2; ++i) queue.Enqueue(Local("l" + std::to_string(i)));
  RunAll();
  EXPECT_EQ(server.Requests().size(), 4u);
  // Two Perplexity requests run together alongside one local request, so the server sees three at
  // once: 2 from Perplexity plus the local limit of 1.
  EXPECT_EQ(server.MostAtOnce(), 3u);
}

TEST_F(AIRequestQueue, IdenticalRequestsAreSentOnce) {
  server.SetDefaultReply(Slow(PerplexityAnswer("Paris"), milliseconds(100)));
  EXPECT_TRUE(queue.Enqueue(Perplexity("France")));
  // The second Enqueue with the same key is refused and returns false.
  EXPECT_FALSE(queue.Enqueue(Perplexity("France")));
  EXPECT_TRUE(queue.IsPending("P:France"));
  EXPECT_TRUE(queue.Enqueue(Perplexity("Spain")));
  EXPECT_FALSE(queue.Enqueue(Perplexity("Spain")));
  queue.WaitIdle();
  // Answered but not taken by its owner yet: still pending, not sent again.
  EXPECT_TRUE(queue.IsPending("P:France"));
  // A result that is waiting in the queue still counts as pending, so enqueuing the same key is
  // refused.
  EXPECT_FALSE(queue.Enqueue(Perplexity("France")));
  const auto results = queue.TakeResults();
  EXPECT_EQ(results.size(), 2u);
  EXPECT_EQ(server.Requests().size(), 2u);
  // TakeResults clears the pending key, which lets the next Enqueue of "France" reach the server,
  // as the third request shows.
  EXPECT_FALSE(queue.IsPending("P:France"));
  // Once answered, the same request may be sent again when its owner asks.
  EXPECT_TRUE(queue.Enqueue(Perplexity("France")));
  RunAll();
  EXPECT_EQ(server.Requests().size(), 3u);
}

TEST_F(AIRequestQueue, RetriesDependOnTheFailure) {
  struct TCase {
    const char* Name;
    std::vector<TFakeReply> Replies;
    size_t Requests;
    std::vector<milliseconds> Waits;
    bool Answered;
  };
  // 5xx waits double from 1 s per attempt. 429 waits at least 5 s, and a longer Retry-After
  // replaces that floor. Client errors such as 400 and 401 end the request after one try.
  const TCase cases[] = {
      {"5xx backs off 1 s, 2 s, 4 s",
       {PerplexityJsonError(500, "boom", "e"), PerplexityJsonError(503, "busy", "e"),
        PerplexityJsonError(502, "gateway", "e"), PerplexityAnswer("ok")},
       4,
       {milliseconds(1000), milliseconds(2000), milliseconds(4000)},
       true},
      {"5xx gives up at the attempt limit",
       {PerplexityJsonError(500, "a", "e"), PerplexityJsonError(500, "b", "e"), PerplexityJsonError(500, "c", "e"),
        PerplexityJsonError(500, "d", "e"), PerplexityJsonError(500, "e", "e")},
       5,
       {milliseconds(1000), milliseconds(2000), milliseconds(4000), milliseconds(8000)},
       false},
      {"400 is not retried", {PerplexityJsonError(400, "bad model", "invalid")}, 1, {}, false},
      {"401 is not retried", {testing::PerplexityAuthPage()}, 1, {}, false},
      {"429 waits five seconds", {PerplexityJsonError(429, "slow", "rate"), PerplexityAnswer("ok")}, 2,
       {milliseconds(5000)}, true},
      {"429 waits as long as Retry-After asks",
       {WithHeader(PerplexityJsonError(429, "slow", "rate"), "Retry-After", "12"), PerplexityAnswer("ok")},
       2,
       {milliseconds(12000)},
       true},
      {"a shorter Retry-After does not shorten the wait",
       {WithHeader(PerplexityJsonError(429, "slow", "rate"), "Retry-After", "1"), PerplexityAnswer("ok")},
       2,
       {milliseconds(5000)},
       true},
      {"503 with Retry-After waits for it",
       {WithHeader(PerplexityJsonError(503, "maintenance", "e"), "Retry-After", "30"), PerplexityAnswer("ok")},
       2,
       {milliseconds(30000)},
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeAIServer fresh;
    settings.ApiUrl = fresh.Url("/chat/completions");
    for (const TFakeReply& reply : c.Replies) fresh.Enqueue(reply);
    // Each case gets its own clock and queue, so Sleeps() holds only that case's waits in order.
    TRecordingClock counting;
    TAIRequestQueue own(&counting);
    own.Enqueue(Perplexity("q", 5));
    own.WaitIdle();
    const auto results = own.TakeResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].Response.Error.empty(), c.Answered) << results[0].Response.Error;
    EXPECT_EQ(results[0].Attempts, static_cast<int>(c.Requests));
    EXPECT_EQ(fresh.Requests().size(), c.Requests);
    EXPECT_EQ(counting.Sleeps(), c.Waits);
  }
}

TEST_F(AIRequestQueue, NetworkFailuresBackOff) {
  // Nothing listens on this port, so every attempt is a transfer failure, backed off like a 5xx:
  // three attempts give waits of 1 s and 2 s.
  settings.ApiUrl = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/chat/completions";
  queue.Enqueue(Perplexity("q", 3));
  const auto result = Only();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->Response.TransferFailed);
  EXPECT_FALSE(result->Response.Cancelled);
  EXPECT_EQ(result->Attempts, 3);
  EXPECT_EQ(clock.Sleeps(), (std::vector<milliseconds>{milliseconds(1000), milliseconds(2000)}));
}

TEST_F(AIRequestQueue, RetryWaitReadsTheOutcome) {
  auto response = [](long status, std::string error, bool transferFailed = false) {
    TAIResponse r;
    r.Status = status;
    r.Error = std::move(error);
    r.TransferFailed = transferFailed;
    return r;
  };
  EXPECT_EQ(RetryWait(response(200, ""), 1), std::nullopt);
  // A 200 without usable content is retried at once, with a zero wait.
  EXPECT_EQ(RetryWait(response(200, "Response content not found"), 1), milliseconds(0));
  EXPECT_EQ(RetryWait(response(404, "API Error: HTTP 404"), 1), std::nullopt);
  EXPECT_EQ(RetryWait(response(302, "redirect"), 1), std::nullopt);
  EXPECT_EQ(RetryWait(response(0, "The API key is sent only over HTTPS"), 1), std::nullopt);
  // Status 500 at attempt 3 would wait 4000 ms, but the expected 5000 ms shows that error text
  // mentioning a rate limit is treated like a 429.
  EXPECT_EQ(RetryWait(response(500, "model says: rate limit"), 3), milliseconds(5000));
  EXPECT_EQ(RetryWait(response(0, "Network Error: refused", true), 1), milliseconds(1000));
  EXPECT_EQ(RetryWait(response(500, "x"), 4), milliseconds(8000));
  // Doubling from 1000 ms at attempt 30 would overflow any sensible wait; 60000 ms is expected as
  // the ceiling.
  EXPECT_EQ(RetryWait(response(500, "x"), 30), milliseconds(60000));
  // A cancelled transfer also reports TransferFailed, yet the Cancelled flag must stop any retry.
  TAIResponse cancelled = response(0, "cancelled", true);
  cancelled.Cancelled = true;
  EXPECT_EQ(RetryWait(cancelled, 1), std::nullopt);
}

// The slow reply would take a minute; the test ends only because the transfer is aborted.
TEST_F(AIRequestQueue, StopAbortsRunningTransfersAndDropsQueuedOnes) {
  queue.SetParallelLimit(aisPerplexity, 2);
  server.SetDefaultReply(Slow(PerplexityAnswer("late"), milliseconds(60000)));
  for (int i = 0; i < 5; ++i) queue.Enqueue(Perplexity("q" + std::to_string(i), 5));
  while (server.Requests().size() < 2) std::this_thread::sleep_for(milliseconds(5));
  EXPECT_EQ(queue.Progress().Running, 2u);
  // With a limit of 2, the other three of the five requests are still waiting their turn.
  EXPECT_EQ(queue.Progress().Queued, 3u);
  queue.CancelAll();
  const auto results = RunAll();
  ASSERT_EQ(results.size(), 5u);
  for (const TAIResult& r : results) {
    EXPECT_TRUE(r.Response.Cancelled);
    EXPECT_TRUE(r.Response.Content.empty());
  }
  // Queued requests are dropped without ever being sent, yet each still yields a cancelled result.
  EXPECT_EQ(server.Requests().size(), 2u);
  EXPECT_TRUE(clock.Sleeps().empty());  // a cancelled transfer is not retried
  const TAIQueueProgress progress = queue.Progress();
  EXPECT_EQ(progress.Cancelled, 5u);
  EXPECT_EQ(progress.Running + progress.Queued, 0u);
}

TEST_F(AIRequestQueue, StopEndsAWaitBetweenAttempts) {
  // A real clock is used, so the 3600 s Retry-After would truly block; the test ends only if
  // CancelAll interrupts the wait.
  TSystemClock real;
  TAIRequestQueue own(&real);
  server.Enqueue(PerplexityJsonError(503, "busy", "e"));
  server.Enqueue(WithHeader(PerplexityJsonError(429, "slow", "rate"), "Retry-After", "3600"));
  own.Enqueue(Perplexity("q", 5));
  while (server.Finished() < 2) std::this_thread::sleep_for(milliseconds(5));
  own.CancelAll();
  own.WaitIdle();
  const auto results = own.TakeResults();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].Response.Cancelled);
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(AIRequestQueue, ProgressCountsARun) {
  server.Enqueue(PerplexityAnswer("a"));
  server.Enqueue(PerplexityJsonError(400, "bad", "e"));
  std::atomic<int> calls{0};
  // The callback is expected to run once per finished request, whether it was answered or failed.
  queue.SetResultCallback([&calls] { ++calls; });
  // A limit of one sends "a" before "b", so the queued replies reach them in that order: an
  // answer, then a 400.
  queue.SetParallelLimit(aisPerplexity, 1);
  queue.Enqueue(Perplexity("a"));
  queue.Enqueue(Perplexity("b"));
  RunAll();
  EXPECT_EQ(calls.load(), 2);
  TAIQueueProgress progress = queue.Progress();
  EXPECT_EQ(progress.Answered, 1u);
  EXPECT_EQ(progress.Failed, 1u);
  EXPECT_EQ(progress.Total(), 2u);
  // ResetProgress zeroes every counter, so Total() falls back to 0.
  queue.ResetProgress();
  EXPECT_EQ(queue.Progress().Total(), 0u);
}

}  // namespace
}  // namespace cellora

namespace cellora {
namespace {

// A local chat-completions server (any compatible one) stands in for the service by URL and
// model; its reply carries only the plain answer shape.
TEST_F(AIRequestQueue, AnyChatCompletionsServerWorksByUrlAndModel) {
  TFakeReply reply;
  reply.Headers = {{"Content-Type", "application/json"}};
  // The body carries only choices[0].message.content, and that alone must be enough to produce the
  // answer.
  reply.Body = R"({"choices":[{"message":{"content":"42"}}]})";
  server.Enqueue(reply);
  settings.ApiUrl = server.Url("/v1/chat/completions");
  settings.ApiModel = "local-model";
  queue.Enqueue(Perplexity("six times seven"));
  const auto result = Only();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->Response.Content, "42") << result->Response.Error;
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Target, "/v1/chat/completions");
  // The configured model name must be sent in the JSON request body, and the request must go to
  // the configured path unchanged.
  EXPECT_EQ(nlohmann::json::parse(requests[0].Body)["model"], "local-model");
}

}  // namespace
}  // namespace cellora
