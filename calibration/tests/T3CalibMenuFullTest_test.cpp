// The full test in the running program on the simulated rack: the bench
// plugs the cables the "External Test" dialog lists (but the one a test's
// drill leaves off), pulls them when asked and moves the model circuit, an
// operator answers the questions; the verdicts of the status alert, the
// connection failure's answers, the protocol file and the print question,
// the aborted board and the re-initialisation after every board; and the
// whole job of one board from Initialize to the printed report.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "acquisition/ZRV.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Panel.h"
#include "calibration/SimulatedHardware.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/T3TestUt.h"
#include "calibration/Tlv3Files.h"
#include "calibration/Tlv3Mereth.h"
#include "calibration/tests/FullTestOperator_fixture.h"
#include "calibration/tests/Mereth_fixture.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "foundation/IOFiles.h"
#include "foundation/RealTime.h"
#include "platform/Dialogs.h"
#include "platform/Fonts.h"
#include "platform/Png.h"
#include "platform/Session.h"
#include "platform/Windows.h"
#include "platform/headless/Headless.h"
#include "platform/tests/Golden_fixture.h"
#include "platform/tests/PrintedFiles_fixture.h"
#include "selftest/Protocol.h"
#include "selftest/T3TestGraphics.h"
#include "selftest/tests/BlockValues_fixture.h"
#include "selftest/tests/StallingHost_fixture.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"
#include "shell/PrinterLayout.h"
#include "sim/QRN55SimUnit.h"
#include "sim/amplifier/AmplifierRackWiring.h"
#include "terminal/TermWindow.h"

namespace {

constexpr int kType = 1;  // the main dialog's amplifier type and its TLV 4 entry
constexpr int kTlv4 = 1;
constexpr int kYes = 1;

using namespace FullTestOperator;

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

class FullTest : public MerethTest {
 protected:
  void SetUp() override {
    MerethTest::SetUp();
    bench = Bench{};
  }
  void TearDown() override {
    Alert::SetAnswerProc(nullptr);
    FileSelect::ClearChoices();
    MerethTest::TearDown();
  }
  // A new rack without records, its range file (with the modifications),
  // and the operator.
  void Start(const char* rangeFile, bool tlv4Type = false, const std::string& modifications = "") {
    if (tlv4Type) Choose(kType, kTlv4);
    Alert::SetAnswerProc(Operator);
    Initialize();
    KeepRunning();
    PutRangeFile(rangeFile, modifications);
  }
  int Count(const std::string& part) const {
    int count = 0;
    for (std::size_t at = Alerts().find(part); at != std::string::npos; at = Alerts().find(part, at + 1)) ++count;
    return count;
  }
  static std::string Verdict(const std::string& status, const std::string& label) {
    const std::size_t at = status.find(label);
    if (at == std::string::npos) return "";
    const std::size_t from = status.find_first_not_of(" \t", at + label.size());
    return status.substr(from, status.find('\r', from) - from);
  }
  // The records of every position of the active board where they live
  // (its chip or its files, under the names the loaders look for), as a
  // calibration before would have left them: the live ones of each.
  static void StoreRecords() {
    const int positions = T3Base::MaxSelectors;
    for (int position = positions > 0 ? 1 : 0; position <= positions; ++position) {
      if (positions > 0) T3Panel::SetSelector(position);
      T3Init::DefaultScaleName(T3Init::ScaleFileName, false);
      T3Init::DefaultCFastName(T3Init::CFastFileName, "", false);
      ASSERT_TRUE(Tlv3Files::SaveScaleFile());
      ASSERT_TRUE(Tlv3Files::SaveCFastFile());
    }
    if (positions > 0) T3Panel::SetSelector(1);
  }
  // Limits that admit every value of a position's results.
  static void OpenAllLimits(TestResultsBlock::MuxTestResults& mux, TestResultsBlock::SelfTestResults& st) {
    OpenLimits(mux);
    OpenLimits(st.CurrentMonitor);
    OpenLimits(st.Filter2);
    OpenLimits(st.Integrator);
    OpenLimits(st.StimulusPath);
    OpenLimits(st.CFastCSlow);
    OpenLimits(st.Probe);
    OpenLimits(st.External);
  }
};

TEST_F(FullTest, ADryRunOfOneBoardShowsThreeVerdictsOK) {
  Run([this] {
    Start("Selftest_cc_true.TLV");
    PutFile("TlvTest.Off", "");
    Alert::PushAnswer(kYes);
    T3CalibMenu::TestAll();
    EXPECT_NE(LineWith(Notebook(), "Testing the TLV4_USB ..."), "");
    EXPECT_EQ(LineWith(Notebook(), "Aborted"), "");
  });
  ASSERT_EQ(bench.statuses.size(), 1u) << Alerts();
  EXPECT_EQ(bench.statuses[0],
            "Status of TLV4_USB:\r    Amplifier:     OK\r    Probe:     OK\r    Connections:     OK");
  EXPECT_EQ(Count("Amplifier re-initialized!"), 1) << Alerts();
  EXPECT_EQ(Count("Please, remove now all BNC-cables."), 1) << Alerts();
}

// What the screen shows once the abort key was typed at the status: the
// line under the status's text, and the notebook right behind it.
struct KeySeen {
  bool lineInTheBox = false;
  bool notebookBehind = false;
};
KeySeen keySeen;

void LookAtTheScreen(void*) {
  Dialogs::Dialog* box = Dialogs::FrontDialog();
  for (int item = 1; item <= Dialogs::CountItems(box); ++item) {
    char text[Dialogs::kMaxItemText + 1] = "";
    Dialogs::GetItemText(box, item, text);
    keySeen.lineInTheBox = keySeen.lineInTheBox || Has(text, T3TestGraphics::kAbortTaken);
  }
  Windows::Window* behind = Windows::NextWindow(Dialogs::GetDialogWindow(box));
  while (behind != nullptr && !Windows::IsVisible(behind)) behind = Windows::NextWindow(behind);
  keySeen.notebookBehind = behind != nullptr && behind == ModWindow::GetMacWindow(TermWindow::Window);
}

// The key's answer at the status (bench.atStatus) looked at before Ok.
int OperatorLookingAtTheKey(std::string_view message) {
  const int answer = Operator(message);
  if (Has(message, "Status of ")) {
    Headless::Call(LookAtTheScreen, nullptr);
    Headless::RunScript("item 4\n");
  }
  return answer;
}

// The board's test is complete when its status comes up: the abort key
// typed there ends the run, yet nothing calls the test aborted. The
// status stays up for its Ok, saying the key was taken.
TEST_F(FullTest, TheAbortKeyAtTheStatusOfACompleteTestAbortsNoTest) {
  bench.atStatus = "key q\n";
  keySeen = {};
  Run([this] {
    Start("Selftest_cc_true.TLV");
    Alert::SetAnswerProc(OperatorLookingAtTheKey);
    PutFile("TlvTest.Off", "");
    Alert::PushAnswer(kYes);
    T3CalibMenu::TestAll();
    EXPECT_NE(LineWith(Notebook(), T3TestGraphics::kAbortTaken), "");
    EXPECT_EQ(LineWith(Notebook(), "Aborted."), "");
    const std::vector<std::string> lines = Notebook();
    const auto last = std::find_if(lines.rbegin(), lines.rend(),
                                   [](const std::string& line) { return line.find_first_not_of(' ') != std::string::npos; });
    ASSERT_NE(last, lines.rend());
    EXPECT_EQ(*last, "   ... Complete: the run ends here.");
  });
  ASSERT_EQ(bench.statuses.size(), 1u) << Alerts();
  // The alert after the re-initialisation says how the run ended first.
  EXPECT_TRUE(Has(Alerts(), "\nTesting the TLV4_USB ... Complete: the run ends here.\nAmplifier re-initialized!\n"))
      << Alerts();
  EXPECT_EQ(Count("Amplifier re-initialized!"), 1) << Alerts();
  EXPECT_TRUE(keySeen.lineInTheBox);
  EXPECT_TRUE(keySeen.notebookBehind);
}

// A P whose x64 gain is dead measures as an A and is tested as one: the
// status names the letter it was tested as, which a board whose chip holds
// its version does not need.
TEST_F(FullTest, TheStatusOfABoardWhoseLetterIsMeasuredNamesIt) {
  UseRack("interface = zrv24\nanalog = true\nboards.0.letter = P\nboards.0.faults.mux_x64_gain = 0.78\n");
  Run([this] {
    Start("Selftest_cc_true.TLV");
    PutFile("TlvTest.Off", "");
    Alert::PushAnswer(kYes);
    T3CalibMenu::TestAll();
  });
  ASSERT_EQ(bench.statuses.size(), 1u) << Alerts();
  EXPECT_EQ(bench.statuses[0],
            "Status of TLV3:\r    Amplifier:     OK\r    Probe:     OK\r    Connections:     OK\r"
            "    Version:     A, as measured");
}

TEST_F(FullTest, CancelInTheExternalTestDialogAbortsTheBoard) {
  bench.abortExternalTest = true;
  Run([this] {
    Start("Selftest_cc_true.TLV");
    PutFile("TlvTest.Off", "");
    Alert::PushAnswer(kYes);
    T3CalibMenu::TestAll();
    EXPECT_EQ(Notebook().back(), "   ... Aborted.");
  });
  EXPECT_TRUE(bench.statuses.empty()) << Alerts();
  EXPECT_TRUE(Has(Alerts(), "\nTesting the TLV4_USB ... Aborted.\nAmplifier re-initialized!\n")) << Alerts();
  EXPECT_EQ(Count("Amplifier re-initialized!"), 1) << Alerts();
  EXPECT_EQ(Count("BNC-cables"), 0) << Alerts();
}

TEST_F(FullTest, AllBoardsOfATetralRackShowTwoVerdictsEach) {
  UseRack("interface = qrn2400\nboards_per_rack = 4\n"
          "boards.0.letter = S\nboards.1.letter = S\nboards.2.letter = S\nboards.3.letter = S\n");
  Run([this] {
    Start("Selftest_cc_true.TLV", true);
    PutFile("TlvTest.Off", "");
    T3CalibMenu::TestAll();
    EXPECT_EQ(T3Types::State.Board, 0) << "the board of before";
  });
  ASSERT_EQ(bench.statuses.size(), 4u) << Alerts();
  for (int board = 0; board < 4; ++board) {
    EXPECT_EQ(bench.statuses[board], "Status of TLV4/4, " + std::to_string(board + 1) +
                                         ". amplifier:\r    Amplifier:     OK\r    Probe:     OK");
  }
  EXPECT_EQ(Count("Amplifier re-initialized!"), 4) << Alerts();
  EXPECT_EQ(Count("BNC-cables"), 0) << Alerts();
}

// A TLV 4 USB board with its analog model; its records go to files (a page
// chip would move every bit through the model).
constexpr char kOneBoard[] = "analog = true\nboards.0.eeprom = small\n";
// The bench's drill: FILTER-2's cable left off.
constexpr char kFilter2LeftOff[] = "bench.cable_left_off = filter2\n";

TEST_F(FullTest, RepeatAfterPluggingThePulledCablePassesTheConnections) {
  UseRack(std::string(kOneBoard) + kFilter2LeftOff);
  bench.plugOnFailure = true;
  Run([this] {
    Start("Selftest_external.TLV");
    Alert::PushAnswer(kYes);
    T3CalibMenu::TestAll();
  });
  EXPECT_EQ(bench.connectionFailures, 1) << Alerts();
  EXPECT_EQ(bench.externalDialogs, 2);
  ASSERT_EQ(bench.statuses.size(), 1u) << Alerts();
  EXPECT_EQ(Verdict(bench.statuses[0], "Connections:"), "OK") << bench.statuses[0];
  EXPECT_EQ(Count("Amplifier re-initialized!"), 1) << Alerts();
}

TEST_F(FullTest, ContinueKeepsTheConnectionsNotOkAndPrintsTheProtocolFileToAPdf) {
  UseRack(std::string(kOneBoard) + kFilter2LeftOff);
  bench.onFailure = kGoOn;
  // Ok, then Yes to the print question, the page setup and the print
  // dialog's PDF file.
  bench.atStatus = "item 4\nitem 1\nitem 1\nitem 1\ntype Selftest.pdf\nitem 1\n";
  Run([this] {
    Start("Selftest_external.TLV");
    FileSelect::PushChoice(Text(Path("Selftest.txt")));
    FileSelect::PushChoice(Text(Path("Selftest.txt")));
    Alert::PushAnswer(kYes);
    T3CalibMenu::TestAll();
  });
  EXPECT_EQ(bench.connectionFailures, 1) << Alerts();
  EXPECT_EQ(bench.externalDialogs, 1);
  ASSERT_EQ(bench.statuses.size(), 1u) << Alerts();
  const std::string& status = bench.statuses[0];
  EXPECT_EQ(Verdict(status, "Connections:"), "NOT ok") << status;
  EXPECT_TRUE(Has(status, "\rPlease, print now the protocol file(s), then ")) << status;
  EXPECT_TRUE(Has(Alerts(), "Do you want to print it now?\n  [[1 Yes]] [2 No] -> Yes\nProtocol file to print:")) << Alerts();
  const std::string protocol = FileContent("Selftest.txt");
  EXPECT_TRUE(Has(protocol, "IMon2 to Adc-2")) << protocol;
  EXPECT_GT(ReadPdf(Path("Selftest.pdf")).pages, 0) << Listing();
  EXPECT_EQ(Count("Amplifier re-initialized!"), 1) << Alerts();
}

// A multiplexer fault fails the amplifier, and the connections with it:
// beside a pulled cable, which alone fails them while the multiplexer check
// passes, and by itself when the check fails and no cable is measured,
// which the protocol says.
struct MuxFault {
  const char* name;
  const char* rack;
  const char* inProtocol;
};

class MuxFaultTest : public FullTest, public ::testing::WithParamInterface<MuxFault> {};

TEST_P(MuxFaultTest, FailsTheAmplifierAndTheConnections) {
  const MuxFault& c = GetParam();
  UseRack(std::string(kOneBoard) + c.rack);
  bench.onFailure = kGoOn;
  Run([this] {
    Start("Selftest_external.TLV");
    FileSelect::PushChoice(Text(Path("Selftest.txt")));
    Alert::PushAnswer(kYes);
    T3CalibMenu::TestAll();
  });
  EXPECT_EQ(bench.connectionFailures, 1) << Alerts();
  ASSERT_EQ(bench.statuses.size(), 1u) << Alerts();
  EXPECT_EQ(Verdict(bench.statuses[0], "Connections:"), "NOT ok") << bench.statuses[0];
  EXPECT_EQ(Verdict(bench.statuses[0], "Amplifier:"), "NOT ok") << bench.statuses[0];
  EXPECT_TRUE(Has(FileContent("Selftest.txt"), c.inProtocol)) << FileContent("Selftest.txt");
}

INSTANTIATE_TEST_SUITE_P(
    Racks, MuxFaultTest,
    ::testing::Values(MuxFault{"BesideAPulledCable", "boards.0.mux_gain = 0.85\nbench.cable_left_off = filter2\n",
                               "GAIN    0.850"},
                      MuxFault{"FailingTheCheckNoCableMeasured", "boards.0.mux_channels.13.gain = 0.5\n",
                               "\nConnection test: multiplexer check failed, no cable measured  FAILED\n"}),
    [](const ::testing::TestParamInfo<MuxFault>& info) { return std::string(info.param.name); });

// A quit (SIGTERM) raised inside the full test, at the first measurement
// after the point a row names: what the quit cut short is no verdict on the
// board. No status alert and no protocol file, no failed connections, no
// request that blames what is plugged in, no re-initialisation that blames
// the board or says it is done; the notebook's last line says that the test
// was aborted, and so does the alert that ends the run, which a headless
// run writes to stderr. Once the quit is raised nobody answers: the alerts
// take what the program gives while it quits.
std::atomic<bool> quitArmed{false};
std::atomic<bool> quitRaised{false};
const char* quitAfter = nullptr;

// The cables are measured once the block is marked tested.
bool InTheCables() { return T3CalibMenu::Results != nullptr && T3CalibMenu::Results->Info.Tested; }

// Measurements that run on long after the quit hang: the test ends there,
// saying so, where it would wait for ever.
std::chrono::steady_clock::time_point quitTime;
constexpr std::chrono::seconds kQuitBound{20};

bool StopOnceArmed() {
  const bool now = quitAfter != nullptr ? quitArmed.load() : InTheCables();
  if (now && !quitRaised.exchange(true)) {
    quitTime = std::chrono::steady_clock::now();
    Session::RequestQuit();
  }
  if (quitRaised && std::chrono::steady_clock::now() - quitTime > kQuitBound) {
    // The test's stderr is captured: stdout is the test's own output.
    std::printf("hung: the full test still measures %lld s after the quit\n",
                static_cast<long long>(kQuitBound.count()));
    std::fflush(stdout);
    std::_Exit(1);
  }
  return MacEnv::Terminated || Session::QuitSignalled();
}

int OperatorUntilTheQuit(std::string_view message) {
  if (quitRaised) return 0;
  if (quitAfter != nullptr && Has(message, quitAfter)) quitArmed = true;
  return Operator(message);
}

struct QuitPoint {
  const char* name;
  const char* after;  // the request after which the quit comes; none: in the cables
};

class QuitInTheFullTest : public FullTest, public ::testing::WithParamInterface<QuitPoint> {};

TEST_P(QuitInTheFullTest, SaysItWasAbortedAndGivesNoVerdict) {
  UseRack(kOneBoard);
  quitArmed = false;
  quitRaised = false;
  quitAfter = GetParam().after;
  bench.onFailure = kGoOn;
  std::string notebook;
  Run([&] {
    Start("Selftest_external.TLV");
    // Where the protocol file would go, were one offered.
    FileSelect::PushChoice(Text(Path("Selftest.txt")));
    Alert::SetAnswerProc(OperatorUntilTheQuit);
    ZRV::SetStopProc(StopOnceArmed);
    T3CalibMenu::TestAll();
    for (const std::string& line : Notebook()) notebook += line + "\n";
  });
  EXPECT_TRUE(quitRaised);
  EXPECT_TRUE(notebook.ends_with("\n   ... Aborted: the program quits.\n")) << notebook;
  EXPECT_TRUE(Has(Alerts(), "\nTesting the TLV4_USB ... Aborted: the program quits.\n  [[1 OK]]")) << Alerts();
  EXPECT_TRUE(bench.statuses.empty()) << Alerts();
  for (const char* unsaid : {"NOT ok", "contact your supplier", "Connection test failed:", "Protocol file '",
                             "Amplifier re-initialized!", "Cannot read from", "check power", "FAILED !",
                             "Something seems to be connected", "does not seem to be"}) {
    EXPECT_FALSE(Has(notebook, unsaid) || Has(Alerts(), unsaid)) << unsaid << "\n" << notebook << Alerts();
  }
  EXPECT_FALSE(std::filesystem::exists(Path("Selftest.txt")));
}

INSTANTIATE_TEST_SUITE_P(Points, QuitInTheFullTest,
                         ::testing::Values(QuitPoint{"AtTheShieldCheck", "Model Circuit shortly"},
                                           QuitPoint{"InTheCableMeasurements", nullptr},
                                           QuitPoint{"InTheAmplifiersTests", "remove now all BNC-cables"},
                                           QuitPoint{"InTheCurrentClampTracking", "0.5 GOhm position"}),
                         [](const ::testing::TestParamInfo<QuitPoint>& info) { return std::string(info.param.name); });

// A quit between two boards of a Test All, after the first board's status:
// while the first is re-initialised, or while the second is prepared. The
// second board is not tested, and the run says so as a quit at a board's
// shield request does, naming that board; before, it ended at the first
// board's status without a word. A quit while the last board is
// re-initialised after its status names that board, whose test was
// complete. The quit comes at a look at it (the interface's stop poll)
// once the board is selected after its status: that board's first look
// there is the run's own whether the status ended it, the second is in its
// re-initialisation; the next board's first is in its preparation.
struct QuitBetweenBoards {
  const char* name;
  std::size_t statuses;  // the quit comes after this many
  int board;
  int look;
  const char* said;  // the alert's first line
  const char* word;  // the notebook's last line's
};

class QuitBetweenTheBoards : public FullTest, public ::testing::WithParamInterface<QuitBetweenBoards> {};

QuitBetweenBoards quitBetween{};
int looksAfterTheStatus = 0;

bool StopAfterTheStatus() {
  if (!quitRaised && bench.statuses.size() == quitBetween.statuses && T3Types::State.Board == quitBetween.board &&
      ++looksAfterTheStatus == quitBetween.look) {
    quitRaised = true;
    Session::RequestQuit();
  }
  return MacEnv::Terminated || Session::QuitSignalled();
}

TEST_P(QuitBetweenTheBoards, SaysWhatTheQuitLeftOfTheRun) {
  UseRack("racks = 1\nboards_per_rack = 2\n");
  quitRaised = false;
  quitBetween = GetParam();
  looksAfterTheStatus = 0;
  std::string notebook;
  Run([&] {
    Start("Selftest_cc_true.TLV");
    PutFile("TlvTest.Off", "");
    ZRV::SetStopProc(StopAfterTheStatus);
    T3CalibMenu::TestAll();
    for (const std::string& line : Notebook()) notebook += line + "\n";
  });
  EXPECT_TRUE(quitRaised);
  ASSERT_EQ(bench.statuses.size(), quitBetween.statuses) << Alerts();
  EXPECT_TRUE(Has(bench.statuses[0], "1. amplifier")) << bench.statuses[0];
  EXPECT_TRUE(notebook.ends_with("\n   ... " + std::string(quitBetween.word) + "\n")) << notebook;
  EXPECT_TRUE(Has(Alerts(), "\n" + std::string(quitBetween.said) + " ... " + quitBetween.word + "\n  [[1 OK]]"))
      << Alerts();
  EXPECT_EQ(Count("Testing the "), 1) << Alerts();
}

INSTANTIATE_TEST_SUITE_P(
    Moments, QuitBetweenTheBoards,
    ::testing::Values(QuitBetweenBoards{"WhileTheFirstIsReinitialised", 1, 0, 2, "Testing the TLV4_USB/2, 2. amplifier",
                                        "Aborted: the program quits."},
                      QuitBetweenBoards{"WhileTheSecondIsPrepared", 1, 1, 1, "Testing the TLV4_USB/2, 2. amplifier",
                                        "Aborted: the program quits."},
                      QuitBetweenBoards{"WhileTheLastIsReinitialised", 2, 1, 2, "Testing the TLV4_USB/2, 2. amplifier",
                                        "Complete: the program quits."}),
    [](const ::testing::TestParamInfo<QuitBetweenBoards>& info) { return std::string(info.param.name); });

// A limit of the range file that cannot be read, or that a line lacks,
// leaves the values under it unchecked, neither passed nor failed: the
// status alert's verdict of their part says so, and so does the protocol
// file it then offers. The board's every other limit admits every value; a
// row per kind of limit text the reader refuses and one for a line without
// its first limit, read as the first multiplexer transfer's, and a row for
// each of the other two parts: the first cable's connection, its line
// without its last limit (no key after it marks it), and the probe's input
// behind a selector (only the further positions make the probe's own
// verdict: at the first, its tests count for the amplifier).
enum class Part { kAmplifier, kConnections, kProbe };

struct RefusedLimit {
  const char* name;
  const char* line;
  Part part;
};
// A failing row names itself, not its bytes.
void PrintTo(const RefusedLimit& c, std::ostream* os) { *os << c.name; }

// The part's value the row's line is read into, and its block's title in
// the protocol file.
Protocol::TransferValues& RefusedValue(Part part, TestResultsBlock::MuxTestResults& mux,
                                       TestResultsBlock::SelfTestResults& st) {
  switch (part) {
    case Part::kAmplifier: return mux.Transfer[0];
    case Part::kConnections: return st.External.Connection[TestResultsBlock::kTestInput];
    case Part::kProbe: break;
  }
  return st.Probe.Input10M;
}
const char* BlockTitle(Part part) {
  switch (part) {
    case Part::kAmplifier: return "MuxTransfer";
    case Part::kConnections: return "Dac-0 to Test Input";
    case Part::kProbe: break;
  }
  return "TLV3: Input10M";
}

class RefusedLimitTest : public FullTest, public ::testing::WithParamInterface<RefusedLimit> {};

TEST_P(RefusedLimitTest, LeavesItsPartNotChecked) {
  const RefusedLimit& c = GetParam();
  const bool probe = c.part == Part::kProbe;
  UseRack(std::string(kOneBoard) +
          (probe ? "boards.0.letter = T\nselectors.0.probes = 2\nselectors.0.eeprom_text = 123456F01x02\n" : ""));
  Run([&] {
    Start("Selftest_external.TLV");
    // Only the limit leaves values unchecked.
    StoreRecords();
    ASSERT_TRUE(T3CalibMenu::SetResultsAndReadProtocol());
    PutFile("limit.TLV", std::string("Refused\n") + c.line + "\n");
    const int positions = T3Base::MaxSelectors;
    for (int position = positions > 0 ? 1 : 0; position <= positions; ++position) {
      TestResultsBlock::MuxTestResults* mux = nullptr;
      TestResultsBlock::SelfTestResults* st = nullptr;
      T3TestUt::HFRangeResults* hf = nullptr;
      ASSERT_TRUE(T3TestUt::SetResultsPointers(0, position, mux, st, hf));
      OpenAllLimits(*mux, *st);
      if (probe && position == 1) continue;
      ASSERT_TRUE(Protocol::OpenInFile(Text(Path("limit.TLV"))));
      ASSERT_TRUE(Protocol::FindString("Refused"));
      EXPECT_FALSE(Protocol::ReadTransfer(RefusedValue(c.part, *mux, *st)));
      Protocol::CloseInFile();
    }
    if (probe) {
      // The folder for the files, then for the print question's Yes and
      // the re-initialisation's scale file, which are no files.
      for (int chooser = 0; chooser < 3; ++chooser) FileSelect::PushChoice(Text(Dir()));
    } else {
      FileSelect::PushChoice(Text(Path("Selftest.txt")));
      Alert::PushAnswer(kYes);
    }
    T3CalibMenu::TestAll();
  });
  ASSERT_EQ(bench.statuses.size(), 1u) << Alerts();
  const std::string& status = bench.statuses[0];
  const std::pair<const char*, Part> verdicts[] = {
      {"Amplifier:", Part::kAmplifier}, {"Probe:", Part::kProbe}, {"Connections:", Part::kConnections}};
  for (const auto& [label, part] : verdicts) {
    EXPECT_EQ(Verdict(status, label), part == c.part ? "NOT checked (limits missing)" : "OK") << status;
  }
  // The fault is the range file's, not the board's.
  EXPECT_TRUE(Has(status, "\rPlease, print now the protocol file(s): the range file \"Selftest_9x8.TLV\" gives no "
                          "limits for the values not checked. Complete it, then test again."))
      << status;
  EXPECT_FALSE(Has(status, "contact your supplier")) << status;
  const std::string protocol = FileContent(probe ? "Selftest_2.txt" : "Selftest.txt");
  EXPECT_TRUE(Has(protocol, std::string("\nlimits missing: ") + BlockTitle(c.part) + " not checked\n")) << protocol;
  EXPECT_TRUE(Has(protocol, "\nNo error conditions found.\nWarnings: 1 (limits missing, values not checked)\n"))
      << protocol;
  if (probe) {
    EXPECT_FALSE(Has(FileContent("Selftest_1.txt"), "limits missing")) << FileContent("Selftest_1.txt");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, RefusedLimitTest,
    ::testing::Values(
        RefusedLimit{"NotANumber", " Gain nan / nan    Offset < 1e6    Noise < 1e6", Part::kAmplifier},
        RefusedLimit{"NotFinite", " Gain 1e999 / 2e999    Offset < 1e6    Noise < 1e6", Part::kAmplifier},
        RefusedLimit{"LowerAboveUpper", " Gain 5 / 1    Offset < 1e6    Noise < 1e6", Part::kAmplifier},
        RefusedLimit{"NegativeBound", " Gain < 1e6    Offset < -10    Noise < 1e6", Part::kAmplifier},
        RefusedLimit{"LeftOut", " Offset < 1e6    Noise < 1e6", Part::kAmplifier},
        RefusedLimit{"ConnectionLeftOut", " Gain < 1e6    Offset < 1e6", Part::kConnections},
        RefusedLimit{"ProbeNotANumber", " Gain nan / nan    Offset < 1e6    Noise < 1e6", Part::kProbe}),
    [](const ::testing::TestParamInfo<RefusedLimit>& info) { return std::string(info.param.name); });

// The current clamp's tracking on a machine that falls behind real time at
// each drift's first reading (the simulated unit holds the program up
// after the hold's settling): every attempt late, the fast drifts the lag
// can have moved across a limit are not measured, which is no failure of
// the board. The status alert says so in the operator's words, without the
// supplier, and the protocol file agrees: no failed parameter among the
// values measured, the drifts counted as not measured.
TEST_F(FullTest, TrackingBehindRealTimeEveryTimeIsNotMeasured) {
  UseRack(kOneBoard);
  std::unique_ptr<StallingHost> host;
  Run([&] {
    Start("Selftest_external.TLV");
    // Only the tracking goes unmeasured.
    StoreRecords();
    ASSERT_TRUE(T3CalibMenu::SetResultsAndReadProtocol());
    TestResultsBlock::SelfTestResults& st = *T3CalibMenu::Results;
    // The tracking keeps the range file's limits, across which the lag can
    // move a drift.
    const auto tracking = std::to_array(st.StimulusPath.CurrentClamp.CCTracking);
    OpenAllLimits(*T3CalibMenu::MuxTest, st);
    std::ranges::copy(tracking, st.StimulusPath.CurrentClamp.CCTracking);
    QRN55SimUnit* unit = SimulatedHardware::Unit(0);
    ASSERT_NE(unit, nullptr);
    host = std::make_unique<StallingHost>(*SimulatedHardware::Rack()->Unit(0), -1, false);
    unit->SetWiring(host.get());
    // Late from the tracking's model circuit on to the next one.
    Alert::SetAnswerProc([&host](std::string_view message) {
      if (Has(message, "0.5 GOhm position")) host->Arm(true);
      if (Has(message, "10 MOhm position")) host->Arm(false);
      return Operator(message);
    });
    Alert::PushAnswer(kYes);
    T3CalibMenu::TestAll();
    FileSelect::PushChoice(Text(Path("Selftest.txt")));
    T3CalibMenu::WriteSomeProtocolFiles(false);
    unit->SetWiring(SimulatedHardware::Rack()->Unit(0));
  });
  ASSERT_GT(host->Stalled(), 0);
  ASSERT_EQ(bench.statuses.size(), 1u) << Alerts();
  const std::string& status = bench.statuses[0];
  EXPECT_EQ(Verdict(status, "Amplifier:"), "not measured: the computer fell behind real time; test again") << status;
  EXPECT_EQ(Verdict(status, "Probe:"), "OK") << status;
  EXPECT_EQ(Verdict(status, "Connections:"), "OK") << status;
  EXPECT_FALSE(Has(status, "supplier")) << status;
  EXPECT_FALSE(Has(Alerts(), "Do you want to print it now?")) << Alerts();
  const std::string protocol = FileContent("Selftest.txt");
  const std::size_t at = protocol.find("\nCCTracking");
  ASSERT_NE(at, std::string::npos) << protocol;
  const std::string tracking = protocol.substr(at, protocol.find("\n\n", at + 1) - at);
  int late = 0;
  for (std::size_t k = tracking.find(" not measured"); k != std::string::npos; k = tracking.find(" not measured", k + 1)) {
    ++late;
  }
  EXPECT_GT(late, 0) << tracking;
  EXPECT_TRUE(Has(protocol, "\nNo error conditions found among the values measured.\nNot measured: " +
                                std::to_string(late) +
                                " (the computer fell behind real time; test again)\n"))
      << protocol;
  EXPECT_FALSE(Has(protocol, "FAILED")) << protocol;
}

// A board whose chip loses every write: its calibration's store fails,
// which the run says, and the chip stays as empty as a new board's. Its
// full test finds no records to load and does not pass it as checked,
// though every value passes (every limit admits every value): the status
// alert's amplifier verdict and its advice say why, and the protocol file
// counts the records, and a Y board's trim of the other stimulus range,
// which needs them, as not measured for that reason. A Y board calibrated
// first, an S board of the QRN 2400 tested from its new chip.
struct LostRecords {
  const char* name;
  const char* rack;
  bool tlv4Type;  // the main dialog's TLV 4, of the QRN 2400
  bool calibrate;
  int notMeasured;  // the records' line, and the trim that needed them
};

// A failing row names itself, not its bytes.
void PrintTo(const LostRecords& c, std::ostream* os) { *os << c.name; }

class LostRecordsTest : public FullTest, public ::testing::WithParamInterface<LostRecords> {};

TEST_P(LostRecordsTest, AreNotPassedAsChecked) {
  const LostRecords& c = GetParam();
  UseRack(std::string("analog = true\nnoise = true\nboards.0.eeprom_faults.writes_lost = true\n") + c.rack);
  bench.onFailure = kGoOn;
  Run([&] {
    Start("Selftest_usb_r.TLV", c.tlv4Type, kDoubledReference);
    if (c.calibrate) {
      T3CalibMenu::Tlv4Calibration();
      KeepRunning();
    }
    ASSERT_TRUE(T3CalibMenu::SetResultsAndReadProtocol());
    OpenAllLimits(*T3CalibMenu::MuxTest, *T3CalibMenu::Results);
    FileSelect::PushChoice(Text(Path("Selftest.txt")));
    Alert::PushAnswer(kYes);
    T3CalibMenu::TestAll();
  });
  if (c.calibrate) {
    EXPECT_TRUE(Has(Alerts(), "Scale file failed to store (Content read back is NOT equal to the written one.)"))
        << Alerts();
  }
  ASSERT_EQ(bench.statuses.size(), 1u) << Alerts();
  const std::string& status = bench.statuses[0];
  EXPECT_EQ(Verdict(status, "Amplifier:"), "NOT checked (records not loaded)") << status;
  EXPECT_EQ(Verdict(status, "Probe:"), "OK") << status;
  EXPECT_EQ(Verdict(status, "Connections:"), "OK") << status;
  EXPECT_TRUE(Has(status, "\rPlease, print now the protocol file(s): the board's records did not load, so it was not "
                          "wholly checked. Calibrate it, then test again."))
      << status;
  const std::string protocol = FileContent("Selftest.txt");
  EXPECT_TRUE(Has(protocol, "\nRecords    not loaded\n")) << protocol;
  EXPECT_EQ(Has(protocol, "   not found (its stimulus range's records did not load)\n"), c.notMeasured > 1) << protocol;
  EXPECT_TRUE(Has(protocol, "\nNo error conditions found among the values measured.\nNot measured: " +
                                std::to_string(c.notMeasured) + " (the board's records did not load)\n"))
      << protocol;
}

INSTANTIATE_TEST_SUITE_P(
    Boards, LostRecordsTest,
    ::testing::Values(LostRecords{"YCalibrated", "boards.0.letter = Y\n", false, true, 2},
                      LostRecords{"SNew", "interface = qrn2400\nboards.0.letter = S\n", true, false, 1}),
    [](const ::testing::TestParamInfo<LostRecords>& info) { return std::string(info.param.name); });

// Three boards tested with "All": after every board with failures the
// protocol files of the boards go to the chosen folder, one per board; a
// fault stays in its own board's file.
TEST_F(FullTest, AllOnARackOfThreeWritesAProtocolFilePerBoard) {
  UseRack("analog = true\nboards_per_rack = 3\nboards.1.mux_gain = 0.85\n"
          "boards.0.eeprom = small\nboards.1.eeprom = small\nboards.2.eeprom = small\n");
  Run([this] {
    Start("Selftest_external.TLV");
    // After each board the folder for the files, then for the print
    // question's Yes and the re-initialisation's scale file, which are
    // no files.
    for (int chooser = 0; chooser < 3 * 3; ++chooser) FileSelect::PushChoice(Text(Dir()));
    T3CalibMenu::TestAll();
  });
  ASSERT_EQ(bench.statuses.size(), 3u) << Alerts();
  EXPECT_EQ(Count("Amplifier re-initialized!"), 3) << Alerts();
  // The multiplexer fault fails the first multiplexer run too, whose
  // errors are not the connections'.
  EXPECT_EQ(bench.connectionFailures, 0) << Alerts();
  for (const std::string& status : bench.statuses) EXPECT_EQ(Verdict(status, "Connections:"), "OK") << status;
  EXPECT_EQ(Verdict(bench.statuses[1], "Amplifier:"), "NOT ok") << bench.statuses[1];
  for (int board = 1; board <= 3; ++board) {
    const std::string protocol = FileContent("Selftest-" + std::to_string(board) + ".txt");
    const std::size_t at = protocol.find("MuxTransfer");
    ASSERT_NE(at, std::string::npos) << board;
    const std::string mux = protocol.substr(at, protocol.find("\n\n", at) - at);
    EXPECT_EQ(Has(mux, "GAIN    0.850"), board == 2) << board << ":\n" << mux;
    EXPECT_EQ(Has(mux, "FAILED"), board == 2) << board << ":\n" << mux;
  }
}

// "All" on a board behind a selector of four probes: every test at the
// first position, only the probe tests at the others; a probe fault at the
// third position is that position's alone, and so are the board's
// connections the first position's: the others' files have none.
TEST_F(FullTest, AllOnASelectorOfFourTestsTheFurtherProbesOnly) {
  UseRack("analog = true\nboards.0.letter = T\nboards.0.eeprom = small\n"
          "boards.0.probes.2.probe_offset_volts.0 = 0.2\n"
          "selectors.0.probes = 4\nselectors.0.eeprom_text = 123456F01x04\n");
  Run([this] {
    Start("Selftest_external.TLV");
    for (int chooser = 0; chooser < 3; ++chooser) FileSelect::PushChoice(Text(Dir()));
    T3CalibMenu::TestAll();
  });
  ASSERT_EQ(bench.statuses.size(), 1u) << Alerts();
  EXPECT_EQ(Verdict(bench.statuses[0], "Probe:"), "NOT ok") << bench.statuses[0];
  EXPECT_EQ(bench.externalDialogs, 1);
  EXPECT_EQ(Count("Please, remove now all BNC-cables."), 1) << Alerts();
  EXPECT_EQ(Count("Amplifier re-initialized!"), 1) << Alerts();
  // Only the probe is tested there: the board's parts stay cleared.
  const std::string cleared = "MuxTransfer"
                              "\n Gain    0.000    Offset     0.00    Noise   0.00"
                              "\n Gain    0.000    Offset     0.00    Noise   0.00"
                              "\n Gain    0.000    Offset     0.00    Noise   0.00"
                              "\n Gain    0.000    Offset     0.00    Noise   0.00\n";
  for (int position = 1; position <= 4; ++position) {
    const std::string protocol = FileContent("Selftest_" + std::to_string(position) + ".txt");
    ASSERT_NE(protocol, "") << position << Listing();
    EXPECT_EQ(Has(protocol, cleared), position > 1) << position << ":\n" << protocol;
    EXPECT_EQ(Has(protocol, "\nDac-0 to Test Input\n"), position == 1) << position << ":\n" << protocol;
    const std::size_t at = protocol.find("ProbeOut -   0V:");
    ASSERT_NE(at, std::string::npos) << position;
    const std::string probeOut = protocol.substr(at, protocol.find('\n', at) - at);
    EXPECT_EQ(Has(probeOut, "FAILED"), position == 3) << position << ": " << probeOut;
  }
}

// The choice between all probes and the active one, and the status of a
// board whose connections failed, show every word of their texts above
// their buttons.
TEST_F(FullTest, TheProbesChoiceAndAFailedStatusShowTheirWholeText) {
  UseRack(std::string("analog = true\nboards.0.letter = T\nboards.0.eeprom = small\n"
                      "selectors.0.probes = 4\nselectors.0.eeprom_text = 123456F01x04\n") +
          kFilter2LeftOff);
  bench.onFailure = kGoOn;
  const std::string choice = Path("choice.png");
  const std::string status = Path("status.png");
  bench.atChoice = "snapshot " + choice + "\nitem 3\n";  // Active Only
  bench.atStatus = "snapshot " + status + "\nitem 4\n";
  Run([this] {
    Start("Selftest_external.TLV");
    FileSelect::PushChoice(Text(Dir()));
    T3CalibMenu::TestAll();
  });
  ASSERT_EQ(bench.statuses.size(), 1u) << Alerts();
  EXPECT_EQ(Verdict(bench.statuses[0], "Connections:"), "NOT ok") << bench.statuses[0];
  EXPECT_TRUE(Has(Alerts(), "Test all or the active probe only:\n  [2 Cancel] [3 Active Only] [[4 All]] -> Active Only"))
      << Alerts();
  for (const auto& [path, golden] : {std::pair{choice, "full_test_probes_choice"},
                                     std::pair{status, "full_test_status_failed"}}) {
    Surface::Pixels shown;
    ASSERT_TRUE(Png::Load(Text(path), shown)) << path;
    EXPECT_TRUE(MatchesGolden(shown, golden));
  }
}

// The whole job on one TLV 4 USB board with its HF stage and noise (the
// C-fast table's noise limits look for noise) and its records on its
// chip: its range file holds limits around three seeded runs of the
// calibrated board.
constexpr char kCalibratedBoard[] = "analog = true\nnoise = true\nboards.0.analog.hf.on = true\n";

// Each part found on a line after the line of the part before it.
::testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& parts) {
  std::size_t line = 0;
  for (const std::string& part : parts) {
    while (line < lines.size() && !Has(lines[line], part)) ++line;
    if (line == lines.size()) return ::testing::AssertionFailure() << "\"" << part << "\" not found in order";
    ++line;
  }
  return ::testing::AssertionSuccess();
}

void Whiten(Surface::Pixels& pixels, int top, int bottom, int left, int right) {
  for (int v = top; v < bottom; ++v) {
    for (int h = left; h < right; ++h) pixels.Row(v)[h] = Surface::kRgbMask;
  }
}

// Courier 12 at 288 dpi on A4 with the program's margins, as the printer
// sets the protocol file's lines.
struct PrintedPage {
  Fonts::FontInfo font = Fonts::GetFontInfo(Fonts::kCourier, 12 * 4, 0);
  Geometry::Rect area = PrinterLayout::MarginRect(Geometry::SetRect(0, 0, 2380, 3368), 0.05, 0.05, 0.125, 0.05);
  int LineHeight() const { return font.ascent + font.descent; }
  int Pages(int lines) const {
    const int perPage = PrinterLayout::LinesPerPage(area, LineHeight());
    return perPage > 0 ? (lines + perPage - 1) / perPage : 0;
  }
  // The report's date, its fourth line (after a blank one), made white:
  // the rest of the page stays the same from day to day.
  void WithoutTheDate(Surface::Pixels& page) const {
    constexpr int kDateLine = 3;
    const int baseLine = area.top + (kDateLine + 1) * LineHeight();
    Whiten(page, baseLine - font.ascent, baseLine + font.descent, 0, page.Width());
  }
};

// The notebook's title, the name of the old C-fast table's backup and the
// line of the calibration date carry the day too: made white.
void WithoutTheDay(Surface::Pixels& screen) {
  Whiten(screen, 84, 99, 16, 520);
  Whiten(screen, 235, 248, 16, 505);
  Whiten(screen, 287, 300, 16, 505);
}

int LinesOf(const std::string& text) {
  int lines = 0;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  return lines + (text.empty() || text.back() == '\n' ? 0 : 1);
}

std::string Today() {
  char today[16] = {};
  RealTime::ToAltDate(RealTime::GetCalendarTime(), today, false, false);
  return today;
}

TEST_F(FullTest, TheWholeJobFromInitializeToThePrintedReport) {
  UseRack(kCalibratedBoard);
  const std::string status = Path("status.png");
  bench.atStatus = "snapshot " + status + "\nitem 4\n";
  std::vector<std::string> notebook;
  Run([&] {
    Start("Selftest_usb_r.TLV");
    T3CalibMenu::Tlv4Calibration();
    KeepRunning();
    TermWindow::DoOpen();
    T3CalibMenu::TestAll();
    KeepRunning();
    FileSelect::PushChoice(Text(Path("Selftest.txt")));
    T3CalibMenu::WriteAllProtocolFiles();
    KeepRunning();
    // The page setup, the print dialog's PDF file in the chooser's folder:
    // the calibration's folder was the program's own.
    IOFiles::SetDirectory(Text(Dir()));
    FileSelect::PushChoice(Text(Path("Selftest.txt")));
    ASSERT_TRUE(Headless::RunScript("wait 10\nitem 1\nitem 1\ntype Selftest.pdf\nitem 1\n"));
    T3CalibMenu::PrintProtocolFile();
    KeepRunning();
    notebook = Notebook();
    Tlv3Mereth::Quit();
  });
  EXPECT_EQ(SimulatedHardware::Rack(), nullptr) << "the exit procedure detaches the rack";
  EXPECT_TRUE(Has(Alerts(), "Calibration successful.")) << Alerts();
  ASSERT_EQ(bench.statuses.size(), 1u) << Alerts();
  EXPECT_EQ(bench.statuses[0],
            "Status of TLV4_USB:\r    Amplifier:     OK\r    Probe:     OK\r    Connections:     OK");
  EXPECT_FALSE(Has(Alerts(), "Do you want to print it now?")) << Alerts();
  Surface::Pixels shown;
  ASSERT_TRUE(Png::Load(Text(status), shown));
  WithoutTheDay(shown);
  EXPECT_TRUE(MatchesGolden(shown, "full_test_status"));
  EXPECT_TRUE(InOrder(notebook, {"TLV4_USB: Calibrating ...", "TLV4_USB: Calibration successful!",
                                 "TLV4_USB: Generating CFast Table successful!",
                                 "TLV4_USB: Calibrating VpOffset successful.", "Scale record saved.",
                                 "CFast Table saved.", "Calibration date of TLV4_USB: " + Today(),
                                 "Testing the TLV4_USB ...", "Protocol file '" + Path("Selftest.txt") + "' written."}))
      << ::testing::PrintToString(notebook);

  const std::string protocol = FileContent("Selftest.txt");
  EXPECT_TRUE(protocol.substr(0, protocol.find_last_not_of('\n') + 1).ends_with("\nNo error conditions found."))
      << protocol;
  const PdfFacts pdf = ReadPdf(Path("Selftest.pdf"));
  const PrintedPage printed;
  EXPECT_EQ(pdf.pages, printed.Pages(LinesOf(protocol))) << Alerts() << Listing();
  const std::vector<Surface::Pixels> pages = RenderPdf(Path("Selftest.pdf"), 288);
  ASSERT_FALSE(pages.empty());
  Surface::Pixels first = pages[0];
  printed.WithoutTheDate(first);
  EXPECT_TRUE(MatchesGolden(first, "full_test_protocol_page1"));

  // The program started again finds the new records of today on the chip.
  notebook.clear();
  Run([&] {
    Initialize();
    notebook = Notebook();
  });
  EXPECT_NE(LineWith(notebook, "Calibration date of TLV4_USB: " + Today()), "") << ::testing::PrintToString(notebook);
  EXPECT_FALSE(Has(Alerts(), "to load")) << Alerts();
}

}  // namespace

