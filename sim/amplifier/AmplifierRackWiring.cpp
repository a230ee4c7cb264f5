#include "sim/amplifier/AmplifierRackWiring.h"

#include <algorithm>
#include <bit>
#include <span>

namespace {

constexpr std::uint16_t kTriggerOut = 0x8000;
constexpr std::uint16_t kSelectorReadBack = 0x4000;  // also the trigger board's echo
constexpr int kQRN55ReadBackBit = 12;
constexpr int kQRN2400ReadBackBit = 1;
constexpr int kZRV28ReadBackBit = 15;
// The QRN 5+5 inputs beside its ADCs (QRN55SimOutputs::inputs_read).
constexpr int kQRN55Multiplexer = 8;
constexpr int kQRN55UserWord = 9;
constexpr int kQRN55TlvWord = 10;

// Where the AD/DA layer's remap puts logical line c of a rack.
int ConverterOf(int line, bool remapped) {
  if (!remapped) return line;
  return line % 2 == 0 ? line / 2 : line / 2 + 4;
}

std::uint16_t Bit(bool on, int bit) { return on ? static_cast<std::uint16_t>(1u << bit) : 0; }

}  // namespace

class AmplifierRackWiring::UnitWiring final : public QRN55SimWiring {
 public:
  // The rack must already be in _racks, since its reference is taken here. It stays valid as
  // _racks grows because the vector holds pointers.
  UnitWiring(AmplifierRackWiring& wiring, int rack, bool trigger_board)
      : _wiring(wiring), _rackIndex(rack), _rack(wiring.Rack(rack)), _triggerBoard(trigger_board) {}

  void Frame(const QRN55SimOutputs& outputs, QRN55SimInputs& inputs) override {
    const SampleInstant at{outputs.sweep_seconds, outputs.clock_seconds};
    _rack.PortSample(RackPort::kCommand, outputs.tlv_digital, at);
    _rack.PortSample(RackPort::kOlder, outputs.user_digital, at);
    const std::span<const double> dacs(outputs.dac_volts);
    // After the port words, so that the selection they leave decides what is due; before Convert,
    // so that this very frame shows the change.
    _wiring.FollowSchedule(_rackIndex);
    _rack.Convert(at, dacs);
    const auto reads = [&](int input) { return (outputs.inputs_read >> input & 1) != 0; };
    // Most frames read no AD line at all.
    for (unsigned lines = outputs.inputs_read & ((1u << AmplifierRack::kAdLines) - 1); lines != 0; lines &= lines - 1) {
      const int line = std::countr_zero(lines);
      // Inputs not asked for keep what the caller had in them; unlike Sample, nothing is cleared
      // first.
      inputs.adc_volts[line] = _rack.AdVolts(line);
    }
    if (reads(kQRN55Multiplexer)) inputs.multiplexer_volts = _rack.MuxVolts();
    if (reads(kQRN55TlvWord)) {
      inputs.tlv_digital = static_cast<std::uint16_t>(
          Bit(_rack.AmplifierDataOut(at.clock_seconds), kQRN55ReadBackBit) | _rack.PotentiostatStatus());
    }
    if (reads(kQRN55UserWord)) {
      const bool echo = _triggerBoard && (outputs.user_digital & kTriggerOut) != 0;
      inputs.user_digital = _rack.SelectorDataOut(at.clock_seconds) || echo ? kSelectorReadBack : 0;
    }
    inputs.clipping_lines = _rack.ClippingLines();
  }

  // Gives the lines as they stand; the time plays no part, as no chip data is mixed in here.
  std::uint8_t ClippingLines(double clock_seconds) override { return _rack.ClippingLines(); }

 private:
  AmplifierRackWiring& _wiring;
  int _rackIndex;
  AmplifierRack& _rack;
  bool _triggerBoard;
};

AmplifierRackWiring::AmplifierRackWiring(const AmplifierRackConfig& config)
    : _config(config), _cameOn(config.schedule.size(), false) {
  // Made before the racks, which get its bare pointer, or null when no file is named.
  if (!config.port_record.empty()) _recorder = std::make_unique<PortRecorder>(config.port_record);
  const bool oneRack = config.interface == RackInterface::kZRV24 || config.interface == RackInterface::kZRV28;
  // A count of 0 still builds one rack, and a count too large builds kMaxRacks.
  const int racks = oneRack ? 1 : std::clamp(config.racks, 1, AmplifierRackConfig::kMaxRacks);
  for (int rack = 0; rack < racks; ++rack) {
    _racks.push_back(std::make_unique<AmplifierRack>(_config, rack));
    _racks.back()->RecordWords(_recorder.get());
    _units[static_cast<std::size_t>(rack)] = std::make_unique<UnitWiring>(*this, rack, rack == 0 && config.trigger_board);
  }
}

// Defined here because destroying _units needs the complete UnitWiring, which the header only
// declares.
AmplifierRackWiring::~AmplifierRackWiring() = default;

QRN55SimWiring* AmplifierRackWiring::Unit(int unit) {
  return unit >= 0 && unit < Racks() ? _units[static_cast<std::size_t>(unit)].get() : nullptr;
}

void AmplifierRackWiring::Sample(const ZRVSimOutputs& outputs, ZRVSimInputs& inputs) {
  const SampleInstant at{outputs.sweep_seconds, outputs.clock_seconds};
  const bool zrv24 = _config.interface == RackInterface::kZRV24;
  // A copy of a zero record is a few vector moves; assigning a new one made
  // a string store that cost a good part of a conversion.
  static constexpr ZRVSimInputs kNothing{};
  inputs = kNothing;
  std::uint16_t clipping = 0;
  for (int rack = 0; rack < Racks(); ++rack) {
    AmplifierRack& amplifier = Rack(rack);
    if (zrv24) {
      amplifier.PortSample(RackPort::kSingle, outputs.tlv_digital[0], at);
    } else {
      amplifier.PortSample(RackPort::kCommand, outputs.tlv_digital[rack], at);
      amplifier.PortSample(RackPort::kOlder, outputs.user_digital[rack], at);
    }
    // Four DACs per rack: rack 1 gets dac_volts[4] to [7].
    const std::span<const double> dacs(outputs.dac_volts + 4 * rack, 4);
    FollowSchedule(rack);
    amplifier.Convert(at, dacs);
    const bool remapped = _config.remap_ad_lines[static_cast<std::size_t>(rack)];
    // A rack's lines land on its own eight converters, remapped or not; most
    // conversions read none of them.
    if ((outputs.adcs_read >> 8 * rack & 0xFF) != 0) {
      for (int line = 0; line < AmplifierRack::kAdLines; ++line) {
        const int adc = 8 * rack + ConverterOf(line, remapped);
        if ((outputs.adcs_read >> adc & 1) != 0) inputs.adc_volts[adc] = amplifier.AdVolts(line);
      }
    }
    const bool amplifierData = amplifier.AmplifierDataOut(at.clock_seconds);
    const bool selectorData = amplifier.SelectorDataOut(at.clock_seconds);
    const bool echo = rack == 0 && _config.trigger_board && (outputs.user_digital[0] & kTriggerOut) != 0;
    std::uint16_t user = selectorData || echo ? kSelectorReadBack : 0;
    std::uint16_t tlv = 0;
    switch (_config.interface) {
      case RackInterface::kZRV24:
        user = echo ? kSelectorReadBack : 0;
        break;
      case RackInterface::kZRV28:
        user |= Bit(amplifierData, kZRV28ReadBackBit);
        // Both input words carry the same bits: with amplifier and selector data high, each reads
        // 0xC000.
        tlv = user;
        break;
      case RackInterface::kQRN2400:
        tlv = Bit(amplifierData, kQRN2400ReadBackBit);
        break;
      case RackInterface::kQRN55:
        tlv = Bit(amplifierData, kQRN55ReadBackBit);
        break;
    }
    inputs.user_digital[rack] = user;
    inputs.tlv_digital[rack] = tlv;
    clipping |= RackClipping(rack, zrv24 && (amplifierData || selectorData));
  }
  inputs.clipping_lines = clipping;
}

// The configuration is edited even for a rack that was not built; only a built one is notified.
// `change` must hold a function, and the indices are not checked.
void AmplifierRackWiring::ChangeBoard(int rack, int board, const std::function<void(AmplifierBoardConfig&)>& change) {
  change(_config.boards[BoardIndex(rack, board)]);
  if (rack < Racks()) Rack(rack).FaultsChanged(board);
}

void AmplifierRackWiring::BringOnScheduled(int rack) {
  AmplifierRack& amplifier = Rack(rack);
  // Read once, so a change that moves the selection does not affect which board this pass matches.
  // Negative means no board is selected.
  const int board = amplifier.SelectedBoard();
  if (board < 0) return;
  // Both bounds count because a change may resize the schedule: entries added beyond its initial
  // length never come on, and a shortened one ends the loop.
  for (std::size_t k = 0; k < _cameOn.size() && k < _config.schedule.size(); ++k) {
    const ScheduledChange& scheduled = _config.schedule[k];
    if (_cameOn[k] || scheduled.rack != rack || scheduled.board != board) continue;
    // Position 0 in an entry matches whatever position the probe is in.
    if (scheduled.position != 0 && scheduled.position != amplifier.ProbePosition(board)) continue;
    // Marked before the change runs, so an entry comes on once, and one without a function counts
    // as come on too.
    _cameOn[k] = true;
    // The change may alter the schedule it belongs to.
    const auto change = scheduled.change;
    if (!change) continue;
    change(_config, amplifier);
    // It may change any rack's boards.
    for (const auto& changed : _racks) changed->FaultsChanged();
  }
}

std::uint16_t AmplifierRackWiring::ClippingLines(double clock_seconds) {
  std::uint16_t lines = 0;
  for (int rack = 0; rack < Racks(); ++rack) {
    AmplifierRack& amplifier = Rack(rack);
    // Chip data is asked for on the ZRV-24 alone, as the && stops at the first test elsewhere.
    lines |= RackClipping(rack, _config.interface == RackInterface::kZRV24 &&
                                    (amplifier.AmplifierDataOut(clock_seconds) ||
                                     amplifier.SelectorDataOut(clock_seconds)));
  }
  return lines;
}

std::uint16_t AmplifierRackWiring::RackClipping(int rack, bool zrv24_data_high) {
  auto lines = static_cast<std::uint16_t>(Rack(rack).ClippingLines() << (8 * rack));
  // The ZRV-24 reads its chips' data lines through its clipping flag.
  if (zrv24_data_high) lines |= 1;
  return lines;
}
