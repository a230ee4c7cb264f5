#pragma once

// The measured values of the board test's result groups, each with the
// kind of quantity it holds, in the groups' member order, and limits
// around runs of a nominal board.

#include <algorithm>
#include <cmath>
#include <vector>

#include "selftest/ProtocolTypes.h"
#include "selftest/TestResultsBlock.h"

// The probe's offsets are held in millivolts, every other level in volts.
enum class ValueKind { kRatio, kVolts, kMillivolts, kNoise, kSeconds };

struct BlockValue {
  Protocol::MeasuredValue *value;
  ValueKind kind;
  // The members of a time-constant fit: the step's amplitude it found.
  const Protocol::MeasuredValue *fitAmplitude = nullptr;
  // A mean, or a figure made of means: the noise of its readings, and
  // what the figure makes of a volt of the means.
  const Protocol::MeasuredValue *noise = nullptr;
  double noiseScale = 1.0;
};
using BlockValues = std::vector<BlockValue>;

BlockValues ValuesOf(TestResultsBlock::CurrentMonitorResults &group);
BlockValues ValuesOf(TestResultsBlock::Filter2Results &group);
BlockValues ValuesOf(TestResultsBlock::IntegratorResults &group);
// With the current-clamp results the block leaves alone.
BlockValues ValuesOf(TestResultsBlock::StimulusPathResults &group);
BlockValues ValuesOf(TestResultsBlock::CFastCSlowResults &group);
BlockValues ValuesOf(TestResultsBlock::MuxTestResults &group);
BlockValues ValuesOf(TestResultsBlock::ProbeTestResults &group);
BlockValues ValuesOf(TestResultsBlock::ExternalResults &group);

// Limits that admit every value of the group.
template <class Group>
void OpenLimits(Group &group) {
  for (const BlockValue &v : ValuesOf(group)) {
    v.value->Lower = Protocol::kNoLower;
    v.value->Upper = Protocol::kNoUpper;
  }
}

// Limits around the runs of a nominal board: wider than their spread by
// five spreads, a share of the value and a floor by the kind of value:
// noise readings scatter by tens of per cent between runs, and a reading
// near 0 flickers by the converter's step (0.3 mV); a mean by a share of
// its readings' noise, whose hum 512 samples do not average out. A
// time-constant fit to a step the rack leaves without amplitude fits
// noise: its limits stay open.
struct Margin {
  double share;
  double floor;
};
Margin MarginOf(ValueKind kind);
inline constexpr double kLeastFitAmplitude = 0.05;
inline constexpr double kMeanNoiseShare = 0.3;

template <class Group>
void LimitsAround(Group &group, const std::vector<Group> &runs) {
  const BlockValues values = ValuesOf(group);
  for (std::size_t k = 0; k < values.size(); ++k) {
    double low = 0.0;
    double high = 0.0;
    double noise = 0.0;
    bool noStep = false;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      const BlockValue run = ValuesOf(const_cast<Group &>(runs[r]))[k];
      const double v = run.value->Value;
      low = r == 0 ? v : std::min(low, v);
      high = r == 0 ? v : std::max(high, v);
      noStep = noStep || (run.fitAmplitude != nullptr && !(std::fabs(run.fitAmplitude->Value) >= kLeastFitAmplitude));
      if (run.noise != nullptr && std::isfinite(run.noise->Value)) noise = std::max(noise, run.noise->Value);
    }
    if (noStep) {
      values[k].value->Lower = Protocol::kNoLower;
      values[k].value->Upper = Protocol::kNoUpper;
      continue;
    }
    const Margin m = MarginOf(values[k].kind);
    const double margin =
        5 * (high - low) + m.share * std::max(std::fabs(low), std::fabs(high)) + m.floor +
        kMeanNoiseShare * noise * values[k].noiseScale;
    values[k].value->Lower = low - margin;
    values[k].value->Upper = high + margin;
  }
}
