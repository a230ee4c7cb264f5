// The Calibrate menu in the running program: its items, how they are
// enabled, checked and named before and after Initialize and as the
// amplifier's facts change, and how the open menu looks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "amplifier/T3Base.h"
#include "amplifier/T3Types.h"
#include "calibration/SimulatedHardware.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/Tlv3Base.h"
#include "usb_amplifier/Tlv6Firmware.h"
#include "calibration/tests/Mereth_fixture.h"
#include "dialogs/Alert.h"
#include "platform/MenuDraw.h"
#include "platform/tests/Golden_fixture.h"
#include "shell/ModMenus.h"
#include "sim/amplifier/AmplifierRackWiring.h"

namespace {

constexpr int kCancel = 2;
constexpr int kItems = 19;

class CalibMenuRun : public MerethTest {
 protected:
  static void StartNewBoard() {
    Alert::PushAnswer(kCancel);
    Initialize();
    Alert::ClearAnswers();
  }
};

std::string Text(int item) {
  char text[ModMenus::kTextSize] = {};
  ModMenus::GetItemText(T3CalibMenu::Menu, item, text);
  return text;
}

// The items whose owner flag is on, as "1 2 3 ...".
std::string EnabledItems() {
  std::string items;
  for (int item = 1; item <= ModMenus::CountItems(T3CalibMenu::Menu); ++item) {
    if (ModMenus::Info[T3CalibMenu::Menu].enabled[item]) items += std::to_string(item) + " ";
  }
  return items;
}

std::string CheckedItems() {
  std::string items;
  for (int item = 1; item <= ModMenus::CountItems(T3CalibMenu::Menu); ++item) {
    if (ModMenus::GetItemChecked(T3CalibMenu::Menu, item)) items += std::to_string(item) + " ";
  }
  return items;
}

void ExpectMenuLooksLike(const char* golden) {
  const Menus::Menu* menu = ModMenus::Info[T3CalibMenu::Menu].menu;
  const Geometry::Rect r = MenuDraw::MenuRect(menu, Geometry::Point{0, 0});
  Canvas canvas(r.right + 2, r.bottom + 2);
  MenuDraw::DrawMenu(canvas.CanvasPort(), menu, Geometry::Point{1, 1}, 0);
  EXPECT_TRUE(MatchesGolden(canvas.Pixels(), golden));
}

TEST_F(CalibMenuRun, TheMenuOfItsOwnHasItsItemsInTheirPlaces) {
  Run([] {
    const std::vector<std::string> expected = {
        "Calibrate",        "Full Test",    "External Gain Calibration", "External Zero Calibration",
        "-",                "Scale from/to EEPROM", "Scale from/to Disk", "-",
        "Save Protocol",    "Print Protocol File",  "-",                 "Join Units",
        "Split Units",      "Upgrade FPGA", "Upgrade Firmware",          "Upgrade Board Version",
        "Identify Amplifier Unit", "-",     "Version Information"};
    ASSERT_EQ(ModMenus::CountItems(T3CalibMenu::Menu), kItems);
    for (int item = 1; item <= kItems; ++item) {
      if (expected[item - 1] == "-") {
        EXPECT_FALSE(ModMenus::Info[T3CalibMenu::Menu].selectable[item]) << item;
      } else {
        EXPECT_EQ(Text(item), expected[item - 1]) << item;
      }
    }
    EXPECT_EQ(T3CalibMenu::iJoinUnits, 12);
    EXPECT_EQ(T3CalibMenu::iIdentify, 17);
    EXPECT_EQ(T3CalibMenu::iWriteInfo, 19);
    // Before the interface is open only the QRN 5+5's unit items follow it.
    EXPECT_EQ(EnabledItems(), "12 13 14 15 ");
    EXPECT_EQ(CheckedItems(), "7 ");
    ExpectMenuLooksLike("calibrate_menu_closed_interface");

    StartNewBoard();
    // The default board ('R') may keep its scale in the EEPROM or on disk.
    EXPECT_EQ(EnabledItems(), "1 2 3 4 6 7 9 10 12 13 14 15 19 ");
    EXPECT_EQ(CheckedItems(), "6 ");
    EXPECT_NE(Text(19), "Version Information");
    EXPECT_EQ(Text(19).rfind(T3Base::Title, 0), 0u) << Text(19);
    ExpectMenuLooksLike("calibrate_menu_initialized");
  });
}

// The amplifier facts of the TLV 6 chosen in the main dialog, the unit of
// the letter given.
void ChooseTlv6(char letter) {
  T3Base::AmplKind = T3Types::KindTlv2;
  T3Base::ADBoard = ZRVBase::BoardNone;
  T3Base::BoardVersion = letter;
}

TEST_F(CalibMenuRun, TheAmplifiersFactsEnableCheckAndNameTheItems) {
  struct Case {
    const char* what;
    void (*change)();
    const char* enabled;
    const char* checked;
    const char* item16;
  };
  const Case cases[] = {
      {"scale from disk", [] { T3Base::ScaleFromDisk = true; }, "1 2 3 4 6 7 9 10 12 13 14 15 19 ", "7 ",
       "Upgrade Board Version"},
      {"a selector position", [] { T3Types::State.Selector = 1; }, "1 2 3 4 9 10 12 13 14 15 19 ", "7 ",
       "Upgrade Board Version"},
      {"without bit 13", [] { T3Base::HardwareVersion &= ~0x2000; }, "1 2 3 4 9 10 12 13 14 15 19 ", "7 ",
       "Upgrade Board Version"},
      {"a board to upgrade", [] { T3Base::BoardVersion = 'F'; }, "1 2 3 4 6 7 9 10 12 13 14 15 16 19 ", "6 ",
       "Upgrade Board Version"},
      {"the TLV 6", [] { ChooseTlv6('C'); }, "1 2 3 4 6 7 9 10 12 13 14 15 19 ", "6 ", "Set Serial Number"},
      {"the TLV 6 of letter E", [] { ChooseTlv6('E'); }, "1 2 3 4 6 7 9 10 12 13 14 15 19 ", "6 ",
       "Set Serial Number"},
      // The letter the TLV 6 once had makes no TLV 6 of another amplifier.
      {"a TLV 3 board of letter C",
       [] {
         T3Base::AmplKind = T3Types::KindTlv3;
         T3Base::BoardVersion = 'C';
       },
       "1 2 3 4 6 7 9 10 12 13 14 15 19 ", "6 ", "Upgrade Board Version"},
      {"an amplifier before the TLV 3", [] { T3Types::State.ModelKind = T3Types::KindTlv2; },
       "12 13 14 15 19 ", "6 ", "Upgrade Board Version"},
      // Nothing is calibrated, tested or stored for a board no start-up
      // read; its protocol files may still be printed.
      {"a board no start-up read", [] { Tlv3Base::AmplifierRead = false; }, "10 12 13 14 15 19 ", "6 ",
       "Upgrade Board Version"},
      // Last: the link stays open until the run ends.
      {"the TLV 6 of letter D connected",
       [] {
         ChooseTlv6('D');
         ASSERT_TRUE(Tlv6Firmware::ConnectToTlv6(false));
       },
       "1 2 3 4 6 7 9 10 12 13 14 15 16 19 ", "6 ", "Set Serial Number"},
  };
  Run([&] {
    StartNewBoard();
    const T3Types::AmplifierState state = T3Types::State;
    const std::uint16_t hardware = T3Base::HardwareVersion;
    const char letter = T3Base::BoardVersion;
    const T3Types::AmplifierKind kind = T3Base::AmplKind;
    const ZRVBase::BoardType board = T3Base::ADBoard;
    for (const Case& c : cases) {
      c.change();
      T3CalibMenu::UpdateVersionMenu();
      EXPECT_EQ(EnabledItems(), c.enabled) << c.what;
      EXPECT_EQ(CheckedItems(), c.checked) << c.what;
      EXPECT_EQ(Text(16), c.item16) << c.what;
      T3Types::State = state;
      T3Base::HardwareVersion = hardware;
      T3Base::BoardVersion = letter;
      T3Base::AmplKind = kind;
      T3Base::ADBoard = board;
      T3Base::ScaleFromDisk = false;
      Tlv3Base::AmplifierRead = true;
    }
    Tlv6Firmware::Shutdown();
    T3CalibMenu::UpdateVersionMenu();
  });
}

// A board that does not answer at Initialize, or no longer at a run's
// preparation: the items that would calibrate, test or store records for
// it are not offered.
TEST_F(CalibMenuRun, ABoardThatDoesNotAnswerIsOfferedNothingToCalibrateTestOrStore) {
  static constexpr char kNotForTheBoard[] = "10 12 13 14 15 19 ";
  UseRack("boards_per_rack = 2\nboards.0.present = false\n");
  Run([] {
    Alert::PushAnswer(kCancel);
    Initialize();
    KeepRunning();
    EXPECT_FALSE(Tlv3Base::AmplifierRead);
    EXPECT_EQ(EnabledItems(), kNotForTheBoard);
  });
  UseRack("");
  Run([] {
    StartNewBoard();
    ASSERT_EQ(EnabledItems(), "1 2 3 4 6 7 9 10 12 13 14 15 19 ");
    SimulatedHardware::Rack()->ChangeBoard(0, 0, [](AmplifierBoardConfig& board) { board.mux_gain = 0.0; });
    Alert::PushAnswer(kCancel);
    EXPECT_FALSE(T3CalibMenu::PrepareTlv3(false));
    KeepRunning();
    EXPECT_EQ(EnabledItems(), kNotForTheBoard);
  });
}

TEST_F(CalibMenuRun, TwoActiveUnitsCanBeIdentified) {
  UseRack("racks = 2\n");
  Run([] {
    StartNewBoard();
    EXPECT_TRUE(ModMenus::Info[T3CalibMenu::Menu].enabled[T3CalibMenu::iIdentify]);
  });
}

}  // namespace
