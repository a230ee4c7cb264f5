// The calibration run's frame without a rack: the scale tag, the external
// factors' question and their use on the gain-trim words, the DAC words,
// the error alert.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "amplifier/T3Base.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Types.h"
#include "calibration/T3AutoCal.h"
#include "dialogs/Alert.h"
#include "foundation/Strings.h"
#include "selftest/TestIO.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kEdit = 1;
constexpr int kYes = 2;
constexpr int kNo = 3;
// The edit dialog's answers reuse the numbers 1 and 2, so a queued answer gets its meaning from
// the dialog that takes it: {1, 2} is Edit, then Cancel.
constexpr int kInputOK = 1;
constexpr int kInputCancel = 2;

// Without a screen the dialogs write their text to stderr and take the
// queued answers.
class AutoCalFrame : public ::testing::Test {
 protected:
  // The record, the flags and the title are globals shared by the tests, so each test starts from
  // defaults. Error must be cleared because Fail keeps the earlier text while it is set.
  void SetUp() override {
    T3Scale::LoadDefaults();
    T3AutoCal::InitModule();
    T3AutoCal::Error = false;
    forced_ = T3Base::ForceVrefX2;
    Strings::Assign(title_, std::string_view(T3Base::Title));
  }
  // Answers a test queued but didn't use would otherwise be taken by the next test's dialogs.
  void TearDown() override {
    Alert::ClearAnswers();
    T3Base::ForceVrefX2 = forced_;
    Strings::Assign(std::span<char>(T3Base::Title, T3Base::kTextSize), std::string_view(title_));
  }

 private:
  bool forced_ = false;
  char title_[T3Base::kTextSize] = {};
};

// A tag of full length has no terminator, so strnlen bounds the read by the field.
std::string Tag() {
  const auto& tag = T3Scale::Scale.Tag;
  return std::string(tag.data(), strnlen(tag.data(), tag.size()));
}

// "TLV4_Plus/0/0" takes 13 of the 16 characters, so "/Ext" is cut to "/Ex" and "_note" to "_no".
// Either the state's VrefX2 or the force flag is enough for the range mark.
TEST_F(AutoCalFrame, TheTagNamesKindBoardPositionAndRangeWithinSixteenCharacters) {
  const struct {
    const char* title;
    int board;
    int selector;
    bool vrefX2;
    bool forced;
    const char* suffix;
    const char* tag;
  } cases[] = {
      {"TLV4_USB", 0, 0, false, false, "", "TLV4_USB/0/0"},
      {"TLV4_USB", 0, 0, true, false, "", "TLV4_USB/0/0/Ext"},
      {"TLV4_USB", 0, 0, false, true, "", "TLV4_USB/0/0/Ext"},
      {"TLV4_USB", 0, 0, false, false, "x", "TLV4_USB/0/0_x"},
      {"TLV4_USB", 3, 2, false, false, "", "TLV4_USB/3/2"},
      {"TLV4_Plus", 0, 0, true, false, "", "TLV4_Plus/0/0/Ex"},
      {"TLV4_Plus", 0, 0, false, false, "note", "TLV4_Plus/0/0_no"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    Strings::Assign(std::span<char>(T3Base::Title, T3Base::kTextSize), std::string_view(c.title));
    T3Types::State.Board = static_cast<std::uint8_t>(c.board);
    T3Types::State.Selector = static_cast<std::uint8_t>(c.selector);
    T3Types::State.VrefX2 = c.vrefX2;
    T3Base::ForceVrefX2 = c.forced;
    // Old characters in the field would show up in the result if SetATag didn't end or clear what
    // lies behind a short tag.
    T3Scale::Scale.Tag.fill('?');
    T3AutoCal::SetATag(std::string_view(c.suffix));
    EXPECT_EQ(Tag(), c.tag);
  }
  // TearDown restores the force flag and the title but not this state, so it is put back here.
  T3Types::State.VrefX2 = false;
}

// The external factors before the run, and what the operator answered.
TEST_F(AutoCalFrame, ExternalFactorsAreOfferedAgainOnlyWhenValidAndNotOne) {
  // 1.0 needs no question. 0.79, 1.21 and NaN are invalid and become 1.0 without one. For 1.1 the
  // operator decides: Yes, or Edit closed with OK, keeps it; No, or Edit cancelled, falls back to
  // 1.0.
  const struct {
    double low;
    std::vector<int> answers;
    bool asked;
    double kept;  // the low range's factor afterwards
  } cases[] = {
      {1.0, {}, false, 1.0},
      {0.79, {}, false, 1.0},
      {1.21, {}, false, 1.0},
      {kNaN, {}, false, 1.0},
      {1.1, {kYes}, true, 1.1},
      {1.1, {kNo}, true, 1.0},
      {1.1, {kEdit, kInputOK}, true, 1.1},
      {1.1, {kEdit, kInputCancel}, true, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.low << " answers " << c.answers.size());
    T3Scale::Scale.ExtGain = {c.low, 1.0, 1.0};
    for (const int answer : c.answers) Alert::PushAnswer(answer);
    testing::internal::CaptureStderr();
    T3AutoCal::CheckExternalFactors();
    const std::string alerts = testing::internal::GetCapturedStderr();
    EXPECT_EQ(alerts.find("\"External Gain Correction Factors\"") != std::string::npos, c.asked) << alerts;
    // The literal 1.100 suits each case that asks, as they all start from 1.1; a new case with
    // another factor needs its own text.
    if (c.asked) { EXPECT_NE(alerts.find("( 1.100, 1.000, 1.000) ?"), std::string::npos) << alerts; }
    EXPECT_EQ(T3Scale::Scale.ExtGain[0], c.kept);
    EXPECT_EQ(T3Scale::Scale.ExtGain[1], 1.0);
    // Keeps an answer that wasn't taken from reaching the next case.
    Alert::ClearAnswers();
  }
}

TEST_F(AutoCalFrame, EditingAWrongFactorAsksAgain) {
  T3Scale::Scale.ExtGain = {1.1, 1.0, 1.0};
  // OK with 1.1 kept would pass; a wrong value is refused and shown again.
  T3Scale::Scale.ExtGain[2] = 1.3;
  Alert::PushAnswer(kInputOK);
  // The refused OK brings the dialog up again, and this answer closes it. Another OK would meet
  // the same 1.3.
  Alert::PushAnswer(kInputCancel);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(T3AutoCal::EditFactors());
  const std::string alerts = testing::internal::GetCapturedStderr();
  EXPECT_NE(alerts.find("Correction Factors must be > 0.8 and < 1.2!"), std::string::npos) << alerts;
}

// The quotient is rounded: 619 / 1.1 = 562.7 gives 563, and 3 / 1.2 = 2.5 gives 3. A result at the
// edge is refused even if the word wouldn't change, as with 4094 / 1.0, and so are 4000 / 0.8 =
// 5000 and a factor of zero. A refusal leaves the word as it was.
TEST_F(AutoCalFrame, FixGainDividesTheTrimWordByTheFactorWithinItsSpan) {
  const struct {
    int word;
    double factor;
    int result;
    bool applied;
  } cases[] = {
      {3000, 1.1, 2727, true}, {3000, 1.0, 3000, true},  {619, 1.1, 563, true},    {3, 1.2, 3, true},
      {1, 1.2, 1, false},      {4094, 1.0, 4094, false}, {4000, 0.8, 4000, false}, {3000, 0.0, 3000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.word << " / " << c.factor);
    for (int range = 0; range < 3; ++range) {
      T3Scale::Scale.Range[range].GainTrimDac = static_cast<std::uint16_t>(c.word);
      T3Scale::Scale.ExtGain[range] = c.factor;
      EXPECT_EQ(T3AutoCal::FixGain(range), c.applied);
      EXPECT_EQ(T3Scale::Scale.Range[range].GainTrimDac, c.result);
      // The factor stays in the record whether or not it was applied.
      EXPECT_EQ(T3Scale::Scale.ExtGain[range], c.factor);
    }
  }
}

TEST_F(AutoCalFrame, AFactorThatCannotBeAppliedIsReportedAndFailsTheRun) {
  // 4000 / 0.8 = 5000 doesn't fit the trim DAC, while 4000 / 1.1 gives 3636. The medium range lies
  // between the two failures, so its new word shows that one refusal doesn't keep the other ranges
  // from being corrected.
  T3Scale::Scale.ExtGain = {0.8, 1.1, 0.8};
  for (auto& range : T3Scale::Scale.Range) range.GainTrimDac = 4000;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(T3AutoCal::FixGains());
  const std::string alerts = testing::internal::GetCapturedStderr();
  EXPECT_NE(alerts.find("The gain factor of the low and the high range was not applied: the gain trim DAC would "
                        "leave its span."),
            std::string::npos)
      << alerts;
  EXPECT_TRUE(T3AutoCal::Error);
  EXPECT_STREQ(TestIO::ErrorText, "An external gain factor was not applied.");
  EXPECT_EQ(T3Scale::Scale.Range[1].GainTrimDac, 3636);
  // Cleared by hand so that the check below sees only what the second FixGains does. The words are
  // still 4000, 3636 and 4000, which a factor of 1.0 accepts.
  T3AutoCal::Error = false;
  T3Scale::Scale.ExtGain = {1.0, 1.0, 1.0};
  EXPECT_TRUE(T3AutoCal::FixGains());
  EXPECT_FALSE(T3AutoCal::Error);
}

// Values are rounded and held to 0..4095 or 0..255: 4095.6 stays at 4095 instead of becoming 4096,
// 300 fits 12 bits but is cut to 255 in 8, and NaN gives 0.
TEST_F(AutoCalFrame, DacWordsAreClampedAndRoundedAndWrittenBack) {
  const struct {
    double x;
    int word12;
    int word8;
  } cases[] = {{-3.0, 0, 0}, {2.5, 3, 3}, {100.4, 100, 100}, {300.0, 300, 255}, {4095.6, 4095, 255}, {kNaN, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    double x = c.x;
    EXPECT_EQ(T3AutoCal::Dac12Val(x), c.word12);
    // The argument is overwritten with the word, so a caller goes on computing with what the DAC
    // really gets.
    EXPECT_EQ(x, c.word12);
    // Loaded afresh because the first call replaced x; otherwise Dac8Val would be given 3 and not
    // 2.5.
    x = c.x;
    EXPECT_EQ(T3AutoCal::Dac8Val(x), c.word8);
    EXPECT_EQ(x, c.word8);
  }
}

// A failing step often makes later ones fail too, so the first text is the one kept for the alert.
TEST_F(AutoCalFrame, TheFirstFailureSurvivesAndTheAlertPrefixesIt) {
  T3AutoCal::Fail("CFast1 gain is too low.");
  T3AutoCal::Fail("CSlow gain is too low.");
  EXPECT_TRUE(T3AutoCal::Error);
  EXPECT_STREQ(TestIO::ErrorText, "CFast1 gain is too low.");
  testing::internal::CaptureStderr();
  T3AutoCal::ErrorAlert();
  const std::string alerts = testing::internal::GetCapturedStderr();
  EXPECT_NE(alerts.find("Calibration failed - CFast1 gain is too low."), std::string::npos) << alerts;
  EXPECT_NE(alerts.find("[[4 OK]]"), std::string::npos) << alerts;
}

// The extended range scales the stimulus by a fifth. That value is compared with a tolerance,
// while the plain 1.0 must be exact.
TEST_F(AutoCalFrame, TheScalerFollowsTheForcedExtendedRange) {
  T3Base::ForceVrefX2 = false;
  EXPECT_EQ(T3AutoCal::StimScaler(), 1.0);
  T3Base::ForceVrefX2 = true;
  EXPECT_NEAR(T3AutoCal::StimScaler(), 0.2, 1e-12);
}

}  // namespace
