// The one folder a fuzz target keeps its files in: made under the system's
// temporary folder on first use, and removed with all it holds when the
// target ends.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace ScratchFolder {

// The folder, with its separator. Its name is kept past the end of
// static objects, when the folder is removed.
inline const std::string& Path() {
  static const std::string* const folder = [] {
    std::string made = (std::filesystem::temp_directory_path() / "mereth-fuzz-XXXXXX").string();
    if (mkdtemp(made.data()) == nullptr) std::abort();
    const auto* kept = new std::string(made + "/");
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove_all(Path(), error);
    });
    return kept;
  }();
  return *folder;
}

// A file's path in it.
inline std::string File(const std::string& name) { return Path() + name; }

}  // namespace ScratchFolder
