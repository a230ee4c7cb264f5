/*
 * Works out folders from environment variables and tests whether they can be used. One rule lookup
 * serves both the call that only names the user's folder and the call that makes it, so the two
 * agree on the place. Whether a path could serve as a folder is settled by creating and removing a
 * real file in it, or in its nearest existing ancestor. Unset and empty variables count alike
 * throughout.
 */
#include "foundation/platform/UserFolder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace Platform {

namespace {

const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// `from` is set before each attempt, so on return it names the variable that decided, or is null
// when none did.
std::filesystem::path FolderOf(const UserFolderRule& rule, const char*& from) {
  from = rule.setting;
  if (const char* own = Setting(rule.setting)) return own;
  // A relative base directory is invalid by the rules and is passed over.
  from = rule.baseVariable;
  if (const char* base = Setting(rule.baseVariable); base != nullptr && *base == '/') {
    return std::filesystem::path(base) / rule.name;
  }
  from = "HOME";
  if (const char* home = Setting("HOME")) return std::filesystem::path(home) / rule.homeDefault / rule.name;
  from = nullptr;
  return {};
}

// Written to, not asked: the rights say nothing of a read-only volume, nor
// of a folder such as /proc/self that takes no files whatever its rights.
// 0, or the error number of what failed.
int WriteProbe(const std::filesystem::path& folder) {
  if (access(folder.c_str(), W_OK | X_OK) != 0) return errno;
  // mkstemp replaces the X's in place, so the same string then holds the name to unlink.
  std::string probe = (folder / ".mereth-probe-XXXXXX").string();
  const int fd = mkstemp(probe.data());
  if (fd < 0) return errno;
  close(fd);
  unlink(probe.c_str());
  return 0;
}

}  // namespace

std::string UserFolderPath(const UserFolderRule& rule, const char*& from) {
  return FolderOf(rule, from).string();
}

std::string MakeUserFolder(const UserFolderRule& rule, std::string& error) {
  error.clear();
  const char* from = nullptr;
  const std::filesystem::path folder = FolderOf(rule, from);
  if (folder.empty()) {
    error = std::string("neither ") + rule.setting + " nor HOME is set";
    return {};
  }
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  std::error_code looked;
  // This look decides, not the result of the creation; `made` only supplies the likelier reason
  // when no folder is there.
  if (!std::filesystem::is_directory(folder, looked)) {
    error = folder.string() + ": " + (made ? made.message() : looked ? looked.message() : "not a folder");
    return {};
  }
  return folder.string();
}

bool CanBeFolder(const std::string& path, std::string& why) {
  why.clear();
  std::error_code code;
  std::filesystem::path nearest = std::filesystem::absolute(path, code);
  // Climbs to the nearest ancestor that exists; `named` holds only on the first pass. For /a/b/c
  // with only /a present, the probe runs in /a and a failure reads "cannot be made", not "cannot
  // be written".
  for (bool named = true; !code; named = false) {
    const std::filesystem::file_status status = std::filesystem::status(nearest, code);
    if (code == std::errc::no_such_file_or_directory) {
      code.clear();
      nearest = nearest.parent_path();
      continue;
    }
    if (code) break;
    if (!std::filesystem::is_directory(status)) {
      why = named ? "is not a folder" : "cannot be made: " + nearest.string() + " is not a folder";
      return false;
    }
    const int error = WriteProbe(nearest);
    if (error == 0) return true;
    why = std::string(named ? "cannot be written: " : "cannot be made: ") + std::strerror(error);
    return false;
  }
  why = "cannot be made: " + code.message();
  return false;
}

// Fixes a relative value to the current folder, so a later change of folder does not move it. As
// setenv changes the environment, call this before other threads read it.
void AnchorPathSetting(const char* variable) {
  const char* value = Setting(variable);
  if (value == nullptr || *value == '/') return;
  std::error_code code;
  const std::filesystem::path anchored = std::filesystem::absolute(value, code);
  if (!code) setenv(variable, anchored.c_str(), 1);
}

std::string TemporaryFolder(std::string& why) {
  std::string folder = "/tmp";
  // The first variable set wins even if its folder is unusable: the result is then a refusal, with
  // no fall back to the next one or to /tmp.
  for (const char* variable : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    if (const char* value = Setting(variable); value != nullptr) {
      folder = value;
      break;
    }
  }
  std::error_code code;
  if (std::filesystem::is_directory(folder, code)) return folder;
  why = folder + ": " + (code ? code.message() : std::string("is not a folder"));
  return {};
}

}  // namespace Platform
