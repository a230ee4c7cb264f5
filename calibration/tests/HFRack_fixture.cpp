#include "HFRack_fixture.h"

#include <cstdlib>

#include "acquisition/ADMeasure.h"
#include "acquisition/tests/Measurement_fixture.h"
#include "amplifier/T3Base.h"
#include "calibration/T3MakeAuto.h"
#include "selftest/T3TestGraphics.h"
#include "selftest/TestBase.h"
#include "selftest/tests/HeadlessUi_fixture.h"
#include "sim/amplifier/AmplifierCell.h"

AmplifierRackConfig HFRackTest::RackConfig() const {
  AmplifierRackConfig config = AutoCalRackTest::RackConfig();
  config.seed = seed_;
  return config;
}

void HFRackTest::StartBoard(const AmplifierCell& cell) {
  analog_.hf.on = true;
  // The step through the integrator and the 1 pF capacitor reaches the
  // monitor (inverted) by 5 V per pF in the high range at its default codes.
  analog_.integrator_drive = 5.0 / (analog_.integrator_rate[0] * 1e-12 * analog_.range_gain[2]);
  letter_ = 'R';
  Start(cell);
  UseTruthScale();
  T3Base::TesterMode = true;
  TestBase::InitModule();
  T3TestGraphics::InitModule();
  T3CalHF::InitModule();
  T3MakeAuto::InitModule();
  ADMeasure::TestWriteMode = 1;
}

void HFRackTest::StartUi() {
  ui_ = true;
  ASSERT_TRUE(StartHeadlessUi());
}

void HFRackTest::TearDown() {
  if (ui_) {
    StopHeadlessUi();
    ui_ = false;
  }
  AutoCalRackTest::TearDown();
}

std::vector<double> HFRackTest::FirstPassPeaks(std::size_t first) {
  const std::vector<std::string> lines = NotebookLines();
  std::vector<double> peaks;
  for (std::size_t i = first; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind(" n   max dev", 0) == 0) peaks.push_back(std::atof(lines[i + 1].c_str() + 3) / 100.0);
  }
  return peaks;
}
