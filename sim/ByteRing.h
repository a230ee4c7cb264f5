// A first-in first-out queue of bytes in one ring that grows as needed (to
// a power of two): the FIFOs of the simulated interfaces, which move a few
// bytes per converter frame, millions of times in a run. Taking bytes from
// the front only moves the ring's start.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

class ByteRing {
 public:
  std::size_t size() const { return _size; }
  void clear() {
    _start = 0;
    _size = 0;
  }
  // i < size()
  std::uint8_t operator[](std::size_t i) const { return _bytes[(_start + i) & _mask]; }

  void push_back(std::uint8_t byte) {
    if (_size == _bytes.size()) Grow(_size + 1);
    _bytes[(_start + _size) & _mask] = byte;
    ++_size;
  }
  // Whole blocks come and go in at most two pieces: up to the ring's end,
  // then from its start.
  void append(const std::uint8_t* data, std::size_t count) {
    if (_size + count > _bytes.size()) Grow(_size + count);
    const std::size_t end = (_start + _size) & _mask;
    const std::size_t first = std::min(count, _bytes.size() - end);
    std::copy_n(data, first, _bytes.data() + end);
    std::copy_n(data + first, count - first, _bytes.data());
    _size += count;
  }
  void assign(const std::uint8_t* data, std::size_t count) {
    clear();
    append(data, count);
  }
  // The first count bytes (count <= size()) to out, leaving them in place.
  void copy_front(std::uint8_t* out, std::size_t count) const {
    const std::size_t first = std::min(count, _bytes.size() - _start);
    std::copy_n(_bytes.data() + _start, first, out);
    std::copy_n(_bytes.data(), count - first, out + first);
  }
  // count <= size()
  void pop_front(std::size_t count = 1) {
    _start = (_start + count) & _mask;
    _size -= count;
  }
  // The first count bytes of other (count <= other.size()) to this ring's
  // end; other keeps them.
  void append_front_of(const ByteRing& other, std::size_t count) {
    if (_size + count > _bytes.size()) Grow(_size + count);
    for (std::size_t i = 0; i < count; ++i) _bytes[(_start + _size + i) & _mask] = other[i];
    _size += count;
  }

 private:
  void Grow(std::size_t needed) {
    std::vector<std::uint8_t> bytes(std::bit_ceil(std::max<std::size_t>(needed, 64)));
    copy_front(bytes.data(), _size);
    _bytes.swap(bytes);
    _mask = _bytes.size() - 1;
    _start = 0;
  }

  std::vector<std::uint8_t> _bytes;
  std::size_t _mask = 0;
  std::size_t _start = 0;
  std::size_t _size = 0;
};
