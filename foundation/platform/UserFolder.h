// Where a user's own files for this program live on the host, by the
// freedesktop base-directory rules: a folder the program's own setting
// names, else the base directory's variable (an absolute path) with the
// program's folder name, else the base directory's default under the home
// folder with that name.
#pragma once

#include <string>

namespace Platform {

struct UserFolderRule {
  const char* setting;      // e.g. "MERETH_HOME"; its value is taken as it stands
  const char* baseVariable;  // e.g. "XDG_DATA_HOME"
  const char* homeDefault;   // e.g. ".local/share", under $HOME
  const char* name;          // the program's folder in the base directory
};

// The folder the rule gives, not made, and the variable that gave it (the
// setting, the base variable or "HOME"); empty, from nil, when none does.
std::string UserFolderPath(const UserFolderRule& rule, const char*& from);

// The folder the rule gives, made with its parents when missing. Empty,
// with the reason in `error`, when no rule gives one (no home folder) or
// it cannot be made or is no folder.
std::string MakeUserFolder(const UserFolderRule& rule, std::string& error);

// TRUE when the path names a folder the program can write in, or one that
// could be made with its parents: the nearest of them that exists is a
// folder the program can write in. Written to, not asked: a file is made
// there and removed again, which also finds a read-only volume or a folder
// that takes no files (/proc/self). FALSE, with why ("is not a folder",
// "cannot be written: " or "cannot be made: " and the reason), otherwise.
// Makes no folder.
bool CanBeFolder(const std::string& path, std::string& why);

// A setting that names a file or folder by a relative path means it from
// the folder the program was started in, but the program works in its own
// folder once started: the value the environment variable holds is made
// absolute against the current folder, to be called before anything
// changes it. An unset, empty or absolute value is left as it is.
void AnchorPathSetting(const char* variable);

// The host's folder for temporary files: the first of TMPDIR, TMP, TEMP
// and TEMPDIR that is set and not empty (an empty one counts as unset, as
// the program's own settings do), else /tmp. Empty, with why ("<path>: is
// not a folder" or the reason it cannot be reached), when that is no
// folder.
std::string TemporaryFolder(std::string& why);

}  // namespace Platform
