/*
 * Turns plain C calls into work on the driver's devices, sessions and units. Most functions hand a
 * lambda to one of the On... templates, which builds a ServiceCall, resolves the indices to an
 * object and lets Apply run the lambda and form the status. Functions that need the device manager
 * itself, or that must report a missing unit instead of failing on it, use ServiceCall directly.
 * The lock is taken when the ServiceCall is built and given back when it goes out of scope, so
 * lookup and work form one step that other threads cannot split. A session is found by the index
 * of its device.
 */
#include "Common/QRN55/Driver/QRN55ServerInterface.h"

#include <memory>
#include <span>
#include <type_traits>

#include "Common/QRN55/Driver/QRN55Assert.h"
#include "Common/QRN55/Driver/QRN55DeviceSession.h"
#include "Common/QRN55/Driver/QRN55Service.h"
#include "foundation/Strings.h"

namespace {

// Longest log path accepted, not counting a terminator; the local buffer is one element larger.
constexpr int kMaximumLogPath = 255;

// One call of the server interface: the service held and locked for its
// length, and the lookups of its arguments.
class ServiceCall {
 public:
  // Takes its own reference before locking, so the mutex cannot be destroyed while this call waits
  // for it or holds it. The assert states the precondition that the service has been created.
  ServiceCall() : _service(QRN55Service::GetService()) {
    QRN55_ASSERT(_service != nullptr);
    _service->Lock();
  }
  // The body runs before the members are destroyed, so the lock is given back first and the
  // reference dropped after. The other order could destroy the service with its mutex still held,
  // when this call has the last reference.
  ~ServiceCall() { _service->Release(); }
  // A copy would release a lock that it never took.
  ServiceCall(const ServiceCall&) = delete;
  ServiceCall& operator=(const ServiceCall&) = delete;

  QRN55DeviceManager& Manager() { return _service->GetDeviceManager(); }

  // On failure device is left null, so callers must look at the status before they dereference it.
  // The pointer is only to be used while this ServiceCall lives, since a rescan replaces the
  // devices.
  QRN55Status Device(int device_index, QRN55Device*& device) {
    device = Manager().GetDevice(device_index);
    return device != nullptr ? QRN55_STATUS_SUCCESS : QRN55_STATUS_INVALID_DEVICE;
  }

  // Follows the same pattern as Device: the pointer is set in either case and the status tells
  // whether it can be used.
  QRN55Status Session(int session_identifier, QRN55DeviceSession*& session) {
    session = Manager().GetSession(session_identifier);
    return session != nullptr ? QRN55_STATUS_SUCCESS : QRN55_STATUS_UNKNOWN_SESSION;
  }

  // The session and a unit index of its device.
  QRN55Status SessionUnit(int session_identifier, int unit_index, QRN55DeviceSession*& session) {
    // Checks the index against the unit count only, not whether the unit is present. The index
    // check needs the session's device, so it has to come after the session lookup.
    const QRN55Status result = Session(session_identifier, session);
    if (result != QRN55_STATUS_SUCCESS) return result;
    return UnitIndex(session->GetDevice(), unit_index);
  }

  // The unit of a session.
  QRN55Status SessionUnit(int session_identifier, int unit_index, QRN55Unit*& unit) {
    // Chosen over the overload above by the type of the last argument. It adds the presence check,
    // so success means that unit is not null.
    QRN55DeviceSession* session;
    const QRN55Status result = SessionUnit(session_identifier, unit_index, session);
    if (result != QRN55_STATUS_SUCCESS) return result;
    return Present(session->GetDevice(), unit_index, unit);
  }

  // The unit of a device, with or without a session.
  QRN55Status DeviceUnit(int device_index, int unit_index, QRN55Unit*& unit) {
    // Each step runs only if the one before it succeeded, so the device is not dereferenced after
    // a failed lookup and the first failure is the one reported.
    QRN55Device* device;
    QRN55Status result = Device(device_index, device);
    if (result == QRN55_STATUS_SUCCESS) result = UnitIndex(*device, unit_index);
    if (result == QRN55_STATUS_SUCCESS) result = Present(*device, unit_index, unit);
    return result;
  }

  // With a count of 4, indices 0 to 3 pass and -1 and 4 fail. Public because the unit status call
  // needs the range check without the presence check.
  static QRN55Status UnitIndex(const QRN55Device& device, int unit_index) {
    return unit_index >= 0 && unit_index < device.GetUnitCount() ? QRN55_STATUS_SUCCESS
                                                                 : QRN55_STATUS_INVALID_UNIT;
  }

 private:
  // An index within the count can still have no unit behind it. Callers check the range first,
  // which keeps "no such index" and "unit missing" apart as two statuses.
  static QRN55Status Present(const QRN55Device& device, int unit_index, QRN55Unit*& unit) {
    unit = device.GetUnit(unit_index);
    return unit != nullptr ? QRN55_STATUS_SUCCESS : QRN55_STATUS_UNIT_MISSING;
  }

  // Keeps the service alive for the length of the call, even if it stops being the current one
  // meanwhile.
  std::shared_ptr<QRN55Service> _service;
};

// The status of `work` done on `target`: success when work returns nothing.
template <typename Target, typename Work>
QRN55Status Apply(Target& target, Work& work) {
  // Decided at compile time from the lambda's return type. A lambda without a return value counts
  // as success, so adding or removing a return in one changes the status its caller sees.
  if constexpr (std::is_void_v<std::invoke_result_t<Work&, Target&>>) {
    work(target);
    return QRN55_STATUS_SUCCESS;
  } else {
    return work(target);
  }
}

// Each of these does `work` on what it looks up, under the service lock, and
// answers the lookup's status when that fails, else work's.
template <typename Work>
QRN55Status OnDevice(int device_index, Work work) {
  // The ServiceCall is a local of the template, so the lock covers the work as well as the lookup.
  // The lambda must not keep the reference it is given beyond its own run.
  ServiceCall call;
  QRN55Device* device;
  const QRN55Status result = call.Device(device_index, device);
  return result != QRN55_STATUS_SUCCESS ? result : Apply(*device, work);
}

// For work on the session as a whole, with no unit index to check.
template <typename Work>
QRN55Status OnSession(int session_identifier, Work work) {
  ServiceCall call;
  QRN55DeviceSession* session;
  const QRN55Status result = call.Session(session_identifier, session);
  return result != QRN55_STATUS_SUCCESS ? result : Apply(*session, work);
}

// Passes the session's own object for the unit, not the QRN55Unit. The index is checked before
// GetUnitSession is called, but the presence of the unit is not checked here.
template <typename Work>
QRN55Status OnUnitSession(int session_identifier, int unit_index, Work work) {
  ServiceCall call;
  QRN55DeviceSession* session;
  const QRN55Status result = call.SessionUnit(session_identifier, unit_index, session);
  return result != QRN55_STATUS_SUCCESS ? result : Apply(session->GetUnitSession(unit_index), work);
}

// Reaches the QRN55Unit through an open session. Without one the call ends with the unknown
// session status before the unit index is looked at.
template <typename Work>
QRN55Status OnSessionUnit(int session_identifier, int unit_index, Work work) {
  ServiceCall call;
  QRN55Unit* unit;
  const QRN55Status result = call.SessionUnit(session_identifier, unit_index, unit);
  return result != QRN55_STATUS_SUCCESS ? result : Apply(*unit, work);
}

// Reaches the unit by device index, so the service functions built on it work whether or not a
// session is open.
template <typename Work>
QRN55Status OnDeviceUnit(int device_index, int unit_index, Work work) {
  ServiceCall call;
  QRN55Unit* unit;
  const QRN55Status result = call.DeviceUnit(device_index, unit_index, unit);
  return result != QRN55_STATUS_SUCCESS ? result : Apply(*unit, work);
}

// A count of zero or below gives an empty span. Without that test, -1 cast to size_t would become
// a huge length. The pointer must not be null even when the count is 0.
std::span<const int> Steps(const int* slots, int sequence_count) {
  QRN55_ASSERT(slots != nullptr);
  return {slots, static_cast<std::size_t>(sequence_count > 0 ? sequence_count : 0)};
}

// The size must be positive before the cast, and the unit's text copy relies on a target that is
// not empty, as it writes to the last element.
std::span<char> Text(char* text, int size) {
  QRN55_ASSERT(text != nullptr);
  QRN55_ASSERT(size > 0);
  return {text, static_cast<std::size_t>(size)};
}

}  // namespace

extern "C" {

// Only an exact match is accepted: with version 8 here, clients of 7 and of 9 are both turned
// away. No service is needed for this call.
QRN55Status QRN55ServerInterfaceConnect(int client_version) {
  return client_version == QRN55_SERVICE_VERSION ? QRN55_STATUS_SUCCESS
                                                 : QRN55_STATUS_VERSION_INCOMPATIBLE;
}

// Answers from a constant, without a ServiceCall, so it also works while no service exists.
QRN55Status QRN55ServerInterfaceGetVersion(int* version) {
  *version = QRN55_SERVICE_VERSION;
  return QRN55_STATUS_SUCCESS;
}

// Checking for sessions and scanning happen under one lock, so no other thread can open a device
// between the two.
QRN55Status QRN55ServerInterfaceRefreshConfiguration(void) {
  ServiceCall call;
  QRN55DeviceManager& manager = call.Manager();
  // Sessions are looked up by device index, so walking the devices covers the sessions too. A
  // single open one is enough to refuse.
  for (int index = 0; index < manager.GetDeviceCount(); ++index) {
    if (manager.GetSession(index) != nullptr) return QRN55_STATUS_BUSY;
  }
  manager.ScanForDevices();
  return QRN55_STATUS_SUCCESS;
}

QRN55Status QRN55ServerInterfaceDeviceGetCount(int* count) {
  ServiceCall call;
  *count = call.Manager().GetDeviceCount();
  return QRN55_STATUS_SUCCESS;
}

// Text is built inside the lambda, so its asserts on the buffer run only once the device has been
// found.
QRN55Status QRN55ServerInterfaceDeviceGetSerialNumber(int device_index, int size, char* text) {
  return OnDevice(device_index,
                  [&](QRN55Device& device) { device.GetSerialNumber(Text(text, size)); });
}

// Uses ServiceCall directly because the answer combines the device's own status with what the
// manager knows about its session.
QRN55Status QRN55ServerInterfaceDeviceGetStatus(int device_index, int* status) {
  ServiceCall call;
  QRN55Device* device;
  const QRN55Status result = call.Device(device_index, device);
  if (result != QRN55_STATUS_SUCCESS) return result;
  const int device_status = device->GetStatus();
  // Only a complete device is reported as 1 when it has a session. Any other device status is
  // passed on unchanged, so a problem with the device is not hidden by an open session.
  const bool open = call.Manager().GetSession(device_index) != nullptr;
  *status = device_status == QRN55Device::kComplete && open ? 1 : device_status;
  return QRN55_STATUS_SUCCESS;
}

// Opens in two stages: the manager creates the session, then the session sets itself up for
// buffer_samples. The results are written after both have succeeded, so a failure leaves the
// caller's variables as they were.
QRN55Status QRN55ServerInterfaceDeviceOpen(int device_index, int buffer_samples,
                                           int* session_identifier, int* unit_count,
                                           int* buffer_size, std::uint8_t** buffer) {
  ServiceCall call;
  QRN55Device* device;
  QRN55Status result = call.Device(device_index, device);
  if (result != QRN55_STATUS_SUCCESS) return result;
  if (device->GetStatus() != QRN55Device::kComplete) return QRN55_STATUS_DEVICE_NOT_AVAILABLE;
  QRN55DeviceManager& manager = call.Manager();
  result = manager.SessionOpen(device_index);
  if (result != QRN55_STATUS_SUCCESS) return result;
  // Dereferenced without a test, relying on the successful SessionOpen just above and on the lock
  // held since.
  QRN55DeviceSession& session = *manager.GetSession(device_index);
  result = session.Open(buffer_samples);
  // The manager already holds the session at this point. Without the close, the device would stay
  // taken although the caller got no identifier with which to close it.
  if (result != QRN55_STATUS_SUCCESS) {
    manager.SessionClose(device_index);
    return result;
  }
  *session_identifier = device_index;
  *unit_count = device->GetUnitCount();
  *buffer_size = session.GetBufferSize();
  *buffer = session.GetBuffer();
  return QRN55_STATUS_SUCCESS;
}

// Written without OnSession because the close goes through the manager, and the session must not
// be used afterwards. Closing the same identifier again gives the unknown session status.
QRN55Status QRN55ServerInterfaceDeviceClose(int session_identifier) {
  ServiceCall call;
  QRN55DeviceSession* session;
  const QRN55Status result = call.Session(session_identifier, session);
  if (result != QRN55_STATUS_SUCCESS) return result;
  call.Manager().SessionClose(session_identifier);
  return QRN55_STATUS_SUCCESS;
}

// The lambda returns nothing, so success here means only that the session was found.
QRN55Status QRN55ServerInterfaceDeviceContinuousPoll(int session_identifier) {
  return OnSession(session_identifier,
                   [](QRN55DeviceSession& session) { session.ContinuousPoll(); });
}

QRN55Status QRN55ServerInterfaceUnitGetCount(int session_identifier, int* count) {
  return OnSession(session_identifier,
                   [&](QRN55DeviceSession& session) { *count = session.GetUnitCount(); });
}

// The text buffer is checked and filled before the FIFO depths are written. Both sample counts go
// straight to the caller's variables.
QRN55Status QRN55ServerInterfaceUnitGetConfiguration(int session_identifier, int unit_index,
                                                     int size, char* text, int* input_samples,
                                                     int* output_samples) {
  return OnSessionUnit(session_identifier, unit_index, [&](QRN55Unit& unit) {
    unit.GetUnitSerialNumber(Text(text, size));
    unit.GetFIFODepth(*input_samples, *output_samples);
  });
}

// The lambda returns the unit's status, so a bad channel reaches the caller, with scale and offset
// untouched.
QRN55Status QRN55ServerInterfaceUnitGetInputScaling(int session_identifier, int unit_index,
                                                    int channel, double* scale, double* offset) {
  return OnSessionUnit(session_identifier, unit_index, [&](QRN55Unit& unit) {
    return unit.GetInputScaling(channel, *scale, *offset);
  });
}

QRN55Status QRN55ServerInterfaceUnitGetOutputScaling(int session_identifier, int unit_index,
                                                     int channel, double* scale, double* offset) {
  return OnSessionUnit(session_identifier, unit_index, [&](QRN55Unit& unit) {
    return unit.GetOutputScaling(channel, *scale, *offset);
  });
}

QRN55Status QRN55ServerInterfaceControlWrite(int session_identifier, int unit_index, int channel,
                                             double volts) {
  return OnSessionUnit(session_identifier, unit_index,
                       [&](QRN55Unit& unit) { return unit.ControlWrite(channel, volts); });
}

// The count is passed on as given beside the four spans, so SetupAcquisition sees a zero or
// negative count itself, with empty spans. All four slot pointers must be non-null.
QRN55Status QRN55ServerInterfaceAcquisitionSetup(int session_identifier, int unit_index,
                                                 int sequence_count, const int* input_slot_1,
                                                 const int* input_slot_2, const int* output_slot_1,
                                                 const int* output_slot_2, int sampling_interval,
                                                 int trigger_mode) {
  return OnUnitSession(session_identifier, unit_index, [&](QRN55UnitSession& unit) {
    return unit.SetupAcquisition(
        sequence_count, Steps(input_slot_1, sequence_count), Steps(input_slot_2, sequence_count),
        Steps(output_slot_1, sequence_count), Steps(output_slot_2, sequence_count),
        sampling_interval, trigger_mode);
  });
}

// The clipping bits go through a local, so the caller's variable changes only when the poll
// succeeds.
QRN55Status QRN55ServerInterfaceContinuousPoll(int session_identifier, int unit_index,
                                               int keep_mask, int* clipping) {
  return OnUnitSession(session_identifier, unit_index, [&](QRN55UnitSession& unit) {
    int gathered;
    const QRN55Status result = unit.ContinuousPoll(keep_mask, gathered);
    if (result == QRN55_STATUS_SUCCESS) *clipping = gathered;
    return result;
  });
}

QRN55Status QRN55ServerInterfaceContinuousArm(int session_identifier) {
  return OnSession(session_identifier,
                   [](QRN55DeviceSession& session) { return session.ContinuousArm(); });
}

QRN55Status QRN55ServerInterfaceContinuousStart(int session_identifier) {
  return OnSession(session_identifier,
                   [](QRN55DeviceSession& session) { return session.ContinuousStart(); });
}

// Unlike arm and start, stop has no status to pass on: once the session is found, the answer is
// success.
QRN55Status QRN55ServerInterfaceContinuousStop(int session_identifier) {
  return OnSession(session_identifier,
                   [](QRN55DeviceSession& session) { session.ContinuousStop(); });
}

QRN55Status QRN55ServerInterfacePulse(int session_identifier, int unit_index, int output_count,
                                      int input_count) {
  return OnUnitSession(session_identifier, unit_index, [&](QRN55UnitSession& unit) {
    return unit.Pulse(output_count, input_count);
  });
}

// The service lock stays held until Delay returns, so calls from other threads wait behind it.
QRN55Status QRN55ServerInterfaceUnitDelay(int session_identifier, int unit_index, double seconds) {
  return OnSessionUnit(session_identifier, unit_index,
                       [&](QRN55Unit& unit) { return unit.Delay(seconds); });
}

QRN55Status QRN55ServerInterfaceUnitGetClipping(int session_identifier, int unit_index,
                                                int* clipping) {
  return OnSessionUnit(session_identifier, unit_index,
                       [&](QRN55Unit& unit) { return unit.GetClipping(*clipping); });
}

// Takes a device index and needs no session, unlike the unit count call that takes a session
// identifier.
QRN55Status QRN55ServerInterfaceServiceGetUnitCount(int device_index, int* count) {
  return OnDevice(device_index, [&](QRN55Device& device) { *count = device.GetUnitCount(); });
}

// A missing unit is an answer here, not an error, so the presence check in DeviceUnit is bypassed.
// An index outside the unit count still fails.
QRN55Status QRN55ServerInterfaceServiceGetUnitStatus(int device_index, int unit_index,
                                                     int* status) {
  ServiceCall call;
  QRN55Device* device;
  QRN55Status result = call.Device(device_index, device);
  if (result == QRN55_STATUS_SUCCESS) result = ServiceCall::UnitIndex(*device, unit_index);
  if (result != QRN55_STATUS_SUCCESS) return result;
  const QRN55Unit* unit = device->GetUnit(unit_index);
  *status = unit != nullptr ? unit->GetStatus() : QRN55_UNIT_STATUS_MISSING;
  return QRN55_STATUS_SUCCESS;
}

QRN55Status QRN55ServerInterfaceServiceGetUnitHardware(int device_index, int unit_index,
                                                       int* firmware, int* logic) {
  return OnDeviceUnit(device_index, unit_index,
                      [&](QRN55Unit& unit) { unit.ServiceGetHardware(*firmware, *logic); });
}

// Any nonzero value unlocks and 0 locks again; the int keeps the C interface free of bool.
QRN55Status QRN55ServerInterfaceServiceUnlock(int device_index, int unit_index, int unlock) {
  return OnDeviceUnit(device_index, unit_index,
                      [&](QRN55Unit& unit) { unit.ServiceUnlock(unlock != 0); });
}

// The asserts come before the lookup, so they apply even with an invalid device index. They also
// guard the cast, since a negative size would turn into a huge unsigned one.
QRN55Status QRN55ServerInterfaceServiceReadEEPROM(int device_index, int unit_index, int offset,
                                                  int size, std::uint8_t* data) {
  QRN55_ASSERT(size > 0);
  QRN55_ASSERT(data != nullptr);
  return OnDeviceUnit(device_index, unit_index, [&](QRN55Unit& unit) {
    return unit.ServiceEEPROMRead(offset, {data, static_cast<std::size_t>(size)});
  });
}

QRN55Status QRN55ServerInterfaceServiceWriteEEPROM(int device_index, int unit_index, int offset,
                                                   int size, const std::uint8_t* data) {
  QRN55_ASSERT(size > 0);
  QRN55_ASSERT(data != nullptr);
  return OnDeviceUnit(device_index, unit_index, [&](QRN55Unit& unit) {
    return unit.ServiceEEPROMWrite(offset, {data, static_cast<std::size_t>(size)});
  });
}

// The braces matter: the lambda drops the status of ServicePortEEnable, so Apply takes it as
// returning nothing and reports success.
QRN55Status QRN55ServerInterfaceServiceEnablePortE(int device_index, int unit_index, int enable) {
  return OnDeviceUnit(device_index, unit_index,
                      [&](QRN55Unit& unit) { unit.ServicePortEEnable(enable != 0); });
}

QRN55Status QRN55ServerInterfaceServiceReadPortE(int device_index, int unit_index, int size,
                                                 std::uint8_t* data) {
  QRN55_ASSERT(size > 0);
  QRN55_ASSERT(data != nullptr);
  return OnDeviceUnit(device_index, unit_index, [&](QRN55Unit& unit) {
    return unit.ServicePortERead({data, static_cast<std::size_t>(size)});
  });
}

QRN55Status QRN55ServerInterfaceServiceWritePortE(int device_index, int unit_index, int size,
                                                  const std::uint8_t* data) {
  QRN55_ASSERT(size > 0);
  QRN55_ASSERT(data != nullptr);
  return OnDeviceUnit(device_index, unit_index, [&](QRN55Unit& unit) {
    return unit.ServicePortEWrite({data, static_cast<std::size_t>(size)});
  });
}

// The path comes with a length and is copied into a local array first. A length of 255 fits with
// one element to spare, while 256 is refused before anything is copied, locked or switched off.
QRN55Status QRN55ServerInterfaceServiceLogOpen(int length, const char* path) {
  QRN55_ASSERT(path != nullptr);
  QRN55_ASSERT(length > 0);
  if (length > kMaximumLogPath) return QRN55_STATUS_INVALID_STRING;
  char name[kMaximumLogPath + 1];
  Strings::Assign(name, std::span<const char>(path, static_cast<std::size_t>(length)));
  ServiceCall call;
  QRN55GlobalContext& context = call.Manager().GetGlobalContext();
  // Done before the open is tried, so logging is off afterwards whether or not the open succeeds.
  // The caller has to enable it separately.
  context.DisableLogging();
  return context.GetDataLogger().Open(name);
}

// Logging is switched off before the log is closed, and the close's own status goes back to the
// caller.
QRN55Status QRN55ServerInterfaceServiceLogClose(void) {
  ServiceCall call;
  QRN55GlobalContext& context = call.Manager().GetGlobalContext();
  context.DisableLogging();
  return context.GetDataLogger().Close();
}

// The global context belongs to the shared manager, so changing its logging state takes the same
// lock as work on devices.
QRN55Status QRN55ServerInterfaceServiceLogEnable(void) {
  ServiceCall call;
  call.Manager().GetGlobalContext().EnableLogging();
  return QRN55_STATUS_SUCCESS;
}

QRN55Status QRN55ServerInterfaceServiceLogDisable(void) {
  ServiceCall call;
  call.Manager().GetGlobalContext().DisableLogging();
  return QRN55_STATUS_SUCCESS;
}

}  // extern "C"
