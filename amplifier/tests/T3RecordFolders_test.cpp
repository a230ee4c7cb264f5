// What a start says of a records folder: the temporary scale files a
// calibration that was not stored left there, each named printable, and
// past the tenth only counted; and which record files it does not read.
#include "amplifier/T3RecordFolders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/FileReplaceJournal.h"
#include "foundation/IOBytes.h"
#include "foundation/tests/TempDirectory_fixture.h"

namespace {

using T3RecordFoldersTest = TempDirectoryTest;

// The lines of the alert a settle of the folder shows.
std::vector<std::string> AlertLines(const std::string& folder) {
  T3RecordFolders::InitModule();
  testing::internal::CaptureStderr();
  T3RecordFolders::Settle(Text(folder + "SCALE-123456.TLV"));
  std::istringstream said(testing::internal::GetCapturedStderr());
  std::vector<std::string> lines;
  for (std::string line; std::getline(said, line);) {
    if (line.find("temporary scale file") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

TEST_F(T3RecordFoldersTest, AFloodOfTemporaryScaleFilesIsSaidInAFewPrintableLines) {
  // A name may hold any byte but '/': a line break and a quote would forge
  // a line of their own.
  for (int n = 0; n < 25; ++n) {
    PutFile("SCALE-1" + std::to_string(10 + n) + "\nThe temporary scale file \"x\".TLV_temp", "left");
  }
  const std::vector<std::string> lines = AlertLines(Dir());
  ASSERT_EQ(lines.size(), 11u) << ::testing::PrintToString(lines);
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::ranges::all_of(line, [](char c) { return c >= ' ' && c < 0x7F; })) << line;
  }
  EXPECT_NE(std::ranges::find(lines, "The temporary scale file \"" + Path("SCALE-110\\x0AThe temporary scale file ") +
                                         "\\x22x\\x22.TLV_temp\", left by a calibration, is kept: a " +
                                         "calibration of its probe replaces it."),
            lines.end())
      << ::testing::PrintToString(lines);
  EXPECT_EQ(lines.back(), "And 15 more temporary scale files in \"" + Dir() + "\" are kept.");
}

// A store of a scale file and a C-fast file as one, of a program that has
// ended, cut short between its two renames behind more than a hundred
// journals beside a file of their process, which the start leaves unread:
// neither file is read, until a store of this run replaces one, which is
// read then; another file of the folder is read all along.
TEST_F(T3RecordFoldersTest, TheFilesOfAStoreLeftCutShortAreNotReadUntilReplaced) {
  const auto sizeAndHash = [this](const std::string& name) {
    const int fd = open(Path(name).c_str(), O_RDONLY | O_CLOEXEC);
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    EXPECT_TRUE(FileReplaceJournal::ContentHash(fd, size, hash));
    close(fd);
    return std::to_string(size) + " " + std::to_string(hash);
  };
  const std::string hidden = ".3999990.";
  PutFile("SCALE-123456.TLV", "new scale");
  PutFile(".SCALE-123456.TLV" + hidden + "4.old", "old scale");
  PutFile("CFAST-123456.TLV", "old c-fast");
  PutFile(".CFAST-123456.TLV" + hidden + "5.old", "old c-fast");
  PutFile(".CFAST-123456.TLV" + hidden + "2.tmp", "new c-fast");
  PutFile("CFAST-654321.TLV", "another's");
  const std::string journal = ".SCALE-123456.TLV" + hidden + "3.set";
  PutFile(journal, "FileReplace set 3999990 3\njournal " + Path(journal) + "\nfile " + sizeAndHash("SCALE-123456.TLV") +
                       " " + Path("SCALE-123456.TLV") + " " + Path(".SCALE-123456.TLV" + hidden + "1.tmp") + " " +
                       Path(".SCALE-123456.TLV" + hidden + "4.old") + "\nfile " +
                       sizeAndHash(".CFAST-123456.TLV" + hidden + "2.tmp") + " " + Path("CFAST-123456.TLV") + " " +
                       Path(".CFAST-123456.TLV" + hidden + "2.tmp") + " " +
                       Path(".CFAST-123456.TLV" + hidden + "5.old") + "\n");
  for (int n = 0; n <= 100; ++n) PutFile(".A.3999999." + std::to_string(100 + n) + ".set", "junk");
  PutFile(".A.3999999.1.tmp", "half");
  T3RecordFolders::InitModule();
  testing::internal::CaptureStderr();
  const std::string scale = T3RecordFolders::WhyNotRead(Text(Path("SCALE-123456.TLV")));
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(scale.starts_with("a store of it with other files as one was cut short")) << scale;
  EXPECT_NE(told.find("of the files they name, some may hold their new content and some their old."),
            std::string::npos)
      << told;
  EXPECT_EQ(T3RecordFolders::WhyNotRead(Text(Path("CFAST-123456.TLV"))), scale);
  EXPECT_EQ(T3RecordFolders::WhyNotRead(Text(Path("CFAST-654321.TLV"))), "");
  const std::string stored = "stored anew";
  ASSERT_TRUE(IOBytes::SaveFile(Text(Path("SCALE-123456.TLV")), nullptr, static_cast<std::int32_t>(stored.size()),
                                stored.data()));
  EXPECT_EQ(T3RecordFolders::WhyNotRead(Text(Path("SCALE-123456.TLV"))), "");
  EXPECT_EQ(T3RecordFolders::WhyNotRead(Text(Path("CFAST-123456.TLV"))), scale);
  EXPECT_EQ(FileContent("CFAST-123456.TLV"), "old c-fast");
}

}  // namespace
