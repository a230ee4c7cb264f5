// The calibration run's frame: its state, the scale tag, the external gain
// correction factors, the error alert, the abort poll, the step sequence
// with its entry points and the pipette-offset corrections.
#include "calibration/T3AutoCal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "acquisition/ZRV.h"
#include "amplifier/T3Auto.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Select.h"
#include "amplifier/T3Set.h"
#include "amplifier/T3Types.h"
#include "calibration/T3CalHF.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/T3TestUt.h"
#include "calibration/Tlv3Files.h"
#include "dialogs/Alert.h"
#include "dialogs/InputDialog.h"
#include "foundation/RealTime.h"
#include "foundation/Strings.h"
#include "selftest/Protocol.h"
#include "selftest/T3TestGraphics.h"
#include "selftest/TestIO.h"
#include "shell/Mouse.h"

namespace T3AutoCal {

// The frame of the calibration run: it puts the measuring steps in order, polls for an abort after
// each one and reports the outcome. Steps return nothing, so a failure travels through this flag
// and TestIO::ErrorText, which Fail sets together and the entry points turn into an alert or a
// return value. Results gather in T3Scale::Scale, which the entry points tag or offer for saving.
// An entry point has to start with the flag cleared, since DoCalibrateNoHF returns false for one
// that is already set.
bool Error = false;
double CGainCorrection1pF = 1.0;
double CGainCorrection10pF = 1.0;

namespace {

constexpr int kRanges = T3Scale::kGainRanges;
constexpr double kLeastFactor = 0.8;
constexpr double kMostFactor = 1.2;
// Button positions as Alert::Choice returns them: the second button and the third.
constexpr int kAbort = 2;
constexpr int kOK = 3;
// The gain index at which each range's pipette offset is searched.
constexpr std::int32_t kVpOffsetGain[kRanges] = {5, 5, 0};

// A reference into the scale record itself, so what EditFactors lets the operator type lands in
// the scale at once.
double& Factor(int range) { return T3Scale::Scale.ExtGain[static_cast<std::size_t>(range)]; }

std::string Fixed53(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%5.3f", value);
  return text;
}

}  // namespace

void InitModule() {
  CGainCorrection1pF = 1.0;
  CGainCorrection10pF = 1.0;
}

void Fail(std::span<const char> text) {
  // The first failure keeps its text; later ones, often consequences of it, are dropped until
  // Error is cleared.
  if (Error) return;
  Strings::Assign(TestIO::ErrorText, text);
  Error = true;
}

// ---- Scale tag ------------------------------------------------------------------------

void SetATag(std::span<const char> suffix) {
  // Builds title/board/selector, then "/Ext" for the doubled reference and "_" with the suffix.
  // Board 1, selector 0 with ForceVrefX2 and suffix "A" gives the title followed by "/1/0/Ext_A".
  // A tag longer than the field is cut at its end.
  const T3Types::AmplifierState& state = T3Types::State;
  std::string tag(T3Base::Title, static_cast<std::size_t>(Strings::Length(T3Base::Title)));
  tag.append("/").append(std::to_string(state.Board)).append("/").append(std::to_string(state.Selector));
  if (state.VrefX2 || T3Base::ForceVrefX2) tag += "/Ext";
  if (Strings::Length(suffix) > 0) {
    tag.append("_").append(suffix.data(), static_cast<std::size_t>(Strings::Length(suffix)));
  }
  auto& field = T3Scale::Scale.Tag;
  field.fill(0);
  std::copy_n(tag.begin(), std::min(tag.size(), field.size()), field.begin());
}

// ---- External gain correction factors ----------------------------------------------------

bool WrongFactor(int range) {
  const double factor = Factor(range);
  // Written as a negated range test so that NaN, which fails both comparisons, counts as wrong.
  return !(factor >= kLeastFactor && factor <= kMostFactor);
}

void ResetFactors() {
  for (int range = 0; range < kRanges; ++range) Factor(range) = 1.0;
}

bool EditFactors() {
  for (;;) {
    if (!InputDialog::Three(std::string_view("External Gain Correction Factors:"),
                            std::string_view(T3CalibMenu::kGainLabels[0]), &Factor(0),
                            InputDialog::kDouble, std::string_view(T3CalibMenu::kGainLabels[1]), &Factor(1), InputDialog::kDouble,
                            std::string_view(T3CalibMenu::kGainLabels[2]), &Factor(2), InputDialog::kDouble)) {
      // After a rejected round the scale may still hold the bad values, so the caller has to reset
      // the factors on FALSE.
      return false;
    }
    if (!WrongFactor(0) && !WrongFactor(1) && !WrongFactor(2)) return true;
    Alert::Beep();
    Alert::OK("Correction Factors must be > 0.8 and < 1.2!");
  }
}

void CheckExternalFactors() {
  // One factor out of range discards all three without a question. With all at 1.0 there is
  // nothing to re-apply, so the operator is not asked either.
  if (WrongFactor(0) || WrongFactor(1) || WrongFactor(2)) {
    ResetFactors();
    return;
  }
  if (Factor(0) == 1.0 && Factor(1) == 1.0 && Factor(2) == 1.0) return;
  const std::string message = std::string("Do you want to re-apply the previous") + Alert::LF +
                              "\"External Gain Correction Factors\"" + Alert::LF + "( " + Fixed53(Factor(0)) + ", " +
                              Fixed53(Factor(1)) + ", " + Fixed53(Factor(2)) + ") ?";
  Alert::Beep();
  switch (Alert::Choice(std::string_view(message), "Edit", "Yes", "No", 3)) {
    case 1:
      if (!EditFactors()) ResetFactors();
      break;
    case 2:
      break;
    // "No" and any other answer the alert may return both fall back to factors of 1.0.
    default:
      ResetFactors();
      break;
  }
}

double StimScaler() { return T3Base::ForceVrefX2 ? 1.0 / T3Panel::Get_VrefX2_Factor(true) : 1.0; }

namespace {

std::int32_t Clamped(double& x, double most) {
  // NaN becomes 0 first, because clamp would let it through to the integer cast. The rounded value
  // is also written back to x, so the caller goes on with what the DAC can really take: with a
  // limit of 255, 127.5 becomes 128 and 300 becomes 255.
  x = std::round(std::clamp(std::isnan(x) ? 0.0 : x, 0.0, most));
  return static_cast<std::int32_t>(x);
}

}  // namespace

std::int32_t Dac12Val(double& x) { return Clamped(x, 4095.0); }

std::int32_t Dac8Val(double& x) { return Clamped(x, 255.0); }

// The trim is scaled by the reciprocal of the factor: 0.8 scales it by 1.25.
bool FixGain(int range) { return T3CalibMenu::ScaleGainTrim(range, 1.0 / Factor(range)); }

bool FixGains() {
  std::array<bool, kRanges> notApplied{};
  // All ranges are tried before anything is reported, so that the report names each one that was
  // missed and not just the first.
  for (int range = 0; range < kRanges; ++range) notApplied[static_cast<std::size_t>(range)] = !FixGain(range);
  if (std::ranges::none_of(notApplied, [](bool missed) { return missed; })) return true;
  T3CalibMenu::ReportGainsNotApplied(notApplied);
  Fail("An external gain factor was not applied.");
  return false;
}

// ---- Errors and the abort poll -----------------------------------------------------------

namespace {

// A step that failed once the run is to end was cut short by the
// operator's abort or by the quit (the interface acquires nothing then),
// not by the amplifier: its error is the abort's, in the one word the
// operator reads for it wherever it came, the HF calibration's own
// "aborted" too.
bool CutShortByAbort() {
  if (!T3TestGraphics::RunEnds()) return false;
  Strings::Assign(TestIO::ErrorText, "Aborted");
  Error = true;
  return true;
}

}  // namespace

void ErrorAlert() {
  // Must come before the text is composed, as it may replace ErrorText with "Aborted".
  CutShortByAbort();
  std::string text = "Calibration failed - ";
  text += std::string_view(TestIO::ErrorText, static_cast<std::size_t>(Strings::Length(TestIO::ErrorText)));
  // The text is put together in a string of its own because ErrorText is both its source and its
  // destination. ErrorText keeps the prefix afterwards, so a second call would add it again.
  Strings::Assign(TestIO::ErrorText, std::string_view(text));
  Alert::Beep();
  Alert::Choice(TestIO::ErrorText, "", "", "OK", kOK);
}

bool DoAbort() {
  if (!T3TestGraphics::Abort(false) && !ZRV::Stopping()) return false;
  // Sets the text but not Error; callers learn of the abort from the return value.
  Strings::Assign(TestIO::ErrorText, "Aborted");
  return true;
}

// ---- The step sequence --------------------------------------------------------------------

namespace {

using Step = void (*)();

// Runs the steps, each followed by the abort poll: FALSE on an abort.
bool RunSteps(std::initializer_list<Step> steps) {
  for (Step step : steps) {
    step();
    // Error is not looked at here: a failed step does not stop the ones after it, just an abort
    // does.
    if (DoAbort()) return false;
  }
  return true;
}

void RsCompUnlessTrimmed() {
  if (!T3Panel::HasRefGainTrim()) RsComp();
}

// Gives CCStimOffsets the plain form without arguments or result that Step requires.
void CCStimOffsetsStep() { CCStimOffsets(); }

int SomethingConnectedAlert(std::span<const char> button2, std::span<const char> button3) {
  return Alert::Choice("It seems that there is something connected to the head stage. Remove it and try again!", "",
                       button2, button3, kOK);
}

}  // namespace

bool DoCalibrateNoHF(bool interactive) {
  CheckExternalFactors();
  if (!InitialSetup()) {
    CutShortByAbort();
    TestIO::WriteLn();
    TestIO::WriteString(std::string_view(TestIO::ErrorText, static_cast<std::size_t>(Strings::Length(TestIO::ErrorText))));
    TestIO::WriteLn();
    return false;
  }
  if (!RunSteps({CFast1, CFast2, CSlow, GSeries, RsCompUnlessTrimmed, RsFraction, GLeak})) return false;
  // An interactive run stops here with the hint to clear the head stage. Otherwise the second
  // group of steps is still measured, and the error ends the run after it.
  if (Error && interactive) {
    SomethingConnectedAlert("", "OK");
    return false;
  }
  if (!RunSteps({Filter2, StimScale, VCStimOffsets, CCStimOffsetsStep, ProbeOffset, VpOffset, VmonGainAndOffset,
                 InjectionCapacitors})) {
    return false;
  }
  if (Error) return false;
  // Comes last and after the error check, so that a failed run does not scale the gain trims.
  return FixGains();
}

namespace {

// Something on the head stage lets the leak step fail: the operator clears
// it and measures again, or gives up (FALSE). The error count of the leak
// measurements is not the run's.
bool LeakPreCheck() {
  const std::int32_t testErrors = Protocol::TestErrors;
  const bool error = Error;
  for (;;) {
    Protocol::TestErrors = 0;
    Error = false;
    GLeak();
    if (!Error) break;
    // An ending run leaves without asking. On both ways out Error stays set; only the error count
    // is put back.
    if (CutShortByAbort() || SomethingConnectedAlert("Abort", "Retry") == kAbort) {
      Protocol::TestErrors = testErrors;
      return false;
    }
  }
  Protocol::TestErrors = testErrors;
  Error = error;
  return true;
}

void WriteHFHeading() {
  TestIO::WriteLn();
  TestIO::WriteLn();
  TestIO::WriteString("HF-CALIBRATION:");
  TestIO::WriteLn();
  TestIO::WriteLn();
}

bool Failed() {
  ErrorAlert();
  return false;
}

}  // namespace

bool CalibAll_NoVrefX2(T3CalHF::HFResults& hf) {
  // Emptied so that an alert cannot show the text of an earlier run.
  std::fill(std::begin(TestIO::ErrorText), std::end(TestIO::ErrorText), '\0');
  // A flag left by the previous position would fail a run that measures
  // nothing (T3TestUt::ExecuteTests FALSE) without a reason.
  Error = false;
  T3Panel::SetCFastHigh(false);
  T3Panel::SetVrefX2(false);
  T3Scale::LoadDefaults();
  T3Scale::ScaleRecord& scale = T3Scale::Scale;
  RealTime::ToAltDate(RealTime::GetCalendarTime(), scale.CalibDate, false, false);
  if (!T3CalHF::Initialize()) return Failed();
  scale.CalibADBoard = static_cast<std::uint8_t>(T3Base::ADBoard);
  scale.ExtStimRange = T3Types::State.VrefX2 || T3Base::ForceVrefX2;
  // An operator who pressed "Abort" in the head stage alert gets no second alert; a run that is
  // ending is reported as aborted.
  if (!LeakPreCheck()) return CutShortByAbort() ? Failed() : false;
  if (T3TestUt::ExecuteTests() && !DoCalibrateNoHF(false)) return Failed();
  WriteHFHeading();
  if (T3TestUt::ExecuteTests()) {
    FullHFCompensation(hf);
    F1Bandwidth();
  }
  SetATag("");
  // Done before Error is checked, so the hardware is initialised again even when the HF part
  // failed.
  T3Set::InitHardware();
  if (Error) return Failed();
  return true;
}

bool Calib_VrefX2() {
  // Without the doubled reference there is nothing to calibrate, which counts as success.
  if (!T3Types::State.HasVrefX2) return true;
  const bool forced = T3Base::ForceVrefX2;
  // While this is set, StimScaler returns the reciprocal of the reference factor and SetATag adds
  // "/Ext". The former value is put back on both ways out, and on success not before the tag is
  // written.
  T3Base::ForceVrefX2 = true;
  if (T3TestUt::ExecuteTests() && !DoCalibrateNoHF(false)) {
    T3Base::ForceVrefX2 = forced;
    ErrorAlert();
    return false;
  }
  SetATag("");
  T3Scale::Scale.ExtStimRange = true;
  T3Base::ForceVrefX2 = forced;
  T3Set::InitHardware();
  return true;
}

bool CalibrateNoHF() {
  TestIO::ClearScreen();
  Error = false;
  const bool loaded = Tlv3Files::AskAndLoadScaleFile();
  // With a scale file loaded, the run renews the first range alone: the file's medium and high
  // ranges are kept here and put back after it, even if it failed.
  const T3Scale::RangeVars medium = T3Scale::Scale.Range[1];
  const T3Scale::RangeVars high = T3Scale::Scale.Range[2];
  const bool done = DoCalibrateNoHF(true);
  if (loaded) {
    T3Scale::Scale.Range[1] = medium;
    T3Scale::Scale.Range[2] = high;
  }
  // With ForceCFastHigh set, a run that did not complete still goes on to the save question.
  if (!done && !T3Base::ForceCFastHigh) {
    Alert::OK("Calibration failed!");
    return false;
  }
  Tlv3Files::AskAndSaveScaleFile();
  return !Error;
}

bool QuickCalibration() {
  Error = false;
  if (!T3CalHF::Initialize()) {
    Alert::OK("HF-initialization failed!");
    return false;
  }
  if (!Tlv3Files::AskAndLoadScaleFile()) return false;
  QuickHFCompensation();
  ProbeOffset();
  // Saving is offered even after an error; the return value tells the caller about it.
  Tlv3Files::AskAndSaveScaleFile();
  return !Error;
}

// ---- Pipette-offset corrections ------------------------------------------------------------

bool VpOffsets(bool freezeFirst, bool useStored) {
  if (freezeFirst) T3Select::FreezeScale();
  Mouse::SetWatchCursor();
  T3Panel::GetDefaultState();
  if (useStored) T3Select::LoadScaleAndCFast();
  T3Scale::Scale.VpOffsetCorr.fill(0.0);
  T3Panel::LoadTheState();
  for (int range = 0; range < kRanges; ++range) {
    T3Panel::SetRange(range);
    T3Panel::SetGain(kVpOffsetGain[range]);
    // A failed search ends the loop at once: ranges already done keep their new correction, the
    // others stay at 0.
    if (!T3Auto::VpOffset()) return false;
    T3Scale::Scale.VpOffsetCorr[static_cast<std::size_t>(range)] = T3Types::State.VpOffset;
    Mouse::SetWatchCursor();
  }
  // With the stored scale in use, it is frozen again now that it holds the new corrections.
  // Otherwise a freeze made at the start is undone.
  if (useStored) {
    T3Select::FreezeScale();
  } else if (freezeFirst) {
    T3Select::UnfreezeAll();
  }
  return true;
}

}  // namespace T3AutoCal
