// Protocol file names by the amplifier's boards and probe selector; in the
// running program the files written and printed for a probe selector's
// positions, and the range file asked for when it cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "amplifier/T3Base.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Types.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/tests/Mereth_fixture.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "foundation/Strings.h"
#include "platform/headless/Headless.h"
#include "selftest/T3Tester.h"
#include "selftest/tests/Golden_fixture.h"

namespace {

TEST(ProtocolName, BoardAndSelectorPositionSuffixes) {
  struct Case {
    bool severalBoards;
    int selectors;
    int board;
    int position;
    const char* name;
  };
  const Case cases[] = {
      {false, 0, 0, 0, "/p/Selftest.txt"},
      {true, 0, 1, 0, "/p/Selftest-2.txt"},
      {false, 4, 0, 3, "/p/Selftest_3.txt"},
      {true, 4, 0, 4, "/p/Selftest-1_4.txt"},
  };
  T3CalibMenu::InitModule();
  Strings::Assign(T3CalibMenu::ProtocolPath, "/p/");
  for (const Case& c : cases) {
    T3Base::IsTlv3N = c.severalBoards;
    T3Base::MaxSelectors = c.selectors;
    T3Types::State.Board = static_cast<std::uint8_t>(c.board);
    T3Types::State.Selector = static_cast<std::uint8_t>(c.position);
    char name[T3CalibMenu::kTextSize] = {};
    T3CalibMenu::GetProtocolName(name);
    EXPECT_STREQ(name, c.name);
  }
  T3Base::IsTlv3N = false;
  T3Base::MaxSelectors = 0;
  T3Types::State = {};
}

TEST(ProtocolName, TheFolderComesFromALoadedScaleFileFirst) {
  // One board, no selector, whatever a test before left.
  T3Base::IsTlv3N = false;
  T3Base::MaxSelectors = 0;
  T3Types::State = {};
  T3CalibMenu::InitModule();
  T3Init::ScaleFileLoaded = true;
  Strings::Assign(T3Init::ScaleFileName, "/scales/SCALE-123456.TLV");
  char name[T3CalibMenu::kTextSize] = {};
  T3CalibMenu::GetProtocolName(name);
  EXPECT_STREQ(name, "/scales/Selftest.txt");
  // Once set, the folder stays.
  Strings::Assign(T3Init::ScaleFileName, "/other/SCALE-123456.TLV");
  T3CalibMenu::GetProtocolName(name);
  EXPECT_STREQ(name, "/scales/Selftest.txt");
  T3Init::ScaleFileLoaded = false;
  T3CalibMenu::InitModule();
}

}  // namespace

// ---- In the running program -----------------------------------------------------

namespace {

constexpr int kCancelRetry = 2;
constexpr int kContinue = 3;
constexpr int kActiveOnly = 2;
constexpr int kAll = 3;

// One T board behind a selector of four probes.
constexpr char kFourProbes[] =
    "analog = true\nboards.0.letter = T\nboards.0.eeprom = small\n"
    "selectors.0.probes = 4\nselectors.0.eeprom_text = 123456F01x04\n";

bool measured = false;

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool Measure(T3TestUt::HFRangeResults&) {
  measured = true;
  return true;
}

class ProtocolRun : public MerethTest {
 protected:
  void TearDown() override {
    T3CalibMenu::SetCalibrationSteps({});
    Alert::SetAnswerProc(nullptr);
    FileSelect::ClearChoices();
    MerethTest::TearDown();
  }
  static void Start() {
    Alert::PushAnswer(kCancelRetry);
    Initialize();
    Alert::ClearAnswers();
  }
  // The position's block made current and marked tested; position 1 (the
  // board pass of a full test) with the multiplexer's transfers, which the
  // model's constants leave out of the report's layout.
  static void Test(int position) {
    T3Panel::SetSelector(position);
    ASSERT_TRUE(T3CalibMenu::SetResultsAndReadProtocol());
    if (position == 1) {
      // Channels 5 and 13 at x1 and x64.
      const double gains[] = {1.0, 64.0, 1.0, 64.0};
      for (int n = 0; n < 4; ++n) {
        TestResultsBlock::TransferValues& t = T3CalibMenu::MuxTest->Transfer[n];
        t.Gain.Value = gains[n];
        t.Offset.Value = 0.0001;
        t.Noise.Value = 0.0002;
      }
    }
    T3CalibMenu::Results->Info.Tested = true;
  }
  // Two boards of the letters given, each with its block read, tested and
  // saved into "protocols".
  void ExpectEachBoardJudgedAndSavedByItsOwnHardware(const std::string& letters);
  static std::vector<std::string> Written(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("Selftest_") && name.ends_with(".txt")) names.push_back(name);
    }
    std::ranges::sort(names);
    return names;
  }
};

// The file's text; the date of the report, which is the day's, as "Date - ".
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string content = text.str();
  const std::size_t date = content.find("Date - ");
  if (date != std::string::npos) content.erase(date + 7, content.find('\n', date) - date - 7);
  return content;
}

TEST_F(ProtocolRun, AllProbesFilesAndTheOnesNotTested) {
  UseRack(kFourProbes);
  std::string first;
  Run([&] {
    PutRangeFile("Selftest_cc_true.TLV");
    Start();
    std::filesystem::create_directory(Path("protocols"));
    for (const int position : {1, 3, 4}) ASSERT_NO_FATAL_FAILURE(Test(position));
    T3Panel::SetSelector(2);
    Alert::PushAnswer(kAll);
    FileSelect::PushChoice(std::string_view(Path("protocols/")));
    T3CalibMenu::WriteAllProtocolFiles();
    EXPECT_EQ(Written(Path("protocols")),
              (std::vector<std::string>{"Selftest_1.txt", "Selftest_3.txt", "Selftest_4.txt"}));
    EXPECT_NE(LineWith(Notebook(), "Amplifier TLV4_USB_2 was not tested."), "");
    EXPECT_NE(LineWith(Notebook(), "Protocol file '" + Path("protocols/Selftest_4.txt") + "' written."), "");
    // The board and position of before are the active ones again.
    EXPECT_EQ(T3Types::State.Selector, 2);
    first = FileText(Path("protocols/Selftest_1.txt"));

    // The untested position alone: an alert too.
    Alert::PushAnswer(kActiveOnly);
    FileSelect::PushChoice(std::string_view(Path("protocols/Selftest_2.txt")));
    T3CalibMenu::WriteAllProtocolFiles();
    EXPECT_FALSE(std::filesystem::exists(Path("protocols/Selftest_2.txt")));

    // A folder that does not exist names the file it could not write.
    ASSERT_NO_FATAL_FAILURE(Test(2));
    Alert::PushAnswer(kActiveOnly);
    FileSelect::PushChoice(std::string_view(Path("missing/Selftest_2.txt")));
    T3CalibMenu::WriteAllProtocolFiles();
  });
  EXPECT_TRUE(MatchesGolden(first, "protocol_selector_1.txt"));
  EXPECT_TRUE(Has(Alerts(), "Write protocol(s) of all or active amplifier/probe only:")) << Alerts();
  EXPECT_TRUE(Has(Alerts(), "Path for Protocol files to write:")) << Alerts();
  EXPECT_TRUE(Has(Alerts(), "Amplifier TLV4_USB_2 was not tested.")) << Alerts();
  EXPECT_TRUE(Has(Alerts(), "Error writing protocol file " + Path("missing/Selftest_2.txt"))) << Alerts();
}

// Saving all where no position was tested writes nothing, and says so in
// an alert: the notebook's lines of each untested position are not seen.
TEST_F(ProtocolRun, SavingAllWhereNothingWasTestedSaysSo) {
  UseRack(kFourProbes);
  Run([&] {
    PutRangeFile("Selftest_cc_true.TLV");
    Start();
    std::filesystem::create_directory(Path("protocols"));
    Alert::PushAnswer(kAll);
    FileSelect::PushChoice(std::string_view(Path("protocols/")));
    T3CalibMenu::WriteAllProtocolFiles();
    EXPECT_EQ(Written(Path("protocols")), std::vector<std::string>{});
    EXPECT_NE(LineWith(Notebook(), "No protocol file written: no amplifier or probe was tested."), "");
  });
  EXPECT_TRUE(Has(Alerts(), "No protocol file written: no amplifier or probe was tested.")) << Alerts();
}

// Saving all into a folder that holds files of their names asks once,
// Cancel the default, before anything is written: an operator's own file
// of the name stays unless they say Replace. The files the run wrote
// itself are saved again without a question, until someone else changes
// them.
TEST_F(ProtocolRun, SavingAllAsksBeforeReplacingFilesOfTheirNames) {
  constexpr int kCancel = 1;
  constexpr int kReplace = 2;
  constexpr char kOwn[] = "the operator's own notes\n";
  UseRack(kFourProbes);
  Run([&] {
    PutRangeFile("Selftest_cc_true.TLV");
    Start();
    std::filesystem::create_directory(Path("protocols"));
    for (const int position : {1, 3}) ASSERT_NO_FATAL_FAILURE(Test(position));
    PutFile("protocols/Selftest_3.txt", kOwn);
    // A file of an untested position's name is not one the save writes.
    PutFile("protocols/Selftest_2.txt", kOwn);
    const auto saveAll = [&](int answer) {
      Alert::PushAnswer(kAll);
      FileSelect::PushChoice(std::string_view(Path("protocols/")));
      if (answer != 0) Alert::PushAnswer(answer);
      T3CalibMenu::WriteAllProtocolFiles();
    };
    saveAll(kCancel);
    EXPECT_EQ(Written(Path("protocols")), (std::vector<std::string>{"Selftest_2.txt", "Selftest_3.txt"}));
    EXPECT_EQ(FileContent("protocols/Selftest_3.txt"), kOwn);
    saveAll(kReplace);
    EXPECT_EQ(Written(Path("protocols")),
              (std::vector<std::string>{"Selftest_1.txt", "Selftest_2.txt", "Selftest_3.txt"}));
    EXPECT_NE(FileContent("protocols/Selftest_3.txt"), kOwn);
    EXPECT_EQ(FileContent("protocols/Selftest_2.txt"), kOwn);
    saveAll(0);
    // Both changed by someone else since: one question for them.
    PutFile("protocols/Selftest_1.txt", kOwn);
    PutFile("protocols/Selftest_3.txt", kOwn);
    saveAll(kCancel);
    EXPECT_EQ(FileContent("protocols/Selftest_1.txt"), kOwn);
    EXPECT_EQ(FileContent("protocols/Selftest_3.txt"), kOwn);
  });
  const auto count = [&](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = Alerts().find(text); at != std::string::npos; at = Alerts().find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Do you want to replace"), 3U) << Alerts();
  EXPECT_EQ(count("Selftest_3.txt already exists. Do you want to replace it?\n  [[2 Cancel]] [3 Replace] -> Cancel"), 1U)
      << Alerts();
  EXPECT_EQ(count("Selftest_3.txt already exists. Do you want to replace it?\n  [[2 Cancel]] [3 Replace] -> Replace"),
            1U)
      << Alerts();
  EXPECT_EQ(count("Selftest_1.txt and 1 other protocol file already exist. Do you want to replace them?"), 1U)
      << Alerts();
}

// Save Protocol of one position, answered in the file chooser: the file
// this run wrote (at a status, or by an earlier save) is saved again
// without the chooser's question; once someone else changed it, only
// after it (here Cancel, its default).
TEST_F(ProtocolRun, SavingOnePositionAgainReplacesWhatThisRunWroteWithoutAsking) {
  constexpr char kOwn[] = "the operator's own notes\n";
  UseRack("analog = true\nboards.0.eeprom = small\n");
  Run([&] {
    PutRangeFile("Selftest_cc_true.TLV");
    Start();
    ASSERT_NO_FATAL_FAILURE(Test(0));
    Strings::Assign(T3CalibMenu::ProtocolPath, std::string_view(Dir()));
    const auto save = [] {
      ASSERT_TRUE(Headless::RunScript("key return\nkey return\n"));
      T3CalibMenu::WriteAllProtocolFiles();
      Headless::ClearSteps();
    };
    save();
    save();
    EXPECT_NE(FileContent("Selftest.txt"), kOwn);
    PutFile("Selftest.txt", kOwn);
    save();
    EXPECT_EQ(FileContent("Selftest.txt"), kOwn);
  });
  std::size_t asked = 0;
  for (std::size_t at = Alerts().find("already exists"); at != std::string::npos;
       at = Alerts().find("already exists", at + 1)) {
    ++asked;
  }
  EXPECT_EQ(asked, 1U) << Alerts();
}

// An R board and a T board, whose doubled reference has lines of its own in
// the range file and blocks of its own in the report: each board's block
// takes the limits of the range file's lines for its own hardware, and each
// board's file is saved with its own blocks under its own letter, whichever
// board the file was read for first.
void ProtocolRun::ExpectEachBoardJudgedAndSavedByItsOwnHardware(const std::string& letters) {
  UseRack("boards_per_rack = 2\nanalog = true\nboards.0.eeprom = small\nboards.1.eeprom = small\n"
          "boards.0.letter = " + letters.substr(0, 1) + "\nboards.1.letter = " + letters.substr(1, 1) + "\n");
  Run([&] {
    PutRangeFile("Selftest_cc_true.TLV", kDoubledReference);
    Start();
    std::filesystem::create_directory(Path("protocols"));
    for (const int board : {0, 1}) {
      T3Panel::SetT3Board(board);
      ASSERT_TRUE(T3CalibMenu::SetResultsAndReadProtocol());
      T3CalibMenu::Results->Info.Tested = true;
      if (letters[static_cast<std::size_t>(board)] == 'T') {
        const Protocol::MeasuredValue& gain = T3CalibMenu::Results->StimulusPath.VrefX2.Gain;
        EXPECT_NEAR(gain.Lower, 1.96, 1e-9) << board;
        EXPECT_NEAR(gain.Upper, 2.04, 1e-9) << board;
      }
    }
    Alert::PushAnswer(kAll);
    FileSelect::PushChoice(std::string_view(Path("protocols/")));
    T3CalibMenu::WriteAllProtocolFiles();
  });
  for (int board = 0; board < 2; ++board) {
    const char letter = letters[static_cast<std::size_t>(board)];
    SCOPED_TRACE(letter);
    const std::string text = FileText(Path("protocols/Selftest-" + std::to_string(board + 1) + ".txt"));
    EXPECT_TRUE(Has(text, std::string("Serial # 123456 - ") + letter + ",")) << text;
    EXPECT_EQ(Has(text, "\nV-ref_x2"), letter == 'T') << text;
    EXPECT_EQ(Has(text, "\nVmonFilter"), letter == 'T') << text;
  }
}

TEST_F(ProtocolRun, ADoubledReferenceBoardAfterOneWithoutIsJudgedAndSavedByItsOwnHardware) {
  ExpectEachBoardJudgedAndSavedByItsOwnHardware("RT");
}

TEST_F(ProtocolRun, ADoubledReferenceBoardBeforeOneWithoutIsJudgedAndSavedByItsOwnHardware) {
  ExpectEachBoardJudgedAndSavedByItsOwnHardware("TR");
}

TEST_F(ProtocolRun, PrintingTheSelectorsFilesMakesAJobForEachPosition) {
  UseRack(kFourProbes);
  Run([&] {
    PutRangeFile("Selftest_cc_true.TLV");
    Start();
    for (const int position : {1, 2, 3, 4}) {
      ASSERT_NO_FATAL_FAILURE(Test(position));
      PutFile("Selftest_" + std::to_string(position) + ".txt", "Position " + std::to_string(position) + "\n");
    }
    T3Panel::SetSelector(3);
    Strings::Assign(T3CalibMenu::ProtocolPath, std::string_view(Dir()));
    FileSelect::PushChoice(std::string_view(Path("Selftest_1.txt")));
    // The page setup once, then each job's print dialog and its PDF file.
    std::string script = "item 1\n";
    for (int job = 1; job <= 4; ++job) script += "item 1\ntype job" + std::to_string(job) + ".pdf\nitem 1\n";
    ASSERT_TRUE(Headless::RunScript(script));
    T3CalibMenu::PrintProtocolFile();
    EXPECT_EQ(T3Types::State.Selector, 3);
  });
  for (int job = 1; job <= 4; ++job) {
    EXPECT_TRUE(std::filesystem::exists(Path("job" + std::to_string(job) + ".pdf"))) << job;
  }
  EXPECT_TRUE(Has(Alerts(), "Protocol file to print:")) << Alerts();
}

TEST_F(ProtocolRun, AMissingRangeFileIsAskedForAndABrokenOneStopsTheRun) {
  struct Case {
    const char* what;
    bool broken;
  };
  for (const Case c : {Case{"missing", false}, Case{"broken", true}}) {
    SCOPED_TRACE(c.what);
    measured = false;
    Run([&] {
      // The version's range file is not where the program looks for it.
      PutRangeFile("Selftest_cc_true.TLV");
      const std::string chosen = Path("Chosen.TLV");
      std::filesystem::rename(T3CalibMenu::RangesName, chosen);
      if (c.broken) PutFile("Broken.TLV", "Not a range file\n");
      // A dry run: the steps' stand-in tells whether the run got to them.
      PutFile("TlvTest.Off", "");
      Start();
      // The new board has no records: its re-initialisation is cancelled.
      Alert::SetAnswerProc([](std::string_view message) { return Has(message, "shield") ? kContinue : kCancelRetry; });
      FileSelect::PushChoice(c.broken ? std::string_view(Path("Broken.TLV")) : std::string_view(chosen));
      Strings::Assign(T3Init::ScaleFileName, std::string_view(Path("SCALE-123456.TLV")));
      T3CalibMenu::SetCalibrationSteps({Measure, nullptr, nullptr, nullptr});
      T3CalibMenu::PK518Calibration();
      EXPECT_EQ(T3CalibMenu::ProtocolRead(), !c.broken);
    });
    char name[T3CalibMenu::kTextSize] = {};
    T3Tester::MakeRangesName("Selftest_", name);
    EXPECT_TRUE(Has(Alerts(), std::string("File to load: \"") + name + "\"")) << Alerts();
    EXPECT_EQ(Has(Alerts(), "Error while loading range file!"), c.broken) << Alerts();
    EXPECT_EQ(measured, !c.broken);
  }
}

}  // namespace
