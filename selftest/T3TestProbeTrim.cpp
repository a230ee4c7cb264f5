// The reference-gain trim of the 'Y' boards' probe: the trim DAC value at
// which a step on the reference (bath) input no longer shows at the current
// monitor, for the normal and the doubled reference voltage, and the span of
// the trim.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "acquisition/ADMeasure.h"
#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRV.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Set.h"
#include "amplifier/T3Types.h"
#include "dialogs/Alert.h"
#include "numerics/LinSearch.h"
#include "selftest/CText.h"
#include "selftest/Protocol.h"
#include "selftest/T3Protocol.h"
#include "selftest/T3TestGraphics.h"
#include "selftest/T3TestProbe.h"
#include "selftest/TestIO.h"

namespace T3TestProbe {

namespace {

using Protocol::MeasuredValue;
using TestResultsBlock::TrimNotFound;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int32_t kReferenceDac = 0;  // the cable from DA-0 to the red probe input
constexpr std::int32_t kDacsPerRack = 4;
constexpr double kStepVolts = 0.1;
constexpr double kStepInterval = 1e-4;
constexpr std::int32_t kStepPoints = 1200;
constexpr std::int32_t kStepAt = 600;
constexpr std::int32_t kMeanPoints = 300;
constexpr int kPasses = 100;
constexpr double kTrimTop = 4095.000000000001;
constexpr double kTrimStep = 128.0;
constexpr double kSettle = 0.01;
constexpr std::int32_t kSpanHigh = 3995;
constexpr std::int32_t kSpanLow = 100;
constexpr std::uint16_t kTrimPresentBit = 0x4000;
constexpr int kSpanHighValue = 0;
constexpr int kSpanLowValue = 1;
constexpr int kFirstAdjusted = 2;

ScaleFileProcs scaleFileProcs;

// The DAC of the trim's cable: DA-0 of the board's own rack, which the
// program names DA-4 on the second rack, as the External Test names that
// rack's DACs 4 to 7: each unit of a pair drives the rack beside it.
std::int32_t ReferenceDac() { return kReferenceDac + (T3Base::IsSecondRack ? kDacsPerRack : 0); }

// The board's trim as the hardware-version bits have it.
bool TrimPresent() { return (T3Base::HardwareVersion & kTrimPresentBit) != 0; }

std::int32_t Rounded(double value) { return static_cast<std::int32_t>(std::lround(value)); }

double MeanVolts(std::int32_t adc, std::int32_t first) {
  double sum = 0.0;
  for (std::int32_t k = first; k < first + kMeanPoints; ++k) sum += ADMeasure::DataArray[static_cast<std::size_t>(k)];
  return ZRV::AdcRealUnitsToVolts(adc, sum / kMeanPoints);
}

// One step from 0 V to the amplitude halfway through the sweep; before and
// after are the means of the settled ends of its two halves, NaN when the
// sweep failed.
void RefGainTrimResponse(std::int32_t dac, std::int32_t adc, double amplitude, double& before, double& after) {
  before = kNaN;
  after = kNaN;
  double zero = 0.0;
  const auto low = static_cast<std::int16_t>(ZRV::VoltsToDacUnits(dac, zero));
  const auto high = static_cast<std::int16_t>(ZRV::VoltsToDacUnits(dac, amplitude));
  ADMeasure::SampleArray& data = ADMeasure::DataArray;
  for (std::int32_t k = 0; k < kStepPoints; ++k) data[static_cast<std::size_t>(k)] = k < kStepAt ? low : high;
  data[kStepPoints - 1] = 0;
  double interval = kStepInterval;
  if (!ZRV::StimAndSample(dac, adc, interval, data, data, kStepPoints)) return;
  before = MeanVolts(adc, kStepAt - kMeanPoints);
  after = MeanVolts(adc, kStepPoints - kMeanPoints);
}

// The fourth board of a rack of four takes its stimulus from the
// reference's DAC: the step moves its command too, which the trim does not
// touch, and no trim would null the response.
bool CommandRidesOnStep() { return T3Types::State.StimDac == ReferenceDac(); }

// The command's share of the step, read with the reference cut off (no
// bath sense), is taken out of the board's readings; on every other board
// it is none. after - before of the step.
double CommandShare(std::int32_t adc) {
  if (!CommandRidesOnStep()) return 0.0;
  T3Set::BathSense(false);
  VrnlBoards::Wait(kSettle);
  double before = kNaN;
  double after = kNaN;
  RefGainTrimResponse(ReferenceDac(), adc, kStepVolts, before, after);
  return after - before;
}

// What a search in a state of its own (the board reset) changes and puts
// back: the state, the board's working values and the scale record in use.
// Not the switches' shadow: it holds what the hardware was last sent, and
// the replay composes its words from it.
struct KeptTest {
  T3Types::AmplifierState state = T3Types::State;
  T3Types::BoardState board = T3Base::BoardState;
  T3Scale::ScaleRecord scale = T3Scale::Scale;

  // The test's state again, the hardware replayed from it.
  void PutBack() const {
    T3Types::State = state;
    T3Base::BoardState = board;
    T3Scale::Scale = scale;
    T3Panel::LoadTheState();
  }
};

void RestoreTrim() {
  const T3Types::AmplifierState& state = T3Types::State;
  T3Panel::SetBathSense(state.BathSense);
  T3Panel::SetRefGainTrim(state.RefGainTrimOn, state.RefGainTrimDac);
  VrnlBoards::Wait(kSettle);
}

void WritePass(int pass, double value, double before, double after) {
  TestIO::WriteInt(pass, 3);
  TestIO::WriteString(": dac-units =");
  TestIO::WriteInt(Rounded(value), 5);
  TestIO::WriteString(" => left =");
  TestIO::WriteEngineering(before, 9, 8);
  TestIO::WriteString(", right =");
  TestIO::WriteEngineering(after, 9, 8);
  TestIO::WriteLn();
}

// Puts the V-ref x2 setting in place; a change reloads the scale record of
// the other range. FALSE when that reload failed (the operator is told):
// the board then still runs the setting it had.
bool SetVrefX2(bool on) {
  if (on == T3Types::State.VrefX2) {
    T3Panel::SetVrefX2(on);
    return true;
  }
  if (T3Panel::ToggleVrefX2(LoadScaleFile)) return true;
  Alert::OK("Changing Stimulus Range: scale file failed to load!");
  return false;
}

// The records of the trims found, as one store; none once the run is to
// end. FALSE when they were not stored.
bool StoreTrims(const TrimmedRecords& trimmed) {
  if (!trimmed.standard && !trimmed.extended) return true;
  return !T3TestGraphics::RunEnds() && SaveTrimmedRecords(trimmed);
}

MeasuredValue& Adjusted(RefGainTrimValues& values, bool vrefX2) {
  return values.Value[kFirstAdjusted + (vrefX2 ? 1 : 0)];
}

// The trim of the setting in place, NaN where the search found none. What
// a quit cut short found nothing.
double FoundTrim() {
  double value = kNaN;
  if (!AdjustRefGainTrimDac(ADMeasure::TestWriteMode > 1, value) || T3TestGraphics::RunEnds()) return kNaN;
  return value;
}

// One adjustment for the setting: a failed search, or a setting that could
// not be put in place, records -1 and sets failed. With save the scale
// record of the setting takes the trim found. The value recorded, for the
// report.
const MeasuredValue& AdjustOneRefGainTrimDac(bool vrefX2, bool save, bool settingInPlace, bool& failed,
                                             RefGainTrimValues& values) {
  MeasuredValue& result = Adjusted(values, vrefX2);
  const double value = settingInPlace ? FoundTrim() : kNaN;
  if (std::isnan(value)) {
    result.Value = -1.0;
    failed = true;
    return result;
  }
  if (save) T3Scale::Scale.RefGainTrimDac = static_cast<std::int16_t>(Rounded(value));
  T3Types::State.RefGainTrimDac = static_cast<std::int16_t>(Rounded(value));
  result.Value = value;
  return result;
}

// The span of the trim into the values.
void MeasureSpan(RefGainTrimValues& values) {
  RefGainTrimDacMinMax(values.Value[kSpanHighValue].Value, values.Value[kSpanLowValue].Value);
}

// A trim the test could not find with the board not at fault: NaN, and why.
void NotFound(RefGainTrimValues& values, bool vrefX2, TrimNotFound why) {
  Adjusted(values, vrefX2).Value = kNaN;
  values.NotFound[vrefX2 ? 1 : 0] = why;
}

// A search in a run that is to end found nothing of the board: TRUE, the
// setting's trim not found.
bool CutShort(RefGainTrimValues& values, bool vrefX2) {
  if (!T3TestGraphics::RunEnds()) return false;
  NotFound(values, vrefX2, TrimNotFound::kCutShort);
  return true;
}

// The other setting's trim, for the board's file, which holds both: found
// as the calibration finds it, from the board reset, in that setting with
// its records. The state the test left is no place to look: the change of
// range replays it with the monitor at the test's last gain, which the
// other range's levels may drive into the ADC's limit, where no trim moves
// the reading. Afterwards the board is back in its setting, with its
// records, and the test's state is replayed. A search that found no null
// fails (-1, failed set), as in the setting in place. Not found in a run
// that is to end, nor on a board without the other range's records (never
// calibrated), which is left as it is.
void FindOtherSettingsTrim(bool present, bool& failed, RefGainTrimValues& values) {
  const bool other = !present;
  if (CutShort(values, other)) return;
  const KeptTest kept;
  T3Panel::Reset();
  const bool inOther = T3Panel::ToggleVrefX2(LoadScaleFile);
  const double value = inOther ? FoundTrim() : kNaN;
  if (inOther) SetVrefX2(present);
  kept.PutBack();
  if (!inOther) return NotFound(values, other, TrimNotFound::kNoRecords);
  if (CutShort(values, other)) return;
  Adjusted(values, other).Value = std::isnan(value) ? -1.0 : value;
  if (std::isnan(value)) failed = true;
}

// The search of the trim of the setting in place. An error of exactly 0 is
// its null only once the trim was seen to move the reading: one that
// stands still wherever the trim is (no cable at the reference, the
// monitor at the ADC's limit) reads 0 at the start too. So the first 0
// before any other error moves the trim by a step to see whether the
// reading follows; a second one ends the search without a null.
bool Search(bool verbose, double& value) {
  LinSearch::LinSearchState search{};
  LinSearch::Init(0.0, kTrimTop, kTrimStep, 1.0, kTrimStep, search);
  double x = T3Types::State.RefGainTrimDac > 0 ? T3Types::State.RefGainTrimDac : 1.0;
  const std::int32_t adc = T3Types::State.ImonAdc;
  const double command = CommandShare(adc);
  T3Set::BathSense(true);
  T3Set::RefGainTrimOn(true);
  T3Set::RefGainTrimDac(Rounded(x));
  bool moves = false;
  int stillZero = 0;
  for (int pass = 1; pass <= kPasses && !search.Done && stillZero < 2; ++pass) {
    VrnlBoards::Wait(kSettle);
    double before = kNaN;
    double after = kNaN;
    RefGainTrimResponse(ReferenceDac(), adc, kStepVolts, before, after);
    const double error = before - after + command;
    moves = moves || error != 0.0;
    if (moves) {
      LinSearch::Next(x, error, search);
    } else if (++stillZero == 1) {
      x += (x + kTrimStep <= kTrimTop) ? kTrimStep : -kTrimStep;
    }
    T3Set::RefGainTrimDac(Rounded(x));
    if (verbose) WritePass(pass, x, before, after);
  }
  RestoreTrim();
  // A search that ran into a bound without a change of sign found no null.
  if (!search.Done || search.AtLimit) return false;
  value = x;
  return true;
}

}  // namespace

void SetScaleFileProcs(const ScaleFileProcs& procs) { scaleFileProcs = procs; }

bool LoadScaleFile() { return scaleFileProcs.load != nullptr && scaleFileProcs.load(); }

bool SaveTrimmedRecords(const TrimmedRecords& records) {
  return scaleFileProcs.save != nullptr && scaleFileProcs.save(records);
}

bool RequestRefGainTrimDac() {
  if (T3TestGraphics::RunEnds()) return false;
  std::string text = "Please connect: ";
  text += Alert::LF;
  text += "- The RV4 model circuit to the external probe.";
  text += Alert::LF;
  text += "- The special BNC cable from DA-" + std::to_string(ReferenceDac()) + " to the red probe input.";
  text += Alert::LF;
  text += "- The cable of the model cell to the red probe input.";
  text += Alert::LF;
  text += Alert::LF;
  // The special cable is one: on a rack of several the operator is told
  // which board's probe it goes to, as at the model circuit's requests.
  text += AppendID("Set the probe switch to the 10 MOhm position") + ".";
  return Alert::Choice(CText(text.c_str()), "Abort", "", "Continue", 3) == 3;
}

bool AdjustRefGainTrimDac(bool verbose, double& value) {
  value = kNaN;
  if (!TrimPresent()) return false;
  if (!CommandRidesOnStep()) return Search(verbose, value);
  // The command's share of the step stands at the current monitor beside
  // the reference's: in the state the full test leaves (its noise test's
  // highest gain) it drives the monitor into the ADC's limit, five times as
  // far with V-ref x2, and no trim then changes what the monitor reads.
  // The search reads the step with the board reset, as the calibration's
  // search does, and the state is replayed afterwards.
  const KeptTest kept;
  T3Panel::Reset();
  const bool converged = Search(verbose, value);
  kept.PutBack();
  return converged;
}

void RefGainTrimDacMinMax(double& at3995, double& at100) {
  if (!TrimPresent()) return;
  const std::int32_t adc = T3Types::State.ImonAdc;
  double command = 0.0;
  const auto response = [&](std::int32_t trim, double& span) {
    T3Set::RefGainTrimDac(trim);
    VrnlBoards::Wait(kSettle);
    double before = kNaN;
    double after = kNaN;
    RefGainTrimResponse(ReferenceDac(), adc, kStepVolts, before, after);
    span = after - before - command;
  };
  T3Set::VrefX2(false);
  command = CommandShare(adc);
  T3Set::BathSense(true);
  T3Set::RefGainTrimOn(true);
  response(kSpanLow, at100);
  response(kSpanHigh, at3995);
  const T3Types::AmplifierState& state = T3Types::State;
  T3Set::RefGainTrimDac(state.RefGainTrimDac);
  T3Set::RefGainTrimOn(state.RefGainTrimOn);
  T3Set::BathSense(state.BathSense);
  T3Set::VrefX2(state.VrefX2);
  VrnlBoards::Wait(kSettle);
}

bool DoAdjustRefGainTrimDac(bool calibrate, RefGainTrimValues& values) {
  bool failed = false;
  if (calibrate) {
    Protocol::PutString("RefGainTrimDac");
    T3Panel::Reset();
    // Each setting's record is loaded with its setting and keeps its trim
    // until both are found: a board whose one record holds its new trim
    // beside the other's old one was never calibrated so.
    TrimmedRecords trimmed;
    for (const bool vrefX2 : {true, false}) {
      const bool inPlace = SetVrefX2(vrefX2);
      const MeasuredValue& found = AdjustOneRefGainTrimDac(vrefX2, true, inPlace, failed, values);
      // -1: none found; its record stays as it is stored.
      if (found.Value >= 0.0) (vrefX2 ? trimmed.extended : trimmed.standard) = T3Scale::Scale;
      Protocol::WriteRealValue(found);
    }
    if (!StoreTrims(trimmed)) failed = true;
    Protocol::PutString("RefGainTrimSpan");
    MeasureSpan(values);
    Protocol::WriteRealValue(values.Value[kSpanHighValue]);
    Protocol::WriteRealValue(values.Value[kSpanLowValue]);
    return !failed;
  }
  // A run that did not calibrate the board finds the present setting's
  // trim and the span in the state the test left, then the other setting's
  // trim, which the board's file holds too. The span comes first on the
  // board whose search replays the state record (AdjustRefGainTrimDac),
  // which leaves out the test's own settings of single elements. The
  // report gives the block as the file does, each value judged as there:
  // the test's verdict counts what the file shows failed.
  const bool present = T3Types::State.VrefX2;
  const bool spanFirst = CommandRidesOnStep();
  if (spanFirst) MeasureSpan(values);
  AdjustOneRefGainTrimDac(present, false, true, failed, values);
  // A search the run cut short failed nothing of the board.
  if (CutShort(values, present)) failed = false;
  if (!spanFirst) MeasureSpan(values);
  FindOtherSettingsTrim(present, failed, values);
  T3Protocol::WriteRefGainTrim(values);
  return !failed;
}

bool CalibrateRefGainTrimDac(RefGainTrimValues& values) { return DoAdjustRefGainTrimDac(true, values); }

}  // namespace T3TestProbe
