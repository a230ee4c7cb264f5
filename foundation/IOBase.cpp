/*
 * Turns the program's file names into full paths and carries out directory and file operations on
 * them. A name passes through Extend, which converts its separators and resolves it against
 * DefaultDir; ExtendChecked refuses a result that is too long before a system call sees it. An
 * errno goes through HostErrorCode into Result, the state the operations share. Extend hands some
 * relative names on unexpanded, so DefaultDir and the process's working directory have to name the
 * same folder. Initialize comes first, since DefaultDir is empty until then.
 */
#include "foundation/IOBase.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs/Alert.h"
#include "foundation/Strings.h"
#include "foundation/platform/UserFolder.h"

namespace IOBase {

char DirCharacter = '/';
char Separator[2] = "/";
int LineEndMode = 2;
char DefaultDir[256] = "";
std::int16_t Result = 0;

namespace {

constexpr std::int16_t kUserError = -1;
constexpr std::int16_t kBadName = -37;
constexpr std::int16_t kFileNotFound = -43;
constexpr std::int16_t kDuplicateName = -48;
constexpr std::int16_t kDirectoryNotFound = -120;

// The program's folder: MERETH_HOME, else the user's data folder's.
constexpr int kMaxItems = 32767;

bool IsSeparator(char c) { return c == ':' || c == '/' || c == '\\'; }

int LastSlash(std::span<const char> path) {
  for (int i = Strings::Length(path) - 1; i >= 0; --i) {
    if (path[i] == '/') return i;
  }
  return -1;
}

// Position of the extension's dot in the last component, or -1.
int ExtensionPos(std::span<const char> name) {
  // The scan runs from the end, so the last dot wins, and a '/' met before it ends the search:
  // "a.b/c" has no extension.
  for (int i = Strings::Length(name) - 1; i >= 0; --i) {
    if (name[i] == '/') return -1;
    if (name[i] == '.') return i;
  }
  return -1;
}

// Number of leading dots when a '/' follows them, else 0.
int LeadingDots(const char* s) {
  // "../x" gives 2 and "./x" gives 1; ".x" gives 0 because no '/' follows its dot, and "/x"
  // because no dot precedes the '/'.
  int n = 0;
  while (s[n] == '.') ++n;
  return s[n] == '/' ? n : 0;
}

// One directory level up: "/a/b/" -> "/a/", "/a/" -> "/"; above the root
// ("/") or a relative directory of one component ("a/") nothing is left.
void GoUp(std::string& dir) {
  std::size_t end = dir.size();
  if (end > 0 && dir[end - 1] == '/') --end;
  const std::size_t slash = end == 0 ? std::string::npos : dir.rfind('/', end - 1);
  if (slash == std::string::npos) {
    dir.clear();
  } else {
    dir.resize(slash + 1);
  }
}

// The full path of a name, unlimited in length.
std::string Extend(std::span<const char> name) {
  char work[258];
  Strings::Assign(work, name);
  bool changed = false;
  if (ReplaceColonBySlash(work, changed) == 0) return DefaultDir;
  int dots = LeadingDots(work);
  if (dots == 0) {
    if (std::string(work).find('/') != std::string::npos) return work;
    return std::string(DefaultDir) + work;
  }
  // Each round takes one group of dots and its '/': n dots climb n - 1 levels. With DefaultDir
  // "/a/b/c/", "../../x" climbs to "/a/b/", then to "/a/", and gives "/a/x"; "./x" climbs nowhere
  // and ".../x" climbs two levels at once.
  std::string dir = DefaultDir;
  const char* rest = work;
  while (dots > 0) {
    rest += dots + 1;
    for (int level = 1; level < dots; ++level) {
      GoUp(dir);
      if (dir.empty()) return work;
    }
    dots = LeadingDots(rest);
  }
  return dir + rest;
}

// Full path into `full`; FALSE (code -37 in Result) when it does not fit.
bool ExtendChecked(std::span<const char> name, std::string& full) {
  full = Extend(name);
  if (static_cast<int>(full.size()) > kLongestPath) {
    Result = kBadName;
    return false;
  }
  return true;
}

bool Fail(std::int16_t code) {
  Result = code;
  return false;
}

// The canonical path of the directory that a name gives ("/" for the root,
// else without a trailing '/'); FALSE with the code in Result when it does
// not resolve or is not a directory.
bool CanonicalDirectory(std::span<const char> name, std::string& directory) {
  std::string full;
  if (!ExtendChecked(name, full)) return false;
  struct stat info;
  if (stat(full.c_str(), &info) != 0) return Fail(HostErrorCode(errno));
  // realpath also resolves a plain file, so the kind is tested before it.
  if (!S_ISDIR(info.st_mode)) return Fail(kDirectoryNotFound);
  char canonical[PATH_MAX];
  if (realpath(full.c_str(), canonical) == nullptr) return Fail(HostErrorCode(errno));
  directory = canonical;
  return true;
}

// StartDirectoryError returns a reference to this, so the next try can change the text that a
// caller still holds.
std::string startDirectoryError;

// The program's folder, with '/'; the code. The executable's own folder
// is no place for the operator's files: a clean build takes it away, and
// an installed program's folder is not writable.
std::int16_t StartDirectory(std::span<char> directory) {
  // Cleared first, so that each failure below leaves the caller's directory empty.
  Strings::Clear(directory);
  const std::string folder = Platform::MakeUserFolder(kFolderRule, startDirectoryError);
  if (folder.empty()) return kUserError;
  std::string canonical;
  if (!CanonicalDirectory(Strings::Text(folder), canonical)) {
    startDirectoryError = folder + ": the folder cannot be reached";
    return Result;
  }
  // realpath closes only the root with a '/'. The length is tested after the '/' is added: 255
  // characters and the NUL just fill DefaultDir.
  if (canonical.back() != '/') canonical += '/';
  if (static_cast<int>(canonical.size()) > kLongestPath) {
    startDirectoryError = folder + ": the path is too long";
    return kBadName;
  }
  Strings::Assign(directory, Strings::Text(canonical));
  return 0;
}

// Makes the start directory current for DefaultDir and the process.
std::int16_t ToStartDirectory() {
  std::int16_t code = StartDirectory(DefaultDir);
  if (code == 0 && chdir(DefaultDir) != 0) code = HostErrorCode(errno);
  return code;
}

}  // namespace

// Several errno values can share a code. EISDIR counts as not found, just as Lookup treats a
// directory.
std::int16_t HostErrorCode(int errorNumber) {
  struct HostError {
    int number;
    std::int16_t code;
  };
  static constexpr HostError kCodes[] = {
      {0, 0},
      {ENOENT, kFileNotFound},
      {EISDIR, kFileNotFound},
      {ENOTDIR, kDirectoryNotFound},
      {EEXIST, kDuplicateName},
      {EACCES, -54},   // permissions error
      {EPERM, -5000},  // access denied
      {ENOSPC, -34},   // disk full
      {EDQUOT, -34},
      {EFBIG, -34},
      {EROFS, -44},  // write protected
      {ENAMETOOLONG, kBadName},
      {ELOOP, kBadName},
      {EMFILE, -42},  // too many files open
      {ENFILE, -42},
      {EBUSY, -47},  // file is busy
      {ETXTBSY, -47},
      {ENOTEMPTY, -47},
      {EBADF, -51},   // reference number error
      {EINVAL, -50},  // parameter error
      {ENOMEM, -41},
      {ENODEV, -35},  // no such volume
      {ENXIO, -35},
  };
  for (const HostError& e : kCodes) {
    if (e.number == errorNumber) return e.code;
  }
  return -36;  // I/O error
}

const std::string& StartDirectoryError() { return startDirectoryError; }

std::int16_t Initialize() {
  DirCharacter = '/';
  LineEndMode = 2;
  Strings::Assign(Separator, "/");
  // DirCharacter has to be set by now: resolving the folder's path runs through
  // ReplaceColonBySlash, which writes it for each separator.
  Result = ToStartDirectory();
  return Result;
}

// Reads from the end and stops at the first character it refuses, so only one reason is reported.
// In "a.b.c" the dot at 3 sets dotSeen and the one at 1 is refused. The three refusals share the
// lines that append the quoted name; an accepted character skips them with continue.
bool CheckName(std::span<const char> name, std::span<char> message) {
  Strings::Clear(message);
  bool dotSeen = false;
  for (int i = Strings::Length(name) - 1; i >= 0; --i) {
    const char c = name[i];
    if (c == '"') {
      Strings::Assign(message, "Filename cannot contain double quotes (\")");
    } else if (c == '.' && dotSeen) {
      Strings::Assign(message, "Filename cannot contain two \".\" :");
    } else if (IsSeparator(c)) {
      Strings::Assign(message, "Filename cannot contain path separators:");
      Strings::Concat(message, Alert::LF);
      Strings::Concat(message, "   \":\" MacOS, \"/\" Unix, \"\\\" Windows");
    } else {
      dotSeen = dotSeen || c == '.';
      continue;
    }
    Strings::Concat(message, Alert::LF);
    Strings::Concat(message, "   \"");
    Strings::Concat(message, name);
    Strings::Concat(message, "\"");
    return false;
  }
  return true;
}

int ExtractNameFromPath(std::span<const char> path, std::span<char> name) {
  const int slash = LastSlash(path);
  Strings::Substring(name, path, slash + 1, Strings::Length(path) - slash - 1);
  return slash < 0 ? -1 : slash + 1;
}

int ExtractPath(std::span<const char> path, std::span<char> directory) {
  Strings::Clear(directory);
  const int length = LastSlash(path) + 1;
  if (length == 0) return 0;
  // The NUL needs a place too, so a directory part as long as the buffer does not fit.
  if (length >= static_cast<int>(directory.size())) return -1;
  Strings::Substring(directory, path, 0, length);
  return length;
}

int ExtractPathAndName(std::span<const char> path, std::span<char> directory,
                       std::span<char> name) {
  ExtractNameFromPath(path, name);
  return std::max(ExtractPath(path, directory), 0);
}

int StripExtension(std::span<char> name) {
  const int dot = ExtensionPos(name);
  if (dot > 0) name[dot] = 0;
  return dot;
}

int ExtractExtensionFromName(std::span<const char> name, std::span<char> extension) {
  Strings::Clear(extension);
  const int dot = ExtensionPos(name);
  if (dot <= 0) return dot;
  Strings::Substring(extension, name, dot + 1, Strings::Length(name) - dot - 1);
  return dot + 1;
}

// Compares lengths first, so each '?' stands for exactly one character. "run.dat" against "D?T"
// without the case flag: the extension becomes "DAT", the '?' takes the 'A', and the result is 4,
// where the extension begins.
int ExtensionType(std::span<const char> name, std::span<const char> pattern, bool caseSensitive) {
  char extension[32];
  const int position = ExtractExtensionFromName(name, extension);
  if (position <= 0) return -1;
  char wanted[256];
  if (caseSensitive) {
    Strings::Assign(wanted, pattern);
  } else {
    char upper[32];
    Strings::Capitalize(extension, upper);
    Strings::Assign(extension, upper);
    Strings::Capitalize(pattern, wanted);
  }
  const int length = Strings::Length(extension);
  if (Strings::Length(wanted) != length) return -1;
  for (int i = 0; i < length; ++i) {
    if (wanted[i] != '?' && wanted[i] != extension[i]) return -1;
  }
  return position;
}

int ReplaceColonBySlash(std::span<char> path, bool& changed) {
  changed = false;
  int length = Strings::Length(path);
  int start = 0;
  if (length >= 2 && path.size() >= 4 && path[0] == ':' && path[1] == ':') {
    // "::x" is the classic form of "../x": one character more, cut at H.
    const int grown = std::min(length + 1, static_cast<int>(path.size()) - 1);
    // Moves the rest up one place, from the back because source and target overlap. "::x" has
    // length 3 and grown 4: 'x' goes from 2 to 3, and "../" fills the front. In a full buffer the
    // last character is dropped.
    std::copy_backward(path.begin() + 2, path.begin() + grown - 1, path.begin() + grown);
    path[0] = '.';
    path[1] = '.';
    path[2] = '/';
    path[grown] = 0;
    length = grown;
    changed = true;
    start = 3;
  }
  for (int i = start; i < length; ++i) {
    if (IsSeparator(path[i])) {
      path[i] = DirCharacter;
      changed = true;
    }
  }
  return length;
}

bool ExtendFileName(std::span<const char> name, std::span<char> fullName) {
  const std::string full = Extend(name);
  Strings::Assign(fullName, std::span<const char>(full.c_str(), full.size() + 1));
  return static_cast<int>(full.size()) <= kLongestPath && full.size() < fullName.size();
}

bool ExtendToOS_FileName(std::span<const char> name, Strings::PascalString& fullName) {
  const std::string full = Extend(name);
  Strings::ToPascal(std::span<const char>(full.c_str(), full.size() + 1), fullName);
  return static_cast<int>(full.size()) <= kLongestPath;
}

std::int16_t SetDirectory(std::span<const char> path) {
  if (Strings::Length(path) == 0) {
    Result = ToStartDirectory();
    return Result;
  }
  // The canonical path, so that climbing with "../" by text matches what
  // the file system does from the working directory.
  std::string canonical;
  // Nothing has changed yet when this or the length test fails, and DefaultDir is assigned only
  // after chdir has succeeded, so a refused path leaves both on the old directory.
  if (!CanonicalDirectory(path, canonical)) return Result;
  std::string directory = canonical;
  if (directory.back() != '/') directory += '/';
  if (static_cast<int>(directory.size()) > kLongestPath) return Result = kBadName;
  if (chdir(canonical.c_str()) != 0) return Result = HostErrorCode(errno);
  Strings::Assign(DefaultDir, std::span<const char>(directory.c_str(), directory.size() + 1));
  return Result = 0;
}

bool GetMacOS9DirectoryName(std::span<const char> path, std::span<char> name) {
  Strings::Clear(name);
  std::string directory;
  if (!CanonicalDirectory(path, directory)) return false;
  // A ':' inside a name would read as a separator.
  if (directory.find(':') != std::string::npos) return Fail(kBadName);
  std::replace(directory.begin(), directory.end(), '/', ':');
  if (directory.back() != ':') directory += ':';
  const auto length = static_cast<int>(directory.size());
  if (length >= kLongestPath || directory.size() >= name.size()) return Fail(kUserError);
  Strings::Assign(name, std::span<const char>(directory.c_str(), directory.size() + 1));
  Result = 0;
  return true;
}

bool Lookup(std::span<const char> name, std::int32_t& length) {
  length = 0;
  std::string full;
  if (!ExtendChecked(name, full)) return false;
  struct stat info;
  if (stat(full.c_str(), &info) != 0) return Fail(HostErrorCode(errno));
  // A directory is not a file: say so, rather than fail with "no error".
  if (S_ISDIR(info.st_mode)) return Fail(kFileNotFound);
  // A larger size is held at INT32_MAX: a file of 3,000,000,000 bytes gives 2,147,483,647.
  length = static_cast<std::int32_t>(std::min<off_t>(info.st_size, INT32_MAX));
  Result = 0;
  return true;
}

bool DoDelete(std::span<const char> name) {
  std::string full;
  if (!ExtendChecked(name, full)) return false;
  if (remove(full.c_str()) != 0) return Fail(HostErrorCode(errno));
  Result = 0;
  return true;
}

bool DoRename(std::span<const char> oldName, std::span<const char> newName) {
  std::string from;
  if (!ExtendChecked(oldName, from)) return false;
  char converted[258];
  Strings::Assign(converted, newName);
  bool changed = false;
  // ExtractNameFromPath splits at '/' only, so a ':' or '\' in the new name has to be converted
  // first.
  ReplaceColonBySlash(converted, changed);
  char lastComponent[256];
  ExtractNameFromPath(converted, lastComponent);
  if (Strings::Length(lastComponent) == 0) return Fail(kBadName);
  // "/d/a.txt" renamed to "x/b.txt" becomes "/d/b.txt". Without a '/' in from, rfind gives npos,
  // npos + 1 is 0, and to is the bare new name.
  std::string to = from.substr(0, from.rfind('/') + 1) + lastComponent;
  if (static_cast<int>(to.size()) > kLongestPath) return Fail(kBadName);
  // Never replace an existing file: the classic rename refused that.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    // EINVAL comes from a file system without RENAME_NOREPLACE and ENOSYS from a kernel without
    // renameat2; other errors are final. The fallback asks lstat rather than stat, so a symbolic
    // link that points nowhere still counts as an existing name.
    if (errno != EINVAL && errno != ENOSYS) return Fail(HostErrorCode(errno));
    struct stat info;
    if (lstat(to.c_str(), &info) == 0) return Fail(kDuplicateName);
    if (rename(from.c_str(), to.c_str()) != 0) return Fail(HostErrorCode(errno));
  }
  Result = 0;
  return true;
}

// Reads the names before the first call of proc, so items that proc adds, renames or deletes do
// not disturb readdir. The open directory serves fstatat until the last call, which keeps the
// lookups in this folder even when proc changes the current one. Result is set to 0 at the end,
// over any code that proc left.
void ForAllDo(const ItemProc& proc) {
  DIR* directory = opendir(DefaultDir[0] != 0 ? DefaultDir : ".");
  if (directory == nullptr) {
    Result = HostErrorCode(errno);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(directory)) {
    if (entry->d_name[0] != '.' && static_cast<int>(names.size()) < kMaxItems) {
      names.emplace_back(entry->d_name);
    }
  }
  const int fd = dirfd(directory);
  std::sort(names.begin(), names.end());
  for (const std::string& item : names) {
    struct stat info;
    // Flags of 0 follow symbolic links, so a link to a directory counts as one; an item gone since
    // the listing is passed on as no directory.
    const bool isDirectory = fstatat(fd, item.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode);
    char name[256];
    Strings::Assign(name, std::span<const char>(item.c_str(), item.size() + 1));
    proc(name, isDirectory);
  }
  closedir(directory);
  Result = 0;
}

void LineEndMode_To_LineEndChars(std::span<char> chars, int& count) {
  // Three characters hold the longest case, CR LF and the NUL.
  char ends[3] = "\r";
  if (LineEndMode == 1) Strings::Assign(ends, "\r\n");
  if (LineEndMode == 2) Strings::Assign(ends, "\n");
  Strings::Assign(chars, ends);
  count = Strings::Length(ends);
}

}  // namespace IOBase
