#include "FrozenClock_fixture.h"

#include "foundation/GLP.h"
#include "foundation/platform/Clock.h"

namespace {

// 1970-01-01 to 1990-01-01, where the calendar's and TimeSeconds' counts
// begin.
constexpr double kSeconds1970To1990 = 631152000.0;

}  // namespace

void FrozenClockTest::SetUp() {
  Platform::UseVirtualClock(0.0);
  RealTime::InitModule();
  GLP::InitModule();
}

void FrozenClockTest::TearDown() {
  GLP::InitModule();
  Platform::UseComputerCalendar();
  Platform::UseRealClock();
  RealTime::InitModule();
}

void FrozenClockTest::SetNow(RealTime::TimeSeconds time) {
  // Virtual time stays 0, so the shift is exact.
  RealTime::Resync(time - kProgramClockBehind - RealTime::GetTime());
  ASSERT_EQ(RealTime::GetTime(), time - kProgramClockBehind);
  StopCalendarAt(time);
}

void StopCalendarAt(RealTime::TimeSeconds time) {
  // The calendar carries the zone's offset at its own instant: set as UTC,
  // it is shifted back by the offset read there.
  const double utc = time + kSeconds1970To1990;
  Platform::SetCalendar(utc);
  Platform::SetCalendar(utc - (RealTime::GetCalendarTime() - time));
  ASSERT_DOUBLE_EQ(RealTime::GetCalendarTime(), time);
}
