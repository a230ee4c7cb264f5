// The bounded writer on a pipe whose write a stand-in holds until the test
// lets it go, whatever the descriptor's flags, as hidraw holds a report the
// device does not take: the caller goes on at its time-out, the held write
// ends by itself, and the descriptor is closed only after it.
#include "platform/BoundedWrite.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using BoundedWrite::Outcome;

// The device's side of the stand-in: each write waits until released.
struct Hold {
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  int writes = 0;
};
Hold hold;

ssize_t HeldWrite(int fd, const void* bytes, std::size_t count) {
  {
    std::unique_lock<std::mutex> lock(hold.mutex);
    ++hold.writes;
    hold.changed.wait(lock, [] { return hold.released; });
  }
  return ::write(fd, bytes, count);
}

void Release() {
  const std::lock_guard<std::mutex> lock(hold.mutex);
  hold.released = true;
  hold.changed.notify_all();
}

int HeldWrites() {
  const std::lock_guard<std::mutex> lock(hold.mutex);
  return hold.writes;
}

// What a caller is given to end while a write is held: far beyond the
// time-outs the tests give, short enough that a caller held by the write
// fails the test instead of hanging it.
constexpr auto kCallerBound = std::chrono::seconds(5);

// Runs what on a thread of its own: FALSE when it has not ended within
// kCallerBound. The held write is then let go, so that what hung ends and
// the test can say so.
bool EndsInTime(std::function<void()> what) {
  std::packaged_task<void()> task(std::move(what));
  std::future<void> done = task.get_future();
  std::thread caller(std::move(task));
  const bool ended = done.wait_for(kCallerBound) == std::future_status::ready;
  if (!ended) Release();
  caller.join();
  return ended;
}

class BoundedWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe2(ends_.data(), O_CLOEXEC), 0);
    const std::lock_guard<std::mutex> lock(hold.mutex);
    hold.released = false;
    hold.writes = 0;
  }
  void TearDown() override {
    Release();
    writer_.reset();
    ::close(ends_[0]);
  }
  // The writer takes the pipe's write end.
  BoundedWrite::Writer& Writer(BoundedWrite::WriteProc write = ::write) {
    writer_ = std::make_unique<BoundedWrite::Writer>(ends_[1], write);
    return *writer_;
  }
  // What the pipe's read end gives within a few seconds: the bytes read, 0
  // at its end, -1 when nothing came.
  ssize_t Read(std::array<std::uint8_t, 65>& into) {
    pollfd readable{ends_[0], POLLIN, 0};
    if (::poll(&readable, 1, 5000) != 1) return -1;
    return ::read(ends_[0], into.data(), into.size());
  }
  // Whether the read end has something or its end to give now.
  bool ReadEndReady() {
    pollfd readable{ends_[0], POLLIN, 0};
    return ::poll(&readable, 1, 0) == 1;
  }

  std::array<int, 2> ends_{-1, -1};
  std::unique_ptr<BoundedWrite::Writer> writer_;
  const std::array<std::uint8_t, 65> report_{0, 1, 2, 3};
};

TEST_F(BoundedWriteTest, AReportGoesOutWhole) {
  EXPECT_EQ(Writer().Write(report_, 1.0), Outcome::kWritten);
  std::array<std::uint8_t, 65> read{};
  ASSERT_EQ(Read(read), 65);
  EXPECT_EQ(read, report_);
}

// The caller goes on at the time-out although the write is still held; the
// next write finds the writer busy and writes nothing; once the held write
// has ended the writer takes reports again.
TEST_F(BoundedWriteTest, AHeldWriteIsAbandonedAtItsTimeOut) {
  BoundedWrite::Writer& writer = Writer(HeldWrite);
  Outcome first{}, second{};
  ASSERT_TRUE(EndsInTime([&] {
    first = writer.Write(report_, 0.05);
    second = writer.Write(report_, 0.05);
  })) << "Write held its caller until the device took the report";
  EXPECT_EQ(first, Outcome::kTimedOut);
  EXPECT_EQ(second, Outcome::kBusy);
  EXPECT_EQ(HeldWrites(), 1);
  EXPECT_FALSE(ReadEndReady());
  Release();
  std::array<std::uint8_t, 65> read{};
  ASSERT_EQ(Read(read), 65);
  EXPECT_EQ(read, report_);
  Outcome next = writer.Write(report_, 1.0);
  for (int tries = 0; tries < 5000 && next == Outcome::kBusy; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    next = writer.Write(report_, 1.0);
  }
  EXPECT_EQ(next, Outcome::kWritten);
  EXPECT_EQ(HeldWrites(), 2);
}

// The writer's owner goes while a write is held (the link closed): it does
// not wait; the descriptor stays open under the write and is closed after
// it.
TEST_F(BoundedWriteTest, TheOwnerGoesAtOnceAndTheDescriptorClosesAfterTheHeldWrite) {
  BoundedWrite::Writer& writer = Writer(HeldWrite);
  Outcome outcome{};
  ASSERT_TRUE(EndsInTime([&] { outcome = writer.Write(report_, 0.01); }))
      << "Write held its caller until the device took the report";
  EXPECT_EQ(outcome, Outcome::kTimedOut);
  ASSERT_TRUE(EndsInTime([&] { writer_.reset(); })) << "the Writer's owner waited for the held write to end";
  EXPECT_FALSE(ReadEndReady()) << "the write end is still open and nothing written";
  Release();
  std::array<std::uint8_t, 65> read{};
  EXPECT_EQ(Read(read), 65);
  EXPECT_EQ(Read(read), 0) << "closed after the write";
}

ssize_t NoDevice(int, const void*, std::size_t) {
  errno = ENODEV;
  return -1;
}
ssize_t Interrupted(int fd, const void* bytes, std::size_t count) {
  static bool once = false;
  if (!once) {
    once = true;
    errno = EINTR;
    return -1;
  }
  return ::write(fd, bytes, count);
}
ssize_t Part(int fd, const void* bytes, std::size_t count) { return ::write(fd, bytes, count / 2); }

TEST_F(BoundedWriteTest, FailuresSayWhy) {
  const struct {
    const char* what;
    BoundedWrite::WriteProc write;
    Outcome outcome;
    int error;
  } cases[] = {
      {"the device has gone", NoDevice, Outcome::kFailed, ENODEV},
      {"a signal is no failure", Interrupted, Outcome::kWritten, 0},
      {"a part of the report", Part, Outcome::kFailed, EIO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BoundedWrite::Writer& writer = Writer(c.write);
    EXPECT_EQ(writer.Write(report_, 1.0), c.outcome);
    if (c.outcome == Outcome::kFailed) {
      EXPECT_EQ(writer.Error(), c.error);
    }
    writer_.reset();
    ::close(ends_[0]);
    ASSERT_EQ(::pipe2(ends_.data(), O_CLOEXEC), 0);
  }
}

}  // namespace
