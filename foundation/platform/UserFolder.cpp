#include "foundation/platform/UserFolder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Platform {

namespace {

const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

std::filesystem::path FolderOf(const UserFolderRule& rule) {
  if (const char* own = Setting(rule.setting)) return own;
  // A relative base directory is invalid by the rules and is passed over.
  if (const char* base = Setting(rule.baseVariable); base != nullptr && *base == '/') {
    return std::filesystem::path(base) / rule.name;
  }
  if (const char* home = Setting("HOME")) return std::filesystem::path(home) / rule.homeDefault / rule.name;
  return {};
}

}  // namespace

std::string MakeUserFolder(const UserFolderRule& rule, std::string& error) {
  error.clear();
  const std::filesystem::path folder = FolderOf(rule);
  if (folder.empty()) {
    error = std::string("neither ") + rule.setting + " nor HOME is set";
    return {};
  }
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  if (!std::filesystem::is_directory(folder)) {
    error = folder.string() + ": " + (code ? code.message() : "not a folder");
    return {};
  }
  return folder.string();
}

bool CanBeFolder(const std::string& path, std::string& why) {
  why.clear();
  std::error_code code;
  std::filesystem::path nearest = std::filesystem::absolute(path, code);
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
    if (named || access(nearest.c_str(), W_OK | X_OK) == 0) return true;
    code.assign(errno, std::generic_category());
  }
  why = "cannot be made: " + code.message();
  return false;
}

void AnchorPathSetting(const char* variable) {
  const char* value = Setting(variable);
  if (value == nullptr || *value == '/') return;
  std::error_code code;
  const std::filesystem::path anchored = std::filesystem::absolute(value, code);
  if (!code) setenv(variable, anchored.c_str(), 1);
}

}  // namespace Platform
