/*
 * Times work with a steady clock and turns a microsecond difference into whole hours, minutes and
 * seconds for one of three messages.
 */
#include "commands/elapsed_time.h"

#include <chrono>

#include "app_messages.h"

namespace cellora::app {

int64_t MicrosecondClock() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

QString ElapsedTimeText(int64_t microseconds) {
  const int64_t seconds = microseconds / 1000000;
  // Truncated units: 3,725,000,000 µs gives 3725 s, so 1 hour, 2 minutes and 5 seconds.
  const int64_t hours = microseconds / 3600000000LL;
  const int64_t minutes = (seconds % 3600) / 60;
  const int64_t rest = seconds % 60;
  if (hours >= 1) return QString::asprintf(msg::kElapsedHours, static_cast<int>(hours), static_cast<int>(minutes),
                                           static_cast<int>(rest));
  // Under a minute only seconds are shown, and fractions are dropped: 59,999,999 µs gives 59
  // seconds.
  if (minutes == 0) return QString::asprintf(msg::kElapsedSeconds, static_cast<int>(rest));
  return QString::asprintf(msg::kElapsedMinutes, static_cast<int>(minutes), static_cast<int>(rest));
}

}  // namespace cellora::app
