#include "foundation/FileReplace.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FileSizeLimit_fixture.h"
#include "TempDirectory_fixture.h"
#include "foundation/Buffer.h"
#include "foundation/IOBase.h"
#include "foundation/IOBlowFish.h"
#include "foundation/IOBytes.h"

namespace {

using FileReplaceTest = TempDirectoryTest;

bool Save(const std::string& name, const std::string& content) {
  return IOBytes::SaveFile(Text(name), nullptr, static_cast<std::int32_t>(content.size()),
                           content.data());
}

mode_t Permissions(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(FileReplaceTest, SaveFileWritesANewFile) {
  EXPECT_TRUE(Save("new.bin", "fresh"));
  EXPECT_EQ(IOBase::Result, 0);
  EXPECT_EQ(FileContent("new.bin"), "fresh");
  EXPECT_EQ(Listing(), "new.bin");
  EXPECT_TRUE(Save("empty.bin", ""));
  EXPECT_TRUE(FileExists("empty.bin"));
  EXPECT_EQ(FileContent("empty.bin"), "");
}

TEST_F(FileReplaceTest, SaveFileReplacesKeepingPermissionBits) {
  PutFile("data.bin", "a much longer old content");
  ASSERT_EQ(chmod(Path("data.bin").c_str(), 0640), 0);
  EXPECT_TRUE(Save("data.bin", "new"));
  EXPECT_EQ(FileContent("data.bin"), "new");
  EXPECT_EQ(Permissions(Path("data.bin")), 0640u);
  EXPECT_EQ(Listing(), "data.bin");
}

TEST_F(FileReplaceTest, SaveFileThroughASymbolicLinkReplacesTheFileItNames) {
  PutFile("real.bin", "old");
  ASSERT_EQ(symlink("real.bin", Path("link.bin").c_str()), 0);
  EXPECT_TRUE(Save("link.bin", "new"));
  EXPECT_EQ(FileContent("real.bin"), "new");
  struct stat info;
  ASSERT_EQ(lstat(Path("link.bin").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(Listing(), "link.bin real.bin");
}

TEST_F(FileReplaceTest, AFailedWriteLeavesTheOldFileIntact) {
  const std::string old = "the old content that must survive";
  PutFile("keep.bin", old);
  const std::string big(64 * 1024, 'x');
  bool saved = true;
  {
    FileSizeLimit limit(4096);
    saved = Save("keep.bin", big);
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(IOBase::Result, -34);
  EXPECT_EQ(FileContent("keep.bin"), old);
  EXPECT_EQ(Listing(), "keep.bin");
  EXPECT_TRUE(Save("keep.bin", big));
  EXPECT_EQ(FileContent("keep.bin"), big);
}

TEST_F(FileReplaceTest, AFileThatMayNotBeWrittenIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write every file";
  PutFile("locked.bin", "old");
  ASSERT_EQ(chmod(Path("locked.bin").c_str(), 0444), 0);
  EXPECT_FALSE(Save("locked.bin", "new"));
  EXPECT_EQ(IOBase::Result, -54);
  EXPECT_EQ(FileContent("locked.bin"), "old");
  EXPECT_EQ(Listing(), "locked.bin");
}

TEST_F(FileReplaceTest, AKeyedSaveReadsBackThroughItsKey) {
  Buffer::InitModule();
  const std::uint8_t secret[] = {'s', 'e', 'c', 'r', 'e', 't'};
  BlowFish::KeyRecord* key = nullptr;
  ASSERT_TRUE(IOBlowFish::CreateKey(secret, 1, key));
  PutFile("keyed.bin", "old");
  const std::string plain = "twenty bytes of text";
  EXPECT_TRUE(IOBytes::SaveFile("keyed.bin", key, 20, plain.data()));
  const std::string stored = FileContent("keyed.bin");
  ASSERT_EQ(stored.size(), 20u);
  EXPECT_NE(stored.substr(0, 16), plain.substr(0, 16));
  EXPECT_EQ(stored.substr(16), plain.substr(16));  // the partial block stays plain
  char back[32] = {};
  std::int32_t count = sizeof back;
  EXPECT_TRUE(IOBytes::LoadFile("keyed.bin", key, count, back));
  EXPECT_EQ(std::string(back, count), plain);
  IOBlowFish::DeleteKey(key);
  Buffer::Shutdown();
}

TEST_F(FileReplaceTest, AnUncommittedReplacementIsAbandoned) {
  PutFile("target.txt", "old");
  {
    FileReplace::Replacement replacement;
    ASSERT_TRUE(FileReplace::Begin("target.txt", nullptr, replacement));
    std::int32_t count = 3;
    EXPECT_TRUE(IOBytes::Write(replacement.handle, count, "new"));
    EXPECT_NE(Listing(), "target.txt");  // the temporary exists meanwhile
  }
  EXPECT_EQ(FileContent("target.txt"), "old");
  EXPECT_EQ(Listing(), "target.txt");

  FileReplace::Replacement replacement;
  ASSERT_TRUE(FileReplace::Begin("target.txt", nullptr, replacement));
  EXPECT_TRUE(FileReplace::Commit(replacement));
  EXPECT_EQ(FileContent("target.txt"), "");
  EXPECT_FALSE(FileReplace::Commit(replacement));
  EXPECT_EQ(IOBase::Result, -38);
}

TEST_F(FileReplaceTest, NamesThatCannotBeReplaced) {
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
  struct Case {
    const char* name;
    std::int16_t code;
  };
  for (const Case& c : std::vector<Case>{{"", -37}, {"dir", -43}, {"nodir/x.bin", -43}}) {
    EXPECT_FALSE(Save(c.name, "x")) << c.name;
    EXPECT_EQ(IOBase::Result, c.code) << c.name;
  }
  EXPECT_FALSE(Save(std::string(300, 'n'), "x"));
  EXPECT_EQ(IOBase::Result, -37);
  EXPECT_EQ(Listing(), "dir");
}

// The disk fails the rename of the file whose name ends so.
const char* failingRename = nullptr;
int FailTheRename(const char* target, FileReplace::DiskStep step) {
  return step == FileReplace::DiskStep::kPlace && failingRename != nullptr &&
                 std::string_view(target).ends_with(failingRename)
             ? ENOSPC
             : 0;
}

// A set put in place as one: every file new, or every file as it was (one
// that was not there before is not there after), and no hidden file left.
TEST_F(FileReplaceTest, ASetOfFilesIsReplacedWhollyOrNotAtAll) {
  struct Case {
    const char* failing;  // the rename the disk fails, nil: none
    bool replaced;
  };
  for (const Case& c : {Case{nullptr, true}, Case{"/a.txt", false}, Case{"/b.txt", false}, Case{"/c.txt", false}}) {
    SCOPED_TRACE(c.failing == nullptr ? "none" : c.failing);
    PutFile("a.txt", "old a");
    PutFile("c.txt", "old c");
    unlink(Path("b.txt").c_str());
    FileReplace::Replacement a;
    FileReplace::Replacement b;
    FileReplace::Replacement c3;
    for (auto [name, replacement] : {std::pair{"a", &a}, std::pair{"b", &b}, std::pair{"c", &c3}}) {
      ASSERT_TRUE(FileReplace::Begin(Text(std::string(name) + ".txt"), nullptr, *replacement));
      std::int32_t count = 5;
      ASSERT_TRUE(IOBytes::Write(replacement->handle, count, (std::string("new ") + name).c_str()));
    }
    failingRename = c.failing;
    FileReplace::SetDiskProc(FailTheRename);
    FileReplace::Replacement* set[] = {&a, &b, &c3};
    EXPECT_EQ(FileReplace::CommitAll(set),
              c.replaced ? FileReplace::SetOutcome::kReplaced : FileReplace::SetOutcome::kUnchanged);
    FileReplace::SetDiskProc(nullptr);
    EXPECT_EQ(IOBase::Result, c.replaced ? 0 : -34);
    EXPECT_EQ(FileContent("a.txt"), c.replaced ? "new a" : "old a");
    EXPECT_EQ(FileContent("c.txt"), c.replaced ? "new c" : "old c");
    EXPECT_EQ(Listing(), c.replaced ? "a.txt b.txt c.txt" : "a.txt c.txt");
  }
}

// ---- Sets cut short ------------------------------------------------------

// A set of files, some there before and one not, one of them in a folder
// of its own; each new content says "new", each old one "old".
class SetTest : public TempDirectoryTest {
 protected:
  void SetUp() override {
    TempDirectoryTest::SetUp();
    std::filesystem::create_directory(Path("other"));
    PutFile("a.txt", "old a");
    PutFile("other/c.txt", "old c");
  }
  const std::vector<std::string> kNames{"a.txt", "b.txt", "other/c.txt"};

  // Every file holds its content of before (b not there), or its new one.
  std::string Contents() const {
    std::string text;
    for (const std::string& name : kNames) text += (FileExists(name) ? FileContent(name) : "-") + "|";
    return text;
  }
  static constexpr char kOld[] = "old a|-|old c|";
  static constexpr char kNew[] = "new a|new b|new c|";

  FileReplace::SetOutcome Commit() {
    std::vector<FileReplace::Replacement> replacements(kNames.size());
    std::vector<FileReplace::Replacement*> set;
    for (std::size_t n = 0; n < kNames.size(); ++n) {
      EXPECT_TRUE(FileReplace::Begin(Text(kNames[n]), nullptr, replacements[n]));
      const std::string content = "new " + kNames[n].substr(kNames[n].size() - 5, 1);
      std::int32_t count = static_cast<std::int32_t>(content.size());
      EXPECT_TRUE(IOBytes::Write(replacements[n].handle, count, content.data()));
      set.push_back(&replacements[n]);
    }
    return FileReplace::CommitAll(set);
  }

  bool JournalThere() const {
    for (const auto& folder : {Dir(), Path("other")}) {
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().ends_with(".set")) return true;
      }
    }
    return false;
  }
  // What both folders of the set hold, hidden files too.
  std::string Folders() const {
    std::string text = Listing() + " /";
    for (const auto& entry : std::filesystem::directory_iterator(Path("other"))) {
      text += " " + entry.path().filename().string();
    }
    return text;
  }
  std::vector<std::string> Settle() const {
    std::vector<std::string> told = FileReplace::SettleFolder(Dir());
    for (std::string& line : FileReplace::SettleFolder(Path("other/"))) told.push_back(std::move(line));
    return told;
  }
};

std::atomic<int> stepsLeft{0};
int KillAtTheStep(const char*, FileReplace::DiskStep) {
  if (--stepsLeft == 0) raise(SIGKILL);
  return 0;
}

bool Says(const std::vector<std::string>& told, std::string_view part) {
  for (const std::string& line : told) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

// A process killed at each step of a set's commit in turn (a fork per
// step): the next settle of its folders leaves every file old or every
// file new, nothing hidden, and says what it put back and removed.
TEST_F(SetTest, ASetCutShortAtAnyStepIsPutBackWholeByTheNextSettle) {
  const std::string before = Folders();
  for (int step = 1;; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      stepsLeft = step;
      FileReplace::SetDiskProc(KillAtTheStep);
      _exit(Commit() == FileReplace::SetOutcome::kReplaced ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const bool journal = JournalThere();
    const std::vector<std::string> told = Settle();
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(Contents(), kNew);
      EXPECT_TRUE(told.empty());
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string contents = Contents();
    EXPECT_TRUE(contents == kOld || contents == kNew) << contents;
    EXPECT_EQ(Folders(), contents == kOld ? before : "a.txt b.txt other / c.txt");
    EXPECT_EQ(Says(told, "their files of before are back in place"), journal);
    for (const std::string& line : told) EXPECT_NE(line.find(Dir()), std::string::npos) << line;
    // The next run starts from the files of before.
    SetUp();
    std::filesystem::remove(Path("b.txt"));
    ASSERT_EQ(Folders(), before);
  }
}

// A set killed once its files were renamed, one of them written again
// before the next settle: that one keeps what was written since, the
// others go back.
TEST_F(SetTest, AFileWrittenSinceTheSetWasCutShortIsLeftAlone) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static bool renamed = false;
    FileReplace::SetDiskProc([](const char* path, FileReplace::DiskStep step) {
      if (step == FileReplace::DiskStep::kPlace && std::string_view(path).ends_with("c.txt")) renamed = true;
      if (step == FileReplace::DiskStep::kFlushFolder && renamed) raise(SIGKILL);
      return 0;
    });
    Commit();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(Contents(), kNew);
  PutFile("a.txt", "NEW a");
  EXPECT_TRUE(Says(Settle(), "their files of before are back in place"));
  EXPECT_EQ(Contents(), "NEW a|-|old c|");
  EXPECT_EQ(Folders(), "a.txt other / c.txt");
}

TEST_F(SetTest, AFolderThatCannotBeForcedToDiskAfterTheRenamesLeavesTheNewFilesUnconfirmed) {
  static std::atomic<int> flushes{0};
  flushes = 0;
  FileReplace::SetDiskProc([](const char*, FileReplace::DiskStep step) {
    // The flushes of the journals' two folders come first.
    return step == FileReplace::DiskStep::kFlushFolder && ++flushes == 3 ? EIO : 0;
  });
  EXPECT_EQ(Commit(), FileReplace::SetOutcome::kUnconfirmed);
  FileReplace::SetDiskProc(nullptr);
  EXPECT_EQ(IOBase::Result, -36);
  EXPECT_EQ(Contents(), kNew);
  EXPECT_EQ(Folders(), "a.txt b.txt other / c.txt");
}

// Journals this program did not write for their set, or whose process
// still runs, stay with the hidden files of their process, and are named.
TEST_F(SetTest, ASettleLeavesJournalsItCannotTrustWithTheirProcesssFiles) {
  const std::string dead = std::to_string(1 << 22 | 4321);  // beyond any pid the kernel gives
  const std::string line = "file 1 2 " + Path("a.txt") + " " + Path(".a.txt." + dead + ".2.tmp") + " ";
  struct Case {
    const char* name;
    std::string journal;  // its name
    std::string text;
    const char* told;
    std::string process = {};  // the journal's, which made the old link too
  };
  const std::string set = ".a.txt." + dead + ".7.set";
  const std::string head = "FileReplace set " + dead + " 7\njournal " + Path(set) + "\n";
  const std::vector<Case> cases = {
      {"Empty", set, "", "is not the head of this set's journal"},
      {"Junk", set, "\x01\xFFjunk\n", "line \"\\x01\\xFFjunk\" is not the head"},
      {"NoFile", set, head, "names no file"},
      {"OtherFolder", set, head + "file 1 2 " + Path("a.txt") + " /tmp/.a.txt." + dead + ".2.tmp -\n",
       "names files that are not the set's beside its target"},
      {"OtherProcess", set, head + "file 1 2 " + Path("a.txt") + " " + Path(".a.txt.77.2.tmp") + " -\n",
       "names files that are not the set's beside its target"},
      {"RelativeTarget", set, head + "file 1 2 a.txt .a.txt." + dead + ".2.tmp -\n",
       "names files that are not the set's"},
      {"NotItsOwnCopy", set, "FileReplace set " + dead + " 7\n" + line + Path(".a.txt." + dead + ".1.old") + "\n",
       "is not among the journals it names"},
      {"ItsProcessRuns", ".a.txt.1.7.set", "", "process 1, which made it, still runs", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string old = ".a.txt." + (c.process.empty() ? dead : c.process) + ".1.old";
    PutFile(c.journal, c.text);
    PutFile(old, "older a");
    const std::vector<std::string> told = FileReplace::SettleFolder(Dir());
    EXPECT_TRUE(Says(told, c.told)) << ::testing::PrintToString(told);
    EXPECT_TRUE(FileExists(c.journal));
    EXPECT_EQ(FileContent("a.txt"), "old a");
    EXPECT_EQ(FileContent(old), "older a");
    std::filesystem::remove(Path(c.journal));
    std::filesystem::remove(Path(old));
  }
}

}  // namespace
