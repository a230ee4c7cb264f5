/*
 * Checks how a text of key = value lines becomes the configuration of the simulated racks and TLV
 * 6, and how the port record named there is written. Most tests write a small file, load it and
 * compare either the fields or the exact error text; one sets keys directly with SetRackKey and so
 * meets no check that spans several keys. A load that fails must leave the config untouched, which
 * is seen by comparing it with the defaults. The port record tests go on to a PortRecorder and
 * read its file back once the recorder is destroyed.
 */
#include "sim/SimRackFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Buffer.h"
#include "foundation/TermIO.h"
#include "foundation/tests/FileSizeLimit_fixture.h"
#include "foundation/tests/TextBufferLines.h"
#include "shell/Shell.h"
#include "sim/amplifier/AmplifierRackKeys.h"
#include "sim/amplifier/PortRecorder.h"
#include "sim/amplifier/SerialEEPROM.h"

namespace {

using namespace std::string_view_literals;

// ctest runs every test in a process of its own, side by side: a file
// named by its test is written by that test alone.
std::string TestFile(const std::string& stem) {
  // Needs a running test, since current_test_info() is null outside one. The same stem gives the
  // same path within a test, so a loop over cases writes one file again and again, each stream
  // truncating what the last case left.
  return testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + stem;
}

// The views point at string literals. They carry their own length, which lets a value hold a zero
// byte, as "qrn55\0junk"sv does: a plain C string would end at qrn55 and be taken.
struct KeyCase {
  std::string_view key;
  std::string_view value;
  const char* refused;  // why, nullptr when taken
};

constexpr const char* kTaken = nullptr;

// A file that cannot be opened gives an empty string, the same as an empty file, so a caller that
// needs content checks for that first.
std::string Content(const std::string& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Every kind of field, nested records, arrays and lists, and what each
// refuses and why.
const KeyCase kKeys[] = {
    {"interface", "qrn2400", kTaken},
    {"interface", "qrn 2400", "bad value (zrv24, zrv28, qrn2400, qrn55)"},
    {"interface", "qrn55\0junk"sv, "bad value (zrv24, zrv28, qrn2400, qrn55)"},
    {"racks", "2", kTaken},
    {"racks", "2.5", "bad number"},
    {"racks", "3", "out of range (1 to 2)"},
    {"boards_per_rack", "", "bad number"},
    {"boards_per_rack", "4", kTaken},
    {"boards_per_rack", "5", "out of range (1 to 4)"},
    {"boards_per_rack", "100", "out of range (1 to 4)"},
    {"boards_per_rack", "0", "out of range (1 to 4)"},
    {"boards_per_rack", "-3", "out of range (1 to 4)"},
    {"serial", "654321", kTaken},
    {"port_record", "", kTaken},
    {"port_record", "/", "there is a file of that name already, and a record is written only to a new file"},
    {"port_record", "/nonexistent/ports.txt", "cannot be made: No such file or directory"},
    {"trigger_board", "true", kTaken},
    {"trigger_board", "yes", "bad value (true or false)"},
    {"seed", "7", kTaken},
    {"seed", "-7", "out of range (0 to 4294967295)"},
    {"seed", "99999999999999999999", "out of range (0 to 4294967295)"},
    {"boards.0.letter", "S", kTaken},
    {"boards.5.letter", "S", "names a board the racks do not have (racks = 1, boards_per_rack = 1)"},
    {"boards.5.letter", "SS", "bad letter (A to Z)"},
    {"boards.5.letter", "\x1b", "bad letter (A to Z)"},
    {"boards.8.letter", "S", "unknown key"},
    {"boards.x.letter", "S", "unknown key"},
    {"boards.05.letter", "S", "unknown key"},
    {"boards.0.eeprom", "small", kTaken},
    {"boards.0.eeprom", "big", "bad value (none, small, page)"},
    {"boards.0.image", "45 45 50 52", "holds 4 bytes, not the 131072 of its page chip"},
    {"boards.0.image", "4", "bad bytes (pairs of hexadecimal digits)"},
    {"boards.0.image", "zz", "bad bytes (pairs of hexadecimal digits)"},
    {"boards.0.mux_gain", "0.7", kTaken},
    {"boards.0.mux_gain", "nan", "bad number"},
    {"boards.0.mux_gain", "1e400", "out of range (-1000 to 1000)"},
    {"boards.0.mux_channels.13.gain", "0.6", kTaken},
    {"boards.0.mux_channels.16.gain", "0.6", "unknown key"},
    {"boards.0.eeprom_faults.stuck_address", "-1", kTaken},
    {"boards.0.eeprom_faults.stuck_bit", "8", "out of range (0 to 7)"},
    {"boards.0.analog.cell.series_ohms", "5e6", kTaken},
    {"boards.0.analog.cell.series_ohms", "0", kTaken},
    {"boards.0.analog.cell.series_ohms", "1e308", "out of range (0 to 1e+13)"},
    {"boards.0.analog.cell.series_ohms", "-5e6", "out of range (0 to 1e+13)"},
    {"boards.0.analog.scale.c_fast_tau_seconds.15", "8e-6", kTaken},
    {"boards.0.analog.range_gain.1", "4.9e8", kTaken},
    {"boards.0.analog.range_gain.3", "4.9e8", "unknown key"},
    {"boards.0.analog.hf.on", "true", kTaken},
    {"boards.0.analog.hf.pole_seconds.2", "1.3e-3", kTaken},
    {"boards.0.analog.hf.derivative_seconds.2", "0.1", "unknown key"},
    {"boards.0.analog.hf.slow_scale_seconds.1", "1e-3", kTaken},
    {"boards.0.analog.filter2_high_q", "1.2", kTaken},
    {"boards.0.analog.filter2_high_q", "0", "out of range (0.01 to 100)"},
    {"boards.0.probes.2.cc_input_ohms", "1e10", kTaken},
    {"boards.0.current_clamp.tracking_tau.4", "3.0", kTaken},
    {"boards.0.current_clamp.tracking_tau.6", "3.0", "unknown key"},
    {"boards.0.current_clamp_faults.fast_stimulus_dead.1", "true", kTaken},
    {"boards.0.current_clamp_faults.external_cc_dead", "2", "bad value (true or false)"},
    {"boards.0.faults.c_slow_open", "32", "out of range (0 to 31)"},
    {"boards.0.faults.voltage_monitor_stuck_volts", "-20", "out of range (-15 to 15)"},
    {"boards.0.sample_hold.droop", "0.5", kTaken},
    {"boards.0.connection_faults.vmon_x100_dead", "true", kTaken},
    {"selectors.0.probes", "4", kTaken},
    {"selectors.0.probes", "17", "out of range (1 to 16)"},
    {"selectors.0.eeprom_text", "123456F01x04", kTaken},
    {"rack_interface.1", "901299A", kTaken},
    {"remap_ad_lines.0", "true", kTaken},
    {"boards.0.analog", "1", "names a group of keys, not one"},
    {"boards.0", "1", "names a group of keys, not one"},
    {"boards", "1", "names a group of keys, not one"},
    {"board.0.letter", "S", "unknown key"},
    {"boards.0.letters", "S", "unknown key"},
    {"boards.0.analog.cell.series_ohms.0", "1", "unknown key"},
    {"boards.0.version", "123456R", kTaken},
    {"potentiostat.pk510.present", "true", "the PK 510 takes board 0's place, as in the PK 518: give boards.0.present = false"},
    {"potentiostat.pk510.present", "false", kTaken},
    {"potentiostat.pk512.version", "654321B", kTaken},
    {"potentiostat.pk510.eeprom_faults.power_lost_mid_program", "true", kTaken},
    {"potentiostat.pk510.booster_volts", "inf", "out of range (-15 to 15)"},
    {"potentiostat.pk518.present", "true", "unknown key"},
    {"potentiostat.manual_standby", "true", kTaken},
    {"potentiostat", "true", "names a group of keys, not one"},
    {"bench.follows_requests", "false", kTaken},
    {"bench.cable_left_off", "filter2", kTaken},
    {"bench.cable_left_off", "FILTER-2",
     "bad value (none, test_input, stimulus_input, voltage_monitor, filter1, filter2, sample_hold)"},
    {"bench.circuit_left_undone", "shield", kTaken},
    {"bench.circuit_left_undone", "1 MOhm", "bad value (none, 10_mohm, 500_mohm, shield)"},
    {"tlv6.serial", "805555", kTaken},
    {"qrn55.units", "0", kTaken},
    {"qrn55.units", "3", "out of range (0 to 2)"},
    {"qrn55.firmware", "6", kTaken},
    {"qrn55.firmware", "0", "out of range (1 to 255)"},
    {"qrn55.joined", "false", kTaken},
    {"qrn55.joined", "no", "bad value (true or false)"},
    {"qrn55.fifo", "1", "unknown key"},
    {"tlv6.serial", "80555", "bad value (six printable characters)"},
    {"tlv6.erase_time", "inf", "out of range (0 to 3600)"},
};

// A value as the error echoes it.
std::string Escaped(std::string_view text) {
  // Knows only the two control bytes that the table uses, zero and escape. A row with another one,
  // or with a backslash, which the loader doubles, needs a branch here before its expected error
  // can match.
  std::string escaped;
  for (const char c : text) {
    if (c == 0) {
      escaped += "\\x00";
    } else if (c == 0x1b) {
      escaped += "\\x1B";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// Each row gets a config of its own, so rows do not depend on each other, and the default of one
// rack with one board applies: that is why boards.5.letter = S is refused although the letter is
// good. A bad value is reported before that, as the row with SS shows.
TEST(AmplifierRackKeys, EachKeyIsTakenOrRefusedWithItsReasonAndTheConfigUnchanged) {
  for (const KeyCase& c : kKeys) {
    SCOPED_TRACE(std::string(c.key) + " = " + std::string(c.value));
    const std::string path = TestFile("rack_key.txt");
    std::ofstream(path) << "# one key\n\n  " << c.key << " =  " << c.value << "  \n";
    SimRackFile::Config config;
    std::string error;
    EXPECT_EQ(SimRackFile::Load(path, config, error), c.refused == kTaken) << error;
    if (c.refused != kTaken) {
      // The echo starts at the key and keeps the two blanks after the equals sign, but none at the
      // end. With an empty value those two are at the end as well, so boards_per_rack is echoed as
      // "boards_per_rack =".
      std::string line = std::string(c.key) + " =  " + Escaped(c.value);
      while (line.back() == ' ') line.pop_back();
      EXPECT_EQ(error, "line 3: " + line + ": " + c.refused);
      // Rows of the table aim at these three fields with values that are refused.
      // selectors.0.probes = 17, for one, would leave a list of one selector behind if the list
      // grew before its value was refused.
      EXPECT_EQ(config.rack.boards[0].image, std::vector<std::uint8_t>{});
      EXPECT_EQ(config.rack.selectors.size(), 0u);
      EXPECT_EQ(config.rack.boards_per_rack, 1);
    }
  }
}

TEST(SimRackFile, AKeyGivenTwiceIsRefusedWithBothLines) {
  const std::string path = TestFile("rack_twice.txt");
  std::ofstream(path) << "racks = 2\nboards.0.letter = S\n\nracks = 1\n";
  SimRackFile::Config config;
  std::string error;
  EXPECT_FALSE(SimRackFile::Load(path, config, error));
  EXPECT_EQ(error, "line 4: racks = 1: given twice, first on line 1");
  EXPECT_EQ(config.rack.racks, 1);
}

TEST(SimRackFile, TheEchoOfALineIsCutAndItsControlBytesEscaped) {
  const std::string path = TestFile("rack_junk.txt");
  // Ten million bytes stay below the 16777216 a rack file may hold, so the line is refused for its
  // form and not for its length.
  std::string junk(10'000'000, 'j');
  junk[3] = '\x1b';
  junk[5] = '\\';
  std::ofstream(path) << "racks = 2\n" << junk << "\n";
  SimRackFile::Config config;
  std::string error;
  EXPECT_FALSE(SimRackFile::Load(path, config, error));
  // The cut is at 120 characters counted after escaping: jjj is 3, the escape byte becomes 4, j is
  // 1, the doubled backslash 2, and 110 more j make 120. The dots come on top of that.
  EXPECT_EQ(error, "line 2: jjj\\x1Bj\\\\" + std::string(110, 'j') + "...: not key = value");
}

// SetRackKey looks at one key at a time. Board 5 is taken here though the config has one rack of
// one board, and so is an image of 4 bytes; SimRackFile::Load refuses both, since it judges the
// rack as a whole.
TEST(AmplifierRackKeys, ValuesLandInTheirFieldsAndListsGrowToTheIndex) {
  AmplifierRackConfig config;
  std::string why;
  ASSERT_TRUE(SetRackKey(config, "boards.5.letter", "S", why));
  ASSERT_TRUE(SetRackKey(config, "boards.0.image", "4545 5052", why));
  ASSERT_TRUE(SetRackKey(config, "boards.1.mux_channels.13.gain", "0.6", why));
  ASSERT_TRUE(SetRackKey(config, "boards.0.probes.2.range_gain.1", "4.9e8", why));
  ASSERT_TRUE(SetRackKey(config, "selectors.1.first_board", "2", why));
  ASSERT_TRUE(SetRackKey(config, "interface", "zrv28", why));
  ASSERT_TRUE(SetRackKey(config, "potentiostat.pk512.image", "AD", why));
  ASSERT_TRUE(SetRackKey(config, "potentiostat.pk510.booster_volts", "5", why));
  ASSERT_TRUE(SetRackKey(config, "boards.2.analog.hf.fast_scale_seconds.0", "9e-6", why));
  EXPECT_EQ(config.boards[5].letter, 'S');
  EXPECT_EQ(config.boards[0].image, (std::vector<std::uint8_t>{0x45, 0x45, 0x50, 0x52}));
  EXPECT_EQ(config.boards[1].mux_channels[13].gain, 0.6);
  ASSERT_EQ(config.boards[0].probes.size(), 3u);
  EXPECT_EQ(config.boards[0].probes[2].range_gain[1], 4.9e8);
  // Entries made only to reach the index hold their type's defaults. Load still refuses a file
  // that leaves such a gap among the selectors.
  EXPECT_EQ(config.boards[0].probes[0].range_gain[1], AmplifierAnalogTruths().range_gain[1]);
  ASSERT_EQ(config.selectors.size(), 2u);
  EXPECT_EQ(config.selectors[1].first_board, 2);
  EXPECT_EQ(config.selectors[0].probes, ProbeSelectorConfig().probes);
  EXPECT_EQ(config.interface, RackInterface::kZRV28);
  EXPECT_EQ(config.potentiostat.pk512.image, std::vector<std::uint8_t>{0xAD});
  EXPECT_EQ(config.potentiostat.pk510.booster_volts, 5.0);
  EXPECT_EQ(config.boards[2].analog.hf.fast_scale_seconds[0], 9e-6);
  ASSERT_TRUE(SetRackKey(config, "boards.1.current_clamp_faults.gain.2", "0.8", why));
  ASSERT_TRUE(SetRackKey(config, "boards.1.connection_faults.sample_hold_droop", "100", why));
  EXPECT_EQ(config.boards[1].current_clamp_faults.gain[2], 0.8);
  EXPECT_EQ(config.boards[1].connection_faults.sample_hold_droop, 100.0);
  EXPECT_EQ(config.boards[1].current_clamp.step_tau, CurrentClampTruths().step_tau);
}

TEST(SimRackFile, ABadLineLeavesTheWholeConfigAsItWas) {
  const std::string path = TestFile("rack_bad.txt");
  // The third line has no equals sign. The two good lines before it must have no effect either,
  // neither on the rack nor on the TLV 6, which is why a field of each is compared below.
  std::ofstream(path) << "racks = 2\ntlv6.serial = 805555\nboards_per_rack 4\n";
  SimRackFile::Config config;
  std::string error;
  EXPECT_FALSE(SimRackFile::Load(path, config, error));
  EXPECT_EQ(error, "line 3: boards_per_rack 4: not key = value");
  EXPECT_EQ(config.rack.racks, 1);
  EXPECT_EQ(config.tlv6.serial, Tlv6Sim::Config().serial);
}

TEST(SimRackFile, Tlv6LinesShapeTheSimulatedTlv6AndTheRestTheRack) {
  const std::string path = TestFile("rack_tlv6.txt");
  std::ofstream(path) << "# rack\nboards.0.letter = S\ntlv6.serial = 805555\n\ntlv6.letter=G\n";
  SimRackFile::Config config;
  std::string error;
  ASSERT_TRUE(SimRackFile::Load(path, config, error)) << error;
  EXPECT_EQ(config.tlv6.serial, "805555");
  EXPECT_EQ(config.tlv6.letter, 'G');
  EXPECT_EQ(config.rack.boards[0].letter, 'S');
}

// The rack of a file of these lines, which must be taken.
AmplifierRackConfig RackOf(const char* lines) {
  // The expectation does not stop the test, as an ASSERT cannot be used in a function that returns
  // a value. When a load fails the caller therefore goes on with the default rack.
  const std::string path = TestFile("rack_lines.txt");
  std::ofstream(path) << lines;
  SimRackFile::Config config;
  std::string error;
  EXPECT_TRUE(SimRackFile::Load(path, config, error)) << error;
  return config.rack;
}

// Lines whose values each key takes, but that ask together for what the
// rack cannot have, are refused with the line that asks for it; an image
// stands for its whole chip.
TEST(SimRackFile, KeysTheWholeRackCannotHaveAreRefusedWithTheirLine) {
  // Two digits make a byte, so these strings are exactly one full chip each: 262144 digits for the
  // 131072 bytes of the page chip and 256 digits for the 128 bytes of the small one. Two more
  // digits are already a byte too many.
  const std::string page(2 * PageEEPROM::kSize, 'A');
  const std::string small(2 * MicrowireEEPROM::kSize, '0');
  struct Case {
    std::string lines;
    std::string refused;  // the error; empty when taken
  };
  // Each rack has four board numbers, however many boards it holds. With racks = 2 and
  // boards_per_rack = 3, board 6 is number 2 of rack 1 and is taken, while board 7 is number 3
  // there, one past the last. Whole rack checks wait for the end of the file: a board's image may
  // come before the letter that decides its chip. Selectors cover ranges: first_board = 1 with
  // boards = 3 is boards 1 to 3, but a rack of three ends at 2.
  const Case cases[] = {
      {"racks = 2\ninterface = zrv28\n", "line 1: racks = 2: the ZRV-28 has no second rack"},
      {"interface = zrv24\nracks = 2\n", "line 2: racks = 2: the ZRV-24 has no second rack"},
      {"interface = qrn2400\nracks = 2\n", ""},
      {"racks = 2\nboards_per_rack = 3\nboards.6.letter = S\n", ""},
      {"racks = 2\nboards_per_rack = 3\nboards.7.letter = S\n",
       "line 3: boards.7.letter = S: names a board the racks do not have (racks = 2, boards_per_rack = 3)"},
      {"boards.4.mux_gain = 0.7\nboards_per_rack = 4\n",
       "line 1: boards.4.mux_gain = 0.7: names a board the racks do not have (racks = 1, boards_per_rack = 4)"},
      {"boards.0.image = " + page + "\n", ""},
      {"boards.0.image = " + page + "00\n",
       "line 1: boards.0.image = " + page.substr(0, 103) + "...: holds 131073 bytes, not the 131072 of its page chip"},
      {"boards.0.eeprom = small\nboards.0.image = " + small + "\n", ""},
      {"boards.0.image = " + small + "\n",
       "line 1: boards.0.image = " + small.substr(0, 103) + "...: holds 128 bytes, not the 131072 of its page chip"},
      {"boards.0.image = " + small + "\nboards.0.letter = D\n", ""},
      {"boards.0.image = 45\nboards.0.eeprom = none\n", "line 1: boards.0.image = 45: the board has no chip to hold an image"},
      {"boards.0.image =\n", ""},
      {"potentiostat.pk510.image = 4545\n", "line 1: potentiostat.pk510.image = 4545: holds 2 bytes, not the 131072 of its page chip"},
      {"potentiostat.pk512.eeprom = false\npotentiostat.pk512.image = 45\n",
       "line 2: potentiostat.pk512.image = 45: the board has no chip to hold an image"},
      {"selectors.63.probes = 4\n",
       "line 1: selectors.63.probes = 4: no key gives selector 0, and selectors are numbered from 0 on"},
      {"racks = 2\nselectors.1.rack = 1\nselectors.0.probes = 4\n", ""},
      {"selectors.0.rack = 1\n", "line 1: selectors.0.rack = 1: selector 0 is on rack 1, beyond racks = 1"},
      {"boards_per_rack = 3\nselectors.0.first_board = 1\nselectors.0.boards = 3\n",
       "line 2: selectors.0.first_board = 1: selector 0 serves boards 1 to 3, beyond boards_per_rack = 3"},
      {"boards_per_rack = 4\nselectors.0.boards = 2\nselectors.1.first_board = 2\nselectors.1.boards = 2\n", ""},
      {"boards_per_rack = 4\nselectors.0.boards = 3\nselectors.1.first_board = 2\n",
       "line 3: selectors.1.first_board = 2: selector 1 serves board 2 of rack 0, which selector 0 serves"},
      // The PK 510 is in board 0's place on the first rack, whatever the
      // order of the keys; the second rack's board 0 is a board of its own.
      {"boards_per_rack = 2\nboards.0.present = false\nboards.1.version = 123456R\npotentiostat.pk510.present = true\n",
       ""},
      {"potentiostat.pk510.present = true\nboards.0.present = false\n", ""},
      {"racks = 2\nboards_per_rack = 2\nboards.0.present = false\npotentiostat.pk510.present = true\n", ""},
      {"boards_per_rack = 2\nboards.1.version = 123456R\npotentiostat.pk510.present = true\n",
       "line 3: potentiostat.pk510.present = true: the PK 510 takes board 0's place, as in the PK 518: give "
       "boards.0.present = false"},
      {"potentiostat.pk510.present = true\nboards.0.present = true\n",
       "line 1: potentiostat.pk510.present = true: the PK 510 takes board 0's place, as in the PK 518: give "
       "boards.0.present = false"},
      {"racks = 2\nboards_per_rack = 2\nboards.4.present = false\npotentiostat.pk510.present = true\n",
       "line 4: potentiostat.pk510.present = true: the PK 510 takes board 0's place, as in the PK 518: give "
       "boards.0.present = false"},
      {"potentiostat.pk512.present = true\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.substr(0, 200));
    const std::string path = TestFile("rack_whole.txt");
    std::ofstream(path) << c.lines;
    SimRackFile::Config config;
    std::string error;
    EXPECT_EQ(SimRackFile::Load(path, config, error), c.refused.empty()) << error;
    if (!c.refused.empty()) {
      EXPECT_EQ(error, c.refused);
      // Several refused files give racks = 2, and several name a selector. One rack and an empty
      // list are the defaults, so these checks fail if such a key had been applied.
      EXPECT_EQ(config.rack.racks, 1) << "the config is left as it was";
      EXPECT_TRUE(config.rack.selectors.empty());
    }
  }
}

TEST(SimRackFile, AFileTooLongForARackFileIsRefused) {
  const std::string path = TestFile("rack_long.txt");
  // 16 << 20 is 16777216, so this is one byte past the limit. The text is a single comment line,
  // which leaves the length as the one ground for refusal. The error names no line, since it is
  // about the file as a whole.
  std::ofstream(path) << std::string((16 << 20) + 1, '#');
  SimRackFile::Config config;
  std::string error;
  EXPECT_FALSE(SimRackFile::Load(path, config, error));
  EXPECT_EQ(error, "holds more than 16777216 bytes");
}

// The AD/DA layer remaps a TLV 4's lines on the QRN 2400 and the ZRV-28;
// a rack there that came straight would read one line for another.
TEST(SimRackFile, EachRackTakesItsInterfacesLineOrderUnlessTheFileGivesOne) {
  struct Case {
    const char* lines;
    std::array<bool, AmplifierRackConfig::kMaxRacks> remapped;
  };
  // The interface sets both flags on the QRN 2400 but only the first on the ZRV-28, which has no
  // second rack. A flag that the file gives wins over this whether its line comes before or after
  // the interface: remap_ad_lines.1 = false stays false although interface = qrn2400 follows it.
  const Case cases[] = {
      {"interface = qrn2400\n", {true, true}},
      {"interface = zrv28\n", {true, false}},
      {"interface = zrv24\n", {false, false}},
      {"racks = 2\n", {false, false}},
      {"remap_ad_lines.1 = false\ninterface = qrn2400\n", {true, false}},
      {"interface = qrn55\nremap_ad_lines.0 = true\n", {true, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(RackOf(c.lines).remap_ad_lines, c.remapped) << c.lines;
}

// The older amplifiers have only the small chip; a page chip on one of
// their boards was never read, and the board could not be initialised.
TEST(SimRackFile, ABoardOfAnOldLetterCarriesTheSmallChipUnlessTheFileGivesOne) {
  struct Case {
    const char* lines;
    int board;
    AmplifierEEPROMKind eeprom;
  };
  // The chip is chosen from the letter only when no eeprom key is given. Board 2 keeps its page
  // chip although its letter comes on a later line, and letter C does not replace none. Board 5 is
  // number 1 on the second rack, as 4 + 1 = 5.
  const Case cases[] = {
      {"boards.0.letter = D\n", 0, AmplifierEEPROMKind::kSmall},
      {"racks = 2\nboards_per_rack = 2\nboards.5.letter = A\n", 5, AmplifierEEPROMKind::kSmall},
      {"boards.0.letter = S\n", 0, AmplifierEEPROMKind::kPage},
      {"boards_per_rack = 3\nboards.2.eeprom = page\nboards.2.letter = Z\n", 2, AmplifierEEPROMKind::kPage},
      {"boards_per_rack = 2\nboards.1.letter = C\nboards.1.eeprom = none\n", 1, AmplifierEEPROMKind::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RackOf(c.lines).boards[static_cast<std::size_t>(c.board)].eeprom, c.eeprom) << c.lines;
  }
}

// Each interface refuses the letters of the others' amplifiers: a board the
// file gives no letter is the interface's own.
TEST(SimRackFile, ABoardIsItsInterfacesOwnAmplifierUnlessTheFileGivesItsLetter) {
  struct Case {
    const char* lines;
    int board;
    char letter;
    AmplifierEEPROMKind eeprom;
  };
  // Two defaults follow one another here: the interface gives the letter, and the letter gives the
  // chip. interface = zrv24 alone makes board 0 a D, and a D carries the small chip. The last two
  // rows load the same file: the E given to board 1 stays, and board 0 still takes S from the QRN
  // 2400.
  const Case cases[] = {
      {"", 0, 'R', AmplifierEEPROMKind::kPage},
      {"interface = qrn2400\n", 0, 'S', AmplifierEEPROMKind::kPage},
      {"interface = qrn2400\nracks = 2\n", 4, 'S', AmplifierEEPROMKind::kPage},
      {"interface = zrv28\n", 0, 'Q', AmplifierEEPROMKind::kPage},
      {"interface = zrv24\n", 0, 'D', AmplifierEEPROMKind::kSmall},
      {"boards.1.letter = E\nboards_per_rack = 2\ninterface = qrn2400\n", 1, 'E', AmplifierEEPROMKind::kPage},
      {"boards.1.letter = E\nboards_per_rack = 2\ninterface = qrn2400\n", 0, 'S', AmplifierEEPROMKind::kPage},
  };
  for (const Case& c : cases) {
    const AmplifierBoardConfig board = RackOf(c.lines).boards[static_cast<std::size_t>(c.board)];
    EXPECT_EQ(board.letter, c.letter) << c.lines << c.board;
    EXPECT_EQ(board.eeprom, c.eeprom) << c.lines << c.board;
  }
}

// A port record is made anew: a name that is taken is refused with the rack
// file, and the recorder itself never writes over a file.
TEST(SimRackFile, APortRecordGoesOnlyToANewFile) {
  const std::string folder = testing::TempDir() + "rack_port_record/";
  // A run that stopped midway may have left ports.txt here, and the fresh name below must be free.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  const std::string kept = folder + "kept.txt";
  std::ofstream(kept) << "an operator's notes\n";
  const std::string path = folder + "rack.txt";
  std::ofstream(path) << "analog = true\nport_record = " << kept << "\n";
  SimRackFile::Config config;
  std::string error;
  EXPECT_FALSE(SimRackFile::Load(path, config, error));
  EXPECT_EQ(error, "line 2: port_record = " + kept +
                       ": there is a file of that name already, and a record is written only to a new file");
  {
    // Made without going through Load, so its own check for a taken name is what keeps the notes.
    // The block ends before the file is compared, so anything the recorder writes on being
    // destroyed would show too.
    PortRecorder recorder(kept);
    recorder.Word(0, RackPort::kCommand, 0xC2A0, 1002.0);
  }
  EXPECT_EQ(Content(kept), "an operator's notes\n");

  const std::string fresh = folder + "ports.txt";
  std::ofstream(path) << "port_record = " << fresh << "\n";
  ASSERT_TRUE(SimRackFile::Load(path, config, error)) << error;
  EXPECT_EQ(config.rack.port_record, fresh);
  EXPECT_FALSE(std::filesystem::exists(fresh)) << "loading makes nothing";
  {
    PortRecorder recorder(fresh);
    // Racks count from 0 here and from 1 in the record: rack 1 is read back as 2.
    recorder.Word(1, RackPort::kOlder, 0x0001, 1002.5);
  }
  const std::vector<RecordedWord> words = ReadPortRecord(fresh);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].rack, 2);
  std::filesystem::remove_all(folder);
}

// A record cut by a full disk keeps its whole lines and says once, as it
// happens, which file ended there and why; the racks run on.
TEST(SimRackFile, APortRecordThatCannotBeWrittenSaysSoOnceAndKeepsWholeLines) {
  // The recorder's message goes to the shell's text, which is read below through Shell::List, so
  // these modules must be up before the recorder is made.
  Buffer::InitModule();
  Shell::Initialize();
  TermIO::InitModule();
  const std::string path = TestFile("ports.txt");
  // The recorder does not write over a file, so one left by an earlier run would keep this record
  // from being written.
  std::filesystem::remove(path);
  constexpr int kWords = 20;
  {
    PortRecorder recorder(path);
    // Declared after the recorder, so destroyed before it. The recorder's own destructor then runs
    // with the limit object gone, and the checks on size and last byte below cover what it might
    // still write at that point.
    const FileSizeLimit limit(200);
    for (int n = 0; n < kWords; ++n) recorder.Word(0, RackPort::kCommand, static_cast<std::uint16_t>(n), 1002.0 + n);
  }
  const std::string record = Content(path);
  // Stops the test here, as back() on an empty string is undefined.
  ASSERT_FALSE(record.empty());
  EXPECT_LE(record.size(), 200u);
  EXPECT_EQ(record.back(), '\n') << "no half line";
  const std::vector<RecordedWord> words = ReadPortRecord(path);
  EXPECT_EQ(words.size(), static_cast<std::size_t>(std::count(record.begin(), record.end(), '\n')));
  EXPECT_LT(words.size(), static_cast<std::size_t>(kWords));
  const std::vector<std::string> lines = TextBufferLines(Shell::List);
  const std::string said = "The simulated racks' port record \"" + path +
                           "\" cannot be written (File too large): it ends here, and nothing more is recorded.";
  EXPECT_EQ(std::count(lines.begin(), lines.end(), said), 1) << testing::PrintToString(lines);
  std::filesystem::remove(path);
  // Cleared before the buffers are shut down, so that the global does not go on naming one of
  // them.
  Shell::List = nullptr;
  Buffer::Shutdown();
}

TEST(SimRackFile, AFileThatCannotBeReadIsRefused) {
  SimRackFile::Config config;
  std::string error;
  EXPECT_FALSE(SimRackFile::Load("/nonexistent/rack.txt", config, error));
  EXPECT_EQ(error, "cannot be read: No such file or directory");
  // A directory can be opened for reading on POSIX systems and fails only when read. Taken for an
  // empty file it would load as the default rack, because an empty file is good.
  EXPECT_FALSE(SimRackFile::Load(testing::TempDir(), config, error));
  EXPECT_EQ(error, "cannot be read: Is a directory");
}

TEST(SimRackFile, TheDefaultIsOneTlv4UsbBoardWithoutRecordsReadyForACalibration) {
  // No file is loaded, so these are the defaults of the fields themselves, and what the tests
  // above compare with when a load must leave no trace.
  const SimRackFile::Config config;
  EXPECT_EQ(config.rack.interface, RackInterface::kQRN55);
  EXPECT_EQ(config.rack.racks, 1);
  EXPECT_EQ(config.rack.boards_per_rack, 1);
  EXPECT_EQ(config.rack.boards[0].letter, 'R');
  EXPECT_EQ(AmplifierVersionString(config.rack, 0, 0), "123456R");
  EXPECT_TRUE(config.rack.analog);
  EXPECT_TRUE(config.rack.noise);
  EXPECT_TRUE(config.rack.boards[0].analog.hf.on);
  EXPECT_TRUE(config.rack.bench.follows_requests);
}

}  // namespace
