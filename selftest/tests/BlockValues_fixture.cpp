/*
 * Flattens each result group into a list of pointers to its measured values, each tagged with the
 * kind that decides its margin. The Add overloads break compound records into single values and
 * walk arrays element by element, and each ValuesOf appends its group's records in turn. The
 * entries point into the group passed in, so a list is good only while that group lives, and
 * writing through it changes the group. The order does not depend on the values, which lets
 * LimitsAround pair entry k of one group with entry k of another run.
 */
#include "BlockValues_fixture.h"

#include <cstddef>

namespace {

using namespace TestResultsBlock;

void Add(BlockValues &out, MeasuredValue &v,
         ValueKind kind = ValueKind::kRatio) {
  out.push_back({&v, kind});
}
// The noise goes in by address and is read when the limits are made: a noise of 0.01 V widens them
// by 0.3 x 0.01 = 0.003 V on each side.
void AddMean(BlockValues &out, MeasuredValue &v, const MeasuredValue &noise) {
  out.push_back({&v, ValueKind::kVolts, nullptr, &noise});
}
void Add(BlockValues &out, TransferValues &v) {
  Add(out, v.Gain);
  AddMean(out, v.Offset, v.Noise);
  Add(out, v.Noise, ValueKind::kNoise);
}
void Add(BlockValues &out, SpanValues &v) {
  AddMean(out, v.Maximum, v.Noise);
  AddMean(out, v.Minimum, v.Noise);
  AddMean(out, v.Offset, v.Noise);
  Add(out, v.Noise, ValueKind::kNoise);
}
void Add(BlockValues &out, FrequencyResponseValues &v) {
  Add(out, v.Fo);
  Add(out, v.Q);
}
void Add(BlockValues &out, RiseTimeValues &v) {
  for (MeasuredValue *m : {&v.Amp, &v.Y1, &v.Y2, &v.Y3})
    Add(out, *m);
}
// Each entry carries the fit's amplitude, the amplitude's own entry too, so one run with less than
// 0.05 of it opens the limits of all three.
void Add(BlockValues &out, ExponentialValues &v) {
  out.push_back({&v.Tau, ValueKind::kSeconds, &v.Amp});
  out.push_back({&v.Amp, ValueKind::kRatio, &v.Amp});
  out.push_back({&v.Base, ValueKind::kRatio, &v.Amp});
}
// Add(out, r) finds the overloads of this unnamed namespace only if they are declared above, so
// one for a new record type has to go before this template.
template <class Record, std::size_t N>
void Add(BlockValues &out, Record (&records)[N]) {
  for (Record &r : records)
    Add(out, r);
}

} // namespace

BlockValues ValuesOf(CurrentMonitorResults &g) {
  BlockValues out;
  Add(out, g.Filter1Transfer);
  Add(out, g.Filter1Response);
  Add(out, g.Filter1RiseTime);
  Add(out, g.ProbeOffsetDac);
  Add(out, g.ProbeOffsetDacWide);
  Add(out, g.SlowTau);
  Add(out, g.HFComp);
  Add(out, g.HFGain);
  Add(out, g.Unused);
  Add(out, g.ProbeToIMon1);
  Add(out, g.OutputAmp);
  Add(out, g.OutputAmpFilter);
  Add(out, g.Filter2);
  Add(out, g.Clipping);
  return out;
}

BlockValues ValuesOf(Filter2Results &g) {
  BlockValues out;
  Add(out, g.MuxSource);
  Add(out, g.F2Response);
  Add(out, g.VmonFilter);
  Add(out, g.OffsetDac);
  Add(out, g.Unused);
  return out;
}

BlockValues ValuesOf(IntegratorResults &g) {
  BlockValues out;
  Add(out, g.Out1pF);
  Add(out, g.Out10pF);
  Add(out, g.AutoZero);
  return out;
}

BlockValues ValuesOf(StimulusPathResults &g) {
  BlockValues out;
  Add(out, g.StimBuffer);
  Add(out, g.StimScaling);
  Add(out, g.StimDacAndFilter);
  Add(out, g.StimFilter);
  CurrentClampResults &cc = g.CurrentClamp;
  Add(out, cc.CCFeedThru);
  Add(out, cc.CCStepResponse);
  Add(out, cc.CCVmon);
  Add(out, cc.CCStim);
  Add(out, cc.CCGains);
  Add(out, cc.CCTracking);
  Add(out, g.GLeak);
  Add(out, g.GLeakFeedThru);
  Add(out, g.Vref);
  Add(out, g.VrefX2);
  Add(out, g.VpOffsetDac);
  Add(out, g.StimTo10pF);
  Add(out, g.RSeries);
  Add(out, g.RsCompTau);
  return out;
}

BlockValues ValuesOf(CFastCSlowResults &g) {
  BlockValues out;
  Add(out, g.CFastAmp1_10pF);
  Add(out, g.CFastAmp2_10pF);
  Add(out, g.CFastAmp1_100pF);
  Add(out, g.CFastAmp2_100pF);
  Add(out, g.CFastTaus);
  Add(out, g.CSlow);
  Add(out, g.GSeries);
  Add(out, g.CSlowToTest);
  Add(out, g.Unused);
  Add(out, g.RsFactor);
  return out;
}

BlockValues ValuesOf(MuxTestResults &g) {
  BlockValues out;
  Add(out, g.Transfer);
  return out;
}

BlockValues ValuesOf(ProbeTestResults &g) {
  BlockValues out;
  Add(out, g.Input10M);
  // The common-mode figure: 133.3 x the step of two means over the 2 V
  // common-mode step.
  constexpr double kCommonModeScale = 133.3 / 2.0;
  // The noise is scaled like the figure itself: 1 mV of it widens the limits by 0.3 x 0.001 x
  // 66.65, about 0.02.
  out.push_back({&g.CMR.Gain, ValueKind::kRatio, nullptr, &g.CMR.Noise, kCommonModeScale});
  AddMean(out, g.CMR.Offset, g.CMR.Noise);
  Add(out, g.CMR.Noise, ValueKind::kNoise);
  for (MeasuredValue &v : g.Offsets) Add(out, v, ValueKind::kMillivolts);
  for (MeasuredValue &v : g.ProbeOut) Add(out, v, ValueKind::kVolts);
  Add(out, g.Test1pF);
  Add(out, g.Test10pF);
  for (auto &range : g.Noise)
    for (MeasuredValue &v : range) Add(out, v, ValueKind::kNoise);
  Add(out, g.RefGainTrim.Value);
  return out;
}

BlockValues ValuesOf(ExternalResults &g) {
  BlockValues out;
  Add(out, g.Connection);
  Add(out, g.SampleAndHoldStep);
  Add(out, g.SampleAndHoldFeedThru);
  return out;
}

Margin MarginOf(ValueKind kind) {
  switch (kind) {
    case ValueKind::kVolts: return {0.05, 1e-3};
    // The probe's offsets: the high range's scatters by 2 mV between runs
    // of the simulated probe (-5.8 to -7.7 mV in eight).
    case ValueKind::kMillivolts: return {0.05, 2.5};
    case ValueKind::kNoise: return {0.3, 1e-3};
    // The floor is in seconds; the ratio's 2e-3 would be 2 ms here and swamp a time constant of
    // microseconds.
    case ValueKind::kSeconds: return {0.05, 2e-7};
    case ValueKind::kRatio: break;
  }
  return {0.05, 2e-3};
}
