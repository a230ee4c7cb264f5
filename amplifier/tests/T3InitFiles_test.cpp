// Default scale and C-fast names, and the loading of both records through
// loaders that read a temporary folder, with the interface closed.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "amplifier/T3Auto.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Error.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Select.h"
#include "amplifier/T3Types.h"
#include "amplifier/tests/AmplifierCore_fixture.h"
#include "amplifier/tests/EEPROMRack_fixture.h"
#include "amplifier/tests/ScaleLoaders_fixture.h"
#include "foundation/Buffer.h"
#include "foundation/GLP.h"
#include "foundation/Strings.h"
#include "foundation/tests/TempDirectory_fixture.h"

namespace {

// A load changes global state: the records, the two loaded flags, the file names and the error
// code. SetUp therefore gives each test the same start, with letter R, serial 123456, no
// remembered names and both flags down. A flag found up after LoadRecords was then raised by that
// test's own load. Files are named by relative paths, so the tests rely on the temporary folder
// being the working directory.
class T3InitFilesTest : public TempDirectoryTest {
 protected:
  void SetUp() override {
    TempDirectoryTest::SetUp();
    Buffer::InitModule();
    GLP::InitModule();
    T3Select::InitModule();
    StartAmplifierCore('R');
    Strings::Assign(T3Base::SerialNumber, "123456");
    Strings::Clear(T3Init::ScaleFileName);
    Strings::Clear(T3Init::CFastFileName);
    T3Init::ScaleFileLoaded = false;
    T3Init::CFastFileLoaded = false;
    // The two loader objects outlive a test and collect the names they were called with. Without
    // this reset, Names() would also list the calls of the test before.
    scaleLoader = {};
    cFastLoader = {};
  }
  void TearDown() override {
    // The modules go down in the reverse of their start: T3Select before Buffer, and the temporary
    // folder last.
    T3Select::Shutdown();
    Buffer::Shutdown();
    StartAmplifierCore('R');
    TempDirectoryTest::TearDown();
  }

  struct Outcome {
    std::int32_t first = -1;
    std::int32_t last = -1;
    std::string message;
  };
  // Runs one load for the board in force, with the recording loaders unless a test passes others.
  // A null loader is a valid argument here, since FailuresGiveTheirCodesAndTexts expects it to end
  // in code 29.
  static Outcome LoadRecords(T3Init::FileLoaderProc scale = LoadScale,
                             T3Init::FileLoaderProc cFast = LoadCFast) {
    // The text is a marker: a load that goes well must not write to the message, so the tests look
    // for "untouched" after success. The buffer must be an array the callee can fill, hence the
    // copy into the Outcome afterwards.
    char message[256] = "untouched";
    Outcome outcome;
    outcome.first = 0;
    outcome.last = 0;
    T3Init::DoLoadScaleFiles(message, outcome.first, outcome.last, scale, cFast);
    outcome.message = message;
    return outcome;
  }
};

// One row of the name table. The field given is what the buffer holds before the call, and of it
// only the folder part comes back in scaleName and cFastName.
struct NameCase {
  const char* serial;
  std::int32_t rackBoards;
  std::uint8_t board;
  std::uint8_t selector;
  bool extendedRange;
  bool shortForm;
  const char* given;
  const char* scaleName;
  const char* cFastName;
};

TEST_F(T3InitFilesTest, DefaultNamesFollowSerialRangeBoardAndSelector) {
  // The extension counts the board from one and the selector follows it: board 1 of three gives
  // .TL2, and selector 3 makes that .TL2_3. Board 0 has .TLV whether or not it is alone. The
  // extended range adds _Ext to the scale name only, so both ranges share one C-fast file.
  const NameCase cases[] = {
      {"123456", 1, 0, 0, false, false, "", "SCALE-123456.TLV", "CFAST-123456.TLV"},
      {"123456", 1, 0, 0, false, true, "", "SC123456.TLV", "CF123456.TLV"},
      {"123456", 1, 0, 0, true, false, "", "SCALE-123456_Ext.TLV", "CFAST-123456.TLV"},
      {"123456", 1, 0, 0, true, true, "", "SC123456_Ext.TLV", "CF123456.TLV"},
      {"123456", 3, 1, 3, false, false, "", "SCALE-123456.TL2_3", "CFAST-123456.TL2_3"},
      {"123456", 3, 0, 2, false, false, "", "SCALE-123456.TLV_2", "CFAST-123456.TLV_2"},
      {"123456", 1, 0, 0, false, false, "Scales:SCALE-1.TLV", "Scales:SCALE-123456.TLV",
       "Scales:CFAST-123456.TLV"},
      {"123456", 1, 0, 0, false, true, "a/b\\SC.TLV", "a/b\\SC123456.TLV", "a/b\\CF123456.TLV"},
      {"", 1, 0, 0, false, false, "", "SCALE.TLV", "CFAST.TLV"},
      {"", 1, 0, 0, false, true, "", "SCALE.TLV", "CFAST.TLV"},
      // A serial that would lead out of the folder never reaches a name.
      {"../../", 1, 0, 0, false, false, "dir/", "dir/SCALE.TLV", "dir/CFAST.TLV"},
  };
  T3Base::MaxSelectors = 8;
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.scaleName);
    Strings::Assign(T3Base::SerialNumber, Text(c.serial));
    T3Base::FirstRackBoards = c.rackBoards;
    T3Base::T3Boards = c.rackBoards;
    T3Types::State.Board = c.board;
    T3Types::State.Selector = c.selector;
    T3Types::State.VrefX2 = c.extendedRange;
    char scale[256];
    // DefaultScaleName reads its buffer before it overwrites it. From "a/b\SC.TLV" it keeps "a/b\"
    // and replaces the rest; the rows show that colon, slash and backslash each end a folder.
    Strings::Assign(scale, Text(c.given));
    T3Init::DefaultScaleName(scale, c.shortForm);
    EXPECT_STREQ(scale, c.scaleName);
    char cFast[256] = {};
    // The scale name just made is handed on, and the C-fast name takes its folder from there, as
    // "Scales:" shows.
    T3Init::DefaultCFastName(cFast, scale, c.shortForm);
    EXPECT_STREQ(cFast, c.cFastName);
  }
}

// On two racks the name tells every board apart: by the serial where the
// racks have their own, else by the global number, also where a board is
// alone in its rack.
TEST_F(T3InitFilesTest, TwoRacksGiveEveryBoardANameOfItsOwn) {
  struct Case {
    std::int32_t firstRack, secondRack;
    const char* serial2;
    std::uint8_t board;
    const char* name;
  } cases[] = {
      {1, 1, "123456", 0, "SCALE-123456.TLV"}, {1, 1, "123456", 1, "SCALE-123456.TL2"},
      {1, 1, "654321", 1, "SCALE-654321.TLV"}, {2, 1, "123456", 2, "SCALE-123456.TL3"},
      {2, 1, "123456", 1, "SCALE-123456.TL2"}, {3, 3, "123456", 4, "SCALE-123456.TL5"},
      {3, 3, "654321", 4, "SCALE-654321.TL2"}, {4, 4, "123456", 7, "SCALE-123456.TL8"},
  };
  // Rows with the same two racks differ only in the second serial. Board 4 of a 3+3 rack is the
  // fifth board overall, so a shared serial gives .TL5. With its own serial it counts within its
  // rack, 4 - 3 = 1, the second board there, and gets .TL2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    T3Base::FirstRackBoards = c.firstRack;
    T3Base::SecondRackBoards = c.secondRack;
    T3Base::T3Boards = c.firstRack + c.secondRack;
    // Board numbers start at 0, so with three boards in the first rack, board 3 is the first one
    // of the second rack.
    T3Base::IsSecondRack = c.board >= c.firstRack;
    Strings::Assign(T3Base::SerialNumber1, "123456");
    Strings::Assign(T3Base::SerialNumber2, Text(c.serial2));
    // No board is selected through T3Panel in this test, so the serial in force has to be switched
    // by hand to that of the board's rack.
    Strings::Assign(T3Base::SerialNumber, T3Base::IsSecondRack ? T3Base::SerialNumber2 : T3Base::SerialNumber1);
    T3Types::State.Board = c.board;
    char scale[256] = {};
    T3Init::DefaultScaleName(scale, false);
    EXPECT_STREQ(scale, c.name);
  }
}

// The form follows the scale name and not the flag: the flag asks for the long form in each row,
// yet SC123456.XYZ gives the short CF123456.XYZ. A name that does not begin with SC lends only its
// folder. The word SCALE is matched by case, so SCale only has its first two letters exchanged,
// while the _ext ending is dropped in either case.
TEST_F(T3InitFilesTest, CFastNamesFromOtherNames) {
  struct Case {
    const char* scale;
    const char* previous;
    const char* expected;
  } cases[] = {
      {"SC123456.XYZ", "", "CF123456.XYZ"},
      {"old/SCALE-123456_EXT.TLV", "", "old/CFAST-123456.TLV"},
      {"old/SCale-123456_ext.TL3", "", "old/CFale-123456.TLV"},
      {"", "prev:CF99.TLV", "prev:CFAST-123456.TLV"},
      {"notes/mine.TLV", "", "notes/CFAST-123456.TLV"},
  };
  for (const Case& c : cases) {
    char cFast[256];
    Strings::Assign(cFast, Text(c.previous));
    T3Init::DefaultCFastName(cFast, Text(c.scale), false);
    EXPECT_STREQ(cFast, c.expected) << c.scale;
  }
}

TEST_F(T3InitFilesTest, AttemptsGoFromTheFolderToTheOperator) {
  // Only the folder of the remembered name counts; old.TLV itself is not tried. The order is long
  // form, then short form in cal/, the same two without a folder, and last a question to the
  // operator. When that fails too, the load ends with code 3 before the C-fast loader is called.
  Strings::Assign(T3Init::ScaleFileName, "cal/old.TLV");
  const Outcome outcome = LoadRecords();
  EXPECT_EQ(scaleLoader.Names(),
            (std::vector<std::string>{"cal/SCALE-123456.TLV", "cal/SC123456.TLV", "SCALE-123456.TLV",
                                      "SC123456.TLV", "SCALE-123456.TLV (ask)"}));
  EXPECT_TRUE(cFastLoader.calls.empty());
  EXPECT_EQ(outcome.first, 3);
  EXPECT_EQ(outcome.last, 3);
  EXPECT_EQ(outcome.message, "No SCALE file loaded.");
  EXPECT_FALSE(T3Init::ScaleFileLoaded);
}

TEST_F(T3InitFilesTest, BothRecordsComeFromTheirFilesInTheFormFound) {
  T3Scale::ScaleRecord record = SampleScale(0);
  // Only the short names exist on disk, so the long scale name has to fail first. The form that
  // succeeded is then used for the C-fast file, which is why a single C-fast call is expected
  // below.
  ASSERT_TRUE(SaveScaleFile("SC123456.TLV", record));
  ASSERT_TRUE(SaveCFastFile("CF123456.TLV", SampleCFast(0)));
  const Outcome outcome = LoadRecords();
  EXPECT_EQ(outcome.last, 0);
  EXPECT_EQ(outcome.message, "untouched");
  EXPECT_EQ(cFastLoader.Names(), (std::vector<std::string>{"CF123456.TLV"}));
  EXPECT_TRUE(T3Init::ScaleFileLoaded);
  EXPECT_TRUE(T3Init::CFastFileLoaded);
  EXPECT_TRUE(T3Base::Initialized);
  EXPECT_STREQ(T3Scale::Scale.SerialNumber.data(), "123456");
  EXPECT_EQ(T3Scale::Scale.CFastFactor, record.CFastFactor);
  EXPECT_STREQ(T3Types::State.ScaleDate, T3Scale::Scale.CalibDate.data());
  EXPECT_TRUE(T3Auto::CFastTable == SampleCFast(0));
}

TEST_F(T3InitFilesTest, FailuresGiveTheirCodesAndTexts) {
  // What the defaults make of the record a refusing reader leaves cleared.
  T3Scale::Scale = {};
  T3Scale::LoadDefaults();
  const T3Scale::ScaleRecord defaults = T3Scale::Scale;
  struct Case {
    const char* name;
    const char* fileSerial;  // the scale file's, "-" none written
    char fileLetter;
    T3Init::FileLoaderProc scale;
    T3Init::FileLoaderProc cFast;
    bool cFastFile;
    TestLoader::Mode mode;
    std::int32_t code;
    const char* message;
  } cases[] = {
      {"nil scale loader", "123456", 'R', nullptr, LoadCFast, true, TestLoader::kFromFolder, 29,
       "fatal error (LoadScaleProc=NIL)"},
      {"loader without data", "123456", 'R', LoadScale, LoadCFast, true, TestLoader::kClaimsWithoutData, 29,
       "fatal error in user function"},
      {"nil C-fast loader", "123456", 'R', LoadScale, nullptr, true, TestLoader::kFromFolder, 29,
       "fatal error (LoadCFastProc=NIL)"},
      {"no C-fast file", "123456", 'R', LoadScale, LoadCFast, false, TestLoader::kFromFolder, 4,
       "No CFAST file loaded."},
      {"other serial", "654321", 'R', LoadScale, LoadCFast, true, TestLoader::kFromFolder, 9,
       "The Serial No (654321) in this SCALE file does not match the connected TLV3 (123456)! File "
       "\"SCALE-123456.TLV\"."},
      {"other letter", "", 'Q', LoadScale, LoadCFast, true, TestLoader::kFromFolder, 10,
       "The board version (Q) in this SCALE file does not match the connected TLV3 (R)! File \"SCALE-123456.TLV\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row must see only the files it writes. Without the removal, the row without a C-fast
    // file would find the one left by an earlier row.
    std::remove("SCALE-123456.TLV");
    std::remove("CFAST-123456.TLV");
    T3Scale::ScaleRecord record = SampleScale(0);
    record.BoardLetter = c.fileLetter;
    // The saved file takes its serial from the global in force, so that is changed for the writing
    // only and set back afterwards. The file then holds 654321 under a name with 123456, so it is
    // found by name and refused for its content.
    Strings::Assign(T3Base::SerialNumber, Text(c.fileSerial));
    ASSERT_TRUE(SaveScaleFile("SCALE-123456.TLV", record));
    Strings::Assign(T3Base::SerialNumber, "123456");
    if (c.cFastFile) { ASSERT_TRUE(SaveCFastFile("CFAST-123456.TLV", SampleCFast(0))); }
    T3Base::BoardVersion = 'R';
    scaleLoader = {};
    // The mode is set after the reset, which would otherwise undo it. It concerns the scale loader
    // only; the C-fast loader keeps its default.
    scaleLoader.mode = c.mode;
    cFastLoader = {};
    const Outcome outcome = LoadRecords(c.scale, c.cFast);
    EXPECT_EQ(outcome.first, c.code);
    EXPECT_EQ(outcome.last, c.code);
    EXPECT_EQ(outcome.message, c.message);
    if (c.code == 9 || c.code == 10) {
      // A refused file leaves the defaults, never the reader's zeros.
      EXPECT_EQ(T3Scale::Scale.CFastFactor, defaults.CFastFactor);
      EXPECT_EQ(T3Scale::Scale.CSlowRangeMax, defaults.CSlowRangeMax);
      // Shows that the comparison above means something: were the defaults zero as well, a record
      // left cleared would pass it.
      EXPECT_NE(defaults.CSlowRangeMax[1], 0.0);
      EXPECT_FALSE(T3Init::ScaleFileLoaded);
      EXPECT_TRUE(cFastLoader.calls.empty());
    }
  }
}

// A refused file is named: each board keeps files of both kinds for each
// probe, and a file cut short or overwritten looks like any other.
TEST_F(T3InitFilesTest, ARefusedFileIsNamed) {
  ASSERT_TRUE(SaveScaleFile("written.TLV", SampleScale(0)));
  ASSERT_TRUE(SaveCFastFile("written-cfast.TLV", SampleCFast(0)));
  // The good files are read back as bytes, so that each row can cut or replace them. Binary mode
  // keeps line-end translation from changing the length.
  const auto content = [](const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  const std::string scale = content("written.TLV");
  const std::string cFast = content("written-cfast.TLV");
  // As long as a real scale file, and still expected to fail with the length text, so the check
  // cannot go by the size on disk alone.
  std::string random(scale.size(), '\0');
  std::uint32_t seed = 86;
  for (char& c : random) {
    // Unsigned arithmetic wraps at 32 bits, and the fixed seed gives the same bytes on each run.
    // The top byte is used because the low bits of such a generator repeat after short periods.
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  const struct {
    const char* what;
    std::uint8_t selector;
    std::string scaleFile;
    std::string cFastFile;
    const char* message;
  } cases[] = {
      {"a scale file cut short", 0, scale.substr(0, 1000), cFast,
       "This is not a SCALE file (file length mismatch). File \"SCALE-123456.TLV\"."},
      {"a scale file of random bytes", 0, random, cFast,
       "This is not a SCALE file (file length mismatch). File \"SCALE-123456.TLV\"."},
      {"a C-fast file cut short", 0, scale, cFast.substr(0, 9000),
       "This is not a CFAST file (file length mismatch). File \"CFAST-123456.TLV\"."},
      {"a C-fast file of random bytes", 0, scale, random,
       "This is not a CFAST file (file length mismatch). File \"CFAST-123456.TLV\"."},
      {"the third probe's scale file", 3, scale.substr(0, 1000), cFast,
       "This is not a SCALE file (file length mismatch). File \"SCALE-123456.TLV_3\"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    T3Types::State.Selector = c.selector;
    // Follows the naming rule for probes: selector 3 gives "_3" after the extension, and selector
    // 0 gives nothing.
    const std::string suffix = c.selector > 1 ? "_" + std::to_string(c.selector) : "";
    // The unnamed stream closes at the end of the statement, so the bytes are on disk before the
    // load. Opening it also empties the file of the row before.
    std::ofstream("SCALE-123456.TLV" + suffix, std::ios::binary) << c.scaleFile;
    std::ofstream("CFAST-123456.TLV" + suffix, std::ios::binary) << c.cFastFile;
    const Outcome outcome = LoadRecords();
    EXPECT_NE(outcome.last, 0);
    EXPECT_EQ(outcome.message, c.message);
  }
}

// One bit of each file's payload flipped after writing: a letter of the
// scale record's tag, the lowest mantissa bit of a C-fast coefficient.
void FlipAfterWriting(const std::string& name, std::size_t payloadOffset) {
  std::fstream file(name, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(static_cast<std::streamoff>(282 + payloadOffset));
  const int byte = file.get();
  // get() moved the position on by one, and a file stream needs a new position between reading and
  // writing in any case. Without the seek, the changed byte would not land on its own place.
  file.seekp(static_cast<std::streamoff>(282 + payloadOffset));
  // Exclusive-or with 1 turns only the lowest bit, so 'R' (0x52) would become 'S' (0x53). The
  // length stays the same, which leaves the checksum as the means to notice it.
  file.put(static_cast<char>(byte ^ 1));
}

TEST_F(T3InitFilesTest, AFileChangedAfterWritingIsReadWithAWarningOutsideTheRulesAndRefusedUnder) {
  struct Case {
    bool check;
    std::int32_t code;
    const char* message;
  } cases[] = {
      {false, 0, "untouched"},
      {true, 30, "CRC value of SCALE file is incorrect. File \"SCALE-123456.TLV\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.check);
    // The first row loads both files and raises these flags; left up, they would spoil the second
    // row, which expects them down.
    T3Init::ScaleFileLoaded = false;
    T3Init::CFastFileLoaded = false;
    ASSERT_TRUE(SaveScaleFile("SCALE-123456.TLV", SampleScale(0)));
    ASSERT_TRUE(SaveCFastFile("CFAST-123456.TLV", SampleCFast(0)));
    FlipAfterWriting("SCALE-123456.TLV", 1418);
    FlipAfterWriting("CFAST-123456.TLV", 4);
    // Set after the files are written and altered, so that the check governs the reading only.
    GLP::Check = c.check;
    testing::internal::CaptureStderr();
    const Outcome outcome = LoadRecords();
    const std::string alerts = testing::internal::GetCapturedStderr();
    // Lowered before the expectations, so that the global does not reach the next row or a later
    // test.
    GLP::Check = false;
    EXPECT_EQ(outcome.last, c.code);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(T3Init::ScaleFileLoaded, c.code == 0);
    EXPECT_EQ(T3Init::CFastFileLoaded, c.code == 0);
    // Both files are altered, so a load that goes on must warn about each by name. A refused load
    // gives neither warning, since the refusal is told through the message instead.
    for (const char* name : {"SCALE-123456.TLV", "CFAST-123456.TLV"}) {
      EXPECT_EQ(alerts.find(std::string(name) + ": checksum does not match: the file was changed after it "
                                                "was written.") != std::string::npos,
                c.code == 0)
          << alerts;
    }
  }
}

TEST_F(T3InitFilesTest, ConflictTextsName) {
  struct Case {
    std::uint8_t code;
    const char* message;
  } cases[] = {
      {0, "Error not defined (\"no error\"."},
      {15, "Code error (block too small)."},
      {16, "This is not a CFAST file (file length mismatch)."},
      {17, "This is not a CFAST file (wrong file ID)."},
      {30, "CRC value of CFAST file is incorrect."},
      {31, "date of CFAST file is too old."},
      {33, "A value in the CFAST file is not a number."},
      {34, "Unexpected error: 34 (CFAST)."},
  };
  for (const Case& c : cases) {
    // ConflictError takes the code from this global and not as an argument, so it has to be set
    // before the call. A code without a text of its own, such as 34, is shown as a number.
    T3Error::Error = c.code;
    char message[256] = "old";
    T3Init::ConflictError("CFAST", "", 0, message);
    EXPECT_STREQ(message, c.message);
  }
}

}  // namespace
