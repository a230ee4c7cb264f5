// The nominal simulated amplifier board: its truths are those the program's
// scale defaults assume, without the few per cent by which the default
// truths (sim/amplifier/AmplifierBoardModel.h) lie off them, without
// offsets, and with the HF stage exact at each range's default codes. A
// calibration of it finds the defaults, but where the board's design and
// the defaults part: filter 2's law, the 0.3 pF injection capacitor, the
// Rs range switch (x 5, not x 10) and filter 1's bandwidths.
#pragma once

#include "sim/amplifier/AmplifierBoardModel.h"

AmplifierAnalogTruths NominalAnalogTruths();

// The transresistance of range 0: the probe's feedback resistor behind its
// stage at the range's default codes (HF DAC 4095, gain trim 3055), so that
// its monitor reads 3.785 MOhm x 4095 / 3055 there.
inline constexpr double kNominalRange0Ohms = 3.785e6;
