#include "foundation/FileReplaceSettle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/FileReplace.h"
#include "foundation/platform/Clock.h"
#include "foundation/platform/EscapedText.h"
#include "foundation/platform/PlainFile.h"

namespace FileReplaceSettle {

namespace {

using FileReplace::DiskStep;
using FileReplace::Settled;
using FileReplaceFolder::Descriptor;
using FileReplaceFolder::DiskSays;
using FileReplaceFolder::DiskSees;
using FileReplaceFolder::EntryFor;
using FileReplaceFolder::Folder;
using FileReplaceFolder::Forget;
using FileReplaceFolder::MakesUnnamedFiles;
using FileReplaceFolder::RemoveJournals;
using FileReplaceFolder::RemoveOlds;
using FileReplaceFolder::SyncFolder;
using FileReplaceJournal::Entry;
using FileReplaceJournal::FolderOf;
using FileReplaceJournal::Kind;
using FileReplaceJournal::Maker;
using FileReplaceJournal::NameOf;

bool Failed(std::string& why, const std::string& file) {
  why = Platform::QuotedPath(file) + ": " + std::strerror(errno);
  return false;
}

// A plain file of the folder, opened without following a link; -1 for
// anything else.
Descriptor OpenIn(const Folder& folder, const std::string& path) {
  return Descriptor(Platform::OpenPlainFileAt(folder.fd.Get(), NameOf(path).c_str(), O_RDONLY | O_NOFOLLOW).fd);
}

// A look at the file of that path's name in the folder, not following a
// link, as a settle or a put-back takes it; FALSE with errno.
bool StatIn(const Folder& folder, const std::string& path, struct stat& info) {
  DiskSees(path, DiskStep::kLook);
  return fstatat(folder.fd.Get(), NameOf(path).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// How long a temporary file made under its name (a volume that makes no
// unnamed files) may stand unlocked while its maker waits for its lock: a
// second of pauses, with room for a machine so busy that they run long.
constexpr double kMakersInstant = 10;

// TRUE when the two open files hold the same bytes, as a set's file may:
// sizes first, and no larger file is read.
bool SameContent(int a, int b) {
  struct stat first;
  struct stat second;
  if (fstat(a, &first) != 0 || fstat(b, &second) != 0 || first.st_size != second.st_size ||
      static_cast<std::uint64_t>(first.st_size) > FileReplaceJournal::kLargestFile) {
    return false;
  }
  std::vector<char> one(65536);
  std::vector<char> other(one.size());
  for (off_t at = 0;; at += static_cast<off_t>(one.size())) {
    const ssize_t count = pread(a, one.data(), one.size(), at);
    if (count < 0 || pread(b, other.data(), one.size(), at) != count) return false;
    if (count == 0) return true;
    if (std::memcmp(one.data(), other.data(), static_cast<std::size_t>(count)) != 0) return false;
  }
}

// What a put-back does with one file of the set: nothing (it holds its
// content of before, or is left alone), its old link back in its place,
// or (not there before) the file out of its place.
enum class Back { kNothing, kRestore, kAside };

// The entry's old link linked under its temporary name, which may be one
// of it already (MarkPutBacks); else what the name holds goes (the set's
// new content of a file never renamed, gone since). FALSE with errno.
bool LinkOld(const Folder& folder, const Entry& entry) {
  const int at = folder.fd.Get();
  const std::string temporary = NameOf(entry.temporary);
  const std::string old = NameOf(entry.old);
  if (linkat(at, old.c_str(), at, temporary.c_str(), 0) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat linked;
  struct stat oldInfo;
  if (StatIn(folder, entry.temporary, linked) && StatIn(folder, entry.old, oldInfo) &&
      linked.st_dev == oldInfo.st_dev && linked.st_ino == oldInfo.st_ino) {
    return true;
  }
  unlinkat(at, temporary.c_str(), 0);
  return linkat(at, old.c_str(), at, temporary.c_str(), 0) == 0;
}

// TRUE when the open file holds what the set put in place at the entry's
// target, or what a set folded into it put there (sets held one over the
// other, whose later renames may not have reached the disk): either goes
// back.
bool HoldsWhatWasPut(int fd, const Entry& entry, const std::vector<FileReplaceJournal::Set>& folded) {
  std::vector<const Entry*> put{&entry};
  for (const FileReplaceJournal::Set& set : folded) {
    if (const Entry* earlier = EntryFor(set, entry.target)) put.push_back(earlier);
  }
  return FileReplaceJournal::HoldsOneOf(fd, put);
}

// What one file of the set needs to be back as before, looked at within
// the folder alone: a link is neither followed nor taken for the file.
// FALSE with why when the file cannot be looked at.
bool JudgeFile(const Folder& folder, const Entry& entry, const std::vector<FileReplaceJournal::Set>& folded,
               Back& back, LeftAlone& left, std::string& why) {
  back = Back::kNothing;
  struct stat oldInfo;
  const bool oldThere = !entry.old.empty() && StatIn(folder, entry.old, oldInfo) && S_ISREG(oldInfo.st_mode);
  struct stat info;
  if (!StatIn(folder, entry.target, info)) {
    if (errno != ENOENT) return Failed(why, entry.target);
    if (oldThere) back = Back::kRestore;
    if (!entry.old.empty() && !oldThere) left.neither.push_back(entry.target);
    return true;
  }
  // Never replaced: the cut came before its rename.
  if (oldThere && info.st_dev == oldInfo.st_dev && info.st_ino == oldInfo.st_ino) return true;
  const Descriptor file = OpenIn(folder, entry.target);
  if (file && HoldsWhatWasPut(file.Get(), entry, folded)) {
    if (oldThere) {
      back = Back::kRestore;
    } else if (entry.old.empty()) {
      back = Back::kAside;
    } else {
      left.keepNew.push_back(entry.target);
    }
    return true;
  }
  // Its content of before in a file of its own (the folder was copied).
  const Descriptor before = oldThere ? OpenIn(folder, entry.old) : Descriptor();
  if (!file || !before || !SameContent(file.Get(), before.Get())) left.neither.push_back(entry.target);
  return true;
}

}  // namespace

bool PutBack(const Folder& folder, const FileReplaceJournal::Set& set,
             const std::vector<FileReplaceJournal::Set>& folded, Journals journals, LeftAlone& left,
             std::string& why) {
  const int at = folder.fd.Get();
  std::vector<Back> backs(set.entries.size());
  for (std::size_t n = 0; n < set.entries.size(); ++n) {
    if (!JudgeFile(folder, set.entries[n], folded, backs[n], left, why)) return false;
  }
  for (std::size_t n = 0; n < set.entries.size(); ++n) {
    if (backs[n] != Back::kRestore) continue;
    const Entry& entry = set.entries[n];
    if (!LinkOld(folder, entry)) return Failed(why, entry.target);
  }
  for (const FileReplaceJournal::Set& earlier : folded) {
    if (const int refused = RemoveJournals(folder, earlier); refused != 0) {
      errno = refused;
      return Failed(why, earlier.journals.front());
    }
    if (!SyncFolder(folder)) return Failed(why, folder.path);
  }
  for (std::size_t n = 0; n < set.entries.size(); ++n) {
    if (backs[n] == Back::kNothing) continue;
    const Entry& entry = set.entries[n];
    const std::string target = NameOf(entry.target);
    const std::string temporary = NameOf(entry.temporary);
    const bool aside = backs[n] == Back::kAside;
    DiskSees(entry.target, DiskStep::kPutBack);
    if (renameat(at, (aside ? target : temporary).c_str(), at, (aside ? temporary : target).c_str()) != 0) {
      return Failed(why, entry.target);
    }
  }
  for (const Entry& entry : set.entries) Forget(folder, entry.temporary);
  if (!SyncFolder(folder)) return Failed(why, folder.path);
  if (journals == Journals::kStay) return true;
  // A journal that stays, or whose removal may not be on disk and comes
  // back, finds its old links, and its files as they are now: back.
  if (RemoveJournals(folder, set) != 0 || !SyncFolder(folder)) return true;
  RemoveOlds(folder, set.entries);
  for (const FileReplaceJournal::Set& earlier : folded) RemoveOlds(folder, earlier.entries);
  return true;
}

Holder AskForHolder(const Folder& folder, const std::string& path, bool byAge) {
  Holder holder;
  // The file as found, then the ask for its lock: in between, its maker
  // may rename a new version over it (MakerOf).
  const Platform::OpenedFile opened =
      Platform::OpenPlainFileAt(folder.fd.Get(), NameOf(path).c_str(), O_RDONLY | O_NOFOLLOW);
  const Descriptor file(opened.fd);
  const int refused = DiskSays(path, DiskStep::kLock);
  holder.maker = refused != 0 ? Maker::kUnknown : FileReplaceJournal::MakerOf(folder.fd.Get(), NameOf(path), opened);
  holder.error = refused != 0 ? refused : errno;
  struct stat info;
  if (holder.maker != Maker::kUnknown || !byAge || !FileReplaceJournal::LocksNothing(holder.error) ||
      !StatIn(folder, path, info)) {
    return holder;
  }
  // The system's calendar, as the file's time is.
  const double written = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) * 1e-9;
  if (Platform::UtcSeconds() - written > FileReplaceJournal::kUnlockedSetSeconds) {
    holder.maker = Maker::kGone;
  } else {
    holder.young = true;
  }
  return holder;
}

namespace {

// What a settle says in full: past these many things, one line counts the
// rest, so that a folder flooded with journals still gives an alert one
// can read.
constexpr std::size_t kSaidInFull = 10;

// Each path shown in double quotes, printable.
std::vector<std::string> Quoted(const std::vector<std::string>& paths) {
  std::vector<std::string> words;
  for (const std::string& path : paths) words.push_back(Platform::QuotedPath(path));
  return words;
}

// "a", "a" and "b", "a", "b" and "c" ...; with `more`, "a", "b" and 3 more.
std::string Joined(std::vector<std::string> words, std::size_t more = 0) {
  if (more > 0) words.push_back(std::to_string(more) + " more");
  std::string text;
  for (std::size_t n = 0; n < words.size(); ++n) {
    if (n > 0) text += n + 1 == words.size() ? " and " : ", ";
    text += words[n];
  }
  return text;
}

std::string Listed(const std::vector<std::string>& paths) { return Joined(Quoted(paths)); }

std::vector<std::string> Targets(const FileReplaceJournal::Set& set) {
  std::vector<std::string> targets;
  for (const Entry& entry : set.entries) targets.push_back(entry.target);
  return targets;
}

// What a put-back of a set cut short did: every file back as before, or
// which are not, and what they hold.
std::string PutBackText(const FileReplaceJournal::Set& set, const LeftAlone& left) {
  std::string text = "A replacement of " + Listed(Targets(set)) + " as one was cut short: ";
  if (left.neither.empty() && left.keepNew.empty()) return text + "their files of before are back in place.";
  std::vector<std::string> back;
  for (const std::string& target : Targets(set)) {
    if (std::ranges::count(left.neither, target) == 0 && std::ranges::count(left.keepNew, target) == 0) {
      back.push_back(target);
    }
  }
  std::vector<std::string> parts;
  if (!back.empty()) parts.push_back(Listed(back) + (back.size() > 1 ? " are" : " is") + " back as before");
  if (!left.neither.empty()) {
    const bool many = left.neither.size() > 1;
    parts.push_back(Listed(left.neither) + (many ? " hold neither their" : " holds neither its") +
                    " content of before nor the replacement's, and " + (many ? "are" : "is") +
                    " left as written since");
  }
  if (!left.keepNew.empty()) {
    const bool many = left.keepNew.size() > 1;
    parts.push_back(Listed(left.keepNew) + (many ? " keep" : " keeps") + " the replacement's content: " +
                    (many ? "their" : "its") + " content of before is gone");
  }
  for (std::size_t n = 0; n < parts.size(); ++n) text += (n > 0 ? "; " : "") + parts[n];
  return text + ".";
}

struct Found {
  std::string path;
  FileReplaceJournal::Hidden hidden;
  Maker maker = Maker::kGone;
  int error = 0;  // why the maker is unknown
  bool young = false;     // a journal too young to be taken for one cut short (the volume locks nothing)
  bool deferred = false;  // left unread: a journal (SettleOrder), or another file of its process
  bool gone = false;      // gone since the folder was listed
  bool setEnded = false;  // an old link beside no journal or temporary file of its process
};

// The hidden files of replacements in the folder, with a target's name
// only those made for it.
std::vector<Found> HiddenFiles(const Folder& folder, const std::string& onlyFor) {
  std::vector<Found> found;
  const int listed = fcntl(folder.fd.Get(), F_DUPFD_CLOEXEC, 0);
  DIR* listing = listed >= 0 ? fdopendir(listed) : nullptr;
  if (listing == nullptr) {
    if (listed >= 0) close(listed);
    return found;
  }
  while (const dirent* item = readdir(listing)) {
    Found file{folder.path + item->d_name, {}};
    if (!FileReplaceJournal::Parse(file.path, file.hidden)) continue;
    if (!onlyFor.empty() && !FileReplaceJournal::MadeFor(file.hidden, onlyFor)) continue;
    found.push_back(std::move(file));
  }
  closedir(listing);
  // By name, each file moved once rather than at each step of the sort.
  std::vector<std::size_t> order(found.size());
  for (std::size_t n = 0; n < order.size(); ++n) order[n] = n;
  std::ranges::sort(order, {}, [&](std::size_t n) -> std::string_view { return found[n].path; });
  std::vector<Found> sorted;
  sorted.reserve(found.size());
  for (const std::size_t n : order) sorted.push_back(std::move(found[n]));
  return sorted;
}

// TRUE when the folder still holds a file of that path's name.
bool StillThere(const Folder& folder, const std::string& path) {
  struct stat info;
  return StatIn(folder, path, info);
}

// Process numbers gathered, then asked for: a flood of files of as many
// processes is told apart in a sorted list, not a tree of them.
class Processes {
 public:
  void Add(pid_t pid) { pids_.push_back(pid); }
  void Seal() {
    std::ranges::sort(pids_);
    pids_.erase(std::unique(pids_.begin(), pids_.end()), pids_.end());
  }
  bool Has(pid_t pid) const { return std::ranges::binary_search(pids_, pid); }

 private:
  std::vector<pid_t> pids_;
};

// The journals a settle looks at, and those it leaves unread, each in its
// order (SettleOrder); the first `mayBeMixed` of those left are beside
// hidden files of their processes.
struct Order {
  std::vector<const Found*> lookedAt;
  std::vector<const Found*> deferred;
  std::size_t mayBeMixed = 0;
};

// Which journals a settle looks at, kMostSets of them, so that a folder
// flooded with journals does not hold up the start; the others are left
// unread. First, by name, those of a process that left a temporary file
// beside them: their set may have been cut short between two renames, or
// held (HeldSet), for a set keeps one there until each of its files holds
// one content (a temporary file of each file until its rename; the one
// whose rename failed until the put-back ends; a put-back's own, linked to
// the old links before the first file goes back, until every file is back;
// a held set's mark until its journal ends). Then, by name, those beside an
// old link of their process: a set cut short once each of its files was
// renamed, whose new content is whole, which a start puts back. Then the
// others, by name: a set cut short once each of its files, none there
// before, was renamed holds its new content whole too, and a journal no set
// of this program wrote names no file of it. Only the names are looked at.
Order SettleOrder(std::vector<Found>& files) {
  Processes besideTemporaries;
  Processes besideOlds;
  std::vector<Found*> journals;
  for (Found& file : files) {
    switch (file.hidden.kind) {
      case Kind::kSet: journals.push_back(&file); break;
      case Kind::kTemporary: besideTemporaries.Add(file.hidden.pid); break;
      case Kind::kOld: besideOlds.Add(file.hidden.pid); break;
    }
  }
  besideTemporaries.Seal();
  besideOlds.Seal();
  const auto beside = [&](const Processes& processes) {
    return [&processes](const Found* journal) { return processes.Has(journal->hidden.pid); };
  };
  const auto mayBeMixed = std::stable_partition(journals.begin(), journals.end(), beside(besideTemporaries));
  std::stable_partition(mayBeMixed, journals.end(), beside(besideOlds));
  const auto mixed = static_cast<std::size_t>(mayBeMixed - journals.begin());
  Order order;
  Processes left;
  for (std::size_t n = 0; n < journals.size(); ++n) {
    journals[n]->deferred = n >= FileReplaceJournal::kMostSets;
    (journals[n]->deferred ? order.deferred : order.lookedAt).push_back(journals[n]);
    if (journals[n]->deferred) left.Add(journals[n]->hidden.pid);
  }
  left.Seal();
  // The other files of their processes stay as they are, unasked.
  for (Found& file : files) {
    if (file.hidden.kind != Kind::kSet && left.Has(file.hidden.pid)) file.deferred = true;
  }
  order.mayBeMixed = mixed > FileReplaceJournal::kMostSets ? mixed - FileReplaceJournal::kMostSets : 0;
  return order;
}

// What a settle says of the journals it left unread: the first ten still
// there by name (the name of a set's first file begins it), the rest
// counted, so that the files of a set cut short behind a flood of them
// are not read as whole without a word. Only those ten are looked at.
std::string DeferredText(const Folder& folder, const Order& order) {
  std::vector<std::string> named;
  std::size_t gone = 0;
  std::size_t mayBeMixed = order.mayBeMixed;
  for (std::size_t n = 0; n < order.deferred.size() && named.size() < kSaidInFull; ++n) {
    if (StillThere(folder, order.deferred[n]->path)) {
      named.push_back(order.deferred[n]->path);
    } else {
      ++gone;
      if (n < order.mayBeMixed) --mayBeMixed;
    }
  }
  const std::size_t left = order.deferred.size() - gone;
  if (left == 0) return {};
  const bool one = left == 1;
  std::string text = Platform::QuotedPath(folder.path) + " holds " +
                     std::to_string(FileReplaceJournal::kMostSets + left) +
                     " journals of replacements cut short, and a start looks at " +
                     std::to_string(FileReplaceJournal::kMostSets) +
                     " of them, first those beside temporary files or old links of their processes: the other " +
                     (one ? "one" : std::to_string(left)) + ", " + Joined(Quoted(named), left - named.size()) +
                     (one ? ", is left as it is, with the files of its process"
                          : ", are left as they are, with the files of their processes");
  if (mayBeMixed == 0) return text + ".";
  const std::string which = mayBeMixed == left ? (one ? "it names" : "they name")
                            : mayBeMixed == 1  ? "the first of them names"
                                               : "the first " + std::to_string(mayBeMixed) + " of them name";
  return text + "; of the files " + which + ", some may hold their new content and some their old.";
}

// Whose a temporary file or a journal is, by its maker's lock. On a volume
// that locks nothing a journal written longer ago than any set runs is
// taken for one whose maker has ended; a temporary file cannot be told.
void AskForMaker(const Folder& folder, Found& file) {
  const Holder holder = AskForHolder(folder, file.path, file.hidden.kind == Kind::kSet);
  file.maker = holder.maker;
  file.error = holder.error;
  file.young = holder.young;
  file.gone = file.maker == Maker::kGone && file.error == ENOENT;
}

// Whose each file is: a temporary file by its maker's lock, a journal by
// its own and those of its process's temporary files there, an old link
// by its process's temporary files and journals there. A set's temporary
// files are locked from before its journal has its name until their
// renames, which covers the instant in which a journal named by a link is
// not locked through that name yet (NameJournal). The processes a file of
// which went between the listing and the look at it: one may be a set at
// work beside this settle (a temporary file renamed in place, its journal
// or old links removed once it is whole), which makes nothing of them the
// settle's to remove or say.
std::set<pid_t> LookForMakers(const Folder& folder, std::vector<Found>& files) {
  std::map<pid_t, Maker> processes;
  std::set<pid_t> writing;
  std::set<pid_t> stirring;
  for (Found& file : files) {
    if (file.hidden.kind == Kind::kOld || file.deferred) continue;
    AskForMaker(folder, file);
    Maker& process = processes[file.hidden.pid];
    process = std::max(process, file.maker);
    if (file.hidden.kind == Kind::kTemporary && file.maker == Maker::kRuns) writing.insert(file.hidden.pid);
    if (file.gone) stirring.insert(file.hidden.pid);
  }
  for (Found& file : files) {
    if (file.hidden.kind == Kind::kSet && writing.contains(file.hidden.pid)) file.maker = Maker::kRuns;
    if (file.hidden.kind != Kind::kOld) continue;
    const auto process = processes.find(file.hidden.pid);
    file.setEnded = process == processes.end();
    if (!file.setEnded) file.maker = process->second;
  }
  return stirring;
}

// Removes a hidden file whose maker was found ended. A temporary file is
// removed under a lock of this settle's own: its maker may have made it
// only an instant before it was asked for, and have locked it since
// (NewLockedFile), which the lock tells. FALSE with errno; EWOULDBLOCK
// when its maker holds it by now, ENOENT when it is gone.
bool RemoveUnused(const Folder& folder, const Found& file) {
  const std::string name = NameOf(file.path);
  if (file.hidden.kind != Kind::kTemporary) return unlinkat(folder.fd.Get(), name.c_str(), 0) == 0;
  if (const int error = DiskSays(file.path, DiskStep::kLock); error != 0) {
    errno = error;
    return false;
  }
  const Platform::OpenedFile opened = Platform::OpenPlainFileAt(folder.fd.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW);
  const Descriptor held(opened.fd);
  if (!held) {
    errno = opened.error != 0 ? opened.error : EINVAL;
    return false;
  }
  if (flock(held.Get(), LOCK_EX | LOCK_NB) != 0 && !FileReplaceJournal::LocksNothing(errno)) return false;
  // The name may have been given to another file since it was opened.
  struct stat info;
  struct stat named;
  if (fstat(held.Get(), &info) != 0 || !StatIn(folder, file.path, named)) {
    return false;
  }
  if (info.st_dev != named.st_dev || info.st_ino != named.st_ino) {
    errno = EWOULDBLOCK;
    return false;
  }
  return unlinkat(folder.fd.Get(), name.c_str(), 0) == 0;
}

// Why a file whose maker may still use it is left; empty when this
// process is its maker, which says nothing of its own work.
std::string InUse(const Found& file) {
  const std::string process = "process " + std::to_string(file.hidden.pid) + ", which made it,";
  if (file.maker == Maker::kUnknown) {
    const std::string left = Platform::QuotedPath(file.path) + " is left as it is: whether " + process +
                             " still runs cannot be told (" + std::strerror(file.error) + ")";
    if (!file.young) return left + ".";
    return left + ": its volume locks nothing, so a start takes it for the journal of a replacement cut short " +
           "only once it is " + std::to_string(FileReplaceJournal::kUnlockedSetSeconds / 60) + " minutes old.";
  }
  if (file.hidden.pid == getpid()) return {};
  return Platform::QuotedPath(file.path) + " is left as it is: " + process + " still runs.";
}

// A journal of the folder as a settle finds it: its maker's (or
// another's) still, gone by the look at it, one this program did not
// write for a set of files of that folder (why), one of two that name one
// hidden file, or the set it puts back.
struct Journal {
  enum class State { kInUse, kGone, kRefused, kShared, kTaken, kFolded };
  const Found* file = nullptr;
  State state = State::kTaken;
  FileReplaceJournal::Set set;  // with its files, where it holds a set of the folder's
  std::string why;
  std::vector<FileReplaceJournal::Set> folded;  // the sets it puts back too, the later first
};

// The set of files of the folder that the journal found as `file` holds,
// each file by its name in the folder, which is what is acted on and said,
// however the journal spelt its path. A journal that is a link is not
// followed, so that nothing outside the folder is even read. FALSE with
// why when it holds none; ENOENT in `error` when it is gone.
bool ReadSet(const Folder& folder, FileReplaceJournal::Spellings& spellings, const Found& file,
             FileReplaceJournal::Set& set, std::string& why, int& error) {
  DiskSees(file.path, DiskStep::kRead);
  std::string text;
  if (!Platform::ReadPlainFileAt(folder.fd.Get(), NameOf(file.path).c_str(), O_NOFOLLOW,
                                 FileReplaceJournal::kLongestJournal, text, why, error) ||
      !FileReplaceJournal::Read(text, file.path, set, why) ||
      !FileReplaceJournal::LiesIn(set, spellings, NameOf(file.path), why)) {
    set.entries.clear();
    return false;
  }
  const auto inFolder = [&](std::string& path) {
    if (!path.empty()) path = folder.path + NameOf(path);
  };
  for (std::string& copy : set.journals) inFolder(copy);
  for (Entry& entry : set.entries) {
    for (std::string* path : {&entry.target, &entry.temporary, &entry.old}) inFolder(*path);
  }
  return true;
}

// The journal found as `file`: read once its maker has ended, or where
// whether it has cannot be told (the set's files are then named as left
// cut short, and nothing of it is changed).
Journal LookAt(const Folder& folder, FileReplaceJournal::Spellings& spellings, const Found& file) {
  const auto found = [&](Journal::State state) {
    Journal journal{&file, state, {}, {}, {}};
    journal.set.run = FileReplaceJournal::kUnknownRun;
    return journal;
  };
  if (file.gone) return found(Journal::State::kGone);
  if (file.maker == Maker::kRuns) return found(Journal::State::kInUse);
  Journal journal = found(Journal::State::kRefused);
  int error = 0;
  const bool read = ReadSet(folder, spellings, file, journal.set, journal.why, error);
  if (error == ENOENT) return found(Journal::State::kGone);
  if (file.maker == Maker::kUnknown) {
    journal.state = Journal::State::kInUse;
  } else if (read) {
    journal.state = Journal::State::kTaken;
  }
  return journal;
}

// One hidden file, one set: of two journals that name the same temporary
// file or old link at most one is that file's set's, and the put-back of
// either would take the file from the other (an old link gone, its set
// keeps its new content for good). Both are left, each naming the other.
void RefuseSharedFiles(std::vector<Journal>& journals) {
  std::map<std::string, std::size_t> namedFirstBy;
  const auto refuse = [&](std::size_t n, const std::string& file, std::size_t other) {
    if (journals[n].state != Journal::State::kTaken) return;
    journals[n].state = Journal::State::kShared;
    journals[n].why = "names " + Platform::QuotedPath(file) + ", which the journal " +
                      Platform::QuotedPath(journals[other].file->path) + " names too";
  };
  for (std::size_t n = 0; n < journals.size(); ++n) {
    if (journals[n].state != Journal::State::kTaken) continue;
    for (const Entry& entry : journals[n].set.entries) {
      for (const std::string* file : {&entry.temporary, &entry.old}) {
        if (file->empty()) continue;
        const auto [first, fresh] = namedFirstBy.emplace(*file, n);
        if (fresh) continue;
        refuse(n, *file, first->second);
        refuse(first->second, *file, n);
      }
    }
  }
}

// Where a set stands among those of its process number: by its run, then
// by its number within the run, which counts from 0 in each.
std::pair<std::uint64_t, unsigned> RunAndSerial(const Journal& journal) {
  return {journal.set.run, journal.file->hidden.serial};
}

// The sets to put back in the order they go back: of one process
// number's, the later first (the later run, and in a run the greater
// number), each in the place of one of them. A set committed while an
// earlier one of the same files was held (HeldSet) replaced what that one
// put in place, and so did a set of a later run that had the same number
// (a restart of the machine, a container's first process): only once it
// is back do the files hold what the earlier journal names. What is said
// of the others keeps its order.
void LaterSetsFirst(std::vector<Journal>& journals) {
  std::map<pid_t, std::vector<std::size_t>> places;
  for (std::size_t n = 0; n < journals.size(); ++n) {
    if (journals[n].state == Journal::State::kTaken) places[journals[n].file->hidden.pid].push_back(n);
  }
  for (const auto& [pid, at] : places) {
    std::vector<Journal> sets;
    for (const std::size_t n : at) sets.push_back(std::move(journals[n]));
    std::ranges::sort(sets, std::ranges::greater(), RunAndSerial);
    for (std::size_t k = 0; k < at.size(); ++k) journals[at[k]] = std::move(sets[k]);
  }
}

// Why a set stays beneath the journal at that path, left as it is: the
// file both name (nil where that one's files are not known), or that one
// may be of a later run.
std::string BeneathText(const std::string& left, std::uint64_t run, const std::string* shared) {
  const std::string journal = Platform::QuotedPath(left);
  if (run == FileReplaceJournal::kUnknownRun) {
    return "may lie beneath the journal " + journal +
           " of its process number, left as it is, whose run and files cannot be told";
  }
  const std::string later = "the later journal " + journal + " of its process, left as it is";
  if (shared == nullptr) return "lies beneath " + later + ", whose files cannot be told";
  return "names " + Platform::QuotedPath(*shared) + ", which " + later + ", names too";
}

// A set beneath a later one of its process that stays: put back alone, it
// would find the files it shares with that one holding neither its
// content nor its content of before, and leave them so beside the others
// put back. It stays too, naming the later journal; beneath one whose
// files are not known (refused, unread, or left for a later start), every
// set of its process does, and beneath one whose run is not known either
// (kUnknownRun), every set of its process number, of any run.
void LeaveSetsBeneathLeftOnes(std::vector<Journal>& journals, const std::vector<const Found*>& deferred) {
  struct Left {
    const Found* file;
    std::uint64_t run;
    std::vector<std::string> files;  // empty: not known
  };
  // The later first, so that a set left here is known to those beneath it.
  std::vector<Journal*> taken;
  std::map<pid_t, std::vector<Left>> left;
  for (Journal& journal : journals) {
    if (journal.state != Journal::State::kTaken) continue;
    taken.push_back(&journal);
    left.try_emplace(journal.file->hidden.pid);
  }
  std::ranges::sort(taken, std::ranges::greater(), [](const Journal* set) { return RunAndSerial(*set); });
  const auto leave = [&](const Found* file, std::uint64_t run, std::vector<std::string> files) {
    if (const auto process = left.find(file->hidden.pid); process != left.end()) {
      process->second.push_back({file, run, std::move(files)});
    }
  };
  for (const Found* file : deferred) leave(file, FileReplaceJournal::kUnknownRun, {});
  for (const Journal& journal : journals) {
    // One gone meanwhile was ended by its maker, or put back elsewhere.
    if (journal.state != Journal::State::kTaken && journal.state != Journal::State::kGone) {
      leave(journal.file, journal.set.run, Targets(journal.set));
    }
  }
  for (Journal* journal : taken) {
    std::vector<Left>& ofItsProcess = left[journal->file->hidden.pid];
    const std::vector<std::string> targets = Targets(journal->set);
    for (const Left& later : ofItsProcess) {
      // No set's run is the unknown one (Read): it may be later than any.
      if (std::pair{later.run, later.file->hidden.serial} <= RunAndSerial(*journal)) continue;
      const auto shared = std::ranges::find_if(
          targets, [&](const std::string& target) { return std::ranges::count(later.files, target) > 0; });
      if (!later.files.empty() && shared == targets.end()) continue;
      journal->state = Journal::State::kShared;
      journal->why = BeneathText(later.file->path, later.run, later.files.empty() ? nullptr : &*shared);
      break;
    }
    if (journal->state == Journal::State::kShared) {
      ofItsProcess.push_back({journal->file, journal->set.run, targets});
    }
  }
}

// The old links a fold asks of: each looked at (its node) and read (its
// content) at most once a settle, and none read larger than a set's file
// may be.
class OldLinks {
 public:
  explicit OldLinks(const Folder& folder) : folder_(folder) {}

  // TRUE when the two old links name one plain file.
  bool SameNode(const std::string& one, const std::string& other) {
    const Node& first = NodeOf(one);
    const Node& second = NodeOf(other);
    return first.plain && second.plain && first.device == second.device && first.inode == second.inode;
  }

  struct Content {
    bool asked = false;
    bool read = false;  // FALSE: it could not be, or is larger than a set's file
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
  };
  // An old link found once, to be asked what it holds as often as needed.
  using Old = std::map<std::string, Content, std::less<>>::iterator;
  Old Find(const std::string& old) { return contents_.try_emplace(old).first; }

  bool Hold(Old old, std::uint64_t size, std::uint64_t hash) {
    Content& content = old->second;
    if (!content.asked) {
      content.asked = true;
      DiskSees(old->first, DiskStep::kRead);
      const Descriptor file = OpenIn(folder_, old->first);
      struct stat info;
      content.read = file && fstat(file.Get(), &info) == 0 &&
                     static_cast<std::uint64_t>(info.st_size) <= FileReplaceJournal::kLargestFile &&
                     FileReplaceJournal::ContentHash(file.Get(), content.size, content.hash);
    }
    return content.read && content.size == size && content.hash == hash;
  }

 private:
  struct Node {
    bool plain = false;
    dev_t device = 0;
    ino_t inode = 0;
  };

  const Node& NodeOf(const std::string& old) {
    const auto [known, fresh] = nodes_.try_emplace(old);
    Node& node = known->second;
    struct stat info;
    if (fresh && StatIn(folder_, old, info) && S_ISREG(info.st_mode)) node = {true, info.st_dev, info.st_ino};
    return node;
  }

  const Folder& folder_;
  std::map<std::string, Node, std::less<>> nodes_;
  std::map<std::string, Content, std::less<>> contents_;
};

// How the later journal puts back a file of an earlier set: as far as
// that set would (to the same content of before: one node, or no file
// either way), never so (it names no such file, or puts back to no file
// one that was there before the earlier set, or the other way round), or
// further once a set folded into it put in place, at that file, the
// content the earlier set found there (its old link's).
enum class PutBackAsFar { kAtOnce, kNever, kOnceThatIsFolded };

PutBackAsFar PutsBackAsFar(OldLinks& olds, const FileReplaceJournal::Set& later, const Entry& entry) {
  const Entry* further = EntryFor(later, entry.target);
  if (further == nullptr) return PutBackAsFar::kNever;
  if (entry.old.empty()) return further->old.empty() ? PutBackAsFar::kAtOnce : PutBackAsFar::kNever;
  return !further->old.empty() && olds.SameNode(entry.old, further->old) ? PutBackAsFar::kAtOnce
                                                                         : PutBackAsFar::kOnceThatIsFolded;
}

// The earlier sets of the later journal's run (those of a lower number)
// that it puts back as far as they would, or further, folded into it. A
// set goes the moment the last of its files is put back as far: a file
// that waits for the content of before its set found there is met once a
// set folded into the later one put that content in place at it. So each
// set is looked at once, however long the chain of sets folded one
// through another.
void FoldInto(Journal& later, std::span<Journal* const> earlier, OldLinks& olds) {
  struct Waiting {
    std::size_t set;  // in `earlier`
    OldLinks::Old old;
  };
  std::map<std::string_view, std::vector<Waiting>> waitingAt;  // by target
  std::vector<std::size_t> unmet(earlier.size());
  std::vector<std::size_t> folding;
  for (std::size_t n = 0; n < earlier.size(); ++n) {
    if (earlier[n]->state != Journal::State::kTaken || earlier[n]->set.serial >= later.set.serial) continue;
    std::vector<const Entry*> waits;
    const auto never = std::ranges::find_if(earlier[n]->set.entries, [&](const Entry& entry) {
      const PutBackAsFar asFar = PutsBackAsFar(olds, later.set, entry);
      if (asFar == PutBackAsFar::kOnceThatIsFolded) waits.push_back(&entry);
      return asFar == PutBackAsFar::kNever;
    });
    if (never != earlier[n]->set.entries.end()) continue;
    unmet[n] = waits.size();
    if (waits.empty()) folding.push_back(n);
    for (const Entry* entry : waits) waitingAt[entry->target].push_back({n, olds.Find(entry->old)});
  }
  while (!folding.empty()) {
    Journal& set = *earlier[folding.back()];
    folding.pop_back();
    set.state = Journal::State::kFolded;
    later.folded.push_back(set.set);
    for (const Entry& put : set.set.entries) {
      const auto waiting = waitingAt.find(put.target);
      if (waiting == waitingAt.end()) continue;
      std::erase_if(waiting->second, [&](const Waiting& wait) {
        if (!olds.Hold(wait.old, put.size, put.hash)) return false;
        if (--unmet[wait.set] == 0) folding.push_back(wait.set);
        return true;
      });
    }
  }
  std::ranges::sort(later.folded, std::ranges::greater(), &FileReplaceJournal::Set::serial);
}

// A held set made one with a later set of its process (CommitAll), cut
// short before both their journals went: the one journal puts back every
// file of theirs further than they would, and their journals are folded
// into it, to go with its put-back, unsaid. Put back alone before it,
// the later set would find its files holding what was there before the
// held one; put back after it, either would bring back what a set put in
// place. Only sets of one run are folded, an earlier into a later: of two
// runs that had one process number, neither knew of the other's sets.
void FoldSetsPutBackFurther(const Folder& folder, std::vector<Journal>& journals) {
  std::vector<Journal*> taken;
  for (Journal& journal : journals) {
    if (journal.state == Journal::State::kTaken) taken.push_back(&journal);
  }
  // Each run's sets together, the later first.
  std::ranges::sort(taken, std::ranges::greater(), [](const Journal* set) {
    return std::tuple{set->file->hidden.pid, set->set.run, set->file->hidden.serial};
  });
  OldLinks olds(folder);
  for (auto later = taken.begin(); later != taken.end(); ++later) {
    if ((*later)->state != Journal::State::kTaken) continue;
    const auto ofAnotherRun = [&](const Journal* set) {
      return set->file->hidden.pid != (*later)->file->hidden.pid || set->set.run != (*later)->set.run;
    };
    FoldInto(**later, {later + 1, std::find_if(later + 1, taken.end(), ofAnotherRun)}, olds);
  }
}

// What a settle says: one line a thing, up to kSaidInFull; past it the
// rest are counted in one line.
class Report {
 public:
  enum Did { kPutBack, kLeft, kRemoved, kNotRemoved, kKinds };

  void Add(Did did, std::string line) {
    if (line.empty()) return;
    if (lines_.size() < kSaidInFull) {
      lines_.push_back(std::move(line));
    } else {
      ++more_[did];
    }
  }

  std::vector<std::string> Lines(const std::string& folder) && {
    static constexpr std::array<const char*, kKinds> kWhat = {" put back", " left as they are", " removed",
                                                             " that could not be removed"};
    std::string summary;
    for (int did = 0; did < kKinds; ++did) {
      if (more_[did] == 0) continue;
      summary += (summary.empty() ? "" : ", ") + std::to_string(more_[did]) + kWhat[did];
    }
    if (!summary.empty()) {
      int more = 0;
      for (const int count : more_) more += count;
      lines_.push_back("And " + std::to_string(more) + " more files of replacements cut short in " +
                       Platform::QuotedPath(folder) + ": " + summary + ".");
    }
    return std::move(lines_);
  }

 private:
  std::vector<std::string> lines_;
  std::array<int, kKinds> more_{};
};

// A temporary file of each set to put back on disk beside its files
// before any of them changes (PutBack): each old link linked under its
// file's temporary name where that is free (else a temporary file of the
// set lies there), and the folder forced to disk once for them all. 0, or
// the host's error number where it could not be, and no set is put back.
int MarkPutBacks(const Folder& folder, const std::vector<Journal>& journals) {
  const int at = folder.fd.Get();
  bool linked = false;
  for (const Journal& journal : journals) {
    if (journal.state != Journal::State::kTaken) continue;
    for (const Entry& entry : journal.set.entries) {
      if (!entry.old.empty() && linkat(at, NameOf(entry.old).c_str(), at, NameOf(entry.temporary).c_str(), 0) == 0) {
        linked = true;
      }
    }
  }
  return linked && !SyncFolder(folder) ? errno : 0;
}

// Each set a journal holds put back, and said; the process of a journal
// left, and of a set that could not be put back, is kept. The files of a
// set left cut short go to `unsettled`.
void SettleJournals(const Folder& folder, const std::vector<Journal>& journals, std::set<pid_t>& kept,
                    Report& report, std::vector<std::string>& unsettled) {
  const int unmarked = MarkPutBacks(folder, journals);
  const auto putBack = [&](const Journal& journal, LeftAlone& left, std::string& why) {
    errno = unmarked;
    if (unmarked != 0) return Failed(why, folder.path);
    return PutBack(folder, journal.set, journal.folded, Journals::kGo, left, why);
  };
  for (const Journal& journal : journals) {
    if (journal.state == Journal::State::kFolded) continue;
    const Found& file = *journal.file;
    LeftAlone left;
    std::string why;
    if (journal.state != Journal::State::kTaken) {
      kept.insert(file.hidden.pid);
      if (journal.state == Journal::State::kInUse) report.Add(Report::kLeft, InUse(file));
      if (journal.state == Journal::State::kRefused || journal.state == Journal::State::kShared) {
        report.Add(Report::kLeft, "The journal " + Platform::QuotedPath(file.path) +
                                      " of a replacement cut short is left as it is: it " + journal.why + ".");
      }
    } else if (!putBack(journal, left, why)) {
      kept.insert(file.hidden.pid);
      report.Add(Report::kLeft, "A replacement of " + Listed(Targets(journal.set)) +
                                    " as one was cut short, and their files of before could not be put back (" + why +
                                    "): its journal " + Platform::QuotedPath(file.path) + " stays.");
    } else {
      report.Add(Report::kPutBack, PutBackText(journal.set, left));
      continue;
    }
    for (const std::string& target : Targets(journal.set)) unsettled.push_back(target);
  }
}

// A temporary file whose maker may not have locked it yet: on a volume
// that makes no unnamed files its maker makes it under its name and locks
// it an instant later (NewLockedFile), and one that young is left unsaid.
class MakersInstant {
 public:
  explicit MakersInstant(const Folder& folder) : folder_(folder) {}
  bool Holds(const Found& file) {
    if (file.hidden.kind != Kind::kTemporary) return false;
    struct stat info;
    if (!StatIn(folder_, file.path, info)) return false;
    // The system's calendar, as the file's time is; the time its name was
    // made, which no program sets.
    const double made = static_cast<double>(info.st_ctim.tv_sec) + static_cast<double>(info.st_ctim.tv_nsec) * 1e-9;
    if (Platform::UtcSeconds() - made >= kMakersInstant) return false;
    if (volume_ == Volume::kUnasked) volume_ = MakesUnnamedFiles(folder_) ? Volume::kUnnamed : Volume::kNamedOnly;
    return volume_ == Volume::kNamedOnly;
  }

 private:
  enum class Volume { kUnasked, kUnnamed, kNamedOnly };
  const Folder& folder_;
  Volume volume_ = Volume::kUnasked;
};

// The temporary files and old links of the processes not kept: removed
// where their maker has ended, else named. One gone meanwhile is said
// nowhere: a settle elsewhere, or its maker, has ended it. Nor is an old
// link whose set has ended, whole or put back, when it goes: nothing of
// the set is left undone, and the set may be one at work beside this
// settle, which removes its old links once their journal has gone. Nor is
// a temporary file in its maker's instant before the lock (MakersInstant).
void RemoveLeftovers(const Folder& folder, const std::vector<Found>& files, const std::set<pid_t>& kept,
                     Report& report) {
  MakersInstant instant(folder);
  for (const Found& file : files) {
    if (file.hidden.kind == Kind::kSet || kept.contains(file.hidden.pid) || !StillThere(folder, file.path)) continue;
    if (file.maker != Maker::kGone) {
      report.Add(Report::kLeft, InUse(file));
    } else if (instant.Holds(file)) {
      continue;
    } else if (RemoveUnused(folder, file)) {
      if (!file.setEnded) {
        report.Add(Report::kRemoved, Platform::QuotedPath(file.path) + ", left by a replacement cut short, was removed.");
      }
    } else if (errno == EWOULDBLOCK) {
      report.Add(Report::kLeft, InUse(Found{file.path, file.hidden, Maker::kRuns}));
    } else if (errno != ENOENT) {
      report.Add(Report::kNotRemoved, Platform::QuotedPath(file.path) +
                                          ", left by a replacement cut short, could not be removed: " +
                                          std::strerror(errno) + ".");
    }
  }
}

// The files that the journals left unread name, where their sets may have
// been cut short between two renames or held (SettleOrder): those are
// read, with no other file of their processes, to know which.
void AddUnreadSets(const Folder& folder, FileReplaceJournal::Spellings& spellings, const Order& order,
                   std::vector<std::string>& unsettled) {
  for (std::size_t n = 0; n < order.mayBeMixed; ++n) {
    FileReplaceJournal::Set set;
    std::string why;
    int error = 0;
    if (!ReadSet(folder, spellings, *order.deferred[n], set, why, error)) continue;
    for (const std::string& target : Targets(set)) unsettled.push_back(target);
  }
}

// What a settle tells: its lines alone, or the files it left cut short
// too, for which it reads the journals it leaves unread beside files of
// their processes (AddUnreadSets).
enum class Telling { kLines, kUnsettledToo };

Settled Settle(const std::string& path, const std::string& onlyFor, Telling telling) {
  Folder folder;
  if (!OpenFolder(path, folder)) return {};
  std::vector<Found> files = HiddenFiles(folder, onlyFor);
  const Order order = SettleOrder(files);
  // The processes whose files stay: what they left may yet put a set back,
  // or they are at work beside this settle.
  std::set<pid_t> kept = LookForMakers(folder, files);
  for (const Found* file : order.deferred) kept.insert(file->hidden.pid);
  std::vector<Journal> journals;
  FileReplaceJournal::Spellings spellings(folder.fd.Get());
  for (const Found* file : order.lookedAt) journals.push_back(LookAt(folder, spellings, *file));
  RefuseSharedFiles(journals);
  LeaveSetsBeneathLeftOnes(journals, order.deferred);
  FoldSetsPutBackFurther(folder, journals);
  LaterSetsFirst(journals);
  Report report;
  Settled settled;
  SettleJournals(folder, journals, kept, report, settled.unsettled);
  RemoveLeftovers(folder, files, kept, report);
  if (telling == Telling::kUnsettledToo) AddUnreadSets(folder, spellings, order, settled.unsettled);
  settled.lines = std::move(report).Lines(path);
  if (const std::string text = DeferredText(folder, order); !text.empty()) settled.lines.push_back(text);
  std::ranges::sort(settled.unsettled);
  settled.unsettled.erase(std::unique(settled.unsettled.begin(), settled.unsettled.end()), settled.unsettled.end());
  return settled;
}

}  // namespace

}  // namespace FileReplaceSettle

namespace FileReplace {

using FileReplaceJournal::FolderOf;
using FileReplaceJournal::NameOf;
using FileReplaceSettle::Settle;
using FileReplaceSettle::Telling;

Settled SettleBeforeReading(const std::string& folder) { return Settle(folder, {}, Telling::kUnsettledToo); }

std::vector<std::string> SettleFolder(const std::string& folder) { return Settle(folder, {}, Telling::kLines).lines; }

std::vector<std::string> SettleTarget(const std::string& target) {
  return Settle(FolderOf(target), NameOf(target), Telling::kLines).lines;
}

}  // namespace FileReplace
