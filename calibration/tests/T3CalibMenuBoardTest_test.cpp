// The board test of one simulated TLV 4 USB board, end to end in the
// running program, with the test output on and the test plot window open:
// a first run measures the board against the range file's limits, which
// then close around what it measured; the second run is judged by them,
// and the protocol file written from the menu holds every block.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/ADMeasure.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/tests/FullTestOperator_fixture.h"
#include "calibration/tests/Mereth_fixture.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "foundation/platform/Clock.h"
#include "platform/Windows.h"
#include "platform/tests/Golden_fixture.h"
#include "selftest/T3TestGraphics.h"
#include "selftest/T3TestProbe.h"
#include "selftest/T3Tester.h"
#include "selftest/TestBase.h"
#include "selftest/tests/BlockValues_fixture.h"
#include "shell/ModWindow.h"

namespace {

using namespace FullTestOperator;

std::string Rack(unsigned seed) {
  return "analog = true\nnoise = true\nboards.0.eeprom = small\nseed = " + std::to_string(seed) + "\n";
}

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The plot window as the operator saw it when the board's own blocks were
// done: at the first request for the model circuit after the cables came
// out.
Surface::Pixels shownPlot;
bool cablesPulled = false;

int WatchingOperator(std::string_view message) {
  if (Has(message, "remove now all BNC")) {
    cablesPulled = true;
  } else if (cablesPulled && Has(message, "Model Circuit and set the switch")) {
    cablesPulled = false;
    shownPlot = Windows::PixelsOf(ModWindow::GetMacWindow(T3TestGraphics::GraphDialog.root));
  }
  return Operator(message);
}

// One board test as the full test runs it, the plot window kept.
bool TestTheBoard() {
  std::int32_t connectionErrors = 0;
  return T3CalibMenu::PrepareTlv3(false) && T3TestProbe::RequestRemoveAndShield(true, false) &&
         T3CalibMenu::TestOneBoard(false, connectionErrors);
}

template <class Group>
void AroundTheRun(Group& group) {
  LimitsAround(group, std::vector<Group>{group});
}

// Limits around every value of the board's run.
void LimitsAroundTheRun() {
  TestResultsBlock::SelfTestResults& st = *T3CalibMenu::Results;
  AroundTheRun(*T3CalibMenu::MuxTest);
  AroundTheRun(st.CurrentMonitor);
  // The probe's offset span reaches past 0.6 V: the wide-range limits apply.
  st.CurrentMonitor.ProbeOffsetDacWide = st.CurrentMonitor.ProbeOffsetDac;
  AroundTheRun(st.Filter2);
  AroundTheRun(st.Integrator);
  AroundTheRun(st.StimulusPath);
  AroundTheRun(st.CFastCSlow);
  AroundTheRun(st.Probe);
  AroundTheRun(st.External);
}

// The red pixels in the rows from top to bottom.
int RedPixels(const Surface::Pixels& pixels, int top, int bottom) {
  constexpr Surface::Pixel kRed = 0xFF0000;
  int count = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < pixels.Width(); ++x) count += pixels.At(x, y) == kRed ? 1 : 0;
  return count;
}

class BoardTest : public MerethTest {
 protected:
  void SetUp() override {
    MerethTest::SetUp();
    bench = Bench{};
    bench.onFailure = kGoOn;
    shownPlot = {};
    cablesPulled = false;
  }
  void TearDown() override {
    Alert::SetAnswerProc(nullptr);
    FileSelect::ClearChoices();
    MerethTest::TearDown();
  }
  // The rack's board initialised, the range file in place, tester mode,
  // the test output and data plotting on in the plot window.
  void Start() {
    Alert::SetAnswerProc(WatchingOperator);
    Initialize();
    KeepRunning();
    PutRangeFile("Selftest_external.TLV");
    T3Tester::SetStart(save_);
    ADMeasure::TestWriteMode = 1;
    T3TestGraphics::Initialize(false, true, true, false);
    TestBase::DataPlotting = true;
  }
  // The protocol file of the board from the menu.
  void WriteProtocolFile(const std::string& name) {
    FileSelect::PushChoice(Text(Path(name)));
    T3CalibMenu::WriteAllProtocolFiles();
  }
  std::string NotebookFrom(std::size_t line) {
    const std::vector<std::string> lines = Notebook();
    std::string text;
    for (std::size_t k = line; k < lines.size(); ++k) text += lines[k] + "\n";
    return text;
  }
  void End() {
    T3TestGraphics::Shutdown();
    T3Tester::SetEnd(save_);
  }

  T3Tester::TesterModeSave save_{};
};

TEST_F(BoardTest, JudgedByTheLimitsOfItsOwnRunFailsNothingAndWritesEveryBlock) {
  UseRack(Rack(3));
  std::string notebook;
  Run([&] {
    Start();
    ASSERT_TRUE(TestTheBoard());
    LimitsAroundTheRun();
    const std::size_t before = Notebook().size();
    ASSERT_TRUE(TestTheBoard());
    WriteProtocolFile("Selftest.txt");
    notebook = NotebookFrom(before);
    End();
  });
  const std::string protocol = FileContent("Selftest.txt");
  // The blocks in the order of the board test, the probe tests after them;
  // the board of a new rack has no records to load, which the test says
  // before it measures the board and the summary counts.
  const char* const kOrder[] = {"MuxTransfer", "Dac-0 to Test Input", "Records    not loaded", "MuxTransfer",
                                "Filter1 Response", "Probe Offset Dac", "Slow Tau", "HF Comp", "Output Amp",
                                "Clipping", "Is new F2 filter: ", "Mux Source", "F2 Response", "Offset Dac",
                                "Waiting for the test integrator to settle...", "  This will take 100 seconds...",
                                " done.  ", "Out 1 pF", "Auto Zero", "Stim Buffer", "G-Leak FeedThru", "R Series",
                                "Rs comp tau", "CFastAmp1_10pF", "CFastAmp2_100pF", "CFastTaus", "GSeries",
                                "Rs factor", "CSlow to 10 pF", "TLV3: Input10M", "Test10pF",
                                "No error conditions found among the values measured.",
                                "Not measured: 1 (the board's records did not load)"};
  std::size_t at = 0;
  for (const char* text : kOrder) {
    at = notebook.find(text, at);
    ASSERT_NE(at, std::string::npos) << text << "\n" << notebook;
  }
  EXPECT_FALSE(Has(notebook, "FAILED")) << notebook;
  EXPECT_FALSE(Has(notebook, "Error in")) << notebook;
  for (const char* text : kOrder) {
    const bool block = !Has(text, "integrator") && !Has(text, "F2 filter") && !Has(text, "100 seconds") &&
                       !Has(text, "done.");
    if (block) {
      EXPECT_TRUE(Has(protocol, text)) << text << "\n" << protocol;
    }
  }
  EXPECT_FALSE(Has(protocol, "FAILED")) << protocol;
  // Filter 1's gain and phase with the reference curves of settings 1 to
  // 3, the gain's pane above the phase's.
  const int half = shownPlot.Height() / 2;
  EXPECT_GT(RedPixels(shownPlot, 0, half), 0);
  EXPECT_GT(RedPixels(shownPlot, half, shownPlot.Height()), 0);
  EXPECT_TRUE(MatchesGolden(shownPlot, "board_test_plot"));
}

// The rack's noise comes from its seed alone: the program started again,
// at the same time, on a rack of the same seed writes the same protocol,
// on another seed another. (The mains' hum is in phase with the clock.)
TEST_F(BoardTest, OneSeedGivesTheSameProtocolTwice) {
  const double start = Platform::ElapsedSeconds();
  const auto protocolOf = [&](unsigned seed) {
    UseRack(Rack(seed));
    Platform::UseVirtualClock(start);
    Run([&] {
      Start();
      EXPECT_TRUE(TestTheBoard());
      WriteProtocolFile("Selftest.txt");
      End();
    });
    // The date of the writing aside.
    std::string text = FileContent("Selftest.txt");
    const std::size_t date = text.find("Date - ");
    if (date != std::string::npos) text.erase(date, text.find('\n', date) - date);
    return text;
  };
  const std::string first = protocolOf(3);
  ASSERT_TRUE(Has(first, "CFastAmp1_10pF")) << first;
  EXPECT_EQ(protocolOf(3), first);
  EXPECT_NE(protocolOf(4), first);
}

}  // namespace
