/*
 * Forwards to T3Types::State, T3Measure and TestIO and keeps nothing of its own. The channel
 * functions read the state at each call, so a step follows a change of the state without
 * refreshing anything. The log functions write no line end; the caller finishes the line.
 */
#include "calibration/T3AutoCalSteps.h"

#include <cmath>

#include "amplifier/T3Measure.h"
#include "amplifier/T3Types.h"
#include "selftest/TestIO.h"

namespace T3AutoCal::Steps {

std::int32_t StimDac() { return T3Types::State.StimDac; }
std::int32_t TestDac() { return T3Types::State.ExtStimDac; }
std::int32_t MuxAdc() { return T3Types::State.MuxAdc; }
std::int32_t ImonAdc() { return T3Types::State.ImonAdc; }
std::int32_t VmonAdc() { return T3Types::State.VmonAdc; }

double Gain(std::int32_t dac, std::int32_t adc, double amplitude, bool testDacOff, bool muxToAdc) {
  const double gain = T3Measure::Gain(dac, adc, amplitude, testDacOff, muxToAdc);
  T3Measure::DataArrayInfo("Gain");
  return gain;
}

double Mean(std::int32_t adc, double interval, std::int32_t points, bool muxToAdc) {
  double mean = 0.0;
  double rms = 0.0;
  T3Measure::MeanAndRms(adc, interval, points, mean, rms, muxToAdc);
  T3Measure::DataArrayInfo("Mean");
  return mean;
}

bool TimeConstant(std::int32_t dac, std::int32_t adc, double amplitude, double interval, double& tau,
                  double& amplitudeOut, bool testDacOff, bool muxToAdc) {
  // The fit's base is required as an output argument but not passed on.
  double base = 0.0;
  const bool found =
      T3Measure::TimeConstant(dac, adc, amplitude, interval, 1, tau, amplitudeOut, base, testDacOff, muxToAdc);
  T3Measure::DataArrayInfo("Time");
  // The sign of the amplitude does not matter: -0.5 passes, 0.005 fails. On false, tau and
  // amplitudeOut still hold what the fit wrote, so callers must check the result first.
  return found && std::isfinite(tau) && tau > 0.0 && std::fabs(amplitudeOut) >= kLeastTauAmplitude;
}

void LogFixed(std::span<const char> label, double value, int width, int decimals) {
  TestIO::WriteString(label);
  TestIO::WriteRealFixed(value, width, decimals);
}

void LogReal(std::span<const char> label, double value, int width, int digits) {
  TestIO::WriteString(label);
  TestIO::WriteReal(value, width, digits);
}

void LogInt(std::span<const char> label, std::int32_t value, int width) {
  TestIO::WriteString(label);
  TestIO::WriteInt(value, width);
}

}  // namespace T3AutoCal::Steps
