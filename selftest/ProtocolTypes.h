// The records every self-test keeps its results in: a measured value with
// its limits, the groups of consecutive values, and a check's outcome. The
// member order is fixed: the report writes and the range file reads the
// members in it, and the calibration copies whole groups as records.
#pragma once

namespace Protocol {

// Why a value was not measured; either way it says nothing of the board,
// so it neither passes nor fails. A value the computer times itself fell
// behind real time while it took it: the operator tests again. A step that
// needs the board's stimulus DAC and its test DAC apart found them one DAC,
// as the board's place in its rack wires it: nothing to test again. A
// value that needs the board's records (the records themselves, a trim
// searched in the other stimulus range) found them not loading: the board
// is not wholly checked until they do.
enum class NotMeasuredReason : unsigned char { kMeasured, kFellBehind, kStimulusIsTestDac, kNoRecords };
inline constexpr int kNotMeasuredReasons = 4;

// The limits are inclusive. Until a range file sets them they are
// kNoLower and kNoUpper, a pair that admits every value; limits a reader
// looked for and could not read are missing (Protocol::SetMissingLimits).
// A value not measured says why (Unmeasured). Where the readings of one
// that fell behind real time still prove that the value taken on time is
// at least or at most some number, it is judged on that number, which is
// then the value (Bound).
enum class ValueBound : unsigned char { kNone, kAtLeast, kAtMost };
struct MeasuredValue {
  double Value;
  double Lower;
  double Upper;
  NotMeasuredReason Unmeasured = NotMeasuredReason::kMeasured;
  ValueBound Bound = ValueBound::kNone;
};

inline constexpr double kNoLower = -1e20;
inline constexpr double kNoUpper = 1e20;

// Gain (ratio), offset (V), noise (V rms).
struct TransferValues {
  MeasuredValue Gain;
  MeasuredValue Offset;
  MeasuredValue Noise;
};

// DAC setting, offset (V), noise (V rms); the flag is cleared by the reader.
struct OffsetDacValues {
  MeasuredValue Dac;
  MeasuredValue Offset;
  MeasuredValue Noise;
  bool Flag;
};

// Maximum, minimum, offset at mid-range, noise (all V).
struct SpanValues {
  MeasuredValue Maximum;
  MeasuredValue Minimum;
  MeasuredValue Offset;
  MeasuredValue Noise;
};

// Corner frequency (Hz) and quality factor.
struct FrequencyResponseValues {
  MeasuredValue Fo;
  MeasuredValue Q;
};

struct RiseTimeValues {
  MeasuredValue Amp;
  MeasuredValue Y1;
  MeasuredValue Y2;
  MeasuredValue Y3;
};

// Tau (s), amplitude, base.
struct ExponentialValues {
  MeasuredValue Tau;
  MeasuredValue Amp;
  MeasuredValue Base;
};

struct CheckResult {
  bool Passed;
  bool Performed;
};

}  // namespace Protocol
