// The C-fast table's arithmetic: the charge integral, the kernels'
// inversion and where the kernels stand in the table's image.
#include "calibration/T3MakeAuto.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cstddef>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "TestOutput_fixture.h"
#include "acquisition/ADMeasure.h"
#include "amplifier/T3ScaleFiles.h"

namespace {

using T3MakeAuto::Function;

// Element i is the area from point 0 up to point i, so element 0 is zero and each later one adds
// the mean of two neighbours times the interval. The constant 2 at 0.25 gives 0, 0.5, 1.0 and so
// on.
TEST(T3MakeAutoIntegrate, TrapezoidsOfTheSixteenPoints) {
  struct Case {
    const char* name;
    double (*src)(int);
    double (*integral)(int);
  };
  for (const Case& c : {Case{"constant", [](int) { return 2.0; }, [](int i) { return 2.0 * i; }},
                        Case{"ramp", [](int i) { return 1.0 * i; }, [](int i) { return i * i / 2.0; }},
                        Case{"spike", [](int i) { return i == 3 ? 4.0 : 0.0; },
                             [](int i) { return i < 3 ? 0.0 : i == 3 ? 2.0 : 4.0; }}}) {
    SCOPED_TRACE(c.name);
    Function src{};
    for (int i = 0; i < T3MakeAuto::kPoints; ++i) src[static_cast<std::size_t>(i)] = static_cast<float>(c.src(i));
    Function dst{};
    // A non-zero filling shows that element 0, expected to be zero, is really written.
    dst.fill(7.0f);
    T3MakeAuto::Integrate(src, 0.25, dst);
    for (int i = 0; i < T3MakeAuto::kPoints; ++i) {
      EXPECT_FLOAT_EQ(dst[static_cast<std::size_t>(i)], static_cast<float>(0.25 * c.integral(i))) << i;
    }
  }
}

using T3MakeAutoConsole = TestOutputTest;

// Matrices whose largest element lies off the diagonal, so that every step
// exchanges rows or columns or both.
TEST_F(T3MakeAutoConsole, InvertMatWithExchangesAgainstEigen) {
  // The fixed seed gives the same matrices on each run, so a failure can be repeated.
  std::mt19937 random(11);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (const std::int32_t n : {2, 3, 4}) {
    for (int trial = 0; trial < 20; ++trial) {
      std::array<float, T3MakeAuto::kMatrixSize> flat{};
      Eigen::MatrixXd m(n, n);
      for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t j = 0; j < n; ++j) {
          float v = value(random);
          if (j == (i + 1) % n) v *= 8.0f;
          // Rows are packed by n, not by the array's full width: for n = 2 only the first four
          // elements are used.
          flat[static_cast<std::size_t>(i * n + j)] = v;
          m(i, j) = v;
        }
      }
      // The inverse replaces the matrix in flat, so the reference is worked out from the separate
      // copy m.
      const double det = T3MakeAuto::InvertMat(flat, n);
      // The tolerance is absolute for determinants up to 1 and relative above: 50 allows 5e-4.
      EXPECT_NEAR(det, m.determinant(), 1e-5 * std::max(1.0, std::abs(m.determinant())));
      const Eigen::MatrixXd inverse = m.inverse();
      for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t j = 0; j < n; ++j) {
          // The error allowed grows with the inverse, whose elements become large when the matrix
          // is nearly singular.
          EXPECT_NEAR(flat[static_cast<std::size_t>(i * n + j)], inverse(i, j), 1e-4 * inverse.norm());
        }
      }
    }
  }
  EXPECT_EQ(Text(), "");
}

TEST_F(T3MakeAutoConsole, SingularMatrixSaysSoOnce) {
  // The second row is twice the first, so the determinant is zero.
  std::array<float, T3MakeAuto::kMatrixSize> flat{1, 2, 3, 2, 4, 6, 1, 0, 1};
  EXPECT_EQ(T3MakeAuto::InvertMat(flat, 3), 0.0);
  EXPECT_EQ(Text(), "\n Inversion impossible \n\n");
}

TEST_F(T3MakeAutoConsole, KernelsOfIndependentFunctionsPickTheirOwnComponent) {
  // Kernel b dotted with F_j gives x when j = b and 0 otherwise: the
  // estimator's defining property.
  std::mt19937 random(5);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  // MakeCFastMatrix takes its input from this shared array, so it must be filled first.
  for (Function& f : T3MakeAuto::CFastFcns) std::generate(f.begin(), f.end(), [&] { return value(random); });
  for (const std::int32_t n : {3, 4}) {
    std::array<float, T3MakeAuto::kMatrixSize> inverse{};
    // A zero determinant means there is no inverse to build kernels from, hence the stop here.
    ASSERT_NE(T3MakeAuto::MakeCFastMatrix(n, inverse), 0.0);
    for (std::int32_t b = 0; b < n; ++b) {
      Function kernel{};
      T3MakeAuto::ComputeEigenfunction(inverse, n, b, 1e-4, kernel);
      for (std::int32_t j = 0; j < n; ++j) {
        double dot = 0.0;
        for (std::size_t i = 0; i < kernel.size(); ++i) dot += double{kernel[i]} * T3MakeAuto::CFastFcns[static_cast<std::size_t>(j)][i];
        EXPECT_NEAR(dot, b == j ? 1e-4 : 0.0, 1e-8) << n << " " << b << " " << j;
      }
    }
  }
}

// Each table of 3,076 bytes: the interval, then the C-fast 1, C-fast 2 and
// time-constant kernels from bytes 4, 1028 and 2052.
TEST_F(T3MakeAutoConsole, KernelsStandAtTheirOffsetsInTheImage) {
  // The returned vector owns its bytes, so the empty image stays valid while later tables are
  // converted.
  auto image = [](const T3Scale::CFastTable& table) {
    T3Scale::CFastTable copy = table;
    std::span<std::byte> file;
    EXPECT_TRUE(T3ScaleFiles::CFastToFile(copy, file));
    return std::vector<std::byte>(file.begin(), file.end());
  };
  const std::vector<std::byte> empty = image(T3Scale::CFastTable{});
  // Gives the position just past the last differing byte. Each mark is the same 1.0f, so that
  // shift within the single is equal for all and drops out when two results are subtracted.
  auto firstByteOf = [&](auto mark) {
    T3Scale::CFastTable table{};
    mark(table);
    const std::vector<std::byte> marked = image(table);
    // The last byte that differs: the header's checksum changes too.
    return std::distance(std::mismatch(marked.rbegin(), marked.rend(), empty.rbegin()).first, marked.rend());
  };
  // The baseline for the offsets below, which takes the header's length out of them.
  const auto interval = firstByteOf([](T3Scale::CFastTable& t) { t.Tables[0].SampleInterval = 1.0f; });
  EXPECT_EQ(firstByteOf([](T3Scale::CFastTable& t) { t.Tables[0].CFast1[0][0] = 1.0f; }) - interval, 4);
  // 4 bytes of interval and 16 * 16 singles of 4 bytes: 4 + 1024 = 1028.
  EXPECT_EQ(firstByteOf([](T3Scale::CFastTable& t) { t.Tables[0].CFast2[0][0] = 1.0f; }) - interval, 1028);
  EXPECT_EQ(firstByteOf([](T3Scale::CFastTable& t) { t.Tables[0].Tau[0][0] = 1.0f; }) - interval, 2052);
  EXPECT_EQ(firstByteOf([](T3Scale::CFastTable& t) { t.Tables[1].SampleInterval = 1.0f; }) - interval, 3076);
  // The very last single: 6152 + 2052 + 1020 = 9224, four bytes short of the three tables' 9228.
  EXPECT_EQ(firstByteOf([](T3Scale::CFastTable& t) { t.Tables[2].Tau[15][15] = 1.0f; }) - interval,
            2 * 3076 + 2052 + 4 * (15 * 16 + 15));
}

}  // namespace
