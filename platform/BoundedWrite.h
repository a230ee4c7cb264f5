// Writes that give up after their time-out, on a descriptor whose write may
// block whatever its flags say: hidraw's write ignores O_NONBLOCK and its
// poll reports every device writable; it sends the report synchronously
// until the device takes it or the USB layer gives up, seconds later. The
// USB HID port's real side sends its reports through a Writer, so that a
// device that takes no reports holds the caller no longer than the time its
// send was given.
//
// A Writer owns its descriptor and a thread that does the writes. Write
// hands the bytes to the thread and waits for it, at most the time-out of
// real time; a write that has not ended by then is abandoned: the caller
// goes on, the write ends or fails by itself, and until it has, every
// further Write answers kBusy at once. Destroying the Writer never waits for
// an abandoned write: the thread is told to stop and closes the descriptor
// once its write has returned. The thread is never cancelled.
//
// One caller thread at a time per Writer.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>

namespace BoundedWrite {

enum class Outcome {
  kWritten,   // every byte was taken
  kTimedOut,  // the write did not end within the time-out and is abandoned
  kBusy,      // an abandoned write has not ended yet: nothing was written
  kFailed,    // the write failed (Error tells why) or took only a part
};

// The write the thread does: ::write, or a test's stand-in for a device.
using WriteProc = ssize_t (*)(int fd, const void* bytes, std::size_t count);

class Writer {
 public:
  // Takes the descriptor (closed by the thread at its end).
  explicit Writer(int fd, WriteProc write = ::write);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // The bytes to the descriptor within timeoutSeconds of real time; a
  // time-out of 0 or less gives the write no time to end.
  Outcome Write(std::span<const std::uint8_t> bytes, double timeoutSeconds);
  // The errno of the last kFailed (EIO for a write that took only a part).
  int Error() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  int error_ = 0;
};

}  // namespace BoundedWrite
