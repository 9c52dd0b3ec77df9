/*
 * Runs AI requests on worker threads and decides when a failed attempt is repeated. Enqueue adds a
 * job under the mutex and starts workers. Each worker waits on wake_ until TakeJob hands it a
 * queued job whose service is under its limit. The worker sends the job through SendWithRetries,
 * using the job's own cancel flag, and then calls Finish. Finish stores the result, runs the
 * result callback outside the lock and signals idle_. The owner takes results with TakeResults.
 * Until then a key counts as pending, unless the result is cancelled, so Enqueue refuses
 * duplicates. CancelAll turns queued jobs into cancelled results and raises the flags of the
 * running ones.
 */
#include "ai/ai_request_queue.h"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>
#include <utility>

#include "platform/clock.h"

namespace cellora {

namespace {

// Backoff doubles from 1 s and stops growing at a minute.
constexpr std::chrono::milliseconds kFirstBackoff{1000};
constexpr std::chrono::milliseconds kLongestBackoff{60000};

// Only ASCII A–Z are lowered and other bytes pass unchanged, so the lower-case marker matches in
// any ASCII letter case.
bool IsRateLimitText(std::string_view error) {
  std::string lower(error);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower.find(kRateLimitMarker) != std::string::npos;
}

// attemptsMade 1 gives 1 s, 2 gives 2 s, 3 gives 4 s, and 7 gives 64 s, capped to 60 s. The clamp
// at 6 keeps the shift small for large counts, and counts of 1 or less give 1 s.
std::chrono::milliseconds Backoff(int attemptsMade) {
  const int doublings = std::clamp(attemptsMade - 1, 0, 6);
  return std::min(kFirstBackoff * (1 << doublings), kLongestBackoff);
}

TAIResponse CancelledResponse() {
  TAIResponse response;
  response.Error = kHttpCancelledText;
  response.Cancelled = true;
  return response;
}

}  // namespace

// A rate limit is checked before 5xx, so a 503 whose text says "rate limit" waits
// kRateLimitWaitMs. Status 0 without TransferFailed falls through to final. A 500 after attempt 2
// with RetryAfter 3000 ms waits max(2000, 3000) = 3000 ms.
std::optional<std::chrono::milliseconds> RetryWait(const TAIResponse& response, int attemptsMade) {
  if (response.Error.empty() || response.Cancelled) return std::nullopt;
  if (response.Status == 429 || IsRateLimitText(response.Error))
    return std::max(std::chrono::milliseconds(kRateLimitWaitMs), response.RetryAfter);
  if (response.TransferFailed || response.Status >= 500) return std::max(Backoff(attemptsMade), response.RetryAfter);
  if (response.Status >= 300 || response.Status == 0) return std::nullopt;
  return std::chrono::milliseconds(0);
}

// The stop flag is checked before every send, the first included. A flag raised during a wait
// replaces the last error with a cancelled response, and attemptsMade then counts only the sends
// actually made, 0 when stopped at once.
TAIResponse SendWithRetries(const TAISend& send, const TAITransport& transport, int attemptLimit, TClock& clock,
                            const std::atomic<bool>* stop, const std::function<void(const std::string&)>& log,
                            int* attemptsMade) {
  TAIResponse response;
  int attempt = 0;
  for (;;) {
    if (stop != nullptr && stop->load()) {
      response = CancelledResponse();
      break;
    }
    if (log) log(fmt::format("API call attempt {}", attempt + 1));
    response = send(transport);
    ++attempt;
    // The limit is checked after the send, so a limit of 0 or 1 both give exactly one attempt.
    if (response.Error.empty() || attempt >= attemptLimit) break;
    const auto wait = RetryWait(response, attempt);
    if (!wait) break;
    // A zero wait, the unreadable-reply case, retries at once without touching the clock.
    if (wait->count() > 0) {
      if (log) {
        const bool rateLimit = response.Status == 429 || IsRateLimitText(response.Error);
        log(rateLimit ? fmt::format("Rate limit encountered, sleeping {}ms.", wait->count())
                      : fmt::format("Server or network error, retrying in {}ms.", wait->count()));
      }
      // With a stop flag, the wait goes through SleepUnless with that flag. The loop top then
      // turns a raised flag into a cancelled response.
      if (stop != nullptr)
        clock.SleepUnless(*wait, *stop);
      else
        clock.Sleep(*wait);
    }
  }
  if (attemptsMade != nullptr) *attemptsMade = attempt;
  return response;
}

// clock_ is a reference bound here for the queue's life; nullptr binds the system clock.
TAIRequestQueue::TAIRequestQueue(TClock* clock) : clock_(clock != nullptr ? *clock : SystemClock()) {}

// CancelAll comes first, so queued jobs come back as cancelled results and running transfers are
// told to abort. Then stopping_ releases the idle workers, and join waits for any worker still
// finishing its current job.
TAIRequestQueue::~TAIRequestQueue() {
  CancelAll();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void TAIRequestQueue::SetParallelLimit(TAIService service, int limit) {
  {
    std::lock_guard lock(mutex_);
    // Raising a limit lets existing workers take more jobs at once. More workers are started only
    // by a later Enqueue.
    limits_[service] = std::max(limit, 1);
  }
  wake_.notify_all();
}

void TAIRequestQueue::SetParallelLimits(const TAIRequestSettings& settings) {
  SetParallelLimit(aisPerplexity, settings.PerplexityParallel);
  SetParallelLimit(aisAskLocal, settings.AskLocalParallel);
  SetParallelLimit(aisAskRemote, settings.AskRemoteParallel);
}

void TAIRequestQueue::SetTotalLimit(int limit) {
  {
    std::lock_guard lock(mutex_);
    // A negative value becomes 0, meaning no total limit.
    totalLimit_ = std::max(limit, 0);
  }
  wake_.notify_all();
}

int TAIRequestQueue::ParallelLimit(TAIService service) const {
  std::lock_guard lock(mutex_);
  return limits_[service];
}

void TAIRequestQueue::SetTransport(const TAITransport& transport) {
  std::lock_guard lock(mutex_);
  // Workers copy transport_ under the lock each time they take a job, so a change applies only to
  // jobs taken afterwards.
  transport_ = transport;
}

void TAIRequestQueue::SetResultCallback(std::function<void()> callback) {
  std::lock_guard lock(mutex_);
  onResult_ = std::move(callback);
}

bool TAIRequestQueue::Enqueue(TAIRequest request) {
  {
    std::lock_guard lock(mutex_);
    if (PendingLocked(request.Key)) return false;
    queued_.push_back({std::move(request), std::make_shared<std::atomic<bool>>(false)});
    ++progress_.Queued;
    // Enough workers for every request that may run now, never more than the limits allow.
    size_t most = static_cast<size_t>(std::accumulate(std::begin(limits_), std::end(limits_), 0));
    if (totalLimit_ > 0) most = std::min(most, static_cast<size_t>(totalLimit_));
    const size_t wanted = std::min(most, running_.size() + queued_.size());
    while (workers_.size() < wanted) workers_.emplace_back([this] { Work(); });
  }
  wake_.notify_all();
  return true;
}

bool TAIRequestQueue::IsPending(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return PendingLocked(key);
}

// An answer that came but was not taken yet counts too: between its arrival and its owner taking
// it, a calculation would otherwise send the same request again.
bool TAIRequestQueue::PendingLocked(const std::string& key) const {
  // Cancelled results are left out, so a stopped request may be queued again before its result is
  // taken.
  return running_.contains(key) ||
         std::any_of(queued_.begin(), queued_.end(), [&](const TJob& job) { return job.Request.Key == key; }) ||
         std::any_of(results_.begin(), results_.end(),
                     [&](const TAIResult& r) { return r.Key == key && !r.Response.Cancelled; });
}

bool TAIRequestQueue::TakeJob(TJob& job) {
  // The total limit is tested first. Then the earliest queued job whose service has room is taken,
  // so a job of a full service is skipped and later jobs of other services overtake it.
  if (totalLimit_ > 0 && running_.size() >= static_cast<size_t>(totalLimit_)) return false;
  const auto next = std::find_if(queued_.begin(), queued_.end(), [this](const TJob& candidate) {
    return runningPerService_[candidate.Request.Service] < limits_[candidate.Request.Service];
  });
  if (next == queued_.end()) return false;
  job = std::move(*next);
  queued_.erase(next);
  --progress_.Queued;
  ++progress_.Running;
  ++runningPerService_[job.Request.Service];
  // The cancel flag is kept by key so that CancelAll can reach the running transfer. Keys are
  // unique because Enqueue refuses duplicates.
  running_[job.Request.Key] = job.Cancel;
  return true;
}

void TAIRequestQueue::Work() {
  for (;;) {
    TJob job;
    TAITransport transport;
    {
      std::unique_lock lock(mutex_);
      // TakeJob runs inside the predicate with the lock held, so checking a limit and claiming the
      // job happen together.
      wake_.wait(lock, [&] { return stopping_ || TakeJob(job); });
      // When stopping_ is set, the predicate stops before TakeJob, so the worker holds no job and
      // returns.
      if (stopping_ && !job.Cancel) return;
      transport = transport_;
    }
    // The transport gets this job's flag, so a running transfer can abort when CancelAll raises
    // it.
    transport.Cancel = job.Cancel.get();
    TAIResult result;
    result.Service = job.Request.Service;
    result.Key = job.Request.Key;
    const auto start = clock_.Now();
    result.Response = SendWithRetries(job.Request.Send, transport, job.Request.AttemptLimit, clock_, job.Cancel.get(),
                                      {}, &result.Attempts);
    // A failure after the flag was raised counts as cancelled whatever error the transport gave. A
    // reply that succeeded anyway stays an answer.
    if (job.Cancel->load() && !result.Response.Error.empty()) result.Response.Cancelled = true;
    // The latency covers every attempt and the waits between them.
    result.Latency = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.Now() - start);
    Finish(std::move(result), true);
  }
}

// wasRunning is false for jobs CancelAll took off the queue, since they never held a running slot.
void TAIRequestQueue::Finish(TAIResult result, bool wasRunning) {
  std::function<void()> callback;
  {
    std::lock_guard lock(mutex_);
    if (wasRunning) {
      --progress_.Running;
      --runningPerService_[result.Service];
      running_.erase(result.Key);
    }
    if (result.Response.Cancelled)
      ++progress_.Cancelled;
    else if (result.Response.Error.empty())
      ++progress_.Answered;
    else
      ++progress_.Failed;
    results_.push_back(std::move(result));
    // The callback is copied under the lock and called after it is released, so it may call
    // TakeResults or other locking members without deadlock.
    callback = onResult_;
    ++finishing_;  // idle only once the callback has run
  }
  wake_.notify_all();  // a place under a service's limit may have become free
  if (callback) callback();
  {
    std::lock_guard lock(mutex_);
    --finishing_;
  }
  idle_.notify_all();
}

std::vector<TAIResult> TAIRequestQueue::TakeResults() {
  std::lock_guard lock(mutex_);
  // Swapping the vector out hands each result over once, in arrival order. From then on its key is
  // no longer pending.
  return std::exchange(results_, {});
}

void TAIRequestQueue::CancelAll() {
  // Queued jobs are moved out under the lock and finished afterwards, because Finish locks the
  // mutex itself. Running jobs only get their flag raised and come back through their workers.
  std::deque<TJob> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(queued_);
    progress_.Queued = 0;
    for (auto& [key, cancel] : running_) cancel->store(true);
  }
  for (TJob& job : dropped) {
    TAIResult result;
    result.Service = job.Request.Service;
    result.Key = std::move(job.Request.Key);
    result.Response = CancelledResponse();
    Finish(std::move(result), false);
  }
}

void TAIRequestQueue::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queued_.empty() && running_.empty() && finishing_ == 0; });
}

bool TAIRequestQueue::WaitIdleFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, timeout, [this] { return queued_.empty() && running_.empty() && finishing_ == 0; });
}

bool TAIRequestQueue::Idle() const {
  std::lock_guard lock(mutex_);
  return queued_.empty() && running_.empty() && finishing_ == 0;
}

TAIQueueProgress TAIRequestQueue::Progress() const {
  std::lock_guard lock(mutex_);
  return progress_;
}

void TAIRequestQueue::ResetProgress() {
  std::lock_guard lock(mutex_);
  // Queued and Running stay as they are, since they describe live jobs.
  progress_.Answered = progress_.Failed = progress_.Cancelled = 0;
}

}  // namespace cellora
