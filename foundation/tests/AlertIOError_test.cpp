// Alert::IOError in its headless form: the caller's message joined with the
// text of the last file error, shown as an OK alert on stderr.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/Alert.h"
#include "foundation/IOBase.h"
#include "foundation/IOFiles.h"

namespace {

// The message is passed with its terminating NUL counted in, which must not appear in the alert
// line.
std::string IOErrorText(const std::string& message) {
  testing::internal::CaptureStderr();
  Alert::IOError({message.c_str(), message.size() + 1});
  return testing::internal::GetCapturedStderr();
}

TEST(AlertIOError, ShowsTheErrorOfTheLastFileOperation) {
  std::int32_t length = 0;
  // The failed lookup leaves its code behind; IOError is given only the message and finds the code
  // itself.
  ASSERT_FALSE(IOBase::Lookup("/nonexistent-mereth-dir/missing.txt", length));
  ASSERT_EQ(IOFiles::GetError(), -43);
  EXPECT_EQ(IOErrorText("Error loading firmware file"),
            "Error loading firmware file: file not found\n  [[1 OK]] -> OK\n");
  // The result is shared by the whole program, so it is cleared for the tests that follow.
  IOBase::Result = 0;
}

TEST(AlertIOError, JoinsTheTextOfTheCodeAndCutsTheLineAt128) {
  struct Case {
    std::int16_t code;
    std::string message;
    std::string line;
  };
  // The limit covers message and reason together: after 120 characters only the 8 of ": file n"
  // still fit, and a message of 140 is itself cut, leaving no reason.
  const std::vector<Case> cases = {
      {-45, "Saving Failed", "Saving Failed: file is locked"},
      {-1234, "Merge failed", "Merge failed: unknown error (-1234)"},
      {-43, std::string(120, 'm'), std::string(120, 'm') + ": file n"},
      {-43, std::string(140, 'm'), std::string(128, 'm')},
  };
  for (const Case& c : cases) {
    IOBase::Result = c.code;
    EXPECT_EQ(IOErrorText(c.message), c.line + "\n  [[1 OK]] -> OK\n") << c.code;
  }
  IOBase::Result = 0;
}

}  // namespace
