#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/ZRVLibrary/ZRVSimQueue.h"

namespace {

std::int16_t SampleNumber(int n) { return static_cast<std::int16_t>(n); }

// Samples come out in the order they went in, whether they move one at a
// time or in blocks, also across the points where the taken samples' room
// is given back (blocks just under, at and over it, and far over it).
TEST(SampleQueue, KeepsTheOrderAcrossBlocksOfEverySize) {
  ZRVSimQueue queue;
  int in = 0;
  int out = 0;
  for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{4095}, std::size_t{4096},
                                  std::size_t{4097}, std::size_t{10000}}) {
    for (int round = 0; round < 3; ++round) {
      std::vector<std::int16_t> appended(block);
      for (std::int16_t& sample : appended) sample = SampleNumber(in++);
      queue.append(appended);
      for (int single = 0; single < 3; ++single) queue.push_back(SampleNumber(in++));

      std::vector<std::int16_t> taken(block);
      queue.Take(taken);
      std::vector<std::int16_t> expected(block);
      for (std::int16_t& sample : expected) sample = SampleNumber(out++);
      ASSERT_EQ(taken, expected) << "block " << block << ", round " << round;
      ASSERT_EQ(queue.front(), SampleNumber(out));
      queue.pop_front();
      ++out;
      ASSERT_EQ(queue.size(), static_cast<std::size_t>(in - out));
    }
  }
  while (!queue.empty()) {
    ASSERT_EQ(queue.front(), SampleNumber(out++));
    queue.pop_front();
  }
  EXPECT_EQ(out, in);
}

}  // namespace
