/*
 * Checks the in-place inversion of a square float matrix by its pivots, its inverse and its
 * determinant. The first test reads only the first recorded pivot, where equal magnitudes reveal
 * the order of the scan. The second inverts random matrices under both orders and compares them
 * with Eigen's results in double. Both hand Invert a row and a column array of kMaxOrder entries
 * for the pivots.
 */
#include "numerics/GaussJordan.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

// This is 2^-24, the largest relative error of rounding a normal value to the nearest float.
constexpr double unitRoundoff = std::numeric_limits<float>::epsilon() / 2;

using GaussJordan::PivotOrder;

// Rows of length n, the layout of the C-fast table's builder.
std::vector<float> Flat(const std::vector<std::vector<float>>& rows) {
  std::vector<float> a;
  for (const auto& row : rows) a.insert(a.end(), row.begin(), row.end());
  return a;
}

TEST(GaussJordan, TiesGoToTheFirstInTheOrdersScan) {
  struct Case {
    std::vector<std::vector<float>> rows;
    PivotOrder order;
    std::int16_t row;
    std::int16_t column;
  };
  // Magnitudes decide, not signs. In {{1, 3}, {-3, 2}} the 3 at (0, 1) ties with the -3 at (1, 0):
  // going down the columns meets (1, 0) first, going along the rows meets (0, 1).
  for (const Case& c : {Case{{{1, 3}, {-3, 2}}, PivotOrder::kColumnMajor, 1, 0},
                        Case{{{1, 3}, {-3, 2}}, PivotOrder::kRowMajor, 0, 1},
                        Case{{{3, 1}, {-3, 2}}, PivotOrder::kRowMajor, 0, 0},
                        Case{{{1, 2, 0}, {0, -5, 5}, {5, 1, 1}}, PivotOrder::kRowMajor, 1, 1},
                        Case{{{1, 2, 0}, {0, -5, 5}, {5, 1, 1}}, PivotOrder::kColumnMajor, 2, 0}}) {
    std::vector<float> a = Flat(c.rows);
    const auto n = static_cast<std::int32_t>(c.rows.size());
    std::array<std::int16_t, GaussJordan::kMaxOrder> rows{};
    std::array<std::int16_t, GaussJordan::kMaxOrder> columns{};
    GaussJordan::Invert(a.data(), n, n, c.order, rows.data(), columns.data());
    EXPECT_EQ(rows[0], c.row);
    EXPECT_EQ(columns[0], c.column);
  }
}

// Both orders give the inverse and the determinant, whatever exchanges
// their pivots need, on any stride.
TEST(GaussJordan, InverseAndDeterminantAgainstEigen) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (const PivotOrder order : {PivotOrder::kColumnMajor, PivotOrder::kRowMajor}) {
    for (const std::int32_t n : {1, 2, 3, 4, 7}) {
      for (const std::int32_t stride : {n, n + 3}) {
        Eigen::MatrixXd m(n, n);
        // With stride n + 3 each row ends in three cells of 99 that the inversion must not touch;
        // the last loop checks them.
        std::vector<float> a(static_cast<std::size_t>(stride * n), 99.0f);
        for (std::int32_t i = 0; i < n; ++i) {
          for (std::int32_t j = 0; j < n; ++j) {
            a[static_cast<std::size_t>(i * stride + j)] = value(random);
            m(i, j) = a[static_cast<std::size_t>(i * stride + j)];
          }
        }
        std::array<std::int16_t, GaussJordan::kMaxOrder> rows{};
        std::array<std::int16_t, GaussJordan::kMaxOrder> columns{};
        const double det = GaussJordan::Invert(a.data(), stride, n, order, rows.data(), columns.data());
        // The added 1e-6 keeps the bound usable when a random matrix has a determinant close to
        // zero.
        EXPECT_NEAR(det, m.determinant(), 64 * n * unitRoundoff * std::abs(m.determinant()) + 1e-6);
        const Eigen::MatrixXd inverse = m.inverse();
        for (std::int32_t i = 0; i < n; ++i) {
          for (std::int32_t j = 0; j < n; ++j) {
            // A nearly singular matrix has a large inverse with errors to match, so the tolerance
            // follows the norm of the whole inverse, not the single entry.
            EXPECT_NEAR(a[static_cast<std::size_t>(i * stride + j)], inverse(i, j), 1e-3 * inverse.norm());
          }
          for (std::int32_t j = n; j < stride; ++j) EXPECT_EQ(a[static_cast<std::size_t>(i * stride + j)], 99.0f);
        }
      }
    }
  }
}

}  // namespace
