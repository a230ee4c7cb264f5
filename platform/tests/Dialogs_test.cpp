// Template dialogs and alerts run by scripts: the keys that end them, the
// filter, clicks on items in every state, text editing with the scrap, the
// quit request; and every template drawn against a golden image.
#include "foundation/platform/Clock.h"
#include "foundation/platform/Host.h"
#include "platform/AppleEvents.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Resources.h"
#include "platform/Screen.h"
#include "platform/Session.h"
#include "platform/TextEdit.h"
#include "platform/Windows.h"
#include "platform/headless/Headless.h"
#include "platform/tests/Golden_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using Dialogs::Dialog;
using Geometry::Point;

class DialogsTest : public UiTest {
 protected:
  void TearDown() override {
    Dialogs::DisposeDialog(dialog_);
    UiTest::TearDown();
  }

  Dialog* Open(int id) {
    dialog_ = Dialogs::GetNewDialog(id);
    EXPECT_NE(dialog_, nullptr);
    Windows::ShowWindow(Dialogs::GetDialogWindow(dialog_));
    Windows::SelectWindow(Dialogs::GetDialogWindow(dialog_));
    return dialog_;
  }

  // Queues the script and runs the modal loop until its steps are used;
  // the item the last round reported.
  int Run(const char* script, Dialogs::ModalFilter filter = nullptr) {
    EXPECT_TRUE(Headless::RunScript(std::string_view(script))) << Headless::ErrorLine();
    return RunModalUntilScriptUsed(filter);
  }

  std::string Text(int item) { return DialogItemText(dialog_, item); }

  Dialog* dialog_ = nullptr;
};

struct KeyCase {
  const char* what;
  const char* script;
  int defaultItem;
  int cancelItem;
  int expected;  // 0: nothing hit until the script ran out
};

const KeyCase kKeyCases[] = {
    {"Return with a default", "key return\n", 1, 2, 1},
    {"Enter with a default", "key enter\n", 1, 2, 1},
    {"Return without a default goes to the text", "key return\n", 0, 2, 4},
    {"Enter without a default", "key enter\n", 0, 2, 4},
    {"Escape with a cancel item", "key escape\n", 1, 2, 2},
    {"Escape without one", "key escape\n", 1, 0, 0},
    {"Command-period with a cancel item", "key . cmd\n", 1, 2, 2},
    {"Command-period without one", "key . cmd\n", 1, 0, 0},
    {"other command keys do nothing", "key w cmd\n", 1, 2, 0},
    {"a letter goes to the edit item", "key a\n", 1, 2, 4},
};

TEST_F(DialogsTest, KeysHitTheDefaultAndCancelItems) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.what);
    Open(150);
    Dialogs::SetDefaultItem(dialog_, c.defaultItem);
    Dialogs::SetCancelItem(dialog_, c.cancelItem);
    EXPECT_EQ(Run(c.script), c.expected);
    Dialogs::DisposeDialog(dialog_);
    dialog_ = nullptr;
  }
}

TEST_F(DialogsTest, ReturnIsALineBreakInTheTextWithoutADefault) {
  Open(2000);
  Run("type ab\nkey return\ntype c\n");
  EXPECT_EQ(Text(6), "ab\rc");
}

TEST_F(DialogsTest, ADefaultItemThatIsHiddenOrInactiveIsNotHit) {
  Open(150);
  Dialogs::SetDefaultItem(dialog_, 1);
  Dialogs::HideItem(dialog_, 1);
  EXPECT_EQ(Run("key return\n"), 4);
  Dialogs::ShowItem(dialog_, 1);
  Controls::HiliteControl(Dialogs::GetItemControl(dialog_, 1), Controls::kInactive);
  Dialogs::SetItemText(dialog_, 4, "");
  EXPECT_EQ(Run("key enter\n"), 4);
  EXPECT_EQ(Text(4), "");
}

TEST_F(DialogsTest, TabMovesTheFocusRoundTheEditItemsSelectingTheirText) {
  Open(153);
  Dialogs::SetItemText(dialog_, 7, "second");
  EXPECT_EQ(Dialogs::GetKeyboardFocus(dialog_), 4);
  Run("key tab\n");
  EXPECT_EQ(Dialogs::GetKeyboardFocus(dialog_), 7);
  EXPECT_EQ(TextEdit::SelStart(Dialogs::GetItemField(dialog_, 7)), 0);
  EXPECT_EQ(TextEdit::SelEnd(Dialogs::GetItemField(dialog_, 7)), 6);
  Run("key tab\n");
  EXPECT_EQ(Dialogs::GetKeyboardFocus(dialog_), 4);
  // A hidden edit item is passed over.
  Dialogs::HideItem(dialog_, 7);
  Run("key tab\n");
  EXPECT_EQ(Dialogs::GetKeyboardFocus(dialog_), 4);
}

// Takes the letter x as item 2; lets everything else through.
bool TakeX(Dialog*, EventQueue::EventRecord& e, int& item) {
  if (e.what != EventQueue::kKeyDown || (e.message & 0xFF) != 'x') return false;
  item = 2;
  return true;
}

TEST_F(DialogsTest, TheFilterSeesEveryEventFirstAndMayTakeIt) {
  Open(150);
  Dialogs::SetItemText(dialog_, 4, "");
  EXPECT_EQ(Run("key x\n", TakeX), 2);
  EXPECT_EQ(Text(4), "");
  EXPECT_EQ(Run("key y\n", TakeX), 4);
  EXPECT_EQ(Text(4), "y");
}

TEST_F(DialogsTest, ClicksHitOnlyEnabledShownItems) {
  Open(132);
  Dialogs::SetDefaultItem(dialog_, 1);
  Beep::ResetCount();
  // The message is a disabled static; item 2 is hidden; then a click
  // outside the dialog, and at last a click on item 1.
  Dialogs::HideItem(dialog_, 2);
  const Geometry::Rect content = Windows::ContentRect(Dialogs::GetDialogWindow(dialog_));
  const Geometry::Rect yes = Dialogs::GetItemRect(dialog_, 2);
  Headless::ClickItem(3);
  Headless::Click(Point{content.left + yes.left + 5, content.top + yes.top + 5});
  Headless::ClickItem(2);
  Headless::Click(Point{5, 470});
  Headless::ClickItem(1);
  int item = -1;
  Dialogs::ModalDialog(nullptr, item);
  EXPECT_EQ(item, 1);
  EXPECT_EQ(Headless::PendingSteps(), 0u);
  EXPECT_EQ(Beep::Count(), 1);
  // The platform's beep reaches the layer's.
  Platform::Sys_Beep(1);
  EXPECT_EQ(Beep::Count(), 2);
}

TEST_F(DialogsTest, CheckBoxesAndRadioButtonsReportTheirItemsAndKeepTheirValues) {
  Open(2003);
  Controls::Control* box = Dialogs::GetItemControl(dialog_, 4);
  EXPECT_EQ(Run("item 4\n"), 4);
  EXPECT_EQ(Controls::GetControlValue(box), 0);
  Controls::SetControlValue(box, 1);
  EXPECT_EQ(Controls::GetControlValue(box), 1);
  Controls::SetControlValue(box, 7);
  EXPECT_EQ(Controls::GetControlValue(box), 1);
  Dialogs::DisposeDialog(dialog_);
  Open(155);
  EXPECT_EQ(Run("item 5\n"), 5);
  Controls::SetControlValue(Dialogs::GetItemControl(dialog_, 5), 1);
  EXPECT_EQ(Controls::GetControlValue(Dialogs::GetItemControl(dialog_, 4)), 0);
}

TEST_F(DialogsTest, TypingSelectingCuttingAndPasting) {
  Open(150);
  Dialogs::SetItemText(dialog_, 4, "");
  Run("type hello world\n");
  TextEdit::Field* f = Dialogs::GetItemField(dialog_, 4);
  EXPECT_EQ(Text(4), "hello world");
  // Shift-left five times selects "world"; cut takes it to the scrap.
  const std::uint32_t changes = TextEdit::ScrapChangeCount();
  Run("key left shift\nkey left shift\nkey left shift\nkey left shift\nkey left shift\n");
  EXPECT_EQ(TextEdit::SelStart(f), 6);
  EXPECT_EQ(TextEdit::SelEnd(f), 11);
  Dialogs::Cut(dialog_);
  EXPECT_EQ(Text(4), "hello ");
  EXPECT_EQ(TextEdit::ScrapText(), "world");
  EXPECT_EQ(TextEdit::ScrapLength(), 5);
  EXPECT_EQ(TextEdit::ScrapChangeCount(), changes + 1);
  // Home, paste: the scrap goes in at the caret.
  TextEdit::SetSelect(f, 0, 0);
  Dialogs::Paste(dialog_);
  EXPECT_EQ(Text(4), "worldhello ");
  // Backspace and forward delete.
  Run("key delete\nkey forwarddelete\n");
  EXPECT_EQ(Text(4), "worlello ");
  // Copy leaves the text, and a paste over a selection replaces it.
  TextEdit::SetSelect(f, 0, 4);
  Dialogs::Copy(dialog_);
  TextEdit::SetSelect(f, 5, 9);
  Dialogs::Paste(dialog_);
  EXPECT_EQ(Text(4), "worleworl");
  EXPECT_EQ(TextEdit::ScrapChangeCount(), changes + 2);
}

TEST_F(DialogsTest, TheMouseSetsTheCaretSelectsWordsAndDrags) {
  Open(150);
  Dialogs::SetItemText(dialog_, 4, "alpha beta gamma");
  TextEdit::Field* f = Dialogs::GetItemField(dialog_, 4);
  const Geometry::Rect content = Windows::ContentRect(Dialogs::GetDialogWindow(dialog_));
  const Geometry::Rect field = Dialogs::GetItemRect(dialog_, 4);
  const int v = content.top + field.top + 5;
  const int left = content.left + field.left;
  // A click before the first letter, then a double click in the middle word.
  Headless::Click(Point{left, v});
  Headless::Wait(1.0);
  Headless::Click(Point{left + 60, v});
  Headless::Click(Point{left + 60, v});
  Run("");
  EXPECT_EQ(std::string(TextEdit::GetText(f).substr(static_cast<std::size_t>(TextEdit::SelStart(f)),
                                                     static_cast<std::size_t>(TextEdit::SelEnd(f) - TextEdit::SelStart(f)))),
            "beta");
  // A drag from the start to the far right selects everything; a
  // shift-click then shortens the selection from its anchor.
  Headless::Wait(1.0);
  Headless::MoveTo(Point{left, v});
  Headless::Down();
  Headless::MoveTo(Point{left + 300, v});
  Headless::Up();
  Run("");
  EXPECT_EQ(TextEdit::SelStart(f), 0);
  EXPECT_EQ(TextEdit::SelEnd(f), 16);
  Headless::Wait(1.0);
  const std::string shiftClick =
      "hold shift\nclick " + std::to_string(left + 30) + " " + std::to_string(v) + "\nrelease shift\n";
  Run(shiftClick.c_str());
  EXPECT_EQ(TextEdit::SelStart(f), 0);
  EXPECT_GT(TextEdit::SelEnd(f), 0);
  EXPECT_LT(TextEdit::SelEnd(f), 6);
}

TEST_F(DialogsTest, EditTextsAreSetAndReadWholeStaticTextsAndTitlesUpTo255) {
  Open(2000);
  const std::string longText(1000, 'x');
  Dialogs::SetItemText(dialog_, 6, longText);
  EXPECT_EQ(Text(6), longText);
  Dialogs::SetItemText(dialog_, 6, std::string(1100, 'y'));
  EXPECT_EQ(Text(6).size(), static_cast<std::size_t>(TextEdit::kMaxLength));
  Dialogs::SetItemText(dialog_, 5, std::string(300, 'p'));
  EXPECT_EQ(Text(5).size(), 255u);
  Dialogs::SetItemText(dialog_, 3, std::string(300, 't'));
  EXPECT_EQ(Text(3).size(), 255u);
  // A short caller's buffer gets what fits.
  char small[8];
  Dialogs::GetItemText(dialog_, 6, small);
  EXPECT_EQ(std::string(small), "yyyyyyy");
  EXPECT_EQ(Dialogs::GetItemKind(dialog_, 99), Dialogs::kNoItem);
}

int quits = 0;

// Takes every command key, as an editing dialog's filter does.
bool TakeCommandKeys(Dialog*, EventQueue::EventRecord& e, int& item) {
  item = 0;
  return e.what == EventQueue::kKeyDown && (e.modifiers & EventQueue::kCmdKey) != 0;
}

// The quit event and Command-Q, also past a filter that takes command keys.
TEST_F(DialogsTest, AQuitRequestEndsTheDialogAndTheAlertAfterItsHandler) {
  AppleEvents::SetQuitHandler([] { ++quits; });
  for (const char* request : {"quit\n", "key q cmd\n", "key Q cmd shift\n"}) {
    SCOPED_TRACE(request);
    quits = 0;
    Open(150);
    ASSERT_TRUE(Headless::RunScript(std::string(request) + "key return\n"));
    int item = -1;
    Dialogs::ModalDialog(TakeCommandKeys, item);
    EXPECT_EQ(item, 0);
    EXPECT_TRUE(Dialogs::ModalEnded());
    EXPECT_EQ(quits, 1);
    Headless::ClearSteps();
    ASSERT_TRUE(Headless::RunScript(std::string_view(request)));
    EXPECT_EQ(Dialogs::Alert(131, nullptr), 0);
    EXPECT_EQ(quits, 2);
    Headless::ClearSteps();
    Dialogs::DisposeDialog(dialog_);
    dialog_ = nullptr;
  }
  AppleEvents::SetQuitHandler(nullptr);
}

// A quit taken by an alert in front of a shown dialog ends that dialog's
// next modal loop too, once and before it takes a step; a dialog hidden
// then runs on.
TEST_F(DialogsTest, AQuitReachesTheDialogsShownBehindTheOneThatTookIt) {
  AppleEvents::SetQuitHandler([] { ++quits; });
  quits = 0;
  Open(150);
  Dialogs::SetCancelItem(dialog_, 2);
  Dialog* hidden = Dialogs::GetNewDialog(153);
  ASSERT_TRUE(Headless::RunScript("quit\nkey escape\nkey escape\n"));
  EXPECT_EQ(Dialogs::Alert(131, nullptr), 0);
  EXPECT_EQ(quits, 1);
  int item = -1;
  Dialogs::ModalDialog(nullptr, item);
  EXPECT_EQ(item, 0);
  EXPECT_TRUE(Dialogs::ModalEnded());
  EXPECT_EQ(Headless::PendingSteps(), 2u);
  Dialogs::ModalDialog(nullptr, item);
  EXPECT_EQ(item, 2) << "the next loop runs";
  Dialogs::DisposeDialog(dialog_);
  dialog_ = nullptr;
  Windows::ShowWindow(Dialogs::GetDialogWindow(hidden));
  Windows::SelectWindow(Dialogs::GetDialogWindow(hidden));
  Dialogs::SetCancelItem(hidden, 2);
  Dialogs::ModalDialog(nullptr, item);
  EXPECT_EQ(item, 2) << "a dialog hidden at the quit";
  Dialogs::DisposeDialog(hidden);
  EXPECT_EQ(quits, 1);
  AppleEvents::SetQuitHandler(nullptr);
}

TEST_F(DialogsTest, AnAlertEndsWithTheItemHitAndDefaultsToItemOne) {
  ASSERT_TRUE(Headless::RunScript("key return\n"));
  EXPECT_EQ(Dialogs::Alert(133, nullptr), 1);
  ASSERT_TRUE(Headless::RunScript("item 2\n"));
  EXPECT_EQ(Dialogs::Alert(134, nullptr), 2);
  // A click on the message does not end it.
  ASSERT_TRUE(Headless::RunScript("item 4\nitem 3\n"));
  EXPECT_EQ(Dialogs::Alert(134, nullptr), 3);
  EXPECT_EQ(Dialogs::Alert(999, nullptr), -1);
  EXPECT_EQ(Windows::FirstWindow(), nullptr);
}

// Nobody sees the dialogs of a headless run: the first time one runs, its
// title and static texts go to stderr a line each, then its items on one
// line with the numbers that click them (the default in [[ ]]), then each
// control hit; a caller that writes the dialog in its own words keeps it
// quiet.
class HeadlessDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform::UseVirtualClock(1000.0);
    ASSERT_TRUE(Session::OpenHeadless()) << Session::ErrorText();
  }
  void TearDown() override {
    Headless::ClearSteps();
    Session::Close();
    Platform::UseRealClock();
  }
  // What stderr shows of the template dialog answered by the script.
  static std::string Shown(bool tellsItself, const char* script) {
    Dialog* dialog = Dialogs::GetNewDialog(150);
    EXPECT_NE(dialog, nullptr);
    if (dialog == nullptr) return {};
    Windows::ShowWindow(Dialogs::GetDialogWindow(dialog));
    Windows::SelectWindow(Dialogs::GetDialogWindow(dialog));
    Dialogs::SetDefaultItem(dialog, 1);
    Dialogs::SetItemText(dialog, 3, std::string_view("Name of the protocol file:"));
    Dialogs::SetItemText(dialog, 4, std::string_view("Selftest.txt"));
    if (tellsItself) Dialogs::TellsItself(dialog);
    EXPECT_TRUE(Headless::RunScript(std::string_view(script))) << Headless::ErrorLine();
    testing::internal::CaptureStderr();
    RunModalUntilScriptUsed(nullptr);
    Dialogs::DisposeDialog(dialog);
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(HeadlessDialogsTest, ADialogWritesItselfOnceAndEachHitToStderr) {
  EXPECT_EQ(Shown(false, "item 4\nitem 2\n"),
            "Name of the protocol file:\n  [[1 OK]] [2 Cancel] [4 \"Selftest.txt\"]\n -> 2 Cancel\n");
  EXPECT_EQ(Shown(true, "item 1\n"), "");
}

// A static text with more lines than its item shows grows, and what lies
// below it and the window grow with it; a short one keeps the template's
// layout; a text taller than the screen leaves the box on the screen, its
// buttons in it.
TEST_F(DialogsTest, AStaticTextGrowsToShowEveryLineWithinTheScreen) {
  const struct {
    const char* what;
    int lines;
    bool grows;
  } cases[] = {{"two lines fit", 2, false}, {"seven lines", 7, true}, {"more than the screen holds", 120, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open(137);
    Windows::Window* w = Dialogs::GetDialogWindow(dialog_);
    const Geometry::Rect before = Windows::ContentRect(w);
    const Geometry::Rect text = Dialogs::GetItemRect(dialog_, 5);
    const Geometry::Rect button = Dialogs::GetItemRect(dialog_, 3);
    std::string message;
    for (int n = 1; n <= c.lines; ++n) message += (n > 1 ? "\r" : "") + std::string("L") + std::to_string(n % 10);
    Dialogs::SetItemText(dialog_, 5, message);
    const Geometry::Rect after = Windows::ContentRect(w);
    const Geometry::Rect grown = Dialogs::GetItemRect(dialog_, 5);
    const Geometry::Rect moved = Dialogs::GetItemRect(dialog_, 3);
    const int growth = Geometry::Height(grown) - Geometry::Height(text);
    EXPECT_EQ(growth > 0, c.grows);
    EXPECT_EQ(Geometry::Height(after) - Geometry::Height(before), growth);
    EXPECT_EQ(moved.top - button.top, growth);
    EXPECT_GE(moved.top, grown.bottom);
    EXPECT_LE(moved.bottom, Geometry::Height(after));
    EXPECT_EQ(Geometry::UnionRect(Windows::StructureRect(w), Screen::AvailableBounds()), Screen::AvailableBounds());
    if (c.lines < 20) {
      EXPECT_EQ(TextEdit::NeededHeight(Dialogs::GetItemField(dialog_, 5)), Geometry::Height(grown));
    }
    Dialogs::DisposeDialog(dialog_);
    dialog_ = nullptr;
  }
  // An alert's message from the parameter texts grows as it is made.
  Dialogs::ParamText("One\rTwo\rThree\rFour\rFive\rSix", {}, {}, {});
  Open(131);
  EXPECT_GT(Geometry::Height(Dialogs::GetItemRect(dialog_, 2)), 68);
  EXPECT_GE(Dialogs::GetItemRect(dialog_, 1).top, Dialogs::GetItemRect(dialog_, 2).bottom);
}

// ---- Golden images: each template with sample texts, a field selected.

constexpr int kTemplates[] = {131, 132, 133, 134, 135, 136, 160, 137, 150, 153, 2000, 154, 155,
                              2003, 2004, 2005, 2006, 2010, 2011, 2012, 2013, 30001};

TEST_F(DialogsTest, EveryTemplateMatchesItsGolden) {
  Dialogs::ParamText("The first parameter text, long enough to wrap onto a second line of the message.",
                     "Second: \xB5V", "Third: 10 \xBD", "Fourth");
  for (const int id : kTemplates) {
    SCOPED_TRACE(id);
    Dialog* d = Open(id);
    const int count = Dialogs::CountItems(d);
    for (int n = 1; n <= count; ++n) {
      const int kind = Dialogs::GetItemKind(d, n) & ~Resources::kDisabled;
      if (kind == Resources::kEditTextItem) {
        Dialogs::SetItemText(d, n, "Field " + std::to_string(n));
      } else if (kind == Resources::kButtonItem || kind == Resources::kCheckBoxItem) {
        char title[64];
        Dialogs::GetItemText(d, n, title);
        if (title[0] == '\0') Dialogs::SetItemText(d, n, "Choice " + std::to_string(n));
      } else if (kind == Resources::kStaticTextItem) {
        char text[256];
        Dialogs::GetItemText(d, n, text);
        if (text[0] == '\0') Dialogs::SetItemText(d, n, "Static " + std::to_string(n) + " ^0");
      }
    }
    Dialogs::SetDefaultItem(d, 1);
    for (int n = 1; n <= count; ++n) {
      if ((Dialogs::GetItemKind(d, n) & ~Resources::kDisabled) == Resources::kEditTextItem) {
        Dialogs::SelectItemText(d, n, 0, 5);
        break;
      }
    }
    EXPECT_TRUE(MatchesGolden(Windows::PixelsOf(Dialogs::GetDialogWindow(d)),
                              ("dialog_" + std::to_string(id)).c_str()));
    Dialogs::DisposeDialog(d);
    dialog_ = nullptr;
  }
}

}  // namespace
