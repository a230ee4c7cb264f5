#include "calibration/Tlv3Mereth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/QRN55Tools.h"
#include "acquisition/ZRV.h"
#include "amplifier/T3AD.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Types.h"
#include "shell/MacEnv.h"
#include "calibration/T3CalHF.h"
#include "calibration/T3MakeAuto.h"
#include "calibration/Tlv3Base.h"
#include "calibration/Tlv3Menus.h"
#include "calibration/tests/Mereth_fixture.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialogUt.h"
#include "foundation/RealTime.h"
#include "platform/AppleEvents.h"
#include "platform/Events.h"
#include "platform/Session.h"
#include "selftest/T3Tester.h"
#include "shell/ModMenus.h"
#include "terminal/EditMenus.h"
#include "terminal/TermWindow.h"

namespace {

constexpr int kType = 1;
constexpr int kBoard = 2;
constexpr int kSlot = 3;

TEST_F(MerethTest, StartsWithTheTlv4UsbOnTheUsbInterfaceAndNoAmplifierNumber) {
  Run([] {
    EXPECT_EQ(ItemValue(kType), 3);
    EXPECT_EQ(ItemValue(kSlot), 1);
    EXPECT_FALSE(ItemEnabled(kSlot));
    EXPECT_FALSE(ItemEnabled(kBoard));
    EXPECT_TRUE(T3Base::TesterMode);
  });
}

TEST_F(MerethTest, TheNotebookStartsHiddenAndEmptyBehindItsMenus) {
  Run([] {
    EXPECT_NE(TermWindow::Terminal, nullptr);
    EXPECT_FALSE(TermWindow::Visible);
    const std::vector<std::string> lines = Notebook();
    ASSERT_GE(lines.size(), 2U);
    EXPECT_NE(lines[0].find(':'), std::string::npos) << "the time of the clearing: " << lines[0];

    struct MenuItem {
      int menu;
      int item;
      char key;
    };
    const MenuItem items[] = {
        {ModMenus::FileMenu, 1, 'S'},  {ModMenus::FileMenu, 2, 0},   {ModMenus::FileMenu, 4, 0},
        {ModMenus::FileMenu, 5, 0},    {ModMenus::FileMenu, 6, 'P'}, {EditMenus::Menu, EditMenus::kSelectAll, 'A'},
        {EditMenus::Menu, EditMenus::kFind, 'F'},  {EditMenus::Menu, EditMenus::kFindSame, 'G'},
        {EditMenus::Menu, EditMenus::kFindSelect, 'H'}, {EditMenus::Menu, EditMenus::kReplace, 'R'},
        {EditMenus::Menu, EditMenus::kReplaceSame, 'T'},
    };
    for (const MenuItem& m : items) {
      char key = 0;
      ModMenus::GetCommandKey(m.menu, m.item, key);
      EXPECT_EQ(key, m.key) << "menu " << m.menu << " item " << m.item;
      EXPECT_TRUE(ModMenus::GetItemEnabled(m.menu, m.item)) << "menu " << m.menu << " item " << m.item;
    }

    // File > Save stores the notebook under its title.
    ModMenus::Info[ModMenus::FileMenu].procedures[1]();
    bool saved = false;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      saved = saved || entry.path().filename().string().starts_with("Notebook_");
    }
    EXPECT_TRUE(saved);

    // "Show Notebook" brings it to the front.
    ModMenus::Info[TermWindow::Menu].procedures[TermWindow::iOpen]();
    EXPECT_TRUE(TermWindow::Visible);
  });
}

TEST_F(MerethTest, ANewBoardWithoutRecordsGoesOnWhenTheOperatorSaysSo) {
  Run([] {
    // The missing records are offered with "Cancel" (tester mode), which
    // goes on without them.
    Alert::PushAnswer(2);
    Initialize();
    EXPECT_TRUE(ItemEnabled(kBoard));
    EXPECT_TRUE(EntryEnabled(kBoard, 1));
    EXPECT_FALSE(EntryEnabled(kBoard, 2));
  });
  EXPECT_NE(Alerts().find("  [3 Cancel] [[4 Repeat]] -> Cancel"), std::string::npos) << Alerts();
}

// Version Information shows the board a start-up read; where none read it
// (the start-up failed, or the amplifier was released when the type
// changed) it says so instead of showing the defaults.
TEST_F(MerethTest, VersionInformationSaysWhenNoBoardWasRead) {
  // The box's first two texts.
  const auto box = [] {
    Tlv3Menus::HardwareTexts texts;
    Tlv3Menus::GetHardwareOptions(texts);
    return std::string(texts[0].data()) + "|" + texts[1].data();
  };
  const auto notRead = [&] {
    const std::string shown = box();
    EXPECT_EQ(shown.rfind("TLV4_USB, QRN 5+5 (Driver: ", 0), 0u) << shown;
    EXPECT_NE(shown.find(")|The board was not read: Initialize has not succeeded."), std::string::npos) << shown;
  };
  Run([&] {
    notRead();
    Alert::PushAnswer(2);  // the new board's missing records: Cancel
    Initialize();
    KeepRunning();
    EXPECT_EQ(box().rfind("TLV4_USB, Version R, QRN 5+5", 0), 0u) << box();
    Choose(kType, 3);
    notRead();
  });
  UseRack("boards.0.present = false\n");
  Run([&] {
    Alert::PushAnswer(2);  // the board does not answer: Cancel
    Initialize();
    notRead();
  });
}

TEST_F(MerethTest, PK518KeepsItsPopupEntry) {
  Run([] {
    Choose(kType, 7);
    Alert::PushAnswer(2);
    Initialize();
    EXPECT_EQ(ItemValue(kType), 7);
    EXPECT_TRUE(T3Base::MapActiveBoard);
  });
  EXPECT_NE(Alerts().find("PK518/2"), std::string::npos) << Alerts();
}


TEST_F(MerethTest, TheTypePopupBothWays) {
  Run([] {
    const struct {
      int chosen;
      T3Types::AmplifierKind kind;
      ZRVBase::BoardType board;
      int slot;
      bool slotEnabled;
      int shown;
    } rows[] = {
        {0, T3Types::KindTlv3, ZRVBase::BoardZRV24, 0, true, 0},
        {2, T3Types::KindTlv4Plus, ZRVBase::BoardZRV28, 0, true, 2},
        {1, T3Types::KindTlv4, ZRVBase::BoardQRN2400, 0, false, 1},
        {3, T3Types::KindTlv4USB, ZRVBase::BoardQRN55, 1, false, 3},
        {4, T3Types::KindTlv3, ZRVBase::BoardZRV24, 0, true, 0},
        {5, T3Types::KindTlv1, ZRVBase::BoardQRN55, 1, false, 5},
        {6, T3Types::KindTlv2, ZRVBase::BoardNone, 1, false, 6},
        {7, T3Types::KindTlv4USB, ZRVBase::BoardQRN55, 1, false, 7},
        {9, T3Types::KindTlv3, ZRVBase::BoardZRV24, 0, true, 0},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(row.chosen);
      Choose(kType, row.chosen);
      EXPECT_EQ(T3Base::AmplKind, row.kind);
      EXPECT_EQ(T3AD::GetBoardType(), row.board);
      EXPECT_EQ(ItemValue(kSlot), row.slot);
      EXPECT_EQ(ItemEnabled(kSlot), row.slotEnabled);
      EXPECT_EQ(T3Base::MapActiveBoard, row.chosen == 7);
      if (row.chosen == 6) {
        EXPECT_EQ(T3Base::BoardVersion, 'C');
        EXPECT_STREQ(T3Base::SerialNumber, "");
      }
      Update(kType);
      EXPECT_EQ(ItemValue(kType), row.shown);
    }
  });
}

// The operator hears which devices stand in, at start and on each
// Initialize, in the main dialog's title, and in the notebook whenever
// they are not the ones it told last; that the folder of unit volumes (the
// test's own) held none comes first.
TEST_F(MerethTest, TellsWhichDevicesAreSimulated) {
  Run([] {
    const auto title = [] { return std::string(ModDialogUt::ItemOf(&Tlv3Base::Dialog, 0)->Text); };
    const auto told = [](const std::string& line) {
      const std::vector<std::string> lines = Notebook();
      return std::count(lines.begin(), lines.end(), line);
    };
    const std::string usb = "Simulated: QRN 5+5 unit, TLV 4 USB board R";
    std::vector<std::string> lines = Notebook();
    const auto at = std::find(lines.begin(), lines.end(), usb);
    ASSERT_NE(at, lines.end());
    ASSERT_NE(at, lines.begin());
    EXPECT_EQ((at - 1)->rfind("No QRN 5+5 unit found in ", 0), 0U) << *(at - 1);
    EXPECT_EQ(title(), "Mereth - " + usb);
    Alert::PushAnswer(2);
    Initialize();
    EXPECT_EQ(told(usb), 1);
    EXPECT_EQ(told(*(at - 1)), 1);
    EXPECT_EQ(title(), "Mereth - " + usb);
    Choose(kType, 6);
    Initialize();
    EXPECT_EQ(Notebook().back(), "Simulated: TLV 6");
    EXPECT_EQ(title(), "Mereth - Simulated: TLV 6");
    Choose(kType, 3);
    Alert::PushAnswer(2);
    Initialize();
    EXPECT_EQ(told(usb), 2);
  });
}

// A simulated rack on a PCI interface is that interface's own amplifier
// unless the rack file names other letters: the program starts on it and
// says so in the title, and a QRN 2400's Initialize takes the board's
// version.
TEST_F(MerethTest, StartsOnTheAmplifierOfTheSimulatedRacksInterface) {
  const struct {
    const char* interface;
    int type;
    const char* devices;
  } racks[] = {
      {"qrn2400", 1, "Simulated: QRN 2400 board, TLV 4 board S"},
      {"zrv28", 2, "Simulated: ZRV-28 board, TLV 4 Plus board Q"},
      {"zrv24", 0, "Simulated: ZRV-24 board, TLV 3 board D"},
  };
  for (const auto& rack : racks) {
    SCOPED_TRACE(rack.interface);
    UseRack(std::string("interface = ") + rack.interface + "\n");
    Run([&] {
      EXPECT_EQ(ItemValue(kType), rack.type);
      EXPECT_EQ(std::string(ModDialogUt::ItemOf(&Tlv3Base::Dialog, 0)->Text), std::string("Mereth - ") + rack.devices);
      if (rack.type != 1) return;
      // Its new chip holds no records: Cancel.
      Alert::PushAnswer(2);
      Initialize();
    });
    if (rack.type != 1) continue;
    EXPECT_EQ(Alerts().find("Incorrect Version"), std::string::npos) << Alerts();
    EXPECT_NE(Alerts().find("Board 1: Reading Scale from EEPROM failed: is empty"), std::string::npos) << Alerts();
  }
}

TEST_F(MerethTest, ATypeChangeReleasesTheHardware) {
  Run([] {
    Alert::PushAnswer(2);
    Initialize();
    EXPECT_GT(ZRV::Status(), 0);
    Choose(kType, 0);
    EXPECT_EQ(ZRV::Status(), 0);
    EXPECT_FALSE(T3Base::Initialized);
  });
}

// The self-tests' start makes the HF calibration and the C-fast table's
// noise limits fresh: the program registers both modules with it.
TEST_F(MerethTest, TheTesterStartResetsTheHFCalibrationAndTheCFastLimits) {
  Run([] {
    T3CalHF::DefNumCycles = 3;
    T3MakeAuto::Nominal.High30kHz = {1.0, 2.0, 3.0};
    T3Tester::InitAllModules();
    EXPECT_EQ(T3CalHF::DefNumCycles, 8);
    EXPECT_TRUE(std::isnan(T3MakeAuto::Nominal.High30kHz.Value)) << "not measured";
    EXPECT_EQ(T3MakeAuto::Nominal.High30kHz.Upper, 2.4e-12);
  });
}

TEST_F(MerethTest, QuitIsRefusedWhileTheFpgaUploads) {
  Run([] {
    QRN55Tools::FPGA_Params.state = 2;
    Tlv3Mereth::Quit();
    EXPECT_FALSE(MacEnv::Terminated);
    EXPECT_EQ(Notebook().back(), "Cannot quit while uploading to the QRN 5+5");
    QRN55Tools::FPGA_Params.state = 0;
  });
}

TEST_F(MerethTest, TheProtocolOfTheDayKeepsEveryRun) {
  const auto initialise = [] {
    // As "TlvProtocol.On" beside the program would.
    Tlv3Mereth::DoDebug = true;
    Alert::PushAnswer(2);
    Initialize();
  };
  // Named and stamped by the calendar's day, whatever the program's clock
  // says.
  const auto today = [] {
    char date[16] = {};
    RealTime::ToAltDate(RealTime::GetCalendarTime(), date, false, false);
    return std::string("Protocol_") + date + ".txt";
  };
  const std::string before = today();
  Run(initialise);
  const std::string after = today();
  std::string name;
  for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
    if (entry.path().filename().string().starts_with("Protocol_")) name = entry.path().filename().string();
  }
  EXPECT_TRUE(name == before || name == after) << Listing();
  ASSERT_EQ(name.size(), std::string("Protocol_01-Jan-2000.txt").size()) << Listing();
  const std::string first = FileContent(name);
  EXPECT_NE(first.find(std::string(MacEnv::Version) + "  ->  " + name.substr(9, 11)), std::string::npos) << first;
  EXPECT_NE(first.find("TLV4_USB, version R\n123456, QRN 5+5\n"), std::string::npos) << first;
  Run(initialise);
  const std::string both = FileContent(name);
  EXPECT_EQ(both.substr(0, first.size()), first);
  EXPECT_NE(both.find("TLV4_USB, version R", first.size()), std::string::npos) << both;
}

// A quit (SIGTERM) at the interface's first look for one while Initialize
// reads the board: the board stays unread, so the day's protocol says that
// the initialisation was aborted and names no version, serial number or
// hardware version, whose defaults would read as a board's.
bool QuitAtTheFirstLook() {
  Session::RequestQuit();
  ZRV::SetStopProc(Tlv3Mereth::Stopping);
  return Tlv3Mereth::Stopping();
}

TEST_F(MerethTest, AQuitThatCutsInitializeShortWritesNoBoardIntoTheProtocol) {
  UseRack("analog = true\n");
  Run([] {
    Tlv3Mereth::DoDebug = true;
    ZRV::SetStopProc(QuitAtTheFirstLook);
    Initialize();
  });
  std::string protocol;
  for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
    if (entry.path().filename().string().starts_with("Protocol_")) protocol = FileContent(entry.path().filename().string());
  }
  EXPECT_NE(protocol.find("Initialization of TLV4_USB aborted: the program quits."), std::string::npos) << protocol;
  for (const char* unread : {", version ", "xxxxxx", "000000000000"}) {
    EXPECT_EQ(protocol.find(unread), std::string::npos) << unread << "\n" << protocol;
  }
}

// A quit at each look for one of each measurement of Initialize that the
// protocol shows (the EEPROM chip select, read on multiplexer channel 1,
// and the multiplexer gain, on channel 10): a reading the quit cut short is
// written as cut short, never as a value, those read whole show the
// board's (5 V, a gain of 1 in size), and those made after the quit,
// which never began, nothing.
std::uint8_t quitMux = 0;
int quitAtLook = 0;
int looksSeen = 0;
// The quit (Ctrl+Q) arrives the look interval after the program's last
// look at its input, so that this look takes it.
bool QuitAtALookOfAMeasurement() {
  if (T3Types::State.Mux == quitMux && ++looksSeen == quitAtLook) {
    AppleEvents::PostQuit();
    RealTime::Wait(Events::kArrivedInterval);
    ZRV::SetStopProc(Tlv3Mereth::Stopping);
  }
  return Tlv3Mereth::Stopping();
}

// What the protocol's lines of the label say: values read, readings cut
// short, and lines that are neither.
struct Readings {
  std::vector<double> values;
  int cutShort = 0;
  std::vector<std::string> others;
};

Readings ReadingsOf(const std::string& protocol, const std::string& label) {
  Readings readings;
  std::istringstream lines(protocol);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(label)) continue;
    const std::string rest = line.substr(line.find_first_not_of(' ', label.size()));
    if (rest == "cut short: the program quits.") {
      ++readings.cutShort;
    } else if (double value = 0; std::sscanf(rest.c_str(), "%lf", &value) == 1) {
      readings.values.push_back(value);
    } else {
      readings.others.push_back(line);
    }
  }
  return readings;
}

TEST_F(MerethTest, AQuitAtEachMeasurementOfInitializeWritesNoValueItDidNotRead) {
  UseRack("analog = true\n");
  struct Measurement {
    const char* label;
    std::uint8_t mux;
    double least, most;
  };
  const Measurement measurements[] = {{"CSEEPROM:", 1, 4.0, 6.0}, {"MuxGain:", 10, -1.2, -0.8}};
  for (const Measurement& m : measurements) {
    for (int look = 1;; ++look) {
      SCOPED_TRACE(std::string(m.label) + " look " + std::to_string(look));
      quitMux = m.mux;
      quitAtLook = look;
      looksSeen = 0;
      // Protocol mode, as "TlvProtocol.On" beside the program gives it.
      PutFile("TlvProtocol.On", "");
      Run([] {
        Tlv3Mereth::DoDebug = true;
        Alert::PushAnswer(2);
        ZRV::SetStopProc(QuitAtALookOfAMeasurement);
        Initialize();
      });
      std::string protocol;
      for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("Protocol_")) continue;
        protocol = FileContent(name);
        std::filesystem::remove(entry.path());
      }
      int cutShort = 0;
      for (const Measurement& shown : measurements) {
        const Readings readings = ReadingsOf(protocol, shown.label);
        EXPECT_TRUE(readings.others.empty()) << protocol;
        for (const double value : readings.values) {
          EXPECT_GE(value, shown.least) << shown.label << "\n" << protocol;
          EXPECT_LE(value, shown.most) << shown.label << "\n" << protocol;
        }
        // The reading the quit came in says so.
        if (&shown == &m && looksSeen >= look) {
          EXPECT_GT(readings.cutShort, 0) << protocol;
        }
        cutShort += readings.cutShort;
      }
      // Only that one: a measurement made after the quit never began.
      EXPECT_EQ(cutShort, looksSeen >= look ? 1 : 0) << protocol;
      // Every look of the measurement had its quit.
      if (looksSeen < look) {
        EXPECT_GT(look, 1) << "Initialize never took the measurement";
        break;
      }
    }
  }
}

}  // namespace
