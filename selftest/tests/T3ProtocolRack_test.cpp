// The range file and the result file on the simulated amplifier rack: the
// interface open on the virtual clock, the board's section of the range
// file reaching the measurements, the report of the block as a file.

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <memory>

#include "Golden_fixture.h"
#include "acquisition/ADMeasure.h"
#include "acquisition/ZRV.h"
#include "acquisition/tests/Measurement_fixture.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Types.h"
#include "foundation/RealTime.h"
#include "foundation/Strings.h"
#include "foundation/platform/Clock.h"
#include "foundation/tests/FrozenClock_fixture.h"
#include "selftest/Protocol.h"
#include "selftest/T3Protocol.h"
#include "selftest/T3Tester.h"
#include "shell/MacEnv.h"
#include "sim/amplifier/AmplifierRackWiring.h"

namespace {

using namespace TestResultsBlock;

// The span is built from the literal's array, so it holds four chars, the closing NUL included,
// and stays valid because literals have static storage.
std::span<const char> Version23() { return "2.3"; }

// Runs each test on a simulated rack with clock, time zone, amplifier kind and software version
// pinned, so that the written report can be compared with a stored file.
class RackRangeFile : public SimulatedBoardTest {
 protected:
  // The board parameter is cast straight to RackInterface, so the two enumerations must agree in
  // value. SetWiring gets a raw pointer while rack_ keeps ownership.
  void UseWiring() override {
    AmplifierRackConfig config;
    config.interface = static_cast<RackInterface>(Board());
    rack_ = std::make_unique<AmplifierRackWiring>(config);
    SetWiring(rack_.get(), rack_->Unit(0));
  }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SimulatedBoardTest::SetUp());
    // The C library rereads TZ at tzset; with UTC0, local times come out the same on any computer.
    setenv("TZ", "UTC0", 1);
    tzset();
    StopCalendarAt(1141448767.890);
    PutProgramClockBehind();
    T3Base::InitModule();
    // These are globals that outlive a test, so the state is cleared here before the second
    // board's run.
    T3Types::State = {};
    T3Base::ADBoard = Board();
    T3Base::BoardVersion = 'R';
    T3Base::AmplKind = Board() == ZRVBase::BoardQRN55 ? T3Types::KindTlv4USB : T3Types::KindTlv4Plus;
    // Title is filled from AmplKind, which therefore has to be set first.
    T3Base::GetName(T3Base::AmplKind, T3Base::Title);
    Strings::Assign(T3Base::SerialNumber, "510077");
    Strings::Assign(MacEnv::Version, "Mereth 2.3 on the simulated rack");
    T3Tester::SetSoftwareVersionSource(Version23);
    T3Tester::InitAllModules();
    Protocol::ShowLimits = false;
    ADMeasure::TestWriteMode = 1;
  }

  // Undoes the global settings before the base class takes the board down; rack_ still exists
  // then, as members die with the fixture object.
  void TearDown() override {
    ADMeasure::TestWriteMode = 0;
    Protocol::InitModule();
    T3Tester::SetSoftwareVersionSource(nullptr);
    unsetenv("TZ");
    tzset();
    Platform::UseComputerCalendar();
    SimulatedBoardTest::TearDown();
  }

  std::unique_ptr<AmplifierRackWiring> rack_;
};

INSTANTIATE_TEST_SUITE_P(Boards, RackRangeFile,
                         ::testing::Values(ZRVBase::BoardZRV28, ZRVBase::BoardQRN55), BoardName);

TEST_P(RackRangeFile, TheVersionsRangeFileIsReadAndTheResultsWritten) {
  char name[256] = "";
  T3Tester::MakeRangesName("Selftest_", name);
  // The dot of version "2.3" becomes an x in the file name.
  ASSERT_STREQ(name, "Selftest_2x3.TLV");
  std::ifstream fixture(std::string(SELFTEST_TEST_DATA_DIR) + "/Selftest_plain.TLV");
  std::stringstream content;
  content << fixture.rdbuf();
  PutFile(name, content.str());
  ASSERT_EQ(ZRV::GetBoardType(), Board());

  MuxTestResults mux{};
  SelfTestResults results{};
  HFRangeResult hf[kHFRanges]{};
  T3Protocol::FillInfo(results);
  ASSERT_TRUE(T3Protocol::ReadProtocol(name, mux, results, hf));
  std::string notebook;
  for (const std::string& line : NotebookLines()) notebook += line + "\n";
  EXPECT_NE(notebook.find("Reading 'Selftest_2x3.TLV'... successful."), std::string::npos)
      << notebook;
  // The expected delay depends on the board: 2.5 µs gives a filter tau of 2.75 µs, and 4.5 µs
  // gives 4.75 µs.
  const double delay = Board() == ZRVBase::BoardZRV28 ? 2.5e-6 : 4.5e-6;
  EXPECT_DOUBLE_EQ(ADMeasure::DacToAdcDelay, delay);
  EXPECT_DOUBLE_EQ(ADMeasure::OutputFilterTau, delay + 0.25e-6);

  // Set by hand after reading, since no measurement runs here to fill them.
  mux.Transfer[2].Gain.Value = 1.0;
  results.StimulusPath.GLeakFeedThru.Value = 0.005;
  ASSERT_TRUE(T3Protocol::WriteProtocol("Selftest.txt", mux, results, false, true, false, false,
                                        false, 0));
  EXPECT_TRUE(MatchesGolden(FileContent("Selftest.txt"),
                            Board() == ZRVBase::BoardZRV28 ? "rack_zrv28.txt" : "rack_qrn55.txt"));
}

}  // namespace
