// The simulators' Mersenne Twister and normal numbers against the
// library's: the same words over several rounds, and the same normal
// numbers, for seeds at both ends.
#include "sim/MersenneTwister.h"

#include <gtest/gtest.h>

#include <random>

#include "sim/NormalDraws.h"

namespace {

TEST(MersenneTwister, DrawsTheLibrarysSequence) {
  for (const unsigned seed : {0u, 1u, 5489u, 0x9e3779b9u, 0xffffffffu}) {
    std::mt19937 library(seed);
    MersenneTwister ours(seed);
    for (int n = 0; n < 5 * 624 + 7; ++n) ASSERT_EQ(ours(), library()) << "seed " << seed << ", word " << n;
    std::normal_distribution<double> libraryNormal;
    std::normal_distribution<double> ourNormal;
    for (int n = 0; n < 5000; ++n) {
      ASSERT_EQ(ourNormal(ours), libraryNormal(library)) << "seed " << seed << ", number " << n;
    }
  }
}

// Enough numbers that the polar method rejects pairs and the kept second
// numbers interleave with fresh pairs many times.
TEST(NormalDraws, DrawTheLibrarysNormalNumbers) {
  for (const unsigned seed : {0u, 5489u, 0xffffffffu}) {
    std::mt19937 library(seed);
    MersenneTwister ours(seed);
    std::normal_distribution<double> libraryNormal;
    NormalDraws draws;
    for (int n = 0; n < 20000; ++n) ASSERT_EQ(draws(ours), libraryNormal(library)) << "seed " << seed << ", number " << n;
  }
}

// Skipping n numbers leaves the generator and the kept second number as
// n draws do, from a kept number or none, over odd and even counts.
TEST(NormalDraws, SkipLeavesTheDrawsWhereDrawingLeavesThem) {
  for (const int before : {0, 1}) {
    for (const long count : {0L, 1L, 2L, 3L, 4L, 7L, 1001L}) {
      MersenneTwister drawn(77u);
      MersenneTwister skipped(77u);
      NormalDraws drawing;
      NormalDraws skipping;
      for (int n = 0; n < before; ++n) ASSERT_EQ(skipping(skipped), drawing(drawn));
      for (long n = 0; n < count; ++n) drawing(drawn);
      skipping.Skip(skipped, count);
      for (int n = 0; n < 9; ++n) {
        ASSERT_EQ(skipping(skipped), drawing(drawn)) << before << " drawn first, " << count << " skipped, number " << n;
      }
    }
  }
}

}  // namespace
