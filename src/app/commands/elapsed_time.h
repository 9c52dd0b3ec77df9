// Time measurement of the recalculation commands.
#pragma once

#include <QString>
#include <cstdint>

namespace cellora::app {

// A monotonic clock in microseconds, for differences only.
int64_t MicrosecondClock();

// "%d hours, %d minutes, %d seconds", "%d minutes, %d seconds" or "%d seconds"; whole units
// only, never singular forms.
QString ElapsedTimeText(int64_t microseconds);

}  // namespace cellora::app
