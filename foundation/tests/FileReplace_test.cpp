#include "foundation/FileReplace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ChildProcess_fixture.h"
#include "FileSizeLimit_fixture.h"
#include "JournalFlood_fixture.h"
#include "SetVolume_fixture.h"
#include "TempDirectory_fixture.h"
#include "foundation/Buffer.h"
#include "foundation/FileReplaceJournal.h"
#include "foundation/IOBase.h"
#include "foundation/IOBlowFish.h"
#include "foundation/IOBytes.h"
#include "foundation/platform/Clock.h"
#include "foundation/platform/EscapedText.h"
#include "fuzz/FileSetJournalFuzz.h"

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
    std::string failed;
    EXPECT_EQ(FileReplace::CommitAll(set, failed),
              c.replaced ? FileReplace::SetOutcome::kReplaced : FileReplace::SetOutcome::kUnchanged);
    FileReplace::SetDiskProc(nullptr);
    EXPECT_EQ(IOBase::Result, c.replaced ? 0 : -34);
    // The file whose rename failed, not the set's first.
    EXPECT_EQ(failed, c.failing == nullptr ? "" : Path(c.failing + 1));
    EXPECT_EQ(FileContent("a.txt"), c.replaced ? "new a" : "old a");
    EXPECT_EQ(FileContent("c.txt"), c.replaced ? "new c" : "old c");
    EXPECT_EQ(Listing(), c.replaced ? "a.txt b.txt c.txt" : "a.txt c.txt");
  }
}

TEST_F(FileReplaceTest, ASetAcrossTwoFoldersIsRefusedBeforeAnythingIsWritten) {
  std::filesystem::create_directory(Path("other"));
  PutFile("a.txt", "old a");
  PutFile("other/c.txt", "old c");
  FileReplace::Replacement a;
  FileReplace::Replacement c;
  for (auto [name, replacement] : {std::pair{"a.txt", &a}, std::pair{"other/c.txt", &c}}) {
    ASSERT_TRUE(FileReplace::Begin(Text(name), nullptr, *replacement));
    std::int32_t count = 3;
    ASSERT_TRUE(IOBytes::Write(replacement->handle, count, "new"));
  }
  FileReplace::Replacement* set[] = {&a, &c};
  std::string failed;
  EXPECT_EQ(FileReplace::CommitAll(set, failed), FileReplace::SetOutcome::kUnchanged);
  EXPECT_EQ(IOBase::Result, IOBase::kNotInTheSetsFolder);
  EXPECT_EQ(failed, Path("other/c.txt"));
  EXPECT_EQ(FileContent("a.txt"), "old a");
  EXPECT_EQ(FileContent("other/c.txt"), "old c");
  EXPECT_EQ(Listing(), "a.txt other");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("other")), {}), 1);
}

// A set that a start could not put back once it was cut short is not
// begun: more files than a set holds, or one larger than a set's file.
TEST_F(FileReplaceTest, ASetBeyondWhatAStartPutsBackIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::size_t files;
    std::size_t size;
    bool replaced;
  };
  using FileReplaceJournal::kLargestFile;
  using FileReplaceJournal::kMostFiles;
  for (const Case& c : {Case{"AsLargeAsASetHolds", kMostFiles, kLargestFile, true},
                        Case{"MoreFiles", kMostFiles + 1, 5, false}, Case{"ALargerFile", 2, kLargestFile + 1, false}}) {
    SCOPED_TRACE(c.name);
    std::vector<FileReplace::Replacement> replacements(c.files);
    std::vector<FileReplace::Replacement*> set;
    std::string before;
    const std::string content(c.size, 'n');
    for (std::size_t n = 0; n < c.files; ++n) {
      const std::string name = "f" + std::to_string(n + 10);
      PutFile(name, "old");
      before += (before.empty() ? "" : " ") + name;
      ASSERT_TRUE(FileReplace::Begin(Text(name), nullptr, replacements[n]));
      std::int32_t count = static_cast<std::int32_t>(content.size());
      ASSERT_TRUE(IOBytes::Write(replacements[n].handle, count, content.data()));
      set.push_back(&replacements[n]);
    }
    std::string failed;
    EXPECT_EQ(FileReplace::CommitAll(set, failed),
              c.replaced ? FileReplace::SetOutcome::kReplaced : FileReplace::SetOutcome::kUnchanged);
    EXPECT_EQ(IOBase::Result, c.replaced ? 0 : -50);
    EXPECT_EQ(failed, c.replaced ? "" : Path("f10"));
    EXPECT_EQ(FileContent("f10"), c.replaced ? content : "old");
    EXPECT_EQ(Listing(), before);
    for (std::size_t n = 0; n < c.files; ++n) std::filesystem::remove(Path("f" + std::to_string(n + 10)));
  }
}

// ---- Sets cut short ------------------------------------------------------

// A set of files, some there before and one not; each new content says
// "new", each old one "old".
class SetTest : public TempDirectoryTest {
 protected:
  void SetUp() override {
    TempDirectoryTest::SetUp();
    Restart();
  }
  // The files of before, and nothing else.
  void Restart() const {
    for (const auto& entry : std::filesystem::directory_iterator(Dir())) std::filesystem::remove(entry.path());
    PutFile("a.txt", "old a");
    PutFile("c.txt", "old c");
  }
  const std::vector<std::string> kNames{"a.txt", "b.txt", "c.txt"};

  // Every file holds its content of before (b not there), or its new one.
  std::string Contents() const {
    std::string text;
    for (const std::string& name : kNames) text += (FileExists(name) ? FileContent(name) : "-") + "|";
    return text;
  }
  static constexpr char kOld[] = "old a|-|old c|";
  static constexpr char kNew[] = "new a|new b|new c|";
  // The new contents of a set whose every file ends with the mark.
  static std::string Marked(const std::string& mark) {
    return "new a" + mark + "|new b" + mark + "|new c" + mark + "|";
  }

  // The set put in place as one, each new content ending with the mark;
  // `failed` names what failed.
  FileReplace::SetOutcome Commit(std::string* failed = nullptr, const std::string& mark = "") {
    return CommitOf(kNames, mark, failed, nullptr);
  }
  FileReplace::SetOutcome CommitOf(const std::vector<std::string>& names, const std::string& mark,
                                   std::string* failed, FileReplace::HeldSet* held) {
    std::vector<FileReplace::Replacement> replacements(names.size());
    std::vector<FileReplace::Replacement*> set;
    for (std::size_t n = 0; n < names.size(); ++n) {
      EXPECT_TRUE(FileReplace::Begin(Text(names[n]), nullptr, replacements[n]));
      const std::string content = "new " + names[n].substr(0, 1) + mark;
      std::int32_t count = static_cast<std::int32_t>(content.size());
      EXPECT_TRUE(IOBytes::Write(replacements[n].handle, count, content.data()));
      set.push_back(&replacements[n]);
    }
    std::string named;
    const FileReplace::SetOutcome outcome = FileReplace::CommitAll(set, named, held);
    if (failed != nullptr) *failed = named;
    return outcome;
  }
  // The set held, a and b committed again over it, as a board's trims go
  // over its records, and both released: TRUE when each went in place.
  bool CommitOneOverTheOther() {
    FileReplace::HeldSet held;
    return CommitOf(kNames, "", nullptr, &held) == FileReplace::SetOutcome::kReplaced &&
           CommitOf({"a.txt", "b.txt"}, " later", nullptr, &held) == FileReplace::SetOutcome::kReplaced;
  }
  static constexpr char kLater[] = "new a later|new b later|new c|";

  // The set committed by a child that `kill` kills at a step; the files
  // then hold `contents`.
  void CutShort(FileReplace::DiskProc kill, const std::string& contents) {
    ChildProcess child([this, kill] {
      FileReplace::SetDiskProc(kill);
      Commit();
      return 0;
    });
    ASSERT_TRUE(child.Started());
    int status = 0;
    ASSERT_TRUE(child.Ends("the set's writer to be killed at its step", status));
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(Contents(), contents);
  }
  // Killed once every file is renamed, before its journal goes.
  void CutAfterTheRenames() {
    CutShort(
        [](const char* path, FileReplace::DiskStep step) {
          static bool renamed = false;
          if (step == FileReplace::DiskStep::kPlace && std::string_view(path).ends_with("c.txt")) renamed = true;
          if (step == FileReplace::DiskStep::kFlushFolder && renamed) raise(SIGKILL);
          return 0;
        },
        kNew);
  }

  // Killed at the rename of that file, once those before it are renamed.
  void CutAtTheRenameOf(const char* file, const std::string& contents) {
    static std::string killedAt;
    killedAt = std::string("/") + file;
    CutShort(
        [](const char* path, FileReplace::DiskStep step) {
          if (step == FileReplace::DiskStep::kPlace && std::string_view(path).ends_with(killedAt)) raise(SIGKILL);
          return 0;
        },
        contents);
  }
  void CutAtTheRenameOfB() { CutAtTheRenameOf("b.txt", "new a|-|old c|"); }
  // b, which was not there before, renamed into place: only the journal
  // names it.
  static constexpr char kCutAtC[] = "new a|new b|old c|";
  void CutAtTheRenameOfC() { CutAtTheRenameOf("c.txt", kCutAtC); }

  bool JournalThere() const {
    return std::ranges::any_of(std::filesystem::directory_iterator(Dir()), [](const auto& entry) {
      return entry.path().filename().string().ends_with(".set");
    });
  }
  std::vector<std::string> Settle() const { return FileReplace::SettleFolder(Dir()); }

  // The pipes a writer held midway is heard through and let go on by: its
  // disk proc writes a byte to heard[1] where it holds, then waits for one
  // from go[0].
  struct Hold {
    int heard[2] = {-1, -1};
    int go[2] = {-1, -1};
    Hold() {
      EXPECT_EQ(pipe(heard), 0);
      EXPECT_EQ(pipe(go), 0);
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() {
      for (const int fd : {heard[0], heard[1], go[0], go[1]}) {
        if (fd >= 0) close(fd);
      }
    }
    // Waits for the writer to be held: `held`, or its end first.
    ::testing::AssertionResult Heard(ChildProcess& writer, bool& held) const {
      char byte = 0;
      return writer.Within("the writer to be held, or to end", [&] { held = read(heard[0], &byte, 1) == 1; });
    }
    bool LetGo() const { return write(go[1], "g", 1) == 1; }
  };
  // The set committed by a child process whose disk proc `arm` sets up to
  // hold it through `hold` (or, `oneOverTheOther`, two sets held one over
  // the other). Only the writer keeps the end of the pipe it is heard
  // through, so a wait for it to be held ends with its end.
  std::unique_ptr<ChildProcess> HeldWriter(Hold& hold, const std::function<void()>& arm, bool oneOverTheOther = false) {
    auto writer = std::make_unique<ChildProcess>([&] {
      arm();
      if (oneOverTheOther) return CommitOneOverTheOther() ? 0 : 1;
      return Commit() == FileReplace::SetOutcome::kReplaced ? 0 : 1;
    });
    close(std::exchange(hold.heard[1], -1));
    return writer;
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

// KillAtTheStep on a disk that fails the rename of c in place.
int KillAtTheStepFailingC(const char* path, FileReplace::DiskStep step) {
  KillAtTheStep(path, step);
  return step == FileReplace::DiskStep::kPlace && std::string_view(path).ends_with("/c.txt") ? ENOSPC : 0;
}

// A process killed at each step in turn (a fork per step) of a set's
// commit, of one whose last rename fails and is put back, or of a start's
// put-back of a set cut short once renamed: wherever the files are mixed,
// a start that leaves the journal unread behind a flood of journals names
// them as left cut short; and the next settle of the folder leaves every
// file old or every file new, nothing hidden, and says what it put back
// and removed.
TEST_F(SetTest, ASetCutShortAtAnyStepIsPutBackWholeByTheNextSettle) {
  struct Case {
    const char* name;
    FileReplace::DiskProc disk;
    bool cutOnceRenamed;         // the set cut short so before the work
    std::function<bool()> work;  // TRUE where it ends as it should
    const char* ended;           // the files once it ends
  };
  const std::vector<Case> cases = {
      {"TheCommit", KillAtTheStep, false, [this] { return Commit() == FileReplace::SetOutcome::kReplaced; }, kNew},
      {"AFailedRenameAndItsPutBack", KillAtTheStepFailingC, false,
       [this] { return Commit() == FileReplace::SetOutcome::kUnchanged; }, kOld},
      {"AStartsPutBack", KillAtTheStep, true,
       [this] { return Says(Settle(), "their files of before are back in place"); }, kOld},
  };
  const std::vector<std::string> all = {Path("a.txt"), Path("b.txt"), Path("c.txt")};
  for (const Case& c : cases) {
    for (int step = 1;; ++step) {
      SCOPED_TRACE(std::string(c.name) + ", killed at step " + std::to_string(step));
      Restart();
      if (c.cutOnceRenamed) CutAfterTheRenames();
      ChildProcess child([&c, step] {
        stepsLeft = step;
        FileReplace::SetDiskProc(c.disk);
        return c.work() ? 0 : 1;
      });
      ASSERT_TRUE(child.Started());
      int status = 0;
      ASSERT_TRUE(child.Ends("the work to be killed at its step, or to end", status));
      if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(Contents(), c.ended);
        EXPECT_TRUE(Settle().empty());
        break;
      }
      ASSERT_TRUE(WIFSIGNALED(status));
      const bool journal = JournalThere();
      const std::string asKilled = Contents();
      if (asKilled != kOld && asKilled != kNew) {
        EXPECT_EQ(UnsettledBehindAFlood(Dir()), all) << asKilled;
      }
      const std::vector<std::string> told = Settle();
      const std::string contents = Contents();
      EXPECT_TRUE(contents == kOld || contents == kNew) << contents;
      EXPECT_EQ(Listing(), contents == kOld ? "a.txt c.txt" : "a.txt b.txt c.txt");
      EXPECT_EQ(Says(told, "their files of before are back in place"), journal);
      for (const std::string& line : told) EXPECT_NE(line.find(Dir()), std::string::npos) << line;
    }
  }
}

// A set killed once its files were renamed, one of them written again
// before the next settle: that one keeps what was written since and is
// named so, the others go back.
TEST_F(SetTest, AFileWrittenSinceTheSetWasCutShortIsLeftAlone) {
  CutAfterTheRenames();
  PutFile("a.txt", "NEW a");
  const std::vector<std::string> told = Settle();
  EXPECT_EQ(told, std::vector<std::string>{"A replacement of \"" + Path("a.txt") + "\", \"" + Path("b.txt") +
                                           "\" and \"" + Path("c.txt") + "\" as one was cut short: \"" +
                                           Path("b.txt") + "\" and \"" + Path("c.txt") + "\" are back as before; \"" +
                                           Path("a.txt") + "\" holds neither its content of before nor the " +
                                           "replacement's, and is left as written since."});
  EXPECT_FALSE(Says(told, "their files of before are back in place"));
  EXPECT_EQ(Contents(), "NEW a|-|old c|");
  EXPECT_EQ(Listing(), "a.txt c.txt");
}

// A file that holds neither content is not read where its size is none a
// set's file may have: a large file written since the cut would hold up
// the start. Nor is it compared with its content of before of the same
// size, in a file of its own (the folder was copied).
TEST_F(SetTest, AFileOfASizeNoSetHoldsIsNotRead) {
  // Where reading leaves a file's access time as it is, this cannot be seen.
  const auto readSince = [this](const std::string& name) {
    struct stat info;
    return stat(Path(name).c_str(), &info) == 0 && info.st_atim.tv_sec != 1;
  };
  const auto unread = [this](const std::string& name) {
    const timespec times[2] = {{1, 0}, {0, UTIME_NOW}};
    return utimensat(AT_FDCWD, Path(name).c_str(), times, 0) == 0;
  };
  PutFile("probe", "probe");
  ASSERT_TRUE(unread("probe"));
  (void)FileContent("probe");
  if (!readSince("probe")) GTEST_SKIP() << "this volume keeps no access times";
  const std::string large(FileReplaceJournal::kLargestFile + 1, 'x');
  for (const bool beforeAsLarge : {false, true}) {
    SCOPED_TRACE(beforeAsLarge ? "ItsContentOfBeforeAsLarge" : "AnotherSizeThanBoth");
    Restart();
    CutAfterTheRenames();
    PutFile("a.txt", large);
    std::string before;
    for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".a.txt.") && name.ends_with(".old")) before = name;
    }
    ASSERT_FALSE(before.empty());
    if (beforeAsLarge) {
      std::filesystem::remove(Path(before));
      PutFile(before, std::string(large.size(), 'y'));
    }
    ASSERT_TRUE(unread("a.txt"));
    const std::vector<std::string> told = Settle();
    EXPECT_TRUE(Says(told, "\"" + Path("a.txt") + "\" holds neither")) << ::testing::PrintToString(told);
    EXPECT_FALSE(readSince("a.txt"));
  }
}

// The descriptors open on files of the folder (one whose name is gone
// too), each with whether a program started now would keep it.
std::vector<std::pair<std::string, bool>> DescriptorsIn(const std::string& folder) {
  std::vector<std::pair<std::string, bool>> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (error || !target.starts_with(folder)) continue;
    const int fd = std::stoi(entry.path().filename().string());
    found.emplace_back(target, (fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0);
  }
  return found;
}

// Whether another open of the file finds it locked, as another process's
// settle would.
bool Locked(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool locked = fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  if (fd >= 0) close(fd);
  return locked;
}

// While a set runs, its journal and temporary files are locked through
// descriptors that no program started meanwhile keeps; once it ends,
// however it ends, none is left, and the next settle finds what is left
// to put back.
TEST_F(SetTest, ItsLocksLastAsLongAsTheSetAndNoProgramStartedMeanwhileKeepsThem) {
  struct Case {
    const char* name;
    FileReplace::SetOutcome outcome;
  };
  static std::string folder;
  static std::vector<std::string> seen;
  static FileReplace::SetOutcome outcome;
  static bool failed;
  folder = Dir();
  for (const Case& c : {Case{"Replaced", FileReplace::SetOutcome::kReplaced},
                        Case{"RenameFails", FileReplace::SetOutcome::kUnchanged},
                        Case{"RenameAndPutBackFail", FileReplace::SetOutcome::kMixed}}) {
    SCOPED_TRACE(c.name);
    outcome = c.outcome;
    failed = false;
    seen.clear();
    FileReplace::SetDiskProc([](const char* path, FileReplace::DiskStep step) {
      // The put-back after the failed rename cannot force the folder to disk.
      if (failed) {
        return step == FileReplace::DiskStep::kFlushFolder && outcome == FileReplace::SetOutcome::kMixed ? EIO : 0;
      }
      if (step != FileReplace::DiskStep::kPlace || !std::string_view(path).ends_with("/b.txt")) return 0;
      for (const auto& [file, inherited] : DescriptorsIn(folder)) {
        seen.push_back(file + (inherited ? " inherited" : ""));
      }
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".set") || name.ends_with(".tmp")) {
          seen.push_back(name + (Locked(entry.path()) ? " locked" : ""));
        }
      }
      failed = outcome != FileReplace::SetOutcome::kReplaced;
      return failed ? ENOSPC : 0;
    });
    std::string named;
    EXPECT_EQ(Commit(&named), c.outcome);
    FileReplace::SetDiskProc(nullptr);
    // The file whose rename failed, whether or not the put-back did.
    EXPECT_EQ(named, c.outcome == FileReplace::SetOutcome::kReplaced ? "" : Path("b.txt"));
    // Descriptors on the journal and on b's and c's temporary files (a's
    // is a.txt by now), none inherited; and those files locked.
    ASSERT_EQ(seen.size(), 6u) << ::testing::PrintToString(seen);
    for (const std::string& file : seen) {
      EXPECT_FALSE(file.ends_with(" inherited")) << file;
      if (!file.starts_with("/")) {
        EXPECT_TRUE(file.ends_with(" locked")) << file;
      }
    }
    EXPECT_TRUE(DescriptorsIn(Dir()).empty()) << ::testing::PrintToString(DescriptorsIn(Dir()));
    const std::vector<std::string> told = Settle();
    EXPECT_EQ(Contents(), c.outcome == FileReplace::SetOutcome::kReplaced ? kNew : kOld);
    EXPECT_EQ(Says(told, "their files of before are back in place"), c.outcome == FileReplace::SetOutcome::kMixed)
        << ::testing::PrintToString(told);
    Restart();
  }
}

// Journals this program did not write for their set stay with the hidden
// files of their process, and are named.
TEST_F(SetTest, ASettleLeavesJournalsItCannotTrustWithTheirProcesssFiles) {
  const std::string dead = std::to_string(1 << 22 | 4321);
  const std::string line = "file 1 2 " + Path("a.txt") + " " + Path(".a.txt." + dead + ".2.tmp") + " ";
  struct Case {
    const char* name;
    std::string text;
    const char* told;
  };
  const std::string set = ".a.txt." + dead + ".7.set";
  const std::string head = "FileReplace set " + dead + " 7\njournal " + Path(set) + "\n";
  const std::vector<Case> cases = {
      {"Empty", "", "is not the head of this set's journal"},
      {"Junk", "\x01\xFFjunk\n", "holds the line \"\\x01\\xFFjunk\", which is not the head"},
      {"NoFile", head, "names no file"},
      {"OtherFolder", head + "file 1 2 " + Path("a.txt") + " /tmp/.a.txt." + dead + ".2.tmp -\n",
       "names files that are not the set's beside its target"},
      {"OtherProcess", head + "file 1 2 " + Path("a.txt") + " " + Path(".a.txt.77.2.tmp") + " -\n",
       "names files that are not the set's beside its target"},
      {"RelativeTarget", head + "file 1 2 a.txt .a.txt." + dead + ".2.tmp -\n", "names files that are not the set's"},
      {"NotItsOwnCopy", "FileReplace set " + dead + " 7\n" + line + Path(".a.txt." + dead + ".1.old") + "\n",
       "is not among the journals it names"},
      {"TwoRuns", "FileReplace set " + dead + " 7\nrun 1\nrun 2\njournal " + Path(set) + "\n" + line + "-\n",
       "holds the line \"run 2\", which gives the set's run a second time"},
      {"ARunThatIsNoNumber", "FileReplace set " + dead + " 7\nrun soon\njournal " + Path(set) + "\n" + line + "-\n",
       "holds the line \"run soon\", which gives no run of a set"},
      {"ARunAwayFromTheHead", head + "run 1\n" + line + "-\n",
       "holds the line \"run 1\", which gives the set's run away from its head"},
  };
  const std::string old = ".a.txt." + dead + ".1.old";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutFile(set, c.text);
    PutFile(old, "older a");
    const std::vector<std::string> told = Settle();
    EXPECT_TRUE(Says(told, "The journal \"" + Path(set) + "\" of a replacement cut short is left as it is: it "))
        << ::testing::PrintToString(told);
    EXPECT_TRUE(Says(told, c.told)) << ::testing::PrintToString(told);
    EXPECT_TRUE(FileExists(set));
    EXPECT_EQ(FileContent("a.txt"), "old a");
    EXPECT_EQ(FileContent(old), "older a");
    Restart();
  }
}

// The name of the folder's journal of a set.
std::string JournalIn(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".set") return entry.path().filename().string();
  }
  return {};
}

// The size and hash of a file's content, as a set's journal gives them.
std::string SizeAndHash(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  EXPECT_TRUE(FileReplaceJournal::ContentHash(fd, size, hash)) << path;
  close(fd);
  return std::to_string(size) + " " + std::to_string(hash);
}

// A journal that names what no set of this program holds is kept and
// named, and changes nothing: a hidden file of a replacement as a file of
// the set (another set's journal, the journal itself), a file twice, a
// path with a NUL, a file larger than a set's, more files than a set
// holds. The set cut short beside it is put back all the same.
TEST_F(SetTest, AJournalNamingWhatNoSetHoldsIsKeptAndTheSetBesideItIsPutBack) {
  const std::string dead = std::to_string(1 << 22 | 4321);
  const std::string set = ".d.txt." + dead + ".7.set";
  const std::string head = "FileReplace set " + dead + " 7\njournal " + Path(set) + "\n";
  // The line of a file the set made that was not there before, spelt so.
  const auto made = [&](const std::string& name, const std::string& spelt, int serial) {
    return "file " + SizeAndHash(Path(name)) + " " + spelt + " " + Path("." + name + "." + dead) + "." +
           std::to_string(serial) + ".tmp -";
  };
  const auto line = [](const std::string& text) {
    return "holds the line \"" + Platform::Escaped(text) + "\", which ";
  };
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // after the head
    std::string why;
  };
  for (int n = 0; n < 6; ++n) {
    Restart();
    CutAfterTheRenames();
    const std::string other = JournalIn(Dir());
    PutFile("d.txt", "new d");
    PutFile(set, "its content of before");
    std::vector<std::string> many;
    for (int file = 0; file <= static_cast<int>(FileReplaceJournal::kMostFiles); ++file) {
      const std::string name = "e" + std::to_string(file) + ".txt";
      many.push_back("file 1 2 " + Path(name) + " " + Path("." + name + "." + dead + ".2.tmp") + " -");
    }
    const std::string nul = "file " + SizeAndHash(Path("d.txt")) + " " + Path("d.txt") + "%00x " +
                            Path(".d.txt." + dead + ".2.tmp") + " -";
    const std::string large = "file 8589934592 1 " + Path("d.txt") + " " + Path(".d.txt." + dead + ".2.tmp") + " -";
    const Case c = std::vector<Case>{
        {"AnotherSetsJournal", {made(other, Path(other), 2)},
         line(made(other, Path(other), 2)) + "names a hidden file of a replacement as a file of the set"},
        {"ItsOwnJournal", {made(set, Path(set), 2)},
         line(made(set, Path(set), 2)) + "names a hidden file of a replacement as a file of the set"},
        {"AFileTwice", {made("d.txt", Path("d.txt"), 2), made("d.txt", Path("d.txt"), 3)},
         "names \"" + Path("d.txt") + "\" twice"},
        {"APathWithANul", {nul}, line(nul) + "names no file of a set"},
        {"AFileLargerThanASetHolds", {large}, line(large) + "gives a file more than 65536 bytes"},
        {"MoreFilesThanASetHolds", many, "names more than 16 files"},
    }[static_cast<std::size_t>(n)];
    SCOPED_TRACE(c.name);
    std::string text = head;
    for (const std::string& file : c.lines) text += file + "\n";
    PutFile(set, text);
    const std::vector<std::string> told = Settle();
    EXPECT_TRUE(std::ranges::count(told, "The journal \"" + Path(set) +
                                             "\" of a replacement cut short is left as it is: it " + c.why + ".") == 1)
        << ::testing::PrintToString(told);
    EXPECT_EQ(FileContent(set), text);
    EXPECT_EQ(FileContent("d.txt"), "new d");
    EXPECT_TRUE(Says(told, "their files of before are back in place")) << ::testing::PrintToString(told);
    EXPECT_EQ(Contents(), kOld);
    EXPECT_FALSE(FileExists(other));
  }
}

// A journal names itself alone: one that names another set's journal too
// (of the same process number and serial, as a restart of the machine
// gives them again) is kept and named at every start, and that set, cut
// short between its renames, is put back whole, where the put-back of the
// other removed its journal and left it mixed for good.
TEST_F(SetTest, AJournalNamingAnotherJournalIsKeptAndThatJournalsSetIsPutBack) {
  CutAtTheRenameOfB();
  const std::string set = JournalIn(Dir());
  FileReplaceJournal::Hidden hidden;
  ASSERT_TRUE(FileReplaceJournal::Parse(Path(set), hidden));
  const std::string number = std::to_string(hidden.pid) + "." + std::to_string(hidden.serial);
  // Sorts before the set's journal, so that it is looked at first.
  const std::string other = ".0.txt." + number + ".set";
  PutFile("0.txt", "new 0");
  const std::string text = "FileReplace set " + std::to_string(hidden.pid) + " " + std::to_string(hidden.serial) +
                           "\njournal " + Path(other) + "\njournal " + Path(set) + "\nfile " + SizeAndHash(Path("0.txt")) +
                           " " + Path("0.txt") + " " + Path(".0.txt." + std::to_string(hidden.pid) + ".99.tmp") + " -\n";
  PutFile(other, text);
  for (const int start : {1, 2}) {
    SCOPED_TRACE("start " + std::to_string(start));
    const std::vector<std::string> told = Settle();
    EXPECT_TRUE(Says(told, "The journal \"" + Path(other) + "\" of a replacement cut short is left as it is: it holds " +
                               "the line \"journal " + Path(set) + "\", which names another journal than this one."))
        << ::testing::PrintToString(told);
    EXPECT_EQ(Says(told, "their files of before are back in place"), start == 1) << ::testing::PrintToString(told);
    EXPECT_EQ(Contents(), kOld);
    EXPECT_EQ(FileContent(other), text);
    EXPECT_EQ(FileContent("0.txt"), "new 0");
  }
  EXPECT_EQ(Listing(), other + " 0.txt a.txt c.txt");
}

// A set whose put-back fails keeps its journal, and its files are named as
// left cut short; the next settle puts it back.
TEST_F(SetTest, ASetWhosePutBackFailsIsLeftCutShortAndNamed) {
  CutAfterTheRenames();
  const std::string journal = Path(JournalIn(Dir()));
  FileReplace::SetDiskProc(
      [](const char*, FileReplace::DiskStep step) { return step == FileReplace::DiskStep::kFlushFolder ? EIO : 0; });
  const FileReplace::Settled settled = FileReplace::SettleBeforeReading(Dir());
  FileReplace::SetDiskProc(nullptr);
  EXPECT_EQ(settled.lines, std::vector<std::string>{"A replacement of \"" + Path("a.txt") + "\", \"" + Path("b.txt") +
                                                    "\" and \"" + Path("c.txt") + "\" as one was cut short, and " +
                                                    "their files of before could not be put back (\"" + Dir() + "\": " +
                                                    std::strerror(EIO) + "): its journal \"" + journal + "\" stays."});
  EXPECT_EQ(settled.unsettled, (std::vector<std::string>{Path("a.txt"), Path("b.txt"), Path("c.txt")}));
  EXPECT_TRUE(Says(Settle(), "their files of before are back in place"));
  EXPECT_EQ(Contents(), kOld);
  EXPECT_EQ(Listing(), "a.txt c.txt");
}

// Of two journals that name the same temporary file or old link at most
// one is its set's: both are kept and named, and the set stays as it was
// cut short (its files named as left so), where the put-back of the other
// took its old link and left its file new for good, or removed its
// temporary file before its rename. Once the other goes, the set is put
// back.
TEST_F(SetTest, TwoJournalsNamingOneHiddenFileAreBothKept) {
  struct Case {
    const char* name;
    bool renamed;        // cut once every file was renamed, else at b's rename
    const char* shared;  // the start and end of the name of the hidden file both name
    const char* contents;
  };
  for (const Case& c : {Case{"AnOldLink", true, ".a.txt.|.old", kNew},
                        Case{"ATemporaryFile", false, ".b.txt.|.tmp", "new a|-|old c|"}}) {
    SCOPED_TRACE(c.name);
    Restart();
    if (c.renamed) {
      CutAfterTheRenames();
    } else {
      CutAtTheRenameOfB();
    }
    const std::string set = JournalIn(Dir());
    FileReplaceJournal::Hidden hidden;
    ASSERT_TRUE(FileReplaceJournal::Parse(Path(set), hidden));
    const std::string pid = std::to_string(hidden.pid);
    const std::string_view ends(c.shared);
    const std::string start(ends.substr(0, ends.find('|')));
    const std::string end(ends.substr(ends.find('|') + 1));
    std::string shared;
    for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(start) && name.ends_with(end)) shared = name;
    }
    ASSERT_FALSE(shared.empty());
    const std::string target = start.substr(1, start.size() - 2);
    const bool old = end == ".old";
    const std::string before = Listing();
    const std::string other = ".0.txt." + pid + ".9999.set";
    PutFile(other, "FileReplace set " + pid + " 9999\njournal " + Path(other) + "\nfile 1 2 " + Path(target) + " " +
                       Path(old ? "." + target + "." + pid + ".9998.tmp" : shared) + " " +
                       (old ? Path(shared) : "-") + "\n");
    const FileReplace::Settled settled = FileReplace::SettleBeforeReading(Dir());
    const auto names = [&](const std::string& journal, const std::string& too) {
      return "The journal \"" + Path(journal) + "\" of a replacement cut short is left as it is: it names \"" +
             Path(shared) + "\", which the journal \"" + Path(too) + "\" names too.";
    };
    EXPECT_EQ(settled.lines, (std::vector<std::string>{names(other, set), names(set, other)}));
    EXPECT_EQ(settled.unsettled, (std::vector<std::string>{Path("a.txt"), Path("b.txt"), Path("c.txt")}));
    EXPECT_EQ(Contents(), c.contents);
    std::filesystem::remove(Path(other));
    EXPECT_EQ(Listing(), before);
    EXPECT_TRUE(Says(Settle(), "their files of before are back in place"));
    EXPECT_EQ(Contents(), kOld);
  }
}

// What happens to a file between a settle's listing of the folder and its
// look at it, as a set of another process at work ends or a settle
// elsewhere removes it, at the settle's ask for a lock on it.
// The folder's listing once it happened.
struct Meanwhile {
  std::string ending;
  int ask;  // 1: the look at whose it is; 2: the ask before it is removed
  void (*happens)(const char* path);
  std::function<std::string()> listing;
  int asks = 0;
  std::string after;
};
Meanwhile meanwhile;

int HappenMeanwhile(const char* path, FileReplace::DiskStep step) {
  if (step == FileReplace::DiskStep::kLock && std::string_view(path).ends_with(meanwhile.ending) &&
      ++meanwhile.asks == meanwhile.ask) {
    meanwhile.happens(path);
    meanwhile.after = meanwhile.listing();
  }
  return 0;
}

// What is gone by the settle's look is not said, and the process whose
// temporary file or journal went keeps its other files: its set may be at
// work, and remove them itself once it is whole.
TEST_F(SetTest, WhatGoesWhileASettleLooksIsNotSaid) {
  const std::string dead = std::to_string(1 << 22 | 4321);
  const std::string temporary = ".a.txt." + dead + ".1.tmp";
  const std::string old = ".a.txt." + dead + ".2.old";
  struct Case {
    const char* name;
    std::function<void()> lay;
    std::string ending;
    int ask;
    void (*happens)(const char* path);
  };
  static std::string folder;
  folder = Dir();
  const std::vector<Case> cases = {
      {"ItsJournalRemovedByItsSet", [&] { CutAfterTheRenames(); }, ".set", 1, [](const char* path) { unlink(path); }},
      {"ItsTemporaryFileRenamedInPlace",
       [&] {
         PutFile(temporary, "new a");
         std::filesystem::create_hard_link(Path("a.txt"), Path(old));
       },
       temporary, 1, [](const char* path) { rename(path, (folder + "a.txt").c_str()); }},
      {"ATemporaryFileRemovedElsewhereBeforeItsRemoval", [&] { PutFile(temporary, "half a"); }, temporary, 2,
       [](const char* path) { unlink(path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    c.lay();
    meanwhile = {c.ending, c.ask, c.happens, [this] { return Listing(); }, 0, {}};
    FileReplace::SetDiskProc(HappenMeanwhile);
    const std::vector<std::string> told = Settle();
    FileReplace::SetDiskProc(nullptr);
    EXPECT_EQ(meanwhile.asks, c.ask);
    EXPECT_TRUE(told.empty()) << ::testing::PrintToString(told);
    EXPECT_EQ(Listing(), meanwhile.after);
  }
}

// A settle looks at a hundred journals: first those beside a temporary
// file of their process (as a set cut short between two renames leaves
// them), then those beside an old link of it (a set cut short once
// renamed), then the others by name. Those it leaves unread stay, with
// every file of their processes, and are named in a line of their own
// (the first ten still there, the rest counted); the files they name are
// said to be left cut short where they lie beside temporary files of
// their processes. So a set cut short behind a flood of journals that
// cannot be trusted is put back, and behind a flood of them beside
// temporary files of their processes it is named where it may be mixed
// (b, renamed into place where it was not before, only in its journal),
// left whole where it was cut once renamed, and put back once they go.
std::string journalGone;
int RemoveAJournalAtTheFirstLook(const char*, FileReplace::DiskStep step) {
  if (step == FileReplace::DiskStep::kLock && !journalGone.empty()) {
    std::filesystem::remove(journalGone);
    journalGone.clear();
  }
  return 0;
}

TEST_F(SetTest, AHundredJournalsAreLookedAtFirstThoseBesideFilesOfTheirProcess) {
  struct Case {
    const char* name;
    std::size_t beside;  // journals before the set's, beside a temporary file of their process
    std::size_t apart;   // journals after it, beside no file of their process
    bool putBack;
    std::string left;  // what the line says of those left; "{set}": the set's journal
    int gone = -1;     // the journal apart that goes before the look at it
    bool whole = false;  // the set cut short once renamed, else at the rename of c
  };
  // ".A" sorts before the set's journal (".a"), ".B" before it too, but the
  // set's goes first; each kind in the order of its number.
  const auto beside = [](std::size_t n) { return ".A.txt.3999999." + std::to_string(100 + n) + ".set"; };
  const auto apart = [](std::size_t n) { return ".B.txt.3999998." + std::to_string(10000 + n) + ".set"; };
  const auto quoted = [&](const auto& name, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t n = from; n < to; ++n) text += (n > from ? ", \"" : "\"") + Path(name(n)) + "\"";
    return text;
  };
  const std::string looks = " journals of replacements cut short, and a start looks at 100 of them, first those beside "
                            "temporary files or old links of their processes: the other ";
  const std::string mayBeMixed = "some may hold their new content and some their old.";
  const std::vector<Case> cases = {
      {"BehindAHundredApart", 0, 100, true,
       "101" + looks + "one, " + quoted(apart, 99, 100) + ", is left as it is, with the files of its process."},
      {"Behind149Apart", 0, 149, true,
       "150" + looks + "50, " + quoted(apart, 99, 109) +
           " and 40 more, are left as they are, with the files of their processes."},
      {"Behind149ApartOneGoneBeforeTheLook", 0, 149, true,
       "149" + looks + "49, " + quoted(apart, 99, 100) + ", " + quoted(apart, 101, 110) +
           " and 39 more, are left as they are, with the files of their processes.",
       100},
      {"Behind10000Apart", 0, 10000, true,
       "10001" + looks + "9901, " + quoted(apart, 99, 109) +
           " and 9891 more, are left as they are, with the files of their processes."},
      {"BehindAHundredBeside", 100, 0, false,
       "101" + looks + "one, \"{set}\", is left as it is, with the files of its process; of the files it names, " +
           mayBeMixed},
      {"Behind105BesideAndFiveApart", 105, 5, false,
       "111" + looks + "11, " + quoted(beside, 100, 105) + ", \"{set}\", " + quoted(apart, 0, 4) +
           " and 1 more, are left as they are, with the files of their processes; of the files the first 6 of them "
           "name, " + mayBeMixed},
      {"WholeBehindAHundredApart", 0, 100, true,
       "101" + looks + "one, " + quoted(apart, 99, 100) + ", is left as it is, with the files of its process.", -1,
       true},
      {"WholeBehindAHundredBeside", 100, 0, false,
       "101" + looks + "one, \"{set}\", is left as it is, with the files of its process.", -1, true},
      {"WholeBehind105BesideAndFiveApart", 105, 5, false,
       "111" + looks + "11, " + quoted(beside, 100, 105) + ", \"{set}\", " + quoted(apart, 0, 4) +
           " and 1 more, are left as they are, with the files of their processes; of the files the first 5 of them "
           "name, " + mayBeMixed,
       -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    if (c.whole) {
      CutAfterTheRenames();
    } else {
      CutAtTheRenameOfC();
    }
    const std::string asCut = c.whole ? kNew : kCutAtC;
    const std::string cutShort = Listing();
    const std::string set = Path(JournalIn(Dir()));
    for (std::size_t n = 0; n < c.beside; ++n) PutFile(beside(n), "junk");
    if (c.beside > 0) PutFile(".A.txt.3999999.1.tmp", "half");
    for (std::size_t n = 0; n < c.apart; ++n) PutFile(apart(n), "junk");
    journalGone = c.gone < 0 ? "" : Path(apart(static_cast<std::size_t>(c.gone)));
    FileReplace::SetDiskProc(RemoveAJournalAtTheFirstLook);
    const FileReplace::Settled settled = FileReplace::SettleBeforeReading(Dir());
    FileReplace::SetDiskProc(nullptr);
    ASSERT_FALSE(settled.lines.empty());
    std::string left = c.left;
    if (const std::size_t at = left.find("{set}"); at != std::string::npos) left.replace(at, 5, set);
    EXPECT_EQ(settled.lines.back(), "\"" + Dir() + "\" holds " + left);
    EXPECT_EQ(Says(settled.lines, "their files of before are back in place"), c.putBack);
    EXPECT_EQ(Contents(), c.putBack ? kOld : asCut);
    EXPECT_EQ(settled.unsettled, (c.putBack || c.whole
                                      ? std::vector<std::string>{}
                                      : std::vector<std::string>{Path("a.txt"), Path("b.txt"), Path("c.txt")}));
    if (c.putBack) continue;
    for (std::size_t n = 0; n < c.beside; ++n) std::filesystem::remove(Path(beside(n)));
    std::filesystem::remove(Path(".A.txt.3999999.1.tmp"));
    for (std::size_t n = 0; n < c.apart; ++n) std::filesystem::remove(Path(apart(n)));
    EXPECT_EQ(Listing(), cutShort);
    EXPECT_TRUE(Says(Settle(), "their files of before are back in place"));
    EXPECT_EQ(Contents(), kOld);
  }
}

// A start over a flood of 10,000 journals, of sets cut short beside their
// old links (once renamed) or their temporary files (before their
// renames), or refused, asks for the locks of and reads the hundred it
// settles and no other; of the others it looks at the ten it names alone,
// and at none of their files. Only a start that reads records
// (SettleBeforeReading) reads the others beside temporary files of their
// processes, each once, for the files they name, and looks at them no
// more than that: the sets cut short once renamed hold their new content
// whole, and are not read.
struct Looks {
  int asks = 0;
  int reads = 0;
  int looks = 0;
};
std::map<std::string, Looks> looks;  // by name in the folder

int CountTheLooks(const char* path, FileReplace::DiskStep step) {
  const auto counted = [&]() -> Looks& { return looks[FileReplaceJournal::NameOf(path)]; };
  switch (step) {
    case FileReplace::DiskStep::kLock: ++counted().asks; break;
    case FileReplace::DiskStep::kRead: ++counted().reads; break;
    case FileReplace::DiskStep::kLook: ++counted().looks; break;
    default: break;
  }
  return 0;
}

TEST_F(FileReplaceTest, AStartOverAFloodOfJournalsLooksOnlyAtThoseItSettlesOrNames) {
  constexpr int kJournals = 10000;
  // Set n: its file "fNNNNN" (so that the names sort by n), process 1000000 + n.
  const auto name = [](int n) {
    const std::string number = std::to_string(n);
    return "f" + std::string(5 - number.size(), '0') + number;
  };
  const auto hidden = [&](int n, const char* kind) {
    return "." + name(n) + "." + std::to_string(1000000 + n) + ".1." + kind;
  };
  enum class Cut { kRefused, kRenamed, kBeforeItsRename };
  struct Case {
    const char* name;
    Cut cut;       // a journal of junk, or a set cut short once renamed or before its rename
    bool reading;  // the settle of a start that reads records
    const char* looked;
  };
  const std::vector<Case> cases = {
      {"RefusedJournals", Cut::kRefused, false,
       "settled: journals 100/100/0, their files 0/0/0; named: journals 0/0/10, their files 0/0/0; "
       "others: journals 0/0/0, their files 0/0/0"},
      {"RefusedJournalsBeforeReading", Cut::kRefused, true,
       "settled: journals 100/100/0, their files 0/0/0; named: journals 0/0/10, their files 0/0/0; "
       "others: journals 0/0/0, their files 0/0/0"},
      {"SetsCutShort", Cut::kRenamed, false,
       "settled: journals 100/100/0, their files 0/0/500; named: journals 0/0/10, their files 0/0/0; "
       "others: journals 0/0/0, their files 0/0/0"},
      {"SetsCutShortBeforeReading", Cut::kRenamed, true,
       "settled: journals 100/100/0, their files 0/0/500; named: journals 0/0/10, their files 0/0/0; "
       "others: journals 0/0/0, their files 0/0/0"},
      {"SetsCutShortBeforeTheirRenames", Cut::kBeforeItsRename, false,
       "settled: journals 100/100/0, their files 100/0/400; named: journals 0/0/10, their files 0/0/0; "
       "others: journals 0/0/0, their files 0/0/0"},
      {"SetsCutShortBeforeTheirRenamesBeforeReading", Cut::kBeforeItsRename, true,
       "settled: journals 100/100/0, their files 100/0/400; named: journals 0/10/10, their files 0/0/0; "
       "others: journals 0/9890/0, their files 0/0/0"},
  };
  PutFile("new", "new");
  const std::string newContent = SizeAndHash(Path("new"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : std::filesystem::directory_iterator(Dir())) std::filesystem::remove(entry.path());
    for (int n = 0; n < kJournals; ++n) {
      if (c.cut == Cut::kRefused) {
        PutFile(hidden(n, "set"), "junk");
        continue;
      }
      if (c.cut == Cut::kRenamed) {
        PutFile(name(n), "new");
        PutFile(hidden(n, "old"), "old");
      } else {
        PutFile(hidden(n, "tmp"), "new");
        PutFile(name(n), "old");
        std::filesystem::create_hard_link(Path(name(n)), Path(hidden(n, "old")));
      }
      PutFile(hidden(n, "set"), "FileReplace set " + std::to_string(1000000 + n) + " 1\njournal " +
                                    Path(hidden(n, "set")) + "\nfile " + newContent + " " + Path(name(n)) + " " +
                                    Path(hidden(n, "tmp")) + " " + Path(hidden(n, "old")) + "\n");
    }
    looks.clear();
    FileReplace::SetDiskProc(CountTheLooks);
    const std::vector<std::string> told =
        c.reading ? FileReplace::SettleBeforeReading(Dir()).lines : FileReplace::SettleFolder(Dir());
    FileReplace::SetDiskProc(nullptr);
    EXPECT_TRUE(Says(told, "holds 10000 journals of replacements cut short")) << ::testing::PrintToString(told);
    // Each file's looks, summed by the journal it belongs to: settled, named, or neither.
    std::array<std::array<Looks, 2>, 3> sums{};
    for (const auto& [file, looked] : looks) {
      const int n = std::stoi(file.substr(file.find('f') + 1, 5));
      Looks& sum = sums[n < 100 ? 0 : n < 110 ? 1 : 2][file.ends_with(".set") ? 0 : 1];
      sum.asks += looked.asks;
      sum.reads += looked.reads;
      sum.looks += looked.looks;
    }
    std::string summary;
    const std::array<const char*, 3> groups = {"settled", "named", "others"};
    for (std::size_t group = 0; group < groups.size(); ++group) {
      const auto shown = [](const Looks& sum) {
        return std::to_string(sum.asks) + "/" + std::to_string(sum.reads) + "/" + std::to_string(sum.looks);
      };
      summary += std::string(group > 0 ? "; " : "") + groups[group] + ": journals " + shown(sums[group][0]) +
                 ", their files " + shown(sums[group][1]);
    }
    EXPECT_EQ(summary, c.looked);
  }
}

// The hidden files of a set cut short given another process's number, as
// a restart of the machine or numbers come round again leave them.
void Renumber(const std::string& folder, pid_t to) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (!name.starts_with(".")) continue;
    const std::size_t serial = name.rfind('.', name.rfind('.') - 1);
    const std::size_t pid = name.rfind('.', serial - 1);
    const std::string from = name.substr(pid + 1, serial - pid - 1);
    const std::string renamed = name.substr(0, pid + 1) + std::to_string(to) + name.substr(serial);
    std::filesystem::rename(entry.path(), folder + renamed);
    if (!name.ends_with(".set")) continue;
    std::ifstream in(folder + renamed);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    for (const auto& [was, is] : {std::pair{"set " + from + " ", "set " + std::to_string(to) + " "},
                                  std::pair{"." + from + ".", "." + std::to_string(to) + "."}}) {
      for (std::size_t at = text.find(was); at != std::string::npos; at = text.find(was, at + is.size())) {
        text.replace(at, was.size(), is);
      }
    }
    std::ofstream(folder + renamed, std::ios::trunc) << text;
  }
}

// A set's writer killed (or the machine restarted) leaves no lock: its set
// is put back whichever process has its number by now.
TEST_F(SetTest, ASetCutShortIsPutBackWhateverProcessHasItsMakersNumberNow) {
  const ChildProcess sleeper([] {
    pause();
    return 0;
  });
  ASSERT_TRUE(sleeper.Started());
  struct Case {
    const char* name;
    pid_t pid;
  };
  for (const Case& c : {Case{"ThisProcess", getpid()}, Case{"AnotherProcessThatRuns", sleeper.Pid()},
                        Case{"TheFirstProcessAfterARestart", 1}}) {
    SCOPED_TRACE(c.name);
    CutAfterTheRenames();
    Renumber(Dir(), c.pid);
    const std::vector<std::string> told = Settle();
    EXPECT_TRUE(Says(told, "their files of before are back in place")) << ::testing::PrintToString(told);
    EXPECT_EQ(Contents(), kOld);
    EXPECT_EQ(Listing(), "a.txt c.txt");
    Restart();
  }
}

// The writer of a set in a child process: held at the first step of its
// kind on a path that ends so, until the test lets it go on; and where
// `contested` is given, another open file holds a shared lock on the
// hidden file whose path holds it at the writer's first attempt at its
// lock, gone by the next, as a settle elsewhere holds one for an instant.
struct HeldWriter {
  FileReplace::DiskStep step;
  const char* ending;
  const char* contested;
  int heldAt;
  int goOn;
  int shared;
  bool released;
};
HeldWriter heldWriter;

int HoldTheWriter(const char* path, FileReplace::DiskStep step) {
  HeldWriter& writer = heldWriter;
  // Elsewhere its hidden files have no name before they are locked.
  if (step == FileReplace::DiskStep::kMakeUnnamed && writer.contested != nullptr) return EOPNOTSUPP;
  if (step == FileReplace::DiskStep::kLock && writer.contested != nullptr && !writer.released &&
      std::string_view(path).find(writer.contested) != std::string_view::npos) {
    if (writer.shared < 0) {
      writer.shared = open(path, O_RDONLY | O_CLOEXEC);
      if (writer.shared < 0 || flock(writer.shared, LOCK_SH | LOCK_NB) != 0) _exit(3);
    } else {
      close(writer.shared);
      writer.released = true;
    }
  }
  if (step == writer.step && std::string_view(path).ends_with(writer.ending)) {
    char byte = 0;
    if (write(writer.heldAt, "h", 1) != 1 || read(writer.goOn, &byte, 1) != 1) _exit(2);
  }
  return 0;
}

// A set whose writer still runs (held up before its journal, or at a
// rename) is left as it is, and named, also where a settle elsewhere held
// a lock on the writer's journal or temporary file at the instant the
// writer took its own (on a volume that makes no unnamed files); the
// writer then ends its set.
TEST_F(SetTest, ASetWhoseWriterStillRunsIsLeftAlone) {
  struct Case {
    const char* name;
    FileReplace::DiskStep step;
    const char* ending;
    const char* contested;
    const char* midway;
  };
  for (const Case& c : {Case{"AtARename", FileReplace::DiskStep::kPlace, "/b.txt", nullptr, "new a|-|old c|"},
                        Case{"AtARenameItsJournalContested", FileReplace::DiskStep::kPlace, "/b.txt", ".set.",
                             "new a|-|old c|"},
                        Case{"BeforeItsJournalATemporaryContested", FileReplace::DiskStep::kBegin, ".set",
                             "/.b.txt.", kOld}}) {
    SCOPED_TRACE(c.name);
    Hold hold;
    const std::unique_ptr<ChildProcess> child = HeldWriter(hold, [&] {
      heldWriter = {c.step, c.ending, c.contested, hold.heard[1], hold.go[0], -1, false};
      FileReplace::SetDiskProc(HoldTheWriter);
    });
    ChildProcess& writer = *child;
    ASSERT_TRUE(writer.Started());
    bool held = false;
    ASSERT_TRUE(hold.Heard(writer, held));
    if (!held) {
      int status = 0;
      ASSERT_TRUE(writer.Ends("the writer's end, which came before it was held", status));
      FAIL() << "the writer ended before it was held (wait status " << status << ")";
    }
    const std::string midway = Listing();
    FileReplace::Settled settled;
    ASSERT_TRUE(writer.Within("the settle beside the held writer",
                              [&] { settled = FileReplace::SettleBeforeReading(Dir()); }));
    const std::vector<std::string>& told = settled.lines;
    EXPECT_TRUE(settled.unsettled.empty()) << ::testing::PrintToString(settled.unsettled);
    EXPECT_TRUE(
        Says(told, "is left as it is: process " + std::to_string(writer.Pid()) + ", which made it, still runs."))
        << ::testing::PrintToString(told);
    EXPECT_FALSE(Says(told, "back in place") || Says(told, "removed")) << ::testing::PrintToString(told);
    EXPECT_EQ(Contents(), c.midway);
    EXPECT_EQ(Listing(), midway);
    ASSERT_TRUE(hold.LetGo());
    int status = 0;
    ASSERT_TRUE(writer.Ends("the writer's end once let go", status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Contents(), kNew);
    Restart();
  }
}

// A set of another process held once its journal has gone, before its
// old links go: a settle beside it removes them (nothing needs them any
// more) without a word, where it named them as left by a replacement cut
// short; the set ends whole.
int heldAtTheLastFlush[2];
int goOnAfterIt[2];

TEST_F(SetTest, TheOldLinksOfASetThatEndsBesideASettleGoUnsaid) {
  ASSERT_EQ(pipe(heldAtTheLastFlush), 0);
  ASSERT_EQ(pipe(goOnAfterIt), 0);
  ChildProcess writer([this] {
    close(heldAtTheLastFlush[0]);
    close(goOnAfterIt[1]);
    // The folder is forced to disk after the journal is written, after the
    // renames, and once the journal is gone.
    FileReplace::SetDiskProc([](const char*, FileReplace::DiskStep step) {
      static int flushes = 0;
      char byte = 0;
      if (step == FileReplace::DiskStep::kFlushFolder && ++flushes == 3) {
        // Held until the test closes its end of the pipe.
        if (write(heldAtTheLastFlush[1], "h", 1) != 1) _exit(2);
        (void)read(goOnAfterIt[0], &byte, 1);
      }
      return 0;
    });
    return Commit() == FileReplace::SetOutcome::kReplaced ? 0 : 1;
  });
  // A writer that ends before it is held ends the wait, and one held goes
  // on once the test lets go, whatever the test found.
  close(heldAtTheLastFlush[1]);
  close(goOnAfterIt[0]);
  ASSERT_TRUE(writer.Started());
  char byte = 0;
  bool held = false;
  EXPECT_TRUE(writer.Within("the writer to be held once its journal has gone",
                            [&] { held = read(heldAtTheLastFlush[0], &byte, 1) == 1; }));
  EXPECT_TRUE(held);
  EXPECT_FALSE(held && JournalThere());
  const std::vector<std::string> told = held ? Settle() : std::vector<std::string>{};
  EXPECT_TRUE(told.empty()) << ::testing::PrintToString(told);
  close(goOnAfterIt[1]);
  close(heldAtTheLastFlush[0]);
  int status = 0;
  ASSERT_TRUE(writer.Ends("the writer's end once let go", status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Contents(), kNew);
  EXPECT_EQ(Listing(), "a.txt b.txt c.txt");
}

// A temporary file another process keeps locked for longer than a settle
// asks is not taken: the replacement does not begin, and leaves nothing.
// Only on a volume that makes no unnamed files can another find it before
// its maker's lock.
TEST_F(FileReplaceTest, ATemporaryFileAnotherKeepsLockedIsNotTaken) {
  static int shared = -1;
  FileReplace::SetDiskProc([](const char* path, FileReplace::DiskStep step) {
    if (step == FileReplace::DiskStep::kMakeUnnamed) return EOPNOTSUPP;
    if (step == FileReplace::DiskStep::kLock && shared < 0) {
      shared = open(path, O_RDONLY | O_CLOEXEC);
      flock(shared, LOCK_SH | LOCK_NB);
    }
    return 0;
  });
  PutFile("a.txt", "old a");
  FileReplace::Replacement replacement;
  EXPECT_FALSE(FileReplace::Begin("a.txt", nullptr, replacement));
  FileReplace::SetDiskProc(nullptr);
  EXPECT_EQ(IOBase::Result, -47);
  EXPECT_FALSE(replacement.handle.open);
  EXPECT_EQ(Listing(), "a.txt");
  close(shared);
}

// A settle elsewhere may come in the instant between a temporary file's
// making and its maker's lock. Where the volume makes unnamed files, the
// file has no name before it is locked, and the settle does not find it;
// where it makes none, the settle finds it unlocked and leaves it unsaid,
// so young a file may be its maker's yet. Either way its set goes in
// place, and nothing is said of it. An older one is a leftover, removed
// and said; what its maker has locked by the time the settle would remove
// it stays.
struct SettleInTheInstant {
  std::string folder;
  bool unnamed = true;
  bool settled = false;
  bool inside = false;
  int lockAsks = 0;
  int makersLock = -1;
  std::vector<std::string> told;
};
SettleInTheInstant instant;

int NoUnnamedFiles(const char*, FileReplace::DiskStep step) {
  return step == FileReplace::DiskStep::kMakeUnnamed ? EOPNOTSUPP : 0;
}

TEST_F(SetTest, ASettleInTheInstantBeforeATemporarysLockNeitherTakesItFromItsMakerNorSaysIt) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "OnAVolumeThatMakesUnnamedFiles" : "OnAVolumeThatMakesNone");
    Restart();
    instant = SettleInTheInstant{};
    instant.folder = Dir();
    instant.unnamed = unnamed;
    FileReplace::SetDiskProc([](const char* path, FileReplace::DiskStep step) {
      if (step == FileReplace::DiskStep::kMakeUnnamed && !instant.unnamed) return EOPNOTSUPP;
      if (step == FileReplace::DiskStep::kLock && !instant.inside && !instant.settled &&
          std::string_view(path).find("/.b.txt.") != std::string_view::npos) {
        instant.inside = instant.settled = true;
        instant.told = FileReplace::SettleFolder(instant.folder);
        instant.inside = false;
      }
      return 0;
    });
    std::string failed;
    EXPECT_EQ(Commit(&failed), FileReplace::SetOutcome::kReplaced) << failed;
    FileReplace::SetDiskProc(nullptr);
    EXPECT_TRUE(instant.settled);
    EXPECT_TRUE(instant.told.empty()) << ::testing::PrintToString(instant.told);
    EXPECT_EQ(Contents(), kNew);
    EXPECT_EQ(Listing(), "a.txt b.txt c.txt");
  }

  // A temporary file of a process that has ended, unlocked: on a volume
  // that makes no unnamed files it is removed once older than its maker's
  // instant, and said.
  const std::string leftover = ".a.txt.3999998.0.tmp";
  PutFile(leftover, "half written");
  FileReplace::SetDiskProc(NoUnnamedFiles);
  EXPECT_TRUE(Settle().empty());
  EXPECT_TRUE(FileExists(leftover));
  Platform::SetCalendar(Platform::UtcSeconds() + 60);
  const std::vector<std::string> later = Settle();
  Platform::UseComputerCalendar();
  FileReplace::SetDiskProc(nullptr);
  EXPECT_EQ(later,
            std::vector<std::string>{"\"" + Path(leftover) + "\", left by a replacement cut short, was removed."});

  // The maker's lock comes between the settle's question and its removal.
  instant = SettleInTheInstant{};
  instant.folder = Dir();
  const std::string temporary = ".a.txt.3999998.0.tmp";
  PutFile(temporary, "half written");
  FileReplace::SetDiskProc([](const char* path, FileReplace::DiskStep step) {
    if (step == FileReplace::DiskStep::kLock && ++instant.lockAsks == 2) {
      instant.makersLock = open(path, O_RDONLY | O_CLOEXEC);
      if (flock(instant.makersLock, LOCK_EX | LOCK_NB) != 0) ADD_FAILURE() << "not locked";
    }
    return 0;
  });
  const std::vector<std::string> told = Settle();
  FileReplace::SetDiskProc(nullptr);
  close(instant.makersLock);
  EXPECT_EQ(instant.lockAsks, 2);
  EXPECT_TRUE(Says(told, "which made it, still runs.")) << ::testing::PrintToString(told);
  EXPECT_TRUE(FileExists(temporary));
}

// ---- Sets beside another program, on each kind of volume -------------------

// The volume the folder lies on: the scratch folder's own, with what it
// lacks stood in by the disk (no unnamed files, no rename that replaces no
// file, where a set's journal is linked to its name, and the lock held on
// it covers the link), or a FUSE volume (a bindfs mount), which lacks both
// and gives a hard link a node of its own, locked apart.
class VolumeSetTest : public OnEachSetVolume<SetTest> {
 protected:
  void SetUpOnTheVolume() override { Restart(); }
};

// What a settle says beside a set at work: that its process still runs.
bool SaysOnlyThatItsWriterRuns(const std::vector<std::string>& told) {
  return std::ranges::all_of(told,
                             [](const std::string& line) { return line.ends_with(", which made it, still runs."); });
}

// Stores one after another, each of its own content, beside another
// program that settles their folder in a tight loop: every store goes in
// place and its files hold its content, and the settles say no more than
// that the store's process runs: they never put a store at work back, nor
// remove (or fail to remove) one of its files.
TEST_P(VolumeSetTest, StoresBesideATightSettleLoopAreNeverSaidToHaveLeftFiles) {
  constexpr int kStores = 200;
  int stop[2];
  int said[2];
  ASSERT_EQ(pipe(stop), 0);
  ASSERT_EQ(pipe(said), 0);
  const std::string folder = Dir();
  ChildProcess settler([&] {
    close(stop[1]);
    close(said[0]);
    pollfd stopped{stop[0], POLLIN, 0};
    while (poll(&stopped, 1, 0) == 0) {
      for (const std::string& line : FileReplace::SettleFolder(folder)) {
        if (SaysOnlyThatItsWriterRuns({line})) continue;
        const std::string text = line + "\n";
        if (write(said[1], text.data(), text.size()) < 0) return 2;
      }
    }
    return 0;
  });
  close(stop[0]);
  close(said[1]);
  ASSERT_TRUE(settler.Started());
  int replaced = 0;
  for (int store = 0; store < kStores; ++store) {
    std::string failed;
    const std::string mark = " " + std::to_string(store);
    if (Commit(&failed, mark) != FileReplace::SetOutcome::kReplaced) {
      ADD_FAILURE() << "store " << store << " failed at " << failed << ": " << IOBase::Result;
    } else if (const std::string contents = Contents(); contents != Marked(mark)) {
      ADD_FAILURE() << "store " << store << " replaced, its files holding " << contents;
    } else {
      ++replaced;
    }
  }
  close(stop[1]);
  std::string lines;
  ASSERT_TRUE(settler.Within("the settler's end", [&] {
    char block[4096];
    for (ssize_t count; (count = read(said[0], block, sizeof block)) > 0;) {
      lines.append(block, static_cast<std::size_t>(count));
    }
  }));
  close(said[0]);
  int status = 0;
  ASSERT_TRUE(settler.Ends("the settler's end", status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(replaced, kStores);
  EXPECT_EQ(lines, "");
}

// The writer of a set in a child process, held at its n-th step of the
// disk until the test lets it go on; where `contested`, another open file
// holds a shared lock on its journal, by the journal's name, at the
// writer's first attempt at its lock through that name, gone by the next,
// as a settle elsewhere holds one for an instant.
struct StepHold {
  int at;
  int heldAt;
  int goOn;
  bool contested;
  int steps = 0;
  int shared = -1;
};
StepHold stepHold{0, -1, -1, false};

int HoldAtTheStep(const char* path, FileReplace::DiskStep step) {
  if (step == FileReplace::DiskStep::kLock && stepHold.contested && std::string_view(path).ends_with(".set")) {
    if (stepHold.shared < 0) {
      stepHold.shared = open(path, O_RDONLY | O_CLOEXEC);
      if (stepHold.shared < 0 || flock(stepHold.shared, LOCK_SH | LOCK_NB) != 0) _exit(3);
    } else {
      close(stepHold.shared);
      stepHold.contested = false;
    }
  }
  if (++stepHold.steps == stepHold.at) {
    char byte = 0;
    if (write(stepHold.heldAt, "h", 1) != 1 || read(stepHold.goOn, &byte, 1) != 1) _exit(2);
  }
  return AsTheSetVolume(path, step);
}

// Another program's start beside a set held at each step of its disk in
// turn (a fork per step), its folder's flushes among them: the start
// leaves the set as it is, saying no more than that its process runs and
// naming none of its files as left cut short, and the set ends in place.
// So too where a settle elsewhere held a lock on the journal in the
// instant its writer locked it through the name a link gave it, and
// beside two sets held one over the other, made one and released.
TEST_P(VolumeSetTest, ASetHeldAtAnyStepIsLeftToItsWriterByAStartBesideIt) {
  struct Writer {
    const char* name;
    bool contested;
    bool oneOverTheOther;
    const char* contents;
  };
  for (const Writer& w : {Writer{"one set", false, false, kNew}, Writer{"its journal's lock contested", true, false, kNew},
                          Writer{"two held one over the other", false, true, kLater}}) {
    for (int step = 1;; ++step) {
      SCOPED_TRACE(std::string(w.name) + ", held at step " + std::to_string(step));
      Restart();
      Hold hold;
      const std::unique_ptr<ChildProcess> child = HeldWriter(
          hold,
          [&] {
            stepHold = {step, hold.heard[1], hold.go[0], w.contested};
            FileReplace::SetDiskProc(HoldAtTheStep);
          },
          w.oneOverTheOther);
      ChildProcess& writer = *child;
      ASSERT_TRUE(writer.Started());
      bool held = false;
      ASSERT_TRUE(hold.Heard(writer, held));
      if (held) {
        const std::string midway = Contents();
        FileReplace::Settled settled;
        ASSERT_TRUE(writer.Within("the start beside the held writer",
                                  [&] { settled = FileReplace::SettleBeforeReading(Dir()); }));
        EXPECT_TRUE(SaysOnlyThatItsWriterRuns(settled.lines)) << ::testing::PrintToString(settled.lines);
        EXPECT_TRUE(settled.unsettled.empty()) << ::testing::PrintToString(settled.unsettled);
        EXPECT_EQ(Contents(), midway);
        ASSERT_TRUE(hold.LetGo());
      }
      int status = 0;
      ASSERT_TRUE(writer.Ends("the writer's end", status));
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(Contents(), w.contents);
      EXPECT_EQ(Listing(), "a.txt b.txt c.txt");
      if (!held) break;
    }
  }
}

// Journals left by a process of this one's number before a restart lie
// at the names this process's next sets would give theirs: a set takes
// another name, and each of those keeps its bytes.
TEST_P(VolumeSetTest, AStaleJournalAtTheNameASetWouldTakeIsNeverReplaced) {
  std::string next;
  ASSERT_TRUE(FileReplaceJournal::MakeName(Path("a.txt"), FileReplaceJournal::Kind::kSet, next));
  FileReplaceJournal::Hidden hidden;
  ASSERT_TRUE(FileReplaceJournal::Parse(next, hidden));
  const std::string stale = "FileReplace set " + std::to_string(hidden.pid) + " left before a restart\n";
  std::vector<std::string> names;
  for (unsigned serial = hidden.serial + 1; serial <= hidden.serial + 20; ++serial) {
    names.push_back(".a.txt." + std::to_string(hidden.pid) + "." + std::to_string(serial) + ".set");
    PutFile(names.back(), stale);
  }
  EXPECT_EQ(Commit(), FileReplace::SetOutcome::kReplaced);
  EXPECT_EQ(Contents(), kNew);
  for (const std::string& name : names) EXPECT_EQ(FileContent(name), stale) << name;
}

// A set whose folder could not be forced to disk after its renames is in
// place unconfirmed, and keeps its journal, locked through the name
// another program asks through, for as long as its writer runs, which
// puts no further set in that folder: a start beside it leaves it,
// saying only that its process runs; once the writer has ended, the next
// start puts the files back.
TEST_P(VolumeSetTest, ASetWhoseFolderFlushFailedIsItsWritersUntilItEnds) {
  Hold hold;
  static int flushes = 0;
  ChildProcess writer([&] {
    flushes = 0;
    FileReplace::SetDiskProc([](const char* path, FileReplace::DiskStep step) {
      // The flush of the journal comes first.
      return step == FileReplace::DiskStep::kFlushFolder && ++flushes == 2 ? EIO : AsTheSetVolume(path, step);
    });
    std::string failed;
    if (Commit(&failed) != FileReplace::SetOutcome::kUnconfirmed || IOBase::Result != -36 || failed != Dir()) return 1;
    if (Commit(&failed, " again") != FileReplace::SetOutcome::kUnchanged || IOBase::Result != -36 ||
        failed != Dir() || Contents() != kNew) {
      return 3;
    }
    char byte = 0;
    return write(hold.heard[1], "h", 1) == 1 && read(hold.go[0], &byte, 1) == 1 ? 0 : 2;
  });
  close(std::exchange(hold.heard[1], -1));
  ASSERT_TRUE(writer.Started());
  bool held = false;
  ASSERT_TRUE(hold.Heard(writer, held));
  ASSERT_TRUE(held);
  const std::vector<std::string> beside = Settle();
  EXPECT_FALSE(beside.empty());
  EXPECT_TRUE(SaysOnlyThatItsWriterRuns(beside)) << ::testing::PrintToString(beside);
  EXPECT_EQ(Contents(), kNew);
  ASSERT_TRUE(hold.LetGo());
  int status = 0;
  ASSERT_TRUE(writer.Ends("the writer's end once let go", status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(Says(Settle(), "their files of before are back in place"));
  EXPECT_EQ(Contents(), kOld);
  EXPECT_EQ(Listing(), "a.txt c.txt");
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeSetTest, SetVolumes(), SetVolumeName);

int LockNothing(const char*, FileReplace::DiskStep step) {
  return step == FileReplace::DiskStep::kLock ? ENOLCK : 0;
}

// On a volume that locks nothing a set's writer goes on without its lock,
// and a settle takes a journal there for one cut short only once it is
// older than any set runs: until then it is left, and named so.
TEST_F(SetTest, OnAVolumeThatLocksNothingAJournalIsPutBackOnceOlderThanAnySetRuns) {
  FileReplace::SetDiskProc(LockNothing);
  EXPECT_EQ(Commit(), FileReplace::SetOutcome::kReplaced);
  EXPECT_EQ(Contents(), kNew);
  Restart();
  CutAfterTheRenames();
  FileReplace::SetDiskProc(LockNothing);
  const FileReplace::Settled settled = FileReplace::SettleBeforeReading(Dir());
  const std::vector<std::string>& young = settled.lines;
  EXPECT_EQ(settled.unsettled, (std::vector<std::string>{Path("a.txt"), Path("b.txt"), Path("c.txt")}));
  EXPECT_TRUE(Says(young, "still runs cannot be told (" + std::string(std::strerror(ENOLCK)) +
                              "): its volume locks nothing, so a start takes it for the journal of a replacement "
                              "cut short only once it is 10 minutes old."))
      << ::testing::PrintToString(young);
  EXPECT_EQ(Contents(), kNew);
  Platform::SetCalendar(Platform::UtcSeconds() + FileReplaceJournal::kUnlockedSetSeconds + 1);
  const std::vector<std::string> old = Settle();
  Platform::UseComputerCalendar();
  FileReplace::SetDiskProc(nullptr);
  EXPECT_TRUE(Says(old, "their files of before are back in place")) << ::testing::PrintToString(old);
  EXPECT_EQ(Contents(), kOld);
  EXPECT_EQ(Listing(), "a.txt c.txt");
}

// Many journals give a few lines that name the first, and one that counts
// the rest; every path is shown printable.
TEST_F(SetTest, AFloodOfJournalsIsSaidInAFewPrintableLines) {
  for (int n = 0; n < 25; ++n) PutFile(".a\nb.txt.3999999." + std::to_string(n) + ".set", "junk");
  const std::vector<std::string> told = Settle();
  ASSERT_EQ(told.size(), 11u) << ::testing::PrintToString(told);
  for (const std::string& line : told) {
    EXPECT_TRUE(std::ranges::all_of(line, [](char c) { return c >= ' ' && c < 0x7F; })) << line;
  }
  EXPECT_TRUE(Says(told, "The journal \"" + Path(".a\\x0Ab.txt.3999999.0.set") + "\" of a replacement cut short"));
  EXPECT_EQ(told.back(), "And 15 more files of replacements cut short in \"" + Dir() + "\": 15 left as they are.");
}

// ---- Journals that name files outside their folder ------------------------

// A journal in the folder settled that names files elsewhere, by any path:
// it is kept and named, and nothing outside the folder changes (out's
// files are the canary, fuzz/FileSetJournalFuzz.h).
TEST_F(FileReplaceTest, AJournalNamingFilesOutsideItsFolderIsKeptAndTouchesNothing) {
  const std::string head = "FileReplace set 3999999 1\njournal {home}.a.txt.3999999.1.set\n";
  const std::string homeFile =
      "file 5 15376728518531203046 {home}a.txt {home}.a.txt.3999999.1.tmp {home}.a.txt.3999999.1.old\n";
  // The victim's size and hash, as if a set had just written it.
  const std::string victim = "file 6 3120917251440744469 ";
  struct Case {
    const char* name;
    std::string journal;  // empty: a link to out's journal
    const char* why;
  };
  const std::vector<Case> cases = {
      {"AbsolutePath", head + victim + "{out}victim.txt {out}.victim.txt.3999999.1.tmp -\n",
       "names \"{out}victim.txt\", which does not lie in its own folder"},
      {"DotDot", head + victim + "{home}h/../../out/victim.txt {home}h/../../out/.victim.txt.3999999.1.tmp -\n",
       "names \"{home}h/../../out/victim.txt\""},
      {"LinkedFolder", head + victim + "{home}link/victim.txt {home}link/.victim.txt.3999999.1.tmp -\n",
       "names \"{home}link/victim.txt\""},
      {"LinkedJournal", "", "cannot be read: not a plain file but a symbolic link"},
      {"OldOutside",
       head + victim + "{out}victim.txt {out}.victim.txt.3999999.1.tmp {out}.victim.txt.3999999.1.old\n",
       "names \"{out}victim.txt\""},
      {"SecondJournalLine", head + "journal {out}.victim.txt.3999999.1.set\n" + homeFile,
       "holds the line \"journal {out}.victim.txt.3999999.1.set\", which names another journal than this one"},
      {"ItsOwnNameInAnotherFolder", head + "journal {out}.a.txt.3999999.1.set\n" + homeFile,
       "names \"{out}.a.txt.3999999.1.set\", which does not lie in its own folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileSetJournalFuzz::Folders folders = FileSetJournalFuzz::Lay(Dir());
    const std::string canary = FileSetJournalFuzz::Canary(folders.out);
    const std::string journal = folders.home + FileSetJournalFuzz::kJournal;
    if (c.journal.empty()) {
      std::filesystem::create_symlink(folders.out + ".victim.txt.3999999.1.set", journal);
    } else {
      std::ofstream(journal) << FileSetJournalFuzz::Expanded(c.journal, folders);
    }
    const std::vector<std::string> told = FileReplace::SettleFolder(folders.home);
    EXPECT_EQ(FileSetJournalFuzz::Canary(folders.out), canary);
    EXPECT_TRUE(Says(told, "The journal \"" + journal + "\" of a replacement cut short is left as it is: it " +
                               FileSetJournalFuzz::Expanded(c.why, folders)))
        << ::testing::PrintToString(told);
    EXPECT_TRUE(std::filesystem::is_symlink(journal) || std::filesystem::is_regular_file(journal));
    EXPECT_EQ(FileContent("home/a.txt"), "new a");
  }
}

}  // namespace
