// The test's process forked inside a run of the program (MerethTest::Run)
// at a moment of the run's own, such as a write of the disk: the child
// goes on from there another way to the run's end, while the parent
// waits, and then goes on as if it had not forked. So each way on from a
// moment costs what is left of the run, not the run up to it.
//
// The child takes over the run as the run stands at the fork:
//   - its open files, and with them the locks it holds (flock(2): a lock
//     is the open file's, which both processes share). The parent lets go
//     of its share of each meanwhile, so that the child alone holds them
//     and what it lets go of is let go of, as in the run; once the child
//     has ended, the parent takes them again.
//   - the run's stderr, which the fixture captures into a file that the
//     run's end reads and removes by its name: the child's end reads all
//     the run said, the parent's part and its own. Once the child has
//     ended, the file is the parent's as it was at the fork again.
// The files the child leaves in the run's folders are the caller's to
// deal with. The failures the child met in the test become the parent's,
// each after a line saying which fork they come from. A lock that belongs
// to the thread that took it (a recursive mutex) is not the child's, whose
// thread is another: a run forked while it holds one waits in the child
// for ever once it takes it again, and the child is killed after a bound.
// A child ends with the parent.
#pragma once

#include <string>

class ForkedRun {
 public:
  // Forks. TRUE in the child, which goes on. In the parent, FALSE once the
  // child has ended: its failures are added to the test's after `what`,
  // and a child that ended without EndChild fails the test, saying what it
  // wrote to stderr.
  bool Fork(const std::string& what);
  bool InChild() const { return tell_ >= 0; }
  // In the child: tells the parent the failures it met since the fork and
  // `said`, and ends it.
  [[noreturn]] void EndChild(const std::string& said);
  // In the parent: what the last child said at its end.
  const std::string& Said() const { return said_; }

 private:
  int tell_ = -1;  // the child's end of the pipe to the parent
  int partsAtFork_ = 0;
  std::string said_;
};
