#pragma once

// In-place Gauss-Jordan inversion of a small single-precision matrix with
// full pivoting, on any row-major layout: element (i, j) of an n x n matrix
// is a[i x stride + j]. Matrix::InvertMat (fixed 26 x 26 arrays) and the
// C-fast table's builder (rows of length n) share it; they differ only in
// where they look for the pivot first among equal magnitudes.
//
// Each exchange of rows or columns negates the line it moves, which keeps
// the determinant's sign without counting exchanges (the same as a sign
// per exchange); the exchanges are undone at the end in reverse order, a
// row exchange as a column exchange and vice versa. The pivot of each step
// goes to pivotRows[k], pivotColumns[k] (at least n entries each); n is
// at most kMaxOrder.

#include <cstdint>

namespace GaussJordan {

inline constexpr std::int32_t kMaxOrder = 26;

enum class PivotOrder {
  // The first of equal magnitudes scanning column by column, and within a
  // column row by row.
  kColumnMajor,
  // The first scanning row by row, and within a row column by column.
  kRowMajor,
};

// Replaces a by its inverse and returns the determinant. A zero pivot ends
// the inversion with 0 and leaves a partly reduced: a caller that cannot
// use that must not read it.
double Invert(float* a, std::int32_t stride, std::int32_t n, PivotOrder order, std::int16_t* pivotRows,
              std::int16_t* pivotColumns);

}  // namespace GaussJordan
