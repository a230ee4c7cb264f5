// Automatic calibration of the selected board (or probe-selector position):
// the amplifier is put into defined states, stimulated and measured, and
// the factors, offsets and linearisation tables found go into the working
// scale record (T3Scale::Scale). Every step logs what it measured through
// TestIO, which prints only while test output is on.
//
// Errors: a step that fails its acceptance check sets Error and, when Error
// was still FALSE, puts its message into TestIO::ErrorText, so that the
// first failure's text survives; steps that only find something odd log it
// and go on. InitialSetup clears Error; its own messages are assigned even
// over an earlier one.
//
// Main thread only; the abort poll between steps is the only point where
// the operator's input is read.
#pragma once

#include <cstdint>
#include <span>

namespace T3AutoCal {

extern bool Error;
// Applied to the measured 1 pF and 10 pF injection capacitors.
extern double CGainCorrection1pF;
extern double CGainCorrection10pF;

// Both corrections 1.0. Started with the self-tests' modules.
void InitModule();

// ==== The run's frame ============================================================

// Tag := the amplifier's title, "/", the board, "/", the selector
// position, then "/Ext" in the extended stimulus range (the state's VrefX2
// or T3Base::ForceVrefX2), then "_" and the suffix when it is not empty;
// every part cut where the tag's 16 characters end.
void SetATag(std::span<const char> suffix);

// The external gain correction factor of the range lies outside 0.8..1.2
// or is not a number: a stored record with it could not be read back.
bool WrongFactor(int range);
// All three factors 1.0.
void ResetFactors();
// The factors in "External Gain Correction Factors:" until all three are
// valid (a wrong one: "Correction Factors must be > 0.8 and < 1.2!" and
// the dialog again): TRUE; FALSE on Cancel.
bool EditFactors();
// The first step of a run: wrong factors are reset without a word; factors
// that differ from 1.0 are offered again ("Edit", "Yes", "No"): Yes keeps
// them, No resets them, Edit opens EditFactors and resets them on Cancel.
void CheckExternalFactors();
// The range's gain-trim word divided by its external factor, applied only
// when the result lies within 1 to 4093.999999999999.
void FixGain(int range);

// The error with the text, when none is set yet: the first failure's
// text survives.
void Fail(std::span<const char> text);
// "Calibration failed - " goes in front of TestIO::ErrorText, which is
// shown with the single button "OK".
void ErrorAlert();
// The poll between steps: TRUE (and TestIO::ErrorText "Aborted") when the
// operator asked to abort.
bool DoAbort();

// ==== Shared measuring procedures ================================================

// 1.0, or 0.2 while the extended stimulus range is forced (the doubled
// reference's pass), by which stimulus amplitudes are scaled.
double StimScaler();
// x clamped to 0..4095 (0..255) and rounded to the nearest integer, stored
// back into x and returned as the DAC word.
std::int32_t Dac12Val(double& x);
std::int32_t Dac8Val(double& x);

}  // namespace T3AutoCal
