/*
 * Measures the cables between the interface's DACs and ADCs and the amplifier's front, and tests
 * the test DAC's sample-and-hold and the digital lines. External looks up the board's channels in
 * a table, then runs the DAC test, the ADC test and the external CC stimulus; the ADC test builds
 * on the panel settings the DAC test leaves. What a board cannot have measured gets nominal values
 * in the results instead. A live signal that is stopped returns FALSE up the calls and ends the
 * test. The digital tests write words to a port, read back what arrives, and list each fault as
 * text.
 */
#include "selftest/T3TestExternal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "acquisition/ADMeasure.h"
#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
#include "amplifier/T3AD.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Measure.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Set.h"
#include "amplifier/T3Types.h"
#include "foundation/Strings.h"
#include "selftest/Protocol.h"
#include "selftest/T3CCTest.h"
#include "selftest/T3Generator.h"
#include "selftest/T3Tester.h"
#include "selftest/T3TesterSteps.h"
#include "selftest/TestIO.h"

namespace T3TestExternal {

namespace {

using namespace T3Tester::Steps;
using namespace TestResultsBlock;

constexpr double kLiveInterval = 1e-5;
// The second rack's channels are numbered on from the first: DACs 0 to 3 and ADCs 0 to 7 belong to
// the first rack, which is what RackDac and RackAdc add.
constexpr std::int32_t kFirstRackDacs = 4;
constexpr std::int32_t kFirstRackAdcs = 8;
constexpr double kNominalExtCCGain = 0.1;

bool Has(std::uint16_t bits) { return (T3Base::HardwareVersion & bits) != 0; }
bool IsTlv3() { return T3Base::AmplKind == T3Types::KindTlv3; }
std::int32_t Boards() { return T3Panel::GetActiveT3Boards(); }

// GetBoardToSet gives the board's place within its rack, which is smaller than its overall number
// just for boards beyond the first rack. Board 4 at place 0, for example, is in the second rack.
bool InSecondRack() {
  const std::int32_t board = T3Types::State.Board;
  return T3Panel::GetBoardToSet(board) < board;
}

// Fills in what a perfect connection would measure, for connections that are not measured on this
// board. The gain can be given where it is not 1, as for the external CC stimulus.
void Nominal(TransferValues& values, double gain = 1.0) {
  values.Gain.Value = gain;
  values.Offset.Value = 0.0;
  values.Noise.Value = 0.0;
}

void Nominal(SpanValues& span) {
  span.Maximum.Value = 10.0;
  span.Minimum.Value = -10.0;
  span.Offset.Value = 0.0;
  span.Noise.Value = 0.0;
}

// A report label with a channel number between two texts.
void PutLabel(std::string_view before, std::int32_t channel, std::string_view after = "") {
  // A string_view need not end in a zero, so each text is printed with its length. "Dac-", 3 and "
  // to Stim Input" give "Dac-3 to Stim Input"; a text too long for the line is cut, still
  // terminated.
  char label[Protocol::kLineSize] = "";
  std::snprintf(label, sizeof label, "%.*s%d%.*s", static_cast<int>(before.size()), before.data(), channel,
                static_cast<int>(after.size()), after.data());
  Protocol::PutString(label);
}

// Mean and noise on the adc after 20 ms, then the negated gain of the test
// DAC's 5 V there; corrected for the multiplexer when it reads it.
void MeasureInverted(std::int32_t adc, TransferValues& values, bool muxToAdc, bool correct) {
  const Channels c = Board();
  Wait(0.02);
  MeanAndNoise(adc, values.Offset.Value, values.Noise.Value, muxToAdc);
  // The current monitor paths tested here invert, so the sign is turned to make a good connection
  // read +1, the same as the other cables. The offset keeps its measured sign.
  values.Gain.Value = -T3Measure::Gain(c.testDac, adc, 5, false, muxToAdc);
  if (correct) T3Tester::CorrectGainAndOffset(values);
  Protocol::WriteTransfer(values);
}

// FALSE means the signal was not carried through to its end; the callers then return at once,
// which External records as kAborted.
bool Live(std::int32_t dac, std::int32_t adc, double amplitude, double scale = 1) {
  return T3Tester::TestSignal(dac, adc, amplitude, kLiveInterval, scale);
}

// ---- The layout table ---------------------------------------------------------------

enum class Amplifier { kSingle, kMultiTlv3, kMultiOther };

// The ADCs of a row that are the board's own: its VMon, multiplexer and
// IMon ADCs.
constexpr std::int32_t kOwn = -2;
// In a layout's ccDac this means there is no DAC for the CC step, and External then stores the
// nominal gain. Being negative, it cannot be taken for a channel, and RackDac would leave it
// unchanged.
constexpr std::int32_t kNominal = -1;

// All limits are inclusive. The board limits are compared with the place in the rack, the count
// limits with the number of active boards.
struct LayoutRow {
  Amplifier amplifier;
  std::int32_t firstBoard, lastBoard;  // the board within its rack
  std::int32_t fewestBoards, mostBoards;
  Layout layout;
  std::int32_t ccMostBoards;  // the CC step's DAC only up to this many boards
};

// Larger than the board numbers and counts compared with it, so it stands for "no upper limit". In
// the table, the first row reads: test DAC 0, stimulus DAC 1, VMon on ADC 0, IMon1 on ADC 1, IMon2
// on ADC 2, CC step from DAC 0.
constexpr std::int32_t kAny = 99;

// First match wins: four boards of the other kinds take their own row.
constexpr std::array<LayoutRow, 8> kLayouts = {{
    {Amplifier::kSingle, 0, kAny, 0, kAny, {0, 1, 0, 1, 2, 0}, kAny},
    {Amplifier::kMultiTlv3, 0, 0, 0, kAny, {0, 3, 0, 6, 1, kNominal}, kAny},
    {Amplifier::kMultiTlv3, 1, 1, 0, kAny, {1, 3, 2, 6, 3, kNominal}, kAny},
    {Amplifier::kMultiTlv3, 2, 2, 3, 3, {2, 3, 4, 6, 5, kNominal}, kAny},
    {Amplifier::kMultiOther, 0, 3, 4, 4, {1, 0, kOwn, kOwn, kOwn, kNominal}, kAny},
    {Amplifier::kMultiOther, 0, 0, 0, 3, {1, 0, 5, 0, 6, 1}, 2},
    {Amplifier::kMultiOther, 1, 1, 2, kAny, {1, 0, 3, 0, 4, 1}, 2},
    {Amplifier::kMultiOther, 2, 2, 3, kAny, {1, 0, 1, 0, 2, kNominal}, kAny},
}};

// The board's own ADC comes from the amplifier state and is taken as it is; a channel from the
// table is counted from the rack's start and must still be moved.
std::int32_t OwnOr(std::int32_t adc, std::int32_t own) { return adc == kOwn ? own : RackAdc(adc); }

}  // namespace

// Moves DAC 0 to 3 to 4 to 7 for a board in the second rack. A channel already moved is out of the
// range tested, so a second call changes nothing: 1 becomes 5, and 5 stays 5.
std::int32_t RackDac(std::int32_t dac) {
  return InSecondRack() && dac >= 0 && dac < kFirstRackDacs ? dac + kFirstRackDacs : dac;
}

// The same for ADCs, 0 to 7 becoming 8 to 15. SHfeedthrough depends on repeated calls being
// harmless, since TestDacSH passes it a channel that is already moved.
std::int32_t RackAdc(std::int32_t adc) {
  return InSecondRack() && adc >= 0 && adc < kFirstRackAdcs ? adc + kFirstRackAdcs : adc;
}

// Finds the first row for the amplifier, the board's place and the number of boards, and turns its
// channels into real ones. Without a matching row there is no layout, as for a fourth TLV3 board
// at place 3, and External then reports that no cable was measured.
std::optional<Layout> BoardLayout() {
  // A board alone in its rack has its unit's front to itself, as the
  // external test's instructions connect it, also beside a second rack.
  const bool alone = !T3Base::IsTlv3N || Boards() < 2;
  const Amplifier amplifier = alone            ? Amplifier::kSingle
                              : IsTlv3()       ? Amplifier::kMultiTlv3
                                               : Amplifier::kMultiOther;
  const std::int32_t b = T3Panel::GetBoardToSet(T3Types::State.Board);
  const std::int32_t boards = Boards();
  for (const LayoutRow& row : kLayouts) {
    if (row.amplifier != amplifier || b < row.firstBoard || b > row.lastBoard || boards < row.fewestBoards ||
        boards > row.mostBoards) {
      continue;
    }
    const T3Types::AmplifierState& s = T3Types::State;
    Layout layout = row.layout;
    layout.testDac = RackDac(layout.testDac);
    layout.stimDac = RackDac(layout.stimDac);
    layout.vmonAdc = OwnOr(layout.vmonAdc, s.VmonAdc);
    layout.imon1Adc = OwnOr(layout.imon1Adc, s.MuxAdc);
    layout.imon2Adc = OwnOr(layout.imon2Adc, s.ImonAdc);
    // For the other kinds, place 1 of two boards gets DAC 1 for the CC step; with a third board
    // the row still matches, but its limit of 2 makes the step nominal.
    layout.ccDac = boards <= row.ccMostBoards && layout.ccDac != kNominal ? RackDac(layout.ccDac) : kNominal;
    return layout;
  }
  return std::nullopt;
}

// ---- The tests ----------------------------------------------------------------------

namespace {

// The connection test's end into the results and, when it left cables
// unmeasured, its failed line; TRUE when every cable was measured.
bool Ended(ExternalResults& results, ConnectionTestEnd end) {
  // Stored before the line is written, because WriteEnd takes the end from the results.
  results.End = end;
  WriteEnd(results);
  return end == ConnectionTestEnd::kMeasured;
}

}  // namespace

// Each way out goes through Ended, so the results tell why a test stopped early. Connections not
// reached by then keep the values they held before.
bool External(SelfTestResults& results) {
  ExternalResults& ext = results.External;
  ext.ExtCCStimMeasured = false;
  InitHardware();
  // Comes before the cables because several of them are read through the multiplexer; a fault
  // there would look like bad cables.
  if (!T3Tester::CheckMux()) return Ended(ext, ConnectionTestEnd::kMuxCheckFailed);
  const std::optional<Layout> layout = BoardLayout();
  if (!layout) return Ended(ext, ConnectionTestEnd::kNoCableLayout);
  // The DAC test must run first, as it sets the mode, range, output and multiplexer the ADC test
  // starts from. If it is stopped, the ADC test is not begun.
  if (!ExternalDacTest(layout->testDac, layout->stimDac, ext) ||
      !ExternalAdcTest(layout->vmonAdc, layout->imon1Adc, layout->imon2Adc, ext)) {
    return Ended(ext, ConnectionTestEnd::kAborted);
  }
  T3Panel::SetTestRange(0);
  // ExtCCStimMeasured stays FALSE here, so a report shows this nominal gain on the two TLV4 kinds
  // alone. InitHardware is called by hand because GetExtCCTransferGain, which does it itself, is
  // skipped.
  if (layout->ccDac == kNominal) {
    Nominal(ext.Connection[kExtCCStim], kNominalExtCCGain);
    InitHardware();
    return Ended(ext, ConnectionTestEnd::kMeasured);
  }
  const bool measured = GetExtCCTransferGain(ext, layout->ccDac);
  return Ended(ext, measured ? ConnectionTestEnd::kMeasured : ConnectionTestEnd::kAborted);
}

void WriteEnd(const ExternalResults& results) {
  // Indexed by the numeric value of ConnectionTestEnd, so the texts must keep the order of that
  // enumeration. The two empty ones belong to the ends that return before the lookup.
  static constexpr std::array<const char*, 5> kEnds = {
      "", "", "multiplexer check failed, no cable measured", "no cable layout for this board, no cable measured",
      "aborted, not every cable measured"};
  if (results.End == ConnectionTestEnd::kNotRun || results.End == ConnectionTestEnd::kMeasured) return;
  char line[Protocol::kLineSize] = "Connection test: ";
  Strings::Concat(line, std::string_view(kEnds[static_cast<std::size_t>(results.End)]));
  // Performed is set together with a failed result, so the line counts as a failure and not as a
  // check left undone.
  Protocol::WriteBool(line, {.Passed = false, .Performed = true}, true);
}

bool ExternalDacTest(std::int32_t testDac, std::int32_t stimDac, ExternalResults& results) {
  const Channels c = Board();
  T3Panel::SetTestRange(2);
  T3Panel::SetMode(0);
  T3Panel::SetTestDacOut(true);
  T3Panel::SetMux(4);
  PutLabel("Dac-", testDac, " to Test Input");
  TransferValues& test = results.Connection[kTestInput];
  // With three or more boards of a kind other than TLV3 the test input is not measured. Its
  // nominal values are still written, and the live signal below is still shown.
  if (Boards() < 3 || IsTlv3()) {
    Wait(0.02);
    MeanAndNoise(c.muxAdc, test.Offset.Value, test.Noise.Value, true);
    // The triangle's gain is scaled so that 100 comes out as 1, the nominal value of a good cable.
    test.Gain.Value = 0.01 * T3Generator::TriangleGain(testDac, c.muxAdc, 10);
    // The integrator's output drifts: its level says nothing of the cable.
    test.Offset.Value = 0.0;
  } else {
    Nominal(test);
  }
  Protocol::WriteTransfer(test);
  if (!Live(testDac, c.muxAdc, 10, 0.32)) return false;

  PutLabel("Dac-", stimDac, " to Stim Input");
  TransferValues& stimulus = results.Connection[kStimInput];
  // The limit differs from that of the test input: here three boards are still measured, whatever
  // their kind, and with four or more both the measurement and the live signal are left out.
  if (Boards() > 3) {
    Nominal(stimulus);
    Protocol::WriteTransfer(stimulus);
  } else {
    T3Panel::SetStimScale(0.1);
    T3Panel::SetMux(11);
    T3Tester::GetAndWrite(stimDac, c.muxAdc, stimulus, false, true);
    if (!Live(stimDac, c.muxAdc, 5)) return false;
  }
  // Takes back the stimulus scale used above and sets multiplexer position 5, which the ADC test
  // starts with.
  T3Panel::SetStimScale(0);
  T3Panel::SetMux(5);
  return true;
}

// Drives the board's own DACs, not those found in the layout, and reads the given ADCs. Test
// range, mode and test DAC output are not set here, so ExternalDacTest has to have run just
// before.
bool ExternalAdcTest(std::int32_t vmonAdc, std::int32_t imon1Adc, std::int32_t imon2Adc, ExternalResults& results) {
  const Channels c = Board();
  const T3Types::AmplifierState& s = T3Types::State;
  if (IsTlv3() || Boards() <= 2) {
    PutLabel("VMon to Adc-", vmonAdc);
    T3Tester::GetAndWrite(c.stimDac, vmonAdc, results.Connection[kVMonToAdc], false, false);
    if (!Live(c.stimDac, vmonAdc, 5)) return false;
  } else {
    Nominal(results.Connection[kVMonToAdc]);
  }

  PutLabel("IMon1 to Adc-", imon1Adc);
  T3Panel::SetGain(0);
  T3Panel::SetTestDacPath(2);
  // If IMon1's ADC is the one behind the multiplexer, the signal has to be switched through it,
  // and the multiplexer's own gain and offset are taken out of the result.
  const bool imon1OnMux = imon1Adc == c.muxAdc;
  if (imon1OnMux) T3Panel::SetMux(14);
  MeasureInverted(imon1Adc, results.Connection[kIMon1ToAdc], imon1OnMux, imon1OnMux);
  if (!Live(c.testDac, imon1Adc, 5)) return false;

  PutLabel("IMon2 to Adc-", imon2Adc);
  // IMon2 is read without the multiplexer, yet corrected when its ADC is the multiplexer's; the
  // last two arguments are therefore not the same here, as they were for IMon1.
  MeasureInverted(imon2Adc, results.Connection[kIMon2ToAdc], false, imon2Adc == c.muxAdc);
  if (!Live(c.testDac, imon2Adc, 5)) return false;

  if (Has(0x40)) {
    Protocol::PutString("VMon to VMonAdc");
    T3Tester::GetAndWrite(c.stimDac, s.VmonAdc, results.Connection[kVMonToVMonAdc], false, false);
    if (!Live(c.stimDac, s.VmonAdc, 5)) return false;
  } else {
    Nominal(results.Connection[kVMonToVMonAdc]);
  }

  if (Has(0x200)) {
    TransferValues& x100 = results.Connection[kVMonX100ToVMonAdc];
    T3Panel::SetVmonX100(true);
    MeanAndNoise(s.VmonAdc, x100.Offset.Value, x100.Noise.Value, false);
    x100.Gain.Value = T3Measure::Gain(c.stimDac, s.VmonAdc, 0.5, false, false);
    Protocol::WriteTransfer(x100);
    // The answer is kept until the x100 switch is off again. Returning at once on a stopped signal
    // would leave the amplification on for whatever is measured next.
    const bool continued = Live(c.stimDac, s.VmonAdc, 0.5);
    T3Panel::SetVmonX100(false);
    if (!continued) return false;
  } else {
    Nominal(results.Connection[kVMonX100ToVMonAdc]);
  }

  if (Has(0x40)) {
    Protocol::PutString("IMon2 to IMonAdc");
    MeasureInverted(s.ImonAdc, results.Connection[kIMon2ToIMonAdc], false, false);
    if (!Live(c.testDac, s.ImonAdc, 5)) return false;
  } else {
    Nominal(results.Connection[kIMon2ToIMonAdc]);
  }
  return true;
}

bool GetExtCCTransferGain(ExternalResults& results, std::int32_t dac) {
  TransferValues& values = results.Connection[kExtCCStim];
  // Repeats the limits on kind and number of boards for itself, so a caller that passes a DAC
  // without looking at the layout still gets the nominal gain, with ExtCCStimMeasured left as it
  // was.
  if (IsTlv3() || Boards() > 2) {
    Nominal(values, kNominalExtCCGain);
    InitHardware();
    return true;
  }
  InitHardware();
  Protocol::PutString("ExtCCStim");
  // Set before the measurement, so that one stopped halfway is still shown in the report instead
  // of being left out.
  results.ExtCCStimMeasured = true;
  T3Panel::SetMode(2);
  T3Panel::SetMux(14);
  T3Panel::SetCCGain(0);
  T3Set::CCOffsetDac(2047);
  T3Set::HFCompSwitches(0);
  // The CC scale's x 10 switch open; the stimulus switch's word sends it.
  T3Set::Set1Switch(24, 3, false);
  T3Set::ExtCCStim(true);
  const bool continued = T3CCTest::GetTransfer(dac, Board().muxAdc, values, 1, false, false, true);
  // Runs whether or not the measurement was completed, so the external stimulus and the current
  // clamp settings do not outlast this test.
  InitHardware();
  return continued;
}

bool TestDacSH(SelfTestResults& results) {
  ExternalResults& ext = results.External;
  if (T3Base::AmplKind != T3Types::KindTlv4 && T3Base::AmplKind != T3Types::KindTlv4Plus) {
    // The values a working sample-and-hold would show: held, it stays at 5 V and passes nothing of
    // the DAC, so gain 0 and offset 5; following, it has gain 1 and offset 0.
    Nominal(ext.SampleAndHoldStep[0], 0.0);
    ext.SampleAndHoldStep[0].Offset.Value = 5.0;
    Nominal(ext.SampleAndHoldStep[1]);
    for (SpanValues& span : ext.SampleAndHoldFeedThru) Nominal(span);
    return true;
  }
  const Channels c = Board();
  const T3Types::AmplifierState& s = T3Types::State;
  Protocol::PutString("TestDac-S&H");
  T3Panel::SetMode(1);
  // The order makes the hold: the DAC is set to 5 V, the output is switched on to take it over,
  // then off to keep it. The pauses of 1 ms let each change settle before the next.
  T3AD::SetDacReal(c.testDac, 5, false);
  T3Panel::SetTestDacOut(true);
  Wait(1e-3);
  T3Panel::SetTestDacOut(false);
  Wait(1e-3);
  const std::int32_t adc = RackAdc(0);
  // Each step measured with the output switch as the step left it.
  const auto step = [&](TransferValues& values) {
    MeanAndNoise(adc, values.Offset.Value, values.Noise.Value, false);
    values.Gain.Value = T3Measure::Gain(c.testDac, adc, 5, s.TestDacOff, false);
    Protocol::WriteTransfer(values);
    return Live(c.testDac, adc, 10, 0.32);
  };
  if (!step(ext.SampleAndHoldStep[0])) return false;
  T3AD::SetDacReal(c.testDac, 0, true);
  // Switched on again with the DAC at 0, so the second step measures the output following the DAC
  // where the first measured it holding.
  T3Panel::SetTestDacOut(true);
  Wait(1e-3);
  if (!step(ext.SampleAndHoldStep[1])) return false;

  T3Panel::SetMux(5);
  SHfeedthrough(adc, ext.SampleAndHoldFeedThru[0], false);
  if (!Live(c.testDac, adc, 10, 0.32)) return false;
  T3Panel::SetTestDacOut(true);
  T3Panel::SetMux(13);
  SHfeedthrough(c.muxAdc, ext.SampleAndHoldFeedThru[1], true);
  if (!Live(c.testDac, c.muxAdc, 10, 0.32)) return false;
  T3Panel::SetMux(5);
  return true;
}

// Sends one positive and one negative pulse and stores the level each reaches as the span's
// maximum and minimum. Samples 10 to 19 are high, 30 to 39 low, and the others of the 50 are zero,
// so each pulse starts from rest.
void SHfeedthrough(std::int32_t adc, SpanValues& span, bool muxToAdc) {
  constexpr std::int32_t kPoints = 50;
  constexpr std::int16_t kPulse = 32000;
  constexpr std::int32_t kPulseLength = 10;
  constexpr std::int32_t kHigh = 10;
  constexpr std::int32_t kLow = 30;
  adc = RackAdc(adc);
  const std::int32_t dac = Board().testDac;
  // Clears just the points used here; the shared buffers keep older samples beyond them.
  std::fill_n(ADMeasure::DataArray.begin(), kPoints, std::int16_t{0});
  std::fill_n(ADMeasure::StimArray.begin(), kPoints, std::int16_t{0});
  std::fill_n(ADMeasure::StimArray.begin() + kHigh, kPulseLength, kPulse);
  std::fill_n(ADMeasure::StimArray.begin() + kLow, kPulseLength, static_cast<std::int16_t>(-kPulse));
  double interval = 5e-6;
  T3AD::StimAndSample(dac, adc, interval, ADMeasure::StimArray, ADMeasure::DataArray, kPoints,
                      T3Types::State.TestDacOff, muxToAdc);
  const double unitsPerVolt = ZRVBase::AdcUnitsPerVolt[adc];
  // Each pulse where it has reached the ADC and settled, within the pulse.
  const std::int32_t settled =
      std::min(SamplesToSettle(dac, adc, interval, InterfaceSettling()), kPulseLength - 1);
  // The settling time is limited to 9 samples, the last one inside a pulse. With 3 samples to
  // settle, points 13 and 33 are read; without the limit a slow path would be read after its pulse
  // had ended.
  span.Maximum.Value = ADMeasure::DataArray[kHigh + settled] / unitsPerVolt;
  span.Minimum.Value = ADMeasure::DataArray[kLow + settled] / unitsPerVolt;
  MeanAndNoise(adc, span.Offset.Value, span.Noise.Value, muxToAdc);
  Protocol::WriteSpan(span);
}

// ---- Digital I/O ----------------------------------------------------------------------

namespace {

constexpr std::uint16_t kLatchBit = 0x8000;
constexpr double kLeastNoBitVolts = 7.0;

// For a last bit of 7 the mask is 0xFF, for 13 it is 0x3FFF. The shift is done in unsigned int, so
// a last bit of 15 gives 0xFFFF without overflow.
std::uint16_t Mask(int lastBit) { return static_cast<std::uint16_t>((1u << (lastBit + 1)) - 1); }

// The bits read, below the ruler "54321_9876543210".
void WriteBits(std::uint16_t bits) {
  TestIO::WriteSet16(bits);
  TestIO::WriteLn();
}

void WriteBit(std::string_view before, int bit, int width = 0) {
  TestIO::WriteString(before);
  TestIO::WriteInt(bit, width);
}

double ReadVolts(std::int32_t adc) { return T3AD::ReadAdcReal(adc, false); }

// Returns the whole word as read, including bits that are not under test, so callers must mask it
// before comparing.
std::uint16_t Exchange(std::int32_t out, std::int32_t in, std::uint16_t word) {
  ZRV::SetDigital(out, word);
  return ZRV::ReadDigital(in);
}

}  // namespace

// Each bit lowers the voltage to its own level, in steps of a twentieth of the reading with no bit
// set. With 10 V for no bit, 9 V is bit 0, 7.5 V is bit 3 and 5.5 V is bit 7. The full 10 V gives
// -2 and so -1, for no bit; a reference of zero is not finite and gives -1 too.
int LadderBit(double volts, double noBitVolts) {
  const double bit = std::round(18.0 - 20.0 * volts / noBitVolts);
  return std::isfinite(bit) && bit >= 0 && bit <= 15 ? static_cast<int>(bit) : -1;
}

void DigitalIOAnalog(SelfTestResults& results) {
  // Starts as performed but failed, so leaving the test early counts as a failure.
  results.DigitalIOCheck = {false, true};
  const std::int32_t adc = T3Base::IsTlv3N ? 6 : 0;
  bool faults = false;
  ZRV::SetDigValue(0);
  const double noBit = ReadVolts(adc);
  // A low reference is a fault, but the test goes on with it, since the bits are judged by their
  // ratio to it.
  if (noBit < kLeastNoBitVolts) {
    TestIO::WriteString("VoltNoBit =");
    TestIO::WriteRealFixed(noBit, 6, 3);
    TestIO::WriteString("V; should be >=");
    TestIO::WriteRealFixed(kLeastNoBitVolts, 6, 3);
    TestIO::WriteString("V.");
    TestIO::WriteLn();
    faults = true;
  }
  for (int bit = 0; bit <= 7; ++bit) {
    ZRV::SetDigValue(static_cast<std::uint16_t>(1u << bit));
    const int seen = LadderBit(ReadVolts(adc), noBit);
    if (seen == bit) continue;
    WriteBit("out-bit ", bit, 2);
    if (seen < 0) {
      TestIO::WriteString(" not set ");
    } else {
      WriteBit(" -> bit ", seen);
    }
    TestIO::WriteLn();
    faults = true;
  }
  if (T3Base::IsTlv3N && T3Base::ADBoard == ZRVBase::BoardZRV24) {
    ZRV::SetDigValue(0);
    // Raising bit 15 from a cleared word latches the zeros. While it stays high, the bits set
    // below must not reach the outputs, so in this loop seeing a bit is the fault, the reverse of
    // the loop before.
    ZRV::SetDigValue(kLatchBit);
    for (int bit = 0; bit <= 7; ++bit) {
      ZRV::SetDigValue(static_cast<std::uint16_t>(kLatchBit | (1u << bit)));
      const int seen = LadderBit(ReadVolts(adc), noBit);
      if (seen < 0) continue;
      WriteBit("out-bit ", bit);
      WriteBit(" -> bit ", seen);
      TestIO::WriteString(", not latched ");
      TestIO::WriteLn();
      faults = true;
    }
  }
  // Clears the outputs before the result is looked at, so they are not left set after a fault.
  ZRV::SetDigValue(0);
  if (faults) return;
  results.DigitalIOCheck.Passed = true;
  TestIO::WriteString("DigitalOut[0..");
  TestIO::WriteInt(7, 0);
  TestIO::WriteString("] to AD[");
  TestIO::WriteInt(adc, 0);
  TestIO::WriteString("] is OK. ");
  TestIO::WriteLn();
}

// Checks all bits low, all high, and then each one alone, which separates open lines from bridged
// ones. The outputs must be wired to the inputs. A fault does not end the test, so one run lists
// them all.
bool DigitalBits(int lastBit, bool fromAmplifierPort, bool toAmplifierPort) {
  const std::int32_t out = toAmplifierPort ? ZRV::TlvOut : ZRV::DigitalOut;
  const std::int32_t in = fromAmplifierPort ? ZRV::TlvIn : ZRV::DigitalIn;
  const std::uint16_t mask = Mask(lastBit);
  bool ok = true;
  const auto report = [&](std::string_view text, std::uint16_t bits) {
    TestIO::WriteString(text);
    TestIO::WriteLn();
    TestIO::WriteString("                      ");
    WriteBits(bits);
    ok = false;
  };
  // The mask applies to the comparison, while the report shows the whole word read.
  if (const std::uint16_t bits = Exchange(out, in, 0); (bits & mask) != 0) {
    report("Not all bits cleared: 54321_9876543210", bits);
  }
  if (const std::uint16_t bits = Exchange(out, in, mask); (bits & mask) != mask) {
    report("Not all bits set:     54321_9876543210", bits);
  }
  for (int i = 0; i <= lastBit; ++i) {
    const auto own = static_cast<std::uint16_t>(1u << i);
    const std::uint16_t bits = Exchange(out, in, own) & mask;
    if ((bits & own) == 0) {
      WriteBit("out-bit ", i);
      TestIO::WriteString("  not connected to its in-bit - ");
      WriteBits(bits);
      ok = false;
    }
    // Looks for other inputs that follow this output. If bit 2 alone is sent and bits 2 and 3 come
    // back, bit 2 is connected and in-bit 3 is reported as bridged to it.
    for (int j = 0; j <= lastBit; ++j) {
      if (j == i || (bits & (1u << j)) == 0) continue;
      WriteBit("out-bit ", i);
      WriteBit("  connected to in-bit ", j);
      TestIO::WriteString(" - ");
      WriteBits(bits);
      ok = false;
    }
  }
  ZRV::SetDigital(out, 0);
  const std::string_view port = fromAmplifierPort ? "TLV digital port " : "User digital port ";
  TestIO::WriteString(std::string_view(toAmplifierPort ? "TLV digital port -> " : "User digital port -> "));
  TestIO::WriteString(port);
  TestIO::WriteString(std::string_view(ok ? "is OK. " : "is NOT ok. "));
  TestIO::WriteLn();
  return ok;
}

// The words build on each other and must keep their order, since what a latched output shows
// depends on the word before. LastBit has to stay below 15, or the mask would contain the latch
// bit itself.
bool DigitalBitLatching(int lastBit) {
  const std::uint16_t mask = Mask(lastBit);
  bool ok = true;
  const auto check = [&](std::uint16_t word, bool set, std::string_view text) {
    const std::uint16_t bits = Exchange(ZRV::DigitalOut, ZRV::DigitalIn, word) & mask;
    for (int i = 0; i <= lastBit; ++i) {
      if (((bits >> i) & 1u) == (set ? 1u : 0u)) continue;
      WriteBit("out-bit ", i);
      TestIO::WriteString(text);
      WriteBits(bits);
      ok = false;
    }
  };
  // Zero is sent, then latched by bit 15, and then all bits are raised while bit 15 stays high:
  // the outputs must still read zero.
  for (const std::uint16_t word : {std::uint16_t{0}, kLatchBit, std::uint16_t{0xFFFF}}) {
    check(word, false, "  should stay cleared but is set - ");
  }
  // This word drops bit 15, so the outputs take over the set bits; the next one raises it again
  // and they must remain set.
  check(mask, true, "  should stay set but is cleared - ");
  check(static_cast<std::uint16_t>(mask | kLatchBit), true, "  should stay set but is cleared - ");
  ZRV::SetDigital(ZRV::DigitalOut, 0);
  if (ok) {
    TestIO::WriteString("  digital I/O is OK - bit 15 is latching. ");
    TestIO::WriteLn();
  }
  return ok;
}

bool TestKESP7() {
  if (!VrnlBoards::KESP7Present()) {
    TestIO::WriteString("KESP7 NOT detected: OUT-bit 15 did not toggle IN-bit 14. ");
    TestIO::WriteLn();
    return false;
  }
  TestIO::WriteString("KESP7 detected: OUT-bit 15 toggles IN-bit 14. ");
  TestIO::WriteLn();
  TestIO::WriteString("KESP7 - testing digital I/O latching: ");
  TestIO::WriteLn();
  // Has to succeed before the latching test, which then covers bits 0 to 13 and leaves out bits 14
  // and 15, the pair the detection uses.
  if (!VrnlBoards::KESP7Initialize()) {
    TestIO::WriteString("KESP7 failed to initialize. ");
    TestIO::WriteLn();
    return false;
  }
  return DigitalBitLatching(13);
}

bool DigitalIO(SelfTestResults& results) {
  results.DigitalIOCheck = {false, true};
  const bool kesp7 = VrnlBoards::KESP7Present();
  // The number of bits tested depends on the interface: 16 unless one of the cases below applies,
  // 14 for those named first, and on a ZRV24 14 with fewer than two boards but 8 with more.
  int lastBit = 15;
  if (kesp7 || T3Base::ADBoard == ZRVBase::BoardZRV28 || T3Base::ADBoard == ZRVBase::BoardQRN2400) {
    lastBit = 13;
  } else if (T3Base::ADBoard == ZRVBase::BoardZRV24) {
    lastBit = Boards() < 2 ? 13 : 7;
  }
  // Latching is tested through the same wires, so it makes sense only once each bit is known to
  // arrive. On a fault here the result remains failed, as set at the start.
  if (!DigitalBits(lastBit, false, false)) return false;
  bool passed = true;
  if (kesp7) passed = TestKESP7();
  if (IsTlv3() && Boards() >= 2) {
    TestIO::WriteString("TLV3/N - testing digital I/O latching: ");
    TestIO::WriteLn();
    passed = DigitalBitLatching(7);
  }
  results.DigitalIOCheck.Passed = passed;
  return passed;
}

}  // namespace T3TestExternal
