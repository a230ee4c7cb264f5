#include "foundation/FileReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/FileReplaceJournal.h"
#include "foundation/IOBase.h"
#include "foundation/Strings.h"

namespace FileReplace {

namespace {

using FileReplaceJournal::FolderOf;
using FileReplaceJournal::Kind;

constexpr std::int16_t kNotOpen = -38;
constexpr std::int16_t kBadName = -37;
constexpr std::int16_t kFileNotFound = -43;
constexpr int kAttempts = 100;

std::atomic<DiskProc> disk{nullptr};

// The disk's verdict on a step: 0, or the host error number it fails with.
int DiskSays(const std::string& path, DiskStep step) {
  const DiskProc proc = disk.load();
  return proc != nullptr ? proc(path.c_str(), step) : 0;
}

void Forget(const std::string& path) {
  unlink(path.c_str());
  FileReplaceJournal::Release(path);
}

void Abandon(Replacement& replacement) {
  if (replacement.handle.open) close(replacement.handle.refNum);
  replacement.handle = IOBytes::FileHandle{};
  if (replacement.temporary[0] != 0) Forget(replacement.temporary);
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

// Forces the folder's entries (the renames) to disk; FALSE with errno.
bool SyncFolder(const std::string& folder) {
  if (const int error = DiskSays(folder.empty() ? "./" : folder, DiskStep::kFlushFolder); error != 0) {
    errno = error;
    return false;
  }
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  const int error = errno;
  close(fd);
  errno = error;
  return synced;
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
  if (const int error = DiskSays(replacement.target, DiskStep::kPlace); error != 0) {
    return Fail(replacement, IOBase::HostErrorCode(error));
  }
  if (rename(replacement.temporary, replacement.target) != 0) return HostFailure(replacement);
  FileReplaceJournal::Release(replacement.temporary);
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
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name;
    if (!FileReplaceJournal::MakeName(replacement.target, Kind::kOld, name)) {
      errno = ENAMETOOLONG;
      return false;
    }
    if (link(replacement.target, name.c_str()) == 0) {
      FileReplaceJournal::Hold(name);
      old = std::move(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// The text as a new file of that name, on disk, made whole through a
// temporary file of its own. FALSE with errno.
bool WriteWhole(const std::string& path, const std::string& text) {
  if (const int error = DiskSays(path, DiskStep::kBegin); error != 0) {
    errno = error;
    return false;
  }
  std::string temporary;
  if (!FileReplaceJournal::MakeName(path, Kind::kTemporary, temporary)) {
    errno = ENAMETOOLONG;
    return false;
  }
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  FileReplaceJournal::Hold(temporary);
  int error = 0;
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0) error = DiskSays(path, DiskStep::kPlace);
  // A link, not a rename: a file of that name is never replaced.
  if (error == 0 && link(temporary.c_str(), path.c_str()) != 0) error = errno;
  Forget(temporary);
  if (error == 0) FileReplaceJournal::Hold(path);
  errno = error;
  return error == 0;
}

// The folders the set touches, each once: those its journals lie in.
std::vector<std::string> FoldersOf(const FileReplaceJournal::Set& set) {
  std::vector<std::string> folders;
  for (const std::string& journal : set.journals) folders.push_back(FolderOf(journal));
  return folders;
}

bool SyncFolders(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    if (!SyncFolder(folder)) return false;
  }
  return true;
}

// The journal in each folder of the set, and with it every temporary file
// and old link, on disk. FALSE with errno; the journals written then go.
bool WriteJournals(const FileReplaceJournal::Set& set) {
  const std::string text = FileReplaceJournal::Text(set);
  for (std::size_t n = 0; n < set.journals.size(); ++n) {
    if (WriteWhole(set.journals[n], text)) continue;
    const int error = errno;
    for (std::size_t done = 0; done < n; ++done) Forget(set.journals[done]);
    errno = error;
    return false;
  }
  if (SyncFolders(FoldersOf(set))) return true;
  const int error = errno;
  for (const std::string& journal : set.journals) Forget(journal);
  errno = error;
  return false;
}

void RemoveJournals(const FileReplaceJournal::Set& set) {
  for (const std::string& journal : set.journals) Forget(journal);
}

void RemoveOlds(const std::vector<FileReplaceJournal::Entry>& entries) {
  for (const FileReplaceJournal::Entry& entry : entries) {
    if (!entry.old.empty()) Forget(entry.old);
  }
}

bool Failed(std::string& why, const std::string& file) {
  why = "\"" + file + "\": " + std::strerror(errno);
  return false;
}

// The set's files of before back in place: each file that holds its new
// content (or is gone) gets its old link back, one that was not there
// before goes; then its temporary files and links, and last its journals.
// A file that holds something else by now (a later store's) is left
// alone. FALSE with why when a step fails: the journals stay.
bool PutBack(const FileReplaceJournal::Set& set, std::string& why) {
  for (const FileReplaceJournal::Entry& entry : set.entries) {
    struct stat info;
    const bool there = lstat(entry.target.c_str(), &info) == 0;
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    const bool isNew = there && S_ISREG(info.st_mode) && FileReplaceJournal::ContentHash(entry.target, size, hash) &&
                       size == entry.size && hash == entry.hash;
    const bool oldThere = !entry.old.empty() && lstat(entry.old.c_str(), &info) == 0;
    if (oldThere) {
      if ((isNew || !there) && rename(entry.old.c_str(), entry.target.c_str()) != 0) return Failed(why, entry.target);
    } else if (isNew && entry.old.empty() && unlink(entry.target.c_str()) != 0) {
      return Failed(why, entry.target);
    }
    if (!entry.old.empty()) Forget(entry.old);
    Forget(entry.temporary);
  }
  if (!SyncFolders(FoldersOf(set))) return Failed(why, FoldersOf(set).front());
  RemoveJournals(set);
  SyncFolders(FoldersOf(set));
  return true;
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
  if (const int error = DiskSays(replacement.target, DiskStep::kBegin); error != 0) {
    return Fail(replacement, IOBase::HostErrorCode(error));
  }
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < kAttempts; ++attempt) {
    // Hidden, so that directory listings never show a half-written file.
    std::string temporary;
    if (!FileReplaceJournal::MakeName(replacement.target, Kind::kTemporary, temporary)) {
      return Fail(replacement, kBadName);
    }
    // Created with the usual 0666 less the umask, the mode a new target gets.
    fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return HostFailure(replacement);
    if (fd >= 0) {
      Strings::Assign(replacement.temporary, std::string_view(temporary));
      FileReplaceJournal::Hold(temporary);
    }
  }
  if (fd < 0) return Fail(replacement, IOBase::HostErrorCode(EEXIST));
  IOBytes::FileOpenMode mode = IOBytes::ModeWrite | IOBytes::ModeCreate | IOBytes::ModeTruncate;
  if (key != nullptr) mode |= IOBytes::ModeRead;
  replacement.handle = IOBytes::FileHandle{fd, key, mode, true};
  IOBase::Result = 0;
  return true;
}

bool Commit(Replacement& replacement) {
  if (!Flush(replacement) || !Place(replacement)) return false;
  if (!SyncFolder(FolderOf(replacement.target))) return HostFailure(replacement);
  IOBase::Result = 0;
  return true;
}

SetOutcome CommitAll(std::span<Replacement* const> replacements) {
  std::int16_t code = 0;
  std::vector<FileReplaceJournal::Entry> entries(replacements.size());
  const auto unchanged = [&] {
    for (Replacement* replacement : replacements) Abandon(*replacement);
    RemoveOlds(entries);
    IOBase::Result = code;
    return SetOutcome::kUnchanged;
  };
  for (Replacement* replacement : replacements) {
    if (!Flush(*replacement)) {
      code = IOBase::Result;
      return unchanged();
    }
  }
  for (std::size_t n = 0; n < replacements.size(); ++n) {
    FileReplaceJournal::Entry& entry = entries[n];
    entry.target = replacements[n]->target;
    entry.temporary = replacements[n]->temporary;
    if (!KeepOld(*replacements[n], entry.old) || !FileReplaceJournal::ContentHash(entry.temporary, entry.size, entry.hash)) {
      code = IOBase::HostErrorCode(errno);
      return unchanged();
    }
  }
  const FileReplaceJournal::Set set = FileReplaceJournal::NewSet(entries);
  if (!WriteJournals(set)) {
    code = IOBase::HostErrorCode(errno);
    return unchanged();
  }
  for (std::size_t n = 0; n < replacements.size(); ++n) {
    if (Place(*replacements[n])) continue;
    code = IOBase::Result;
    // What is in place goes back to what it was; what cannot, the next
    // start puts back by the journal.
    std::string why;
    if (PutBack(set, why)) return unchanged();
    for (Replacement* replacement : replacements) Abandon(*replacement);
    for (const FileReplaceJournal::Entry& entry : entries) FileReplaceJournal::Release(entry.old);
    for (const std::string& journal : set.journals) FileReplaceJournal::Release(journal);
    IOBase::Result = code;
    return SetOutcome::kMixed;
  }
  // The renames on disk before the journal goes: a journal gone with a
  // rename not yet on disk would leave a power cut free to mix the set.
  if (!SyncFolders(FoldersOf(set))) code = IOBase::HostErrorCode(errno);
  RemoveJournals(set);
  SyncFolders(FoldersOf(set));
  RemoveOlds(entries);
  IOBase::Result = code;
  return code == 0 ? SetOutcome::kReplaced : SetOutcome::kUnconfirmed;
}

namespace {

// "a", "a" and "b", "a", "b" and "c" ...
std::string Listed(const std::vector<FileReplaceJournal::Entry>& entries) {
  std::string text;
  for (std::size_t n = 0; n < entries.size(); ++n) {
    if (n > 0) text += n + 1 == entries.size() ? " and " : ", ";
    text += "\"" + entries[n].target + "\"";
  }
  return text;
}

struct Found {
  std::string path;
  FileReplaceJournal::Hidden hidden;
};

// The hidden files of replacements in the folder, with a target's name
// only those made for it.
std::vector<Found> HiddenFiles(const std::string& folder, const std::string& onlyFor) {
  std::vector<Found> found;
  DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return found;
  while (const dirent* item = readdir(listing)) {
    Found file{folder + item->d_name, {}};
    if (!FileReplaceJournal::Parse(file.path, file.hidden)) continue;
    if (!onlyFor.empty() && !FileReplaceJournal::MadeFor(file.hidden, onlyFor)) continue;
    found.push_back(std::move(file));
  }
  closedir(listing);
  std::ranges::sort(found, {}, &Found::path);
  return found;
}

std::string StillRuns(const Found& file) {
  return "\"" + file.path + "\" is left as it is: process " + std::to_string(file.hidden.pid) +
         ", which made it, still runs.";
}

std::vector<std::string> Settle(const std::string& folder, const std::string& onlyFor) {
  std::vector<std::string> told;
  std::vector<Found> files = HiddenFiles(folder, onlyFor);
  // The processes whose journals stay: their hidden files may yet put a
  // set back.
  std::vector<pid_t> kept;
  for (const Found& file : files) {
    if (file.hidden.kind != Kind::kSet) continue;
    if (FileReplaceJournal::MakerLives(file.path, file.hidden)) {
      kept.push_back(file.hidden.pid);
      if (file.hidden.pid != getpid()) told.push_back(StillRuns(file));
      continue;
    }
    struct stat info;
    // Put back already through a copy in another folder of the set.
    if (lstat(file.path.c_str(), &info) != 0) continue;
    FileReplaceJournal::Set set;
    std::string why;
    if (!FileReplaceJournal::Read(file.path, set, why)) {
      kept.push_back(file.hidden.pid);
      told.push_back("The journal \"" + file.path + "\" of a replacement cut short is left as it is: it " + why + ".");
    } else if (!PutBack(set, why)) {
      kept.push_back(file.hidden.pid);
      told.push_back("A replacement of " + Listed(set.entries) + " as one was cut short, and their files of before " +
                     "could not be put back (" + why + "): its journal \"" + file.path + "\" stays.");
    } else {
      told.push_back("A replacement of " + Listed(set.entries) + " as one was cut short: their files of before " +
                     "are back in place.");
    }
  }
  for (const Found& file : files) {
    struct stat info;
    if (file.hidden.kind == Kind::kSet || lstat(file.path.c_str(), &info) != 0 ||
        std::ranges::find(kept, file.hidden.pid) != kept.end()) {
      continue;
    }
    if (FileReplaceJournal::MakerLives(file.path, file.hidden)) {
      if (file.hidden.pid != getpid()) told.push_back(StillRuns(file));
      continue;
    }
    if (unlink(file.path.c_str()) == 0) {
      told.push_back("\"" + file.path + "\", left by a replacement cut short, was removed.");
    } else {
      told.push_back("\"" + file.path + "\", left by a replacement cut short, could not be removed: " +
                     std::strerror(errno) + ".");
    }
  }
  return told;
}

}  // namespace

std::vector<std::string> SettleFolder(const std::string& folder) { return Settle(folder, {}); }

std::vector<std::string> SettleTarget(const std::string& target) {
  return Settle(FolderOf(target), target.substr(target.rfind('/') + 1));
}

}  // namespace FileReplace
