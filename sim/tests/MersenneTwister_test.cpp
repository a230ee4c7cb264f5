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

}  // namespace
