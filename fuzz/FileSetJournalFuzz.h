// Fuzz entry point of the journal of a set of files put in place as one
// (foundation/FileReplaceJournal.h): any bytes as a journal found in a
// folder, read and settled as the next start settles it
// (FileReplace::SettleFolder). The libFuzzer target
// (fuzz/FileSetJournal_fuzz.cpp) and the test that replays its corpus call
// the same function; the settle's own tests lay out the same folders.
//
// The scratch folder holds "home/", the folder settled, and beside it
// "out/", whose files are the canary: a file, the hidden files a set of it
// would have, and a journal naming files of home. Home holds a file whose
// set was cut short after its rename ("a.txt" new, its old link and a
// temporary file left), a second set cut short after its rename, with
// its journal ("b.txt" new, its old link), a folder "h/", a link "link"
// to out and a link "victim-link" to out's file. In the input, "{home}"
// and "{out}" stand for the two folders' paths (with their '/'), so that
// kept inputs name them wherever the scratch folder lies; the journal is
// "home/.a.txt.3999999.1.set". The second set has the journal's process
// number and serial, as a restart of the machine gives them again, so
// that an input may name its journal and files as its own.
//
// What must hold for every input: nothing in out changes (its files, their
// content, its links); the journal is put back (gone) or kept, and every
// line said is printable; one that keeps it names it; the second set ends
// put back (b.txt old, its hidden files gone) or whole as it was found;
// and a line that says a set was put back names files of home only, each
// by its name there. The first that does not hold is told in words (the
// libFuzzer target aborts with them); memory errors are the sanitizers'
// to find.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/FileReplace.h"

namespace FileSetJournalFuzz {

inline constexpr char kJournal[] = ".a.txt.3999999.1.set";

struct Folders {
  std::string home;  // with its '/'
  std::string out;
};

inline Folders FoldersIn(const std::string& scratch) { return {scratch + "home/", scratch + "out/"}; }

// The text with "{home}" and "{out}" put in.
inline std::string Expanded(std::string text, const Folders& folders) {
  for (const auto& [token, path] : {std::pair{std::string("{home}"), folders.home}, {"{out}", folders.out}}) {
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + path.size())) {
      text.replace(at, token.size(), path);
    }
  }
  return text;
}

inline void Put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A journal that names a.txt's set in home, as a settle would put back.
inline constexpr char kHomeSet[] =
    "FileReplace set 3999999 1\n"
    "journal {home}.a.txt.3999999.1.set\n"
    "file 5 15376728518531203046 {home}a.txt {home}.a.txt.3999999.1.tmp {home}.a.txt.3999999.1.old\n";

// The second set's journal, and what its files hold: cut short after its
// rename ("new b"), or put back ("old b").
inline constexpr char kSecondJournal[] = ".b.txt.3999999.1.set";
inline constexpr char kSecondOld[] = ".b.txt.3999999.1.old";
inline constexpr char kSecondSet[] =
    "FileReplace set 3999999 1\n"
    "journal {home}.b.txt.3999999.1.set\n"
    "file 5 15376727419019574835 {home}b.txt {home}.b.txt.3999999.1.tmp {home}.b.txt.3999999.1.old\n";

// Home as every input finds it.
inline void LayHome(const Folders& folders) {
  std::error_code ignored;
  std::filesystem::remove_all(folders.home, ignored);
  std::filesystem::create_directories(folders.home + "h");
  Put(folders.home + "a.txt", "new a");
  Put(folders.home + ".a.txt.3999999.1.old", "old a");
  Put(folders.home + ".a.txt.3999999.1.tmp", "half a");
  Put(folders.home + "b.txt", "new b");
  Put(folders.home + kSecondOld, "old b");
  Put(folders.home + kSecondJournal, Expanded(kSecondSet, folders));
  std::filesystem::create_directory_symlink(folders.out, folders.home + "link");
  std::filesystem::create_symlink(folders.out + "victim.txt", folders.home + "victim-link");
}

// Both folders as every input finds them; scratch with its '/'.
inline Folders Lay(const std::string& scratch) {
  const Folders folders = FoldersIn(scratch);
  std::error_code ignored;
  std::filesystem::remove_all(folders.out, ignored);
  std::filesystem::create_directories(folders.out);
  Put(folders.out + "victim.txt", "victim");
  Put(folders.out + ".victim.txt.3999999.1.old", "old victim");
  Put(folders.out + ".victim.txt.3999999.1.tmp", "new victim");
  Put(folders.out + ".victim.txt.3999999.1.set", Expanded(kHomeSet, folders));
  LayHome(folders);
  return folders;
}

inline std::string Content(const std::string& path) {
  std::ostringstream content;
  content << std::ifstream(path, std::ios::binary).rdbuf();
  return content.str();
}

// Every entry of the folder: its name, kind, and content or target.
inline std::string Canary(const std::string& folder) {
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::filesystem::path& path = entry.path();
    std::string line = path.filename().string();
    if (entry.is_symlink()) {
      line += " -> " + std::filesystem::read_symlink(path).string();
    } else {
      line += " = " + Content(path.string());
    }
    entries.push_back(std::move(line));
  }
  std::ranges::sort(entries);
  std::string text;
  for (const std::string& line : entries) text += line + "\n";
  return text;
}

inline bool Printable(const std::string& text) {
  return std::ranges::all_of(text, [](char c) { return c >= ' ' && c < 0x7F; });
}

inline bool Names(const std::vector<std::string>& told, const std::string& path) {
  return std::ranges::any_of(told, [&](const std::string& line) { return line.find(path) != std::string::npos; });
}

// The second set put back, or as it was found.
inline bool SecondSetSettled(const Folders& folders) {
  struct stat info;
  const bool journal = lstat((folders.home + kSecondJournal).c_str(), &info) == 0;
  const bool old = lstat((folders.home + kSecondOld).c_str(), &info) == 0;
  if (!journal) return !old && Content(folders.home + "b.txt") == "old b";
  return old && Content(folders.home + kSecondJournal) == Expanded(kSecondSet, folders) &&
         Content(folders.home + kSecondOld) == "old b" && Content(folders.home + "b.txt") == "new b";
}

// Every path in double quotes on a line that says a set was put back (or
// could not be) is a file of home by its name there.
inline bool PutBackInHomeOnly(const std::vector<std::string>& told, const Folders& folders) {
  return std::ranges::all_of(told, [&](const std::string& line) {
    if (!line.starts_with("A replacement of ")) return true;
    for (std::size_t open = line.find('"'); open != std::string::npos; open = line.find('"', open + 1)) {
      const std::size_t close = line.find('"', open + 1);
      if (close == std::string::npos) return false;
      const std::string path = line.substr(open + 1, close - open - 1);
      if (!path.starts_with(folders.home) || path.find('/', folders.home.size()) != std::string::npos) {
        return false;
      }
      open = close;
    }
    return true;
  });
}

// The first invariant that does not hold after a settle that said `told`,
// in words; empty when all hold.
inline std::string Broken(const std::vector<std::string>& told, const Folders& folders, const std::string& outBefore) {
  struct stat info;
  const std::string journal = folders.home + kJournal;
  const bool kept = lstat(journal.c_str(), &info) == 0;
  if (Canary(folders.out) != outBefore) return "nothing in out changes";
  if (!std::ranges::all_of(told, Printable)) return "every line said is printable";
  if (!SecondSetSettled(folders)) return "the second set ends put back, or whole as it was found";
  if (!PutBackInHomeOnly(told, folders)) return "a line that says a set was put back names files of home only";
  if (kept && !Names(told, journal)) return "a journal kept is named";
  return {};
}

// What a settle of one input did: its journal put back (gone), and the
// invariant it broke ("": none).
struct Outcome {
  bool taken = false;
  std::string broken;
};

// The folder settled with the bytes as its journal; scratch: with its
// '/'.
inline Outcome Settle(std::span<const std::uint8_t> data, const std::string& scratch) {
  // Out is laid once for a scratch folder: no input changes it.
  static std::string laid;
  static std::string before;
  const Folders folders = FoldersIn(scratch);
  if (laid != scratch) {
    Lay(scratch);
    laid = scratch;
    before = Canary(folders.out);
  } else {
    LayHome(folders);
  }
  const std::string journal = folders.home + kJournal;
  Put(journal, Expanded(std::string(data.begin(), data.end()), folders));
  const std::vector<std::string> told = FileReplace::SettleFolder(folders.home);
  struct stat info;
  return {lstat(journal.c_str(), &info) != 0, Broken(told, folders, before)};
}

}  // namespace FileSetJournalFuzz
