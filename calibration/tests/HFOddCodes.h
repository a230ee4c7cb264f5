// Codes far from any board's in a range's HF group, for the tests and the
// benchmark that calibrate from them: the calibration must not depend on
// what the record held.
#pragma once

#include "amplifier/T3Scale.h"

inline void SetOddHFCodes(T3Scale::RangeVars& group) {
  group.HFCompDac = 3000;
  group.GainTrimDac = 900;
  group.TFastDacA = 40;
  group.TFastDacB = 20;
  group.TSlowDacA = 200;
  group.TSlowDacB = 230;
  group.RangeSwitches = 1;
}
