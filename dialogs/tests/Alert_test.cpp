// Alerts, choices and the editing dialogs drawn on the headless layer and
// answered by scripted keys and clicks and by queued answers.
#include "dialogs/Alert.h"
#include "dialogs/DialogUtils.h"
#include "dialogs/ModalAnswer.h"
#include "dialogs/tests/DialogsUi_fixture.h"
#include "foundation/Buffer.h"
#include "foundation/platform/Clock.h"
#include "platform/AppleEvents.h"
#include "platform/Backend.h"
#include "platform/Beep.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/TextEdit.h"
#include "platform/UIPlatform.h"
#include "platform/Windows.h"
#include "platform/headless/Headless.h"
#include "shell/MacEnv.h"
#include "shell/Mouse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

// Names the suite; scripts, golden checks and the headless screen come from the shared fixture.
class AlertTest : public DialogsUiTest {};

// One Choice box: the script runs first, then the queued answers. An empty b2 hides the middle
// button. The expected value is the button's number, 1 to 3, or 0 for no answer.
struct ChoiceCase {
  const char* what;
  const char* b2;
  int defaultButton;
  const char* script;
  std::initializer_list<int> answers;
  int expected;
};

// A script's "item N" counts dialog items, not buttons: item 3 is button 2 and item 4 is button 3.
// So with button 2 hidden, "item 3" hits nothing and "item 4" then answers 3. Queued answers count
// buttons: of {2, 3} the hidden 2 is skipped and 3 is taken.
const ChoiceCase kChoiceCases[] = {
    {"Return presses the default", "", 3, "key return\n", {}, 3},
    {"Escape presses button 1", "", 3, "key escape\n", {}, 1},
    {"Command-period presses button 1", "Retry", 3, "key . cmd\n", {}, 1},
    {"a click on a shown button", "Retry", 1, "item 3\n", {}, 2},
    {"a click on a hidden button does nothing", "", 1, "item 3\nitem 4\n", {}, 3},
    {"a queued answer is a click", "Retry", 1, "", {2}, 2},
    {"a queued answer for a hidden button is skipped", "", 1, "", {2, 3}, 3},
    {"nothing left: the default", "", 3, "", {}, 3},
    {"a default naming a hidden button: Return does nothing", "", 2, "key return\n", {1}, 1},
    {"a default naming a hidden button and nothing left: no answer", "", 2, "", {}, 0},
    {"a quit request is no answer", "Retry", 1, "quit\n", {}, 0},
    {"Command-Q is a quit request", "Retry", 1, "key q cmd\nkey return\n", {}, 0},
};

TEST_F(AlertTest, ChoiceAnswersByItsButtons) {
  for (const ChoiceCase& c : kChoiceCases) {
    SCOPED_TRACE(c.what);
    Script(c.script);
    for (const int a : c.answers) Alert::PushAnswer(a);
    EXPECT_EQ(Alert::Choice("Go on?", "Abort", std::span<const char>(c.b2, std::strlen(c.b2) + 1), "OK", c.defaultButton), c.expected);
    // A box may end before its script does, as Command-Q does before the Return. A step or answer
    // left over would answer the next case's box.
    Headless::ClearSteps();
    Alert::ClearAnswers();
  }
}

// The program's abort key: a character typed at a box goes to it first,
// with whether the box offers Abort. Taken, it presses that button; a box
// without one, and a key not taken, wait for the box's own answer.
std::string keysSeen;
// Logs each character it is offered, with "+" where the box offers Abort and "-" where it does
// not, and takes only q.
bool TakesQ(char character, bool offersAbort) {
  keysSeen += character == '\r' ? std::string("return") : std::string(1, character);
  keysSeen += offersAbort ? "+ " : "- ";
  return character == 'q';
}

TEST_F(AlertTest, TheProgramsAbortKeyPressesAbortWhereTheBoxOffersIt) {
  // The seen text is the log of TakesQ. A Return missing from it shows that q ended the box before
  // the second key was reached.
  struct Case {
    const char* what;
    const char* script;
    int (*box)();
    const char* seen;
    int expected;
  };
  // The title decides what the key presses, whatever its place or case: "abort" in the middle
  // gives 2. A "Cancel" in these boxes does not count as an abort, so there q is logged with "-"
  // and the Return answers.
  const Case cases[] = {
      {"a request", "key q\nkey return\n", [] { return Alert::Choice("Connect it.", "Abort", "", "Continue", 3); },
       "q+ ", 1},
      {"Abort as the middle button", "key q\nkey return\n",
       [] { return Alert::Choice("Failed:", "Cancel", "abort", "Repeat", 3); }, "q+ ", 2},
      {"another key at a request", "key x\nkey return\n",
       [] { return Alert::Choice("Connect it.", "Abort", "", "Continue", 3); }, "x+ return+ ", 3},
      {"a choice without Abort", "key q\nkey return\n",
       [] { return Alert::Choice("All or one?", "Cancel", "One", "All", 3); }, "q- return- ", 3},
      {"an OK box", "key q\nkey return\n",
       [] {
         // OK gives no result, so a fixed 1 fits it into the table.
         Alert::OK("Done.");
         return 1;
       },
       "q- return- ", 1},
      {"a question", "key q\nkey return\n", [] { return Alert::YesNo("Sure?", true) ? 1 : 2; }, "q- return- ", 1},
      {"a command key is the box's own", "key q cmd\n",
       [] { return Alert::Choice("Connect it.", "Abort", "", "Continue", 3); }, "", 0},
  };
  // The procedure is shared by all boxes, so it is taken out again at the end; otherwise later
  // tests would offer it their keys too.
  ModalAnswer::SetAbortKeyProc(TakesQ);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    keysSeen.clear();
    Script(c.script);
    EXPECT_EQ(c.box(), c.expected);
    // With the command key down the procedure is not asked at all, so the log stays empty and
    // Command-Q ends the box as a quit request.
    EXPECT_EQ(keysSeen, c.seen);
    Headless::ClearSteps();
  }
  ModalAnswer::SetAbortKeyProc(nullptr);
}

// What the abort key was taken for shows under the message of the box that
// waits on, where the 255 characters of its text have room; a box without
// a message (the editing dialogs) shows nothing of it.
bool TakesQSaying(char character, bool) {
  // Returning false after taking the key leaves the box waiting, which is the state in which the
  // added line can be seen.
  if (character == 'q') ModalAnswer::SayAtRequest("Taken.");
  return false;
}

std::string frontTexts;
// Joins the texts of the front box's items, each closed by "|". A match that ends in "|" thus
// proves that the added line is the end of its item.
void ReadFrontTexts(void*) {
  frontTexts.clear();
  Dialogs::Dialog* front = Dialogs::FrontDialog();
  for (int item = 1; item <= Dialogs::CountItems(front); ++item) {
    char text[1024] = {};
    Dialogs::GetItemText(front, item, text);
    frontTexts += std::string(text) + "|";
  }
}

TEST_F(AlertTest, TheAbortKeysWordShowsUnderTheMessageOfTheBoxThatWaitsOn) {
  // 250 characters, the line break and the 6 of "Taken." make 257, more than the 255 an item
  // holds.
  const std::string longest(250, 'x');
  struct Case {
    const char* what;
    std::function<void()> box;
    const char* shown;  // the line as its box holds it; none: nothing of it
  };
  // The question's item holds the placeholder ^0 rather than the words of the question, so the
  // line is looked for behind that.
  const Case cases[] = {
      {"a question", [] { Alert::YesNo("Sure?", true); }, "^0\rTaken.|"},
      {"a choice", [] { Alert::Choice("All or one?", "Cancel", "One", "All", 3); }, "|All or one?\rTaken.|"},
      {"a message without room", [&] { Alert::Choice(longest, "", "", "OK", 3); }, nullptr},
      {"an editing dialog", [] {
         char text[16] = "abc";
         Alert::EditString("Name:", text);
       },
       nullptr},
  };
  ModalAnswer::SetAbortKeyProc(TakesQSaying);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Script("key q\n");
    // The order matters: q adds the line, the texts are read while the box still waits, and only
    // then does Return close it.
    Headless::Call(ReadFrontTexts, nullptr);
    Script("key return\n");
    c.box();
    if (c.shown != nullptr) {
      EXPECT_NE(frontTexts.find(c.shown), std::string::npos) << frontTexts;
    } else {
      // Looks for the line's first letter only, so that a line cut off to fit would be found as
      // well.
      EXPECT_EQ(frontTexts.find("\rT"), std::string::npos) << "no line, nor a line cut short: " << frontTexts;
    }
    Headless::ClearSteps();
  }
  ModalAnswer::SetAbortKeyProc(nullptr);
}

// A status line whose value is too long for the box goes on in a line of
// its own under the value's column, where the box's wrap would begin it at
// its left margin under the label; the other lines stay as they are, and
// the text written where nobody sees the box is the caller's.
std::string shownMessage;
// Item 5 is the message of a Choice box.
void ReadShownMessage(void*) {
  char text[1024] = {};
  Dialogs::GetItemText(Dialogs::FrontDialog(), 5, text);
  shownMessage = text;
}

TEST_F(AlertTest, AValueTooLongForTheBoxGoesOnUnderItsColumn) {
  const std::string status =
      "Status of TLV4_USB:\r    Amplifier:     not measured: the computer fell behind real time; test again\r"
      "    Probe:     OK\rPlease, print now the protocol file(s), then contact your supplier for service.";
  // Queued ahead of the Return, so the message is read while the box is still up.
  Headless::Call(ReadShownMessage, nullptr);
  Script("key return\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Alert::Choice(status, "", "", "Ok", 3), 3);
  const std::string written = testing::internal::GetCapturedStderr();
  // Only the amplifier's line is broken. The closing sentence is long too but has no value column,
  // so it is left to the box's own wrap.
  EXPECT_EQ(shownMessage,
            "Status of TLV4_USB:\r    Amplifier:     not measured: the computer fell\r"
            "                       behind real time; test again\r    Probe:     OK\r"
            "Please, print now the protocol file(s), then contact your supplier for service.");
  // On stderr the same line is unbroken, and its carriage return has become a newline.
  EXPECT_NE(written.find("    Amplifier:     not measured: the computer fell behind real time; test again\n"),
            std::string::npos)
      << written;
}

// The program quits: the boxes that still come answer at once, each with
// its cancelling choice, whatever is queued for them.
class QuittingAlertTest : public AlertTest {
 protected:
  void SetUp() override {
    AlertTest::SetUp();
    // Set before the test's first box, so each box finds the program already quitting.
    MacEnv::Terminated = true;
  }
  void TearDown() override {
    // The flag is global: left set, it would end the boxes of every later test at once.
    MacEnv::Terminated = false;
    AlertTest::TearDown();
  }
};

// The titles of buttons 1 to 3, the default, and the button a quitting program must take.
struct CancellingCase {
  const char* b1;
  const char* b2;
  const char* b3;
  int defaultButton;
  int expected;
};

// The span includes the closing zero character, as a string literal passed directly would.
std::span<const char> Title(const char* text) { return std::span<const char>(text, std::strlen(text) + 1); }

// In the first three rows the cancelling title is not the default 3, so the default cannot pass
// for it. Where no title cancels, as with "OK" alone, the default is taken; the last row's default
// names the hidden button 2, which leaves 0.
const CancellingCase kCancellingCases[] = {
    {"", "Abort", "Retry", 3, 2},      {"Abort", "", "Continue", 3, 1}, {"", "Cancel", "Repeat", 3, 2},
    {"Edit", "Yes", "No", 3, 3},       {"Load anyway", "", "Cancel", 3, 3}, {"", "Accept", "Decline", 3, 3},
    {"", "", "OK", 3, 3},              {"", "Continue", "BREAK", 3, 3}, {"Go", "", "On", 2, 0},
};

TEST_F(QuittingAlertTest, EachBoxTakesItsCancellingChoice) {
  for (const CancellingCase& c : kCancellingCases) {
    SCOPED_TRACE(testing::Message() << c.b1 << "/" << c.b2 << "/" << c.b3);
    // Queues the default as a decoy. In the first row it would give 3, while the quitting box must
    // give 2.
    Alert::PushAnswer(c.defaultButton);
    EXPECT_EQ(Alert::Choice("Go on?", Title(c.b1), Title(c.b2), Title(c.b3), c.defaultButton), c.expected);
    Alert::ClearAnswers();
  }
  EXPECT_FALSE(Alert::YesNo("Sure?", true));
  // The default here is 1, so 3 can only be the cancelling choice.
  EXPECT_EQ(Alert::YesNoCancel("Save?", 1), 3);
  Alert::OK("Done.");
  char text[40] = "kept";
  EXPECT_FALSE(Alert::EditString("Name:", text));
  EXPECT_STREQ(text, "kept");
  EXPECT_TRUE(Alert::Cancelled);
  // A cancelled number dialog gives back the value it was given.
  EXPECT_EQ(Alert::Number("Count:", 5), 5);
  // No box was put up: nothing waited for the steps.
  EXPECT_EQ(Windows::FrontWindow(), nullptr);
}

// A quit that comes while a box waits ends it with its cancelling choice:
// the quit event, or Command-Q in the box, which the editing dialogs'
// filter would otherwise keep with the other command keys.
TEST_F(AlertTest, AQuitWhileABoxWaitsAnswersItsCancellingChoice) {
  // The handler is what turns a quit request into MacEnv::Terminated, which the checks below read.
  AppleEvents::SetQuitHandler(MacEnv::Terminate);
  for (const char* script : {"quit\n", "key q cmd\n"}) {
    SCOPED_TRACE(script);
    Script(script);
    EXPECT_EQ(Alert::Choice("Something is connected.", "", "Abort", "Retry", 3), 2);
    EXPECT_TRUE(MacEnv::Terminated);
    // Without this the next box would end at once and never reach its script.
    MacEnv::Terminated = false;
    char text[40] = "kept";
    // The Return after the quit is a trap: if the box outlived the quit, it would accept "new". As
    // the quit ends the box first, the Return stays unused and is dropped by ClearSteps below.
    Script(std::string("type new\n") + script + "key return\n");
    EXPECT_FALSE(Alert::EditString("Name:", text));
    EXPECT_STREQ(text, "kept");
    EXPECT_TRUE(MacEnv::Terminated);
    MacEnv::Terminated = false;
    Headless::ClearSteps();
  }
  AppleEvents::SetQuitHandler(nullptr);
}

// After Continue on a box the work that follows may keep the event loop
// waiting: the display shows the screen without the box at once.
TEST(AlertFrames, TheFrameAfterTheAnswerNoLongerShowsTheBox) {
  // Static, so that the present callback, which captures nothing, can still write to it.
  static Surface::Pixels shown;
  // The headless backend with its present step replaced: each frame is copied, and the last one
  // stays in shown. That needs its own start and shutdown instead of the fixture's.
  static const Backend::Ops display = [] {
    Backend::Ops ops = Headless::Ops();
    ops.present = [](const Surface::Pixels& screen) { shown = screen; };
    return ops;
  }();
  Platform::UseVirtualClock(1000.0);
  ASSERT_TRUE(UIPlatform::InitModule(display, 640, 480));
  Buffer::InitModule();
  DialogUtils::InitModule();
  // The screen before the box, to compare with the last frame presented.
  const Surface::Pixels without = Desktop::Compose();
  ASSERT_TRUE(Headless::RunScript("item 4\n"));
  EXPECT_EQ(Alert::Choice("Measure now?", "Abort", "", "Continue", 3), 3);
  // Holds only if a frame was presented after the box was taken down. Without one, shown would
  // still be a frame with the box in it.
  EXPECT_TRUE(shown == without);
  Buffer::Shutdown();
  UIPlatform::Shutdown();
  Platform::UseRealClock();
}

TEST_F(AlertTest, ChoiceWithoutItsTemplateGivesNoAnswer) {
  // Template 137 is the one Choice uses; it is missing for as long as this object lives. Even a
  // queued answer then gives 0.
  const WithoutTemplate missing(137);
  Alert::PushAnswer(1);
  EXPECT_EQ(Alert::Choice("Go on?", "Abort", "", "OK", 3), 0);
}

// The item clicked in the template that the default selects, and the answer it stands for.
struct YesNoCancelCase {
  int defaultAnswer;
  int item;
  int expected;
};

// Templates 134 (default 1), 135 (default 3), 136 (any other).
const YesNoCancelCase kYesNoCancelCases[] = {
    {1, 1, 1}, {1, 2, 2}, {1, 3, 3}, {3, 1, 3}, {3, 2, 2}, {3, 3, 1},
    {2, 1, 2}, {2, 2, 3}, {2, 3, 1}, {7, 1, 2},
};

// Each template puts its default answer on item 1. Under default 3 the items 1, 2, 3 mean 3, 2, 1,
// and under default 2 they mean 2, 3, 1. A default of 7 uses the same template as 2.
TEST_F(AlertTest, YesNoCancelMapsTheItemsOfEachTemplate) {
  for (const YesNoCancelCase& c : kYesNoCancelCases) {
    SCOPED_TRACE(testing::Message() << "default " << c.defaultAnswer << " item " << c.item);
    Script("item " + std::to_string(c.item) + "\n");
    EXPECT_EQ(Alert::YesNoCancel("Save?", c.defaultAnswer), c.expected);
  }
  // Queued answers find their items in every template; a quit cancels.
  for (const int defaultAnswer : {1, 2, 3}) {
    for (const int answer : {1, 2, 3}) {
      // Queued values are answers, not items: with default 2 the answer 1 has to click item 3.
      Alert::PushAnswer(answer);
      EXPECT_EQ(Alert::YesNoCancel("Save?", defaultAnswer), answer);
    }
    Script("quit\n");
    EXPECT_EQ(Alert::YesNoCancel("Save?", defaultAnswer), 3);
  }
}

TEST_F(AlertTest, YesNoAndOK) {
  Alert::PushAnswer(1);
  EXPECT_TRUE(Alert::YesNo("Sure?", false));
  Alert::PushAnswer(2);
  EXPECT_FALSE(Alert::YesNo("Sure?", true));
  // Nothing is scripted or queued for this box and the next, so each takes its default.
  EXPECT_TRUE(Alert::YesNo("Sure?", true));
  EXPECT_FALSE(Alert::YesNo("Sure?", false));
  Script("key return\n");
  EXPECT_TRUE(Alert::YesNo("Sure?", true));
  Script("quit\n");
  // A quit answers No even though the default is Yes.
  EXPECT_FALSE(Alert::YesNo("Sure?", true));
  // OK leaves the queued answers to the question after it.
  Alert::PushAnswer(2);
  Alert::OK("Done.");
  EXPECT_FALSE(Alert::YesNo("Sure?", true));
}

TEST_F(AlertTest, TheArrowShowsWhileAnAlertWaits) {
  Mouse::SetCursorShape(Mouse::kWatch);
  // A value that no cursor shape is expected to have, so the check fails if the call below never
  // runs.
  int during = -1;
  // Runs while the alert waits, since it is queued before the Return that closes it.
  Headless::Call([](void* user) { *static_cast<int*>(user) = Mouse::GetCursorShape(); }, &during);
  Script("key return\n");
  Alert::OK("Done.");
  EXPECT_EQ(during, Mouse::kArrow);
  // The watch set before the alert is back once it is answered.
  EXPECT_EQ(Mouse::GetCursorShape(), Mouse::kWatch);
}

TEST_F(AlertTest, BeepAndBellStopTheSoundAndBeep) {
  Beep::ResetCount();
  Alert::Beep();
  EXPECT_EQ(Beep::Count(), 1);
  Alert::Bell(0);
  // Bell(0) still beeps once, which takes the count from 1 to 2; Bell(3) then adds 3 and makes 5.
  EXPECT_EQ(Beep::Count(), 2);
  Alert::Bell(3);
  EXPECT_EQ(Beep::Count(), 5);
}

TEST_F(AlertTest, ATooLongTextComesBackTruncatedUntilItFits) {
  char text[80] = "old";
  std::string promptSecondTime;
  // 85 characters do not fit a variable of 80, which holds 79 and the closing zero. The first
  // Return therefore brings the box back with the text cut to 79.
  Script("type " + std::string(85, 'a') + "\nkey return\n");
  // Item 3 is the prompt. It is read after the first Return, so in the second box, where it
  // carries the mark.
  QueueItemRead(3, &promptSecondTime);
  Script("key return\n");
  EXPECT_TRUE(Alert::EditString("Name:", text));
  EXPECT_EQ(promptSecondTime, "Truncated: Name:");
  EXPECT_EQ(std::string(text), std::string(79, 'a'));
  EXPECT_FALSE(Alert::Cancelled);
}

TEST_F(AlertTest, Edit2StringsWritesNeitherUntilBothFit) {
  char first[80] = "one";
  char second[10] = "two";
  std::string prompt1;
  std::string prompt2;
  // "short" fits the first variable, but 20 characters do not fit the second of 10, so the box
  // comes back and nothing is stored yet.
  Script("type short\nkey tab\ntype " + std::string(20, 'b') + "\nkey return\n");
  QueueItemRead(3, &prompt1);
  Script("key escape\n");
  EXPECT_FALSE(Alert::Edit2Strings("First:", first, "Second:", second));
  EXPECT_TRUE(Alert::Cancelled);
  EXPECT_STREQ(first, "one");
  EXPECT_STREQ(second, "two");
  // Only the field that was too long is at fault: the first prompt comes back without a mark.
  EXPECT_EQ(prompt1, "First:");

  QueueItemRead(6, &prompt2);
  Script("key return\n");
  // Nine characters and the closing zero fill the 10 exactly, so this is accepted at once and the
  // prompt stays unmarked.
  std::strcpy(second, "123456789");
  std::strcat(first, "");
  EXPECT_TRUE(Alert::Edit2Strings("First:", first, "Second:", second));
  EXPECT_EQ(prompt2, "Second:");
}

TEST_F(AlertTest, CancelAndQuitLeaveTheTextAlone) {
  // Three ways out: the Escape key, a click on item 2, and a quit request. Each comes after
  // typing, so a text stored too early would show.
  for (const char* script : {"type new\nkey escape\n", "type new\nitem 2\n", "type new\nquit\n"}) {
    SCOPED_TRACE(script);
    char text[40] = "kept";
    Script(script);
    EXPECT_FALSE(Alert::EditString("Name:", text));
    EXPECT_STREQ(text, "kept");
    EXPECT_TRUE(Alert::Cancelled);
  }
}

TEST_F(AlertTest, NumbersReadWholeAndFiniteOrKeepTheGivenValue) {
  const struct {
    const char* typed;
    std::int32_t expected;
  } integers[] = {{"42", 42}, {" -7 ", -7}, {"12a", 5}, {"", 5}, {"x", 5}};
  for (const auto& c : integers) {
    SCOPED_TRACE(c.typed);
    // The delete empties the field, whose shown value starts out selected. An empty case types
    // nothing, so the field is read while empty and the given 5 comes back.
    Script(std::string("key delete\n") + (*c.typed != '\0' ? std::string("type ") + c.typed + "\n" : "") + "key return\n");
    EXPECT_EQ(Alert::Number("Count:", 5), c.expected);
  }
  const struct {
    const char* typed;
    // "3.3m" uses the SI prefix for a thousandth. "1e999" is well formed but overflows to
    // infinity, so it is refused like "INF".
    double expected;
  } reals[] = {{"3.3m", 0.0033}, {"2.5", 2.5}, {"INF", 1.5}, {"NAN", 1.5}, {"-INF", 1.5}, {"1e999", 1.5}, {"abc", 1.5}};
  for (const auto& c : reals) {
    SCOPED_TRACE(c.typed);
    Script(std::string("key delete\n") + (*c.typed != '\0' ? std::string("type ") + c.typed + "\n" : "") + "key return\n");
    EXPECT_DOUBLE_EQ(Alert::Real("Value:", 1.5), c.expected);
    Script(std::string("key delete\n") + (*c.typed != '\0' ? std::string("type ") + c.typed + "\n" : "") + "key return\n");
    // The 3 decimals do not round what is typed: "3.3m" comes back as 0.0033, not 0.003.
    EXPECT_DOUBLE_EQ(Alert::Fixed("Value:", 1.5, 3), c.expected);
  }
  // Escape after a valid number: the 9 is dropped and the given 5 returned.
  Script("key delete\ntype 9\nkey escape\n");
  EXPECT_EQ(Alert::Number("Count:", 5), 5);
  // Untouched, the shown value reads back as given.
  EXPECT_DOUBLE_EQ(Alert::Real("Value:", 0.000123), 0.000123);
  EXPECT_DOUBLE_EQ(Alert::Fixed("Value:", 2.25, 2), 2.25);
}

TEST_F(AlertTest, ABigTextOfAThousandCharactersComesBackWhole) {
  std::string given;
  // The running alphabet makes a lost or shifted piece visible, which 1000 equal letters would
  // hide.
  for (int i = 0; i < 1000; ++i) given.push_back(static_cast<char>('a' + i % 26));
  char text[1024];
  std::strcpy(text, given.c_str());
  // The right arrow drops the selection and puts the caret at the end, so "+" is appended instead
  // of replacing the text. Enter closes the box, because Return would add a line here.
  Script("key right\ntype +\nkey enter\n");
  EXPECT_TRUE(Alert::EditBigString("Notes:", text, false));
  EXPECT_EQ(std::string(text), given + "+");
}

TEST_F(AlertTest, BigTextReturnRevertAndItsLimit) {
  char text[100] = "start";
  // Return is a new line unless it means OK; Revert brings the caller's text.
  Script("type x\nkey return\ntype y\nkey enter\n");
  EXPECT_TRUE(Alert::EditBigString("Notes:", text, false));
  EXPECT_STREQ(text, "x\ry");
  // Item 3 is Revert, which undoes "gone". The last argument is now true, so Return means OK.
  Script("type gone\nitem 3\nkey return\n");
  EXPECT_TRUE(Alert::EditBigString("Notes:", text, true));
  EXPECT_STREQ(text, "x\ry");
  // A variable of 100 takes 99: the text comes back with the prompt marked.
  std::string prompt;
  Script("type " + std::string(120, 'z') + "\nkey enter\n");
  // Item 5 is the prompt of the big text box, read in the second box after the first Enter was
  // refused for length.
  QueueItemRead(5, &prompt);
  Script("key enter\n");
  EXPECT_TRUE(Alert::EditBigString("Notes:", text, false));
  EXPECT_EQ(prompt, "Truncated: Notes:");
  EXPECT_EQ(std::string(text), std::string(99, 'z'));
}

TEST_F(AlertTest, ShowingATextReadsNothingBack) {
  // The typed text is accepted by Return but goes nowhere; the result only tells Return from
  // Escape.
  Script("type changed\nkey return\n");
  EXPECT_TRUE(Alert::ShowString("Path:", "/a/b"));
  Script("key escape\n");
  EXPECT_FALSE(Alert::Show2Strings("One:", "1", "Two:", "2"));
  Script("type more\nkey enter\n");
  Alert::ShowBigString("Log:", "line 1\rline 2");
}

TEST_F(AlertTest, AMultiLineClipboardSurvivesDialogsThatDoNotCutOrCopy) {
  PutClipboard("one\rtwo");
  Script("key return\n");
  EXPECT_TRUE(Alert::ShowString("Path:", "/a/b"));
  EXPECT_EQ(Clipboard(), "one\rtwo");
  char text[40] = "abc";
  // The delete empties the field before the paste. A field of one line takes the clipboard up to
  // its first line break, hence "one", while the clipboard keeps both lines.
  Script("key delete\nkey v cmd\nkey return\n");
  EXPECT_TRUE(Alert::EditString("Name:", text));
  EXPECT_STREQ(text, "one");
  EXPECT_EQ(Clipboard(), "one\rtwo");
  EXPECT_EQ(Alert::Number("Count:", 3), 3);
  EXPECT_EQ(Clipboard(), "one\rtwo");
  // A copy in the field is what the clipboard then holds.
  Script("key c cmd\nkey return\n");
  EXPECT_TRUE(Alert::EditString("Name:", text));
  EXPECT_EQ(Clipboard(), "one");
}

TEST_F(AlertTest, OffTheMainThreadTheTextFormAnswers) {
  Alert::PushAnswer(2);
  // Both flags start as the opposite of what is expected, so a worker that never asked would fail
  // the checks.
  bool answer = true;
  char text[20] = "kept";
  bool edited = false;
  std::thread worker([&] {
    // The queued 2 is taken as No, against the default of Yes.
    answer = Alert::YesNo("From a thread?", true);
    // With no answer left the edit is accepted as it stands: TRUE, and the text unchanged.
    edited = Alert::EditString("Name:", text);
  });
  worker.join();
  EXPECT_FALSE(answer);
  EXPECT_TRUE(edited);
  EXPECT_STREQ(text, "kept");
}

TEST_F(AlertTest, TheBoxesAsDrawn) {
  // Each picture check is queued before the key that closes its box, so it sees the box while it
  // waits. The number in a picture's name is the template's.
  QueueGoldenCheck("alert_131");
  Script("key return\n");
  Alert::OK("The measurement is complete." "\r" "Results are in the notebook.");
  QueueGoldenCheck("alert_137_two");
  Script("key return\n");
  Alert::Choice("Unit 2 does not answer.", "Abort", "", "Retry", 3);
  QueueGoldenCheck("alert_137_three");
  Script("key return\n");
  // The same template with all three buttons shown, and the default moved to button 1.
  Alert::Choice("Unit 2 does not answer.", "Abort", "Ignore", "Retry", 1);
  char text[80] = "Run 1";
  QueueGoldenCheck("alert_150");
  Script("key return\n");
  Alert::EditString("Name of the run:", text);
  char text2[80] = "10 mV";
  QueueGoldenCheck("alert_153");
  Script("key return\n");
  Alert::Edit2Strings("Name of the run:", text, "Step:", text2);
  QueueGoldenCheck("alert_160");
  Script("key return\n");
  Alert::Big("Board 1: passed", "Board 2: passed", "Board 3: failed", "Board 4: not found");
  char big[1024] = "First line\rSecond line\rThird line";
  QueueGoldenCheck("alert_2000");
  // Enter instead of Return, which would add a line to the comment and leave the box open.
  Script("key enter\n");
  Alert::EditBigString("Comment:", big, false);
}

}  // namespace
