// The file that describes the simulated hardware the program runs on when
// none is attached (the setting MERETH_SIM_RACK names it): `key = value`
// lines, blank lines and lines starting with '#' passed over. Keys starting
// with "tlv6." describe the simulated TLV 6 (Tlv6Sim::SetKey), keys
// starting with "qrn55." the simulated QRN 5+5 units (below), every other
// key a field of the amplifier rack (sim/amplifier/AmplifierRackKeys.h).
//
//   # two QRN 2400 racks of four boards
//   interface = qrn2400
//   racks = 2
//   boards_per_rack = 4
//   tlv6.serial = 805555
#pragma once

#include <string>

#include "sim/amplifier/AmplifierRackConfig.h"
#include "sim/usb_amplifier/Tlv6Sim.h"

namespace SimRackFile {

// The QRN 5+5 units served when none is attached.
struct QRN55Units {
  // qrn55.units: 0 to 2; -1 (the default) one per rack on the QRN 5+5,
  // else one.
  int units = -1;
  // qrn55.firmware: the controller firmware the units run, 1 to 255.
  int firmware = 8;
  // qrn55.joined: whether fresh units of a pair are made one device, the
  // first its master (true), or each a device of its own (false), to be
  // joined by the program. The records in a unit's state file stay as the
  // program left them.
  bool joined = true;
};

// The rack the program runs on when nothing else is asked for, and under
// every rack file: one able to be calibrated and tested whole, with the
// analog model and its noise on (and the HF stage, on by default).
// "analog = false" leaves the lines that need no model alone.
AmplifierRackConfig CalibrationGradeRack();

struct Config {
  AmplifierRackConfig rack = CalibrationGradeRack();
  Tlv6Sim::Config tlv6;
  QRN55Units qrn55;
};

// Reads the file into config. The form is strict: the first line that is
// not `key = value`, names no key, gives a key a second time or holds a
// value its field cannot take ends the reading with FALSE and config
// unchanged, the error naming the line, echoing it (cut after 120
// characters, bytes outside printable ASCII as \xNN) and saying why:
//   line 4: boards_per_rack = 9: out of range (1 to 4)
//   line 7: racks = 2: given twice, first on line 2
// A file that cannot be read gives "cannot be read: " and the system's
// reason, or that it is no plain file (a FIFO or a device is never waited
// on nor read without end; foundation/platform/PlainFile.h); one of more
// than 16 MiB is refused as "holds more than 16777216 bytes". A relative
// port_record is taken from `folder` (the current one when empty) and kept
// as a full path; one naming a file that is there already, or one that
// cannot be made, is
// refused like a bad value, and so is a key that names what the whole rack
// cannot have (FirstKeyNotFitting: a second rack on the ZRV-24, a board
// beyond the racks, an image not of its chip's size, a selector numbered
// past one no key gives, beyond its rack's boards or on another's board, a
// PK 510 beside a board 0):
//   line 3: boards.7.letter = T: names a board the racks do not have
//   (racks = 1, boards_per_rack = 2)
// Each rack whose remap_ad_lines the file does not give takes the line
// order of the file's interface (CabledAdRemap); each board of an old
// letter (IsOldBoardLetter) whose eeprom it does not give, the small chip.
bool Load(const std::string& path, Config& config, std::string& error, const std::string& folder = {});

}  // namespace SimRackFile
