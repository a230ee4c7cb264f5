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
#include <mutex>
#include <optional>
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

// The folders of this process where a flush failed after a journal was
// named or removed, or after a set's renames, and those that did not let
// a journal go: the disk may yet lose what changed there before such a
// flush, even once a later flush succeeds, and a journal that stays puts
// its files back at the next start. No journal of this process there goes
// any more, nor any old link, and no new set is put in place there: each
// journal stays, locked until the process ends, and the next start puts
// the files back as they were before the first of those sets, and says so
// (a journal removed before the failed flush may come back with a power
// cut, and finds its old links). Each folder is held open, so that its
// node stays its own.
struct UnconfirmedFolder {
  int fd = -1;
  dev_t device = 0;
  ino_t node = 0;
  int error = 0;  // the failed flush's, or the refused removal's
};
std::mutex unconfirmedMutex;
std::vector<UnconfirmedFolder> unconfirmedFolders;
// The locks of the files kept until the process ends: the journals kept
// there, and the files whose removal was refused (RemoveKept).
std::vector<int> keptJournals;

// The folder's entry, where it is one; the mutex held.
const UnconfirmedFolder* Known(const struct stat& folder) {
  const auto known = std::ranges::find_if(unconfirmedFolders, [&](const UnconfirmedFolder& one) {
    return one.device == folder.st_dev && one.node == folder.st_ino;
  });
  return known != unconfirmedFolders.end() ? &*known : nullptr;
}

// The error number of the flush that failed in the folder, or 0.
int UnconfirmedError(const Folder& folder) {
  struct stat info;
  if (fstat(folder.fd.Get(), &info) != 0) return 0;
  const std::lock_guard lock(unconfirmedMutex);
  const UnconfirmedFolder* known = Known(info);
  return known != nullptr ? known->error : 0;
}

void MarkUnconfirmed(const Folder& folder, int error) {
  struct stat info;
  if (fstat(folder.fd.Get(), &info) != 0) return;
  const std::lock_guard lock(unconfirmedMutex);
  if (Known(info) != nullptr) return;
  unconfirmedFolders.push_back({fcntl(folder.fd.Get(), F_DUPFD_CLOEXEC, 0), info.st_dev, info.st_ino, error});
}

// The folder as a failure names it: whole, for one opened as the current
// folder (an empty path) is no name an operator can look for.
std::string Shown(const Folder& folder) {
  if (!folder.path.empty()) return folder.path;
  char path[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(folder.fd.Get());
  const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
  if (length > 0) return std::string(path, static_cast<std::size_t>(length)) + "/";
  return getcwd(path, sizeof path) != nullptr ? std::string(path) + "/" : "./";
}

void KeepUntilTheEnd(int fd) {
  if (fd < 0) return;
  const std::lock_guard lock(unconfirmedMutex);
  keptJournals.push_back(fd);
}

void KeepUntilTheEnd(Descriptor& journalLock) { KeepUntilTheEnd(journalLock.Release()); }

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

// How far a set's journal came: not written (nothing of it is left),
// named but not forced to disk (its folder's flush failed: the journal
// stays, its folder unconfirmed, and no rename may follow), or on disk.
enum class Written { kNot, kNamedOnly, kOnDisk };

// The set's journal on disk in its folder, and with it every temporary
// file and old link, locked through `lock` for as long as the set runs.
// The lock is taken before the journal has its name, and holds through
// that name (NameJournal): no other process ever finds the set unlocked
// while this one runs. A file at the journal's name is another set's (a
// process of the same number left it before a restart): the set takes
// another number, and its journal another name. Where it is not written,
// errno says why; where it is named only, errno is the flush's.
Written WriteJournal(const Folder& folder, FileReplaceJournal::Set& set, Descriptor& lock) {
  if (const int error = DiskSays(set.journals.front(), DiskStep::kBegin); error != 0) {
    errno = error;
    return Written::kNot;
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string& path = set.journals.front();
    std::string temporary;
    // A volume that locks nothing leaves the journal unlocked: settles
    // elsewhere then leave it alone until it is older than any set runs.
    Descriptor file(path.empty() ? -1 : NewLockedFile(path, temporary));
    if (!file) {
      if (temporary.empty()) errno = ENAMETOOLONG;
      return Written::kNot;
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
    if (error != 0) {
      errno = error;
      return Written::kNot;
    }
    lock.Reset(file.Release());
    if (!SyncFolder(folder)) {
      error = errno;
      MarkUnconfirmed(folder, error);
      errno = error;
      return Written::kNamedOnly;
    }
    return Written::kOnDisk;
  }
  errno = EEXIST;
  return Written::kNot;
}

// The set's journal goes, the folder forced to disk after its removal.
// Where its folder is unconfirmed, or does not let the journal go (which
// makes it so: the files go back at the next start), it stays, locked
// until the process ends, for the next start to put the files back to
// what it names.
Ended EndJournal(const Folder& folder, const FileReplaceJournal::Set& set, Descriptor& lock) {
  if (UnconfirmedError(folder) != 0) {
    KeepUntilTheEnd(lock);
    return Ended::kKept;
  }
  if (const int refused = RemoveJournals(folder, set); refused != 0) {
    MarkUnconfirmed(folder, refused);
    KeepUntilTheEnd(lock);
    return Ended::kKept;
  }
  lock.Reset();
  if (!SyncFolder(folder)) {
    MarkUnconfirmed(folder, errno);
    return Ended::kUnconfirmed;
  }
  return Ended::kGone;
}

// EndJournal, then the old links, which a journal that stays (or may come
// back) names.
Ended EndSet(const Folder& folder, const FileReplaceJournal::Set& set, Descriptor& lock) {
  const Ended ended = EndJournal(folder, set, lock);
  if (ended == Ended::kGone) RemoveOlds(folder, set.entries);
  return ended;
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
  // EndHeld ended its journal so, and let go of its mark: only its old
  // links stay.
  std::optional<Ended> ended;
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

// The later set, whose renames are done, made one with the set held in
// its folder: one journal names the files of both as they were before the
// held one, and once it is on disk the two journals go, the later first,
// each removal on disk before the next (the held one left alone would put
// the later set's files back to its content, a board's records with no
// trims), each with its old links. In an unconfirmed folder they stay
// (EndSet), and a settle folds them into the one. FALSE with errno where
// the one journal is not written: both journals stay, and nothing of the
// one.
bool MakeOne(HeldSet::Held& held, const FileReplaceJournal::Set& later, Descriptor& laterLock) {
  std::vector<Entry> entries;
  const auto notWritten = [&] {
    const int error = errno;
    RemoveOlds(held.folder, entries);
    errno = error;
    return false;
  };
  if (!OneSetsEntries(held.set, later, entries)) return notWritten();
  if (entries.size() > FileReplaceJournal::kMostFiles) {
    errno = EFBIG;
    return notWritten();
  }
  FileReplaceJournal::Set one = FileReplaceJournal::NewSet(entries);
  Descriptor lock;
  // Named only, it may not be on disk; the journals it stands for stay
  // with it (EndSet), for the folder is unconfirmed.
  if (WriteJournal(held.folder, one, lock) == Written::kNot) return notWritten();
  EndSet(held.folder, later, laterLock);
  EndSet(held.folder, held.set, held.journal);
  held.set = std::move(one);
  held.journal.Reset(lock.Release());
  return true;
}

// The mark of the sets held in a folder goes. While its lock is held, so
// that no settle elsewhere finds it unlocked and says it removed a
// leftover.
void ForgetMark(HeldSet::Held& one) {
  FileReplaceFolder::DiskSees(one.mark, DiskStep::kLetGo);
  Forget(one.mark);
  one.markLock.Reset();
}

}  // namespace

HeldSet::HeldSet() = default;

HeldSet::~HeldSet() {
  std::string failed;
  Release(*this, failed);
}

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
  const auto ends = [&](SetOutcome outcome, const std::string& file, std::int16_t code) {
    for (Replacement* replacement : replacements) Abandon(*replacement);
    forgetMark();
    failed = file;
    IOBase::Result = code;
    return outcome;
  };
  // Before the journal is named: nothing names the old links.
  const auto unchanged = [&](const std::string& file, std::int16_t code) {
    RemoveOlds(folder, entries);
    return ends(SetOutcome::kUnchanged, file, code);
  };
  // The folder's flush failed in this run: its journals stay.
  const auto unconfirmed = [&](SetOutcome outcome) {
    return ends(outcome, Shown(folder), IOBase::HostErrorCode(UnconfirmedError(folder)));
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
  // The sets kept there go back at the next start, and what they put in
  // place may not be on disk: a set over it would count on it.
  if (const int error = UnconfirmedError(folder); error != 0) {
    return unchanged(Shown(folder), IOBase::HostErrorCode(error));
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
    const auto here = std::ranges::find_if(
        held->held_, [&](const auto& one) { return !one->ended && one->folder.path == folder.path; });
    if (here != held->held_.end()) heldHere = here->get();
  }
  if (held != nullptr && heldHere == nullptr) {
    markLock.Reset(NewLockedFile(replacements.front()->target, mark));
    if (!markLock) return unchanged(replacements.front()->target, IOBase::HostErrorCode(errno));
  }
  Descriptor journal;
  switch (WriteJournal(folder, set, journal)) {
    case Written::kNot:
      return unchanged(set.journals.front(), IOBase::HostErrorCode(errno));
    case Written::kNamedOnly:
      // Not on disk for sure: no file may be renamed over it.
      KeepUntilTheEnd(journal);
      return unconfirmed(SetOutcome::kUnchanged);
    case Written::kOnDisk:
      break;
  }
  // What is in place goes back to what it was; what cannot, the next
  // settle puts back by the journal, once this process lets go of it.
  // The temporary file whose rename failed, on disk since the journal
  // was, stays beside the files that may be mixed until the put-back ends,
  // and where it fails, after it too: a start that leaves the journal
  // unread still tells them so (SettleOrder).
  const auto putBack = [&](const std::string& file, std::int16_t code, Replacement* failedRename) {
    LeftAlone left;
    std::string why;
    if (PutBack(folder, set, {}, FileReplaceSettle::Journals::kStay, left, why) && left.neither.empty() &&
        left.keepNew.empty()) {
      EndSet(folder, set, journal);
      return ends(SetOutcome::kUnchanged, file, code);
    }
    if (failedRename != nullptr) failedRename->temporary[0] = 0;
    return ends(SetOutcome::kMixed, file, code);
  };
  for (Replacement* replacement : replacements) {
    if (!Place(*replacement)) return putBack(replacement->target, IOBase::Result, replacement);
  }
  // The renames on disk before the journal goes: a journal gone with a
  // rename not yet on disk would leave a power cut free to mix the set.
  if (!SyncFolder(folder)) MarkUnconfirmed(folder, errno);
  // A held set's journal stays, held or made one with the held.
  Ended ended = Ended::kKept;
  if (heldHere != nullptr) {
    if (!MakeOne(*heldHere, set, journal)) return putBack(set.journals.front(), IOBase::HostErrorCode(errno), nullptr);
  } else if (held != nullptr) {
    auto one = std::make_unique<HeldSet::Held>();
    one->folder.path = folder.path;
    one->folder.fd.Reset(fcntl(folder.fd.Get(), F_DUPFD_CLOEXEC, 0));
    one->set = std::move(set);
    one->journal.Reset(journal.Release());
    one->mark = std::move(mark);
    one->markLock.Reset(markLock.Release());
    held->held_.push_back(std::move(one));
  } else {
    ended = EndSet(folder, set, journal);
  }
  if (UnconfirmedError(folder) == 0) return ends(SetOutcome::kReplaced, {}, 0);
  return unconfirmed(ended == Ended::kUnconfirmed ? SetOutcome::kEndUnconfirmed : SetOutcome::kUnconfirmed);
}

Ended EndHeld(HeldSet& held, std::string& failed) {
  failed.clear();
  Ended least = Ended::kGone;
  for (const std::unique_ptr<HeldSet::Held>& one : held.held_) {
    // The mark, which tells a start that leaves the journal unread not to
    // read the files, goes as soon as the journal has: cut short after
    // that, the sets leave only their old links, which a settle removes
    // without a word, for the sets had ended.
    if (!one->ended) {
      one->ended = EndJournal(one->folder, one->set, one->journal);
      ForgetMark(*one);
    }
    if (*one->ended > least) {
      least = *one->ended;
      failed = Shown(one->folder);
      IOBase::Result = IOBase::HostErrorCode(UnconfirmedError(one->folder));
    }
  }
  return least;
}

void LetGo(HeldSet& held) {
  for (const std::unique_ptr<HeldSet::Held>& one : held.held_) {
    if (one->ended == Ended::kGone) RemoveOlds(one->folder, one->set.entries);
  }
  std::erase_if(held.held_, [](const auto& one) { return one->ended.has_value(); });
}

Ended Release(HeldSet& held, std::string& failed) {
  const Ended ended = EndHeld(held, failed);
  LetGo(held);
  return ended;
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

void KeptLock::HoldUntilTheEnd() { KeepUntilTheEnd(std::exchange(fd_, -1)); }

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

Ended RemoveKept(const std::string& path, KeptLock& lock) {
  IOBase::Result = 0;
  Folder folder;
  if (!OpenFolder(FolderOf(path), folder)) {
    if (errno == ENOENT) return Ended::kGone;
    IOBase::Result = IOBase::HostErrorCode(errno);
    lock.HoldUntilTheEnd();
    return Ended::kKept;
  }
  int error = DiskSays(path, DiskStep::kRemove);
  if (error == 0 && unlinkat(folder.fd.Get(), NameOf(path).c_str(), 0) != 0) error = errno;
  if (error != 0 && error != ENOENT) {
    IOBase::Result = IOBase::HostErrorCode(error);
    lock.HoldUntilTheEnd();
    return Ended::kKept;
  }
  lock.Reset();
  // Forced to disk apart from the changes before a failed flush there, it
  // could outlast a journal whose removal a power cut undoes: it stays as
  // unsure as they are.
  if (const int unconfirmed = UnconfirmedError(folder); unconfirmed != 0) {
    IOBase::Result = IOBase::HostErrorCode(unconfirmed);
    return Ended::kUnconfirmed;
  }
  if (!SyncFolder(folder)) {
    const int failed = errno;
    MarkUnconfirmed(folder, failed);
    IOBase::Result = IOBase::HostErrorCode(failed);
    return Ended::kUnconfirmed;
  }
  return Ended::kGone;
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
