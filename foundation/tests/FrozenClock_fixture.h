#pragma once

// The program's clock and the calendar stopped (the platform's virtual
// clock and its set calendar), so that ages and dates come out exact, the
// program's clock kProgramClockBehind the calendar; the calibration-expiry
// settings at their defaults. All are restored afterwards.

#include <gtest/gtest.h>

#include "foundation/RealTime.h"

// Tests of dates keep the program's clock (RealTime::GetTime) this far
// behind the calendar, so that a date or a time of day taken from the
// program's clock where the calendar's is meant shows another day and hour.
inline constexpr double kProgramClockBehind = 40 * 86400.0 + 5 * 3600.0;
// Puts the program's clock that far behind the calendar as it reads now.
inline void PutProgramClockBehind() {
  RealTime::Resync(RealTime::GetCalendarTime() - kProgramClockBehind - RealTime::GetTime());
}

class FrozenClockTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // RealTime::GetCalendarTime() gives exactly `time` until the next
  // SetNow, RealTime::GetTime() kProgramClockBehind less.
  static void SetNow(RealTime::TimeSeconds time);
};

// The calendar stopped at `time`: RealTime::GetCalendarTime() gives that
// (whole seconds exactly, a fraction to within a rounding) until
// Platform::UseComputerCalendar.
void StopCalendarAt(RealTime::TimeSeconds time);
