// The test integrator: its offsets and rates through the 1 pF and the
// 10 pF test capacitor, and the corner of its slow auto-zero loop.
#include "acquisition/ZRVBase.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Set.h"
#include "dialogs/Alert.h"
#include "selftest/Protocol.h"
#include "selftest/T3Generator.h"
#include "selftest/T3Tester.h"
#include "selftest/T3TesterSteps.h"
#include "selftest/TestIO.h"
#include "shell/Mouse.h"

namespace T3Tester {

namespace {

using namespace Steps;
using TestResultsBlock::IntegratorResults;

constexpr int kModeTest = 0;
constexpr int kModeVoltageClamp = 1;
constexpr int kOnePicofarad = 2;
constexpr int kTenPicofarad = 3;
constexpr int kIntoIntegrator = 4;
constexpr double kTriangleVolts = 10.0;
// At 50 ms a point, 1024 points last 51.2 s, which puts the response's points about 0.02 Hz apart,
// fine enough for a search that starts at 0.04 Hz. The work buffer must hold four arrays of this
// length.
constexpr std::int32_t kAutoZeroPoints = 1024;

// The acquisitions turn the cursor while the block runs; whatever was set
// before comes back on every way out.
class SpinningCursor {
 public:
  SpinningCursor() : _saved(ZRVBase::SpinCursor) { ZRVBase::SpinCursor = true; }
  ~SpinningCursor() { ZRVBase::SpinCursor = _saved; }
  // A copy would write the saved flag back a second time, at the end of its own life.
  SpinningCursor(const SpinningCursor&) = delete;
  SpinningCursor& operator=(const SpinningCursor&) = delete;

 private:
  bool _saved;
};

void Settle() {
  TestIO::WriteLn();
  TestIO::WriteString("Waiting for the test integrator to settle...");
  // Ten waits of one second instead of a single long one, so that the wait cursor is set again
  // each second.
  for (int k = 0; k < 10; ++k) {
    Mouse::SetWaitCursor();
    Wait(1);
  }
}

// Range and multiplexer channel must change together, or the reading belongs to the other
// capacitor.
void ShowCapacitor(int range) {
  T3Panel::SetTestRange(range);
  T3Panel::SetMux(range == kOnePicofarad ? 4 : 2);
}

// Stores the raw offset and writes nothing; Rate corrects and reports it later.
void Offset(int range, TransferValues& values, const Channels& c) {
  ShowCapacitor(range);
  Wait(0.02);
  MeanAndNoise(c.muxAdc, values.Offset.Value, values.Noise.Value, true);
}

// Needs Offset to have run for the same values. The correction subtracts in place, so a second
// Rate without a new Offset would take the multiplexer's offset off twice.
bool Rate(int range, TransferValues& values, const Channels& c) {
  ShowCapacitor(range);
  values.Gain.Value = T3Generator::TriangleGain(c.testDac, c.muxAdc, kTriangleVolts);
  CorrectACGainAndOffset(values);
  Protocol::WriteTransfer(values);
  return TestSignal(c.testDac, c.muxAdc, kTriangleVolts, 1e-5, 0.32);
}

void AutoZero(FrequencyResponseValues& response, const Channels& c) {
  TestIO::WriteLn();
  Protocol::PutString("Auto Zero:");
  TestIO::WriteLine("  This will take 100 seconds...");
  Chirp chirp{BigChirp, kAutoZeroPoints};
  MakeChirp(chirp);
  // The trailing 1 replaces the default of 15 repeats, which would multiply the length of this
  // slow acquisition.
  if (Acquire(chirp, {c.testDac, c.muxAdc, 0.05, 0.05, true, true, -180, false,
                      "Saturation in Chirp.Acquire", true, 1})) {
    Corner(chirp, 0, 0.04, response);
    // Scales Q by the second gain of the transfer function. If Corner found nothing, Q is NaN and
    // stays NaN.
    response.Q.Value *= Transfer(chirp)[1];
  } else {
    Unmeasured(response);
  }
  TestIO::WriteString(" done.  ");
  Protocol::WriteFQ(response);
  Alert::Beep();
}

}  // namespace

bool Integrator(IntegratorResults& group) {
  Steps::InitHardware();
  // Has to precede the settings below, because the check initializes the hardware and would wipe
  // them out.
  if (!CheckMux()) return false;
  const SpinningCursor cursor;
  const Channels c = Board();
  T3Panel::SetTestRange(kOnePicofarad);
  T3Panel::SetMode(kModeTest);
  T3Panel::SetTestDacPath(kIntoIntegrator);
  T3Panel::SetCFast1(0);
  T3Panel::SetCFast2(0);
  T3Panel::SetCSlowRange(0);
  Settle();
  Protocol::PutString("Out 1 pF");
  // Both offsets are taken before either triangle drives the integrator; each is written later,
  // with its rate.
  Offset(kOnePicofarad, group.Out1pF, c);
  Offset(kTenPicofarad, group.Out10pF, c);
  if (!Rate(kOnePicofarad, group.Out1pF, c)) return false;
  Protocol::PutString("Out 10 pF");
  if (!Rate(kTenPicofarad, group.Out10pF, c)) return false;
  AutoZero(group.AutoZero, c);
  T3Panel::SetMode(kModeVoltageClamp);
  T3Panel::SetTestDacPath(0);
  return true;
}

}  // namespace T3Tester
