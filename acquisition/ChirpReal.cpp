/*
 * Measures a transfer function with a periodic chirp and then reads values off it. Control runs
 * MakeChirp, AcquireAverage, TransformResponse on one work buffer with the same n; the last step
 * needs the amplitude codes and interval that AcquireAverage gave back. Real2 keeps the unscaled
 * chirp through acquisition and transform, so a further acquisition can follow without a new
 * MakeChirp. The find functions then work on a gain and phase array: each splits and checks it
 * through Split, turns a start frequency or target into a bin, and converts the bin found back to
 * Hz. ADMeasure::TestWriteMode only controls what is printed.
 */
#include "acquisition/ChirpReal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "acquisition/ADMeasure.h"
#include "acquisition/ZRV.h"
#include "foundation/TermIO.h"
#include "numerics/BinSearch.h"
#include "numerics/FFTReal.h"
#include "numerics/VectorInt.h"
#include "numerics/VectorReal.h"

namespace ChirpReal {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegreesPerRadian = 57.29577951308233;
// Compared with the averaged response in AD codes. 16-bit codes end at 32767, so this leaves a
// margin of 767 codes.
constexpr double kSaturation = 32000.0;

// Callers test n with IsValidLength before they rely on the result, because a negative n would
// turn into a huge size.
std::size_t Size(std::int32_t n) { return static_cast<std::size_t>(n); }

// The phase brought into [reference, reference + 360).
double KeepInBounds(double phase, double reference) {
  // fmod keeps the sign of its first argument, hence the correction below. With reference -180, a
  // phase of 190 gives 370, then 10, then -170; a phase of -200 gives -20, then 340, then 160.
  double offset = std::fmod(phase - reference, 360.0);
  if (offset < 0.0) offset += 360.0;
  return reference + offset;
}

// A transfer function's gains and phases; empty for an invalid n or a short
// array.
struct Transfer {
  std::span<const float> gain;
  std::span<const float> phase;
};

// The length test comes first, so a negative n never reaches Size. A valid n is at least 4, which
// lets callers take an empty gain span as the sign of failure.
Transfer Split(std::int32_t n, std::span<const float> transfer) {
  if (!IsValidLength(n) || transfer.size() < 2 * Size(n)) return {};
  return {transfer.first(Size(n)), transfer.subspan(Size(n), Size(n))};
}

// The first bin of a search.
std::int32_t StartIndex(double startFrequency, double interval, std::int32_t n) {
  // Cycles per sample, so bin = x * n. With n = 1024, interval 1e-5 s and 5000 Hz, x is 0.05 and
  // the index 51.2, cut to bin 51.
  const double x = startFrequency * interval;
  const double index = x < 0.25 ? x * n : n / 4.0;
  // The index is already capped at n/4 and raised to 0 here, so the cast to an integer cannot
  // overflow however large or negative the start frequency is. Bin 0 is not measured, hence the
  // lower bound of 1.
  return std::clamp(static_cast<std::int32_t>(std::max(index, 0.0)), 1, n / 2 - 1);
}

// Takes a fractional index, so an interpolated crossing keeps its fraction. With n = 1024 and
// interval 1e-5 s, index 40.43 gives about 3948 Hz.
double Frequency(double index, double interval, std::int32_t n) { return index / (interval * n); }

void WriteTables(std::int32_t n, const Transfer& t) {
  TermIO::WriteLine("Gain");
  for (std::int32_t i = 1; i < n / 2; ++i) {
    TermIO::WriteInt(i, 5);
    TermIO::WriteEngineering(t.gain[Size(i)], 12, 11);
    TermIO::WriteLn();
  }
  TermIO::WriteLine("Phase");
  for (std::int32_t i = 1; i < n / 2; ++i) {
    TermIO::WriteInt(i, 5);
    TermIO::WriteRealFixed(t.phase[Size(i)], 8, 2);
    TermIO::WriteLn();
  }
}

void WriteFound(std::int32_t n, double index, double gain, double frequency) {
  TermIO::WriteString("index=");
  TermIO::WriteRealFixed(index, 10, 3);
  TermIO::WriteString(", max.index=");
  TermIO::WriteInt(n / 2, 6);
  TermIO::WriteLn();
  TermIO::WriteString("Gain:");
  TermIO::WriteEngineering(gain, 12, 11);
  TermIO::WriteString(", Frequency: ");
  TermIO::WriteEngineering(frequency, 12, 11);
  TermIO::WriteLn();
}

// The bisection over bins 1 .. n/2 - 1 from the start bin: ends on the last
// bin whose `below` is FALSE; FALSE when it ran into a bound.
template <typename Below>
bool Bisect(std::int32_t n, std::int32_t start, std::int32_t& index, Below below) {
  BinSearch::BinSearchState state{};
  // The first step is half the start bin, but at least 1, as a start at bin 1 would otherwise give
  // a step of 0.
  BinSearch::Init(1, n / 2 - 1, std::max(start / 2, 1), 1, state);
  // Must be set before the loop, whose first pass already evaluates below(index). Bisection
  // presumes that the condition changes once; where a curve crosses its target several times, the
  // start bin influences which crossing is found.
  index = start;
  while (!state.Done) BinSearch::Next(index, below(index), state);
  return !state.AtLimit;
}

}  // namespace

// n & (n - 1) clears the lowest set bit, which leaves 0 just for powers of two: 8 & 7 is 0, 12 &
// 11 is 8. The bound of 4 rejects zero and negative values and makes n/2 - 1 at least 1, so there
// is a bin to measure.
bool IsValidLength(std::int32_t n) { return n >= 4 && (n & (n - 1)) == 0; }

// The result is four views into the caller's buffer, not copies, so the buffer must outlive them.
// Real1 and Imag1 must stay adjacent and in this order, because the find functions expect phases
// to start n places after the gains.
WorkArrays SetPointers(std::int32_t n, std::span<float> work) {
  if (!IsValidLength(n) || work.size() < 4 * Size(n)) return {};
  const std::size_t size = Size(n);
  return {work.subspan(0, size), work.subspan(size, size), work.subspan(2 * size, size),
          work.subspan(3 * size, size)};
}

bool MakeChirp(std::int32_t n, std::span<float> work) {
  const WorkArrays w = SetPointers(n, work);
  if (w.Real1.empty()) return false;
  // The zeros matter: the pulse below needs an empty imaginary part, and bin 0 of Real2 and Imag2
  // is not written again before the reverse transform, which leaves the chirp without a constant
  // part. Anything beyond 4n elements is left alone.
  std::fill(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(4 * Size(n)), 0.0f);
  // The unit circle e^(-2 pi i k / n), the transform of a unit pulse at 1.
  w.Real1[1] = 1.0f;
  FFTReal::Forward(n, w.Real1.data(), w.Imag1.data());
  // q is j * j mod n, kept up by adding 2j + 1, the distance to the next square. For n = 8 it runs
  // 1, 4, 1, the last from 9 - 8. This avoids large squares and gives the index into the unit
  // circle directly.
  std::int32_t q = 1;
  for (std::int32_t j = 1; j < n / 2; ++j) {
    w.Real2[Size(j)] = w.Real2[Size(n - j)] = w.Real1[Size(q)];
    // Bin n - j gets the complex conjugate of bin j. Without this symmetry the reverse transform
    // would not give a purely real chirp.
    w.Imag2[Size(j)] = w.Imag1[Size(q)];
    w.Imag2[Size(n - j)] = -w.Imag1[Size(q)];
    // q is below n and 2j + 1 is at most n - 1, so one subtraction is enough to bring it back into
    // range.
    q += 2 * j + 1;
    while (q >= n) q -= n;
  }
  // This bin is its own mirror image and so must be real. The value 1 also fits the phase rule, as
  // (n/2) squared is a multiple of n: for n = 8, 16 mod 8 is 0.
  w.Real2[Size(n / 2)] = 1.0f;
  w.Imag2[Size(n / 2)] = 0.0f;
  FFTReal::Reverse(n, w.Real2.data(), w.Imag2.data());
  // Together with the factor sqrt(2 / n) in TransformResponseExt this makes 1 / n, the
  // normalisation of a reverse and forward transform pair. Change one factor and the other must
  // follow, or all gains shift.
  VectorReal::Scale(w.Real2.data(), w.Real2.data(), n, std::sqrt(0.5 / n), 0.0);
  return true;
}

bool AcquireAverage(std::int32_t dac, std::int32_t adc, double amplitude, double& interval, std::int32_t n,
                    std::int32_t repeats, std::int32_t acquisitions, std::span<float> work,
                    std::span<std::int16_t> data, std::int32_t& amplitudeCodes) {
  const WorkArrays w = SetPointers(n, work);
  if (w.Real1.empty() || repeats < 1 || acquisitions < 1) return false;
  // Computed in 64 bits so that the product can be compared with the 32-bit limit before it is
  // narrowed to count.
  const std::int64_t points = std::int64_t{n} * (repeats + 1);
  if (static_cast<std::int64_t>(data.size()) < points || points > std::numeric_limits<std::int32_t>::max())
    return false;
  const auto count = static_cast<std::int32_t>(points);
  const std::span<std::int16_t> samples = data.first(Size(count));

  VectorReal::Set(w.Real1.data(), n, 0.0);
  amplitudeCodes = ZRV::VoltsToDacUnits(dac, amplitude);
  // The scaled chirp goes to Imag2 as the stimulus source and Real2 stays as it was, so repeated
  // calls with other amplitudes do not compound the scale.
  VectorReal::Scale(w.Real2.data(), w.Imag2.data(), n, amplitudeCodes, 0.0);
  const std::int32_t latency = ADMeasure::GetAdcLatency(interval);
  for (std::int32_t acquisition = 0; acquisition < acquisitions; ++acquisition) {
    // Has to be redone for each acquisition, because sampling writes its results over the stimulus
    // in the same buffer.
    VectorInt::ScaleAndRound(w.Imag2.data(), samples.data(), n, 1.0, 0.0, true);
    // Block 0 holds the rounded chirp and is copied into the others, which makes the output
    // exactly periodic.
    for (std::int32_t block = 1; block <= repeats; ++block)
      std::copy_n(samples.begin(), n, samples.begin() + static_cast<std::ptrdiff_t>(block) * n);
    ZRV::StimAndSample(dac, adc, interval, samples, samples, count);
    ZRV::SetDacReal(dac, 0.0);
    // Align the data to the latency: one place later without any, L - 1
    // places earlier with L.
    if (latency == 0) {
      // Source and destination overlap, so the copy must run from the end. The first sample keeps
      // its value, which does no harm, since it lies in block 0 and that block is not averaged.
      std::copy_backward(samples.begin(), samples.end() - 1, samples.end());
    } else if (latency >= 2) {
      // The overlap is the other way round here, so a forward copy is right. With a latency of 3,
      // sample 2 moves to place 0; a latency of 1 needs no move.
      std::copy(samples.begin() + (latency - 1), samples.end(), samples.begin());
    }
    // Starts at block 1: the first period contains the device's settling from rest, while the
    // later ones show the periodic response that the transform presumes.
    for (std::int32_t block = 1; block <= repeats; ++block)
      VectorReal::Accumulate(samples.data() + static_cast<std::ptrdiff_t>(block) * n, w.Real1.data(),
                             w.Real1.data(), n);
    if (acquisition == 0 && ADMeasure::TestWriteMode > 2) {
      TermIO::WriteString("AcquireAverage:  sample interval=");
      TermIO::WriteEngineering(interval, 12, 11);
      TermIO::WriteLn();
      TermIO::WriteString("  out: ");
      for (std::int32_t i = 0; i < n; ++i)
        TermIO::WriteRealFixed(w.Imag2[Size(i)] / ZRVBase::DacUnitsPerVolt[dac] / amplitude, 7, 3);
      TermIO::WriteLn();
      TermIO::WriteString("   in: ");
      // Shows block 1, the first period that enters the average, next to the stimulus above, both
      // relative to the amplitude.
      for (std::int32_t i = 0; i < n; ++i)
        TermIO::WriteRealFixed(ZRV::AdcUnitsToVolts(adc, samples[Size(n + i)]) / amplitude, 7, 3);
      TermIO::WriteLn();
    }
  }
  // Multiplying from a double keeps the count of periods from overflowing an integer. With 3
  // repeats and 2 acquisitions, 6 periods were added and the factor is 1/6.
  VectorReal::Scale(w.Real1.data(), w.Real1.data(), n, 1.0 / (double{1.0} * repeats * acquisitions), 0.0);
  double lowest = 0.0;
  double highest = 0.0;
  std::int32_t lowIndex = 0;
  std::int32_t highIndex = 0;
  VectorReal::Limits(w.Real1.data(), n, lowest, highest, lowIndex, highIndex, true);
  // The test is on the average and not on single samples, so a brief excursion that averages out
  // passes.
  return lowest >= -kSaturation && highest <= kSaturation;
}

// Real1 serves as input and gain output, Imag1 as scratch and phase output. The averaged response
// is lost, so a second call needs a new AcquireAverage first; Real2 and Imag2 are not touched.
bool TransformResponse(std::int32_t n, std::int32_t amplitudeCodes, double referencePhase, std::int32_t dac,
                       std::int32_t adc, double interval, std::span<float> work) {
  const WorkArrays w = SetPointers(n, work);
  if (w.Real1.empty()) return false;
  return TransformResponseExt(n, amplitudeCodes, referencePhase, dac, adc, interval, w.Real1, w.Imag1,
                              w.Real1, w.Imag1, 2);
}

bool TransformResponseExt(std::int32_t n, std::int32_t amplitudeCodes, double referencePhase,
                          std::int32_t dac, std::int32_t adc, double interval, std::span<float> re,
                          std::span<float> im, std::span<float> gainOut, std::span<float> phaseOut,
                          std::int32_t k) {
  if (!IsValidLength(n) || k < 2 || amplitudeCodes == 0) return false;
  const std::size_t size = Size(n);
  if (re.size() < size || im.size() < size || gainOut.size() < size || phaseOut.size() < size) return false;
  VectorReal::Scale(re.data(), re.data(), n, std::sqrt(2.0) / (amplitudeCodes * std::sqrt(double{1.0} * n)),
                    0.0);
  FFTReal::RealForward(n, re.data(), im.data());

  const double shift = ADMeasure::GetDacToAdcPhase(dac, adc, interval);
  // Integer division, so k = 2 and k = 3 both give h = 1 and m = n. If k is so large that m falls
  // below 4, the loop has no bins and the outputs stay unwritten, yet the result is TRUE.
  const std::int32_t h = k / 2;
  const std::int32_t m = n / h;
  const double period = interval * m;
  const double inputTau = ADMeasure::InputFilterTau;
  const double outputTau = ADMeasure::OutputFilterTau;
  const bool squaredInput = ZRV::GetBoardType() == ZRVBase::BoardQRN55;
  // q is j * j again, here without the reduction, since whole turns drop out in KeepInBounds.
  double q = 1.0;
  for (std::int32_t j = 1; j < m / 2; ++j) {
    double magnitude = 0.0;
    // The zero is used when the bin is empty, because ConvertToPolar then leaves the phase as it
    // finds it.
    double phase = 0.0;
    ConvertToPolar(re[Size(j)], im[Size(j)], magnitude, phase);
    // Samples per cycle when h is 1. For n = 1024 and j = 256, r is 4: the hold correction adds 45
    // degrees and multiplies the gain by (pi/4) / sin(pi/4), about 1.11.
    const double r = static_cast<double>(n) / j;
    const double omega = 2.0 * kPi / period * j;
    double inputGain = TimeConstant(inputTau, omega);
    if (squaredInput) inputGain *= inputGain;
    const double outputGain = TimeConstant(outputTau, omega);
    // The chirp's own phase, half a sample of the DAC's hold, the time
    // shift, and the lag of the two filters.
    phase += q * 360.0 / m + 180.0 / r - omega * (shift / h) * kDegreesPerRadian +
             kDegreesPerRadian * std::atan(omega * inputTau) +
             kDegreesPerRadian * std::atan(omega * outputTau);
    // The middle factor undoes the gain of the DAC's hold.
    const double gain =
        magnitude * (1.0 / std::sqrt(h)) * ((kPi / r) / std::sin(kPi / r)) / inputGain / outputGain;
    q += 2.0 * j + 1.0;
    // Bin j was read above and is not needed again, which is why the outputs may share memory with
    // the inputs. Bins outside the loop are not written and then still hold raw transform values.
    gainOut[Size(j)] = static_cast<float>(gain);
    phaseOut[Size(j)] = static_cast<float>(KeepInBounds(phase, referencePhase));
  }
  return true;
}

std::int32_t TransferFunctionRatio(std::int32_t n, std::span<float> a, std::span<const float> b,
                                   double referencePhase) {
  if (!IsValidLength(n) || a.size() < 2 * Size(n) || b.size() < 2 * Size(n)) return 0;
  const std::size_t size = Size(n);
  return TransferFunctionRatioExt(n, a.first(size), a.subspan(size, size), b.first(size),
                                  b.subspan(size, size), referencePhase);
}

std::int32_t TransferFunctionRatioExt(std::int32_t n, std::span<float> gainA, std::span<float> phaseA,
                                      std::span<const float> gainB, std::span<const float> phaseB,
                                      double referencePhase) {
  // Taken before n is checked, but a negative n fails the first test below, before the size is
  // used.
  const std::size_t size = Size(n);
  if (!IsValidLength(n) || gainA.size() < size || phaseA.size() < size || gainB.size() < size ||
      phaseB.size() < size) {
    return 0;
  }
  for (std::size_t i = 1; i < size / 2; ++i) {
    // The phase difference can leave the stored range, so it is wrapped anew: with referencePhase
    // -360, -350 minus -20 is -330 and stays, while -20 minus -350 is 330 and becomes -30.
    phaseA[i] = static_cast<float>(KeepInBounds(double{phaseA[i]} - phaseB[i], referencePhase));
    gainA[i] = gainA[i] / gainB[i];
  }
  return n / 2 - 1;
}

bool FindCornerFrequencyAndQ(double interval, std::int32_t n, std::span<const float> transfer,
                             double seekPhase, double startFrequency, double& frequency, double& q) {
  frequency = 0.0;
  q = 0.0;
  const Transfer t = Split(n, transfer);
  if (t.gain.empty()) return false;
  const std::int32_t top = n / 2 - 1;
  // Centring the range on seekPhase puts the jump of 360 degrees half a turn away from the
  // crossing. For a seekPhase of -90 the phases lie in [-270, 90).
  const auto phaseAt = [&](std::int32_t i) { return KeepInBounds(t.phase[Size(i)], seekPhase - 180.0); };
  if (ADMeasure::TestWriteMode > 2) {
    TermIO::WriteLine("FindCornerFrequencyAndQ");
    TermIO::WriteString("SeekPhase, MinDegrees, MaxDegrees: ");
    TermIO::WriteRealFixed(seekPhase, 8, 2);
    TermIO::WriteRealFixed(seekPhase - 180.0, 8, 2);
    TermIO::WriteRealFixed(seekPhase + 180.0, 8, 2);
    TermIO::WriteLn();
    WriteTables(n, t);
  }
  std::int32_t i = 0;
  const bool found = Bisect(n, StartIndex(startFrequency, interval, n), i,
                            [&](std::int32_t bin) { return seekPhase > phaseAt(bin); });
  double index = i;
  double gain = t.gain[Size(i)];
  if (i < top) {
    const double p0 = t.phase[Size(i)];
    // The interpolation uses the phases as stored, not wrapped by phaseAt. If they lie a turn away
    // from seekPhase, `along` falls outside 0 to 1 and the whole bin is kept.
    const double p1 = t.phase[Size(i + 1)];
    // A nearly flat phase would make the division below meaningless. For -80 and -100 degrees
    // around a seekPhase of -90, `along` is 0.5 and the gain is the mean of both bins.
    if (std::fabs(p1 - p0) > 0.01) {
      const double along = (seekPhase - p0) / (p1 - p0);
      if (along > 0.0 && along < 1.0) {
        index = i + along;
        gain = (1.0 - along) * t.gain[Size(i)] + along * t.gain[Size(i + 1)];
      }
    }
  }
  frequency = Frequency(index, interval, n);
  const double reference = t.gain[1];
  // The limit is relative to the gain found, so q stays below a million in size; with both gains 0
  // the strict comparison fails and q is 0.
  q = std::fabs(reference) > 1e-6 * gain ? gain / reference : 0.0;
  // A failed search is reported at any nonzero test mode, the tables only above 2. Frequency and q
  // are set from the final bin in either case.
  if (!found && ADMeasure::TestWriteMode != 0) {
    TermIO::WriteString("FindCornerFrequencyAndQ: seeking=");
    TermIO::WriteRealFixed(seekPhase, 8, 2);
    TermIO::WriteString(", found=");
    TermIO::WriteRealFixed(phaseAt(i), 8, 2);
    TermIO::WriteLn();
  }
  if (ADMeasure::TestWriteMode > 2) {
    WriteFound(n, index, gain, frequency);
    TermIO::WriteString("seeking=");
    TermIO::WriteRealFixed(seekPhase, 8, 2);
    TermIO::WriteString(", found=");
    TermIO::WriteRealFixed(phaseAt(i), 8, 2);
    TermIO::WriteString(", Q: ");
    TermIO::WriteEngineering(q, 12, 11);
    TermIO::WriteLn();
  }
  return found;
}

bool FindFrequency(double level, double interval, std::int32_t n, std::span<const float> transfer,
                   double startFrequency, double& frequency) {
  frequency = 0.0;
  const Transfer t = Split(n, transfer);
  if (t.gain.empty()) return false;
  // Relative to bin 1, the lowest one measured, so a disturbed bin 1 moves the result of the whole
  // search.
  const double target = level * t.gain[1];
  std::int32_t i = 0;
  const bool found = Bisect(n, StartIndex(startFrequency, interval, n), i,
                            [&](std::int32_t bin) { return target > t.gain[Size(bin)]; });
  double index = i;
  if (i < n / 2 - 1) {
    const double step = t.gain[Size(i + 1)] - t.gain[Size(i)];
    // Skips interpolation when neighbouring gains differ by 1 percent of bin 1 or less. With a bin
    // 1 gain of 2 and level 0.707 the target is 1.414; gains of 1.5 and 1.3 at bins 40 and 41 give
    // `along` 0.43 and index 40.43.
    if (std::fabs(step) > 0.01 * std::fabs(t.gain[1])) {
      const double along = (target - t.gain[Size(i)]) / step;
      if (along > 0.0 && along < 1.0) index = i + along;
    }
  }
  frequency = Frequency(index, interval, n);
  if (ADMeasure::TestWriteMode > 2) {
    TermIO::WriteLine("FindFrequency");
    TermIO::WriteString("StartHz: ");
    TermIO::WriteEngineering(startFrequency, 12, 11);
    TermIO::WriteLn();
    WriteTables(n, t);
    WriteFound(n, index, t.gain[Size(i)], frequency);
  }
  return found;
}

bool FindMinus3db(double interval, std::int32_t n, std::span<const float> transfer, double startFrequency,
                  double& frequency) {
  return FindFrequency(0.707, interval, n, transfer, startFrequency, frequency);
}

void FindFrequencyAtMaximum(double interval, std::int32_t n, std::span<const float> transfer,
                            double startFrequency, std::int32_t window, double& frequency) {
  frequency = 0.0;
  const Transfer t = Split(n, transfer);
  if (t.gain.empty()) return;
  const std::int32_t first = StartIndex(startFrequency, interval, n);
  const std::int32_t top = n / 2 - 1;
  // StartIndex keeps first at or below top, so the upper limit is at least 1. With n = 16, first =
  // 3 and a window of 10, w becomes 5 and a single window, bins 3 to 7, is looked at.
  const std::int32_t w = std::clamp(window, 1, top - first + 1);
  std::int32_t index = first;
  double best = -std::numeric_limits<double>::max();
  for (std::int32_t i = first; i + w - 1 <= top; ++i) {
    const double mean = VectorReal::Mean(t.gain.data() + i, w, false);
    // The strict comparison keeps the lowest bin among equal means. The bin stored is the window's
    // first, not its middle, so a wide window reports a frequency below the centre of the peak.
    if (mean > best) {
      best = mean;
      index = i;
    }
  }
  frequency = Frequency(index, interval, n);
  if (ADMeasure::TestWriteMode > 2) {
    TermIO::WriteLine("FindFrequencyAtMaximum");
    TermIO::WriteString("StartHz: ");
    TermIO::WriteEngineering(startFrequency, 12, 11);
    TermIO::WriteLn();
    WriteTables(n, t);
    WriteFound(n, index, t.gain[Size(index)], frequency);
  }
}

bool FindGainFromFreq(double interval, std::int32_t n, std::span<const float> transfer, double frequency,
                      double& gain) {
  gain = 0.0;
  const Transfer t = Split(n, transfer);
  if (t.gain.empty()) return false;
  const double bin = std::round(frequency * interval * n);
  // The range is checked while bin is still a double, so a negative or huge frequency is turned
  // down before the cast to an index. With n = 1024 and interval 1e-5 s, 1000 Hz gives 10.24 and
  // bin 10.
  const bool measured = bin >= 1.0 && bin <= n / 2 - 1;
  if (measured) gain = t.gain[static_cast<std::size_t>(bin)];
  if (ADMeasure::TestWriteMode > 2) {
    TermIO::WriteLine("FindGainFromFreq");
    TermIO::WriteString("TargetHz: ");
    TermIO::WriteEngineering(frequency, 12, 11);
    TermIO::WriteString(" => index = ");
    TermIO::WriteRealFixed(bin, 10, 0);
    TermIO::WriteString(", Gain = ");
    TermIO::WriteEngineering(gain, 12, 11);
    TermIO::WriteLn();
    WriteTables(n, t);
  }
  return measured;
}

void ConvertToPolar(double re, double im, double& magnitude, double& phase) {
  magnitude = std::sqrt(re * re + im * im);
  if (magnitude == 0.0) return;
  double radians = 0.0;
  // Also keeps both divisions valid: im / re is reached with a nonzero re, and re / im below with
  // a nonzero im, because a magnitude of 0 has already returned.
  if (std::fabs(re) > 0.001 * std::fabs(im)) {
    const double angle = std::atan(im / re);
    // atan covers just the right half plane, so the left half is turned by pi. For re = -1 and im
    // = 0 this gives 180 degrees, returned as -180.
    if (re <= 0.0) {
      radians = kPi + angle;
    } else if (im > 0.0) {
      radians = angle;
    } else {
      radians = 2.0 * kPi + angle;
    }
  } else if (im > 0.0) {
    // Close to the imaginary axis atan(x) is replaced by x = re / im. As x is at most 0.001, the
    // error is about x cubed / 3, some 3e-10 radians.
    radians = kPi / 2.0 - re / im;
  } else {
    radians = 3.0 * kPi / 2.0 - re / im;
  }
  // radians lies above 0 and up to 2 pi, as re > 0 with im = 0 takes the 2 pi branch, so the
  // result ends at 0 and not at -360.
  phase = radians * 180.0 / kPi - 360.0;
}

// A tau of 0 gives exactly 1, so a filter with no time constant leaves the gain unchanged; omega *
// tau = 1 gives 0.707.
double TimeConstant(double tau, double omega) { return 1.0 / std::sqrt(1.0 + (omega * tau) * (omega * tau)); }

}  // namespace ChirpReal
