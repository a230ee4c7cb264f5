#include "numerics/GaussJordan.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "numerics/MatrixRowKernels.h"

namespace GaussJordan {

namespace {

using MatrixRowKernels::AddRow;
using MatrixRowKernels::MaxAbs;

class Strided {
 public:
  Strided(float* a, std::int32_t stride, std::int32_t n) : _a(a), _stride(stride), _n(n) {}
  float* Row(std::int32_t i) const { return _a + static_cast<std::ptrdiff_t>(i) * _stride; }
  float& At(std::int32_t i, std::int32_t j) const { return Row(i)[j]; }

  // Exchanges rows r and s, negating the one that moves into s.
  void ExchangeRows(std::int32_t r, std::int32_t s) const {
    for (std::int32_t j = 0; j < _n; ++j) {
      const float hold = -At(r, j);
      At(r, j) = At(s, j);
      At(s, j) = hold;
    }
  }
  // Exchanges columns c and d, negating the one that moves into d.
  void ExchangeColumns(std::int32_t c, std::int32_t d) const {
    for (std::int32_t i = 0; i < _n; ++i) {
      const float hold = -At(i, c);
      At(i, c) = At(i, d);
      At(i, d) = hold;
    }
  }

  // The pivot of step k: the element of largest magnitude in rows and
  // columns k .. n - 1, a[k][k] unless something is strictly larger, else
  // the first in the order's scan. The magnitudes are taken row by row,
  // where that vectorises, and only the rows holding the largest one are
  // scanned again.
  void FindPivot(std::int32_t k, PivotOrder order, std::int32_t& pivotRow, std::int32_t& pivotColumn) const {
    float rowBig[kMaxOrder];
    float big = 0.0f;
    for (std::int32_t i = k; i < _n; ++i) {
      rowBig[i] = MaxAbs(Row(i) + k, _n - k);
      big = std::max(big, rowBig[i]);
    }
    pivotRow = k;
    pivotColumn = k;
    if (!(std::fabs(At(k, k)) < big)) return;
    std::int32_t bestColumn = _n;
    for (std::int32_t i = k; i < _n; ++i) {
      if (rowBig[i] != big) continue;
      std::int32_t j = k;
      while (j < _n && std::fabs(At(i, j)) != big) ++j;
      if (j < bestColumn) {
        bestColumn = j;
        pivotRow = i;
      }
      if (order == PivotOrder::kRowMajor) break;
    }
    pivotColumn = bestColumn;
  }

 private:
  float* _a;
  std::int32_t _stride;
  std::int32_t _n;
};

}  // namespace

double Invert(float* a, std::int32_t stride, std::int32_t n, PivotOrder order, std::int16_t* pivotRows,
              std::int16_t* pivotColumns) {
  const Strided m(a, stride, n);
  double det = 1.0;
  for (std::int32_t k = 0; k < n; ++k) {
    std::int32_t pivotRow;
    std::int32_t pivotColumn;
    m.FindPivot(k, order, pivotRow, pivotColumn);
    pivotRows[k] = static_cast<std::int16_t>(pivotRow);
    pivotColumns[k] = static_cast<std::int16_t>(pivotColumn);
    if (pivotRow > k) m.ExchangeRows(k, pivotRow);
    if (pivotColumn > k) m.ExchangeColumns(k, pivotColumn);
    const float pivot = m.At(k, k);
    if (pivot == 0.0f) return 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
      if (i == k) continue;
      const float factor = -m.At(i, k) / pivot;
      AddRow(m.Row(i), m.Row(k), factor, n);
      m.At(i, k) = factor;
    }
    for (std::int32_t j = 0; j < n; ++j) m.At(k, j) /= pivot;
    m.At(k, k) = 1.0f / pivot;
    det *= pivot;
  }
  for (std::int32_t k = n - 2; k >= 0; --k) {
    if (pivotRows[k] > k) m.ExchangeColumns(pivotRows[k], k);
    if (pivotColumns[k] > k) m.ExchangeRows(pivotColumns[k], k);
  }
  return det;
}

}  // namespace GaussJordan
