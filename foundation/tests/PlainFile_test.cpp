#include "foundation/platform/PlainFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>

#include "TempDirectory_fixture.h"
#include "foundation/FileReplace.h"
#include "foundation/IOBase.h"
#include "foundation/IOBytes.h"

namespace {

using namespace Platform;
using PlainFileTest = TempDirectoryTest;

// Runs the call on a thread of its own; TRUE when it ends within a few
// seconds. A call that waits on the FIFO is let go by opening the FIFO's
// other end, so that the test ends and says what waited.
bool EndsWithoutWaiting(const std::string& fifo, const std::function<void()>& call) {
  auto done = std::async(std::launch::async, call);
  if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return true;
  const int both = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  done.wait();
  if (both >= 0) close(both);
  return false;
}

// A socket bound to a name in the folder; -1 where none can be made.
int BoundSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return -1;
  std::strcpy(address.sun_path, path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whatever a name stands for, it is looked at and refused by its kind, or
// taken when it is a plain file; nothing waits, reads without end or is
// made.
TEST_F(PlainFileTest, EachKindIsTakenOrRefusedByNameWithoutWaiting) {
  PutFile("plain", "abc");
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  const int socket = BoundSocket(Path("socket"));
  struct Case {
    std::string path;
    std::string why;  // empty: taken
  };
  std::vector<Case> cases = {
      {Path("plain"), ""},
      {Path("folder"), "cannot be read: Is a directory"},
      {Path("fifo"), "cannot be read: not a plain file but a FIFO"},
      {"/dev/zero", "cannot be read: not a plain file but a device"},
      {Path("missing"), "cannot be read: No such file or directory"},
      {Path("plain/below"), "cannot be read: Not a directory"},
  };
  if (socket >= 0) cases.push_back({Path("socket"), "cannot be read: not a plain file but a socket"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    for (const int flags : {O_RDONLY, O_WRONLY, O_RDWR}) {
      OpenedFile opened;
      ASSERT_TRUE(EndsWithoutWaiting(Path("fifo"), [&] { opened = OpenPlainFile(c.path.c_str(), flags); }))
          << "the open waited, flags " << flags;
      EXPECT_EQ(opened.Why(), c.why) << "flags " << flags;
      EXPECT_EQ(opened.fd >= 0, c.why.empty());
      if (opened.fd >= 0) {
        EXPECT_EQ(fcntl(opened.fd, F_GETFL) & O_NONBLOCK, 0) << "a plain file is read as any other";
        close(opened.fd);
      }
    }
    std::string why = "left over";
    EXPECT_EQ(IsPlainFile(c.path.c_str(), why), c.why.empty());
    EXPECT_EQ(why, c.why);
    std::string bytes;
    ASSERT_TRUE(EndsWithoutWaiting(Path("fifo"), [&] { ReadPlainFile(c.path.c_str(), 10, bytes, why); }))
        << "the read waited";
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(bytes, c.why.empty() ? "abc" : "");
  }
  if (socket >= 0) close(socket);
  EXPECT_EQ(Listing(), socket >= 0 ? "fifo folder plain socket" : "fifo folder plain");
}

TEST_F(PlainFileTest, AWholeFileIsReadUpToItsBound) {
  PutFile("ten", "0123456789");
  std::string bytes;
  std::string why;
  EXPECT_TRUE(ReadPlainFile(Path("ten").c_str(), 10, bytes, why)) << why;
  EXPECT_EQ(bytes, "0123456789");
  EXPECT_FALSE(ReadPlainFile(Path("ten").c_str(), 9, bytes, why));
  EXPECT_EQ(why, "holds more than 9 bytes");
  EXPECT_EQ(bytes, "");
  PutFile("empty", "");
  EXPECT_TRUE(ReadPlainFile(Path("empty").c_str(), 0, bytes, why)) << why;
  EXPECT_EQ(bytes, "");
}

// A link is followed unless O_NOFOLLOW is asked for; then it is refused as
// one, whatever it points to.
TEST_F(PlainFileTest, ALinkIsRefusedAsOneWhereItMayNotBeFollowed) {
  PutFile("ten", "0123456789");
  ASSERT_EQ(symlink(Path("ten").c_str(), Path("link").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", Path("device").c_str()), 0);
  std::string bytes;
  std::string why;
  EXPECT_TRUE(ReadPlainFile(Path("link").c_str(), 10, bytes, why)) << why;
  for (const char* name : {"link", "device"}) {
    EXPECT_FALSE(ReadPlainFile(Path(name).c_str(), 10, bytes, why, O_NOFOLLOW)) << name;
    EXPECT_EQ(why, "cannot be read: not a plain file but a symbolic link") << name;
  }
  const int folder = open(Dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const OpenedFile linked = OpenPlainFileAt(folder, "link", O_RDONLY | O_NOFOLLOW);
  EXPECT_EQ(linked.fd, -1);
  EXPECT_EQ(linked.kind, FileKind::kLink);
  const OpenedFile plain = OpenPlainFileAt(folder, "ten", O_RDONLY | O_NOFOLLOW);
  EXPECT_TRUE(ReadOpenedFile(plain, 10, bytes, why)) << why;
  EXPECT_EQ(bytes, "0123456789");
  close(plain.fd);
  close(folder);
}

// The file layer's opens and whole-file replacements refuse a FIFO, a
// device or a socket with their code, where an open for reading waited
// for a writer and a replacement put a file in the place of a FIFO or a
// device node.
TEST_F(PlainFileTest, TheFileLayerRefusesWhatIsNoPlainFile) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  using namespace IOBytes;
  const FileOpenMode modes[] = {ModeRead, ModeWrite, ModeRead | ModeWrite | ModeShared, ModeWrite | ModeCreate};
  for (const FileOpenMode mode : modes) {
    FileHandle handle;
    bool opened = true;
    ASSERT_TRUE(EndsWithoutWaiting(Path("fifo"), [&] { opened = Open(Text(Path("fifo")), nullptr, mode, handle); }))
        << "IOBytes::Open waited on a FIFO, mode " << mode;
    EXPECT_FALSE(opened) << "mode " << mode;
    EXPECT_EQ(IOBase::Result, IOBase::kNotAPlainFile) << "mode " << mode;
    EXPECT_FALSE(handle.open);
    if (handle.open) Close(handle);
    EXPECT_FALSE(Open(Text("/dev/zero"), nullptr, mode, handle)) << "mode " << mode;
    EXPECT_EQ(IOBase::Result, IOBase::kNotAPlainFile) << "mode " << mode;
  }
  FileReplace::Replacement replacement;
  EXPECT_FALSE(FileReplace::Begin(Text(Path("fifo")), nullptr, replacement));
  EXPECT_EQ(IOBase::Result, IOBase::kNotAPlainFile);
  struct stat info;
  ASSERT_EQ(stat(Path("fifo").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced";
  EXPECT_EQ(Listing(), "fifo");
}

}  // namespace
