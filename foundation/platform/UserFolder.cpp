#include "foundation/platform/UserFolder.h"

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

void AnchorPathSetting(const char* variable) {
  const char* value = Setting(variable);
  if (value == nullptr || *value == '/') return;
  std::error_code code;
  const std::filesystem::path anchored = std::filesystem::absolute(value, code);
  if (!code) setenv(variable, anchored.c_str(), 1);
}

}  // namespace Platform
