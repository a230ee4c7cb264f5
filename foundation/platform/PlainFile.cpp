#include "foundation/platform/PlainFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Platform {

namespace {

std::string CannotBeRead(const std::string& reason) { return "cannot be read: " + reason; }

}  // namespace

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kPlain;
  if (S_ISDIR(mode)) return FileKind::kFolder;
  if (S_ISFIFO(mode)) return FileKind::kFIFO;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::kDevice;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  if (S_ISLNK(mode)) return FileKind::kLink;
  return FileKind::kOther;
}

std::string NotPlainText(FileKind kind) {
  switch (kind) {
    case FileKind::kPlain: return {};
    case FileKind::kFolder: return std::strerror(EISDIR);
    case FileKind::kFIFO: return "not a plain file but a FIFO";
    case FileKind::kDevice: return "not a plain file but a device";
    case FileKind::kSocket: return "not a plain file but a socket";
    case FileKind::kLink: return "not a plain file but a symbolic link";
    case FileKind::kOther: break;
  }
  return "not a plain file";
}

std::string OpenedFile::Why() const {
  if (fd >= 0) return {};
  return CannotBeRead(error != 0 ? std::strerror(error) : NotPlainText(kind));
}

OpenedFile OpenPlainFile(const char* path, int flags, mode_t mode, AlsoTaken also) {
  return OpenPlainFileAt(AT_FDCWD, path, flags, mode, also);
}

namespace {

// OpenPlainFileAt's open, its descriptor still non-blocking.
OpenedFile OpenWithoutWaiting(int folder, const char* name, int flags, mode_t mode, AlsoTaken also) {
  OpenedFile opened;
  const auto taken = [also](mode_t kind) {
    return S_ISREG(kind) || (also == AlsoTaken::kDevice && S_ISCHR(kind));
  };
  // A look by name first: opening a FIFO for writing without waiting fails
  // when nobody reads it, with a reason that names no FIFO.
  struct stat info;
  const int look = (flags & O_NOFOLLOW) != 0 ? AT_SYMLINK_NOFOLLOW : 0;
  if (fstatat(folder, name, &info, look) == 0 && !taken(info.st_mode)) {
    opened.kind = KindOf(info.st_mode);
    return opened;
  }
  const int fd = openat(folder, name, flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) {
    opened.error = errno;
    return opened;
  }
  // The name may stand for something else by now: what counts is what the
  // descriptor holds.
  if (fstat(fd, &info) != 0) {
    opened.error = errno;
  } else if (!taken(info.st_mode)) {
    opened.kind = KindOf(info.st_mode);
  } else {
    opened.fd = fd;
    opened.size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
    return opened;
  }
  close(fd);
  return opened;
}

}  // namespace

OpenedFile OpenPlainFileAt(int folder, const char* name, int flags, mode_t mode, AlsoTaken also) {
  OpenedFile opened = OpenWithoutWaiting(folder, name, flags, mode, also);
  if (opened.fd >= 0) fcntl(opened.fd, F_SETFL, fcntl(opened.fd, F_GETFL) & ~O_NONBLOCK);
  return opened;
}

bool IsPlainFile(const char* path, std::string& why) {
  why.clear();
  struct stat info;
  if (stat(path, &info) != 0) {
    why = CannotBeRead(std::strerror(errno));
  } else if (!S_ISREG(info.st_mode)) {
    why = CannotBeRead(NotPlainText(KindOf(info.st_mode)));
  }
  return why.empty();
}

bool ReadPlainFile(const char* path, std::size_t longest, std::string& bytes, std::string& why, int flags) {
  const OpenedFile file = OpenPlainFile(path, O_RDONLY | flags);
  const bool read = ReadOpenedFile(file, longest, bytes, why);
  if (file.fd >= 0) close(file.fd);
  return read;
}

bool ReadPlainFileAt(int folder, const char* name, int flags, std::size_t longest, std::string& bytes,
                     std::string& why, int& error) {
  const OpenedFile file = OpenWithoutWaiting(folder, name, O_RDONLY | flags, 0, AlsoTaken::kNothing);
  error = file.error;
  const bool read = ReadOpenedFile(file, longest, bytes, why);
  if (file.fd >= 0) close(file.fd);
  return read;
}

bool ReadOpenedFile(const OpenedFile& file, std::size_t longest, std::string& bytes, std::string& why) {
  bytes.clear();
  why.clear();
  if (file.fd < 0) {
    why = file.Why();
    return false;
  }
  // The size the file had when it was opened and one byte more, in one
  // read where that finds its end; else on up to one byte beyond the
  // bound, which tells a file that is too long (a file on a FUSE volume
  // may know no size, and one may grow).
  constexpr std::size_t kChunk = 65536;
  std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(file.size, longest)) + 1;
  while (why.empty()) {
    const std::size_t at = bytes.size();
    if (at == room) room = std::min(longest + 1, room + kChunk);
    bytes.resize(room);
    const ssize_t n = read(file.fd, bytes.data() + at, room - at);
    const int error = errno;
    bytes.resize(at + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0 && error == EINTR) continue;
    if (n < 0) {
      why = CannotBeRead(std::strerror(error));
    } else if (bytes.size() > longest) {
      why = "holds more than " + std::to_string(longest) + " bytes";
    } else if (n == 0 || (bytes.size() == file.size && bytes.size() < room)) {
      break;
    }
  }
  if (!why.empty()) bytes.clear();
  return why.empty();
}

}  // namespace Platform
