// The serial EEPROM protocol through the AD/DA layer into the simulated
// rack's chips, once per read-back path: the QRN 5+5, QRN 2400 and ZRV-28
// read the data line from a digital input bit, the ZRV-24 from its
// clipping flag (and so reaches only the 128-byte chip). No command word
// may ever clock a chip: the rack's strict count stays 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/ADMeasure.h"
#include "acquisition/ZRV.h"
#include "amplifier/T3Types.h"
#include "amplifier/VrnlEEPROM.h"
#include "amplifier/tests/EEPROMRack_fixture.h"
#include "sim/ZRVLibrary/ZRVSim.h"
#include "sim/amplifier/AmplifierRackConfig.h"

namespace {

using VrnlEEPROM::Error;

// Each test runs once per board named in the instantiation below, on a rack already connected. The
// tests drive the VrnlEEPROM calls and then judge them by looking straight into the simulated
// chip's memory, so an error made equally in writing and reading back cannot hide itself.
class PageChip : public EEPROMRackTest {
 protected:
  void SetUp() override {
    // A fatal assertion in the base SetUp only returns from that function. Without this wrapper
    // ConnectAmplifier would still run, on a rack that was not set up.
    ASSERT_NO_FATAL_FAILURE(EEPROMRackTest::SetUp());
    ConnectAmplifier(true);
  }
  void TearDown() override {
    // EXPECT and not ASSERT, so that the base TearDown still runs after a failure; the count is
    // read before it, while the fixture is still set up.
    EXPECT_EQ(Rack().StrictBits(), 0);
    EEPROMRackTest::TearDown();
  }
  // Starts from a fresh one-board configuration, so faults of an earlier call do not carry over.
  // The amplifier is connected again after the rewiring, as SetUp does it.
  void WithFaults(const SerialEEPROMFaults& faults) {
    AmplifierRackConfig config = OneBoardRack(AmplifierEEPROMKind::kPage);
    config.boards[0].eeprom_faults = faults;
    Rewire(config);
    ConnectAmplifier(true);
  }
  // Returns a copy, so a result taken before a write can be compared with the memory after it. The
  // range is not checked: address + count must stay within the image.
  std::vector<std::uint8_t> ChipBytes(int address, int count) {
    const auto& image = BoardChip().Image();
    return {image.begin() + address, image.begin() + address + count};
  }
};

INSTANTIATE_TEST_SUITE_P(DigitalReadBack, PageChip,
                         ::testing::Values(ZRVBase::BoardZRV28, ZRVBase::BoardQRN2400,
                                           ZRVBase::BoardQRN55),
                         BoardName);

TEST_P(PageChip, RefusesBadPagesAndLongPatternsBeforeSending) {
  // One byte more than a page, so that the count of 257 below is refused for its size and not
  // because the buffer is too short for it.
  const std::vector<std::uint8_t> page(257, 0x55);
  const std::vector<std::uint8_t> before = ChipBytes(0x1000, 512);
  // 0x1080 lies 128 bytes into its page. The 16 bytes would end at 0x108F, inside the same page,
  // so the refusal is for the start address alone.
  EXPECT_FALSE(VrnlEEPROM::WritePageToEEPROM(0x1080, page, 16, AmplifierChip()));
  EXPECT_EQ(Error, 7);
  EXPECT_FALSE(VrnlEEPROM::WritePageToEEPROM(0x1000, page, 257, AmplifierChip()));
  EXPECT_EQ(Error, 8);
  std::vector<std::uint8_t> read(257);
  EXPECT_FALSE(VrnlEEPROM::ReadPageFromEEPROM(0x1000, read, 257, AmplifierChip()));
  EXPECT_EQ(Error, 8);
  // No write cycle and unchanged bytes together show that the refusal came before anything reached
  // the chip; the 512 bytes cover the page at 0x1000 and the one after it.
  EXPECT_EQ(BoardChip().WriteCycles(), 0);
  EXPECT_EQ(ChipBytes(0x1000, 512), before);

  // A page read of 256 bytes is 2 + 128 + 8192 + 2 = 8324 samples.
  EXPECT_TRUE(VrnlEEPROM::ReadPageFromEEPROM(0, read, 256, AmplifierChip()));
  EXPECT_EQ(std::vector<std::uint8_t>(read.begin(), read.begin() + 256), ChipBytes(0, 256));

  // Error is cleared by hand before each pattern step, so that the value checked afterwards must
  // come from that step.
  VrnlEEPROM::Error = 0;
  VrnlEEPROM::SetAcqInterval(AmplifierChip(), true, false);
  VrnlEEPROM::SendToEEPROM();
  EXPECT_EQ(Error, 2) << "a closed pattern played";
  VrnlEEPROM::Error = 0;
  VrnlEEPROM::RestartPattern();
  VrnlEEPROM::SendToEEPROM();
  EXPECT_EQ(Error, 2) << "an empty pattern played";
  VrnlEEPROM::Error = 0;
  VrnlEEPROM::RestartPattern();
  while (VrnlEEPROM::PatternLength() < VrnlEEPROM::PatternLimit) VrnlEEPROM::SetEEPROMLines(0);
  EXPECT_EQ(Error, 0);
  // Filling the pattern exactly to its limit is allowed. The one state beyond it sets Error 2 and
  // is dropped, leaving the length at the limit.
  VrnlEEPROM::SetEEPROMLines(0);
  EXPECT_EQ(Error, 2);
  EXPECT_EQ(VrnlEEPROM::PatternLength(), VrnlEEPROM::PatternLimit);
}

TEST_P(PageChip, ABlockOfSixteenPagesReadsBackBitExact) {
  const std::vector<std::uint8_t> block = Pattern(4096, 3);
  // Starts non-empty, so the check for "" proves that a successful write clears an old message.
  std::string message = "old";
  ASSERT_TRUE(VrnlEEPROM::WritePagesToEEPROM(20, block, 4096, AmplifierChip(), message)) << message;
  EXPECT_EQ(message, "");
  EXPECT_EQ(BoardChip().WriteCycles(), 16);
  EXPECT_EQ(ChipBytes(20 * 256, 4096), block);
  std::vector<std::uint8_t> read(4096, 0xEE);
  ASSERT_TRUE(VrnlEEPROM::ReadPagesFromEEPROM(20, read, 4096, AmplifierChip(), message)) << message;
  EXPECT_EQ(read, block);
}

// The chip takes 24 address bits: a page number whose bytes lie beyond
// them lands where those bits put it, for every page number.
TEST_P(PageChip, APageNumberBeyondTheAddressBitsLandsWhereTheChipTakesIt) {
  // A page is 256 bytes, so 24 address bits leave 16 for the page number: these three land on
  // pages 5, 6 and 0. From 1 << 23 on, page * 256 no longer fits a signed 32-bit integer either.
  for (const std::int32_t page : {(1 << 16) + 5, (1 << 23) + 6, 1 << 24}) {
    SCOPED_TRACE(page);
    const std::vector<std::uint8_t> block = Pattern(256, static_cast<std::uint8_t>(page));
    std::string message;
    ASSERT_TRUE(VrnlEEPROM::WritePagesToEEPROM(page, block, 256, AmplifierChip(), message)) << message;
    EXPECT_EQ(ChipBytes((page & 0xFFFF) * 256, 256), block);
    std::vector<std::uint8_t> read(256);
    ASSERT_TRUE(VrnlEEPROM::ReadPagesFromEEPROM(page, read, 256, AmplifierChip(), message)) << message;
    EXPECT_EQ(read, block);
  }
}

TEST_P(PageChip, AShortBlockIsZeroTailedAndNeverOverrunsTheCallersBuffer) {
  // Exactly 300 bytes each: AddressSanitizer sees any access past them.
  const std::vector<std::uint8_t> block = Pattern(300, 9);
  std::string message;
  ASSERT_TRUE(VrnlEEPROM::WritePagesToEEPROM(4, block, 300, AmplifierChip(), message)) << message;
  // 300 bytes are one full page and 44 bytes of a second. Both pages are written whole, which
  // leaves 512 - 300 = 212 zeros behind the data.
  EXPECT_EQ(BoardChip().WriteCycles(), 2);
  EXPECT_EQ(ChipBytes(4 * 256, 300), block);
  EXPECT_EQ(ChipBytes(4 * 256 + 300, 212), std::vector<std::uint8_t>(212, 0));
  std::vector<std::uint8_t> read(300);
  ASSERT_TRUE(VrnlEEPROM::ReadPagesFromEEPROM(4, read, 300, AmplifierChip(), message)) << message;
  EXPECT_EQ(read, block);
}

TEST_P(PageChip, AOnePageBlockAtPageZeroReadsPageOneFirst) {
  std::string message;
  // Gives page 1 a content that its trace can be told by: 0xAB prints as 171.
  ASSERT_TRUE(VrnlEEPROM::WritePagesToEEPROM(1, std::vector<std::uint8_t>(256, 0xAB), 256,
                                             AmplifierChip(), message));
  ADMeasure::TestWriteMode = 3;
  // The notebook already holds lines from earlier steps; those from this index on belong to the
  // write that follows.
  const std::size_t before = NotebookLines().size();
  ASSERT_TRUE(VrnlEEPROM::WritePagesToEEPROM(0, Pattern(256, 1), 256, AmplifierChip(), message))
      << message;
  const std::vector<std::string> all = NotebookLines();
  const std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  // Two traced reads: page 1 (0xAB at the read offset), then page 0.
  std::vector<std::string> traces;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(traces),
               [](const std::string& line) { return line.starts_with("EEPROM page:"); });
  ASSERT_EQ(traces.size(), 2U);
  EXPECT_NE(traces[0].find("    0: 171"), std::string::npos) << traces[0];
  EXPECT_NE(traces[1].find("    0:   1"), std::string::npos) << traces[1];
}

TEST_P(PageChip, ChipEraseLeavesEveryByteErased) {
  std::string message;
  // Puts a pattern in the chip first, so that the erase has something to clear.
  ASSERT_TRUE(VrnlEEPROM::WritePagesToEEPROM(3, Pattern(512, 5), 512, AmplifierChip(), message));
  ASSERT_TRUE(VrnlEEPROM::ChipErase(AmplifierChip()));
  const auto& image = BoardChip().Image();
  EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](std::uint8_t b) { return b == 0xFF; }));
  std::vector<std::uint8_t> read(512);
  ASSERT_TRUE(VrnlEEPROM::ReadPagesFromEEPROM(3, read, 512, AmplifierChip(), message));
  EXPECT_EQ(read, std::vector<std::uint8_t>(512, 0xFF));
}

TEST_P(PageChip, ABlockThatDoesNotComeBackFailsWithItsMessage) {
  struct Case {
    const char* name;
    SerialEEPROMFaults faults;
  };
  SerialEEPROMFaults lost;
  lost.writes_lost = true;
  // Busy well past the program's wait and the bus time of the commands that
  // follow it.
  SerialEEPROMFaults slow;
  slow.busy_seconds = 0.05;
  SerialEEPROMFaults stuck;
  // Byte 17 of page 8, the first page written below. The block is all zeros because a bit stuck
  // high shows only where a 0 was written: this byte reads back as 0x08.
  stuck.stuck_address = 256 * 8 + 17;
  stuck.stuck_bit = 3;
  stuck.stuck_high = true;
  for (const Case& c : {Case{"writes lost", lost}, Case{"50 ms write cycle", slow},
                        Case{"stuck bit", stuck}}) {
    SCOPED_TRACE(c.name);
    WithFaults(c.faults);
    std::string message;
    EXPECT_FALSE(VrnlEEPROM::WritePagesToEEPROM(8, std::vector<std::uint8_t>(512, 0x00), 512,
                                                AmplifierChip(), message));
    // The three faults end in the same error, since each is noticed only when the block read back
    // is compared with the one written.
    EXPECT_EQ(Error, 5);
    EXPECT_EQ(message, "Content read back is NOT equal to the written one.");
  }
}

TEST_P(PageChip, AClosedInterfaceAndAStalledBoardAreReported) {
  if (Board() != ZRVBase::BoardQRN55) {
    ZRVSimSettings settings{};
    // Reads the present settings first, so that only the stall is changed.
    ZRVSim_GetSettings(Board(), &settings);
    settings.stalled_units = 1;
    ZRVSim_SetSettings(Board(), &settings);
    std::string message;
    std::vector<std::uint8_t> read(256);
    EXPECT_FALSE(VrnlEEPROM::ReadPagesFromEEPROM(0, read, 256, AmplifierChip(), message));
    EXPECT_EQ(Error, 4);
    EXPECT_EQ(message, "Reading from EEPROM failed, error: 4");
    EXPECT_FALSE(VrnlEEPROM::WritePagesToEEPROM(0, read, 256, AmplifierChip(), message));
    EXPECT_EQ(message, "Writing to EEPROM.failed, error: 4");
    // The stall is lifted before the shutdown, so that the last check sees the closed interface
    // alone: error 3, not 4.
    settings.stalled_units = 0;
    ZRVSim_SetSettings(Board(), &settings);
  }
  ZRV::Shutdown();
  std::vector<std::uint8_t> page(256);
  EXPECT_FALSE(VrnlEEPROM::ReadPageFromEEPROM(0, page, 256, AmplifierChip()));
  EXPECT_EQ(Error, 3);
}

// ---- The 128-byte chip on every path ------------------------------------------

struct SmallPath {
  ZRVBase::BoardType board;
  char letter;     // an old letter selects its chip by line bit 10 alone
  bool useSelect;
};

class SmallChip : public EEPROMRackTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EEPROMRackTest::SetUp());
    Use({});
  }
  void TearDown() override {
    EXPECT_EQ(Rack().StrictBits(), 0);
    EEPROMRackTest::TearDown();
  }
  // Builds a new rack configuration on every call, so a test can change faults or letter midway;
  // leaving out the letter gives 'R'.
  void Use(const SerialEEPROMFaults& faults, char letter = 'R') {
    AmplifierRackConfig config = OneBoardRack(AmplifierEEPROMKind::kSmall, letter);
    config.boards[0].eeprom_faults = faults;
    Rewire(config);
    ConnectAmplifier(false);
  }
  // Built from a range and not from a C string, so 0 bytes within the count are kept and can be
  // compared.
  std::string ChipText(int count) {
    const auto& image = BoardChip().Image();
    return {image.begin(), image.begin() + count};
  }
};

INSTANTIATE_TEST_SUITE_P(EveryPath, SmallChip,
                         ::testing::Values(ZRVBase::BoardZRV24, ZRVBase::BoardZRV28,
                                           ZRVBase::BoardQRN2400, ZRVBase::BoardQRN55),
                         BoardName);

TEST_P(SmallChip, TextsGoOutAndComeBackWithAndWithoutTheSelectProcedure) {
  // Where the read-back is digital, the second round keeps letter 'R' but still passes useSelect
  // as false.
  for (const auto& [letter, useSelect] : {std::pair{'R', true}, std::pair{'C', false}}) {
    SCOPED_TRACE(useSelect);
    // With digital read-back the chip sits behind the select procedure.
    Use({}, HasDigitalReadBack() ? 'R' : letter);
    // With the third argument false a single 0 does not end the write: both strings go out up to
    // the double 0, 5 + 1 + 3 + 2 = 11 bytes.
    const char several[] = "12345\0B06\0\0zz";
    ASSERT_TRUE(VrnlEEPROM::WriteStringToEEPROM(several, useSelect, false, AmplifierChip()))
        << int(Error);
    EXPECT_EQ(ChipText(11), std::string("12345\0B06\0\0", 11));
    std::array<char, 128> text{};
    // Filled with a visible character, so that the 0 ending the text must come from the read.
    text.fill('#');
    ASSERT_TRUE(VrnlEEPROM::ReadStringFromEEPROM(text, useSelect, true, AmplifierChip()));
    EXPECT_STREQ(text.data(), "12345");

    const int cycles = BoardChip().WriteCycles();
    ASSERT_TRUE(VrnlEEPROM::WriteStringToEEPROM(std::array<char, 8>{}, useSelect, true,
                                                AmplifierChip()));
    EXPECT_EQ(BoardChip().WriteCycles(), cycles + 1) << "one 0 byte at address 0";
    // Only address 0 was overwritten, so the '2' of "12345" still follows. The literal is split
    // because "\02" would be read as one octal escape.
    EXPECT_EQ(ChipText(2), std::string("\0" "2", 2));

    std::array<char, 4> shortText{};
    ASSERT_TRUE(VrnlEEPROM::ReadStringFromEEPROM(shortText, useSelect, false, AmplifierChip()));
    EXPECT_EQ(shortText[0], 0);
  }
}

TEST_P(SmallChip, AVersionStringIsReadOnceOrAsTwoEqualReads) {
  ASSERT_TRUE(VrnlEEPROM::WriteStringToEEPROM("123456R", true, true, AmplifierChip()));
  std::array<char, 16> text{};
  ASSERT_TRUE(VrnlEEPROM::ReadVersionString(text, true, false, AmplifierChip()));
  EXPECT_STREQ(text.data(), "123456R");
  ASSERT_TRUE(VrnlEEPROM::ReadVersionString(text, true, true, AmplifierChip()));
  EXPECT_STREQ(text.data(), "123456R");

  if (!HasDigitalReadBack()) {
    SerialEEPROMFaults noisy;
    noisy.flip_probability = 0.2;
    noisy.flip_seed = 5;
    Use(noisy);
    EXPECT_FALSE(VrnlEEPROM::ReadVersionString(text, true, false, AmplifierChip()));
    // The call can return false with Error at 0, so a caller must test the result and not Error
    // alone.
    EXPECT_EQ(Error, 0) << "no read failed, no pair agreed";
  }
}

TEST_P(SmallChip, AChipThatStaysBusyTimesOut) {
  SerialEEPROMFaults busy;
  busy.busy_seconds = 1.0;
  Use(busy);
  EXPECT_FALSE(VrnlEEPROM::WriteStringToEEPROM("AB", true, true, AmplifierChip()));
  // A busy chip gives its own error here, unlike the page chip's slow write cycle, which shows
  // only as a mismatch on reading back.
  EXPECT_EQ(Error, 1);
}

TEST_P(SmallChip, TheSelfTestLeavesTheContentsAsFound) {
  ASSERT_TRUE(VrnlEEPROM::WriteStringToEEPROM("901234F02x08", true, true, AmplifierChip()));
  // A copy, not a reference, as the image may change while the self-test runs.
  const std::vector<std::uint8_t> before = BoardChip().Image();
  EXPECT_TRUE(VrnlEEPROM::TestEEPROM(true, AmplifierChip()));
  EXPECT_EQ(BoardChip().Image(), before);

  SerialEEPROMFaults stuck;
  // Address 100 lies well beyond the 13 bytes of the text, so the write below succeeds and the
  // fault is left for the self-test to find.
  stuck.stuck_address = 100;
  stuck.stuck_bit = 0;
  Use(stuck);
  ASSERT_TRUE(VrnlEEPROM::WriteStringToEEPROM("901234F02x08", true, true, AmplifierChip()));
  // Taken after the write and with the fault in place, so the final comparison asks only that the
  // failed self-test put back what it found.
  const std::vector<std::uint8_t> found = BoardChip().Image();
  EXPECT_FALSE(VrnlEEPROM::TestEEPROM(true, AmplifierChip()));
  EXPECT_EQ(Error, 5);
  EXPECT_EQ(ChipText(13), std::string("901234F02x08\0", 13));
  EXPECT_EQ(BoardChip().Image(), found);
}

}  // namespace
