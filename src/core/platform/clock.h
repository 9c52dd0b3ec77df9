// Time as the core sees it: a monotonic clock and a way to wait. Tests swap in a
// recording clock so that waits cost nothing.
#pragma once

#include <chrono>
#include <vector>

namespace cellora {

class TClock {
 public:
  virtual ~TClock() = default;
  // Monotonic time since an arbitrary origin.
  virtual std::chrono::nanoseconds Now() const = 0;
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

class TSystemClock : public TClock {
 public:
  std::chrono::nanoseconds Now() const override;
  void Sleep(std::chrono::milliseconds duration) override;
};

// The process-wide real clock.
TClock& SystemClock();

// Does not wait: records every requested wait and moves its own time forward by it.
class TRecordingClock : public TClock {
 public:
  std::chrono::nanoseconds Now() const override { return now_; }
  void Sleep(std::chrono::milliseconds duration) override;
  void Advance(std::chrono::nanoseconds duration) { now_ += duration; }
  const std::vector<std::chrono::milliseconds>& Sleeps() const { return sleeps_; }

 private:
  std::chrono::nanoseconds now_{0};
  std::vector<std::chrono::milliseconds> sleeps_;
};

}  // namespace cellora
