/*
 * Saves TZ before each test and restores or unsets it afterwards, calling tzset after each change
 * so the C library rereads it.
 */
#include "TimeZone_fixture.h"

#include <cstdlib>
#include <ctime>

#include "foundation/platform/Clock.h"

void TimeZoneTest::SetUp() {
  if (const char* tz = std::getenv("TZ")) saved_ = tz;
}

void TimeZoneTest::TearDown() {
  if (saved_) {
    setenv("TZ", saved_->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  Platform::UseComputerCalendar();
  Platform::UseRealClock();
}

void TimeZoneTest::Zone(const char* rule) {
  setenv("TZ", rule, 1);
  tzset();
}
