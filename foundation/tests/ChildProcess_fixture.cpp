/*
 * Runs a function in a forked child and bounds the time a test waits for it. Within lets a second
 * thread kill the child when the bound passes, which ends the blocked wait; Ends uses it to
 * collect the exit status, and the destructor cleans up a child not yet collected.
 */
#include "ChildProcess_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

ChildProcess::ChildProcess(const std::function<int()>& work) {
  pid_ = fork();
  // The child leaves here through _exit, so it never returns into the test program's code.
  if (pid_ == 0) _exit(work());
}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0 || reaped_) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

::testing::AssertionResult ChildProcess::Within(const char* what, const std::function<void()>& wait) {
  std::mutex mutex;
  std::condition_variable returned;
  bool done = false;
  bool killed = false;
  std::thread watch([&] {
    std::unique_lock lock(mutex);
    const auto bound = std::chrono::duration<double>(kBoundSeconds);
    // The predicate also covers a wait that finished before this thread began waiting.
    if (!returned.wait_for(lock, bound, [&] { return done; })) {
      killed = true;
      kill(pid_, SIGKILL);
    }
  });
  wait();
  {
    const std::lock_guard lock(mutex);
    done = true;
  }
  returned.notify_one();
  // Joined before killed is read, so its value is final.
  watch.join();
  if (!killed) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "waited " << kBoundSeconds << " s for " << what
                                       << "; the child (process " << pid_ << ") was killed to end the wait";
}

::testing::AssertionResult ChildProcess::Ends(const char* what, int& status) {
  pid_t ended = -1;
  ::testing::AssertionResult result = Within(what, [&] { ended = waitpid(pid_, &status, 0); });
  reaped_ = ended == pid_;
  if (!result) return result;
  if (!reaped_) return ::testing::AssertionFailure() << "process " << pid_ << " could not be waited for: " << what;
  return result;
}
