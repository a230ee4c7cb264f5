// The 32-bit Mersenne Twister of the simulators' noise: the very sequence of
// std::mt19937 from the same seed, so that a distribution drawing from it
// gives the same numbers bit for bit. The library's engine tempers each word
// as it is asked for; this one twists and tempers the 624 words of a round
// together, in loops the compiler vectorises: the simulated boards draw
// millions of noise samples in a run, and the library's engine took a good
// part of their time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class MersenneTwister {
 public:
  using result_type = std::uint32_t;
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return 0xffffffffu; }

  explicit MersenneTwister(result_type seed = 5489u) {
    _state[0] = seed;
    for (std::size_t i = 1; i < kWords; ++i) {
      _state[i] = 1812433253u * (_state[i - 1] ^ (_state[i - 1] >> 30)) + static_cast<result_type>(i);
    }
  }

  result_type operator()() {
    if (_next == kWords) NextRound();
    return _tempered[_next++];
  }

 private:
  static constexpr std::size_t kWords = 624;
  static constexpr std::size_t kShift = 397;

  static result_type Twist(result_type word, result_type next, result_type far) {
    const result_type y = (word & 0x80000000u) | (next & 0x7fffffffu);
    return far ^ (y >> 1) ^ ((y & 1u) != 0 ? 0x9908b0dfu : 0u);
  }

  void NextRound() {
    std::size_t k = 0;
    for (; k < kWords - kShift; ++k) _state[k] = Twist(_state[k], _state[k + 1], _state[k + kShift]);
    for (; k < kWords - 1; ++k) _state[k] = Twist(_state[k], _state[k + 1], _state[k + kShift - kWords]);
    _state[kWords - 1] = Twist(_state[kWords - 1], _state[0], _state[kShift - 1]);
    for (std::size_t i = 0; i < kWords; ++i) {
      result_type z = _state[i];
      z ^= z >> 11;
      z ^= (z << 7) & 0x9d2c5680u;
      z ^= (z << 15) & 0xefc60000u;
      z ^= z >> 18;
      _tempered[i] = z;
    }
    _next = 0;
  }

  std::array<result_type, kWords> _state{};
  std::array<result_type, kWords> _tempered{};
  std::size_t _next = kWords;
};
