// The byte ring against a deque over a long mix of its operations, so that
// the ring wraps and grows with its start anywhere.
#include "sim/ByteRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

namespace {

// Applies one random operation per step to both the ring and a deque, then compares sizes; bytes
// are compared as they leave the front, and whatever remains is compared at the end. The seed is
// fixed, so a reported step number recurs on the next run. Removals ask for more on average than
// the additions supply, so the ring often drains to empty between bursts.
TEST(ByteRing, KeepsTheOrderOfADequeThroughWrapsAndGrowth) {
  std::mt19937 random(7);
  ByteRing ring;
  ByteRing other;
  std::deque<std::uint8_t> expected;
  std::uint8_t next = 0;
  for (int step = 0; step < 20000; ++step) {
    const auto count = static_cast<std::size_t>(random() % 150);
    switch (random() % 5) {
      case 0:
        ring.push_back(next);
        expected.push_back(next++);
        break;
      case 1: {
        std::vector<std::uint8_t> bytes(count);
        for (std::uint8_t& byte : bytes) byte = next++;
        ring.append(bytes.data(), bytes.size());
        expected.insert(expected.end(), bytes.begin(), bytes.end());
        break;
      }
      case 2: {
        other.clear();
        for (std::size_t i = 0; i < count; ++i) other.push_back(next++);
        const std::size_t moved = count / 2;
        // Only the first half moves: with count 7, moved is 3 while next advances by 7. The
        // expected bytes are read from other afterwards, so the call must leave its source intact.
        ring.append_front_of(other, moved);
        for (std::size_t i = 0; i < moved; ++i) expected.push_back(other[i]);
        break;
      }
      default: {
        // Capped by the size, so an empty ring gets copies and pops of zero bytes.
        const std::size_t taken = std::min(count, ring.size());
        std::vector<std::uint8_t> out(taken);
        ring.copy_front(out.data(), taken);
        ring.pop_front(taken);
        ASSERT_TRUE(std::equal(out.begin(), out.end(), expected.begin())) << "step " << step;
        expected.erase(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(taken));
      }
    }
    ASSERT_EQ(ring.size(), expected.size()) << "step " << step;
  }
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(ring[i], expected[i]) << "byte " << i;
}

}  // namespace
