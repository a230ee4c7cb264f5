// The Calibrate menu's external gain and zero corrections.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "amplifier/T3Base.h"
#include "amplifier/T3EEPROM.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Types.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/Tlv3Files.h"
#include "dialogs/Alert.h"
#include "dialogs/InputDialog.h"
#include "foundation/TermIO.h"

namespace T3CalibMenu {

namespace {

// Takes three values, one per range, from a dialog and puts them into the shared record
// T3Scale::Scale. New zero offsets simply replace the old ones, whereas a new gain factor first
// rescales the range's GainTrimDac, so that trim word times factor stays the same but for
// rounding. Nothing in the record changes until all three entries have passed their check. Both
// corrections then end in Apply, which brings hardware, saved record and user interface into line.
constexpr int kRanges = T3Scale::kGainRanges;
constexpr int kNewValue = 3;
constexpr double kLeastWord = 1.0;
// The limits apply to the product before rounding: 4093.6 passes and is stored as 4094, but
// exactly 4094.0 is refused.
constexpr double kMostWord = 4093.999999999999;
constexpr const char* kRangeNames[kRanges] = {"low", "medium", "high"};

using RangeValues = std::array<double, kRanges>;

// The three values in the dialog until every one passes its check, in
// range order (TRUE), or the operator cancels (FALSE).
bool Ask(const char* title, const std::array<const char*, kRanges>& labels, RangeValues& values,
         bool (*check)(double value, bool& cancel)) {
  for (;;) {
    if (!InputDialog::Three(std::string_view(title), std::string_view(labels[0]), &values[0], InputDialog::kDouble,
                            std::string_view(labels[1]), &values[1], InputDialog::kDouble,
                            std::string_view(labels[2]), &values[2], InputDialog::kDouble)) {
      return false;
    }
    bool cancel = false;
    // all_of stops at the first value refused, so a round raises at most one alert and cancel
    // holds the answer to that one.
    if (std::ranges::all_of(values, [&](double value) { return check(value, cancel); })) return true;
    if (cancel) return false;
  }
}

// The current range to the hardware again, the record saved, the user
// interface in line.
void Apply() {
  T3Panel::SetRange(T3Types::State.Range);
  // Nothing is undone here when the save does not take place: the corrections stay in
  // T3Scale::Scale.
  SaveScaleFile();
  Sync_GUI_ToAmplProc();
}

// Returns FALSE whatever the answer, so a check can return it directly; any answer but "New Value"
// sets cancel.
bool Refused(const char* message, bool& cancel) {
  cancel = Alert::Choice(std::string_view(message), "Cancel", "", "New Value", kNewValue) != kNewValue;
  return false;
}

// A stored factor the word cannot be rescaled by is taken as 1.0, as the
// scale-file reader takes a 0.
double StoredFactor(int range) {
  // A stored 0 would make the ratio in FixGain 0, and ScaleGainTrim would then refuse every new
  // factor.
  const double factor = T3Scale::Scale.ExtGain[static_cast<std::size_t>(range)];
  return std::isfinite(factor) && factor != 0.0 ? factor : 1.0;
}

}  // namespace

void ReportGainsNotApplied(const std::array<bool, T3Scale::kGainRanges>& notApplied) {
  std::string ranges;
  for (int range = 0; range < kRanges; ++range) {
    if (!notApplied[static_cast<std::size_t>(range)]) continue;
    ranges += ranges.empty() ? "" : " and the ";
    ranges += kRangeNames[range];
  }
  if (ranges.empty()) return;
  const std::string message = "The gain factor of the " + ranges +
                              " range was not applied: the gain trim DAC would leave its span.";
  TermIO::WriteLine(std::string_view(message));
  Alert::OK(std::string_view(message));
}

bool CheckFactor(double factor, bool& cancel) {
  cancel = false;
  if (factor >= 0.8 && factor <= 1.2) return true;
  return Refused("Correction factors must be > 0.8 and < 1.2 !", cancel);
}

bool CheckOffset(double offset, bool& cancel) {
  cancel = false;
  if (std::fabs(offset) <= 0.2) return true;
  return Refused("Offsets must be <= 0.2V and >= -0.2V !", cancel);
}

bool ScaleGainTrim(int range, double ratio) {
  T3Scale::RangeVars& vars = T3Scale::Scale.Range[static_cast<std::size_t>(range)];
  const double word = static_cast<double>(vars.GainTrimDac) * ratio;
  // Written as a negated range test so that a NaN is refused too; the trim word is then left as it
  // was.
  if (!(word >= kLeastWord && word <= kMostWord)) return false;
  vars.GainTrimDac = static_cast<std::uint16_t>(std::round(word));
  return true;
}

bool FixGain(int range, double factor) {
  // The factor is stored only once the trim word has taken the ratio, so the two always change
  // together. With word 2000 and stored factor 1.0, a new 0.8 gives 2500; with word 3000 and
  // stored 1.2 it would give 4500, and both stay unchanged.
  if (!ScaleGainTrim(range, StoredFactor(range) / factor)) return false;
  T3Scale::Scale.ExtGain[static_cast<std::size_t>(range)] = factor;
  return true;
}

void ExternalGainCalibration() {
  RangeValues factors{};
  for (int range = 0; range < kRanges; ++range) factors[static_cast<std::size_t>(range)] = StoredFactor(range);
  if (!Ask("External Gain Correction Factors:", kGainLabels, factors, CheckFactor)) {
    return;
  }
  std::array<bool, kRanges> notApplied{};
  for (int range = 0; range < kRanges; ++range) {
    const auto r = static_cast<std::size_t>(range);
    // Each range stands alone: one refused does not hold back the others, so Apply still has to
    // run after the report.
    notApplied[r] = !FixGain(range, factors[r]);
  }
  ReportGainsNotApplied(notApplied);
  Apply();
}

void ExternalZeroCalibration() {
  RangeValues offsets{};
  for (int range = 0; range < kRanges; ++range) {
    offsets[static_cast<std::size_t>(range)] = T3Scale::Scale.VpOffsetCorr[static_cast<std::size_t>(range)];
  }
  if (!Ask("External Zero Offsets:",
           {"   Offset [V] of low range", "   Offset [V] of med. range", "   Offset [V] of high range"}, offsets,
           CheckOffset)) {
    return;
  }
  for (int range = 0; range < kRanges; ++range) {
    T3Scale::Scale.VpOffsetCorr[static_cast<std::size_t>(range)] = offsets[static_cast<std::size_t>(range)];
  }
  Apply();
}

void SaveScaleFile() {
  const bool toFile = !T3EEPROM::IsReadTarget();
  if (!Tlv3Files::AskAndSaveScaleFile()) return;
  TermIO::WriteLn();
  if (toFile) {
    TermIO::WriteLine(std::string_view(std::string("Scale file '") + T3Init::ScaleFileName + "' saved."));
  } else {
    TermIO::WriteLine("Scale record saved.");
  }
}

}  // namespace T3CalibMenu
