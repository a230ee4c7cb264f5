#pragma once

// Replacing a whole file so that a failure can never cost the old one.
//
// Every place that rewrites a file writes the new content through a
// Replacement: Begin opens a new temporary file beside the target (same
// directory, so the final rename stays on one file system), the caller
// writes through `handle` with IOBytes, and Commit forces the data to disk,
// gives it the target's permission bits (and owner, where allowed), renames
// it over the target in one step and forces the directory entry to disk.
// A Replacement that is not committed (a failed write, an early return) is
// abandoned when it goes out of scope: the temporary file is removed and the
// target stays as it was.
//
//   FileReplace::Replacement replacement;
//   if (!FileReplace::Begin(name, nullptr, replacement)) return false;
//   if (!IOBytes::Write(replacement.handle, count, data)) return false;
//   return FileReplace::Commit(replacement);
//
// Codes go to IOBase::Result like every file operation. A target that is a
// symbolic link has the file it points to replaced.
//
// The hidden files a replacement makes beside its target (its temporary
// file, and for a set the old content's links and the set's journal,
// foundation/FileReplaceJournal.h) are its own until it ends, and locked
// so that other processes know; where the process was killed or the power
// failed they stay, and the next settle of their folder (SettleFolder,
// SettleTarget) puts a set back and removes them. A temporary file is
// made unnamed and locked before it is given its name, so that no settle
// elsewhere ever finds it unlocked; on a volume that makes no unnamed
// files it is made under its name and locked an instant later. The lock
// is waited for while another process holds one on the file (a settle
// asks for it for an instant); a replacement goes on without it only on a
// volume that locks nothing. A settle asks for a file's lock through its
// name, and on some volumes (FUSE volumes: bindfs, sshfs) a link is a
// node of its own, whose locks are not those of the file's other names:
// so a file given a name by a link is locked through that name too, and a
// set's journal is given its name by a rename that replaces no file where
// the volume has one (the file keeps its node, and its lock), else by a
// link, and locked again through it; until it is, the set's temporary
// files are locked, which tell a settle that the set's process runs.

#include <limits.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/FileReplaceJournal.h"
#include "foundation/IOBytes.h"

namespace FileReplace {

struct Replacement {
  IOBytes::FileHandle handle;  // open for writing while the replacement runs
  char target[PATH_MAX] = "";
  char temporary[PATH_MAX] = "";

  Replacement() = default;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement();
};

// Starts replacing the named file (resolved like every file name; it need
// not exist yet). With a key the handle is a keyed one. Codes: -37 empty or
// too long a name, -43 a directory of that name, -1302 a FIFO, device or
// socket of that name, -54 a file that may not be written, -47 a temporary
// file that another process keeps locked, the host's code when the
// temporary cannot be made.
bool Begin(std::span<const char> name, BlowFish::KeyRecord* key, Replacement& replacement);

// The steps of a replacement at which the disk can fail.
enum class DiskStep {
  kBegin,        // a new file is made (a replacement's temporary, a journal)
  kPlace,        // a file is renamed in place
  kFlushFolder,  // a folder's entries are forced to disk (the path ends in '/')
  kLock,         // a hidden file's lock is taken by its maker, or asked for
                 // by a settle (ENOLCK, EOPNOTSUPP: a volume that locks
                 // nothing); before each attempt
  kMakeUnnamed,  // a new hidden file is made unnamed, to be named once it
                 // is locked (any error: a volume that makes none, where
                 // it is made under its name); a settle asks it too
  kName,         // a set's journal, written, is given its name by a rename
                 // that replaces no file (any error: a volume that has no
                 // such rename, where it is linked to its name)
  kRead,         // a settle reads a journal
  kLook,         // a put-back or a settle looks at a file of the folder by
                 // its name (whether it is there, what it is, how old)
  kPutBack,      // a put-back renames a file of the set back in its place,
                 // or out of it where it was not there before
  kRemove,       // a set's journal, or a file kept locked (RemoveKept), is
                 // removed; a folder that lets nothing go (EPERM) refuses
  kLetGo,        // a hidden file a set no longer needs (an old link once
                 // its journal went, the mark of held sets once their
                 // journal ended)
                 // is removed: seen, never failed, for one left is a later
                 // settle's to remove
};

// The disk as tests stand it in: run with the full name of the file (or
// the folder) before each step; a host error number other than 0 (ENOSPC:
// the disk is full) fails the step with its code, as the disk would have
// failed the write, or the update it took (delayed allocation, an I/O
// error). A read or a look (kRead, kLook) writes nothing, a put-back's
// rename (kPutBack) takes no room its files did not hold, and a hidden
// file let go (kLetGo) is a later settle's where it stays: each is seen but
// never failed, so that a disk that filled during a set's commit does not
// leave its files mixed. Nil (the default): the disk alone. Any thread.
using DiskProc = int (*)(const char* path, DiskStep step);
void SetDiskProc(DiskProc proc);

// Puts the written content in place of the target. FALSE with the code when
// any step fails; the target is then unchanged (except when only the final
// flush of the directory failed: the new content is in place, its survival
// of a power cut is not assured, and the code says so).
bool Commit(Replacement& replacement);

// What a set's commit left in place of its targets.
enum class SetOutcome {
  kReplaced,        // every file holds its new content
  kUnchanged,       // every file holds what it held before (or is not
                    // there when it was not)
  kUnconfirmed,     // every file holds its new content, but their journal
                    // stays, locked until the process ends (a flush of
                    // their folder failed in this run, or the folder did
                    // not let the journal go; see CommitAll): the next
                    // start puts the files back, and says so
  kEndUnconfirmed,  // every file holds its new content and their journal
                    // went, but the flush of their folder after its
                    // removal failed: a power cut may bring the journal
                    // back, and the next start then puts the files back
  kMixed,           // a rename failed and the files could not all get
                    // their content of before back: the journal stays, and
                    // the next Settle of their folder puts them back
};

// How a journal ended (Release, RemoveKept), in the order of how surely
// the next start puts back what it names.
enum class Ended {
  kGone,         // removed, and the removal on disk
  kUnconfirmed,  // removed, but the flush of its folder after the removal
                 // failed: a power cut may bring it back, and the next
                 // start then puts back what it names
  kKept,         // it stays, locked by this process until it ends (a
                 // flush of its folder failed in this run, or the folder
                 // did not let it go): the next start puts back what it
                 // names, and says so
};

// The sets a CommitAll held: in each folder one journal, which names
// every file of the sets held there as it was before the first of them,
// its lock and old links. Beside them, in each folder, a temporary file
// of this process (its mark) stays locked until their journal ends, as one
// does between two renames of a set: cut short, their files are named as
// left cut short by a start that leaves their journals unread
// (SettleBeforeReading), for the next start that reads the journals puts
// them back.
class HeldSet {
 public:
  HeldSet();
  HeldSet(const HeldSet&) = delete;
  HeldSet& operator=(const HeldSet&) = delete;
  ~HeldSet();

  struct Held;  // one folder's, known to CommitAll alone

 private:
  friend SetOutcome CommitAll(std::span<Replacement* const>, std::string&, HeldSet*);
  friend Ended EndHeld(HeldSet&, std::string&);
  friend void LetGo(HeldSet&);
  std::vector<std::unique_ptr<Held>> held_;
};

// Ends the sets held: their files keep what the last put in place. Each
// folder's journal goes and the folder is forced to disk; in a folder
// where a flush failed in this run, or that does not let the journal go,
// the journal stays (see CommitAll). The least sure end of the folders'
// journals, and where it is not kGone, its folder (named whole) in
// `failed` and the code in IOBase::Result (the failed flush's, or the
// refused removal's): the files keep what the last set put in place, but
// the next start puts them back (after a removal whose flush failed,
// where a power cut brought the journal back). Each folder's mark goes
// right after its journal; what the sets kept beside their files (the
// old links) stays until LetGo: work that may end only once the files are
// sure to stay (a store of the same records elsewhere, whose journal would
// put them back) ends in between, where a cut finds nothing of the sets
// left but old links, which a settle removes without a word. A later
// CommitAll into `held` holds a set of its own.
Ended EndHeld(HeldSet& held, std::string& failed);
// What the ended sets kept beside their files goes: their old links,
// where their journal went whole (each seen by the disk as kLetGo). A set
// held after EndHeld stays held.
void LetGo(HeldSet& held);
// EndHeld, then LetGo. A HeldSet that goes is released.
Ended Release(HeldSet& held, std::string& failed);

// Puts several files of one folder in place as one: every replacement's
// content, or none. All are flushed first, and the old files stay
// reachable under hidden names beside them (hard links); before the first
// rename a journal of the set goes to disk beside them, and it goes once
// every rename is on disk. When one rename fails the files already renamed
// get their old content back (a file that was not there before is
// removed); one cut short (the process killed, the power gone) is put back
// by the next Settle of its folder. The code of the step that failed is in
// IOBase::Result (0 for kReplaced; IOBase::kNotInTheSetsFolder for a file
// of another folder than the first's) and the file (or folder, named
// whole) it failed on in `failed`; every replacement is abandoned or committed. A
// replacement not open fails the whole, and so does a set beyond what a
// settle takes (-50: more than FileReplaceJournal::kMostFiles files, or
// one larger than its kLargestFile).
//
// With `held`, a set that is replaced (kReplaced) keeps its journal and
// old links, still locked, in `held` instead of removing them: until it
// is released the files go back to their content of before it where the
// process is cut short, as though its last rename were not yet on disk.
// Files right only beside others written later are put in place so (a
// board's records before its trims are found), and a later set of the
// same files committed into the same `held` is kept with it: once its
// renames are on disk, one journal names the files of both as they were
// before the first, and the two journals go, the later first. Cut short
// anywhere, the next settle puts the files back to what they held before
// the first (a journal whose files a later one of its run puts back as
// far goes with that one's put-back). Where that one journal cannot be
// written, the later set goes back (kUnchanged), and the earlier stays
// held. (On a volume that locks nothing a settle elsewhere takes a set
// held longer than FileReplaceJournal::kUnlockedSetSeconds for one cut
// short, as it takes any journal that old.)
//
// No step counts on a flush of the folder that failed: the disk may lose
// what changed in the folder before it, even once a later flush
// succeeds. Where a flush fails after a journal is named (the set goes no
// further: kUnchanged), after a set's renames or after a journal's
// removal, or where the folder does not let a journal go, no journal of
// this process in that folder goes any more (of this set, of the sets
// held there), nor do their old links: each stays, locked until the
// process ends, and the outcome is kUnconfirmed (where the files were
// replaced; kEndUnconfirmed where only the flush after this set's own
// journal's removal failed). No later set is put in place there in this
// run (kUnchanged, with the failed step's code and the folder): it would
// stand on files the disk may not keep, which the next start puts back.
// That start puts the files back as they were before the first of those
// sets, and says so, whatever a power cut left of their journals and
// renames.
SetOutcome CommitAll(std::span<Replacement* const> replacements, std::string& failed, HeldSet* held = nullptr);

// What replacements cut short (the process killed, the power gone) left in
// the folder: a set whose journal is there is put back to its files of
// before, and the hidden files of replacements whose process has ended
// are removed. Process numbers come again, so a set's journal names its
// run too (FileReplaceJournal): of one number's sets the later run's is
// put back first, and within a run the later (sets held one over the
// other, CommitAll); one whose every file a later journal of its run puts
// back as far or further (sets held one over the other, made one) goes
// with that journal's put-back, unsaid; one beneath a later set of its
// number that stays, whose files it shares or whose files cannot be told,
// stays too, and so does every set of its number beneath a journal left
// whose run cannot be told. A file written since the set was cut short,
// which holds neither its content of before nor the set's (nor what a
// set folded into it put in place), is left as it is and named. What a
// process that still runs made (it holds a lock on it, or on a temporary
// file of its own there: a set's journal is its process's
// while that process writes the set; one that only has the number of its
// maker holds none; on a volume that locks nothing, a journal younger than
// FileReplaceJournal::kUnlockedSetSeconds and every temporary file), what
// a settle cannot tell the maker of (it says why), a journal this program
// did not write for a set of files of that folder (one that names a hidden
// file of a replacement as a file of the set, another journal than itself,
// a file twice, a file larger than a set holds ...), two journals that
// name the same temporary file or old link, the journals past the
// FileReplaceJournal::kMostSets a settle looks at (first those beside a
// temporary file of their process, whose sets may have been cut short
// between two renames or held, then those beside an old link of their
// process, then the others, each by name), and what
// cannot be removed stay, with the hidden files of their processes;
// nothing outside the folder is read, changed or removed, and no file is
// read more than once a journal nor beyond the size a set's file may have.
// With a target, only what was made for that file is looked at. One text
// per thing done or left, naming its file by its name in the folder and
// why ("A replacement of "/d/a" and "/d/b" as one was cut short: their
// files of before are back in place."), its paths shown printable; past
// the tenth, one text counts the rest, and one more names the journals
// left for a later start (the first ten, the rest counted; only those ten
// are looked at). What is found gone since the folder was listed (a set
// of another process ended it meanwhile, or a settle elsewhere did) is
// not said; where it is a temporary file or a journal, nothing of its
// process is said or removed either. Nor is a temporary file that its
// maker may not have locked yet (on a volume that makes no unnamed files,
// one made a few seconds ago). An old link beside no journal or temporary
// file of its process, whose set has ended (whole or put back), is removed
// without a word. Nothing when the folder holds nothing of the kind. Any
// thread, but not while another thread of this process replaces files in
// that folder.
std::vector<std::string> SettleFolder(const std::string& folder);
std::vector<std::string> SettleTarget(const std::string& target);

// What a settle did, and the files it left cut short, which a reader must
// not take for whole: some of them may hold their new content and some
// their old.
struct Settled {
  std::vector<std::string> lines;  // as SettleFolder's
  // By their names in the folder, each once: the files of a set whose
  // journal stays where it lies in the folder and names its own files only
  // (its put-back failed, it shares a hidden file with another journal,
  // whether its maker still runs cannot be told, or the settle left it
  // unread beside a temporary file of its process); not those of a set
  // whose maker still runs. A set left unread beside no temporary file of
  // its process holds its new content whole (SettleFolder), and a later
  // start puts it back whole.
  std::vector<std::string> unsettled;
};

// SettleFolder, and the files it left cut short. Only this reads the
// journals a settle leaves unread beside temporary files of their
// processes, each once, for the files they name; SettleFolder and
// SettleTarget neither read nor look at them, but for the ten they name.
Settled SettleBeforeReading(const std::string& folder);

// ---- A file kept locked by its maker once in place ----
//
// A file whose being there tells that work of this process goes on (a
// store's journal, which the next start puts back) keeps the maker's lock
// that its temporary file held: another process asks for it (HolderOf)
// and leaves the file alone while this one runs, and the lock goes with
// the process however it ends.

// The descriptor that holds such a lock, closed (the lock let go) when it
// goes; nothing held by default.
class KeptLock {
 public:
  KeptLock() = default;
  explicit KeptLock(int fd) : fd_(fd) {}
  KeptLock(KeptLock&& other) noexcept;
  KeptLock& operator=(KeptLock&& other) noexcept;
  KeptLock(const KeptLock&) = delete;
  KeptLock& operator=(const KeptLock&) = delete;
  ~KeptLock();
  // Lets the lock go; the file stays.
  void Reset();
  bool Held() const { return fd_ >= 0; }
  // The lock held until the process ends, whatever becomes of this: the
  // file stays, and another process leaves it alone while this one runs.
  void HoldUntilTheEnd();

 private:
  int fd_ = -1;
};

// Commit, but the file put in place stays locked by this process, held in
// `lock` from its rename on; the lock `lock` held before (an earlier
// version's of that file) goes after it. Where the commit fails, `lock`
// keeps what it held, except when only the final flush of the folder
// failed: the new file stands at the name then, and keeps its lock.
bool CommitKeepingLock(Replacement& replacement, KeptLock& lock);

// The file at the path, kept locked through `lock`, removed once the
// work it tells of has ended, and the removal forced to disk: kGone (also
// where it was gone already). Where the folder does not let it go it
// stays, its lock held until the process ends (kKept); where the flush
// after its removal fails, kUnconfirmed, and the folder is one where no
// set is put in place in this run (CommitAll). In a folder where a flush
// failed before in this run the removal is not forced to disk: the disk
// may lose what changed there before, and a removal kept apart from them
// could outlast a journal of theirs that a power cut brings back
// (kUnconfirmed). Each but kGone with the code in IOBase::Result.
Ended RemoveKept(const std::string& path, KeptLock& lock);

// Whether the maker of the file at the path still holds its lock (kRuns),
// or holds none (kGone; also where no file is there); kUnknown where that
// cannot be told, with why in words (the host's error's text). A file its
// maker writes anew while it is asked of (CommitKeepingLock) is asked of
// again, for the lock moves to the new version only once that one stands
// at the name: never kGone while a file stands there and is held. As for a
// set's journal (FileReplaceJournal::MakerOf), a file on a volume that
// locks nothing is taken for one whose maker has ended once it was written
// FileReplaceJournal::kUnlockedSetSeconds ago, and is kUnknown before.
FileReplaceJournal::Maker HolderOf(const std::string& path, std::string& why);

}  // namespace FileReplace
