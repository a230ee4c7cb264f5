/*
 * Carries out on the simulated racks and units what the program's messages ask of an operator.
 * Read first remembers the board a text names, then matches the text against known phrases and
 * hands it to a single handler, which acts on that remembered board, on all boards or on the power
 * switches. Messages therefore have to arrive in the order shown, since one without a board number
 * relies on an earlier one. The handlers translate the program's running DAC and ADC numbers into
 * a rack and its own line, and drop cables that do not fit.
 */
#include "sim/amplifier/BenchTechnician.h"

#include <charconv>
#include <cctype>
#include <utility>

#include "sim/QRN55SimUnit.h"
#include "sim/amplifier/AmplifierRackWiring.h"
#include "sim/amplifier/ProbeBench.h"

namespace {

constexpr char kLineBreak = '\r';
constexpr int kDacsPerRack = 4;
constexpr int kAdLinesPerRack = 8;
// The reference-gain trim's request, before the number of its DAC.
constexpr std::string_view kTrimCable = "special BNC cable from DA-";

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The number that ends just before `at`, -1 for none.
int NumberBefore(std::string_view text, std::size_t at) {
  std::size_t from = at;
  while (from > 0 && std::isdigit(static_cast<unsigned char>(text[from - 1])) != 0) --from;
  // Stays -1 when no digit precedes the position or the digits overflow an int, so callers need
  // only one test.
  int number = -1;
  if (from < at) std::from_chars(text.data() + from, text.data() + at, number);
  return number;
}

// The program's board number (from 0) that a text names as "2. amplifier"
// (a request) or "2. Amplifier" (the "External Test" title); -1 for none.
int NamedBoard(std::string_view text) {
  for (const std::string_view word : {". amplifier", ". Amplifier"}) {
    const std::size_t at = text.find(word);
    if (at == std::string_view::npos) continue;
    const int number = NumberBefore(text, at);
    // The text counts from 1, so "2. amplifier" gives board 1, and a 0 is not taken as a board.
    if (number >= 1) return number - 1;
  }
  return -1;
}

// A cable's line "Dac-0 to Ext. Stim. Input VC": the interface's end
// ("Dac-" or "Adc-"), its number and the amplifier's end.
struct CableLine {
  // Both views point into the line that was read and are valid only as long as its text.
  std::string_view interface;
  int number = -1;
  std::string_view amplifier;
};

// Splits "Dac-1 to Adc-9" into "Dac-", 1 and "Adc-9"; the far end may be an amplifier name or
// another interface line. On false the cable may be partly filled and must not be used.
bool ReadCableLine(std::string_view line, CableLine& cable) {
  constexpr std::string_view kTo = " to ";
  const std::size_t to = line.find(kTo);
  if (to == std::string_view::npos || line.size() < 4) return false;
  cable.interface = line.substr(0, 4);
  if (cable.interface != "Dac-" && cable.interface != "Adc-") return false;
  // The prefix just checked contains no space, so the separator lies at index 4 or later and the
  // range is valid. The number must fill it exactly: "Dac- to" and "Dac-1x to" both fail.
  const auto [end, error] = std::from_chars(line.data() + 4, line.data() + to, cable.number);
  if (error != std::errc{} || end != line.data() + to) return false;
  cable.amplifier = line.substr(to + kTo.size());
  return true;
}

// The amplifier's ends as the dialog names them (the TLV 3's and the other
// kinds' words).
struct FrontEnd {
  std::string_view name;
  BenchCable cable;
  // Decides which of the next two fields counts: the input for true, the output for false. The
  // other one only fills the table row and is not read.
  bool input;
  FrontInput in;
  FrontOutput out;
};
constexpr FrontEnd kFrontEnds[] = {
    {"Ext. Stim. Input CC", BenchCable::kTestInput, true, FrontInput::kTest, FrontOutput::kVoltageMonitor},
    {"Test Input", BenchCable::kTestInput, true, FrontInput::kTest, FrontOutput::kVoltageMonitor},
    {"Ext. Stim. Input VC", BenchCable::kStimulusInput, true, FrontInput::kStimulus, FrontOutput::kVoltageMonitor},
    {"Stim Input", BenchCable::kStimulusInput, true, FrontInput::kStimulus, FrontOutput::kVoltageMonitor},
    {"V-Monitor", BenchCable::kVoltageMonitor, false, FrontInput::kTest, FrontOutput::kVoltageMonitor},
    {"FILTER-1", BenchCable::kFilter1, false, FrontInput::kTest, FrontOutput::kFilter1},
    {"FILTER-2", BenchCable::kFilter2, false, FrontInput::kTest, FrontOutput::kFilter2},
};

// The name must match exactly, so a trailing blank finds nothing. The pointer refers to the
// constant table and does not expire.
const FrontEnd* FrontEndOf(std::string_view name) {
  for (const FrontEnd& end : kFrontEnds) {
    if (name == end.name) return &end;
  }
  return nullptr;
}

// A line takes one cable: the one there comes out first.
void FreeLine(AmplifierConnections& cables, int line) {
  const auto& source = cables.OnLine(line);
  if (!source) return;
  // A negative board marks the sample-and-hold cable, which belongs to no board and has its own
  // way out. A line of -1 unplugs.
  if (source->board < 0) {
    cables.PlugSampleHold(-1);
  } else {
    cables.PlugOutput(source->board, source->output, -1);
  }
}

template <typename Each>
void ForEachLine(std::string_view text, Each each) {
  while (!text.empty()) {
    const std::size_t end = text.find(kLineBreak);
    each(text.substr(0, end));
    // The last line has no break after it. Without this exit, npos + 1 would wrap to 0, nothing
    // would be removed and the loop would not end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

// The members are initialised in the order of their declaration. FirstBoardPresent reads the
// racks, so their reference must stay declared ahead of the place.
BenchTechnician::BenchTechnician(AmplifierRackWiring& racks, const BenchConfig& config,
                                 std::vector<QRN55SimUnit*> units)
    : _racks(racks), _config(config), _units(std::move(units)), _place(FirstBoardPresent()) {}

void BenchTechnician::Read(std::string_view shown) {
  // With requests ignored not even the named board is remembered, so the place stays where it was.
  if (!_config.follows_requests) return;
  // Comes before the dispatch, because the handlers below work on the place just named.
  if (const int board = NamedBoard(shown); board >= 0) _place = PlaceOf(board);
  // The first matching phrase wins and the comparison respects case; a text that matches none
  // changes at most the remembered board.
  if (shown.starts_with("External Test")) {
    PlugListedCables(shown);
  } else if (shown.starts_with("Connect: Dac-")) {
    PlugSampleHold(shown);
  } else if (Has(shown, "remove now all BNC-cables")) {
    PullEveryCable();
  } else if (Has(shown, kTrimCable)) {
    CableTheReferenceTrim(shown);
  } else if (Has(shown, "10 MOhm position")) {
    SwitchModelCircuit(BenchCircuit::k10MOhm);
  } else if (Has(shown, "0.5 GOhm position")) {
    SwitchModelCircuit(BenchCircuit::k500MOhm);
  } else if (Has(shown, "shield ALL probe inputs") || Has(shown, "connected to the head stage. Remove it")) {
    FreeAndShield(true);
  } else if (Has(shown, "shield the probe input")) {
    FreeAndShield(false);
  } else if (Has(shown, "Power OFF the unit which will be the slave unit")) {
    // The slave is switched off while the master is switched on, which readies the pair for the
    // later request that powers every unit.
    SwitchUnits(true, false);
  } else if (Has(shown, "power ON the slave unit") || Has(shown, "power all ON")) {
    SwitchUnits(true, true);
  } else if (Has(shown, "power both units off, then both on again") ||
             (Has(shown, "You now have to power the ") && Has(shown, "then on again")) ||
             Has(shown, "Power now the unit off and on again")) {
    PowerCycleUnits();
  } else if (Has(shown, "power all units off")) {
    SwitchUnits(false, false);
  }
}

BenchTechnician::Place BenchTechnician::PlaceOf(int board) const {
  const int perRack = _racks.Config().boards_per_rack;
  // With two boards per rack, board 3 becomes board 1 of rack 1. The result may name a rack that
  // does not exist, so handlers that index with it check the rack first.
  return board < perRack ? Place{0, board} : Place{1, board - perRack};
}

BenchTechnician::Place BenchTechnician::FirstBoardPresent() const {
  for (int rack = 0; rack < _racks.Racks(); ++rack) {
    for (int board = 0; board < _racks.Config().boards_per_rack; ++board) {
      if (_racks.BoardConfig(rack, board).present) return {rack, board};
    }
  }
  return {};
}

void BenchTechnician::PlugListedCables(std::string_view dialog) {
  if (_place.rack >= _racks.Racks()) return;
  AmplifierConnections& cables = _racks.Rack(_place.rack).Connections();
  ForEachLine(dialog, [&](std::string_view line) {
    CableLine cable;
    // The title and other lines that are not cables fail here and are passed over.
    if (!ReadCableLine(line, cable)) return;
    const FrontEnd* end = FrontEndOf(cable.amplifier);
    // Skips unknown names, the cable a drill leaves off, and pairs whose directions disagree: a
    // DAC may only feed an input, and an ADC may only read an output.
    if (end == nullptr || end->cable == _config.cable_left_off || end->input != (cable.interface == "Dac-")) return;
    if (end->input) {
      // DAC numbers run on across the racks: Dac-5 is DAC 1 for a board in rack 1, and for one in
      // rack 0 it is out of range and ignored.
      const int dac = cable.number - kDacsPerRack * _place.rack;
      if (dac >= 0 && dac < kDacsPerRack) cables.PlugInput(_place.board, end->in, dac);
    } else {
      const int line = cable.number - kAdLinesPerRack * _place.rack;
      if (line < 0 || line >= kAdLinesPerRack) return;
      // Must come before the plugging, so that the line's former cable is out when the new one
      // goes in.
      FreeLine(cables, line);
      cables.PlugOutput(_place.board, end->out, line);
    }
  });
}

void BenchTechnician::PlugSampleHold(std::string_view request) {
  if (_config.cable_left_off == BenchCable::kSampleHold) return;
  constexpr std::string_view kConnect = "Connect: ";
  CableLine cable;
  // Read has already matched a longer prefix, so the cut stays within the text. The DAC number has
  // to be readable but selects nothing.
  if (!ReadCableLine(request.substr(kConnect.size()), cable) || !cable.amplifier.starts_with("Adc-")) return;
  int adc = -1;
  const std::string_view number = cable.amplifier.substr(4);
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), adc);
  // The number must reach the end of the text. A negative one has to go here, because -1 / 8 is 0
  // and would pass the rack check below.
  if (error != std::errc{} || end != number.data() + number.size() || adc < 0) return;
  const int rack = adc / kAdLinesPerRack;
  if (rack >= _racks.Racks()) return;
  AmplifierConnections& cables = _racks.Rack(rack).Connections();
  FreeLine(cables, adc - kAdLinesPerRack * rack);
  cables.PlugSampleHold(adc - kAdLinesPerRack * rack);
}

void BenchTechnician::PullEveryCable() {
  for (int rack = 0; rack < _racks.Racks(); ++rack) {
    _racks.Rack(rack).Connections().PullAll();
    for (int board = 0; board < AmplifierRack::kBoards; ++board) {
      // The reference cable is plugged at the rack itself and not through its connections, so it
      // is pulled separately.
      _racks.Rack(rack).PlugCable(board, AmplifierRack::BoardInput::kReference, -1);
    }
  }
}

void BenchTechnician::SwitchModelCircuit(BenchCircuit position) {
  // A drill that leaves this position undone returns without a sign, and the probe keeps its
  // former circuit.
  if (position == _config.circuit_left_undone) return;
  if (_place.rack >= _racks.Racks()) return;
  _racks.Rack(_place.rack)
      .SwitchModelCircuit(_place.board,
                          CellOf(position == BenchCircuit::k10MOhm ? ModelCircuit::k10MOhm : ModelCircuit::k500MOhm));
}

void BenchTechnician::FreeAndShield(bool everyBoard) {
  if (_config.circuit_left_undone == BenchCircuit::kShield) return;
  for (int rack = 0; rack < _racks.Racks(); ++rack) {
    for (int board = 0; board < _racks.Config().boards_per_rack; ++board) {
      // For a single board only the remembered place passes. A place outside the racks matches
      // nothing, so no range check is needed.
      if (!everyBoard && (rack != _place.rack || board != _place.board)) continue;
      _racks.Rack(rack).SwitchModelCircuit(board, CellOf(ModelCircuit::kShielded));
      _racks.Rack(rack).PlugCable(board, AmplifierRack::BoardInput::kReference, -1);
    }
  }
}

void BenchTechnician::CableTheReferenceTrim(std::string_view request) {
  if (_place.rack >= _racks.Racks()) return;
  // Relies on Read having found the phrase; without it the sum would start from npos.
  const std::string_view after = request.substr(request.find(kTrimCable) + kTrimCable.size());
  int number = -1;
  // Parsing stops at the first character that is not a digit. Without a number the -1 stays and
  // fails the range test below.
  std::from_chars(after.data(), after.data() + after.size(), number);
  // A rack's reference input takes one of its own rack's DACs: a cable
  // from another rack's is none the racks can carry.
  const int dac = number - kDacsPerRack * _place.rack;
  if (dac >= 0 && dac < kDacsPerRack) {
    _racks.Rack(_place.rack).PlugCable(_place.board, AmplifierRack::BoardInput::kReference, dac);
  }
  // Runs even when no cable was plugged, and goes through SwitchModelCircuit so that a drill on
  // the 10 MOhm position applies here too.
  SwitchModelCircuit(BenchCircuit::k10MOhm);
}

void BenchTechnician::SwitchUnits(bool master, bool others) {
  for (std::size_t n = 0; n < _units.size(); ++n) {
    // Index 0 is the master and the rest follow the second flag, so with one unit that flag has no
    // effect, and with none nothing happens.
    if (n == 0 ? master : others) {
      _units[n]->PowerOn();
    } else {
      _units[n]->PowerOff();
    }
  }
}

void BenchTechnician::PowerCycleUnits() {
  // Two passes, so that all units are off together before the first comes back on; cycling them
  // one by one would leave the others powered meanwhile.
  for (QRN55SimUnit* unit : _units) unit->PowerOff();
  for (QRN55SimUnit* unit : _units) unit->PowerOn();
}
