#pragma once

// A child process a test forks to play another program (a writer held
// midway, a process that is killed), whose waits on it are bounded: a
// test that waits on a child (a byte through a pipe, a lock it holds, its
// end) fails within the bound saying what it waited for, rather than
// hanging until the test run's time-out. Past the bound the child is
// killed, which ends every such wait: its pipe's end closes (where the
// test keeps no copy of it), its locks go, its end comes. The child is
// killed and reaped however the test ends, so that none outlives it
// holding the test's output open.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>

class ChildProcess {
 public:
  // A bound no wait on a child comes near on a loaded machine: each is
  // of a few file operations.
  static constexpr double kBoundSeconds = 30.0;

  // Forks; the child runs work and ends with its status, through _exit.
  explicit ChildProcess(const std::function<int()>& work);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // Runs wait, which waits on the child; where it has not returned within
  // the bound, the child is killed to end it and the result fails, naming
  // what (in the words "waited ... for <what>").
  ::testing::AssertionResult Within(const char* what, const std::function<void()>& wait);
  // The child's end within the bound; status := its wait status.
  ::testing::AssertionResult Ends(const char* what, int& status);

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};
