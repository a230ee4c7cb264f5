// The input dialog answered by scripted keys: kinds, ranges, the field that
// does not read, Cancel giving back exactly what each variable held.
#include "dialogs/InputDialog.h"
#include "dialogs/Alert.h"
#include "dialogs/ShownDialogs.h"
#include "dialogs/tests/DialogsUi_fixture.h"
#include "platform/Beep.h"
#include "platform/Dialogs.h"
#include "platform/TextEdit.h"
#include "platform/Windows.h"
#include "platform/headless/Headless.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

class InputDialogTest : public DialogsUiTest {
 protected:
  // The session of the base fixture must exist before the module is initialized; TearDown undoes
  // the two in reverse order.
  void SetUp() override {
    DialogsUiTest::SetUp();
    InputDialog::InitModule();
  }
  // The cached dialogs go with the session they were made in.
  void TearDown() override {
    InputDialog::Shutdown();
    DialogsUiTest::TearDown();
  }
};

// Only the last of the three addresses is nil, so all of them must be checked before anything is
// shown. No keys are scripted, and no window may be left in front.
TEST_F(InputDialogTest, ANilAddressShowsNothing) {
  std::int32_t a = 1;
  std::int32_t b = 2;
  EXPECT_FALSE(InputDialog::Three("T", "a", &a, InputDialog::kInt32, "b", &b, InputDialog::kInt32, "c", nullptr,
                                  InputDialog::kInt32));
  EXPECT_EQ(Windows::FrontWindow(), nullptr);
}

// One typed text for one kind of variable. For a refused text expected has no meaning, as the test
// then requires the variable to stay at zero.
struct KindCase {
  int kind;
  const char* typed;
  bool accepted;
  double expected;
};

// The cases lie on both sides of each limit: 32767 and 40000 for 16 bits, 3.4e38 and 3.5e38 for
// single precision. A trailing m stands for thousandths, so 2.5m reads as 0.0025. INF and NAN are
// refused although the variable could hold them, and 7 is no known kind.
const KindCase kKindCases[] = {
    {InputDialog::kInt16, "32767", true, 32767},   {InputDialog::kInt16, "-32768", true, -32768},
    {InputDialog::kInt16, "40000", false, 0},      {InputDialog::kInt16, "12a", false, 0},
    {InputDialog::kInt32, "-2000000", true, -2e6}, {InputDialog::kSingle, "3.4e38", true, 3.4e38},
    {InputDialog::kSingle, "3.5e38", false, 0},    {InputDialog::kSingle, "2.5m", true, 0.0025},
    {InputDialog::kDouble, "2.5m", true, 0.0025},  {InputDialog::kDouble, "INF", false, 0},
    {InputDialog::kDouble, "NAN", false, 0},       {InputDialog::kSingle, "NAN", false, 0},
    {7, "1", false, 0},
};

// Reads the variable with the type its kind stands for, so kind must be the one the dialog wrote
// with. The unknown kind 7 falls to the default and reads all eight bytes, which is why the
// caller's buffer is eight bytes long and aligned.
double Value(const void* variable, int kind) {
  switch (kind) {
    case InputDialog::kInt16:
      return *static_cast<const std::int16_t*>(variable);
    case InputDialog::kInt32:
      return *static_cast<const std::int32_t*>(variable);
    case InputDialog::kSingle:
      return *static_cast<const float*>(variable);
    default:
      return *static_cast<const double*>(variable);
  }
}

TEST_F(InputDialogTest, EachKindReadsItsNumbersWithinItsRange) {
  for (const KindCase& c : kKindCases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " " << c.typed);
    alignas(8) unsigned char variable[8] = {};
    Beep::ResetCount();
    // A field that does not read beeps, says why (Return) and stays;
    // Escape then cancels.
    Script(std::string("type ") + c.typed + "\nkey return\n" + (c.accepted ? "" : "key return\n") + "key escape\n");
    EXPECT_EQ(InputDialog::One("Value", "x", variable, c.kind), c.accepted);
    EXPECT_EQ(Beep::Count(), c.accepted ? 0 : 1);
    if (c.accepted) {
      // Compared as floats, because a single precision variable holds 3.4e38 only approximately.
      EXPECT_FLOAT_EQ(static_cast<float>(Value(variable, c.kind)), static_cast<float>(c.expected));
    } else {
      EXPECT_EQ(Value(variable, c.kind), 0.0);
    }
    // Removes the Escape an accepted case did not use, which would otherwise cancel the next
    // dialog.
    Headless::ClearSteps();
  }
}

TEST_F(InputDialogTest, AFieldThatDoesNotReadIsSelectedAndCancelRestoresEverything) {
  std::int32_t first = 5;
  // The callback changes the neighbour while the dialog is open. If Cancel put back four bytes
  // instead of two, the neighbour would return to 0 and lose its 1234.
  std::int16_t second[2] = {7, 0};  // [1] lies beside the variable: Cancel must not touch it
  std::int16_t* const neighbour = &second[1];
  int focus = 0;
  int selectionEnd = 0;
  // The callback captures nothing and gets these addresses through its user pointer. They must
  // stay valid until Two returns, which the local variables do.
  struct Seen {
    int* focus;
    int* selectionEnd;
    std::int16_t* neighbour;
  } seen{&focus, &selectionEnd, neighbour};
  // Return presses OK, which refuses 40000 for a 16-bit variable, and the second Return closes the
  // alert. The callback queued next therefore sees the dialog as it stands after the refusal.
  Script("type 99\nkey tab\ntype 40000\nkey return\nkey return\n");
  Headless::Call(
      [](void* user) {
        auto* s = static_cast<Seen*>(user);
        Dialogs::Dialog* d = Dialogs::FrontDialog();
        *s->focus = Dialogs::GetKeyboardFocus(d);
        *s->selectionEnd = TextEdit::SelEnd(Dialogs::GetItemField(d, *s->focus));
        *s->neighbour = 1234;
      },
      &seen);
  Script("key escape\n");
  EXPECT_FALSE(InputDialog::Two("Limits", "first", &first, InputDialog::kInt32, "second", second,
                                InputDialog::kInt16));
  // Item 8 is the second field, so the focus is on the one that was refused. The selection ends at
  // 5, behind the five characters of 40000.
  EXPECT_EQ(focus, 8);
  EXPECT_EQ(selectionEnd, 5);
  // 99 was a good value for the first variable, but Cancel gives back its 5 all the same.
  EXPECT_EQ(first, 5);
  EXPECT_EQ(second[0], 7);
  EXPECT_EQ(second[1], 1234);

  // Corrected, OK takes both.
  Script("type 99\nkey tab\ntype 40000\nkey return\nkey return\ntype 400\nkey return\n");
  EXPECT_TRUE(InputDialog::Two("Limits", "first", &first, InputDialog::kInt32, "second", second,
                               InputDialog::kInt16));
  EXPECT_EQ(first, 99);
  EXPECT_EQ(second[0], 400);
}

// A beep alone would leave the operator guessing: an alert names the field
// by its label, shows what was typed and says what the field takes.
TEST_F(InputDialogTest, ARefusedFieldIsNamedWithItsTextAndWhatItTakes) {
  struct Case {
    int kind;
    const char* typed;
    const char* said;
  };
  // The range in the label is plain text and plays no part in the check: the alert gives the
  // limits of the variable's kind, and doubles are given none.
  const Case cases[] = {
      {InputDialog::kInt16, "40000", "Gain [0.5..20mV/pA]: \"40000\" is no whole number from -32768 to 32767."},
      {InputDialog::kInt32, "1.5", "Gain [0.5..20mV/pA]: \"1.5\" is no whole number from -2147483648 to 2147483647."},
      {InputDialog::kSingle, "3.5e38", "Gain [0.5..20mV/pA]: \"3.5e38\" is no number from -3.4E38 to 3.4E38."},
      {InputDialog::kDouble, "1,1x", "Gain [0.5..20mV/pA]: \"1,1x\" is no number."},
  };
  std::vector<std::string> said;
  // The text is copied into said, since the view need not outlast the call. The observer refers to
  // the local vector and must be taken off before the vector goes, as the last line does.
  ShownDialogs::SetObserver([&said](std::string_view text) { said.emplace_back(text); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    said.clear();
    alignas(8) unsigned char variable[8] = {};
    // OK, the alert's OK, then Cancel.
    Script(std::string("type ") + c.typed + "\nkey return\nkey return\nkey escape\n");
    // The label starts with blanks to indent it in the dialog; the alert is expected without them.
    EXPECT_FALSE(InputDialog::One("Limits", "   Gain [0.5..20mV/pA]", variable, c.kind));
    // Comparing the whole vector also shows that exactly one text was reported, with no second
    // alert for the same field.
    EXPECT_EQ(said, std::vector<std::string>{c.said});
    Headless::ClearSteps();
  }
  ShownDialogs::SetObserver(nullptr);
}

TEST_F(InputDialogTest, TheDialogIsMadeOnceHiddenAndReused) {
  double value = 1.0;
  Dialogs::Dialog* seen[2] = {};
  // The callback is queued before One is called, because One returns only when the dialog has
  // ended. It notes the front dialog while that is still open.
  for (Dialogs::Dialog*& d : seen) {
    Headless::Call([](void* user) { *static_cast<Dialogs::Dialog**>(user) = Dialogs::FrontDialog(); }, &d);
    Script("key return\n");
    EXPECT_TRUE(InputDialog::One("Value", "x", &value, InputDialog::kDouble));
    // The dialog must still exist here, just hidden. That the second round gives the same pointer
    // shows it was reused.
    EXPECT_FALSE(Windows::IsVisible(Dialogs::GetDialogWindow(d)));
  }
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  // Queued answers: 2 cancels, 1 is OK; untouched, the values read back.
  value = 0.125;
  Alert::PushAnswer(2);
  EXPECT_FALSE(InputDialog::One("Value", "x", &value, InputDialog::kDouble));
  Alert::PushAnswer(1);
  EXPECT_TRUE(InputDialog::One("Value", "x", &value, InputDialog::kDouble));
  EXPECT_DOUBLE_EQ(value, 0.125);
}

TEST_F(InputDialogTest, WithoutItsTemplateTwoGivesFalse) {
  // The guard needs a name: an unnamed temporary would be destroyed at the end of this statement,
  // before Two is called.
  const WithoutTemplate missing(2011);
  std::int32_t a = 1;
  std::int32_t b = 2;
  EXPECT_FALSE(InputDialog::Two("T", "a", &a, InputDialog::kInt32, "b", &b, InputDialog::kInt32));
  EXPECT_EQ(a, 1);
}

// A dialog kept from an earlier call shows the new call's title and
// labels, the longest labels the program gives whole.
TEST_F(InputDialogTest, AKeptDialogShowsTheNewTitleAndLabelsWhole) {
  double values[3] = {1.0, 1.0, 1.0};
  // The first call only serves to create the dialog with other texts, and Escape leaves the values
  // as they are.
  Script("key escape\n");
  EXPECT_FALSE(InputDialog::Three("External Gain Correction Factors:", "   Gain [0.005..0.2mV/pA]", &values[0],
                                  InputDialog::kDouble, "   Gain [0.5..20mV/pA]", &values[1], InputDialog::kDouble,
                                  "   Gain [50..2000mV/pA]", &values[2], InputDialog::kDouble));
  // Queued before the Escape, so the picture is taken while the second dialog is open. Title or
  // labels left over from the first call would show in it.
  QueueGoldenCheck("input_2012_kept");
  Script("key escape\n");
  EXPECT_FALSE(InputDialog::Three("External Zero Offsets:", "   Offset [V] of low range", &values[0],
                                  InputDialog::kDouble, "   Offset [V] of med. range", &values[1],
                                  InputDialog::kDouble, "   Offset [V] of high range", &values[2],
                                  InputDialog::kDouble));
}

// One field of each kind, confirmed without typing, so the values pass through their displayed
// text and back.
TEST_F(InputDialogTest, FourNumbersAsDrawn) {
  std::int16_t count = 12;
  std::int32_t samples = 40000;
  float gain = 2.5f;
  double offset = -0.0015;
  QueueGoldenCheck("input_2013");
  Script("key return\n");
  EXPECT_TRUE(InputDialog::Four("Slow capacitance", "Count:", &count, InputDialog::kInt16, "Samples:", &samples,
                                InputDialog::kInt32, "Gain:", &gain, InputDialog::kSingle, "Offset:", &offset,
                                InputDialog::kDouble));
  // 40000 does not fit in 16 bits, so it comes back whole only if the field is read with its own
  // kind.
  EXPECT_EQ(samples, 40000);
  // The offset must be shown with enough digits to read back as -0.0015; rounded to three decimals
  // it would change.
  EXPECT_DOUBLE_EQ(offset, -0.0015);
}

}  // namespace
