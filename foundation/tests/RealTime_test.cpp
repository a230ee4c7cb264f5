/*
 * Checks the conversion between seconds counted from the start of 1990 and written dates and
 * times, and the clock those seconds come from. Small helpers let the module write into a local
 * array and hand back a string, so expectations compare plain texts. A test that depends on the
 * zone sets it first; one that reads the clock calls InitModule after the zone or the virtual
 * clock is in place. Comparisons with the computer's own date are skipped when that date may have
 * turned between two readings.
 */
#include "foundation/RealTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>

#include "TimeZone_fixture.h"
#include "foundation/platform/Calendar.h"
#include "foundation/platform/Clock.h"

namespace {

using RealTime::TimeSeconds;

constexpr double kDay = 86400.0;

class RealTimeIn : public TimeZoneTest {};

// The array's size travels with it into ToDate. 32 characters exceed the 25 that the longest form
// asks for, so these helpers never meet the stars of a text too small.
std::string Date(TimeSeconds t, bool withTime = true, bool ms = false) {
  char text[32];
  RealTime::ToDate(t, text, withTime, ms);
  return text;
}

std::string AltDate(TimeSeconds t, bool withTime = true, bool ms = false) {
  char text[32];
  RealTime::ToAltDate(t, text, withTime, ms);
  return text;
}

std::string Time(TimeSeconds t, bool ms = false) {
  char text[16];
  RealTime::ToTime(t, text, ms);
  return text;
}

TEST_F(RealTimeIn, TimeZeroIsTheStartOf1990) {
  Zone("UTC0");
  EXPECT_EQ(Date(0.0), "1990/01/01 00:00:00");
  EXPECT_EQ(AltDate(0.0, true, true), "01-Jan-1990 00:00:00.000");
  EXPECT_EQ(RealTime::FromDate("1990/01/01 00:00:00"), 0.0);
}

// East of UTC late in the day the local date is already the next day's UTC
// date plus nothing: the value carries the zone once and is shown as it is.
TEST_F(RealTimeIn, ATimeEastOfUtcShowsTheLocalDateAndReadsBackExactly) {
  // In a POSIX zone rule the number counts hours west of UTC, so JST-9 lies nine hours east and
  // HST10 ten hours west.
  Zone("JST-9");
  const TimeSeconds t = RealTime::FromDate("2024/05/17 18:00:00");
  EXPECT_EQ(Date(t), "2024/05/17 18:00:00");
  EXPECT_EQ(AltDate(t), "17-May-2024 18:00:00");
  // The last value is 18:00:00 plus 5:59:59.5, that is 23:59:59.5 on the same local day, where a
  // zone counted twice would show another date.
  for (const TimeSeconds u : {t, t + 0.25, t + 5 * 3600.0 + 59 * 60 + 59.5}) {
    char text[32];
    RealTime::ToAltDate(u, text, true, true);
    EXPECT_DOUBLE_EQ(RealTime::FromDate(text), u) << text;
    RealTime::ToDate(u, text, true, true);
    EXPECT_DOUBLE_EQ(RealTime::FromDate(text), u) << text;
  }
}

TEST_F(RealTimeIn, TheClockShowsTheLocalCalendarDate) {
  for (const char* rule : {"JST-9", "UTC0", "HST10", "<+1345>-13:45"}) {
    Zone(rule);
    RealTime::InitModule();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char expected[16];
    std::strftime(expected, sizeof expected, "%Y/%m/%d", &local);
    const std::string shown = Date(RealTime::GetTime(), false);
    // The clock is read after `now`, so the two may fall on either side of midnight. These zones
    // lie whole minutes from UTC, hence the same minute means the same local date.
    if (std::time(nullptr) / 60 != now / 60) continue;  // a minute turned meanwhile
    EXPECT_EQ(shown, expected) << rule;
  }
}

TEST_F(RealTimeIn, BothWrittenFormsReadTheSame) {
  Zone("UTC0");
  const TimeSeconds a = RealTime::FromDate("09-Mar-2007 14:05:33.5");
  const TimeSeconds b = RealTime::FromDate("2007/03/09 14:05:33.5");
  EXPECT_EQ(a, b);
  EXPECT_EQ(Date(a, true, true), "2007/03/09 14:05:33.500");
  // Fields out of range carry upwards. In 2007/03/32 25:61:61 the 61 seconds give 1 and a minute,
  // 62 minutes give 2 and an hour, 26 hours give 2 and a day, and March 33 is April 2.
  struct {
    std::string_view text;
    const char* date;
  } const cases[] = {
      {"abc", "1990/01/01 00:00:00"},                // three characters or fewer: 0
      {"09-Mar-200", "1990/01/01 00:00:00"},         // dd-Mon-yyyy shorter than 11: 0
      {"09-Xyz-2007", "2006/12/09 00:00:00"},        // unknown month 0: December before
      {"2007/13/01", "2008/01/01 00:00:00"},         // months carry into the year
      {"2007/03/32 25:61:61", "2007/04/02 02:02:01"},  // other fields carry on
      {"2007-3-9 4:5:6", "2007/03/09 04:05:06"},     // any single separators
      {"2007/03/09", "2007/03/09 00:00:00"},         // missing fields read 0
      {"09-apr-2007 01:02:03", "2007/04/09 01:02:03"},
      {"09-AUG-2007", "2007/08/09 00:00:00"},
      {"09-Jun-2007", "2007/06/09 00:00:00"},
      {"09-Jul-2007", "2007/07/09 00:00:00"},
      {"01-Jan-2100 12:00:00", "2100/01/01 12:00:00"},  // beyond 2^31 s after 1990
      {"1969/12/31 23:59:59", "1969/12/31 23:59:59"},   // before 1972 too
  };
  for (const auto& c : cases) EXPECT_EQ(Date(RealTime::FromDate(c.text)), c.date) << c.text;
}

TEST_F(RealTimeIn, TheTimeOfDayCarriesAtTheMillisecond) {
  const TimeSeconds day = 6000 * kDay;
  // The value is rounded to the millisecond before it is split, with or without milliseconds
  // shown: 59.9996 becomes 60.000 and carries into the minute, while 59.9994 becomes 59.999 and
  // shows as 59.
  struct {
    double seconds;
    const char* withMs;
    const char* without;
  } const cases[] = {
      {14 * 3600 + 5 * 60 + 33.25, "14:05:33.250", "14:05:33"},
      {12 * 60 + 59.9996, "00:13:00.000", "00:13:00"},
      {23 * 3600 + 59 * 60 + 59.9996, "00:00:00.000", "00:00:00"},
      {59.9994, "00:00:59.999", "00:00:59"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Time(day + c.seconds, true), c.withMs) << c.seconds;
    EXPECT_EQ(Time(day + c.seconds, false), c.without) << c.seconds;
  }
  // Before 1990 the time of day still counts forward from midnight: 1.5 s before it is 23:59:58.5
  // of the day before.
  EXPECT_EQ(Time(-1.5, true), "23:59:58.500");
  EXPECT_EQ(RealTime::SecSinceMidnight(day + 100.5), 100.5);
}

TEST_F(RealTimeIn, ATextTooSmallForItsFormIsFilledWithStars) {
  const TimeSeconds t = 1000 * kDay + 3723.0;
  // Both forms ask for the room of the longer one, dd-Mon-yyyy: 11 characters and a NUL make 12,
  // the time adds 9 for 21, milliseconds 4 more for 25. Without the time, the milliseconds ask for
  // nothing.
  struct {
    int capacity;
    bool withTime, ms;
    bool fits;
  } const cases[] = {
      {11, false, false, false}, {12, false, false, true}, {12, false, true, true},
      {20, true, false, false},  {21, true, false, true},  {24, true, true, false},
      {25, true, true, true},
  };
  for (const auto& c : cases) {
    for (auto writer : {RealTime::ToDate, RealTime::ToAltDate}) {
      char text[32];
      std::fill(std::begin(text), std::end(text), '#');
      writer(t, std::span<char>(text, c.capacity), c.withTime, c.ms);
      if (c.fits) {
        EXPECT_NE(text[0], '*') << c.capacity;
      } else {
        EXPECT_EQ(std::string(text, c.capacity - 1), std::string(c.capacity - 1, '*')) << c.capacity;
        EXPECT_EQ(text[c.capacity - 1], '\0');
      }
      EXPECT_EQ(text[c.capacity], '#');
    }
  }
  char tight[20];
  RealTime::ToAltDate(t, tight, true, false);
  EXPECT_EQ(std::string(tight), std::string(19, '*'));
  // ToTime asks for 13 characters even when no milliseconds are wanted, so 12 give stars although
  // 01:02:03 would fit.
  char time12[12];
  RealTime::ToTime(t, time12, false);
  EXPECT_EQ(std::string(time12), std::string(11, '*'));
  char time13[13];
  RealTime::ToTime(t, time13, true);
  EXPECT_STREQ(time13, "01:02:03.000");
}

TEST_F(RealTimeIn, TimesThatAreNoNumberOrNoFourDigitYearAreNotAvailable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double t : {nan, inf, -inf}) {
    EXPECT_EQ(Date(t), "n.a.");
    EXPECT_EQ(AltDate(t), "n.a.");
    EXPECT_EQ(Time(t), "n.a.");
  }
  EXPECT_EQ(Date(RealTime::FromDate("9999/12/31 23:59:59")), "9999/12/31 23:59:59");
  // One second more needs a five-digit year.
  EXPECT_EQ(Date(RealTime::FromDate("9999/12/31 23:59:59") + 1.0), "n.a.");
  EXPECT_EQ(Date(1e300), "n.a.");
  // A huge but finite value has no date, yet still a time of day. Only its length is checked,
  // since a double that large cannot resolve seconds.
  EXPECT_EQ(Time(1e300).size(), 8u);
  // The mark for no time is cut to the array, not replaced by stars.
  char small[3];
  RealTime::ToDate(nan, small, false, false);
  EXPECT_STREQ(small, "n.");
}

TEST_F(RealTimeIn, GetTimeFollowsTheMonotonicClockAndResync) {
  Platform::UseVirtualClock(100.0);
  RealTime::InitModule();
  const TimeSeconds start = RealTime::GetTime();
  EXPECT_EQ(RealTime::StartupTime, start);
  EXPECT_EQ(RealTime::TicsPerSecs, 1000000.0);
  Platform::Advance(5.0);
  EXPECT_DOUBLE_EQ(RealTime::GetTime() - start, 5.0);
  RealTime::Wait(2.0);
  EXPECT_DOUBLE_EQ(RealTime::GetTime() - start, 7.0);
  // Resync moves the clock ahead by its argument: 5 s advanced, 2 s waited and 10 s here make 17.
  RealTime::Resync(10.0);
  EXPECT_DOUBLE_EQ(RealTime::GetTime() - start, 17.0);
  // The calendar stayed with the computer meanwhile.
  EXPECT_NEAR(RealTime::GetTimeDiff(), -17.0, 1.0);
}

// Dates are written from the computer's calendar, whatever time the
// simulated hardware's virtual clock has run on to.
TEST_F(RealTimeIn, TheCalendarTimeIsTheComputersUnderAVirtualClock) {
  Zone("UTC0");
  Platform::UseVirtualClock(0.0);
  RealTime::InitModule();
  Platform::Advance(2 * kDay);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char expected[16];
  std::strftime(expected, sizeof expected, "%Y/%m/%d", &local);
  const std::string shown = Date(RealTime::GetCalendarTime(), false);
  // In UTC0 the local day is the count of whole 86400 s days, so equal quotients mean the same
  // date.
  const bool sameDay = std::time(nullptr) / static_cast<std::time_t>(kDay) == now / static_cast<std::time_t>(kDay);
  if (sameDay) {
    EXPECT_EQ(shown, expected);
  }
  // The virtual clock ran two days on while hardly any real time passed; the 60 s leave room for a
  // slow run.
  EXPECT_NEAR(RealTime::GetTime() - RealTime::GetCalendarTime(), 2 * kDay, 60.0);
}

TEST_F(RealTimeIn, FromTimeIsThatTimeOnTodaysLocalDate) {
  for (const char* rule : {"JST-9", "UTC0", "HST10"}) {
    Zone(rule);
    RealTime::InitModule();
    const std::string today = Date(RealTime::GetTime(), false);
    const TimeSeconds t = RealTime::FromTime("14:05:33.25");
    if (Date(RealTime::GetTime(), false) != today) continue;  // midnight passed meanwhile
    EXPECT_EQ(Date(t, true, true), today + " 14:05:33.250") << rule;
    EXPECT_DOUBLE_EQ(RealTime::FromTime("00:00:00"),
                     RealTime::Midnight() + Platform::LocalTimeCorrection());
  }
}

}  // namespace
