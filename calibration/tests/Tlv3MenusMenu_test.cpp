// The amplifier menu installed in the running program as a host would:
// which items it has and their numbers, the C-fast submenu's marks, and the
// settings items answered by scripted keys and queued answers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Types.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/Tlv3Base.h"
#include "calibration/Tlv3Init.h"
#include "calibration/Tlv3Menus.h"
#include "calibration/tests/Mereth_fixture.h"
#include "dialogs/Alert.h"
#include "foundation/Strings.h"
#include "platform/headless/Headless.h"
#include "shell/ModMenus.h"

namespace {

// Answers are button numbers and mean something only for the dialog that takes them: 2 cancels an
// input dialog, accepts a large amplitude and says No to a question. Queued answers must therefore
// follow the order in which the dialogs appear.
constexpr int kCancel = 2;  // of the input dialogs
constexpr int kAccept = 2;  // of the large-amplitude question
constexpr int kDecline = 3;
constexpr int kOk = 3;  // the only button of the cycle count's refusal
constexpr int kYes = 1;
constexpr int kNo = 2;

std::vector<std::string> Items(int menu) {
  std::vector<std::string> texts;
  // Menu items count from 1, so the text of item n ends up at index n - 1.
  for (int item = 1; item <= ModMenus::CountItems(menu); ++item) {
    char text[ModMenus::kTextSize] = {};
    ModMenus::GetItemText(menu, item, text);
    texts.emplace_back(text);
  }
  return texts;
}

// A failed ASSERT leaves only this helper, not the test that called it; the test would go on to
// choose its item without the keys.
void Script(const std::string& steps) { ASSERT_TRUE(Headless::RunScript(Text(steps))); }

// Looks up the menu's number at each call, since a Shutdown and a new Install may change it; the
// menu has to be installed.
void ChooseItem(int item) { ModMenus::ExecuteMenuProc(Tlv3Menus::Tlv3Menu, item); }

// Everything the menu reads, as on a TLV 4 USB on the QRN 5+5 without
// extended ranges or reference-gain trim, read by a start-up.
void PlainTlv4() {
  Tlv3Base::AmplifierRead = true;
  T3Base::AmplKind = T3Types::KindTlv4USB;
  T3Base::ADBoard = ZRVBase::BoardQRN55;
  T3Base::BoardVersion = 'R';
  Strings::Assign(T3Base::Title, "TLV4_USB");
  // Both options are cleared here, so a test that wants one sets it after this call and before
  // Install.
  T3Types::State.HasCFastHigh = false;
  T3Types::State.HasVrefX2 = false;
}

class AmplifierMenu : public MerethTest {
 protected:
  bool Has(const std::string& part) const { return Alerts().find(part) != std::string::npos; }
  int Count(const std::string& part) const {
    int count = 0;
    // Moves on by one character after each hit, so the search ends at npos once no further match
    // is left.
    for (std::size_t at = Alerts().find(part); at != std::string::npos; at = Alerts().find(part, at + 1)) ++count;
    return count;
  }
};

// One menu to build and what it must show. calibItem is the expected number of "Test and
// Calibrate", or 0 where the menu lacks it.
struct Layout {
  const char* name;
  std::function<void()> setUp;
  std::vector<std::string> items;
  int calibItem;
};

// The menu of the TLV 6 on no AD/DA board, the unit of the letter given,
// while initialising.
void InstallForTlv6(char letter) {
  // The TLV 6 is installed under KindTlv2, the same kind as the older amplifier in the first
  // layout; the missing board, the title and the options passed to Install set the two cases
  // apart.
  T3Base::AmplKind = T3Types::KindTlv2;
  T3Base::ADBoard = ZRVBase::BoardNone;
  T3Base::BoardVersion = letter;
  ZRV::SetBoardType(ZRVBase::BoardNone);
  Strings::Assign(T3Base::Title, "TLV6");
  Tlv3Menus::Install("TLV6", T3Types::KindTlv2, false, false, false, false, true, true, false);
}

TEST_F(AmplifierMenu, ItsItemsFollowTheKindTheBoardAndTheChosenOptions) {
  const Layout layouts[] = {
      {"an older kind on a ZRV-24 without initialising: only the optional rows",
       [] {
         T3Base::AmplKind = T3Types::KindTlv2;
         T3Base::ADBoard = ZRVBase::BoardZRV24;
         T3Base::BoardVersion = 'B';
         // The last option but one is false here and true in the other layouts, which are the ones
         // with an Initialize item.
         Tlv3Menus::Install("Ampl", T3Types::KindTlv2, true, true, true, true, true, false, true);
       },
       {"Enable Batch Control", "Enable Background", "Monitor Refresh Interval", "Search Mode Delay",
        "Minimum Test Pulse Interval"},
       0},
      {"a TLV 4 USB with extended C-fast on the QRN 5+5",
       [] {
         PlainTlv4();
         // Has to come after PlainTlv4, which clears it; it brings in the "Extended C-fast Range"
         // row. Separators count as items too: six settings and one "-" put "Test and Calibrate"
         // at 8.
         T3Types::State.HasCFastHigh = true;
         Tlv3Menus::Install("TLV", T3Types::KindTlv4USB, false, false, false, false, true, true, false);
       },
       {"C-fast Mode", "Extended C-fast Range", "Log Tracking", "Auto C-slow Settings", "Auto Rs-Comp Settings",
        "Timeout Settings", "-", "Test and Calibrate", "Initialize TLV4_USB", "Join two Units",
        "Split joined Units", "-", "TLV4_USB-R"},
       8},
      {"the TLV 6 on no AD/DA board, initialising", [] { InstallForTlv6('C'); },
       {"-", "Initialize TLV6 and No AD-Board", "-", "TLV6-C"}, 0},
      // Its letter is the unit's own: one of E is the TLV 6 as well.
      {"the TLV 6 of letter E", [] { InstallForTlv6('E'); },
       {"-", "Initialize TLV6 and No AD-Board", "-", "TLV6-E"}, 0},
  };
  Run([&layouts] {
    for (const Layout& layout : layouts) {
      SCOPED_TRACE(layout.name);
      // Takes the previous menu away before the globals change, so each layout is built from
      // nothing.
      Tlv3Menus::Shutdown();
      layout.setUp();
      EXPECT_EQ(Items(Tlv3Menus::Tlv3Menu), layout.items);
      EXPECT_EQ(Tlv3Menus::iCalibMenu, layout.calibItem);
    }
    Tlv3Menus::Shutdown();
    // A menu number of 0 stands for no menu installed.
    EXPECT_EQ(Tlv3Menus::Tlv3Menu, 0);
  });
}

TEST_F(AmplifierMenu, TheCFastModeFollowsTheHighRangeAndTheChoice) {
  Run([] {
    PlainTlv4();
    T3Types::State.HasCFastHigh = true;
    // The high range is on while the stored choice is the lookup table, so the marks show which of
    // the two wins.
    T3Types::State.CFastHigh = true;
    T3Base::ComputedCFast = false;
    Tlv3Menus::Install("TLV", T3Types::KindTlv4USB, false, false, false, false, false, false, false);
    const int cfast = Tlv3Menus::CFastMenu;
    ASSERT_NE(cfast, 0);
    EXPECT_EQ(Items(cfast), (std::vector<std::string>{"Use Lookup Table", "Computed"}));
    EXPECT_FALSE(ModMenus::GetItemEnabled(cfast, 1));
    EXPECT_FALSE(ModMenus::GetItemEnabled(cfast, 2));
    EXPECT_TRUE(ModMenus::GetItemChecked(cfast, 2)) << "the high range computes C-fast";
    EXPECT_TRUE(ModMenus::GetItemChecked(Tlv3Menus::Tlv3Menu, Tlv3Menus::iCFastRange));

    T3Types::State.CFastHigh = false;
    // The range was changed directly in the state, not through the menu, so the marks have to be
    // brought up to date by hand. The stored choice, still the lookup table, then shows again.
    Tlv3Menus::UpdateMenu();
    EXPECT_TRUE(ModMenus::GetItemEnabled(cfast, 1));
    EXPECT_TRUE(ModMenus::GetItemChecked(cfast, 1));
    EXPECT_FALSE(ModMenus::GetItemChecked(cfast, 2));
    // Choosing an item stores the choice and moves the mark by itself; no UpdateMenu is needed
    // here.
    ModMenus::ExecuteMenuProc(cfast, 2);
    EXPECT_TRUE(T3Base::ComputedCFast);
    EXPECT_TRUE(ModMenus::GetItemChecked(cfast, 2));
    EXPECT_FALSE(ModMenus::GetItemChecked(cfast, 1));

    // Remembers the setting as found, so the test checks that it flips without relying on its
    // start value.
    const bool background = Tlv3Base::BackgroundEnabled;
    Tlv3Menus::Shutdown();
    // The first option after the kind is what adds the background item; the earlier Install had it
    // off.
    Tlv3Menus::Install("TLV", T3Types::KindTlv4USB, true, false, false, false, false, false, false);
    ChooseItem(Tlv3Menus::iBackground);
    EXPECT_EQ(Tlv3Base::BackgroundEnabled, !background);
    EXPECT_EQ(ModMenus::GetItemChecked(Tlv3Menus::Tlv3Menu, Tlv3Menus::iBackground), !background);
  });
}

TEST_F(AmplifierMenu, DelaysAndTimeoutsKeepTheirLimits) {
  Run([] {
    PlainTlv4();
    Tlv3Menus::Install("TLV", T3Types::KindTlv4USB, false, true, true, false, false, false, false);
    // The keys are queued before the item is chosen, because the dialog runs inside ChooseItem and
    // takes them there.
    Script("key delete\ntype 0.1\nkey return\n");
    ChooseItem(Tlv3Menus::iSearchDelay);
    // The typed 0.1 is below the limit and is stored as 0.3333.
    EXPECT_DOUBLE_EQ(T3Types::State.SearchDelay, 0.3333);
    Script("key delete\ntype -1\nkey return\n");
    ChooseItem(Tlv3Menus::iRmembDelay);
    // A negative entry ends up as 0.3, whereas the 0.75 typed next is kept as it is.
    EXPECT_DOUBLE_EQ(Tlv3Base::RmembDelay, 0.3);
    Script("key delete\ntype 0.75\nkey return\n");
    ChooseItem(Tlv3Menus::iRmembDelay);
    EXPECT_DOUBLE_EQ(Tlv3Base::RmembDelay, 0.75);
    // Three fields in one dialog, with a tab between them: 0.5 and 0 are raised to 1, and 12
    // stays.
    Script("type 0.5\nkey tab\ntype 12\nkey tab\ntype 0\nkey return\n");
    ChooseItem(Tlv3Menus::iTimeouts);
    EXPECT_DOUBLE_EQ(T3Base::TimeoutCFast, 1.0);
    EXPECT_DOUBLE_EQ(T3Base::TimeoutOffset, 12.0);
    EXPECT_DOUBLE_EQ(T3Base::TimeoutGLeak, 1.0);
  });
}

TEST_F(AmplifierMenu, TheCalibrateMenuUnderItsCalibrationItemHasTenItems) {
  Run([] {
    PlainTlv4();
    T3CalibMenu::Shutdown();
    Tlv3Menus::Install("TLV", T3Types::KindTlv4USB, false, false, false, false, true, true, false);
    // The amplifier menu must be there first, since this menu is hung under its item iCalibMenu,
    // as the submenu check below shows.
    T3CalibMenu::Install(true, ModDialogUt::NoProc, ModDialogUt::NoProc, ModDialogUt::NoProc);
    ASSERT_NE(T3CalibMenu::Menu, 0);
    EXPECT_EQ(ModMenus::Info[Tlv3Menus::Tlv3Menu].submenu[Tlv3Menus::iCalibMenu], T3CalibMenu::Menu);
    EXPECT_EQ(Items(T3CalibMenu::Menu),
              (std::vector<std::string>{"Calibrate", "Full Test", "External Gain Calibration",
                                        "External Zero Calibration", "-", "Scale from/to EEPROM",
                                        "Scale from/to Disk", "-", "Save Protocol", "Print Protocol File"}));
    // An item number of 0 means the item was left out, which agrees with the ten rows above.
    EXPECT_EQ(T3CalibMenu::iIdentify, 0);
    EXPECT_EQ(T3CalibMenu::iWriteInfo, 0);
    // The amplifier menu takes its submenu with it.
    Tlv3Menus::Shutdown();
    T3CalibMenu::InitModule();
  });
}

std::string ItemText(int item) {
  char text[ModMenus::kTextSize] = {};
  ModMenus::GetItemText(Tlv3Menus::Tlv3Menu, item, text);
  return text;
}

TEST_F(AmplifierMenu, InitializeAsksFirstAndOnYesBringsTheAmplifierBack) {
  Run([] {
    // No records yet: "No SCALE file loaded." is cancelled (its second
    // button) each time.
    Alert::PushAnswer(kCancel);
    Initialize();
    KeepRunning();
    ASSERT_GT(ZRV::Status(), 0);
    // Releases the amplifier first, so that answering No can be told from Yes by the status alone.
    Tlv3Init::Shutdown();
    Tlv3Menus::Install("TLV", T3Base::AmplKind, false, false, false, false, true, true, false);
    Alert::PushAnswer(kNo);
    ChooseItem(Tlv3Menus::iInitTlv3);
    EXPECT_LT(ZRV::Status(), 1) << "No leaves the amplifier released";
    // Two answers are needed this time: Yes to the question, then Cancel for the missing SCALE
    // file that the new start-up reports.
    Alert::PushAnswer(kYes);
    Alert::PushAnswer(kCancel);
    ChooseItem(Tlv3Menus::iInitTlv3);
    EXPECT_GT(ZRV::Status(), 0);
    // The start-up has read a serial number, so the last row carries it in front of the letter.
    EXPECT_EQ(ItemText(Tlv3Menus::iSerialNo), "TLV4_USB, Serial No 123456-R");
  });
  // Asked once for the No and once for the Yes.
  EXPECT_EQ(Count("Are you sure you want to RE-INITIALIZE the TLV4_USB ?"), 2) << Alerts();
}

TEST_F(AmplifierMenu, AStimulusRangeWithoutItsScaleFileStaysAsItWas) {
  // A letter whose boards have the doubled stimulus range.
  UseRack("boards.0.letter = T\n");
  Run([] {
    Alert::PushAnswer(kCancel);
    Initialize();
    KeepRunning();
    ASSERT_GT(ZRV::Status(), 0);
    ASSERT_TRUE(T3Types::State.HasVrefX2);
    // The record is to come from a scale file that is not there.
    T3Base::ScaleFromDisk = true;
    Tlv3Menus::Install("TLV", T3Base::AmplKind, false, false, false, false, false, false, false);
    // With item 0 the choice below would test nothing, so the row must exist before it is chosen.
    ASSERT_GT(Tlv3Menus::iVrefX2, 0);
    ChooseItem(Tlv3Menus::iVrefX2);
    // Choosing the item asks for the doubled range, but the record cannot be loaded; both the
    // state and the mark must stay off.
    EXPECT_FALSE(T3Types::State.VrefX2);
    EXPECT_FALSE(ModMenus::GetItemChecked(Tlv3Menus::Tlv3Menu, Tlv3Menus::iVrefX2));
  });
  EXPECT_EQ(Count("Changing Stimulus Range: scale file failed to load!"), 1) << Alerts();
}

// One entry into the settings dialog with the answers to whatever follows. Amplitudes are typed in
// mV and stored in V, so "5 4 8" becomes 0.005, 4 and 8.
struct CSlowCase {
  const char* typed;  // amplitude in mV, cycles, time-out in s
  std::vector<int> answers;
  double amplitude;  // stored, V
  int cycles;
  double timeout;
  const char* message;  // "" when no alert may show
  int times;            // how often it shows
};

TEST_F(AmplifierMenu, TheAutoCSlowSettingsAreCheckedBeforeTheyAreStored) {
  // The rows sit on the limits: 4 and 38 cycles pass while 3 and 39 are refused, 20 mV goes
  // through without a question while 25 mV raises one, and a time-out of 0.5 is stored as 1. A
  // cancelled dialog must leave 0.004, 12 and 6.
  const CSlowCase cases[] = {
      {"5 4 8", {}, 0.005, 4, 8, "", 0},
      {"5 38 8", {}, 0.005, 38, 8, "", 0},
      {"20 10 8", {}, 0.02, 10, 8, "", 0},
      {"1 10 0.5", {}, 0.001, 10, 1, "", 0},
      // Refused, asked again with the same values, refused again, cancelled.
      {"5 3 8", {kOk, 1, kOk, kCancel}, 0.004, 12, 6, "Too few C-slow Cycles: 3.", 2},
      {"5 39 8", {kOk, kCancel}, 0.004, 12, 6, "Too many C-slow Cycles: 39.", 1},
      {"25 10 8", {kAccept}, 0.025, 10, 8, "V ) is very large.", 1},
      {"25 10 8", {kDecline, kCancel}, 0.004, 12, 6, "V ) is very large.", 1},
      {"0.5 10 8", {kCancel}, 0.004, 12, 6, "V ) must be  >=  1mV.", 1},
      // An accepted amplitude does not save a count out of range.
      {"25 40 8", {kAccept, kOk, kCancel}, 0.004, 12, 6, "Too many C-slow Cycles: 40.", 1},
  };
  for (const CSlowCase& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each case has a run of its own, so the alerts counted afterwards are those of this case
    // only.
    Run([&c] {
      PlainTlv4();
      // No case types any of these three values, so a field that was stored, or wrongly left
      // alone, is sure to show.
      T3Types::State.AutoCSlowAmplitude = 0.004;
      T3Types::State.AutoCSlowCycles = 12;
      T3Types::State.AutoCSlowTimeout = 6;
      Tlv3Menus::Install("TLV", T3Types::KindTlv4USB, false, false, false, false, false, false, false);
      std::string steps = "type ";
      // Each blank becomes a step to the next field: "5 4 8" gives type 5, tab, type 4, tab, type
      // 8.
      for (const char* p = c.typed; *p != '\0'; ++p) steps += *p == ' ' ? std::string("\nkey tab\ntype ") : std::string(1, *p);
      Script(steps + "\nkey return\n");
      // The keys serve the first showing of the dialog and the queue serves what comes after. In
      // the last row kAccept takes the 25 mV, kOk closes the refusal of 40 cycles, and kCancel
      // leaves the dialog when it returns.
      for (int answer : c.answers) Alert::PushAnswer(answer);
      ChooseItem(Tlv3Menus::iAutoCSlow);
      EXPECT_DOUBLE_EQ(T3Types::State.AutoCSlowAmplitude, c.amplitude);
      EXPECT_EQ(T3Types::State.AutoCSlowCycles, c.cycles);
      EXPECT_DOUBLE_EQ(T3Types::State.AutoCSlowTimeout, c.timeout);
    });
    if (*c.message == '\0') {
      // No refusal: the settings' own dialog is all the log shows.
      EXPECT_FALSE(Has("C-slow Cycles") || Has("V ) ")) << Alerts();
    } else {
      EXPECT_EQ(Count(c.message), c.times) << Alerts();
    }
  }
}

}  // namespace
