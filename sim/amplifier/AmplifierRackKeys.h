// The simulated rack's configuration as `key = value` text: every field of
// AmplifierRackConfig (and of what it holds) has the key of its own name,
// the keys of nested fields joined by ".", elements of arrays and lists by
// their 0-based index:
//   interface = qrn2400              (zrv24, zrv28, qrn2400, qrn55)
//   boards_per_rack = 4
//   boards.5.letter = S              (rack r's board b is boards.(4 r + b))
//   boards.0.eeprom = small          (none, small, page)
//   boards.0.image = 45 45 50 ...    (hexadecimal bytes, blanks optional)
//   boards.0.mux_channels.13.gain = 0.6
//   boards.0.faults.vref_x2_dead = true
//   boards.0.faults.auto_zero_stuck_volts = 0.5
//   boards.0.analog.cell.series_ohms = 5e6
//   boards.0.probes.2.range_gain.1 = 4.9e8
//   boards.0.current_clamp.tracking_tau.4 = 3.0
//   boards.0.current_clamp_faults.external_cc_dead = true
//   boards.0.connection_faults.sample_hold_droop = 100
//   selectors.0.probes = 4
//   rack_interface.1 = 901235A
//   potentiostat.pk510.present = true
//   potentiostat.pk510.booster_volts = 3.5
//   potentiostat.manual_standby = true
//   bench.follows_requests = false
//   bench.cable_left_off = filter2   (none, test_input, stimulus_input,
//                                     voltage_monitor, filter1, filter2,
//                                     sample_hold)
//   bench.circuit_left_undone = 10_mohm  (none, 10_mohm, 500_mohm, shield)
// Numbers are decimal (reals in any C form), each within the range of its
// field (a resistance 0 to 1e13 ohms, a count of boards 1 to 4, ...);
// flags true or false; a letter is one of A to Z. An index is written
// without leading zeros. A key into a list beyond its end lengthens it with
// default entries. Main thread, at start.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/amplifier/AmplifierRackConfig.h"

// Sets the field the key names from the value text. FALSE, config
// unchanged, with why in `why`: "unknown key", "names a group of keys,
// not one", "bad number", "out of range (1 to 4)", or what the field takes
// ("bad value (true or false)").
bool SetRackKey(AmplifierRackConfig& config, std::string_view key, std::string_view value, std::string& why);

// A key each of whose values was taken alone, but that names what the rack
// the keys make together cannot have.
struct RackKeyRefusal {
  std::size_t key;  // its index among the keys given
  std::string why;
};

// The first of the keys given (in their order, each set into `config` by
// SetRackKey) that does not fit the whole rack, and why:
//   racks = 2 on the ZRV-24 or ZRV-28       "the ZRV-24 has no second rack"
//   boards.<n>.* beyond racks and boards_per_rack
//                                           "names a board the racks do not
//                                            have (racks = 1,
//                                            boards_per_rack = 2)"
//   a chip's image not of the chip's size   "holds 2 bytes, not the 131072
//                                            of its page chip"
//   selectors.<n>.* with a selector before it given by no key, or a
//   selector beyond its rack's boards, or on a board another one serves
//   potentiostat.pk510.present = true with board 0 present
//                                           "the PK 510 takes board 0's
//                                            place, as in the PK 518: give
//                                            boards.0.present = false"
// Nothing when every key fits.
std::optional<RackKeyRefusal> FirstKeyNotFitting(const AmplifierRackConfig& config,
                                                 std::span<const std::string_view> keys);
