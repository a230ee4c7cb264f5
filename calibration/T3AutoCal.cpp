// The calibration run's frame: its state, the scale tag, the external gain
// correction factors, the error alert and the abort poll.
#include "calibration/T3AutoCal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "amplifier/T3Base.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Types.h"
#include "calibration/T3CalibMenu.h"
#include "dialogs/Alert.h"
#include "dialogs/InputDialog.h"
#include "foundation/Strings.h"
#include "selftest/T3TestGraphics.h"
#include "selftest/TestIO.h"

namespace T3AutoCal {

bool Error = false;
double CGainCorrection1pF = 1.0;
double CGainCorrection10pF = 1.0;

namespace {

constexpr int kRanges = 3;
constexpr double kLeastFactor = 0.8;
constexpr double kMostFactor = 1.2;
constexpr int kOK = 3;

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
  if (Error) return;
  Strings::Assign(TestIO::ErrorText, text);
  Error = true;
}

// ---- Scale tag ------------------------------------------------------------------------

void SetATag(std::span<const char> suffix) {
  const T3Types::AmplifierState& state = T3Types::State;
  std::string tag(T3Base::Title, static_cast<std::size_t>(Strings::Length(T3Base::Title)));
  tag += "/" + std::to_string(state.Board) + "/" + std::to_string(state.Selector);
  if (state.VrefX2 || T3Base::ForceVrefX2) tag += "/Ext";
  if (Strings::Length(suffix) > 0) tag += "_" + std::string(suffix.data(), static_cast<std::size_t>(Strings::Length(suffix)));
  auto& field = T3Scale::Scale.Tag;
  field.fill(0);
  std::copy_n(tag.begin(), std::min(tag.size(), field.size()), field.begin());
}

// ---- External gain correction factors ----------------------------------------------------

bool WrongFactor(int range) {
  const double factor = Factor(range);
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
      return false;
    }
    if (!WrongFactor(0) && !WrongFactor(1) && !WrongFactor(2)) return true;
    Alert::Beep();
    Alert::OK("Correction Factors must be > 0.8 and < 1.2!");
  }
}

void CheckExternalFactors() {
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
    default:
      ResetFactors();
      break;
  }
}

double StimScaler() { return T3Base::ForceVrefX2 ? 1.0 / T3Panel::Get_VrefX2_Factor(true) : 1.0; }

namespace {

std::int32_t Clamped(double& x, double most) {
  x = std::round(std::clamp(std::isnan(x) ? 0.0 : x, 0.0, most));
  return static_cast<std::int32_t>(x);
}

}  // namespace

std::int32_t Dac12Val(double& x) { return Clamped(x, 4095.0); }

std::int32_t Dac8Val(double& x) { return Clamped(x, 255.0); }

void FixGain(int range) { T3CalibMenu::ScaleGainTrim(range, 1.0 / Factor(range)); }

// ---- Errors and the abort poll -----------------------------------------------------------

void ErrorAlert() {
  std::string text = "Calibration failed - ";
  text += std::string_view(TestIO::ErrorText, static_cast<std::size_t>(Strings::Length(TestIO::ErrorText)));
  Strings::Assign(TestIO::ErrorText, std::string_view(text));
  Alert::Beep();
  Alert::Choice(TestIO::ErrorText, "", "", "OK", kOK);
}

bool DoAbort() {
  if (!T3TestGraphics::Abort(false)) return false;
  Strings::Assign(TestIO::ErrorText, "Aborted");
  return true;
}

}  // namespace T3AutoCal
