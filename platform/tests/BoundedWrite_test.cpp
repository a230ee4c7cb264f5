// The bounded write on a pipe: a reader that takes nothing stands for a
// device that takes no reports.
#include "platform/BoundedWrite.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace {

class BoundedWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe2(ends_.data(), O_NONBLOCK | O_CLOEXEC), 0);
  }
  void TearDown() override {
    for (const int end : ends_) {
      if (end >= 0) ::close(end);
    }
  }
  // Writes until the pipe takes no more.
  void Fill() {
    const std::array<std::uint8_t, 4096> block{};
    while (::write(ends_[1], block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, EAGAIN);
  }
  std::array<int, 2> ends_{-1, -1};
  std::array<std::uint8_t, 65> report_{1, 2, 3};
};

TEST_F(BoundedWriteTest, AReportGoesOutWhole) {
  EXPECT_EQ(BoundedWrite::Write(ends_[1], report_, 1.0), BoundedWrite::Outcome::kWritten);
  std::array<std::uint8_t, 65> read{};
  ASSERT_EQ(::read(ends_[0], read.data(), read.size()), 65);
  EXPECT_EQ(read, report_);
}

// A full pipe stalls like a device that takes nothing: the write returns
// with the time-out instead of waiting for room.
TEST_F(BoundedWriteTest, ADescriptorThatTakesNothingTimesOut) {
  ASSERT_NO_FATAL_FAILURE(Fill());
  EXPECT_EQ(BoundedWrite::Write(ends_[1], report_, 0.01), BoundedWrite::Outcome::kTimedOut);
  EXPECT_EQ(BoundedWrite::Write(ends_[1], report_, 0.0), BoundedWrite::Outcome::kTimedOut);
}

}  // namespace
