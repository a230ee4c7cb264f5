// The full test in the running program on the simulated rack: the
// operator's answers and dialogs, the verdicts of the status alert, the
// aborted board and the re-initialisation after every board.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "amplifier/T3Types.h"
#include "calibration/SimulatedHardware.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/tests/Mereth_fixture.h"
#include "dialogs/Alert.h"
#include "platform/KeyCodes.h"
#include "platform/headless/Headless.h"
#include "sim/amplifier/AmplifierRackWiring.h"
#include "sim/amplifier/ProbeBench.h"

namespace {

constexpr int kType = 1;  // the main dialog's amplifier type and its TLV 4 entry
constexpr int kTlv4 = 1;
constexpr int kYes = 1;
constexpr int kAll = 3;
constexpr int kContinue = 3;
constexpr int kCancelScale = 2;  // of "No SCALE file loaded."

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// What the operator does, and what the status alerts said.
struct Bench {
  bool abortExternalTest = false;
  std::vector<std::string> statuses;
};
Bench bench;

// Answers the alert on screen with a click on its button, and the
// "External Test" dialog that follows it with a key: Return is "Done",
// Escape "Cancel". The alert takes scripted input before anything else.
void ClickAndAnswerExternalTestDialog(int button) {
  Headless::ClickItem(button + 1);
  Headless::Wait(0.2);
  if (bench.abortExternalTest) {
    Headless::Key(KeyCodes::kEscape, 27, 0);
  } else {
    Headless::Key(KeyCodes::kReturn, '\r', 0);
  }
}

int Operator(std::string_view message) {
  if (Has(message, "No SCALE")) return kCancelScale;
  if (Has(message, "all or the active")) return kAll;
  if (Has(message, "shield")) {
    AmplifierRackWiring* rack = SimulatedHardware::Rack();
    rack->Rack(0).SwitchModelCircuit(T3Types::State.Board % 4, CellOf(ModelCircuit::kShielded));
    ClickAndAnswerExternalTestDialog(kContinue);
    return kContinue;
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

}  // namespace
