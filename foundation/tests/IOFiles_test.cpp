/*
 * Checks the operations on whole files and folders: copying, moving, making folders, free space,
 * flushing, error texts and path separators. Copy and Move are judged by what is left in the
 * temporary folder as well as by their code, since a failed or interrupted copy must never show a
 * partial destination. The tests on disk use a fixture that brings up the Buffer module, while the
 * message and separator tests need neither folder nor buffers.
 */
#include "foundation/IOFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "FileSizeLimit_fixture.h"
#include "TempDirectory_fixture.h"
#include "foundation/Buffer.h"
#include "foundation/IOBase.h"
#include "shell/Mouse.h"

namespace {

// Copy works through a named buffer, so the Buffer module has to be up before a test body runs and
// is shut down before the folder is torn down.
class IOFilesTest : public TempDirectoryTest {
 protected:
  void SetUp() override {
    TempDirectoryTest::SetUp();
    Buffer::InitModule();
  }
  void TearDown() override {
    Buffer::Shutdown();
    TempDirectoryTest::TearDown();
  }
};

// Multiples of 13 alone would repeat every 256 bytes and make all pieces of a copy look alike.
// Adding i / 256 shifts each piece of 10,240 bytes by 40 against the one before, so pieces that
// are swapped or written twice are noticed.
std::string Pattern(int size) {
  std::string content(size, 0);
  for (int i = 0; i < size; ++i) content[i] = static_cast<char>(i * 13 + i / 256);
  return content;
}

TEST_F(IOFilesTest, CopyOntoAnExistingFileChangesNeither) {
  PutFile("src.bin", "source");
  PutFile("dst.bin", "destination");
  EXPECT_FALSE(IOFiles::Copy("src.bin", "dst.bin"));
  EXPECT_EQ(IOFiles::GetError(), -48);
  EXPECT_EQ(FileContent("src.bin"), "source");
  EXPECT_EQ(FileContent("dst.bin"), "destination");
}

TEST_F(IOFilesTest, CopyAndMoveInPieces) {
  const std::string content = Pattern(25000);  // three pieces of at most 10,240
  PutFile("src.bin", content);
  // Sets a known shape first, so that the check after the copy can tell whether the cursor was
  // left or put back as it was.
  Mouse::SetCursorShape(Mouse::kCross);
  EXPECT_TRUE(IOFiles::Copy("src.bin", "copy.bin"));
  EXPECT_EQ(IOBase::Result, 0);
  EXPECT_EQ(FileContent("copy.bin"), content);
  EXPECT_EQ(Mouse::GetCursorShape(), Mouse::kCross);
  // The buffer belongs to a single copy and must be gone once Copy returns.
  EXPECT_EQ(Buffer::Lookup("CopyBuffer"), nullptr);
  EXPECT_TRUE(IOFiles::Move("copy.bin", "moved.bin"));
  EXPECT_EQ(FileContent("moved.bin"), content);
  EXPECT_EQ(Listing(), "moved.bin src.bin");
  PutFile("empty.bin", "");
  // A source without any piece to copy must still produce a destination.
  EXPECT_TRUE(IOFiles::Copy("empty.bin", "empty2.bin"));
  EXPECT_TRUE(FileExists("empty2.bin"));
}

TEST_F(IOFilesTest, AFailedCopyLeavesNoDestination) {
  EXPECT_FALSE(IOFiles::Copy("missing.bin", "dst.bin"));
  EXPECT_EQ(IOBase::Result, -43);
  EXPECT_FALSE(IOFiles::Move("missing.bin", "dst.bin"));
  PutFile("src.bin", "x");
  EXPECT_FALSE(IOFiles::Copy("src.bin", "nodir/dst.bin"));
  EXPECT_EQ(IOBase::Result, -43);
  // One listing covers all three failures: no dst.bin, nothing half made beside it, and the source
  // still there.
  EXPECT_EQ(Listing(), "src.bin");
}

TEST_F(IOFilesTest, ACopyCutShortByAFullDiskLeavesNothingBehind) {
  PutFile("src.bin", Pattern(25000));
  bool copied = true;
  {
    // The limit lies below the first piece of 10,240 bytes, so the copy fails in its first write.
    // It holds only inside this block, after the 25,000-byte source has been written.
    FileSizeLimit limit(4096);
    copied = IOFiles::Copy("src.bin", "dst.bin");
  }
  EXPECT_FALSE(copied);
  EXPECT_EQ(IOBase::Result, -34);
  EXPECT_EQ(Listing(), "src.bin");
}

// A copy cut off part-way, as by a power cut, with no chance to clean up:
// the destination's name shows nothing, never a part of the source.
TEST_F(IOFilesTest, ACopyCutOffPartWayLeavesNoDestination) {
  PutFile("src.bin", Pattern(25000));
  EXPECT_TRUE(CutAtFileSize(4096, [] { IOFiles::Copy("src.bin", "dst.bin"); }));
  // Only the destination's name is checked here, not the whole listing, because a copy that is cut
  // off cannot remove what it had begun.
  EXPECT_FALSE(FileExists("dst.bin"));
  EXPECT_EQ(FileContent("src.bin"), Pattern(25000));
}

TEST_F(IOFilesTest, CreateDirectory) {
  PutFile("file.txt", "x");
  struct Case {
    const char* path;
    std::int16_t code;
  };
  // The order matters: "made/inner/" needs the "made" of the row before, and the second "made"
  // fails with -48 because the first succeeded. A closing slash is accepted.
  const std::vector<Case> cases = {
      {"made", 0}, {"made/inner/", 0}, {"made", -48}, {"file.txt/x", -120}, {"none/x", -43},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IOFiles::CreateDirectory(std::span<const char>(c.path, strlen(c.path) + 1)),
              c.code == 0)
        << c.path;
    EXPECT_EQ(IOBase::Result, c.code) << c.path;
  }
  struct stat info;
  ASSERT_EQ(stat(Path("made/inner").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST_F(IOFilesTest, DirectoriesAndFreeSpace) {
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  char path[256];
  EXPECT_TRUE(IOFiles::GetDirectory(path));
  EXPECT_EQ(std::string(path), Dir());
  // Filled beforehand so that the empty result must come from the call.
  char volume[32] = "stale";
  EXPECT_EQ(IOFiles::GetDefaultVolume(volume), 0);
  EXPECT_STREQ(volume, "");

  double bytes = -1;
  EXPECT_TRUE(IOFiles::FreeSpace(bytes, "sub"));
  EXPECT_GT(bytes, 0);
  // FreeSpace is given a folder to look at but must leave the default folder as it was, both here
  // and after the failure below.
  EXPECT_EQ(std::string(IOBase::DefaultDir), Dir());
  bytes = -1;
  EXPECT_TRUE(IOFiles::FreeSpace(bytes, ""));
  EXPECT_GT(bytes, 0);
  EXPECT_FALSE(IOFiles::FreeSpace(bytes, "missing"));
  // bytes still held the free space of the call before, so a 0 shows that a failure clears it.
  EXPECT_EQ(bytes, 0);
  EXPECT_EQ(std::string(IOBase::DefaultDir), Dir());

  EXPECT_TRUE(IOFiles::SetDirectory("sub"));
  // A relative name is taken from the current default folder and stored as a full path with a
  // closing slash.
  EXPECT_EQ(std::string(IOBase::DefaultDir), Path("sub/"));
  EXPECT_FALSE(IOFiles::SetDirectory("missing"));
  EXPECT_EQ(IOFiles::GetError(), -43);
}

// These calls return the code itself and not a bool, so 0 means success.
TEST_F(IOFilesTest, FlushesReportTheirCode) {
  PutFile("f.txt", "x");
  EXPECT_EQ(IOFiles::FlushFile("f.txt"), 0);
  EXPECT_EQ(IOFiles::FlushFile("missing.txt"), -43);
  EXPECT_EQ(IOFiles::Flush(), 0);
}

TEST(IOFilesMessages, EveryCodeHasItsText) {
  struct Case {
    int code;
    const char* text;
  };
  // Sixty codes have a text of their own. The last four rows do not, and get their number in the
  // text instead: -62 and -99 fall in gaps between known codes, 7 is positive, and the lowest int
  // checks that its sign and all ten digits are printed.
  const std::vector<Case> cases = {
      {0, "no error"},
      {-1, "user error"},
      {-33, "directory full"},
      {-34, "disk full"},
      {-35, "no such volume"},
      {-36, "I/O error (bummers)"},
      {-37, "bad name"},
      {-38, "file not open"},
      {-39, "end of file"},
      {-40, "tried to position before start of file"},
      {-41, "memory full (open) or file will not fit (load)"},
      {-42, "too many files open"},
      {-43, "file not found"},
      {-44, "disk is write protected."},
      {-45, "file is locked"},
      {-46, "volume is locked"},
      {-47, "file is busy (delete)"},
      {-48, "duplicate filename (rename)"},
      {-49, "file already open with write permission"},
      {-50, "error in user parameter list"},
      {-51, "reference number error"},
      {-52, "get file position error"},
      {-53, "volume not on-line"},
      {-54, "permissions error (on file open)"},
      {-55, "drive volume already on-line"},
      {-56, "no such drive"},
      {-57, "not a Mac disk (sig bytes are wrong)"},
      {-58, "volume in question is external fs"},
      {-59, "file system internal error during rename"},
      {-60, "bad master directory block"},
      {-61, "write permissions error"},
      {-64, "I/O System Errors"},
      {-65, "r/w requested for an off-line drive"},
      {-68, "read verify compare failed"},
      {-74, "write underrun occurred"},
      {-75, "step handshake failed"},
      {-76, "track 0 detect does not change"},
      {-77, "unable to initialize IWM"},
      {-78, "tried to read 2nd side on a 1-sided drive"},
      {-79, "unable to correctly adjust disk speed"},
      {-80, "track number wrong on address mark"},
      {-81, "sector number never found on a track"},
      {-82, "cannot find sector 0 after track format"},
      {-83, "cannot get enough sync"},
      {-84, "track failed to verify"},
      {-120, "directory not found"},
      {-121, "no free WDCB available"},
      {-122, "move into offspring error"},
      {-123, "wrong volume type error"},
      {-124, "server volume has been disconnected."},
      {-192, "resource not found"},
      {-193, "resource file not found"},
      {-194, "add resource failed"},
      {-195, "add reference failed"},
      {-196, "remove resource failed"},
      {-197, "remove reference failed"},
      {-198, "attribute inconsistent with operation"},
      {-199, "map inconsistent with operation"},
      {-5000, "access denied"},
      {-5031, "volume is read-only"},
      {-99, "unknown error (-99)"},
      {7, "unknown error (7)"},
      {-62, "unknown error (-62)"},
      {-2147483647 - 1, "unknown error (-2147483648)"},
  };
  EXPECT_EQ(cases.size(), 64u);
  for (const Case& c : cases) {
    char text[80] = "stale";
    IOFiles::Message(c.code, text);
    EXPECT_STREQ(text, c.text) << c.code;
  }
  // Eight characters hold seven of "file not found" and the closing zero; the text is cut and
  // never runs past the array.
  char small[8];
  IOFiles::Message(-43, small);
  EXPECT_STREQ(small, "file no");
}

TEST(IOFilesNames, ReplaceSeparator) {
  // The leading "::" becomes "../", one character more than before, so 7 characters grow to 8 in
  // place and the array needs room to spare.
  char path[16] = "::a:b\\c";
  EXPECT_EQ(IOFiles::ReplaceSeparator(path), 8);
  EXPECT_STREQ(path, "../a/b/c");
}

}  // namespace
