/*
 * Gives each test a temporary directory and puts the surroundings back afterwards. SetUp saves
 * both the process's working directory and IOBase::DefaultDir before WorkIn changes them. The file
 * helpers follow dir_, which WorkIn can move, while TearDown removes the whole tree from root_.
 */
#include "TempDirectory_fixture.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/IOBase.h"
#include "foundation/Strings.h"

void TempDirectoryTest::SetUp() {
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  savedCwd_ = cwd;
  savedDefaultDir_ = IOBase::DefaultDir;
  char pattern[] = "/tmp/mereth-io-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  char canonical[PATH_MAX];
  // Resolves symbolic links, for example where /tmp is one, so that Dir() is a canonical path.
  ASSERT_NE(realpath(pattern, canonical), nullptr);
  root_ = std::string(canonical) + "/";
  WorkIn(root_);
}

void TempDirectoryTest::WorkIn(const std::string& folder) {
  dir_ = folder;
  // The extra one takes in the NUL that c_str() guarantees.
  ASSERT_EQ(IOBase::SetDirectory(std::span<const char>(dir_.c_str(), dir_.size() + 1)), 0);
}

void TempDirectoryTest::TearDown() {
  // Leaves the temporary tree before it is deleted.
  ASSERT_EQ(chdir(savedCwd_.c_str()), 0);
  Strings::Assign(IOBase::DefaultDir,
                  std::span<const char>(savedDefaultDir_.c_str(), savedDefaultDir_.size() + 1));
  std::error_code ignored;
  // A test may have taken away the owner's rights to the root, without which its entries could not
  // be removed. The error codes keep a failed cleanup from throwing.
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(root_, ignored);
}

void TempDirectoryTest::PutFile(const std::string& name, const std::string& content) const {
  std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
  out << content;
}

std::string TempDirectoryTest::FileContent(const std::string& name) const {
  // A missing file leaves the stream without data, so the result is empty.
  std::ifstream in(Path(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TempDirectoryTest::FileExists(const std::string& name) const {
  struct stat info;
  return stat(Path(name).c_str(), &info) == 0;
}

std::string TempDirectoryTest::Listing() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    names.push_back(entry.path().filename().string());
  }
  // The iterator promises no order, so sorting makes the text comparable.
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}
