// The backup of a QRN 5+5 unit's record before a firmware write, on the
// simulated unit (serial 123450): which file holds it afterwards, and what
// the comparison with a kept backup leaves in the temporary folder.
#include "calibration/QRN55CalibBackup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "calibration/tests/Mereth_fixture.h"
#include "foundation/RealTime.h"
#include "foundation/tests/Setting_fixture.h"

namespace {

constexpr char kKept[] = "QRN55Calib_123450.txt";

class BackupRun : public MerethTest {
 protected:
  // The names in the folder, sorted.
  static std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> Backups() const {
    std::vector<std::string> names = Names(Dir());
    std::erase_if(names, [](const std::string& name) { return !name.starts_with("QRN55Calib_"); });
    return names;
  }
  // The notebook's last line that contains text, or "" when none does.
  static std::string LastLineWith(const std::string& text) {
    const std::vector<std::string> lines = Notebook();
    const auto line = std::find_if(lines.rbegin(), lines.rend(),
                                   [&](const std::string& l) { return l.find(text) != std::string::npos; });
    return line == lines.rend() ? std::string() : *line;
  }
  // The steps in the program, the unit initialised.
  void WithTheUnit(const std::function<void()>& steps) {
    Run([&] {
      Choose(1, 5);
      Initialize();
      steps();
    });
  }
  // The backup made, its notebook line in `said`.
  static bool Save(std::string& said) {
    const bool saved = QRN55CalibBackup::Save();
    said = LastLineWith("QRN55-Calibration");
    return saved;
  }
  // Today's dated name of the backup, with its "_n" where given.
  static std::string Dated(const std::string& suffix = "") {
    char date[32] = {};
    RealTime::ToAltDate(RealTime::GetCalendarTime(), date, false, false);
    return std::string("QRN55Calib_123450_") + date + suffix + ".txt";
  }
};

// A kept backup counts when it is the unit's record; otherwise the record
// goes beside it under the day's name, numbered when that is taken too.
TEST_F(BackupRun, TheKeptFileWhenCurrentElseADatedOneBesideIt) {
  const std::string today = Dated();
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // stale ones
    bool keptCurrent;
    std::string written;
  };
  const Case cases[] = {
      {"none kept", {}, false, kKept},
      {"a current one kept", {}, true, kKept},
      {"a stale one kept", {{kKept, "an older record\n"}}, false, today},
      {"the day's name taken", {{kKept, "an older record\n"}, {today, "this morning's\n"}}, false, Dated("_2")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : Backups()) std::filesystem::remove(Path(name));
    for (const auto& [name, content] : c.files) PutFile(name, content);
    bool saved = false;
    std::string said;
    WithTheUnit([&] {
      if (c.keptCurrent) {
        ASSERT_TRUE(QRN55CalibBackup::Save());
      }
      saved = Save(said);
    });
    EXPECT_TRUE(saved) << Alerts();
    const std::string line = "QRN55-Calibration saved to: \"" + Path(c.written) + "\"";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    std::vector<std::string> expected = {c.written};
    for (const auto& [name, content] : c.files) {
      expected.push_back(name);
      EXPECT_EQ(FileContent(name), content) << name;
    }
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(Backups(), expected);
  }
}

// The comparison with a current kept backup goes through a file of its own
// in the temporary folder, which it leaves empty: a name there that is
// taken, the one a process of this number would have taken, is no
// hindrance. A temporary folder that is no folder is said, and the record
// is saved anew beside the kept one.
TEST_F(BackupRun, TheComparisonTakesAFileOfItsOwnInTheTemporaryFolder) {
  const std::string tmp = Path("tmp");
  const std::string taken = "mereth-qrn55-" + std::to_string(getpid()) + ".txt";
  struct Case {
    const char* name;
    std::string folder;
    std::vector<std::string> left;  // in the temporary folder afterwards
    bool current;
  };
  const Case cases[] = {
      {"a folder of its own", tmp, {}, true},
      {"this process's name taken", tmp, {taken}, true},
      {"no folder", Path("none"), {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(tmp);
    std::filesystem::create_directory(tmp);
    for (const std::string& name : c.left) std::filesystem::create_directory(tmp + "/" + name);
    for (const std::string& name : Backups()) std::filesystem::remove(Path(name));
    std::string kept;
    bool saved = false;
    std::string said;
    std::string why;
    WithTheUnit([&] {
      ASSERT_TRUE(QRN55CalibBackup::Save());
      kept = FileContent(kKept);
      Setting folder("TMPDIR", c.folder.c_str());
      saved = Save(said);
      why = LastLineWith("The temporary folder cannot be used (");
    });
    EXPECT_TRUE(saved) << Alerts();
    EXPECT_NE(said.find(c.current ? kKept : Dated()), std::string::npos) << said;
    EXPECT_EQ(why.empty(), c.current) << why;
    if (!c.current) {
      EXPECT_TRUE(why.ends_with("): the calibration is saved anew.")) << why;
    }
    EXPECT_EQ(FileContent(kKept), kept);
    std::vector<std::string> backups = {kKept};
    if (!c.current) backups.push_back(Dated());
    EXPECT_EQ(Backups(), backups);
    EXPECT_EQ(Names(tmp), c.left);
  }
}

}  // namespace
