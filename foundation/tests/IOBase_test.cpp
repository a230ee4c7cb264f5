/*
 * Checks how file names are converted, completed, judged and taken apart, and then how directories
 * and files are reached through them. The name tests work on text alone, with DefaultDir set to
 * paths that need not exist. The file tests run in a temporary directory and follow two things
 * that SetDirectory moves together: the DefaultDir text and the process's working directory.
 * Failures are read from IOBase::Result as negative codes, such as -43 for a missing item and -120
 * for a path that meets a file where a directory is needed.
 */
#include "foundation/IOBase.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Setting_fixture.h"
#include "TempDirectory_fixture.h"
#include "foundation/Strings.h"

namespace {

// Ends in '/' like DefaultDir, so that the two can be compared as they are; empty when the
// directory cannot be read.
std::string Cwd() {
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" : std::string();
}

// Runs a body with DefaultDir set to a fixed text, restoring it afterwards.
class WithDefaultDir {
 public:
  // Changes the text only and leaves the process's working directory where it was, so it suits
  // tests of names and not of files opened by a relative path.
  explicit WithDefaultDir(const char* dir) {
    Strings::Assign(saved_, IOBase::DefaultDir);
    Strings::Assign(IOBase::DefaultDir, std::span<const char>(dir, strlen(dir) + 1));
  }
  ~WithDefaultDir() { Strings::Assign(IOBase::DefaultDir, saved_); }

 private:
  char saved_[256];
};

TEST(IOBaseNames, ReplaceColonBySlash) {
  struct Case {
    const char* in;
    const char* out;
    bool changed;
  };
  // A leading "::" becomes "../" and every other ':' or '\' a '/', so ":::x" gives "..//x". The
  // flag tells that a separator was met, not that the text differs: "a/b" comes back unchanged
  // with true.
  const std::vector<Case> cases = {
      {"::data", "../data", true},
      {"a:b\\c", "a/b/c", true},
      {"abc", "abc", false},
      {"a/b", "a/b", true},
      {"", "", false},
      {":::x", "..//x", true},
      {"::", "../", true},
      {"C:\\dir\\f.txt", "C//dir/f.txt", true},
  };
  for (const Case& c : cases) {
    char path[256];
    Strings::Assign(path, std::span<const char>(c.in, strlen(c.in) + 1));
    // Starts as the opposite of what is expected, so a call that did not set it would fail.
    bool changed = !c.changed;
    EXPECT_EQ(IOBase::ReplaceColonBySlash(path, changed), static_cast<int>(strlen(c.out))) << c.in;
    EXPECT_STREQ(path, c.out) << c.in;
    EXPECT_EQ(changed, c.changed) << c.in;
  }
}

TEST(IOBaseNames, ReplaceColonBySlashStaysInsideAFullArray) {
  // "::" grows the text by one; a full array loses its last character.
  char path[5] = {':', ':', 'a', 'b', 'c'};
  bool changed = false;
  EXPECT_EQ(IOBase::ReplaceColonBySlash(path, changed), 4);
  EXPECT_EQ(std::string(path, 4), "../a");
  EXPECT_EQ(path[4], 0);
}

TEST(IOBaseNames, ExtendFileName) {
  struct Case {
    const char* defaultDir;
    const char* name;
    const char* full;
  };
  // Separators are converted first, and a name that then holds one is not put behind the default
  // directory: "sub/x.txt" stays relative. Leading dots before a '/' are the exception: one dot
  // stays, two go up one level and three go up two, so "/a/b/c/" with ".../x.txt" gives
  // "/a/x.txt". At the root there is nothing to go up to, and "../x" is left alone. Dots with no
  // '/' after them, as in ".." or "...x", are an ordinary name.
  const std::vector<Case> cases = {
      {"/Apps/", "x.txt", "/Apps/x.txt"},
      {"/Apps/", "sub/x.txt", "sub/x.txt"},
      {"/Apps/", "/abs/x.txt", "/abs/x.txt"},
      {"/Apps/", "", "/Apps/"},
      {"/Apps/", "a:b", "a/b"},
      {"/Apps/", "::x.txt", "/x.txt"},
      {"/a/b/", "../x.txt", "/a/x.txt"},
      {"/a/b/", "./x.txt", "/a/b/x.txt"},
      {"/a/b/c/", ".../x.txt", "/a/x.txt"},
      {"/a/b/", ".../x.txt", "/x.txt"},
      {"/a/b/", "../../x.txt", "/x.txt"},
      {"/a/b/", "./../x", "/a/x"},
      {"/", "../x", "../x"},
      {"/a/b/", "..", "/a/b/.."},
      {"/a/b/", "...x", "/a/b/...x"},
  };
  for (const Case& c : cases) {
    WithDefaultDir dir(c.defaultDir);
    const std::span<const char> name(c.name, strlen(c.name) + 1);
    char full[256];
    EXPECT_TRUE(IOBase::ExtendFileName(name, full));
    EXPECT_STREQ(full, c.full) << c.defaultDir << " + " << c.name;
    // The platform's form holds the same path behind its length.
    Strings::PascalString platform;
    // The first byte is the length and the text follows from the second, with no need of a closing
    // zero.
    EXPECT_TRUE(IOBase::ExtendToOS_FileName(name, platform));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(platform.data()) + 1, platform[0]), c.full)
        << c.defaultDir << " + " << c.name;
  }
}

TEST(IOBaseNames, ExtendFileNameRefusesAPathTooLongToHold) {
  WithDefaultDir dir("/directory/");
  // The directory has 11 characters, so 250 more make 261, past the 255 that fit before the
  // closing zero. The refused result still holds the first 255. A name of 244 fills the array
  // exactly and is accepted.
  const std::string name(250, 'n');
  char full[256];
  EXPECT_FALSE(IOBase::ExtendFileName(Text(name), full));
  EXPECT_EQ(Strings::Length(full), 255);
  Strings::PascalString platform;
  EXPECT_FALSE(IOBase::ExtendToOS_FileName(Text(name), platform));
  EXPECT_EQ(platform[0], 255);
  char small[8];
  EXPECT_FALSE(IOBase::ExtendFileName("x.txt", small));
  EXPECT_TRUE(IOBase::ExtendFileName(Text(std::string(244, 'n')), full));
}

TEST(IOBaseNames, CheckName) {
  const std::string cr = "\r";
  const std::string separators = "Filename cannot contain path separators:" + cr +
                                 "   \":\" MacOS, \"/\" Unix, \"\\\" Windows";
  struct Case {
    const char* name;
    bool ok;
    std::string message;
  };
  // The name is read from its end, and the first fault met there gives the message. In a"b.c.d the
  // second dot is reached before the quote, so the dots are reported.
  const std::vector<Case> cases = {
      {"a.b", true, ""},
      {"plain", true, ""},
      {"a.b.c", false, "Filename cannot contain two \".\" :" + cr + "   \"a.b.c\""},
      {"a/b", false, separators + cr + "   \"a/b\""},
      {"a:b", false, separators + cr + "   \"a:b\""},
      {"a\\b", false, separators + cr + "   \"a\\b\""},
      {"x\"y", false, "Filename cannot contain double quotes (\")" + cr + "   \"x\"y\""},
      // The first offending character from the end decides.
      {"a\"b.c.d", false, "Filename cannot contain two \".\" :" + cr + "   \"a\"b.c.d\""},
      {"a.b/c\"d", false, "Filename cannot contain double quotes (\")" + cr + "   \"a.b/c\"d\""},
  };
  for (const Case& c : cases) {
    // Filled beforehand, because an accepted name must leave the message empty and not merely
    // untouched.
    char message[256] = "stale";
    EXPECT_EQ(IOBase::CheckName(std::span<const char>(c.name, strlen(c.name) + 1), message), c.ok)
        << c.name;
    EXPECT_EQ(std::string(message), c.message) << c.name;
  }
}

TEST(IOBaseNames, Dissection) {
  char name[256];
  char dir[256];
  // The result is where the name starts, counted from 0, or -1 when there is no separator and the
  // whole text is the name.
  EXPECT_EQ(IOBase::ExtractNameFromPath("/a/b.txt", name), 3);
  EXPECT_STREQ(name, "b.txt");
  EXPECT_EQ(IOBase::ExtractNameFromPath("b.txt", name), -1);
  EXPECT_STREQ(name, "b.txt");
  EXPECT_EQ(IOBase::ExtractPath("b.txt", dir), 0);
  EXPECT_STREQ(dir, "");
  EXPECT_EQ(IOBase::ExtractPath("/a/b.txt", dir), 3);
  EXPECT_STREQ(dir, "/a/");
  // "/a/" needs four places with its zero. ExtractPath then gives -1, but ExtractPathAndName gives
  // 0, the same as for a path without a directory; both leave the directory empty.
  char tiny[3];
  EXPECT_EQ(IOBase::ExtractPath("/a/b.txt", tiny), -1);
  EXPECT_STREQ(tiny, "");
  EXPECT_EQ(IOBase::ExtractPathAndName("/a/b/c.txt", dir, name), 5);
  EXPECT_STREQ(dir, "/a/b/");
  EXPECT_STREQ(name, "c.txt");
  EXPECT_EQ(IOBase::ExtractPathAndName("/a/b/c.txt", tiny, name), 0);
  EXPECT_STREQ(tiny, "");
}

TEST(IOBaseNames, Extensions) {
  struct Case {
    const char* name;
    const char* stripped;
    int stripResult;
    const char* extension;
    int extensionResult;
  };
  // Stripping gives the index of the last dot, and extraction the index just after it: 5 and 6 for
  // "a.tar.gz". A dot in a directory's name does not count. A dot that opens the whole text starts
  // no extension, so ".profile" stays whole with 0 from both, yet in "/a/.hidden" the dot does
  // count and only "/a/" is left.
  const std::vector<Case> cases = {
      {"x.txt", "x", 1, "txt", 2},
      {"a.tar.gz", "a.tar", 5, "gz", 6},
      {"dir.old/file", "dir.old/file", -1, "", -1},
      {".profile", ".profile", 0, "", 0},
      {"/a/.hidden", "/a/", 3, "hidden", 4},
      {"none", "none", -1, "", -1},
  };
  for (const Case& c : cases) {
    char name[256];
    Strings::Assign(name, std::span<const char>(c.name, strlen(c.name) + 1));
    char extension[32];
    // Extraction has to come first, since StripExtension shortens the same array.
    EXPECT_EQ(IOBase::ExtractExtensionFromName(name, extension), c.extensionResult) << c.name;
    EXPECT_STREQ(extension, c.extension) << c.name;
    EXPECT_EQ(IOBase::StripExtension(name), c.stripResult) << c.name;
    EXPECT_STREQ(name, c.stripped) << c.name;
  }
  // A '?' stands for any one character and the lengths must agree, so neither "TXTX" nor "TX" fits
  // "t?t". The last argument asks for matching case. A match gives the index where the extension
  // starts, 5 in "data.TXT".
  EXPECT_EQ(IOBase::ExtensionType("data.TXT", "t?t", false), 5);
  EXPECT_EQ(IOBase::ExtensionType("data.TXT", "t?t", true), -1);
  EXPECT_EQ(IOBase::ExtensionType("data.TXT", "T?T", true), 5);
  EXPECT_EQ(IOBase::ExtensionType("data.TXTX", "t?t", false), -1);
  EXPECT_EQ(IOBase::ExtensionType("data.TX", "t?t", false), -1);
  EXPECT_EQ(IOBase::ExtensionType("data", "", false), -1);
}

TEST(IOBaseNames, LineEndCharacters) {
  const int saved = IOBase::LineEndMode;
  struct Case {
    int mode;
    const char* chars;
  };
  // Mode 7 is not a known one and falls back to the same single "\r" as mode 0.
  for (const Case& c : std::vector<Case>{{1, "\r\n"}, {2, "\n"}, {0, "\r"}, {7, "\r"}}) {
    IOBase::LineEndMode = c.mode;
    char chars[3];
    int count = 0;
    IOBase::LineEndMode_To_LineEndChars(chars, count);
    EXPECT_STREQ(chars, c.chars);
    EXPECT_EQ(count, static_cast<int>(strlen(c.chars)));
  }
  IOBase::LineEndMode = saved;
}

using IOBaseFiles = TempDirectoryTest;

TEST_F(IOBaseFiles, SetDirectoryOnAFileGivesMinus120AndKeepsTheDirectory) {
  PutFile("file.txt", "x");
  const std::string before = IOBase::DefaultDir;
  EXPECT_EQ(IOBase::SetDirectory("file.txt"), -120);
  EXPECT_EQ(IOBase::Result, -120);
  // A refused directory must leave both the text and the working directory alone; a change to only
  // one would make names with and without a separator lead to different places.
  EXPECT_EQ(IOBase::DefaultDir, before);
  EXPECT_EQ(Cwd(), Dir());
  EXPECT_EQ(IOBase::SetDirectory("missing"), -43);
  EXPECT_EQ(IOBase::DefaultDir, before);
}

TEST_F(IOBaseFiles, RelativeNamesWithAndWithoutSeparatorAgree) {
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("sub/inner").c_str(), 0755), 0);
  PutFile("sub/inner/g.txt", "12345");
  EXPECT_EQ(IOBase::SetDirectory("sub"), 0);
  EXPECT_EQ(std::string(IOBase::DefaultDir), Path("sub/"));
  EXPECT_EQ(Cwd(), Path("sub/"));
  std::int32_t length = 0;
  // This name holds a separator and so is resolved by the system from the working directory, while
  // "g.txt" below is put behind DefaultDir. Both are found only if SetDirectory moved the two
  // together.
  EXPECT_TRUE(IOBase::Lookup("inner/g.txt", length));
  EXPECT_EQ(length, 5);
  // A relative directory path is taken from the current one, once.
  EXPECT_EQ(IOBase::SetDirectory("inner/"), 0);
  EXPECT_EQ(std::string(IOBase::DefaultDir), Path("sub/inner/"));
  EXPECT_TRUE(IOBase::Lookup("g.txt", length));
  EXPECT_EQ(IOBase::SetDirectory("../.."), 0);
  EXPECT_EQ(std::string(IOBase::DefaultDir), Dir());
  EXPECT_EQ(Cwd(), Dir());
}

// The classic form of a directory: the root is the volume, with an empty
// name, so that the separator conversion takes the text back to the path.
TEST_F(IOBaseFiles, MacOS9DirectoryNameHasTheRootAsItsNamelessVolume) {
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  PutFile("f.txt", "x");
  std::string colon = Dir();
  std::replace(colon.begin(), colon.end(), '/', ':');
  // Directories whose path with its '/' has 254 and 255 characters.
  const std::string outer(100, 'o');
  // Sized so that the temporary directory, the outer name, a '/' and this name make 254
  // characters, or 255 with the closing '/'. Dropping one character below gives the 254 that still
  // fit.
  const std::string inner(254 - Dir().size() - 101, 'i');
  ASSERT_EQ(mkdir(Path(outer).c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path(outer + "/" + inner).c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path(outer + "/" + inner.substr(1)).c_str(), 0755), 0);
  struct Case {
    std::string path;
    bool found;
    std::string name;
    std::int16_t code;
  };
  const std::vector<Case> cases = {
      {"sub", true, colon + "sub:", 0},
      {"sub/", true, colon + "sub:", 0},
      {colon + "sub:", true, colon + "sub:", 0},  // its own form names it again
      {"sub/../sub", true, colon + "sub:", 0},
      {"", true, colon, 0},
      {"/", true, ":", 0},
      {"missing", false, "", -43},
      {"f.txt", false, "", -120},
      {outer + "/" + inner.substr(1), true, colon + outer + ":" + inner.substr(1) + ":", 0},
      {outer + "/" + inner, false, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char name[256] = "stale";
    EXPECT_EQ(IOBase::GetMacOS9DirectoryName(Text(c.path), name), c.found);
    EXPECT_EQ(std::string(name), c.name);
    EXPECT_EQ(IOBase::Result, c.code);
    // The root is left out because realpath gives "/" for it, and the '/' added below would double
    // it.
    if (!c.found || c.name == ":") continue;
    bool changed = false;
    IOBase::ReplaceColonBySlash(name, changed);
    char full[256];
    ASSERT_TRUE(IOBase::ExtendFileName(Text(c.path), full));
    char canonical[PATH_MAX];
    ASSERT_NE(realpath(full, canonical), nullptr);
    EXPECT_EQ(std::string(name), std::string(canonical) + "/");
  }
  // The colon form cannot hold a ':' inside a name, nor a text too long for
  // its destination.
  ASSERT_EQ(mkdir(Path("a:b").c_str(), 0755), 0);
  // The directory is set as text because a path passed in would have its ':' turned into '/'. The
  // empty name then stands for this directory, whose own ':' would read as a separator in the
  // colon form.
  WithDefaultDir colonDir(Path("a:b/").c_str());
  char name[256];
  EXPECT_FALSE(IOBase::GetMacOS9DirectoryName("", name));
  EXPECT_EQ(IOBase::Result, -37);
  char small[4];
  EXPECT_FALSE(IOBase::GetMacOS9DirectoryName("/tmp", small));
  EXPECT_EQ(IOBase::Result, -1);
}

// The program's folder comes from the settings in their order of
// precedence and is made when missing; without one the directory stays
// empty and the reason is kept for the operator.
TEST_F(IOBaseFiles, StartDirectoryIsTheProgramsFolderOfTheSettings) {
  PutFile("plain", "");
  // '@' stands for the test's directory.
  struct Case {
    const char* home;
    const char* xdg;
    const char* own;
    std::string folder;  // relative to Dir(); empty: none can be made
    const char* reason;
  };
  // MERETH_HOME is used as it stands, XDG_DATA_HOME with "mereth/" added, and HOME with
  // ".local/share/mereth/". An empty setting counts as none. One that is given but cannot be made
  // into a folder is an error and is not passed over: with "@plain", a file, HOME is set too but
  // not tried.
  const std::vector<Case> cases = {
      {"@h", "@x", "@own/deep", "own/deep/", ""},
      {"@h", "@x", "", "x/mereth/", ""},
      {"@h", nullptr, nullptr, "h/.local/share/mereth/", ""},
      // A relative base directory is no base directory.
      {"@h", "relative", nullptr, "h/.local/share/mereth/", ""},
      {nullptr, nullptr, nullptr, "", "nor HOME"},
      {"@h", nullptr, "@plain", "", "plain"},
      {"@h", nullptr, "@plain/below", "", "plain/below"},
  };
  for (const Case& c : cases) {
    // A null pointer means that the setting is absent, which is kept apart from one that is
    // present but empty.
    const auto value = [&](const char* given) -> std::optional<std::string> {
      if (given == nullptr) return std::nullopt;
      return given[0] == '@' ? Path(given + 1) : std::string(given);
    };
    // Named so that the strings live through the whole case, as the settings below are given
    // pointers into them.
    const auto h = value(c.home), x = value(c.xdg), o = value(c.own);
    Setting home("HOME", h ? h->c_str() : nullptr);
    Setting xdg("XDG_DATA_HOME", x ? x->c_str() : nullptr);
    Setting own("MERETH_HOME", o ? o->c_str() : nullptr);
    // Goes back to the test's directory first, so that the folder of the case before cannot pass
    // for this one's.
    ASSERT_EQ(IOBase::SetDirectory(Text(Dir())), 0);
    if (c.folder.empty()) {
      EXPECT_NE(IOBase::Initialize(), 0) << c.reason;
      EXPECT_STREQ(IOBase::DefaultDir, "") << c.reason;
      EXPECT_NE(IOBase::StartDirectoryError().find(c.reason), std::string::npos) << IOBase::StartDirectoryError();
      continue;
    }
    EXPECT_EQ(IOBase::Initialize(), 0) << c.folder;
    EXPECT_EQ(std::string(IOBase::DefaultDir), Path(c.folder));
    EXPECT_EQ(Cwd(), Path(c.folder));
    EXPECT_EQ(IOBase::StartDirectoryError(), "");
    // An empty path goes back to it.
    ASSERT_EQ(IOBase::SetDirectory(Text(Dir())), 0);
    EXPECT_EQ(IOBase::SetDirectory(""), 0);
    EXPECT_EQ(std::string(IOBase::DefaultDir), Path(c.folder));
  }
  EXPECT_EQ(IOBase::DirCharacter, '/');
  EXPECT_STREQ(IOBase::Separator, "/");
  EXPECT_EQ(IOBase::LineEndMode, 2);
}

TEST_F(IOBaseFiles, Lookup) {
  PutFile("empty.txt", "");
  PutFile("three.txt", "abc");
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
  struct Case {
    const char* name;
    bool found;
    std::int32_t length;
    std::int16_t code;
  };
  // Only files are found: a directory gives -43, as if it were missing. A path that goes on below
  // a file gives -120 instead. The length starts at -1 and must be set to 0 even when nothing is
  // found.
  const std::vector<Case> cases = {
      {"empty.txt", true, 0, 0}, {"three.txt", true, 3, 0},       {"missing.txt", false, 0, -43},
      {"dir", false, 0, -43},    {"three.txt/x", false, 0, -120},
  };
  for (const Case& c : cases) {
    std::int32_t length = -1;
    EXPECT_EQ(IOBase::Lookup(std::span<const char>(c.name, strlen(c.name) + 1), length), c.found)
        << c.name;
    EXPECT_EQ(length, c.length) << c.name;
    EXPECT_EQ(IOBase::Result, c.code) << c.name;
  }
  std::int32_t length = 0;
  // A name of 300 characters cannot be completed to a full path, and this is reported as a bad
  // name, -37, and not as a missing file.
  EXPECT_FALSE(IOBase::Lookup(Text(std::string(300, 'n')), length));
  EXPECT_EQ(IOBase::Result, -37);
}

TEST_F(IOBaseFiles, DeleteAndRename) {
  PutFile("a.txt", "A");
  PutFile("b.txt", "B");
  // An existing target is not replaced: the call gives -48 and both files keep their content.
  EXPECT_FALSE(IOBase::DoRename("a.txt", "b.txt"));
  EXPECT_EQ(IOBase::Result, -48);
  EXPECT_EQ(FileContent("a.txt"), "A");
  EXPECT_EQ(FileContent("b.txt"), "B");
  // The directory part of the new name is ignored.
  EXPECT_TRUE(IOBase::DoRename("a.txt", "elsewhere:c.txt"));
  EXPECT_EQ(Listing(), "b.txt c.txt");
  EXPECT_FALSE(IOBase::DoRename("missing", "d.txt"));
  EXPECT_EQ(IOBase::Result, -43);
  EXPECT_TRUE(IOBase::DoDelete("c.txt"));
  EXPECT_FALSE(IOBase::DoDelete("c.txt"));
  EXPECT_EQ(IOBase::Result, -43);
  EXPECT_EQ(Listing(), "b.txt");
}

TEST_F(IOBaseFiles, ForAllDoListsVisibleItemsInNameOrder) {
  // Made out of order, so that the order seen comes from the listing. Directories are sorted among
  // the files, and names that begin with a dot are left out.
  PutFile("b.txt", "");
  PutFile("a.txt", "");
  PutFile(".hidden", "");
  ASSERT_EQ(mkdir(Path("c").c_str(), 0755), 0);
  std::string seen;
  // The name is read up to its closing zero, so the span handed to the callback has to include
  // one.
  IOBase::ForAllDo([&seen](std::span<const char> name, bool isDirectory) {
    seen += std::string(name.data()) + (isDirectory ? "/ " : " ");
  });
  EXPECT_EQ(seen, "a.txt b.txt c/ ");
}

}  // namespace
