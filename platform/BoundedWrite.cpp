#include "platform/BoundedWrite.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace BoundedWrite {

// What the caller and the thread share; it lives on in the thread after an
// abandoned write's Writer has gone.
struct Writer::Shared {
  Shared(int descriptor, WriteProc proc) : fd(descriptor), write(proc) {}

  const int fd;
  const WriteProc write;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::uint8_t> bytes;  // the write handed to the thread
  bool handed = false;              // bytes wait for the thread to take them
  bool busy = false;                // from the hand-over until the write has ended
  bool stop = false;
  ssize_t written = 0;  // the ended write's result
  int error = 0;        // its errno when it failed
};

namespace {

// Far enough for any wait a caller means, near enough for the clock.
constexpr double kLongestWait = 1e6;

std::chrono::steady_clock::time_point Deadline(double seconds) {
  const double wait = std::clamp(seconds, 0.0, kLongestWait);
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(wait));
}

}  // namespace

Writer::Writer(int fd, WriteProc write) : shared_(std::make_shared<Shared>(fd, write)) {
  thread_ = std::thread([shared = shared_] {
    std::unique_lock<std::mutex> lock(shared->mutex);
    for (;;) {
      shared->changed.wait(lock, [&] { return shared->handed || shared->stop; });
      if (!shared->handed) break;
      shared->handed = false;
      const std::vector<std::uint8_t> bytes = std::move(shared->bytes);
      lock.unlock();
      ssize_t written = 0;
      do {
        written = shared->write(shared->fd, bytes.data(), bytes.size());
      } while (written < 0 && errno == EINTR);
      const int error = written < 0 ? errno : 0;
      lock.lock();
      shared->written = written;
      shared->error = error;
      shared->busy = false;
      shared->changed.notify_all();
    }
    lock.unlock();
    ::close(shared->fd);
  });
}

Writer::~Writer() {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  shared_->stop = true;
  const bool abandoned = shared_->busy;
  shared_->changed.notify_all();
  lock.unlock();
  // A write that the device holds ends by itself; the thread then stops.
  if (abandoned) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

Outcome Writer::Write(std::span<const std::uint8_t> bytes, double timeoutSeconds) {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  if (shared_->busy) return Outcome::kBusy;
  shared_->bytes.assign(bytes.begin(), bytes.end());
  shared_->handed = true;
  shared_->busy = true;
  shared_->changed.notify_all();
  if (!shared_->changed.wait_until(lock, Deadline(timeoutSeconds), [&] { return !shared_->busy; })) {
    return Outcome::kTimedOut;
  }
  if (shared_->written < 0) {
    error_ = shared_->error;
    return Outcome::kFailed;
  }
  if (static_cast<std::size_t>(shared_->written) != bytes.size()) {
    error_ = EIO;
    return Outcome::kFailed;
  }
  return Outcome::kWritten;
}

int Writer::Error() const { return error_; }

}  // namespace BoundedWrite
