// The simulated amplifier racks behind the boards' wiring seams: a
// ZRVSimWiring for the stand-in board library (install with
// ZRVSim_SetWiring: the ZRV-24's single port, the ZRV-28, one or two QRN
// 2400 racks) and a QRN55SimWiring per QRN 5+5 unit (QRN55SimUnit::SetWiring
// with Unit(0) and Unit(1): two joined units are two racks).
//
// Lines by board (AmplifierRack.h has what the rack does with them):
//   command port  the TLV output word of the rack; the ZRV-24's one word;
//   older port    the user output word of the rack (the ZRV-24: the same
//                 word, bit 15 clear);
//   read-back     of the amplifier's chips: TLV input bit 12 (QRN 5+5), bit
//                 1 (QRN 2400), digital input bit 15 (ZRV-28); of the
//                 selectors' chips: user input bit 14; on the ZRV-24 either
//                 sets clipping line 0;
//   trigger board user input bit 14 echoes user output bit 15 (rack 1);
//   clipping      each board's clipping line;
//   AD lines      logical line c of a rack on converter c, or by the AD/DA
//                 layer's remap; the QRN 5+5's multiplexer line carries the
//                 multiplexer.
// Undriven input lines read low. The wiring must outlive its installation.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "sim/QRN55SimWiring.h"
#include "sim/ZRVLibrary/ZRVSimWiring.h"
#include "sim/amplifier/AmplifierRack.h"
#include "sim/amplifier/AmplifierRackConfig.h"

class AmplifierRackWiring final : public ZRVSimWiring {
 public:
  explicit AmplifierRackWiring(const AmplifierRackConfig& config = {});
  ~AmplifierRackWiring() override;
  AmplifierRackWiring(const AmplifierRackWiring&) = delete;
  AmplifierRackWiring& operator=(const AmplifierRackWiring&) = delete;

  const AmplifierRackConfig& Config() const { return _config; }
  // The scheduled changes that came on so far, by their index.
  const std::vector<bool>& ScheduleCameOn() const { return _cameOn; }
  // Rack r's board b.
  const AmplifierBoardConfig& BoardConfig(int rack, int board) const { return _config.boards[BoardIndex(rack, board)]; }
  // Changes rack r's board b between any two calls: its faults (mux_gain,
  // mux_channels, stuck_clipping, faults, calibration_dac_faults,
  // current_clamp_faults, connection_faults) from the next conversion on;
  // the rest stays as built. Its rack hears of the change once it is made.
  void ChangeBoard(int rack, int board, const std::function<void(AmplifierBoardConfig&)>& change);
  AmplifierRack& Rack(int rack) { return *_racks[static_cast<std::size_t>(rack)]; }
  int Racks() const { return static_cast<int>(_racks.size()); }
  // The wiring of QRN 5+5 unit 0 (rack 1) or 1 (rack 2).
  QRN55SimWiring* Unit(int unit);

  void Sample(const ZRVSimOutputs& outputs, ZRVSimInputs& inputs) override;
  std::uint16_t ClippingLines(double clock_seconds) override;

 private:
  class UnitWiring;

  static std::size_t BoardIndex(int rack, int board) {
    return static_cast<std::size_t>(rack * AmplifierRackConfig::kBoardsPerRack + board);
  }

  // Brings on the rack's scheduled changes whose board and position the
  // program has selected, ahead of a conversion.
  void FollowSchedule(int rack) {
    if (!_cameOn.empty()) BringOnScheduled(rack);
  }
  void BringOnScheduled(int rack);
  // Rack r's clipping lines at their place in the word; on the ZRV-24 its
  // chips' data lines (high or not) join line 0.
  std::uint16_t RackClipping(int rack, bool zrv24_data_high);

  AmplifierRackConfig _config;
  // The racks' words, while the configuration names a file for them.
  std::unique_ptr<PortRecorder> _recorder;
  std::vector<bool> _cameOn;
  std::vector<std::unique_ptr<AmplifierRack>> _racks;
  std::array<std::unique_ptr<UnitWiring>, AmplifierRackConfig::kMaxRacks> _units;
};
