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

}  // namespace
