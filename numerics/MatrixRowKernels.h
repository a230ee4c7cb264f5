// The row loops of the matrix eliminations (Matrix's LU decomposition and
// the Gauss-Jordan inversion). Only their sources include this.
//
// At -O2 the compiler vectorises a loop only when its trip count is a
// multiple of the vector width, so the row loops go in blocks of four lanes
// with a scalar tail.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace MatrixRowKernels {

inline constexpr std::int32_t Lanes = 4;

// row[k] += factor x pivotRow[k], k < count; rows of one matrix never overlap.
inline void AddRow(float* __restrict row, const float* __restrict pivotRow, float factor, std::int32_t count) {
  std::int32_t k = 0;
  for (; k + Lanes <= count; k += Lanes) {
    for (std::int32_t l = 0; l < Lanes; ++l) row[k + l] += factor * pivotRow[k + l];
  }
  for (; k < count; ++k) row[k] += factor * pivotRow[k];
}

// Largest |row[k]|, k < count; 0 for count 0. NaNs are passed over.
inline float MaxAbs(const float* row, std::int32_t count) {
  float lane[Lanes] = {};
  std::int32_t k = 0;
  for (; k + Lanes <= count; k += Lanes) {
    for (std::int32_t l = 0; l < Lanes; ++l) lane[l] = std::max(lane[l], std::fabs(row[k + l]));
  }
  float big = 0.0f;
  for (; k < count; ++k) big = std::max(big, std::fabs(row[k]));
  for (float m : lane) big = std::max(big, m);
  return big;
}

}  // namespace MatrixRowKernels
