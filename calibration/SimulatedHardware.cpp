/*
 * Builds the simulated devices, connects them to the drivers and takes them away again. The rack
 * file is read once as a check and again by ChosenConfig, whose result goes to Attach. Attach
 * chooses the state folder, then sets up the TLV 6 port, the rack, the units with their volumes,
 * the bench technician and the board library's wiring, as far as the hardware choice allows. The
 * objects live in file-wide pointers and refer to each other by bare pointers, so Detach must undo
 * them in a fixed order. The remaining functions answer from that shared state.
 */
#include "calibration/SimulatedHardware.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "Common/QRN55/Driver/QRN55DeviceManager.h"
#include "Common/QRN55/Driver/QRN55PosixFilePort.h"
#include "Common/QRN55/Driver/QRN55Service.h"
#include "acquisition/ZRVLibrary.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Panel.h"
#include "calibration/Tlv6Setup.h"
#include "dialogs/Alert.h"
#include "dialogs/ShownDialogs.h"
#include "foundation/TermIO.h"
#include "foundation/platform/EscapedText.h"
#include "foundation/platform/UserFolder.h"
#include "sim/QRN55SimUnit.h"
#include "sim/QRN55SimVolumes.h"
#include "sim/SimStateFile.h"
#include "sim/ZRVLibrary/ZRVSim.h"
#include "sim/amplifier/AmplifierRackWiring.h"
#include "sim/amplifier/BenchTechnician.h"

namespace SimulatedHardware {

namespace {

using SetWiringProc = void (*)(ZRVSimWiring*);
using GetSettingsProc = void (*)(std::int32_t, ZRVSimSettings*);
using SetSettingsProc = void (*)(std::int32_t, const ZRVSimSettings*);

// Units outlive their volumes, the rack outlives both and its bench.
std::unique_ptr<AmplifierRackWiring> rack;
// The observer that Attach installs reads this pointer at each shown dialog, so it must be set for
// as long as the observer is.
std::unique_ptr<BenchTechnician> technician;
// Held by pointer because the volumes and the technician keep the units' addresses, which must not
// move when the vector grows.
std::vector<std::unique_ptr<QRN55SimUnit>> units;
std::unique_ptr<QRN55SimVolumes> volumes;
std::unique_ptr<Tlv6Sim::Port> tlv6;
// Set only when the loaded library offers the wiring function. RackBoard takes it as the sign that
// the board library has the rack, and Detach as the sign that there is wiring to withdraw.
SetWiringProc zrvSetWiring = nullptr;

// Unit n's serial; a device carries its first unit's.
std::string UnitSerial(int unit) { return "12345" + std::to_string(unit) + "010800010"; }
// The FPGA that goes with firmware 8 and later; older firmware runs
// without one loaded.
constexpr int kFirmwareForFpga = 8;
constexpr std::uint8_t kUnitLogic = 16;

// Emptied by the next Attach but not by Detach, so the notes can still be read after the devices
// are gone.
std::vector<std::string> notes;
// Found by Attach, said by ReportStateProblems.
std::vector<std::string> stateProblems;
bool tlv6Simulated = false;

// Asks the real system's mounts through a port of its own, so simulated volumes never count as
// attached units.
bool UnitVolumeMounted() {
  QRN55PosixFilePort system;
  std::vector<std::string> mounts;
  system.ListMounts(mounts);
  const std::string prefix = QRN55DeviceManager::VolumePrefix();
  for (const std::string& mount : mounts) {
    if (QRN55DeviceManager::IsUnitVolume(mount, prefix)) return true;
  }
  return false;
}

// Units are served in-process where the choice lets them stand in; an
// operator who named a folder of volumes hears that it held none.
bool ServeUnits(HardwareChoice::Hardware hardware) {
  using HardwareChoice::Hardware;
  // Only kFound looks at what is mounted: kSimulated serves units even beside real ones, and kReal
  // serves none.
  if (hardware != Hardware::kFound) return hardware == Hardware::kSimulated;
  if (UnitVolumeMounted()) return false;
  const char* root = std::getenv(QRN55DeviceManager::kVolumeRootVariable);
  if (root != nullptr && *root != '\0') {
    notes.push_back(std::string("No QRN 5+5 unit found in ") + root + ": a simulated unit stands in.");
  }
  return true;
}

ZRVLibrary::Accept AcceptedBoardLibrary(HardwareChoice::Hardware hardware) {
  using HardwareChoice::Hardware;
  switch (hardware) {
    case Hardware::kReal:
      return ZRVLibrary::Accept::kVendor;
    case Hardware::kSimulated:
      return ZRVLibrary::Accept::kStandIn;
    case Hardware::kFound:
      break;
  }
  // With kAny either library may be loaded, so Devices has to ask which one it was before it calls
  // a board simulated.
  return ZRVLibrary::Accept::kAny;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// One thing goes without a number: a single unit gives "QRN 5+5 unit", two give "2 QRN 5+5 units".
std::string Counted(std::size_t count, const std::string& one) {
  return count == 1 ? one : std::to_string(count) + " " + one + "s";
}

// The rack's present boards, counted, with their letters once each, its
// probe selectors, counted, and PK boards: short enough for the main
// dialog's title (79 characters) on the largest racks, two of four boards
// behind selectors.
void AddRack(std::string_view amplifier, std::vector<std::string>& devices) {
  const AmplifierRackConfig& config = rack->Config();
  std::vector<std::string> letters;
  std::size_t boards = 0;
  for (int r = 0; r < config.racks; ++r) {
    for (int b = 0; b < config.boards_per_rack; ++b) {
      // The array keeps kBoardsPerRack places for each rack even when fewer are in use, so the
      // second rack starts at kBoardsPerRack, not at boards_per_rack.
      const AmplifierBoardConfig& board = config.boards[static_cast<std::size_t>(r * AmplifierRackConfig::kBoardsPerRack + b)];
      if (!board.present) continue;
      ++boards;
      const std::string letter(1, board.letter);
      // Letters keep the order in which they are first met: three boards B, A, B of an amplifier X
      // become "3 X boards B, A".
      if (std::ranges::find(letters, letter) == letters.end()) letters.push_back(letter);
    }
  }
  if (boards > 0) devices.push_back(Counted(boards, std::string(amplifier) + " board") + " " + Joined(letters));
  if (!config.selectors.empty()) devices.push_back(Counted(config.selectors.size(), "probe selector"));
  if (config.potentiostat.pk510.present) devices.emplace_back("PK 510 board");
  if (config.potentiostat.pk512.present) devices.emplace_back("PK 512 board");
}

std::string InState(const std::string& folder, const std::string& name) {
  // Without a folder the name must stay empty; "/" + name would point into the root of the file
  // system. An empty name stands for a chip with no state file.
  return folder.empty() ? std::string() : folder + "/" + name;
}

AmplifierRackConfig WithStateFiles(AmplifierRackConfig config, const std::string& folder) {
  for (std::size_t n = 0; n < config.boards.size(); ++n) {
    AmplifierBoardConfig& board = config.boards[n];
    // A file named in the rack file wins over the state folder. The default name carries rack and
    // place: entry kBoardsPerRack + 1 becomes "board1-1.eeprom".
    if (board.image_file.empty()) {
      board.image_file = InState(folder, "board" + std::to_string(n / AmplifierRackConfig::kBoardsPerRack) +
                                             "-" + std::to_string(n % AmplifierRackConfig::kBoardsPerRack) +
                                             ".eeprom");
    }
  }
  for (auto [board, name] : {std::pair{&config.potentiostat.pk510, "pk510.eeprom"},
                             std::pair{&config.potentiostat.pk512, "pk512.eeprom"}}) {
    if (board->image_file.empty()) board->image_file = InState(folder, name);
  }
  return config;
}

// Fresh units of a pair are one device, or each a device of its own when
// the file says they are not joined yet.
void MountUnits(int count, const SimRackFile::QRN55Units& made, bool wired, const std::string& folder) {
  volumes = std::make_unique<QRN55SimVolumes>();
  volumes->Mount("/");
  const int firmware = made.firmware;
  for (int index = 0; index < count; ++index) {
    QRN55SimUnitConfig config;
    config.signature.firmware = static_cast<std::uint8_t>(firmware);
    // Firmware 7 gets logic 0, firmware 8 gets kUnitLogic.
    config.signature.logic = firmware >= kFirmwareForFpga ? kUnitLogic : 0;
    // The file goes by the unit's position, so joined and separate units at the same index share
    // one EEPROM file between runs.
    config.eeprom_file = InState(folder, "qrn55-" + std::to_string(index) + ".eeprom");
    // Two joined units share the serial of unit 0, with count 2 and indexes 0 and 1. Unjoined,
    // each has its own device serial, count 1 and index 0.
    config.record.device_serial = UnitSerial(made.joined ? 0 : index);
    config.record.unit_serial = UnitSerial(index);
    config.record.unit_count = made.joined ? count : 1;
    config.record.unit_index = made.joined ? index : 0;
    config.record.firmware = firmware;
    units.push_back(std::make_unique<QRN55SimUnit>(config));
    // Units beyond the number of racks are mounted without wiring, as are all units when the rack
    // hangs on another interface.
    if (wired && index < rack->Racks()) units.back()->SetWiring(rack->Unit(index));
    volumes->Mount(QRN55DeviceManager::VolumePrefix() + " " + UnitSerial(index),
                   units.back().get());
  }
  // Handed over last, so that the service finds the volumes already mounted.
  QRN55Service::UseFilePort(volumes.get());
}

// Our board library takes the rack; the vendor's has no such function.
void WireBoards(const AmplifierRackConfig& config) {
  if (!ZRVLibrary::Load()) return;
  zrvSetWiring = reinterpret_cast<SetWiringProc>(ZRVLibrary::Lookup("ZRVSim_SetWiring"));
  if (zrvSetWiring == nullptr) return;
  // The present settings are fetched first and only two fields changed, so the others keep their
  // values. A library that lacks either function is left as it is.
  if (config.interface == RackInterface::kQRN2400 && config.racks > 1) {
    const auto get = reinterpret_cast<GetSettingsProc>(ZRVLibrary::Lookup("ZRVSim_GetSettings"));
    const auto set = reinterpret_cast<SetSettingsProc>(ZRVLibrary::Lookup("ZRVSim_SetSettings"));
    if (get != nullptr && set != nullptr) {
      ZRVSimSettings settings{};
      get(kZRVSimQRN2400, &settings);
      settings.racks = 2;
      // 840 fills the upper 16 bits and 1235 the lower, together 55051475.
      settings.slave_serial = 840u * 0x10000u + 1235;
      set(kZRVSimQRN2400, &settings);
    }
  }
  // The library gets a bare pointer to a rack owned here, which is why Detach passes null before
  // it frees the rack.
  zrvSetWiring(rack.get());
}

// The rack file the start's check of the setting read, and the folder it
// was read in, from which its relative paths are taken: the program reads
// it again once it works in its own folder.
struct CheckedRack {
  std::string path;
  std::string folder;
};
// Filled by RackConfig and used up by the next ChosenConfig.
std::optional<CheckedRack> checked;

bool Read(std::string_view path, const std::string& folder, SimRackFile::Config& config, std::string& why) {
  // Reset first, so an empty path yields the defaults and nothing remains of an earlier
  // configuration.
  config = SimRackFile::Config();
  if (path.empty()) return true;
  std::string refusal;
  if (SimRackFile::Load(std::string(path), config, refusal, folder)) return true;
  why = "is refused: " + refusal;
  return false;
}

}  // namespace

bool RackConfig(std::string_view path, SimRackFile::Config& config, std::string& why) {
  std::error_code code;
  // Must run before the program moves to its own folder, since the current folder is recorded
  // here. It is recorded even when the file is then refused.
  checked = CheckedRack{std::string(path), std::filesystem::current_path(code).string()};
  return Read(path, {}, config, why);
}

bool ChosenConfig(SimRackFile::Config& config, std::string& error) {
  const char* setting = std::getenv(kRackVariable);
  const std::string_view path = setting != nullptr ? setting : "";
  // The recorded folder applies only to the very path that was checked; for a different setting
  // relative paths get no folder.
  const std::string folder = checked && checked->path == path ? checked->folder : std::string();
  checked.reset();
  std::string why;
  if (Read(path, folder, config, why)) return true;
  error = Platform::SettingRefusal(kRackVariable, path, why);
  return false;
}

std::string StateFolder(std::string& problem) {
  std::string error;
  const std::string folder =
      Platform::MakeUserFolder(kStateRule, error);
  if (folder.empty()) {
    // Two failures differ in the result: here no folder comes back, while one that exists but
    // cannot be written is returned below with the problem set. Attach words its message by that
    // difference.
    problem = "The simulated hardware's state folder cannot be made (" + error + ")";
    return {};
  }
  // Written to, not asked: the rights say nothing of a read-only volume.
  // One that cannot be written is still read: the chips start from what
  // it holds.
  std::string probe = folder + "/.mereth-probe-XXXXXX";
  // mkstemp writes the final name over the X's in place, so the unlink below removes the file that
  // was really made.
  const int fd = mkstemp(probe.data());
  if (fd < 0) {
    problem = "The simulated hardware's state folder \"" + folder + "\" cannot be written (" +
              std::strerror(errno) + ")";
    return folder;
  }
  close(fd);
  unlink(probe.c_str());
  return folder;
}

void Attach(const SimRackFile::Config& config, HardwareChoice::Hardware hardware) {
  // Whatever an earlier Attach built is withdrawn first, so that the new rack and units never
  // replace ones still in use.
  Detach();
  notes.clear();
  // Set before WireBoards can load the library, and also for kReal, which returns early.
  ZRVLibrary::SetAccept(AcceptedBoardLibrary(hardware));
  const bool real = hardware == HardwareChoice::Hardware::kReal;
  std::string problem;
  const std::string folder = real ? std::string() : StateFolder(problem);
  Tlv6Sim::Config tlv6Config = config.tlv6;
  tlv6Config.stateFile = InState(folder, "tlv6.eeprom");
  tlv6Config.firmwareStateFile = InState(folder, "tlv6.firmware");
  // The HID layer lets go of an earlier port only when it has the new one.
  auto port = std::make_unique<Tlv6Sim::Port>();
  tlv6Simulated = Tlv6Setup::UseChosenPort(*port, tlv6Config, hardware);
  tlv6 = std::move(port);
  // With real hardware the rack, units and technician stay empty, so Rack, Unit and Technician
  // return null.
  if (real) return;
  // Collected here and said later by ReportStateProblems, together with what the state files
  // report themselves.
  if (!problem.empty()) {
    stateProblems.push_back(problem + (folder.empty() ? ": the EEPROMs of the simulated units and boards last for "
                                                        "this run only."
                                                      : ": the EEPROMs of the simulated units and boards start from "
                                                        "what it holds, and their changes last for this run only."));
  }
  rack = std::make_unique<AmplifierRackWiring>(WithStateFiles(config.rack, folder));
  if (ServeUnits(hardware)) {
    const bool onUnits = config.rack.interface == RackInterface::kQRN55;
    // A negative count means the file leaves it open: a rack of two on the units gives two units,
    // any other interface gives one. A count of 0 is kept and mounts none.
    const int count = config.qrn55.units >= 0 ? config.qrn55.units : onUnits ? rack->Racks() : 1;
    MountUnits(count, config.qrn55, onUnits, folder);
  }
  std::vector<QRN55SimUnit*> switched;
  for (const auto& unit : units) switched.push_back(unit.get());
  technician = std::make_unique<BenchTechnician>(*rack, config.rack.bench, std::move(switched));
  // Captures nothing and reads the file-wide pointer at each call, so Detach must remove the
  // observer before it frees the technician.
  ShownDialogs::SetObserver([](std::string_view shown) { technician->Read(shown); });
  if (config.rack.interface != RackInterface::kQRN55) WireBoards(config.rack);
}

ZRVBase::BoardType RackBoard() {
  // The cast needs RackInterface and BoardType to use the same numbers; Devices compares them in
  // the same way.
  if (rack && zrvSetWiring != nullptr) return static_cast<ZRVBase::BoardType>(rack->Config().interface);
  return ZRVBase::BoardQRN55;
}

// Users go before what they use: the library's wiring, the file port and its volumes, the units,
// the observer, the technician and last the rack. With nothing attached it does no harm, as the
// library and the service are called only when they were given something.
void Detach() {
  if (zrvSetWiring != nullptr) zrvSetWiring(nullptr);
  zrvSetWiring = nullptr;
  if (volumes) QRN55Service::UseFilePort(nullptr);
  volumes.reset();
  units.clear();
  ShownDialogs::SetObserver(nullptr);
  technician.reset();
  rack.reset();
  // The HID layer keeps its port to the end of the program: the TLV 6's
  // link is closed by then, and a port taken away under it is worse.
}

AmplifierRackWiring* Rack() { return rack.get(); }

std::vector<std::string> UnkeptRecords() {
  std::vector<std::string> unkept;
  if (!rack) return unkept;
  for (int r = 0; r < rack->Racks(); ++r) {
    for (int board = 0; board < AmplifierRack::kBoards; ++board) {
      SerialEEPROM* chip = rack->Rack(r).BoardChip(board);
      // A place without a board has no chip and so nothing to report.
      if (chip == nullptr) continue;
      if (std::string why = chip->Unkept(); !why.empty()) unkept.push_back(std::move(why));
    }
  }
  return unkept;
}

std::string UnkeptRecordsOf(std::int32_t board) {
  // Board numbers run on across the racks: with 4 boards in the first rack and some in the second,
  // board 5 belongs to rack 1. Without a second rack the number stays with rack 0 and the range
  // check below decides.
  const int r = T3Base::SecondRackBoards > 0 && board >= T3Base::FirstRackBoards ? 1 : 0;
  const std::int32_t inRack = T3Panel::GetBoardToSet(board);
  if (!rack || r >= rack->Racks() || inRack < 0 || inRack >= AmplifierRack::kBoards) return {};
  SerialEEPROM* chip = rack->Rack(r).BoardChip(inRack);
  return chip != nullptr ? chip->Unkept() : std::string();
}

const std::vector<std::string>& Notes() { return notes; }

void ReportStateProblems() {
  // Taken out of SimStateFile, so each problem is reported once.
  for (std::string& problem : SimStateFile::TakeProblems()) stateProblems.push_back(std::move(problem));
  if (stateProblems.empty()) return;
  std::string alert;
  for (const std::string& problem : stateProblems) {
    // The length counts the closing zero, which the text routines are given along with the line.
    TermIO::WriteLine(std::span(problem.c_str(), problem.size() + 1));
    alert += alert.empty() ? "" : Alert::LF;
    alert += problem;
  }
  // Emptied before the alert, so a call made while it is shown does not repeat the same lines.
  stateProblems.clear();
  Alert::OK(std::span(alert.c_str(), alert.size() + 1));
}

std::string Devices(ZRVBase::BoardType board, std::string_view amplifier) {
  std::vector<std::string> devices;
  bool simulatedInterface = false;
  if (board == ZRVBase::BoardQRN55) {
    simulatedInterface = !units.empty();
    if (simulatedInterface) devices.push_back(Counted(units.size(), "QRN 5+5 unit"));
  } else if (board == ZRVBase::BoardNone) {
    // The TLV 6 is named only when there is no interface board, and the rack is never listed with
    // it.
    if (tlv6Simulated) devices.emplace_back("TLV 6");
  } else if (ZRVLibrary::Load() && ZRVLibrary::IsStandIn()) {
    char name[16] = {};
    ZRVBase::ToInterfaceName(board, name);
    devices.push_back(std::string(name) + " board");
    simulatedInterface = true;
  }
  // The rack hangs on one board type's simulator only.
  if (simulatedInterface && rack && !amplifier.empty() && static_cast<int>(rack->Config().interface) == board) {
    AddRack(amplifier, devices);
  }
  return devices.empty() ? std::string() : "Simulated: " + Joined(devices);
}

BenchTechnician* Technician() { return technician.get(); }

// The port outlives Detach and exists even for real hardware, so the device count decides, not the
// pointer alone.
Tlv6Sim::Device* Tlv6() { return tlv6 && tlv6->count() > 0 ? &tlv6->device(0) : nullptr; }

QRN55SimUnit* Unit(int index) {
  // Also covers the time before Attach and after Detach, when the list is empty and each index
  // gives null.
  if (index < 0 || index >= static_cast<int>(units.size())) return nullptr;
  return units[static_cast<std::size_t>(index)].get();
}

}  // namespace SimulatedHardware
