// The simulated hardware the program runs on when none is attached.
//
// QRN 5+5: with no unit volume mounted, simulated units are served
// in-process (QRN55Service::UseFilePort): one unit, or two joined units
// for two racks on the QRN 5+5, or as many as the file's "qrn55.units"
// says. ZRV-24, ZRV-28 and QRN 2400: when the
// board library loaded is our simulated one (it has "ZRVSim_SetWiring"),
// its boards are used. The TLV 6: Tlv6Setup.
//
// The simulated amplifier rack (sim/amplifier/) goes behind the seam of
// its board type, and its bench follows the requests the dialogs show
// (sim/amplifier/BenchTechnician.h, unless the file says
// "bench.follows_requests = false"). It is described by the file the
// setting MERETH_SIM_RACK names (sim/SimRackFile.h); without the setting
// it is one TLV 4 USB board 'R' with the version "123456R" and no
// calibration records on the QRN 5+5. The EEPROMs of the units and of the amplifier boards, and the
// TLV 6's serial number and version letter and where an upload left its
// firmware, persist in the state folder: MERETH_SIM_STATE, else $XDG_STATE_HOME/mereth, else
// $HOME/.local/state/mereth; from one that cannot be written they are
// read and their changes last for the run only, without one they all do,
// which ReportStateProblems says.
//
// Which of them stand in is the hardware choice's (HardwareChoice): with
// "real" none does, with "simulated" all do, else each where no real one is
// found. The operator is told which devices are simulated (Devices).
//
// Main thread: Attach before the first use of any board, Detach after the
// last (the AD/DA layer shut down).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/ZRVBase.h"
#include "calibration/HardwareChoice.h"
#include "foundation/platform/UserFolder.h"
#include "sim/SimRackFile.h"

class AmplifierRackWiring;
class BenchTechnician;
class QRN55SimUnit;
namespace Tlv6Sim {
class Device;
}

namespace SimulatedHardware {

inline constexpr char kRackVariable[] = "MERETH_SIM_RACK";
inline constexpr char kStateVariable[] = "MERETH_SIM_STATE";
inline constexpr Platform::UserFolderRule kStateRule{kStateVariable, "XDG_STATE_HOME", ".local/state", "mereth"};

// config := what the rack file at path describes (an empty path: the
// default). FALSE, config the default, with why when the file cannot be
// read or holds a bad line: "is refused: line 3: boards_per_rack = 9: out
// of range (1 to 4)".
bool RackConfig(std::string_view path, SimRackFile::Config& config, std::string& why);
// The same for the file MERETH_SIM_RACK names, the error the line that
// refuses the setting (Platform::SettingRefusal): 'MERETH_SIM_RACK:
// "/tmp/rack.txt" is refused: line 3: ...'. Its relative paths are taken
// from the folder the start's check of the setting read it in (RackConfig,
// the folder the program was started in), where the program works in its
// own folder by now.
bool ChosenConfig(SimRackFile::Config& config, std::string& error);
// The state folder, created when missing; empty, with why in `problem`,
// when there is none or it cannot be made; with why in `problem` when it
// cannot be written.
std::string StateFolder(std::string& problem);

// Puts the simulated hardware of config where the hardware choice lets it
// stand in. A board EEPROM without an image file of its own keeps its
// image in the state folder as "board<rack>-<board>.eeprom", a PK board as
// "pk510.eeprom" or "pk512.eeprom", a unit as "qrn55-<unit>.eeprom", the
// TLV 6 as "tlv6.eeprom" and where its firmware stands as "tlv6.firmware".
void Attach(const SimRackFile::Config& config, HardwareChoice::Hardware hardware);
// Takes every simulated piece away again; nothing when none is attached.
void Detach();

// What the notebook tells before the devices: that the folder the setting
// MERETH_QRN55_VOLUMES names holds no unit, so a simulated one stands in.
const std::vector<std::string>& Notes();
// The simulated devices among those the amplifier type uses: its AD/DA
// board, the amplifier's boards (amplifier: its name, e.g. "TLV 4 USB";
// empty when the type is the interface alone), the probe selectors and PK
// boards beside them, or the TLV 6 (board None). "Simulated: QRN 5+5 unit,
// TLV 4 USB board R"; empty when none of them is simulated.
std::string Devices(ZRVBase::BoardType board, std::string_view amplifier);

// The AD/DA board the attached simulated rack hangs on, where it stands in
// for that board's hardware: the main dialog starts on the amplifier of
// that interface. The QRN 5+5, the program's own default, otherwise.
ZRVBase::BoardType RackBoard();

// What keeps the simulated hardware's state from lasting, found since the
// last call (a state folder that cannot be written, state files refused or
// not written, sim/SimStateFile.h): a notebook line each and one alert
// with them all; nothing when all is well. At start, once the notebook is
// up.
void ReportStateProblems();

// What keeps the records written to the boards' chips from lasting beyond
// the run (sim/amplifier/SerialEEPROM.h: a chip's state file that is
// refused, not named or not written), one text a chip, once the chips have
// saved what their files lack; empty when all will last.
std::vector<std::string> UnkeptRecords();
// The same for the chip of one board, by the program's global number
// (0-7: the second rack's boards after the first's); empty when its writes
// last, or it has no simulated chip.
std::string UnkeptRecordsOf(std::int32_t board);

// The rack attached, nil when none is (tests look into it).
AmplifierRackWiring* Rack();
// The technician at its bench, nil when none is attached (tests change
// their drills).
BenchTechnician* Technician();
// The simulated QRN 5+5 unit of that index, nil when there is none (tests
// put a host of their own between it and the rack).
QRN55SimUnit* Unit(int index);
// The simulated TLV 6, nil when none is attached (tests look into it).
Tlv6Sim::Device* Tlv6();

}  // namespace SimulatedHardware
