#pragma once

// The settle of what file replacements cut short left in a folder
// (FileReplace::SettleFolder and its kin, foundation/FileReplace.h): what
// a set's commit uses of it to put its files back where a rename failed,
// and to ask whose a file is. Used by foundation/FileReplace.cpp alone.

#include <string>
#include <vector>

#include "foundation/FileReplaceFolder.h"
#include "foundation/FileReplaceJournal.h"

namespace FileReplaceSettle {

// The files of a set that its put-back leaves as they are: those that
// hold neither their content of before nor the set's (written since the
// set was cut short, or gone with their content of before), and those that
// keep the set's, their content of before gone.
struct LeftAlone {
  std::vector<std::string> neither;
  std::vector<std::string> keepNew;
};

// What a put-back leaves of a set once its files are back: its journals
// go, then its old links (the folder forced to disk between), or they
// stay (its maker's, which ends the set itself).
enum class Journals { kGo, kStay };

// The set's files of before back in place, then its temporary files, its
// journals, and last its old links (a put-back cut short in turn still
// finds each file's old content). Each old link is first linked under its
// file's temporary name (free by now: the rename of the new content took
// it, or the file was never replaced), where it is not yet (MarkPutBacks);
// only then are the files renamed, each back in its place, or out of it
// under its temporary name where it was not there before. A file goes
// back where it holds what the set put in place, or what a set folded
// into it put there. A temporary file of the set's process lies on disk
// beside the files when it begins (the caller's), and stays until the
// put-back ends: so from the first file changed until every file is back,
// one stays beside them, as between two renames of the set's commit, and
// a start that leaves the journal unread still tells its files may be
// mixed (SettleOrder). The journals of the sets folded into this one
// (FoldSetsPutBackFurther) go before the first file changes, the later
// first, each removal on disk before the next: each left alone would put
// files back to what a set before it put in place. FALSE with why when a
// step fails: the journals stay. A journal the folder does not let go
// once the files are back stays with its old links, and finds the files
// back the next time.
bool PutBack(const FileReplaceFolder::Folder& folder, const FileReplaceJournal::Set& set,
             const std::vector<FileReplaceJournal::Set>& folded, Journals journals, LeftAlone& left,
             std::string& why);

// Whose the file of that path in the folder is, by its maker's lock, and
// the error number why when that cannot be told. With `byAge`, on a volume
// that locks nothing, a file written longer ago than any set runs is taken
// for one whose maker has ended, and a younger one is `young`.
struct Holder {
  FileReplaceJournal::Maker maker = FileReplaceJournal::Maker::kGone;
  int error = 0;
  bool young = false;
};

Holder AskForHolder(const FileReplaceFolder::Folder& folder, const std::string& path, bool byAge);

}  // namespace FileReplaceSettle
