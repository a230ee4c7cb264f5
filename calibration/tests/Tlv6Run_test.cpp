// The simulated TLV 6 in the running program. A quit during its firmware
// upload, as the quit event (Ctrl+Q, File > Quit, the close box) and as
// SIGTERM bring it: a TLV 6 left in the middle of an upload is
// inoperational, so the upload goes on to its end; the notebook says so at
// once, and so does the progress dialog in front of it, and the program
// ends as soon as the upload has, with 0. A serial number set on it lasts
// to the next start, and so does an upload cut short by a kill. The TLV 6
// stays the amplifier chosen whatever its letter, and does one service
// operation at a time.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "amplifier/T3Base.h"
#include "calibration/SimulatedHardware.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/Tlv3Mereth.h"
#include "calibration/tests/Mereth_fixture.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "dialogs/LoopDialog.h"
#include "dialogs/ModDialog.h"
#include "foundation/platform/Clock.h"
#include "platform/AppleEvents.h"
#include "platform/KeyCodes.h"
#include "platform/Timers.h"
#include "platform/headless/Headless.h"
#include "shell/ModMenus.h"
#include "sim/usb_amplifier/Tlv6Sim.h"
#include "terminal/TermWindow.h"
#include "usb_amplifier/Tlv6Firmware.h"
#include "usb_amplifier/Tlv6_USB.h"
#include "usb_amplifier/tests/Tlv6FirmwareImage_fixture.h"

namespace {

constexpr int kType = 1;
constexpr int kTlv6 = 6;
// Seconds of the program's clock from Start to the quit: the upload waits
// for the amplifier's loader then, tens of seconds before its end.
constexpr double kQuitAfterStart = 3.0;
constexpr char kQuitting[] = "Quitting: new firmware is being uploaded to the TLV 6;";
constexpr char kDialogQuitting[] = "Quitting: the program ends once the upload has ended.";
constexpr char kSuccess[] = "Uploading firmware was successful.";
constexpr char kCutShort[] =
    "holds an upload cut short: the TLV 6 is inoperational until new firmware is uploaded to it";
// An upload that did not end by then never will: the watch ends it, so
// that the test fails rather than hangs.
constexpr double kUploadsLongest = 600.0;

// What the test saw, on the program's clock (-1: not yet).
struct Watch {
  void (*arrive)() = nullptr;
  double startedAt = -1.0;
  double arrivedAt = -1.0;
  bool arrivedDuringUpload = false;
  double saidAt = -1.0;
  bool progressInFront = false;
  double uploadEndedAt = -1.0;
};

Watch watch;

void Arrive(void*) {
  watch.arrivedAt = Platform::ElapsedSeconds();
  watch.arrivedDuringUpload = Tlv6Firmware::Upload_Running();
  watch.arrive();
}

// The operator chooses Calibrate > Set Serial Number.
void ChooseSetSerialNumber(void*) { Tlv3Mereth::UpgradeBoardVersion(); }

void PressReturn() {
  KeyCodes::Key key;
  ASSERT_TRUE(KeyCodes::ForName("return", key));
  Headless::Key(key.virtualKey, key.character, 0);
}

// The progress dialog is the front window and shows the text first.
bool ProgressInFrontSaying(std::string_view text) {
  ModDialogUt::DialogRecord* front = nullptr;
  return ModDialog::FrontDialog(front) && std::string_view(front->IDName) == "LoopDialog" &&
         LoopDialog::Text1Buffer == text;
}

class Tlv6Run : public MerethTest {
 protected:
  // Looks at the notebook and the windows on every timer round of the
  // event loop, the upload's own waits included.
  static void Look(void*) {
    if (Platform::ElapsedSeconds() - watch.startedAt > kUploadsLongest) Tlv6Firmware::Shutdown();
    if (watch.arrivedAt < 0.0 || watch.saidAt >= 0.0) return;
    for (const std::string& line : Notebook()) {
      if (line != kQuitting) continue;
      watch.saidAt = Platform::ElapsedSeconds();
      watch.progressInFront = ProgressInFrontSaying(kDialogQuitting);
    }
  }

  // Chooses the firmware file of the image for the next upload.
  void ChooseFirmware(const std::vector<std::uint8_t>& image) {
    PutFile("new.TLV", FirmwareFile(image, 1).Bytes());
    FileSelect::PushChoice(Text(Path("new.TLV")));
  }

  // An upload of 128 blocks with the request arriving kQuitAfterStart
  // after Start; with setSerialFirst Set Serial Number is chosen while the
  // upload's dialog waits for Start, and refused.
  void UploadAndQuit(void (*arrive)(), bool setSerialFirst = false) {
    watch = Watch();
    watch.arrive = arrive;
    image_ = TestImage(4096);
    Run([this, setSerialFirst] {
      Choose(kType, kTlv6);
      Initialize();
      ChooseFirmware(image_);
      if (setSerialFirst) {
        Headless::Call(ChooseSetSerialNumber, nullptr);
        PressReturn();
      }
      PressReturn();
      Headless::Wait(kQuitAfterStart);
      Headless::Call(Arrive, nullptr);
      watch.startedAt = Platform::ElapsedSeconds();
      const int timer = Timers::Install(0.01, 0.01, Look, nullptr);
      Tlv3Mereth::WriteFirmware();
      Timers::Remove(timer);
      watch.uploadEndedAt = Platform::ElapsedSeconds();
      const Tlv6Sim::Device* device = SimulatedHardware::Tlv6();
      ASSERT_NE(device, nullptr);
      EXPECT_EQ(device->RunningImage(), image_) << "the upload went on to its end";
      EXPECT_EQ(device->Restarts(), 1);
    });
    const double endedAt = Platform::ElapsedSeconds();
    ASSERT_GE(watch.arrivedAt, 0.0) << "the request never came";
    EXPECT_TRUE(watch.arrivedDuringUpload);
    ASSERT_GE(watch.saidAt, 0.0) << "the notebook never said what the quit waits for";
    EXPECT_LT(watch.saidAt - watch.arrivedAt, 0.1) << "said only then";
    EXPECT_GT(watch.uploadEndedAt - watch.saidAt, 10.0) << "said only as the upload ended";
    EXPECT_TRUE(watch.progressInFront) << "the progress dialog, in front, said it too";
    EXPECT_LT(endedAt - watch.uploadEndedAt, 2.0) << "the program went on after the upload";
    EXPECT_NE(Alerts().find(kSuccess), std::string::npos) << Alerts();
    EXPECT_EQ(Alerts().find("aborted"), std::string::npos) << Alerts();
  }

  std::vector<std::uint8_t> image_;
};

TEST_F(Tlv6Run, AQuitDuringTheUploadEndsTheProgramOnceTheUploadHasEnded) {
  UploadAndQuit([] { AppleEvents::PostQuit(); });
}

// The first SIGTERM asks for the same quit (a second one would end the
// program at once).
TEST_F(Tlv6Run, ASigtermDuringTheUploadEndsTheProgramOnceTheUploadHasEnded) {
  UploadAndQuit([] { std::raise(SIGTERM); });
}

// Set Serial Number chosen while the upload's dialog waits for Start is
// refused in words; the upload then runs as if it had not been chosen,
// and a quit during it ends the program as the upload ends.
TEST_F(Tlv6Run, ASecondOperationIsRefusedWhileTheFirstWaitsForStart) {
  UploadAndQuit([] { AppleEvents::PostQuit(); }, true);
  EXPECT_NE(Alerts().find("Set Serial Number must wait: \"Upload new firmware to TLV6\" is open."),
            std::string::npos)
      << Alerts();
  EXPECT_EQ(Alerts().find("Cannot setup Loop Dialog"), std::string::npos) << Alerts();
  EXPECT_EQ(Alerts().find("Set serial number of TLV6"), std::string::npos) << Alerts();
}

// The quit comes while "Uploading firmware was successful." waits for its
// OK: the upload succeeded, and the quit says nothing else of it.
TEST_F(Tlv6Run, AQuitAtTheSuccessAlertLeavesTheUploadSuccessful) {
  image_ = TestImage(1024);
  Run([this] {
    Choose(kType, kTlv6);
    Initialize();
    KeepRunning();
    ChooseFirmware(image_);
    ASSERT_TRUE(Headless::RunScript("key return\nwait 120\nawait\nquit\n"));
    Tlv3Mereth::WriteFirmware();
    EXPECT_TRUE(Tlv6_USB::IsOpen()) << "the link stays open";
    const Tlv6Sim::Device* device = SimulatedHardware::Tlv6();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->RunningImage(), image_);
    EXPECT_TRUE(device->Operational());
    EXPECT_EQ(LineWith(Notebook(), "aborted"), "");
  });
  EXPECT_NE(Alerts().find(kSuccess), std::string::npos) << Alerts();
  EXPECT_EQ(Alerts().find("aborted"), std::string::npos) << Alerts();
}

// The program killed (SIGKILL) in the middle of an upload, after the
// erase: the state folder as the kill left it.
struct Kill {
  std::string state;
  std::string kept;
  bool done = false;
  bool killed = false;
};

Kill kill;

void KillAfterSomeBlocks(void*) {
  const Tlv6Sim::Device* device = SimulatedHardware::Tlv6();
  if (kill.done || device == nullptr || device->Image().size() < 8 * 32) return;
  kill.done = true;
  const pid_t child = fork();
  if (child == 0) {
    raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  kill.killed = child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  std::filesystem::copy(kill.state, kill.kept, std::filesystem::copy_options::recursive);
}

// The unit stays powered while the program is away, so where the kill cut
// the upload short lasts: the next start says the TLV 6 is inoperational,
// and a new upload brings it back, after which the start says nothing.
TEST_F(Tlv6Run, AnUploadCutShortByAKillIsSeenAtTheNextStartUntilANewUpload) {
  image_ = TestImage(2048);
  kill = Kill{Path("state"), Path("killed")};
  Run([this] {
    Choose(kType, kTlv6);
    Initialize();
    KeepRunning();
    ChooseFirmware(image_);
    PressReturn();
    const int timer = Timers::Install(0.01, 0.01, KillAfterSomeBlocks, nullptr);
    Tlv3Mereth::WriteFirmware();
    Timers::Remove(timer);
  });
  ASSERT_TRUE(kill.killed);
  std::filesystem::remove_all(kill.state);
  std::filesystem::rename(kill.kept, kill.state);

  Run([this] {
    EXPECT_NE(LineWith(Notebook(), kCutShort), "");
    ASSERT_NE(SimulatedHardware::Tlv6(), nullptr);
    EXPECT_FALSE(SimulatedHardware::Tlv6()->Operational());
    Choose(kType, kTlv6);
    Initialize();
    KeepRunning();
    ChooseFirmware(image_);
    PressReturn();
    Tlv3Mereth::WriteFirmware();
    EXPECT_TRUE(SimulatedHardware::Tlv6()->Operational());
    EXPECT_EQ(SimulatedHardware::Tlv6()->RunningImage(), image_);
  });
  EXPECT_NE(Alerts().find(kCutShort), std::string::npos) << Alerts();
  EXPECT_NE(Alerts().find(kSuccess), std::string::npos) << Alerts();

  Run([] {
    EXPECT_EQ(LineWith(Notebook(), kCutShort), "");
    ASSERT_NE(SimulatedHardware::Tlv6(), nullptr);
    EXPECT_TRUE(SimulatedHardware::Tlv6()->Operational());
  });
  EXPECT_EQ(Alerts().find(kCutShort), std::string::npos) << Alerts();
}

// The TLV 6 of every letter a unit may have stays the amplifier chosen:
// its letter is its own, C, D or E, and names no other model. Each
// operation works as often as asked, Set Serial Number keeps the unit's
// letter, and the main dialog and the Calibrate menu stay on the TLV 6.
TEST_F(Tlv6Run, EveryLetterStaysTheTlv6ThroughUploadsSerialNumberAndInitialize) {
  image_ = TestImage(256);
  for (const char letter : {'C', 'D', 'E'}) {
    SCOPED_TRACE(std::string("letter ") + letter);
    std::filesystem::remove_all(Path("state"));
    UseRack(std::string("tlv6.serial = 701234\ntlv6.letter = ") + letter + "\n");
    Run([this, letter] {
      const auto stillTheTlv6 = [letter](const char* after) {
        SCOPED_TRACE(after);
        Update(kType);
        EXPECT_EQ(ItemValue(kType), kTlv6);
        T3CalibMenu::UpdateVersionMenu();
        char item[ModMenus::kTextSize] = {};
        ModMenus::GetItemText(T3CalibMenu::Menu, T3CalibMenu::iUpgradeVersion, item);
        EXPECT_STREQ(item, "Set Serial Number");
        EXPECT_EQ(T3Base::BoardVersion, letter);
        EXPECT_STREQ(T3Base::Title, "TLV6");
      };
      const auto upload = [this] {
        ChooseFirmware(image_);
        PressReturn();
        Tlv3Mereth::WriteFirmware();
        KeepRunning();
      };
      Choose(kType, kTlv6);
      Initialize();
      KeepRunning();
      upload();
      stillTheTlv6("the first upload");
      upload();
      stillTheTlv6("the second upload");
      ASSERT_TRUE(Headless::RunScript("key return\nwait 1\ntype 805555\nkey return\n"));
      Tlv3Mereth::UpgradeBoardVersion();
      KeepRunning();
      stillTheTlv6("Set Serial Number");
      Initialize();
      KeepRunning();
      stillTheTlv6("Initialize");
      upload();
      stillTheTlv6("the third upload");
      const Tlv6Sim::Device* device = SimulatedHardware::Tlv6();
      ASSERT_NE(device, nullptr);
      EXPECT_EQ(device->Restarts(), 3);
      EXPECT_EQ(device->RunningImage(), image_);
      EXPECT_EQ(device->Serial(), "805555");
      EXPECT_EQ(device->Letter(), letter);
    });
    std::size_t successes = 0;
    for (std::size_t at = Alerts().find(kSuccess); at != std::string::npos; at = Alerts().find(kSuccess, at + 1)) {
      ++successes;
    }
    EXPECT_EQ(successes, 3u) << Alerts();
    EXPECT_EQ(Alerts().find("not yet initialized"), std::string::npos) << Alerts();
  }
}

// The day's protocol file's text, whatever day it is named by.
std::string DaysProtocol(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.path().filename().string().starts_with("Protocol_")) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  return {};
}

// The lines each Initialize wrote into a protocol, after its heading
// ("<version>  ->  <date> <time>").
using Section = std::vector<std::string>;
std::vector<Section> Sections(const std::string& protocol) {
  std::vector<Section> sections;
  std::istringstream lines(protocol);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("  ->  ") != std::string::npos) {
      sections.emplace_back();
    } else if (!sections.empty() && !line.empty()) {
      sections.back().push_back(line);
    }
  }
  return sections;
}

// A hardware version as the identification writes it: 12 bits.
bool IsHardwareVersion(const std::string& line) {
  return line.size() == 12 && line.find_first_not_of("01") == std::string::npos;
}

// In protocol mode Initialize names in the day's protocol what the TLV 6
// said of itself, and nothing in its place before it has: not the letter C
// and the missing serial number ("xxxxxx") that choosing the TLV 6 puts
// where the unit's would be, nor the count of boards and the hardware
// version of the amplifier initialised before it. Once the unit has told them (Set Serial Number
// asks) they are named while it stays connected, also after the type was
// chosen anew; a new number given to it is named once it is asked again.
TEST_F(Tlv6Run, TheDaysProtocolNamesOnlyWhatTheUnitSaidOfItself) {
  constexpr int kTlv4USB = 3;
  const std::string untold = "TLV6\nNo AD-Board\n";
  const struct {
    const char* rack;
    const char* entered;  // the number the operator gives; none for a valid one
    // Each TLV 6 Initialize's: before Set Serial Number, after it, after
    // the type was chosen anew, after Set Serial Number once more.
    std::array<std::string, 4> named;
  } units[] = {
      {"boards_per_rack = 3\n", "",
       {untold, "TLV6, version D\n801234, No AD-Board\n", "TLV6, version D\n801234, No AD-Board\n",
        "TLV6, version D\n801234, No AD-Board\n"}},
      {"boards_per_rack = 3\ntlv6.serial = 701234\ntlv6.letter = E\n", "805555",
       {untold, untold, untold, "TLV6, version E\n805555, No AD-Board\n"}},
  };
  for (const auto& unit : units) {
    SCOPED_TRACE(unit.rack);
    std::filesystem::remove_all(Path("state"));
    for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
      if (entry.path().filename().string().starts_with("Protocol_")) std::filesystem::remove(entry.path());
    }
    UseRack(unit.rack);
    const std::string entered = unit.entered;
    Run([&entered] {
      // As "TlvProtocol.On" beside the program would.
      Tlv3Mereth::DoDebug = true;
      // A TLV 4 USB of three boards first, whose count of boards and
      // hardware version the TLV 6 does not share.
      Alert::PushAnswer(2);
      Initialize();
      KeepRunning();
      Choose(kType, kTlv6);
      Initialize();
      KeepRunning();
      // Start, then OK to "cannot be overwritten", or the new number.
      const std::string answers = entered.empty() ? "key return\nwait 1\nkey return\n"
                                                  : "key return\nwait 1\ntype " + entered + "\nkey return\n";
      ASSERT_TRUE(Headless::RunScript(answers));
      Tlv3Mereth::UpgradeBoardVersion();
      KeepRunning();
      Initialize();
      KeepRunning();
      Choose(kType, kTlv4USB);
      Choose(kType, kTlv6);
      Initialize();
      KeepRunning();
      ASSERT_TRUE(Headless::RunScript("key return\nwait 1\nkey return\n"));
      Tlv3Mereth::UpgradeBoardVersion();
      KeepRunning();
      Initialize();
    });
    const std::string protocol = DaysProtocol(Dir());
    const std::vector<Section> sections = Sections(protocol);
    ASSERT_EQ(sections.size(), 1 + unit.named.size()) << protocol;
    EXPECT_TRUE(std::ranges::any_of(sections[0], IsHardwareVersion)) << "the TLV 4 USB's" << protocol;
    EXPECT_NE(std::ranges::find(sections[0], "TLV4_USB/3, version R"), sections[0].end()) << protocol;
    for (std::size_t n = 0; n < unit.named.size(); ++n) {
      const Section& tlv6 = sections[n + 1];
      // The identification: its title line and the one after it.
      const auto title = std::ranges::find_if(tlv6, [](const std::string& line) { return line.starts_with("TLV6"); });
      ASSERT_GE(std::distance(title, tlv6.end()), 2) << "Initialize " << n + 1 << "\n" << protocol;
      EXPECT_EQ(*title + "\n" + title[1] + "\n", unit.named[n]) << "Initialize " << n + 1 << "\n" << protocol;
      EXPECT_FALSE(std::ranges::any_of(tlv6, IsHardwareVersion)) << "Initialize " << n + 1 << "\n" << protocol;
    }
  }
}

// The amplifier's own number is blank (erased cells): the operator's
// number is the one the next start reads from it.
TEST_F(Tlv6Run, ASerialNumberSetReadsBackAfterARestart) {
  UseRack("tlv6.fault = invalid_stored_serial\n");
  Run([] {
    Choose(kType, kTlv6);
    Initialize();
    // Start, then the number in the entry dialog once it is up.
    ASSERT_TRUE(Headless::RunScript("key return\nwait 1\ntype 805555\nkey return\n"));
    Tlv3Mereth::UpgradeBoardVersion();
    ASSERT_NE(SimulatedHardware::Tlv6(), nullptr);
    EXPECT_EQ(SimulatedHardware::Tlv6()->Serial(), "805555");
  });
  ASSERT_EQ(Alerts().find("cannot be overwritten"), std::string::npos) << Alerts();
  Run([] {
    Choose(kType, kTlv6);
    Initialize();
    ASSERT_TRUE(Headless::RunScript("key return\n"));
    Tlv3Mereth::UpgradeBoardVersion();
    EXPECT_STREQ(T3Base::SerialNumber, "805555");
    EXPECT_EQ(T3Base::BoardVersion, 'C');
    EXPECT_NE(LineWith(Notebook(), R"( => SerialNumber: "805555", version: "C")"), "");
  });
  EXPECT_NE(Alerts().find("The serial number is valid and cannot be overwritten!"), std::string::npos) << Alerts();
}

}  // namespace
