// The shell and dialog services that the foundation calls upward, in their
// headless form: alerts as text with scripted answers, the program end, the
// cursor code and the notebook buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/Alert.h"
#include "foundation/Buffer.h"
#include "foundation/BufferText.h"
#include "foundation/tests/Heap_fixture.h"
#include "shell/MacEnv.h"
#include "shell/Mouse.h"
#include "shell/Shell.h"

namespace {

// Scripted answers are shared by the whole program, so they are cleared on both sides of a test:
// one left over would answer an alert in the next.
class Alerts : public ::testing::Test {
 protected:
  void SetUp() override {
    Alert::ClearAnswers();
    Mouse::SetCursorShape(Mouse::kArrow);
  }
  void TearDown() override { Alert::ClearAnswers(); }
};

TEST_F(Alerts, ChoiceTakesScriptedAnswersThenTheDefault) {
  struct {
    std::string_view b1;
    std::string_view b2;
    std::string_view b3;
    int defaultButton;
    std::vector<int> script;
    // The place of the pressed button among b1 to b3, counted from 1; 0 when no button could be
    // chosen.
    int pressed;
  } const cases[] = {
      {"", "Continue", "Abort", 2, {}, 2},
      {"", "Continue", "Abort", 2, {3}, 3},
      {"", "Continue", "BREAK", 3, {}, 3},
      {"", "Continue", "Abort", 2, {1, 7, 3}, 3},  // answers naming no shown button are skipped
      {"Abort", "", "Repeat", 3, {2}, 3},
      {"Abort", "", "Repeat", 3, {1}, 1},
      {"Abort", "", "Repeat", 2, {}, 0},           // no shown default and nothing scripted
  };
  for (const auto& c : cases) {
    // Answers are taken in the order pushed. In the case {1, 7, 3}, 1 names the empty first button
    // and 7 none at all, so 3 is pressed.
    for (int answer : c.script) Alert::PushAnswer(answer);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Alert::Choice("Message", c.b1, c.b2, c.b3, c.defaultButton), c.pressed)
        << c.b1 << "|" << c.b2 << "|" << c.b3;
    testing::internal::GetCapturedStderr();
    // An answer that a case did not use must not be taken by the next case.
    Alert::ClearAnswers();
  }
}

// Double brackets mark the default button, and the arrow gives the one pressed. The number in the
// brackets is not the value that Choice takes and returns: Continue is button 2 there but is shown
// as 3, and Abort, button 3, as 4.
TEST_F(Alerts, TheTextShowsTheMessageLinesButtonsAndTheAnswer) {
  char message[64] = "First line";
  std::strcat(message, Alert::LF);
  std::strcat(message, "second line");
  testing::internal::CaptureStderr();
  Alert::Choice(message, "", "Continue", "Abort", 2);
  Alert::OK("Done.");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "First line\nsecond line\n  [[3 Continue]] [4 Abort] -> Continue\n"
            "Done.\n  [[1 OK]] -> OK\n");
}

// The second argument is the answer given when nothing is scripted. Answer 1 is yes and 2 is no;
// each is pushed against the opposite default, so that the default alone could not pass.
TEST_F(Alerts, YesNoDefaultsByLayoutAndTakesScriptedAnswers) {
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Alert::YesNo("Go on?", true));
  EXPECT_FALSE(Alert::YesNo("Go on?", false));
  Alert::PushAnswer(1);
  EXPECT_TRUE(Alert::YesNo("Go on?", false));
  Alert::PushAnswer(2);
  EXPECT_FALSE(Alert::YesNo("Go on?", true));
  testing::internal::GetCapturedStderr();
}

// The shape is the watch and not the arrow that SetUp leaves, so an alert that merely went back to
// the arrow would be noticed.
TEST_F(Alerts, TheCursorShapeComesBackAfterAnAlert) {
  Mouse::SetCursorShape(Mouse::kWatch);
  testing::internal::CaptureStderr();
  Alert::OK("x");
  Alert::Choice("y", "a", "", "", 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Mouse::GetCursorShape(), Mouse::kWatch);
}

// The call leaves a watch as it is and turns an arrow into the wait shape. Codes outside the known
// shapes, here 7 and -1, give the arrow.
TEST(Cursor, ShapeCodesAndTheWaitOrWatchAnimation) {
  Mouse::SetCursorShape(Mouse::kArrow);
  Mouse::SetWaitOrWatchCursor();
  EXPECT_EQ(Mouse::GetCursorShape(), Mouse::kWait);
  Mouse::SetCursorShape(Mouse::kWatch);
  Mouse::SetWaitOrWatchCursor();
  EXPECT_EQ(Mouse::GetCursorShape(), Mouse::kWatch);
  for (int shape : {Mouse::kWait, Mouse::kEdit, Mouse::kCross}) {
    Mouse::SetCursorShape(shape);
    EXPECT_EQ(Mouse::GetCursorShape(), shape);
  }
  Mouse::SetCursorShape(7);
  EXPECT_EQ(Mouse::GetCursorShape(), Mouse::kArrow);
  Mouse::SetCursorShape(-1);
  EXPECT_EQ(Mouse::GetCursorShape(), Mouse::kArrow);
}

TEST_F(FreshHeap, AlertAndExitShowsTheMessageAndAsksTheProgramToEnd) {
  testing::internal::CaptureStderr();
  MacEnv::AlertAndExit("Bye.");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bye.\n  [[1 OK]] -> OK\n");
  EXPECT_TRUE(MacEnv::Terminated);
  // Cleared so that the second call has to set it again: an empty message shows no alert but still
  // ends the program.
  MacEnv::Terminated = false;
  testing::internal::CaptureStderr();
  MacEnv::AlertAndExit("");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(MacEnv::Terminated);
}

TEST_F(FreshHeap, AFailedHeapIsReportedOnceAndLeavesBuffersNil) {
  // The heap made by SetUp is shut down before the failing allocator goes in, and InitModule then
  // starts over on it. TearDown puts malloc and free back.
  Buffer::Shutdown();
  Buffer::SetSystemMemory(Buffer::SystemMemory{[](std::size_t) -> void* { return nullptr; },
                                               [](void*) {}});
  Buffer::InitModule();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Buffer::Create("/a", Buffer::kHeap), nullptr);
  // The second failure is met with the same nil but no further alert, so the text below holds the
  // message once.
  EXPECT_EQ(Buffer::Create("/b", Buffer::kHeap), nullptr);
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(shown, "Heap allocation failed.\n  [[1 OK]] -> OK\n");
  EXPECT_TRUE(MacEnv::Terminated);
}

// A "/Shell" that is taken already (another directory of that name)
// leaves the shell without its buffers: the program ends with the alert.
TEST_F(FreshHeap, WithoutItsBuffersTheShellEndsTheProgram) {
  MacEnv::Terminated = false;
  ASSERT_NE(Buffer::Create("/Shell", Buffer::kDirectory), nullptr);
  testing::internal::CaptureStderr();
  Shell::Initialize();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Shell buffers could not be created!\n  [[1 OK]] -> OK\n");
  EXPECT_TRUE(MacEnv::Terminated);
  MacEnv::Terminated = false;
  // The pointer is global and outlives this test's heap, so it is not left for a later test to
  // follow.
  Shell::List = nullptr;
}

TEST_F(FreshHeap, TheShellMakesTheNotebookBufferAndTheUserDirectory) {
  Shell::Initialize();
  ASSERT_NE(Shell::List, nullptr);
  EXPECT_EQ(Buffer::Lookup("/Shell/List"), Shell::List);
  EXPECT_EQ(Buffer::GetOrganization(Shell::List), Buffer::kText);
  EXPECT_EQ(BufferText::GetMaxRecords(Shell::List), 20000);
  EXPECT_STREQ(Shell::ListTitle, "List");
  // Initialize also moves the default directory, so the path read here is the one it chose and not
  // the heap's own.
  char path[64];
  Buffer::GetSpec(Buffer::GetDefaultDirectory(), path);
  EXPECT_STREQ(path, "/User");
  BufferText::Append(Shell::List, "a finished console line");
  EXPECT_EQ(BufferText::RecordCount(Shell::List), 1);
  Shell::List = nullptr;  // the heap goes with the test
}

}  // namespace
