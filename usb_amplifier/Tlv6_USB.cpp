/*
 * Paces commands to one amplifier and buffers its replies, through two fixed queues in a single
 * state object shared by the functions here. AppendToOutputFifo and PrependToOutputFifo put
 * commands in; PeriodicTask takes at most one out per call and has SendHead pass it to the HID
 * layer. Replies come back through PrivateReplyCallback, which queues them for PeriodicTask to
 * hand out. Initialize must succeed first: while the link is closed, PeriodicTask neither sends
 * nor hands out replies, it only reports and clears the event flags.
 */
#include "usb_amplifier/Tlv6_USB.h"

#include "foundation/RealTime.h"
#include "foundation/Strings.h"
#include "foundation/TermIO.h"
#include "foundation/platform/UsbIdText.h"
#include "usb_amplifier/UnivUSB.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace Tlv6_USB {

namespace {

namespace Protocol = Tlv6CommandProtocol;

// entries[0] is the head and only the first count entries are live; Clear leaves old bytes behind.
// RemoveHead needs count > 0, and InsertAt needs a free slot and 0 <= at <= count; the callers
// check this.
struct Fifo {
  std::array<Block, kFifoSize> entries{};
  int count = 0;

  bool Full() const { return count == kFifoSize; }
  void Clear() { count = 0; }
  void RemoveHead() {
    std::move(entries.begin() + 1, entries.begin() + count, entries.begin());
    --count;
  }
  void InsertAt(int at, const Block& block) {
    // Copies from the end so that no entry is overwritten before it has moved: with count 3 and at
    // 1, entry 2 goes to 3, then entry 1 to 2, and slot 1 is free.
    std::move_backward(entries.begin() + at, entries.begin() + count, entries.begin() + count + 1);
    entries[at] = block;
    ++count;
  }
};

struct Link {
  UnivUSB_Handle MyUSB = 0;
  Block Command{};
  char ErrorText[64] = "";
  double SendDelay = kDefaultSendDelay;
  RealTime::TimeSeconds NextSendTime = 0.0;
  Fifo OutputFifo;
  Fifo InputFifo;
  std::uint16_t SentCount = 0;
  std::uint16_t ReceivedCount = 0;
  bool InputOverflow = false;
  bool Detached = false;
  bool NotResponding = false;  // a command was not taken: the link closed
  bool Debug = false;
};

Link link;

constexpr std::string_view kGetPrefix = "get_";
constexpr char kOutputOverflow[] = " ## TLV6 output buffer overflow! ## ";

bool IsGetCommand(const Block& command) { return Protocol::Text(command).starts_with(kGetPrefix); }

bool IsFirmwareWrite(const Block& command) {
  return Protocol::Text(command) == Protocol::kFirmwareWriteWord;
}

// Whether a new command takes the place of the last queued one: compared by
// its first word when it carries arguments, else whole. Two blocks of the
// firmware are never the same command, even when their bytes are.
bool Replaces(const Block& command, const Block& last) {
  if (IsFirmwareWrite(command)) return false;
  const std::string_view text = Protocol::Text(command);
  const std::size_t blank = text.find(' ');
  // A text that starts with a blank has no first word and is compared whole. Otherwise "a 2"
  // replaces a queued "a 1".
  if (blank != std::string_view::npos && blank > 0) {
    return Protocol::Text(last).substr(0, blank) == text.substr(0, blank);
  }
  return Protocol::Text(last) == text;
}

// Stamped with the time of day it happened, not the link's own clock.
void WriteTrace(std::string_view lead, std::uint16_t count, const Block& block) {
  char clock[16] = "";
  RealTime::ToTime(RealTime::GetCalendarTime(), clock, true);
  const std::string text = Protocol::TraceText(block);
  TermIO::WriteString({lead.data(), lead.size()});
  TermIO::WriteCard(count, 6);
  TermIO::WriteString(" - ");
  TermIO::WriteString(clock);
  TermIO::WriteString(" - \"");
  TermIO::WriteString({text.data(), text.size()});
  TermIO::WriteString("\"");
  TermIO::WriteLn();
}

HidPort::Report ToReport(const Block& block) {
  HidPort::Report report{};
  std::transform(block.begin(), block.end(), report.begin(),
                 [](char c) { return static_cast<std::uint8_t>(c); });
  return report;
}

// A command the device does not take within the send time-out closes the
// link: the device holds it and would take no further one, so each command
// after it would cost the caller the time-out again.
void SendHead(RealTime::TimeSeconds now) {
  link.Command = link.OutputFifo.entries[0];
  ++link.SentCount;
  if (link.Debug) WriteTrace("sending:  ", link.SentCount, link.Command);
  const int sent = UnivUSB_Command(link.MyUSB, ToReport(link.Command));
  // Removed whatever the result, so a refused command is not sent again. A refusal also leaves the
  // link open; only UnivUSB_NotTaken closes it.
  link.OutputFifo.RemoveHead();
  // Counted from the time PeriodicTask read before the send: with a delay of 0.05 s, a command
  // sent at 10.00 holds the next one back until 10.05.
  link.NextSendTime = now + link.SendDelay;
  if (sent == UnivUSB_NotTaken) {
    Shutdown();
    link.NotResponding = true;
    Strings::Assign(link.ErrorText, kNotResponding);
  }
}

}  // namespace

bool ParseVendorId(std::string_view text, std::uint32_t& id) { return Platform::ParseUsbId(text, id) == nullptr; }

std::uint32_t VendorId() {
  const char* setting = std::getenv(kVendorIdVariable);
  std::uint32_t id = 0;
  // A setting that does not parse gives 0 as well, whatever the parser left in id.
  return setting != nullptr && ParseVendorId(setting, id) ? id : 0;
}

// Forgets the handle without closing the device, so an open link needs Shutdown first. The queues,
// counters and ErrorText stay until Initialize flushes them.
void InitModule() {
  link.MyUSB = 0;
  link.Detached = false;
  link.NotResponding = false;
  link.InputOverflow = false;
}

bool Initialize(double sendDelay, int portIndex, bool debug) {
  if (IsOpen()) return true;
  // Commands and replies left over from an earlier link must not reach the new one.
  Flush();
  link.SendDelay = sendDelay > 0.0 ? sendDelay : kDefaultSendDelay;
  link.NextSendTime = 0.0;
  link.Detached = false;
  link.NotResponding = false;
  link.Debug = debug;
  link.Command = Protocol::kGetRevision;
  // portIndex counts from 0, the HID layer from 1: index 0 asks for device 1.
  link.MyUSB = UnivUSB_Initialize(VendorId(), kProductId, portIndex + 1);
  if (link.MyUSB == 0) {
    Strings::Assign(link.ErrorText, "TLV6: USB port initialization failed.");
    return false;
  }
  // Tests only that the device takes the command; no reply is awaited. A reply delivered once the
  // callback below is registered lands in the input FIFO like any other.
  if (UnivUSB_TestPort(link.MyUSB, ToReport(link.Command), kPortTestTimeout) != 0) {
    Shutdown();
    Strings::Assign(link.ErrorText, kNotResponding);
    return false;
  }
  UnivUSB_RegisterDetachNotification(link.MyUSB, USB_DetachNotification, &link);
  UnivUSB_RegisterReplyCallback(link.MyUSB, PrivateReplyCallback, &link);
  return true;
}

bool IsOpen() { return link.MyUSB != 0; }

bool IsConnected() { return IsOpen() && !link.Detached; }

void AppendToOutputFifo(const Block& command) {
  Fifo& fifo = link.OutputFifo;
  // Comes before the check for a full queue, so a replacement still gets in when all slots are
  // taken.
  if (fifo.count > 0 && Replaces(command, fifo.entries[fifo.count - 1])) {
    fifo.entries[fifo.count - 1] = command;
    return;
  }
  if (fifo.Full()) {
    TermIO::WriteAlertLine(kOutputOverflow);
    return;
  }
  // Walks back over the trailing "get_" commands: with A, get_x, get_y queued, B goes in at index
  // 1, giving A, B, get_x, get_y. Commands of the other kind keep their order among themselves.
  int at = fifo.count;
  if (!IsGetCommand(command)) {
    while (at > 0 && IsGetCommand(fifo.entries[at - 1])) --at;
  }
  fifo.InsertAt(at, command);
}

void PrependToOutputFifo(const Block& command) {
  Fifo& fifo = link.OutputFifo;
  // Compares the whole text, so the same word with other arguments still goes in front.
  if (fifo.count > 0 && !IsFirmwareWrite(command) &&
      Protocol::Text(fifo.entries[0]) == Protocol::Text(command)) {
    return;
  }
  if (fifo.Full()) {
    TermIO::WriteAlertLine(kOutputOverflow);
    return;
  }
  fifo.InsertAt(0, command);
}

void PeriodicTask(bool& detached, bool& overflow, bool& notResponding, const Block& idleCommand,
                  bool& idleQueued, Block& reply) {
  idleQueued = false;
  reply = Block{};
  // The flags are taken before the send below, so a command not taken during this call is reported
  // by the next one.
  detached = std::exchange(link.Detached, false);
  overflow = std::exchange(link.InputOverflow, false);
  notResponding = std::exchange(link.NotResponding, false);
  if (!IsOpen()) return;
  const RealTime::TimeSeconds now = RealTime::GetTime();
  if (now >= link.NextSendTime) {
    // The idle command is queued only when a send is due and nothing else waits, so it goes out in
    // this same call.
    if (link.OutputFifo.count == 0 && idleCommand[0] != '\0') {
      idleQueued = true;
      AppendToOutputFifo(idleCommand);
    }
    if (link.OutputFifo.count > 0) SendHead(now);
  }
  // Reached even when SendHead has just closed the link; replies still queued after that are
  // dropped by the next Initialize.
  if (link.InputFifo.count > 0) {
    reply = link.InputFifo.entries[0];
    link.InputFifo.RemoveHead();
  }
}

// Leaves NextSendTime alone, so a flush does not shorten the gap to the next command.
void Flush() {
  link.OutputFifo.Clear();
  link.InputFifo.Clear();
  link.Command = Block{};
  Strings::Clear(link.ErrorText);
  link.InputOverflow = false;
  link.SentCount = 0;
  link.ReceivedCount = 0;
}

void Shutdown() {
  if (IsOpen()) UnivUSB_Shutdown(link.MyUSB);
  link.MyUSB = 0;
}

void SetDebug(bool on) { link.Debug = on; }

void SetSendDelay(double seconds) {
  // A command sent at 10.00 with a delay of 0.05 s set the next send to 10.05; a change to 0.20 s
  // moves that to 10.20.
  link.NextSendTime += seconds - link.SendDelay;
  link.SendDelay = seconds;
}

const char* ErrorText() { return link.ErrorText; }

void USB_DetachNotification(void* context) {
  // Closes the handle from inside the HID layer's callback; the layer checks for this afterwards
  // and does not shut the device down a second time.
  Shutdown();
  if (context != nullptr) static_cast<Link*>(context)->Detached = true;
}

void PrivateReplyCallback(const HidPort::Report& reply, void* context) {
  if (context == nullptr) return;
  Link& state = *static_cast<Link*>(context);
  Block block{};
  std::transform(reply.begin(), reply.end(), block.begin(),
                 [](std::uint8_t b) { return static_cast<char>(b); });
  ++state.ReceivedCount;
  if (state.Debug) WriteTrace("received: ", state.ReceivedCount, block);
  // An empty report is counted and traced but not queued, because an empty block is how
  // PeriodicTask says that there is no reply.
  if (block[0] == '\0') return;
  // The newest reply is the one dropped; those already waiting keep their order.
  if (state.InputFifo.Full()) {
    state.InputOverflow = true;
    return;
  }
  state.InputFifo.InsertAt(state.InputFifo.count, block);
}

}  // namespace Tlv6_USB
