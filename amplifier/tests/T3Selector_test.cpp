// Probe selectors on a simulated QRN 2400 rack: their EEPROM strings (from
// the chip and from the switch file), their activation over the boards,
// their positions with the per-position records, and their DAC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Error.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Select.h"
#include "amplifier/T3Selector.h"
#include "amplifier/T3Types.h"
#include "amplifier/VrnlEEPROM.h"
#include "amplifier/tests/BoardRack_fixture.h"
#include "foundation/GLP.h"
#include "sim/ZRVLibrary/ZRVSim.h"

namespace {

// Two boards behind one selector, two behind another.
class Selectors : public BoardRackTest {
 protected:
  // The core is not started here: each test calls StartCore itself, once these modules are
  // initialised and before it touches chips, panel or selectors.
  void SetUp() override {
    BoardRackTest::SetUp();
    GLP::InitModule();
    VrnlEEPROM::InitModule();
  }
  void TearDown() override {
    // GLP is initialised again ahead of the base's tear-down, because a test here sets
    // GLP::Enforce, which is global and would otherwise be left as the test set it.
    GLP::InitModule();
    BoardRackTest::TearDown();
  }

  // The second selector starts as a copy of the first, so it keeps boards = 2 and only moves on to
  // boards 2 and 3. Each text has to agree with the fields beside it: "02x08" tells 2 boards and 8
  // probes, "02x12" 2 boards and 12 probes. The tests count on the two differing in number,
  // version letter and probes.
  AmplifierRackConfig RackConfig() const override {
    AmplifierRackConfig config = Racks(1, 4);
    ProbeSelectorConfig first;
    first.boards = 2;
    first.probes = 8;
    first.eeprom_text = "123456F02x08";
    ProbeSelectorConfig second = first;
    second.first_board = 2;
    second.probes = 12;
    second.eeprom_text = "223344G02x12";
    config.selectors = {first, second};
    return config;
  }

  // The selector's chip holding the text from now on.
  void PutSelectorText(int selector, const std::string& text) {
    // The chip loads its contents from a path, so the image goes through a file in the test's
    // directory, which each call overwrites. A failed load ends only this helper; callers wrap it
    // in ASSERT_NO_FATAL_FAILURE to stop as well.
    const std::vector<std::uint8_t> image = FreshSmallImage(text);
    PutFile("selector.bin", std::string(image.begin(), image.end()));
    ASSERT_TRUE(ProbeSelector(selector).Chip().Load(Path("selector.bin")));
  }
  ::ProbeSelector& ProbeSelector(int selector) { return Rack().Selectors()[static_cast<std::size_t>(selector)]; }

  struct Reading {
    bool ok;
    std::int32_t blocks;
    std::int32_t probes;
    std::string message;
  };
  // Reads the chip or switch file for the live board, without activating anything. Both the result
  // and the buffer start zeroed, so a successful read that writes no message compares equal to "".
  static Reading Read() {
    Reading reading{};
    std::array<char, 64> message{};
    reading.ok = T3Selector::ReadSelectorEEPROM(reading.blocks, reading.probes, message);
    reading.message = message.data();
    return reading;
  }
};

INSTANTIATE_TEST_SUITE_P(Boards, Selectors, ::testing::Values(ZRVBase::BoardQRN2400), BoardName);

struct StringCase {
  const char* text;
  bool ok;
  const char* message;
};

// A good text has 12 characters: six for the number, one for the version, two digits of boards, an
// "x", two digits of probes. The number in brackets tells which check failed: 0 the length, 1 the
// "x" at character 10, 2 the boards, 3 the probes as a number, 4 more than 16 probes.
// "123456F02x0" has 11 characters and so fails with 0, before its probes count.
const StringCase kStrings[] = {
    {"123456F02x08", true, ""},
    {"123456F0x208", false, "Faulty Selector EEPROM string (1)"},
    {"123456F00x08", false, "Faulty Selector EEPROM string (2)"},
    {"123456F02x-8", false, "Faulty Selector EEPROM string (3)"},
    {"123456F02xAB", false, "Faulty Selector EEPROM string (3)"},
    {"123456F02x17", false, "Faulty Selector EEPROM string (4)"},
    // Decimal digits only: a number with a suffix is none.
    {"123456F1Gx08", false, "Faulty Selector EEPROM string (2)"},
    {"123456F02x1k", false, "Faulty Selector EEPROM string (3)"},
    {"123456F02x+8", false, "Faulty Selector EEPROM string (3)"},
    {"123456F02x0", false, "Faulty Selector EEPROM string (0)"},
    {"", false, "Empty Selector EEPROM"},
};

TEST_P(Selectors, StringsFromTheChipAndFromTheSwitchFile) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  T3Base::MaxSelectors = 16;
  // The chip's turn has to come first: once the switch file is written it stays in the directory
  // and takes precedence over the chip.
  for (const bool fromFile : {false, true}) {
    for (const StringCase& c : kStrings) {
      // An empty switch file stands for no string.
      if (fromFile && c.text[0] == '\0') continue;
      SCOPED_TRACE(std::string(c.text) + (fromFile ? " from the file" : " from the chip"));
      if (fromFile) {
        PutFile("TlvSelector.On", std::string(c.text) + "\n");
        // The chip gets a well-formed text of different values, so that 2 boards, 8 probes and
        // number 123456 can only have come from the file.
        PutSelectorText(0, "999999Z01x01");
      } else {
        ASSERT_NO_FATAL_FAILURE(PutSelectorText(0, c.text));
      }
      const Reading reading = Read();
      EXPECT_EQ(reading.ok, c.ok);
      EXPECT_EQ(reading.message, c.message);
      // The counts and the selector's number and version are checked only after a good text; for a
      // refused one the test expects nothing of them.
      if (!c.ok) continue;
      EXPECT_EQ(reading.blocks, 2);
      EXPECT_EQ(reading.probes, 8);
      EXPECT_STREQ(T3Base::SelectorNumber, "123456");
      EXPECT_STREQ(T3Base::SelectorVersion, "F");
    }
  }
  // The switch file also turns the selector's debug lines on.
  const std::vector<std::string> lines = NotebookLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), " ProbeSelector: blocks = 2, probes = 8"), lines.end());
}

TEST_P(Selectors, AnEmptyChipOfAMultiBoardAmplifierNamesItsBoard) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  // With this flag set the message carries the board's number counted from 1, so live board 1
  // gives "Selector-2". Board 1 is behind the first selector, which is why chip 0 is the one
  // emptied.
  T3Base::IsTlv3N = true;
  T3Panel::SetT3Board(1);
  ASSERT_NO_FATAL_FAILURE(PutSelectorText(0, ""));
  EXPECT_EQ(Read().message, "Empty Selector-2 EEPROM");
}

TEST_P(Selectors, UnderGLPTheSwitchFileIsIgnored) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  // 17 probes would fail with error 4 if the file were read, so a good reading of 8 shows that the
  // chip's own text was used.
  PutFile("TlvSelector.On", "123456F02x17\n");
  GLP::Enforce = true;
  const Reading reading = Read();
  EXPECT_TRUE(reading.ok) << reading.message;
  EXPECT_EQ(reading.probes, 8);
}

TEST_P(Selectors, AFailedReadIsReported) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  ZRVSimSettings settings{};
  // The settings are fetched before the change so that only the stall differs. It is set after
  // StartCore, which needs a working interface.
  ZRVSim_GetSettings(Board(), &settings);
  settings.stalled_units = 1;
  ZRVSim_SetSettings(Board(), &settings);
  const Reading reading = Read();
  EXPECT_FALSE(reading.ok);
  EXPECT_EQ(reading.message, "Selector EEPROM Read Error");
}

// No chip, or a dead one, reads as nothing; a reading fails only where the
// interface does, and then whether there is a selector is not known:
// activation refuses the rack, naming the chip and why, where it took a
// rack whose first chip could not be read for one without selectors.
TEST_P(Selectors, AChipThatCannotBeReadIsRefusedAndNamedKnownOrNot) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  ZRVSimSettings settings{};
  ZRVSim_GetSettings(Board(), &settings);
  settings.stalled_units = 1;
  ZRVSim_SetSettings(Board(), &settings);
  // The count must survive the failure whether no selector was known before (0) or one of 12
  // probes was: a failed read proves neither presence nor absence.
  for (const std::int32_t known : {0, 12}) {
    SCOPED_TRACE(known);
    T3Base::MaxSelectors = known;
    std::array<char, 256> message{};
    EXPECT_FALSE(T3Selector::ActivateSelector(message));
    const std::string said = message.data();
    // Searching from position 0 and expecting 0 makes this a comparison of the beginning only; the
    // reason the interface gives after "failed" is left open.
    EXPECT_EQ(said.rfind("Selector EEPROM Read Error: the selector chip of board 1 cannot be read (the acquisition "
                         "failed",
                         0),
              0u)
        << said;
    char fault[256] = {};
    EXPECT_TRUE(T3Selector::ChipFault(fault));
    EXPECT_EQ(T3Base::MaxSelectors, known);
  }
}

TEST_P(Selectors, ActivationReadsEverySelectorAndSetsPositionOne) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  ASSERT_EQ(T3Base::MaxSelectors, 0) << "as the program starts";
  // The last board is made live so that the check of State.Board shows activation returning to it
  // after going through the boards.
  T3Panel::SetT3Board(3);
  std::array<char, 64> message{};
  ASSERT_TRUE(T3Selector::ActivateSelector(message)) << message.data();
  // The first selector gives its count, 8, the second raises it to 12.
  EXPECT_EQ(T3Base::MaxSelectors, 12);
  EXPECT_EQ(T3Base::MaxDigBitIn, 13);
  EXPECT_EQ(T3Base::MaxDigBitOut, 5);
  EXPECT_EQ(T3Types::State.Board, 3);
  EXPECT_STREQ(T3Base::SelectorNumber, "223344");
  for (int board = 0; board < 4; ++board) {
    // board / 2 picks the selector: boards 0 and 1 give 0, boards 2 and 3 give 1. Probe takes the
    // board's number in the rack, not its place behind the selector.
    EXPECT_EQ(ProbeSelector(board / 2).Probe(board), 1) << board;
    const T3Types::AmplifierState* state = T3Select::GetStateAdr(board);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->Selector, 1) << board;
  }
}

// A chip that holds a text is a selector, faulty or not: activation
// refuses a faulty one and names the chip, its text and its fault, where
// it once took the rack for one without selectors. A chip with nothing on
// it, or erased, is where none is fitted.
TEST_P(Selectors, AFaultyTextIsRefusedAndNamedWhereNoTextMeansNoSelector) {
  // The messages count boards from 1, so the second selector, whose first board is 2, is named by
  // board 3. Quotes and unprintable bytes appear as \x and two hex digits. A long text is cut to
  // 48 characters and "...", while the count in brackets remains that of the whole text, 60.
  const struct {
    const char* name;
    int selector;      // whose chip holds the text
    std::string text;     // "TlvSelector.On:" in front: the switch file's
    std::string message;  // empty: no selector, activation succeeds
  } cases[] = {
      {"too many probes", 0, "123456F02x17",
       "Faulty Selector EEPROM string (4): the selector chip of board 1 holds \"123456F02x17\" (17 probes, at most "
       "16)"},
      {"no x", 0, "123456F0x208",
       "Faulty Selector EEPROM string (1): the selector chip of board 1 holds \"123456F0x208\" (character 10 is "
       "\"2\", not \"x\")"},
      {"no boards", 0, "123456F00x08",
       "Faulty Selector EEPROM string (2): the selector chip of board 1 holds \"123456F00x08\" (boards per selector "
       "\"00\", not a number from 1 to 99)"},
      {"letters for probes", 0, "123456F02xAB",
       "Faulty Selector EEPROM string (3): the selector chip of board 1 holds \"123456F02xAB\" (probes \"AB\", not "
       "a number from 0 to 16)"},
      {"junk", 0, "junk", "Faulty Selector EEPROM string (0): the selector chip of board 1 holds \"junk\" (4 characters, not 12)"},
      {"unprintable junk", 0, "\x01\"\x80x",
       "Faulty Selector EEPROM string (0): the selector chip of board 1 holds \"\\x01\\x22\\x80x\" (4 characters, not 12)"},
      {"a long text cut", 0, std::string(60, 'a'),
       "Faulty Selector EEPROM string (0): the selector chip of board 1 holds \"" + std::string(48, 'a') +
           "...\" (60 characters, not 12)"},
      {"the second selector's", 1, "223344G02x99",
       "Faulty Selector EEPROM string (4): the selector chip of board 3 holds \"223344G02x99\" (99 probes, at most "
       "16)"},
      {"the switch file's", 0, "TlvSelector.On:123456F02x17",
       "Faulty Selector EEPROM string (4): the switch file \"TlvSelector.On\" holds \"123456F02x17\" (17 probes, "
       "at most 16)"},
      {"nothing on the chip", 0, "", ""},
      {"an erased chip", 0, std::string(127, '\xFF'), ""},
  };
  ASSERT_NO_FATAL_FAILURE(StartCore());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every round starts from no known selectors, no switch file and two good chips, so the case's
    // own text is the only fault and nothing carries over from the round before.
    T3Base::MaxSelectors = 0;
    std::remove(Path("TlvSelector.On").c_str());
    ASSERT_NO_FATAL_FAILURE(PutSelectorText(0, "123456F02x08"));
    ASSERT_NO_FATAL_FAILURE(PutSelectorText(1, "223344G02x12"));
    const std::string fileMark = "TlvSelector.On:";
    if (c.text.rfind(fileMark, 0) == 0) {
      PutFile("TlvSelector.On", c.text.substr(fileMark.size()) + "\n");
    } else if (c.selector == 0) {
      ASSERT_NO_FATAL_FAILURE(PutSelectorText(0, c.text));
    } else {
      ASSERT_NO_FATAL_FAILURE(PutSelectorText(1, c.text));
    }
    std::array<char, 256> message{};
    const bool ok = T3Selector::ActivateSelector(message);
    EXPECT_EQ(ok, c.message.empty());
    if (!c.message.empty()) {
      EXPECT_EQ(std::string(message.data()), c.message);
      char fault[256] = {};
      EXPECT_TRUE(T3Selector::ChipFault(fault));
    } else {
      // In both of these cases the second chip still holds its good text for 12 probes, yet the
      // count stays 0: an empty first chip means a rack without selectors.
      EXPECT_EQ(T3Base::MaxSelectors, 0);
    }
  }
}

TEST_P(Selectors, ActivationWithTheInterfaceClosedKeepsTheCount) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  // 5 matches neither chip's probes, so finding it afterwards shows that activation read nothing
  // and left the count alone, while still reporting success.
  T3Base::MaxSelectors = 5;
  ZRV::Shutdown();
  std::array<char, 64> message{};
  EXPECT_TRUE(T3Selector::ActivateSelector(message));
  EXPECT_EQ(T3Base::MaxSelectors, 5);
}

TEST_P(Selectors, PositionZeroMovesTheSelectorToOneAndReplays) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  T3Base::MaxSelectors = 8;
  T3Panel::SetSelector(3);
  // Panel changes wait in the cache; without the flush the simulated selector would not yet have
  // moved when it is checked.
  VrnlBoards::FlushCache();
  ASSERT_EQ(ProbeSelector(0).Probe(0), 3);
  const long words = Elements(0, 0).Words();
  T3Panel::SetSelector(0);
  VrnlBoards::FlushCache();
  EXPECT_EQ(ProbeSelector(0).Probe(0), 1);
  // The record keeps the 0 that was asked for, although the selector itself stands at 1.
  EXPECT_EQ(T3Types::State.Selector, 0);
  // More than 20 further words show that the board's settings were sent again, not just the
  // position.
  EXPECT_GT(Elements(0, 0).Words(), words + 20);

  // The same position again replays nothing.
  const long after = Elements(0, 0).Words();
  T3Panel::SetSelector(0);
  VrnlBoards::FlushCache();
  EXPECT_EQ(Elements(0, 0).Words(), after);
}

TEST_P(Selectors, PositionSixteenKeepsItsOwnRecords) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  T3Base::MaxSelectors = 16;
  T3Panel::SetSelector(16);
  T3Panel::SetGain(4);
  // The scale record changes with the position as the state does, so a value is put in each to see
  // both come back.
  T3Scale::Scale.CFastFactor = 16.0;
  T3Panel::SetSelector(1);
  EXPECT_EQ(T3Types::State.Gain, 1);
  const T3Types::AmplifierState* sixteen = T3Select::GetSelectorStateAdr(0, 16);
  ASSERT_NE(sixteen, nullptr);
  EXPECT_EQ(sixteen->Gain, 4);
  EXPECT_EQ(T3Select::GetSelectorStateAdr(0, 17), nullptr);
  T3Panel::SetSelector(16);
  EXPECT_EQ(T3Types::State.Gain, 4);
  EXPECT_DOUBLE_EQ(T3Scale::Scale.CFastFactor, 16.0);
  // For the position in use the address is that of the live State itself, not of a stored copy.
  EXPECT_EQ(T3Select::GetSelectorStateAdr(0, 16), &T3Types::State);
}

TEST_P(Selectors, TheHoldingDacTakesThePipetteOffsetsShare) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  T3Base::MaxSelectors = 8;
  // The position is chosen before the scale is edited, since a change of position brings in that
  // position's own scale record.
  T3Panel::SetSelector(2);
  T3Scale::Scale.VpOffsetScale = 4096.0;
  T3Scale::Scale.VpOffsetZero = 2048.0;
  T3Scale::Scale.VpOffsetCorr = {};
  T3Types::State.VpOffset = 0.0;
  T3Selector::SetSelectorVHold(0.1);
  // Zero holding stands at 2048, and 0.1 takes off 1024, that is 10240 units for 1.0. The offset
  // of 0.0 adds nothing.
  EXPECT_EQ(ProbeSelector(0).DacUnits(), 2048 - 1024);
  // The pipette offset DAC at 2048: the units 2048, nibbles 0, 0, 8.
  T3Selector::SetSelectorVHold(0.0);
  EXPECT_EQ(ProbeSelector(0).DacUnits(), 2048);
  EXPECT_EQ(T3Selector::SelectorDacUnits, 2048);

  // A zeroed scale record gives the pipette offset no share.
  T3Scale::Scale.VpOffsetScale = 0.0;
  // The holding part is unchanged by the zeroed scale: 0.05 times 10240 is 512 below 2048.
  T3Selector::SetSelectorVHold(0.05);
  EXPECT_EQ(ProbeSelector(0).DacUnits(), 2048 - 512);
}

}  // namespace
