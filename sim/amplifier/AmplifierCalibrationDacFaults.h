// Broken DACs that the automatic calibration's scale and offset searches
// meet on a board: each held at one word, whatever the words write. Set per
// board in its configuration (AmplifierBoardConfig::calibration_dac_faults),
// between any two calls, like the board's other faults.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/amplifier/AmplifierBoardFaults.h"

struct CalibrationDacFaults {
  // The external stimulus scale's DACs (4, the offset, and 5, the slope)
  // both stuck at this word.
  std::optional<std::uint8_t> stim_scale_stuck;
  // The pipette-offset DAC (16) stays at mid-scale.
  bool vp_offset_dac_dead = false;

  bool operator==(const CalibrationDacFaults&) const = default;
};

// The elements the faults hold.
std::vector<HeldElement> HeldElements(const CalibrationDacFaults& faults);
