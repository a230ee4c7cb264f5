// The automatic calibration on a simulated TLV 4 USB board (letter 'R'
// unless a test picks another) on the QRN 5+5: the probe open, noise off
// unless asked, the scale record's defaults, tester mode, the calibration's
// modules fresh, test output on; afterwards no scripted operator and the
// scale from the EEPROM again. The faults, multiplexer channels and
// truths of board 0 are the test's to set before StartBoard.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "amplifier/tests/AutoRack_fixture.h"
#include "calibration/T3CalHF.h"
#include "sim/amplifier/AmplifierCalibrationTruths.h"

class AutoCalRackTest : public AutoRackTest {
 protected:
  static constexpr std::uint16_t kVrefX2Option = 1u << 14;
  static constexpr std::uint16_t kVmonOption = 0x200;

  AutoCalRackTest() { noise_ = false; }
  AmplifierRackConfig RackConfig() const override;
  void TearDown() override;

  // Starts board 0 with the hardware-version options.
  void StartBoard(std::uint16_t options = 0);
  // The headless UI layer, for keys on the console and the test window;
  // shut by TearDown.
  void StartUi();
  // The test window with its data pane, on which the HF calibration plots
  // each compressed response, until TearDown.
  void ShowResponses();
  // The notebook's lines from `first` on, joined with line ends.
  static std::string Notebook(std::size_t first = 0);
  static std::size_t NotebookSize();
  // The allowed HF peak deviations a range file gives by default.
  static T3CalHF::HFResults DefaultLimits();
  // What each step finds on this board (at its selector position) when it
  // measures exactly.
  AmplifierCalibrationTruths Expected(bool vrefX2 = false);

  AmplifierBoardFaults faults_;
  CalibrationDacFaults dac_faults_;
  // With a probe selector (serving every board): board 0's truths of its
  // probes 1, 2, ...
  std::vector<AmplifierAnalogTruths> probes_;
  std::array<MuxChannelFault, AmplifierBoardConfig::kMuxChannels> mux_{};
  double mux_gain_ = 1.0;

 private:
  bool ui_ = false;
};

// The notebook's text with every run of numbers (and the blanks before
// them) one " #", and a line repeating the one before it dropped, so that
// what stays
// is the lines' order and wording, whatever was measured and however often
// a search went round.
std::string Masked(const std::string& notebook);

// The working scale record against what each step finds on the board: the
// searched words within their search's resolution, the gains and factors
// within share of the truth, the table entries and the leak factor (from
// single gains of their steps) within 2 %, the Rs fraction and filter 2's
// sections within `loose`.
void ExpectCalibrated(const AmplifierCalibrationTruths& truths, double share, double loose);

// The data pane, saved as the PNG file `name` in the test's temporary
// folder and read back, shows a response flat at 1: above the pane's
// middle (0.5 on its scale of -0.5 to 1.5) only the trace, in the band
// 0.95 .. 1.05 around the row of 1.
void ExpectResponsePaneFlatAtOne(const std::string& name);
