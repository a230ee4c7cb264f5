#pragma once

// What a file replacement's commit (foundation/FileReplace.cpp) and the
// settle of what replacements cut short left (FileReplaceSettle.cpp) both
// do in a set's folder: the disk's steps as tests stand them in, the
// folder held open, the making, locking, looking at and removal of hidden
// files. Used by those two alone.

#include <string>
#include <utility>
#include <vector>

#include "foundation/FileReplace.h"
#include "foundation/FileReplaceJournal.h"

namespace FileReplaceFolder {

// How often a new hidden name is tried where the one made is taken.
constexpr int kAttempts = 100;

// The disk stood in for (FileReplace::SetDiskProc); nil: the disk alone.
void SetDisk(FileReplace::DiskProc proc);
// The disk's verdict on a step: 0, or the host error number it fails with.
int DiskSays(const std::string& path, FileReplace::DiskStep step);
// A step that writes nothing, which the disk sees and never fails: a full
// disk still reads.
void DiskSees(const std::string& path, FileReplace::DiskStep step);

// A descriptor of this module's, closed when it goes. Every open here
// asks for O_CLOEXEC: a program started meanwhile keeps neither the file
// nor the lock on it.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(); }
  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset(int fd = -1);
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// A folder held open: a set's names are taken within it, so that a path
// that leads elsewhere by now changes nothing, and it is forced to disk
// through it.
struct Folder {
  std::string path;  // with its '/'; empty: the current one
  Descriptor fd;
};

bool OpenFolder(const std::string& path, Folder& folder);
// Forces the folder's entries (the renames) to disk; FALSE with errno.
bool SyncFolder(const Folder& folder);

void Forget(const std::string& path);
// The file of that path in the folder goes, not what a link there points to.
void Forget(const Folder& folder, const std::string& path);

// The maker's lock on a hidden file just made at the path, so that a
// settle elsewhere leaves it alone (FileReplaceJournal::MakerOf). That
// settle holds a shared lock on each hidden file for an instant while it
// asks: the instant is waited out, in real time (it is another process's),
// for a file left unlocked is taken for one whose maker has ended. TRUE
// unlocked on a volume that locks nothing; FALSE with errno (EBUSY when
// another keeps the file locked).
bool TakeLock(int fd, const std::string& path);

// A new hidden temporary file of the target's, locked (TakeLock) before
// anything is written in it: its descriptor, or -1 with errno and nothing
// left behind (`made` empty when no name could be made). It is made
// unnamed, locked, and only then linked to its name, so that no settle
// elsewhere ever finds it unlocked and takes it for one whose maker has
// ended. On a volume that makes no unnamed files it is made under its name
// and locked at once: a settle elsewhere may find it in that instant. It
// removes such a file only under a lock of its own (RemoveUnused), so a
// file found unlinked once locked was taken so, and another is made; and
// it says nothing of one younger than the maker's wait for its lock
// (kMakersInstant).
int NewLockedFile(const std::string& target, std::string& made);
// TRUE when the folder's volume makes unnamed files that can be named, as
// a replacement's temporary files are made there (NewLockedFile).
bool MakesUnnamedFiles(const Folder& folder);

// The set's journals removed, each as the disk takes it (a folder that
// lets nothing go refuses it): 0, or the first host error number but
// ENOENT (one gone already), the journals refused staying.
int RemoveJournals(const Folder& folder, const FileReplaceJournal::Set& set);
void RemoveOlds(const Folder& folder, const std::vector<FileReplaceJournal::Entry>& entries);

const FileReplaceJournal::Entry* EntryFor(const FileReplaceJournal::Set& set, const std::string& target);

}  // namespace FileReplaceFolder
