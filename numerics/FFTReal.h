#pragma once

// In-place radix-2 complex FFT on two separate single-precision arrays (real
// parts and imaginary parts), without scaling: a forward and then a reverse
// transform give n times the input. The twiddle factors come from a
// double-precision recurrence (each stage's constants from the sines of its
// angle and its half angle, calls shared between stages); each product of a
// twiddle factor and a data point is formed in double precision and rounded
// to single. No tables, no allocation.

#include <cstdint>

namespace FFTReal {

// X[k] = sum over j of x[j] e^(-2 pi i jk / n) over re[0 .. n - 1] and
// im[0 .. n - 1]. FALSE, with the arrays untouched, for a nil array, arrays
// that overlap, or an n that is not a power of two (1, 2, 4, ...).
bool Forward(std::int32_t n, float* re, float* im);

// The same with e^(+2 pi i jk / n).
bool Reverse(std::int32_t n, float* re, float* im);

// X[k] of Forward for real values x[j] = re[j], j = 0 .. n - 1, whatever im
// holds: afterwards re[k] + i im[k] = X[k] for k = 0 .. n / 2, and the rest
// of both arrays is work space. The values are taken in pairs as n / 2
// complex ones, transformed as by Forward, and the two interleaved
// transforms untangled in double precision with factors e^(-2 pi i k / n).
// Up to 512 points all factors, the half-length transform's too, are
// products of powers of e^(-2 pi i / n) rather than Forward's recurrences;
// beyond, the recurrences start their runs from cosines and sines instead
// of from each other: X within single-precision rounding of Forward's, not
// bit for bit, in about half its time. FALSE as Forward, with the arrays untouched.
bool RealForward(std::int32_t n, float* re, float* im);

}  // namespace FFTReal
