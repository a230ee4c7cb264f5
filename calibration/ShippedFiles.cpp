/*
 * Fills gaps in the program's folder from the folder of shipped files beside the executable.
 * CopyMissing lists the regular files, sorts them and hands each to CopyOne, which skips a name
 * already present and otherwise copies it and reports the outcome. One failed copy does not stop
 * the rest.
 */
#include "calibration/ShippedFiles.h"

#include <algorithm>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include "foundation/IOBase.h"
#include "foundation/IOFiles.h"
#include "foundation/Strings.h"
#include "foundation/TermIO.h"
#include "foundation/platform/Host.h"

namespace ShippedFiles {

namespace {

using Strings::Text;

void Report(const std::string& line) { TermIO::WriteLine(Text(line)); }

std::vector<std::filesystem::path> FilesIn(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  std::filesystem::directory_iterator entry(folder, error);
  // A failed open or step ends the loop without an exception; the files found until then are still
  // copied.
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    std::error_code kind;
    if (entry->is_regular_file(kind)) files.push_back(entry->path());
  }
  // A directory is listed in no promised order, so sorting keeps the notebook's lines the same
  // from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

void CopyOne(const std::filesystem::path& source) {
  const std::string name = source.filename().string();
  std::int32_t length = 0;
  // The bare name is looked up, without the shipped folder, so a file already there is never
  // overwritten.
  if (IOFiles::Lookup(Text(name), length)) return;
  const std::string into = std::string(" into ") + IOBase::DefaultDir;
  if (IOFiles::Copy(Text(source.string()), Text(name))) {
    Report("Copied " + name + into);
    return;
  }
  char reason[128] = {};
  IOFiles::Message(IOFiles::GetError(), reason);
  Report("Cannot copy " + name + into + ": " + reason);
}

}  // namespace

std::string Folder() {
  const std::string executable = Platform::ExecutableFolder();
  return executable.empty() ? executable : executable + "/ranges";
}

void CopyMissing(const std::string& folder) {
  // Without the program's folder there is nowhere to copy to; start-up
  // has said so.
  if (IOBase::DefaultDir[0] == '\0' || folder.empty()) return;
  for (const std::filesystem::path& file : FilesIn(folder)) CopyOne(file);
}

}  // namespace ShippedFiles
