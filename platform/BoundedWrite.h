// A write that gives up after its time-out: a descriptor in non-blocking
// mode is polled for writability for at most the time-out, then written
// once. The USB HID port's real side sends its reports through it, so that
// a device that takes no reports holds the caller no longer than the time
// its send was given, rather than until the kernel gives up.
#pragma once

#include <cstdint>
#include <span>

namespace BoundedWrite {

enum class Outcome {
  kWritten,   // every byte was taken
  kTimedOut,  // the descriptor did not become writable in time
  kFailed,    // the write or the poll failed (errno tells why), or it took only a part
};

// The bytes to fd (opened with O_NONBLOCK) within timeoutSeconds of real
// time; a time-out of 0 or less only tries once.
Outcome Write(int fd, std::span<const std::uint8_t> bytes, double timeoutSeconds);

}  // namespace BoundedWrite
