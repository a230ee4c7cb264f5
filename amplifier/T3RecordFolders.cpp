#include "amplifier/T3RecordFolders.h"

#include <algorithm>
#include <filesystem>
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

void InitModule() { settled.clear(); }

void Settle(std::span<const char> fileName) {
  char full[IOBase::kLongestPath + 1] = {};
  if (!IOBase::ExtendFileName(fileName, full)) return;
  const std::string path = full;
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  if (folder.empty() || !settled.insert(folder).second) return;
  std::vector<std::string> told = FileReplace::SettleFolder(folder);
  const std::vector<std::string> temporaries = TemporaryScaleFiles(folder);
  for (std::size_t n = 0; n < std::min(temporaries.size(), kNamedInFull); ++n) {
    told.push_back("The temporary scale file " + Platform::QuotedPath(temporaries[n]) +
                   " of a calibration that was not stored is kept: a calibration of its probe replaces it.");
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

}  // namespace T3RecordFolders
