#include "foundation/FileReplace.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/FileReplaceFolder.h"
#include "foundation/FileReplaceJournal.h"
#include "foundation/FileReplaceSettle.h"
#include "foundation/IOBase.h"
#include "foundation/Strings.h"

namespace FileReplace {

namespace {

using FileReplaceFolder::Descriptor;
using FileReplaceFolder::DiskSays;
using FileReplaceFolder::EntryFor;
using FileReplaceFolder::Folder;
using FileReplaceFolder::Forget;
using FileReplaceFolder::kAttempts;
using FileReplaceFolder::NewLockedFile;
using FileReplaceFolder::OpenFolder;
using FileReplaceFolder::RemoveJournals;
using FileReplaceFolder::RemoveOlds;
using FileReplaceFolder::SyncFolder;
using FileReplaceFolder::TakeLock;
using FileReplaceJournal::Entry;
using FileReplaceJournal::FolderOf;
using FileReplaceJournal::Kind;
using FileReplaceJournal::Maker;
using FileReplaceJournal::NameOf;
using FileReplaceSettle::AskForHolder;
using FileReplaceSettle::Holder;
using FileReplaceSettle::LeftAlone;
using FileReplaceSettle::PutBack;

constexpr std::int16_t kNotOpen = -38;
constexpr std::int16_t kBadName = -37;
constexpr std::int16_t kFileNotFound = -43;
constexpr std::int16_t kBeyondASet = -50;  // a parameter error: the caller's set is none a settle takes
// How often HolderOf asks of a file written anew while it asks: a store
// rewrites its journal a few times a run, not a hundred in an instant.
constexpr int kAsksOfARewrittenFile = 100;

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

// The content on disk with the target's permission bits: everything but
// the rename. The handle stays open, and with it the lock that tells
// other processes the temporary file is in use, until the file is placed.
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
  return true;
}

// The content renamed over the target. FALSE with the code when the rename
// fails: the replacement is still open then, its temporary file beside the
// target, for a set's put-back to keep there (CommitAll).
bool Place(Replacement& replacement) {
  int error = DiskSays(replacement.target, DiskStep::kPlace);
  if (error == 0 && rename(replacement.temporary, replacement.target) != 0) error = errno;
  if (error != 0) {
    IOBase::Result = IOBase::HostErrorCode(error);
    return false;
  }
  // Its content is on disk already (Flush): what the close says no longer counts.
  close(replacement.handle.refNum);
  replacement.handle = IOBytes::FileHandle{};
  replacement.temporary[0] = 0;
  return true;
}

// The file at `from` linked under a new hidden name of the kind beside the
// target, `name`. FALSE with errno when it cannot be.
bool LinkHidden(const std::string& from, const std::string& target, Kind kind, std::string& name) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!FileReplaceJournal::MakeName(target, kind, name)) {
      errno = ENAMETOOLONG;
      return false;
    }
    if (link(from.c_str(), name.c_str()) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// The old file kept under a hidden name (a hard link) while a set is
// renamed in place: `old` empty when there is none. FALSE with errno when
// it cannot be kept.
bool KeepOld(const Replacement& replacement, std::string& old) {
  old.clear();
  struct stat info;
  if (stat(replacement.target, &info) != 0) return true;
  std::string name;
  if (!LinkHidden(replacement.target, replacement.target, Kind::kOld, name)) return false;
  old = std::move(name);
  return true;
}

// The journal written at `temporary` (locked through `file`) given its
// name, and locked through it: a settle asks for its lock through that
// name. A file of that name is never replaced (a journal that a process of
// the same number left before a restart). Renamed where the volume has a
// rename that replaces no file: the file keeps its node, and its lock.
// Else linked to its name. A volume may give a link a node of its own (a
// FUSE volume), whose locks are not the file's other names'; where it does
// not, the lock held refuses another through the link, as a settle's ask
// for an instant does, and the two cannot be told apart. So the lock is
// let go, and taken again through the name as a maker takes its lock
// (TakeLock); meanwhile the set's temporary files are locked, which tells
// a settle that the set's process runs. FALSE with errno, the name gone
// again.
bool NameJournal(Descriptor& file, const std::string& temporary, const std::string& path) {
  int error = DiskSays(path, DiskStep::kName);
  if (error == 0) {
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
  }
  if (link(temporary.c_str(), path.c_str()) != 0) return false;
  Forget(temporary);
  // Opened before the first descriptor closes, which lets its lock go.
  file.Reset(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (file && TakeLock(file.Get(), path)) return true;
  error = errno;
  Forget(path);
  errno = error;
  return false;
}

// The set's journal on disk in its folder, and with it every temporary
// file and old link, locked through `lock` for as long as the set runs.
// The lock is taken before the journal has its name, and holds through
// that name (NameJournal): no other process ever finds the set unlocked
// while this one runs. A file at the journal's name is another set's (a
// process of the same number left it before a restart): the set takes
// another number, and its journal another name. FALSE with errno; nothing
// of the journal is left then.
bool WriteJournal(const Folder& folder, FileReplaceJournal::Set& set, Descriptor& lock) {
  if (const int error = DiskSays(set.journals.front(), DiskStep::kBegin); error != 0) {
    errno = error;
    return false;
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string& path = set.journals.front();
    std::string temporary;
    // A volume that locks nothing leaves the journal unlocked: settles
    // elsewhere then leave it alone until it is older than any set runs.
    Descriptor file(path.empty() ? -1 : NewLockedFile(path, temporary));
    if (!file) {
      if (temporary.empty()) errno = ENAMETOOLONG;
      return false;
    }
    int error = 0;
    const std::string text = FileReplaceJournal::Text(set);
    if (write(file.Get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) || fsync(file.Get()) != 0) {
      error = errno;
    }
    if (error == 0) error = DiskSays(path, DiskStep::kPlace);
    if (error == 0 && !NameJournal(file, temporary, path)) error = errno;
    Forget(temporary);
    if (error == EEXIST) {
      set = FileReplaceJournal::NewSet(set.entries);
      continue;
    }
    if (error == 0 && !SyncFolder(folder)) {
      error = errno;
      Forget(path);
    }
    if (error == 0) lock.Reset(file.Release());
    errno = error;
    return error == 0;
  }
  errno = EEXIST;
  return false;
}
}  // namespace

Replacement::~Replacement() { Abandon(*this); }

void SetDiskProc(DiskProc proc) { FileReplaceFolder::SetDisk(proc); }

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
  // Hidden, so that directory listings never show a half-written file.
  std::string temporary;
  const int fd = NewLockedFile(replacement.target, temporary);
  if (fd < 0) return temporary.empty() ? Fail(replacement, kBadName) : HostFailure(replacement);
  Strings::Assign(replacement.temporary, std::string_view(temporary));
  IOBytes::FileOpenMode mode = IOBytes::ModeWrite | IOBytes::ModeCreate | IOBytes::ModeTruncate;
  if (key != nullptr) mode |= IOBytes::ModeRead;
  replacement.handle = IOBytes::FileHandle{fd, key, mode, true};
  IOBase::Result = 0;
  return true;
}

bool Commit(Replacement& replacement) {
  if (!Flush(replacement)) return false;
  if (!Place(replacement)) return Fail(replacement, IOBase::Result);
  Folder folder;
  if (!OpenFolder(FolderOf(replacement.target), folder) || !SyncFolder(folder)) return HostFailure(replacement);
  IOBase::Result = 0;
  return true;
}

// The sets held in one folder: one journal, which names each file as it
// was before the first of them and the content now in place, and the
// mark beside them.
struct HeldSet::Held {
  Folder folder;
  FileReplaceJournal::Set set;
  Descriptor journal;  // its lock
  std::string mark;
  Descriptor markLock;
};

namespace {

// The files of a held set and of a later set of its folder, each as it was
// before the held one (or the later, for a file the held one does not
// name) with the content now in place; each old content linked anew and
// each given a temporary name of its own, for no two journals name one
// hidden file (RefuseSharedFiles). FALSE with errno.
bool OneSetsEntries(const FileReplaceJournal::Set& held, const FileReplaceJournal::Set& later,
                    std::vector<Entry>& entries) {
  for (const Entry& first : held.entries) {
    const Entry* now = EntryFor(later, first.target);
    entries.push_back(now != nullptr ? Entry{first.target, {}, first.old, now->size, now->hash} : first);
  }
  for (const Entry& next : later.entries) {
    if (EntryFor(held, next.target) == nullptr) entries.push_back(next);
  }
  for (Entry& entry : entries) {
    const std::string before = std::exchange(entry.old, {});
    if (!FileReplaceJournal::MakeName(entry.target, Kind::kTemporary, entry.temporary)) {
      errno = ENAMETOOLONG;
      return false;
    }
    if (!before.empty() && !LinkHidden(before, entry.target, Kind::kOld, entry.old)) return false;
  }
  return true;
}

// The later set, whose renames are on disk, made one with the set held in
// its folder: one journal names the files of both as they were before the
// held one, and once it is on disk the two journals go, the later first,
// each removal on disk before the next (the held one left alone would put
// the later set's files back to its content, a board's records with no
// trims), then their old links. FALSE with errno where the one journal
// cannot be written: both journals stay, and nothing of the one.
bool MakeOne(HeldSet::Held& held, const FileReplaceJournal::Set& later, Descriptor& laterLock) {
  std::vector<Entry> entries;
  Descriptor lock;
  FileReplaceJournal::Set one;
  bool written = OneSetsEntries(held.set, later, entries);
  if (written && entries.size() > FileReplaceJournal::kMostFiles) {
    errno = EFBIG;
    written = false;
  }
  if (written) {
    one = FileReplaceJournal::NewSet(entries);
    written = WriteJournal(held.folder, one, lock);
  }
  if (!written) {
    const int error = errno;
    RemoveOlds(held.folder, entries);
    errno = error;
    return false;
  }
  RemoveJournals(held.folder, later);
  SyncFolder(held.folder);
  laterLock.Reset();
  RemoveJournals(held.folder, held.set);
  SyncFolder(held.folder);
  RemoveOlds(held.folder, later.entries);
  RemoveOlds(held.folder, held.set.entries);
  held.set = std::move(one);
  held.journal.Reset(lock.Release());
  return true;
}

}  // namespace

HeldSet::HeldSet() = default;

HeldSet::~HeldSet() { Release(*this); }

SetOutcome CommitAll(std::span<Replacement* const> replacements, std::string& failed, HeldSet* held) {
  failed.clear();
  IOBase::Result = 0;
  if (replacements.empty()) return SetOutcome::kReplaced;
  std::vector<Entry> entries(replacements.size());
  Folder folder;
  // The temporary file of this process that marks the sets held in the
  // folder (HeldSet), and its lock; forgotten where none is held after all.
  std::string mark;
  Descriptor markLock;
  const auto forgetMark = [&] {
    if (markLock) Forget(mark);
    markLock.Reset();
  };
  const auto unchanged = [&](const std::string& file, std::int16_t code) {
    for (Replacement* replacement : replacements) Abandon(*replacement);
    RemoveOlds(folder, entries);
    forgetMark();
    failed = file;
    IOBase::Result = code;
    return SetOutcome::kUnchanged;
  };
  const auto mixed = [&](const std::string& file, std::int16_t code) {
    for (Replacement* replacement : replacements) Abandon(*replacement);
    forgetMark();
    failed = file;
    IOBase::Result = code;
    return SetOutcome::kMixed;
  };
  // A set whose journal the next start would refuse could never be put back.
  if (replacements.size() > FileReplaceJournal::kMostFiles) {
    return unchanged(replacements.front()->target, kBeyondASet);
  }
  for (Replacement* replacement : replacements) {
    if (!Flush(*replacement)) return unchanged(replacement->target, IOBase::Result);
    struct stat info;
    if (fstat(replacement->handle.refNum, &info) != 0) {
      return unchanged(replacement->target, IOBase::HostErrorCode(errno));
    }
    if (static_cast<std::uint64_t>(info.st_size) > FileReplaceJournal::kLargestFile) {
      return unchanged(replacement->target, kBeyondASet);
    }
  }
  if (!OpenFolder(FolderOf(replacements.front()->target), folder)) {
    return unchanged(replacements.front()->target, IOBase::HostErrorCode(errno));
  }
  // A journal puts back only files of its own folder (SettleFolder).
  for (Replacement* replacement : replacements) {
    if (!FileReplaceJournal::NamesFolder(FolderOf(replacement->target), folder.fd.Get())) {
      return unchanged(replacement->target, IOBase::kNotInTheSetsFolder);
    }
  }
  for (std::size_t n = 0; n < replacements.size(); ++n) {
    Entry& entry = entries[n];
    Replacement& replacement = *replacements[n];
    entry.target = replacement.target;
    entry.temporary = replacement.temporary;
    if (!KeepOld(replacement, entry.old) ||
        !FileReplaceJournal::ContentHash(replacement.handle.refNum, entry.size, entry.hash)) {
      return unchanged(entry.target, IOBase::HostErrorCode(errno));
    }
  }
  FileReplaceJournal::Set set = FileReplaceJournal::NewSet(entries);
  if (FileReplaceJournal::Text(set).size() > FileReplaceJournal::kLongestJournal) {
    return unchanged(replacements.front()->target, kBeyondASet);
  }
  HeldSet::Held* heldHere = nullptr;
  if (held != nullptr) {
    const auto here = std::ranges::find(held->held_, folder.path, [](const auto& one) { return one->folder.path; });
    if (here != held->held_.end()) heldHere = here->get();
  }
  if (held != nullptr && heldHere == nullptr) {
    markLock.Reset(NewLockedFile(replacements.front()->target, mark));
    if (!markLock) return unchanged(replacements.front()->target, IOBase::HostErrorCode(errno));
  }
  Descriptor journal;
  if (!WriteJournal(folder, set, journal)) return unchanged(set.journals.front(), IOBase::HostErrorCode(errno));
  // What is in place goes back to what it was; what cannot, the next
  // settle puts back by the journal, once this process lets go of it.
  // The temporary file whose rename failed, on disk since the journal
  // was, stays beside the files that may be mixed until the put-back ends,
  // and where it fails, after it too: a start that leaves the journal
  // unread still tells them so (SettleOrder).
  const auto putBack = [&](const std::string& file, std::int16_t code, Replacement* failedRename) {
    LeftAlone left;
    std::string why;
    if (PutBack(folder, set, {}, left, why) && left.neither.empty() && left.keepNew.empty()) {
      return unchanged(file, code);
    }
    if (failedRename != nullptr) failedRename->temporary[0] = 0;
    return mixed(file, code);
  };
  for (Replacement* replacement : replacements) {
    if (!Place(*replacement)) return putBack(replacement->target, IOBase::Result, replacement);
  }
  std::int16_t code = 0;
  // The renames on disk before the journal goes: a journal gone with a
  // rename not yet on disk would leave a power cut free to mix the set.
  if (!SyncFolder(folder)) {
    code = IOBase::HostErrorCode(errno);
    failed = folder.path;
  }
  if (code == 0 && heldHere != nullptr) {
    if (MakeOne(*heldHere, set, journal)) return SetOutcome::kReplaced;
    return putBack(set.journals.front(), IOBase::HostErrorCode(errno), nullptr);
  }
  if (code == 0 && held != nullptr) {
    auto one = std::make_unique<HeldSet::Held>();
    one->folder.path = folder.path;
    one->folder.fd.Reset(folder.fd.Release());
    one->set = std::move(set);
    one->journal.Reset(journal.Release());
    one->mark = std::move(mark);
    one->markLock.Reset(markLock.Release());
    held->held_.push_back(std::move(one));
    return SetOutcome::kReplaced;
  }
  forgetMark();
  RemoveJournals(folder, set);
  journal.Reset();
  SyncFolder(folder);
  RemoveOlds(folder, entries);
  IOBase::Result = code;
  return code == 0 ? SetOutcome::kReplaced : SetOutcome::kUnconfirmed;
}

void Release(HeldSet& held) {
  for (const std::unique_ptr<HeldSet::Held>& one : held.held_) {
    RemoveJournals(one->folder, one->set);
    SyncFolder(one->folder);
    // The mark goes while its lock is held, so that no settle elsewhere
    // finds it unlocked and says it removed a leftover.
    Forget(one->mark);
    one->markLock.Reset();
    one->journal.Reset();
    RemoveOlds(one->folder, one->set.entries);
  }
  held.held_.clear();
}

KeptLock::KeptLock(KeptLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

KeptLock& KeptLock::operator=(KeptLock&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

KeptLock::~KeptLock() { Reset(); }

void KeptLock::Reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool CommitKeepingLock(Replacement& replacement, KeptLock& lock) {
  if (!replacement.handle.open) return Fail(replacement, kNotOpen);
  // A lock is the opening's, which a second descriptor shares: it holds
  // the lock once the commit closes the first.
  Descriptor kept(fcntl(replacement.handle.refNum, F_DUPFD_CLOEXEC, 0));
  if (!kept) return HostFailure(replacement);
  const bool committed = Commit(replacement);
  struct stat file;
  struct stat named;
  if (committed || (fstat(kept.Get(), &file) == 0 && stat(replacement.target, &named) == 0 &&
                    file.st_dev == named.st_dev && file.st_ino == named.st_ino)) {
    lock = KeptLock(kept.Release());
  }
  return committed;
}

FileReplaceJournal::Maker HolderOf(const std::string& path, std::string& why) {
  why.clear();
  Folder folder;
  if (!OpenFolder(FolderOf(path), folder)) {
    if (errno == ENOENT) return Maker::kGone;
    why = std::strerror(errno);
    return Maker::kUnknown;
  }
  // A file its maker rewrites by a rename lets go of the version opened
  // here only once the next stands at its name, with the lock: that one
  // is asked again, for the file is gone only where nothing stands there.
  for (int ask = 0; ask < kAsksOfARewrittenFile; ++ask) {
    struct stat info;
    // No file there: no maker's. Looked for apart from the disk stood in
    // for, which refuses the lock only once the file is opened.
    if (fstatat(folder.fd.Get(), NameOf(path).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
      return Maker::kGone;
    }
    const Holder holder = AskForHolder(folder, path, true);
    if (holder.maker == Maker::kGone && holder.error == ENOENT) continue;
    if (holder.maker == Maker::kUnknown) why = std::strerror(holder.error);
    return holder.maker;
  }
  why = "it was written anew at each of " + std::to_string(kAsksOfARewrittenFile) + " asks";
  return Maker::kUnknown;
}

}  // namespace FileReplace
