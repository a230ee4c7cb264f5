/*
 * Turns a board's calibration DAC faults into a list of held elements, empty when none is set.
 */
#include "sim/amplifier/AmplifierCalibrationDacFaults.h"

namespace {

constexpr int kStimScaleOffsetDac = 4;
constexpr int kStimScaleSlopeDac = 5;
constexpr int kVpOffsetDac = 16;
constexpr std::uint16_t kDac8 = 0xFF;
constexpr std::uint16_t kDac12 = 0xFFF;
// Half of a 12-bit DAC's 4096 codes.
constexpr std::uint16_t kMidScale = 2048;

}  // namespace

std::vector<HeldElement> HeldElements(const CalibrationDacFaults& faults) {
  std::vector<HeldElement> held;
  // Tests presence, not value: a stuck word of 0 still holds both DACs.
  if (faults.stim_scale_stuck) {
    held.push_back({kStimScaleOffsetDac, kDac8, *faults.stim_scale_stuck});
    held.push_back({kStimScaleSlopeDac, kDac8, *faults.stim_scale_stuck});
  }
  if (faults.vp_offset_dac_dead) held.push_back({kVpOffsetDac, kDac12, kMidScale});
  return held;
}
