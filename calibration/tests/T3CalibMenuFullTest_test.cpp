// The full test in the running program on the simulated rack: an operator
// at the bench who plugs the cables the "External Test" dialog lists (but
// the one a test makes them forget), pulls them when asked, moves the model
// circuit and answers the questions; the verdicts of the status alert, the
// connection failure's answers, the protocol file and the print question,
// the aborted board and the re-initialisation after every board.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "amplifier/T3Base.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/tests/FullTestOperator_fixture.h"
#include "calibration/tests/Mereth_fixture.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"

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
// third position is that position's alone.
TEST_F(FullTest, AllOnASelectorOfFourTestsTheFurtherProbesOnly) {
  UseRack("analog = true\nboards.0.letter = T\nboards.0.eeprom = small\n"
          "boards.0.probes.2.probe_offset_volts.0 = 0.2\n"
          "selectors.0.probes = 4\nselectors.0.eeprom_text = 123456F01x04\n");
  Run([this] {
    // The program's build for selectors: the chip tells how many it has.
    T3Base::MaxSelectors = 16;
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
    const std::size_t at = protocol.find("ProbeOut -   0V:");
    ASSERT_NE(at, std::string::npos) << position;
    const std::string probeOut = protocol.substr(at, protocol.find('\n', at) - at);
    EXPECT_EQ(Has(probeOut, "FAILED"), position == 3) << position << ": " << probeOut;
  }
}

}  // namespace
