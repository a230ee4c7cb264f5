/* Preloaded (LD_PRELOAD) into the program by the tests of dates: the
 * computer's calendar clock, as clock_gettime gives it, reads
 * CALENDAR_START (whole seconds since 1970-01-01 00:00 UTC) when the
 * program starts and runs on with real time from there, so that a run can
 * begin a few seconds before midnight. The other clocks are left alone, and
 * without CALENDAR_START the calendar too. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

typedef int (*ClockGettime)(clockid_t, struct timespec*);

static ClockGettime real_clock_gettime;
/* Seconds the calendar is moved by, fixed once at load. */
static time_t shift;

static int IsCalendar(clockid_t id) { return id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE; }

__attribute__((constructor)) static void Start(void) {
  real_clock_gettime = (ClockGettime)dlsym(RTLD_NEXT, "clock_gettime");
  const char* start = getenv("CALENDAR_START");
  struct timespec now;
  if (start == NULL || real_clock_gettime == NULL || real_clock_gettime(CLOCK_REALTIME, &now) != 0) return;
  shift = (time_t)strtoll(start, NULL, 10) - now.tv_sec;
}

int clock_gettime(clockid_t id, struct timespec* tp) {
  if (real_clock_gettime == NULL) real_clock_gettime = (ClockGettime)dlsym(RTLD_NEXT, "clock_gettime");
  const int result = real_clock_gettime(id, tp);
  if (result == 0 && IsCalendar(id)) tp->tv_sec += shift;
  return result;
}
