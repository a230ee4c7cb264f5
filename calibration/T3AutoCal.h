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

#include "amplifier/T3Scale.h"
#include "calibration/T3CalHF.h"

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
// when the result lies within 1 to 4093.999999999999: TRUE; else FALSE,
// the word as it was.
bool FixGain(int range);
// FixGain for the three ranges; the ranges it could not apply are reported
// as the Calibrate menu's external gain reports them (notebook line and
// alert) and fail the run (Fail): FALSE.
bool FixGains();

// The error with the text, when none is set yet: the first failure's
// text survives.
void Fail(std::span<const char> text);
// "Calibration failed - " goes in front of TestIO::ErrorText, which is
// shown with the single button "OK".
void ErrorAlert();
// The poll between steps: TRUE (and TestIO::ErrorText "Aborted") when the
// operator asked to abort.
bool DoAbort();

// ==== The step sequence and its entry points =====================================

// The external factors' check, InitialSetup (FALSE, its text logged, when
// it fails), the capacitance and resistance steps, then the filter, offset
// and capacitor steps, each followed by the abort poll (an abort: FALSE at
// once, TestIO::ErrorText "Aborted"); RsComp only on a board without the
// reference gain trim. interactive: a failed step before the filter steps
// (something on the head stage) shows its alert and ends the sequence.
// TRUE, and the gain-trim words rescaled by the external factors, only
// without an abort or an error.
bool DoCalibrateNoHF(bool interactive);
// The whole calibration in the normal stimulus range: the defaults dated
// today, the HF heap, the leak pre-check (something on the head stage:
// "Retry" measures again, "Abort" ends FALSE; Protocol::TestErrors and Error
// as before), then unless the measurements are off (T3TestUt::ExecuteTests)
// the sequence, the HF compensation into hf and filter 1's bandwidths; the
// tag. FALSE, after "Calibration failed - " and the first failure's text,
// whenever an error is set.
bool CalibAll_NoVrefX2(T3CalHF::HFResults& hf);
// The sequence again with the doubled stimulus reference forced on (the
// force flag restored on every path), tagged "/Ext": TRUE on success or at
// once on a board without the V-ref x2 option.
bool Calib_VrefX2();
// Stand-alone: a scale file offered for loading (its range 1 and 2
// records come back after the run), the sequence, the file offered for
// saving (also after a failure while the high C-fast range is forced).
// TRUE when no error is set.
bool CalibrateNoHF();

// Stand-alone: a scale file loaded (else FALSE), the HF main components of
// the medium and high ranges, the probe offsets, the file offered for
// saving. TRUE when no error is set; FALSE at once with "HF-initialization
// failed!" without the HF heap.
bool QuickCalibration();

// The pipette-offset corrections of the three gain ranges (gain index 5,
// 5, 0), each the pipette offset T3Auto::VpOffset finds; they start at 0
// and a failed search ends with FALSE, the remaining ones 0. useStored
// loads the slot's stored records first and freezes the scale afterwards.
bool VpOffsets(bool freezeFirst, bool useStored);

// ==== Shared measuring procedures ================================================

// 1.0, or 0.2 while the extended stimulus range is forced (the doubled
// reference's pass), by which stimulus amplitudes are scaled.
double StimScaler();
// x clamped to 0..4095 (0..255) and rounded to the nearest integer, stored
// back into x and returned as the DAC word.
std::int32_t Dac12Val(double& x);
std::int32_t Dac8Val(double& x);
// The gain from the stimulus DAC to the multiplexer, divided by
// StimDacGain, measured with an amplitude that brings the output to 3..7 V
// (8 V for gains below 1; start only sets the first amplitude). A path
// whose gain keeps changing ends after 10 measurements with the last gain
// and the error "AutoGain did not settle.".
double AutoGain(double start);

// ==== Capacitance, series-resistance and leak steps ===============================
// Each starts from the power-on hardware (T3Set::InitHardware) and leaves
// the switches and DACs it set; a table of a failed step keeps its values.

// The test DAC to multiplexer gain (StimDacGain, 0.9..1.1), the
// multiplexer's zero (StimDacOffset, MuxAdcOffset) and the stimulus DAC's
// gain (StimDacScale, 0.1 / StimScaler within 0.02): TRUE when no error is
// set afterwards. Clears Error first; its own texts stand over earlier ones.
bool InitialSetup();
// CFastFactor and CFast1Table ("CFast1 gain is too low." below 0.05).
void CFast1();
// CFast2Table ("CFast2 gain is too low." below 0.05).
void CFast2();
// CSlowTable and CSlowFactor; below a gain of 0.1 "CSlow gain is too low.",
// the table kept and CSlowFactor 1 / StimDacScale.
void CSlow();
// GSeriesTable from the time-constant ratios of neighbouring codes
// (Factors[1] always 1) and GSeriesFactor; a time constant not found is
// "Error measuring tau in LoadGSeriesLin.".
void GSeries();
// RsFactor (only from a current-monitor gain above 0.2 and an Rs gain
// above 0.06) and RsTable; findings are only logged.
void RsComp();
// RsFractionFactor from the fraction DAC that shortens the C-slow time
// constant to a tenth; findings are only logged.
void RsFraction();
// GLeakFactor and GLeakTable; a gain of at most 0.7 is the error
// "kGLeak could not be assigned." (something on the head stage). The test
// DAC rests at 0 V on the probe's output, or, where it is the board's
// stimulus DAC too, on the output amplifier with its shunt on.
void GLeak();

// ==== Filter, stimulus, offset and capacitor steps ================================

// Filter2Law, the filter-2 offset words (the voltage monitor's only with
// the V-ref x2 option, else the current monitor's) and the two sections'
// factors of F2Var. Findings are only logged.
void Filter2();
// StimScaleOffset (130 when its search ends at a bound) and
// StimScaleSlope (kept below a gain of 0.03).
void StimScale();
// VCStimDacOffset: the stimulus DAC word that brings the multiplexer to
// its zero.
void VCStimOffsets();
// The current-clamp stimulus offsets (T3CCTest::CCStimOffsets).
bool CCStimOffsets();
// The probe-offset word (0..4095) that brings the current monitor to the
// reference of multiplexer channel 5 in the state's range; left on the
// hardware, gain index 0 afterwards.
std::int32_t SimpleProbeOffset();
// Each range's ProbeOffsetDac.
void ProbeOffset();
// VpOffsetZero (2048 when its search ends at a bound) and VpOffsetScale
// (kept when the DAC's span is 0.1 V or less); the DAC left at the zero.
void VpOffset();
// VmonFactor and VmonOffset; defaults 0.01 and 0 on a board without
// hardware-version bit 0x200. A gain that is 0 or not a number keeps the
// factor.
void VmonGainAndOffset();
// Waits (at most 10 s) for the test integrator on multiplexer channel 4 to
// come within 2 V; the multiplexer setting is restored.
void WaitForIntegrator();
// The 1 pF and 10 pF test capacitors measured through the test ranges
// 2 and 3 (farads), the stimulus amplitude scaled by factor.
void MeasureCapacitors(double& c1, double& c10, double factor);
// Range 0's record reset to its calibration start and InjectionCap[1..3];
// a 1 pF capacitor outside 0.3..3 pF is "Injection Capacitor: Measured
// value out of range." and counts as 1 pF.
void InjectionCapacitors();
// Unless an error is set already, the HF calibration of the medium and high
// ranges into hf (a failure sets Error; its text is the HF calibration's)
// and, after it passed, the probe offsets again; the HF report always.
void FullHFCompensation(T3CalHF::HFResults& hf);
// The HF main component of the medium and high range each; one that fails
// sets Error and leaves the text alone.
void QuickHFCompensation();
// The -3 dB frequency (Hz) of each filter-1 setting into F1Bandwidth, 0
// where none was found; gives the last setting measured.
std::int32_t F1Bandwidth();
// The probe's type from its medium and low range resistors: 0 unknown, 7
// or 9. Kept for the bench; nothing calls it.
std::int32_t TLVProbeType();
// Orders entries 1..Size by their offsets and drops the upper entry of
// every step below half of Max, smallest first. Nothing calls it.
void EditAddLin(T3Scale::AddLinType& table);

}  // namespace T3AutoCal
