/*
 * Checks the clocks behind TClock. TRecordingClock records each Sleep duration in order and moves
 * its own Now by it without waiting, and Advance also moves Now. SystemClock really waits and
 * reads a rising time.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace cellora {
namespace {

using std::chrono::milliseconds;

TEST(RecordingClock, RecordsWaitsAndMovesItsTimeWithoutWaiting) {
  TRecordingClock clock;
  clock.Sleep(milliseconds(5000));
  clock.Sleep(milliseconds(0));
  clock.Sleep(milliseconds(5000));
  EXPECT_EQ(clock.Sleeps(), (std::vector<milliseconds>{milliseconds(5000), milliseconds(0), milliseconds(5000)}));
  EXPECT_EQ(clock.Now(), milliseconds(10000));
  clock.Advance(milliseconds(3));
  EXPECT_EQ(clock.Now(), milliseconds(10003));
}

TEST(SystemClock, IsMonotonicAndSleepsThroughTheInterface) {
  TClock& clock = SystemClock();
  const auto before = clock.Now();
  clock.Sleep(milliseconds(1));
  clock.Sleep(milliseconds(-5));  // a negative wait is no wait
  EXPECT_GT(clock.Now(), before);
}

}  // namespace
}  // namespace cellora
