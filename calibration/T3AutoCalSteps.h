// What the automatic calibration's steps share: the selected board's
// channels, the measurements (each followed by T3Measure::DataArrayInfo
// under "Gain", "Mean" or "Time", so the notebook shows what was
// acquired), the log lines and the line-search loop. Main thread only;
// used by the sources of T3AutoCal only.
#pragma once

#include <cstdint>
#include <span>

#include "numerics/LinSearch.h"

namespace T3AutoCal::Steps {

std::int32_t StimDac();
std::int32_t TestDac();
std::int32_t MuxAdc();
std::int32_t ImonAdc();
std::int32_t VmonAdc();

// T3Measure::Gain.
double Gain(std::int32_t dac, std::int32_t adc, double amplitude, bool testDacOff, bool muxToAdc);
// The mean of T3Measure::MeanAndRms (volts).
double Mean(std::int32_t adc, double interval, std::int32_t points, bool muxToAdc);
// T3Measure::TimeConstant from the first point on: TRUE with a time constant
// that is a positive number, of a response of at least kLeastTauAmplitude
// of the stimulus. The fit alone finds a time constant in the last codes'
// drift of a flat response, so a network that does not conduct would pass
// with a factor made up of that drift.
constexpr double kLeastTauAmplitude = 0.01;
bool TimeConstant(std::int32_t dac, std::int32_t adc, double amplitude, double interval, double& tau,
                  double& amplitudeOut, bool testDacOff, bool muxToAdc);

// The label, then the value as fixed width.decimals, scientific
// width.digits or an integer of the width.
void LogFixed(std::span<const char> label, double value, int width, int decimals);
void LogReal(std::span<const char> label, double value, int width, int digits);
void LogInt(std::span<const char> label, std::int32_t value, int width);

// The line search from x: each iteration errorAt(x) applies x to the
// hardware (it may round x first) and measures the error, then
// LinSearch::Next moves x on. Stops after an iteration that leaves the
// search done once at least `least` iterations ran, or after iteration
// `most`. Gives the iterations run.
constexpr int kSearchIterations = 26;  // the most a step's search runs
template <class ErrorAt>
int Search(double& x, LinSearch::LinSearchState& state, int least, int most, ErrorAt errorAt) {
  int iterations = 0;
  for (;;) {
    const double error = errorAt(x);
    LinSearch::Next(x, error, state);
    ++iterations;
    if ((state.Done && iterations >= least) || iterations >= most) return iterations;
  }
}

}  // namespace T3AutoCal::Steps
