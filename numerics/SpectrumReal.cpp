/*
 * Turns segments of 16-bit samples into averaged one-sided power spectra and reduces them for a
 * log-log plot. A caller zeroes a sum and a mean total, makes a window, adds segments through
 * AccumWithMeanAndWindow, and hands both totals with the segment count to Compress, whose record
 * feeds MakePlotCoords and then PlotSpectrum. The compression layout is shared module state that
 * ComputeCompression rewrites whenever Compress or GetFrequencies runs, so plotting a record also
 * sets the BinConstant that the next Compress uses.
 */
#include "numerics/SpectrumReal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/Decode.h"
#include "numerics/FFTReal.h"
#include "numerics/VectorInt.h"
#include "numerics/VectorReal.h"
#include "numerics/WideVectors.h"
#include "shell/Graphics.h"

namespace SpectrumReal {

std::int32_t BinConstant = 10;
std::array<std::int32_t, 64> ComprFactors = {};
std::int32_t NComprPoints = 0;

namespace {

constexpr std::int32_t kDefaultBinConstant = 10;

constexpr int kPlotDecades = 6;
constexpr int kSquareMarker = 5;
// Where a value that is not positive is plotted: far below any grid.
constexpr double kNoPower = -100;

// An axis label: the integer in a field of 3.
void Label(Graphics::GraphicsWindow window, double x, double y, int value) {
  char text[21] = {};
  Decode::Integer(value, text, 3);
  Graphics::Text(window, x, y, text);
}

// The one-sided power of each bin of the transform in re, im.
NUMERICS_WIDE_VECTORS
void Powers(const float* __restrict re, const float* __restrict im, std::int32_t count, double factor,
            float* __restrict out) {
  for (std::int32_t i = 0; i < count; ++i) {
    // The squares are formed in double, where even the largest float squared fits; the result is
    // narrowed once, after scaling.
    const double r = re[i];
    const double j = im[i];
    out[i] = static_cast<float>(factor * (r * r + j * j));
  }
}

// sum[i] += the power of bin i divided by the divisor, rounded to single
// at each step as computing the powers, dividing them and adding them in
// turn would round them.
NUMERICS_WIDE_VECTORS
void AddPowers(const float* __restrict re, const float* __restrict im, std::int32_t count, double factor,
               double divisor, float* __restrict sum) {
  for (std::int32_t i = 0; i < count; ++i) {
    const double r = re[i];
    const double j = im[i];
    const auto power = static_cast<float>(factor * (r * r + j * j));
    sum[i] = sum[i] + static_cast<float>(power / divisor);
  }
}

// work = window x (g x work + offset), rounded to single at each step as
// scaling and then windowing would round it.
NUMERICS_WIDE_VECTORS
void ScaleAndWindow(float* __restrict work, const float* __restrict window, std::int32_t n, double g, double offset) {
  for (std::int32_t i = 0; i < n; ++i) work[i] = window[i] * static_cast<float>(g * work[i] + offset);
}

// The transform of the real data in work (im work space), its powers added
// to sum[0 .. n/2 - 1] divided by the divisor.
bool AddSpectrum(float* work, float* im, double s, std::int32_t n, double divisor, float* sum) {
  // A failed transform returns before sum is touched. Only n / 2 bins are added, so bin n / 2,
  // which ComputeSpectrum does write, is left out here.
  if (!FFTReal::RealForward(n, work, im)) return false;
  AddPowers(work, im, n / 2, 2.0 * s / n, divisor, sum);
  return true;
}

}  // namespace

void InitModule() {
  BinConstant = kDefaultBinConstant;
  ComprFactors = {};
  NComprPoints = 0;
}

void Zero(std::span<float> spectrum) { std::fill(spectrum.begin(), spectrum.end(), 0.0f); }

void MakeWindow(std::int32_t n, std::int32_t m, float* window, double& power) {
  if (window == nullptr || n <= 0) return;
  std::fill(window, window + n, 1.0f);
  // With n = 8 and m = 4 the window is 0, 0.146, 0.5, 0.854 and its mirror image, and power is
  // 0.25. For m <= 0 the loop does not run, so nothing is divided by m and the window stays all
  // ones. When m exceeds n / 2 the tapers overlap, and the later, larger weight stays.
  const std::int32_t taper = std::min(m, n);
  for (std::int32_t i = 0; i < taper; ++i) {
    const float w = static_cast<float>(0.5 * (1.0 - std::cos(std::numbers::pi * i / m)));
    window[i] = w;
    window[n - 1 - i] = w;
  }
  power = VectorReal::ScalarProduct(window, window, n) / n;
}

bool ComputeSpectrum(float* re, float* im, double s, std::int32_t n, float* out) {
  if (re == nullptr || im == nullptr || out == nullptr || n <= 0) return false;
  if (!FFTReal::RealForward(n, re, im)) return false;
  // Bins 0 to n / 2 inclusive are written, so out needs room for n / 2 + 1 values.
  Powers(re, im, n / 2 + 1, 2.0 * s / n, out);
  return true;
}

bool Accumulate(const std::int16_t* samples, float* work, float* im, double g, double s, std::int32_t n, float* sum) {
  if (samples == nullptr || work == nullptr || sum == nullptr || n <= 0) return false;
  VectorInt::Float(samples, work, n);
  VectorReal::Scale(work, work, n, g, 0.0);
  // Dividing by 1 changes no bit.
  return AddSpectrum(work, im, s, n, 1.0, sum);
}

bool AccumWithMeanAndWindow(const std::int16_t* samples, float* work, float* im, double g, double s, std::int32_t n,
                            const float* window, double windowPower, double& meanSum, float* sum) {
  if (samples == nullptr || work == nullptr || window == nullptr || sum == nullptr || n <= 0) return false;
  VectorInt::Float(samples, work, n);
  // Taken before scaling, so meanSum stays in sample units whatever g is.
  const double mean = VectorReal::Mean(work, n, false);
  // The offset -g x mean makes each value window x g x (sample - mean). The mean has to go before
  // the window is applied, or the window would spread it into the bins next to DC.
  ScaleAndWindow(work, window, n, g, -g * mean);
  // Dividing by windowPower makes up for the power the taper removes. meanSum grows only after
  // success, so both totals cover the same segments.
  if (!AddSpectrum(work, im, s, n, windowPower, sum)) return false;
  meanSum += mean;
  return true;
}

void ComputeCompression(std::int32_t n, std::int32_t K) {
  if (K < 1) K = kDefaultBinConstant;
  const std::int32_t half = n / 2;
  // Entries past NComprPoints stay 0, so GetFrequencies, asked for more points than exist, repeats
  // the last frequency.
  ComprFactors = {};
  std::int32_t start = 0;
  std::int32_t i = 0;
  while (start < half && i < MaxComprPoints) {
    // With n = 16 and K = 2 the widths are 1, 1, 2, 3, 1: the last would be 7 / 2 + 1 = 4 but is
    // cut to the one raw point left. If 63 points are used up first, the remaining raw points
    // belong to no compressed point.
    const std::int32_t width = std::min(start / K + 1, half - start);
    ComprFactors[i] = width;
    start += width;
    ++i;
  }
  NComprPoints = i;
  BinConstant = K;
}

void Compress(const float* spectrum, double meanSum, double sampleInterval, std::int32_t n, std::int32_t count,
              SpectrumRecord& record) {
  if (spectrum == nullptr) return;
  ComputeCompression(n, BinConstant);
  const double perSpectrum = count > 0 ? 1.0 / count : 1.0;
  const double span = n * sampleInterval;
  record.Mean = count > 0 ? meanSum / count : meanSum;
  record.FreqStep = span > 0.0 ? 1.0 / span : 1.0;
  record.NPoints = NComprPoints;
  record.FFTLength = n;
  record.Count = count;
  // Kept in the record so that PlotSpectrum can rebuild this layout after the module's constant
  // has changed.
  record.BinConstant = BinConstant;
  record.Values = {};
  std::int32_t start = 0;
  for (std::int32_t i = 0; i < NComprPoints; ++i) {
    const std::int32_t width = ComprFactors[i];
    double total = 0.0;
    for (std::int32_t k = start; k < start + width; ++k) total += spectrum[k];
    // Three raw points totalling 12 over 4 spectra give 12 x 0.25 / 3 = 1.
    record.Values[i] = static_cast<float>(total * perSpectrum / width);
    start += width;
  }
}

void GetFrequencies(double df, std::int32_t n, std::int32_t K, std::int32_t points, std::array<float, 64>& freq) {
  ComputeCompression(n, K);
  freq[0] = 0.0f;
  const std::int32_t last = std::min<std::int32_t>(points, static_cast<std::int32_t>(freq.size()));
  // c runs one below the raw start of point i, because point 0 has width 1; the + 1 in the formula
  // makes up for it. For n = 16 and K = 2, points 1 to 4 lie at 1, 3, 5 and 7 times df.
  std::int32_t c = 0;
  for (std::int32_t i = 1; i < last; ++i) {
    const std::int32_t d = c + ComprFactors[i];
    freq[i] = static_cast<float>(df * ((c + d) / 2 + 1));
    c = d;
  }
}

void MakePlotCoords(Graphics::GraphicsWindow window, const SpectrumRecord& record) {
  const std::int32_t points =
      std::clamp<std::int32_t>(record.NPoints, 0, static_cast<std::int32_t>(record.Values.size()));
  double largest = 0.0;
  for (std::int32_t i = 1; i < points; ++i) largest = std::max(largest, static_cast<double>(record.Values[i]));
  // A largest value of 250 has log10 2.4, so the axis runs from -3 to 3; with no positive value it
  // runs from -6 to 0.
  const double ymax = largest > 0.0 ? std::trunc(std::log10(largest)) + 1 : 0.0;
  const double ymin = ymax - kPlotDecades;
  const double xmin = std::log10(record.FreqStep) - 0.5;
  const double xmax = xmin + 1 + std::log10(record.FFTLength / 2);
  // Cleared before the check below, so a record without a grid still removes the previous plot.
  Graphics::ClearWindow(window);
  // A record without a frequency axis (no step, no FFT length) gets no grid.
  if (!std::isfinite(ymax) || !std::isfinite(xmin) || !std::isfinite(xmax)) return;
  Graphics::SetScaling(window, xmin, ymin, xmax, ymax);
  Graphics::SetLineType(window, 2);
  for (int y = static_cast<int>(ymin); y <= static_cast<int>(ymax); ++y) {
    Graphics::Line(window, xmin, y, xmax, y);
    Label(window, xmin, y, y);
  }
  Graphics::SetLineType(window, 0);
  for (int x = static_cast<int>(std::trunc(xmin)); x <= static_cast<int>(std::trunc(xmax)); ++x) {
    Graphics::Line(window, x, ymin, x, ymax);
    Label(window, x, ymin, x);
  }
}

void PlotSpectrum(Graphics::GraphicsWindow window, const SpectrumRecord& record) {
  std::array<float, 64> freq{};
  // Uses the record's own constant and length, not whatever layout was computed last.
  GetFrequencies(record.FreqStep, record.FFTLength, record.BinConstant, record.NPoints, freq);
  const std::int32_t points = std::clamp<std::int32_t>(record.NPoints, 0, static_cast<std::int32_t>(freq.size()));
  Graphics::SetMarker(window, kSquareMarker);
  // Point 0 has frequency 0, which has no logarithm. The markers rely on the logarithmic scaling
  // set by MakePlotCoords, so that has to run first.
  for (std::int32_t i = 1; i < points; ++i) {
    const double value = record.Values[static_cast<std::size_t>(i)];
    const double power = value > 0.0 ? std::log10(value) : kNoPower;
    Graphics::Marker(window, std::log10(freq[static_cast<std::size_t>(i)]), power);
  }
}

}  // namespace SpectrumReal
