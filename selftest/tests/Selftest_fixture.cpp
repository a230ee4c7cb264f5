/*
 * Gives a test known process-wide state. SetUp fixes the time zone, clocks, board type, amplifier
 * state and version text, and only then initialises the self-test modules; TearDown gives back the
 * time zone and the real clock and clears the version source, test output and alert answers. The
 * helpers turn console records and data files into strings a test can compare.
 */
#include "Selftest_fixture.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "acquisition/ADMeasure.h"
#include "acquisition/ZRV.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Types.h"
#include "dialogs/Alert.h"
#include "foundation/RealTime.h"
#include "foundation/Strings.h"
#include "foundation/TermIO.h"
#include "foundation/platform/Clock.h"
#include "foundation/tests/FrozenClock_fixture.h"
#include "selftest/Protocol.h"
#include "selftest/T3Tester.h"
#include "selftest/TestResultsBlock.h"
#include "shell/MacEnv.h"

namespace {

std::span<const char> Version23() { return "2.3"; }

// 2026-03-04 05:06:07.890 UTC, in seconds from 1990-01-01.
constexpr RealTime::TimeSeconds kFrozenTime = 1141448767.890;

}  // namespace

void SelftestTest::SetUp() {
  ConsoleTest::SetUp();
  // Copied into a string because setenv may invalidate the pointer from getenv; hadTz_ tells an
  // unset TZ from an empty one, so TearDown can restore either.
  if (const char* tz = std::getenv("TZ")) {
    hadTz_ = true;
    savedTz_ = tz;
  }
  setenv("TZ", "UTC0", 1);
  tzset();
  Platform::UseVirtualClock(0.0);
  RealTime::InitModule();
  StopCalendarAt(kFrozenTime);
  PutProgramClockBehind();
  Alert::ClearAnswers();
  ZRV::SetBoardType(ZRVBase::BoardQRN55);
  T3Base::InitModule();
  T3Types::State = {};
  T3Base::ADBoard = ZRVBase::BoardQRN55;
  T3Base::BoardVersion = 'R';
  T3Base::HardwareVersion = 0;
  T3MakeAuto::Nominal = {};
  ADMeasure::TestWriteMode = 1;
  Strings::Assign(MacEnv::Version, "Mereth 2.3 of the test suite");
  T3Tester::SetSoftwareVersionSource(Version23);
  T3Tester::InitAllModules();
}

void SelftestTest::TearDown() {
  Protocol::InitModule();
  T3Tester::SetSoftwareVersionSource(nullptr);
  ADMeasure::TestWriteMode = 0;
  Alert::ClearAnswers();
  if (hadTz_) {
    setenv("TZ", savedTz_.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  Platform::UseComputerCalendar();
  Platform::UseRealClock();
  // Initialised again after the switch back to the real clock, as SetUp did after the switch to
  // the virtual one.
  RealTime::InitModule();
  ConsoleTest::TearDown();
}

std::string SelftestTest::Notebook() const {
  TermIO::Flush();
  std::string text;
  // Records "a" and "b" give "a\nb\n"; no records give an empty string.
  for (const std::string& record : Records()) text += record + "\n";
  return text;
}

std::string SelftestTest::DataFile(const std::string& name) {
  return std::string(SELFTEST_TEST_DATA_DIR) + "/" + name;
}

std::string SelftestTest::ReadWhole(const std::string& path) {
  // Binary mode keeps line ends as stored. A file that cannot be opened yields an empty string,
  // just as an empty file does.
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}
