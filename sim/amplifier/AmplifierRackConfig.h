// What a simulated amplifier rack is made of (sim/amplifier/AmplifierRack.h):
// the AD/DA board it hangs on, its racks and boards with their letters and
// EEPROMs, the probe selectors, the trigger board, the PK potentiostat
// boards on the first rack's command port and the faults. The default is
// one TLV 4 USB board on a QRN 5+5: letter 'R', a page EEPROM that holds
// "EEPROM_Tlv" and the version "123456R"; no PK board.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/amplifier/AmplifierBoardFaults.h"
#include "sim/amplifier/AmplifierCalibrationDacFaults.h"
#include "sim/amplifier/AmplifierBoardModel.h"
#include "sim/amplifier/AmplifierConnections.h"
#include "sim/amplifier/AmplifierCurrentClamp.h"
#include "sim/amplifier/SerialEEPROM.h"

// The AD/DA board the rack's lines reach (numbered like its board type).
enum class RackInterface { kZRV24 = 0, kZRV28 = 1, kQRN2400 = 2, kQRN55 = 3 };

enum class AmplifierEEPROMKind { kNone, kSmall, kPage };

// One multiplexer channel's own fault, ahead of the x 64 and the whole
// multiplexer's gain: gain 0 is a dead channel. A gain that changes from
// one reading to the next grows by its step at every sweep of the AD/DA
// board (1: steady).
struct MuxChannelFault {
  double gain = 1.0;
  double offset_volts = 0.0;
  double gain_step_per_sweep = 1.0;
};

struct AmplifierBoardConfig {
  static constexpr int kMuxChannels = 16;

  bool present = true;
  // The board revision: every letter but the old ones (A-D, P, Z) selects
  // its 128-byte chip by latch 24 bit 2 and shows its signatures.
  char letter = 'R';
  AmplifierEEPROMKind eeprom = AmplifierEEPROMKind::kPage;
  // The version string its fresh chip holds; empty: the rack's
  // (AmplifierVersionString). The PK 518's amplifier board, board 1 of its
  // rack beside the PK 510, was made as a board of its own: "123456R".
  std::string version;
  // Empty: a fresh chip with the version.
  std::vector<std::uint8_t> image;
  std::string image_file;
  SerialEEPROMFaults eeprom_faults;
  // Multiplexer gain: 1 sound, 0.7 out of range, 0 dead.
  double mux_gain = 1.0;
  // Faults of single channels, by channel; e.g. a dead stimulus path to
  // channel 10, or the test DAC's channel 13 at 0.6.
  std::array<MuxChannelFault, kMuxChannels> mux_channels{};
  bool stuck_clipping = false;
  // Its broken elements (sim/amplifier/AmplifierBoardFaults.h).
  AmplifierBoardFaults faults;
  // The DACs the calibration's scale and offset searches set
  // (sim/amplifier/AmplifierCalibrationDacFaults.h).
  CalibrationDacFaults calibration_dac_faults;
  // The analog side's truths and the cell on the probe.
  AmplifierAnalogTruths analog;
  // The current-clamp stages beside it and their broken elements
  // (sim/amplifier/AmplifierCurrentClamp.h); the faults may change between
  // any two calls, the rack told of it (AmplifierRack::FaultsChanged).
  CurrentClampTruths current_clamp;
  CurrentClampFaults current_clamp_faults;
  // The front sample-and-hold (the selected board's) and the connections'
  // broken elements (sim/amplifier/AmplifierConnections.h); the faults may
  // change between any two calls, the rack told of it.
  SampleHoldTruths sample_hold;
  ConnectionFaults connection_faults;
  // Behind a probe selector: the truths and cell of the probe at position p
  // (1-16) are probes[p - 1]; a position without an entry has `analog`.
  std::vector<AmplifierAnalogTruths> probes;
};

struct ProbeSelectorConfig {
  int rack = 0;
  // The rack boards it serves: first_board to first_board + boards - 1.
  int first_board = 0;
  int boards = 1;
  int probes = 8;
  // Its 128-byte chip's text (number, version, boards per selector, "x",
  // probes).
  std::string eeprom_text = "123456F02x08";
  SerialEEPROMFaults eeprom_faults;
};

// A PK potentiostat board (sim/potentiostat/PKSimBoard.h).
struct PKBoardConfig {
  bool present = false;
  // As after switching on: the PK 510 powers up selected (the PK 512 never
  // does).
  bool powered_up_selected = false;
  // Its page EEPROM; without one the read-back line stays low.
  bool eeprom = true;
  // Empty: a fresh chip, page 0 with "EEPROM_PK500" and the version, the
  // rest erased.
  std::vector<std::uint8_t> image;
  std::string image_file;
  std::string version = "123456A";
  SerialEEPROMFaults eeprom_faults;
  // The booster's sense voltage on multiplexer channel 14 (0 V: none).
  double booster_volts = 0.0;
};

// The PK boards beside or instead of the amplifier boards: none, a PK 510,
// or a PK 510 with a PK 512. Their status lines join the command port's
// input word.
struct PotentiostatConfig {
  PKBoardConfig pk510;
  PKBoardConfig pk512;
  bool disk_overload = false;    // bit 8
  bool ring_overload = false;    // bit 9
  bool manual_standby = false;   // bit 10
};

// The technician at the rack's bench (sim/amplifier/BenchTechnician.h),
// and the drills that have them leave one thing undone: a cable they
// never plug, a position of the model circuit's switch they never set
// (the shield: they never free and shield the probe input).
enum class BenchCable { kNone, kTestInput, kStimulusInput, kVoltageMonitor, kFilter1, kFilter2, kSampleHold };
enum class BenchCircuit { kNone, k10MOhm, k500MOhm, kShield };

struct BenchConfig {
  // Off, nobody touches the bench: the requests are left as they are.
  bool follows_requests = true;
  BenchCable cable_left_off = BenchCable::kNone;
  BenchCircuit circuit_left_undone = BenchCircuit::kNone;
};

class AmplifierRack;
struct AmplifierRackConfig;

// A change of the faults, truths or bench that comes on when the program
// first selects the rack's board at the selector position (0: at any), and
// stays: a fault from a board or a position on, as a calibration of every
// board meets it. The change may alter the configuration's boards (their
// faults take effect at the next conversion: the wiring tells every rack
// of it) and the rack's bench.
struct ScheduledChange {
  int rack = 0;
  int board = 0;
  int position = 0;
  std::function<void(AmplifierRackConfig&, AmplifierRack&)> change;
};

struct AmplifierRackConfig {
  static constexpr int kMaxRacks = 2;
  static constexpr int kBoardsPerRack = 4;

  RackInterface interface = RackInterface::kQRN55;
  int racks = 1;
  // 1 to 4 boards per rack; a rack of four is a tetral rack.
  int boards_per_rack = 1;
  // Rack r's board b is boards[r * 4 + b].
  std::array<AmplifierBoardConfig, kMaxRacks * kBoardsPerRack> boards{};
  // The serial number of the version strings the fresh EEPROMs hold.
  std::string serial = "123456";
  // AD lines in the order the AD/DA layer's remap expects: logical channel
  // 2i on converter i, 2i + 1 on converter i + 4 of the rack. A rack file
  // gives a rack it leaves alone its interface's order (CabledAdRemap).
  std::array<bool, kMaxRacks> remap_ad_lines{};
  // The QRN 2400 rack interface's own 128-byte chip, per rack.
  std::array<std::string, kMaxRacks> rack_interface{"901234A", "901235A"};
  // A trigger-interface board: digital input bit 14 echoes output bit 15.
  bool trigger_board = false;
  std::vector<ProbeSelectorConfig> selectors;
  // The analog model drives the boards' monitor lines, their multiplexer
  // channels and clipping lines; without it those lines rest at 0 V.
  bool analog = false;
  // The analog model's noise, and the seed of its generators (board b of
  // rack r draws from seed + 4 r + b).
  bool noise = false;
  unsigned seed = 1;
  // The rack keeps the conversions at which its DAC voltages changed
  // (AmplifierRack::DacLevels), for tests that follow a sweep; off, it keeps
  // none, since a chirp changes them at every conversion.
  bool keep_dac_levels = false;
  // The file every word on the racks' ports goes to, with its instant
  // (sim/amplifier/PortRecorder.h), made anew: never one that is there
  // already; empty: none.
  std::string port_record;
  PotentiostatConfig potentiostat;
  BenchConfig bench;
  // In the order given; each comes on once.
  std::vector<ScheduledChange> schedule;
};

// True for the old letters, whose boards have no EEPROM chip select.
bool IsOldBoardLetter(char letter);

// The line order a TLV 4 rack's cable gives its AD lines on the interface:
// interleaved on the QRN 2400 (each rack) and on the ZRV-28, whose
// amplifiers the AD/DA layer remaps to match; straight elsewhere.
std::array<bool, AmplifierRackConfig::kMaxRacks> CabledAdRemap(RackInterface interface);

// The letter of the interface's own amplifier, which the program takes on
// that interface and puts in place of one it does not serve: 'D' (TLV 3)
// on the ZRV-24, 'Q' (TLV 4 Plus) on the ZRV-28, 'S' (TLV 4) on the
// QRN 2400, 'R' (TLV 4 USB) on the QRN 5+5.
char InterfaceBoardLetter(RackInterface interface);

// The truths of the board's probe at the selector position (0 without a
// selector) with the board's faults on them, as the rack puts them on its
// model before the bench and the model circuit.
AmplifierAnalogTruths ConfiguredTruths(const AmplifierBoardConfig& board, int position);

// The version string of a fresh EEPROM: the board's own where it has one,
// else serial, letter and, in a rack of several boards, their number.
std::string AmplifierVersionString(const AmplifierRackConfig& config, int rack, int board);
// A fresh image: the page chip holds the marker (the amplifier's
// "EEPROM_Tlv", the PK boards' "EEPROM_PK500") and the version in page 0
// and is erased beyond it; the 128-byte chip holds the text and zeros.
std::vector<std::uint8_t> FreshPageImage(const std::string& version, const std::string& marker = "EEPROM_Tlv");
// What a board's page chip could hold, loaded from its state file: its
// first page begins with the marker from the day the board is made, and
// the program writes that page only whole, marker and version. An image
// without it no board's chip holds, unless erased: that is taken as the
// fresh chip (it holds nothing to lose); any other is refused.
ImageVerdict BoardPageImageVerdict(const std::vector<std::uint8_t>& image);
std::vector<std::uint8_t> FreshSmallImage(const std::string& text);
