// The amplifier EEPROM's layout on the simulated rack's chips, through the
// AD/DA layer of the boards that read the data line back digitally. The
// blocks the tests make by hand follow the layout as the amplifier's
// makers describe it, not the program's packer.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
#include "amplifier/T3AD.h"
#include "amplifier/T3Auto.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3DiskFault.h"
#include "amplifier/T3EEPROM.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Types.h"
#include "amplifier/VrnlEEPROM.h"
#include "amplifier/tests/AmplifierCore_fixture.h"
#include "amplifier/tests/EEPROMRack_fixture.h"
#include "dialogs/Alert.h"
#include "amplifier/T3ScaleFiles.h"
#include "foundation/Bytes.h"
#include "foundation/FileReplace.h"
#include "foundation/GLP.h"
#include "foundation/RealTime.h"
#include "foundation/IOBytes.h"
#include "foundation/Strings.h"
#include "foundation/tests/ChildProcess_fixture.h"
#include "foundation/tests/FileSizeLimit_fixture.h"
#include "foundation/tests/FrozenClock_fixture.h"
#include "foundation/tests/TempDirectory_fixture.h"
#include "sim/amplifier/AmplifierRackConfig.h"

namespace {

using Image = std::vector<std::uint8_t>;

constexpr int kPage = 256;

class T3EEPROMTest : public EEPROMRackTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EEPROMRackTest::SetUp());
    PutProgramClockBehind();
    GLP::InitModule();
    Use(OneBoardRack(AmplifierEEPROMKind::kPage));
  }
  void TearDown() override {
    EXPECT_EQ(Rack().StrictBits(), 0);
    GLP::InitModule();
    Strings::Clear(T3Base::SerialNumber);
    EEPROMRackTest::TearDown();
  }
  void Use(const AmplifierRackConfig& config) {
    Rewire(config);
    ConnectAmplifier(true);
    T3Base::FirstRackBoards = config.boards_per_rack;
    T3Types::State.Board = 0;
    Strings::Assign(T3Base::SerialNumber, "123456");
  }
  // A rack whose board 0 chip starts with the image.
  void UseImage(const Image& image) {
    AmplifierRackConfig config = OneBoardRack(AmplifierEEPROMKind::kPage);
    config.boards[0].image = image;
    Use(config);
  }
  Image ChipBytes(int board, int page, int count) {
    const auto& image = BoardChip(board).Image();
    return {image.begin() + page * kPage, image.begin() + page * kPage + count};
  }
  void WriteBlocks(int board) {
    T3Types::State.Board = static_cast<std::uint8_t>(board);
    T3Scale::Scale = SampleScale(board);
    T3Auto::CFastTable = SampleCFast(board);
    std::string message;
    ASSERT_TRUE(T3EEPROM::WriteScale(message)) << message;
    ASSERT_TRUE(T3EEPROM::WriteCFast(message)) << message;
  }
  // Both records read back into cleared ones.
  void ExpectBlocks(int board) {
    T3Types::State.Board = static_cast<std::uint8_t>(board);
    T3Scale::Scale = {};
    T3Auto::CFastTable = {};
    std::string message;
    ASSERT_TRUE(T3EEPROM::ReadScale(message)) << message;
    EXPECT_TRUE(T3Scale::Scale == Stored(SampleScale(board))) << "board " << board;
    ASSERT_TRUE(T3EEPROM::ReadCFast(message)) << message;
    EXPECT_TRUE(T3Auto::CFastTable == SampleCFast(board)) << "board " << board;
  }
  // The calendar's day as a backup's name gives it: 2026-12-13.
  static std::string CalendarDay() {
    char date[32] = {};
    RealTime::ToDate(RealTime::GetCalendarTime(), date, false, false);
    std::string day = date;
    std::replace(day.begin(), day.end(), '/', '-');
    return day;
  }
  static std::vector<std::string> BackupFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("EEPROM_")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

INSTANTIATE_TEST_SUITE_P(DigitalReadBack, T3EEPROMTest,
                         ::testing::Values(ZRVBase::BoardZRV28, ZRVBase::BoardQRN2400,
                                           ZRVBase::BoardQRN55),
                         BoardName);

TEST_P(T3EEPROMTest, TheVersionComesFromTheChipThereIs) {
  std::array<char, 16> text{};
  ASSERT_TRUE(T3EEPROM::ReadVersion(text, false));
  EXPECT_STREQ(text.data(), "123456R");
  EXPECT_EQ(T3Types::State.EEPROMKind, 2);
  ASSERT_TRUE(T3EEPROM::WriteVersion("654321T12", true));
  text.fill('#');
  ASSERT_TRUE(T3EEPROM::ReadVersion(text, false));
  EXPECT_STREQ(text.data(), "654321T12");
  EXPECT_EQ(ChipBytes(0, 0, 11), Image({'E', 'E', 'P', 'R', 'O', 'M', '_', 'T', 'l', 'v', 0}));

  Use(OneBoardRack(AmplifierEEPROMKind::kSmall));
  ASSERT_TRUE(T3EEPROM::ReadVersion(text, false));
  EXPECT_STREQ(text.data(), "123456R");
  EXPECT_EQ(T3Types::State.EEPROMKind, 1);
  ASSERT_TRUE(T3EEPROM::WriteVersion("777777S", false));
  ASSERT_TRUE(T3EEPROM::ReadVersion(text, true));
  EXPECT_STREQ(text.data(), "777777S");
  EXPECT_EQ(T3Types::State.EEPROMKind, 1);

  Use(OneBoardRack(AmplifierEEPROMKind::kNone));
  EXPECT_FALSE(T3EEPROM::ReadVersion(text, false));
  EXPECT_EQ(T3Types::State.EEPROMKind, 0);
}

TEST_P(T3EEPROMTest, ErasedBlocksAreEmptyAndLeaveTheRecords) {
  UseImage(Image(128 * 1024, 0xFF));
  T3Scale::Scale = SampleScale(2);
  T3Auto::CFastTable = SampleCFast(2);
  std::string message;
  EXPECT_FALSE(T3EEPROM::ReadScale(message));
  EXPECT_EQ(message, "Reading Scale from EEPROM failed: is empty");
  EXPECT_FALSE(T3EEPROM::ReadCFast(message));
  EXPECT_EQ(message, "Reading CFast table from EEPROM failed: is empty");
  EXPECT_TRUE(T3Scale::Scale == SampleScale(2));
  EXPECT_TRUE(T3Auto::CFastTable == SampleCFast(2));
}

TEST_P(T3EEPROMTest, DamagedBlocksAreRefusedWithTheirMessages) {
  WriteBlocks(0);
  const Image good = BoardChip().Image();
  struct Case {
    const char* name;
    int offset;  // in the scale block
    std::uint8_t flip;
    const char* message;
  };
  const int scale = 4 * kPage;
  // The flag of this little-endian host is 1: 1 ^ 6 = 7.
  for (const Case& c : {Case{"wrong ID", 3, 0x20, "Reading Scale from EEPROM failed: not a scale record."},
                        Case{"one flipped byte", 700, 0x10, "Reading Scale from EEPROM failed: CRC error"},
                        Case{"byte-order flag 7", 20, 6, "Reading Scale from EEPROM failed: not a scale record."}}) {
    SCOPED_TRACE(c.name);
    Image damaged = good;
    damaged[static_cast<std::size_t>(scale + c.offset)] ^= c.flip;
    UseImage(damaged);
    T3Scale::Scale = SampleScale(3);
    std::string message;
    EXPECT_FALSE(T3EEPROM::ReadScale(message));
    EXPECT_EQ(message, c.message);
    EXPECT_TRUE(T3Scale::Scale == SampleScale(3)) << "refused before the record";
  }
}

TEST_P(T3EEPROMTest, LoadingNamesTheBoardAndEachBlockThatFailed) {
  struct Case {
    const char* name;
    int offset;  // a byte flipped, from the start of the scale block
    const char* message;
  };
  const int scale = 4 * kPage;
  const int cFast = 20 * kPage;
  for (const Case& c : {Case{"scale", scale + 700, "Board 1: Reading Scale from EEPROM failed: CRC error"},
                        Case{"C-fast", cFast + 700, "Board 1: Reading CFast table from EEPROM failed: CRC error"}}) {
    SCOPED_TRACE(c.name);
    WriteBlocks(0);
    Image damaged = BoardChip().Image();
    damaged[static_cast<std::size_t>(c.offset)] ^= 0x10;
    UseImage(damaged);
    char message[256] = "untouched";
    std::int32_t first = 0;
    std::int32_t last = 0;
    T3Init::DoLoadScaleFiles(message, first, last, nullptr, nullptr);
    EXPECT_EQ(last, 3);
    EXPECT_STREQ(message, c.message);
  }
  UseImage(Image(128 * 1024, 0xFF));
  char message[256] = "untouched";
  std::int32_t first = 0;
  std::int32_t last = 0;
  T3Init::DoLoadScaleFiles(message, first, last, nullptr, nullptr);
  EXPECT_STREQ(message,
               "Board 1: Reading Scale from EEPROM failed: is empty; Reading CFast table from EEPROM failed: is empty");
}

// Each access turns the board's data path off on its port before it
// returns: a shut-down right after, which drops the command cache
// unplayed, leaves it off on every board.
TEST_P(T3EEPROMTest, EveryAccessEndsWithTheDataPathOffThroughAShutDownAtOnce) {
  AmplifierRackConfig rack = OneBoardRack(AmplifierEEPROMKind::kPage);
  rack.boards_per_rack = 2;
  rack.port_record = Path("ports.txt");
  Use(rack);
  VrnlBoards::SetProperties(true, false);  // the command cache on, as the program has it
  struct Access {
    const char* name;
    bool (*run)();
  };
  const Access accesses[] = {
      {"version write", [] { return T3EEPROM::WriteVersion("123456R2", true); }},
      {"version read", [] { std::array<char, 16> text{}; return T3EEPROM::ReadVersion(text, false); }},
      {"scale write", [] { std::string message; return T3EEPROM::WriteScale(message); }},
      {"scale read", [] { std::string message; return T3EEPROM::ReadScale(message); }},
      {"C-fast write", [] { std::string message; return T3EEPROM::WriteCFast(message); }},
      {"C-fast read", [] { std::string message; return T3EEPROM::ReadCFast(message); }},
  };
  constexpr int kDataPathLatch = 45;
  constexpr std::uint16_t kDataPathOn = 0x80;  // latch 45 bit 3 in the pair's word
  for (int board = 0; board < 2; ++board) {
    for (const Access& access : accesses) {
      SCOPED_TRACE(std::string(access.name) + " on board " + std::to_string(board));
      T3Types::State.Board = static_cast<std::uint8_t>(board);
      bool done = false;
      const std::vector<RecordedWord> words = WordsDuring(Path("ports.txt"), [&] {
        done = access.run();
        T3AD::Shutdown();
      });
      EXPECT_TRUE(done);
      EXPECT_FALSE(Rack().Board(board).LatchBit(kDataPathLatch, 3));
      const auto last = std::find_if(words.rbegin(), words.rend(), [](const RecordedWord& w) {
        return w.port == RackPort::kCommand && (w.word >> 8 & 0x3F) == kDataPathLatch;
      });
      ASSERT_NE(last, words.rend());
      EXPECT_EQ(last->word & kDataPathOn, 0) << "the last word to the latch turns the path off";
      ASSERT_TRUE(ZRV::InitInterface(Board())) << ZRVBase::ErrorText;
    }
  }
}

// A calibration's store on a four-board QRN 2400 rack: the version and
// every board's blocks, each block backed up before it is programmed.
class FourBoardRack : public T3EEPROMTest {};

INSTANTIATE_TEST_SUITE_P(QRN2400, FourBoardRack, ::testing::Values(ZRVBase::BoardQRN2400), BoardName);

TEST_P(FourBoardRack, EveryBoardsBlocksLandAtTheirPagesAndReadBackEqual) {
  AmplifierRackConfig rack = OneBoardRack(AmplifierEEPROMKind::kPage);
  rack.boards_per_rack = 4;
  Use(rack);
  ASSERT_TRUE(T3EEPROM::WriteVersion("123456R4", true));
  for (int board = 0; board < 4; ++board) WriteBlocks(board);
  EXPECT_EQ(BackupFiles().size(), 8U);
  std::array<char, 16> version{};
  ASSERT_TRUE(T3EEPROM::ReadVersion(version, false));
  EXPECT_STREQ(version.data(), "123456R4");
  for (int board = 0; board < 4; ++board) {
    SCOPED_TRACE(board);
    EXPECT_EQ(ChipBytes(board, 56 * board + 4, 11), Image({'T', 'l', 'v', 'S', 'c', 'a', 'l', 'e', 'I', 'D', 0}));
    EXPECT_EQ(ChipBytes(board, 56 * board + 20, 11), Image({'T', 'l', 'v', 'C', 'F', 'a', 's', 't', 'I', 'D', 0}));
    ExpectBlocks(board);
  }
  EXPECT_TRUE(T3Init::ScaleFileLoaded);
  EXPECT_TRUE(T3Init::CFastFileLoaded);

  T3Types::State.VrefX2 = true;
  WriteBlocks(1);
  EXPECT_EQ(ChipBytes(1, 244, 10), Image({'T', 'l', 'v', 'S', 'c', 'a', 'l', 'e', 'I', 'D'}));
  ExpectBlocks(1);
  T3Types::State.VrefX2 = false;
  T3Base::ForceVrefX2 = true;
  EXPECT_EQ(T3EEPROM::ScalePage(1, true), 244);
  ExpectBlocks(1);
  T3Base::ForceVrefX2 = false;
}

// ---- Hand-made blocks of a big-endian writer ---------------------------------

void PutBig(Image& block, int at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    block[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
  }
}

// Header, flag 0 and the checksum of the bytes; the record at 32 is the
// caller's.
void SealBigEndianBlock(Image& block, const char* id) {
  std::copy_n(id, std::strlen(id), block.begin());
  block[20] = 0;
  std::uint32_t sum = 0;
  for (std::uint8_t b : block) sum += b;
  PutBig(block, 16, sum, 4);
}

TEST_P(T3EEPROMTest, BigEndianBlocksReadToTheirValues) {
  Image chip(128 * 1024, 0xFF);
  Image scale(4096, 0);
  PutBig(scale, 32 + 196, std::bit_cast<std::uint32_t>(2.5f), 4);            // CFastFactor
  PutBig(scale, 32 + 1324, static_cast<std::uint16_t>(-1234), 2);           // CCStimDacOffset[0]
  std::copy_n("09-Oct-2026", 11, scale.begin() + 32 + 1398);                 // CalibDate
  SealBigEndianBlock(scale, "TlvScaleID");
  Image cfast(10240, 0);
  for (int word = 0; word < 2307; ++word) {
    PutBig(cfast, 32 + 4 * word, std::bit_cast<std::uint32_t>(0.25f * static_cast<float>(word)), 4);
  }
  SealBigEndianBlock(cfast, "TlvCFastID");
  std::copy(scale.begin(), scale.end(), chip.begin() + 4 * kPage);
  std::copy(cfast.begin(), cfast.end(), chip.begin() + 20 * kPage);
  UseImage(chip);

  std::string message;
  ASSERT_TRUE(T3EEPROM::ReadScale(message)) << message;
  EXPECT_EQ(T3Scale::Scale.CFastFactor, 2.5);
  EXPECT_EQ(T3Scale::Scale.CCStimDacOffset[0], -1234);
  EXPECT_STREQ(T3Scale::Scale.CalibDate.data(), "09-Oct-2026");
  ASSERT_TRUE(T3EEPROM::ReadCFast(message)) << message;
  EXPECT_EQ(T3Auto::CFastTable.Tables[0].SampleInterval, 0.0f);
  EXPECT_EQ(T3Auto::CFastTable.Tables[0].CFast1[0][1], 0.5f);
  EXPECT_EQ(T3Auto::CFastTable.Tables[2].Tau[15][15], 0.25f * 2306);
}

TEST_P(T3EEPROMTest, AnUndatedScaleIsTakenAsTodayWithoutAWrite) {
  for (const char* date : {"", "11/03/2026"}) {
    SCOPED_TRACE(date);
    T3Scale::Scale = SampleScale(0);
    Strings::Assign(T3Scale::Scale.CalibDate, std::span(date, std::strlen(date) + 1));
    std::string message;
    ASSERT_TRUE(T3EEPROM::WriteScale(message)) << message;
    const int cycles = BoardChip().WriteCycles();
    const Image block = ChipBytes(0, 4, 4096);
    ASSERT_TRUE(T3EEPROM::ReadScale(message)) << message;
    char today[32];
    RealTime::ToAltDate(RealTime::GetCalendarTime(), today, false, false);
    EXPECT_STREQ(T3Scale::Scale.CalibDate.data(), today);
    EXPECT_EQ(BoardChip().WriteCycles(), cycles) << "a read programs no page";
    EXPECT_EQ(ChipBytes(0, 4, 4096), block);

    GLP::Enforce = true;
    EXPECT_FALSE(T3EEPROM::ReadScale(message));
    EXPECT_EQ(message, "Calibration expired");
    GLP::InitModule();
  }
}

TEST_P(T3EEPROMTest, AWriteKeepsTheOldBlockAndPowerLostLeavesACRCError) {
  WriteBlocks(0);
  const Image oldScale = ChipBytes(0, 4, 4096);
  const std::size_t backups = BackupFiles().size();

  AmplifierRackConfig config = OneBoardRack(AmplifierEEPROMKind::kPage);
  config.boards[0].image = BoardChip().Image();
  config.boards[0].eeprom_faults.power_lost_mid_program = true;
  Use(config);
  T3Scale::Scale = SampleScale(0);
  T3Scale::Scale.CFastFactor = 4.0;
  std::string message;
  const std::string dayBefore = CalendarDay();
  EXPECT_FALSE(T3EEPROM::WriteScale(message));
  const std::string dayAfter = CalendarDay();
  EXPECT_EQ(message, "Content read back is NOT equal to the written one.");
  const std::vector<std::string> files = BackupFiles();
  ASSERT_EQ(files.size(), backups + 1);
  const std::string name = files.back();
  // Named by the calendar's day (the program's clock is elsewhere).
  EXPECT_TRUE(name.starts_with("EEPROM_Scale_123456_b0_" + dayBefore) ||
              name.starts_with("EEPROM_Scale_123456_b0_" + dayAfter))
      << name;
  std::ifstream backup(name, std::ios::binary);
  const Image saved((std::istreambuf_iterator<char>(backup)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved, oldScale);

  UseImage(BoardChip().Image());
  EXPECT_FALSE(T3EEPROM::ReadScale(message));
  EXPECT_EQ(message, "Reading Scale from EEPROM failed: CRC error");
}

// A backup or a journal the disk does not take refuses the write, which
// says what failed in words, and ends the run's stores: no block is
// written after it, though the disk has room again.
TEST_P(T3EEPROMTest, NoBackupNoWrite) {
  T3Scale::Scale = SampleScale(0);
  const Image before = BoardChip().Image();
  std::string message;
  {
    const FileSizeLimit full(100);
    EXPECT_FALSE(T3EEPROM::WriteScale(message));
  }
  EXPECT_TRUE(message.starts_with("Writing Scale to EEPROM refused: its backup file \"EEPROM_Scale_123456_b0_"))
      << message;
  EXPECT_TRUE(message.ends_with("\" could not be written (disk full)")) << message;
  EXPECT_FALSE(T3EEPROM::WriteScale(message));
  EXPECT_TRUE(message.starts_with("Writing Scale to EEPROM refused: a disk step of a records store failed in this "
                                  "run (\"" + Dir() + "EEPROM_Scale_123456_b0_"))
      << message;
  EXPECT_FALSE(T3EEPROM::BeginStore(message));
  EXPECT_TRUE(message.starts_with("Storing the calibration refused: a disk step")) << message;
  T3DiskFault::InitModule();
  {
    const FileSizeLimit full(10);
    T3EEPROM::InitModule();
    EXPECT_FALSE(T3EEPROM::BeginStore(message));
  }
  EXPECT_EQ(message, "Storing the calibration refused: the store's journal \"EEPROM_Store_123456_b0.txt\" could "
                     "not be written (disk full)");
  T3DiskFault::InitModule();
  EXPECT_EQ(BoardChip().WriteCycles(), 0);
  EXPECT_EQ(BoardChip().Image(), before);
}

// A store cut short whose blocks cannot go back keeps its journal, the
// only record of what the chip holds, and no new store begins over it.
TEST_P(T3EEPROMTest, AStoreCutShortThatCannotGoBackKeepsItsJournal) {
  T3EEPROM::InitModule();
  const std::string journal = "EEPROM_Store_123456_b0.txt";
  const std::string text = "EEPROM_Store_123456_b0\n4 EEPROM_Scale_123456_b0_missing.bak\n";
  std::ofstream(journal) << text;
  std::string message;
  EXPECT_FALSE(T3EEPROM::BeginStore(message));
  EXPECT_NE(message.find("could not be put back"), std::string::npos) << message;
  std::ifstream kept(journal);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), text);
  std::filesystem::remove(journal);
  T3EEPROM::InitModule();
}

// Backups named as the store names them, of board 0 unless told.
constexpr char kJournal[] = "EEPROM_Store_123456_b0.txt";
constexpr char kHead[] = "EEPROM_Store_123456_b0\n";
constexpr char kScaleBackup[] = "EEPROM_Scale_123456_b0_2026-11-03_10-00-00-000.bak";
constexpr char kCFastBackup[] = "EEPROM_CFast_123456_b0_2026-11-03_10-00-01-000.bak";

void PutBytes(const std::string& name, const Image& bytes) {
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// A journal that no store of this board could have written is refused
// whole, named with the line it trips on, and keeps the board's blocks
// from being read and written until it is dealt with: nothing reaches the
// chip.
TEST_P(T3EEPROMTest, JournalsNoStoreOfTheBoardWroteAreRefusedWithoutWritingTheChip) {
  WriteBlocks(0);
  const Image chip = BoardChip().Image();
  const Image scale(chip.begin() + 4 * kPage, chip.begin() + 20 * kPage);
  const Image cFast(chip.begin() + 20 * kPage, chip.begin() + 60 * kPage);
  PutBytes(kScaleBackup, scale);
  PutBytes(kCFastBackup, cFast);
  PutBytes("EEPROM_Scale_123456_b1_2026-11-03_10-00-00-000.bak", scale);
  PutBytes("EEPROM_Scale_123456_b0_junk.bak", Pattern(4096, 3));
  PutBytes("junk.bak", Pattern(4096, 3));
  // The board's own block, but through a link to a file elsewhere.
  std::filesystem::create_directory("elsewhere");
  PutBytes("elsewhere/scale.bak", scale);
  std::filesystem::create_symlink("elsewhere/scale.bak", "EEPROM_Scale_123456_b0_linked.bak");
  const std::string head = kHead;
  struct Case {
    const char* name;
    std::string journal;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"TheVersionPage", head + "0 " + kScaleBackup, "\"0 " + std::string(kScaleBackup) +
                                                        "\" does not name the first page of one of this board's blocks"},
      {"APageThatOverflowsItsBytes", head + "16777216 " + kScaleBackup, "does not name the first page"},
      {"APageBeyondTheChip", head + "99999 " + kScaleBackup, "does not name the first page"},
      {"AHugePage", head + "99999999999999999999 " + kScaleBackup, "does not name the first page"},
      {"AJunkBackup", head + "4 junk.bak", "does not name a backup of this board's Scale block"},
      {"AJunkBlock", head + "4 EEPROM_Scale_123456_b0_junk.bak", "names a backup that holds no Scale block"},
      {"ACFastBackupAtTheScale", head + "4 " + kCFastBackup, "does not name a backup of this board's Scale block"},
      {"AScaleBackupAtTheCFast", head + "20 " + kScaleBackup,
       "does not name a backup of this board's CFast table block"},
      {"AnotherBoardsBackup", head + "4 EEPROM_Scale_123456_b1_2026-11-03_10-00-00-000.bak",
       "does not name a backup of this board's Scale block"},
      {"AnotherBoardsJournal", std::string("EEPROM_Store_123456_b1\n4 ") + kScaleBackup,
       "line \"EEPROM_Store_123456_b1\" is not this board's head"},
      {"AMissingBackup", head + "4 EEPROM_Scale_123456_b0_gone.bak", "names a backup that cannot be read"},
      {"ALinkedBackup", head + "4 EEPROM_Scale_123456_b0_linked.bak",
       "names a backup that cannot be read: not a plain file but a symbolic link"},
      {"TheSameBlockTwice", head + "4 " + kScaleBackup + "\n4 " + kScaleBackup, "names a block a second time"},
      {"Empty", "", "it is empty"},
      {"Junk", "\x01\xFEjunk\n4 x", "line \"\\x01\\xFEjunk\" is not this board's head"},
      {"ALongLine", head + std::string(300, '7') + " " + kScaleBackup, "does not name the first page"},
      {"NoHead", std::string("4 ") + kScaleBackup, "is not this board's head"},
      {"AFolder", "", "cannot be read: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    T3EEPROM::InitModule();
    if (std::string(c.name) == "AFolder") {
      std::filesystem::create_directory(kJournal);
    } else {
      std::ofstream(kJournal, std::ios::binary) << c.journal;
    }
    const int writes = BoardChip().WriteCycles();
    std::string message;
    EXPECT_FALSE(T3EEPROM::ReadScale(message));
    EXPECT_NE(message.find("could not be put back"), std::string::npos) << message;
    EXPECT_NE(message.find(c.why), std::string::npos) << message;
    // The journal and what to do with it within what an initialisation's
    // alert shows after its "Board 1: " (255 characters in all).
    EXPECT_LT(message.find("\" is removed"), 246u - std::strlen("\" is removed")) << message;
    EXPECT_FALSE(T3EEPROM::WriteScale(message));
    EXPECT_TRUE(message.starts_with("Writing Scale to EEPROM refused: The EEPROM of board 1")) << message;
    EXPECT_EQ(BoardChip().WriteCycles(), writes);
    EXPECT_EQ(BoardChip().Image(), chip);
    EXPECT_TRUE(std::filesystem::exists(kJournal));
    std::filesystem::remove(kJournal);
  }
  T3EEPROM::InitModule();
}

// A journal its board's store wrote puts back every block it names, erased
// ones too, and goes. The board has no records files, so nothing of its
// chip is read for them: each block is read once before it is put back
// and once as its write is checked, and the scale block once more as the
// read takes it.
TEST_P(T3EEPROMTest, AJournalOfTheBoardsStorePutsItsBlocksBack) {
  WriteBlocks(0);
  const Image before = BoardChip().Image();
  const Image cFast(before.begin() + 20 * kPage, before.begin() + 60 * kPage);
  PutBytes(kScaleBackup, Image(4096, 0xFF));
  PutBytes(kCFastBackup, cFast);
  // The chip as the store left it: other blocks at both places.
  Image stored = before;
  for (const int page : {4, 20}) stored[static_cast<std::size_t>(page * kPage + 100)] ^= 0x5A;
  UseImage(stored);
  T3EEPROM::InitModule();
  std::ofstream(kJournal) << kHead << "4 " << kScaleBackup << "\n20 " << kCFastBackup << "\n";
  std::string message;
  const int reads = BoardChip().Reads();
  EXPECT_FALSE(T3EEPROM::ReadScale(message));
  EXPECT_EQ(message, "Reading Scale from EEPROM failed: is empty");
  constexpr int kScalePages = 4096 / kPage;
  constexpr int kCFastPages = 10240 / kPage;
  EXPECT_EQ(BoardChip().Reads() - reads, 2 * (kScalePages + kCFastPages) + kScalePages);
  EXPECT_EQ(ChipBytes(0, 4, 4096), Image(4096, 0xFF));
  EXPECT_EQ(ChipBytes(0, 20, 10240), cFast);
  EXPECT_FALSE(std::filesystem::exists(kJournal));
  T3EEPROM::InitModule();
}

// Stores held, as a Y board's records are until its trims are stored. On
// one interface: the stores do the same on each, and its chip's pace costs
// seconds a block.
class HeldStoreTest : public T3EEPROMTest {
 protected:
  // Every alert's text goes to `told`, each answered with its first button.
  static void TellInto(std::vector<std::string>& told) {
    Alert::SetAnswerProc([&told](std::string_view message) {
      told.emplace_back(message);
      return 1;
    });
  }
  // The chip's scale block (and with cFast its C-fast block) written with
  // the sample's records.
  static void Write(int sample, bool cFast) {
    T3Scale::Scale = SampleScale(sample);
    T3Auto::CFastTable = SampleCFast(sample);
    std::string message;
    EXPECT_TRUE(T3EEPROM::WriteScale(message)) << message;
    if (cFast) {
      EXPECT_TRUE(T3EEPROM::WriteCFast(message)) << message;
    }
  }
  // The chip's blocks read back hold the samples.
  static void ExpectHeld(int scale, int cFast) {
    T3Scale::Scale = {};
    T3Auto::CFastTable = {};
    std::string message;
    ASSERT_TRUE(T3EEPROM::ReadScale(message)) << message;
    EXPECT_TRUE(T3Scale::Scale == Stored(SampleScale(scale)));
    ASSERT_TRUE(T3EEPROM::ReadCFast(message)) << message;
    EXPECT_TRUE(T3Auto::CFastTable == SampleCFast(cFast));
  }
  // Sample 0 on the chip, then sample 1 stored over it and held.
  static void HoldOneOverZero() {
    T3EEPROM::InitModule();
    Write(0, true);
    std::string message;
    ASSERT_TRUE(T3EEPROM::BeginStore(message)) << message;
    Write(1, true);
    ASSERT_TRUE(T3EEPROM::StoreKept(message)) << message;
    T3EEPROM::HoldStore();
  }
  static void RemoveBackups() {
    for (const std::string& backup : BackupFiles()) std::filesystem::remove(backup);
  }
};

// A store held, then a store of the board that goes on in it: a read
// meanwhile leaves the held store as it is; cut short (a new run's read
// finds the journal) the blocks of before the held store go back, both;
// the later store's put-back brings back what the held store wrote, held
// still; ended, the chip keeps the last blocks. Each time the journal goes
// with the hold's end.
TEST_P(HeldStoreTest, AHeldStoreAndTheStoreThatGoesOnInItGoBackAsOne) {
  enum class End { kEnd, kPutBack, kCut, kEndHeld };
  struct Case {
    const char* name;
    End end;
    bool goesOn;  // a second store goes on in the held one
    int scale;    // the sample the chip's scale then holds
    int cFast;
  };
  const Case cases[] = {
      {"TheSecondEnds", End::kEnd, true, 2, 1},
      {"TheSecondIsPutBack", End::kPutBack, true, 1, 1},
      {"TheSecondIsCutShort", End::kCut, true, 0, 0},
      {"TheHeldIsCutShort", End::kCut, false, 0, 0},
      {"TheHoldEndsAlone", End::kEndHeld, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(HoldOneOverZero());
    ExpectHeld(1, 1);
    ASSERT_TRUE(std::filesystem::exists(kJournal));
    std::string message;
    if (c.goesOn) {
      ASSERT_TRUE(T3EEPROM::BeginStore(message)) << message;
      Write(2, false);
    }
    switch (c.end) {
      case End::kEnd:
        EXPECT_EQ(T3EEPROM::EndStore(message), FileReplace::Ended::kGone) << message;
        break;
      case End::kPutBack:
        EXPECT_TRUE(T3EEPROM::PutBackStore(message)) << message;
        ExpectHeld(c.scale, c.cFast);
        EXPECT_TRUE(std::filesystem::exists(kJournal));
        EXPECT_EQ(T3EEPROM::EndHeldStore(0, message), FileReplace::Ended::kGone) << message;
        break;
      case End::kCut:
        T3EEPROM::InitModule();
        break;
      case End::kEndHeld:
        EXPECT_EQ(T3EEPROM::EndHeldStore(0, message), FileReplace::Ended::kGone) << message;
        break;
    }
    ExpectHeld(c.scale, c.cFast);
    EXPECT_FALSE(std::filesystem::exists(kJournal));
    RemoveBackups();
  }
  T3EEPROM::InitModule();
}

// What a run says of a journal whose store may be another run's still.
const std::string kInUse = "The EEPROM of board 1: its records are neither read nor written while \"" +
                           std::string(kJournal) + "\" is in use: ";
const std::string kStillRuns = kInUse + "the program that stores them still runs.";

// The board's files, where a start looks for them, holding the chip's
// records of sample 1: as a store on the chip and in the files left them
// where only its chip journal's removal was still to come.
void FilesHoldSampleOne() {
  T3Scale::ScaleRecord scale = Stored(SampleScale(1));
  T3Scale::CFastTable table = SampleCFast(1);
  std::span<std::byte> image;
  ASSERT_TRUE(T3ScaleFiles::ScaleToFile(scale, image));
  std::ofstream("SCALE-123456.TLV", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  ASSERT_TRUE(T3ScaleFiles::CFastToFile(table, image));
  std::ofstream("CFAST-123456.TLV", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

// A second run started on the same folder while the first holds a store
// (a Y board's records stored, its trims not yet), also one that has only
// its journal's removal left (its files hold the chip's new records):
// while the first runs, the second leaves its journal as it is, and
// neither reads nor writes the board's blocks, which it says once. Once
// the first has ended without ending the hold (killed), the second's next
// read puts back the records of before, or ends the store the files ended.
TEST_P(HeldStoreTest, ARunStartedBesideAHeldStoreLeavesItAsItIs) {
  struct Case {
    const char* name;
    bool filesEnded;
    int sample;       // the records the second run reads once the first has ended
    const char* said; // what it says of them
  };
  const Case cases[] = {
      {"TheStoreIsHeld", false, 0, "a calibration store was cut short"},
      {"OnlyItsJournalsRemovalIsLeft", true, 1, "a calibration store had ended but for the removal of its journal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(HoldOneOverZero());
    if (c.filesEnded) {
      ASSERT_NO_FATAL_FAILURE(FilesHoldSampleOne());
    }
    int heard[2] = {-1, -1};
    int go[2] = {-1, -1};
    ASSERT_EQ(pipe(heard), 0);
    ASSERT_EQ(pipe(go), 0);
    // The second run's faults, a bit each; no assertion of the test's runs
    // in the child.
    enum Fault { kRead = 1, kTold = 2, kChipWritten = 4, kNotSettled = 8, kSettledUntold = 16, kUnheard = 32 };
    ChildProcess second([&] {
      T3EEPROM::InitModule();
      std::vector<std::string> told;
      TellInto(told);
      const Image chip = BoardChip().Image();
      std::string scale;
      std::string cFast;
      std::string written;
      int faults = 0;
      T3Scale::Scale = SampleScale(2);
      if (T3EEPROM::ReadScale(scale) || T3EEPROM::ReadCFast(cFast) || T3EEPROM::WriteScale(written) ||
          scale != kStillRuns || cFast != kStillRuns || written != "Writing Scale to EEPROM refused: " + kStillRuns) {
        faults |= kRead;
      }
      if (told != std::vector<std::string>{kStillRuns}) faults |= kTold;
      if (BoardChip().Image() != chip) faults |= kChipWritten;
      char byte = 'r';
      if (write(heard[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) return faults | kUnheard;
      T3Scale::Scale = {};
      T3Auto::CFastTable = {};
      if (!T3EEPROM::ReadScale(scale) || !(T3Scale::Scale == Stored(SampleScale(c.sample))) ||
          !T3EEPROM::ReadCFast(cFast) || !(T3Auto::CFastTable == SampleCFast(c.sample))) {
        faults |= kNotSettled;
      }
      if (told.size() != 2 || told.back().find(c.said) == std::string::npos) faults |= kSettledUntold;
      return faults;
    });
    close(std::exchange(heard[1], -1));
    close(std::exchange(go[0], -1));
    ASSERT_TRUE(second.Started());
    bool readBeside = false;
    char byte = 0;
    EXPECT_TRUE(second.Within("the second run's reads beside the held store", [&] {
      readBeside = read(heard[0], &byte, 1) == 1;
    }));
    EXPECT_TRUE(readBeside);
    EXPECT_TRUE(std::filesystem::exists(kJournal));
    // This run ends as a kill ends it: its lock goes, its journal stays.
    T3EEPROM::InitModule();
    EXPECT_EQ(write(go[1], "g", 1), 1);
    for (const int fd : {heard[0], go[1]}) close(fd);
    int status = 0;
    ASSERT_TRUE(second.Ends("the second run's read once the first has ended", status));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "faults: " << kRead << " read or written, " << kTold << " not told once, "
                                      << kChipWritten << " chip written, " << kNotSettled << " not settled, "
                                      << kSettledUntold << " settled unsaid, " << kUnheard << " not heard";
    EXPECT_FALSE(std::filesystem::exists(kJournal));
    RemoveBackups();
    for (const char* file : {"SCALE-123456.TLV", "CFAST-123456.TLV"}) std::filesystem::remove(file);
  }
}

int LockNothing(const char*, FileReplace::DiskStep step) {
  return step == FileReplace::DiskStep::kLock ? ENOLCK : 0;
}

// A journal whose run may still store (that run holds its lock, or on a
// volume that locks nothing the journal is too young to tell) is left as
// it is, and the board's blocks are neither read nor written, as often as
// they are asked for, which is said once; the first read once that run
// has ended (its lock gone; the journal older than any store runs) puts
// back the records of before.
TEST_P(HeldStoreTest, AJournalIsLeftWhileItsMakerMayRunAndPutBackOnceItHasEnded) {
  struct Case {
    const char* name;
    FileReplace::DiskProc disk;
    std::string said;
  };
  const Case cases[] = {
      {"ItsMakerRuns", nullptr, kStillRuns},
      {"ItCannotBeTold", LockNothing,
       kInUse + "whether the program that stores them still runs cannot be told (No locks available)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(HoldOneOverZero());
    std::ifstream held(kJournal);
    const std::string journal(std::istreambuf_iterator<char>(held), {});
    // The run that holds the store gone, and its journal written anew by
    // another that keeps its lock.
    T3EEPROM::InitModule();
    FileReplace::SetDiskProc(c.disk);
    FileReplace::KeptLock anotherRun;
    ASSERT_TRUE(IOBytes::SaveFileKeepingLock(Text(kJournal), static_cast<std::int32_t>(journal.size()),
                                             journal.data(), anotherRun));
    std::vector<std::string> told;
    TellInto(told);
    const Image chip = BoardChip().Image();
    std::string message;
    for (int read = 0; read < 2; ++read) {
      EXPECT_FALSE(T3EEPROM::ReadScale(message));
      EXPECT_EQ(message, c.said);
    }
    T3Scale::Scale = SampleScale(2);
    EXPECT_FALSE(T3EEPROM::WriteScale(message));
    EXPECT_EQ(message, "Writing Scale to EEPROM refused: " + c.said);
    // An initialisation refused both blocks for the one reason says it once.
    char loaded[256] = "";
    std::int32_t first = 0;
    std::int32_t last = 0;
    T3Init::DoLoadScaleFiles(loaded, first, last, nullptr, nullptr);
    EXPECT_EQ(std::string(loaded), "Board 1: " + c.said);
    EXPECT_EQ(told, std::vector<std::string>{c.said});
    // Within what an initialisation's alert shows after its "Board 1: ".
    EXPECT_LE(c.said.size(), 255u - std::strlen("Board 1: "));
    EXPECT_EQ(BoardChip().Image(), chip);
    EXPECT_TRUE(std::filesystem::exists(kJournal));
    anotherRun.Reset();
    const auto written = std::filesystem::last_write_time(kJournal);
    std::filesystem::last_write_time(kJournal, written - std::chrono::minutes(20));
    ExpectHeld(0, 0);
    EXPECT_FALSE(std::filesystem::exists(kJournal));
    EXPECT_EQ(told.size(), 2u);
    FileReplace::SetDiskProc(nullptr);
    Alert::SetAnswerProc(nullptr);
    RemoveBackups();
  }
  T3EEPROM::InitModule();
}

INSTANTIATE_TEST_SUITE_P(DigitalReadBack, HeldStoreTest, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

// A serial that could name another folder stays out of the backup's name.
TEST_P(T3EEPROMTest, TheBackupNamesOnlyASerialThatStaysInItsFolder) {
  Strings::Assign(T3Base::SerialNumber, "../x");
  T3Scale::Scale = SampleScale(0);
  std::string message;
  EXPECT_TRUE(T3EEPROM::WriteScale(message)) << message;
  const std::vector<std::string> files = BackupFiles();
  ASSERT_EQ(files.size(), 1U);
  EXPECT_TRUE(files[0].starts_with("EEPROM_Scale_b0_")) << files[0];
}

TEST_P(T3EEPROMTest, TargetsNeedTheLargeChipOnTheBoardItself) {
  T3Types::State.EEPROMKind = 2;
  T3Types::State.Selector = 0;
  EXPECT_TRUE(T3EEPROM::IsWriteTarget());
  EXPECT_TRUE(T3EEPROM::IsReadTarget());
  T3Base::ScaleFromDisk = true;
  EXPECT_FALSE(T3EEPROM::IsReadTarget());
  T3Base::ScaleFromDisk = false;
  T3Types::State.Selector = 2;
  EXPECT_FALSE(T3EEPROM::IsWriteTarget());
  T3Types::State.Selector = 0;
  T3Types::State.EEPROMKind = 1;
  EXPECT_FALSE(T3EEPROM::IsWriteTarget());
}

}  // namespace
