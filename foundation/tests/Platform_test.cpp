/*
 * Checks the platform layer piece by piece: host queries, number and text conversion, CRC-16,
 * thread handles, clocks, path settings and escaped text. Many tests run a table of cases through
 * one function and compare both the result and its error code or reason. Outputs are often filled
 * with a marker beforehand, so a value left alone can be told from one written. The clock, the
 * pointer warp and the environment are shared by the whole process, so tests that change them put
 * them back or set them afresh.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "foundation/platform/Clock.h"
#include "foundation/platform/Crc16.h"
#include "foundation/platform/EscapedText.h"
#include "foundation/platform/Host.h"
#include "foundation/platform/RealText.h"
#include "foundation/platform/Threads.h"
#include "foundation/platform/UserFolder.h"
#include "foundation/tests/Setting_fixture.h"
#include "foundation/tests/TempDirectory_fixture.h"

namespace {

using namespace Platform;

// ---- Host --------------------------------------------------------------

TEST(Host, IsLittleEndianMatchesTheBytesOfAnInteger) {
  const std::uint32_t one = 1;
  unsigned char first = 0;
  // Copies the byte at the lowest address: it is 1 where the low byte comes first and 0 where the
  // high byte does.
  std::memcpy(&first, &one, 1);
  EXPECT_EQ(IsLittleEndian(), first == 1);
}

TEST(Host, FreeDiskBytes) {
  EXPECT_GT(FreeDiskBytes("/"), 0.0);
  EXPECT_EQ(FreeDiskBytes(nullptr), 0.0);
  EXPECT_EQ(FreeDiskBytes("/no/such/directory/here"), 0.0);
  // An existing directory named by a path of 1025 characters.
  std::string longPath = "/";
  while (longPath.size() < 1025) longPath += "./";
  // The loop already ends at 1025 characters, one slash and 512 times "./", which still names the
  // root. The system itself takes such a path, so the 0 comes from the function's own limit.
  longPath.resize(1025, '/');
  EXPECT_EQ(FreeDiskBytes(longPath.c_str()), 0.0);
  // Drops the last slash; the path now ends in "/." and still names the root, so 1024 characters
  // is the longest length accepted.
  longPath.resize(1024);
  EXPECT_GT(FreeDiskBytes(longPath.c_str()), 0.0);
}

TEST(Host, AddressArithmetic) {
  char block[16] = {};
  EXPECT_EQ(AddADR(block, 5), block + 5);
  EXPECT_EQ(SubADR(block + 9, 4), block + 5);
  const char* constant = block;
  // The const pointer goes in and comes back const, and an offset of 0 changes nothing. The next
  // line goes to one past the end of the block, which may be formed but not read.
  EXPECT_EQ(AddADR(constant, -0), constant);
  EXPECT_EQ(SubADR(AddADR(constant, 16), 16), constant);
}

int warpedX = 0;
int warpedY = 0;
// Leaves the coordinates in globals, where the test can compare them after WarpTo returns.
void RecordWarp(int x, int y) {
  warpedX = x;
  warpedY = y;
}

TEST(Host, WarpToCallsTheRegisteredWarpOnly) {
  // No call here passes -1, so finding it still there proves that nothing was called while no warp
  // was registered.
  warpedX = warpedY = -1;
  SetPointerWarp(nullptr);
  WarpTo(10, 20);
  EXPECT_EQ(warpedX, -1);
  SetPointerWarp(RecordWarp);
  WarpTo(10, 20);
  EXPECT_EQ(warpedX, 10);
  EXPECT_EQ(warpedY, 20);
  // Unregisters the recorder, so that a later WarpTo in the same process does not reach it.
  SetPointerWarp(nullptr);
}

TEST(Host, LoadFrameworkBundle) {
  // The library exists, so the error can only come from the missing place for the result.
  EXPECT_EQ(LoadFrameworkBundle("libm.so.6", nullptr), kParamErr);

  // Starts as a non-nil pointer, its own address, so that the nil found after a failed load shows
  // the function cleared it.
  Bundle bundle = &bundle;
  EXPECT_EQ(LoadFrameworkBundle("NoSuchFramework.framework", &bundle), kCouldNotLoadBundle);
  EXPECT_EQ(bundle, nullptr);
  bundle = &bundle;
  EXPECT_EQ(LoadFrameworkBundle(nullptr, &bundle), kCouldNotLoadBundle);
  EXPECT_EQ(bundle, nullptr);

  ASSERT_EQ(LoadFrameworkBundle("libm.so.6", &bundle), 0);
  ASSERT_NE(bundle, nullptr);
  // Finding a symbol through the handle shows that it is a real loader handle; the caller then
  // closes it with dlclose.
  EXPECT_NE(dlsym(bundle, "cos"), nullptr);
  dlclose(bundle);
}

TEST(Host, ApplicationStart) {
  EXPECT_TRUE(ApplicationStart("/bin/true", nullptr, nullptr, nullptr, true));
  EXPECT_FALSE(ApplicationStart("/no/such/program", nullptr, nullptr, nullptr, false));
  EXPECT_FALSE(ApplicationStart(nullptr, nullptr, nullptr, nullptr, false));
  EXPECT_FALSE(ApplicationStart("", nullptr, nullptr, nullptr, false));
}

TEST(Host, HooksWithoutEffectReturn) {
  // Nothing is compared here; the test passes when both calls return.
  Sys_Beep(1);
  WMInitialize();
}

// ---- Text to real ------------------------------------------------------

TEST(StrToReal, Codes) {
  // Code 0 means the whole text was a number, 1 out of range, 2 characters left over or no number
  // at all, 3 nil or empty. Only code 3 leaves the value as it was: "abc" writes 0.0 and "1e400"
  // writes infinity. Leading blanks are skipped, but a trailing one counts as left over.
  const double kUnchanged = -7.25;
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    double value;
    int code;
  };
  const std::vector<Case> cases = {
      {"1.5", 1.5, 0},
      {"-2.5E3", -2500.0, 0},
      {"  42", 42.0, 0},
      {"1.5x", 1.5, 2},
      {"1.5 ", 1.5, 2},
      {"abc", 0.0, 2},
      {"", kUnchanged, 3},
      {nullptr, kUnchanged, 3},
      {"1e400", inf, 1},
      {"-1e400", -inf, 1},
  };
  for (const Case& c : cases) {
    double value = kUnchanged;
    int code = -1;
    StrToReal(c.text, value, code);
    SCOPED_TRACE(c.text == nullptr ? "nil" : c.text);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(value, c.value);
  }
}

TEST(StrToReal, UnderflowIsARangeError) {
  double value = 1.0;
  int code = -1;
  // 1e-400 lies below the smallest double above zero, about 4.9e-324, so zero replaces the 1.0 and
  // the code is the same as for overflow.
  StrToReal("1e-400", value, code);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(value, 0.0);
}

// ---- Real to text ------------------------------------------------------

// Destinations live on the heap at exactly their capacity, so the address
// sanitizer sees any write past the end; they start as '#' so that missing
// NUL filling shows.
std::vector<char> Destination(std::size_t capacity) { return std::vector<char>(capacity, '#'); }

// The text followed by NULs up to the capacity (or cut to it).
std::vector<char> Filled(const std::string& text, std::size_t capacity) {
  std::vector<char> expected(capacity, '\0');
  // Copies no more than fits: "2.50" in a capacity of 3 is expected as "2.5" without a NUL.
  std::memcpy(expected.data(), text.data(), std::min(text.size(), capacity));
  return expected;
}

TEST(RealText, Fixed) {
  struct Case {
    double x;
    int decimals;
    std::size_t capacity;
    std::string text;
  };
  // Text that is too long is cut at the end, not refused. 1e30 with 20 decimals needs 31 digits, a
  // point and 20 more, 52 characters: 60 leaves room for NULs, 52 fits exactly and 45 keeps 13
  // decimals. A value that rounds to zero keeps its minus sign.
  const std::vector<Case> cases = {
      {2.5, 2, 10, "2.50"},
      {2.5, 2, 4, "2.50"},  // fills the destination: no NUL
      {2.5, 2, 3, "2.5"},
      {-0.125, 0, 5, "-0"},
      // Longer than the old 40-character work buffer, and not cut.
      {1e30, 20, 60, "1000000000000000019884624838656.00000000000000000000"},
      {1e30, 20, 52, "1000000000000000019884624838656.00000000000000000000"},
      {1e30, 20, 45, "1000000000000000019884624838656.0000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<char> text = Destination(c.capacity);
    RealToFixed(c.x, c.decimals, text);
    EXPECT_EQ(text, Filled(c.text, c.capacity));
  }
}

TEST(RealText, FixedFormOfTheLargestMagnitudes) {
  // The text takes a sign, 301 digits and ".00", 305 characters, so 310 leaves five NULs and it
  // can be read as a C string below.
  std::vector<char> text = Destination(310);
  RealToFixed(-1e300, 2, text);
  const std::string written(text.data());
  ASSERT_EQ(written.size(), 305U);
  EXPECT_EQ(written.substr(0, 40), "-100000000000000005250476025520442024870");
  EXPECT_EQ(written.substr(302), ".00");
  EXPECT_EQ(text, Filled(written, 310));
}

TEST(RealText, Float) {
  struct Case {
    double x;
    int digits;
    std::size_t capacity;
    std::string text;
  };
  // The second number counts significant digits, not decimals: 3 turns 1234.5 into 1.23E+03, and 1
  // drops the point altogether. Cutting works from the end here too, so at 41 characters the
  // exponent is lost.
  const std::vector<Case> cases = {
      {1234.5, 3, 12, "1.23E+03"},
      {-0.0, 1, 8, "-0E+00"},
      {-1.2345678901234567e-300, 45, 60, "-1.23456789012345675670158163370173162777343645E-300"},
      {-9.87654321e+123, 45, 52, "-9.87654320999999945105535498957093713727488519E+123"},
      {-9.87654321e+123, 45, 41, "-9.87654320999999945105535498957093713727"},
      // Digits below 1 leave the precision to the C library's default of 6.
      {1.0, 0, 20, "1.000000E+00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<char> text = Destination(c.capacity);
    RealToFloat(c.x, c.digits, text);
    EXPECT_EQ(text, Filled(c.text, c.capacity));
  }
}

TEST(RealText, EmptyDestinationIsLeftAlone) {
  // An empty span has no room even for a NUL, so the calls must return without writing.
  RealToFloat(1.0, 5, std::span<char>());
  RealToFixed(1.0, 5, std::span<char>());
}

// ---- CRC-16 ------------------------------------------------------------

TEST(Crc16, TableEntries) {
  // From a zero crc one step yields the table entry of the byte itself.
  EXPECT_EQ(CRC16_Compute(0, 0), 0x0000);
  EXPECT_EQ(CRC16_Compute(0, 1), 0xC0C1);
  // The single set bit of 128 reaches the low end after seven shifts and is pushed out by the
  // eighth, which leaves the bare polynomial 0xA001.
  EXPECT_EQ(CRC16_Compute(0, 128), 0xA001);
  EXPECT_EQ(CRC16_Compute(0, 255), 0x4040);
}

TEST(Crc16, ArcCheckValue) {
  // Starts from zero and feeds each result into the next step; 0xBB3D is the published check value
  // of CRC-16/ARC for these nine digits.
  std::uint16_t crc = 0;
  for (const char c : std::string("123456789")) crc = CRC16_Compute(crc, static_cast<std::uint8_t>(c));
  EXPECT_EQ(crc, 0xBB3D);
}

// ---- Threads without a thread ------------------------------------------

TEST(Threads, NilHandlesAreIgnored) {
  // With no thread behind the handle there is nothing left to end, which counts as success.
  EXPECT_TRUE(ThreadEnd(nullptr, 10.0));
  EXPECT_TRUE(ThreadKill(nullptr));
  Mutex_Lock(nullptr);
  Mutex_Release(nullptr);
  Mutex_Destroy(nullptr);
  // An empty procedure starts no thread and gives nil, and the test's own thread has not been
  // asked to stop.
  EXPECT_EQ(ThreadStart(ThreadProc(), 0), nullptr);
  EXPECT_FALSE(ThreadStopRequested());
}

TEST(Threads, MutexCanBeLockedAgainAfterRelease) {
  MutexHandle mutex = Mutex_Create();
  ASSERT_NE(mutex, nullptr);
  Mutex_Lock(mutex);
  EXPECT_FALSE(mutex->try_lock());
  Mutex_Release(mutex);
  EXPECT_TRUE(mutex->try_lock());
  // The successful try_lock above holds the mutex, so it is let go before being destroyed.
  mutex->unlock();
  Mutex_Destroy(mutex);
}

// ---- Clock -------------------------------------------------------------

TEST(RealClock, WaitsLastAtLeastTheirTime) {
  const double start = ElapsedSeconds();
  SleepSeconds(0.03);
  const double slept = ElapsedSeconds();
  // Only lower bounds are checked, since a busy machine may stretch a wait by an unknown amount.
  EXPECT_GE(slept - start, 0.03);
  WaitSeconds(0.03);
  const double waited = ElapsedSeconds();
  EXPECT_GE(waited - slept, 0.03);
  WaitSeconds(0.005);  // inside the busy margin: pure polling
  EXPECT_GE(ElapsedSeconds() - waited, 0.005);
}

TEST(RealClock, WaitsForNothingReturn) {
  // Negative, NaN and zero times must return; a wait that took one for a real deadline could hang
  // the test.
  SleepSeconds(-1.0);
  SleepSeconds(std::nan(""));
  WaitSeconds(0.0);
  WaitSeconds(-5.0);
  Mach_Sleep(0.0);
}

TEST(RealClock, AdvanceIsIgnored) {
  const double before = ElapsedSeconds();
  Advance(1000.0);
  // Had the real clock taken the advance, the difference would be at least 1000.
  EXPECT_LT(ElapsedSeconds() - before, 1000.0);
}

// Each test starts at virtual time 0, and the real clock comes back afterwards because the choice
// of clock holds for the whole process.
class VirtualClock : public ::testing::Test {
 protected:
  void SetUp() override { UseVirtualClock(0.0); }
  void TearDown() override { UseRealClock(); }
};

TEST_F(VirtualClock, TicksAfterTenSeconds) {
  EXPECT_EQ(Tick_Count(), 0U);
  Advance(10.0);
  EXPECT_EQ(ElapsedSeconds(), 10.0);
  EXPECT_EQ(Tick_Count(), 601U);  // 601.667 truncated
}

TEST_F(VirtualClock, WaitsMoveTimeToTheirDeadline) {
  struct Step {
    void (*wait)(double);
    double seconds;
    double after;
  };
  // The steps share one clock, so the expected times add up: 2.5, then 0.5 more gives 3.0, and 1.0
  // more gives 4.0. Zero, negative and NaN waits leave it at 4.25. These values are exact in
  // binary, so they can be compared for equality.
  const std::vector<Step> steps = {
      {SleepSeconds, 2.5, 2.5}, {Mach_Sleep, 0.5, 3.0},   {WaitSeconds, 1.0, 4.0},
      {WaitSeconds, 0.25, 4.25}, {WaitSeconds, 0.0, 4.25}, {SleepSeconds, -3.0, 4.25},
      {WaitSeconds, std::nan(""), 4.25},
  };
  for (const Step& step : steps) {
    step.wait(step.seconds);
    EXPECT_EQ(ElapsedSeconds(), step.after) << "after waiting " << step.seconds;
  }
}

TEST_F(VirtualClock, AdvanceAddsAndNeverGoesBack) {
  Advance(1.5);
  Advance(1.5);
  EXPECT_EQ(ElapsedSeconds(), 3.0);
  // Taken at its word, -2.0 would give 1.0, and a NaN would spoil every later sum; both are
  // ignored.
  Advance(-2.0);
  Advance(std::nan(""));
  EXPECT_EQ(ElapsedSeconds(), 3.0);
}

TEST_F(VirtualClock, HugeWaitsStayFinite) {
  // An infinite wait must move time far ahead but stay finite, or no later wait could move it any
  // further.
  SleepSeconds(std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isfinite(ElapsedSeconds()));
  EXPECT_GT(ElapsedSeconds(), 1e8);
}

TEST_F(VirtualClock, CalendarKeepsTheComputersTime) {
  const double before = UtcSeconds();
  Advance(3600.0);
  // Virtual time went ahead an hour, yet the calendar may show only the moments the test really
  // took.
  EXPECT_LT(UtcSeconds() - before, 60.0);
  EXPECT_NEAR(UtcSeconds(), static_cast<double>(std::time(nullptr)), 2.0);
}

TEST(ClockSwitch, StartingAtTheCurrentTimeAvoidsAJump) {
  // Beginning the virtual clock at the real reading keeps time from running backwards at either
  // switch: real, installed and the last reading never decrease.
  const double real = ElapsedSeconds();
  UseVirtualClock(real);
  const double installed = ElapsedSeconds();
  UseRealClock();
  EXPECT_GE(installed, real);
  EXPECT_GE(ElapsedSeconds(), installed);
}

// ---- Path settings -----------------------------------------------------

TEST(PathSetting, ARelativePathIsAnchoredWhereTheProgramStarts) {
  // The expected paths are the current folder plus the setting, with nothing tidied: "./state"
  // becomes the folder followed by "/./state". A nil in the second column means the value must
  // stay as it was.
  const std::string here = std::filesystem::current_path().string();
  const struct {
    const char* value;  // nullptr: unset
    const char* anchored;
  } cases[] = {
      {"rack/three.rack", "/rack/three.rack"},
      {"./state", "/./state"},
      {"/already/absolute", nullptr},
      {"", nullptr},
      {nullptr, nullptr},
  };
  constexpr char kVariable[] = "PATH_SETTING_UNDER_TEST";
  for (const auto& c : cases) {
    if (c.value == nullptr) {
      unsetenv(kVariable);
    } else {
      setenv(kVariable, c.value, 1);
    }
    AnchorPathSetting(kVariable);
    const char* now = std::getenv(kVariable);
    const char* label = c.value == nullptr ? "(unset)" : c.value;
    if (c.value == nullptr) {
      EXPECT_EQ(now, nullptr) << label;
    } else {
      // Stops before a nil pointer could be compared with a string.
      ASSERT_NE(now, nullptr) << label;
      EXPECT_EQ(now, c.anchored == nullptr ? std::string(c.value) : here + c.anchored) << label;
    }
  }
  unsetenv(kVariable);
}

using FolderSettingTest = TempDirectoryTest;

// A setting that names a folder is taken when the folder is there or could
// be made; nothing is left of asking.
TEST_F(FolderSettingTest, AFolderIsTakenWhenItIsOneOrCouldBeMade) {
  PutFile("file", "");
  std::filesystem::create_directory(Path("folder"));
  const struct {
    std::string path;
    std::string why;  // empty: taken
  } cases[] = {
      {Path("folder"), ""},
      {Path("folder/"), ""},
      {Path("new"), ""},
      {Path("new/deeper/still"), ""},
      {"relative/to/here", ""},
      {Path("file"), "is not a folder"},
      {Path("file/below"), "cannot be made: Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A reason from an earlier call must not survive, so success has to empty it.
    std::string why = "left over";
    EXPECT_EQ(CanBeFolder(c.path, why), c.why.empty());
    EXPECT_EQ(why, c.why);
  }
  // The folders that could be made were only asked about; none of them may be there now.
  EXPECT_EQ(Listing(), "file folder");
}

// The temporary folder is the first variable that names one, an empty one
// counting as unset; /tmp without any.
TEST_F(FolderSettingTest, TheTemporaryFolderIsTheFirstVariableSetAndNotEmpty) {
  PutFile("file", "");
  const std::optional<std::string> unset;
  // The first variable that is not empty decides, even when it is unusable: with TMPDIR naming a
  // file, the good folder in TMP is not tried and the result is empty.
  const struct {
    std::optional<std::string> tmpdir;
    std::optional<std::string> tmp;
    std::string folder;  // empty: none, and why
    std::string why;
  } cases[] = {
      {unset, unset, "/tmp", ""},
      {"", unset, "/tmp", ""},
      {"", "", "/tmp", ""},
      {Dir(), unset, Dir(), ""},
      {"", Dir(), Dir(), ""},
      {Path("file"), Dir(), "", Path("file") + ": is not a folder"},
      {Path("none"), unset, "", Path("none") + ": No such file or directory"},
  };
  // Cleared for the whole test, so that values from the machine running it cannot change the
  // outcome.
  const Setting temp("TEMP", nullptr);
  const Setting tempdir("TEMPDIR", nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpdir.value_or("unset") + ", " + c.tmp.value_or("unset"));
    // An optional without a value becomes nullptr, which unsets the variable, while "" sets it to
    // empty; the cases need both.
    const Setting tmpdir("TMPDIR", c.tmpdir ? c.tmpdir->c_str() : nullptr);
    const Setting tmp("TMP", c.tmp ? c.tmp->c_str() : nullptr);
    std::string why;
    EXPECT_EQ(TemporaryFolder(why), c.folder);
    EXPECT_EQ(why, c.why);
  }
}

// The rights say nothing of a folder that takes no files, whoever asks:
// the folder is written to. /proc/self takes no file, /sys no folder.
TEST_F(FolderSettingTest, AFolderThatTakesNoFilesIsRefused) {
  // The last name has 300 characters, more than the 255 bytes a Linux file name may take.
  const struct {
    std::string path;
    std::string why;  // how the reason begins; the host words the rest
  } cases[] = {
      {"/proc/self", "cannot be written: "},
      {"/sys/mereth", "cannot be made: "},
      {Path(std::string(300, 'y')), "cannot be made: File name too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    EXPECT_FALSE(CanBeFolder(c.path, why));
    EXPECT_TRUE(why.starts_with(c.why)) << why;
  }
  EXPECT_EQ(Listing(), "");
}

TEST(EscapedText, ShowsEveryByteOnOneLineAndCutsALongText) {
  EXPECT_EQ(Escaped("plain text"), "plain text");
  // The length is given because the text holds a NUL that would otherwise end it early. The
  // backslash is doubled, so that a real one cannot be taken for the start of an escape.
  EXPECT_EQ(Escaped(std::string("a\\b\x1b[2J\n\x00\xff", 10)), "a\\\\b\\x1B[2J\\x0A\\x00\\xFF");
  const std::string cut = Escaped(std::string(500, 'x'));
  EXPECT_EQ(cut, std::string(kLongestShown, 'x') + "...");
  EXPECT_EQ(SettingRefusal("MERETH_X", "v\x7f", "is bad"), "MERETH_X: \"v\\x7F\" is bad");
  // Shown in double quotes, the text cannot seem to end early.
  EXPECT_EQ(SettingRefusal("MERETH_X", "a\" b", "is bad"), "MERETH_X: \"a\\x22 b\" is bad");
}

}  // namespace
