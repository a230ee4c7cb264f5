#include "foundation/FileReplace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/IOBase.h"
#include "foundation/Strings.h"

namespace FileReplace {

namespace {

constexpr std::int16_t kNotOpen = -38;
constexpr std::int16_t kBadName = -37;
constexpr std::int16_t kFileNotFound = -43;
constexpr int kAttempts = 100;

std::atomic<unsigned> serial{0};
std::atomic<DiskProc> disk{nullptr};

void Abandon(Replacement& replacement) {
  if (replacement.handle.open) close(replacement.handle.refNum);
  replacement.handle = IOBytes::FileHandle{};
  if (replacement.temporary[0] != 0) unlink(replacement.temporary);
  replacement.temporary[0] = 0;
}

bool Fail(Replacement& replacement, std::int16_t code) {
  Abandon(replacement);
  IOBase::Result = code;
  return false;
}

bool HostFailure(Replacement& replacement) {
  return Fail(replacement, IOBase::HostErrorCode(errno));
}

std::string DirectoryOf(const char* path) {
  const std::string text = path;
  return text.substr(0, text.rfind('/') + 1);
}

// Forces the directory's entries (the rename) to disk.
bool SyncDirectory(const std::string& directory) {
  const int fd =
      open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  const int error = errno;
  close(fd);
  errno = error;
  return synced;
}

// ".<name>.<pid>.<n>.<suffix>" beside the target, a name no file of this
// process had; FALSE when it does not fit.
bool HiddenName(const char* target, const char* suffix, char (&name)[PATH_MAX]) {
  const std::string directory = DirectoryOf(target);
  const int length = snprintf(name, sizeof name, "%s.%.200s.%d.%u.%s", directory.c_str(), target + directory.size(),
                              static_cast<int>(getpid()), serial.fetch_add(1), suffix);
  return length >= 0 && length < static_cast<int>(sizeof name);
}

// The content on disk with the target's permission bits, the handle
// closed: everything but the rename.
bool Flush(Replacement& replacement) {
  if (!replacement.handle.open) return Fail(replacement, kNotOpen);
  const int fd = replacement.handle.refNum;
  if (fsync(fd) != 0) return HostFailure(replacement);
  struct stat old;
  if (stat(replacement.target, &old) == 0) {
    // Owner first: changing it may clear set-id bits that fchmod then restores.
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
      (void)fchown(fd, old.st_uid, old.st_gid);
    }
    if (fchmod(fd, old.st_mode & 07777) != 0) return HostFailure(replacement);
  }
  replacement.handle = IOBytes::FileHandle{};
  if (close(fd) != 0) return HostFailure(replacement);
  return true;
}

bool Place(Replacement& replacement) {
  if (const DiskProc proc = disk.load(); proc != nullptr) {
    if (const int error = proc(replacement.target); error != 0) return Fail(replacement, IOBase::HostErrorCode(error));
  }
  if (rename(replacement.temporary, replacement.target) != 0) return HostFailure(replacement);
  replacement.temporary[0] = 0;
  return true;
}

// The old file kept under a hidden name (a hard link) while a set is
// renamed in place: `old` empty when there is none. FALSE with errno when
// it cannot be kept.
bool KeepOld(const Replacement& replacement, std::string& old) {
  old.clear();
  struct stat info;
  if (stat(replacement.target, &info) != 0) return true;
  char name[PATH_MAX];
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!HiddenName(replacement.target, "old", name)) {
      errno = ENAMETOOLONG;
      return false;
    }
    if (link(replacement.target, name) == 0) {
      old = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

Replacement::~Replacement() { Abandon(*this); }

void SetDiskProc(DiskProc proc) { disk.store(proc); }

bool Begin(std::span<const char> name, BlowFish::KeyRecord* key, Replacement& replacement) {
  Abandon(replacement);
  replacement.target[0] = 0;
  char full[256];
  if (Strings::Length(name) == 0 || !IOBase::ExtendFileName(name, full)) {
    return Fail(replacement, kBadName);
  }
  struct stat info;
  if (stat(full, &info) == 0) {
    if (S_ISDIR(info.st_mode)) return Fail(replacement, kFileNotFound);
    // A FIFO, a device or a socket holds no data to replace, and a device
    // node replaced by a file would be gone.
    if (!S_ISREG(info.st_mode)) return Fail(replacement, IOBase::kNotAPlainFile);
    // A file the user may not write stays protected, although the directory
    // would let the rename replace it.
    if (access(full, W_OK) != 0) return HostFailure(replacement);
    // Replace the file a symbolic link names, not the link.
    if (realpath(full, replacement.target) == nullptr) return HostFailure(replacement);
  } else {
    Strings::Assign(replacement.target, full);
  }
  if (const DiskProc proc = disk.load(); proc != nullptr) {
    if (const int error = proc(replacement.target); error != 0) return Fail(replacement, IOBase::HostErrorCode(error));
  }
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < kAttempts; ++attempt) {
    // Hidden, so that directory listings never show a half-written file.
    if (!HiddenName(replacement.target, "tmp", replacement.temporary)) {
      replacement.temporary[0] = 0;
      return Fail(replacement, kBadName);
    }
    // Created with the usual 0666 less the umask, the mode a new target gets.
    fd = open(replacement.temporary, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) {
      replacement.temporary[0] = 0;
      return HostFailure(replacement);
    }
  }
  if (fd < 0) {
    replacement.temporary[0] = 0;
    return Fail(replacement, IOBase::HostErrorCode(EEXIST));
  }
  IOBytes::FileOpenMode mode = IOBytes::ModeWrite | IOBytes::ModeCreate | IOBytes::ModeTruncate;
  if (key != nullptr) mode |= IOBytes::ModeRead;
  replacement.handle = IOBytes::FileHandle{fd, key, mode, true};
  IOBase::Result = 0;
  return true;
}

bool Commit(Replacement& replacement) {
  if (!Flush(replacement) || !Place(replacement)) return false;
  if (!SyncDirectory(DirectoryOf(replacement.target))) return HostFailure(replacement);
  IOBase::Result = 0;
  return true;
}

bool CommitAll(std::span<Replacement* const> replacements) {
  std::int16_t code = 0;
  const auto failAll = [&] {
    for (Replacement* replacement : replacements) Abandon(*replacement);
    IOBase::Result = code;
    return false;
  };
  for (Replacement* replacement : replacements) {
    if (!Flush(*replacement)) {
      code = IOBase::Result;
      return failAll();
    }
  }
  std::vector<std::string> olds(replacements.size());
  for (std::size_t n = 0; n < replacements.size(); ++n) {
    if (KeepOld(*replacements[n], olds[n])) continue;
    code = IOBase::HostErrorCode(errno);
    for (const std::string& old : olds) {
      if (!old.empty()) unlink(old.c_str());
    }
    return failAll();
  }
  for (std::size_t n = 0; n < replacements.size(); ++n) {
    if (Place(*replacements[n])) continue;
    code = IOBase::Result;
    // What is in place goes back to what it was.
    for (std::size_t done = 0; done < n; ++done) {
      const char* target = replacements[done]->target;
      if (olds[done].empty()) {
        unlink(target);
      } else {
        rename(olds[done].c_str(), target);
      }
    }
    for (std::size_t rest = n; rest < olds.size(); ++rest) {
      if (!olds[rest].empty()) unlink(olds[rest].c_str());
    }
    return failAll();
  }
  for (const std::string& old : olds) {
    if (!old.empty()) unlink(old.c_str());
  }
  for (Replacement* replacement : replacements) {
    if (!SyncDirectory(DirectoryOf(replacement->target))) code = IOBase::HostErrorCode(errno);
  }
  IOBase::Result = code;
  return code == 0;
}

}  // namespace FileReplace
