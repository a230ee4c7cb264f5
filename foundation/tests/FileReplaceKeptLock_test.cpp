// A file put in place keeping its maker's lock (FileReplace::
// CommitKeepingLock), as a store's journal is while its store runs: its
// maker's, as HolderOf tells another who asks, from its first version to
// the lock's end, through each rewrite and each that fails.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "ChildProcess_fixture.h"
#include "SetVolume_fixture.h"
#include "TempDirectory_fixture.h"
#include "foundation/FileReplace.h"
#include "foundation/FileReplaceJournal.h"
#include "foundation/IOBase.h"
#include "foundation/IOBytes.h"

namespace {

using FileReplaceJournal::Maker;
using KeptLockTest = TempDirectoryTest;

// The folder on the volume, where a rename keeps the file's node and its
// lock, and on a FUSE volume a link is a node of its own.
using VolumeKeptLockTest = OnEachSetVolume<TempDirectoryTest>;

FileReplace::DiskStep failing = FileReplace::DiskStep::kBegin;
int FailTheStep(const char* path, FileReplace::DiskStep step) {
  return step == failing ? ENOSPC : AsTheSetVolume(path, step);
}

bool Save(const std::string& path, const std::string& content, FileReplace::KeptLock& lock) {
  return IOBytes::SaveFileKeepingLock(Text(path), static_cast<std::int32_t>(content.size()), content.data(), lock);
}

TEST_P(VolumeKeptLockTest, AFileCommittedKeepingItsLockIsItsMakersUntilTheLockGoes) {
  struct Case {
    const char* name;
    FileReplace::DiskProc disk;
    FileReplace::DiskStep fails;
    bool committed;
    const char* content;  // what the file holds after the rewrite
  };
  const Case cases[] = {
      {"ARewrite", AsTheSetVolume, FileReplace::DiskStep::kBegin, true, "later"},
      {"ARewriteWhoseRenameFails", FailTheStep, FileReplace::DiskStep::kPlace, false, "first"},
      // The new file stands at the name, unconfirmed.
      {"ARewriteWhoseFolderCannotBeForcedToDisk", FailTheStep, FileReplace::DiskStep::kFlushFolder, false, "later"},
  };
  const std::string file = Path("journal.txt");
  std::string why;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileReplace::KeptLock lock;
    ASSERT_TRUE(Save(file, "first", lock));
    EXPECT_EQ(FileReplace::HolderOf(file, why), Maker::kRuns);
    failing = c.fails;
    FileReplace::SetDiskProc(c.disk);
    EXPECT_EQ(Save(file, "later", lock), c.committed);
    FileReplace::SetDiskProc(AsTheSetVolume);
    EXPECT_EQ(FileContent("journal.txt"), c.content);
    EXPECT_EQ(FileReplace::HolderOf(file, why), Maker::kRuns);
    lock.Reset();
    EXPECT_EQ(FileReplace::HolderOf(file, why), Maker::kGone);
    EXPECT_EQ(Listing(), "journal.txt");
  }
  EXPECT_TRUE(IOBytes::SaveFile(Text(file), nullptr, 5, "plain"));
  EXPECT_EQ(FileReplace::HolderOf(file, why), Maker::kGone);
  EXPECT_EQ(FileReplace::HolderOf(Path("none"), why), Maker::kGone);
  EXPECT_EQ(FileReplace::HolderOf(Path("none/journal.txt"), why), Maker::kGone);
}

// A store's journal written anew by its store (a rename over it) just as
// another asks whose it is, between the other's open of it and its ask for
// the lock, which the old version lets go of once the new one stands at
// the name: the asker asks again of that one, and never takes the file
// for one whose maker has ended while a file stands there, held.
struct WrittenAnew {
  std::string file;
  FileReplace::KeptLock* lock = nullptr;
  int rewrites = 0;  // at how many asks, at most
  bool letGo = false;  // the lock let go after the last rewrite
};
WrittenAnew anew;

int WriteAnewAtTheAsk(const char* path, FileReplace::DiskStep step) {
  if (step != FileReplace::DiskStep::kLock || path != anew.file || anew.rewrites == 0) {
    return AsTheSetVolume(path, step);
  }
  --anew.rewrites;
  EXPECT_TRUE(Save(anew.file, "later " + std::to_string(anew.rewrites), *anew.lock));
  if (anew.rewrites == 0 && anew.letGo) anew.lock->Reset();
  return 0;
}

TEST_P(VolumeKeptLockTest, AFileWrittenAnewWhileAskedOfIsAskedOfAgain) {
  struct Case {
    const char* name;
    int rewrites;
    bool letGo;
    Maker maker;
    const char* why;
  };
  const Case cases[] = {
      {"OnceAndStillHeld", 1, false, Maker::kRuns, ""},
      {"OnceAndThenLetGo", 1, true, Maker::kGone, ""},
      {"AtEveryAsk", 1000, false, Maker::kUnknown, "it was written anew at each of 100 asks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileReplace::KeptLock lock;
    anew = {Path("journal.txt"), &lock, c.rewrites, c.letGo};
    ASSERT_TRUE(Save(anew.file, "first", lock));
    FileReplace::SetDiskProc(WriteAnewAtTheAsk);
    std::string why;
    EXPECT_EQ(FileReplace::HolderOf(anew.file, why), c.maker);
    FileReplace::SetDiskProc(AsTheSetVolume);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(Listing(), "journal.txt");
  }
}

// The same race at its own pace: another process writes a kept file anew
// a thousand times while this one asks whose it is, as a start beside a
// store asks of the store's journal (300 times on a FUSE volume, where
// each step goes through the volume's own process), well within a wait
// on a child on a busy machine. No ask finds it gone until the writer has
// said it is done.
TEST_P(VolumeKeptLockTest, AFileWrittenAnewByAnotherProcessIsNeverTakenForGoneWhileItRuns) {
  const int kRewrites = GetParam().fuse ? 300 : 1000;
  const std::string file = Path("journal.txt");
  int done[2] = {-1, -1};
  ASSERT_EQ(pipe(done), 0);
  int first[2] = {-1, -1};
  ASSERT_EQ(pipe(first), 0);
  ChildProcess writer([&] {
    close(done[0]);
    close(first[0]);
    FileReplace::KeptLock lock;
    for (int n = 0; n < kRewrites; ++n) {
      if (!Save(file, "version " + std::to_string(n), lock)) return 1;
      if (n == 0 && write(first[1], "f", 1) != 1) return 1;
    }
    // Said while the lock is still held, which the end lets go of.
    return write(done[1], "d", 1) == 1 ? 0 : 1;
  });
  ASSERT_TRUE(writer.Started());
  close(std::exchange(done[1], -1));
  close(std::exchange(first[1], -1));
  int asks = 0;
  int gone = 0;
  int held = 0;
  EXPECT_TRUE(writer.Within("the writer's rewrites", [&] {
    char byte = 0;
    if (read(first[0], &byte, 1) != 1) return;
    for (pollfd ended{done[0], POLLIN, 0}; poll(&ended, 1, 0) == 0; ended.revents = 0) {
      std::string why;
      const Maker maker = FileReplace::HolderOf(file, why);
      ++asks;
      if (maker == Maker::kRuns) ++held;
      // Gone, where the writer had not yet said it is done.
      if (maker == Maker::kGone && poll(&ended, 1, 0) == 0) ++gone;
    }
  }));
  int status = 0;
  ASSERT_TRUE(writer.Ends("the writer's end", status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(gone, 0) << "of " << asks << " asks";
  EXPECT_GT(held, 0);
  close(done[0]);
  close(first[0]);
}

int LockNothing(const char*, FileReplace::DiskStep step) {
  return step == FileReplace::DiskStep::kLock ? ENOLCK : 0;
}

// As a set's journal: a file younger than any set runs cannot be told,
// and says why; an older one is taken for one whose maker has ended.
TEST_F(KeptLockTest, OnAVolumeThatLocksNothingAFileIsTakenForItsMakersUntilOlderThanAnySetRuns) {
  const std::string file = Path("journal.txt");
  FileReplace::SetDiskProc(LockNothing);
  FileReplace::KeptLock lock;
  ASSERT_TRUE(Save(file, "first", lock));
  std::string why;
  EXPECT_EQ(FileReplace::HolderOf(file, why), Maker::kUnknown);
  EXPECT_EQ(why, "No locks available");
  EXPECT_EQ(FileReplace::HolderOf(Path("none"), why), Maker::kGone);
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) - std::chrono::minutes(11));
  EXPECT_EQ(FileReplace::HolderOf(file, why), Maker::kGone);
  FileReplace::SetDiskProc(nullptr);
}

int RefuseTheRemoval(const char* path, FileReplace::DiskStep step) {
  return step == FileReplace::DiskStep::kRemove ? EPERM : AsTheSetVolume(path, step);
}
int FailTheFlush(const char* path, FileReplace::DiskStep step) {
  return step == FileReplace::DiskStep::kFlushFolder ? EIO : AsTheSetVolume(path, step);
}

// A kept file removed once the work it tells of has ended: gone, or,
// where the folder does not let it go, there still and its maker's until
// that ends, though its lock was let go; where the flush after its
// removal fails, gone unconfirmed, as is every later removal in that
// folder. Each but the first with the code.
TEST_P(VolumeKeptLockTest, AKeptFileIsRemovedOrStaysItsMakersUntilItEnds) {
  const struct {
    const char* name;
    FileReplace::DiskProc disk;
    FileReplace::Ended ended;
    int error;
  } cases[] = {
      {"Removed", AsTheSetVolume, FileReplace::Ended::kGone, 0},
      {"NotLetGo", RefuseTheRemoval, FileReplace::Ended::kKept, EPERM},
      {"RemovedUnconfirmed", FailTheFlush, FileReplace::Ended::kUnconfirmed, EIO},
  };
  const std::string file = Path("journal.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChildProcess maker([&] {
      FileReplace::KeptLock lock;
      if (!Save(file, "journal", lock)) return 1;
      FileReplace::SetDiskProc(c.disk);
      const FileReplace::Ended ended = FileReplace::RemoveKept(file, lock);
      FileReplace::SetDiskProc(AsTheSetVolume);
      if (ended != c.ended || (c.error != 0 && IOBase::Result != IOBase::HostErrorCode(c.error))) return 2;
      const bool stays = c.ended == FileReplace::Ended::kKept;
      std::string why;
      if (std::filesystem::exists(file) != stays) return 3;
      if (stays && FileReplace::HolderOf(file, why) != Maker::kRuns) return 4;
      if (c.ended != FileReplace::Ended::kUnconfirmed) return 0;
      FileReplace::KeptLock later;
      if (!Save(Path("later.txt"), "journal", later)) return 5;
      return FileReplace::RemoveKept(Path("later.txt"), later) == FileReplace::Ended::kUnconfirmed &&
                     IOBase::Result == IOBase::HostErrorCode(EIO) && !std::filesystem::exists(Path("later.txt"))
                 ? 0
                 : 6;
    });
    ASSERT_TRUE(maker.Started());
    int status = 0;
    ASSERT_TRUE(maker.Ends("the kept file's maker", status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string why;
    EXPECT_EQ(FileReplace::HolderOf(file, why), Maker::kGone);
    std::filesystem::remove(file);
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeKeptLockTest, SetVolumes(), SetVolumeName);

}  // namespace
