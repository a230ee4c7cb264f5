// Sets cut short by two runs of the program that had one process number
// (a container's first process always has the same), both over a probe's
// SCALE and C-fast record files: each run counts its sets from 0, so the
// later run's journal may have the lower number, and only the run each
// journal names tells which run's set goes back first.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ChildProcess_fixture.h"
#include "SetVolume_fixture.h"
#include "TempDirectory_fixture.h"
#include "foundation/FileReplace.h"
#include "foundation/FileReplaceJournal.h"
#include "foundation/IOBytes.h"

namespace {

constexpr char kScale[] = "SCALE-123456.TLV";
constexpr char kCFast[] = "CFAST-123456.TLV";

// How many of its two files a store of the records renamed in place
// before it was cut short (2: cut before its journal went).
int renamesBeforeTheCut = 0;
int CutTheStore(const char* path, FileReplace::DiskStep step) {
  static int renamed = 0;
  const bool rename = step == FileReplace::DiskStep::kPlace && std::string_view(path).ends_with(".TLV");
  const bool flushOfTheRenames = step == FileReplace::DiskStep::kFlushFolder && renamed == 2;
  if ((rename || flushOfTheRenames) && renamed == renamesBeforeTheCut) raise(SIGKILL);
  if (rename) ++renamed;
  return AsTheSetVolume(path, step);
}

std::string TextOf(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The hidden file at the path as the process `to` would have named it,
// its number `by` higher.
std::string Renumbered(const std::string& path, pid_t to, unsigned by) {
  FileReplaceJournal::Hidden hidden;
  if (!FileReplaceJournal::Parse(path, hidden)) return path;
  return hidden.folder + "." + hidden.name + "." + std::to_string(to) + "." + std::to_string(hidden.serial + by) +
         path.substr(path.rfind('.'));
}

// A journal and the set it holds.
struct Journal {
  std::string path;
  FileReplaceJournal::Set set;
};

// The files of before stored, then two runs' stores of new records, each
// cut short; the earlier run's hidden files are given the later run's
// process number, and numbers above the later run's own.
class TwoRunsTest : public OnEachSetVolume<TempDirectoryTest> {
 protected:
  std::string Contents() const { return FileContent(kScale) + "|" + FileContent(kCFast) + "|"; }
  std::string Records(const std::string& whose) const {
    return "SCALE of " + whose + "|CFAST of " + whose + "|";
  }

  // Both files written as one set, each holding whose content it is.
  FileReplace::SetOutcome Store(const std::string& whose) const {
    FileReplace::Replacement replacements[2];
    FileReplace::Replacement* set[] = {&replacements[0], &replacements[1]};
    for (int n = 0; n < 2; ++n) {
      const std::string name = n == 0 ? kScale : kCFast;
      EXPECT_TRUE(FileReplace::Begin(Text(Path(name)), nullptr, replacements[n]));
      const std::string content = name.substr(0, 5) + " of " + whose;
      std::int32_t count = static_cast<std::int32_t>(content.size());
      EXPECT_TRUE(IOBytes::Write(replacements[n].handle, count, content.data()));
    }
    std::string failed;
    return FileReplace::CommitAll(set, failed);
  }

  // A run of the program that stores the records and is cut short once
  // it renamed `renamed` of them: its process number.
  pid_t StoreCutShort(const std::string& whose, int renamed) const {
    ChildProcess run([&] {
      renamesBeforeTheCut = renamed;
      FileReplace::SetDiskProc(CutTheStore);
      Store(whose);
      return 0;
    });
    int status = 0;
    EXPECT_TRUE(run.Started() && run.Ends("the run that stores the records to be cut short", status));
    EXPECT_TRUE(WIFSIGNALED(status));
    return run.Pid();
  }

  // The journals of the process in the folder, each read.
  std::vector<Journal> JournalsOf(pid_t pid) const {
    std::vector<Journal> journals;
    for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
      FileReplaceJournal::Hidden hidden;
      const std::string path = entry.path().string();
      if (!FileReplaceJournal::Parse(path, hidden) || hidden.pid != pid || !path.ends_with(".set")) continue;
      Journal journal{path, {}};
      std::string why;
      EXPECT_TRUE(FileReplaceJournal::Read(TextOf(path), path, journal.set, why)) << path << " " << why;
      journals.push_back(std::move(journal));
    }
    return journals;
  }

  // The hidden files of the process `from` given the number `to`, and
  // numbers `by` higher; its journals rewritten so, each keeping its run.
  void Renumber(pid_t from, pid_t to, unsigned by) const {
    for (Journal& journal : JournalsOf(from)) {
      FileReplaceJournal::Set& set = journal.set;
      set.pid = to;
      set.serial += by;
      for (std::string& path : set.journals) path = Renumbered(path, to, by);
      for (FileReplaceJournal::Entry& entry : set.entries) {
        entry.temporary = Renumbered(entry.temporary, to, by);
        if (!entry.old.empty()) entry.old = Renumbered(entry.old, to, by);
      }
      std::ofstream(Renumbered(journal.path, to, by)) << FileReplaceJournal::Text(set);
      std::filesystem::remove(journal.path);
    }
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
      FileReplaceJournal::Hidden hidden;
      if (FileReplaceJournal::Parse(entry.path().string(), hidden) && hidden.pid == from) {
        others.push_back(entry.path().string());
      }
    }
    for (const std::string& path : others) std::filesystem::rename(path, Renumbered(path, to, by));
  }

  // The files of before stored by this process, which so has a run of
  // its own before the two it forks; then the two runs' stores, cut
  // short, their journals found as `earlier` and `later`.
  void CutShortTwice(int earlierRenamed, int laterRenamed) {
    ASSERT_EQ(Store("before"), FileReplace::SetOutcome::kReplaced);
    const pid_t first = StoreCutShort("the earlier run", earlierRenamed);
    const pid_t second = StoreCutShort("the later run", laterRenamed);
    Renumber(first, second, 1000);
    std::vector<Journal> journals = JournalsOf(second);
    ASSERT_EQ(journals.size(), 2u);
    if (journals[0].set.serial < journals[1].set.serial) std::swap(journals[0], journals[1]);
    earlier = journals[0];
    later = journals[1];
    ASSERT_GT(later.set.run, earlier.set.run);
    ASSERT_LT(later.set.serial, earlier.set.serial);
  }
  Journal earlier;
  Journal later;

  std::string BackInPlace() const {
    return "A replacement of \"" + Path(kScale) + "\" and \"" + Path(kCFast) +
           "\" as one was cut short: their files of before are back in place.";
  }
};

// Whichever of the files each run renamed, a start puts both sets back,
// the later run's first, each said, and every file holds what it held
// before the earlier run. Put back first, the earlier run's set would
// find a file holding the later run's content, neither of its own, and
// the later run's would then bring back the earlier run's new content;
// folded into the earlier run's set as though made one with it, the later
// run's set would leave its content in place unsaid. So does a set that
// the program wrote before it marked runs, which is of a run before every
// marked one.
TEST_P(TwoRunsTest, SetsOfTwoRunsThatHadOneProcessNumberGoBackTheLaterRunFirst) {
  struct Case {
    const char* name;
    int earlierRenamed;
    int laterRenamed;
    bool earlierUnmarked = false;  // the earlier run's journal without its run line
  };
  for (const Case& c : {Case{"TheEarlierRenamedBothTheLaterOne", 2, 1}, Case{"TheEarlierRenamedOneTheLaterBoth", 1, 2},
                        Case{"TheEarlierRenamedNoneTheLaterOne", 0, 1},
                        Case{"TheEarlierWrittenBeforeRunsWereMarked", 2, 1, true}}) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : std::filesystem::directory_iterator(Dir())) std::filesystem::remove(entry.path());
    ASSERT_NO_FATAL_FAILURE(CutShortTwice(c.earlierRenamed, c.laterRenamed));
    if (c.earlierUnmarked) {
      std::string text = TextOf(earlier.path);
      const std::size_t run = text.find("\nrun ");
      text.erase(run, text.find('\n', run + 1) - run);
      std::ofstream(earlier.path, std::ios::trunc) << text;
    }
    const std::vector<std::string> told = FileReplace::SettleFolder(Dir());
    EXPECT_EQ(told, std::vector<std::string>(2, BackInPlace()));
    EXPECT_EQ(Contents(), Records("before"));
    EXPECT_EQ(Listing(), std::string(kCFast) + " " + kScale);
  }
}

// Of two runs' sets, one whose journal a start leaves as it is keeps the
// other beneath it where that is of an earlier run, whatever their
// numbers: put back alone, the earlier run's set would find the later
// run's content in a file, and leave it beside its own files of before.
// So it does where the left journal's run cannot be told (it gives none
// that is a number, or its maker holds it, and it is not read). The later
// run's set goes back over an earlier run's left as it is.
TEST_P(TwoRunsTest, ASetStaysBeneathALaterRunsJournalLeftAsItIs) {
  struct Case {
    const char* name;
    bool laterLeft;  // else the earlier run's journal is left
    void (*damage)(std::string& journal);  // nil: it is locked as its maker holds it while it runs
    const char* told;  // of the earlier run's set, left beneath the later's "%J"
  };
  const auto junkAfterItsFiles = [](std::string& journal) { journal += "junk\n"; };
  const auto aRunThatIsNoNumber = [](std::string& journal) {
    const std::size_t run = journal.find("\nrun ") + 1;
    journal.replace(run, journal.find('\n', run) - run, "run soon");
  };
  const Case cases[] = {
      {"TheLaterRunsDamaged", true, junkAfterItsFiles,
       "lies beneath the later journal \"%J\" of its process, left as it is, whose files cannot be told"},
      {"TheLaterRunsGivingARunThatIsNoNumber", true, aRunThatIsNoNumber,
       "may lie beneath the journal \"%J\" of its process number, left as it is, whose run and files cannot be "
       "told"},
      {"TheLaterRunsInUse", true, nullptr,
       "may lie beneath the journal \"%J\" of its process number, left as it is, whose run and files cannot be "
       "told"},
      {"TheEarlierRunsDamaged", false, junkAfterItsFiles, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : std::filesystem::directory_iterator(Dir())) std::filesystem::remove(entry.path());
    ASSERT_NO_FATAL_FAILURE(CutShortTwice(2, 1));
    const std::string& left = c.laterLeft ? later.path : earlier.path;
    std::string text = TextOf(left);
    if (c.damage != nullptr) c.damage(text);
    std::ofstream(left, std::ios::trunc) << text;
    const int maker = c.damage != nullptr ? -1 : open(left.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(c.damage != nullptr || (maker >= 0 && flock(maker, LOCK_EX) == 0));
    const std::string cutShort = Contents();
    const FileReplace::Settled settled = FileReplace::SettleBeforeReading(Dir());
    if (maker >= 0) close(maker);
    const std::string lines = ::testing::PrintToString(settled.lines);
    if (c.laterLeft) {
      std::string why = c.told;
      why.replace(why.find("%J"), 2, later.path);
      const std::string beneath =
          "The journal \"" + earlier.path + "\" of a replacement cut short is left as it is: it " + why + ".";
      EXPECT_EQ(std::ranges::count(settled.lines, beneath), 1) << lines;
      EXPECT_EQ(settled.lines.size(), 2u) << lines;
      EXPECT_EQ(Contents(), cutShort);
      EXPECT_EQ(settled.unsettled, (std::vector<std::string>{Path(kCFast), Path(kScale)}));
    } else {
      EXPECT_EQ(std::ranges::count(settled.lines, BackInPlace()), 1) << lines;
      EXPECT_EQ(Contents(), Records("the earlier run"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, TwoRunsTest, SetVolumes(), SetVolumeName);

}  // namespace
