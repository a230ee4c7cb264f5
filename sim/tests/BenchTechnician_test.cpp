// The technician at the bench, request by request as the program shows
// them: the cables, the model circuit's switch, the shield and the trim's
// cable, on the board each request names; the QRN 5+5 units' power; the
// drills that leave one thing undone; and nothing at all when they do not
// follow.
#include "sim/amplifier/BenchTechnician.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sim/QRN55SimUnit.h"
#include "sim/amplifier/AmplifierRackWiring.h"
#include "sim/amplifier/ProbeBench.h"

namespace {

// DAC n drives n + 1 volts: an input shows which DAC its cable comes from.
const std::vector<double> kDacVolts = {1.0, 2.0, 3.0, 4.0, 5.0};
constexpr double kInnerWire = 9.0;

class BenchTechnicianTest : public ::testing::Test {
 protected:
  // racks of boards, with the analog model (the probe's cell shows the
  // model circuit).
  void Build(int racks, int boards, const BenchConfig& bench = {}, int absentBoard = -1) {
    AmplifierRackConfig config;
    config.racks = racks;
    config.boards_per_rack = boards;
    config.analog = true;
    if (absentBoard >= 0) config.boards[static_cast<std::size_t>(absentBoard)].present = false;
    wiring_ = std::make_unique<AmplifierRackWiring>(config);
    technician_ = std::make_unique<BenchTechnician>(*wiring_, bench);
  }
  AmplifierRack& Rack(int rack = 0) { return wiring_->Rack(rack); }
  // The DAC on the board's input, -1 none.
  int DacOn(int rack, int board, FrontInput input) {
    const double volts = Rack(rack).Connections().Input(board, input, kDacVolts, kInnerWire);
    return volts == 0.0 || volts == kInnerWire ? -1 : static_cast<int>(volts) - 1;
  }
  // The board and output on the AD line, board -2 none.
  std::pair<int, FrontOutput> OnLine(int rack, int line) {
    const auto& source = Rack(rack).Connections().OnLine(line);
    return source ? std::pair{source->board, source->output} : std::pair{-2, FrontOutput::kVoltageMonitor};
  }
  AmplifierCell CellAt(int rack, int board) { return Rack(rack).Model(board)->Truths().cell; }

  std::unique_ptr<AmplifierRackWiring> wiring_;
  std::unique_ptr<BenchTechnician> technician_;
};

constexpr char kSingleBoardDialog[] =
    "External Test\rConnect:\rDac-0 to Ext. Stim. Input CC\rDac-1 to Ext. Stim. Input VC\r"
    "Adc-0 to V-Monitor\rAdc-1 to FILTER-1\rAdc-2 to FILTER-2";

TEST_F(BenchTechnicianTest, TheExternalTestsCablesGoInAndAllComeOutWhenAsked) {
  Build(1, 1);
  technician_->Read(kSingleBoardDialog);
  EXPECT_EQ(DacOn(0, 0, FrontInput::kTest), 0);
  EXPECT_EQ(DacOn(0, 0, FrontInput::kStimulus), 1);
  EXPECT_EQ(OnLine(0, 0), std::pair(0, FrontOutput::kVoltageMonitor));
  EXPECT_EQ(OnLine(0, 1), std::pair(0, FrontOutput::kFilter1));
  EXPECT_EQ(OnLine(0, 2), std::pair(0, FrontOutput::kFilter2));
  // The sample-and-hold's cable takes the voltage monitor's place, and
  // the voltage monitor's takes it back.
  technician_->Read("Connect: Dac-0 to Adc-0");
  EXPECT_EQ(OnLine(0, 0).first, -1);
  technician_->Read(kSingleBoardDialog);
  EXPECT_EQ(OnLine(0, 0), std::pair(0, FrontOutput::kVoltageMonitor));
  technician_->Read("Connect: Dac-0 to Adc-0");

  technician_->Read("Please, remove now all BNC-cables.");
  EXPECT_EQ(DacOn(0, 0, FrontInput::kTest), -1);
  EXPECT_EQ(DacOn(0, 0, FrontInput::kStimulus), -1);
  for (int line = 0; line < 3; ++line) EXPECT_EQ(OnLine(0, line).first, -2) << line;
}

TEST_F(BenchTechnicianTest, ABoardOfTheSecondRackGetsItsRacksDacsAndLines) {
  Build(2, 2);
  technician_->Read("External Test: 3. Amplifier\rConnect:\rDac-5 to Ext. Stim. Input CC\r"
                    "Dac-4 to Ext. Stim. Input VC\rAdc-8 to FILTER-1");
  EXPECT_EQ(DacOn(1, 0, FrontInput::kTest), 1);
  EXPECT_EQ(DacOn(1, 0, FrontInput::kStimulus), 0);
  EXPECT_EQ(OnLine(1, 0), std::pair(0, FrontOutput::kFilter1));
  EXPECT_EQ(OnLine(0, 0).first, -2) << "nothing on the first rack";
  technician_->Read("Connect: Dac-4 to Adc-8");
  EXPECT_EQ(OnLine(1, 0).first, -1);
}

// The trim's cable from the DAC the request names, DA-4 the second rack's
// DA-0, to the named board's reference input; one from the other rack's
// DAC no rack can carry.
TEST_F(BenchTechnicianTest, TheTrimsCableComesFromTheDacTheRequestNames) {
  Build(2, 2);
  const auto request = [](int dac, int board) {
    return "Please connect: \r- The RV4 model circuit to the external probe.\r- The special BNC cable from DA-" +
           std::to_string(dac) + " to the red probe input.\r- The cable of the model cell to the red probe input." +
           "\r\rSet the probe switch to the 10 MOhm position (" + std::to_string(board) + ". amplifier).";
  };
  technician_->Read(request(4, 4));
  EXPECT_EQ(Rack(1).Cable(1, AmplifierRack::BoardInput::kReference), 0);
  EXPECT_EQ(CellAt(1, 1), CellOf(ModelCircuit::k10MOhm));
  technician_->Read(request(0, 2));
  EXPECT_EQ(Rack(0).Cable(1, AmplifierRack::BoardInput::kReference), 0);
  technician_->Read(request(0, 3));
  EXPECT_EQ(Rack(1).Cable(0, AmplifierRack::BoardInput::kReference), -1);
}

TEST_F(BenchTechnicianTest, TheModelCircuitAndTheShieldGoOnTheBoardTheRequestNames) {
  Build(1, 3);
  const AmplifierCell open = CellOf(ModelCircuit::kShielded);
  const AmplifierCell tenMOhm = CellOf(ModelCircuit::k10MOhm);
  struct Step {
    const char* shown;
    std::vector<AmplifierCell> cells;  // boards 1 to 3 after it
    int referenceDac;                  // board 2's reference input
  };
  const Step steps[] = {
      {"Please connect the RV4 Model Circuit and set the switch to the 10 MOhm position (2. amplifier, 3. probe).",
       {open, tenMOhm, open}, -1},
      {"Please remove anything from the probe and shield the probe input (2. amplifier, 3. probe):",
       {open, open, open}, -1},
      // A request without a board is about the one before.
      {"The switch does not seem to be in the 0.5 GOhm position.\r\rPlease set the switch to the 0.5 GOhm position:",
       {open, CellOf(ModelCircuit::k500MOhm), open}, -1},
      {"Please connect: \r- The RV4 model circuit to the external probe.\r- The special BNC cable from DA-0 to the "
       "red probe input.\r- The cable of the model cell to the red probe input.\r\rSet the probe switch to the 10 "
       "MOhm position.",
       {open, tenMOhm, open}, 0},
      {"Please remove anything from the probe and shield the probe input.", {open, open, open}, -1},
      {"Please connect the RV4 Model Circuit and set the switch to the 10 MOhm position (3. amplifier).",
       {open, open, tenMOhm}, -1},
      {"Please remove anything from ALL probes and shield ALL probe inputs (1. amplifier):", {open, open, open}, -1},
      {"Please connect the RV4 Model Circuit and set the switch to the 10 MOhm position (1. amplifier).",
       {tenMOhm, open, open}, -1},
      {"It seems that there is something connected to the head stage. Remove it and try again!",
       {open, open, open}, -1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.shown);
    technician_->Read(step.shown);
    for (int board = 0; board < 3; ++board) {
      EXPECT_EQ(CellAt(0, board), step.cells[static_cast<std::size_t>(board)]) << board;
    }
    EXPECT_EQ(Rack().Cable(1, AmplifierRack::BoardInput::kReference), step.referenceDac);
  }
}

// The PK 518's amplifier answers as its rack's board 1, the PK 510 in
// board 0's place, and its requests name no board: each is about board 1.
TEST_F(BenchTechnicianTest, RequestsThatNameNoBoardAreAboutTheFirstBoardTheRackHolds) {
  Build(1, 2, {}, 0);
  technician_->Read(kSingleBoardDialog);
  EXPECT_EQ(DacOn(0, 1, FrontInput::kTest), 0);
  EXPECT_EQ(OnLine(0, 2), std::pair(1, FrontOutput::kFilter2));
  technician_->Read("Please connect the RV4 Model Circuit and set the switch to the 0.5 GOhm position.");
  EXPECT_EQ(CellAt(0, 1), CellOf(ModelCircuit::k500MOhm));
  technician_->Read("The switch does not seem to be in the 10 MOhm position.\r\rPlease set the switch to the 10 MOhm "
                    "position:");
  EXPECT_EQ(CellAt(0, 1), CellOf(ModelCircuit::k10MOhm));
  technician_->Read("Please remove anything from the probe and shield the probe input:");
  EXPECT_EQ(CellAt(0, 1), CellOf(ModelCircuit::kShielded));
}

// The power switches of a pair of units through a join, the power cycle
// it ends with and a split, as the program words its requests; with
// nobody at the bench no switch moves.
TEST_F(BenchTechnicianTest, TheUnitsArePoweredAsJoiningAndSplittingAsk) {
  QRN55SimUnit master;
  QRN55SimUnit slave;
  struct Step {
    const char* shown;
    bool master;
    bool slave;
  };
  const Step steps[] = {
      {"Connect both units to the USB input of the computer.\rPower ON the unit which will be the master "
       "unit.\rPower OFF the unit which will be the slave unit.",
       true, false},
      {"Master unit identified and on-line.\r\rNow, power ON the slave unit\rand leave the master unit powered on:",
       true, true},
      {"Connect any unit to be split to the USB input of the computer, and power all ON.\r", true, true},
      {"Now, power all units off.\r\rMake sure that any cable in the \"Master Sync\" as well as the \"Slave "
       "Sync\" connectors are removed.",
       false, false},
      {"Connect any unit to be split to the USB input of the computer, and power all ON.\r", true, true},
  };
  Build(1, 1);
  technician_ = std::make_unique<BenchTechnician>(*wiring_, BenchConfig{}, std::vector{&master, &slave});
  for (const Step& step : steps) {
    SCOPED_TRACE(step.shown);
    technician_->Read(step.shown);
    EXPECT_EQ(master.IsPoweredOn(), step.master);
    EXPECT_EQ(slave.IsPoweredOn(), step.slave);
  }

  // Off and on again: what a unit was told since it was switched on is gone.
  constexpr std::uint64_t kDelayBlock = 0x1000000;
  for (const char* cycle : {"Now, power both units off, then both on again.\r\rMake sure ...",
                            "Power now the unit off and on again.",
                            "...\r\rYou now have to power the QRN 5+5 off,then on again!\rMereth will now quit."}) {
    SCOPED_TRACE(cycle);
    std::vector<std::uint8_t> delay(4096, 0);
    delay[0] = 3;
    for (QRN55SimUnit* unit : {&master, &slave}) {
      ASSERT_EQ(unit->Write(kDelayBlock, delay.data(), delay.size()), 4096);
      ASSERT_EQ(unit->LastDelayTicks(), 3);
    }
    technician_->Read(cycle);
    for (QRN55SimUnit* unit : {&master, &slave}) {
      EXPECT_TRUE(unit->IsPoweredOn());
      EXPECT_EQ(unit->LastDelayTicks(), 0);
    }
  }

  technician_->Config().follows_requests = false;
  technician_->Read("Now, power all units off.");
  EXPECT_TRUE(master.IsPoweredOn());
}

TEST_F(BenchTechnicianTest, ADrillLeavesItsOneThingUndoneAndTheRestDone) {
  struct Drill {
    BenchConfig bench;
    const char* shown;
    bool cellMoves;       // the model circuit leaves the 10 MOhm position
    int filter2Line;      // the AD line FILTER-2 is on, -1 none
    int sampleHoldLine;   // -1 none
  };
  const char* const kShield = "Please remove anything from the probe and shield the probe input:";
  const char* const k500M = "Please connect the RV4 Model Circuit and set the switch to the 0.5 GOhm position.";
  const Drill drills[] = {
      {{true, BenchCable::kFilter2, BenchCircuit::kNone}, kShield, true, -1, 0},
      {{true, BenchCable::kSampleHold, BenchCircuit::kNone}, kShield, true, 2, -1},
      {{true, BenchCable::kNone, BenchCircuit::kShield}, kShield, false, 2, 0},
      {{true, BenchCable::kNone, BenchCircuit::k500MOhm}, k500M, false, 2, 0},
      {{true, BenchCable::kNone, BenchCircuit::kShield}, k500M, true, 2, 0},
      {{false, BenchCable::kNone, BenchCircuit::kNone}, kShield, false, -1, -1},
  };
  for (const Drill& drill : drills) {
    SCOPED_TRACE(std::string(drill.shown) + " with drill " + std::to_string(static_cast<int>(drill.bench.cable_left_off)) +
                 "/" + std::to_string(static_cast<int>(drill.bench.circuit_left_undone)));
    Build(1, 1, drill.bench);
    Rack().SwitchModelCircuit(0, CellOf(ModelCircuit::k10MOhm));
    technician_->Read(kSingleBoardDialog);
    EXPECT_EQ(OnLine(0, 2).first == 0 ? 2 : -1, drill.filter2Line);
    technician_->Read("Connect: Dac-0 to Adc-3");
    EXPECT_EQ(OnLine(0, 3).first == -1 ? 0 : -1, drill.sampleHoldLine);
    technician_->Read(drill.shown);
    EXPECT_EQ(CellAt(0, 0) != CellOf(ModelCircuit::k10MOhm), drill.cellMoves);
  }
}

}  // namespace
