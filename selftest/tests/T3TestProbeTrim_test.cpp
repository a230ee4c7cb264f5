// The reference-gain trim on a simulated 'Y' board: the search for the
// null of the reference input, its span, and the calibration of both V-ref
// x2 settings into the scale records of the board's EEPROM.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "ProbeRack_fixture.h"
#include "acquisition/ADMeasure.h"
#include "acquisition/ZRV.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3EEPROM.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Set.h"
#include "amplifier/T3Types.h"
#include "selftest/Protocol.h"
#include "selftest/T3TestProbe.h"
#include "selftest/TestBase.h"

namespace {

using TestResultsBlock::RefGainTrimValues;

// One ADC code of the step is about seven trim codes.
constexpr double kTrimCodes = 8.0;

class TrimRack : public ProbeRack {
 protected:
  const AmplifierAnalogTruths& Truths() { return Rack().Model(board_)->Truths(); }
  std::string Notebook() {
    std::string text;
    for (const std::string& line : NotebookLines()) text += line + "\n";
    return text;
  }
};

INSTANTIATE_TEST_SUITE_P(Boards, TrimRack, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

// Both V-ref x2 settings' scale records in memory, in place of the
// calibration application's procedures: a load takes the record of the
// state's setting, a store keeps those it is given.
struct RecordsInMemory {
  static inline std::array<T3Scale::ScaleRecord, 2> records{};
  static bool Load() {
    T3Scale::Scale = records[T3Types::State.VrefX2 ? 1 : 0];
    return true;
  }
  static bool Store(const T3TestProbe::TrimmedRecords& trimmed) {
    if (trimmed.standard) records[0] = *trimmed.standard;
    if (trimmed.extended) records[1] = *trimmed.extended;
    return true;
  }
  // Both the live record, the procedures registered.
  static void Use() {
    records.fill(T3Scale::Scale);
    T3TestProbe::SetScaleFileProcs({Load, Store});
  }
};

TEST_P(TrimRack, TheSearchFindsTheNullOfEitherVrefSettingAndPutsTheStateBack) {
  T3Types::AmplifierState& state = T3Types::State;
  for (const bool vrefX2 : {false, true}) {
    SCOPED_TRACE(vrefX2);
    T3Panel::SetVrefX2(vrefX2);
    T3Panel::SetBathSense(false);
    T3Panel::SetRefGainTrim(false, 1000);
    double value = 0.0;
    ASSERT_TRUE(T3TestProbe::AdjustRefGainTrimDac(false, value));
    EXPECT_NEAR(value, Truths().ref_trim_balance[vrefX2 ? 1 : 0], kTrimCodes);
    EXPECT_FALSE(state.BathSense);
    EXPECT_FALSE(state.RefGainTrimOn);
    EXPECT_EQ(state.RefGainTrimDac, 1000);
  }
}

// Far below the balance the step rises at the monitor, and the search
// moves up by its step: from 1, where a state of 0 starts it, to 129.
TEST_P(TrimRack, AStateOfZeroStartsTheSearchAtOne) {
  T3Types::State.RefGainTrimDac = 0;
  double value = 0.0;
  ASSERT_TRUE(T3TestProbe::AdjustRefGainTrimDac(true, value));
  EXPECT_EQ(Notebook().substr(0, 22), "  1: dac-units =  129 ") << Notebook();
  EXPECT_NEAR(value, Truths().ref_trim_balance[0], kTrimCodes);
}

// The noiseless board started at its null reads an error of exactly 0
// there: the trim moved by a step shows that it moves the reading, and
// the search comes back to the null.
TEST_P(TrimRack, AStartAtTheNullIsFoundAgainOnceTheTrimMovedTheReading) {
  T3Types::State.RefGainTrimDac = 2612;
  double value = 0.0;
  ASSERT_TRUE(T3TestProbe::AdjustRefGainTrimDac(true, value));
  const std::string notebook = Notebook();
  EXPECT_EQ(notebook.substr(0, notebook.find('\n')), "  1: dac-units = 2740 => left =  14.063m, right =  14.063m")
      << notebook;
  EXPECT_NEAR(value, Truths().ref_trim_balance[0], kTrimCodes);
}

TEST_P(TrimRack, VerboseOutputIsOneLinePerPass) {
  T3Types::State.RefGainTrimDac = 2400;
  double value = 0.0;
  ASSERT_TRUE(T3TestProbe::AdjustRefGainTrimDac(true, value));
  EXPECT_EQ(Notebook(),
            "  1: dac-units = 2528 => left =  14.063m, right =  23.125m\n"
            "  2: dac-units = 2656 => left =  14.063m, right =  17.500m\n"
            "  3: dac-units = 2606 => left =  14.063m, right =  11.875m\n"
            "  4: dac-units = 2612 => left =  14.063m, right =  14.375m\n"
            "  5: dac-units = 2612 => left =  14.063m, right =  14.063m\n");
}

TEST_P(TrimRack, ABoardWithoutTheTrimFailsWithNaNAndRecordsMinusOne) {
  T3Base::HardwareVersion = 0x0001;
  double value = 0.0;
  EXPECT_FALSE(T3TestProbe::AdjustRefGainTrimDac(false, value));
  EXPECT_TRUE(std::isnan(value));
  RefGainTrimValues values{};
  const BlockRun run = Run([&] { return T3TestProbe::DoAdjustRefGainTrimDac(false, values); });
  EXPECT_FALSE(run.passed);
  EXPECT_EQ(values.Value[T3Types::State.VrefX2 ? 3 : 2].Value, -1.0);
}

TEST_P(TrimRack, TheSpanIsTheStepAtBothEndsOfTheTrim) {
  double at3995 = 0.0;
  double at100 = 0.0;
  T3TestProbe::RefGainTrimDacMinMax(at3995, at100);
  // 0.1 V on the reference input, through the output gain.
  const double perCode = 0.1 * Truths().ref_trim_span / 4095.0 * Rack().Model(0)->OutputGain(Rack().Board(0));
  EXPECT_NEAR(at100, (Truths().ref_trim_balance[0] - 100) * perCode, 2e-3);
  EXPECT_NEAR(at3995, (Truths().ref_trim_balance[0] - 3995) * perCode, 2e-3);
  Rack().PlugCable(0, AmplifierRack::BoardInput::kReference, -1);
  T3TestProbe::RefGainTrimDacMinMax(at3995, at100);
  EXPECT_NEAR(at100, 0.0, 1e-3);
  EXPECT_NEAR(at3995, 0.0, 1e-3);
}

// A board of a rack of four Y boards, at 10 MOhm as the trim's request
// asks.
class OfFourTrimRack : public TrimRack {
 protected:
  explicit OfFourTrimRack(int board) { board_ = board; }
  static constexpr int kBoards = 4;
  void Configure(AmplifierRackConfig& config) override {
    TrimRack::Configure(config);
    RackOfLikeBoards(config, kBoards, 'Y');
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TrimRack::SetUp());
    CountTetralRack();
    T3Panel::SetT3Board(board_);
    T3Set::InitHardware();
    Put(ModelCircuit::k10MOhm);
  }
};

class SecondOfFourTrimRack : public OfFourTrimRack {
 public:
  SecondOfFourTrimRack() : OfFourTrimRack(1) {}
};

// The fourth: its stimulus DAC is DA-0, on which the trim steps the
// reference, so that each step moves its command through the model
// circuit too.
class FourthOfFourTrimRack : public OfFourTrimRack {
 public:
  FourthOfFourTrimRack() : OfFourTrimRack(3) {}
};

INSTANTIATE_TEST_SUITE_P(Boards, FourthOfFourTrimRack, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

TEST_P(FourthOfFourTrimRack, TheNullAndTheSpanAreTheReferencesThoughItsStimulusIsTheSameDac) {
  ASSERT_EQ(T3Types::State.StimDac, 0);
  for (const bool vrefX2 : {false, true}) {
    SCOPED_TRACE(vrefX2);
    T3Panel::SetVrefX2(vrefX2);
    double value = 0.0;
    ASSERT_TRUE(T3TestProbe::AdjustRefGainTrimDac(false, value));
    EXPECT_NEAR(value, Truths().ref_trim_balance[vrefX2 ? 1 : 0], kTrimCodes);
  }
  double at3995 = 0.0;
  double at100 = 0.0;
  T3TestProbe::RefGainTrimDacMinMax(at3995, at100);
  const double perCode = 0.1 * Truths().ref_trim_span / 4095.0 * Rack().Model(board_)->OutputGain(Rack().Board(board_));
  EXPECT_NEAR(at100, (Truths().ref_trim_balance[0] - 100) * perCode, 2e-3);
  EXPECT_NEAR(at3995, (Truths().ref_trim_balance[0] - 3995) * perCode, 2e-3);
}

// The quit, as the program gives it (ZRV's stop), once the full test's
// search of the setting with V-ref x2 has taken a few sweeps; it stays.
int sweepsWithVrefX2 = 0;
bool QuitInTheSearchWithVrefX2() {
  if (T3Types::State.VrefX2) ++sweepsWithVrefX2;
  return sweepsWithVrefX2 > 4;
}

// The trim step of the full test's probe sequence on a board in its
// place: it follows the noise test, at whose highest gain the state that
// test left drives the current monitor into the ADC's limit in the other
// V-ref setting, where no trim moves the reading (on the fourth board of
// four the command's share of the step does so in either setting). The
// board's records of both settings in memory, as its calibration left
// them.
template <class Place>
class FullTestTrims : public Place {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Place::SetUp());
    RecordsInMemory::Use();
  }
  void TearDown() override {
    ZRV::SetStopProc(nullptr);
    T3TestProbe::SetScaleFileProcs({});
    Place::TearDown();
  }

  // The board's balance with V-ref x2 as the rack file gives it.
  double ConfiguredBalance() { return this->rack_->BoardConfig(0, this->board_).analog.ref_trim_balance[1]; }
  // It moved, from the next conversion on.
  void MoveBalance(double codes) {
    this->rack_->ChangeBoard(0, this->board_,
                             [codes](AmplifierBoardConfig& board) { board.analog.ref_trim_balance[1] = codes; });
    this->ApplyBench();
  }
  // The probe sequence of the full test with V-ref x2 off (the setting the
  // board ends its calibration in), the limits of the test range file:
  // "RefGainTrimDac" 1000 to 3000 without and 1100 to 3100 with it. The
  // report's trim line.
  std::string FullTestsTrimLine() {
    T3Panel::SetVrefX2(false);
    this->results_ = {};
    EXPECT_NO_FATAL_FAILURE(this->ReadRanges("Selftest_probe.TLV"));
    const BlockRun run =
        this->Run([&] { return T3TestProbe::All(this->results_.Probe, false, true, true, false); });
    EXPECT_FALSE(T3Types::State.VrefX2) << "the board is back in its setting";
    const std::size_t line = run.report.find("\nRefGainTrimDac ");
    EXPECT_NE(line, std::string::npos) << run.report;
    return line == std::string::npos ? "" : run.report.substr(line + 1, run.report.find('\n', line + 1) - line - 1);
  }
  const RefGainTrimValues& Trims() { return this->results_.Probe.RefGainTrim; }
  // The line marks the second trim failed (and only it: the first is the
  // board's balance, within its limits).
  static bool OtherTrimFails(const std::string& line) {
    return std::regex_search(line, std::regex("^RefGainTrimDac +[0-9.]+E\\+03 +[-0-9.]+E[-+][0-9]+( \\(.*\\))? +FAILED *$"));
  }
  void ExpectPresentTrimFound(const std::string& line) {
    EXPECT_NEAR(Trims().Value[2].Value, this->Truths().ref_trim_balance[0], kTrimCodes) << line;
    EXPECT_TRUE(std::regex_search(line, std::regex("^RefGainTrimDac +[0-9.]+E\\+03 "))) << line;
  }

  // The trim with V-ref x2 that the test writes is the board's as it is
  // now, whatever the record holds, judged by its limits: a balance moved
  // since the calibration shows, as does one moved back, and one beyond
  // the trim's reach has no null (-1).
  void TheOtherSettingsTrimIsTheBoardsAsItIsNow() {
    struct Case {
      const char* name;
      double calibrated;  // the record's trim
      double balance;     // the board's now
      double written;
      bool fails;
    };
    const double sound = ConfiguredBalance();
    const Case cases[] = {
        {"calibrated sound, moved to 3500", sound, 3500.0, 3500.0, true},
        {"calibrated sound, moved to 4200", sound, 4200.0, -1.0, true},
        {"calibrated at 3500, sound again", 3500.0, sound, sound, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      RecordsInMemory::records[1].RefGainTrimDac = static_cast<std::int16_t>(c.calibrated);
      MoveBalance(c.balance);
      const std::string line = FullTestsTrimLine();
      ExpectPresentTrimFound(line);
      if (c.written < 0.0) {
        EXPECT_EQ(Trims().Value[3].Value, -1.0);
      } else {
        EXPECT_NEAR(Trims().Value[3].Value, c.written, kTrimCodes);
      }
      EXPECT_EQ(OtherTrimFails(line), c.fails) << line;
    }
  }

  // A balance the trim cannot reach fails the calibration of that setting,
  // whose record keeps its trim, and the test after it finds no null there
  // either.
  void ATrimWithoutNullFailsTheCalibrationAndTheTest() {
    for (const double balance : {4200.0, -200.0, -20000.0}) {
      SCOPED_TRACE(balance);
      MoveBalance(balance);
      const std::int16_t kept = RecordsInMemory::records[1].RefGainTrimDac;
      RefGainTrimValues values{};
      const BlockRun calibration = this->Run([&] { return T3TestProbe::CalibrateRefGainTrimDac(values); });
      EXPECT_FALSE(calibration.passed);
      EXPECT_EQ(values.Value[3].Value, -1.0);
      EXPECT_NEAR(values.Value[2].Value, this->Truths().ref_trim_balance[0], kTrimCodes);
      EXPECT_EQ(RecordsInMemory::records[1].RefGainTrimDac, kept);
      const std::string line = FullTestsTrimLine();
      ExpectPresentTrimFound(line);
      EXPECT_EQ(Trims().Value[3].Value, -1.0);
      EXPECT_TRUE(OtherTrimFails(line)) << line;
      EXPECT_TRUE(line.find(" -1.000E+00 ") != std::string::npos) << line;
    }
  }

  // What the other setting's search found once the quit came is none of
  // the board's: not found, and why, judged neither way.
  void AQuitInTheOtherSettingsSearchLeavesItNotFound() {
    sweepsWithVrefX2 = 0;
    ZRV::SetStopProc(QuitInTheSearchWithVrefX2);
    const std::string line = FullTestsTrimLine();
    ZRV::SetStopProc(nullptr);
    EXPECT_GT(sweepsWithVrefX2, 4) << "the quit came";
    ExpectPresentTrimFound(line);
    EXPECT_TRUE(std::isnan(Trims().Value[3].Value));
    EXPECT_TRUE(line.ends_with("   not found (the test was cut short)")) << line;
  }
};

using AloneFullTest = FullTestTrims<TrimRack>;
using SecondOfFourFullTest = FullTestTrims<SecondOfFourTrimRack>;
using FourthOfFourFullTest = FullTestTrims<FourthOfFourTrimRack>;

INSTANTIATE_TEST_SUITE_P(Boards, AloneFullTest, ::testing::Values(ZRVBase::BoardQRN55), BoardName);
INSTANTIATE_TEST_SUITE_P(Boards, SecondOfFourFullTest, ::testing::Values(ZRVBase::BoardQRN55), BoardName);
INSTANTIATE_TEST_SUITE_P(Boards, FourthOfFourFullTest, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

TEST_P(AloneFullTest, TheOtherSettingsTrimIsTheBoardsAsItIsNow) { TheOtherSettingsTrimIsTheBoardsAsItIsNow(); }
TEST_P(SecondOfFourFullTest, TheOtherSettingsTrimIsTheBoardsAsItIsNow) { TheOtherSettingsTrimIsTheBoardsAsItIsNow(); }
TEST_P(FourthOfFourFullTest, TheOtherSettingsTrimIsTheBoardsAsItIsNow) { TheOtherSettingsTrimIsTheBoardsAsItIsNow(); }

TEST_P(AloneFullTest, ATrimWithoutNullFailsTheCalibrationAndTheTest) { ATrimWithoutNullFailsTheCalibrationAndTheTest(); }
TEST_P(SecondOfFourFullTest, ATrimWithoutNullFailsTheCalibrationAndTheTest) {
  ATrimWithoutNullFailsTheCalibrationAndTheTest();
}
TEST_P(FourthOfFourFullTest, ATrimWithoutNullFailsTheCalibrationAndTheTest) {
  ATrimWithoutNullFailsTheCalibrationAndTheTest();
}

TEST_P(AloneFullTest, AQuitInTheOtherSettingsSearchLeavesItNotFound) { AQuitInTheOtherSettingsSearchLeavesItNotFound(); }
TEST_P(SecondOfFourFullTest, AQuitInTheOtherSettingsSearchLeavesItNotFound) {
  AQuitInTheOtherSettingsSearchLeavesItNotFound();
}
TEST_P(FourthOfFourFullTest, AQuitInTheOtherSettingsSearchLeavesItNotFound) {
  AQuitInTheOtherSettingsSearchLeavesItNotFound();
}

// On the fourth board both settings' trims are found and the span read in
// either setting, the board left in the setting it was tested in, and the
// report's block holds every value judged as the board's file judges them.
TEST_P(FourthOfFourFullTest, BothSettingsTrimsAndTheSpanAreFoundInEitherSetting) {
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present);
    T3Panel::SetVrefX2(present);
    results_ = {};
    ASSERT_NO_FATAL_FAILURE(ReadRanges("Selftest_probe.TLV"));
    const BlockRun run = Run([&] { return T3TestProbe::All(results_.Probe, false, true, true, false); });
    const auto& trim = results_.Probe.RefGainTrim.Value;
    EXPECT_NEAR(trim[2].Value, Truths().ref_trim_balance[0], kTrimCodes);
    EXPECT_NEAR(trim[3].Value, Truths().ref_trim_balance[1], kTrimCodes);
    // The span at the output gain the noise test left, which the board
    // has again.
    const double perCode =
        0.1 * Truths().ref_trim_span / 4095.0 * Rack().Model(board_)->OutputGain(Rack().Board(board_));
    EXPECT_NEAR(trim[1].Value, (Truths().ref_trim_balance[0] - 100) * perCode, 0.02);
    EXPECT_NEAR(trim[0].Value, (Truths().ref_trim_balance[0] - 3995) * perCode, 0.02);
    EXPECT_EQ(T3Types::State.VrefX2, present);
    const std::size_t block = run.report.find("\nRefGainTrimDac ");
    ASSERT_NE(block, std::string::npos) << run.report;
    const std::string lines = run.report.substr(block, run.report.find("\n\n\n", block + 1) - block);
    EXPECT_EQ(lines.find("FAILED"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("not found"), std::string::npos) << lines;
  }
}

// The scale records of both V-ref x2 settings in the board's page EEPROM,
// through the calibration application's procedures as the tests register
// them: a store writes each record it is given, reads it back and
// compares. The stores are counted, the last one's records kept.
class TrimCalibration : public TrimRack {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TrimRack::SetUp());
    RecordsInMemory::Use();
    stores = 0;
    stored = {};
  }
  // The records in the board's EEPROM instead.
  void UseEEPROM() {
    T3Types::State.EEPROMKind = 2;
    ASSERT_TRUE(T3EEPROM::IsWriteTarget());
    T3TestProbe::SetScaleFileProcs({Load, Store});
    for (const bool vrefX2 : {true, false}) ASSERT_TRUE(WriteRecord(vrefX2, T3Scale::Scale));
  }
  void TearDown() override {
    T3TestProbe::SetScaleFileProcs({});
    TrimRack::TearDown();
  }
  static bool Load() {
    std::string message;
    return T3EEPROM::ReadScale(message);
  }
  // The record into the block of the setting, read back; the live record
  // and setting stay.
  static bool WriteRecord(bool vrefX2, const T3Scale::ScaleRecord& record) {
    std::string message;
    const T3Scale::ScaleRecord live = T3Scale::Scale;
    const bool setting = T3Types::State.VrefX2;
    T3Types::State.VrefX2 = vrefX2;
    T3Scale::Scale = record;
    const bool same = T3EEPROM::WriteScale(message) && T3EEPROM::ReadScale(message) &&
                      T3Scale::Scale.RefGainTrimDac == record.RefGainTrimDac;
    T3Types::State.VrefX2 = setting;
    T3Scale::Scale = live;
    return same;
  }
  static bool Store(const T3TestProbe::TrimmedRecords& trimmed) {
    ++stores;
    stored = trimmed;
    return (!trimmed.standard || WriteRecord(false, *trimmed.standard)) &&
           (!trimmed.extended || WriteRecord(true, *trimmed.extended));
  }
  static bool FailingStore(const T3TestProbe::TrimmedRecords&) { return false; }
  static inline int stores = 0;
  static inline T3TestProbe::TrimmedRecords stored{};
  // Values whose limits admit every value.
  static RefGainTrimValues OpenLimits() {
    RefGainTrimValues values{};
    for (Protocol::MeasuredValue& v : values.Value) v = {0.0, Protocol::kNoLower, Protocol::kNoUpper};
    return values;
  }
  // The trim field of the record of the setting, read from the chip.
  static int StoredTrim(bool vrefX2) {
    T3Types::State.VrefX2 = vrefX2;
    std::string message;
    EXPECT_TRUE(T3EEPROM::ReadScale(message)) << message;
    return T3Scale::Scale.RefGainTrimDac;
  }
};

INSTANTIATE_TEST_SUITE_P(Boards, TrimCalibration, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

// Both records go to one store, once both trims are found.
TEST_P(TrimCalibration, BothSettingsAreAdjustedAndTheirRecordsHoldTheValuesFound) {
  ASSERT_NO_FATAL_FAILURE(UseEEPROM());
  RefGainTrimValues values{};
  const BlockRun run = Run([&] { return T3TestProbe::CalibrateRefGainTrimDac(values); });
  ASSERT_TRUE(run.passed) << run.notebook;
  EXPECT_FALSE(T3Types::State.VrefX2);
  EXPECT_EQ(stores, 1);
  ASSERT_TRUE(stored.standard && stored.extended);
  EXPECT_EQ(stored.standard->RefGainTrimDac, std::lround(values.Value[2].Value));
  EXPECT_EQ(stored.extended->RefGainTrimDac, std::lround(values.Value[3].Value));
  EXPECT_NEAR(values.Value[2].Value, Truths().ref_trim_balance[0], kTrimCodes);
  EXPECT_NEAR(values.Value[3].Value, Truths().ref_trim_balance[1], kTrimCodes);
  EXPECT_EQ(StoredTrim(false), std::lround(values.Value[2].Value));
  EXPECT_EQ(StoredTrim(true), std::lround(values.Value[3].Value));
  EXPECT_NE(run.report.find("RefGainTrimSpan"), std::string::npos);
}

// A test in a run that did not calibrate the board finds both settings'
// trims for its report, stores nothing and leaves the board in its
// setting; its report has the block as the board's file does, both trims
// on one line. Without the other range's records the other setting's trim
// is not found, and nobody is asked anything.
TEST_P(TrimCalibration, ATestFindsBothSettingsTrimsAndStoresNothing) {
  const std::regex bothTrims("\nRefGainTrimDac +[0-9.]+E\\+03 +[0-9.]+E\\+03 *\n");
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present);
    ASSERT_NO_FATAL_FAILURE(UseEEPROM());
    const int storedOff = StoredTrim(false);
    const int storedOn = StoredTrim(true);
    T3Panel::SetVrefX2(present);
    RefGainTrimValues values = OpenLimits();
    const BlockRun run = Run([&] { return T3TestProbe::DoAdjustRefGainTrimDac(false, values); });
    EXPECT_TRUE(run.passed) << run.notebook;
    EXPECT_EQ(T3Types::State.VrefX2, present);
    EXPECT_NEAR(values.Value[2].Value, Truths().ref_trim_balance[0], kTrimCodes);
    EXPECT_NEAR(values.Value[3].Value, Truths().ref_trim_balance[1], kTrimCodes);
    EXPECT_EQ(run.notebook.find("saved"), std::string::npos) << run.notebook;
    EXPECT_TRUE(std::regex_search(run.report, bothTrims)) << run.report;
    EXPECT_EQ(StoredTrim(false), storedOff);
    EXPECT_EQ(StoredTrim(true), storedOn);
  }
  T3TestProbe::SetScaleFileProcs({nullptr, RecordsInMemory::Store});
  T3Panel::SetVrefX2(false);
  RefGainTrimValues values = OpenLimits();
  const BlockRun run = Run([&] { return T3TestProbe::DoAdjustRefGainTrimDac(false, values); });
  EXPECT_TRUE(run.passed) << run.notebook;
  EXPECT_FALSE(T3Types::State.VrefX2);
  EXPECT_NEAR(values.Value[2].Value, Truths().ref_trim_balance[0], kTrimCodes);
  EXPECT_TRUE(std::isnan(values.Value[3].Value));
  const std::regex notFound("\nRefGainTrimDac +[0-9.]+E\\+03 +not found "
                            "\\(its stimulus range's records did not load\\)\n");
  EXPECT_TRUE(std::regex_search(run.report, notFound))
      << run.report;
  EXPECT_TRUE(messages_.empty());
}

// The other setting's search runs from the board reset, in that setting
// with its records; the test's state, its record in use and the hardware
// are as the test left them afterwards, for the rest of the test and its
// report.
TEST_P(TrimCalibration, TheOtherSettingsSearchLeavesTheTestsStateAsItWas) {
  T3Panel::SetVrefX2(false);
  T3Panel::SetRange(2);
  T3Panel::SetGain(5);
  T3Panel::SetMux(14);
  T3Panel::SetStimFilter(1);
  T3Panel::SetVHold(0.05);
  // A value of the record in use that no store holds.
  T3Scale::Scale.StimScaleOffset = 123.0;
  const T3Types::AmplifierState before = T3Types::State;
  const double outputGain = Rack().Model(0)->OutputGain(Rack().Board(0));
  RefGainTrimValues values = OpenLimits();
  const BlockRun run = Run([&] { return T3TestProbe::DoAdjustRefGainTrimDac(false, values); });
  EXPECT_TRUE(run.passed) << run.report;
  EXPECT_NEAR(values.Value[3].Value, Truths().ref_trim_balance[1], kTrimCodes);
  const T3Types::AmplifierState& after = T3Types::State;
  EXPECT_EQ(std::vector<int>({after.VrefX2, after.Range, after.Gain, after.Mux, after.StimFilter, after.BathSense,
                              after.RefGainTrimOn, after.Mode}),
            std::vector<int>({before.VrefX2, before.Range, before.Gain, before.Mux, before.StimFilter,
                              before.BathSense, before.RefGainTrimOn, before.Mode}));
  EXPECT_EQ(after.VHold, before.VHold);
  EXPECT_EQ(T3Scale::Scale.StimScaleOffset, 123.0);
  // The hardware follows the state.
  EXPECT_EQ(Rack().Model(0)->OutputGain(Rack().Board(0)), outputGain);
}

// The test's report judges the block as the board's file does, where the
// test's verdict counts it: the other setting's trim found beyond its
// limits fails as the present one's would, and so does one whose search
// ran to the DAC's bound without a null (the board's balance beyond the
// trim's reach), written -1. A trim the test could not find with the
// board not at fault (no records of the other range, a run that ends)
// reads "not found" and why, and is not judged; one the other range's
// records were missing for counts as not measured, which leaves the board
// not wholly checked.
TEST_P(TrimCalibration, TheTestsReportJudgesBothTrimsAsTheFileDoes) {
  struct Case {
    const char* name;
    bool otherRecords;
    double otherBalance;  // 0: the board's own
    bool cutShort;
    double otherUpper;
    int errors;
    bool passed;
    const char* presentField;
    const char* otherField;
  };
  const char* const found = "[0-9.]+E\\+03";
  const char* const cutShort = "not found \\(the test was cut short\\)";
  const Case cases[] = {
      {"within", true, 0.0, false, 4095.0, 0, true, found, found},
      {"beyond", true, 0.0, false, 100.0, 1, true, found, "[0-9.]+E\\+03.* FAILED"},
      {"no null", true, 6000.0, false, 4095.0, 1, false, found, "-1\\.000E\\+00.* FAILED"},
      {"no records", false, 0.0, false, 100.0, 0, true, found,
       "not found \\(its stimulus range's records did not load\\)"},
      {"cut short", true, 0.0, true, 100.0, 0, true, cutShort, cutShort},
  };
  const AmplifierAnalogTruths own = Truths();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AmplifierAnalogTruths truths = own;
    if (c.otherBalance != 0.0) truths.ref_trim_balance[1] = c.otherBalance;
    const_cast<AmplifierBoardModel*>(Rack().Model(0))->UseTruths(truths);
    RecordsInMemory::Use();
    if (!c.otherRecords) T3TestProbe::SetScaleFileProcs({nullptr, RecordsInMemory::Store});
    T3Panel::SetVrefX2(false);
    RefGainTrimValues values = OpenLimits();
    values.Value[3].Lower = 0.0;
    values.Value[3].Upper = c.otherUpper;
    Protocol::TestErrors = 0;
    Protocol::NotMeasured = {};
    TestBase::Aborted = c.cutShort;
    const BlockRun run = Run([&] { return T3TestProbe::DoAdjustRefGainTrimDac(false, values); });
    TestBase::Aborted = false;
    EXPECT_EQ(Protocol::TestErrors, c.errors) << run.report;
    EXPECT_EQ(Protocol::Unchecked(), !c.otherRecords) << run.report;
    EXPECT_EQ(run.passed, c.passed);
    EXPECT_FALSE(T3Types::State.VrefX2);
    const std::regex line(std::string("\nRefGainTrimDac +") + c.presentField + " +" + c.otherField + " *\n");
    EXPECT_TRUE(std::regex_search(run.report, line)) << run.report;
  }
}

// The values found stay in the report.
TEST_P(TrimCalibration, AFailedStoreFailsTheCalibration) {
  T3TestProbe::SetScaleFileProcs({RecordsInMemory::Load, FailingStore});
  RefGainTrimValues values{};
  const BlockRun run = Run([&] { return T3TestProbe::CalibrateRefGainTrimDac(values); });
  EXPECT_FALSE(run.passed);
  EXPECT_NEAR(values.Value[2].Value, Truths().ref_trim_balance[0], kTrimCodes);
  EXPECT_NEAR(values.Value[3].Value, Truths().ref_trim_balance[1], kTrimCodes);
}

// The setting whose trim was found is stored alone; the other's record is
// left as it is stored.
TEST_P(TrimCalibration, ASettingWithoutNullIsMinusOneAndTheOtherIsStillAdjusted) {
  ASSERT_NO_FATAL_FAILURE(UseEEPROM());
  AmplifierAnalogTruths truths = Truths();
  truths.ref_trim_balance[1] = 6000.0;
  const_cast<AmplifierBoardModel*>(Rack().Model(0))->UseTruths(truths);
  const int storedOn = StoredTrim(true);
  RefGainTrimValues values{};
  const BlockRun run = Run([&] { return T3TestProbe::CalibrateRefGainTrimDac(values); });
  EXPECT_FALSE(run.passed);
  EXPECT_EQ(values.Value[3].Value, -1.0);
  EXPECT_NEAR(values.Value[2].Value, Truths().ref_trim_balance[0], kTrimCodes);
  EXPECT_EQ(stores, 1);
  EXPECT_TRUE(stored.standard && !stored.extended);
  EXPECT_EQ(StoredTrim(false), std::lround(values.Value[2].Value));
  EXPECT_EQ(StoredTrim(true), storedOn);
}

// A reading that the trim does not move reads the same before and after
// the step wherever the trim stands: without the cable at the reference,
// or with the current monitor stuck (at the ADC's limit, where a monitor
// driven past it reads). Its error of exactly 0 is no null: in either
// setting the search finds none, and the calibration fails and stores no
// trim.
TEST_P(TrimCalibration, AReadingTheTrimDoesNotMoveHasNoNull) {
  struct Case {
    const char* name;
    int cable;  // the DAC at the reference, -1 none
    std::optional<double> monitorStuckVolts;
  };
  const Case cases[] = {
      {"no cable", -1, std::nullopt},
      {"monitor at the ADC's limit", 0, 10.24},
      {"monitor stuck at 1 V", 0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rack().PlugCable(0, AmplifierRack::BoardInput::kReference, c.cable);
    rack_->ChangeBoard(0, 0, [&](AmplifierBoardConfig& board) {
      board.faults.current_monitor_stuck_volts = c.monitorStuckVolts;
    });
    for (const bool vrefX2 : {false, true}) {
      SCOPED_TRACE(vrefX2);
      T3Panel::SetVrefX2(vrefX2);
      double value = 0.0;
      EXPECT_FALSE(T3TestProbe::AdjustRefGainTrimDac(false, value));
      EXPECT_TRUE(std::isnan(value));
    }
    RecordsInMemory::Use();
    const std::array<std::int16_t, 2> kept = {RecordsInMemory::records[0].RefGainTrimDac,
                                              RecordsInMemory::records[1].RefGainTrimDac};
    RefGainTrimValues values{};
    const BlockRun run = Run([&] { return T3TestProbe::CalibrateRefGainTrimDac(values); });
    EXPECT_FALSE(run.passed);
    EXPECT_EQ(values.Value[2].Value, -1.0);
    EXPECT_EQ(values.Value[3].Value, -1.0);
    EXPECT_EQ(RecordsInMemory::records[0].RefGainTrimDac, kept[0]);
    EXPECT_EQ(RecordsInMemory::records[1].RefGainTrimDac, kept[1]);
  }
}

TEST_P(TrimCalibration, AReloadThatFailsOnTheToggleRecordsMinusOne) {
  T3TestProbe::SetScaleFileProcs({nullptr, RecordsInMemory::Store});
  const int extendedBefore = RecordsInMemory::records[1].RefGainTrimDac;
  RefGainTrimValues values{};
  const BlockRun run = Run([&] { return T3TestProbe::CalibrateRefGainTrimDac(values); });
  EXPECT_FALSE(run.passed);
  EXPECT_EQ(values.Value[3].Value, -1.0);
  EXPECT_EQ(RecordsInMemory::records[0].RefGainTrimDac, std::lround(values.Value[2].Value));
  EXPECT_EQ(RecordsInMemory::records[1].RefGainTrimDac, extendedBefore);
  EXPECT_NE(std::find_if(messages_.begin(), messages_.end(),
                         [](const std::string& m) { return m == "Changing Stimulus Range: scale file failed to load!"; }),
            messages_.end());
}

}  // namespace

