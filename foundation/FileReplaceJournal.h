#pragma once

// The hidden files of a file replacement (foundation/FileReplace.h): how
// they are named, whose they are, and the journal of a set of files put in
// place as one. Used by FileReplace alone.
//
// Names, beside the file they serve: "<folder>.<name>.<pid>.<n>.<kind>",
// the file's name (its first 200 characters), the process that made it and
// a number of its own in that process; kind "tmp" (the new content, or a
// journal being written), "old" (the content a set replaces, a hard link)
// or "set" (a set's journal).
//
// A set's journal is a text: "FileReplace set <pid> <n>", then a line
// "journal <path>" for each copy of itself (one in each folder the set
// touches) and a line "file <size> <hash> <target> <temporary> <old>" for
// each file: the size and hash of its new content (ContentHash), its name,
// its temporary file and its old content's link ("-": it was not there
// before). Paths are written with '%' and every byte up to the blank (and
// 127) as "%XX".
//
// The hidden files this process made and still has are held in a register
// (any thread): one of this process's number that is not held was left by
// an earlier process of that number.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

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

// The register of the hidden files this process has.
void Hold(const std::string& path);
void Release(const std::string& path);
// TRUE when the process that made it may still use it: this process while
// it holds it, another process while it runs.
bool MakerLives(const std::string& path, const Hidden& hidden);

struct Entry {
  std::string target;
  std::string temporary;
  std::string old;  // empty: the target was not there
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
};

// The 64-bit FNV-1a hash of the plain file's bytes, and their count;
// FALSE when it cannot be read.
bool ContentHash(const std::string& path, std::uint64_t& size, std::uint64_t& hash);

struct Set {
  pid_t pid = 0;
  unsigned serial = 0;
  std::vector<std::string> journals;
  std::vector<Entry> entries;
};

// A new set's number and the name of its journal in each folder it
// touches, after the first of its targets there.
Set NewSet(const std::vector<Entry>& entries);
std::string Text(const Set& set);
// The set a journal holds: FALSE with why when it is not one this program
// wrote for a set of that process (a line of another form, a path that is
// not a hidden file of that set beside its target, the journal not among
// its own copies); lines are named printable and cut.
bool Read(const std::string& journal, Set& set, std::string& why);

// The folder part of a path, with its '/' ("" for a plain name).
std::string FolderOf(const std::string& path);

}  // namespace FileReplaceJournal
