#include "foundation/FileReplaceFolder.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace FileReplaceFolder {

namespace {

using FileReplace::DiskProc;
using FileReplace::DiskStep;
using FileReplaceJournal::Entry;
using FileReplaceJournal::FolderOf;
using FileReplaceJournal::Kind;
using FileReplaceJournal::NameOf;

// A settle elsewhere holds a hidden file's lock for an instant; one that
// keeps it for seconds is no settle, and the file is not taken.
constexpr int kLockAttempts = 1000;
constexpr std::chrono::milliseconds kLockPause{1};

std::atomic<DiskProc> disk{nullptr};

// An unnamed file (O_TMPFILE) in the folder the path names a file of: no
// other process can find it before it is given a name. -1 with errno where
// the volume makes none (or a test's disk says so).
int OpenUnnamed(const std::string& path) {
  if (const int error = DiskSays(path, DiskStep::kMakeUnnamed); error != 0) {
    errno = error;
    return -1;
  }
  const std::string folder = FolderOf(path);
  // Created with the usual 0666 less the umask, the mode a new target gets.
  return open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
}

// The path to the open file that linkat(2) follows to name it: naming a
// file by its descriptor alone (AT_EMPTY_PATH) is a privilege.
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The unnamed file just linked to its name `made`, locked through that
// name where the volume gives a link a node of its own, whose locks are
// not the unnamed file's (a FUSE volume): a settle asks through the name.
// Where the unnamed file's lock covers the name, the name's is refused
// (EWOULDBLOCK), and that lock stands. The descriptor to write through,
// which holds the lock.
int LockedUnderItsName(Descriptor& unnamed, const std::string& made) {
  Descriptor named(open(made.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  if (named && FileReplaceJournal::Lock(named.Get())) return named.Release();
  return unnamed.Release();
}

}  // namespace

void SetDisk(DiskProc proc) { disk.store(proc); }

int DiskSays(const std::string& path, DiskStep step) {
  const DiskProc proc = disk.load();
  return proc != nullptr ? proc(path.c_str(), step) : 0;
}

void DiskSees(const std::string& path, DiskStep step) { (void)DiskSays(path, step); }

void Descriptor::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

bool OpenFolder(const std::string& path, Folder& folder) {
  folder.path = path;
  folder.fd.Reset(open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return static_cast<bool>(folder.fd);
}

bool SyncFolder(const Folder& folder) {
  if (const int error = DiskSays(folder.path.empty() ? "./" : folder.path, DiskStep::kFlushFolder); error != 0) {
    errno = error;
    return false;
  }
  return fsync(folder.fd.Get()) == 0;
}

void Forget(const std::string& path) { unlink(path.c_str()); }

bool TakeLock(int fd, const std::string& path) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    int error = DiskSays(path, DiskStep::kLock);
    if (error == 0) {
      if (FileReplaceJournal::Lock(fd)) return true;
      error = errno;
    }
    if (FileReplaceJournal::LocksNothing(error)) return true;
    if (error != EWOULDBLOCK && error != EINTR) {
      errno = error;
      return false;
    }
    std::this_thread::sleep_for(kLockPause);
  }
  errno = EBUSY;
  return false;
}

bool MakesUnnamedFiles(const Folder& folder) {
  const Descriptor probe(OpenUnnamed(folder.path + "."));
  return probe && access(DescriptorPath(probe.Get()).c_str(), F_OK) == 0;
}

int NewLockedFile(const std::string& target, std::string& made) {
  Descriptor unnamed(OpenUnnamed(target));
  bool locked = false;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!FileReplaceJournal::MakeName(target, Kind::kTemporary, made)) {
      made.clear();
      errno = ENAMETOOLONG;
      return -1;
    }
    if (unnamed) {
      if (!locked && !TakeLock(unnamed.Get(), made)) return -1;
      locked = true;
      if (linkat(AT_FDCWD, DescriptorPath(unnamed.Get()).c_str(), AT_FDCWD, made.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return LockedUnderItsName(unnamed, made);
      }
      if (errno == EEXIST) continue;
      // No /proc to name it through: made under its name.
      unnamed.Reset();
    }
    Descriptor file(open(made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file) {
      if (errno == EEXIST) continue;
      return -1;
    }
    struct stat info;
    if (!TakeLock(file.Get(), made) || fstat(file.Get(), &info) != 0) {
      const int error = errno;
      file.Reset();
      Forget(made);
      errno = error;
      return -1;
    }
    if (info.st_nlink > 0) return file.Release();
  }
  errno = EEXIST;
  return -1;
}

void Forget(const Folder& folder, const std::string& path) { unlinkat(folder.fd.Get(), NameOf(path).c_str(), 0); }

int RemoveJournals(const Folder& folder, const FileReplaceJournal::Set& set) {
  int refused = 0;
  for (const std::string& journal : set.journals) {
    int error = DiskSays(journal, DiskStep::kRemove);
    if (error == 0 && unlinkat(folder.fd.Get(), NameOf(journal).c_str(), 0) != 0) error = errno;
    if (error != 0 && error != ENOENT && refused == 0) refused = error;
  }
  return refused;
}

void RemoveOlds(const Folder& folder, const std::vector<Entry>& entries) {
  for (const Entry& entry : entries) {
    if (entry.old.empty()) continue;
    DiskSees(entry.old, DiskStep::kLetGo);
    Forget(folder, entry.old);
  }
}

const Entry* EntryFor(const FileReplaceJournal::Set& set, const std::string& target) {
  const auto entry = std::ranges::find(set.entries, target, &Entry::target);
  return entry != set.entries.end() ? &*entry : nullptr;
}

}  // namespace FileReplaceFolder
