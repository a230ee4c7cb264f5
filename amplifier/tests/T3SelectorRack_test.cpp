// The probe selectors across the AD/DA layer's rest words, on every board
// type and rack shape: after the power-on sequence, the interface's
// shut-down and its open, each simulated selector holds the position its
// board's record holds, while the rest words themselves still go out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
#include "amplifier/T3AD.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Error.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Select.h"
#include "amplifier/T3Selector.h"
#include "amplifier/T3Set.h"
#include "amplifier/T3Types.h"
#include "amplifier/tests/AmplifierCore_fixture.h"
#include "amplifier/tests/AutoRack_fixture.h"
#include "amplifier/tests/BoardRack_fixture.h"
#include "amplifier/tests/EEPROMRack_fixture.h"
#include "foundation/Strings.h"

namespace {

constexpr int kBoardsPerRack = 4;

// A selector on each rack serving its four boards, of 8 probes on the
// first rack and 12 on the second.
void AddSelectors(AmplifierRackConfig& config, int racks) {
  for (int rack = 0; rack < racks; ++rack) {
    ProbeSelectorConfig selector;
    selector.rack = rack;
    selector.boards = kBoardsPerRack;
    selector.probes = rack == 0 ? 8 : 12;
    selector.eeprom_text = rack == 0 ? "123456F04x08" : "123457F04x12";
    config.selectors.push_back(selector);
  }
}

// Every board at a position of its own, none at 1, the last board live.
void PlaceProbes() {
  T3Base::MaxSelectors = 8;
  for (std::int32_t board = 0; board < T3Base::T3Boards; ++board) {
    T3Panel::SetT3Board(board);
    T3Panel::SetSelector(3 + board % 4);
  }
  VrnlBoards::FlushCache();
}

// The position words name a board by its number's low two bits.
void ExpectProbesOfRecords(const std::function<AmplifierRack&(int)>& rack, const char* when) {
  for (std::int32_t board = 0; board < T3Base::T3Boards; ++board) {
    const T3Types::AmplifierState* state = T3Select::GetStateAdr(board);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(rack(board / kBoardsPerRack).ProbePosition(board & 3), state->Selector)
        << "board " << board << " " << when;
  }
}

// The power-on sequence with the last board live, the interface's
// shut-down, and its open again.
void RestAndCheck(const std::function<AmplifierRack&(int)>& rack, const std::string& record,
                  const std::function<bool()>& open, bool olderPortRestsLow) {
  PlaceProbes();
  ASSERT_NO_FATAL_FAILURE(ExpectProbesOfRecords(rack, "as placed"));
  const std::vector<RecordedWord> words = WordsDuring(record, [] {
    T3Set::InitHardware();
    VrnlBoards::FlushCache();
  });
  ASSERT_NO_FATAL_FAILURE(ExpectProbesOfRecords(rack, "after the power-on sequence"));
  const bool rested = std::ranges::any_of(words, [](const RecordedWord& w) {
    return w.rack == 1 && w.port != RackPort::kCommand && w.word == 0x0000;
  });
  EXPECT_EQ(rested, olderPortRestsLow) << "the rest word of rack 1's older port";

  T3AD::Shutdown();
  ASSERT_NO_FATAL_FAILURE(ExpectProbesOfRecords(rack, "after the shut-down"));
  ASSERT_TRUE(open()) << ZRVBase::ErrorText;
  ASSERT_NO_FATAL_FAILURE(ExpectProbesOfRecords(rack, "after the open"));
}

// One rack of four boards on every board type, two on the QRN 2400.
class SelectorRacks : public BoardRackTest {
 protected:
  virtual int RackCount() const { return 1; }
  AmplifierRackConfig RackConfig() const override {
    AmplifierRackConfig config = Racks(RackCount(), kBoardsPerRack, LetterOfInterface(Board()));
    AddSelectors(config, RackCount());
    config.port_record = Path("ports.txt");
    return config;
  }
  void Check() {
    ASSERT_NO_FATAL_FAILURE(StartCore());
    RestAndCheck([this](int rack) -> AmplifierRack& { return Rack(rack); }, Path("ports.txt"),
                 [this] { return T3AD::InitInterface(T3Base::AmplKind, Board(), false); },
                 Board() != ZRVBase::BoardZRV24);
  }
};

INSTANTIATE_TEST_SUITE_P(Boards, SelectorRacks,
                         ::testing::Values(ZRVBase::BoardZRV24, ZRVBase::BoardZRV28, ZRVBase::BoardQRN2400,
                                           ZRVBase::BoardQRN55),
                         BoardName);

TEST_P(SelectorRacks, TheSelectorsKeepTheirPositionsAcrossTheRestWords) { Check(); }

class TwoSelectorRacks : public SelectorRacks {
  int RackCount() const override { return 2; }
};

INSTANTIATE_TEST_SUITE_P(Boards, TwoSelectorRacks, ::testing::Values(ZRVBase::BoardQRN2400), BoardName);

TEST_P(TwoSelectorRacks, TheSelectorsKeepTheirPositionsAcrossTheRestWords) { Check(); }

// The second rack's selector has its chip on that rack's user lines.
TEST_P(TwoSelectorRacks, EachRacksSelectorChipIsRead) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  std::array<char, 64> message{};
  ASSERT_TRUE(T3Selector::ActivateSelector(message)) << message.data();
  EXPECT_EQ(T3Base::MaxSelectors, 12);
  EXPECT_STREQ(T3Base::SelectorNumber, "123457");
}

// Two joined QRN 5+5 units, each a rack of four boards behind a selector.
class JoinedSelectorRacks : public JoinedUnitsTest {
 protected:
  void ConfigureRacks(AmplifierRackConfig& config) override {
    config.boards_per_rack = kBoardsPerRack;
    AddSelectors(config, 2);
    config.port_record = Record();
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(JoinedUnitsTest::SetUp());
    ZRVBase::InitModule();
    VrnlBoards::InitModule();
    ZRV::InitModule();
    StartAmplifierCore('R');
    ASSERT_TRUE(ZRV::InitInterface(ZRVBase::BoardQRN55)) << ZRVBase::ErrorText;
    T3Base::FirstRackBoards = kBoardsPerRack;
    T3Base::SecondRackBoards = kBoardsPerRack;
    T3Base::T3Boards = 2 * kBoardsPerRack;
    T3Base::TetralRack1 = true;
    T3Base::TetralRack2 = true;
    T3Set::SendToHardware = true;
    VrnlBoards::SetProperties(true, false);
    T3Set::InitHardware();
    VrnlBoards::FlushCache();
    ASSERT_EQ(T3Error::Error, 0);
  }
  std::string Record() const { return Directory() + "/ports.txt"; }
};

TEST_F(JoinedSelectorRacks, TheSelectorsKeepTheirPositionsAcrossTheRestWords) {
  RestAndCheck([this](int rack) -> AmplifierRack& { return Rack(rack); }, Record(),
               [] { return T3AD::InitInterface(T3Types::KindTlv4USB, ZRVBase::BoardQRN55, false); }, true);
}

// The second unit's commands go to output 12: it rests with its strobe
// high like the first unit's 9, so that the rest words latch no word on
// either command port.
TEST_F(JoinedSelectorRacks, EveryCommandPortRestsHigh) {
  // Words on every port of both racks, each port at rest after them.
  PlaceProbes();
  const std::vector<RecordedWord> words = WordsDuring(Record(), [] { ASSERT_TRUE(ZRV::ZeroDacs()); });
  EXPECT_TRUE(std::ranges::any_of(words, [](const RecordedWord& w) {
    return w.rack == 1 && w.port == RackPort::kOlder && w.word == 0x0000;
  })) << "the first unit's user port rests low";
  for (const RecordedWord& word : words) {
    EXPECT_NE(word.port, RackPort::kCommand) << "rack " << word.rack << " word " << word.word;
  }
}

}  // namespace
