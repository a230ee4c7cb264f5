/*
 * Lets a test reach into the simulated rack in the middle of a long acquisition, starts a board
 * for the HF calibration, and reads the calibration's results back from the notebook. The hook
 * travels in a wiring that stands between the program and the rack's unit 0, passing frames on and
 * counting them. It is put in place only if a hook was set before the wiring is made; otherwise
 * the base's wiring stays.
 */
#include "HFRack_fixture.h"

#include <cstdlib>
#include <utility>

#include "acquisition/ADMeasure.h"
#include "acquisition/tests/Measurement_fixture.h"
#include "amplifier/T3Base.h"
#include "calibration/T3MakeAuto.h"
#include "selftest/T3TestGraphics.h"
#include "selftest/TestBase.h"
#include "sim/QRN55SimWiring.h"
#include "sim/amplifier/AmplifierCell.h"
#include "sim/amplifier/AmplifierRackWiring.h"

class HFRackTest::SweepWiring final : public QRN55SimWiring {
 public:
  void At(std::function<void(AmplifierRack&)> atSweep) { _atSweep = std::move(atSweep); }
  void Wire(AmplifierRackWiring& rack) {
    _rack = &rack;
    _frames = 0;
  }
  void Frame(const QRN55SimOutputs& outputs, QRN55SimInputs& inputs) override {
    _rack->Unit(0)->Frame(outputs, inputs);
    if (outputs.sweep_seconds == 0.0) _frames = 0;
    // Equality makes the hook run once per sweep, after the unit has served the frame: the frame
    // at 0.0 s counts as 1, so it runs at the thousandth, and shorter sweeps never reach it.
    if (++_frames == kLongSweep && _atSweep) _atSweep(_rack->Rack(0));
  }
  std::uint8_t ClippingLines(double clock_seconds) override { return _rack->Unit(0)->ClippingLines(clock_seconds); }

 private:
  static constexpr long kLongSweep = 1000;
  std::function<void(AmplifierRack&)> _atSweep;
  // Not owned; Wire must set it before the first frame, since Frame uses it unchecked.
  AmplifierRackWiring* _rack = nullptr;
  long _frames = 0;
};

HFRackTest::HFRackTest() { noise_ = true; }

HFRackTest::~HFRackTest() = default;

void HFRackTest::AtEachSweep(std::function<void(AmplifierRack&)> atSweep) {
  if (!sweeps_) sweeps_ = std::make_unique<SweepWiring>();
  sweeps_->At(std::move(atSweep));
}

void HFRackTest::UseWiring() {
  AutoCalRackTest::UseWiring();
  if (!sweeps_) return;
  sweeps_->Wire(Wiring());
  SetWiring(&Wiring(), sweeps_.get());
}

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
  letter_ = LetterOfInterface(Board());
  Start(cell);
  UseTruthScale();
  T3Base::TesterMode = true;
  TestBase::InitModule();
  T3TestGraphics::InitModule();
  T3CalHF::InitModule();
  T3MakeAuto::InitModule();
  ADMeasure::TestWriteMode = 1;
}

void HFRackTest::TearDown() {
  // What the test's hook writes to ends with the test's body.
  if (sweeps_) sweeps_->At(nullptr);
  AutoCalRackTest::TearDown();
}

std::vector<double> HFRackTest::FirstPassPeaks(std::size_t first) {
  const std::vector<std::string> lines = NotebookLines();
  std::vector<double> peaks;
  for (std::size_t i = first; i + 1 < lines.size(); ++i) {
    // The line after the heading is pass 0; its per cent value starts at column 3, so 2.5 there
    // gives 0.025.
    if (lines[i].rfind(" n   max dev", 0) == 0) peaks.push_back(std::atof(lines[i + 1].c_str() + 3) / 100.0);
  }
  return peaks;
}
