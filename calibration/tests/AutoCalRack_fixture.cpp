/*
 * Runs the automatic calibration against a simulated board and judges what it leaves behind.
 * StartBoard builds the board from the test's fault members and resets the modules' global state;
 * after the test's calibration steps, Expected derives the truths from the same members and
 * ExpectCalibrated holds the global scale record against them. Notebook and Masked reduce the
 * printed protocol to comparable text, and the pane check reads the plotted response back from a
 * picture. Since the modules keep their state in globals, TearDown has to reset it for the next
 * test.
 */
#include "AutoCalRack_fixture.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <span>
#include <sstream>
#include <vector>

#include "acquisition/ADMeasure.h"
#include "acquisition/tests/Measurement_fixture.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Scale.h"
#include "calibration/T3AutoCal.h"
#include "calibration/T3CalHF.h"
#include "dialogs/Alert.h"
#include "selftest/T3CCTest.h"
#include "selftest/T3TestGraphics.h"
#include "selftest/TestBase.h"
#include "selftest/TestIO.h"
#include "selftest/tests/HeadlessUi_fixture.h"
#include "platform/Geometry.h"
#include "platform/Png.h"
#include "platform/Port.h"
#include "platform/Surface.h"
#include "sim/amplifier/AmplifierCell.h"

// Expected builds its truths from this configuration too, so the members it reads must stay as
// they were at StartBoard, or the truths would describe another board.
AmplifierRackConfig AutoCalRackTest::RackConfig() const {
  AmplifierRackConfig config = AutoRackTest::RackConfig();
  config.boards[0].faults = faults_;
  config.boards[0].calibration_dac_faults = dac_faults_;
  if (!probes_.empty()) {
    config.selectors.emplace_back().boards = boards_;
    config.boards[0].probes = probes_;
  }
  config.boards[0].mux_gain = mux_gain_;
  config.boards[0].mux_channels = mux_;
  return config;
}

void AutoCalRackTest::StartBoard(std::uint16_t options) {
  Start(AmplifierCell::Open(), options);
  T3Scale::LoadDefaults();
  T3Base::TesterMode = true;
  TestBase::InitModule();
  T3TestGraphics::InitModule();
  T3CalHF::InitModule();
  T3AutoCal::InitModule();
  // As the program registers it: the current-clamp offsets search the
  // probe offset first.
  T3CCTest::SetProbeOffsetProc(T3AutoCal::SimpleProbeOffset);
  // Cleared last, after the modules' start, so that an error or text found later comes from the
  // test's own steps.
  T3AutoCal::Error = false;
  TestIO::ErrorText[0] = 0;
  ADMeasure::TestWriteMode = 1;
}

void AutoCalRackTest::StartUi() {
  // Set before the start is asserted, so that TearDown also shuts down a UI whose start failed
  // halfway.
  ui_ = true;
  ASSERT_TRUE(StartHeadlessUi());
}

void AutoCalRackTest::ShowResponses() {
  // A failed ASSERT in StartUi leaves only StartUi; this wrapper makes the failure end this method
  // too.
  ASSERT_NO_FATAL_FAILURE(StartUi());
  T3TestGraphics::Initialize(true, false, false, true);
  ASSERT_NE(T3TestGraphics::DataWindow, nullptr);
  T3CalHF::ShowResponse = true;
}

void ExpectResponsePaneFlatAtOne(const std::string& name) {
  const Graphics::GraphicsWindow pane = T3TestGraphics::DataWindow;
  ASSERT_NE(pane, nullptr);
  const Port::GrafPort& port = *pane->port;
  // The pane's rectangle is shifted by its port's origin, because the picture is cut out of the
  // port's pixels.
  const Geometry::Rect area = Geometry::SetRect(pane->left + port.origin.h, pane->top + port.origin.v,
                                                pane->right + port.origin.h, pane->bottom + port.origin.v);
  const std::string png = ::testing::TempDir() + name;
  // The span includes the terminating null, hence the size plus 1.
  const std::span<const char> file(png.c_str(), png.size() + 1);
  ASSERT_TRUE(Png::Save(*port.pixels, area, file)) << Png::ErrorText();
  Surface::Pixels image;
  ASSERT_TRUE(Png::Load(file, image));
  const int height = image.Height();
  // Maps a plot value to a picture row, 1.5 at the top and -0.5 at the bottom. With a height of
  // 201, the value 1 falls on row 50 and 0.5 on row 100, so the scan below covers rows 1 to 99.
  const auto rowOf = [&](double value) { return static_cast<int>((1.5 - value) / 2.0 * (height - 1)); };
  int inBand = 0;
  int outside = 0;
  for (int v = 1; v < rowOf(0.5); ++v) {
    for (int h = 4; h < image.Width() - 1; ++h) {
      // White, with all colour bits set, counts as background; every other colour counts as trace.
      if ((image.At(h, v) & Surface::kRgbMask) == Surface::kRgbMask) continue;
      (v >= rowOf(1.05) && v <= rowOf(0.95) ? inBand : outside) += 1;
    }
  }
  // Guards against an empty pane, which would pass the check for stray pixels: a pane 300 wide
  // needs at least 151 coloured pixels in the band.
  EXPECT_GT(inBand, image.Width() / 2) << name;
  EXPECT_EQ(outside, 0) << name;
}

void AutoCalRackTest::TearDown() {
  T3CalHF::ShowResponse = false;
  if (ui_) {
    StopHeadlessUi();
    ui_ = false;
  }
  Alert::SetAnswerProc(nullptr);
  Alert::ClearAnswers();
  T3Base::ScaleFromDisk = false;
  T3Base::MaxSelectors = 0;
  T3CalHF::Shutdown();
  ADMeasure::TestWriteMode = 0;
  T3Base::TesterMode = false;
  AutoRackTest::TearDown();
}

// With NotebookSize taken before a step and passed as `first`, this gives that step's lines alone;
// a `first` at or past the end gives an empty string.
std::string AutoCalRackTest::Notebook(std::size_t first) {
  const std::vector<std::string> lines = NotebookLines();
  std::string text;
  for (std::size_t i = first; i < lines.size(); ++i) text += lines[i] + "\n";
  return text;
}

std::size_t AutoCalRackTest::NotebookSize() { return NotebookLines().size(); }

T3CalHF::HFResults AutoCalRackTest::DefaultLimits() {
  T3CalHF::HFResults results{};
  results[1].MaxDeviation = 0.02;
  results[2].MaxDeviation = 0.025;
  return results;
}

// Needs the started board, whose model and hardware version it reads. Whether Vmon counts as
// calibrated follows from the version's option bit, but the doubled reference must be told by the
// caller.
AmplifierCalibrationTruths AutoCalRackTest::Expected(bool vrefX2) {
  CalibrationPass pass;
  pass.vref_x2 = vrefX2;
  pass.vmon_calibrated = (T3Base::HardwareVersion & 0x200) != 0;
  pass.timing = Model().Timing();
  return CalibrationTruths(RackConfig().boards[0], Model().Truths(), pass);
}

std::string Masked(const std::string& notebook) {
  // A number, not a digit of a name ("CFast1Lin", "Factor[1]").
  static const std::regex number(R"((^|[^A-Za-z0-9_.\[]) *[-+]?(\d+\.?\d*|\.\d+)([Ee][-+]?\d+)?)");
  // Joins neighbouring marks, so that the count of numbers does not matter either: "gain = 1.25
  // mV" becomes "gain = # mV", and "x 1.5 2.5" becomes "x #".
  static const std::regex run(R"(( *#)+)");
  std::istringstream lines(notebook);
  std::string masked;
  std::string previous;
  for (std::string line; std::getline(lines, line);) {
    line = std::regex_replace(std::regex_replace(line, number, "$1#"), run, " #");
    // Compared after masking, so lines that differ only in their numbers collapse into one. As
    // `previous` starts empty, blank lines at the beginning are dropped as well.
    if (line == previous) continue;
    masked += line + "\n";
    previous = line;
  }
  return masked;
}

namespace {

// The tables' entries come from single gains of their steps.
constexpr double kTableShare = 0.02;

// Within share of the truth, or within least where the truth is (near) 0.
void ExpectWithin(const char* name, int entry, double found, double truth, double share, double least) {
  // The larger tolerance wins: with a share of 0.02 and a least of 0.5, a truth of 100 allows 2,
  // while a truth of 10 allows 0.5 instead of 0.2. A share of 0 leaves `least` alone as a fixed
  // tolerance.
  EXPECT_NEAR(found, truth, std::max(std::fabs(truth) * share, least)) << name << "[" << entry << "]";
}

template <std::size_t N, std::size_t M>
void ExpectTable(const char* name, int size, const std::array<double, N>& found, const std::array<double, M>& truth) {
  // `size` is the last index to check, not a count: 10 checks entries 0 to 10, as far as both
  // arrays reach.
  for (int i = 0; i <= size && static_cast<std::size_t>(i) < std::min(N, M); ++i) {
    ExpectWithin(name, i, found[static_cast<std::size_t>(i)], truth[static_cast<std::size_t>(i)], kTableShare, 0.5);
  }
}

}  // namespace

void ExpectCalibrated(const AmplifierCalibrationTruths& t, double share, double loose) {
  const T3Scale::ScaleRecord& s = T3Scale::Scale;
  // Each row carries its own tolerance. Searched words have a share of 0 and a fixed distance in
  // `least`; gains and factors have a `least` of 0 and scale with the truth; offsets that may lie
  // near 0 use both.
  const struct {
    const char* name;
    double found;
    double truth;
    double share;
    double least;
  } fields[] = {
      {"StimDacGain", s.StimDacGain, t.StimDacGain, share, 0.0},
      {"StimDacOffset", s.StimDacOffset, t.StimDacOffset, share, 1e-3},
      {"MuxAdcOffset", static_cast<double>(s.MuxAdcOffset), static_cast<double>(t.MuxAdcOffset), share, 3.0},
      {"StimDacScale", s.StimDacScale, t.StimDacScale, share, 0.0},
      {"CFastFactor", s.CFastFactor, t.CFastFactor, share, 0.0},
      {"CSlowFactor", s.CSlowFactor, t.CSlowFactor, share, 0.0},
      {"GSeriesFactor", s.GSeriesFactor, t.GSeriesFactor, share, 0.0},
      {"RsFactor", s.RsFactor, t.RsFactor, share, 0.0},
      {"RsFractionFactor", s.RsFractionFactor, t.RsFractionFactor, loose, 0.0},
      {"GLeakFactor", s.GLeakFactor, t.GLeakFactor, share, 0.0},
      {"F2OffsetDac", static_cast<double>(s.F2OffsetDac[0]), t.F2OffsetDac, 0.0, 4.0},
      {"StimScaleOffset", s.StimScaleOffset, t.StimScaleOffset, 0.0, 8.0},
      {"StimScaleSlope", s.StimScaleSlope, t.StimScaleSlope, share, 0.0},
      {"VCStimDacOffset", static_cast<double>(s.VCStimDacOffset), t.VCStimDacOffset, 0.0, 4.0},
      {"VpOffsetZero", s.VpOffsetZero, t.VpOffsetZero, 0.0, 16.0},
      {"VpOffsetScale", s.VpOffsetScale, t.VpOffsetScale, share, 0.0},
      {"VmonFactor", s.VmonFactor, t.VmonFactor, share, 0.0},
      {"VmonOffset", s.VmonOffset, t.VmonOffset, share, 1e-3},
  };
  for (const auto& f : fields) ExpectWithin(f.name, 0, f.found, f.truth, f.share, f.least);
  // The filter law is a choice, not a measurement, so it must match exactly.
  EXPECT_EQ(s.Filter2Law, t.Filter2Law);
  for (int law = 0; law < 2; ++law) {
    ExpectWithin("F2Var.Factor1", law, s.F2Var[static_cast<std::size_t>(law)].Factor1, t.F2Var[law][0], loose, 0.0);
    ExpectWithin("F2Var.Factor2", law, s.F2Var[static_cast<std::size_t>(law)].Factor2, t.F2Var[law][1], loose, 0.0);
  }
  for (int r = 0; r < 3; ++r) {
    ExpectWithin("ProbeOffsetDac", r, s.Range[static_cast<std::size_t>(r)].ProbeOffsetDac,
                 t.ProbeOffsetDac[static_cast<std::size_t>(r)], 0.0, 16.0);
  }
  // Starts at 1: entry 0 of the injection capacitors is not compared.
  for (int c = 1; c < 4; ++c) {
    ExpectWithin("InjectionCap", c, s.InjectionCap[static_cast<std::size_t>(c)], t.InjectionCap[static_cast<std::size_t>(c)],
                 share, 0.0);
  }
  // The sizes come from the scale record, so each comparison runs as far as the calibrated table
  // says it goes.
  ExpectTable("CFast1Table", s.CFast1Table.Size, s.CFast1Table.Offsets, t.CFast1Table);
  ExpectTable("CFast2Table", s.CFast2Table.Size, s.CFast2Table.Offsets, t.CFast2Table);
  ExpectTable("CSlowTable", s.CSlowTable.Size, s.CSlowTable.Offsets, t.CSlowTable);
  ExpectTable("GSeriesTable", s.GSeriesTable.Size, s.GSeriesTable.Factors, t.GSeriesTable);
  ExpectTable("RsTable", s.RsTable.Size, s.RsTable.Factors, t.RsTable);
  ExpectTable("GLeakTable", s.GLeakTable.Size, s.GLeakTable.Factors, t.GLeakTable);
  // This entry must be 1 itself, up to floating-point rounding, not merely within the table's
  // tolerance.
  EXPECT_DOUBLE_EQ(s.GSeriesTable.Factors[1], 1.0);
}
