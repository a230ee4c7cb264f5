#include "calibration/tests/ForkedRun_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A bound no child's way to its run's end comes near on a loaded machine:
// one that waits longer waits for something that never comes (a lock its
// run's thread took, which a child's thread does not own), and is ended
// well before the test run's time-out.
constexpr std::chrono::seconds kChildBound{120};

// The file the run's stderr is captured into, kept under a second name
// while the child runs, and how much the parent had written to it.
struct Capture {
  std::string name;  // empty where stderr is no file
  std::string kept;
  off_t at = 0;
};

Capture KeepCapture() {
  Capture capture;
  char link[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/fd/2", link, sizeof link - 1);
  if (length <= 0) return capture;
  // Once an earlier fork's child removed the name that the file was opened
  // under, the link says so, although the file has its name again.
  std::string name(link, static_cast<std::size_t>(length));
  constexpr std::string_view kRemoved = " (deleted)";
  if (name.ends_with(kRemoved)) name.resize(name.size() - kRemoved.size());
  struct stat open;
  struct stat named;
  if (fstat(STDERR_FILENO, &open) != 0 || !S_ISREG(open.st_mode) || stat(name.c_str(), &named) != 0 ||
      named.st_dev != open.st_dev || named.st_ino != open.st_ino) {
    return capture;
  }
  capture.kept = name + ".forked";
  capture.at = lseek(STDERR_FILENO, 0, SEEK_CUR);
  unlink(capture.kept.c_str());
  if (::link(name.c_str(), capture.kept.c_str()) == 0) capture.name = name;
  return capture;
}

// The capture under its name again, as the parent left it; what the child
// wrote to it.
std::string TakeBack(const Capture& capture) {
  if (capture.name.empty()) return {};
  std::string written;
  char block[4096];
  for (ssize_t n; (n = pread(STDERR_FILENO, block, sizeof block, capture.at + std::ssize(written))) > 0;) {
    written.append(block, static_cast<std::size_t>(n));
  }
  // A child that never ended its run left the name: the rename does
  // nothing then.
  rename(capture.kept.c_str(), capture.name.c_str());
  unlink(capture.kept.c_str());
  if (ftruncate(STDERR_FILENO, capture.at) != 0 || lseek(STDERR_FILENO, capture.at, SEEK_SET) != capture.at) {
    ADD_FAILURE() << "the captured stderr could not be taken back: " << std::strerror(errno);
  }
  return written;
}

// A lock the run holds: the descriptors of its open file, and how it is
// held. Two open files of one file never both hold an exclusive lock, and
// shared ones hold alike: they count as one.
struct HeldLock {
  std::vector<int> fds;
  int operation = 0;  // LOCK_SH or LOCK_EX
};

std::vector<HeldLock> HeldLocks() {
  std::vector<int> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    fds.push_back(std::stoi(entry.path().filename().string()));
  }
  std::map<std::pair<dev_t, ino_t>, HeldLock> held;
  for (const int fd : fds) {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    int operation = 0;
    for (std::string line; std::getline(info, line);) {
      if (line.starts_with("lock:") && line.find(" FLOCK ") != std::string::npos) {
        operation = line.find(" WRITE ") != std::string::npos ? LOCK_EX : LOCK_SH;
      }
    }
    struct stat file;
    if (operation == 0 || fstat(fd, &file) != 0) continue;
    HeldLock& lock = held[{file.st_dev, file.st_ino}];
    lock.fds.push_back(fd);
    lock.operation = operation;
  }
  std::vector<HeldLock> locks;
  for (auto& [file, lock] : held) locks.push_back(std::move(lock));
  return locks;
}

// Each lock's descriptors given another open of the same file (through
// /proc, which opens one removed or never named as well), where the offset
// stood: the parent's share of the open file that holds the lock goes.
bool LetGo(const std::vector<HeldLock>& locks) {
  for (const HeldLock& lock : locks) {
    const int first = lock.fds.front();
    const int flags = fcntl(first, F_GETFL);
    const off_t at = lseek(first, 0, SEEK_CUR);
    const int other = open(("/proc/self/fd/" + std::to_string(first)).c_str(), flags & (O_ACCMODE | O_APPEND));
    if (flags < 0 || other < 0) return false;
    for (const int fd : lock.fds) {
      const bool closeOnExec = (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
      if (dup3(other, fd, closeOnExec ? O_CLOEXEC : 0) != fd) return false;
    }
    close(other);
    if (at >= 0) lseek(first, at, SEEK_SET);
  }
  return true;
}

bool TakeAgain(const std::vector<HeldLock>& locks) {
  bool taken = true;
  for (const HeldLock& lock : locks) taken = flock(lock.fds.front(), lock.operation | LOCK_NB) == 0 && taken;
  return taken;
}

// What the child tells through the pipe until it closes it; FALSE where it
// has not within the bound.
bool ReadAll(int fd, std::string& text) {
  const auto bound = std::chrono::steady_clock::now() + kChildBound;
  char block[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(bound - std::chrono::steady_clock::now());
    pollfd told{fd, POLLIN, 0};
    const int ready = left.count() > 0 ? poll(&told, 1, static_cast<int>(left.count())) : 0;
    if (ready == 0) return false;
    const ssize_t n = ready > 0 ? read(fd, block, sizeof block) : -1;
    if (n == 0) return true;
    if (n > 0) {
      text.append(block, static_cast<std::size_t>(n));
    } else if (errno != EINTR) {
      return false;
    }
  }
}

const testing::TestResult& Result() { return *testing::UnitTest::GetInstance()->current_test_info()->result(); }

}  // namespace

bool ForkedRun::Fork(const std::string& what) {
  // Nothing written before the fork may be written by both.
  std::fflush(nullptr);
  const Capture capture = KeepCapture();
  const std::vector<HeldLock> locks = HeldLocks();
  int ends[2];
  if (pipe(ends) != 0) {
    ADD_FAILURE() << what << ": no pipe to a child: " << std::strerror(errno);
    return false;
  }
  const int parts = Result().total_part_count();
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    // None outlives a test that is killed, holding its output open.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(1);
    close(ends[0]);
    tell_ = ends[1];
    partsAtFork_ = parts;
    return true;
  }
  const int forkError = errno;
  close(ends[1]);
  const bool letGo = child > 0 && LetGo(locks);
  std::string told;
  const bool inTime = child < 0 || ReadAll(ends[0], told);
  close(ends[0]);
  if (!inTime) kill(child, SIGKILL);
  int status = 0;
  const bool ended = child > 0 && waitpid(child, &status, 0) == child;
  const std::string written = TakeBack(capture);
  const bool takenAgain = TakeAgain(locks);
  const std::size_t end = told.find('\0');
  said_ = end == std::string::npos ? std::string() : told.substr(end + 1);
  if (child < 0) {
    ADD_FAILURE() << what << ": the run could not fork: " << std::strerror(forkError);
    return false;
  }
  EXPECT_TRUE(inTime) << what << ": the child did not end within " << kChildBound.count() << " s, and was killed";
  EXPECT_TRUE(letGo) << what << ": the run's locks could not be left to the child";
  EXPECT_TRUE(takenAgain) << what << ": the run's locks could not be taken again";
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || end == std::string::npos) {
    constexpr std::size_t kLast = 8000;
    ADD_FAILURE() << what << ": the child ended without telling (wait status " << status
                  << "); the last of its stderr:\n"
                  << written.substr(written.size() > kLast ? written.size() - kLast : 0);
  } else if (end > 0) {
    ADD_FAILURE() << what << ":\n" << told.substr(0, end);
  }
  return false;
}

void ForkedRun::EndChild(const std::string& said) {
  const testing::TestResult& result = Result();
  std::string told;
  for (int n = partsAtFork_; n < result.total_part_count(); ++n) {
    const testing::TestPartResult& part = result.GetTestPartResult(n);
    if (!part.failed()) continue;
    told += std::string(part.file_name() != nullptr ? part.file_name() : "?") + ":" +
            std::to_string(part.line_number()) + ": " + part.message() + "\n";
  }
  told += '\0';
  told += said;
  for (std::size_t at = 0; at < told.size();) {
    const ssize_t n = write(tell_, told.data() + at, told.size() - at);
    if (n < 0 && errno != EINTR) break;
    if (n > 0) at += static_cast<std::size_t>(n);
  }
  // No destructor and no exit procedure: what is left of the test is the
  // parent's.
  _exit(0);
}
