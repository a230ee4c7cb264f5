// The ZRV_* entry points of the QRN 2400: each runs the rack's operation
// under the library's lock and holds the host for the call.
#include "acquisition/ZRVLibraryCalls.h"
#include "sim/ZRVLibrary/ZRVSimLibrary.h"
#include "sim/ZRVLibrary/ZRVSimStatus.h"

using namespace ZRVLibraryCalls;

namespace {

// Member pointer and arguments are taken by value, but record and handle pointers still point at
// the caller's memory, so the rack writes its answers straight there. The second lambda captures
// all of this by reference, so it has to run before OnRack returns.
template <typename Method, typename... Arguments>
std::int32_t OnRack(Method method, Arguments... arguments) {
  // The explicit reference return type matters: a deduced one would be a plain ZRVSimRack, and the
  // operation would then change a copy instead of the library's rack.
  return ZRVSimLibrary::BoardCall([](ZRVSimLibrary::State& state) -> ZRVSimRack& { return state.rack; },
                                  [&](ZRVSimRack& rack) { return (rack.*method)(arguments...); });
}

using Rack = ZRVSimRack;

}  // namespace

// Takes no handle, unlike the other rack operations apart from ZRV_OpenDevice.
ZRV_SIM_EXPORT std::int32_t ZRV_GlobalConfig(const GlobalConfigRecord* config) {
  return OnRack(&Rack::GlobalConfig, config);
}

ZRV_SIM_EXPORT std::int32_t ZRV_OpenDevice(std::int32_t deviceType, std::int32_t board,
                                           std::int32_t flags, void** handle) {
  return OnRack(&Rack::OpenDevice, deviceType, board, flags, handle);
}

ZRV_SIM_EXPORT std::int32_t ZRV_InitDevice(void* handle, const InitRecord* init) {
  return OnRack(&Rack::InitDevice, handle, init);
}

ZRV_SIM_EXPORT std::int32_t ZRV_GetSerialNumbers(void* handle, std::int32_t which,
                                                 std::uint32_t* master, std::uint32_t* slave) {
  return OnRack(&Rack::GetSerialNumbers, handle, which, master, slave);
}

ZRV_SIM_EXPORT std::int32_t ZRV_GetDeviceInfo(void* handle, DeviceInfoRecord* info) {
  return OnRack(&Rack::GetDeviceInfo, handle, info);
}

// The versions come from the library's state, not from the rack, so the handle is not looked at
// and the call answers without an open rack. Both reserved arguments are ignored.
ZRV_SIM_EXPORT std::int32_t ZRV_GetVersions(void* handle, VersionRecord* versions,
                                            std::int32_t reserved1, std::int32_t reserved2) {
  // Tested before the lock is taken, since it needs no shared state.
  if (versions == nullptr) return ZRVSimStatus::kBadArgument;
  return ZRVSimLibrary::Locked([&](ZRVSimLibrary::State& state) {
    *versions = VersionRecord{};
    // The record was zeroed just above, so whatever fields it has besides these two reach the
    // caller as zero.
    versions->first = state.versionFirst;
    versions->second = state.versionSecond;
    return ZRVSimStatus::kOk;
  });
}

ZRV_SIM_EXPORT std::int32_t ZRV_CloseDevice(void* handle) {
  return OnRack(&Rack::CloseDevice, handle);
}

// The text depends on the status alone: neither the handle nor the rack's state is used, so this
// entry takes no lock and also works after a failed open.
ZRV_SIM_EXPORT std::int32_t ZRV_GetStatusText(void* handle, std::int32_t status, char* text,
                                              std::int32_t size) {
  return ZRVSimStatus::Text(status, text, size);
}

ZRV_SIM_EXPORT std::int32_t ZRV_AsyncIO(void* handle, std::int32_t count, DataRecord* records) {
  return OnRack(&Rack::AsyncIO, handle, count, records);
}

ZRV_SIM_EXPORT std::int32_t ZRV_SingleScan(void* handle, std::int32_t count,
                                           SingleScanRecord* records) {
  return OnRack(&Rack::SingleScan, handle, count, records);
}

ZRV_SIM_EXPORT std::int32_t ZRV_ResetChannels(void* handle) {
  return OnRack(&Rack::ResetChannels, handle);
}

// The records only fill the rack's set-up list here; the channels a sweep runs are built from it
// by ZRV_UpdateChannels.
ZRV_SIM_EXPORT std::int32_t ZRV_SetChannels(void* handle, std::int32_t count,
                                            const ChannelRecord* records) {
  return OnRack(&Rack::SetChannels, handle, count, records);
}

ZRV_SIM_EXPORT std::int32_t ZRV_UpdateChannels(void* handle) {
  return OnRack(&Rack::UpdateChannels, handle);
}

ZRV_SIM_EXPORT std::int32_t ZRV_ReadWriteFIFO(void* handle, std::int32_t count,
                                              DataRecord* records) {
  return OnRack(&Rack::ReadWriteFIFO, handle, count, records);
}

ZRV_SIM_EXPORT std::int32_t ZRV_Start(void* handle, const StartRecord* start) {
  return OnRack(&Rack::Start, handle, start);
}

// The flags are dropped; the rack's operation has no parameter for them.
ZRV_SIM_EXPORT std::int32_t ZRV_UpdateNow(void* handle, std::int32_t flags) {
  return OnRack(&Rack::UpdateNow, handle);
}

ZRV_SIM_EXPORT std::int32_t ZRV_GetState(void* handle, StateRecord* state) {
  return OnRack(&Rack::GetState, handle, state);
}

// The flags are ignored here too, so different values give the same answer.
ZRV_SIM_EXPORT std::int32_t ZRV_GetDataAvailable(void* handle, std::int32_t count,
                                                 DataRecord* records, std::int32_t flags) {
  return OnRack(&Rack::GetDataAvailable, handle, count, records);
}

// The flags do not reach the rack, so they cannot select another way of stopping.
ZRV_SIM_EXPORT std::int32_t ZRV_Stop(void* handle, std::int32_t flags) {
  return OnRack(&Rack::Stop, handle);
}
