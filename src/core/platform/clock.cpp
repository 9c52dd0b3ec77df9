#include "platform/clock.h"

#include <thread>

namespace cellora {

std::chrono::nanoseconds TSystemClock::Now() const {
  return std::chrono::steady_clock::now().time_since_epoch();
}

void TSystemClock::Sleep(std::chrono::milliseconds duration) {
  if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

TClock& SystemClock() {
  static TSystemClock clock;
  return clock;
}

void TRecordingClock::Sleep(std::chrono::milliseconds duration) {
  sleeps_.push_back(duration);
  if (duration.count() > 0) now_ += duration;
}

}  // namespace cellora
