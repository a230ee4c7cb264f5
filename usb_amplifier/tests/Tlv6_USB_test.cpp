/*
 * Drives the amplifier's USB link against simulated devices on a clock that the tests move
 * themselves. Commands are appended or prepended to an output FIFO, and each periodic step may
 * send one once the send delay has passed; replies reach the input FIFO while the port is pumped
 * and are handed out by later steps. The tests read both ends: what a step reports, and what the
 * device received. The link is state shared by the whole program, so a test that opens it several
 * times shuts it down in between.
 */
#include "usb_amplifier/Tlv6_USB.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/RealTime.h"
#include "foundation/platform/Clock.h"
#include "foundation/tests/FrozenClock_fixture.h"
#include "usb_amplifier/UnivUSB.h"
#include "usb_amplifier/tests/SimTlv6_fixture.h"

namespace {

using Tlv6CommandProtocol::Block;
using Tlv6CommandProtocol::MakeBlock;

// What one call of the periodic task gave back, with the reply as text; an empty reply means that
// none was waiting.
struct Step {
  bool detached = false;
  bool overflow = false;
  bool notResponding = false;
  bool idleQueued = false;
  std::string reply;
};

class Tlv6LinkTest : public SimTlv6Test {
 protected:
  // The empty default block offers no idle command, so a plain Once() sends only what the test
  // queued.
  Step Once(const Block& idle = Block{}) {
    Step step;
    Block reply{};
    Tlv6_USB::PeriodicTask(step.detached, step.overflow, step.notResponding, idle, step.idleQueued, reply);
    step.reply = Tlv6CommandProtocol::Text(reply);
    return step;
  }
  // Steps a tick apart until the output FIFO has gone out (at most the
  // seconds), replies collected.
  std::vector<std::string> Run(double seconds) {
    std::vector<std::string> replies;
    // Each tick first pumps the port, then steps until a step brings no reply, because a step
    // hands out one at a time. At least one step runs per tick, so sending goes on even when
    // nothing is received: Run(0.5) makes about 30 ticks.
    for (double t = 0; t < seconds; t += 1.0 / 60) {
      Pump(1.0 / 60);
      for (Step s = Once(); !s.reply.empty(); s = Once()) replies.push_back(s.reply);
    }
    return replies;
  }
  // The texts the device received after the port test.
  static std::vector<std::string> Sent(const Tlv6Sim::Device& device) {
    // Initialize tests the port with a get_revision of its own. Only the first text is taken off,
    // so a get_revision queued by a test still counts.
    std::vector<std::string> texts = device.ReceivedTexts();
    if (!texts.empty() && texts.front() == "get_revision") texts.erase(texts.begin());
    return texts;
  }
};

TEST_F(Tlv6LinkTest, InitializeFailsWithItsReason) {
  // No device has been added yet, so this is the failure to open; the second half covers a device
  // that opens but never completes a send.
  EXPECT_FALSE(Tlv6_USB::Initialize(0.01, 0, false));
  EXPECT_STREQ(Tlv6_USB::ErrorText(), "TLV6: USB port initialization failed.");

  Tlv6Sim::Config stuck = LinkConfig();
  stuck.fault = Tlv6Sim::Fault::kSendNeverCompletes;
  AddDevice(stuck);
  const double start = Platform::ElapsedSeconds();
  EXPECT_FALSE(Tlv6_USB::Initialize(0.01, 0, false));
  // The test clock moves only when told to or when a wait uses it up, so the port test's 5 seconds
  // can be compared exactly.
  EXPECT_DOUBLE_EQ(Platform::ElapsedSeconds() - start, 5.0);
  EXPECT_STREQ(Tlv6_USB::ErrorText(), "TLV6: USB port not responding.");
  EXPECT_FALSE(Tlv6_USB::IsOpen());
  EXPECT_EQ(UnivUSB_OpenCount(), 0);
}

// The second Initialize succeeds but changes nothing. The first command goes at 0 s and the next
// is due at 0.5 s: at 0.4 s it must still wait, though the 0.01 s passed second would have let it
// go.
TEST_F(Tlv6LinkTest, InitializeWhileOpenKeepsQueueAndDelay) {
  Tlv6Sim::Device& device = AddDevice();
  ASSERT_TRUE(Tlv6_USB::Initialize(0.5, 0, false));
  EXPECT_TRUE(Tlv6_USB::IsConnected());
  Tlv6_USB::AppendToOutputFifo(MakeBlock("firmware_echo"));
  Tlv6_USB::AppendToOutputFifo(MakeBlock("firmware_reset"));
  EXPECT_TRUE(Tlv6_USB::Initialize(0.01, 0, false));
  Once();
  Platform::Advance(0.4);
  Once();
  EXPECT_EQ(Sent(device), std::vector<std::string>{"firmware_echo"}) << "the delay stayed 0.5 s";
  Platform::Advance(0.1);
  Once();
  EXPECT_EQ(Sent(device), (std::vector<std::string>{"firmware_echo", "firmware_reset"}));
}

TEST_F(Tlv6LinkTest, ANonPositiveDelayMeansFiftyMilliseconds) {
  for (const double delay : {0.0, -1.0}) {
    Tlv6Sim::Device& device = AddDevice();
    // The index counts from 0, and devices of earlier rounds stay in the port, so count() - 1
    // picks the one just added.
    ASSERT_TRUE(Tlv6_USB::Initialize(delay, port_.count() - 1, false));
    Tlv6_USB::AppendToOutputFifo(MakeBlock("firmware_echo"));
    Tlv6_USB::AppendToOutputFifo(MakeBlock("firmware_reset"));
    Once();
    // One millisecond short of the 50 the second command is still held; the next millisecond
    // releases it.
    Platform::Advance(0.049);
    Once();
    EXPECT_EQ(Sent(device).size(), 1u);
    Platform::Advance(0.001);
    Once();
    EXPECT_EQ(Sent(device).size(), 2u);
    Tlv6_USB::Shutdown();
  }
}

// The merging and ordering rules, one row each: the texts in the order they are appended, then the
// order in which the device must see them. All are queued before the first step, so the send delay
// has no part in the result.
TEST_F(Tlv6LinkTest, QueueRules) {
  struct Row {
    const char* name;
    std::vector<std::string> appended;
    std::vector<std::string> sent;
  };
  const std::vector<Row> rows = {
      {"a repeated keep-alive is sent once", {"firmware_echo", "firmware_echo"}, {"firmware_echo"}},
      {"a newer set_remote replaces the queued one",
       {"set_remote on", "set_remote off"},
       {"set_remote off"}},
      {"commands pass queued queries",
       {"get_serialno", "firmware_reset"},
       {"firmware_reset", "get_serialno"}},
      {"queries keep their order", {"get_serialno", "get_revision"}, {"get_serialno", "get_revision"}},
      {"different commands both go", {"firmware_echo", "firmware_reset"}, {"firmware_echo", "firmware_reset"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Tlv6Sim::Device& device = AddDevice();
    ASSERT_TRUE(Tlv6_USB::Initialize(0.01, port_.count() - 1, false));
    for (const std::string& text : row.appended) Tlv6_USB::AppendToOutputFifo(MakeBlock(text));
    Run(0.5);
    EXPECT_EQ(Sent(device), row.sent);
    Tlv6_USB::Shutdown();
  }
}

// Firmware blocks are exempt from the merging that other commands get: two appended and one
// prepended, all with the same bytes, must reach the device as three writes.
TEST_F(Tlv6LinkTest, EqualFirmwareBlocksAreNeverMerged) {
  Tlv6Sim::Device& device = AddDevice();
  ASSERT_TRUE(Tlv6_USB::Initialize(0.01, 0, false));
  const std::array<std::uint8_t, 32> bytes{};
  Tlv6_USB::AppendToOutputFifo(Tlv6CommandProtocol::MakeFirmwareWrite(bytes));
  Tlv6_USB::AppendToOutputFifo(Tlv6CommandProtocol::MakeFirmwareWrite(bytes));
  Tlv6_USB::PrependToOutputFifo(Tlv6CommandProtocol::MakeFirmwareWrite(bytes));
  Run(0.5);
  EXPECT_EQ(Sent(device), std::vector<std::string>(3, "firmware_write"));
}

// The first prepend passes the queued query. The second finds the same command already at the head
// and adds nothing, so two commands go out, not three.
TEST_F(Tlv6LinkTest, PrependGoesFirstUnlessItIsTheHead) {
  Tlv6Sim::Device& device = AddDevice();
  ASSERT_TRUE(Tlv6_USB::Initialize(0.01, 0, false));
  Tlv6_USB::AppendToOutputFifo(MakeBlock("get_serialno"));
  Tlv6_USB::PrependToOutputFifo(MakeBlock("firmware_echo"));
  Tlv6_USB::PrependToOutputFifo(MakeBlock("firmware_echo"));
  Run(0.5);
  EXPECT_EQ(Sent(device), (std::vector<std::string>{"firmware_echo", "get_serialno"}));
}

TEST_F(Tlv6LinkTest, TheFiftyFirstCommandIsDroppedWithAnAlertLine) {
  Tlv6Sim::Device& device = AddDevice();
  ASSERT_TRUE(Tlv6_USB::Initialize(0.01, 0, false));
  for (int i = 0; i < 51; ++i) {
    // The two commands alternate because a repeated one would be merged and the queue would never
    // fill. The queue holds 50, so the last append, at i = 50, is the one dropped.
    Tlv6_USB::AppendToOutputFifo(MakeBlock(i % 2 == 0 ? "firmware_echo" : "firmware_reset"));
  }
  EXPECT_EQ(RecordsWith(" ## TLV6 output buffer overflow! ## ").size(), 1u);
  Run(2.0);
  EXPECT_EQ(Sent(device).size(), 50u);
}

TEST_F(Tlv6LinkTest, TheFiftyFirstReplyIsDroppedAndReportedOnce) {
  Tlv6Sim::Config chatty = LinkConfig();
  chatty.fault = Tlv6Sim::Fault::kUnsolicitedReplies;
  AddDevice(chatty);
  ASSERT_TRUE(Tlv6_USB::Initialize(0.01, 0, false));
  // Pumping without a step lets unsolicited replies pile up past the 50 the input FIFO holds. The
  // 60 steps then drain it: 50 bring a reply, the rest come back empty, and the overflow flag
  // shows in just one of them.
  Pump(0.1);
  int replies = 0;
  int overflows = 0;
  for (int i = 0; i < 60; ++i) {
    const Step step = Once();
    replies += !step.reply.empty();
    overflows += step.overflow;
  }
  EXPECT_EQ(replies, 50);
  EXPECT_EQ(overflows, 1);
}

// Opened with the trace on. Four reports are traced as received but only two carry text and come
// out as replies; the running number in the last record, 4, shows that the empty ones were
// counted.
TEST_F(Tlv6LinkTest, EmptyReportsCountButNeverQueue) {
  Tlv6Sim::Config config = LinkConfig();
  config.fault = Tlv6Sim::Fault::kEmptyReports;
  AddDevice(config);
  ASSERT_TRUE(Tlv6_USB::Initialize(0.01, 0, true));
  Tlv6_USB::AppendToOutputFifo(MakeBlock("get_serialno"));
  const std::vector<std::string> replies = Run(0.2);
  EXPECT_EQ(replies, (std::vector<std::string>{"get_revision 1", "get_serialno 801234D"}));
  const std::vector<std::string> received = RecordsWith("received: ");
  ASSERT_EQ(received.size(), 4u);
  EXPECT_NE(received[3].find("     4 - "), std::string::npos) << received[3];
}

// The trace stamps each block with the calendar's time of day, whatever
// the program's clock says.
TEST_F(Tlv6LinkTest, TheTraceMasksThePassword) {
  AddDevice();
  ASSERT_TRUE(Tlv6_USB::Initialize(0.01, 0, true));
  // The calendar is set by hand and the program's clock put behind it, so a stamp taken from the
  // wrong one would not match the time formatted here.
  Platform::SetCalendar(Platform::UtcSeconds());
  PutProgramClockBehind();
  char now[16] = "";
  RealTime::ToTime(RealTime::GetCalendarTime(), now, true);
  Tlv6_USB::AppendToOutputFifo(Tlv6CommandProtocol::kSetPassword);
  Run(0.1);
  Platform::UseComputerCalendar();
  const std::vector<std::string> sending = RecordsWith("sending:  ");
  ASSERT_EQ(sending.size(), 1u);
  EXPECT_NE(sending[0].find(std::string(" - ") + now + " - \"set_pwd ********\""), std::string::npos)
      << sending[0];
  // Every record is searched, not only the sending line, so the password may not show up anywhere
  // else in the trace.
  for (const std::string& record : Records()) {
    EXPECT_EQ(record.find(std::string(Tlv6CommandProtocol::kServicePassword)), std::string::npos);
  }
}

TEST_F(Tlv6LinkTest, ADetachIsReportedOnceAndTheQueueStays) {
  Tlv6Sim::Device& device = AddDevice();
  ASSERT_TRUE(Tlv6_USB::Initialize(0.01, 0, false));
  device.Remove();
  Tlv6_USB::AppendToOutputFifo(MakeBlock("firmware_echo"));
  // The removal is noticed while pumping, and that already closes the link. The step afterwards
  // only passes the news on and clears it, so a second step reports nothing.
  Pump(0.1);
  EXPECT_FALSE(Tlv6_USB::IsOpen());
  EXPECT_FALSE(Tlv6_USB::IsConnected());
  EXPECT_TRUE(Once().detached);
  EXPECT_FALSE(Once().detached);
  EXPECT_EQ(UnivUSB_OpenCount(), 0);
}

// A command the device does not take holds the step for the send's
// time-out only once: the link closes, says why once, and sends nothing
// more; a new Initialize opens it again.
TEST_F(Tlv6LinkTest, ACommandNotTakenClosesTheLinkAndIsReportedOnce) {
  Tlv6Sim::Config stalling = LinkConfig();
  stalling.fault = Tlv6Sim::Fault::kStallAtBlock;
  Tlv6Sim::Device& device = AddDevice(stalling);
  ASSERT_TRUE(Tlv6_USB::Initialize(0.01, 0, false));
  Tlv6_USB::AppendToOutputFifo(Tlv6CommandProtocol::MakeFirmwareWrite(std::array<std::uint8_t, 32>{}));
  Tlv6_USB::AppendToOutputFifo(MakeBlock("firmware_echo"));
  const double start = Platform::ElapsedSeconds();
  // The step that runs into the time-out does not report it yet; the flag comes with the next
  // step, although the link is closed and the error text set already.
  EXPECT_FALSE(Once().notResponding);
  EXPECT_DOUBLE_EQ(Platform::ElapsedSeconds() - start, UnivUSB_SendTimeout);
  EXPECT_FALSE(Tlv6_USB::IsOpen());
  EXPECT_EQ(UnivUSB_OpenCount(), 0);
  EXPECT_STREQ(Tlv6_USB::ErrorText(), Tlv6_USB::kNotResponding);
  // One second is far beyond the 0.01 s send delay, so the queued firmware_echo would be due if
  // the link still sent. Another try at the stalled device would also add a second time-out to the
  // elapsed time checked below.
  Platform::Advance(1.0);
  EXPECT_TRUE(Once().notResponding);
  EXPECT_FALSE(Once().notResponding);
  EXPECT_EQ(Platform::ElapsedSeconds() - start, UnivUSB_SendTimeout + 1.0) << "nothing else was sent";
  EXPECT_TRUE(Sent(device).empty());
  // The stalling device has to go first, so that index 0 finds the healthy one.
  device.Remove();
  AddDevice();
  ASSERT_TRUE(Tlv6_USB::Initialize(0.01, 0, false));
  EXPECT_STREQ(Tlv6_USB::ErrorText(), "");
  EXPECT_FALSE(Once().notResponding);
}

// Pump brings the port test's reply into the input FIFO, and no step has run, so firmware_echo is
// still queued. Flush has something to empty on both sides.
TEST_F(Tlv6LinkTest, FlushEmptiesQueuesButKeepsTheLink) {
  Tlv6Sim::Device& device = AddDevice();
  ASSERT_TRUE(Tlv6_USB::Initialize(0.01, 0, false));
  Tlv6_USB::AppendToOutputFifo(MakeBlock("firmware_echo"));
  Pump(0.1);
  Tlv6_USB::Flush();
  EXPECT_TRUE(Tlv6_USB::IsConnected());
  EXPECT_TRUE(Run(0.2).empty()) << "the port test's reply went with the input FIFO";
  EXPECT_TRUE(Sent(device).empty());
}

// The second command was due 1 s after the first. The new delay counts from the send already made,
// so it goes at 0.25 s instead of waiting out the old time.
TEST_F(Tlv6LinkTest, SetSendDelayMovesThePendingSend) {
  Tlv6Sim::Device& device = AddDevice();
  ASSERT_TRUE(Tlv6_USB::Initialize(1.0, 0, false));
  Tlv6_USB::AppendToOutputFifo(MakeBlock("firmware_echo"));
  Tlv6_USB::AppendToOutputFifo(MakeBlock("firmware_reset"));
  Once();
  Tlv6_USB::SetSendDelay(0.25);
  Platform::Advance(0.25);
  Once();
  EXPECT_EQ(Sent(device).size(), 2u);
}

// The first idle command is queued and sent within the same step. In the second round
// firmware_reset is waiting, so the idle command is turned away and the device sees it just once.
TEST_F(Tlv6LinkTest, AnIdleCommandGoesOnlyIntoAnEmptyQueue) {
  Tlv6Sim::Device& device = AddDevice();
  ASSERT_TRUE(Tlv6_USB::Initialize(0.01, 0, false));
  EXPECT_TRUE(Once(MakeBlock("firmware_echo")).idleQueued);
  Tlv6_USB::AppendToOutputFifo(MakeBlock("firmware_reset"));
  Platform::Advance(0.01);
  EXPECT_FALSE(Once(MakeBlock("firmware_echo")).idleQueued);
  EXPECT_EQ(Sent(device), (std::vector<std::string>{"firmware_echo", "firmware_reset"}));
}

}  // namespace
