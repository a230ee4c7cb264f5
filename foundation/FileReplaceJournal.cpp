#include "foundation/FileReplaceJournal.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <sstream>

#include "foundation/platform/EscapedText.h"
#include "foundation/platform/PlainFile.h"

namespace FileReplaceJournal {

namespace {

constexpr int kNameShown = 200;
constexpr char kHeader[] = "FileReplace set";

std::atomic<unsigned> serial{0};
// This process's run (RunMark); 0 until it is taken.
std::atomic<std::uint64_t> runMark{0};

// The mark of this process's run, taken the first time it is asked for.
// A child forked from this process is a run of its own: it takes a mark
// of its own, else two children that had the same number one after the
// other would be one run.
std::uint64_t RunMark() {
  static std::once_flag watched;
  std::call_once(watched, [] { pthread_atfork(nullptr, nullptr, [] { runMark.store(0); }); });
  std::uint64_t mark = runMark.load();
  if (mark != 0) return mark;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Never 0, which is no mark yet: a calendar set before 1970 still marks
  // its run, before every other.
  const std::int64_t nanoseconds = std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
  const std::uint64_t taken = static_cast<std::uint64_t>(std::max<std::int64_t>(nanoseconds, 1));
  // Of threads that ask at once, the first to set it gives every one the mark.
  return runMark.compare_exchange_strong(mark, taken) ? taken : mark;
}

const char* Suffix(Kind kind) {
  switch (kind) {
    case Kind::kTemporary: return "tmp";
    case Kind::kOld: return "old";
    case Kind::kSet: break;
  }
  return "set";
}

bool KindOf(std::string_view suffix, Kind& kind) {
  for (const Kind k : {Kind::kTemporary, Kind::kOld, Kind::kSet}) {
    if (suffix == Suffix(k)) {
      kind = k;
      return true;
    }
  }
  return false;
}

std::string HiddenPath(const std::string& folder, const std::string& name, pid_t pid, unsigned number, Kind kind) {
  char text[PATH_MAX];
  const int length = std::snprintf(text, sizeof text, "%s.%.*s.%d.%u.%s", folder.c_str(), kNameShown, name.c_str(),
                                   static_cast<int>(pid), number, Suffix(kind));
  return length >= 0 && length < static_cast<int>(sizeof text) ? std::string(text) : std::string();
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// "%XX" for '%' and every byte up to the blank, so that a path is one word
// of one line.
std::string Encoded(const std::string& path) {
  std::string text;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == '%' || byte == 0x7F) {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", byte);
      text += code;
    } else {
      text += c;
    }
  }
  return text;
}

bool Decoded(std::string_view word, std::string& path) {
  path.clear();
  for (std::size_t n = 0; n < word.size(); ++n) {
    const std::size_t code = std::min(word.find('%', n), word.size());
    path.append(word.substr(n, code - n));
    n = code;
    if (n == word.size()) break;
    unsigned byte = 0;
    if (word.size() - n < 3) return false;
    const auto [end, error] = std::from_chars(word.data() + n + 1, word.data() + n + 3, byte, 16);
    if (error != std::errc() || end != word.data() + n + 3) return false;
    path += static_cast<char>(byte);
    n += 2;
  }
  // A NUL would end the name the system is given before the path shown.
  return !path.empty() && path.find('\0') == std::string::npos;
}

// The words of a line, split at each blank, up to kMostWords and a count
// of them all: a line of a journal has six at most.
constexpr std::size_t kMostWords = 6;
struct Words {
  std::array<std::string_view, kMostWords> at;
  std::size_t count = 0;
};

Words WordsOf(std::string_view line) {
  Words words;
  std::size_t at = 0;
  while (at <= line.size()) {
    const std::size_t blank = std::min(line.find(' ', at), line.size());
    if (words.count < kMostWords) words.at[words.count] = line.substr(at, blank - at);
    ++words.count;
    at = blank + 1;
  }
  return words;
}

// A hidden file of the set's process beside the target, of that kind.
bool BesideTarget(const std::string& path, const std::string& target, const Set& set, Kind kind) {
  Hidden hidden;
  return Parse(path, hidden) && hidden.kind == kind && hidden.pid == set.pid && hidden.folder == FolderOf(target) &&
         MadeFor(hidden, NameOf(target));
}

bool Refuse(std::string& why, std::string_view line, const std::string& what) {
  why = std::string("holds the line \"") + Platform::Escaped(line) + "\", which " + what;
  return false;
}

bool ReadFile(std::string_view line, Set& set, std::string& why) {
  const Words words = WordsOf(line);
  const auto& word = words.at;
  Entry entry;
  if (words.count != 6 || !ParseNumber(word[1], entry.size) || !ParseNumber(word[2], entry.hash) ||
      !Decoded(word[3], entry.target) || !Decoded(word[4], entry.temporary) ||
      !(word[5] == "-" || Decoded(word[5], entry.old))) {
    return Refuse(why, line, "names no file of a set");
  }
  Hidden hidden;
  if (Parse(entry.target, hidden)) {
    return Refuse(why, line, "names a hidden file of a replacement as a file of the set");
  }
  if (entry.target.front() != '/' || !BesideTarget(entry.temporary, entry.target, set, Kind::kTemporary) ||
      (!entry.old.empty() && !BesideTarget(entry.old, entry.target, set, Kind::kOld))) {
    return Refuse(why, line, "names files that are not the set's beside its target");
  }
  if (entry.size > kLargestFile) {
    return Refuse(why, line, "gives a file more than " + std::to_string(kLargestFile) + " bytes");
  }
  set.entries.push_back(std::move(entry));
  return true;
}

// The set's run, given once, right after the head.
bool ReadRunLine(std::string_view line, Set& set, std::string& why) {
  const Words words = WordsOf(line);
  std::uint64_t run = 0;
  if (words.count != 2 || !ParseNumber(words.at[1], run) || run == kUnknownRun) {
    return Refuse(why, line, "gives no run of a set");
  }
  set.run = run;
  return true;
}

// A journal names itself alone: one that names another (a set of the same
// process number and serial, as a restart of the machine gives again)
// would remove that set's journal with its own, and leave that set as it
// was cut short for good.
bool ReadJournalLine(std::string_view line, const std::string& journal, Set& set, std::string& why) {
  const Words words = WordsOf(line);
  std::string path;
  if (words.count != 2 || !Decoded(words.at[1], path)) return Refuse(why, line, "names no journal of the set");
  if (NameOf(path) != NameOf(journal)) return Refuse(why, line, "names another journal than this one");
  set.journals.push_back(std::move(path));
  return true;
}

}  // namespace

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool MakeName(const std::string& path, Kind kind, std::string& name) {
  name = HiddenPath(FolderOf(path), NameOf(path), getpid(), serial.fetch_add(1), kind);
  return !name.empty();
}

bool Parse(const std::string& path, Hidden& hidden) {
  const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
  const std::size_t kindDot = name.rfind('.');
  if (name.size() < 2 || name.front() != '.' || kindDot == std::string::npos || kindDot == 0) return false;
  const std::size_t serialDot = name.rfind('.', kindDot - 1);
  if (serialDot == std::string::npos || serialDot == 0) return false;
  const std::size_t pidDot = name.rfind('.', serialDot - 1);
  if (pidDot == std::string::npos || pidDot <= 1) return false;
  Kind kind = Kind::kTemporary;
  unsigned serialNumber = 0;
  pid_t pid = 0;
  if (!KindOf(name.substr(kindDot + 1), kind) ||
      !ParseNumber(name.substr(serialDot + 1, kindDot - serialDot - 1), serialNumber) ||
      !ParseNumber(name.substr(pidDot + 1, serialDot - pidDot - 1), pid) || pid <= 0) {
    return false;
  }
  hidden.folder.assign(path, 0, path.size() - name.size());
  hidden.name.assign(name.substr(1, pidDot - 1));
  hidden.pid = pid;
  hidden.serial = serialNumber;
  hidden.kind = kind;
  return true;
}

bool MadeFor(const Hidden& hidden, const std::string& name) { return name.substr(0, kNameShown) == hidden.name; }

bool Lock(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

bool LocksNothing(int error) { return error == ENOLCK || error == EOPNOTSUPP; }

Maker MakerOf(int folder, const std::string& name, const Platform::OpenedFile& opened) {
  if (opened.fd < 0) {
    // Gone meanwhile, or no plain file; one another user keeps to himself
    // may be his process's.
    errno = opened.error;
    return opened.error == 0 || opened.error == ENOENT ? Maker::kGone : Maker::kUnknown;
  }
  // A shared lock: it asks without keeping another who asks out.
  Maker maker = Maker::kGone;
  int error = 0;
  struct stat held;
  struct stat named;
  if (flock(opened.fd, LOCK_SH | LOCK_NB) != 0) {
    error = errno;
    maker = error == EWOULDBLOCK ? Maker::kRuns : Maker::kUnknown;
  } else if (fstat(opened.fd, &held) != 0 || fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
             held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    // Its maker removed it (or renamed another file over it) after it was
    // opened here, and then let go of its lock: gone meanwhile, not left
    // by a maker that has ended.
    error = ENOENT;
  }
  errno = error;
  return maker;
}

bool ContentHash(int fd, std::uint64_t& size, std::uint64_t& hash) {
  constexpr std::uint64_t kOffset = 14695981039346656037ULL;
  constexpr std::uint64_t kPrime = 1099511628211ULL;
  size = 0;
  hash = kOffset;
  char block[16384];
  ssize_t count = 0;
  while ((count = pread(fd, block, sizeof block, static_cast<off_t>(size))) > 0 || (count < 0 && errno == EINTR)) {
    for (ssize_t n = 0; n < count; ++n) hash = (hash ^ static_cast<unsigned char>(block[n])) * kPrime;
    size += static_cast<std::uint64_t>(std::max<ssize_t>(count, 0));
  }
  return count == 0;
}

bool HoldsOneOf(int fd, std::span<const Entry* const> contents) {
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  std::uint64_t held = 0;
  std::uint64_t hash = 0;
  return std::ranges::any_of(contents, [&](const Entry* entry) { return entry->size == size; }) &&
         ContentHash(fd, held, hash) &&
         std::ranges::any_of(contents, [&](const Entry* entry) { return entry->size == held && entry->hash == hash; });
}

Set NewSet(const std::vector<Entry>& entries) {
  Set set;
  set.pid = getpid();
  set.serial = serial.fetch_add(1);
  set.run = RunMark();
  set.entries = entries;
  const std::string& first = entries.front().target;
  set.journals.push_back(HiddenPath(FolderOf(first), NameOf(first), set.pid, set.serial, Kind::kSet));
  return set;
}

std::string Text(const Set& set) {
  std::ostringstream text;
  text << kHeader << ' ' << set.pid << ' ' << set.serial << "\nrun " << set.run << '\n';
  for (const std::string& journal : set.journals) text << "journal " << Encoded(journal) << '\n';
  for (const Entry& entry : set.entries) {
    text << "file " << entry.size << ' ' << entry.hash << ' ' << Encoded(entry.target) << ' '
         << Encoded(entry.temporary) << ' ' << (entry.old.empty() ? "-" : Encoded(entry.old)) << '\n';
  }
  return text.str();
}

bool Read(std::string_view text, const std::string& journal, Set& set, std::string& why) {
  Hidden hidden;
  const bool named = Parse(journal, hidden) && hidden.kind == Kind::kSet;
  set = Set{hidden.pid, hidden.serial, kUnknownRun, {}, {}};
  if (!named) {
    why = "is no journal's name";
    return false;
  }
  // Its lines as a stream gives them: each up to a newline or the end, no
  // empty one after the last newline.
  std::size_t next = 0;
  const auto nextLine = [&](std::string_view& line) {
    if (next >= text.size()) return false;
    const std::size_t end = std::min(text.find('\n', next), text.size());
    line = text.substr(next, end - next);
    next = end + 1;
    return true;
  };
  std::string_view line;
  const std::string head = std::string(kHeader) + " " + std::to_string(set.pid) + " " + std::to_string(set.serial);
  if (!nextLine(line) || line != head) {
    return Refuse(why, line, "is not the head of this set's journal");
  }
  bool more = nextLine(line);
  const bool runGiven = more && line.starts_with("run ");
  if (runGiven) {
    if (!ReadRunLine(line, set, why)) return false;
    more = nextLine(line);
  } else {
    set.run = 0;
  }
  for (; more; more = nextLine(line)) {
    if (line.starts_with("run ")) {
      // Which of them is its run cannot be told.
      set.run = kUnknownRun;
      return Refuse(why, line,
                    runGiven ? "gives the set's run a second time" : "gives the set's run away from its head");
    }
    const bool read = line.starts_with("journal ") ? ReadJournalLine(line, journal, set, why)
                      : line.starts_with("file ")  ? ReadFile(line, set, why)
                                                   : Refuse(why, line, "is no line of a set's journal");
    if (!read) return false;
  }
  if (set.entries.empty()) {
    why = "names no file";
    return false;
  }
  if (set.entries.size() > kMostFiles) {
    why = "names more than " + std::to_string(kMostFiles) + " files";
    return false;
  }
  return true;
}

bool NamesFolder(const std::string& path, int folder) {
  struct stat named;
  struct stat held;
  return stat(path.empty() ? "." : path.c_str(), &named) == 0 && fstat(folder, &held) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

bool Spellings::NameTheFolder(std::string_view path) {
  if (const auto known = known_.find(path); known != known_.end()) return known->second;
  std::string spelt(path);
  const bool names = NamesFolder(spelt, folder_);
  return known_.emplace(std::move(spelt), names).first->second;
}

bool LiesIn(const Set& set, Spellings& folder, const std::string& name, std::string& why) {
  const auto nameOf = [](std::string_view path) { return path.substr(path.rfind('/') + 1); };
  // The folder a path's name is taken in, as the system finds it, and a
  // name that is a file of it (not "." or "..").
  const auto inFolder = [&](std::string_view path) {
    const std::string_view file = nameOf(path);
    const std::string_view spelt = path.substr(0, path.size() - file.size());
    return !file.empty() && file != "." && file != ".." && !spelt.empty() && folder.NameTheFolder(spelt);
  };
  std::vector<const std::string*> paths;
  for (const std::string& journal : set.journals) paths.push_back(&journal);
  for (const Entry& entry : set.entries) {
    for (const std::string* path : {&entry.target, &entry.temporary, &entry.old}) {
      if (!path->empty()) paths.push_back(path);
    }
  }
  std::vector<std::string_view> names;
  names.reserve(paths.size());
  for (const std::string* path : paths) {
    if (!inFolder(*path)) {
      why = "names " + Platform::QuotedPath(*path) + ", which does not lie in its own folder";
      return false;
    }
    // One name, one file: a file put back twice over would end as neither.
    if (std::ranges::count(names, nameOf(*path)) > 0) {
      why = "names " + Platform::QuotedPath(*path) + " twice";
      return false;
    }
    names.push_back(nameOf(*path));
  }
  if (std::ranges::none_of(set.journals, [&](const std::string& journal) { return NameOf(journal) == name; })) {
    why = "is not among the journals it names";
    return false;
  }
  return true;
}

}  // namespace FileReplaceJournal
