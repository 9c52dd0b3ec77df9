// Time as the core sees it: a monotonic clock and a way to wait. Tests swap in a
// recording clock so that waits cost nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace cellora {

class TClock {
 public:
  virtual ~TClock() = default;
  // Monotonic time since an arbitrary origin.
  virtual std::chrono::nanoseconds Now() const = 0;
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
  // Sleeps, but returns early once `stop` is raised by another thread.
  virtual void SleepUnless(std::chrono::milliseconds duration, const std::atomic<bool>& stop) {
    if (!stop.load()) Sleep(duration);
  }
};

class TSystemClock : public TClock {
 public:
  std::chrono::nanoseconds Now() const override;
  void Sleep(std::chrono::milliseconds duration) override;
  void SleepUnless(std::chrono::milliseconds duration, const std::atomic<bool>& stop) override;
};

// The process-wide real clock.
TClock& SystemClock();

// Does not wait: records every requested wait and moves its own time forward by it.
// Safe to share between threads.
class TRecordingClock : public TClock {
 public:
  std::chrono::nanoseconds Now() const override;
  void Sleep(std::chrono::milliseconds duration) override;
  void Advance(std::chrono::nanoseconds duration);
  std::vector<std::chrono::milliseconds> Sleeps() const;

 private:
  mutable std::mutex mutex_;
  std::chrono::nanoseconds now_{0};
  std::vector<std::chrono::milliseconds> sleeps_;
};

}  // namespace cellora
