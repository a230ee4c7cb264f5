/*
 * Tests the conversions between seconds since 1904, local time and broken-down dates in time zones
 * chosen by the test. DateTimeSecs and SecondsToDateTime work in local seconds, whereas
 * DateTimeToSeconds and SecondsSinceMidnight give UTC seconds, so the tests add or subtract
 * LocalTimeCorrection when they compare the two. A zone has to be set before the calls that depend
 * on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TimeZone_fixture.h"
#include "foundation/platform/Calendar.h"
#include "foundation/platform/Clock.h"

namespace {

using namespace Platform;

// 2007-03-09 14:05:33 as seconds since 1904 (1173449133 s after 1970).
constexpr double k2007_03_09_140533 = 3256293933.0;

class Calendar : public TimeZoneTest {};

constexpr const char* kUtc = "UTC0";
// The sign in such a zone string counts west of Greenwich as positive, so -3 lies to the east.
constexpr const char* kPlusThree = "XYZ-3";  // three hours east, no daylight saving
// Summer time runs from the last Sunday in March to the last Sunday in October.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

TEST(UTC_to_LocalTime, Cases) {
  struct Case {
    TimeZone zone;
    double correction;
  };
  // Minutes west count negative, and daylight adds an hour: {300, 1} gives -18000 + 3600 = -14400.
  const std::vector<Case> cases = {
      {{60, 0}, -3600.0}, {{-60, 1}, 7200.0}, {{0, 0}, 0.0}, {{300, 1}, -14400.0}, {{-330, 0}, 19800.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UTC_to_LocalTime(c.zone), c.correction) << c.zone.minutesWest << " " << c.zone.daylight;
  }
}

TEST_F(Calendar, LocalTimeCorrectionFollowsTheZone) {
  Zone(kUtc);
  EXPECT_EQ(LocalTimeCorrection(), 0.0);
  Zone(kPlusThree);
  EXPECT_EQ(LocalTimeCorrection(), 10800.0);
  Zone("ABC5");
  EXPECT_EQ(LocalTimeCorrection(), -18000.0);
}

TEST_F(Calendar, DateTimeSecsCarriesTheCorrection) {
  Zone(kPlusThree);
  SetCalendar(1173449133.25);
  EXPECT_DOUBLE_EQ(DateTimeSecs(), 1173449133.25 + kSeconds1904To1970 + 10800.0);
}

TEST_F(Calendar, BreaksTheWallClockDownWithoutShiftingItAgain) {
  for (const char* zone : {kUtc, kPlusThree, kCentralEurope}) {
    Zone(zone);
    // Filled with -1 so that a field left unwritten would show.
    DateTime record{-1, -1, -1, -1, -1, -1, -1.0};
    // The input already is local time, so the zones must agree. The 0.75 is dropped: fraction
    // comes back as 0.
    SecondsToDateTime(k2007_03_09_140533 + 0.75, record);
    SCOPED_TRACE(zone);
    EXPECT_EQ(record.year, 2007);
    EXPECT_EQ(record.month, 3);
    EXPECT_EQ(record.day, 9);
    EXPECT_EQ(record.hour, 14);
    EXPECT_EQ(record.minute, 5);
    EXPECT_EQ(record.second, 33);
    EXPECT_EQ(record.fraction, 0.0);
  }
}

TEST_F(Calendar, DateTimeToSecondsTakesTheRecordAsLocalTime) {
  Zone(kCentralEurope);
  // Summer time is in force in July, not in January.
  EXPECT_EQ(DateTimeToSeconds(DateTime{2007, 7, 1, 12, 0, 0, 0.25}), 3266128800.25);  // 10:00 UTC
  EXPECT_EQ(DateTimeToSeconds(DateTime{2007, 1, 1, 12, 0, 0, 0.0}), 3250494000.0);    // 11:00 UTC
  Zone(kUtc);
  EXPECT_EQ(DateTimeToSeconds(DateTime{2007, 3, 9, 14, 5, 33, 0.0}), k2007_03_09_140533);
  // Month 0 is December of the year before.
  EXPECT_EQ(DateTimeToSeconds(DateTime{2007, 0, 15, 0, 0, 0, 0.0}),
            DateTimeToSeconds(DateTime{2006, 12, 15, 0, 0, 0, 0.0}));
}

// Tests that read the calendar now stay in zones without daylight saving,
// so that they cannot meet a change of the offset.
TEST_F(Calendar, RoundTripThroughTheRecord) {
  for (const char* zone : {kUtc, kPlusThree}) {
    Zone(zone);
    const double now = DateTimeSecs();
    DateTime record{};
    SecondsToDateTime(now, record);
    SCOPED_TRACE(zone);
    // The record gives UTC seconds, so the correction brings them back to local time; trunc
    // matches the lost fraction.
    EXPECT_EQ(DateTimeToSeconds(record) + LocalTimeCorrection(), std::trunc(now));
  }
}

TEST_F(Calendar, SecondsSinceMidnightIsTheLastLocalMidnight) {
  for (const char* zone : {kUtc, kPlusThree}) {
    Zone(zone);
    // Read before now, so now cannot be the earlier of the two. Despite its name, the call returns
    // the moment of midnight, not the time passed since.
    const double midnight = SecondsSinceMidnight();
    const double correction = LocalTimeCorrection();
    const double now = DateTimeSecs() - correction;
    SCOPED_TRACE(zone);
    EXPECT_LE(midnight, now);
    // The extra hour leaves room if midnight passes between the two readings.
    EXPECT_LT(now - midnight, 86400.0 + 3600.0);
    DateTime record{};
    SecondsToDateTime(midnight + correction, record);
    EXPECT_EQ(record.hour, 0);
    EXPECT_EQ(record.minute, 0);
    EXPECT_EQ(record.second, 0);
  }
}

TEST_F(Calendar, ValuesBeyondTheCalendarGiveAnEmptyRecord) {
  for (const double seconds : {std::nan(""), 1e300, -1e300, HUGE_VAL}) {
    // Starts with ones, so the zeros must come from the call.
    DateTime record{1, 1, 1, 1, 1, 1, 1.0};
    SecondsToDateTime(seconds, record);
    EXPECT_EQ(record.year, 0);
    EXPECT_EQ(record.month, 0);
    EXPECT_EQ(record.fraction, 0.0);
  }
}

// The simulated hardware's hours pass on the virtual clock; the date of
// what it writes meanwhile is the computer's.
TEST_F(Calendar, StaysWithTheComputerUnderTheVirtualClock) {
  Zone(kPlusThree);
  UseVirtualClock(0.0);
  const double before = DateTimeSecs();
  Advance(86400.0);
  // Allows for real time passing during the test, but not for the virtual day.
  EXPECT_LT(DateTimeSecs() - before, 60.0);
}

}  // namespace
