// The day's protocol file that the protocol mode keeps: an earlier file
// the save cannot take whole is refused with an alert and left as it is.
#include "calibration/ProtocolNotebook.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "foundation/IOBase.h"
#include "foundation/tests/TempDirectory_fixture.h"

namespace {

using ProtocolNotebookTest = TempDirectoryTest;

// The alert of a save of the file of that name in the current folder.
std::string SaveAlert(const std::string& name, bool& saved) {
  ProtocolNotebook::InitModule();
  testing::internal::CaptureStderr();
  saved = ProtocolNotebook::Save(Text(name));
  return testing::internal::GetCapturedStderr();
}

// A day's protocol is a few megabytes: one far beyond is not read whole
// into memory, and a FIFO in its place is neither waited on nor replaced.
TEST_F(ProtocolNotebookTest, AnEarlierFileThatCannotBeTakenIsLeftAsItIs) {
  const std::string huge = Path("Protocol_huge.txt");
  PutFile("Protocol_huge.txt", "");
  ASSERT_EQ(truncate(huge.c_str(), (64 << 20) + 1), 0);
  bool saved = true;
  EXPECT_EQ(SaveAlert("Protocol_huge.txt", saved),
            "Cannot read the protocol file Protocol_huge.txt: memory full (open) or file will not fit (load)\n"
            "  [[1 OK]] -> OK\n");
  EXPECT_FALSE(saved);
  struct stat info;
  ASSERT_EQ(stat(huge.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, (64 << 20) + 1);

  const std::string fifo = Path("Protocol_fifo.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(SaveAlert("Protocol_fifo.txt", saved),
            "Error saving the protocol file Protocol_fifo.txt: not a plain file (a FIFO, device or socket)\n"
            "  [[1 OK]] -> OK\n");
  EXPECT_FALSE(saved);
  ASSERT_EQ(stat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced";
  IOBase::Result = 0;
}

}  // namespace
