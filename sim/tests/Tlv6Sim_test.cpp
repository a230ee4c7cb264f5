/*
 * Drives the simulated amplifier through the same port and handle interface a program uses, and
 * checks its replies, its stored state and the settings it refuses. The fixture runs on a virtual
 * clock, so erase, restart and latency times pass by advancing it. A test opens a device first;
 * each exchange then sends one report, moves the clock on and drains what has come due. State
 * files are tried by adding a further device on the same config, which plays the next process.
 */
#include "sim/usb_amplifier/Tlv6Sim.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/platform/Clock.h"
#include "sim/SimStateFile.h"

namespace {

struct Collected {
  std::vector<std::string> replies;
};

// The text ends at the first zero byte or after the full report, so an empty report is collected
// as an empty string, not skipped.
void Collect(const HidPort::Report& report, void* context) {
  std::string text;
  for (std::uint8_t b : report) {
    if (b == 0) break;
    text += static_cast<char>(b);
  }
  static_cast<Collected*>(context)->replies.push_back(text);
}

class Tlv6SimTest : public testing::Test {
 protected:
  void SetUp() override { Platform::UseVirtualClock(50.0); }
  void TearDown() override { Platform::UseRealClock(); }

  void Open(const Tlv6Sim::Config& config = {}) {
    device_ = &port_.Add(config);
    handle_ = port_.Open(config.vendorId, config.productId, 1);
    ASSERT_NE(handle_, nullptr);
  }
  // Sends the text (and, for blocks, the 32 data bytes) and collects what
  // comes back within the seconds.
  std::vector<std::string> Say(const std::string& text, double seconds = 0.01,
                               const std::vector<std::uint8_t>& data = {}) {
    // The report starts zero-filled so that the text is ended by a zero byte; with block data the
    // text has to stay under 32 bytes, since the data overwrites from there.
    HidPort::Report report{};
    std::copy(text.begin(), text.end(), report.begin());
    std::copy(data.begin(), data.end(), report.begin() + 32);
    EXPECT_EQ(handle_->Send(report, 5.0), HidPort::SendResult::kSent);
    // A reply is due at the send time plus the latency, so the default 0.01 s is enough for the
    // default latency of 0.002 s; an empty result means that nothing came due in that time.
    Platform::Advance(seconds);
    Collected collected;
    handle_->Drain(Collect, &collected);
    return collected.replies;
  }
  // A device made on the config after `file` was given `content`, which it
  // refuses for the reason and leaves as it is.
  const Tlv6Sim::Device& StartOnRefusedFile(const Tlv6Sim::Config& config, const std::string& file,
                                            const std::string& content, const std::string& why) {
    std::ofstream(file) << content;
    SimStateFile::TakeProblems();
    // Added to a port of the fixture, not a local one, because the returned reference must outlive
    // this helper.
    const Tlv6Sim::Device& device = refusing_.Add(config);
    const std::vector<std::string> problems = SimStateFile::TakeProblems();
    EXPECT_EQ(problems.size(), 1u);
    EXPECT_TRUE(!problems.empty() && problems[0].find(why) != std::string::npos) << testing::PrintToString(problems);
    std::ifstream kept(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), content);
    return device;
  }
  // The two updates must follow each other directly: another command between them sets the
  // device's count back to 0. None of the three commands is answered.
  void UnlockLoader() {
    Say("set_pwd quartzmeadowlinen");
    Say("firmware_update");
    Say("firmware_update");
  }

  Tlv6Sim::Port port_;
  Tlv6Sim::Port refusing_;
  Tlv6Sim::Device* device_ = nullptr;
  std::unique_ptr<HidPort::Device> handle_;
};

TEST_F(Tlv6SimTest, BlocksAreAnsweredWithTheCrc16ArcOfTheirBytes) {
  Open();
  UnlockLoader();
  Say("firmware_erase");
  Say("firmware_erase");
  EXPECT_TRUE(Say("firmware_reset", 1.0).empty()) << "silent while erasing";
  // 1.01 s of the 4 s erase time have passed, so this goes beyond its end; the next command then
  // finds the image erased, the one mode in which blocks are taken.
  Platform::Advance(4.0);
  // A CRC-16/ARC starts from 0 and zeros keep it 0, so a block whose last
  // byte is 0x01 gives the reflected table's entry 1, 0xC0C1.
  const std::vector<std::uint8_t> zeros(32, 0);
  EXPECT_EQ(Say("firmware_write", 0.01, zeros), std::vector<std::string>{"firmware_write 0"});
  std::vector<std::uint8_t> last(32, 0);
  last[31] = 0x01;
  EXPECT_EQ(Say("firmware_write", 0.01, last), std::vector<std::string>{"firmware_write 49345"});
  EXPECT_EQ(device_->Image().size(), 64u);
  Say("firmware_restart");
  EXPECT_TRUE(Say("get_serialno", 5.0).empty()) << "silent while restarting";
  // The restart takes 6 s: 0.01 s and 5 s have passed since the command, and this second brings it
  // to 6.01 s.
  Platform::Advance(1.0);
  EXPECT_EQ(Say("get_serialno"), std::vector<std::string>{"get_serialno 801234D"});
  // The written image becomes the running one only when a command or drain finds the restart over,
  // so this has to follow the answered exchange above.
  EXPECT_EQ(device_->RunningImage().size(), 64u);
}

TEST_F(Tlv6SimTest, TheLoaderOpensOnlyAfterThePasswordAndTwoUpdates) {
  Open();
  // Without the password these are not counted, so the loader stays shut and the erases below do
  // nothing; a reset still answered at once shows that no erase silence began.
  Say("firmware_update");
  Say("firmware_update");
  Say("firmware_erase");
  Say("firmware_erase");
  EXPECT_EQ(Say("firmware_reset"), std::vector<std::string>{"firmware_reset"}) << "not erasing";
  EXPECT_FALSE(device_->PasswordCameFirst());
  Say("set_pwd wrong");
  Say("firmware_update");
  Say("firmware_update");
  Say("firmware_erase");
  Say("firmware_erase");
  EXPECT_EQ(Say("firmware_reset").size(), 1u) << "a wrong password opens nothing";
}

TEST_F(Tlv6SimTest, ASerialNumberIsStoredOnlyAfterPasswordAndRemoteOn) {
  Open();
  // The reply tells what is stored, not what was asked for, so a refused store shows as the old
  // number.
  EXPECT_EQ(Say("set_serialno 809999E"), std::vector<std::string>{"set_serialno 801234D"});
  Say("set_pwd quartzmeadowlinen");
  EXPECT_EQ(Say("set_serialno 809999E"), std::vector<std::string>{"set_serialno 801234D"});
  EXPECT_EQ(Say("set_remote on"), std::vector<std::string>{"set_remote on"});
  EXPECT_EQ(Say("set_serialno 809999E"), std::vector<std::string>{"set_serialno 809999E"});
  EXPECT_EQ(device_->Serial(), "809999");
  EXPECT_EQ(device_->Letter(), 'E');
}

// What a device stored lasts in its state file, the next process's device
// on it starting from there, also from a blank factory serial; a file that
// is not the memory's size is refused and left as it is.
TEST_F(Tlv6SimTest, TheSerialNumberStoredLastsInTheStateFile) {
  char folder[] = "/tmp/tlv6-state-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  Tlv6Sim::Config config;
  config.stateFile = std::string(folder) + "/tlv6.eeprom";
  config.fault = Tlv6Sim::Fault::kInvalidStoredSerial;
  Open(config);
  EXPECT_EQ(Say("get_serialno"), std::vector<std::string>{"get_serialno \xFF\xFF\xFF\xFF\xFF\xFF\xFF"});
  EXPECT_FALSE(std::ifstream(config.stateFile)) << "nothing stored yet";
  Say("set_pwd quartzmeadowlinen");
  Say("set_remote on");
  Say("set_serialno 805555E");
  // A second port stands for the next process: its device is first blanked by the fault as well,
  // then takes the 7 bytes from the file.
  Tlv6Sim::Port next;
  EXPECT_EQ(next.Add(config).Serial(), "805555");
  EXPECT_EQ(next.device(0).Letter(), 'E');

  const Tlv6Sim::Device& refusing = StartOnRefusedFile(config, config.stateFile, "80555", "holds 5 bytes, not 7");
  EXPECT_EQ(refusing.Serial(), "\xFF\xFF\xFF\xFF\xFF\xFF");
  std::remove(config.stateFile.c_str());
  rmdir(folder);
}

// The device stays powered while the program is away: an upload cut short
// in the loader or after the erase leaves it inoperational at the next
// start, which says so, until an upload restarts it; its loader still
// answers, so that the new upload can begin. A file of another byte is
// refused and left as it is.
TEST_F(Tlv6SimTest, WhereAnUploadLeftTheDeviceLastsInItsFirmwareStateFile) {
  char folder[] = "/tmp/tlv6-firmware-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  Tlv6Sim::Config config;
  config.firmwareStateFile = std::string(folder) + "/tlv6.firmware";
  // Adds a fresh device on the same file and looks at the mode it starts in; device_ is not
  // touched, so the upload under way goes on between the calls.
  const auto nextStart = [&config](bool operational) {
    SimStateFile::TakeProblems();
    Tlv6Sim::Port next;
    EXPECT_EQ(next.Add(config).Operational(), operational);
    const std::vector<std::string> problems = SimStateFile::TakeProblems();
    if (operational) {
      EXPECT_EQ(problems, std::vector<std::string>{});
    } else {
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_NE(problems[0].find("holds an upload cut short: the TLV 6 is inoperational until new firmware is "
                                 "uploaded to it"),
                std::string::npos)
          << problems[0];
    }
  };
  Open(config);
  EXPECT_TRUE(device_->Operational());
  nextStart(true);
  UnlockLoader();
  EXPECT_FALSE(device_->Operational());
  nextStart(false);
  Say("firmware_erase");
  Say("firmware_erase");
  Platform::Advance(5.0);
  Say("firmware_write", 0.01, std::vector<std::uint8_t>(32, 7));
  nextStart(false);
  {
    Tlv6Sim::Port next;
    Tlv6Sim::Device& cut = next.Add(config);
    const std::unique_ptr<HidPort::Device> handle = next.Open(config.vendorId, config.productId, 1);
    ASSERT_NE(handle, nullptr);
    HidPort::Report report{};
    std::copy_n("get_serialno", 12, report.begin());
    EXPECT_EQ(handle->Send(report, 5.0), HidPort::SendResult::kSent);
    Platform::Advance(0.01);
    Collected collected;
    handle->Drain(Collect, &collected);
    EXPECT_EQ(collected.replies, std::vector<std::string>{"get_serialno 801234D"}) << "its loader answers";
    EXPECT_FALSE(cut.Operational());
  }
  // The file says A from the moment the restart begins, so the next start is operational while
  // device_ itself is still restarting.
  Say("firmware_restart");
  nextStart(true);
  Platform::Advance(10.0);
  // The mode changes only when the device is next spoken to or drained, so without this exchange
  // Operational would still report the restart.
  Say("get_serialno");
  EXPECT_TRUE(device_->Operational());

  EXPECT_TRUE(StartOnRefusedFile(config, config.firmwareStateFile, "X", "holds none of A, L and E").Operational());
  std::remove(config.firmwareStateFile.c_str());
  rmdir(folder);
}

TEST_F(Tlv6SimTest, ThePowerUpTimeAndLatencyRunOnTheProgramClock) {
  Tlv6Sim::Config config;
  config.powerUpTime = 2.0;
  config.latency = 0.5;
  Open(config);
  // The clock starts at 50 and the device is silent until 52, so this command is lost, not
  // delayed. The one sent at 52 is answered at 52.5, which is why nothing is there at 52.4 and a
  // single reply at the end.
  EXPECT_TRUE(Say("get_serialno", 1.0).empty());
  Platform::Advance(1.0);
  EXPECT_TRUE(Say("get_serialno", 0.4).empty());
  Platform::Advance(0.1);
  Collected collected;
  handle_->Drain(Collect, &collected);
  EXPECT_EQ(collected.replies, std::vector<std::string>{"get_serialno 801234D"});
}

TEST(Tlv6SimConfig, RackKeysAreStrict) {
  Tlv6Sim::Config config;
  std::string why;
  EXPECT_TRUE(Tlv6Sim::SetKey(config, "tlv6.vendor_id", "0x16C0", why));
  EXPECT_EQ(config.vendorId, 0x16C0u);
  EXPECT_TRUE(Tlv6Sim::SetKey(config, "tlv6.serial", "701234", why));
  EXPECT_TRUE(Tlv6Sim::SetKey(config, "tlv6.letter", "F", why));
  EXPECT_TRUE(Tlv6Sim::SetKey(config, "tlv6.erase_time", "2.5", why));
  EXPECT_TRUE(Tlv6Sim::SetKey(config, "tlv6.fault", "removal_at_block", why));
  EXPECT_TRUE(Tlv6Sim::SetKey(config, "tlv6.fault_block", "5", why));
  EXPECT_EQ(config.fault, Tlv6Sim::Fault::kRemovalAtBlock);
  struct Refused {
    const char* key;
    const char* value;
    const char* why;
  };
  // The text inf is read as a number and then fails the range, while fast is no number at all,
  // hence the two different reasons.
  for (const Refused& r : std::vector<Refused>{
           {"tlv6.vendor_id", "0x10000", "out of range (0 to 0xFFFF)"},
           {"tlv6.serial", "12345", "bad value (six printable characters)"},
           {"tlv6.letter", "CD", "bad value (one printable character)"},
           {"tlv6.latency", "-1", "out of range (0 to 3600)"},
           {"tlv6.latency", "inf", "out of range (0 to 3600)"},
           {"tlv6.latency", "fast", "bad number"},
           {"tlv6.fault", "gremlins", "bad value (a fault's name)"},
           {"tlv6.fault_block", "-2", "out of range (0 or more)"},
           {"tlv6.colour", "red", "unknown key"}}) {
    SCOPED_TRACE(r.key);
    const Tlv6Sim::Config before = config;
    EXPECT_FALSE(Tlv6Sim::SetKey(config, r.key, r.value, why));
    EXPECT_EQ(why, r.why);
    EXPECT_EQ(config.serial, before.serial);
    EXPECT_EQ(config.latency, before.latency);
  }
}

}  // namespace
