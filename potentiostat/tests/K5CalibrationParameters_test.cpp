// The calibration parameters from results and module variables a test sets
// (no hardware): the scale record field by field, the fields kept, and the
// print-out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "acquisition/ADMeasure.h"
#include "potentiostat/K5Measure.h"
#include "potentiostat/K5Protocol.h"
#include "potentiostat/K5Scale.h"
#include "potentiostat/PKTypes.h"
#include "selftest/TestIO.h"
#include "selftest/tests/Golden_fixture.h"
#include "selftest/tests/Selftest_fixture.h"

namespace {

using K5Measure::Loc;
using K5Protocol::Results;
using K5Scale::Scale;

// Gives the middle of the i-th block of 32 codes: 16 for i = 0, 48 for i = 1, 240 for i = 7. The
// clamp gains below are laid on a line over these codes, so the slope the extraction finds is
// right only if it uses the same ones.
int ClampCode(int i) { return 32 * i + 16; }

// Gives each test freshly started modules, a version 'B' instrument with a ring amplifier, and a
// full set of made-up results to extract from.
class K5Extraction : public SelftestTest {
 protected:
  // The order matters: PKTypes::InitModule clears State, so the version, flags and serial number
  // are set after it, and the made-up results go in last, when no module start can overwrite them.
  void SetUp() override {
    SelftestTest::SetUp();
    PKTypes::InitModule();
    K5Scale::InitModule();
    K5Protocol::InitModule();
    K5Measure::InitModule();
    PKTypes::State.Version = 'B';
    PKTypes::State.HasRingAmplifier = true;
    PKTypes::State.ConfigCode = 3;
    // Eight characters fill the field completely and leave out the literal's NUL, so the tests
    // must read it back by length.
    std::memcpy(PKTypes::State.SerialNumber, "654321AB", 8);
    Measured();
  }
  void TearDown() override {
    // The error text is global, so it is emptied here to keep a refused extraction from showing up
    // in the next test.
    std::memset(TestIO::ErrorText, 0, sizeof TestIO::ErrorText);
    SelftestTest::TearDown();
  }

  // What a calibration of the disk amplifier leaves, every value its own.
  static void Measured() {
    Loc.MuxGain = 1.01;
    Loc.MuxOffset = 0.002;
    Loc.MuxX100Gain = 0.0101;
    Loc.MuxX100Offset = -0.03;
    Loc.InitDacFactor = {-0.98, 1.02};
    Loc.InitSubtrDacFactor = {-1.03, 0.97};
    Loc.InitDacOffset = 0.0031;
    Loc.StimFilterFactor = 0.995;
    Loc.StimFilterOffset = -0.0012;
    Loc.SubtrDacOffset = 0.0007;
    // Six values in a row, 2001 to 2006: the first three are expected in the potentiostatic field
    // and the last three in the galvanostatic one.
    for (int k = 0; k < 6; ++k) Loc.CoAmpOffsetDac[k] = static_cast<std::uint16_t>(2001 + k);
    for (int k = 0; k < 3; ++k) Loc.WorkElectrOffsetDac[k] = static_cast<std::uint16_t>(1901 + k);
    // All twelve ranges are filled, even those outside the version's window, so that a range
    // copied by mistake can be seen.
    for (int r = 0; r < 12; ++r) {
      Loc.CurrentOffsetDac[r] = static_cast<std::uint16_t>(2100 + r);
      Loc.CurrentOutFactor[r] = 1.0 + 0.001 * r;
      Loc.CurrentOutOffset[r] = -0.0001 * r;
    }
    Loc.VoltageOffsetDac = {1800, 1801, 1802, 1803};
    Loc.VoltageOutFactor = {1.001, 0.2002, 0.02003, 0.002004};
    Loc.CMR1 = 1500;
    Loc.CMR2 = 2500;
    for (int i = 0; i < 4; ++i) {
      // For i = 2 the gain is 1.02 and the offset 0.002; the record should then hold the factor 1
      // / 1.02 and the offset -0.002.
      Results.StimScale[i].Gain.Value = 1.0 + 0.01 * i;
      Results.StimScale[i].Offset.Value = 0.001 * i;
      Results.VoltageOutputAmplifier[i].Offset.Value = 0.0002 * i;
    }
    // Group 0 (clamp gain off) lies off the line on purpose.
    Results.ClampGain[0].Gain.Value = 99.0;
    for (int i = 0; i < 8; ++i) {
      // The gains fall on a line of slope -0.004: code 16 gives -1.084 and code 240 gives -1.98.
      // They sit one index higher than i because group 0 is taken by the off-line value.
      Results.ClampGain[i + 1].Gain.Value = -(1.02 + 0.004 * ClampCode(i));
      // Each step of 512 codes adds 0.125, from 0.02 at i = 0 to 0.895 at i = 7, which makes the
      // slope 1/4096 and the offset 0.02.
      Results.IRCompGain[i].Gain.Value = 0.02 + 512.0 * i / 4096.0;
    }
    Results.IRCompFixOffset.Value = 2040;
    Results.CoAmpOffsetPerUnit.Value = 0.00098;
    for (int p = 0; p < 2; ++p) {
      for (int q = 0; q < 3; ++q) Results.SubtrDacFactor[p][q].Value = 1.0 + 0.1 * p + 0.01 * q;
    }
    // This value and the next pin rounding to the nearest code: 1999.6 must become 2000, which
    // truncation would miss, and 130.4 must become 130, which rounding up would miss.
    Results.MeasuredVoltOffDac.Value = 1999.6;
    Results.OCPOffsetDac.Value = 130.4;
  }
};

TEST_F(K5Extraction, EveryFieldFromItsSource) {
  // The record is filled with values that no result supplies, to tell the fields that are reset to
  // 0 from the one that is kept.
  Scale.RecordVersion = 910;
  Scale.CheckValue = 1234;
  Scale.ClampOffsetPerUnit = 5.0;
  Scale.ClampIntercept = 6.0;
  // Inverted from its start value, so an extraction that wrote the byte order again would be
  // noticed.
  Scale.LittleEndian = !Scale.LittleEndian;
  const bool littleEndian = Scale.LittleEndian;
  ASSERT_TRUE(K5Measure::ExtractCalibrationParameters());

  EXPECT_STREQ(Scale.Id, "K5SCALE");
  EXPECT_STREQ(Scale.CalibrationDate, "04-Mar-2026");
  EXPECT_EQ(std::string(Scale.SerialNumber, 8), "654321AB");
  EXPECT_EQ(Scale.RecordVersion, 0);
  EXPECT_EQ(Scale.CheckValue, 0u);
  EXPECT_EQ(Scale.LittleEndian, littleEndian);
  EXPECT_EQ(Scale.ConfigCode, 3);
  EXPECT_EQ(Scale.Version, 'B');
  EXPECT_EQ(Scale.MuxGain, 1.01);
  EXPECT_EQ(Scale.MuxOffset, 0.002);
  EXPECT_EQ(Scale.MuxX100Gain, 0.0101);
  EXPECT_EQ(Scale.MuxX100Offset, -0.03);
  EXPECT_EQ(Scale.InitDacFactor[0], -0.98);
  EXPECT_EQ(Scale.InitDacFactor[1], 1.02);
  EXPECT_EQ(Scale.InitDacOffset, 0.0031);
  EXPECT_EQ(Scale.InitSubtrDacFactor[0], -1.03);
  EXPECT_EQ(Scale.InitSubtrDacFactor[1], 0.97);
  EXPECT_EQ(Scale.StimFilterFactor, 0.995);
  EXPECT_EQ(Scale.StimFilterOffset, -0.0012);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // The factor is the reciprocal of the measured gain and the offset its negative, while the
    // voltage output factors are copied unchanged.
    EXPECT_DOUBLE_EQ(Scale.StimScaleFactor[i], 1.0 / (1.0 + 0.01 * i));
    EXPECT_EQ(Scale.StimScaleOffset[i], -0.001 * i);
    EXPECT_EQ(Scale.VoltageOutFactor[i], Loc.VoltageOutFactor[i]);
    EXPECT_EQ(Scale.VoltageOutOffset[i], -0.0002 * i);
    EXPECT_EQ(Scale.VoltageOffsetDac[i], 1800 + i);
  }
  // The clamp line leaves group 0 out; the IR line takes all eight.
  EXPECT_NEAR(Scale.ClampGainPerUnit, -0.004, 1e-7);
  // The fitted line would meet code 0 at -1.02, but the record carries only its slope; the 5.0 and
  // 6.0 set above must both give way to 0.
  EXPECT_EQ(Scale.ClampOffsetPerUnit, 0.0);
  EXPECT_EQ(Scale.ClampIntercept, 0.0);
  EXPECT_NEAR(Scale.IRCompGainSlope, 1.0 / 4096.0, 1e-9);
  EXPECT_NEAR(Scale.IRCompGainOffset, 0.02, 1e-6);
  EXPECT_EQ(Scale.IRCompFixOffset, 2040);
  EXPECT_EQ(Scale.CoAmpOffsetPerUnit, 0.00098);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Scale.CoAmpOffsetDacPot[k], 2001 + k);
    EXPECT_EQ(Scale.CoAmpOffsetDacGal[k], 2004 + k);
    EXPECT_EQ(Scale.WorkElectrOffsetDac[k], 1901 + k);
  }
  for (int p = 0; p < 2; ++p) {
    for (int q = 0; q < 3; ++q) EXPECT_EQ(Scale.SubtrDacFactor[p][q], 1.0 + 0.1 * p + 0.01 * q) << p << q;
  }
  EXPECT_EQ(Scale.SubtrDacOffset, 0.0007);
  EXPECT_EQ(Scale.CMR1Dac, 1500);
  EXPECT_EQ(Scale.CMR2Dac, 2500);
  EXPECT_EQ(Scale.MeasuredVoltOffDac, 2000);
  EXPECT_EQ(Scale.OCPOffsetDac, 130);
}

// For version 'B' the window is ranges 2 to 11; ranges 0 and 1 must keep what the record held
// before, although results for them exist.
TEST_F(K5Extraction, TheCurrentRangesOfTheVersionsWindowOnly) {
  const K5Scale::PKScaleRecord before = Scale;
  ASSERT_TRUE(K5Measure::ExtractCalibrationParameters());
  for (int r = 0; r < 12; ++r) {
    SCOPED_TRACE(r);
    const bool inWindow = r >= 2;
    EXPECT_EQ(Scale.CurrentOutFactor[r], inWindow ? Loc.CurrentOutFactor[r] : before.CurrentOutFactor[r]);
    EXPECT_EQ(Scale.CurrentOutOffset[r], inWindow ? Loc.CurrentOutOffset[r] : before.CurrentOutOffset[r]);
    EXPECT_EQ(Scale.CurrentOffsetDac[r], inWindow ? Loc.CurrentOffsetDac[r] : before.CurrentOffsetDac[r]);
  }
}

// The markers 11 to 14 differ from all four measured values (1500, 2500, 2000 and 130), so a field
// that was stored anyway cannot pass as kept.
TEST_F(K5Extraction, WithoutARingAmplifierItsFieldsStay) {
  PKTypes::State.HasRingAmplifier = false;
  Scale.CMR1Dac = 11;
  Scale.CMR2Dac = 12;
  Scale.MeasuredVoltOffDac = 13;
  Scale.OCPOffsetDac = 14;
  ASSERT_TRUE(K5Measure::ExtractCalibrationParameters());
  EXPECT_EQ(Scale.CMR1Dac, 11);
  EXPECT_EQ(Scale.CMR2Dac, 12);
  EXPECT_EQ(Scale.MeasuredVoltOffDac, 13);
  EXPECT_EQ(Scale.OCPOffsetDac, 14);
}

// What the extraction must not store (the result FALSE, the first name in
// TestIO::ErrorText), and what it keeps for a search that failed or a row
// the ring amplifier does not measure (the result TRUE).
TEST_F(K5Extraction, KeptFields) {
  using K5Scale::PKScaleRecord;
  struct Row {
    const char* name;
    // Plain function pointers take only lambdas without captures, so each row works through the
    // global Results, Loc and State.
    void (*spoil)();
    bool (*kept)(const PKScaleRecord& before);
    bool result;
    const char* line;  // on the test terminal, nullptr: none
  };
  const Row rows[] = {
      {"zero StimScale gain", [] { Results.StimScale[0].Gain.Value = 0.0; },
       [](const PKScaleRecord& before) {
         // Also checks the next factor: one refused gain must not stop the fields after it from
         // being stored.
         return Scale.StimScaleFactor[0] == before.StimScaleFactor[0] && Scale.StimScaleFactor[1] == 1.0 / 1.01;
       },
       false, "StimScaleFactor[0] kept: not a finite number"},
      {"NaN clamp gain", [] { Results.ClampGain[3].Gain.Value = NAN; },
       [](const PKScaleRecord& before) { return Scale.ClampGainPerUnit == before.ClampGainPerUnit; }, false,
       "ClampGainPerUnit kept: not a finite number"},
      {"failed IR offset search", [] { Loc.IRCompFixOffsetFailed = true; },
       [](const PKScaleRecord& before) { return Scale.IRCompFixOffset == before.IRCompFixOffset; }, true,
       "IRCompFixOffset kept: its search failed"},
      {"failed OCP offset search", [] { Loc.OCPOffsetDacFailed = true; },
       [](const PKScaleRecord& before) { return Scale.OCPOffsetDac == before.OCPOffsetDac; }, true,
       "OCPOffsetDac kept: its search failed"},
      {"ring calibration", [] { PKTypes::State.IsRingAmplifier = true; },
       [](const PKScaleRecord& before) {
         // With the ring active, row 1 of the factors stays as it was, while row 0 is stored from
         // the results as 1.00, 1.01 and 1.02.
         for (int q = 0; q < 3; ++q) {
           if (Scale.SubtrDacFactor[1][q] != before.SubtrDacFactor[1][q]) return false;
           if (Scale.SubtrDacFactor[0][q] != 1.0 + 0.01 * q) return false;
         }
         return true;
       },
       true, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row starts from freshly initialised modules, because Measured sets the numbers but not
    // the failure flags that some rows raise.
    K5Scale::InitModule();
    K5Measure::InitModule();
    K5Protocol::InitModule();
    PKTypes::State.IsRingAmplifier = false;
    std::memset(TestIO::ErrorText, 0, sizeof TestIO::ErrorText);
    Measured();
    row.spoil();
    // Taken after the spoiling, which touches only the inputs, and before the extraction, so it
    // shows the record as the extraction finds it.
    const PKScaleRecord before = Scale;
    // The notebook grows from row to row; remembering its length lets the row search only the
    // lines it caused itself.
    const std::size_t written = Notebook().size();
    EXPECT_EQ(K5Measure::ExtractCalibrationParameters(), row.result);
    EXPECT_TRUE(row.kept(before));
    // Must hold in every row, the refused ones included: the extraction goes on and stores what it
    // can.
    EXPECT_EQ(Scale.MuxGain, 1.01);
    const std::string lines = Notebook().substr(written);
    if (row.line != nullptr) { EXPECT_NE(lines.find(row.line), std::string::npos) << lines; }
    // The error text has to be empty exactly when the result is TRUE; a failed search alone prints
    // a line but is no error.
    EXPECT_EQ(std::string(TestIO::ErrorText).empty(), row.result) << TestIO::ErrorText;
  }
  EXPECT_STREQ(TestIO::ErrorText, "") << "ring calibration";
}

// Two fields are refused here, and the text must still name the stimulus factor: a later refusal
// does not replace the first.
TEST_F(K5Extraction, TheFirstFieldNotStoredNamesTheError) {
  Results.StimScale[2].Gain.Value = 0.0;
  Results.ClampGain[3].Gain.Value = NAN;
  EXPECT_FALSE(K5Measure::ExtractCalibrationParameters());
  EXPECT_STREQ(TestIO::ErrorText, "StimScaleFactor[2] is not a finite number");
}

TEST_F(K5Extraction, PrintOutWithAndWithoutTheRingsTrims) {
  ASSERT_TRUE(K5Measure::ExtractCalibrationParameters());
  Scale.VoltageOutFactor[3] = 1e300;  // stars, or what Decode makes of it
  K5Measure::WriteCalibrationParameters();
  // Its length marks where the second print-out begins, so the two can be compared with separate
  // golden files.
  const std::string ring = Notebook();
  EXPECT_TRUE(MatchesGolden(ring, "calibration_parameters_ring.txt"));
  // The extraction prints them itself with extended test output.
  PKTypes::State.HasRingAmplifier = false;
  ADMeasure::TestWriteMode = 2;
  // Extracting again also replaces the 1e300 set above with the measured factor, so the disk's
  // print-out shows an ordinary number there.
  ASSERT_TRUE(K5Measure::ExtractCalibrationParameters());
  EXPECT_TRUE(MatchesGolden(Notebook().substr(ring.size()), "calibration_parameters_disk.txt"));
}

}  // namespace
