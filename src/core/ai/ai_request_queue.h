// AI requests run off the caller's thread: a queue served by worker threads, with a limit on
// parallel requests per service, one transfer for identical requests, retries with waits, and
// a stop that aborts running transfers at once. Results are collected by the owner, which
// applies them on its own thread (the GUI thread in the app).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ai/ai_response.h"
#include "ai/ai_settings.h"
#include "ai/ai_transport.h"

namespace cellora {

class TClock;

enum TAIService : uint8_t { aisPerplexity, aisAskLocal, aisAskRemote };
inline constexpr int kAIServiceCount = 3;

// An error text containing this (in any letter case) is a rate limit: wait before retrying.
inline constexpr std::string_view kRateLimitMarker = "rate limit";
inline constexpr int kRateLimitWaitMs = 5000;

// The wait before another attempt after a failed one, or nothing when another attempt cannot
// help: a rate limit (429 or an error text saying so) waits kRateLimitWaitMs or what
// Retry-After asks when longer; server errors (5xx) and failed transfers back off 1 s, 2 s,
// 4 s...; other refusals (3xx, 4xx) and requests never sent are final; an unreadable
// successful reply is tried again at once.
std::optional<std::chrono::milliseconds> RetryWait(const TAIResponse& response, int attemptsMade);

// One attempt at a request, through the given transport.
using TAISend = std::function<TAIResponse(const TAITransport& transport)>;

// Sends until an answer comes, the attempt limit is reached (at least one attempt), a failure
// is final, or `stop` is raised. `log` receives the progress lines.
TAIResponse SendWithRetries(const TAISend& send, const TAITransport& transport, int attemptLimit, TClock& clock,
                            const std::atomic<bool>* stop, const std::function<void(const std::string&)>& log,
                            int* attemptsMade = nullptr);

struct TAIRequest {
  TAIService Service = aisPerplexity;
  std::string Key;  // identifies the request: equal keys are sent once
  int AttemptLimit = 1;
  TAISend Send;
};

struct TAIResult {
  TAIService Service = aisPerplexity;
  std::string Key;
  TAIResponse Response;  // Response.Cancelled: stopped before an answer came
  int Attempts = 0;
  std::chrono::milliseconds Latency{0};  // from the first attempt to the end
};

struct TAIQueueProgress {
  size_t Queued = 0;
  size_t Running = 0;
  size_t Answered = 0;   // since the last Reset
  size_t Failed = 0;     // since the last Reset
  size_t Cancelled = 0;  // since the last Reset
  size_t Total() const { return Queued + Running + Answered + Failed + Cancelled; }
};

class TAIRequestQueue {
 public:
  explicit TAIRequestQueue(TClock* clock = nullptr);  // nullptr: the system clock
  ~TAIRequestQueue();  // cancels what is left and waits for the workers
  TAIRequestQueue(const TAIRequestQueue&) = delete;
  TAIRequestQueue& operator=(const TAIRequestQueue&) = delete;

  // At least 1; takes effect for requests started afterwards.
  void SetParallelLimit(TAIService service, int limit);
  int ParallelLimit(TAIService service) const;
  // The three per-service limits of the settings.
  void SetParallelLimits(const TAIRequestSettings& settings);
  // A limit on parallel requests of all services together; 0: only the per-service limits.
  // With 1, requests are sent one after the other in the order queued.
  void SetTotalLimit(int limit);
  // Time-outs and HTTP client of the transfers; the cancel flag is the queue's own.
  void SetTransport(const TAITransport& transport);
  // Called on a worker thread after each result is stored; keep it short (post an event).
  void SetResultCallback(std::function<void()> callback);

  // Queues the request unless one with the same key is queued, running, or answered and not
  // taken yet; true when queued.
  bool Enqueue(TAIRequest request);
  bool IsPending(const std::string& key) const;

  // Takes the results that came since the last call, in the order they came.
  std::vector<TAIResult> TakeResults();
  // Cancels every queued and running request at once; each comes back as a cancelled result.
  void CancelAll();
  // Blocks until nothing is queued or running.
  void WaitIdle();
  // The same, for at most `timeout`; whether the queue is idle.
  bool WaitIdleFor(std::chrono::milliseconds timeout);
  bool Idle() const;

  TAIQueueProgress Progress() const;
  // Starts counting a new run: answered, failed and cancelled go back to zero.
  void ResetProgress();

 private:
  struct TJob {
    TAIRequest Request;
    std::shared_ptr<std::atomic<bool>> Cancel;
  };
  void Work();
  bool TakeJob(TJob& job);  // with mutex_ held
  bool PendingLocked(const std::string& key) const;  // with mutex_ held
  void Finish(TAIResult result, bool wasRunning);

  TClock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<TJob> queued_;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> running_;  // by key
  int runningPerService_[kAIServiceCount] = {};
  int limits_[kAIServiceCount] = {kDefaultParallelPerplexity, kDefaultParallelAskLocal, kDefaultParallelAskRemote};
  int totalLimit_ = 0;
  TAITransport transport_;
  std::function<void()> onResult_;
  std::vector<TAIResult> results_;
  TAIQueueProgress progress_;
  std::vector<std::thread> workers_;
  size_t finishing_ = 0;  // results stored whose callback still runs
  bool stopping_ = false;
};

}  // namespace cellora
