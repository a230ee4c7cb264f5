// Faults on a schedule: a change comes on when the program first selects
// its board, and stays; boards the change leaves alone read as before.
#include <gtest/gtest.h>

#include <vector>

#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
#include "amplifier/T3AD.h"
#include "amplifier/T3Measure.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Types.h"
#include "amplifier/tests/BoardRack_fixture.h"

namespace {

class RackSchedule : public BoardRackTest {
 protected:
  AmplifierRackConfig RackConfig() const override {
    AmplifierRackConfig config = Racks(1, 3, 'R');
    config.analog = true;
    // From board 1 on the multiplexers' gain is 0.85.
    config.schedule.push_back({0, 1, 0, [](AmplifierRackConfig& c, AmplifierRack&) {
                                 c.boards[1].mux_gain = 0.85;
                                 c.boards[2].mux_gain = 0.85;
                               }});
    return config;
  }

  // The test DAC to the multiplexer of the board.
  static double MuxAmpGain(int board) {
    T3Panel::SetT3Board(board);
    T3Panel::SetMux(13);
    const double gain = T3Measure::Gain(T3Types::State.ExtStimDac, T3Types::State.MuxAdc, 5.0, true, true);
    VrnlBoards::FlushCache();
    EXPECT_EQ(ZRV::GetLastError(), 0) << ZRVBase::ErrorText;
    return gain;
  }
};

INSTANTIATE_TEST_SUITE_P(Boards, RackSchedule, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

TEST_P(RackSchedule, FaultComesOnFromItsBoardOn) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  EXPECT_NEAR(MuxAmpGain(0), 1.0, 0.002);
  EXPECT_FALSE(Wiring().ScheduleCameOn()[0]);
  EXPECT_NEAR(MuxAmpGain(1), 0.85, 0.002);
  EXPECT_TRUE(Wiring().ScheduleCameOn()[0]);
  EXPECT_NEAR(MuxAmpGain(0), 1.0, 0.002);
  EXPECT_NEAR(MuxAmpGain(2), 0.85, 0.002);
}

}  // namespace
