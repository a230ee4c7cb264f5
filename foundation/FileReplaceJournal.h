#pragma once

// The hidden files of a file replacement (foundation/FileReplace.h): how
// they are named, whose they are, and the journal of a set of files put in
// place as one. Used by FileReplace alone, but for Maker, which
// FileReplace::HolderOf tells of any file.
//
// Names, beside the file they serve: "<folder>.<name>.<pid>.<n>.<kind>",
// the file's name (its first 200 characters), the process that made it and
// a number of its own in that process; kind "tmp" (the new content, or a
// journal being written), "old" (the content a set replaces, a hard link)
// or "set" (a set's journal).
//
// A set's journal is a text: "FileReplace set <pid> <n>", then a line
// "run <mark>" giving its process's run, a line "journal <path>" naming
// itself and a line "file <size> <hash> <target> <temporary> <old>" for
// each file: the size and hash of its new content (ContentHash), its name,
// its temporary file and its old content's link ("-": it was not there
// before). Paths are written with '%' and every byte up to the blank (and
// 127) as "%XX". A set and all it names lie in one folder; a journal is
// acted on only where everything it names lies in the folder it was found
// in (LiesIn).
//
// A run is one life of a process number: numbers come again (after a
// restart of the machine, and a container's first process always has the
// same), and each run counts its sets from 0, so only the run tells which
// of two sets of one number is the later. Its mark is the system
// calendar's time (CLOCK_REALTIME) in nanoseconds when the process first
// made a set; a child forked from it takes its own. A journal written
// before runs were marked has no run line: it is of run 0, before every
// marked run.
//
// Whose a hidden file is: its maker holds a lock (flock) on a temporary
// file from its making, and on a journal from before it has its name,
// until the name is gone; a lock is asked for through the file's name,
// and held through each name the maker gives (on a FUSE volume a link is
// a node of its own, locked apart). The lock ends with the process however
// it ends, and with a restart of the machine, so a process that has the
// maker's number by now holds none; on a network volume the server keeps
// it for the machine that took it. An old link is its set's, and a journal
// its process's while that process holds a temporary file there locked:
// a set's temporary files are locked until their renames. On a volume
// that locks nothing (LocksNothing) the files stay unlocked and whose they
// are cannot be told: a journal is then taken for one whose maker has
// ended once it was written kUnlockedSetSeconds ago, which no set's writer
// outlives.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/platform/PlainFile.h"

namespace FileReplaceJournal {

enum class Kind { kTemporary, kOld, kSet };

struct Hidden {
  std::string folder;  // with its '/'
  std::string name;
  pid_t pid = 0;
  unsigned serial = 0;
  Kind kind = Kind::kTemporary;
};

// A new name for a hidden file of the kind beside the path (a number this
// process has not used); FALSE when it does not fit PATH_MAX.
bool MakeName(const std::string& path, Kind kind, std::string& name);
// The path's parts when it is a hidden file's name.
bool Parse(const std::string& path, Hidden& hidden);

// TRUE when the hidden file was made for a file of that name.
bool MadeFor(const Hidden& hidden, const std::string& name);

// Takes the maker's lock on the open hidden file, in one attempt; FALSE
// with errno (EWOULDBLOCK: another holds a lock on it).
bool Lock(int fd);
// TRUE for the error number of a lock on a volume that locks nothing.
bool LocksNothing(int error);
// How long after it was written a journal on a volume that locks nothing
// may still be its writer's: a set holds it for a few renames and two
// flushes of its folder.
constexpr int kUnlockedSetSeconds = 600;
// In the order of how sure it is that the maker runs.
enum class Maker { kGone, kUnknown, kRuns };
// Whether the maker of the hidden file `name` in the open folder still
// holds it, asked through `opened`, the file as opened there without
// following a link (the caller's, to close); kUnknown (errno) when that
// cannot be told (the volume locks nothing, the file may not be read).
// What is no plain file there is no maker's (errno 0), nor what is gone
// by now (errno ENOENT; also where the name stands for another file by
// then): its maker, or a settle elsewhere, may have just ended it.
Maker MakerOf(int folder, const std::string& name, const Platform::OpenedFile& opened);

struct Entry {
  std::string target;
  std::string temporary;
  std::string old;  // empty: the target was not there
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
};

// The 64-bit FNV-1a hash of the open plain file's bytes, and their count;
// FALSE with errno when it cannot be read.
bool ContentHash(int fd, std::uint64_t& size, std::uint64_t& hash);
// TRUE when the open plain file holds the content of one of the entries
// (its size and hash): its size first, so that a large file of no size
// given is not read, and its bytes read once.
bool HoldsOneOf(int fd, std::span<const Entry* const> contents);

struct Set {
  pid_t pid = 0;
  unsigned serial = 0;
  std::uint64_t run = 0;
  std::vector<std::string> journals;
  std::vector<Entry> entries;
};

// What a set holds, and a journal with it: anything beyond is none this
// program wrote. Its sets are a probe's record files, three at most, the
// largest a C-fast file of 9,510 bytes; a journal of many files is still
// a few KB. A start looks at the first kMostSets journals of a folder
// only, so that a folder flooded with them still lets it go on.
constexpr std::size_t kMostFiles = 16;
constexpr std::uint64_t kLargestFile = 1 << 16;
constexpr std::size_t kLongestJournal = 1 << 16;
constexpr std::size_t kMostSets = 100;

// The run of a journal that was not read, or refused before its run line
// was: it may be any run, the later too. No run is given this mark.
constexpr std::uint64_t kUnknownRun = UINT64_MAX;

// A new set's number, this process's run and the name of its journal,
// after its first target.
Set NewSet(const std::vector<Entry>& entries);
std::string Text(const Set& set);
// The set a journal's text holds, the journal found under the path: FALSE
// with why when it is not one this program wrote for a set of that
// process (a line of another form, a run given twice or not as a number,
// a path with a NUL, not absolute, a journal other than the one found, a
// target that is a hidden file of a replacement, a temporary or old file
// that is not that set's beside its target, a size or a count of files
// beyond what a set holds); `why` follows "it" ("holds the line \"...\",
// which names no file of a set"), its line shown printable and cut. A
// journal refused keeps in `set` the run read before the line at fault,
// kUnknownRun where that line is its head or a run line.
bool Read(std::string_view text, const std::string& journal, Set& set, std::string& why);
// TRUE when the path ("": the current folder) names the open folder
// itself, however it spells it.
bool NamesFolder(const std::string& path, int folder);
// The spellings of paths that name the open folder, or not, each looked
// up once (NamesFolder): the journals a settle reads spell their folder
// alike.
class Spellings {
 public:
  explicit Spellings(int folder) : folder_(folder) {}
  bool NameTheFolder(std::string_view path);

 private:
  int folder_;
  std::map<std::string, bool, std::less<>> known_;
};
// TRUE when every file the set names lies in the open folder (the folder
// itself, however its path names it, `..` and symbolic links resolved)
// under a name of its own, none named twice, and the journal found there
// as `name` is among its copies; FALSE with why, naming the first path
// that does not.
bool LiesIn(const Set& set, Spellings& folder, const std::string& name, std::string& why);

// The folder part of a path, with its '/' ("" for a plain name), and the
// name after it.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

}  // namespace FileReplaceJournal
