// The full test in the running program on the simulated rack: an operator
// at the bench who plugs the cables the "External Test" dialog lists (but
// the one a test makes them forget), pulls them when asked, moves the model
// circuit and answers the questions; the verdicts of the status alert, the
// connection failure's answers, the protocol file and the print question,
// the aborted board and the re-initialisation after every board.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "amplifier/T3Types.h"
#include "calibration/SimulatedHardware.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/T3TestUt.h"
#include "calibration/tests/Mereth_fixture.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "platform/KeyCodes.h"
#include "platform/headless/Headless.h"
#include "shell/MacEnv.h"
#include "sim/amplifier/AmplifierRackWiring.h"
#include "sim/amplifier/ProbeBench.h"

namespace {

constexpr int kType = 1;  // the main dialog's amplifier type and its TLV 4 entry
constexpr int kTlv4 = 1;
constexpr int kYes = 1;
constexpr int kAll = 3;
constexpr int kContinue = 3;  // of the operator's requests
constexpr int kCancelScale = 2;  // of "No SCALE file loaded."
// Of "Connection test failed:".
constexpr int kGoOn = 2;
constexpr int kRepeat = 3;

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

AmplifierRack& Rack() { return SimulatedHardware::Rack()->Rack(0); }
int Board() { return T3Types::State.Board % AmplifierRack::kBoards; }

struct Cable {
  bool input;
  FrontInput in;
  FrontOutput out;
  int end;
};

// A line of the "External Test" dialog as the cable it asks for.
std::optional<Cable> CableOf(const std::string& line) {
  int n = 0;
  char what[32] = "";
  if (std::sscanf(line.c_str(), "Dac-%d to Ext. Stim. Input %2s", &n, what) == 2) {
    return Cable{true, std::string_view(what) == "CC" ? FrontInput::kTest : FrontInput::kStimulus, {}, n};
  }
  if (std::sscanf(line.c_str(), "Adc-%d to %31s", &n, what) != 2) return std::nullopt;
  const std::string_view output(what);
  const FrontOutput out = output == "V-Monitor"  ? FrontOutput::kVoltageMonitor
                          : output == "FILTER-1" ? FrontOutput::kFilter1
                                                 : FrontOutput::kFilter2;
  return Cable{false, {}, out, n};
}

// What the operator does and what they were shown.
struct Bench {
  std::string forgotten;  // a part of the dialog's line whose cable stays out
  bool plugOnFailure = false;  // the forgotten cable goes in at "Connection test failed:"
  int onFailure = kRepeat;
  bool abortExternalTest = false;
  std::vector<std::string> statuses;
  int connectionFailures = 0;
  int externalDialogs = 0;
  // An alert answered by a click leaves the answer the seam queued for it.
  bool answerLeftOver = false;
};
Bench bench;

void PlugListedCables() {
  T3TestUt::ConnectionLines lines{};
  T3TestUt::ConnectionsOf(lines);
  AmplifierConnections& cables = Rack().Connections();
  for (const auto& text : lines) {
    const std::string line(text.data());
    if (!bench.forgotten.empty() && Has(line, bench.forgotten)) continue;
    const std::optional<Cable> cable = CableOf(line);
    if (!cable) continue;
    if (cable->input) {
      cables.PlugInput(Board(), cable->in, cable->end);
    } else {
      cables.PlugOutput(Board(), cable->out, cable->end);
    }
  }
}

// Clicks the alert on screen's button, then "Done" (Return; "Cancel":
// Escape) in the "External Test" dialog after it, with the cables plugged.
// The alert takes scripted input before anything else.
void ClickAndGoThroughTheExternalTest(int button) {
  PlugListedCables();
  ++bench.externalDialogs;
  Headless::ClickItem(button + 1);
  Headless::Wait(0.2);
  if (bench.abortExternalTest) {
    Headless::Key(KeyCodes::kEscape, 27, 0);
  } else {
    Headless::Key(KeyCodes::kReturn, '\r', 0);
  }
  bench.answerLeftOver = true;
}

int Operator(std::string_view message) {
  if (bench.answerLeftOver) Alert::ClearAnswers();
  bench.answerLeftOver = false;
  if (Has(message, "No SCALE")) return kCancelScale;
  if (Has(message, "all or the active")) return kAll;
  if (Has(message, "shield")) {
    Rack().SwitchModelCircuit(Board(), CellOf(ModelCircuit::kShielded));
    if (Has(message, "Model Circuit shortly")) ClickAndGoThroughTheExternalTest(kContinue);
    return kContinue;
  }
  if (Has(message, "remove now all BNC")) Rack().Connections().PullAll();
  if (Has(message, "10 MOhm position")) Rack().SwitchModelCircuit(Board(), CellOf(ModelCircuit::k10MOhm));
  if (Has(message, "0.5 GOhm position")) Rack().SwitchModelCircuit(Board(), CellOf(ModelCircuit::k500MOhm));
  if (Has(message, " position.") || Has(message, "Probe gain wrong")) return kContinue;
  if (Has(message, "Connection test failed:")) {
    ++bench.connectionFailures;
    if (bench.plugOnFailure) bench.forgotten.clear();
    if (bench.onFailure == kRepeat) {
      // The measurements' waits without a step queued asked the program
      // to quit; the operator is still there.
      MacEnv::Terminated = false;
      ClickAndGoThroughTheExternalTest(kRepeat);
    }
    return bench.onFailure;
  }
  if (Has(message, "Status of ")) {
    bench.statuses.emplace_back(message);
    return 3;
  }
  return 1;
}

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
  // A new rack without records, its range file, and the operator.
  void Start(const char* rangeFile, bool tlv4Type = false) {
    if (tlv4Type) Choose(kType, kTlv4);
    Alert::SetAnswerProc(Operator);
    Initialize();
    KeepRunning();
    PutRangeFile(rangeFile);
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

TEST_F(FullTest, CancelInTheExternalTestDialogAbortsTheBoard) {
  bench.abortExternalTest = true;
  Run([this] {
    Start("Selftest_cc_true.TLV");
    PutFile("TlvTest.Off", "");
    Alert::PushAnswer(kYes);
    T3CalibMenu::TestAll();
    EXPECT_NE(LineWith(Notebook(), "   ... Aborted."), "");
  });
  EXPECT_TRUE(bench.statuses.empty()) << Alerts();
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

TEST_F(FullTest, RepeatAfterPluggingThePulledCablePassesTheConnections) {
  UseRack(kOneBoard);
  bench.forgotten = "FILTER-2";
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

TEST_F(FullTest, ContinueKeepsTheConnectionsNotOkAndOffersTheProtocolFileAndPrinting) {
  UseRack(kOneBoard);
  bench.forgotten = "FILTER-2";
  bench.onFailure = kGoOn;
  Run([this] {
    Start("Selftest_external.TLV");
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
  EXPECT_TRUE(Has(Alerts(), "Do you want to print it now?\n  [[Yes]] [No] -> Yes\nProtocol file to print:")) << Alerts();
  const std::string protocol = FileContent("Selftest.txt");
  EXPECT_TRUE(Has(protocol, "IMon2 to Adc-2")) << protocol;
  EXPECT_EQ(Count("Amplifier re-initialized!"), 1) << Alerts();
}

}  // namespace
