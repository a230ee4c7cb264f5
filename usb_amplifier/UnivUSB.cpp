/*
 * Keeps a list of opened HID devices and carries reports between them and their users.
 * UnivUSB_Initialize opens a device on the current port and lists it under a new handle, by which
 * later calls find it. One timer serves the whole list and exists only while the list has entries;
 * each firing runs UnivUSB_Poll, which drains the devices into DeliverReply and passes a removal
 * to DeviceRemoved. Callbacks may shut devices down in the middle of this, which the shared
 * ownership and the open flag allow for.
 */
#include "usb_amplifier/UnivUSB.h"

#include "foundation/Strings.h"
#include "platform/Timers.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct DeviceContext {
  UnivUSB_Handle handle = 0;
  std::unique_ptr<HidPort::Device> device;
  std::uint32_t vendorId = 0;
  std::uint32_t productId = 0;
  std::uint32_t version = 0;
  int index = 0;
  bool open = true;  // FALSE once shut down while its reports were being drained
  UnivUSB_DetachProc detachProc = nullptr;
  void* detachContext = nullptr;
  UnivUSB_ReplyProc replyProc = nullptr;
  void* replyContext = nullptr;
  char status[256] = "";
  // Passed to the reply callback by reference and overwritten by the next report, so a callback
  // that needs the bytes longer must copy them.
  HidPort::Report replyBuffer{};
};

// Shared so that a device shut down by one of its own callbacks lives on
// until its drain has returned.
std::vector<std::shared_ptr<DeviceContext>> DeviceList;
UnivUSB_Handle lastHandle = 0;
char Err[1024] = "";
HidPort::Port* port = nullptr;
// 0 while no timer is installed.
int pollTimer = 0;

// A full-speed HID device hands over at most one input report per 1 ms
// frame: looking once a frame delivers each reply as it arrives, where a
// look per tick held every command and reply exchange up to a tick.
constexpr double kPollInterval = 0.001;

// The pointer is borrowed from DeviceList and may dangle once the device is shut down, so look it
// up anew rather than keep it.
DeviceContext* GetDevice(UnivUSB_Handle handle) {
  if (handle == 0) return nullptr;
  for (const auto& d : DeviceList) {
    if (d->handle == handle) return d.get();
  }
  return nullptr;
}

void SetStatus(DeviceContext& device, std::span<const char> text) {
  // "OK" has 2 characters and the error texts have more, so a length above 2 means an error is
  // already held. An error text of 2 characters or fewer would break this test and the one in
  // UnivUSB_GetStatus.
  if (Strings::Length(device.status) <= 2) Strings::Assign(device.status, text);
}

void PollTimer(void*) { UnivUSB_Poll(); }

UnivUSB_Handle AddDevice(std::shared_ptr<DeviceContext> device) {
  // Steps over 0, which stands for no device: after UINT32_MAX comes 1.
  lastHandle = lastHandle == UINT32_MAX ? 1 : lastHandle + 1;
  device->handle = lastHandle;
  DeviceList.push_back(std::move(device));
  if (pollTimer == 0) pollTimer = Timers::Install(kPollInterval, kPollInterval, PollTimer, nullptr);
  return lastHandle;
}

void RemoveDevice(UnivUSB_Handle handle) {
  const auto found = std::find_if(DeviceList.begin(), DeviceList.end(),
                                  [handle](const auto& d) { return d->handle == handle; });
  if (found == DeviceList.end()) return;
  (*found)->open = false;
  // Drops the list's reference. The context is destroyed here unless a running UnivUSB_Poll still
  // holds it, in which case it goes when that poll ends; open is already FALSE by then, so no
  // further report is delivered.
  DeviceList.erase(found);
  if (DeviceList.empty()) {
    Timers::Remove(pollTimer);
    pollTimer = 0;
  }
}

void DeliverReply(const HidPort::Report& report, void* context) {
  DeviceContext& device = *static_cast<DeviceContext*>(context);
  // The callback for an earlier report of the same drain may have shut the device down; the
  // remaining reports are then discarded.
  if (!device.open) return;
  device.replyBuffer = report;
  if (device.replyProc != nullptr) device.replyProc(device.replyBuffer, device.replyContext);
}

void DeviceRemoved(DeviceContext& device) {
  // Runs while the handle is still listed, so the callback can use it. The callback may shut the
  // device down itself, hence the second look at open.
  if (device.detachProc != nullptr) device.detachProc(device.detachContext);
  if (device.open) UnivUSB_Shutdown(device.handle);
}

}  // namespace

// Only the address is kept, so the port must outlive its use here.
void UnivUSB_UsePort(HidPort::Port& newPort) { port = &newPort; }

UnivUSB_Handle UnivUSB_Initialize(std::uint32_t vendorId, std::uint32_t productId, int n) {
  Strings::Clear(Err);
  HidPort::Port& current = port != nullptr ? *port : HidPort::HidrawPort();
  std::unique_ptr<HidPort::Device> opened = current.Open(vendorId, productId, n);
  if (opened == nullptr) {
    Strings::Assign(Err, "InitNthDevice: no such device, or it cannot be opened.");
    return 0;
  }
  auto device = std::make_shared<DeviceContext>();
  // Read before the move on the next line, which leaves opened empty.
  device->version = opened->Version();
  device->device = std::move(opened);
  device->vendorId = vendorId;
  device->productId = productId;
  device->index = n;
  Strings::Assign(device->status, UnivUSB_ReplyOkay);
  return AddDevice(std::move(device));
}

int UnivUSB_Command(UnivUSB_Handle handle, const HidPort::Report& report) {
  DeviceContext* device = GetDevice(handle);
  if (device == nullptr) return UnivUSB_Refused;
  // The first error stays in the status, but the return value is that of this send. Only a
  // time-out gives UnivUSB_NotTaken, which tells the caller that the device still holds a report.
  switch (device->device->Send(report, UnivUSB_SendTimeout)) {
    case HidPort::SendResult::kSent:
      return UnivUSB_Taken;
    case HidPort::SendResult::kNoDevice:
      SetStatus(*device, Status_Disconnected);
      return UnivUSB_Refused;
    case HidPort::SendResult::kTimedOut:
      SetStatus(*device, Status_CmdFail);
      return UnivUSB_NotTaken;
    case HidPort::SendResult::kFailed:
      break;
  }
  SetStatus(*device, Status_CmdFail);
  return UnivUSB_Refused;
}

void UnivUSB_Reply(UnivUSB_Handle handle, HidPort::Report& buffer) {
  buffer.fill(0);
  DeviceContext* device = GetDevice(handle);
  if (device == nullptr) return;
  if (!device->device->ReadInput(buffer)) SetStatus(*device, Status_NoReply);
}

int UnivUSB_TestPort(UnivUSB_Handle handle, const HidPort::Report& command, double timeout) {
  DeviceContext* device = GetDevice(handle);
  if (device == nullptr) return 1;
  // Unlike UnivUSB_Command, records nothing in the status: a failed test shows only in the result.
  return device->device->Send(command, timeout) == HidPort::SendResult::kSent ? 0 : 1;
}

void UnivUSB_RegisterDetachNotification(UnivUSB_Handle handle, UnivUSB_DetachProc proc,
                                        void* context) {
  if (DeviceContext* device = GetDevice(handle); device != nullptr) {
    device->detachProc = proc;
    device->detachContext = context;
  }
}

void UnivUSB_RegisterReplyCallback(UnivUSB_Handle handle, UnivUSB_ReplyProc proc, void* context) {
  if (DeviceContext* device = GetDevice(handle); device != nullptr) {
    device->replyProc = proc;
    device->replyContext = context;
  }
}

void UnivUSB_GetVersion(UnivUSB_Handle handle, std::uint32_t& version) {
  if (const DeviceContext* device = GetDevice(handle); device != nullptr) version = device->version;
}

void UnivUSB_Flush(UnivUSB_Handle handle) {
  if (DeviceContext* device = GetDevice(handle); device != nullptr) {
    Strings::Assign(device->status, UnivUSB_ReplyOkay);
  }
}

bool UnivUSB_GetStatus(UnivUSB_Handle handle, std::span<char> text) {
  const DeviceContext* device = GetDevice(handle);
  const std::span<const char> status = device != nullptr ? std::span<const char>(device->status)
                                                         : std::span<const char>(Status_InvalidHndl);
  if (!text.empty()) Strings::Assign(text, status);
  return device == nullptr || Strings::Length(status) > 2;
}

const char* UnivUSB_GetError() { return Err; }

void UnivUSB_Shutdown(UnivUSB_Handle handle) { RemoveDevice(handle); }

void UnivUSB_Poll() {
  // Works on a copy, since callbacks may add or remove devices and so invalidate iterators into
  // DeviceList. The copied pointers also keep each context alive until its Drain has returned. A
  // device added meanwhile is first looked at in the next poll.
  const std::vector<std::shared_ptr<DeviceContext>> devices = DeviceList;
  for (const auto& device : devices) {
    // A callback of a device earlier in the copy may have shut this one down.
    if (!device->open) continue;
    // open is tested again after the drain: a device that its own reply callback shut down gets no
    // detach callback.
    if (device->device->Drain(DeliverReply, device.get()) == HidPort::DrainResult::kRemoved &&
        device->open) {
      DeviceRemoved(*device);
    }
  }
}

int UnivUSB_OpenCount() { return static_cast<int>(DeviceList.size()); }
