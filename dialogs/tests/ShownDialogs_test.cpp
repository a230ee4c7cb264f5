// What the observer of shown dialogs reads: every alert's message and a
// modal dialog's title and text lines, as they come up and before the
// answer; nothing once it is taken away.
#include "dialogs/ShownDialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/Alert.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/tests/ModDialog_fixture.h"
#include "foundation/Strings.h"
#include "platform/headless/Headless.h"

namespace {

using namespace ModDialogUt;

class ShownDialogsTest : public ModDialogTest {
 protected:
  void SetUp() override {
    ModDialogTest::SetUp();
    ShownDialogs::SetObserver([this](std::string_view text) {
      shown_.emplace_back(text);
      answered_.push_back(answeredSoFar_);
    });
  }
  void TearDown() override {
    ShownDialogs::SetObserver(nullptr);
    ModDialogTest::TearDown();
  }
  std::vector<std::string> shown_;
  // Whether the dialog had been answered when the observer read it.
  std::vector<bool> answered_;
  bool answeredSoFar_ = false;
};

TEST_F(ShownDialogsTest, EveryAlertTellsItsMessageBeforeItIsAnswered) {
  const std::vector<std::function<void()>> alerts = {
      [] { Alert::OK("Please, remove now all BNC-cables."); },
      [] { Alert::YesNo("Do you want\rto print it now?", true); },
      [] { Alert::YesNoCancel("Save?", 1); },
      [] { Alert::Choice("Connection test failed:", "Abort", "Continue", "Repeat", 3); },
  };
  for (const auto& alert : alerts) {
    Script("key return\n");
    answeredSoFar_ = false;
    alert();
    answeredSoFar_ = true;
  }
  EXPECT_EQ(shown_, (std::vector<std::string>{"Please, remove now all BNC-cables.", "Do you want\rto print it now?",
                                               "Save?", "Connection test failed:"}));
  EXPECT_EQ(answered_, std::vector<bool>(4, false));

  ShownDialogs::SetObserver(nullptr);
  Script("key return\n");
  Alert::OK("Nobody reads this.");
  EXPECT_EQ(shown_.size(), 4u);
}

TEST_F(ShownDialogsTest, AModalDialogTellsItsTitleAndTextLines) {
  Dialog& dialog = Make();
  ASSERT_TRUE(Open(dialog, "External Test: 2. Amplifier",
                   {{kButton, "Done", "Done"},
                    {kText, "Instruction", "Connect:"},
                    {kText, "Line1", "Dac-0 to Ext. Stim. Input VC"},
                    {kText, "Line2", "Adc-0 to FILTER-1"}}));
  static DialogRecord* record = nullptr;
  record = &dialog.record;
  ModDialogLoop::ModalPoll(&dialog.record, [] { record->Stop = true; }, false);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0], "External Test: 2. Amplifier\rConnect:\rDac-0 to Ext. Stim. Input VC\rAdc-0 to FILTER-1");
}

// Nobody sees the dialogs of a headless run: a modal dialog writes itself
// to stderr as it comes up (its title and text items a line each, then its
// buttons with the numbers `item N` of a script clicks, the one Return
// presses in [[ ]]), then each press, and itself again where a press
// changed its texts.
TEST_F(ShownDialogsTest, HeadlessAModalDialogWritesItselfAndEachPressToStderr) {
  Dialog& dialog = Make();
  ASSERT_TRUE(Open(dialog, "Identify Amplifier Unit",
                   {{kText, "Question", "Which unit blinks?", 10, 30},
                    {kButton, "Blink", "Blink", 10, 60},
                    {kButton, "Continue", "Continue", 120, 60}}));
  static DialogRecord* record = nullptr;
  record = &dialog.record;
  dialog[2].ExecuteProc = [] { Strings::Assign(record->Items[1]->Text, std::string_view("Unit 1 blinks.")); };
  dialog[3].ExecuteProc = [] { record->Stop = true; };
  dialog[3].CommandKind = kCharacterKey;
  dialog[3].CommandChar = '\r';
  // A script's "item N" clicks the front dialog of the framework.
  ModDialogLoop::InitModule();
  Script("item 2\nitem 3\n");
  testing::internal::CaptureStderr();
  // Bounded: a press that misses its button ends the dialog all the same.
  static int passes = 0;
  passes = 0;
  ModDialogLoop::ModalPoll(
      &dialog.record,
      [] {
        if (++passes == 1000) record->Stop = true;
      },
      false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Identify Amplifier Unit\nWhich unit blinks?\n  [2 Blink] [[3 Continue]]\n"
            " -> 2 Blink\n"
            "Identify Amplifier Unit\nUnit 1 blinks.\n  [2 Blink] [[3 Continue]]\n"
            " -> 3 Continue\n");
  EXPECT_EQ(shown_, std::vector<std::string>{"Identify Amplifier Unit\rWhich unit blinks?"});
  Headless::SetItemLocator(nullptr);
}

}  // namespace
