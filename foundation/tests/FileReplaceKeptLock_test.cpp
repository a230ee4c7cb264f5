// A file put in place keeping its maker's lock (FileReplace::
// CommitKeepingLock), as a store's journal is while its store runs: its
// maker's, as HolderOf tells another who asks, from its first version to
// the lock's end, through each rewrite and each that fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "TempDirectory_fixture.h"
#include "foundation/FileReplace.h"
#include "foundation/FileReplaceJournal.h"
#include "foundation/IOBytes.h"

namespace {

using FileReplaceJournal::Maker;
using KeptLockTest = TempDirectoryTest;

FileReplace::DiskStep failing = FileReplace::DiskStep::kBegin;
int FailTheStep(const char*, FileReplace::DiskStep step) { return step == failing ? ENOSPC : 0; }

bool Save(const std::string& path, const std::string& content, FileReplace::KeptLock& lock) {
  return IOBytes::SaveFileKeepingLock(Text(path), static_cast<std::int32_t>(content.size()), content.data(), lock);
}

TEST_F(KeptLockTest, AFileCommittedKeepingItsLockIsItsMakersUntilTheLockGoes) {
  struct Case {
    const char* name;
    FileReplace::DiskProc disk;
    FileReplace::DiskStep fails;
    bool committed;
    const char* content;  // what the file holds after the rewrite
  };
  const Case cases[] = {
      {"ARewrite", nullptr, FileReplace::DiskStep::kBegin, true, "later"},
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
    FileReplace::SetDiskProc(nullptr);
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

}  // namespace
