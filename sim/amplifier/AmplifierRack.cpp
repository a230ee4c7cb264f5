/*
 * Simulates one rack: digital port samples go in, converter volts come out. PortSample finds
 * strobed words and serial EEPROM bits in the samples; AmplifierWord passes words to the elements
 * of the boards on the bus, and the serial lines step the chips. Convert moves the DAC lines, the
 * boards' analog models and the sample-and-hold on by one conversion, after which AdVolts,
 * MuxVolts and ClippingLines read the result. A board that has settled under an unchanged drive is
 * left alone and owes its last conversion, so CatchUp has to run before its latches, truths or
 * faults change.
 */
#include "sim/amplifier/AmplifierRack.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// Active low: a word counts on the sample where this bit falls, not while it stays low.
constexpr std::uint16_t kStrobe = 0x4000;
constexpr std::uint16_t kAmplifierPort = 0x8000;
constexpr std::uint16_t kDataIn = 0x100;
constexpr std::uint16_t kClock = 0x200;
constexpr std::uint16_t kSelectLine = 0x400;

constexpr int kSelectLatch = 24;   // bit 2: the EEPROM's chip select
constexpr int kMuxLatch = 41;
constexpr int kExtensionLatch = 45;  // bit 2 multiplexer off AD 7, bit 3 EEPROM data path
constexpr int kBusLatch = 46;
constexpr int kFreeLatch = 47;
constexpr int kSelectBit = 2;
constexpr int kMuxOffAd7Bit = 2;
constexpr int kDataPathBit = 3;

constexpr int kMuxCommand = 0;
constexpr int kMuxTenPicofarad = 2;
constexpr int kMuxCSlowNetwork = 3;
constexpr int kMuxOnePicofarad = 4;
constexpr int kMuxStimulusBuffer = 11;
constexpr int kMuxTestSignal = 15;
constexpr int kMuxReference = 1;
constexpr int kMuxProbeOutput = 6;
// The probe channel shows the probe's output inverted, in part.
constexpr double kProbeChannelShare = 0.75;
constexpr int kMuxFilter1 = 7;
constexpr int kMuxFilter2First = 8;
constexpr int kMuxOldBoardPath = 9;
constexpr int kMuxStimulus = 10;
constexpr int kMuxTestDac = 13;
constexpr int kMuxCurrentMonitor = 14;
constexpr double kReferenceVolts = 5.0;
constexpr int kMuxGainLatch = 39;  // bit 1: x 64 on the boards with the option
constexpr double kMuxHighGain = 64.0;
constexpr double kMostDrift = 1e9;
constexpr int kMuxLine = 7;

// The PK boards' EEPROM marker and their status lines.
constexpr char kPKMarker[] = "EEPROM_PK500";
constexpr std::uint16_t kDiskOverload = 1u << 8;
constexpr std::uint16_t kRingOverload = 1u << 9;
constexpr std::uint16_t kManualStandby = 1u << 10;

// Whether two drives are the same bit for bit, word by word in line: the
// library's comparison is a call per record, and the rack makes one a
// board and conversion. Every byte of a drive is a value's; a record with
// padding between its fields would compare bytes that hold nothing.
bool SameBits(const AmplifierDrive& a, const AmplifierDrive& b) {
  using Words = std::array<std::uint64_t, sizeof(AmplifierDrive) / sizeof(std::uint64_t)>;
  // The words are compared as raw bits, so 0.0 and -0.0 count as different, which costs only a
  // conversion run in full. A field added to the drive stops the build here until this count
  // follows.
  static_assert(sizeof(AmplifierDrive) == 6 * sizeof(double), "a drive is its six volts, without padding");
  const Words x = std::bit_cast<Words>(a);
  const Words y = std::bit_cast<Words>(b);
  std::uint64_t differ = 0;
  for (std::size_t at = 0; at < x.size(); ++at) differ |= x[at] ^ y[at];
  return differ == 0;
}

// Whether a board still runs with the faults its configuration holds, field
// by field (a -0.0 for a 0.0 changes nothing): the records' flags leave
// padding whose bytes no copy keeps.
template <typename Faults>
bool Unchanged(const Faults& configured, const Faults& applied) {
  return configured == applied;
}

// The DAC that drives a board's stimulus, by its place in the rack.
constexpr int kStimulusDac[] = {3, 2, 1, 0};
constexpr int kOldStimulusDac[] = {0, 1, 2, 0};
constexpr int kOldSingleBoardStimulusDac = 3;
// The test DAC, by the board's letter and place.
constexpr int kFifthDac = 4;
constexpr int kOldTestDac = 3;
constexpr int kOldSingleBoardTestDac = 2;
constexpr int kTestDac = 0;
// Its current and voltage monitors' AD lines.
constexpr int kCurrentLine[] = {6, 4, 2, 7};
constexpr int kVoltageLine[] = {5, 3, 1, 0};
constexpr int kOldCurrentLine[] = {1, 3, 5, 7};
constexpr int kOldVoltageLine[] = {0, 2, 4, 0};
constexpr int kSingleBoardCurrentLine = 6;
constexpr int kSingleBoardVoltageLine = 5;

// The AD/DA board's own timing, around every path of the analog model.
const AnalogBoardTiming& TimingOf(RackInterface interface) {
  switch (interface) {
    case RackInterface::kZRV24: return kZRV24Timing;
    case RackInterface::kZRV28: return kZRV28Timing;
    case RackInterface::kQRN2400: return kQRN2400Timing;
    case RackInterface::kQRN55: break;
  }
  return kQRN55Timing;
}

// A DAC beyond the list reads 0 V, and so does a negative index, which the cast turns into a very
// large one.
double DacOf(std::span<const double> dac_volts, int dac) {
  return static_cast<std::size_t>(dac) < dac_volts.size() ? dac_volts[static_cast<std::size_t>(dac)] : 0.0;
}

}  // namespace

// Builds the boards in an order that later steps lean on: each model exists before ApplyFaults
// hands it its truths, and WireBoards runs last because it asks which boards have a model. The
// board's place over all racks is added to the noise seed, so that the boards' models start from
// different seeds.
AmplifierRack::AmplifierRack(const AmplifierRackConfig& config, int rack)
    : _config(config),
      _rack(rack),
      _dacLines(TimingOf(config.interface)),
      _bench(config.seed + static_cast<unsigned>(rack)) {
  for (auto& cables : _cables) cables.fill(-1);
  for (int board = 0; board < kBoards; ++board) {
    _currentClamps.emplace_back(BoardConfig(board).letter, TimingOf(config.interface));
  }
  for (int board = 0; board < kBoards; ++board) {
    const AmplifierBoardConfig& board_config = BoardConfig(board);
    if (!board_config.present || board >= config.boards_per_rack) continue;
    if (config.analog) {
      _models[static_cast<std::size_t>(board)] = std::make_unique<AmplifierBoardModel>(
          TruthsAt(board, 0), config.noise, config.seed + static_cast<unsigned>(rack * kBoards + board),
          board_config.letter, TimingOf(config.interface));
    }
    ApplyFaults(board);
    const std::string version = AmplifierVersionString(config, rack, board);
    auto& chip = _chips[static_cast<std::size_t>(board)];
    switch (board_config.eeprom) {
      case AmplifierEEPROMKind::kPage:
        chip = std::make_unique<PageEEPROM>(board_config.image.empty() ? FreshPageImage(version) : board_config.image,
                                            board_config.image_file, board_config.eeprom_faults,
                                            BoardPageImageVerdict);
        break;
      case AmplifierEEPROMKind::kSmall:
        chip = std::make_unique<MicrowireEEPROM>(
            board_config.image.empty() ? FreshSmallImage(version) : board_config.image, board_config.image_file,
            board_config.eeprom_faults);
        break;
      case AmplifierEEPROMKind::kNone:
        break;
    }
    if (chip) _chipBoards.push_back(board);
  }
  if (config.interface == RackInterface::kQRN2400) {
    _extensionChip = std::make_unique<MicrowireEEPROM>(
        FreshSmallImage(config.rack_interface[static_cast<std::size_t>(rack)]));
  }
  for (const ProbeSelectorConfig& selector : config.selectors) {
    if (selector.rack == rack) _selectors.emplace_back(selector);
  }
  if (rack == 0) BuildPotentiostats();
  WireBoards();
}

void AmplifierRack::WireBoards() {
  for (int board = 0; board < kBoards; ++board) {
    const char letter = BoardConfig(board).letter;
    // The last flag marks a board whose stimulus and test input hang on one DAC; DriveOf passes
    // such a stimulus through _connections.Held. Place 3 of a newer board has DAC 0 for both,
    // unless its letter takes the fifth DAC for the test input.
    _wires[static_cast<std::size_t>(board)] = {StimulusDac(board), TestDac(board), IsOldBoardLetter(letter),
                                               letter != 0 && std::strchr("CDZ", letter) != nullptr,
                                               StimulusDac(board) == TestDac(board)};
    if (Model(board) == nullptr) continue;
    // A line two boards share shows the first one's monitor.
    const MonitorLines lines = LinesOf(board);
    for (const auto& [line, current] : {std::pair{lines.current, true}, std::pair{lines.voltage, false}}) {
      MonitorOnLine& on = _monitorOnLine[static_cast<std::size_t>(line)];
      if (on.board < 0) on = {board, current};
    }
  }
}

void AmplifierRack::BuildPotentiostats() {
  const PotentiostatConfig& config = _config.potentiostat;
  _potentiostats.SetPKWordsCarryBit15(_config.interface == RackInterface::kZRV24);
  for (const PKSimModel model : {PKSimModel::PK510, PKSimModel::PK512}) {
    const PKBoardConfig& board_config = model == PKSimModel::PK510 ? config.pk510 : config.pk512;
    if (!board_config.present) continue;
    auto& board = _pkBoards[static_cast<std::size_t>(model)];
    board = std::make_unique<PKSimBoard>(model, board_config.powered_up_selected && model == PKSimModel::PK510);
    if (board_config.eeprom) {
      board->FitEEPROM(board_config.image.empty() ? FreshPageImage(board_config.version, kPKMarker)
                                                  : board_config.image,
                       board_config.image_file, board_config.eeprom_faults);
    }
    board->SetBoosterVolts(board_config.booster_volts);
    // Attach gets a bare pointer while _pkBoards keeps ownership, so the entry must stay for as
    // long as _potentiostats uses it.
    _potentiostats.Attach(board.get());
  }
  _potentiostats.SetStatus(static_cast<std::uint16_t>((config.disk_overload ? kDiskOverload : 0) |
                                                      (config.ring_overload ? kRingOverload : 0) |
                                                      (config.manual_standby ? kManualStandby : 0)));
}

const AmplifierBoardConfig& AmplifierRack::BoardConfig(int board) const {
  return _config.boards[static_cast<std::size_t>(_rack * kBoards + board)];
}

bool AmplifierRack::OnBus(int board) const {
  // A bus bit alone is not enough: with data 8 on a rack of two boards, board 3 stays off the bus.
  return ((_bus >> board) & 1) != 0 && board < _config.boards_per_rack && BoardConfig(board).present;
}


// ---- Ports ---------------------------------------------------------------------

void AmplifierRack::PortSample(RackPort port, std::uint16_t sample, const SampleInstant& at) {
  // A falling strobe bit makes the sample a word; a sample with the bit high carries serial lines
  // instead; one that stays low does nothing further. Each port keeps its own strobe state, so
  // samples of two ports may interleave.
  PortState& state = _ports[static_cast<std::size_t>(port)];
  const bool resting = (sample & kStrobe) != 0;
  const bool strobe = state.resting && !resting;
  state.resting = resting;
  // Ahead of the return below, so that the recorder also gets the older port's words when nothing
  // listens to them.
  if (strobe && _recorder != nullptr) _recorder->Word(_rack, port, sample, at.clock_seconds);
  // Without selectors the older port's words and lines reach nothing.
  if (port == RackPort::kOlder && _selectors.empty()) return;
  if (strobe) {
    // _strictBits counts the chip bits taken on a sample directly before or directly after a
    // strobe. Those before are known only now, so a sample leaves its count pending and the next
    // one adds it here or drops it. Bits on samples 5, 6 and 7 with a strobe at 8 add only those
    // of 7.
    _strictBits += state.pendingBits;
    state.pendingBits = 0;
    state.afterStrobe = true;
    const bool amplifier = (sample & kAmplifierPort) != 0;
    if (port != RackPort::kOlder && _potentiostats.HasBoards()) _potentiostats.Strobe(sample, at.clock_seconds);
    if (amplifier && port != RackPort::kOlder) AmplifierWord((sample >> 8) & 0x3F, sample & 0xFF, at);
    if (!amplifier && port != RackPort::kCommand) SelectorWord(sample, at);
    return;
  }
  const bool afterStrobe = std::exchange(state.afterStrobe, false);
  state.pendingBits = 0;
  if (!resting) return;
  const SerialLines lines{(sample & kDataIn) != 0, (sample & kClock) != 0};
  int taken = 0;
  // On the single port the amplifier chips take the lines only while the port bit is set; the
  // selector chips below take them either way. The lines are kept because AmplifierWord steps the
  // chips again with them.
  if (port == RackPort::kCommand || (port == RackPort::kSingle && (sample & kAmplifierPort) != 0)) {
    _lines = lines;
    _selectLine = (sample & kSelectLine) != 0;
    taken += StepAmplifierChips(at);
  }
  if (port != RackPort::kCommand) taken += StepSelectorChips(lines, at);
  if (afterStrobe) {
    _strictBits += taken;
  } else {
    state.pendingBits = taken;
  }
}

void AmplifierRack::AmplifierWord(int address, std::uint8_t data, const SampleInstant& at) {
  // These two latches set which boards are on the bus, so the word goes to each board present,
  // even one that is off the bus before or after it.
  if (address == kBusLatch || address == kFreeLatch) {
    _bus = data & 0xF;
    _selected = -1;
    // Counting down leaves the lowest board on the bus selected: data 6 puts boards 1 and 2 on it
    // and selects 1. With none, -1 stays.
    for (int board = kBoards - 1; board >= 0; --board) {
      if (OnBus(board)) _selected = board;
    }
    for (int board = 0; board < kBoards; ++board) {
      if (board < _config.boards_per_rack && BoardConfig(board).present) {
        // A board joins or leaves the bus by this word alone.
        CatchUp(board);
        _elements[static_cast<std::size_t>(board)].Word(address, data, at);
      }
    }
  } else if (_bus == 0) {
    // With no board on the bus, a word can reach only the interface's own extension latch.
    if (address == kExtensionLatch && _extensionChip) _extension.Word(address, data, at);
  } else {
    for (int board = 0; board < kBoards; ++board) {
      if (!OnBus(board)) continue;
      // A word changes what the board does from here on.
      CatchUp(board);
      _elements[static_cast<std::size_t>(board)].Word(address, data, at);
    }
  }
  // The word may have moved a chip's select line or data path, so the chips see it now, with data
  // and clock as they last stood.
  StepAmplifierChips(at);
}

void AmplifierRack::SelectorWord(std::uint16_t word, const SampleInstant& at) {
  for (ProbeSelector& selector : _selectors) selector.Word(word, at);
}

// ---- EEPROM chips ------------------------------------------------------------------

bool AmplifierRack::ChipSelected(int board) const {
  const AmplifierBoardElements& elements = Board(board);
  // There are three ways to select a chip, each only with the board on the bus and its data path
  // open: a page chip while latch 24 bit 2 is clear, an older board's chip by the port's select
  // line, the others while the bit is set.
  if (!OnBus(board) || !elements.LatchBit(kExtensionLatch, kDataPathBit)) return false;
  if (BoardConfig(board).eeprom == AmplifierEEPROMKind::kPage) return !elements.LatchBit(kSelectLatch, kSelectBit);
  if (IsOldBoardLetter(BoardConfig(board).letter)) return _selectLine;
  return elements.LatchBit(kSelectLatch, kSelectBit);
}

bool AmplifierRack::ExtensionSelected() const {
  return _bus == 0 && _extension.LatchBit(kExtensionLatch, kDataPathBit);
}

int AmplifierRack::StepAmplifierChips(const SampleInstant& at) {
  int taken = 0;
  // Chips that are not selected step too, since that is how a chip learns that its select line has
  // dropped.
  for (const int board : _chipBoards) {
    taken += _chips[static_cast<std::size_t>(board)]->Step(ChipSelected(board), _lines, at.clock_seconds);
  }
  if (_extensionChip) taken += _extensionChip->Step(ExtensionSelected(), _lines, at.clock_seconds);
  if (_potentiostats.HasBoards()) taken += _potentiostats.EEPROMLines(_lines, at.clock_seconds);
  return taken;
}

int AmplifierRack::StepSelectorChips(SerialLines lines, const SampleInstant& at) {
  int taken = 0;
  for (ProbeSelector& selector : _selectors) taken += selector.Lines(lines, at);
  return taken;
}

bool AmplifierRack::AmplifierDataOut(double clock_seconds) const {
  // The chips share one data line, so a single chip that drives it high makes the result high.
  bool high = _extensionChip && _extensionChip->DataOut(clock_seconds);
  for (const int board : _chipBoards) high = high || _chips[static_cast<std::size_t>(board)]->DataOut(clock_seconds);
  return high || (_potentiostats.HasBoards() && _potentiostats.EEPROMDataOut(clock_seconds));
}

// ---- Signals ---------------------------------------------------------------------------

int AmplifierRack::StimulusDac(int board) const {
  if (!IsOldBoardLetter(BoardConfig(board).letter)) return kStimulusDac[board];
  return _config.boards_per_rack == 1 ? kOldSingleBoardStimulusDac : kOldStimulusDac[board];
}

int AmplifierRack::TestDac(int board) const {
  const char letter = BoardConfig(board).letter;
  // strchr also finds the terminating zero, so an unset letter has to be ruled out first.
  if (letter != 0 && std::strchr("HNRTY", letter) != nullptr) return kFifthDac;
  if (!IsOldBoardLetter(letter)) return kTestDac;
  if (_config.boards_per_rack == 1) return kOldSingleBoardTestDac;
  // On older boards in a rack of several, the last place takes DAC 0 for its test input, the DAC
  // that also drives its stimulus.
  return board < kBoards - 1 ? kOldTestDac : kTestDac;
}

AmplifierRack::MonitorLines AmplifierRack::LinesOf(int board) const {
  if (_config.boards_per_rack == 1) return {kSingleBoardCurrentLine, kSingleBoardVoltageLine};
  if (IsOldBoardLetter(BoardConfig(board).letter)) return {kOldCurrentLine[board], kOldVoltageLine[board]};
  return {kCurrentLine[board], kVoltageLine[board]};
}

AmplifierAnalogTruths AmplifierRack::TruthsAt(int board, int position) const {
  // Later steps act on what earlier ones left: the configured truths, then a model circuit
  // switched in, then the bench at this position.
  AmplifierAnalogTruths truths = ConfiguredTruths(BoardConfig(board), position);
  if (const auto& circuit = _modelCircuits[static_cast<std::size_t>(board)]) truths.cell = *circuit;
  _bench.Apply(board, position, truths);
  return truths;
}

void AmplifierRack::ApplyFaults(int board) {
  const auto b = static_cast<std::size_t>(board);
  const AmplifierBoardFaults& faults = BoardConfig(board).faults;
  // The holds of the last call go first, each with an empty mask, so that an address in both the
  // old and the new lists ends with its new hold.
  for (const HeldElement& held : HeldElements(_appliedFaults[b])) _elements[b].Hold(held.address, 0, 0);
  for (const HeldElement& held : HeldElements(_appliedDacFaults[b])) _elements[b].Hold(held.address, 0, 0);
  for (const HeldElement& held : HeldElements(faults)) _elements[b].Hold(held.address, held.mask, held.value);
  for (const HeldElement& held : HeldElements(BoardConfig(board).calibration_dac_faults)) {
    _elements[b].Hold(held.address, held.mask, held.value);
  }
  // The voltage monitor's x 100 switch, latch 33 bit 0.
  if (BoardConfig(board).connection_faults.vmon_x100_dead) _elements[b].Hold(33, 1, 0);
  _appliedFaults[b] = faults;
  _appliedCCFaults[b] = BoardConfig(board).current_clamp_faults;
  _appliedConnectionFaults[b] = BoardConfig(board).connection_faults;
  _appliedDacFaults[b] = BoardConfig(board).calibration_dac_faults;
  if (auto& model = _models[b]) model->UseTruths(TruthsAt(board, _positions[b]));
}

bool AmplifierRack::FaultsDiffer(int board) const {
  const auto b = static_cast<std::size_t>(board);
  const AmplifierBoardConfig& configured = BoardConfig(board);
  // Without the analog model the current-clamp stages never run: their
  // faults reach nothing.
  return !Unchanged(configured.faults, _appliedFaults[b]) ||
         !Unchanged(configured.connection_faults, _appliedConnectionFaults[b]) ||
         !Unchanged(configured.calibration_dac_faults, _appliedDacFaults[b]) ||
         (_models[b] && !Unchanged(configured.current_clamp_faults, _appliedCCFaults[b]));
}

void AmplifierRack::SetBench(int board, int position, const BenchPosition& bench) {
  // The owed conversion still belongs to the old bench and has to run before the change.
  CatchUp(board);
  _bench.Set(board, position, bench);
  if (auto& model = _models[static_cast<std::size_t>(board)]) {
    model->UseTruths(TruthsAt(board, _positions[static_cast<std::size_t>(board)]));
  }
}

double AmplifierRack::ProbeNoiseDensity(int board, double hz) const {
  const AmplifierBoardModel* model = _models[static_cast<std::size_t>(board)].get();
  const BenchPosition* bench = _bench.At(board, ProbePosition(board));
  if (model == nullptr || bench == nullptr || !bench->probe.noise) return 0.0;
  return ProbeBench::Density(*model, Board(board), bench->probe, hz);
}

void AmplifierRack::SwitchModelCircuit(int board, const AmplifierCell& cell) {
  CatchUp(board);
  // The circuit stays in _modelCircuits, so TruthsAt puts it back whenever the truths are rebuilt,
  // as for a new fault or probe position.
  _modelCircuits[static_cast<std::size_t>(board)] = cell;
  if (auto& model = _models[static_cast<std::size_t>(board)]) {
    model->UseTruths(TruthsAt(board, _positions[static_cast<std::size_t>(board)]));
  }
}

void AmplifierRack::PlugCable(int board, BoardInput input, int dac) {
  // No CatchUp is needed here: an owed conversion runs with its stored drive, and the next Convert
  // works out a new one and compares it. A negative dac takes the cable out.
  _cables[static_cast<std::size_t>(board)][static_cast<std::size_t>(input)] = dac;
}

// Works out what the DACs drive on a board. The reference is read from _dacLines and so carries
// the board's delay, which requires _dacLines.Convert to have run for this conversion. A cable
// replaces the board's own test DAC; without a cable the reference is 0 V.
AmplifierDrive AmplifierRack::DriveOf(int board, std::span<const double> dac_volts) {
  const auto& cables = _cables[static_cast<std::size_t>(board)];
  const int test = cables[static_cast<std::size_t>(BoardInput::kTest)];
  const int reference = cables[static_cast<std::size_t>(BoardInput::kReference)];
  const BoardWires& wires = _wires[static_cast<std::size_t>(board)];
  const double stimulus = DacOf(dac_volts, wires.stimulus_dac);
  AmplifierDrive drive{wires.stimulus_held ? _connections.Held(stimulus) : stimulus,
                       DacOf(dac_volts, test >= 0 ? test : wires.test_dac),
                       reference >= 0 ? _dacLines.Seen(reference) : 0.0};
  drive.external = _connections.Input(board, FrontInput::kStimulus, dac_volts, drive.test);
  drive.front_test = _connections.Input(board, FrontInput::kTest, dac_volts, drive.test);
  drive.external_cc = BoardConfig(board).current_clamp_faults.external_cc_dead ? 0.0 : drive.front_test;
  return drive;
}

int AmplifierRack::ProbePosition(int board) const {
  // The first selector that serves the board decides; without one the position is 0.
  for (const ProbeSelector& selector : _selectors) {
    if (selector.Serves(board)) return selector.Probe(board);
  }
  return 0;
}

// Runs one conversion on the whole rack. The DAC lines move ahead of the boards because DriveOf
// and the multiplexer read them, and the sample-and-hold follows the boards. A board left alone is
// spared the work while its drive, probe position and faults stay the same.
void AmplifierRack::Convert(const SampleInstant& at, std::span<const double> dac_volts) {
  if (_config.keep_dac_levels &&
      (_dacLevels.empty() || !std::equal(dac_volts.begin(), dac_volts.end(), _dacLevels.back().volts.begin(),
                                          _dacLevels.back().volts.end()))) {
    _dacLevels.push_back({at, {dac_volts.begin(), dac_volts.end()}});
  }
  if (_potentiostats.HasBoards()) _potentiostats.Convert(at.sweep_seconds, dac_volts);
  // Sweep time running backwards marks a new sweep; the count sets the drift of a faulty
  // multiplexer channel.
  if (at.sweep_seconds < _lastSweepSeconds) ++_sweeps;
  _lastSweepSeconds = at.sweep_seconds;
  _dacLines.Convert(at.clock_seconds, dac_volts);
  // Boards beyond the rack's count have neither faults nor a model.
  for (int board = 0; board < std::min(kBoards, _config.boards_per_rack); ++board) {
    const auto b = static_cast<std::size_t>(board);
    // The report is used up even when the comparison finds no change, and the comparison runs only
    // after a report.
    const bool faultsChanged = std::exchange(_faultsReported[b], false) && FaultsDiffer(board);
    AmplifierBoardModel* model = _models[b].get();
    if (model == nullptr) {
      if (faultsChanged) ApplyFaults(board);
      continue;
    }
    const int position = ProbePosition(board);
    const AmplifierDrive drive = DriveOf(board, dac_volts);
    Alone& alone = _alone[b];
    if (alone.on) {
      // The same drive bit for bit.
      if (!faultsChanged && position == _positions[b] && SameBits(drive, alone.drive)) {
        // Only the newest conversion stays owed. Left alone at 1, 2 and 3 ms, the board stores 1,
        // passes it on the model's clock at 2, passes 2 at 3 and owes 3, which CatchUp then runs
        // in full.
        if (alone.owed) model->Pass(alone.owed->clock_seconds);
        alone.owed = at;
        continue;
      }
      CatchUp(board);
    }
    // Comes after CatchUp, because the owed conversion belongs to the old faults and position.
    if (faultsChanged) ApplyFaults(board);
    if (position != _positions[b]) {
      model->UseTruths(TruthsAt(board, position));
      _positions[b] = position;
    }
    ConvertBoard(board, at, drive);
    alone.on = Settled(board);
    if (alone.on) alone.drive = drive;
  }
  if (_config.analog) ConvertSampleHold();
}

// The model goes first: the bench, the test nodes and the current clamp work from its state or its
// time of this conversion.
void AmplifierRack::ConvertBoard(int board, const SampleInstant& at, const AmplifierDrive& drive) {
  const auto b = static_cast<std::size_t>(board);
  AmplifierBoardModel& model = *_models[b];
  model.Convert(Board(board), drive, at.clock_seconds);
  _bench.Convert(board, _positions[b], model, Board(board), at.clock_seconds);
  AmplifierTestNodes& nodes = _testNodes[b];
  nodes.Convert(model, Board(board), drive);
  if (nodes.FiltersMultiplexer()) nodes.FilterMultiplexer(model.Seconds(), BoardMuxVolts(board));
  const AmplifierBoardConfig& board_config = BoardConfig(board);
  _currentClamps[b].Convert(Board(board), drive, model.Seconds(), board_config.current_clamp,
                            board_config.current_clamp_faults);
}

// A board may be left alone only when its model, test nodes and current clamp have all settled; a
// bench at the current position rules it out altogether.
bool AmplifierRack::Settled(int board) const {
  const auto b = static_cast<std::size_t>(board);
  return _bench.At(board, _positions[b]) == nullptr && _models[b]->Settled() && _testNodes[b].Settled() &&
         _currentClamps[b].Settled();
}

void AmplifierRack::CatchUp(int board) {
  Alone& alone = _alone[static_cast<std::size_t>(board)];
  // Clearing the flag makes the next Convert run the board in full, which callers rely on after
  // they change a latch or a truth.
  alone.on = false;
  // A settled board's filter 2 takes no multiplexer: it needs no DACs.
  if (const std::optional<SampleInstant> owed = std::exchange(alone.owed, std::nullopt)) {
    ConvertBoard(board, *owed, alone.drive);
  }
}

void AmplifierRack::LookAt(int board) {
  if (static_cast<std::size_t>(board) >= _alone.size() || !_alone[static_cast<std::size_t>(board)].on) return;
  CatchUp(board);
  // Nothing has changed since it settled.
  _alone[static_cast<std::size_t>(board)].on = true;
}

void AmplifierRack::ConvertSampleHold() {
  const int selected = SelectedBoard();
  const AmplifierBoardConfig& board_config = BoardConfig(std::max(selected, 0));
  // With no board selected, board 0's settings are passed and the elements are null, but the call
  // is still made.
  _connections.Convert(selected >= 0 ? &Board(selected) : nullptr, _dacLines.Seconds(), board_config.sample_hold,
                       board_config.connection_faults, _dacLines);
}

std::uint8_t AmplifierRack::ClippingLines() const {
  std::uint8_t lines = 0;
  for (int board = 0; board < _config.boards_per_rack; ++board) {
    if (!BoardConfig(board).present) continue;
    // A board left alone cannot clip.
    const AmplifierBoardModel* model = _models[static_cast<std::size_t>(board)].get();
    const bool held = BoardConfig(board).stuck_clipping || _heldClipping[static_cast<std::size_t>(board)];
    const bool clips = model != nullptr && model->Monitors().clipping && !BoardConfig(board).faults.clipping_never_set;
    // A stuck or held line outranks clipping_never_set, which only silences what the model
    // reports. Board 2 adds the value 4.
    if (held || clips) lines |= 1u << board;
  }
  return lines;
}

double AmplifierRack::MuxVolts() {
  // A potentiostat that supplies a multiplexer voltage comes before the amplifier boards; with no
  // board selected the result is 0 V.
  if (_potentiostats.HasBoards()) {
    if (const std::optional<double> volts = _potentiostats.MuxAdcVolts()) return *volts;
  }
  const int board = SelectedBoard();
  return board < 0 ? 0.0 : BoardMuxVolts(board);
}

// Picks the signal of the channel set in latch 41, then applies, in this order, the bench, the
// channel's fault, the P board's x 64, the board's multiplexer gain, the model's offset and noise,
// and the limits. The order matters: a channel fault's offset is amplified with the signal, the
// model's own offset is not.
double AmplifierRack::BoardMuxVolts(int board) {
  const AmplifierBoardConfig& board_config = BoardConfig(board);
  // A gain of 0 silences the multiplexer fully, without the offset and noise added further down.
  if (board_config.mux_gain == 0.0) return 0.0;
  const AmplifierBoardModel* model = Model(board);
  const BoardWires& wires = _wires[static_cast<std::size_t>(board)];
  const auto dac = [&](int index) { return _dacLines.Seen(index); };
  // What the board's inputs see of the DACs, as its multiplexer's ADC does.
  const auto seen = [&] { return DriveOf(board, _dacLines.Seen()); };
  const auto monitored = [&](double AmplifierMonitors::* signal) { return model != nullptr ? model->Monitors().*signal : 0.0; };
  double volts = 0.0;
  const int channel = Board(board).Element(kMuxLatch);
  // The test integrator's capacitor takes its channel over.
  const std::optional<AmplifierCurrentClamp::Shown> clamp =
      model != nullptr ? _currentClamps[static_cast<std::size_t>(board)].Mux(channel) : std::nullopt;
  // Channel 0 stands for no integrator channel, so the command channel cannot be taken over. The
  // integrator comes before the clamp, and the clamp before the board's own signals.
  if (model != nullptr && model->Monitors().integrator_channel != 0 && channel == model->Monitors().integrator_channel) {
    volts = model->Monitors().integrator;
  } else if (clamp) {
    volts = clamp->volts;
    if (clamp->stimulus != 0.0 || clamp->test != 0.0) {
      const AmplifierDrive inputs = seen();
      volts += clamp->stimulus * inputs.stimulus + clamp->test * inputs.test;
    }
  } else {
    switch (channel) {
      case kMuxCommand:
        volts = model != nullptr ? model->Command(seen()) + model->Monitors().rs_correction : 0.0;
        break;
      case kMuxTenPicofarad:
      case kMuxCSlowNetwork:
      case kMuxOnePicofarad: volts = monitored(&AmplifierMonitors::network); break;
      case kMuxStimulusBuffer:
        volts = model != nullptr ? _testNodes[static_cast<std::size_t>(board)].StimulusBuffer(seen().external) : 0.0;
        break;
      // Through an inverting buffer, as the probe output inverts the test
      // DAC: the channel shows the test DAC upright.
      case kMuxTestSignal: volts = -monitored(&AmplifierMonitors::test_behind_filter1); break;
      case kMuxReference: volts = wires.old ? 0.0 : kReferenceVolts; break;
      case kMuxProbeOutput: volts = -kProbeChannelShare * monitored(&AmplifierMonitors::probe); break;
      case kMuxFilter1: volts = monitored(&AmplifierMonitors::filter1); break;
      case kMuxFilter2First: volts = monitored(&AmplifierMonitors::filter2_first); break;
      // The C, D and Z boards route the stimulus DAC there, inverted.
      case kMuxOldBoardPath: volts = wires.stimulus_on_mux9 ? -dac(wires.stimulus_dac) : 0.0; break;
      case kMuxStimulus:
        volts = model != nullptr ? _testNodes[static_cast<std::size_t>(board)].Stimulus() : -dac(wires.stimulus_dac);
        break;
      case kMuxTestDac: volts = dac(wires.test_dac); break;
      case kMuxCurrentMonitor: volts = monitored(&AmplifierMonitors::current1); break;
      default: break;
    }
  }
  if (const int position = ProbePosition(board); model != nullptr && _bench.At(board, position) != nullptr) {
    volts = _bench.Mux(board, position, channel, volts, model->Command(seen()), *model, Board(board));
  }
  const MuxChannelFault& fault = board_config.mux_channels[static_cast<std::size_t>(channel)];
  // A gain that grows without end stops at the rails' worth of any signal,
  // never at infinity, which would make a silent channel read NaN.
  const double drift =
      fault.gain_step_per_sweep == 1.0 ? 1.0 : std::min(std::pow(fault.gain_step_per_sweep, _sweeps), kMostDrift);
  // With 2 V, a gain of 1, a step of 1.1 and 3 sweeps the drift is 1.331, and an offset of 0.1 V
  // makes 2.762 V; the offset itself does not drift.
  volts = volts * fault.gain * drift + fault.offset_volts;
  if (board_config.letter == 'P' && Board(board).LatchBit(kMuxGainLatch, 1)) {
    volts *= kMuxHighGain * board_config.faults.mux_x64_gain;
  }
  volts *= board_config.mux_gain;
  if (model != nullptr) volts += model->Truths().mux_offset_volts + model->Monitors().mux_noise;
  return std::clamp(volts, -AmplifierBoardModel::kLimitVolts, AmplifierBoardModel::kLimitVolts);
}

bool AmplifierRack::MuxOffAd7() const {
  const int board = SelectedBoard();
  return _config.boards_per_rack == kBoards && board >= 0 && Board(board).LatchBit(kExtensionLatch, kMuxOffAd7Bit);
}

double AmplifierRack::AdVolts(int line) {
  if (line == kMuxLine && !MuxOffAd7()) return MuxVolts();
  if (const auto& cable = _connections.OnLine(line); cable && _config.analog) {
    if (cable->board < 0) return _connections.SampleHold(_dacLines);
    const AmplifierBoardModel* model = Model(cable->board);
    if (model == nullptr) return 0.0;
    switch (cable->output) {
      case FrontOutput::kVoltageMonitor: return model->Monitors().voltage;
      case FrontOutput::kFilter1: return model->Monitors().current1;
      case FrontOutput::kFilter2: return model->Monitors().current;
    }
  }
  if (_potentiostats.HasBoards()) {
    if (const std::optional<double> volts = _potentiostats.AdVolts(line)) return *volts;
  }
  if (line < 0 || line >= kAdLines) return 0.0;
  const MonitorOnLine& on = _monitorOnLine[static_cast<std::size_t>(line)];
  if (on.board < 0) return 0.0;
  // WireBoards enters only boards with a model, so the pointer is not null here.
  const AmplifierBoardModel& model = *Model(on.board);
  return on.current ? _testNodes[static_cast<std::size_t>(on.board)].CurrentMonitor(model.Monitors().current)
                    : model.Monitors().voltage;
}
