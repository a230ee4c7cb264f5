/*
 * Sets single fields of a rack configuration from dotted text keys such as boards.0.analog.hf.on,
 * and checks afterwards that the keys fit the rack as a whole. The Fields overloads tie each key
 * name to its field and, for numbers, to a range; KeySetter walks them one level of the key at a
 * time until a parser can read the value. SetRackKey works on a copy, so a refused key changes
 * nothing. FirstKeyNotFitting belongs after the last key is set, since it compares fields that
 * separate keys give in any order.
 */
#include "sim/amplifier/AmplifierRackKeys.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// ---- What each kind of value may be ------------------------------------------

// Closed; wide enough for any board the rack simulates, narrow enough that a
// slip of a sign or an exponent is caught before the model runs on it.
struct Range {
  double lowest;
  double highest;
};

constexpr Range kOhms{0.0, 1e13};  // 0: no such element
constexpr Range kFarads{0.0, 1e-6};
constexpr Range kVolts{-15.0, 15.0};  // within the rails
constexpr Range kNoiseVolts{0.0, 1.0};
constexpr Range kAmperes{0.0, 1e-6};
constexpr Range kAmperesPerVolt{0.0, 1e-3};
// The lowest value lies above zero, so a gain of 0 or of the wrong sign is refused.
constexpr Range kVoltsPerAmpere{1e3, 1e12};
constexpr Range kSeconds{0.0, 1e3};
constexpr Range kHertz{1e-3, 1e8};
constexpr Range kQuality{1e-2, 1e2};
constexpr Range kRate{0.0, 1e6};
// A stage's gain, either sign; a fault's factor on a gain (0: dead); a
// fault's factor on a corner or a time constant, which must stay finite.
constexpr Range kGain{-1e3, 1e3};
constexpr Range kFactor{0.0, 1e3};
constexpr Range kCornerFactor{1e-3, 1e3};
constexpr Range kShare{0.0, 1.0};
// What the scale record's factors and offsets are counted in: DAC units.
constexpr Range kCodes{-1e5, 1e5};
constexpr Range kCodesPerHertz{1e-6, 1.0};
constexpr Range kChipAddress{-1.0, PageEEPROM::kSize - 1.0};  // -1: none
constexpr Range kBit{0.0, 7.0};
// Four bits, so 15 has all of them set; the two ranges below do the same for five bits (31) and
// eight (255).
constexpr Range kMask4{0.0, 15.0};
constexpr Range kMask5{0.0, 31.0};
constexpr Range kMask8{0.0, 255.0};
// The top is 2^32 - 1, the largest 32-bit unsigned number.
constexpr Range kSeed{0.0, 4294967295.0};
// The counts and indices of racks and boards follow the configuration's constants, so that a key
// cannot reach beyond its arrays when those change. With two racks the count is 1 to 2 and the
// index 0 to 1.
constexpr Range kRackCount{1.0, AmplifierRackConfig::kMaxRacks};
constexpr Range kRackIndex{0.0, AmplifierRackConfig::kMaxRacks - 1.0};
constexpr Range kBoardCount{1.0, AmplifierRackConfig::kBoardsPerRack};
constexpr Range kBoardIndex{0.0, AmplifierRackConfig::kBoardsPerRack - 1.0};
constexpr Range kProbeCount{1.0, 16.0};

// ---- The fields of each record, by name ------------------------------------

template <typename Visit>
void Fields(AmplifierCell& c, Visit& v) {
  // Each Fields overload calls the visitor once per field with the key name, the field and, for
  // numbers, the range. KeySetter recognizes a record by such an overload existing for it, so a
  // new record needs one before its fields can be reached. A field that is not listed has no key.
  // The first match ends the search, so a name may stand only once in a record.
  v("stray_farads", c.stray_farads, kFarads);
  v("wall_farads", c.wall_farads, kFarads);
  v("wall_ohms", c.wall_ohms, kOhms);
  v("series_ohms", c.series_ohms, kOhms);
  v("membrane_farads", c.membrane_farads, kFarads);
  v("membrane_ohms", c.membrane_ohms, kOhms);
  v("second_farads", c.second_farads, kFarads);
  v("second_ohms", c.second_ohms, kOhms);
  v("bath_volts", c.bath_volts, kVolts);
}

template <typename Visit>
void Fields(AmplifierScaleTruths& s, Visit& v) {
  v("injection_farads", s.injection_farads, kFarads);
  v("c_fast_tau_seconds", s.c_fast_tau_seconds, kSeconds);
  v("c_fast_factor", s.c_fast_factor, kCodes);
  v("c_slow_factor", s.c_slow_factor, kCodes);
  v("g_series_factor", s.g_series_factor, kCodes);
  v("rs_factor", s.rs_factor, kCodes);
  v("rs_fraction_factor", s.rs_fraction_factor, kCodes);
  v("g_leak_factor", s.g_leak_factor, kCodes);
  v("vp_offset_scale", s.vp_offset_scale, kCodes);
  v("vp_offset_zero", s.vp_offset_zero, kCodes);
  v("stim_scale_slope", s.stim_scale_slope, kCodes);
  v("stim_scale_offset", s.stim_scale_offset, kCodes);
  v("c_fast_step", s.c_fast_step, kCodes);
  v("c_slow_step", s.c_slow_step, kCodes);
  v("g_series_code_factor", s.g_series_code_factor, kCodes);
  v("rs_code_factor", s.rs_code_factor, kCodes);
  v("g_leak_code_factor", s.g_leak_code_factor, kCodes);
}

template <typename Visit>
void Fields(AmplifierHFTruths& h, Visit& v) {
  v("on", h.on);
  v("pole_seconds", h.pole_seconds, kSeconds);
  v("derivative_seconds", h.derivative_seconds, kSeconds);
  v("fast_scale_seconds", h.fast_scale_seconds, kSeconds);
  v("slow_scale_seconds", h.slow_scale_seconds, kSeconds);
}

template <typename Visit>
void Fields(AmplifierAnalogTruths& a, Visit& v) {
  // Records take no range here: their keys go one level deeper, as in analog.hf.on, and their own
  // overload gives the range of each number.
  v("cell", a.cell);
  v("scale", a.scale);
  v("range_gain", a.range_gain, kVoltsPerAmpere);
  v("hf", a.hf);
  v("rs_rings", a.rs_rings);
  v("rs_lag_seconds", a.rs_lag_seconds, kSeconds);
  v("rs_slow_lag_seconds", a.rs_slow_lag_seconds, kSeconds);
  v("probe_offset_volts", a.probe_offset_volts, kVolts);
  v("stimulus_gain", a.stimulus_gain, kGain);
  v("stimulus_offset_volts", a.stimulus_offset_volts, kVolts);
  v("stimulus_filter_hz", a.stimulus_filter_hz, kHertz);
  v("filter1_hz", a.filter1_hz, kHertz);
  v("output_filter_hz", a.output_filter_hz, kHertz);
  v("filter2_factors", a.filter2_factors, kCodesPerHertz);
  v("filter2_high_q", a.filter2_high_q, kQuality);
  v("probe_offset_span_volts", a.probe_offset_span_volts, kVolts);
  v("noise_amperes", a.noise_amperes, kAmperes);
  v("hum_amperes", a.hum_amperes, kAmperes);
  v("mux_offset_volts", a.mux_offset_volts, kVolts);
  v("mux_noise_volts", a.mux_noise_volts, kNoiseVolts);
  v("test_probe_gain", a.test_probe_gain, kGain);
  v("test_output_gain", a.test_output_gain, kGain);
  v("test_lag_seconds", a.test_lag_seconds, kSeconds);
  v("test_probe_hz", a.test_probe_hz, kHertz);
  v("test_probe_q", a.test_probe_q, kQuality);
  v("integrator_rate", a.integrator_rate, kRate);
  v("auto_zero_hz", a.auto_zero_hz, kHertz);
  v("auto_zero_q", a.auto_zero_q, kQuality);
  v("integrator_drive", a.integrator_drive, kGain);
  // The range holds for each element by itself; a key names one of them by its index, as in
  // cc_amperes_per_volt.0.
  v("cc_amperes_per_volt", a.cc_amperes_per_volt, kAmperesPerVolt);
  v("cc_offset_span_volts", a.cc_offset_span_volts, kVolts);
  v("cc_input_farads", a.cc_input_farads, kFarads);
  v("cc_input_ohms", a.cc_input_ohms, kOhms);
  v("ref_trim_balance", a.ref_trim_balance, kCodes);
  v("ref_trim_span", a.ref_trim_span, kGain);
  v("ref_untrimmed_gain", a.ref_untrimmed_gain, kGain);
}

template <typename Visit>
void Fields(SerialEEPROMFaults& f, Visit& v) {
  v("stuck_address", f.stuck_address, kChipAddress);
  v("stuck_bit", f.stuck_bit, kBit);
  v("stuck_high", f.stuck_high);
  v("flip_probability", f.flip_probability, kShare);
  v("flip_seed", f.flip_seed, kSeed);
  v("writes_lost", f.writes_lost);
  v("busy_seconds", f.busy_seconds, kSeconds);
  v("power_lost_mid_program", f.power_lost_mid_program);
}

template <typename Visit>
void Fields(MuxChannelFault& f, Visit& v) {
  v("gain", f.gain, kGain);
  v("offset_volts", f.offset_volts, kVolts);
  v("gain_step_per_sweep", f.gain_step_per_sweep, kFactor);
}

template <typename Visit>
void Fields(AmplifierBoardFaults& f, Visit& v) {
  v("filter1_corner", f.filter1_corner, kCornerFactor);
  v("output_gain", f.output_gain, kFactor);
  v("mux_x64_gain", f.mux_x64_gain, kFactor);
  v("probe_offset_dac_dead", f.probe_offset_dac_dead);
  v("t_slow_open", f.t_slow_open);
  v("auto_zero_dead", f.auto_zero_dead);
  v("clipping_never_set", f.clipping_never_set);
  v("filter2_high_q_dead", f.filter2_high_q_dead);
  v("test_10pF_open", f.test_10pF_open);
  v("filter2_mux_source_dead", f.filter2_mux_source_dead);
  v("filter2_vmon_source_dead", f.filter2_vmon_source_dead);
  v("filter2_offset_dac_dead", f.filter2_offset_dac_dead);
  v("stimulus_source_dead", f.stimulus_source_dead);
  v("g_leak_switch_stuck_off", f.g_leak_switch_stuck_off);
  v("rs_dac_dead", f.rs_dac_dead);
  v("c_fast_tau2_open", f.c_fast_tau2_open, kMask4);
  v("c_slow_open", f.c_slow_open, kMask5);
  v("vref_x2_dead", f.vref_x2_dead);
  v("c_fast1_dead", f.c_fast1_dead);
  v("c_fast2_dead", f.c_fast2_dead);
  v("c_slow_dead", f.c_slow_dead);
  v("g_series_codes_flat", f.g_series_codes_flat, kMask8);
  v("integrator_at_rail", f.integrator_at_rail);
  v("auto_zero_stuck_volts", f.auto_zero_stuck_volts, kVolts);
  v("current_monitor_stuck_volts", f.current_monitor_stuck_volts, kVolts);
  v("voltage_monitor_stuck_volts", f.voltage_monitor_stuck_volts, kVolts);
}

template <typename Visit>
void Fields(CurrentClampTruths& t, Visit& v) {
  v("feed_through", t.feed_through, kGain);
  v("tracking_gain", t.tracking_gain, kGain);
  v("tracking_tau", t.tracking_tau, kSeconds);
  v("step_gain", t.step_gain, kGain);
  v("step_tau", t.step_tau, kSeconds);
  v("scale_gains", t.scale_gains, kGain);
  v("fast_feed_through", t.fast_feed_through, kGain);
  v("fast_step_gain", t.fast_step_gain, kGain);
  v("fast_step_tau", t.fast_step_tau, kSeconds);
  v("fast_vmon_gain", t.fast_vmon_gain, kGain);
  v("fast_stimulus_gains", t.fast_stimulus_gains, kGain);
  v("old_step_gain", t.old_step_gain, kGain);
  v("old_vmon_gain", t.old_vmon_gain, kGain);
  v("old_vmon_current_gain", t.old_vmon_current_gain, kGain);
  v("old_tau", t.old_tau, kSeconds);
  v("old_stimulus_gains", t.old_stimulus_gains, kGain);
  v("old_offset_volts", t.old_offset_volts, kVolts);
}

template <typename Visit>
void Fields(CurrentClampFaults& f, Visit& v) {
  v("gain", f.gain, kFactor);
  v("step_tau", f.step_tau, kCornerFactor);
  v("tracking_tau", f.tracking_tau, kCornerFactor);
  v("old_tau", f.old_tau, kCornerFactor);
  v("old_step_gain", f.old_step_gain, kFactor);
  v("external_cc_dead", f.external_cc_dead);
  v("fast_stimulus_dead", f.fast_stimulus_dead);
}

template <typename Visit>
void Fields(SampleHoldTruths& t, Visit& v) {
  v("droop", t.droop, kGain);
  v("feed_through", t.feed_through, kGain);
}

template <typename Visit>
void Fields(ConnectionFaults& f, Visit& v) {
  v("sample_hold_droop", f.sample_hold_droop, kFactor);
  v("vmon_x100_dead", f.vmon_x100_dead);
  v("sample_hold_dead", f.sample_hold_dead);
}

template <typename Visit>
void Fields(AmplifierBoardConfig& b, Visit& v) {
  v("present", b.present);
  v("letter", b.letter);
  v("eeprom", b.eeprom);
  v("version", b.version);
  // The bytes themselves, in hexadecimal. The key image_file below only stores its text in the
  // configuration; no file is opened here.
  v("image", b.image);
  v("image_file", b.image_file);
  v("eeprom_faults", b.eeprom_faults);
  v("mux_gain", b.mux_gain, kGain);
  // One record per channel: mux_channels.10.gain = 0 makes channel 10 dead and leaves the others
  // as they were.
  v("mux_channels", b.mux_channels);
  v("stuck_clipping", b.stuck_clipping);
  v("faults", b.faults);
  v("analog", b.analog);
  v("current_clamp", b.current_clamp);
  v("current_clamp_faults", b.current_clamp_faults);
  v("sample_hold", b.sample_hold);
  v("connection_faults", b.connection_faults);
  // The list grows to the highest index given. Entries skipped on the way hold the type's
  // defaults, not the board's analog, and ConfiguredTruths takes them for their positions:
  // probes.2 alone also fills positions 1 and 2.
  v("probes", b.probes);
}

template <typename Visit>
void Fields(ProbeSelectorConfig& s, Visit& v) {
  v("rack", s.rack, kRackIndex);
  // Each number is checked here only by itself. A first_board of 3 with 2 boards passes, and
  // SelectorDoesNotFit refuses it once the whole rack is known.
  v("first_board", s.first_board, kBoardIndex);
  v("boards", s.boards, kBoardCount);
  v("probes", s.probes, kProbeCount);
  v("eeprom_text", s.eeprom_text);
  v("eeprom_faults", s.eeprom_faults);
}

template <typename Visit>
void Fields(PKBoardConfig& b, Visit& v) {
  v("present", b.present);
  v("powered_up_selected", b.powered_up_selected);
  v("eeprom", b.eeprom);
  v("image", b.image);
  v("image_file", b.image_file);
  v("version", b.version);
  v("eeprom_faults", b.eeprom_faults);
  v("booster_volts", b.booster_volts, kVolts);
}

template <typename Visit>
void Fields(PotentiostatConfig& p, Visit& v) {
  v("pk510", p.pk510);
  v("pk512", p.pk512);
  v("disk_overload", p.disk_overload);
  v("ring_overload", p.ring_overload);
  v("manual_standby", p.manual_standby);
}

template <typename Visit>
void Fields(BenchConfig& b, Visit& v) {
  v("follows_requests", b.follows_requests);
  v("cable_left_off", b.cable_left_off);
  v("circuit_left_undone", b.circuit_left_undone);
}

template <typename Visit>
void Fields(AmplifierRackConfig& r, Visit& v) {
  // The schedule has no key, since its changes are functions and no parser here reads one.
  v("interface", r.interface);
  v("racks", r.racks, kRackCount);
  v("boards_per_rack", r.boards_per_rack, kBoardCount);
  // Numbered through all racks, four places to each even when fewer are used: boards.5 is board 1
  // of rack 1.
  v("boards", r.boards);
  v("serial", r.serial);
  v("remap_ad_lines", r.remap_ad_lines);
  v("rack_interface", r.rack_interface);
  v("trigger_board", r.trigger_board);
  v("selectors", r.selectors);
  v("analog", r.analog);
  v("noise", r.noise);
  v("seed", r.seed, kSeed);
  v("potentiostat", r.potentiostat);
  v("port_record", r.port_record);
  v("bench", r.bench);
}

// ---- Values -------------------------------------------------------------------

// Each parser takes the whole text or gives why not.
using Why = std::optional<std::string>;

// A field that holds one number, or may hold one.
template <typename T>
struct IsNumber : std::bool_constant<std::is_arithmetic_v<T> && !std::is_same_v<T, bool> &&
                                     !std::is_same_v<T, char>> {};
// An optional number counts as the number it may hold, so its field names a range as well.
template <typename T>
struct IsNumber<std::optional<T>> : IsNumber<T> {};

// Whole bounds are written out in full: the top of the seeds reads 4294967295, where %g would give
// 4.29497e+09.
std::string RangeText(double number, bool whole) {
  char text[32];
  std::snprintf(text, sizeof text, whole ? "%.0f" : "%g", number);
  return text;
}

// Whole numbers for whole fields, reals in any C form for the others; a
// number outside the range is refused, infinities and numbers too large to
// read among them.
template <typename T>
Why ParseNumber(std::string_view text, T& value, const Range& range) {
  // An optional field: the number is read into a plain one first, so a refused text neither fills
  // nor empties the field.
  if constexpr (requires { value.emplace(); }) {
    typename T::value_type number{};
    if (Why why = ParseNumber(text, number, range)) return why;
    value = number;
    return std::nullopt;
  } else {
    constexpr bool kWhole = std::is_integral_v<T>;
    double number = 0.0;
    std::int64_t whole = 0;
    if constexpr (kWhole) {
      // Read as a signed 64-bit number whatever the field's type, so that -1 for an unsigned field
      // gets as far as the range check and its clearer message. from_chars takes no blank or plus
      // sign in front.
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), whole);
      // Even for a number too large, end moves past its digits. Trailing text is thus still a bad
      // number, while digits alone go on to be refused as out of range.
      const bool tooLarge = error == std::errc::result_out_of_range;
      if (text.empty() || (error != std::errc{} && !tooLarge) || end != text.data() + text.size()) {
        return "bad number";
      }
      // In the overflow case whole is still 0, which must not reach the field. An infinity of the
      // right sign fails the check against the finite range below and prevents that.
      number = tooLarge ? (text[0] == '-' ? -HUGE_VAL : HUGE_VAL) : static_cast<double>(whole);
    } else {
      // strtod needs a terminating zero, which a string_view does not promise.
      const std::string copy(text);
      char* end = nullptr;
      number = std::strtod(copy.c_str(), &end);
      // The whole copy must be used up, so 1.5x is refused. NaN is caught here because it is no
      // number at all, rather than one outside the range; infinities go on to the range check.
      if (copy.empty() || end != copy.c_str() + copy.size() || std::isnan(number)) return "bad number";
    }
    if (!(number >= range.lowest && number <= range.highest)) {
      return "out of range (" + RangeText(range.lowest, kWhole) + " to " + RangeText(range.highest, kWhole) + ")";
    }
    // Whole fields take the integer as it was read, not its double. The range check has to come
    // first, since it is what bounds the value before the cast to the field's type.
    value = kWhole ? static_cast<T>(whole) : static_cast<T>(number);
    return std::nullopt;
  }
}

Why Parse(std::string_view text, bool& value) {
  if (text != "true" && text != "false") return "bad value (true or false)";
  value = text == "true";
  return std::nullopt;
}
// A board revision.
Why Parse(std::string_view text, char& value) {
  // Upper case only. The letter 0, which IsOldBoardLetter also counts as old, cannot be given by a
  // key.
  if (text.size() != 1 || text[0] < 'A' || text[0] > 'Z') return "bad letter (A to Z)";
  value = text[0];
  return std::nullopt;
}
// Any text is taken, the empty one too; for a board's version that brings back the string made
// from the rack's serial.
Why Parse(std::string_view text, std::string& value) {
  value = text;
  return std::nullopt;
}
// Blanks may stand anywhere, so "ff 0a" and "ff0a" give the same two bytes. An empty text gives an
// empty image, which stands for a fresh chip.
Why Parse(std::string_view text, std::vector<std::uint8_t>& bytes) {
  constexpr const char* kWhy = "bad bytes (pairs of hexadecimal digits)";
  std::vector<std::uint8_t> parsed;
  std::string digits;
  for (const char c : text) {
    if (c != ' ') digits += c;
  }
  if (digits.size() % 2 != 0) return kWhy;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    unsigned byte = 0;
    const auto [end, error] = std::from_chars(digits.data() + i, digits.data() + i + 2, byte, 16);
    // from_chars stops at the first character that is no hexadecimal digit. Without the test of
    // end, "1g" would be read as the byte 01.
    if (error != std::errc{} || end != digits.data() + i + 2) return kWhy;
    parsed.push_back(static_cast<std::uint8_t>(byte));
  }
  bytes = std::move(parsed);
  return std::nullopt;
}

template <typename Enum, std::size_t N>
Why ParseName(std::string_view text, Enum& value, const std::array<std::pair<const char*, Enum>, N>& names) {
  // Collected while searching, so that a refusal can list each name that would have been taken.
  // The comparison is exact, case included.
  std::string choices;
  for (const auto& [name, e] : names) {
    if (text == name) {
      value = e;
      return std::nullopt;
    }
    choices += choices.empty() ? "" : ", ";
    choices += name;
  }
  return "bad value (" + choices + ")";
}
Why Parse(std::string_view text, RackInterface& value) {
  // The array's size must equal the number of entries: a spare entry would have a null name, which
  // ParseName would compare the text with.
  static constexpr std::array<std::pair<const char*, RackInterface>, 4> kNames{{
      {"zrv24", RackInterface::kZRV24},
      {"zrv28", RackInterface::kZRV28},
      {"qrn2400", RackInterface::kQRN2400},
      {"qrn55", RackInterface::kQRN55},
  }};
  return ParseName(text, value, kNames);
}
Why Parse(std::string_view text, AmplifierEEPROMKind& value) {
  static constexpr std::array<std::pair<const char*, AmplifierEEPROMKind>, 3> kNames{{
      {"none", AmplifierEEPROMKind::kNone},
      {"small", AmplifierEEPROMKind::kSmall},
      {"page", AmplifierEEPROMKind::kPage},
  }};
  return ParseName(text, value, kNames);
}

Why Parse(std::string_view text, BenchCable& value) {
  static constexpr std::array<std::pair<const char*, BenchCable>, 7> kNames{{
      {"none", BenchCable::kNone},
      {"test_input", BenchCable::kTestInput},
      {"stimulus_input", BenchCable::kStimulusInput},
      {"voltage_monitor", BenchCable::kVoltageMonitor},
      {"filter1", BenchCable::kFilter1},
      {"filter2", BenchCable::kFilter2},
      {"sample_hold", BenchCable::kSampleHold},
  }};
  return ParseName(text, value, kNames);
}
Why Parse(std::string_view text, BenchCircuit& value) {
  static constexpr std::array<std::pair<const char*, BenchCircuit>, 4> kNames{{
      {"none", BenchCircuit::kNone},
      {"10_mohm", BenchCircuit::k10MOhm},
      {"500_mohm", BenchCircuit::k500MOhm},
      {"shield", BenchCircuit::kShield},
  }};
  return ParseName(text, value, kNames);
}

// ---- Finding the field of a key -------------------------------------------

template <typename T>
struct IsList : std::false_type {};
// A vector of bytes is a chip's image, given whole as hexadecimal digits, and so is no list with a
// key for each element.
template <typename E>
struct IsList<std::vector<E>> : std::bool_constant<!std::is_same_v<E, std::uint8_t>> {};

// The fields that hold numbers, alone or as the elements of arrays and
// lists, each name the range they keep to.
template <typename T>
struct HoldsNumbers : IsNumber<T> {};
// Goes down to the innermost element, so an array of arrays of numbers names a range too.
template <typename T, std::size_t N>
struct HoldsNumbers<std::array<T, N>> : HoldsNumbers<T> {};
// A byte vector is left out by IsList: its elements are numbers, but its parser needs no range.
template <typename T>
struct HoldsNumbers<std::vector<T>> : std::bool_constant<IsList<std::vector<T>>::value && HoldsNumbers<T>::value> {};

// Walks the fields of a record with the rest of the key; the field whose
// name the key starts with takes the value, or the rest of the key.
class KeySetter {
 public:
  // Key and value are kept as views, so their text must outlive the setter.
  KeySetter(std::string_view key, std::string_view value) : key_(key), value_(value) {}
  // True as soon as a name has matched, even if the value was then refused. Without a match
  // Refusal is empty as well, so a caller has to ask both before it takes the key as set.
  bool Found() const { return found_; }
  const Why& Refusal() const { return why_; }

  template <typename T>
  void operator()(std::string_view name, T& field) {
    // Stops the build when a number is listed without a range; SetLeaf would otherwise read an
    // empty optional.
    static_assert(!HoldsNumbers<T>::value, "a field of numbers names its range");
    Visit(name, field, std::nullopt);
  }
  template <typename T>
  void operator()(std::string_view name, T& field, const Range& range) {
    // The reverse slip: a range given to a field whose parser would ignore it.
    static_assert(HoldsNumbers<T>::value, "only a field of numbers has a range");
    Visit(name, field, range);
  }

 private:
  template <typename T>
  void Visit(std::string_view name, T& field, const std::optional<Range>& range) {
    // Once a field has matched, the remaining calls from Fields do nothing.
    if (found_ || !key_.starts_with(name)) return;
    // A common beginning is not enough: the key must end after the name or go on with a dot. With
    // image_file as the key, the field image also fits the beginning, but '_' follows, so the
    // search goes on to the right field.
    if (key_.size() == name.size()) {
      found_ = true;
      why_ = SetLeaf(field, range);
    } else if (key_[name.size()] == '.') {
      // Set even if the rest of the key turns out to be unknown: the group was the right one, and
      // why_ carries the refusal.
      found_ = true;
      why_ = SetWithin(key_.substr(name.size() + 1), field, range);
    }
  }

  template <typename T>
  Why SetLeaf(T& field, const std::optional<Range>& range) {
    // Asks whether a Parse overload takes exactly this type; an int does not bind to the bool or
    // char reference. The overloads must stand above this class, or they are not found here and
    // their fields are refused as groups.
    if constexpr (requires { Parse(std::string_view{}, field); }) {
      // Parsed into a copy, so a refused value leaves the field as it was.
      T parsed = field;
      if (Why why = Parse(value_, parsed)) return why;
      field = std::move(parsed);
      return std::nullopt;
    } else if constexpr (IsNumber<T>::value) {
      // The range is present here: operator() demands one for every field that holds numbers, and
      // SetWithin hands it on to the elements.
      return ParseNumber(value_, field, *range);
    } else {
      // Reached when the key stops too early, as boards or boards.0 does.
      return "names a group of keys, not one";
    }
  }

  // rest: "<index>" or "<index>.<key>" for arrays and lists, a key of the
  // record's fields otherwise.
  template <typename T>
  Why SetWithin(std::string_view rest, T& field, const std::optional<Range>& range) {
    // A record: a new setter starts over with the rest of the key and the same value. For
    // boards.0.letter, Visit matches boards, the branch below takes the 0 and calls this method
    // again, and the inner setter here finds letter.
    if constexpr (requires(KeySetter& s) { Fields(field, s); }) {
      KeySetter inner(rest, value_);
      Fields(field, inner);
      return inner.Found() ? inner.Refusal() : kUnknown;
    } else if constexpr (requires { field.size(); field[0]; }) {
      // Strings and images can be indexed too, but are only given whole, so a key that goes on
      // into them is unknown.
      if constexpr (std::is_same_v<T, std::vector<std::uint8_t>> || std::is_same_v<T, std::string>) {
        return kUnknown;
      } else {
        // Without a dot, find gives npos and substr then takes the whole rest as the index.
        const std::size_t dot = rest.find('.');
        const std::string_view digits = rest.substr(0, dot);
        std::size_t index = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        // One spelling per element, so that a key given twice is seen.
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
            (digits.size() > 1 && digits[0] == '0') || index >= kLongestList) {
          return kUnknown;
        }
        if constexpr (IsList<T>::value) {
          // Lists grow to take the index, so selectors.2 makes three entries. This happens in the
          // copy SetRackKey works on, so a key refused further on leaves no entries behind.
          if (index >= field.size()) field.resize(index + 1);
        }
        // Only an array can still be too short here: with eight boards, boards.8 is unknown.
        if (index >= field.size()) return kUnknown;
        // The element is the value itself, as in remap_ad_lines.1; numbers keep the range of their
        // field.
        if (dot == std::string_view::npos) return SetLeaf(field[index], range);
        return SetWithin(rest.substr(dot + 1), field[index], range);
      }
    } else {
      return kUnknown;
    }
  }

  static constexpr const char* kUnknown = "unknown key";
  // Lists are short; an index beyond this is a typing error, not a wish.
  static constexpr std::size_t kLongestList = 64;

  std::string_view key_;
  std::string_view value_;
  bool found_ = false;
  Why why_;
};

}  // namespace

bool SetRackKey(AmplifierRackConfig& config, std::string_view key, std::string_view value, std::string& why) {
  // The walk may grow lists before it comes to a refusal, so it runs on a copy that replaces the
  // configuration only after success. On success why is left untouched.
  AmplifierRackConfig changed = config;
  KeySetter setter(key, value);
  Fields(changed, setter);
  if (!setter.Found() || setter.Refusal()) {
    why = setter.Found() ? *setter.Refusal() : "unknown key";
    return false;
  }
  config = std::move(changed);
  return true;
}

// ---- Keys that do not fit the whole rack ------------------------------------------

namespace {

// n of a key "<list>.<n>" or "<list>.<n>.<rest>"; nothing for any other.
std::optional<std::size_t> IndexIn(std::string_view key, std::string_view list) {
  // The dot keeps boards_per_rack from passing as an element of boards.
  if (!key.starts_with(list) || key.size() <= list.size() || key[list.size()] != '.') return std::nullopt;
  key.remove_prefix(list.size() + 1);
  const std::string_view digits = key.substr(0, key.find('.'));
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  // The number may be of any size, so callers compare it with the length of the list before using
  // it: selectors.2.rack gives 2 even where there is one selector.
  return index;
}

const char* InterfaceName(RackInterface interface) {
  switch (interface) {
    case RackInterface::kZRV24: return "ZRV-24";
    case RackInterface::kZRV28: return "ZRV-28";
    case RackInterface::kQRN2400: return "QRN 2400";
    case RackInterface::kQRN55: break;
  }
  return "QRN 5+5";
}

// An image stands for the whole chip: one of another size was padded with
// erased bytes or cut without a word. Empty: the fresh chip.
Why ImageDoesNotFit(const std::vector<std::uint8_t>& image, AmplifierEEPROMKind chip) {
  // Asked before the chip's kind, so a board without a chip may have an empty image.
  if (image.empty()) return std::nullopt;
  if (chip == AmplifierEEPROMKind::kNone) return "the board has no chip to hold an image";
  const bool page = chip == AmplifierEEPROMKind::kPage;
  const std::size_t size = page ? PageEEPROM::kSize : MicrowireEEPROM::kSize;
  if (image.size() == size) return std::nullopt;
  return "holds " + std::to_string(image.size()) + " bytes, not the " + std::to_string(size) + " of its " +
         (page ? "page" : "small") + " chip";
}

Why BoardDoesNotFit(const AmplifierRackConfig& config, std::string_view key, std::size_t board) {
  // Undoes the numbering rack * 4 + place: board 5 gives rack 1, place 1, and so needs racks = 2
  // and boards_per_rack of at least 2.
  const int rack = static_cast<int>(board) / AmplifierRackConfig::kBoardsPerRack;
  const int place = static_cast<int>(board) % AmplifierRackConfig::kBoardsPerRack;
  if (rack >= config.racks || place >= config.boards_per_rack) {
    return "names a board the racks do not have (racks = " + std::to_string(config.racks) +
           ", boards_per_rack = " + std::to_string(config.boards_per_rack) + ")";
  }
  const AmplifierBoardConfig& b = config.boards[board];
  // Only the image's own key answers for its size, so that the refusal points at the bytes and not
  // at some other key of the board. A key ending in image_file does not match.
  if (key.ends_with(".image")) return ImageDoesNotFit(b.image, b.eeprom);
  return std::nullopt;
}

Why SelectorDoesNotFit(const AmplifierRackConfig& config, std::size_t n, const std::vector<bool>& given) {
  for (std::size_t earlier = 0; earlier < n; ++earlier) {
    // The entry exists because a higher index made the list grow, but it holds only defaults that
    // nobody asked for.
    if (!given[earlier]) {
      return "no key gives selector " + std::to_string(earlier) + ", and selectors are numbered from 0 on";
    }
  }
  const ProbeSelectorConfig& s = config.selectors[n];
  const std::string named = "selector " + std::to_string(n);
  if (s.rack >= config.racks) {
    return named + " is on rack " + std::to_string(s.rack) + ", beyond racks = " + std::to_string(config.racks);
  }
  // The last board served, inclusive: first_board 2 with 2 boards ends at 3 and needs a rack of
  // four.
  const int last = s.first_board + s.boards - 1;
  if (last >= config.boards_per_rack) {
    return named + " serves boards " + std::to_string(s.first_board) + " to " + std::to_string(last) +
           ", beyond boards_per_rack = " + std::to_string(config.boards_per_rack);
  }
  // Comparing with the earlier selectors only tests each pair once and lays the clash on the later
  // number.
  for (std::size_t other = 0; other < n; ++other) {
    const ProbeSelectorConfig& o = config.selectors[other];
    // Two spans meet when the greater of their first boards is not beyond the lesser of their last
    // ones. Boards 0 to 1 and 1 to 3 give 1 and 1, so they share board 1, the one the message
    // names.
    const int shared = std::max(s.first_board, o.first_board);
    if (o.rack == s.rack && shared <= std::min(last, o.first_board + o.boards - 1)) {
      return named + " serves board " + std::to_string(shared) + " of rack " + std::to_string(s.rack) +
             ", which selector " + std::to_string(other) + " serves";
    }
  }
  return std::nullopt;
}

// The PK 510 is the first amplifier on the first rack's command port, in
// board 0's place, and the PK 518's amplifier board answers as board 1: a
// rack with a board 0 beside the PK 510 is none a PK 518 has, and its bench
// would serve that board, which the PK 518 never uses.
Why PK510DoesNotFit(const AmplifierRackConfig& config) {
  // Boards are present by default, so a configuration that switches the PK 510 on must also switch
  // board 0 off. Only the first rack's board 0 counts.
  if (!config.potentiostat.pk510.present || !config.boards[0].present) return std::nullopt;
  return "the PK 510 takes board 0's place, as in the PK 518: give boards.0.present = false";
}

}  // namespace

std::optional<RackKeyRefusal> FirstKeyNotFitting(const AmplifierRackConfig& config,
                                                 std::span<const std::string_view> keys) {
  // Marked for all keys before any is judged, so selector 1 may be given ahead of selector 0.
  std::vector<bool> given(config.selectors.size(), false);
  for (const std::string_view key : keys) {
    const auto n = IndexIn(key, "selectors");
    if (n && *n < given.size()) given[*n] = true;
  }
  const PotentiostatConfig& pk = config.potentiostat;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const std::string_view key = keys[k];
    Why why;
    // The refusal goes to the key racks whether the interface was given before or after it, since
    // the finished configuration is what is tested.
    if (key == "racks" && config.racks > 1 &&
        (config.interface == RackInterface::kZRV24 || config.interface == RackInterface::kZRV28)) {
      why = std::string("the ") + InterfaceName(config.interface) + " has no second rack";
    } else if (const auto board = IndexIn(key, "boards"); board && *board < config.boards.size()) {
      why = BoardDoesNotFit(config, key, *board);
    } else if (const auto selector = IndexIn(key, "selectors"); selector && *selector < config.selectors.size()) {
      why = SelectorDoesNotFit(config, *selector, given);
    } else if (key == "potentiostat.pk510.present") {
      why = PK510DoesNotFit(config);
    } else if (key == "potentiostat.pk510.image" || key == "potentiostat.pk512.image") {
      const PKBoardConfig& b = key == "potentiostat.pk510.image" ? pk.pk510 : pk.pk512;
      // A PK board has a page chip or none, so its flag is turned into the kind ImageDoesNotFit
      // expects.
      why = ImageDoesNotFit(b.image, b.eeprom ? AmplifierEEPROMKind::kPage : AmplifierEEPROMKind::kNone);
    }
    // The first refusal in the order of the keys ends the search; k lets the caller find the key
    // it belongs to.
    if (why) return RackKeyRefusal{k, *why};
  }
  return std::nullopt;
}
