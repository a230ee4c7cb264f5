// The samples a simulated board holds in order (a FIFO, a channel's queue,
// the converter pipeline): one sample at a time in at the back, out at the
// front one at a time or in blocks. The boards queue a sample at every
// conversion and ask the count before each; a vector read from a moving
// front does both in a few instructions, where a deque spent a good part
// of a conversion's cost on them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class ZRVSimQueue {
 public:
  std::size_t size() const { return _samples.size() - _front; }
  bool empty() const { return _front == _samples.size(); }
  void clear() {
    _samples.clear();
    _front = 0;
  }
  void assign(std::size_t count, std::int16_t sample) {
    _samples.assign(count, sample);
    _front = 0;
  }
  void push_back(std::int16_t sample) { _samples.push_back(sample); }
  void append(std::span<const std::int16_t> samples) { _samples.insert(_samples.end(), samples.begin(), samples.end()); }
  std::int16_t front() const { return _samples[_front]; }
  void pop_front() { Drop(1); }
  // Moves the first out.size() samples to out; there must be as many.
  void Take(std::span<std::int16_t> out) {
    std::copy_n(_samples.begin() + static_cast<std::ptrdiff_t>(_front), out.size(), out.begin());
    Drop(out.size());
  }

 private:
  // The taken samples' room is given back once they are the larger part,
  // so that each sample moves at most once on average.
  static constexpr std::size_t kLeastReclaimed = 4096;

  void Drop(std::size_t count) {
    _front += count;
    if (_front == _samples.size()) {
      clear();
    } else if (_front >= kLeastReclaimed && 2 * _front >= _samples.size()) {
      _samples.erase(_samples.begin(), _samples.begin() + static_cast<std::ptrdiff_t>(_front));
      _front = 0;
    }
  }

  std::vector<std::int16_t> _samples;
  std::size_t _front = 0;
};
