// The C-fast table of the selected board: how the current response to a
// small square wave changes with each C-fast setting, turned into the
// least-squares kernels that the automatic C-fast lookup (T3Auto::CFast)
// dots with its own 16-point responses. Three amplifier configurations
// (medium range at 10 kHz and at 30 kHz, high range at 30 kHz), sixteen
// time-constant steps of 0.5 us each; steps 0 and 1 copy step 2.
//
// State. The table goes into T3Auto::CFastTable, the measured noise of each
// configuration into T3MakeAuto::Nominal (selftest/TestResultsBlock.h),
// whose limits InitModule sets and a range file may overwrite. The
// procedures below MakeCFastTable work on this module's functions F0..F3
// (CFastFcns) and its matrix buffer. Main thread only; every measurement is
// a synchronous sweep on the board's stimulus DAC and its multiplexer ADC.
//
// Output goes to the test terminal (TestIO) while test output is on.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "amplifier/T3Scale.h"

namespace T3MakeAuto {

inline constexpr std::int32_t kPoints = T3Scale::kCFastPoints;
inline constexpr std::int32_t kFunctions = 4;
// The largest matrix MakeCFastMatrix builds, n x n in rows of length n.
inline constexpr std::int32_t kMatrixSize = 25;

using Function = std::array<float, kPoints>;

// MakeCFastTable's results; when several conditions occur the last one
// found wins (table by table, noise before kernels).
inline constexpr std::int32_t kTableMade = 0;
inline constexpr std::int32_t kNoiseLow = 1;
inline constexpr std::int32_t kNoiseHigh = 2;
inline constexpr std::int32_t kSaturated = 3;
// A kernel matrix that cannot be inverted: that step's kernels are zero.
inline constexpr std::int32_t kSingular = 4;

// F0 (the charge of F2), F1 (C-fast 1), F2 (C-fast 2), F3 (the time
// constant), per unit of the scale frequency.
extern std::array<Function, kFunctions> CFastFcns;
// The last base response.
extern Function NormData;
extern double ScaleHz;

// The noise limits: maxima 4.5, 6.0 and 2.4 pA for tables 0, 1, 2, minima
// a ninth of them, measured values 0.
void InitModule();

// Builds the whole table of the selected board and leaves the amplifier in
// the state it found. Noise outside its limits and saturation are reported
// in the result (and with verbose on the terminal); the table is built in
// every case.
std::int32_t MakeCFastTable(bool verbose);

// ---- Steps of the table, usable on their own ------------------------------

// The responses to C-fast 1 and 2 raised by the range's step (1 pF, 0.2 pF
// in the high range) and to the time constant moved by +-0.5 us, into
// CFastFcns. The step amplitude starts at 0.1 V (0.05 V in the high range)
// and stays at what a saturated response halved it to. The gain,
// multiplexer and holding potential come back. TRUE when every response
// stayed within 6 V; after the first failure nothing more is measured.
bool MakeCFastFcns(double interval, double scaleHz);

// The response to a step of amplitude volts, 16 points a half period and
// 40 periods: the difference of the two halves per volt of step and volt
// per ampere of the monitor. amplitude := the one played. FALSE when the
// response saturated at every amplitude down to 0 DAC units.
bool GetFunction(double interval, double& amplitude, Function& values);

// Cumulative trapezoid over 16 points: dst[0] = 0, dst[i] = (src[0] / 2 +
// src[1] + ... + src[i - 1] + src[i] / 2) x step.
void Integrate(std::span<const float, kPoints> src, double step, std::span<float, kPoints> dst);

// matrix[i][j] = F_i . F_j for i, j < n (n at most 4), in rows of length n,
// then inverted in place; the determinant (0: singular).
double MakeCFastMatrix(std::int32_t n, std::span<float, kMatrixSize> matrix);

// kernel[i] = x sum over j < n of inverse[row][j] x F_j[i].
void ComputeEigenfunction(std::span<const float, kMatrixSize> inverse, std::int32_t n, std::int32_t row, double x,
                          std::span<float, kPoints> kernel);

// Inverts the n x n matrix in rows of length n in place (full pivoting, the
// first of equal magnitudes in row order) and gives the determinant. A zero
// pivot writes " Inversion impossible " and gives 0; the matrix is then of
// no use.
double InvertMat(std::span<float> matrix, std::int32_t n);

}  // namespace T3MakeAuto
