#include "usb_amplifier/Tlv6Firmware.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "amplifier/T3Base.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "dialogs/LoopDialog.h"
#include "foundation/Strings.h"
#include "foundation/platform/Clock.h"
#include "platform/Timers.h"
#include "sim/SimStateFile.h"
#include "usb_amplifier/Tlv6_USB.h"
#include "usb_amplifier/tests/SimTlv6_fixture.h"
#include "usb_amplifier/tests/Tlv6FirmwareImage_fixture.h"

namespace {

using Tlv6Sim::Fault;

int Count(const std::vector<std::string>& texts, const std::string& text) {
  return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

int Occurrences(const std::string& text, const std::string& pattern) {
  int n = 0;
  for (std::size_t at = 0; (at = text.find(pattern, at)) != std::string::npos; at += pattern.size()) ++n;
  return n;
}

// The main dialog's event filter, as the event loop runs it while a
// progress dialog is up: PeriodicTask on every event, and a Quit now and
// then, refused while an operation runs.
struct MainLoopProbe {
  int calls = 0;
  int waits = 0;
  int refusedQuits = 0;
  int allowedQuitsWhileRunning = 0;
  bool started = false;

  static void Fire(void* self) {
    auto& probe = *static_cast<MainLoopProbe*>(self);
    ++probe.calls;
    const double before = Platform::ElapsedSeconds();
    Tlv6Firmware::PeriodicTask();
    if (Platform::ElapsedSeconds() != before) ++probe.waits;
    if (Tlv6Firmware::Upload_Running()) {
      probe.started = true;
      ++probe.refusedQuits;
    }
  }
};

class Tlv6FirmwareTest : public SimTlv6Test {
 protected:
  Tlv6Sim::Device& Device(Fault fault = Fault::kNone, int block = 0) {
    Tlv6Sim::Config config = LinkConfig();
    config.fault = fault;
    config.faultBlock = block;
    return AddDevice(config);
  }

  // Writes the firmware file and lets the operator choose it for the upload.
  void ChooseFirmware(const std::vector<std::uint8_t>& data) {
    PutFile("new.TLV", FirmwareFile(data, 5).Bytes());
    FileSelect::PushChoice(Text(Path("new.TLV")));
  }

  // Runs an upload of the data; the alerts and dialogs it showed.
  std::string Upload(const std::vector<std::uint8_t>& data, bool autoRepeats = true) {
    ChooseFirmware(data);
    Stderr();
    Tlv6Firmware::Upload(autoRepeats, false);
    return Stderr();
  }

  static std::vector<std::uint8_t> Padded(std::vector<std::uint8_t> data) {
    data.resize((data.size() + 31) / 32 * 32, 0);
    return data;
  }
};

TEST_F(Tlv6FirmwareTest, A4KiBUploadSucceedsAndTheDeviceRunsTheImage) {
  Tlv6Sim::Device& device = Device();
  const std::vector<std::uint8_t> data = TestImage(4096 - 7);
  MainLoopProbe probe;
  Timers::Install(0.5, 0.5, MainLoopProbe::Fire, &probe);
  const double start = Platform::ElapsedSeconds();
  const std::string alerts = Upload(data);
  EXPECT_NE(alerts.find("Upload new firmware to TLV6"), std::string::npos);
  EXPECT_NE(alerts.find("Uploading firmware was successful."), std::string::npos) << alerts;
  EXPECT_EQ(device.Image(), Padded(data));
  EXPECT_EQ(device.RunningImage(), Padded(data));
  EXPECT_TRUE(device.PasswordCameFirst());
  const std::vector<std::string> sent = device.ReceivedTexts();
  EXPECT_EQ(Count(sent, "firmware_write"), 128);
  EXPECT_EQ(Count(sent, "firmware_update"), 2);
  EXPECT_EQ(Count(sent, "firmware_erase"), 2);
  EXPECT_EQ(Count(sent, "firmware_restart"), 1);
  EXPECT_FALSE(Tlv6Firmware::Upload_Running());
  EXPECT_TRUE(Tlv6_USB::IsConnected()) << "the link stays open";
  EXPECT_TRUE(probe.started);
  EXPECT_GT(probe.refusedQuits, 20) << "quitting was refused throughout the upload";
  EXPECT_EQ(probe.waits, 0) << "PeriodicTask never waits";
  EXPECT_LT(Platform::ElapsedSeconds() - start, 120.0);
  for (const std::string& record : Records()) {
    EXPECT_EQ(record.find(std::string(Tlv6CommandProtocol::kServicePassword)), std::string::npos);
  }
}

// Watches the device's image grow, a millisecond apart: when the first
// block and the last arrived.
struct BlockClock {
  const Tlv6Sim::Device* device = nullptr;
  std::size_t bytes = 0;
  double first = -1.0;
  double last = -1.0;

  static void Look(void* self) {
    auto& clock = *static_cast<BlockClock*>(self);
    const std::size_t size = clock.device->Image().size();
    if (size > 0 && clock.first < 0.0) clock.first = Platform::ElapsedSeconds();
    if (size == clock.bytes && clock.last < 0.0) clock.last = Platform::ElapsedSeconds();
  }
};

// Each block goes out as soon as the link takes it: once the reply to the
// one before was examined and the link's send spacing of 0.01 s has
// passed, not a pass or a tick of the event loop later.
TEST_F(Tlv6FirmwareTest, BlocksGoAtTheLinksSpacingOrWithTheReplyBefore) {
  constexpr int kBlocks = 256;
  const struct {
    const char* name;
    double latency;
    double secondsPerBlock;
  } cases[] = {
      {"replies well within the spacing", 0.002, 0.0115},
      {"replies later than the spacing", 0.0205, 0.0215},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tlv6Sim::Config config = LinkConfig();
    config.latency = c.latency;
    Tlv6Sim::Device& device = AddDevice(config);
    const std::vector<std::uint8_t> data = TestImage(kBlocks * 32);
    BlockClock clock{&device, data.size()};
    const int probe = Timers::Install(0.001, 0.001, BlockClock::Look, &clock);
    const std::string alerts = Upload(data);
    Timers::Remove(probe);
    ASSERT_NE(alerts.find("Uploading firmware was successful."), std::string::npos) << alerts;
    ASSERT_GE(clock.first, 0.0);
    ASSERT_GE(clock.last, 0.0);
    EXPECT_LE((clock.last - clock.first) / (kBlocks - 1), c.secondsPerBlock);
    // The next case's amplifier is the only one on the bus.
    Tlv6Firmware::Shutdown();
    device.Remove();
  }
}

TEST_F(Tlv6FirmwareTest, ACrcThatAlwaysMismatchesRestartsTenTimesThenAsks) {
  struct Row {
    const char* name;
    std::vector<int> answers;
    int alerts;
    int firstBlocks;
  };
  for (const Row& row : {Row{"Cancel", {1}, 1, 11}, Row{"Retry, then Cancel", {3, 1}, 2, 12}}) {
    SCOPED_TRACE(row.name);
    Tlv6Sim::Device& device = Device(Fault::kWrongCrcAlways, 2);
    ASSERT_TRUE(Tlv6Firmware::ConnectToTlv6(false));
    for (int answer : row.answers) Alert::PushAnswer(answer);
    const std::string alerts = Upload(TestImage(200));
    EXPECT_EQ(Occurrences(alerts, "Sending Firmware aborted because of CRC-mismatch\n  [2 Cancel] [[4 Retry]]"),
              row.alerts)
        << alerts;
    EXPECT_EQ(Count(device.ReceivedTexts(), "firmware_erase"), 2 * row.firstBlocks);
    EXPECT_EQ(Count(device.ReceivedTexts(), "firmware_write"), 3 * row.firstBlocks);
    EXPECT_EQ(alerts.find("successful"), std::string::npos);
    EXPECT_FALSE(Tlv6Firmware::Upload_Running());
    Tlv6Firmware::Shutdown();
    device.Remove();
  }
}

TEST_F(Tlv6FirmwareTest, AWrongCrcOnceCostsOneRestart) {
  Tlv6Sim::Device& device = Device(Fault::kWrongCrcOnce, 3);
  const std::vector<std::uint8_t> data = TestImage(300);
  const std::string alerts = Upload(data);
  EXPECT_NE(alerts.find("Uploading firmware was successful."), std::string::npos) << alerts;
  EXPECT_EQ(Count(device.ReceivedTexts(), "firmware_erase"), 4);
  EXPECT_EQ(device.RunningImage(), Padded(data));
}

TEST_F(Tlv6FirmwareTest, BadBlockRepliesEndAnUploadWithoutRepeats) {
  struct Row {
    Fault fault;
    const char* reason;
    const char* consoleLine;
  };
  const std::vector<Row> rows = {
      {Fault::kUnreadableCrc, "decoding of CRC", " ## CRC decoding error: \"firmware_write ?????\", expected "},
      {Fault::kSixDigitCrc, "decoding of CRC", " ## CRC decoding error: \"firmware_write 0"},
      {Fault::kWordWithLetters, "time-out", "Sending Firmware aborted because of time-out"},
      {Fault::kDroppedReply, "time-out", "Sending Firmware aborted because of time-out"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Tlv6Sim::FaultName(row.fault));
    Tlv6Sim::Device& device = Device(row.fault, 1);
    ASSERT_TRUE(Tlv6Firmware::ConnectToTlv6(false));
    Alert::PushAnswer(1);
    const std::size_t linesBefore = RecordsWith(row.consoleLine).size();
    const std::string alerts = Upload(TestImage(128), false);
    EXPECT_NE(alerts.find(std::string("Sending Firmware aborted because of ") + row.reason + "\n  [2 Cancel] [[4 Retry]] -> Cancel"),
              std::string::npos)
        << alerts;
    EXPECT_EQ(RecordsWith(row.consoleLine).size(), linesBefore + 1);
    EXPECT_EQ(Count(device.ReceivedTexts(), "firmware_write"), 2);
    Tlv6Firmware::Shutdown();
    device.Remove();
  }
}

TEST_F(Tlv6FirmwareTest, AFirstResetThatTimesOutEndsWithoutARetryOffer) {
  Tlv6Sim::Device& device = Device(Fault::kResetUnanswered);
  const std::string alerts = Upload(TestImage(64));
  EXPECT_NE(alerts.find("Sending Firmware aborted because of time-out\n  [[1 OK]]"), std::string::npos) << alerts;
  EXPECT_EQ(alerts.find("Retry"), std::string::npos);
  EXPECT_EQ(Count(device.ReceivedTexts(), "firmware_erase"), 0);
  EXPECT_GT(Count(device.ReceivedTexts(), "firmware_reset"), 5) << "kept alive meanwhile";
}

TEST_F(Tlv6FirmwareTest, SilenceAtTheStartEndsAfterAboutAMinute) {
  Tlv6Sim::Device& device = Device(Fault::kSilent);
  ChooseFirmware(TestImage(64));
  Stderr();
  const double start = Platform::ElapsedSeconds();
  Tlv6Firmware::Upload(true, false);
  const std::string alerts = Stderr();
  EXPECT_NEAR(Platform::ElapsedSeconds() - start, 60.0, 1.0);
  EXPECT_NE(alerts.find("The TLV6 did not respond! Firmware upload cannot be started."), std::string::npos);
  EXPECT_EQ(Count(device.ReceivedTexts(), "get_serialno"), 6);
  EXPECT_EQ(Count(device.ReceivedTexts(), "set_pwd quartzmeadowlinen"), 0);
}

// The event loop held up for 40 s now and then, far beyond a try's wait:
// the power-up steps come late, yet each counts as a try, so the wait ends
// after the sixth. Past 1000 s the operation is shut down.
struct LateLoop {
  double first = 0.0;
  double last = 0.0;
  static void Fire(void* self) {
    auto& loop = *static_cast<LateLoop*>(self);
    const double now = Platform::ElapsedSeconds();
    if (now - loop.last >= 12.0) {
      loop.last = now;
      Platform::Advance(40.0);
    }
    if (now > 1000.0 + loop.first) Tlv6Firmware::Shutdown();
  }
};

TEST_F(Tlv6FirmwareTest, LatePowerUpStepsStillCountAsTries) {
  Tlv6Sim::Device& device = Device(Fault::kSilent);
  ChooseFirmware(TestImage(64));
  LateLoop loop;
  loop.first = loop.last = Platform::ElapsedSeconds();
  const int timer = Timers::Install(0.5, 0.5, LateLoop::Fire, &loop);
  Stderr();
  Tlv6Firmware::Upload(true, false);
  const std::string alerts = Stderr();
  Timers::Remove(timer);
  EXPECT_NE(alerts.find("The TLV6 did not respond! Firmware upload cannot be started."), std::string::npos) << alerts;
  EXPECT_EQ(Count(device.ReceivedTexts(), "get_serialno"), 6);
}

TEST_F(Tlv6FirmwareTest, SilenceAfterTheRestartIsReported) {
  Tlv6Sim::Device& device = Device(Fault::kSilentAfterRestart);
  const std::string alerts = Upload(TestImage(96));
  EXPECT_NE(alerts.find("The TLV6 did not respond after the firmware restart!"), std::string::npos) << alerts;
  EXPECT_EQ(alerts.find("successful"), std::string::npos);
  EXPECT_EQ(Count(device.ReceivedTexts(), "get_serialno"), 1 + 5);
}

TEST_F(Tlv6FirmwareTest, ARemovalAtBlockFiveEndsTheUploadAfterItsAlert) {
  Tlv6Sim::Device& device = Device(Fault::kRemovalAtBlock, 5);
  const std::string alerts = Upload(TestImage(1024));
  EXPECT_NE(alerts.find(" ## The TLV6 was detached from the USB bus! ## \n  [[1 OK]]"), std::string::npos)
      << alerts;
  EXPECT_EQ(RecordsWith("The TLV6 was detached").size(), 1u);
  EXPECT_EQ(device.Image().size(), 5u * 32);
  EXPECT_FALSE(Tlv6_USB::IsOpen());
  EXPECT_FALSE(Tlv6Firmware::Upload_Running());
}

// A block the amplifier never takes holds the upload for the send's
// time-out once: the link closes and the operator is told.
TEST_F(Tlv6FirmwareTest, ABlockNotTakenEndsTheUploadAfterItsAlert) {
  Tlv6Sim::Device& device = Device(Fault::kStallAtBlock, 5);
  const std::string alerts = Upload(TestImage(1024));
  EXPECT_NE(alerts.find(" ## TLV6: USB port not responding. ## \n  [[1 OK]]"), std::string::npos) << alerts;
  EXPECT_EQ(RecordsWith("TLV6: USB port not responding.").size(), 1u);
  EXPECT_EQ(device.Image().size(), 5u * 32);
  EXPECT_FALSE(Tlv6_USB::IsOpen());
  EXPECT_FALSE(Tlv6Firmware::Upload_Running());
}

TEST_F(Tlv6FirmwareTest, AnInputOverflowIsReportedAndTheUploadGoesOn) {
  Tlv6Sim::Device& device = Device(Fault::kUnsolicitedReplies);
  const std::vector<std::uint8_t> data = TestImage(256);
  const std::string alerts = Upload(data);
  EXPECT_EQ(RecordsWith(" ## TLV6 input buffer overflow! ## ").size(), 1u);
  EXPECT_NE(alerts.find("Uploading firmware was successful."), std::string::npos) << alerts;
  EXPECT_EQ(device.RunningImage(), Padded(data));
}

TEST_F(Tlv6FirmwareTest, AnAbortAfterStartShutsTheLink) {
  Device();
  LoopDialog::PushAbort();
  Alert::PushAnswer(1);
  const std::string alerts = Upload(TestImage(64));
  EXPECT_NE(alerts.find("Abort uploading new firmware? TLV6 will remain inoperational."), std::string::npos);
  EXPECT_NE(alerts.find("The upload process has been aborted"), std::string::npos) << alerts;
  EXPECT_FALSE(Tlv6_USB::IsOpen());
  EXPECT_FALSE(Tlv6Firmware::Upload_Running());
}

// Watches an operation on every timer round: once it has ended by itself,
// the operator presses Abort, which the dialog takes on its next pass,
// before it sees the operation done.
struct AbortOnceEnded {
  bool started = false;
  bool pressed = false;

  static void Look(void* self) {
    auto& watch = *static_cast<AbortOnceEnded*>(self);
    if (Tlv6Firmware::Upload_Running()) {
      watch.started = true;
    } else if (watch.started && !watch.pressed) {
      watch.pressed = true;
      LoopDialog::PushAbort();
    }
  }
};

// Only an Abort the operator confirmed while the operation ran ends it as
// aborted, shuts the link and says so. An Abort declined lets the operation
// go on to its end, and one pressed once the operation has ended by itself
// closes the dialog as aborted, but the operation was not: it succeeded,
// and the link stays open.
TEST_F(Tlv6FirmwareTest, OnlyAnAbortTheOperatorConfirmedEndsTheOperationAsAborted) {
  enum class Operation { kUpload, kSerialNumber };
  enum class Press { kDeclinedWhileRunning, kAfterTheEnd };
  const struct {
    Operation operation;
    Press press;
    const char* question;
    const char* aborted;
  } rows[] = {
      {Operation::kUpload, Press::kDeclinedWhileRunning, "Abort uploading new firmware? TLV6 will remain inoperational.",
       "The upload process has been aborted"},
      {Operation::kUpload, Press::kAfterTheEnd, "Abort uploading new firmware?", "The upload process has been aborted"},
      {Operation::kSerialNumber, Press::kDeclinedWhileRunning, "Abort changing serial number",
       "Changing serial number has been aborted"},
      {Operation::kSerialNumber, Press::kAfterTheEnd, "Abort changing serial number",
       "Changing serial number has been aborted"},
  };
  Tlv6Sim::Device& device = Device();
  std::size_t blocks = 8;
  for (const auto& row : rows) {
    const bool upload = row.operation == Operation::kUpload;
    const bool declined = row.press == Press::kDeclinedWhileRunning;
    SCOPED_TRACE(std::string(upload ? "upload, " : "serial number, ") + (declined ? "declined" : "after the end"));
    // Each upload's image its own.
    const std::vector<std::uint8_t> data = TestImage(32 * ++blocks);
    const int remoteOffs = Count(device.ReceivedTexts(), "set_remote off");
    AbortOnceEnded watch;
    int timer = 0;
    if (declined) {
      LoopDialog::PushAbort();
      Alert::PushAnswer(2);
    } else {
      timer = Timers::Install(0.001, 0.001, AbortOnceEnded::Look, &watch);
    }
    std::string alerts;
    if (upload) {
      alerts = Upload(data);
    } else {
      Stderr();
      Tlv6Firmware::SetSerialNumber(true, false);
      alerts = Stderr();
    }
    if (!declined) {
      Timers::Remove(timer);
      EXPECT_TRUE(watch.pressed) << "Abort was never pressed";
    }
    EXPECT_EQ(alerts.find(row.question) != std::string::npos, declined) << alerts;
    EXPECT_EQ(alerts.find(row.aborted), std::string::npos) << alerts;
    EXPECT_TRUE(Tlv6_USB::IsOpen()) << "the link stays open";
    if (upload) {
      EXPECT_NE(alerts.find("Uploading firmware was successful."), std::string::npos) << alerts;
      EXPECT_EQ(device.RunningImage(), Padded(data));
    } else {
      EXPECT_NE(alerts.find("The serial number is valid and cannot be overwritten!"), std::string::npos) << alerts;
      EXPECT_EQ(Count(device.ReceivedTexts(), "set_remote off"), remoteOffs + 1);
    }
  }
}

// Watches an upload on every timer round: once the amplifier has taken
// "firmware_restart", the operator presses Abort, and the dialog's first
// line is kept as it was then.
struct AbortOnceRestarted {
  const Tlv6Sim::Device* device = nullptr;
  bool pressed = false;
  std::string shown;

  static void Look(void* self) {
    auto& watch = *static_cast<AbortOnceRestarted*>(self);
    if (watch.pressed || watch.device->Restarts() == 0 || !Tlv6Firmware::Upload_Running()) return;
    watch.pressed = true;
    watch.shown = LoopDialog::Text1Buffer;
    LoopDialog::PushAbort();
  }
};

// The last block acknowledged and the restart sent, the amplifier holds
// the whole new firmware: an Abort then undoes nothing, so none is taken,
// however the operator would answer; the dialog and the Abort's alert say
// what the amplifier holds, and so does the upload's end, whether the
// amplifier answers after its restart or not. It runs the new image.
TEST_F(Tlv6FirmwareTest, AnAbortOnceTheAmplifierHoldsTheWholeFirmwareSaysSoAndTakesNothing) {
  const struct {
    Fault fault;
    const char* end;
  } rows[] = {
      {Fault::kNone, "Uploading firmware was successful."},
      {Fault::kSilentAfterRestart,
       "The TLV6 did not respond after the firmware restart! It holds the whole new firmware, every block "
       "acknowledged, but has not answered since its restart: check its power and connection."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Tlv6Sim::FaultName(row.fault));
    Tlv6Sim::Config config = LinkConfig();
    config.fault = row.fault;
    config.firmwareStateFile = Path("tlv6.firmware");
    Tlv6Sim::Device& device = AddDevice(config);
    const std::vector<std::uint8_t> data = TestImage(20 * 1024);
    AbortOnceRestarted watch{&device};
    const int timer = Timers::Install(0.001, 0.001, AbortOnceRestarted::Look, &watch);
    // A Yes for a question that must not come.
    Alert::PushAnswer(1);
    const std::string alerts = Upload(data);
    Timers::Remove(timer);
    ASSERT_TRUE(watch.pressed) << alerts;
    EXPECT_EQ(watch.shown, "The TLV6 holds the whole new firmware and is restarting with it.");
    EXPECT_NE(alerts.find("The TLV6 holds the whole new firmware and is restarting with it: there is nothing left "
                          "to abort. The upload ends as soon as the TLV6 answers, within a minute.\n  [[1 OK]]"),
              std::string::npos)
        << alerts;
    EXPECT_EQ(alerts.find("Abort uploading new firmware?"), std::string::npos) << alerts;
    EXPECT_EQ(alerts.find("has been aborted"), std::string::npos) << alerts;
    EXPECT_NE(alerts.find(row.end), std::string::npos) << alerts;
    EXPECT_TRUE(Tlv6_USB::IsOpen()) << "the link stays open";
    EXPECT_FALSE(Tlv6Firmware::Upload_Running());
    EXPECT_EQ(Count(device.ReceivedTexts(), "firmware_restart"), 1);
    Pump(10.0);
    EXPECT_TRUE(device.Operational());
    EXPECT_EQ(device.RunningImage(), Padded(data));
    Tlv6Firmware::Shutdown();
    device.Remove();
    // The amplifier stays powered: the next start finds it running.
    SimStateFile::TakeProblems();
    Tlv6Sim::Port next;
    EXPECT_TRUE(next.Add(config).Operational());
    EXPECT_EQ(SimStateFile::TakeProblems(), std::vector<std::string>{});
  }
}

// The menu's other items chosen while an upload runs: each is refused in
// words, touches neither the firmware being sent nor the amplifier, and the
// upload goes on to its end.
TEST_F(Tlv6FirmwareTest, AnotherOperationIsRefusedWhileOneIsOpen) {
  Tlv6Sim::Device& device = Device();
  const std::vector<std::uint8_t> data = TestImage(2048);
  static bool chosen = false;
  chosen = false;
  const int timer = Timers::Install(20.0, 1000.0,
                                    [](void*) {
                                      if (!Tlv6Firmware::Upload_Running()) return;
                                      chosen = true;
                                      Tlv6Firmware::SetSerialNumber(true, false);
                                      Tlv6Firmware::Upload(true, false);
                                    },
                                    nullptr);
  const std::string alerts = Upload(data);
  Timers::Remove(timer);
  ASSERT_TRUE(chosen);
  const std::string open = " must wait: \"Upload new firmware to TLV6\" is open. The TLV 6 does one service "
                           "operation at a time; start that one and let it end, or abort it, first.";
  EXPECT_NE(alerts.find("Set Serial Number" + open), std::string::npos) << alerts;
  EXPECT_NE(alerts.find("Upgrade Firmware" + open), std::string::npos) << alerts;
  EXPECT_EQ(alerts.find("Set serial number of TLV6"), std::string::npos) << alerts;
  EXPECT_EQ(alerts.find("Cannot setup Loop Dialog"), std::string::npos) << alerts;
  EXPECT_NE(alerts.find("Uploading firmware was successful."), std::string::npos) << alerts;
  EXPECT_EQ(Count(device.ReceivedTexts(), "set_remote on"), 0);
  EXPECT_EQ(device.RunningImage(), Padded(data));
  EXPECT_EQ(Count(device.ReceivedTexts(), "firmware_erase"), 2);
}

TEST_F(Tlv6FirmwareTest, AnAbsentAmplifierIsAskedAboutAndCancelled) {
  Device(Fault::kAbsent);
  Alert::PushAnswer(3);
  Alert::PushAnswer(1);
  Stderr();
  Tlv6Firmware::Upload(true, false);
  const std::string alerts = Stderr();
  EXPECT_EQ(Occurrences(alerts, "TLV6: USB communication failed!  Please, check power and connections."), 2);
  EXPECT_EQ(alerts.find("Upload new firmware"), std::string::npos);
}

TEST_F(Tlv6FirmwareTest, StartIsRefusedWhileAReplyIsAwaited) {
  Tlv6Sim::Device& device = Device(Fault::kSilent);
  ASSERT_TRUE(Tlv6Firmware::ConnectToTlv6(false));
  Tlv6Firmware::SendCommand(Tlv6CommandProtocol::kGetSerialNo, true);
  EXPECT_TRUE(Tlv6Firmware::Upload_Running()) << "a reply is awaited outside any operation";
  Tlv6Firmware::SetSerialNumber(true, false);
  EXPECT_EQ(RecordsWith(" ## Is waiting for command \"get_serialno\" ## ").size(), 1u);
  EXPECT_EQ(Count(device.ReceivedTexts(), "set_pwd quartzmeadowlinen"), 0);
  EXPECT_FALSE(Tlv6Firmware::Upload_Running());
}

// ---- Serial number ----------------------------------------------------------

class SerialNumberTest : public Tlv6FirmwareTest {
 protected:
  void SetUp() override {
    Tlv6FirmwareTest::SetUp();
    ShowDialogs();
  }
  Tlv6Sim::Device& DeviceWith(const std::string& serial, char letter, Fault fault = Fault::kNone) {
    Tlv6Sim::Config config = LinkConfig();
    config.serial = serial;
    config.letter = letter;
    config.fault = fault;
    return AddDevice(config);
  }
  // What was sent after the password.
  static std::vector<std::string> AfterPassword(const Tlv6Sim::Device& device) {
    const std::vector<std::string> all = device.ReceivedTexts();
    auto at = std::find(all.begin(), all.end(), "set_pwd quartzmeadowlinen");
    if (at == all.end()) return {};
    std::vector<std::string> after;
    for (++at; at != all.end(); ++at) {
      if (*at != "firmware_echo") after.push_back(*at);
    }
    return after;
  }
};

// The operator enters the number alone: the unit keeps its own letter.
TEST_F(SerialNumberTest, AnInvalidNumberIsReplacedAndTheUnitKeepsItsLetter) {
  Tlv6Sim::Device& device = DeviceWith("701234", 'D');
  Enter({"801234"});
  Tlv6Firmware::SetSerialNumber(true, false);
  EXPECT_EQ(AfterPassword(device),
            (std::vector<std::string>{"set_remote on", "set_serialno 801234D", "set_remote off"}));
  EXPECT_EQ(device.Serial(), "801234");
  EXPECT_EQ(device.Letter(), 'D');
  EXPECT_EQ(RecordsWith(" => SerialNumber: \"701234\", version: \"D\"").size(), 1u);
  EXPECT_STREQ(T3Base::SerialNumber, "701234");
  EXPECT_EQ(T3Base::BoardVersion, 'D');
  EXPECT_FALSE(Tlv6Firmware::Upload_Running());
}

// The serial names the board's files: one that could name another folder
// is not taken.
TEST_F(SerialNumberTest, ASerialThatCouldLeaveItsFolderIsNotTaken) {
  DeviceWith("../x/y", 'D');
  Strings::Assign(T3Base::SerialNumber, "123456");
  CancelEntry();
  Tlv6Firmware::SetSerialNumber(true, false);
  EXPECT_EQ(RecordsWith(" => SerialNumber: \"../x/y\", version: \"D\"").size(), 1u);
  EXPECT_STREQ(T3Base::SerialNumber, "");
}

TEST_F(SerialNumberTest, AValidNumberIsNotOverwritten) {
  Tlv6Sim::Device& device = DeviceWith("805678", 'E');
  const std::string alerts = [&] {
    Stderr();
    Tlv6Firmware::SetSerialNumber(true, false);
    return Stderr();
  }();
  EXPECT_NE(alerts.find("The serial number is valid and cannot be overwritten!"), std::string::npos);
  EXPECT_EQ(AfterPassword(device), (std::vector<std::string>{"set_remote on", "set_remote off"}));
  EXPECT_EQ(device.Serial(), "805678");
}

TEST_F(SerialNumberTest, EntriesAreCheckedUntilOneIsSound) {
  struct Row {
    std::vector<std::string> entries;
    const char* alert;
  };
  const std::vector<Row> rows = {
      {{"80123", "E"}, "Serial number must be 6 characters!"},
      {{"701234", "E"}, "Serial number must begin with \"80\" !"},
      {{"80a234", "E"}, "Serial number must be 6 digits!"},
      {{"801234", "B"}, "Version must be >= C and <= Z !"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.alert);
    Tlv6Sim::Device& device = DeviceWith("801111", 'D');
    Enter({row.entries[0], row.entries[1]});
    PressReturn();
    Enter({"  809999 ", " F"});
    Stderr();
    Tlv6Firmware::SetSerialNumber(false, false);
    EXPECT_NE(Stderr().find(row.alert), std::string::npos);
    EXPECT_EQ(AfterPassword(device),
              (std::vector<std::string>{"set_remote on", "set_serialno 809999F", "set_remote off"}));
    Tlv6Firmware::Shutdown();
    device.Remove();
  }
}

TEST_F(SerialNumberTest, ACancelledEntrySendsOnlySetRemoteOff) {
  Tlv6Sim::Device& device = DeviceWith("701234", 'D');
  CancelEntry();
  Tlv6Firmware::SetSerialNumber(true, false);
  EXPECT_EQ(AfterPassword(device), (std::vector<std::string>{"set_remote on", "set_remote off"}));
}

TEST_F(SerialNumberTest, UnreadableStoredNumbersAreInvalid) {
  for (const Fault fault : {Fault::kInvalidStoredSerial, Fault::kShortReports}) {
    SCOPED_TRACE(Tlv6Sim::FaultName(fault));
    Tlv6Sim::Device& device = DeviceWith("801234", 'D', fault);
    Enter({"802468"});
    Tlv6Firmware::SetSerialNumber(true, false);
    EXPECT_EQ(AfterPassword(device),
              (std::vector<std::string>{"set_remote on", "set_serialno 802468C", "set_remote off"}));
    EXPECT_EQ(T3Base::BoardVersion, 'C');
    Tlv6Firmware::Shutdown();
    device.Remove();
  }
}

// What the unit said of itself, kept apart from the placeholders that
// choosing the TLV 6 puts into the amplifier identity: its serial number
// where it could be taken, its letter where it is one of C to Z; nothing
// before it was asked, once a new number was sent to it, or once its link
// has closed (a link opened anew may reach another unit).
TEST_F(SerialNumberTest, TheUnitsIdentityIsWhatItSaidOfItselfOnTheOpenLink) {
  enum class Answer { kNone, kCancel, kNewNumber };
  const struct {
    const char* serial;
    char letter;
    Fault fault;
    Answer answer;
    const char* toldSerial;
    char toldLetter;
  } rows[] = {
      {"805678", 'E', Fault::kNone, Answer::kNone, "805678", 'E'},
      {"701234", 'D', Fault::kNone, Answer::kCancel, "701234", 'D'},
      {"../x/y", 'D', Fault::kNone, Answer::kCancel, "", 'D'},
      {"701234", 'B', Fault::kNone, Answer::kCancel, "701234", 0},
      {"801234", 'D', Fault::kInvalidStoredSerial, Answer::kCancel, "", 0},
      {"701234", 'D', Fault::kNone, Answer::kNewNumber, "", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.serial) + row.letter + " " + std::string(Tlv6Sim::FaultName(row.fault)));
    Tlv6Sim::Device& device = DeviceWith(row.serial, row.letter, row.fault);
    ASSERT_TRUE(Tlv6Firmware::ConnectToTlv6(false));
    EXPECT_STREQ(Tlv6Firmware::UnitIdentity().serial, "") << "before it was asked";
    EXPECT_EQ(Tlv6Firmware::UnitIdentity().letter, 0) << "before it was asked";
    if (row.answer == Answer::kCancel) CancelEntry();
    if (row.answer == Answer::kNewNumber) Enter({"802468"});
    Tlv6Firmware::SetSerialNumber(true, false);
    const Tlv6CommandProtocol::SerialReply told = Tlv6Firmware::UnitIdentity();
    EXPECT_STREQ(told.serial, row.toldSerial);
    EXPECT_EQ(told.letter, row.toldLetter);
    Tlv6Firmware::Shutdown();
    EXPECT_STREQ(Tlv6Firmware::UnitIdentity().serial, "") << "once the link closed";
    device.Remove();
  }
}

// A blank serial is erased cells, 0xFF: the notebook shows the device's
// bytes as text, in the serial's line and in the debug trace of the
// replies alike, and keeps no byte outside printable ASCII.
TEST_F(SerialNumberTest, TheDevicesBytesReachTheNotebookAsText) {
  DeviceWith("801234", 'D', Fault::kInvalidStoredSerial);
  CancelEntry();
  Tlv6Firmware::SetSerialNumber(true, true);
  const std::string blank = R"(\xFF\xFF\xFF\xFF\xFF\xFF)";
  EXPECT_EQ(RecordsWith(" => SerialNumber: \"" + blank + R"(", version: "\xFF")").size(), 1u);
  EXPECT_FALSE(RecordsWith("received: ").empty());
  EXPECT_FALSE(RecordsWith(R"(- "get_serialno )" + blank + R"(\xFF")").empty());
  for (const std::string& record : Records()) {
    EXPECT_TRUE(std::all_of(record.begin(), record.end(), [](char c) { return c >= ' ' && c < 0x7F; })) << record;
  }
}

TEST_F(SerialNumberTest, AFailureAfterSetRemoteOnStillSendsSetRemoteOff) {
  Tlv6Sim::Device& device = DeviceWith("701234", 'D', Fault::kDroppedReply);
  Enter({"801234"});
  Stderr();
  Tlv6Firmware::SetSerialNumber(true, false);
  const std::string alerts = Stderr();
  EXPECT_NE(alerts.find("Sending serial number aborted because of time-out"), std::string::npos) << alerts;
  Pump(0.5);
  Tlv6Firmware::PeriodicTask();
  Pump(0.5);
  const std::vector<std::string> after = AfterPassword(device);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.back(), "set_remote off");
}

}  // namespace
