#pragma once

// The program's clock and the calendar stopped (the platform's virtual
// clock and its set calendar), so that ages and dates come out exact; the
// calibration-expiry settings at their defaults. All are restored
// afterwards.

#include <gtest/gtest.h>

#include "foundation/RealTime.h"

class FrozenClockTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // RealTime::GetTime() and RealTime::GetCalendarTime() give exactly
  // `time` until the next SetNow.
  static void SetNow(RealTime::TimeSeconds time);
};

// The calendar stopped at `time`: RealTime::GetCalendarTime() gives that
// (whole seconds exactly, a fraction to within a rounding) until
// Platform::UseComputerCalendar.
void StopCalendarAt(RealTime::TimeSeconds time);
