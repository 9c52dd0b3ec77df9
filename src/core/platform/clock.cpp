/*
 * Implements the real clock on std::chrono::steady_clock and std::this_thread, and the recording
 * clock, whose time moves only through its own Sleep and Advance. Every member of the recording
 * clock locks the same mutex, so tests may sleep on it and read it from several threads.
 */
#include "platform/clock.h"

#include <algorithm>
#include <thread>

namespace cellora {

std::chrono::nanoseconds TSystemClock::Now() const {
  return std::chrono::steady_clock::now().time_since_epoch();
}

void TSystemClock::Sleep(std::chrono::milliseconds duration) {
  if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

// Sleeps in slices of at most 10 ms towards a fixed end and checks stop before each one. For
// example, a 25 ms wait sleeps 10, 10 and 5 ms, and a raised stop is seen at most one slice later.
void TSystemClock::SleepUnless(std::chrono::milliseconds duration, const std::atomic<bool>& stop) {
  // Short slices: a stopped wait ends within a few milliseconds.
  constexpr std::chrono::milliseconds kSlice{10};
  const auto end = std::chrono::steady_clock::now() + duration;
  while (!stop.load()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    std::this_thread::sleep_for(std::min(left, kSlice));
  }
}

TClock& SystemClock() {
  // A function-local static is built once, even with concurrent first calls, and lives until the
  // process exits.
  static TSystemClock clock;
  return clock;
}

std::chrono::nanoseconds TRecordingClock::Now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void TRecordingClock::Sleep(std::chrono::milliseconds duration) {
  std::lock_guard lock(mutex_);
  sleeps_.push_back(duration);
  // Zero and negative waits are still recorded, but they never move the recorded time backwards.
  if (duration.count() > 0) now_ += duration;
}

void TRecordingClock::Advance(std::chrono::nanoseconds duration) {
  std::lock_guard lock(mutex_);
  now_ += duration;
}

std::vector<std::chrono::milliseconds> TRecordingClock::Sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

}  // namespace cellora
