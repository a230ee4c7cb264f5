// The calibration run in the running program on the simulated rack: the
// positions in their order, the notebook, the temporary files, the stores
// read back from the chips and the files, and the final alert. The
// automatic calibration's steps are stand-ins that write each position's
// own values, so what lands where shows which position it came from; the
// operator answers the alerts, the rack's bench does what they ask.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "acquisition/ZRV.h"
#include "amplifier/T3Auto.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3EEPROM.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3RecordFolders.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3ScaleFiles.h"
#include "amplifier/T3Select.h"
#include "amplifier/T3Types.h"
#include "calibration/SimulatedHardware.h"
#include "calibration/T3AutoCal.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/T3MakeAuto.h"
#include "calibration/T3TestUt.h"
#include "calibration/tests/FailingDisk_fixture.h"
#include "calibration/tests/ForkedRun_fixture.h"
#include "calibration/tests/Mereth_fixture.h"
#include "dialogs/Alert.h"
#include "foundation/FileReplace.h"
#include "foundation/IOBytes.h"
#include "foundation/RealTime.h"
#include "foundation/Strings.h"
#include "platform/AppleEvents.h"
#include "platform/Events.h"
#include "platform/Session.h"
#include "selftest/T3Tester.h"
#include "shell/MacEnv.h"
#include "sim/amplifier/AmplifierRackWiring.h"

namespace {

constexpr int kCancel = 2;
constexpr int kAbort = 1;
constexpr int kContinue = 3;
constexpr int kAll = 3;
constexpr int kMedium = 1;
constexpr int kPageBytes = 256;

// What the stand-in steps and the operator do; reset by every test.
struct Script {
  std::set<std::pair<int, int>> failing;  // (board, position) whose steps fail
  std::int32_t cFastResult = 0;
  int abortVpAtBoard = -1;
  // (board, position) whose doubled-reference range fails
  std::set<std::pair<int, int>> failingExtended;
  // A temporary file that a folder of that name holds on to from the 10
  // MOhm request of a board on.
  std::string heldTempFile;
  int heldAtBoard = -1;
  int choice = kAll;  // the answer to the all-or-active question
  int dryRunAnswer = 0;  // to the dry run's question; 0 its default
  std::string dryRunAfter = "shield";
  // At each 10 MOhm request: the notebook so far and the "_temp" files.
  std::vector<std::vector<std::string>> notebooks;
  std::vector<std::vector<std::string>> tempFiles;
  std::string folder;
  // The offsets leave the position in the last range they measure, the
  // high one, as the real step does.
  bool vpLeavesHighRange = false;
};
Script script;

int Operator(std::string_view message);

int Board() { return T3Types::State.Board; }
int Position() { return T3Types::State.Selector; }

// The value a position's calibration leaves in the medium range's gain
// trim word, in the standard and the doubled-reference range.
int StandardMark(int board, int position) { return 600 + 10 * board + position; }
int ExtendedMark(int board, int position) { return 800 + 10 * board + position; }

bool CalibAll(T3TestUt::HFRangeResults& hf) {
  if (script.failing.contains({Board(), Position()})) return false;
  T3Scale::Scale.Range[kMedium].GainTrimDac = static_cast<std::uint16_t>(StandardMark(Board(), Position()));
  hf[kMedium].Gain = StandardMark(Board(), Position());
  return true;
}

bool CalibVrefX2() {
  if (script.failingExtended.contains({Board(), Position()})) return false;
  T3Scale::Scale.Range[kMedium].GainTrimDac = static_cast<std::uint16_t>(ExtendedMark(Board(), Position()));
  return true;
}

// The normal range takes the position's stored record and freezes it with
// its offsets, as the real step does.
bool VpOffsets(bool, bool useStored) {
  if (useStored) T3Select::LoadScaleAndCFast();
  T3Scale::Scale.VpOffsetCorr = useStored ? std::array<double, 3>{0.001, 0.002, 0.003}
                                          : std::array<double, 3>{0.004, 0.005, 0.006};
  if (useStored) T3Select::FreezeScale();
  if (script.vpLeavesHighRange) {
    T3Panel::SetRange(2);
    T3Panel::SetGain(0);
  }
  return true;
}

// A table that fails holds zeros, as the program's own does.
std::int32_t MakeCFastTable(bool) {
  T3Auto::CFastTable.Tables[0].SampleInterval =
      script.cFastResult == 0 ? static_cast<float>(StandardMark(Board(), Position())) : 0.0f;
  return script.cFastResult;
}

std::vector<std::string> TempFiles() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(script.folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find("_temp") != std::string::npos) names.push_back(name);
  }
  std::ranges::sort(names);
  return names;
}

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// The text without its white space: wherever lines broke it.
std::string Squeezed(std::string_view text) {
  std::string words;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) == 0) words += c;
  }
  return words;
}

// The notebook says the phrase, wherever its lines broke it.
bool Says(std::string_view notebook, std::string_view phrase) { return Has(Squeezed(notebook), Squeezed(phrase)); }

class CalibrationRun : public MerethTest {
 public:
  using MerethTest::Notebook;

 protected:
  void SetUp() override {
    MerethTest::SetUp();
    script = Script{};


    script.folder = Dir();
  }
  void TearDown() override {
    Alert::SetAnswerProc(nullptr);
    T3CalibMenu::SetCalibrationSteps({});
    MerethTest::TearDown();
  }

  // The calibration of two boards of the letters given, in their order:
  // the records stored, the trim pass.
  void ExpectEachBoardStoredWithItsOwnOptions(const std::string& letters);
  void ExpectTheTrimOfTheTrimmedBoardOnly(const std::string& letters);

  // A new rack without records, then the stand-in steps and the operator.
  static void Start() {
    Alert::PushAnswer(kCancel);
    Initialize();
    Alert::ClearAnswers();
    T3CalibMenu::SetCalibrationSteps({CalibAll, CalibVrefX2, VpOffsets, MakeCFastTable});
    Alert::SetAnswerProc(Operator);
  }
};

// A dry run asks its question after the box whose message holds
// script.dryRunAfter: that box takes the first answer queued, the question
// the second.
void QueueDryRunAnswer(std::string_view message, int answer) {
  if (script.dryRunAnswer == 0 || !Has(message, script.dryRunAfter)) return;
  Alert::PushAnswer(answer);
  Alert::PushAnswer(script.dryRunAnswer);
}

int Operator(std::string_view message) {
  if (Has(message, "all or the active")) return script.choice;
  if (Has(message, "special BNC cable")) return kContinue;
  // A board that stopped answering is given up.
  if (Has(message, "Cannot read from")) {
    QueueDryRunAnswer(message, kCancel);
    return kCancel;
  }
  if (Has(message, "10 MOhm position")) {
    script.notebooks.push_back(CalibrationRun::Notebook());
    script.tempFiles.push_back(TempFiles());
    if (Board() == script.heldAtBoard) {
      const std::string held = script.folder + script.heldTempFile;
      std::filesystem::remove(held);
      std::filesystem::create_directories(held + "/inside");
    }
    return Board() == script.abortVpAtBoard ? kAbort : kContinue;
  }
  if (Has(message, "NOT responding")) return kCancel;
  // A re-initialisation goes on without the records it cannot read (none
  // there, or a chip's broken ones): "Repeat" would read them again and
  // again.
  if (Has(message, "No SCALE file loaded") || Has(message, "No CFAST file loaded") ||
      Has(message, "from EEPROM failed")) {
    return kCancel;
  }
  if (Has(message, "shield")) {
    QueueDryRunAnswer(message, kContinue);
    return kContinue;
  }
  return 1;
}



// Boards whose small chips hold no records: their records go to files.
constexpr char kThreeBoards[] =
    "boards_per_rack = 3\nanalog = true\n"
    "boards.0.letter = T\nboards.1.letter = T\nboards.2.letter = T\n"
    "boards.0.eeprom = small\nboards.1.eeprom = small\nboards.2.eeprom = small\n";

// The scale file's record.
T3Scale::ScaleRecord ScaleFileRecord(const std::string& name) {
  std::int32_t count = T3Init::kFileBufferSize;
  EXPECT_TRUE(IOBytes::LoadFile(std::string_view(name), nullptr, count, T3Init::FileBuffer.data())) << name;
  T3Scale::ScaleRecord record{};
  char serial[16] = {};
  char letter = 0;
  const std::span<std::byte> file(reinterpret_cast<std::byte*>(T3Init::FileBuffer.data()),
                                  static_cast<std::size_t>(count));
  EXPECT_TRUE(T3ScaleFiles::FileToScale(file, record, sizeof(record), "", 0, serial, letter)) << name;
  return record;
}

// The scale file's medium-range gain trim word and low-range offset.
std::pair<int, float> ScaleFileValues(const std::string& name) {
  const T3Scale::ScaleRecord record = ScaleFileRecord(name);
  return {record.Range[kMedium].GainTrimDac, static_cast<float>(record.VpOffsetCorr[0])};
}

// The sample interval of a C-fast file's first table.
float CFastFileInterval(const std::string& name) {
  std::int32_t count = T3Init::kFileBufferSize;
  EXPECT_TRUE(IOBytes::LoadFile(std::string_view(name), nullptr, count, T3Init::FileBuffer.data())) << name;
  T3Scale::CFastTable table{};
  const std::span<std::byte> file(reinterpret_cast<std::byte*>(T3Init::FileBuffer.data()),
                                  static_cast<std::size_t>(count));
  EXPECT_TRUE(T3ScaleFiles::FileToCFast(file, table, static_cast<std::int32_t>(sizeof table))) << name;
  return table.Tables[0].SampleInterval;
}

TEST_F(CalibrationRun, OneBoardIsCalibratedStoredAndReinitialised) {
  // A small chip sends the records to files: every bit a page chip moves
  // would run the analog model, which only the model circuit needs here.
  UseRack("analog = true\nboards.0.eeprom = small\n");
  Run([this] {
    PutRangeFile("Selftest_cc_true.TLV");
    Start();
    T3CalibMenu::Tlv4Calibration();
    const std::vector<std::string> notebook = Notebook();
    EXPECT_NE(LineWith(notebook, ": Calibrating VpOffset successful."), "");
    EXPECT_NE(LineWith(notebook, "Scale file '" + Path("SCALE-123456.TLV") + "' saved."), "");
    EXPECT_NE(LineWith(notebook, "CFast Table '" + Path("CFAST-123456.TLV") + "' saved."), "");
    EXPECT_EQ(LineWith(notebook, "record saved."), "") << "no EEPROM took them";
  });
  EXPECT_TRUE(Has(Alerts(), "This will take about 10 min. Do you want to proceed?")) << Alerts();
  EXPECT_TRUE(Has(Alerts(), "Calibration successful.")) << Alerts();
  EXPECT_EQ(script.notebooks.size(), 1u);
  EXPECT_EQ(ScaleFileValues(Path("SCALE-123456.TLV")), std::make_pair(StandardMark(0, 0), 0.001f));
  EXPECT_EQ(CFastFileInterval(Path("CFAST-123456.TLV")), static_cast<float>(StandardMark(0, 0)));
}

TEST_F(CalibrationRun, TheProgramsWholeCalibrationOfABoardIsStoredAndReloadedWithTodaysDate) {
  // The program's own steps, on a board with its HF stage and noise, which
  // the C-fast table's noise limits look for.
  UseRack("analog = true\nnoise = true\nboards.0.analog.hf.on = true\nboards.0.eeprom = small\n");
  const std::string began = CalendarDay();
  Run([this, &began] {
    PutRangeFile("Selftest_cc_true.TLV");
    Alert::PushAnswer(kCancel);
    Initialize();
    Alert::ClearAnswers();
    Alert::SetAnswerProc(Operator);
    T3CalibMenu::Tlv4Calibration();
    EXPECT_TRUE(DatedBetween(Notebook(), "Calibration date of TLV4_USB: ", began)) << began;
  });
  EXPECT_TRUE(Has(Alerts(), "Calibration successful.")) << Alerts();
  EXPECT_TRUE(Exists(Path("SCALE-123456.TLV")));
  EXPECT_TRUE(Exists(Path("CFAST-123456.TLV")));
}

TEST_F(CalibrationRun, AllBoardsOfTheRackInTheirOrderWithTheDoubledReference) {
  UseRack(kThreeBoards);
  Run([this] {
    PutRangeFile("Selftest_cc_true.TLV", kDoubledReference);
    Start();
    T3CalibMenu::Tlv4Calibration();
  });
  EXPECT_TRUE(Has(Alerts(), "Calibration successful.")) << Alerts();
  const char* extensions[] = {".TLV", ".TL2", ".TL3"};
  for (int board = 0; board < 3; ++board) {
    const std::string extension = extensions[board];
    EXPECT_EQ(ScaleFileValues(Path("SCALE-123456" + extension)), std::make_pair(StandardMark(board, 0), 0.001f));
    EXPECT_EQ(ScaleFileValues(Path("SCALE-123456_Ext" + extension)), std::make_pair(ExtendedMark(board, 0), 0.004f));
    EXPECT_TRUE(std::filesystem::exists(Path("CFAST-123456" + extension))) << extension;
  }
  EXPECT_EQ(TempFiles(), std::vector<std::string>{});
  ASSERT_EQ(script.notebooks.size(), 3u);
  // Every position is calibrated before the first offsets are asked for,
  // and each keeps its two temporary files until the store.
  const std::vector<std::string>& first = script.notebooks[0];
  for (int board = 1; board <= 3; ++board) {
    const std::string name = "TLV4_USB/3, " + std::to_string(board) + ". amplifier";
    EXPECT_NE(LineWith(first, name + ": Calibrating ..."), "") << name;
    EXPECT_NE(LineWith(first, name + ": Calibration successful!   "), "") << name;
    EXPECT_NE(LineWith(first, name + ": Generating CFast Table successful!"), "") << name;
  }
  EXPECT_EQ(script.tempFiles[0], (std::vector<std::string>{
                                     "SCALE-123456.TL2_temp", "SCALE-123456.TL3_temp", "SCALE-123456.TLV_temp",
                                     "SCALE-123456_Ext.TL2_temp", "SCALE-123456_Ext.TL3_temp",
                                     "SCALE-123456_Ext.TLV_temp"}));
  EXPECT_NE(LineWith(script.notebooks[2], "TLV4_USB/3, 2. amplifier: Calibrating VpOffset successful."), "");
}

// A T board behind a selector of four probes, its records in files.
constexpr char kFourProbes[] =
    "analog = true\nboards.0.letter = T\nboards.0.eeprom = small\n"
    "selectors.0.probes = 4\nselectors.0.eeprom_text = 123456F01x04\n";

TEST_F(CalibrationRun, AllProbesOfTheSelectorInTheirOrderWithTheDoubledReference) {
  UseRack(kFourProbes);
  Run([this] {
    PutRangeFile("Selftest_cc_true.TLV", kDoubledReference);
    Start();
    T3CalibMenu::Tlv4Calibration();
  });
  EXPECT_TRUE(Has(Alerts(), "Calibration successful.")) << Alerts();
  EXPECT_TRUE(Has(Alerts(), "Calibrate all or the active probe only:")) << Alerts();
  const char* suffixes[] = {"", "_2", "_3", "_4"};
  for (int position = 1; position <= 4; ++position) {
    const std::string suffix = suffixes[position - 1];
    EXPECT_EQ(ScaleFileValues(Path("SCALE-123456.TLV" + suffix)), std::make_pair(StandardMark(0, position), 0.001f))
        << position;
    EXPECT_EQ(ScaleFileValues(Path("SCALE-123456_Ext.TLV" + suffix)),
              std::make_pair(ExtendedMark(0, position), 0.004f))
        << position;
    EXPECT_TRUE(Exists(Path("CFAST-123456.TLV" + suffix))) << position;
  }
  EXPECT_EQ(TempFiles(), std::vector<std::string>{});
  ASSERT_EQ(script.notebooks.size(), 4u);
  const std::vector<std::string>& first = script.notebooks[0];
  for (int position = 1; position <= 4; ++position) {
    const std::string name = ", " + std::to_string(position) + ". probe";
    EXPECT_NE(LineWith(first, name + ": Calibration successful!   "), "") << name;
    EXPECT_NE(LineWith(first, name + ": Generating CFast Table successful!"), "") << name;
  }
  EXPECT_EQ(script.tempFiles[0].size(), 8u);
  EXPECT_NE(LineWith(script.notebooks[3], ", 3. probe: Calibrating VpOffset successful."), "");
}

// Three TLV 4 Plus boards on a ZRV-28, each behind a selector of two
// probes: the offsets of each position end in the high range with the model
// circuit at 10 MOhm on its probe. The ZRV-28 has one clipping flag for
// every board, so a board left there would clip through the clipping test
// of the re-initialisation's first board; each position goes back to its
// power-on state instead.
TEST_F(CalibrationRun, NoPositionLeavesTheOffsetsInTheHighRange) {
  constexpr int kType = 1;
  constexpr int kTlv4Plus = 2;
  UseRack("interface = zrv28\nanalog = true\nboards_per_rack = 3\n"
          "boards.0.letter = Q\nboards.1.letter = Q\nboards.2.letter = Q\n"
          "selectors.0.boards = 3\nselectors.0.probes = 2\nselectors.0.eeprom_text = 123456F03x02\n");
  script.vpLeavesHighRange = true;
  Run([this] {
    Choose(kType, kTlv4Plus);
    PutRangeFile("Selftest_cc_true.TLV");
    Start();
    T3CalibMenu::Tlv4Calibration();
  });
  EXPECT_TRUE(Has(Alerts(), "Calibration successful.")) << Alerts();
  EXPECT_FALSE(Has(Alerts(), "clipping indicator cannot be cleared")) << Alerts();
}

TEST_F(CalibrationRun, ADryRunOverSixteenProbesStoresEveryPosition) {
  // Measuring nothing, it needs no analog model.
  UseRack("boards.0.eeprom = small\n"
          "selectors.0.probes = 16\nselectors.0.eeprom_text = 123456F01x16\n");
  Run([this] {
    PutRangeFile("Selftest_cc_true.TLV");
    PutFile("TlvTest.Off", "");
    Start();
    Strings::Assign(T3Init::ScaleFileName, std::string_view(Path("SCALE-123456.TLV")));
    script.dryRunAnswer = 1;
    T3CalibMenu::Tlv4Calibration();
    Alert::ClearAnswers();
    EXPECT_NE(LineWith(Notebook(), ", 16. probe: Calibration successful!   "), "");
  });
  EXPECT_TRUE(Has(Alerts(), "Calibration successful.")) << Alerts();
  for (int position = 1; position <= 16; ++position) {
    const std::string suffix = position == 1 ? "" : "_" + std::to_string(position);
    EXPECT_EQ(ScaleFileValues(Path("SCALE-123456.TLV" + suffix)).first, StandardMark(0, position)) << position;
  }
}

constexpr char kTwoBoards[] =
    "boards_per_rack = 2\nanalog = true\nboards.0.eeprom = small\nboards.1.eeprom = small\n";

TEST_F(CalibrationRun, AFailedPositionIsNotStoredAndTheOthersAre) {
  UseRack(kTwoBoards);
  Run([this] {
    PutRangeFile("Selftest_cc_true.TLV");
    Start();
    script.failing = {{0, 0}};
    T3CalibMenu::Tlv4Calibration();
    EXPECT_NE(LineWith(Notebook(), "TLV4_USB/2, 1. amplifier: Calibration failed!"), "");
  });
  EXPECT_TRUE(Has(Alerts(), "Some errors occurred during the calibration!")) << Alerts();
  EXPECT_FALSE(Exists(Path("SCALE-123456.TLV")));
  EXPECT_EQ(ScaleFileValues(Path("SCALE-123456.TL2")), std::make_pair(StandardMark(1, 0), 0.001f));
}

TEST_F(CalibrationRun, AbortAtTheSecondBoardsModelCircuitStoresTheFirstOnly) {
  UseRack(kTwoBoards);
  Run([this] {
    PutRangeFile("Selftest_cc_true.TLV");
    Start();
    script.abortVpAtBoard = 1;
    T3CalibMenu::Tlv4Calibration();
    EXPECT_NE(LineWith(Notebook(), "Calibrating VpOffset aborted!"), "");
  });
  EXPECT_TRUE(Has(Alerts(), "Calibration aborted.")) << Alerts();
  EXPECT_EQ(ScaleFileValues(Path("SCALE-123456.TLV")), std::make_pair(StandardMark(0, 0), 0.001f));
  EXPECT_FALSE(Exists(Path("SCALE-123456.TL2")));
}

// Two T boards: each position's doubled-reference range makes two
// temporary files.
constexpr char kTwoDoubledReferenceBoards[] =
    "boards_per_rack = 2\nanalog = true\nboards.0.letter = T\nboards.1.letter = T\n"
    "boards.0.eeprom = small\nboards.1.eeprom = small\n";

// A run removes the temporary files of what it did not store (its stores
// remove those of what it did); one that cannot be removed is named,
// whether its position was stored or not.
TEST_F(CalibrationRun, AnAbortedOrFailedRunRemovesTheTemporaryFilesOfWhatItDidNotStore) {
  struct Case {
    const char* what;
    int abortVpAtBoard;
    std::set<std::pair<int, int>> failingExtended;
    std::string heldTempFile;
    int heldAtBoard;
    const char* alert;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"aborted at the second board's offsets", 1, {}, "", -1, "Calibration aborted.", {}},
      {"the second board's doubled reference failed", -1, {{1, 0}}, "", -1, "Some errors occurred", {}},
      {"a folder holds on to one", 1, {}, "SCALE-123456.TL2_temp", 1, "Calibration aborted.",
       {"SCALE-123456.TL2_temp"}},
      {"a folder holds on to one of a position stored", -1, {}, "SCALE-123456.TLV_temp", 1, "Calibration successful.",
       {"SCALE-123456.TLV_temp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseRack(kTwoDoubledReferenceBoards);
    std::string notebook;
    Run([&] {
      PutRangeFile("Selftest_cc_true.TLV", kDoubledReference);
      Start();
      script.abortVpAtBoard = c.abortVpAtBoard;
      script.failingExtended = c.failingExtended;
      script.heldTempFile = c.heldTempFile;
      script.heldAtBoard = c.heldAtBoard;
      T3CalibMenu::Tlv4Calibration();
      for (const std::string& line : Notebook()) notebook += line + "\n";
    });
    EXPECT_TRUE(Has(Alerts(), c.alert)) << Alerts();
    EXPECT_EQ(ScaleFileValues(Path("SCALE-123456.TLV")).first, StandardMark(0, 0)) << "the first board is stored";
    EXPECT_EQ(TempFiles(), c.left);
    const std::string held = "Temporary file '" + Path(c.heldTempFile) + "' could not be removed: ";
    EXPECT_EQ(Has(notebook, held), !c.heldTempFile.empty()) << notebook;
    if (!c.heldTempFile.empty()) std::filesystem::remove_all(Path(c.heldTempFile));
    script = Script{};
    script.folder = Dir();
  }
}

// Two boards that differ: an R board without the doubled reference and a
// T board with it, in the order given. Each board's records are stored
// whole, each with its own options: the doubled reference's only where
// the board has it, and no temporary file is left, whichever board the
// run measured last.
void CalibrationRun::ExpectEachBoardStoredWithItsOwnOptions(const std::string& letters) {
  UseRack("boards_per_rack = 2\nanalog = true\nboards.0.eeprom = small\nboards.1.eeprom = small\n"
          "boards.0.letter = " + letters.substr(0, 1) + "\nboards.1.letter = " + letters.substr(1, 1) + "\n");
  Run([&] {
    PutRangeFile("Selftest_cc_true.TLV", kDoubledReference);
    Start();
    T3CalibMenu::Tlv4Calibration();
  });
  EXPECT_TRUE(Has(Alerts(), "Calibration successful.")) << Alerts();
  EXPECT_FALSE(Has(Alerts(), "temp. SCALE file")) << Alerts();
  const char* extensions[] = {".TLV", ".TL2"};
  for (int board = 0; board < 2; ++board) {
    SCOPED_TRACE(letters.substr(static_cast<std::size_t>(board), 1));
    const std::string extension = extensions[board];
    EXPECT_EQ(ScaleFileValues(Path("SCALE-123456" + extension)), std::make_pair(StandardMark(board, 0), 0.001f));
    EXPECT_TRUE(Exists(Path("CFAST-123456" + extension)));
    const std::string extended = Path("SCALE-123456_Ext" + extension);
    if (letters[static_cast<std::size_t>(board)] == 'T') {
      EXPECT_EQ(ScaleFileValues(extended), std::make_pair(ExtendedMark(board, 0), 0.004f));
    } else {
      EXPECT_FALSE(Exists(extended));
    }
  }
  EXPECT_EQ(TempFiles(), std::vector<std::string>{});
}

TEST_F(CalibrationRun, ADoubledReferenceBoardAfterOneWithoutStoresEachBoardsOwnRecords) {
  ExpectEachBoardStoredWithItsOwnOptions("RT");
}

TEST_F(CalibrationRun, ADoubledReferenceBoardBeforeOneWithoutStoresEachBoardsOwnRecords) {
  ExpectEachBoardStoredWithItsOwnOptions("TR");
}

// A reference-gain-trim board (Y) beside one without (R), in the order
// given: the trim pass after the store visits the Y board, whichever board
// the run ended on, and no other.
void CalibrationRun::ExpectTheTrimOfTheTrimmedBoardOnly(const std::string& letters) {
  UseRack("boards_per_rack = 2\nanalog = true\nboards.0.eeprom = small\nboards.1.eeprom = small\n"
          "boards.0.letter = " + letters.substr(0, 1) + "\nboards.1.letter = " + letters.substr(1, 1) + "\n");
  std::vector<std::string> notebook;
  Run([&] {
    PutRangeFile("Selftest_cc_true.TLV", kDoubledReference);
    Start();
    T3CalibMenu::Tlv4Calibration();
    notebook = Notebook();
  });
  for (int board = 0; board < 2; ++board) {
    const std::string name = "TLV4_USB/2, " + std::to_string(board + 1) + ". amplifier: Calibrating RefGainTrimDac...";
    EXPECT_EQ(LineWith(notebook, name) != "", letters[static_cast<std::size_t>(board)] == 'Y') << name;
  }
}

TEST_F(CalibrationRun, TheTrimPassVisitsATrimmedFirstBoard) { ExpectTheTrimOfTheTrimmedBoardOnly("YR"); }

TEST_F(CalibrationRun, TheTrimPassLeavesAnUntrimmedFirstBoard) { ExpectTheTrimOfTheTrimmedBoardOnly("RY"); }

// On the ZRV-24 a C board, whose chip carries the serial number, and an A
// board, which has none: each board's records go under its own name, the
// C board's under the serial number and the A board's under none, which
// is what the program started again reads them by: it finds both, asks
// for no file, and dates both boards.
TEST_F(CalibrationRun, ABoardWithoutASerialNumberBesideOneWithIsStoredUnderItsOwnName) {
  constexpr int kType = 1;
  constexpr int kTlv3 = 0;
  UseRack("interface = zrv24\nboards_per_rack = 2\nanalog = true\n"
          "boards.0.letter = C\nboards.0.eeprom = small\nboards.1.letter = A\n");
  const std::string began = CalendarDay();
  Run([this] {
    Choose(kType, kTlv3);
    PutRangeFile("Selftest_cc_true.TLV");
    Start();
    T3CalibMenu::Tlv4Calibration();
  });
  EXPECT_TRUE(Has(Alerts(), "Calibration successful.")) << Alerts();
  EXPECT_EQ(ScaleFileValues(Path("SCALE-123456.TLV")), std::make_pair(StandardMark(0, 0), 0.001f));
  EXPECT_EQ(ScaleFileValues(Path("SCALE.TL2")), std::make_pair(StandardMark(1, 0), 0.001f));
  EXPECT_TRUE(Exists(Path("CFAST-123456.TLV")));
  EXPECT_TRUE(Exists(Path("CFAST.TL2")));
  EXPECT_FALSE(Exists(Path("SCALE.TLV")));
  std::vector<std::string> notebook;
  Run([&] {
    Choose(kType, kTlv3);
    Alert::SetAnswerProc(Operator);
    Initialize();
    notebook = Notebook();
  });
  EXPECT_FALSE(Has(Alerts(), "to load")) << Alerts();
  EXPECT_TRUE(DatedBetween(notebook, "   TLV3_1: ", began)) << began;
  EXPECT_TRUE(DatedBetween(notebook, "   TLV3_2: ", began)) << began;
}

// Once a scale file was taken over, the QRN 5+5's device check shuts the
// amplifier down board by board, down to the first: the preparation of
// another board stays on that board, so that a run over all boards goes on
// to the next.
TEST_F(CalibrationRun, PreparingABoardAfterAScaleFileWasTakenOverStaysOnThatBoard) {
  UseRack(kTwoBoards);
  Run([] {
    Start();
    T3Base::Initialized = true;
    T3CalibMenu::SetTlvBoard(1);
    ASSERT_TRUE(T3CalibMenu::PrepareTlv3(false));
    EXPECT_EQ(Board(), 1);
  });
}

TEST_F(CalibrationRun, ACFastTableThatFailsSaysWhyAndTheScaleIsStoredAll) {
  struct Case {
    std::int32_t result;
    const char* reason;
  };
  const Case cases[] = {{1, "Noise suspiciously low"},
                        {2, "Noise was high"},
                        {3, "Saturation occurred"},
                        {4, "Matrix singular"},
                        {7, "Unknown error"}};
  UseRack("analog = true\nboards.0.eeprom = small\n");
  Run([&] {
    PutRangeFile("Selftest_cc_true.TLV");
    Start();
    for (const Case& c : cases) {
      script.cFastResult = c.result;
      std::filesystem::remove(Path("SCALE-123456.TLV"));
      T3CalibMenu::PK518Calibration();
      EXPECT_NE(LineWith(Notebook(), std::string(c.reason) + " while generating C-fast table."), "") << c.reason;
      EXPECT_NE(LineWith(Notebook(), "TLV4_USB: Generating CFast Table failed!"), "") << c.reason;
      EXPECT_TRUE(Exists(Path("SCALE-123456.TLV"))) << c.reason;
      // The table that failed stays out of the store.
      EXPECT_FALSE(Exists(Path("CFAST-123456.TLV"))) << c.reason;
    }
  });
  EXPECT_EQ(Alerts().find("Calibration successful."), std::string::npos) << Alerts();
}

// The C-fast table itself, on a board whose C-fast 2 dies once the
// position's steps are done.
std::int32_t MakeCFastTableOfADeadCFast2(bool verbose) {
  SimulatedHardware::Rack()->ChangeBoard(0, Board(), [](AmplifierBoardConfig& board) { board.faults.c_fast2_dead = true; });
  return T3MakeAuto::MakeCFastTable(verbose);
}

TEST_F(CalibrationRun, ASingularCFastTableLeavesTheOldTableBesideTheNewScale) {
  UseRack("analog = true\nboards.0.eeprom = small\n");
  Run([this] {
    PutRangeFile("Selftest_cc_true.TLV");
    Start();
    T3CalibMenu::Tlv4Calibration();
    T3CalibMenu::SetCalibrationSteps({CalibAll, CalibVrefX2, VpOffsets, MakeCFastTableOfADeadCFast2});
    std::filesystem::remove(Path("SCALE-123456.TLV"));
    const std::size_t first = Notebook().size();
    T3CalibMenu::Tlv4Calibration();
    const std::vector<std::string> notebook = Notebook();
    const std::vector<std::string> second(notebook.begin() + static_cast<std::ptrdiff_t>(first), notebook.end());
    EXPECT_NE(LineWith(second, "Matrix singular while generating C-fast table."), "");
    EXPECT_NE(LineWith(second, "TLV4_USB: Generating CFast Table failed!"), "");
  });
  EXPECT_TRUE(Has(Alerts(), "Some errors occurred during the calibration!")) << Alerts();
  EXPECT_EQ(ScaleFileValues(Path("SCALE-123456.TLV")), std::make_pair(StandardMark(0, 0), 0.001f));
  // The first run's table, not the singular one with its zero kernels.
  EXPECT_EQ(CFastFileInterval(Path("CFAST-123456.TLV")), static_cast<float>(StandardMark(0, 0)));
}

TEST_F(CalibrationRun, AScaleFolderThatDoesNotExistStopsTheRunBeforeItMeasures) {
  Run([this] {
    Start();
    const std::string scale = Path("missing/SCALE-123456.TLV");
    Strings::Assign(T3Init::ScaleFileName, std::string_view(scale));
    T3CalibMenu::Tlv4Calibration();
    T3Base::ScaleFromDisk = true;
    Strings::Assign(T3Init::ScaleFileName, std::string_view(scale));
    T3CalibMenu::Tlv4Calibration();
    T3Base::ScaleFromDisk = false;
  });
  EXPECT_TRUE(Has(Alerts(), "Error creating temporary file,")) << Alerts();
  EXPECT_TRUE(Has(Alerts(), "Error creating scale file,")) << Alerts();
  EXPECT_TRUE(Has(Alerts(), Path("missing/SCALE-123456.TLV_temp"))) << Alerts();
  EXPECT_FALSE(Has(Alerts(), "shield")) << Alerts();
  EXPECT_TRUE(script.notebooks.empty());
}

// The check that a run's result can be stored touches no file it did not
// make: the temporary file a run cut short left and a scale file keep what
// they hold, and nothing of the check is left behind.
TEST_F(CalibrationRun, TheCheckBeforeARunLeavesEveryFileAsItWas) {
  std::vector<std::string> files;
  Run([&] {
    Start();
    PutFile("SCALE-123456.TLV_temp", "left by a run cut short");
    Strings::Assign(T3Init::ScaleFileName, std::string_view(Path("SCALE-123456.TLV")));
    EXPECT_TRUE(T3CalibMenu::ScaleIsWritable());
    EXPECT_EQ(FileContent("SCALE-123456.TLV_temp"), "left by a run cut short");
    T3Base::ScaleFromDisk = true;
    EXPECT_TRUE(T3CalibMenu::ScaleIsWritable());
    EXPECT_FALSE(Exists(Path("SCALE-123456.TLV")));
    PutFile("SCALE-123456.TLV", "a scale file");
    EXPECT_TRUE(T3CalibMenu::ScaleIsWritable());
    EXPECT_EQ(FileContent("SCALE-123456.TLV"), "a scale file");
    T3Base::ScaleFromDisk = false;
    for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("SCALE") || name.starts_with(".SCALE")) files.push_back(name);
    }
  });
  std::ranges::sort(files);
  EXPECT_EQ(files, (std::vector<std::string>{"SCALE-123456.TLV", "SCALE-123456.TLV_temp"}));
  EXPECT_EQ(Alerts().find("write access failed"), std::string::npos) << Alerts();
}

TEST_F(CalibrationRun, ATruncatedExtendedTemporaryFileKeepsTheOldExtendedRecord) {
  UseRack("analog = true\nboards.0.letter = T\nboards.0.eeprom = small\n");
  Run([this] {
    PutRangeFile("Selftest_cc_true.TLV", kDoubledReference);
    Start();
    script.abortVpAtBoard = -1;
    T3CalibMenu::SetCalibrationSteps({CalibAll, CalibVrefX2, [](bool freezeFirst, bool useStored) {
                                        // The operator's disk loses the file's end meanwhile.
                                        std::filesystem::resize_file(script.folder + "SCALE-123456_Ext.TLV_temp", 100);
                                        return VpOffsets(freezeFirst, useStored);
                                      },
                                      MakeCFastTable});
    T3CalibMenu::Tlv4Calibration();
  });
  // The alert says why and which of the temporary files it refused.
  EXPECT_TRUE(Has(Alerts(), "Error loading temp. SCALE file: This is not a SCALE file (file length mismatch). File \"" +
                                Path("SCALE-123456_Ext.TLV_temp") + "\"."))
      << Alerts();
  EXPECT_TRUE(Has(Alerts(), "Some errors occurred during the calibration!")) << Alerts();
  // The position's records stay as they were, none: a standard record
  // without its extended one would be half a calibration.
  EXPECT_FALSE(Exists(Path("SCALE-123456.TLV")));
  EXPECT_FALSE(Exists(Path("SCALE-123456_Ext.TLV")));
  EXPECT_FALSE(Exists(Path("CFAST-123456.TLV")));
}

TEST_F(CalibrationRun, AnExtendedStoreThatFailsKeepsItsTemporaryFiles) {
  UseRack("analog = true\nboards.0.letter = T\nboards.0.eeprom = small\n");
  Run([this] {
    PutRangeFile("Selftest_cc_true.TLV", kDoubledReference);
    // A folder where the extended record's file would go.
    std::filesystem::create_directory(Path("SCALE-123456_Ext.TLV"));
    Start();
    T3CalibMenu::Tlv4Calibration();
    EXPECT_NE(LineWith(Notebook(), "Ext.Stim.Range scale file failed to store (\"" + Path("SCALE-123456_Ext.TLV") +
                                       "\": "),
              "");
  });
  EXPECT_TRUE(Has(Alerts(), "Some errors occurred during the calibration!")) << Alerts();
  EXPECT_TRUE(Has(Alerts(), "TLV4_USB: temporary files kept: " + Path("SCALE-123456.TLV_temp") + ", " +
                                Path("SCALE-123456_Ext.TLV_temp")))
      << Alerts();
  EXPECT_FALSE(Exists(Path("SCALE-123456.TLV")));
  EXPECT_FALSE(Exists(Path("CFAST-123456.TLV")));
  EXPECT_EQ(TempFiles(), (std::vector<std::string>{"SCALE-123456.TLV_temp", "SCALE-123456_Ext.TLV_temp"}));
}

TEST_F(CalibrationRun, ADryRunStoresTheDefaultRecordsOnlyWhenTheOperatorSaysSo) {
  constexpr int kYes = 1;
  constexpr int kNo = 2;
  // Measuring nothing, it needs no analog model.
  UseRack("boards_per_rack = 2\nboards.0.eeprom = small\nboards.1.eeprom = small\n");
  Run([this] {
    PutRangeFile("Selftest_cc_true.TLV");
    PutFile("TlvTest.Off", "");
    Start();
    for (const int answer : {0, kNo, kYes}) {
      // The scale files' folder stays the current one, where the switch is.
      Strings::Assign(T3Init::ScaleFileName, std::string_view(Path("SCALE-123456.TLV")));
      script.dryRunAnswer = answer;
      T3CalibMenu::Tlv4Calibration();
      Alert::ClearAnswers();
      const bool stored = answer == kYes;
      // This run's lines: from its first position on.
      std::vector<std::string> notebook = Notebook();
      const auto first = std::ranges::find_if(notebook.rbegin(), notebook.rend(), [](const std::string& line) {
        return Has(line, "1. amplifier: Calibrating ...");
      });
      notebook.erase(notebook.begin(), first.base());
      EXPECT_EQ(LineWith(notebook, "Dry run: nothing stored.").empty(), stored) << answer;
      EXPECT_EQ(Exists(Path("SCALE-123456.TLV")), stored) << answer;
      EXPECT_EQ(Exists(Path("SCALE-123456.TL2")), stored) << answer;
    }
  });
  EXPECT_TRUE(Has(Alerts(), "Dry run: no calibration was measured. Store the default records anyway?")) << Alerts();
  EXPECT_TRUE(script.notebooks.empty());
}

// ---- Records in the boards' chips --------------------------------------------

// The medium range's gain trim words of the standard and the extended
// scale block and the C-fast block's first sample interval, read from the
// board's chip; -1 for a block that does not read as a record.
struct ChipRecords {
  int standard = -1;
  int extended = -1;
  float cFast = -1.0f;
  bool operator==(const ChipRecords&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ChipRecords& r) {
  return out << "{" << r.standard << ", " << r.extended << ", " << r.cFast << "}";
}

ChipRecords ReadChip(int board) {
  T3Panel::SetT3Board(board);
  std::string message;
  ChipRecords records;
  if (T3EEPROM::ReadScale(message)) records.standard = T3Scale::Scale.Range[kMedium].GainTrimDac;
  T3Base::ForceVrefX2 = true;
  if (T3EEPROM::ReadScale(message)) records.extended = T3Scale::Scale.Range[kMedium].GainTrimDac;
  T3Base::ForceVrefX2 = false;
  if (T3EEPROM::ReadCFast(message)) records.cFast = T3Auto::CFastTable.Tables[0].SampleInterval;
  return records;
}

// The records a position's run leaves on the chip.
ChipRecords Calibrated(int board) {
  return {StandardMark(board, 0), ExtendedMark(board, 0), static_cast<float>(StandardMark(board, 0))};
}

// A dry run also gives each position a C-fast table of its own, so that
// the C-fast blocks show whose table they hold.
bool CalibAllWithCFast(T3TestUt::HFRangeResults& hf) {
  T3Auto::CFastTable.Tables[0].SampleInterval = static_cast<float>(StandardMark(Board(), Position()));
  return CalibAll(hf);
}

// The backup files of the blocks replaced on the board.
int Backups(const std::string& folder, int board) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("EEPROM_") && Has(name, "_b" + std::to_string(board) + "_") && name.ends_with(".bak")) {
      ++count;
    }
  }
  return count;
}

TEST_F(CalibrationRun, TheRacksChipsTakeEveryPositionsRecordsAndAFailedWriteOnlyItsOwn) {
  constexpr int kYes = 1;
  struct Case {
    const char* what;
    const char* fault;  // of board 1's chip
    ChipRecords board1;
    const char* line;
    std::vector<std::string> tempFiles;
  };
  const std::vector<std::string> board1Temp = {"SCALE-123456.TL2_temp", "SCALE-123456_Ext.TL2_temp"};
  // Board 1's extended block begins at page 244: its ID's first byte, 'T',
  // reads back as 'U'.
  const Case cases[] = {
      {"sound chips", "", Calibrated(1), "", {}},
      {"board 1 loses its writes", "boards.1.eeprom_faults.writes_lost = true\n", {},
       "Scale file failed to store (Content read back is NOT equal to the written one.): the EEPROM keeps the "
       "records of before.",
       board1Temp},
      // The blocks written before go back to what the chip held, none.
      {"board 1's extended block is stuck",
       "boards.1.eeprom_faults.stuck_address = 62464\nboards.1.eeprom_faults.stuck_high = true\n", {},
       "Ext.Stim.Range scale file failed to store (Content read back is NOT equal to the written one.): the EEPROM "
       "keeps the records of before.",
       board1Temp},
      // Board 1's C-fast block begins at page 76.
      {"board 1's C-fast block is stuck",
       "boards.1.eeprom_faults.stuck_address = 19456\nboards.1.eeprom_faults.stuck_high = true\n", {},
       "CFast Table failed to store (Content read back is NOT equal to the written one.): the EEPROM keeps the "
       "records of before.",
       board1Temp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Measuring nothing, a dry run needs no analog model.
    UseRack(std::string("boards_per_rack = 3\nboards.0.letter = T\nboards.1.letter = T\nboards.2.letter = T\n") +
            c.fault);
    std::filesystem::remove_all(Path("state"));
    for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
      if (entry.path().extension() == ".bak" || Has(entry.path().filename().string(), "_temp")) {
        std::filesystem::remove(entry.path());
      }
    }
    std::vector<ChipRecords> chips;
    std::vector<std::string> notebook;
    Run([&] {
      PutRangeFile("Selftest_cc_true.TLV", kDoubledReference);
      PutFile("TlvTest.Off", "");
      Start();
      T3CalibMenu::SetCalibrationSteps({CalibAllWithCFast, CalibVrefX2, VpOffsets, MakeCFastTable});
      // The temporary files' folder stays the current one, where the switch is.
      Strings::Assign(T3Init::ScaleFileName, std::string_view(Path("SCALE-123456.TLV")));
      script.dryRunAnswer = kYes;
      T3CalibMenu::Tlv4Calibration();
      Alert::ClearAnswers();
      notebook = Notebook();
      for (int board = 0; board < 3; ++board) chips.push_back(ReadChip(board));
    });
    ASSERT_EQ(chips.size(), 3u);
    for (const int board : {0, 2}) {
      EXPECT_EQ(chips[static_cast<std::size_t>(board)], Calibrated(board)) << board;
      // Each block was backed up before it was replaced.
      EXPECT_EQ(Backups(script.folder, board), 3) << board;
    }
    EXPECT_EQ(chips[1], c.board1);
    EXPECT_EQ(TempFiles(), c.tempFiles);
    if (*c.line == 0) {
      EXPECT_TRUE(Has(Alerts(), "Calibration successful.")) << Alerts();
    } else {
      EXPECT_NE(LineWith(notebook, c.line), "");
      EXPECT_TRUE(Has(Alerts(), "Some errors occurred during the calibration!")) << Alerts();
    }
  }
}

TEST_F(CalibrationRun, ABoardThatStopsAnsweringIsGivenUpAndTheOneBeforeIsStored) {
  constexpr int kYes = 1;
  // Measuring nothing, it needs no analog model.
  UseRack("boards_per_rack = 2\nboards.0.eeprom = small\nboards.1.eeprom = small\n");
  Run([this] {
    PutRangeFile("Selftest_cc_true.TLV");
    PutFile("TlvTest.Off", "");
    Start();
    // Board 1 goes silent once board 0 is calibrated.
    T3CalibMenu::SetCalibrationSteps({[](T3TestUt::HFRangeResults& hf) {
                                        SimulatedHardware::Rack()->ChangeBoard(
                                            0, 1, [](AmplifierBoardConfig& board) { board.present = false; });
                                        return CalibAll(hf);
                                      },
                                      CalibVrefX2, VpOffsets, MakeCFastTable});
    Strings::Assign(T3Init::ScaleFileName, std::string_view(Path("SCALE-123456.TLV")));
    script.dryRunAnswer = kYes;
    script.dryRunAfter = "Cannot read from";
    T3CalibMenu::Tlv4Calibration();
    Alert::ClearAnswers();
    EXPECT_NE(LineWith(Notebook(), "Initialization of TLV4_USB FAILED !"), "");
    // The slots are unfrozen: the live record reaches board 0's slot again.
    T3Panel::SetT3Board(0);
    T3Scale::Scale.Range[kMedium].GainTrimDac = 1234;
    T3Panel::SetT3Board(1);
    T3Panel::SetT3Board(0);
    EXPECT_EQ(T3Scale::Scale.Range[kMedium].GainTrimDac, 1234);
  });
  EXPECT_TRUE(Has(Alerts(), "Some errors occurred during the calibration!")) << Alerts();
  EXPECT_EQ(ScaleFileValues(Path("SCALE-123456.TLV")).first, StandardMark(0, 0));
  EXPECT_FALSE(Exists(Path("SCALE-123456.TL2")));
}

// Y boards whose reference-gain trim cannot find its null: one failed trim
// fails the run, also beside a good one, and the records are stored.
struct TrimRun {
  const char* name;
  const char* rack;
  std::vector<std::string> lines;
};

class TrimRunTest : public CalibrationRun, public ::testing::WithParamInterface<TrimRun> {};

TEST_P(TrimRunTest, AFailedTrimFailsTheRun) {
  UseRack(GetParam().rack);
  Run([this] {
    PutRangeFile("Selftest_cc_true.TLV", kDoubledReference);
    Start();
    T3CalibMenu::Tlv4Calibration();
    const std::vector<std::string> notebook = Notebook();
    for (const std::string& line : GetParam().lines) EXPECT_NE(LineWith(notebook, line), "") << line;
  });
  EXPECT_TRUE(Has(Alerts(), "Some errors occurred during the calibration!")) << Alerts();
  EXPECT_FALSE(Has(Alerts(), "Calibration successful.")) << Alerts();
  EXPECT_EQ(ScaleFileValues(Path("SCALE-123456.TLV")).first, StandardMark(0, 0));
}

INSTANTIATE_TEST_SUITE_P(
    YBoards, TrimRunTest,
    ::testing::Values(
        TrimRun{"WithoutATrimNull",
                "analog = true\nboards.0.letter = Y\nboards.0.eeprom = small\n"
                "boards.0.analog.ref_trim_balance.0 = 6000\nboards.0.analog.ref_trim_balance.1 = 6000\n",
                {"TLV4_USB: Calibrating RefGainTrimDac...", "TLV4_USB: Calibrating RefGainTrimDac failed!"}},
        TrimRun{"OneWithoutAmongGoodOnes",
                "analog = true\nboards_per_rack = 2\nboards.0.letter = Y\nboards.1.letter = Y\n"
                "boards.0.eeprom = small\nboards.1.eeprom = small\n"
                "boards.1.analog.ref_trim_balance.0 = 6000\nboards.1.analog.ref_trim_balance.1 = 6000\n",
                {": Calibrating RefGainTrimDac successful.",
                 "TLV4_USB/2, 2. amplifier: Calibrating RefGainTrimDac failed!"}}),
    [](const ::testing::TestParamInfo<TrimRun>& info) { return std::string(info.param.name); });

// Each of two Y boards, their trims' nulls apart, keeps the trims the run
// found for it in its own results, which its protocol file shows: the
// results of the board the pass ended at held them both, the other's none.
// In two racks the second board's cable comes from its own rack's DA-0,
// the program's DA-4.
struct TwoTrimmedBoards {
  const char* name;
  const char* rack;
};

class TwoTrimmedBoardsRun : public CalibrationRun, public ::testing::WithParamInterface<TwoTrimmedBoards> {};

TEST_P(TwoTrimmedBoardsRun, EachBoardsTrimGoesIntoItsOwnResults) {
  UseRack(GetParam().rack);
  std::vector<std::pair<double, double>> trims;
  Run([&] {
    PutRangeFile("Selftest_cc_true.TLV", kDoubledReference);
    Start();
    T3CalibMenu::Tlv4Calibration();
    for (std::int32_t board = 0; board < 2; ++board) {
      T3TestUt::MuxTestResults* mux = nullptr;
      T3TestUt::SelfTestResults* results = nullptr;
      T3TestUt::HFRangeResults* hf = nullptr;
      ASSERT_TRUE(T3TestUt::SetResultsPointers(board, 0, mux, results, hf));
      trims.emplace_back(results->Probe.RefGainTrim.Value[2].Value, results->Probe.RefGainTrim.Value[3].Value);
    }
  });
  EXPECT_TRUE(Has(Alerts(), "Calibration successful.")) << Alerts();
  ASSERT_EQ(trims.size(), 2u);
  constexpr double kTrimCodes = 8.0;
  EXPECT_NEAR(trims[0].first, 2611.0, kTrimCodes);
  EXPECT_NEAR(trims[0].second, 2493.0, kTrimCodes);
  EXPECT_NEAR(trims[1].first, 2900.0, kTrimCodes);
  EXPECT_NEAR(trims[1].second, 2200.0, kTrimCodes);
}

INSTANTIATE_TEST_SUITE_P(
    YBoards, TwoTrimmedBoardsRun,
    ::testing::Values(TwoTrimmedBoards{"InOneRack",
                                       "analog = true\nboards_per_rack = 2\nboards.0.letter = Y\nboards.1.letter = Y\n"
                                       "boards.0.eeprom = small\nboards.1.eeprom = small\n"
                                       "boards.1.analog.ref_trim_balance.0 = 2900\n"
                                       "boards.1.analog.ref_trim_balance.1 = 2200\n"},
                      TwoTrimmedBoards{"InTwoRacks",
                                       "analog = true\nracks = 2\nboards.0.letter = Y\nboards.4.letter = Y\n"
                                       "boards.0.eeprom = small\nboards.4.eeprom = small\n"
                                       "boards.4.analog.ref_trim_balance.0 = 2900\n"
                                       "boards.4.analog.ref_trim_balance.1 = 2200\n"}),
    [](const ::testing::TestParamInfo<TwoTrimmedBoards>& info) { return std::string(info.param.name); });

TEST_F(CalibrationRun, ScalesFromDiskWithTheDoubledReferenceGoToTheFilesAndTheChip) {
  UseRack("analog = true\nboards.0.letter = T\n");
  ChipRecords chip;
  Run([&] {
    PutRangeFile("Selftest_cc_true.TLV", kDoubledReference);
    Start();
    // The chip's old record, which the pipette-offset pass must not take.
    T3Scale::Scale.Range[kMedium].GainTrimDac = 200;
    std::string message;
    ASSERT_TRUE(T3EEPROM::WriteScale(message)) << message;
    T3Base::ScaleFromDisk = true;
    T3CalibMenu::Tlv4Calibration();
    EXPECT_NE(LineWith(Notebook(), "Scale file '" + Path("SCALE-123456.TLV") + "' saved."), "");
    EXPECT_NE(LineWith(Notebook(), "Scale file '" + Path("SCALE-123456_Ext.TLV") + "' saved."), "");
    chip = ReadChip(0);
    T3Base::ScaleFromDisk = false;
  });
  EXPECT_TRUE(Has(Alerts(), "Calibration successful.")) << Alerts();
  // The offsets of this run in both ranges: the pass took the standard
  // record from the position's slot, not the chip's old one.
  EXPECT_EQ(ScaleFileValues(Path("SCALE-123456.TLV")), std::make_pair(StandardMark(0, 0), 0.001f));
  EXPECT_EQ(ScaleFileValues(Path("SCALE-123456_Ext.TLV")), std::make_pair(ExtendedMark(0, 0), 0.004f));
  EXPECT_EQ(chip, Calibrated(0));
}


// The second run's scale: the chip shows which run's record it holds.
constexpr int kSecondRun = 700;

bool CalibAllAgain(T3TestUt::HFRangeResults& hf) {
  const bool ok = CalibAll(hf);
  T3Scale::Scale.Range[kMedium].GainTrimDac = kSecondRun;
  return ok;
}

// The final alert as the run's stderr shows it, from its first line on.
std::string FinalAlert(const std::string& alerts) {
  const std::size_t at = alerts.rfind("Some errors occurred during the calibration!");
  return at == std::string::npos ? std::string() : alerts.substr(at);
}

// A C-fast table that failed is no record: on a calibrated board, started
// again, the chip keeps the table stored before beside the new scale, and
// the final alert names the step.
TEST_F(CalibrationRun, ACFastTableThatFailsLeavesTheTableStoredBeforeOnTheChip) {
  UseRack("analog = true\n");
  Run([this] {
    PutRangeFile("Selftest_cc_true.TLV");
    Start();
    T3CalibMenu::Tlv4Calibration();
  });
  ASSERT_TRUE(Has(Alerts(), "Calibration successful.")) << Alerts();
  ChipRecords chip;
  std::vector<std::string> notebook;
  Run([&] {
    PutRangeFile("Selftest_cc_true.TLV");
    Start();
    script.cFastResult = 1;
    T3CalibMenu::SetCalibrationSteps({CalibAllAgain, CalibVrefX2, VpOffsets, MakeCFastTable});
    T3CalibMenu::Tlv4Calibration();
    notebook = Notebook();
    chip = ReadChip(0);
  });
  EXPECT_EQ(chip, (ChipRecords{kSecondRun, -1, static_cast<float>(StandardMark(0, 0))}));
  EXPECT_NE(LineWith(notebook, "Scale record saved."), "");
  EXPECT_NE(LineWith(notebook, "CFast Table not stored: it failed; the one stored before stays."), "");
  EXPECT_EQ(LineWith(notebook, "CFast Table saved."), "");
  EXPECT_NE(FinalAlert(Alerts()).find("TLV4_USB: Generating CFast Table failed!"), std::string::npos) << Alerts();
}

// ---- A position's records kept as one -------------------------------------------

// Which run's records a position holds: the run's number in its marks.
int storingRun = 0;
int RunMark(int board, int position) { return 1000 * storingRun + 10 * board + position; }
int RunExtendedMark(int board, int position) { return RunMark(board, position) + 500; }

bool CalibAllOfTheRun(T3TestUt::HFRangeResults&) {
  T3Scale::Scale.Range[kMedium].GainTrimDac = static_cast<std::uint16_t>(RunMark(Board(), Position()));
  T3Auto::CFastTable.Tables[0].SampleInterval = static_cast<float>(RunMark(Board(), Position()));
  return true;
}

bool CalibVrefX2OfTheRun() {
  T3Scale::Scale.Range[kMedium].GainTrimDac = static_cast<std::uint16_t>(RunExtendedMark(Board(), Position()));
  return true;
}

// The steps a disk that fills can fail: a flush, a read, a look, a
// put-back's rename and a removal take no room, so a full disk fails none.
bool TakenOnAFullDisk(FileReplace::DiskStep step) {
  using enum FileReplace::DiskStep;
  return step != kFlushFolder && step != kRead && step != kLook && step != kPutBack && step != kRemove &&
         step != kLetGo;
}

// The folders that the kills of the program and the fills of its disk
// leave, each kept aside in the test's folder for a start of its own.
bool KeptAside(const std::filesystem::path& path) {
  return path.filename() == "killed" || path.filename() == "filled";
}

// The folder's files, but for the folders kept aside, into another, as
// links to the same files rather than copies: the program never writes a
// file in place, so what it writes later leaves a kept folder as it was.
void LinkFolder(const std::string& from, const std::string& to) {
  std::filesystem::create_directories(to);
  for (const auto& entry : std::filesystem::directory_iterator(from)) {
    if (KeptAside(entry.path())) continue;
    std::filesystem::copy(entry.path(), to / entry.path().filename(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::create_hard_links);
  }
}

// The folder's files removed; its folders stay, which a run may hold
// open.
void EmptyFolder(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  for (auto entry = std::filesystem::recursive_directory_iterator(folder);
       entry != std::filesystem::recursive_directory_iterator(); ++entry) {
    if (KeptAside(entry->path())) {
      entry.disable_recursion_pending();
    } else if (entry->symlink_status().type() != std::filesystem::file_type::directory) {
      files.push_back(entry->path());
    }
  }
  for (const auto& file : files) std::filesystem::remove(file);
}

// Which writes of a run the disk fills at: those whose outcome can differ.
// The program writes every file whole, through a replacement
// (foundation/FileReplace.h): begun (kBegin), made beside its target
// unnamed (kMakeUnnamed) and locked (kLock), written, and renamed in place
// (kPlace); there is no write of a part of a file. A disk full at any
// step of a replacement up to its rename fails it before any of it is in
// place: its caller gets the same failure, its target keeps what it held,
// and the run goes on from there as from the replacement's first step,
// where the disk fills for every file, journal, backup, chip image and
// calibration's temporary file. So the disk fills at the later steps of a
// replacement, and at the rename of one of its own, only the first time
// the run takes each: FileReplace's own way out of each is still taken
// (the first are a calibration's temporary file's, whose leftovers the
// run must name). A set's files are renamed in place one by one, after
// its journal is given its name (kName), each leaving another part of the
// set in place; those renames and a step of no replacement begun (a
// settle's lock) fill the disk each.
class FillPoints {
 public:
  bool Differ(const std::string& path, bool state, FileReplace::DiskStep step) {
    using enum FileReplace::DiskStep;
    std::string& begun = begun_[state ? 1 : 0];
    if (step == kBegin) {
      begun = path;
      return true;
    }
    const std::filesystem::path made(path);
    const std::filesystem::path target(begun);
    const bool ofTheReplacement =
        step == kLock ? made.parent_path() == target.parent_path() &&
                            made.filename().string().starts_with("." + target.filename().string() + ".")
                      : (step == kMakeUnnamed || step == kPlace) && path == begun;
    return !ofTheReplacement || taken_.insert(step).second;
  }

 private:
  // The target of the replacement begun last in the program's folders,
  // and in the state folder.
  std::array<std::string, 2> begun_;
  std::set<FileReplace::DiskStep> taken_;
};

// A write of a run that the disk is full from, in the simulated chips'
// state folder or in the program's folders (every other): every write
// there fails with a full disk from that one on.
struct Fill {
  bool state;
  int write;  // among those to its folders, from 1; 0 for the state
              // folder's next one after the write named
  std::string path;
  FileReplace::DiskStep step;
  std::string said;    // what the run said to its end
  std::string folder;  // the folders as the run left them

  std::string Named() const {
    const std::string at = path + ", step " + std::to_string(static_cast<int>(step));
    if (write == 0) return "the state folder full from its first write after (" + at + ") on";
    return std::string(state ? "the state folder" : "the program's folders") + " full from write " +
           std::to_string(write) + " on (" + at + ")";
  }
};

// The disk that fills at each write of one run whose outcome can differ
// (FillPoints): the run forks (ForkedRun), the child going on with the
// disk full, the parent with its disk as it was; the folders the child
// left are kept in filledFolder.
//
// The simulated chips write their state folder from inside the driver's
// service, whose lock belongs to the thread that took it, and a child has
// a thread of its own: it cannot go on from there. No state folder's write
// comes before its run has written the program's folders since the state
// folder's write before (a chip is written after its block's backup and
// journal), and nothing written in between is the state folder's: so a
// fill of the state folder forks at the first write of the program's
// folders whose outcome can differ after the state folder's write before,
// the state folder full from there on, which stands for full from its next
// write on.
ForkedRun filling;
FillPoints fillPoints;
std::vector<Fill> fills;
std::array<int, 2> writesSeen{};
// The state folder's fill forked, that waits for the state folder's next
// write: its number in fills (from 1), 0 for none.
std::size_t stateFillAhead = 0;
// In a child: a write failed with the disk full.
bool diskFilled = false;
std::string filledFolder;
std::string fillingFolder;

// The fill forked where the run stands: TRUE in the child. The parent gets
// its folders as they were, the child's kept.
bool ForkAFill(const Fill& fill) {
  fills.push_back(fill);
  const std::string before = filledFolder + "before";
  LinkFolder(fillingFolder, before);
  if (filling.Fork(fill.Named())) return true;
  fills.back().said = filling.Said();
  fills.back().folder = filledFolder + std::to_string(fills.size());
  LinkFolder(fillingFolder, fills.back().folder);
  EmptyFolder(fillingFolder);
  LinkFolder(before, fillingFolder);
  std::filesystem::remove_all(before);
  return false;
}

int Full() {
  diskFilled = true;
  return ENOSPC;
}

int ForkAndFill(const char* path, FileReplace::DiskStep step) {
  if (!TakenOnAFullDisk(step)) return 0;
  const bool state = Has(path, "/state/");
  if (filling.InChild()) return state == fills.back().state ? Full() : 0;
  const int write = ++writesSeen[state ? 1 : 0];
  if (!fillPoints.Differ(path, state, step)) return 0;
  if (state) {
    EXPECT_NE(stateFillAhead, 0u) << "no write of the program's folders to fork at before " << path;
    if (stateFillAhead != 0) {
      Fill& fill = fills[stateFillAhead - 1];
      fill = {true, write, path, step, fill.said, fill.folder};
    }
    stateFillAhead = 0;
    return 0;
  }
  if (ForkAFill({false, write, path, step, {}, {}})) return Full();
  if (stateFillAhead == 0) {
    if (ForkAFill({true, 0, path, step, {}, {}})) return 0;
    stateFillAhead = fills.size();
  }
  return 0;
}

// ForkAndFill from its first write on, in the folder, each fill's folder
// kept in `filled`.
void FillEachWrite(const std::string& filled, const std::string& folder) {
  filledFolder = filled;
  fillingFolder = folder;
  fillPoints = {};
  fills.clear();
  writesSeen = {};
  stateFillAhead = 0;
}

// Every file's name and content (a hash of it): a start on two folders of
// one fingerprint finds the same, and does the same (how old a file is
// counts only on a volume that locks nothing or makes no unnamed files,
// which the test's folder is not).
std::string Fingerprint(const std::string& folder) {
  std::vector<std::string> files;
  for (auto entry = std::filesystem::recursive_directory_iterator(folder);
       entry != std::filesystem::recursive_directory_iterator(); ++entry) {
    if (entry->symlink_status().type() == std::filesystem::file_type::directory) continue;
    std::ifstream file(entry->path(), std::ios::binary);
    std::uint64_t hash = 14695981039346656037ULL;
    for (std::istreambuf_iterator<char> c(file), end; c != end; ++c) {
      hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ULL;
    }
    files.push_back(std::filesystem::relative(entry->path(), folder).string() + " " + std::to_string(hash));
  }
  std::ranges::sort(files);
  std::string fingerprint;
  for (const std::string& file : files) fingerprint += file + "\n";
  return fingerprint;
}

// A position of a rack: its board and its probe (0 without a selector).
struct Place {
  int board;
  int position;
};

// A position's records as a restart finds them: the medium range's gain
// trim word of the standard and extended scale and the C-fast table's
// first sample interval, -1 for what is not there.
ChipRecords FileRecords(const std::string& folder, const Place& place) {
  const std::string extension = place.board == 0 ? ".TLV" : ".TL" + std::to_string(place.board + 1);
  const std::string suffix = extension + (place.position <= 1 ? "" : "_" + std::to_string(place.position));
  const auto scale = [&](const std::string& name) {
    return Exists(folder + name) ? ScaleFileValues(folder + name).first : -1;
  };
  const std::string cFast = folder + "CFAST-123456" + suffix;
  return {scale("SCALE-123456" + suffix), scale("SCALE-123456_Ext" + suffix),
          Exists(cFast) ? CFastFileInterval(cFast) : -1.0f};
}

// Every byte of the text through a pipe's end.
void WriteAll(int out, const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t n = write(out, text.data() + at, text.size() - at);
    if (n < 0 && errno != EINTR) break;
    if (n > 0) at += static_cast<std::size_t>(n);
  }
}

// Every byte from a pipe's end until its other end closes.
std::string ReadAll(int in) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(in, buffer, sizeof buffer)) != 0;) {
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  return text;
}

// Runs that store what the stand-in steps give: each run's own marks.
class StoringRunTest : public CalibrationRun {
 protected:
  // A dry run of the run's marks, the disk stood in by `disk` (nil: the
  // disk alone).
  void Calibrate(int run, FileReplace::DiskProc disk) {
    Run([&] {
      PutFile("TlvTest.Off", "");
      PutRangeFile("Selftest_cc_true.TLV", kDoubledReference);
      Start();
      T3CalibMenu::SetCalibrationSteps({CalibAllOfTheRun, CalibVrefX2OfTheRun, VpOffsets, MakeCFastTable});
      // The scale files' folder stays the current one, where the switch is.
      Strings::Assign(T3Init::ScaleFileName, std::string_view(Path("SCALE-123456.TLV")));
      script.dryRunAnswer = 1;
      storingRun = run;
      T3Base::ScaleFromDisk = scaleFromDisk_;
      FileReplace::SetDiskProc(disk);
      T3CalibMenu::Tlv4Calibration();
      FileReplace::SetDiskProc(nullptr);
      Alert::ClearAnswers();
      notebook_ = Notebook();
    });
    script = Script{};
    script.folder = Dir();
  }

  // The records a run stores for the place (with the doubled reference's
  // where the board has it).
  static ChipRecords Records(int run, const Place& place, bool extended) {
    storingRun = run;
    const int mark = RunMark(place.board, place.position);
    return {mark, extended ? RunExtendedMark(place.board, place.position) : -1, static_cast<float>(mark)};
  }

  // The steps, which run the program, in a child process that ends once
  // they are done, as the program ends: what the program keeps until it
  // ends (the locks of the journals it leaves for the next start, the
  // folders whose flush failed) goes with it, as it does before a start
  // of the program. Its notebook_, its alerts (apartAlerts_) and what the
  // steps found (apartFound_) come back, and the number the steps return;
  // -1 where the child did not end so.
  int Apart(const std::function<int()>& steps) {
    constexpr char kAlertsFollow = '\f';
    constexpr char kFoundFollows = '\v';
    apartFound_.clear();
    int ends[2];
    if (pipe(ends) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
      close(ends[0]);
      const int result = steps();
      std::string said;
      for (const std::string& line : notebook_) said += line + "\n";
      WriteAll(ends[1], said + kAlertsFollow + Alerts() + kFoundFollows + apartFound_);
      _exit(result);
    }
    close(ends[1]);
    const std::string said = ReadAll(ends[0]);
    close(ends[0]);
    int status = 0;
    if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    const std::size_t alerts = said.find(kAlertsFollow);
    const std::size_t found = said.rfind(kFoundFollows);
    if (alerts == std::string::npos || found == std::string::npos || found < alerts) return -1;
    std::istringstream lines(said.substr(0, alerts));
    notebook_.clear();
    for (std::string line; std::getline(lines, line);) notebook_.push_back(line);
    apartAlerts_ = said.substr(alerts + 1, found - alerts - 1);
    apartFound_ = said.substr(found + 1);
    return WEXITSTATUS(status);
  }

  // The records go to the files as well (Calibrate > Scale from/to Disk).
  bool scaleFromDisk_ = false;
  // The last run's notebook.
  std::vector<std::string> notebook_;
  // The alerts of the last run apart, and what its steps found.
  std::string apartAlerts_;
  std::string apartFound_;
};

struct FillRack {
  const char* name;
  const char* rack;
  bool chip;      // the records are in the board's chip, else in files
  bool extended;  // a T board: with the doubled-reference range's record
  std::vector<int> positions;
};

class FilledDiskTest : public StoringRunTest, public ::testing::WithParamInterface<FillRack> {
 protected:
  // Run 2 on the disk that fills at each of its writes whose outcome can
  // differ (ForkAndFill): each fill's child judges what its run said, and
  // ends there; the parent's run goes on to its end. A state folder's
  // fill forked after the run's last write there fills none, and is
  // dropped.
  void CalibrateFillingEachWrite() {
    diskFilled = false;
    Calibrate(2, ForkAndFill);
    if (!filling.InChild()) {
      if (stateFillAhead != 0) fills.erase(fills.begin() + static_cast<std::ptrdiff_t>(stateFillAhead) - 1);
      return;
    }
    if (diskFilled) {
      // A full disk fails saves; every file it could read is read.
      EXPECT_FALSE(Has(Alerts(), "Calibration successful.")) << Alerts();
      EXPECT_FALSE(Has(Alerts(), "Error loading temp. SCALE file")) << Alerts();
      for (const std::string& temp : TempFiles()) EXPECT_TRUE(Has(Alerts(), Path(temp))) << temp << Alerts();
    }
    filling.EndChild(Alerts());
  }

  // The records each position holds after a restart.
  std::vector<ChipRecords> Restart() {
    std::vector<ChipRecords> found;
    if (!GetParam().chip) {
      for (const int position : GetParam().positions) found.push_back(FileRecords(Dir(), {0, position}));
      return found;
    }
    Run([&] {
      Alert::SetAnswerProc(Operator);
      Initialize();
      found.push_back(ReadChip(0));
    });
    return found;
  }
};

// The disk fills at every write of a run whose outcome can differ
// (FillPoints), in the program's folders and in the simulated chips'
// state folder: every position holds all the records of the run before or
// all of the new run's at the next start, a temporary file left is named,
// and the run is never called successful. Fills that leave the folders
// alike are started once.
TEST_P(FilledDiskTest, EveryPositionKeepsAllItsOldRecordsOrAllItsNewOnes) {
  UseRack(GetParam().rack);
  Calibrate(1, nullptr);
  FillEachWrite(Path("filled/"), Dir());
  CalibrateFillingEachWrite();
  EXPECT_TRUE(std::ranges::any_of(fills, [](const Fill& fill) { return !fill.state; }));
  std::map<std::string, std::vector<std::size_t>> alike;
  for (std::size_t fill = 0; fill < fills.size(); ++fill) alike[Fingerprint(fills[fill].folder)].push_back(fill);
  for (const auto& [fingerprint, same] : alike) {
    std::string named;
    for (const std::size_t fill : same) named += fills[fill].Named() + "\n";
    SCOPED_TRACE(named);
    EmptyFolder(Dir());
    LinkFolder(fills[same.front()].folder, Dir());
    const std::vector<ChipRecords> found = Restart();
    for (std::size_t n = 0; n < found.size(); ++n) {
      const int position = GetParam().positions[n];
      const Place place{0, position};
      const bool extended = GetParam().extended;
      EXPECT_TRUE(found[n] == Records(1, place, extended) || found[n] == Records(2, place, extended))
          << "position " << position << ": " << found[n] << "\n" << fills[same.front()].said << "\n--- restart\n"
          << Alerts();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Racks, FilledDiskTest,
    ::testing::Values(FillRack{"DefaultRack", "", true, false, {0}},
                      FillRack{"DoubledReferenceChip", "boards.0.letter = T\n", true, true, {0}},
                      FillRack{"SmallChip", "boards.0.letter = T\nboards.0.eeprom = small\n", false, true, {0}},
                      FillRack{"Selector", "boards.0.eeprom = small\nselectors.0.probes = 2\n"
                                           "selectors.0.eeprom_text = 123456F01x02\n",
                               false, false, {1, 2}}),
    [](const ::testing::TestParamInfo<FillRack>& info) { return std::string(info.param.name); });


// A dry run's store of the records in files on a disk that fails a step:
// the notebook after it.
class FailingDiskStore : public CalibrationRun {
 protected:
  std::vector<std::string> Store(FileReplace::DiskProc disk) {
    UseRack("boards.0.eeprom = small\n");
    std::vector<std::string> notebook;
    Run([&] {
      PutFile("TlvTest.Off", "");
      PutRangeFile("Selftest_cc_true.TLV");
      Start();
      Strings::Assign(T3Init::ScaleFileName, std::string_view(Path("SCALE-123456.TLV")));
      script.dryRunAnswer = 1;
      FileReplace::SetDiskProc(disk);
      T3CalibMenu::Tlv4Calibration();
      FileReplace::SetDiskProc(nullptr);
      Alert::ClearAnswers();
      notebook = Notebook();
    });
    return notebook;
  }
};

// The disk that cannot force the records' folder to disk once a
// position's set of files is renamed in place (its C-fast file last).
std::atomic<bool> setRenamed{false};
int FailTheFlushAfterTheSet(const char* path, FileReplace::DiskStep step) {
  if (step == FileReplace::DiskStep::kPlace && std::string_view(path).ends_with("CFAST-123456.TLV")) setRenamed = true;
  return step == FileReplace::DiskStep::kFlushFolder && setRenamed.exchange(false) ? EIO : 0;
}

// A store whose files are in place but not confirmed on disk says so,
// and names the folder, not that the files keep the records of before;
// its journal stays for the next start. The final alert names the
// position first, as one whose records the next start may put back.
TEST_F(FailingDiskStore, AStoreTheDiskDoesNotConfirmSaysItsNewFilesAreInPlace) {
  setRenamed = false;
  const std::vector<std::string> notebook = Store(FailTheFlushAfterTheSet);
  EXPECT_EQ(LineWith(notebook, "TLV4_USB: The records' store could not be confirmed on disk ("),
            "TLV4_USB: The records' store could not be confirmed on disk (\"" + Dir() + "\": I/O error (bummers)): " +
                "the files hold the new records for now; the next start puts back those of before, and says so.");
  EXPECT_EQ(LineWith(notebook, "the files keep the records of before"), "");
  EXPECT_TRUE(Says(FinalAlert(Alerts()), "Some errors occurred during the calibration! New records whose store the "
                                         "disk did not confirm, which the next start may put back: TLV4_USB."))
      << Alerts();
  EXPECT_EQ(ScaleFileValues(Path("SCALE-123456.TLV")).first, StandardMark(0, 0));
  EXPECT_TRUE(Exists(Path("CFAST-123456.TLV")));
  EXPECT_TRUE(std::ranges::any_of(std::filesystem::directory_iterator(Dir()),
                                  [](const auto& entry) { return entry.path().extension() == ".set"; }));
}

int FailTheCFastRename(const char* path, FileReplace::DiskStep step) {
  return step == FileReplace::DiskStep::kPlace && std::string_view(path).ends_with("CFAST-123456.TLV") ? ENOSPC : 0;
}

// A store whose files could not all be renamed in place names the one
// that failed, not the first of the set.
TEST_F(FailingDiskStore, AStoreWhoseRenameFailsNamesTheFileThatFailed) {
  const std::vector<std::string> notebook = Store(FailTheCFastRename);
  EXPECT_EQ(LineWith(notebook, "TLV4_USB: The records' files failed to store ("),
            "TLV4_USB: The records' files failed to store (\"" + Path("CFAST-123456.TLV") + "\": disk full): the " +
                "files keep the records of before.");
  EXPECT_FALSE(Exists(Path("SCALE-123456.TLV")));
  EXPECT_FALSE(Exists(Path("CFAST-123456.TLV")));
}

// ---- A store cut short by a kill ----------------------------------------------

// The program killed (SIGKILL) at every write of the disk in turn while it
// stores a run: at each, a fork of it is killed there, and the folder it
// leaves is kept under the name of the write's number for a start of its
// own. The calibration's temporary files are not counted: a store's own
// writes are; nor is a write that finds the folder as the last kill left
// it.
std::atomic<int> writesKilled{0};
std::string killedFolder;
std::string liveFolder;
std::string lastKilled;

// Every file's name, identity and size: the folder as a kill leaves it.
std::string FolderState(const std::string& folder) {
  std::string state;
  for (auto entry = std::filesystem::recursive_directory_iterator(folder);
       entry != std::filesystem::recursive_directory_iterator(); ++entry) {
    struct stat info;
    if (KeptAside(entry->path())) {
      entry.disable_recursion_pending();
    } else if (lstat(entry->path().c_str(), &info) == 0) {
      state += entry->path().string() + " " + std::to_string(info.st_ino) + " " + std::to_string(info.st_size) + "\n";
    }
  }
  return state;
}

// Each write counted: its path and step, and the kill whose folder shows
// the program at it.
struct KilledWrite {
  std::string path;
  FileReplace::DiskStep step;
  int kill;
};
std::vector<KilledWrite> killedWrites;

int ForkAndKill(const char* path, FileReplace::DiskStep step) {
  if (std::string_view(path).ends_with(T3RecordFolders::kTemporarySuffix)) return 0;
  std::string state = FolderState(liveFolder);
  if (state != lastKilled) {
    lastKilled = std::move(state);
    const pid_t child = fork();
    if (child == 0) {
      raise(SIGKILL);
      _exit(1);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status)) {
      LinkFolder(liveFolder, killedFolder + std::to_string(++writesKilled));
    }
  }
  killedWrites.push_back({path, step, writesKilled});
  return 0;
}

// ForkAndKill from its first write on, in the live folder, each kill's
// folder kept in `killed`.
void KillEachWrite(const std::string& killed, const std::string& live) {
  killedFolder = killed;
  liveFolder = live;
  writesKilled = 0;
  lastKilled.clear();
  killedWrites.clear();
}

// The kill at the nth write (from 1) of that step whose path holds `part`;
// 0 where there is none.
int KillAt(std::string_view part, FileReplace::DiskStep step, int nth) {
  for (const KilledWrite& write : killedWrites) {
    if (write.step == step && Has(write.path, part) && --nth == 0) return write.kill;
  }
  return 0;
}

// The hidden files of replacements and the journals of chip stores in a
// folder, and the calibration's temporary files.
std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if ((name.starts_with(".") && (name.ends_with(".tmp") || name.ends_with(".old") || name.ends_with(".set"))) ||
        name.starts_with("EEPROM_Store") || name.ends_with(T3RecordFolders::kTemporarySuffix)) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

bool HasJournal(const std::string& folder, const char* start, const char* end) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(start) && name.ends_with(end)) return true;
  }
  return false;
}

// The journals of stores cut short that a kill's folder holds: a set of
// files', and a board's chip store's that names a block it replaced.
struct KilledJournals {
  bool files = false;
  bool chip = false;
};

// The journals of stores cut short that the folder holds.
KilledJournals JournalsIn(const std::string& folder) {
  KilledJournals journals{HasJournal(folder, ".", ".set"), false};
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("EEPROM_Store") || !name.ends_with(".txt")) continue;
    std::ifstream journal(entry.path());
    std::stringstream text;
    text << journal.rdbuf();
    journals.chip = journals.chip || Has(text.str(), ".bak");
  }
  return journals;
}

// The kill's folder laid in place of the test's folder.
KilledJournals LayKilledFolder(int kill, const std::string& folder) {
  EmptyFolder(folder);
  LinkFolder(killedFolder + std::to_string(kill) + "/", folder);
  return JournalsIn(folder);
}

// The start after the kill put back what the journals name (or ended a
// chip store that had ended but for its journal's removal) and said so,
// and left nothing of a store in the folders but temporary files it
// named.
void ExpectPutBackAndSaid(const KilledJournals& journals, const std::string& notebook,
                          const std::vector<std::string>& folders) {
  if (journals.files) {
    EXPECT_TRUE(Says(notebook, "their files of before are back in place")) << notebook;
  }
  // A put-back is said only where it brought the files of before back.
  for (const char* untrue :
       {"holds neither", "hold neither", "keeps the replacement's", "keep the replacement's"}) {
    EXPECT_FALSE(Says(notebook, untrue)) << notebook;
  }
  if (journals.chip) {
    EXPECT_TRUE(Has(notebook, "the records of before were put back (") ||
                Has(notebook, "a calibration store had ended but for the removal of its journal"))
        << notebook;
  }
  for (const std::string& folder : folders) {
    for (const std::string& left : Leftovers(folder)) {
      EXPECT_TRUE(left.ends_with(T3RecordFolders::kTemporarySuffix)) << left << " is left\n" << notebook;
      EXPECT_TRUE(Has(notebook, left)) << left << " is not named\n" << notebook;
    }
  }
}

// The records on the board's chip as the simulation holds them, taken
// apart as a read takes a block (a restart has read them through the
// chip's lines already).
ChipRecords ChipImage(int board) {
  const std::vector<std::uint8_t>& image = SimulatedHardware::Rack()->Rack(0).BoardChip(board)->Image();
  const auto take = [&](std::int32_t page, std::int32_t size, bool (*block)(std::string&)) {
    std::copy_n(image.begin() + page * kPageBytes, size, T3Init::FileBuffer.begin());
    std::string message;
    return block(message);
  };
  ChipRecords records;
  if (take(T3EEPROM::ScalePage(board, false), T3EEPROM::ScaleBlockSize, T3EEPROM::TakeScaleBlock)) {
    records.standard = T3Scale::Scale.Range[kMedium].GainTrimDac;
  }
  if (take(T3EEPROM::ScalePage(board, true), T3EEPROM::ScaleBlockSize, T3EEPROM::TakeScaleBlock)) {
    records.extended = T3Scale::Scale.Range[kMedium].GainTrimDac;
  }
  if (take(T3EEPROM::CFastPage(board), T3EEPROM::CFastBlockSize, T3EEPROM::TakeCFastBlock)) {
    records.cFast = T3Auto::CFastTable.Tables[0].SampleInterval;
  }
  return records;
}

struct KillRack {
  const char* name;
  const char* rack;
  bool chip;
  bool extended;
  std::vector<Place> places;
};

void PrintTo(const KillRack& rack, std::ostream* out) { *out << rack.name; }

// A rack calibrated by run 1, then by run 2 killed at each of its writes
// in turn (ForkAndKill): the folders the kills left are in killedFolder.
class KilledRunTest : public StoringRunTest {
 protected:
  void CalibrateAndKillTheSecondRun(const std::string& rack) {
    UseRack(rack);
    Calibrate(1, nullptr);
    KillEachWrite(Path("killed/"), Dir());
    Calibrate(2, ForkAndKill);
  }
};

class KilledStoreTest : public KilledRunTest, public ::testing::WithParamInterface<KillRack> {
 protected:
  // The start after a kill: what each position reads, and the notebook.
  std::vector<ChipRecords> Restart(std::string& notebook) {
    std::vector<ChipRecords> found;
    Run([&] {
      Alert::SetAnswerProc(Operator);
      Initialize();
      if (GetParam().chip) found.push_back(ChipImage(0));
      for (const std::string& line : Notebook()) notebook += line + "\n";
    });
    if (!GetParam().chip) {
      for (const Place& place : GetParam().places) found.push_back(FileRecords(Dir(), place));
    }
    return found;
  }
};

// A run's store killed at each of its writes in turn, on a stored
// calibration: the next start finds every position's records all of the
// run before or all of the killed run, puts back and says what a store cut
// short left (of a board's files only where it has some), and leaves
// nothing of it unnamed.
TEST_P(KilledStoreTest, EveryPositionReadsAllItsOldRecordsOrAllItsNewOnes) {
  CalibrateAndKillTheSecondRun(GetParam().rack);
  // The kills that found a store's journal: the writes span the store.
  int journals = 0;
  for (int kill = 1; kill <= writesKilled; ++kill) {
    SCOPED_TRACE("killed at write " + std::to_string(kill));
    const KilledJournals killed = LayKilledFolder(kill, Dir());
    journals += killed.files || killed.chip ? 1 : 0;
    std::string notebook;
    const std::vector<ChipRecords> found = Restart(notebook);
    for (std::size_t n = 0; n < found.size(); ++n) {
      const Place& place = GetParam().places[n];
      const bool extended = GetParam().extended;
      EXPECT_TRUE(found[n] == Records(1, place, extended) || found[n] == Records(2, place, extended))
          << "board " << place.board << " position " << place.position << ": " << found[n] << "\n" << notebook;
    }
    ExpectPutBackAndSaid(killed, notebook, {Dir(), Path("state")});
    // A board whose records are on its chip alone has no files to hold
    // other records.
    if (GetParam().chip) {
      EXPECT_FALSE(Says(notebook, "The board's files hold")) << notebook;
    }
  }
  EXPECT_GT(journals, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Racks, KilledStoreTest,
    ::testing::Values(KillRack{"DefaultRack", "", true, false, {{0, 0}}},
                      KillRack{"SmallChip", "boards.0.letter = T\nboards.0.eeprom = small\n", false, true, {{0, 0}}},
                      KillRack{"TwoBoardsBehindASelector",
                               "boards_per_rack = 2\nboards.0.letter = T\nboards.1.letter = T\n"
                               "boards.0.eeprom = small\nboards.1.eeprom = small\n"
                               "selectors.0.boards = 2\nselectors.0.probes = 2\n"
                               "selectors.0.eeprom_text = 123456F02x02\n",
                               false, true, {{0, 1}, {0, 2}, {1, 1}, {1, 2}}}),
    [](const ::testing::TestParamInfo<KillRack>& info) { return std::string(info.param.name); });

// ---- A board's trims kept as one ------------------------------------------------

// The reference-gain trims of a board's two scale records (the standard
// and the doubled reference's), -1 for a record that is not there.
struct Trims {
  int standard = -1;
  int extended = -1;
  bool operator==(const Trims&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Trims& t) {
  return out << "{" << t.standard << ", " << t.extended << "}";
}

// A scale file's trim, -1 when there is none.
int ScaleFileTrim(const std::string& name) { return Exists(name) ? ScaleFileRecord(name).RefGainTrimDac : -1; }

// The trims of the board's scale files in the folder.
Trims FileTrims(const std::string& folder, int board) {
  const std::string extension = board == 0 ? ".TLV" : ".TL" + std::to_string(board + 1);
  return {ScaleFileTrim(folder + "SCALE-123456" + extension), ScaleFileTrim(folder + "SCALE-123456_Ext" + extension)};
}

// The trims of the board's chip as the simulation holds them, taken apart
// as a read takes a block.
Trims ChipTrims(int board) {
  const std::vector<std::uint8_t>& image = SimulatedHardware::Rack()->Rack(0).BoardChip(board)->Image();
  const auto take = [&](bool extended) {
    std::copy_n(image.begin() + T3EEPROM::ScalePage(board, extended) * kPageBytes, T3EEPROM::ScaleBlockSize,
                T3Init::FileBuffer.begin());
    std::string message;
    return T3EEPROM::TakeScaleBlock(message) ? T3Scale::Scale.RefGainTrimDac : -1;
  };
  return {take(false), take(true)};
}

// The trims the simulated Y board's null lies at, standard and doubled
// reference; the second run's, moved for the run's trims to tell them
// apart.
constexpr Trims kFirstBalance{2611, 2493};
constexpr Trims kSecondBalance{2900, 2200};
// What a trim found may differ from the balance by.
constexpr int kTrimCodes = 8;

bool Near(const Trims& found, const Trims& balance) {
  return std::abs(found.standard - balance.standard) <= kTrimCodes &&
         std::abs(found.extended - balance.extended) <= kTrimCodes;
}

// The run's C-fast table, which shows the run as its scale does.
std::int32_t MakeCFastTableOfTheRun(bool) {
  T3Auto::CFastTable.Tables[0].SampleInterval = static_cast<float>(RunMark(Board(), Position()));
  return 0;
}

// The scale of the run begins with the default record, as the program's
// own calibration does: its trims are the default until the trims found
// are stored.
bool CalibAllOfTheTrimmedRun(T3TestUt::HFRangeResults& hf) {
  T3Scale::LoadDefaults();
  return CalibAllOfTheRun(hf);
}

// The trim of a record of the default scale.
constexpr int kDefaultTrim = 2550;

// A rack of Y boards: runs that measure (the trims are found on the
// simulated board) and store what the stand-in steps give.
class TrimmedRunTest : public StoringRunTest {
 protected:
  // Inside the steps: the run's stand-in steps, records and targets.
  void PrepareTheRun(int run) {
    PutRangeFile("Selftest_cc_true.TLV", kDoubledReference);
    Start();
    T3CalibMenu::SetCalibrationSteps({CalibAllOfTheTrimmedRun, CalibVrefX2OfTheRun, VpOffsets, MakeCFastTableOfTheRun});
    // The records' folder stays the current one, where the backups are.
    const std::string scaleFile = scaleFile_.empty() ? Path("SCALE-123456.TLV") : scaleFile_;
    Strings::Assign(T3Init::ScaleFileName, std::string_view(scaleFile));
    storingRun = run;
    T3Base::ScaleFromDisk = scaleFromDisk_;
  }

  // The run's calibration on the disk stood in by `disk` (nil: the disk
  // alone), then `after` (where given) in the running program.
  void CalibrateWithTrims(int run, FileReplace::DiskProc disk, const std::function<void()>& after = nullptr) {
    Run([&] {
      PrepareTheRun(run);
      FileReplace::SetDiskProc(disk);
      T3CalibMenu::Tlv4Calibration();
      FileReplace::SetDiskProc(nullptr);
      if (after) after();
      notebook_ = Notebook();
      trims_.clear();
      for (int board = 0; board < T3Base::T3Boards; ++board) {
        trims_.push_back(chip_ ? ChipTrims(board) : FileTrims(Dir(), board));
      }
    });
    script = Script{};
    script.folder = Dir();
  }
  bool chip_ = true;
  // The scale file the run starts from, where the records' folder is not
  // where its temporary files go; empty: the records' folder's.
  std::string scaleFile_;
  std::vector<Trims> trims_;
};

// A disk fault at a board's second trim write: the disk fails the same
// write of the records' store before it, which it takes.
struct TrimFault {
  const char* name;
  const char* rack;
  bool chip;
  const char* file;  // the end of the write's path
  FileReplace::DiskStep step;
  const char* failed;  // the notebook's line of the failed store
};

void PrintTo(const TrimFault& fault, std::ostream* out) { *out << fault.name; }

std::atomic<int> faultsSeen{0};
const TrimFault* fault = nullptr;
int FailTheSecondTrimWrite(const char* path, FileReplace::DiskStep step) {
  if (step != fault->step || !Has(path, fault->file) ||
      std::string_view(path).ends_with(T3RecordFolders::kTemporarySuffix)) {
    return 0;
  }
  return ++faultsSeen == 2 ? ENOSPC : 0;
}

class TrimFaultTest : public TrimmedRunTest, public ::testing::WithParamInterface<TrimFault> {};

// The other board's trims are stored; the board whose trim store failed
// keeps in both scale records the trim they held (the new records', the
// default), never one new trim beside an old one, and the final alert
// (the notebook's last line too) names it; its trims were found, and not
// stored.
TEST_P(TrimFaultTest, BothScaleRecordsKeepOneTrimAndTheAlertNamesThePosition) {
  fault = &GetParam();
  faultsSeen = 0;
  chip_ = GetParam().chip;
  UseRack(std::string("analog = true\nboards_per_rack = 2\nboards.0.letter = Y\nboards.1.letter = Y\n") +
          GetParam().rack);
  CalibrateWithTrims(1, FailTheSecondTrimWrite);
  EXPECT_EQ(faultsSeen, 2);
  ASSERT_EQ(trims_.size(), 2u);
  EXPECT_TRUE(Near(trims_[0], kFirstBalance)) << trims_[0];
  EXPECT_EQ(trims_[1], (Trims{kDefaultTrim, kDefaultTrim}));
  const std::string untrimmed = "New records stored without their reference-gain trims: TLV4_USB/2, amplifier 2.";
  const std::string alert = FinalAlert(Alerts());
  EXPECT_TRUE(Has(alert, untrimmed)) << Alerts();
  EXPECT_TRUE(Has(alert, std::string("TLV4_USB/2, 2. amplifier: ") + GetParam().failed)) << Alerts();
  EXPECT_NE(LineWith(notebook_, GetParam().failed), "");
  // The trims were found: their store failed, not their calibration.
  EXPECT_NE(LineWith(notebook_, "Calibrating RefGainTrimDac found the trims; they were not stored."), "");
  EXPECT_EQ(LineWith(notebook_, "Calibrating RefGainTrimDac failed!"), "");
  EXPECT_EQ(notebook_.back(), untrimmed);
}

INSTANTIATE_TEST_SUITE_P(
    YBoards, TrimFaultTest,
    ::testing::Values(TrimFault{"Chip", "", true, "EEPROM_ScaleExt_123456_b1_", FileReplace::DiskStep::kBegin,
                                "Ext.Stim.Range scale file failed to store (Writing Scale to EEPROM refused: its "
                                "backup file"},
                      TrimFault{"Files", "boards.0.eeprom = small\nboards.1.eeprom = small\n", false,
                                "SCALE-123456_Ext.TL2", FileReplace::DiskStep::kPlace,
                                "The records' files failed to store"}),
    [](const ::testing::TestParamInfo<TrimFault>& info) { return std::string(info.param.name); });

// The disk that fails the flush of the records' folder once their held
// store's journal has gone at its release: the third journal removed, after
// the trims' and the records' own when the two were made one.
std::atomic<int> journalsRemoved{0};
int FailTheFlushAfterTheRelease(const char* path, FileReplace::DiskStep step) {
  if (step == FileReplace::DiskStep::kRemove && std::string_view(path).ends_with(".set")) ++journalsRemoved;
  if (step != FileReplace::DiskStep::kFlushFolder || journalsRemoved != 3) return 0;
  ++journalsRemoved;
  return EIO;
}

// A Y board's records and trims stored in files, whose release the disk
// does not confirm: the run says so, and has not succeeded, though the
// files hold the new records with their trims; a start without a power
// cut finds them so, and puts nothing back.
TEST_F(TrimmedRunTest, ARecordsStoreWhoseReleaseTheDiskDoesNotConfirmSaysSo) {
  journalsRemoved = 0;
  chip_ = false;
  UseRack("analog = true\nboards_per_rack = 1\nboards.0.letter = Y\nboards.0.eeprom = small\n");
  CalibrateWithTrims(1, FailTheFlushAfterTheRelease);
  EXPECT_EQ(journalsRemoved, 4);  // the flush failed once
  const std::string line = "TLV4_USB: The records' store could not be confirmed on disk (\"" + Dir() +
                           "\": I/O error (bummers)): the files hold the new records for now; the next start may " +
                           "put back those of before, and says so.";
  EXPECT_EQ(LineWith(notebook_, "could not be confirmed"), line);
  const std::string alert = FinalAlert(Alerts());
  EXPECT_TRUE(Has(alert, "Some errors occurred during the calibration!")) << alert;
  EXPECT_TRUE(Has(alert, line)) << alert;
  ASSERT_EQ(trims_.size(), 1u);
  EXPECT_TRUE(Near(trims_[0], kFirstBalance)) << trims_[0];
  std::vector<std::string> started;
  Run([&] {
    Alert::SetAnswerProc(Operator);
    Initialize();
    started = Notebook();
  });
  EXPECT_EQ(LineWith(started, "back in place"), "");
  EXPECT_EQ(FileTrims(Dir(), 0), trims_[0]);
}

// A rack of Y boards killed at each write of its recalibration: where,
// what the records are in, and which writes the kills at the moments named
// are at (0: none named).
struct TrimKill {
  const char* name;
  bool chip;
  int boards;
  // Inside board 2's records store: the chip holds its new scales beside
  // its old C-fast table, or its files do.
  const char* insideRecords;
  FileReplace::DiskStep insideStep;
  // The first write of board 2's trims store, once board 1's has ended:
  // the nth write of that step with the path.
  const char* trimsWrite;
  FileReplace::DiskStep trimsStep;
  int trimsNth;
  // A start of two boards reads and writes their chips for seconds: only
  // the kills named are started again.
  bool namedOnly;
  // The records go to the files as well (Calibrate > Scale from/to Disk).
  bool files = false;
};

void PrintTo(const TrimKill& rack, std::ostream* out) { *out << rack.name; }

// A board's records and trims as a start reads them.
struct BoardRead {
  ChipRecords records;
  Trims trims;
};

// A rack of Y boards, each balanced there, their records on their chips
// or (`chip` FALSE) on small chips that hold none, in files. A start after
// a run sees it without the analog model (`analog` FALSE), which only the
// trims' search needs: a start measures nothing of it, and the model,
// stepped at every sample of the chips' lines, would cost most of the
// start's time.
std::string YRack(int boards, bool chip, const Trims& balance, bool analog = true) {
  std::string rack = std::string("analog = ") + (analog ? "true" : "false") + "\nboards_per_rack = " +
                     std::to_string(boards) + "\n";
  for (int board = 0; board < boards; ++board) {
    const std::string prefix = "boards." + std::to_string(board) + ".";
    rack += prefix + "letter = Y\n" + (chip ? "" : prefix + "eeprom = small\n") + prefix +
            "analog.ref_trim_balance.0 = " + std::to_string(balance.standard) + "\n" + prefix +
            "analog.ref_trim_balance.1 = " + std::to_string(balance.extended) + "\n";
  }
  return rack;
}

class KilledTrimStoreTest : public TrimmedRunTest, public ::testing::WithParamInterface<TrimKill> {
 protected:
  // The start after a kill: each board's records and trims on its chip,
  // in its files, or on both (its chip's first), and the notebook.
  std::vector<std::vector<BoardRead>> Restart(std::string& notebook) {
    std::vector<std::vector<BoardRead>> found;
    UseRack(YRack(GetParam().boards, chip_, kSecondBalance, false));
    Run([&] {
      Alert::SetAnswerProc(Operator);
      Initialize();
      if (chip_) found.emplace_back();
      for (int board = 0; chip_ && board < GetParam().boards; ++board) {
        found.back().push_back({ChipImage(board), ChipTrims(board)});
      }
      for (const std::string& line : Notebook()) notebook += line + "\n";
    });
    if (!chip_ || GetParam().files) found.emplace_back();
    for (int board = 0; (!chip_ || GetParam().files) && board < GetParam().boards; ++board) {
      found.back().push_back({FileRecords(Dir(), {board, 0}), FileTrims(Dir(), board)});
    }
    return found;
  }
};

// The kills whose folders a start after shows more of than the others'
// do. A kill at the rename of a file replaced alone (a chip store's
// journal, a block's backup, a chip's image; not a file of a set) leaves
// the folders as the kill before the replacement's first step left them,
// and the replacement's temporary file beside its target, which a start
// removes as it removes every other: such a kill is started again only
// the first time the run replaces a file of its kind (its name up to its
// first digit, in its folder).
std::set<int> KillsThatShowMore() {
  std::set<int> kills;
  std::set<std::string> kindsRenamed;
  std::string begun;
  int last = 0;
  for (const KilledWrite& write : killedWrites) {
    if (write.kill != last) {
      last = write.kill;
      const std::filesystem::path renamed(write.path);
      const std::string name = renamed.filename().string();
      const std::string kind = (renamed.parent_path() / name.substr(0, name.find_first_of("0123456789"))).string();
      const bool alone = write.step == FileReplace::DiskStep::kPlace && write.path == begun;
      if (!alone || kindsRenamed.insert(kind).second) kills.insert(write.kill);
    }
    if (write.step == FileReplace::DiskStep::kBegin) begun = write.path;
  }
  return kills;
}

// What a start says of board 2 that it put back.
std::string PutBackSaid(bool chip) {
  return chip ? "The EEPROM of board 2: a calibration store was cut short" : "SCALE-123456.TL2\"";
}

// A recalibration of Y boards killed at each of its writes in turn, on
// boards calibrated before with other trims: the next start finds each
// board's records of the run before with their trims, or the new records
// with their new trims: never new records beside the trims of before, nor
// beside the default trim they hold until their trims are stored, from
// the board's records store to the end of its trims'. It puts back and
// says what a store cut short left, naming the board, and leaves nothing
// of it unnamed. Killed inside board 2's records store, or once board 1's
// trims are stored, board 2 reads its old records and trims. Of the kills
// at a rename of a file replaced alone, the first of each kind of file is
// started again (KillsThatShowMore). A board's records on its chip and in
// its files both read alike: killed where the files' store has ended but
// the chip's journal stays, the start ends the chip's store and keeps it.
TEST_P(KilledTrimStoreTest, EveryBoardReadsItsRecordsAndTrimsAllOldOrAllNew) {
  const TrimKill& rack = GetParam();
  chip_ = rack.chip;
  scaleFromDisk_ = rack.files;
  UseRack(YRack(rack.boards, rack.chip, kFirstBalance));
  CalibrateWithTrims(1, nullptr);
  const std::vector<Trims> first = trims_;
  for (const Trims& trims : first) ASSERT_TRUE(Near(trims, kFirstBalance)) << trims;
  UseRack(YRack(rack.boards, rack.chip, kSecondBalance));
  KillEachWrite(Path("killed/"), Dir());
  CalibrateWithTrims(2, ForkAndKill);
  const std::vector<Trims> second = trims_;
  for (const Trims& trims : second) ASSERT_TRUE(Near(trims, kSecondBalance)) << trims;
  const int inside = rack.insideRecords ? KillAt(rack.insideRecords, rack.insideStep, 1) : 0;
  const int afterTrims = rack.trimsWrite ? KillAt(rack.trimsWrite, rack.trimsStep, rack.trimsNth) : 0;
  if (rack.boards > 1) {
    ASSERT_GT(inside, 0);
    ASSERT_GT(afterTrims, inside);
  }
  const std::set<int> showMore = KillsThatShowMore();
  int journals = 0;
  int endedByTheStart = 0;
  for (int kill = 1; kill <= writesKilled; ++kill) {
    const bool named = kill == inside || kill == afterTrims;
    if (!named && (rack.namedOnly || !showMore.contains(kill))) continue;
    SCOPED_TRACE("killed at write " + std::to_string(kill));
    const KilledJournals killed = LayKilledFolder(kill, Dir());
    journals += killed.files || killed.chip ? 1 : 0;
    std::string notebook;
    const std::vector<std::vector<BoardRead>> found = Restart(notebook);
    endedByTheStart += Has(notebook, "a calibration store had ended but for the removal of its journal") ? 1 : 0;
    for (const std::vector<BoardRead>& target : found) {
      ASSERT_EQ(target.size(), first.size());
      for (std::size_t n = 0; n < target.size(); ++n) {
        const BoardRead& read = target[n];
        const int board = static_cast<int>(n);
        const Place place{board, 0};
        const bool old = read.records == Records(1, place, true) && read.trims == first[n];
        const bool renewed = read.records == Records(2, place, true) && read.trims == second[n];
        EXPECT_TRUE(old || renewed) << "board " << board + 1 << ": " << read.records << " " << read.trims << "\n"
                                    << notebook;
        EXPECT_TRUE(read.records == found.front()[n].records && read.trims == found.front()[n].trims)
            << "board " << board + 1 << ": its chip and its files differ\n" << notebook;
        if (board == 1 && (kill == inside || kill == afterTrims)) {
          EXPECT_TRUE(old) << "board 2 " << read.records << " " << read.trims << "\n" << notebook;
          EXPECT_TRUE(Has(notebook, PutBackSaid(rack.chip))) << notebook;
        }
      }
    }
    ExpectPutBackAndSaid(killed, notebook, {Dir(), Path("state")});
  }
  // The kills span both stores, and the time between them.
  EXPECT_GT(journals, 1);
  // The chip's journal goes as soon as the files' went with their sets'
  // mark, before their old links: the kills at the mark's removal and at
  // its own alone find it there.
  EXPECT_EQ(endedByTheStart, rack.chip && rack.files ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    YBoards, KilledTrimStoreTest,
    ::testing::Values(TrimKill{"Chip", true, 1, nullptr, {}, nullptr, {}, 0, false},
                      TrimKill{"Files", false, 1, nullptr, {}, nullptr, {}, 0, false},
                      TrimKill{"TwoOnChips", true, 2, "EEPROM_CFast_123456_b1_", FileReplace::DiskStep::kBegin,
                               "EEPROM_Scale_123456_b1_", FileReplace::DiskStep::kBegin, 2, true},
                      TrimKill{"TwoInFiles", false, 2, "/CFAST-123456.TL2", FileReplace::DiskStep::kPlace,
                               "/SCALE-123456.TL2", FileReplace::DiskStep::kBegin, 2, false},
                      TrimKill{"ChipAndFiles", true, 1, nullptr, {}, nullptr, {}, 0, false, true}),
    [](const ::testing::TestParamInfo<TrimKill>& info) { return std::string(info.param.name); });

// ---- A run that ends before a board's trims ----------------------------------------

// Where a Y board's records go: its chip, or files as well (Calibrate >
// Scale from/to Disk).
struct RecordsTarget {
  const char* name;
  bool chip;
};

// How the run ends before the board's trims: the operator's Abort or a
// quit at the trim cable's request, or a failed step before the trim pass
// (the C-fast table's), after which no trim pass begins; and the line its
// notebook holds then.
enum class TrimsCut { kAbortAtTheCable, kQuitAtTheCable, kFailureBefore };
struct RunEnd {
  const char* name;
  TrimsCut how;
  const char* line;
};

void PrintTo(const RecordsTarget& target, std::ostream* out) { *out << target.name; }
void PrintTo(const RunEnd& end, std::ostream* out) { *out << end.name; }

class RunEndedBeforeItsTrimsTest : public TrimmedRunTest,
                                   public ::testing::WithParamInterface<std::tuple<RecordsTarget, RunEnd>> {
 protected:
  // The run in a child process killed (SIGKILL) as soon as it returns, so
  // that no destructor and no exit procedure of the program ends a hold
  // then: the holds the run itself left stay as they were. What its
  // notebook and alerts said comes back through the pipe; "" when the run
  // never returned.
  std::string RunAndKill() {
    int ends[2];
    if (pipe(ends) != 0) return "";
    const pid_t child = fork();
    if (child == 0) {
      close(ends[0]);
      Run([&] { TellAndDie(ends[1], CalibrateAndSay()); });
      _exit(1);
    }
    close(ends[1]);
    const std::string said = ReadAll(ends[0]);
    close(ends[0]);
    int status = 0;
    const bool killed =
        child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return killed ? said : "";
  }

  // The start after it: the board's records and trims where the run put
  // them, and what the start said.
  BoardRead Restart(std::string& said) {
    BoardRead read;
    Run([&] {
      Alert::SetAnswerProc(Operator);
      Initialize();
      if (Target().chip) read = {ChipImage(0), ChipTrims(0)};
      for (const std::string& line : Notebook()) said += line + "\n";
    });
    said += Alerts();
    if (!Target().chip) read = {FileRecords(Dir(), {0, 0}), FileTrims(Dir(), 0)};
    return read;
  }

  const RecordsTarget& Target() const { return std::get<0>(GetParam()); }
  const RunEnd& End() const { return std::get<1>(GetParam()); }

 private:
  // Inside the child: the run, then its notebook and alerts.
  std::string CalibrateAndSay() {
    PutRangeFile("Selftest_cc_true.TLV", kDoubledReference);
    Start();
    const bool failing = End().how == TrimsCut::kFailureBefore;
    T3CalibMenu::SetCalibrationSteps(
        {CalibAllOfTheTrimmedRun, CalibVrefX2OfTheRun, VpOffsets, failing ? FailedCFastTable : MakeCFastTableOfTheRun});
    const bool quit = End().how == TrimsCut::kQuitAtTheCable;
    Alert::SetAnswerProc([quit](std::string_view message) {
      if (!Has(message, "special BNC cable")) return Operator(message);
      // A quit while the request waits: the program's next look takes it,
      // and the request takes its Abort as a quitting program's boxes do.
      if (quit) {
        AppleEvents::PostQuit();
        RealTime::Wait(Events::kArrivedInterval);
      }
      return kAbort;
    });
    Strings::Assign(T3Init::ScaleFileName, std::string_view(Path("SCALE-123456.TLV")));
    T3Base::ScaleFromDisk = !Target().chip;
    storingRun = 1;
    T3CalibMenu::Tlv4Calibration();
    std::string said;
    for (const std::string& line : Notebook()) said += line + "\n";
    // Taken back here, the capture leaves no file behind.
    return said + testing::internal::GetCapturedStderr();
  }

  static std::int32_t FailedCFastTable(bool) { return 1; }

  [[noreturn]] static void TellAndDie(int out, const std::string& said) {
    WriteAll(out, said);
    raise(SIGKILL);
    _exit(1);
  }
};

// A Y board's records are held from their store to the end of its trims'
// store: a start after a cut in between puts the records of before back.
// A run that ends before the trims ends the hold, so that the records it
// said it stored stay: the next start, after the program was killed,
// finds them with the default trim the trim pass never replaced, and
// puts nothing back.
TEST_P(RunEndedBeforeItsTrimsTest, TheNextStartFindsTheNewRecordsWithTheDefaultTrim) {
  UseRack("analog = true\nboards.0.letter = Y\n");
  const std::string run = RunAndKill();
  ASSERT_NE(run, "") << "the run never returned";
  EXPECT_TRUE(Has(run, End().line)) << run;
  EXPECT_TRUE(Has(run, "New records stored without their reference-gain trims: ")) << run;
  std::string said;
  const BoardRead read = Restart(said);
  ChipRecords stored = Records(1, {0, 0}, true);
  if (End().how == TrimsCut::kFailureBefore) stored.cFast = -1.0f;
  EXPECT_EQ(read.records, stored) << said;
  EXPECT_EQ(read.trims, (Trims{kDefaultTrim, kDefaultTrim})) << said;
  EXPECT_FALSE(Has(said, "cut short")) << said;
}

constexpr RecordsTarget kRecordsTargets[] = {{"Chip", true}, {"Files", false}};
constexpr RunEnd kRunEnds[] = {
    {"AbortAtTheTrimCable", TrimsCut::kAbortAtTheCable, "Calibrating RefGainTrimDac aborted!"},
    {"QuitAtTheTrimCable", TrimsCut::kQuitAtTheCable, "Calibrating RefGainTrimDac aborted!"},
    {"FailureBeforeTheTrims", TrimsCut::kFailureBefore, "while generating C-fast table."}};

INSTANTIATE_TEST_SUITE_P(YBoard, RunEndedBeforeItsTrimsTest,
                         ::testing::Combine(::testing::ValuesIn(kRecordsTargets), ::testing::ValuesIn(kRunEnds)),
                         [](const ::testing::TestParamInfo<RunEndedBeforeItsTrimsTest::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// A store of a probe's record files cut short between two renames, behind
// a flood of journals that sort before its own: behind 149 or 10,000 that
// cannot be trusted, the first start puts it back and reads the records of
// before; behind more than a hundred beside files of their processes, it
// names its records' files and reads none of them, and the start after
// the flood has gone puts it back. Never a record of the killed run beside
// one of the run before.
TEST_F(KilledRunTest, ARecordStoreCutShortBehindAFloodOfJournalsIsPutBackOrNamedAndNeverReadMixed) {
  CalibrateAndKillTheSecondRun("boards.0.letter = T\nboards.0.eeprom = small\n");
  const Place place{0, 0};
  std::string mixed;
  for (int kill = 1; kill <= writesKilled && mixed.empty(); ++kill) {
    const std::string killed = killedFolder + std::to_string(kill) + "/";
    const ChipRecords found = FileRecords(killed, place);
    if (HasJournal(killed, ".", ".set") && found.standard == Records(2, place, true).standard &&
        found.cFast == Records(1, place, true).cFast) {
      mixed = killed;
    }
  }
  ASSERT_FALSE(mixed.empty()) << "no kill left the scale file new and the C-fast file old";
  struct Case {
    const char* name;
    std::size_t journals;
    bool besideTheirFiles;
  };
  for (const Case& c : {Case{"Behind149", 149, false}, Case{"Behind10000", 10000, false},
                        Case{"Behind101BesideTheirFiles", 101, true}}) {
    SCOPED_TRACE(c.name);
    EmptyFolder(Dir());
    LinkFolder(mixed, Dir());
    // Each sorts before the store's journal (".SCALE-...").
    for (std::size_t n = 0; n < c.journals; ++n) PutFile(".A.3999999." + std::to_string(10000 + n) + ".set", "junk");
    if (c.besideTheirFiles) PutFile(".A.3999999.1.tmp", "half");
    const auto start = [&](std::string& notebook) {
      ChipRecords read;
      Run([&] {
        Alert::SetAnswerProc(Operator);
        Initialize();
        if (T3Init::ScaleFileLoaded) read.standard = T3Scale::Scale.Range[kMedium].GainTrimDac;
        if (T3Init::CFastFileLoaded) read.cFast = T3Auto::CFastTable.Tables[0].SampleInterval;
        for (const std::string& line : Notebook()) notebook += line + "\n";
      });
      return read;
    };
    std::string notebook;
    const ChipRecords read = start(notebook);
    const ChipRecords before = Records(1, place, true);
    if (!c.besideTheirFiles) {
      EXPECT_TRUE(Has(notebook, "their files of before are back in place")) << notebook;
      EXPECT_EQ(read, (ChipRecords{before.standard, -1, before.cFast})) << notebook;
      EXPECT_EQ(FileRecords(Dir(), place), before);
      continue;
    }
    EXPECT_TRUE(Has(notebook, "The SCALE file \"" + Path("SCALE-123456.TLV") + "\" is not read: a store of it with "
                              "other files as one was cut short, and the start could not put it back"))
        << notebook;
    EXPECT_EQ(read, ChipRecords{}) << notebook;
    for (std::size_t n = 0; n < c.journals; ++n) {
      std::filesystem::remove(Path(".A.3999999." + std::to_string(10000 + n) + ".set"));
    }
    std::filesystem::remove(Path(".A.3999999.1.tmp"));
    notebook.clear();
    EXPECT_EQ(start(notebook), (ChipRecords{before.standard, -1, before.cFast})) << notebook;
    EXPECT_TRUE(Has(notebook, "their files of before are back in place")) << notebook;
  }
}

// A quit (SIGTERM) raised at one exact point: the program's own stop,
// which raises it the first time the interface asks inside the work that
// follows; and the disk, which raises it at the first "_temp" file the
// calibration writes once it measures.
std::atomic<bool> quitRaised{false};
bool measuring = false;
void RaiseQuitOnce() {
  if (!quitRaised.exchange(true)) Session::RequestQuit();
}
bool StopAtTheFirstMeasurement() {
  RaiseQuitOnce();
  return MacEnv::Terminated || Session::QuitSignalled();
}
int QuitAtTheFirstTempFile(const char* target, FileReplace::DiskStep) {
  if (measuring && std::string_view(target).ends_with("_temp")) RaiseQuitOnce();
  return 0;
}
bool CalibAllThenMeasure(T3TestUt::HFRangeResults& hf) {
  measuring = true;
  return CalibAll(hf);
}

// A step that a quit cut short says it was aborted, not that the hardware
// failed. One quit a case: a second one ends the program at once.
struct QuitCase {
  const char* name;
  const char* rack;
  void (*steps)(CalibrationRun& test);
  const char* said;  // in the notebook or an alert
  std::vector<const char*> unsaid;
};

class QuitRunTest : public CalibrationRun, public ::testing::WithParamInterface<QuitCase> {
 public:
  using CalibrationRun::Choose;
  using CalibrationRun::Initialize;
  using CalibrationRun::PutRangeFile;
  using CalibrationRun::Start;
};

TEST_P(QuitRunTest, AQuitThatCutsAStepShortSaysItWasAborted) {
  const QuitCase& c = GetParam();
  quitRaised = false;
  measuring = false;
  UseRack(c.rack);
  std::string notebook;
  Run([&] {
    c.steps(*this);
    for (const std::string& line : Notebook()) notebook += line + "\n";
  });
  EXPECT_TRUE(quitRaised);
  EXPECT_TRUE(Has(notebook, c.said) || Has(Alerts(), c.said)) << notebook << Alerts();
  for (const char* unsaid : c.unsaid) {
    EXPECT_FALSE(Has(notebook, unsaid) || Has(Alerts(), unsaid)) << unsaid << "\n" << notebook << Alerts();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Quits, QuitRunTest,
    ::testing::Values(
        QuitCase{"InsideInitialize", "analog = true\n",
                 [](CalibrationRun&) {
                   ZRV::SetStopProc(StopAtTheFirstMeasurement);
                   QuitRunTest::Initialize();
                 },
                 "Initialization of TLV4_USB aborted: the program quits.",
                 {"Cannot read from", "check power"}},
        // The main dialog's "QRN 5+5", the interface alone, which the quit
        // finds failing.
        QuitCase{"InsideTheInterfacesInitialize", "qrn55.units = 0\n",
                 [](CalibrationRun&) {
                   ZRV::SetStopProc(StopAtTheFirstMeasurement);
                   QuitRunTest::Choose(1, 5);
                   QuitRunTest::Initialize();
                 },
                 " aborted: the program quits.",
                 {"QRN 5+5 error", "No Device"}},
        // A T board's doubled reference is calibrated after the standard
        // range is kept in its temporary file.
        QuitCase{"AtTheFirstTemporaryFile", "analog = true\nboards.0.letter = T\n",
                 [](CalibrationRun& test) {
                   static_cast<QuitRunTest&>(test).PutRangeFile("Selftest_cc_true.TLV", kDoubledReference);
                   QuitRunTest::Start();
                   T3CalibMenu::SetCalibrationSteps(
                       {CalibAllThenMeasure, T3AutoCal::Calib_VrefX2, VpOffsets, MakeCFastTable});
                   FileReplace::SetDiskProc(QuitAtTheFirstTempFile);
                   T3CalibMenu::Tlv4Calibration();
                   FileReplace::SetDiskProc(nullptr);
                 },
                 "Calibration failed - Aborted",
                 {"Error in InitialSetup", "Calibration successful."}}),
    [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

// ---- One failed disk step ends the run's stores -----------------------------------

// A board's records and trims as they stand, on its chip or in its files.
struct BoardHolds {
  ChipRecords records;
  Trims trims;
  bool operator==(const BoardHolds&) const = default;
};

std::ostream& operator<<(std::ostream& out, const BoardHolds& holds) { return out << holds.records << holds.trims; }

// The racks a failed step is met in: four Y boards, their records on their
// chips and in their files (Calibrate > Scale from/to Disk), on their
// chips alone, or in files alone (their small chips hold none); or four T
// boards on both, which have no trims: each board's records store is a
// plain one, not held.
enum class StepRack { kYBoth, kYChips, kYFiles, kTBoth };

bool OnChips(StepRack rack) { return rack != StepRack::kYFiles; }
bool InFiles(StepRack rack) { return rack != StepRack::kYChips; }
bool Trimmed(StepRack rack) { return rack != StepRack::kTBoth; }

// A step of the recalibration of a rack (StepRack) that fails in the first
// board's calibration or stores: the step at the moment fails itself with
// `error`, or (0) the first flush after it does. In its calibration: the
// flush after its temporary scale file. In its records store: its chip
// store's journal written or its flush, a block's backup written, a
// records file written, the flushes after its records set's journal is
// named or its files renamed. In its trims store, after every board's
// records store: the flushes after its trims set's journal is named, its
// files renamed, the journal that makes both sets one named, or the two
// journals it stands for removed; the release of its held files (the one
// journal removed) refused or its flush failing; its chip store's
// journal's removal refused, or its flush failing. The first board's
// sets' journals are named after its first file.
struct FailedStep {
  DiskMoment moment;
  int error = 0;
  bool inTheTrimPass = false;
  // The journal the moment removes comes back after the run, as a power
  // cut after its removal's failed flush may bring it.
  bool powerCut = false;
  const char* startSays = "";  // what the start after says
  int board = 0;               // the board whose step fails first
  StepRack rack = StepRack::kYBoth;
  // The calibration's temporary files lie in a folder of their own, apart
  // from the records, their chips' backups and journals: a failed step
  // there fails that board's calibration alone, and the later boards are
  // stored.
  bool tempApart = false;
  // The failing board's line naming what its targets hold, exactly, "#"
  // standing for its board's index; "": not given.
  const char* line = "";
};

void PrintTo(const FailedStep& step, std::ostream* out) { *out << step.moment.name; }

constexpr char kFirstBoardsSet[] = "/.SCALE-123456.TLV.";
constexpr char kFirstChipsJournal[] = "EEPROM_Store_123456_b0.txt";
constexpr char kStoreEnded[] = "a calibration store had ended but for the removal of its journal";
// The line of a board whose chip store's journal the folder did not let
// go, once its files were stored, "#" standing for its board's index.
constexpr char kJournalLeft[] =
    "The records' store did not end whole (the store's journal \"EEPROM_Store_123456_b#.txt\" could not be removed "
    "(access denied)): the EEPROM and the files keep the new records; the next start removes the EEPROM store's "
    "journal, and says so.";
using enum FileReplace::DiskStep;
const FailedStep kTheRecordsRenames{{"TheRecordsRenames", kPlace, "/CFAST-123456.TLV", 1}};
const FailedStep kTheTrimsRenames{{"TheTrimsRenames", kPlace, "/SCALE-123456_Ext.TLV", 2}, 0, true};
const DiskMoment kTheTemporaryFile{"TheTemporaryFilesFlush", kPlace, "/SCALE-123456.TLV_temp", 1};
const FailedStep kFailedSteps[] = {
    {kTheTemporaryFile},
    {{"TheChipStoresJournalsWrite", kBegin, kFirstChipsJournal, 1}, ENOSPC},
    {{"TheChipStoresJournal", kPlace, kFirstChipsJournal, 1}},
    {{"ABlocksBackupsWrite", kBegin, ".bak", 1, "EEPROM_ScaleExt_123456_b0_"}, ENOSPC},
    {{"ARecordsFilesWrite", kBegin, "/SCALE-123456_Ext.TLV", 1}, ENOSPC},
    {{"TheRecordsJournal", kName, ".set", 1, kFirstBoardsSet}},
    kTheRecordsRenames,
    {{"TheTrimsJournal", kName, ".set", 2, kFirstBoardsSet}, 0, true},
    kTheTrimsRenames,
    {{"TheJournalOfBoth", kName, ".set", 3, kFirstBoardsSet}, 0, true},
    {{"TheTrimsJournalsRemoval", kRemove, ".set", 1, kFirstBoardsSet}, 0, true},
    {{"TheRecordsJournalsRemoval", kRemove, ".set", 2, kFirstBoardsSet}, 0, true},
    {{"TheRelease", kRemove, ".set", 3, kFirstBoardsSet}, 0, true},
    {{"TheReleaseThenAPowerCut", kRemove, ".set", 3, kFirstBoardsSet}, 0, true, true},
    {{"TheReleaseRefused", kRemove, ".set", 3, kFirstBoardsSet}, EPERM, true},
    {{"TheChipStoresJournalsRemoval", kRemove, kFirstChipsJournal, 1}, 0, true},
    {{"TheChipStoresJournalsRemovalThenAPowerCut", kRemove, kFirstChipsJournal, 1}, 0, true, true, kStoreEnded},
    {{"TheChipStoresJournalRefused", kRemove, kFirstChipsJournal, 1}, EPERM, true, false, kStoreEnded},
    // The last board's, where no later board fails beside it.
    {.moment = {"TheLastChipStoresJournalRefused", kRemove, "EEPROM_Store_123456_b3.txt", 1},
     .error = EPERM,
     .inTheTrimPass = true,
     .startSays = kStoreEnded,
     .board = 3,
     .line = kJournalLeft},
    {.moment = {"TheTemporaryFilesFlushBesideFiles", kPlace, "/SCALE-123456.TLV_temp", 1},
     .rack = StepRack::kYFiles},
    {.moment = {"TheTemporaryFilesFlushBesideBackups", kPlace, "/SCALE-123456.TLV_temp", 1},
     .rack = StepRack::kYChips},
    {.moment = {"TheTemporaryFilesFlushApart", kPlace, "/SCALE-123456.TLV_temp", 1},
     .rack = StepRack::kYChips,
     .tempApart = true},
    {.moment = {"APlainSetsRemoval", kRemove, ".set", 1, kFirstBoardsSet}, .rack = StepRack::kTBoth},
    {.moment = {"APlainSetsRemovalThenAPowerCut", kRemove, ".set", 1, kFirstBoardsSet},
     .powerCut = true,
     .rack = StepRack::kTBoth},
    {.moment = {"APlainChipStoresJournalRefused", kRemove, kFirstChipsJournal, 1},
     .error = EPERM,
     .startSays = kStoreEnded,
     .rack = StepRack::kTBoth,
     .line = kJournalLeft},
};

// The write cycles of the rack's boards' chips.
std::vector<int> ChipWriteCycles(int boards) {
  std::vector<int> cycles;
  for (int board = 0; board < boards; ++board) {
    cycles.push_back(SimulatedHardware::Rack()->Rack(0).BoardChip(board)->WriteCycles());
  }
  return cycles;
}

// The disk of a run whose step fails (FailingDisk), watched from the
// failure on: each step taken after it, and each chip's write cycles when
// it failed. Where a power cut is to bring back the journal the moment
// removes, the journal is kept aside, in a folder of its own, at that
// removal.
struct WatchedDisk {
  int boards = 0;
  const DiskMoment* cut = nullptr;  // the moment whose removal a power cut undoes; nil: none
  std::filesystem::path aside;      // the folder the journal goes aside to
  int removalsSeen = 0;             // the removals seen that are the moment's kind
  std::vector<int> cyclesAtTheFailure;
  std::vector<std::pair<FileReplace::DiskStep, std::string>> after;
};
WatchedDisk watched;

int FailingAndWatched(const char* path, FileReplace::DiskStep step) {
  const bool failedBefore = !watched.cyclesAtTheFailure.empty();
  if (failedBefore) watched.after.emplace_back(step, path);
  const DiskMoment* cut = watched.cut;
  if (cut != nullptr && step == cut->step && std::string_view(path).ends_with(cut->path) && Has(path, cut->in) &&
      ++watched.removalsSeen == cut->nth) {
    std::filesystem::create_directories(watched.aside);
    std::filesystem::copy_file(path, watched.aside / std::filesystem::path(path).filename());
  }
  const int error = FailingDisk::Disk(path, step);
  if (!failedBefore && FailingDisk::Failed() > 0) watched.cyclesAtTheFailure = ChipWriteCycles(watched.boards);
  return error;
}

// A records file, set journal, block backup or store journal of a board
// after the one given: what its name holds.
bool OfALaterBoard(const std::string& path, int after, int boards) {
  if (path.ends_with(T3RecordFolders::kTemporarySuffix)) return false;
  for (int board = after + 1; board < boards; ++board) {
    const std::string index = std::to_string(board);
    if (Has(path, ".TL" + std::to_string(board + 1)) || Has(path, "_b" + index + "_") ||
        Has(path, "_b" + index + ".txt")) {
      return true;
    }
  }
  return false;
}

// From the failure on no chip of a board after the one that failed was
// written, and none of its files, backups or journals put in place: what
// was, a line each.
std::string StoredAfterTheFailure(int failed, int boards) {
  std::string stored;
  const std::vector<int> cycles = ChipWriteCycles(boards);
  for (int board = failed + 1; board < boards; ++board) {
    const auto b = static_cast<std::size_t>(board);
    if (cycles[b] != watched.cyclesAtTheFailure[b]) {
      stored += "board " + std::to_string(board + 1) + "'s chip written: " +
                std::to_string(watched.cyclesAtTheFailure[b]) + " -> " + std::to_string(cycles[b]) + " cycles\n";
    }
  }
  for (const auto& [step, path] : watched.after) {
    if ((step == kPlace || step == kName) && OfALaterBoard(path, failed, boards)) {
      stored += "put in place: " + path + "\n";
    }
  }
  return stored;
}

// A rack of four boards (StepRack), each balanced there; without the
// analog model for a start (YRack).
std::string StepRackText(StepRack rack, const Trims& balance, bool analog = true) {
  if (Trimmed(rack)) return YRack(4, OnChips(rack), balance, analog);
  std::string text = std::string("analog = ") + (analog ? "true" : "false") + "\nboards_per_rack = 4\n";
  for (int board = 0; board < 4; ++board) text += "boards." + std::to_string(board) + ".letter = T\n";
  return text;
}

class FailedStepRunTest : public TrimmedRunTest, public ::testing::WithParamInterface<FailedStep> {
 protected:
  static constexpr int kBoards = 4;

  // The boards' records (and the Y boards' trims) of the first run where
  // the rack keeps them; the second run's boards balanced elsewhere (and
  // `fault` of their rack's). With the temporary files apart, the scale
  // files' folder (where they go) is another than the records'.
  void CalibrateTheFirstRun(StepRack rack, bool tempApart = false, const std::string& fault = "") {
    rack_ = rack;
    chip_ = OnChips(rack);
    scaleFromDisk_ = OnChips(rack) && InFiles(rack);
    if (tempApart) {
      std::filesystem::create_directories(Path("apart"));
      scaleFile_ = Path("apart/SCALE-123456.TLV");
    }
    UseRack(StepRackText(rack, kFirstBalance));
    CalibrateWithTrims(1, nullptr);
    ASSERT_EQ(trims_.size(), static_cast<std::size_t>(kBoards));
    for (int board = 0; board < kBoards; ++board) {
      const Trims& trims = trims_[static_cast<std::size_t>(board)];
      if (Trimmed(rack)) {
        ASSERT_TRUE(Near(trims, kFirstBalance)) << trims;
      } else {
        ASSERT_EQ(trims, (Trims{kDefaultTrim, kDefaultTrim}));
      }
      first_.push_back({Records(1, {board, 0}, true), trims});
    }
    UseRack(StepRackText(rack, kSecondBalance) + fault);
  }

  // The start after the run: what each board's chip, and its files, hold
  // where the rack keeps its records there (the chips first), and what
  // the start said.
  std::vector<std::vector<BoardHolds>> Restart(std::string& said) {
    std::vector<std::vector<BoardHolds>> targets;
    UseRack(StepRackText(rack_, kSecondBalance, false));
    Run([&] {
      Alert::SetAnswerProc(Operator);
      Initialize();
      if (OnChips(rack_)) targets.emplace_back();
      for (int board = 0; OnChips(rack_) && board < kBoards; ++board) {
        targets.back().push_back({ChipImage(board), ChipTrims(board)});
      }
      for (const std::string& line : Notebook()) said += line + "\n";
    });
    said += Alerts();
    if (InFiles(rack_)) targets.emplace_back();
    for (int board = 0; InFiles(rack_) && board < kBoards; ++board) {
      targets.back().push_back({FileRecords(Dir(), {board, 0}), FileTrims(Dir(), board)});
    }
    return targets;
  }

  // The second run, on the disk that fails (FailingDisk) and is watched,
  // in a child process: what it stored after the failure (which must be
  // nothing), "" where no step failed. Once it has ended, a Full Test is
  // asked for, which a failed step of the records' stores refuses. Where a
  // power cut follows, the journal the moment removed is back in its place
  // before the start.
  std::string RecalibrateFailing(const FailedStep& step) {
    const std::filesystem::path aside = Path("journal-aside");
    watched = {kBoards, step.powerCut ? &step.moment : nullptr, aside, 0, {}, {}};
    const int failed = Apart([&] {
      CalibrateWithTrims(2, FailingAndWatched, [&] {
        if (!watched.cyclesAtTheFailure.empty()) apartFound_ = StoredAfterTheFailure(step.board, kBoards);
        // Apart from the records a failed step refuses nothing: the Full
        // Test would run.
        if (!step.tempApart) T3CalibMenu::TestAll();
      });
      return FailingDisk::Failed();
    });
    if (step.powerCut && std::filesystem::exists(aside)) {
      for (const auto& journal : std::filesystem::directory_iterator(aside)) {
        std::filesystem::rename(journal.path(), Path(journal.path().filename().string()));
      }
    }
    return failed > 0 ? "failed" : "";
  }

  // The first run, then a recalibration on the failing disk, let go on to
  // its end: from the failed step on, no later board's chip is written and
  // none of its files, backups or journals put in place, and each later
  // board's line says that its records (or, in the trim pass, its trims)
  // were not stored; the run is not successful. A failed step of a
  // temporary file apart from the records fails that board's calibration
  // alone (the run is not successful either): the later boards are
  // stored. The next start finds each board's
  // chip and files both with the records of before the run or both with
  // the run's new ones (with their trims, or without them where the run
  // said so), never one beside the other; the run said which, a line a
  // board at most naming what its targets hold: where the start puts back
  // a board's records of before, the board's lines say that its targets
  // keep them or that the next start puts (or, where the power was cut,
  // may put) them back (or its calibration failed), and nowhere else; what
  // they say the next start does, it did. The final alert names the
  // records the next start may put back where a line says so, and the
  // Full Test's refusal after the run names those and the records whose
  // chip store's journal the next start removes. The start puts back and
  // says what a journal left, and leaves nothing of a store behind.
  void ExpectNothingStoredAfterItAndBothOldOrBothNew(const FailedStep& step);

  StepRack rack_ = StepRack::kYBoth;
  std::vector<BoardHolds> first_;
};

// The lines of the notebook that begin with the board's name, each with
// those it goes on in (indented), joined.
std::string BoardsLines(const std::vector<std::string>& notebook, int boards, int board) {
  const std::string name = "TLV4_USB/" + std::to_string(boards) + ", " + std::to_string(board + 1) + ". amplifier: ";
  std::string said;
  bool goesOn = false;
  for (const std::string& line : notebook) {
    if (goesOn && line.starts_with("    ")) {
      said.back() = ' ';
      said += line.substr(4) + "\n";
      continue;
    }
    goesOn = line.starts_with(name);
    if (goesOn) said += line + "\n";
  }
  return said;
}

// The lines of a board's (BoardsLines) that say what its targets hold.
int LinesNamingTargets(const std::string& lines) {
  int named = 0;
  std::istringstream each(lines);
  for (std::string line; std::getline(each, line);) {
    if (Has(line, "the EEPROM ") || Has(line, "the files ")) ++named;
  }
  return named;
}

// What a board's lines say the next start does with its records, and what
// a start did, as it said. Where they say its targets keep the records of
// before, a start may still put back a journal that its store left
// standing and that wrote nothing.
enum class NextStart {
  kNothing,
  kKeepsBefore,
  kPutsBack,
  kMayPutBack,
  kRemovesTheChipsJournal,
  kMayRemoveTheChipsJournal
};

NextStart LinesSay(const std::string& lines) {
  if (Has(lines, "keep the records of before") || Has(lines, "keeps the records of before")) {
    return NextStart::kKeepsBefore;
  }
  if (Has(lines, "the next start puts")) return NextStart::kPutsBack;
  if (Has(lines, "the next start may put back")) return NextStart::kMayPutBack;
  if (Has(lines, "the next start removes the EEPROM store's journal")) return NextStart::kRemovesTheChipsJournal;
  if (Has(lines, "brings the EEPROM store's journal back")) return NextStart::kMayRemoveTheChipsJournal;
  return NextStart::kNothing;
}

// What the start said it did with the board's records: put its chip's
// back, or its files' (a set of its files as one, named by its scale
// file), or ended its chip's store.
NextStart StartDid(const std::string& said, int board) {
  const std::string chip = "The EEPROM of board " + std::to_string(board + 1) + ": a calibration store ";
  if (Says(said, chip + "was cut short (")) return NextStart::kPutsBack;
  const std::string words = Squeezed(said);
  const std::string extension = board == 0 ? ".TLV" : ".TL" + std::to_string(board + 1);
  const std::string scale = "SCALE-123456" + extension + "\"";
  const std::string back = Squeezed("their files of before are back in place");
  for (std::size_t at = words.find(back); at != std::string::npos; at = words.find(back, at + 1)) {
    const std::size_t set = words.rfind(Squeezed("A replacement of"), at);
    if (set != std::string::npos && words.substr(set, at - set).find(scale) != std::string::npos) {
      return NextStart::kPutsBack;
    }
  }
  if (Says(said, chip + "had ended but for the removal of its journal")) return NextStart::kRemovesTheChipsJournal;
  return NextStart::kNothing;
}

void FailedStepRunTest::ExpectNothingStoredAfterItAndBothOldOrBothNew(const FailedStep& step) {
  ASSERT_NO_FATAL_FAILURE(CalibrateTheFirstRun(step.rack, step.tempApart));
  ASSERT_EQ(RecalibrateFailing(step), "failed") << "the step never failed";
  std::string notebook;
  for (const std::string& line : notebook_) notebook += line + "\n";
  EXPECT_FALSE(Has(apartAlerts_, "Calibration successful.")) << apartAlerts_;
  if (step.tempApart) {
    EXPECT_TRUE(Has(BoardsLines(notebook_, kBoards, step.board), "Calibration failed!")) << notebook;
  } else {
    EXPECT_EQ(apartFound_, "");
    const std::string later = step.inTheTrimPass ? "Calibrating RefGainTrimDac left out: no records are stored after "
                                                 : "The records were not stored (a disk step of a records store "
                                                   "failed in this run (";
    for (int board = step.board + 1; board < kBoards; ++board) {
      EXPECT_TRUE(Has(BoardsLines(notebook_, kBoards, board), later)) << "board " << board + 1 << "\n" << notebook;
    }
  }
  if (step.line[0] != '\0') {
    std::string line = step.line;
    line.replace(line.find('#'), 1, std::to_string(step.board));
    line = "TLV4_USB/4, " + std::to_string(step.board + 1) + ". amplifier: " + line;
    EXPECT_TRUE(Has("\n" + BoardsLines(notebook_, kBoards, step.board), "\n" + line + "\n")) << notebook;
    EXPECT_TRUE(Says(FinalAlert(apartAlerts_), line)) << apartAlerts_;
  }
  const KilledJournals journals = JournalsIn(Dir());
  std::string said;
  const std::vector<std::vector<BoardHolds>> targets = Restart(said);
  ASSERT_FALSE(targets.empty());
  bool forNow = false;
  std::string journalLeft;
  for (int board = 0; board < kBoards; ++board) {
    SCOPED_TRACE("board " + std::to_string(board + 1));
    const auto b = static_cast<std::size_t>(board);
    const BoardHolds& holds = targets.front()[b];
    EXPECT_EQ(holds, targets.back()[b]) << notebook << "\n--- start\n" << said;
    const ChipRecords renewed = Records(2, {board, 0}, true);
    const bool old = holds == first_[b];
    const bool untrimmed = holds == BoardHolds{renewed, {kDefaultTrim, kDefaultTrim}};
    const bool trimmed = holds.records == renewed && Near(holds.trims, kSecondBalance);
    EXPECT_TRUE(old || untrimmed || trimmed) << holds << "\n" << notebook << "\n--- start\n" << said;
    if (step.tempApart && board > step.board) {
      EXPECT_EQ(holds.records, renewed) << notebook;
    }
    const std::string lines = BoardsLines(notebook_, kBoards, board);
    EXPECT_LE(LinesNamingTargets(lines), 1) << lines;
    const NextStart says = LinesSay(lines);
    const bool cut = step.powerCut && board == step.board;
    const bool saysOld = says == NextStart::kKeepsBefore || says == NextStart::kPutsBack ||
                         (says == NextStart::kMayPutBack && cut);
    EXPECT_EQ(saysOld || Has(lines, "Calibration failed!"), old) << notebook << "\n--- start\n" << said;
    EXPECT_FALSE(saysOld && !old) << notebook;
    if (untrimmed && Trimmed(step.rack)) {
      EXPECT_TRUE(Has(notebook, "without their reference-gain trims") || Has(lines, "may put back")) << notebook;
    }
    // What the line says the start does, it did: where only a power cut
    // brings back a journal, what it names, else what is left.
    const NextStart did = StartDid(said, board);
    switch (says) {
      case NextStart::kKeepsBefore:
        EXPECT_NE(did, NextStart::kRemovesTheChipsJournal) << lines << "--- start\n" << said;
        break;
      case NextStart::kMayPutBack:
        EXPECT_EQ(did == NextStart::kPutsBack, cut) << lines << "--- start\n" << said;
        break;
      case NextStart::kMayRemoveTheChipsJournal:
        EXPECT_EQ(did, cut ? NextStart::kRemovesTheChipsJournal : NextStart::kNothing) << lines << said;
        break;
      default:
        EXPECT_EQ(did, says) << lines << "--- start\n" << said;
    }
    forNow = forNow || Has(lines, "the new records for now");
    if (says == NextStart::kRemovesTheChipsJournal || says == NextStart::kMayRemoveTheChipsJournal) {
      journalLeft = "New records kept, whose EEPROM store's journal the next start removes: TLV4_USB/4, amplifier " +
                    std::to_string(board + 1) + ".";
    }
  }
  const std::string unconfirmed = "New records whose store the disk did not confirm, which the next start may put back";
  EXPECT_EQ(Says(FinalAlert(apartAlerts_), unconfirmed), forNow) << apartAlerts_;
  const std::size_t refused = apartAlerts_.rfind("Full Test refused: ");
  if (!step.tempApart) {
    ASSERT_NE(refused, std::string::npos) << apartAlerts_;
    const std::string refusal = apartAlerts_.substr(refused);
    EXPECT_EQ(Says(refusal, unconfirmed), forNow) << refusal;
    EXPECT_EQ(Says(refusal, "whose EEPROM store's journal"), !journalLeft.empty()) << refusal;
    if (!journalLeft.empty()) {
      EXPECT_TRUE(Says(refusal, journalLeft)) << refusal;
    }
  }
  EXPECT_TRUE(Says(said, step.startSays)) << said;
  ExpectPutBackAndSaid(journals, said, {Dir(), Path("state")});
}

TEST_P(FailedStepRunTest, NothingIsStoredAfterItAndTheChipAndTheFilesEndBothOldOrBothNew) {
  if (GetParam().error != 0) {
    FailingDisk::FailAt(GetParam().moment, GetParam().error);
  } else {
    FailingDisk::FlushAfter(GetParam().moment);
  }
  ExpectNothingStoredAfterItAndBothOldOrBothNew(GetParam());
}

// The records' folder lets nothing go from just after the first board's
// records store on, until the run has ended: the second board's store is
// the first refused.
TEST_F(FailedStepRunTest, AFolderThatLetsNothingGoLeavesTheChipAndTheFilesBothOldOrBothNew) {
  FailingDisk::NothingGoesAfter(kTheRecordsRenames.moment);
  FailedStep refused = kTheRecordsRenames;
  refused.board = 1;
  ExpectNothingStoredAfterItAndBothOldOrBothNew(refused);
  // The first board, whose records the next start puts back, said last,
  // is named first, its folder whole, where the lines of the later boards,
  // which keep theirs, fill the final alert.
  const std::string alert = FinalAlert(apartAlerts_);
  EXPECT_TRUE(Says(alert, "the calibration! New records whose store the disk did not confirm, which the next start "
                          "may put back: TLV4_USB/4, amplifier 1. TLV4_USB/4, 1. amplifier: The records' store could "
                          "not be confirmed on disk (\"" + Dir() + "\": access denied): the EEPROM and the files hold "
                          "the new records for now; the next start puts back those of before, and says so."))
      << alert;
}

INSTANTIATE_TEST_SUITE_P(Racks, FailedStepRunTest, ::testing::ValuesIn(kFailedSteps),
                         [](const ::testing::TestParamInfo<FailedStep>& info) {
                           return std::string(info.param.moment.name);
                         });

// A chip that does not keep what is written to it (its writes are lost),
// the disk sound: the first board's chip refuses its store, which takes
// no files: its chip and its files keep the records of before, as its
// line says, and the other boards are stored whole, with the default trim
// (a run with errors has no trim pass).
TEST_F(FailedStepRunTest, AChipThatLosesItsWritesTakesNoFiles) {
  ASSERT_NO_FATAL_FAILURE(CalibrateTheFirstRun(StepRack::kYBoth, false, "boards.0.eeprom_faults.writes_lost = true\n"));
  CalibrateWithTrims(2, nullptr);
  EXPECT_TRUE(Has(BoardsLines(notebook_, kBoards, 0), "the EEPROM and the files keep the records of before."))
      << Alerts();
  EXPECT_EQ(FileRecords(Dir(), {0, 0}), first_[0].records);
  EXPECT_EQ(FileTrims(Dir(), 0), first_[0].trims);
  for (int board = 1; board < kBoards; ++board) {
    EXPECT_EQ(FileRecords(Dir(), {board, 0}), Records(2, {board, 0}, true));
    EXPECT_EQ(FileTrims(Dir(), board), (Trims{kDefaultTrim, kDefaultTrim}));
  }
}

// A calibration started after a failed disk step is refused before it
// measures or writes, saying why, where the folder and the error, and
// what a restart does: the chip is not written, no temporary file made.
// So is a Full Test, which would test records the next start puts back.
TEST_F(FailedStepRunTest, ACalibrationOrAFullTestAfterAFailedFlushDoesNothingAndSaysWhy) {
  ASSERT_NO_FATAL_FAILURE(CalibrateTheFirstRun(StepRack::kYBoth));
  FailingDisk::FlushAfter(kTheTrimsRenames.moment);
  // What the second calibration and the Full Test did: a flush failed in
  // the first (1), the chip written (2), a temporary file made (4), a
  // board tested (8).
  enum Done { kFailed = 1, kWritten = 2, kMade = 4, kTested = 8 };
  const int done = Apart([this] {
    int did = 0;
    Run([&] {
      PrepareTheRun(2);
      FileReplace::SetDiskProc(FailingDisk::Disk);
      T3CalibMenu::Tlv4Calibration();
      FileReplace::SetDiskProc(nullptr);
      const std::vector<int> writes = ChipWriteCycles(kBoards);
      const std::vector<std::string> temporaries = TempFiles();
      T3CalibMenu::Tlv4Calibration();
      T3CalibMenu::TestAll();
      did = (FailingDisk::Failed() == 1 ? kFailed : 0) | (ChipWriteCycles(kBoards) != writes ? kWritten : 0) |
            (TempFiles() != temporaries ? kMade : 0) | (LineWith(Notebook(), "Testing the") != "" ? kTested : 0);
      notebook_ = Notebook();
    });
    return did;
  });
  ASSERT_EQ(done, kFailed);
  const std::string why = " refused: no records are stored until the program is started again. New records whose " +
                          std::string("store the disk did not confirm, which the next start may put back: TLV4_USB/4, ") +
                          "amplifiers 1 to 4. Elsewhere the next start puts back the records of before wherever " +
                          "their store was not confirmed. A disk step of a records store failed in this run (\"" +
                          Dir() + "\": I/O error (bummers)).";
  std::string notebook;
  for (const std::string& line : notebook_) notebook += line + "\n";
  for (const std::string run : {"Calibration", "Full Test"}) {
    EXPECT_TRUE(Says(apartAlerts_, run + why)) << apartAlerts_;
    // Its lines fit the notebook's window.
    const std::size_t refused = notebook.rfind(run + " refused: ");
    ASSERT_NE(refused, std::string::npos) << notebook;
    EXPECT_TRUE(Says(notebook.substr(refused), run + why)) << notebook;
  }
  std::string said;
  for (const std::vector<BoardHolds>& target : Restart(said)) EXPECT_EQ(target, first_) << said;
}

// The disk of a folder that does not let one journal go (EPERM): the nth
// removal of a journal whose path ends so.
const char* refusedJournal = "";
int refusedRemoval = 0;
std::atomic<int> removalsSeen{0};
int RefuseTheRemoval(const char* path, FileReplace::DiskStep step) {
  return step == FileReplace::DiskStep::kRemove && std::string_view(path).ends_with(refusedJournal) &&
                 ++removalsSeen == refusedRemoval
             ? EPERM
             : 0;
}

// A store's journal that the folder does not let go, once: the store is
// not counted as done, its line says that the next start puts back the
// records of before, and that start does, saying so. Of a held set of
// files (a Y board's records and trims, released), of a set not held (a
// T board's records), of a chip store, and of a held chip store (a Y
// board's, ended once its trims are stored).
struct RefusedJournal {
  const char* name;
  bool trims;  // a Y board, else a T board
  bool chip;   // the records on its chip, else in files
  const char* journal;
  int nth;
  const char* putBack;  // what the start says
};

void PrintTo(const RefusedJournal& refused, std::ostream* out) { *out << refused.name; }

class RefusedJournalRunTest : public TrimmedRunTest, public ::testing::WithParamInterface<RefusedJournal> {
 protected:
  void Calibrate(int run, FileReplace::DiskProc disk) {
    if (GetParam().trims) {
      CalibrateWithTrims(run, disk);
    } else {
      StoringRunTest::Calibrate(run, disk);
    }
  }
};

TEST_P(RefusedJournalRunTest, TheStoreIsNotDoneAndTheNextStartPutsItBack) {
  const RefusedJournal& c = GetParam();
  chip_ = c.chip;
  const std::string rack = c.trims ? YRack(1, c.chip, kFirstBalance)
                                   : std::string("boards.0.letter = T\n") + (c.chip ? "" : "boards.0.eeprom = small\n");
  UseRack(rack);
  Calibrate(1, nullptr);
  refusedJournal = c.journal;
  refusedRemoval = c.nth;
  removalsSeen = 0;
  ASSERT_GE(Apart([this] {
              Calibrate(2, RefuseTheRemoval);
              return removalsSeen.load();
            }),
            c.nth);
  const std::string line = LineWith(notebook_, "The records' store could not be confirmed on disk (");
  EXPECT_TRUE(Has(line, "the new records for now; the next start puts back those of before")) << line;
  const std::string alert = FinalAlert(apartAlerts_);
  EXPECT_TRUE(Has(alert, line)) << apartAlerts_;
  EXPECT_FALSE(Has(alert, "without their reference-gain trims")) << alert;
  const KilledJournals journals = JournalsIn(Dir());
  std::string said;
  ChipRecords held;
  Run([&] {
    Alert::SetAnswerProc(Operator);
    Initialize();
    if (c.chip) held = ChipImage(0);
    for (const std::string& entry : Notebook()) said += entry + "\n";
  });
  if (!c.chip) held = FileRecords(Dir(), {0, 0});
  EXPECT_EQ(held, Records(1, {0, 0}, true)) << said;
  EXPECT_TRUE(Says(said, c.putBack)) << said;
  ExpectPutBackAndSaid(journals, said, {Dir(), Path("state")});
}

constexpr char kFilesBack[] = "their files of before are back in place";

INSTANTIATE_TEST_SUITE_P(
    Journals, RefusedJournalRunTest,
    ::testing::Values(RefusedJournal{"AHeldSetsRelease", true, false, ".set", 3, kFilesBack},
                      RefusedJournal{"ASetsCommit", false, false, ".set", 1, kFilesBack},
                      RefusedJournal{"AChipStoresEnd", false, true, "EEPROM_Store_123456_b0.txt", 1,
                                     "the records of before were put back ("},
                      RefusedJournal{"AHeldChipStoresEnd", true, true, "EEPROM_Store_123456_b0.txt", 1,
                                     "the records of before were put back ("}),
    [](const ::testing::TestParamInfo<RefusedJournal>& info) { return std::string(info.param.name); });

// A chip store cut short (the program killed before the C-fast block's
// backup) beside files that hold other records, stored there by an
// earlier calibration from and to disk: the start puts the chip's records
// of before back, and says that the files hold others and that the board
// is to be calibrated again.
int KillAtTheCFastBackup(const char* path, FileReplace::DiskStep step) {
  if (step == FileReplace::DiskStep::kBegin && Has(path, "EEPROM_CFast_123456_b0_")) raise(SIGKILL);
  return 0;
}

TEST_F(StoringRunTest, AChipStoreCutShortBesideFilesOfOtherRecordsSaysSo) {
  UseRack("boards.0.letter = T\n");
  scaleFromDisk_ = true;
  Calibrate(1, nullptr);
  scaleFromDisk_ = false;
  Calibrate(2, nullptr);
  Apart([this] {
    Calibrate(3, KillAtTheCFastBackup);
    return 0;
  });
  std::string said;
  ChipRecords chip;
  Run([&] {
    Alert::SetAnswerProc(Operator);
    Initialize();
    chip = ChipImage(0);
  });
  said = Alerts();
  EXPECT_EQ(chip, Records(2, {0, 0}, true)) << said;
  EXPECT_EQ(FileRecords(Dir(), {0, 0}), Records(1, {0, 0}, true));
  EXPECT_TRUE(Says(said, "the records of before were put back (Scale, Ext.Stim.Range scale). The board's files hold "
                         "other records (\"" + Path("SCALE-123456.TLV") + "\"): calibrate the board again."))
      << said;
}

// The disk that is full for the records file whose name ends so, once the
// chip took the records (its last block's backup is written).
const char* fullFor = "";
std::atomic<bool> chipTook{false};
int FullForTheFile(const char* path, FileReplace::DiskStep step) {
  if (step == FileReplace::DiskStep::kPlace && Has(path, "EEPROM_CFast_")) chipTook = true;
  return chipTook && step == FileReplace::DiskStep::kBegin && std::string_view(path).ends_with(fullFor) ? ENOSPC : 0;
}

// A T board's records on its chip and in its files, recalibrated on a
// disk that has no room for one of the files: the chip, which took the
// new records first, is put back byte for byte before the run goes on,
// and the line says that both keep the records of before.
TEST_F(StoringRunTest, FilesThatFailAfterTheChipTookTheRecordsTakeTheChipBack) {
  UseRack("boards.0.letter = T\n");
  scaleFromDisk_ = true;
  Calibrate(1, nullptr);
  std::vector<std::uint8_t> before;
  Run([&] { before = SimulatedHardware::Rack()->Rack(0).BoardChip(0)->Image(); });
  for (const char* file : {"/SCALE-123456.TLV", "/SCALE-123456_Ext.TLV", "/CFAST-123456.TLV"}) {
    SCOPED_TRACE(file);
    fullFor = file;
    chipTook = false;
    std::vector<std::uint8_t> after;
    Calibrate(2, FullForTheFile);
    Run([&] { after = SimulatedHardware::Rack()->Rack(0).BoardChip(0)->Image(); });
    EXPECT_TRUE(after == before);
    std::string said;
    for (const std::string& line : notebook_) said += line + "\n";
    EXPECT_TRUE(Says(said, "(\"" + Path(file + 1) + "\": disk full): the EEPROM and the files keep the records of "
                           "before."))
        << said;
    EXPECT_EQ(FileRecords(Dir(), {0, 0}), Records(1, {0, 0}, true));
  }
}

}  // namespace
