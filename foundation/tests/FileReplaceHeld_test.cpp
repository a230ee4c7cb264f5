// Sets of files held after their commit (FileReplace::HeldSet), one over
// the other, as a board's records are held until its trims are stored:
// cut short anywhere before their release, the next settle brings back the
// files of before the first; released, the files keep the last set's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess_fixture.h"
#include "JournalFlood_fixture.h"
#include "SetVolume_fixture.h"
#include "TempDirectory_fixture.h"
#include "foundation/FileReplace.h"
#include "foundation/FileReplaceJournal.h"
#include "foundation/IOBase.h"
#include "foundation/IOBytes.h"
#include "foundation/Strings.h"

namespace {

// a and c there before, b not; the first set writes all three, the later
// one a and b again.
class HeldSetTest : public TempDirectoryTest {
 protected:
  void SetUp() override {
    TempDirectoryTest::SetUp();
    PutFilesOfBefore();
  }

  // a and c as before the sets, b not there.
  void PutFilesOfBefore() {
    PutFile("a", "old a");
    PutFile("c", "old c");
  }
  // The folder emptied, then the files of before.
  void StartOver() {
    for (const auto& entry : std::filesystem::directory_iterator(Dir())) std::filesystem::remove(entry.path());
    PutFilesOfBefore();
  }

  static constexpr char kBefore[] = "old a|-|old c|";
  static constexpr char kFirst[] = "first a|first b|first c|";
  static constexpr char kLater[] = "later a|later b|first c|";

  std::string Contents() const {
    std::string text;
    for (const char* name : {"a", "b", "c"}) text += (FileExists(name) ? FileContent(name) : "-") + "|";
    return text;
  }

  // The files given each with its content, as one set held in `held`
  // (nil: not held).
  FileReplace::SetOutcome Commit(const std::vector<std::pair<std::string, std::string>>& files,
                                 FileReplace::HeldSet* held) {
    std::vector<FileReplace::Replacement> replacements(files.size());
    std::vector<FileReplace::Replacement*> set;
    for (std::size_t n = 0; n < files.size(); ++n) {
      EXPECT_TRUE(FileReplace::Begin(Text(files[n].first), nullptr, replacements[n]));
      std::int32_t count = static_cast<std::int32_t>(files[n].second.size());
      EXPECT_TRUE(IOBytes::Write(replacements[n].handle, count, files[n].second.data()));
      set.push_back(&replacements[n]);
    }
    std::string failed;
    return FileReplace::CommitAll(set, failed, held);
  }

  FileReplace::SetOutcome CommitFirst(FileReplace::HeldSet* held) {
    return Commit({{"a", "first a"}, {"b", "first b"}, {"c", "first c"}}, held);
  }
  FileReplace::SetOutcome CommitLater(FileReplace::HeldSet* held) {
    return Commit({{"a", "later a"}, {"b", "later b"}}, held);
  }

  // Both sets held, the later one over the first. Their journals' numbers
  // have as many digits, so that their names sort as the sets were made:
  // the first first, which a settle must not put back first.
  void CommitBoth(FileReplace::HeldSet* held) {
    std::string name;
    while (FileReplaceJournal::MakeName(Path("a"), FileReplaceJournal::Kind::kTemporary, name) &&
           !name.ends_with("000.tmp")) {
    }
    EXPECT_EQ(CommitFirst(held), FileReplace::SetOutcome::kReplaced);
    EXPECT_EQ(Contents(), kFirst);
    EXPECT_EQ(CommitLater(held), FileReplace::SetOutcome::kReplaced);
  }
};

std::atomic<int> stepsLeft{0};
int KillAtTheStep(const char*, FileReplace::DiskStep) {
  if (--stepsLeft == 0) raise(SIGKILL);
  return 0;
}

bool Says(const std::vector<std::string>& told, std::string_view part) {
  return std::ranges::any_of(told, [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

std::string Lines(const std::vector<std::string>& told) {
  std::string text;
  for (const std::string& line : told) text += line + "\n";
  return text;
}

std::vector<std::string> Journals(const std::string& folder) {
  std::vector<std::string> journals;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".set") journals.push_back(entry.path().string());
  }
  return journals;
}

bool JournalThere(const std::string& folder) { return !Journals(folder).empty(); }

// The disk of a writer of held sets, at the making of their third journal
// (the one that makes the first two one): it kills the writer there, or
// fills up; every other step goes to `disk`.
FileReplace::DiskProc disk = nullptr;
int journalsBegun = 0;
int AtTheThirdJournal(const char* path, FileReplace::DiskStep step, int (*then)()) {
  if (step == FileReplace::DiskStep::kBegin && std::string_view(path).ends_with(".set") && ++journalsBegun == 3) {
    return then();
  }
  return disk != nullptr ? disk(path, step) : 0;
}
int KilledBeforeTheSetsAreMadeOne(const char* path, FileReplace::DiskStep step) {
  return AtTheThirdJournal(path, step, [] { return raise(SIGKILL); });
}
int FullBeforeTheSetsAreMadeOne(const char* path, FileReplace::DiskStep step) {
  return AtTheThirdJournal(path, step, [] { return ENOSPC; });
}

// A process killed at each step in turn (a fork per step) from the first
// set's commit to the release of both, the removals of their journals
// among them: while a journal stays, a start that leaves it unread behind
// a flood of journals names the files as left cut short (the next start
// that reads it puts them back, all of them to what they held before the
// first set, and says so, leaving nothing as it is); the next settle
// leaves the files of before the first set, or the later set's beside the
// first's c; never the first set's content alone, nor a file of before
// beside a new one, and nothing hidden, for a second settle to find.
TEST_F(HeldSetTest, SetsHeldOneOverTheOtherAndCutShortGoBackToTheFilesOfBeforeTheFirst) {
  for (int step = 1;; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    ChildProcess child([this, step] {
      stepsLeft = step;
      FileReplace::SetDiskProc(KillAtTheStep);
      FileReplace::HeldSet held;
      CommitBoth(&held);
      std::string failed;
      FileReplace::Release(held, failed);
      return 0;
    });
    ASSERT_TRUE(child.Started());
    int status = 0;
    ASSERT_TRUE(child.Ends("the writer of the held sets to be killed at its step, or to end", status));
    const bool journal = JournalThere(Dir());
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(UnsettledBehindAFlood(Dir()).empty(), !journal);
    }
    const std::vector<std::string> told = FileReplace::SettleFolder(Dir());
    const std::string contents = Contents();
    if (WIFEXITED(status)) {
      EXPECT_EQ(contents, kLater);
      EXPECT_TRUE(told.empty());
      break;
    }
    EXPECT_EQ(contents, journal ? kBefore : contents == kBefore ? kBefore : kLater) << Lines(told);
    EXPECT_EQ(Listing(), contents == kBefore ? "a c" : "a b c");
    EXPECT_FALSE(Says(told, "neither") || Says(told, "keep") || Says(told, "left as it is")) << Lines(told);
    EXPECT_EQ(Says(told, "their files of before are back in place"), journal) << Lines(told);
    EXPECT_TRUE(FileReplace::SettleFolder(Dir()).empty());
    for (const auto& [name, content] : {std::pair{"a", "old a"}, std::pair{"c", "old c"}}) PutFile(name, content);
    std::filesystem::remove(Path("b"));
  }
}

// While their process runs, another's settle leaves held sets as they are;
// released, they leave no hidden file, and the files keep the later set's.
TEST_F(HeldSetTest, HeldSetsStayWhileTheirProcessRunsAndGoWithTheirRelease) {
  FileReplace::HeldSet held;
  CommitBoth(&held);
  // One journal names the files of both.
  EXPECT_EQ(Journals(Dir()).size(), 1u);
  ChildProcess settle([this] {
    const std::vector<std::string> told = FileReplace::SettleFolder(Dir());
    return Contents() == kLater && !told.empty() && Says(told, "which made it, still runs") &&
                   !Says(told, "back in place")
               ? 0
               : 1;
  });
  ASSERT_TRUE(settle.Started());
  int status = 0;
  ASSERT_TRUE(settle.Ends("a settle beside the held sets", status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string failed;
  EXPECT_EQ(FileReplace::Release(held, failed), FileReplace::Ended::kGone);
  EXPECT_EQ(Contents(), kLater);
  EXPECT_EQ(Listing(), "a b c");
  EXPECT_TRUE(FileReplace::SettleFolder(Dir()).empty());
}

int LockNothing(const char*, FileReplace::DiskStep step) {
  return step == FileReplace::DiskStep::kLock ? ENOLCK : 0;
}

// Both sets held, then cut short before they were made one, the later
// set's journal left as it is by the next settle: the first set, beneath
// it, is left too, naming it, and the files of both are named as left cut
// short, none put back over the later set's content.
TEST_F(HeldSetTest, ASetBeneathALaterOneLeftAsItIsStaysToo) {
  struct Case {
    const char* name;
    // What is done to the journals, the first's and the later one's,
    // before the settle.
    void (*after)(const std::string& first, const std::string& later);
    FileReplace::DiskProc disk;
    const char* why;  // after "it " in the first's line
  };
  const Case cases[] = {
      {"TheLaterDamaged", [](const std::string&, const std::string& later) {
         std::ofstream(later, std::ios::app) << "junk\n";
       },
       nullptr, "lies beneath the later journal \"%L\" of its process, left as it is, whose files cannot be told"},
      // The later one too young to be taken for one cut short.
      {"OnAVolumeThatLocksNothingTheFirstOldTheLaterYoung", [](const std::string& first, const std::string&) {
         const std::filesystem::file_time_type now = std::filesystem::last_write_time(first);
         std::filesystem::last_write_time(first, now - std::chrono::minutes(20));
       },
       LockNothing, "names \"%A\", which the later journal \"%L\" of its process, left as it is, names too"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildProcess child([this, &c] {
      disk = c.disk;
      FileReplace::SetDiskProc(KilledBeforeTheSetsAreMadeOne);
      FileReplace::HeldSet held;
      CommitBoth(&held);
      return 0;
    });
    ASSERT_TRUE(child.Started());
    int status = 0;
    ASSERT_TRUE(child.Ends("the writer of the held sets to be killed", status));
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> journals = Journals(Dir());
    ASSERT_EQ(journals.size(), 2u);
    // Both are named after a; the later set's has the greater number.
    std::ranges::sort(journals, {}, [](const std::string& path) {
      const std::string number = path.substr(0, path.rfind('.'));
      return std::stoul(number.substr(number.rfind('.') + 1));
    });
    c.after(journals.front(), journals.back());
    FileReplace::SetDiskProc(c.disk);
    const FileReplace::Settled settled = FileReplace::SettleBeforeReading(Dir());
    FileReplace::SetDiskProc(nullptr);
    EXPECT_EQ(Contents(), kLater);
    std::string why = c.why;
    why.replace(why.find("%L"), 2, journals.back());
    if (why.find("%A") != std::string::npos) why.replace(why.find("%A"), 2, Path("a"));
    EXPECT_TRUE(Says(settled.lines, "The journal \"" + journals.front() +
                                        "\" of a replacement cut short is left as it is: it " + why + "."))
        << Lines(settled.lines);
    EXPECT_EQ(settled.unsettled, (std::vector<std::string>{Path("a"), Path("b"), Path("c")}));
    StartOver();
  }
}

// The later set committed over the held one, but their one journal not
// written (the disk full): the later set goes back, and the held one
// stays, its files going back to those of before it where it is cut
// short.
TEST_F(HeldSetTest, ALaterSetThatCannotBeMadeOneWithTheHeldGoesBackAndTheHeldStays) {
  ChildProcess child([this] {
    FileReplace::SetDiskProc(FullBeforeTheSetsAreMadeOne);
    FileReplace::HeldSet held;
    if (CommitFirst(&held) != FileReplace::SetOutcome::kReplaced ||
        CommitLater(&held) != FileReplace::SetOutcome::kUnchanged ||
        Contents() != kFirst || Journals(Dir()).size() != 1) {
      return 1;
    }
    raise(SIGKILL);
    return 0;
  });
  ASSERT_TRUE(child.Started());
  int status = 0;
  ASSERT_TRUE(child.Ends("the writer of the held sets to be killed", status));
  ASSERT_TRUE(WIFSIGNALED(status)) << "the later set did not go back alone: " << status;
  const std::vector<std::string> told = FileReplace::SettleFolder(Dir());
  EXPECT_EQ(Contents(), kBefore);
  EXPECT_EQ(Listing(), "a c");
  EXPECT_TRUE(Says(told, "their files of before are back in place")) << Lines(told);
}

// HeldSetTest's folder on the volume.
class VolumeHeldSetTest : public OnEachSetVolume<HeldSetTest> {
 protected:
  // The folder's names, but for the temporary files a writer made under
  // their names (a volume that makes no unnamed files), which a start
  // leaves unsaid for the instant their maker may not have locked them.
  std::string ListingButNewTemporaries() const {
    const bool named = GetParam().fuse || !GetParam().unnamed;
    std::istringstream names(Listing());
    std::string kept;
    for (std::string name; names >> name;) {
      if (named && name.starts_with('.') && name.ends_with(".tmp")) continue;
      kept += (kept.empty() ? "" : " ") + name;
    }
    return kept;
  }

  void SetUpOnTheVolume() override { PutFilesOfBefore(); }
};

// The disk of a folder that does not let the nth journal removal of a
// writer go.
std::atomic<int> removalsLeft{0};
int RefuseTheNthRemoval(const char* path, FileReplace::DiskStep step) {
  return step == FileReplace::DiskStep::kRemove && --removalsLeft == 0 ? EPERM : AsTheSetVolume(path, step);
}

// A folder that does not let a set's journal go once, at a plain set's
// commit, at a later set's made one with a held one, or at a release:
// the files stay new, the set is not said to be done (kUnconfirmed, or
// the release kKept, with the folder and the refusal), and the writer
// puts no further set there; once it has ended, the next settle puts
// every file back to what it held before the first set, and says so.
TEST_P(VolumeHeldSetTest, AJournalTheFolderDoesNotLetGoPutsTheFilesBackAtTheNextStart) {
  using Outcome = FileReplace::SetOutcome;
  using FileReplace::Ended;
  const struct {
    const char* name;
    bool held;
    bool later;  // a later set held over the first
    Outcome first;
    Ended released;
    const char* left;  // the files as the writer leaves them
  } cases[] = {
      {"APlainSetsCommit", false, false, Outcome::kUnconfirmed, Ended::kGone, kFirst},
      {"ALaterSetMadeOneWithTheHeld", true, true, Outcome::kReplaced, Ended::kKept, kLater},
      {"AHeldSetsRelease", true, false, Outcome::kReplaced, Ended::kKept, kFirst},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartOver();
    ChildProcess child([&] {
      removalsLeft = 1;
      FileReplace::SetDiskProc(RefuseTheNthRemoval);
      FileReplace::HeldSet held;
      if (CommitFirst(c.held ? &held : nullptr) != c.first) return 1;
      if (c.later && CommitLater(&held) != Outcome::kUnconfirmed) return 2;
      std::string failed;
      if (FileReplace::Release(held, failed) != c.released) return 3;
      if (c.released != Ended::kGone && (failed != Dir() || IOBase::Result != IOBase::HostErrorCode(EPERM))) {
        return 4;
      }
      // No set is put in place over files that go back.
      if (CommitLater(nullptr) != Outcome::kUnchanged) return 5;
      return Contents() == c.left && JournalThere(Dir()) ? 0 : 6;
    });
    ASSERT_TRUE(child.Started());
    int status = 0;
    ASSERT_TRUE(child.Ends("the writer's end", status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::vector<std::string> told = FileReplace::SettleFolder(Dir());
    EXPECT_TRUE(Says(told, "their files of before are back in place")) << Lines(told);
    EXPECT_FALSE(Says(told, "neither") || Says(told, "keep") || Says(told, "left as it is")) << Lines(told);
    EXPECT_EQ(Contents(), kBefore);
    EXPECT_EQ(ListingButNewTemporaries(), "a c");
    EXPECT_TRUE(FileReplace::SettleFolder(Dir()).empty());
  }
}

// A disk whose flushes of the folder fail once, and a power cut after.
// What changes in the folder (a journal removed or named, a file renamed
// in place) is kept once the first flush after it succeeds, and lost for
// good where that flush fails: a later flush that succeeds does not bring
// it to disk. The writer logs each change and flush, keeping a copy of
// what the change took (a removed journal, the file a rename replaced),
// beside the volume; the power cut undoes every change not kept, the
// latest first. The writer may be killed right after the first flush
// after the one that failed. Every other step is the volume's.
struct FailingDisk {
  std::string aside;  // with its '/': the log, and what the changes took
  int failing = 0;    // the number of the flush that fails
  bool killAtTheNextFlush = false;
  int flushes = 0;
  int changes = 0;
};
FailingDisk failingDisk;

void Log(const std::string& line) { std::ofstream(failingDisk.aside + "log", std::ios::app) << line << '\n'; }

int FlushFailingOnce(const char* path, FileReplace::DiskStep step) {
  const std::string taken = failingDisk.aside + std::to_string(++failingDisk.changes);
  const bool journal = std::string_view(path).ends_with(".set");
  switch (step) {
    case FileReplace::DiskStep::kRemove:
      std::filesystem::copy_file(path, taken);
      Log(std::string("removed ") + path + " " + taken);
      break;
    case FileReplace::DiskStep::kPlace:
      if (journal) {
        Log(std::string("named ") + path);
      } else {
        std::error_code absent;
        std::filesystem::copy_file(path, taken, absent);
        Log(std::string("renamed ") + path + " " + (absent ? "-" : taken));
      }
      break;
    case FileReplace::DiskStep::kFlushFolder:
      if (++failingDisk.flushes == failingDisk.failing) {
        Log("failed");
        return EIO;
      }
      Log("flushed");
      if (failingDisk.flushes > failingDisk.failing && failingDisk.killAtTheNextFlush) raise(SIGKILL);
      break;
    default:
      break;
  }
  return AsTheSetVolume(path, step);
}

// The power cut: every change the disk did not keep undone, the latest
// first, so that a file renamed twice gets what it held before the first.
void PowerCut() {
  struct Change {
    std::string kind;
    std::string path;
    std::string taken;
  };
  std::vector<Change> pending;
  std::vector<Change> lost;
  std::ifstream log(failingDisk.aside + "log");
  for (std::string line; std::getline(log, line);) {
    std::istringstream words(line);
    Change change;
    words >> change.kind >> change.path >> change.taken;
    if (change.kind == "failed") {
      lost.insert(lost.end(), pending.begin(), pending.end());
      pending.clear();
    } else if (change.kind == "flushed") {
      // A rename kept settles its file, whatever was lost of it before.
      for (const Change& kept : pending) {
        std::erase_if(lost, [&](const Change& one) { return one.kind == "renamed" && one.path == kept.path; });
      }
      pending.clear();
    } else {
      pending.push_back(change);
    }
  }
  lost.insert(lost.end(), pending.begin(), pending.end());
  for (auto change = lost.rbegin(); change != lost.rend(); ++change) {
    if (change->kind == "removed") std::filesystem::copy_file(change->taken, change->path);
    if (change->kind == "named" || (change->kind == "renamed" && change->taken == "-")) {
      std::filesystem::remove(change->path);
    }
    if (change->kind == "renamed" && change->taken != "-") {
      std::filesystem::copy_file(change->taken, change->path, std::filesystem::copy_options::overwrite_existing);
    }
  }
}

// Each flush in turn fails once while two sets are committed, held one
// over the other and released (as a board's records and then its trims),
// or one after the other: no step counts on that flush, so whether the
// writer is killed at its next flush, before the release or ends after
// it, and whether a power cut then undoes what the disk did not keep or
// the disk kept it all, the next settle leaves every file as before the
// first set, saying so where a journal was left and nothing of a file
// holding neither content, or (no journal left) every file new. Of two
// sets not held, the first may have ended whole, and stay.
TEST_P(VolumeHeldSetTest, AFlushThatFailsOnceLeavesTheFilesAllOldOrAllNewThroughAPowerCut) {
  enum class End { kAtTheNextFlush, kBeforeTheRelease, kAfterIt };
  const struct {
    const char* name;
    bool held;
    int flushes;  // of the whole, none failing
  } flows[] = {{"HeldOneOverTheOther", true, 8}, {"OneAfterTheOther", false, 6}};
  const std::string aside =
      std::filesystem::path(Root()).parent_path().parent_path() / ("aside-" + std::to_string(getpid()));
  for (const auto& flow : flows) {
    for (const bool powerCut : {true, false}) {
      for (const End end : {End::kAtTheNextFlush, End::kBeforeTheRelease, End::kAfterIt}) {
        for (int failing = 1;; ++failing) {
          SCOPED_TRACE(std::string(flow.name) + ", flush " + std::to_string(failing) + " failing, ending " +
                       std::to_string(static_cast<int>(end)) + (powerCut ? ", a power cut after" : ""));
          StartOver();
          std::filesystem::remove_all(aside);
          std::filesystem::create_directories(aside);
          failingDisk = {aside + "/", failing, end == End::kAtTheNextFlush, 0, 0};
          ChildProcess child([&] {
            FileReplace::SetDiskProc(FlushFailingOnce);
            FileReplace::HeldSet held;
            FileReplace::HeldSet* holding = flow.held ? &held : nullptr;
            CommitFirst(holding);
            CommitLater(holding);
            if (end == End::kBeforeTheRelease) {
              if (failingDisk.flushes < failing) return 3;
              raise(SIGKILL);
            }
            std::string failed;
            FileReplace::Release(held, failed);
            return failingDisk.flushes < failing ? 3 : 0;
          });
          ASSERT_TRUE(child.Started());
          int status = 0;
          ASSERT_TRUE(child.Ends("the writer to be killed or to end", status));
          // Every flush failed once in turn.
          if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
            EXPECT_EQ(failing - 1, end == End::kBeforeTheRelease && flow.held ? flow.flushes - 1 : flow.flushes);
            break;
          }
          if (powerCut) PowerCut();
          const bool journal = JournalThere(Dir());
          const std::vector<std::string> told = FileReplace::SettleFolder(Dir());
          const std::string contents = Contents();
          EXPECT_TRUE(contents == kLater || contents == kBefore || (!flow.held && contents == kFirst)) << contents;
          EXPECT_EQ(Says(told, "their files of before are back in place"), journal) << Lines(told);
          EXPECT_FALSE(Says(told, "neither") || Says(told, "keep") || Says(told, "left as it is")) << Lines(told);
          EXPECT_EQ(ListingButNewTemporaries(), contents == kBefore ? "a c" : "a b c");
          EXPECT_TRUE(FileReplace::SettleFolder(Dir()).empty());
        }
      }
    }
  }
  std::filesystem::remove_all(aside);
}

// How surely the next start puts back what a release of sets held one over
// the other leaves, where a flush of their folder fails at a step: a
// journal stays wherever a flush failed before the release's own removal,
// and where that removal's flush fails, a power cut may bring it back.
std::atomic<int> flushesLeft{0};
int FailTheNthFlush(const char* path, FileReplace::DiskStep step) {
  return step == FileReplace::DiskStep::kFlushFolder && --flushesLeft == 0 ? EIO : AsTheSetVolume(path, step);
}

TEST_P(VolumeHeldSetTest, AReleaseTellsWhetherTheNextStartPutsTheFilesBack) {
  using Outcome = FileReplace::SetOutcome;
  using FileReplace::Ended;
  const struct {
    const char* name;
    int failing;  // the flush that fails
    Outcome first;
    Outcome later;
    Ended released;  // Release's result
  } cases[] = {
      {"TheFirstSetsRenames", 2, Outcome::kUnconfirmed, Outcome::kUnchanged, Ended::kKept},
      {"TheLaterSetsJournal", 3, Outcome::kReplaced, Outcome::kUnchanged, Ended::kKept},
      {"TheLaterSetsRenames", 4, Outcome::kReplaced, Outcome::kUnconfirmed, Ended::kKept},
      {"TheLaterJournalsRemoval", 6, Outcome::kReplaced, Outcome::kUnconfirmed, Ended::kKept},
      {"TheReleasesRemoval", 8, Outcome::kReplaced, Outcome::kReplaced, Ended::kUnconfirmed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartOver();
    ChildProcess child([&] {
      flushesLeft = c.failing;
      FileReplace::SetDiskProc(FailTheNthFlush);
      FileReplace::HeldSet held;
      if (CommitFirst(&held) != c.first || CommitLater(&held) != c.later) return 1;
      std::string failed;
      return FileReplace::Release(held, failed) == c.released && failed == Dir() &&
                     IOBase::Result == IOBase::HostErrorCode(EIO)
                 ? 0
                 : 2;
    });
    ASSERT_TRUE(child.Started());
    int status = 0;
    ASSERT_TRUE(child.Ends("the writer's end", status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

// The release's halves: once the journal is gone and that is on disk
// (EndHeld, which lets go of the sets' mark then), the files stay new
// whatever cuts the writer short, and what the sets kept beside them
// (their old links) goes with LetGo, each removal seen by the disk. Killed
// between the two, or at each of those removals, the writer leaves the
// later set's files, and a settle puts nothing back: it removes what
// stays, without a word, for nothing of the sets was cut short.
std::atomic<bool> lettingGo{false};
std::atomic<int> letGo{0};
int KillAtTheNthLetGo(const char* path, FileReplace::DiskStep step) {
  if (step == FileReplace::DiskStep::kLetGo && lettingGo && ++letGo == stepsLeft) raise(SIGKILL);
  return AsTheSetVolume(path, step);
}

TEST_P(VolumeHeldSetTest, EndedHeldSetsKeepTheirFilesNewWhereTheWriterIsKilledBeforeWhatTheyKeptIsGone) {
  for (int kill = 0;; ++kill) {
    SCOPED_TRACE("killed at the removal " + std::to_string(kill) + " of what the sets kept (0: before the first)");
    StartOver();
    ChildProcess child([&] {
      stepsLeft = kill;
      letGo = 0;
      FileReplace::SetDiskProc(KillAtTheNthLetGo);
      FileReplace::HeldSet held;
      CommitBoth(&held);
      std::string failed;
      if (FileReplace::EndHeld(held, failed) != FileReplace::Ended::kGone || JournalThere(Dir())) return 1;
      if (kill == 0) raise(SIGKILL);
      lettingGo = true;
      FileReplace::LetGo(held);
      // The old links of a and c.
      return letGo == 2 ? 3 : 2;
    });
    ASSERT_TRUE(child.Started());
    int status = 0;
    ASSERT_TRUE(child.Ends("the writer to be killed or to end", status));
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 3);
      EXPECT_EQ(kill, 3);
      break;
    }
    EXPECT_EQ(Contents(), kLater);
    const std::vector<std::string> told = FileReplace::SettleFolder(Dir());
    EXPECT_TRUE(told.empty()) << Lines(told);
    EXPECT_EQ(ListingButNewTemporaries(), "a b c");
    EXPECT_EQ(Contents(), kLater);
  }
}

// A set held after the others ended stays held through their LetGo: its
// journal stays, for a cut to put its files back, until its own release.
TEST_F(HeldSetTest, ASetHeldAfterTheOthersEndedStaysHeldThroughTheirLetGo) {
  FileReplace::HeldSet held;
  ASSERT_EQ(CommitFirst(&held), FileReplace::SetOutcome::kReplaced);
  std::string failed;
  ASSERT_EQ(FileReplace::EndHeld(held, failed), FileReplace::Ended::kGone) << failed;
  ASSERT_EQ(CommitLater(&held), FileReplace::SetOutcome::kReplaced);
  FileReplace::LetGo(held);
  EXPECT_TRUE(JournalThere(Dir()));
  EXPECT_EQ(FileReplace::Release(held, failed), FileReplace::Ended::kGone) << failed;
  EXPECT_FALSE(JournalThere(Dir()));
  EXPECT_EQ(Contents(), kLater);
  EXPECT_EQ(Listing(), "a b c");
}

// A set committed in the current folder, by a name that does not name it
// (a file new there), whose folder's flush after its renames fails names
// the folder whole.
int FailTheFlushesAfterTheFirst(const char* path, FileReplace::DiskStep step) {
  return step == FileReplace::DiskStep::kFlushFolder && --flushesLeft < 0 ? EIO : AsTheSetVolume(path, step);
}

TEST_P(VolumeHeldSetTest, AFailureInTheCurrentFolderNamesItWhole) {
  ChildProcess child([&] {
    Strings::Clear(IOBase::DefaultDir);
    flushesLeft = 1;
    FileReplace::SetDiskProc(FailTheFlushesAfterTheFirst);
    FileReplace::HeldSet held;
    std::vector<FileReplace::Replacement> replacements(1);
    std::vector<FileReplace::Replacement*> set{&replacements[0]};
    std::int32_t count = 3;
    if (!FileReplace::Begin("b", nullptr, replacements[0]) || !IOBytes::Write(replacements[0].handle, count, "new")) {
      return 1;
    }
    std::string failed;
    if (FileReplace::CommitAll(set, failed, &held) != FileReplace::SetOutcome::kUnconfirmed || failed != Dir()) {
      return 2;
    }
    return FileReplace::Release(held, failed) == FileReplace::Ended::kKept && failed == Dir() ? 0 : 3;
  });
  ASSERT_TRUE(child.Started());
  int status = 0;
  ASSERT_TRUE(child.Ends("the writer's end", status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeHeldSetTest, SetVolumes(), SetVolumeName);

}  // namespace

namespace {

// Journals of one process left by anyone, whose old links are folded one
// into another: an old link that is a symbolic link to a file outside the
// folder is neither followed nor taken for content of before, nor is a
// file of the set that is one, though the file it names holds what the
// journals say a set put in place; that file is neither read into a
// put-back, renamed nor removed.
TEST_F(HeldSetTest, JournalsFoldedOneIntoAnotherTouchNothingOutsideTheirFolder) {
  const std::filesystem::path canary =
      std::filesystem::path(Root()).parent_path().parent_path() / ("canary-" + std::to_string(getpid()));
  std::ofstream(canary) << "outside";
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  const int outside = open(canary.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_TRUE(outside >= 0 && FileReplaceJournal::ContentHash(outside, size, hash));
  close(outside);
  constexpr pid_t kGone = 999999;
  const auto name = [&](unsigned serial, const char* kind) {
    return Path(".a." + std::to_string(kGone) + "." + std::to_string(serial) + "." + kind);
  };
  for (const bool linkedOut : {false, true}) {
    SCOPED_TRACE(linkedOut ? "ItsFileALinkOutside" : "ItsFileWrittenSince");
    for (const auto& entry : std::filesystem::directory_iterator(Dir())) std::filesystem::remove(entry.path());
    if (linkedOut) {
      std::filesystem::create_symlink(canary, Path("a"));
    } else {
      PutFile("a", "old a");
    }
    PutFile(".a.999999.11.old", "before");
    std::filesystem::create_hard_link(Path(".a.999999.11.old"), Path(".a.999999.21.old"));
    std::filesystem::create_symlink(canary, Path(".a.999999.2.old"));
    // The earliest names the link to the canary; the middle one names the
    // node the latest does, which folds it in, and then asks of the
    // earliest. Each put in place what the canary holds.
    const struct {
      unsigned serial;
      unsigned old;
    } sets[] = {{1, 2}, {10, 11}, {20, 21}};
    for (const auto& set : sets) {
      FileReplaceJournal::Set journal{kGone, set.serial, 0, {name(set.serial, "set")},
                                      {{Path("a"), name(set.serial + 100, "tmp"), name(set.old, "old"), size, hash}}};
      PutFile(".a.999999." + std::to_string(set.serial) + ".set", FileReplaceJournal::Text(journal));
    }
    const std::vector<std::string> told = FileReplace::SettleFolder(Dir());
    // The middle set went with the latest; a is left as it is.
    EXPECT_EQ(told.size(), 2u) << Lines(told);
    EXPECT_TRUE(Says(told, "\"" + Path("a") + "\" holds neither")) << Lines(told);
    if (linkedOut) {
      EXPECT_TRUE(std::filesystem::is_symlink(Path("a")));
      EXPECT_EQ(std::filesystem::read_symlink(Path("a")), canary);
    } else {
      EXPECT_EQ(FileContent("a"), "old a");
    }
    std::ifstream kept(canary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "outside");
  }
  std::filesystem::remove(canary);
}

}  // namespace
