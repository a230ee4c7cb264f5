#include "amplifier/T3RecordFolders.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "dialogs/Alert.h"
#include "foundation/FileReplace.h"
#include "foundation/IOBase.h"
#include "foundation/TermIO.h"
#include "foundation/platform/EscapedText.h"

namespace T3RecordFolders {

namespace {

constexpr char kScaleName[] = "SCALE";
// Past these many temporary scale files one line counts the rest, so that
// a folder flooded with them still gives an alert one can read.
constexpr std::size_t kNamedInFull = 10;

std::set<std::string, std::less<>> settled;

// A file as it stood when its folder was settled: another file in its
// place by now (a store of this run replaced it) is not the one left cut
// short.
struct Standing {
  dev_t device;
  ino_t inode;
};
std::map<std::string, Standing, std::less<>> leftCutShort;

bool Stat(const std::string& path, Standing& standing) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  standing = {info.st_dev, info.st_ino};
  return true;
}

// The full path of a file name; empty when it resolves to none.
std::string FullPath(std::span<const char> fileName) {
  char full[IOBase::kLongestPath + 1] = {};
  return IOBase::ExtendFileName(fileName, full) ? std::string(full) : std::string();
}

// The calibration's temporary scale files in the folder.
std::vector<std::string> TemporaryScaleFiles(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = item.path().filename().string();
    if (name.starts_with(kScaleName) && name.ends_with(kTemporarySuffix)) found.push_back(folder + name);
  }
  std::ranges::sort(found);
  return found;
}

}  // namespace

void InitModule() {
  settled.clear();
  leftCutShort.clear();
}

void Settle(std::span<const char> fileName) {
  const std::string path = FullPath(fileName);
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  if (folder.empty() || !settled.insert(folder).second) return;
  FileReplace::Settled done = FileReplace::SettleBeforeReading(folder);
  for (const std::string& file : done.unsettled) {
    if (Standing standing{}; Stat(file, standing)) leftCutShort[file] = standing;
  }
  std::vector<std::string> told = std::move(done.lines);
  const std::vector<std::string> temporaries = TemporaryScaleFiles(folder);
  for (std::size_t n = 0; n < std::min(temporaries.size(), kNamedInFull); ++n) {
    told.push_back("The temporary scale file " + Platform::QuotedPath(temporaries[n]) +
                   ", left by a calibration, is kept: a calibration of its probe replaces it.");
  }
  if (temporaries.size() > kNamedInFull) {
    told.push_back("And " + std::to_string(temporaries.size() - kNamedInFull) + " more temporary scale files in " +
                   Platform::QuotedPath(folder) + " are kept.");
  }
  if (told.empty()) return;
  std::string alert;
  for (const std::string& line : told) {
    TermIO::WriteAlertLine(std::span(line.c_str(), line.size() + 1));
    alert += alert.empty() ? "" : Alert::LF;
    alert += line;
  }
  Alert::OK(std::span(alert.c_str(), alert.size() + 1));
}

std::string WhyNotRead(std::span<const char> fileName) {
  Settle(fileName);
  const auto left = leftCutShort.find(FullPath(fileName));
  if (left == leftCutShort.end()) return {};
  Standing now{};
  if (!Stat(left->first, now) || now.device != left->second.device || now.inode != left->second.inode) {
    leftCutShort.erase(left);
    return {};
  }
  return "a store of it with other files as one was cut short, and the start could not put it back (it said why "
         "before): some of them may hold their new content and some their old";
}

}  // namespace T3RecordFolders
