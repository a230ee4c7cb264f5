// Probe selectors on two racks, the QRN 5+5 pair of joined units: the
// start-up reads every selector's chip on its own rack's user lines,
// names each board by its place in its rack, finds a selector that serves
// fewer boards than its rack holds, and refuses racks where some boards
// have a selector and others none. The calibration's start-up of the
// active board alone reads them again and comes to the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "acquisition/VrnlBoards.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Select.h"
#include "amplifier/T3Types.h"
#include "amplifier/tests/EEPROMRack_fixture.h"
#include "amplifier/tests/ScaleLoaders_fixture.h"
#include "sim/amplifier/AmplifierRackConfig.h"

namespace {

// A selector on the rack serving its boards first to first + boards - 1,
// its chip telling that count and its probes.
ProbeSelectorConfig Selector(int rack, int first, int boards, int probes) {
  ProbeSelectorConfig selector;
  selector.rack = rack;
  selector.first_board = first;
  selector.boards = boards;
  selector.probes = probes;
  char text[16] = {};
  std::snprintf(text, sizeof text, "12345%dF%02dx%02d", rack, boards, probes);
  selector.eeprom_text = text;
  return selector;
}

struct SelectorCase {
  const char* name;
  int boardsPerRack;
  std::vector<ProbeSelectorConfig> selectors;
  std::int32_t probes;  // T3Base::MaxSelectors after the start-up
  const char* failure;  // nullptr: the start-up succeeds
};

const SelectorCase kCases[] = {
    {"SixteenProbesOnEachTetralRack", 4, {Selector(0, 0, 4, 16), Selector(1, 0, 4, 16)}, 16, nullptr},
    {"TheSecondRacksSelectorHasMoreProbes", 4, {Selector(0, 0, 4, 8), Selector(1, 0, 4, 16)}, 16, nullptr},
    {"ThreeBoardsARack", 3, {Selector(0, 0, 3, 4), Selector(1, 0, 3, 4)}, 4, nullptr},
    {"TwoBoardsASelectorOnRacksOfThree", 3,
     {Selector(0, 0, 2, 4), Selector(0, 2, 2, 4), Selector(1, 0, 2, 4), Selector(1, 2, 2, 6)}, 6, nullptr},
    {"OneBoardARack", 1, {Selector(0, 0, 1, 4), Selector(1, 0, 1, 4)}, 4, nullptr},
    {"NoSelectors", 4, {}, 0, nullptr},
    {"TheFirstRackOnly", 4, {Selector(0, 0, 4, 16)}, 16, "TLV4_USB initialization failed: Empty Selector-5 EEPROM"},
    {"TheSecondRackOnly", 4, {Selector(1, 0, 4, 16)}, 0, "TLV4_USB initialization failed: Empty Selector-1 EEPROM"},
};

void PrintTo(const SelectorCase& c, std::ostream* os) { *os << c.name; }

class SelectorsOnJoinedRacks : public JoinedUnitsTest, public ::testing::WithParamInterface<SelectorCase> {
 protected:
  void ConfigureRacks(AmplifierRackConfig& config) override {
    config.boards_per_rack = GetParam().boardsPerRack;
    config.selectors = GetParam().selectors;
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(JoinedUnitsTest::SetUp());
    T3Init::InitAllModules();
  }

  struct Outcome {
    std::int32_t last = -1;
    std::string message;
  };
  // The start-up of the main dialog's Initialize (every board, the second
  // rack allowed), or the calibration's of the active board alone.
  // With loadScale, the records come through the test's loaders, which
  // find no files.
  static Outcome Start(bool activeBoardOnly, bool loadScale = false) {
    Outcome outcome;
    char message[256] = {};
    std::int32_t first = 0;
    T3Init::InitializeAndCheckForLife(message, first, outcome.last, T3Types::KindTlv4USB, activeBoardOnly, true,
                                      loadScale, LoadScale, LoadCFast);
    outcome.message = message;
    return outcome;
  }

  void ExpectOutcome(const Outcome& outcome, const char* when) {
    SCOPED_TRACE(when);
    const SelectorCase& c = GetParam();
    EXPECT_EQ(T3Base::T3Boards, 2 * c.boardsPerRack);
    EXPECT_EQ(T3Base::MaxSelectors, c.probes);
    if (c.failure != nullptr) {
      EXPECT_EQ(outcome.last, 28);
      EXPECT_EQ(outcome.message, c.failure);
    } else {
      EXPECT_EQ(outcome.last, 0) << outcome.message;
      EXPECT_EQ(outcome.message, "TLV4_USB initialized.");
      // Every position of every board was brought up, its records kept.
      for (std::int32_t board = 0; board < T3Base::T3Boards; ++board) {
        for (std::int32_t position = 1; position <= c.probes; ++position) {
          EXPECT_NE(T3Select::GetSelectorStateAdr(board, position), nullptr) << board << ", " << position;
        }
      }
    }
  }

  // Each board moved to a position of its own; the selector of its rack
  // that serves its place there holds it.
  void ExpectEveryBoardReachesItsProbe() {
    const std::int32_t perRack = GetParam().boardsPerRack;
    const auto position = [](std::int32_t board) { return 2 + board % 3; };
    for (std::int32_t board = 0; board < T3Base::T3Boards; ++board) {
      T3Panel::SetT3Board(board);
      T3Panel::SetSelector(position(board));
    }
    VrnlBoards::FlushCache();
    for (std::int32_t board = 0; board < T3Base::T3Boards; ++board) {
      EXPECT_EQ(Rack(board / perRack).ProbePosition(board % perRack), position(board)) << "board " << board;
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Racks, SelectorsOnJoinedRacks, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SelectorCase>& info) { return info.param.name; });

TEST_P(SelectorsOnJoinedRacks, EveryRacksSelectorsAreReadAndReachTheirBoards) {
  ASSERT_NO_FATAL_FAILURE(ExpectOutcome(Start(false), "Initialize"));
  if (GetParam().failure != nullptr) {
    // A refusal is what the operator hears, also after a board without
    // its records.
    ASSERT_NO_FATAL_FAILURE(ExpectOutcome(Start(false, true), "Initialize without records"));
    return;
  }
  ASSERT_NO_FATAL_FAILURE(ExpectOutcome(Start(true), "the calibration's start-up of the active board"));
  if (GetParam().probes > 0) ExpectEveryBoardReachesItsProbe();
}

// Two racks of three boards, each rack behind a selector of two probes,
// every position's records in its files.
class JoinedRacksWithFiles : public JoinedUnitsTest {
 protected:
  static constexpr int kBoards = 6;
  static constexpr int kProbes = 2;
  void ConfigureRacks(AmplifierRackConfig& config) override {
    config.boards_per_rack = kBoards / 2;
    config.selectors = {Selector(0, 0, 3, kProbes), Selector(1, 0, 3, kProbes)};
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(JoinedUnitsTest::SetUp());
    T3Init::InitAllModules();
  }
  static std::string FileName(const char* kind, int board, int position) {
    std::string name = std::string(kind) + "-123456." + (board == 0 ? "TLV" : "TL" + std::to_string(board + 1));
    return position == 1 ? name : name + "_" + std::to_string(position);
  }
  static std::int32_t Start(bool loadScale) {
    char message[256] = {};
    std::int32_t first = 0;
    std::int32_t last = 0;
    T3Init::InitializeAndCheckForLife(message, first, last, T3Types::KindTlv4USB, false, true, loadScale,
                                      LoadScale, LoadCFast);
    return last;
  }
};

// A full test leaves each board at its last position; the start-up after it
// loads every board's first position as well as the others.
TEST_F(JoinedRacksWithFiles, AStartUpLoadsEveryPositionWhereverTheBoardsWereLeft) {
  ASSERT_EQ(Start(false), 0);
  for (int board = 0; board < kBoards; ++board) {
    for (int position = 1; position <= kProbes; ++position) {
      ASSERT_TRUE(SaveScaleFile(FileName("SCALE", board, position), SampleScale(board)));
      ASSERT_TRUE(SaveCFastFile(FileName("CFAST", board, position), SampleCFast(board)));
    }
    T3Panel::SetT3Board(board);
    T3Panel::SetSelector(kProbes);
  }
  scaleLoader = {};
  cFastLoader = {};
  ASSERT_EQ(Start(true), 0);
  const std::vector<std::string> asked = scaleLoader.Names();
  for (int board = 0; board < kBoards; ++board) {
    for (int position = 1; position <= kProbes; ++position) {
      const std::string name = FileName("SCALE", board, position);
      EXPECT_EQ(std::count(asked.begin(), asked.end(), name), 1) << name;
    }
  }
}

}  // namespace
