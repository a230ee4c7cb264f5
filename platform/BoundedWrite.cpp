#include "platform/BoundedWrite.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <limits>

namespace BoundedWrite {

namespace {

int Milliseconds(double seconds) {
  if (!(seconds > 0.0)) return 0;
  const double ms = std::ceil(seconds * 1000.0);
  return ms >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ms);
}

}  // namespace

Outcome Write(int fd, std::span<const std::uint8_t> bytes, double timeoutSeconds) {
  pollfd writable{fd, POLLOUT, 0};
  int ready = 0;
  do {
    ready = ::poll(&writable, 1, Milliseconds(timeoutSeconds));
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return Outcome::kFailed;
  if (ready == 0) return Outcome::kTimedOut;
  if ((writable.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (writable.revents & POLLOUT) == 0) {
    errno = (writable.revents & POLLHUP) != 0 ? ENODEV : EIO;
    return Outcome::kFailed;
  }
  ssize_t written = 0;
  do {
    written = ::write(fd, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Outcome::kTimedOut : Outcome::kFailed;
  return static_cast<std::size_t>(written) == bytes.size() ? Outcome::kWritten : Outcome::kFailed;
}

}  // namespace BoundedWrite
