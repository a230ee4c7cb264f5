// The HF calibration and the C-fast table on a simulated rack: one board
// (or four) of the parameter's interface and its amplifier's letter ('R'
// on the QRN 5+5) with its HF stage on, the probe shielded
// (open), the scale record holding the board's truths, tester mode, the
// calibration's modules fresh and test output on.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AutoCalRack_fixture.h"
#include "calibration/T3CalHF.h"
#include "sim/amplifier/AmplifierCell.h"
#include "sim/amplifier/AmplifierRack.h"

class HFRackTest : public AutoCalRackTest {
 protected:
  HFRackTest();
  ~HFRackTest() override;
  AmplifierRackConfig RackConfig() const override;
  void TearDown() override;

  // Starts the board as the truths, faults and noise_ say, with the cell
  // on its probe.
  void StartBoard(const AmplifierCell& cell = AmplifierCell::Open());
  // The peak deviation (a share, not per cent) of each simplex's pass 0 in
  // the notebook from `first` on, range by range.
  static std::vector<double> FirstPassPeaks(std::size_t first = 0);
  // From the next StartBoard on, atSweep sees the rack at the thousandth
  // frame of every long acquisition (a thousand frames and more); the
  // unit runs its frames on the program's thread while the program waits
  // for them.
  void AtEachSweep(std::function<void(AmplifierRack&)> atSweep);

  unsigned seed_ = 1;

 private:
  class SweepWiring;
  void UseWiring() override;

  std::unique_ptr<SweepWiring> sweeps_;
};
