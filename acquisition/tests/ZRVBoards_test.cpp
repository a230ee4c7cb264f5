// The AD/DA layer driving the ZRV-24, ZRV-28 and QRN 2400 of the stand-in
// board library, whose inputs see its outputs (the loopback: ADC k of a
// rack sees DAC k mod 4 of that rack, digital inputs their outputs).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
#include "acquisition/ZRVLibrary.h"
#include "acquisition/tests/ZRVBoard_fixture.h"
#include "foundation/platform/Clock.h"

namespace {

using ZRVBoards = ZRVBoard;

// Runs each test once per board type. The parameter serves as the layer's board type and also as
// the index of the simulated board in Board, Configure and the ZRVSim calls.
class EveryBoard : public ZRVBoard, public ::testing::WithParamInterface<ZRVBase::BoardType> {};

// The board type is the index, so this works for types 0 to 2 alone; a further type needs its name
// added here before it joins the list below.
std::string Name(const ::testing::TestParamInfo<ZRVBase::BoardType>& info) {
  static const char* const names[] = {"ZRV24", "ZRV28", "QRN2400"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Boards, EveryBoard,
                         ::testing::Values(ZRVBase::BoardZRV24, ZRVBase::BoardZRV28,
                                           ZRVBase::BoardQRN2400),
                         Name);

TEST_P(EveryBoard, OpensInitialisesAndRestsItsOutputs) {
  ASSERT_TRUE(ZRV::InitInterface(GetParam())) << ErrorText();
  EXPECT_EQ(ZRV::Status(), ZRV::StateOpen);
  EXPECT_EQ(ZRV::GetLastError(), 0);
  EXPECT_EQ(ErrorText(), "");
  const ZRVSimBoardState board = Board(GetParam());
  EXPECT_TRUE(board.open);
  EXPECT_TRUE(board.initialised);
  EXPECT_FALSE(board.running);
  // The amplifier port rests with its strobe bit high.
  EXPECT_EQ(board.outputs.tlv_digital[0], 0x4000);
  for (int dac = 0; dac < 4; ++dac) EXPECT_EQ(board.outputs.dac_volts[dac], 0.0);
  // With a single digital port, the amplifier's raised strobe is also what the ZRV-24 reports as
  // the user's output state. The other boards keep the two ports apart.
  if (GetParam() == ZRVBase::BoardZRV24) {
    EXPECT_EQ(ZRV::GetDigitalOutState(), 0x4000);
    EXPECT_EQ(ZRVBase::FIFOLength, 0x3FFF);
  } else {
    EXPECT_EQ(board.outputs.user_digital[0], 0);
    EXPECT_EQ(ZRV::GetDigitalOutState(), 0);
  }
  // While the interface is open, SetBoardType changes nothing and returns the present state.
  EXPECT_EQ(ZRV::SetBoardType(ZRVBase::BoardQRN55), ZRV::StateOpen);
  EXPECT_EQ(ZRV::GetBoardType(), GetParam());

  ZRV::Shutdown();
  EXPECT_EQ(ZRV::Status(), ZRV::StateClosed);
  EXPECT_FALSE(Board(GetParam()).open);
}

// Each DAC gets a ramp with its own start and slope, from -1500 in steps of 7 on DAC 0 to 1500 in
// steps of 10 on DAC 3, so swapped channels would show. The input has to match from the very first
// sample: whatever the converters deliver before the stimulus must be gone.
TEST_P(EveryBoard, AOneShotSweepComesBackChannelForChannel) {
  ASSERT_TRUE(ZRV::InitInterface(GetParam())) << ErrorText();
  constexpr std::int32_t kSamples = 500;
  std::vector<std::vector<std::int16_t>> stimulus;
  std::vector<std::vector<std::int16_t>> data(4, std::vector<std::int16_t>(kSamples, -1));
  for (std::int32_t dac = 0; dac < 4; ++dac) stimulus.push_back(Ramp(kSamples, 1000 * dac - 1500, 7 + dac));
  const std::int16_t* dacBuffers[4] = {stimulus[0].data(), stimulus[1].data(), stimulus[2].data(),
                                       stimulus[3].data()};
  std::int16_t* adcBuffers[4] = {data[0].data(), data[1].data(), data[2].data(), data[3].data()};
  const std::int32_t channels[4] = {0, 1, 2, 3};
  double interval = 40e-6;
  ASSERT_TRUE(ZRV::PolyStimAndSample(4, 4, kSamples, kSamples, ZRV::FlagStimulate, channels,
                                     channels, interval, dacBuffers, adcBuffers))
      << ErrorText();
  EXPECT_DOUBLE_EQ(interval, 40e-6);
  EXPECT_EQ(ZRV::Status(), ZRV::StateOpen);
  for (int channel = 0; channel < 4; ++channel) EXPECT_EQ(data[channel], stimulus[channel]) << channel;
}

// At 3200 units per volt, 2.5 V reads back as 8000 and a code of -3200 as -1 V.
TEST_P(EveryBoard, SingleValuesGoOutAndComeBack) {
  ASSERT_TRUE(ZRV::InitInterface(GetParam())) << ErrorText();
  EXPECT_EQ(ZRV::SetDacReal(1, 2.5), 0);
  EXPECT_EQ(Board(GetParam()).outputs.dac_volts[1], 2.5);
  ZRV::SetDac(2, -3200);
  EXPECT_EQ(ZRV::ReadAdc(1), 8000);
  EXPECT_EQ(ZRV::ReadAdc(5), 8000);  // ADC 5 sees DAC 1 too
  EXPECT_DOUBLE_EQ(ZRV::ReadAdcReal(2), -1.0);

  ZRV::SetDigValue(0x0F0F);
  EXPECT_EQ(ZRV::GetDigitalOutState(), 0x0F0F);
  EXPECT_EQ(Board(GetParam()).outputs.user_digital[0], 0x0F0F);
  EXPECT_EQ(ZRV::ReadDigitalIO(), 0x0F0F);
  ZRV::SetDigital(ZRV::TlvOut, 0xC123);
  EXPECT_EQ(Board(GetParam()).outputs.tlv_digital[0], 0xC123);

  // The filler values show what ReadAll leaves alone: it may write the eight inputs of the one
  // rack and the digital words the board has, and nothing after them.
  std::vector<double> volts(30, 99.0);
  std::vector<std::uint16_t> words(2, 7);
  ASSERT_TRUE(ZRV::ReadAll(volts, words, 1e-5)) << ErrorText();
  for (int adc = 0; adc < 8; ++adc) {
    const double expected = adc % 4 == 1 ? 2.5 : adc % 4 == 2 ? -1.0 : 0.0;
    EXPECT_DOUBLE_EQ(volts[adc], expected) << adc;
  }
  for (std::size_t i = 8; i < volts.size(); ++i) EXPECT_EQ(volts[i], 99.0) << i;
  // The port shows what was written last, the amplifier's 0xC123, and the user's 0x0F0F is gone
  // from it. The ZRV-28 returns its user word alone, the QRN 2400 the user word and then the
  // amplifier's.
  if (GetParam() == ZRVBase::BoardZRV24) {
    // Its one port carries the amplifier word as well.
    EXPECT_EQ(words, (std::vector<std::uint16_t>{0xC123, 7}));
  } else if (GetParam() == ZRVBase::BoardZRV28) {
    EXPECT_EQ(words, (std::vector<std::uint16_t>{0x0F0F, 7}));
  } else {
    EXPECT_EQ(words, (std::vector<std::uint16_t>{0x0F0F, 0xC123}));
  }

  ASSERT_TRUE(ZRV::ZeroDacs());
  EXPECT_EQ(Board(GetParam()).outputs.dac_volts[1], 0.0);
  EXPECT_EQ(ZRV::ReadAdc(1), 0);
}

// InitInterface watches the FIFO counter before it reports success. If the counter stands still or
// is out of range, the board is closed again, the last error is -1 and the text names the board
// and the fault.
TEST_P(EveryBoard, ACountingFIFOIsProvedBeforeUse) {
  struct Case {
    ZRVSimSettings settings;
    std::string message;
  };
  ZRVSimSettings garbage = Settings(GetParam());
  garbage.garbage_counter = 1;
  ZRVSimSettings still = Settings(GetParam());
  still.stalled_units = 1;
  const std::string prefix = GetParam() == ZRVBase::BoardZRV24   ? "ZRV-24[PCI-0] error: "
                             : GetParam() == ZRVBase::BoardZRV28 ? "ZRV-28[PCI-0] error: "
                                                                 : "QRN 2400 error: ";
  std::vector<Case> cases = {
      {still, prefix + "not incrementing. Please, check power and connections."},
  };
  // The stand-in's racks have no counter to spoil.
  if (GetParam() != ZRVBase::BoardQRN2400) {
    cases.push_back({garbage, prefix + "illegal FIFO counter. Please, check power and connections."});
  }
  for (const Case& c : cases) {
    // Replaces all the settings, so the fault of the case before does not linger.
    Configure(GetParam(), c.settings);
    EXPECT_FALSE(ZRV::InitInterface(GetParam()));
    EXPECT_EQ(ErrorText(), c.message);
    EXPECT_EQ(ZRV::GetLastError(), -1);
    EXPECT_EQ(ZRV::Status(), ZRV::StateClosed);
    EXPECT_FALSE(Board(GetParam()).open);
  }
}

// The driver must be at least v19x1, and its major number at most 10000. A negative major or minor
// number passes unchecked. The switch file can raise the minimum: "20.05" stands for major 20,
// minor 5, so v20x4 fails and v20x5 passes.
TEST_P(EveryBoard, TheDriverVersionIsGated) {
  struct Case {
    std::int32_t major;
    std::int32_t minor;
    std::string required;  // "ZRVVersion.On", or empty
    std::string message;   // empty: passes
  };
  const std::vector<Case> cases = {
      {19, 1, "", ""},
      {19, 0, "", "ZRV driver (v19x0) must be at least v19x1."},
      {18, 7, "", "ZRV driver (v18x7) must be at least v19x1."},
      {-1, 0, "", ""},
      {3, -1, "", ""},
      {10000, 0, "", ""},
      {10001, 0, "", "Present ZRV driver (v10001x0) is incompatible. It cannot be newer than v10000."},
      {20, 4, "20.05", "ZRV driver (v20x4) must be at least v20x5."},
      {20, 5, "20.05", ""},
  };
  for (const Case& c : cases) {
    // The file stays in the folder for the following cases, which is why those that need it come
    // last.
    if (!c.required.empty()) PutSwitch("ZRVVersion.On", c.required);
    ZRVSim_SetDriverVersion(c.major, c.minor);
    const bool opened = ZRV::InitInterface(GetParam());
    EXPECT_EQ(opened, c.message.empty()) << c.major << "x" << c.minor;
    if (!opened) {
      EXPECT_NE(ErrorText().find(" error: " + c.message), std::string::npos) << ErrorText();
      EXPECT_FALSE(Board(GetParam()).open);
    }
  }
}

// The variable is changed first and InitModule called after it, so that the new path is the one
// looked up. The board is named in the error although no board was reached.
TEST_P(EveryBoard, WithoutTheLibraryTheBoardIsUnavailable) {
  setenv(ZRVLibrary::kPathVariable, "/nonexistent/libZRV.so", 1);
  ZRVLibrary::InitModule();
  EXPECT_FALSE(ZRV::InitInterface(GetParam()));
  EXPECT_EQ(ZRV::GetLastError(), ZRVLibrary::kLibraryNotFound);
  const std::string name = GetParam() == ZRVBase::BoardZRV24   ? "ZRV-24[PCI-0]"
                           : GetParam() == ZRVBase::BoardZRV28 ? "ZRV-28[PCI-0]"
                                                               : "QRN 2400";
  EXPECT_EQ(ErrorText(), name + " error: ZRV Library not found. Please, check driver installation.");
  EXPECT_EQ(ZRV::Status(), ZRV::StateClosed);
}

// The counter is stopped after opening, since a standing counter would already fail InitInterface.
// The 3000 samples would take 0.3 s; the call gives up after more than 5 s of the program's clock.
// It stops the board but leaves the interface open for another try.
TEST_P(EveryBoard, AFrozenBoardTimesOut) {
  ASSERT_TRUE(ZRV::InitInterface(GetParam())) << ErrorText();
  ZRVSimSettings frozen = Settings(GetParam());
  frozen.stalled_units = 1;
  Configure(GetParam(), frozen);
  std::vector<std::int16_t> data(3000);
  double interval = 1e-4;
  const double before = Platform::ElapsedSeconds();
  EXPECT_FALSE(ZRV::Sample(0, interval, data, 3000));
  EXPECT_GT(Platform::ElapsedSeconds() - before, 5.0);
  EXPECT_NE(ErrorText().find(" error: Acquisition Timeout."), std::string::npos) << ErrorText();
  EXPECT_EQ(ZRV::GetLastError(), -1);
  EXPECT_EQ(ZRV::Status(), ZRV::StateOpen);
  EXPECT_FALSE(Board(GetParam()).running);
}

// Follows the order of calls for a continuous run: start, poll until enough samples are in, then
// read them in pieces. The piece marked as the last one ends the acquisition and brings the state
// back to open.
TEST_P(EveryBoard, AContinuousAcquisitionReadsInPieces) {
  ASSERT_TRUE(ZRV::InitInterface(GetParam())) << ErrorText();
  constexpr std::int32_t kSamples = 300;
  const std::vector<std::int16_t> stimulus = Ramp(kSamples, -900, 5);
  const std::int16_t* dacBuffers[1] = {stimulus.data()};
  const std::int32_t dac[1] = {0};
  const std::int32_t adc[1] = {0};
  double interval = 20e-6;
  bool immediate = false;
  ASSERT_TRUE(ZRV::StartStimAndSample(1, 1, kSamples, kSamples, ZRV::FlagStimulate, dac, adc,
                                      interval, dacBuffers, {}, immediate, true, false))
      << ErrorText();
  EXPECT_FALSE(immediate);
  EXPECT_EQ(ZRV::Status(), ZRV::StateRunning);
  bool running = false;
  bool stalled = false;
  // 300 samples at 20 us last 6 ms, so the loop makes several passes of 1 ms. During all of them
  // the board must report that it runs and has not stalled.
  while (!ZRV::DoneStimAndSample(kSamples, running, stalled)) {
    ASSERT_TRUE(running && !stalled);
    Platform::Advance(1e-3);
  }
  // The pipeline's filling is dropped before the first piece only.
  std::vector<std::int16_t> data(kSamples, 0);
  std::int16_t* first[1] = {data.data()};
  std::int16_t* second[1] = {data.data() + 100};
  // The first argument is a number of inputs. For a run started with one input, both 0 and 1 are
  // accepted; the 2 further down is refused as conflicting.
  EXPECT_TRUE(ZRV::ReadStimAndSample(0, 100, false, first));
  EXPECT_TRUE(ZRV::ReadStimAndSample(1, kSamples - 100, true, second));
  EXPECT_EQ(data, stimulus);
  EXPECT_EQ(ZRV::Status(), ZRV::StateOpen);

  EXPECT_FALSE(ZRV::ReadStimAndSample(2, 10, true, first));
  EXPECT_NE(ErrorText().find(" error: ReadStimAndSample: conflicting numbers of ADC."), std::string::npos);
}

TEST_P(EveryBoard, AFailedReadIsNoSuccess) {
  ASSERT_TRUE(ZRV::InitInterface(GetParam())) << ErrorText();
  const std::int32_t adc[1] = {0};
  double interval = 1e-4;
  bool immediate = false;
  // No outputs take part: the DAC count is 0, so the input list merely fills the place of the DAC
  // list and the buffers are empty.
  ASSERT_TRUE(ZRV::StartStimAndSample(0, 1, 0, 1000, 0, adc, adc, interval, {}, {}, immediate,
                                      false, false));
  // Waits until ten samples are in, so that the run is well under way when the read is tried.
  bool running = false;
  bool stalled = false;
  while (!ZRV::DoneStimAndSample(10, running, stalled)) Platform::Advance(1e-3);
  // Far more than the board holds: the board refuses the read.
  std::vector<std::int16_t> data(ZRVBase::FIFOLength);
  std::int16_t* buffers[1] = {data.data()};
  EXPECT_FALSE(ZRV::ReadStimAndSample(0, ZRVBase::FIFOLength, true, buffers));
  EXPECT_NE(ZRV::GetLastError(), 0);
}

// Input 2 clips. The ZRV-24 and ZRV-28 report bit 0 for the whole board, while the QRN 2400 has a
// bit for each pair of inputs: inputs 2 and 3 are pair 1, so 0x02. The first call shows that
// nothing was pending, the last that reading clears the report.
TEST_P(EveryBoard, ClippedInputsAreReportedOnceByRack) {
  ASSERT_TRUE(ZRV::InitInterface(GetParam())) << ErrorText();
  EXPECT_EQ(ZRV::ReadClippingAndClear(), 0);
  ZRVSim_InjectClipping(GetParam(), 2);
  EXPECT_EQ(ZRV::ReadClippingAndClear(), GetParam() == ZRVBase::BoardQRN2400 ? 0x02 : 0x01);
  EXPECT_EQ(ZRV::ReadClippingAndClear(), 0);
}

TEST_F(ZRVBoards, TheQRN2400ClipsByRackAndConverterPair) {
  ZRVSimSettings racks = Settings(kZRVSimQRN2400);
  racks.racks = 2;
  racks.slave_serial = 840u * 0x10000u + 77;
  Configure(kZRVSimQRN2400, racks);
  ASSERT_TRUE(ZRV::InitInterface(ZRVBase::BoardQRN2400)) << ErrorText();
  EXPECT_EQ(ZRV::GetActiveUnits(), 2);
  ZRVSim_InjectClipping(kZRVSimQRN2400, 10);  // rack 2, converter pair 1: library bit 17
  ZRVSim_InjectClipping(kZRVSimQRN2400, 7);   // rack 1, pair 3: bit 3
  // Each rack takes four bits of the result. Input 10 is input 2 of rack 2, pair 1, and lands in
  // bit 4 + 1 = 5; input 7 is pair 3 of rack 1, bit 3. Together that is 0x20 + 0x08 = 0x28.
  EXPECT_EQ(ZRV::ReadClippingAndClear(), 0x28);
}

// Ten failures are followed by a success on the eleventh attempt; with eleven failures the opening
// is given up. The attempts are spaced by pauses of a tenth of a second with none after the last,
// which makes ten pauses or 1.0 s.
TEST_F(ZRVBoards, TheOpticalLinkGetsElevenAttempts) {
  ZRVSimSettings settings = Settings(kZRVSimQRN2400);
  settings.optical_link_failures = 10;
  Configure(kZRVSimQRN2400, settings);
  double before = Platform::ElapsedSeconds();
  EXPECT_TRUE(ZRV::InitInterface(ZRVBase::BoardQRN2400)) << ErrorText();
  EXPECT_EQ(Board(kZRVSimQRN2400).initialisations, 11);
  EXPECT_GE(Platform::ElapsedSeconds() - before, 1.0);

  settings.optical_link_failures = 11;
  Configure(kZRVSimQRN2400, settings);
  before = Platform::ElapsedSeconds();
  EXPECT_FALSE(ZRV::InitInterface(ZRVBase::BoardQRN2400));
  // The simulated board counts on from the first opening: 11 + 11.
  EXPECT_EQ(Board(kZRVSimQRN2400).initialisations, 22);
  EXPECT_NEAR(Platform::ElapsedSeconds() - before, 1.0, 0.01);
  EXPECT_EQ(ErrorText(), "QRN 2400 error: Optical link not working. Please, check power and connections.");
  EXPECT_EQ(ZRV::Status(), ZRV::StateClosed);
}

// A request of 0 leaves the length to the board, but the table shows a ceiling as well: a board
// with 0x80000 samples is used with 0x40000. A request below the board's size, such as 0x1000, is
// taken as it is.
TEST_F(ZRVBoards, TheZRV28FIFOLengthIsTheSmallerOfBoardAndRequest) {
  struct Case {
    std::int32_t board;
    std::int32_t requested;
    std::int32_t length;
  };
  const std::vector<Case> cases = {
      {0x20000, 0, 0x20000},
      {0x80000, 0, 0x40000},
      {0x40000, 0x1000, 0x1000},
  };
  for (const Case& c : cases) {
    ZRVSimSettings settings = Settings(kZRVSimZRV28);
    settings.fifo_samples = c.board;
    Configure(kZRVSimZRV28, settings);
    // Has to come before InitInterface, which works out the length.
    ZRV::SetFIFOLength(c.requested);
    ASSERT_TRUE(ZRV::InitInterface(ZRVBase::BoardZRV28)) << ErrorText();
    EXPECT_EQ(ZRVBase::FIFOLength, c.length) << c.board << " " << c.requested;
  }
}

// Board number 4 is the USB board with index 1: the library is given 0x10001, bit 16 set above the
// index. The spoiled counter is there to provoke an error, since the error text shows how the
// board is named.
TEST_F(ZRVBoards, USBBoardNumbersOpenTheUSBModel) {
  ZRV::SetBoardNumber(4);
  ZRVSimSettings garbage = Settings(kZRVSimZRV24);
  garbage.garbage_counter = 1;
  Configure(kZRVSimZRV24, garbage);
  EXPECT_FALSE(ZRV::InitInterface(ZRVBase::BoardZRV24));
  EXPECT_EQ(Board(kZRVSimZRV24).board_number, 0x10001);
  EXPECT_EQ(ErrorText(), "ZRV-24[USB-1] error: illegal FIFO counter. Please, check power and connections.");
}

// The first rack counts and passes its test; the second is tested separately and has its own
// message.
TEST_F(ZRVBoards, ASecondStalledRackFailsTheSecondTest) {
  ZRVSimSettings racks = Settings(kZRVSimQRN2400);
  racks.racks = 2;
  racks.stalled_units = 2;
  Configure(kZRVSimQRN2400, racks);
  EXPECT_FALSE(ZRV::InitInterface(ZRVBase::BoardQRN2400));
  EXPECT_EQ(ErrorText(), "QRN 2400 error: - 2. unit not incrementing.");
}

// The first overflow of a run is passed over and the count stays plausible: 10 ms at 100 us make
// about 100 samples. The second one is reported by returning the whole FIFO length and puts the
// interface into the error state.
TEST_F(ZRVBoards, TheZRV28ToleratesOneOverflowPerAcquisition) {
  ASSERT_TRUE(ZRV::InitInterface(ZRVBase::BoardZRV28)) << ErrorText();
  const std::int32_t adc[1] = {0};
  double interval = 1e-4;
  bool immediate = false;
  ASSERT_TRUE(ZRV::StartStimAndSample(0, 1, 0, 1000, 0, adc, adc, interval, {}, {}, immediate,
                                      false, false));
  Platform::Advance(0.01);
  ZRVSim_InjectOverflow(kZRVSimZRV28);
  const std::int32_t count = ZRV::GetReadAvailable();
  EXPECT_GT(count, 0);
  EXPECT_LT(count, 1000);
  EXPECT_EQ(ZRV::Status(), ZRV::StateRunning);
  ZRVSim_InjectOverflow(kZRVSimZRV28);
  EXPECT_EQ(ZRV::GetReadAvailable(), ZRVBase::FIFOLength);
  EXPECT_EQ(ZRV::Status(), ZRV::StateError);

  // A new acquisition starts with its own tolerance.
  ASSERT_TRUE(ZRV::StartStimAndSample(0, 1, 0, 1000, 0, adc, adc, interval, {}, {}, immediate,
                                      false, false));
  ZRVSim_InjectOverflow(kZRVSimZRV28);
  EXPECT_LT(ZRV::GetReadAvailable(), ZRVBase::FIFOLength);
  EXPECT_EQ(ZRV::Status(), ZRV::StateRunning);
}

// Three outputs are spread over a frame of four slots, and the free slot repeats the first output,
// DAC 1. The single input is converted in all four.
TEST_F(ZRVBoards, AZRV24FrameIsPaddedWithTheFirstChannels) {
  ASSERT_TRUE(ZRV::InitInterface(ZRVBase::BoardZRV24)) << ErrorText();
  const std::vector<std::int16_t> a = Ramp(50, 100, 1);
  const std::vector<std::int16_t> b = Ramp(50, 200, 1);
  const std::vector<std::int16_t> c = Ramp(50, 300, 1);
  const std::int16_t* dacBuffers[3] = {a.data(), b.data(), c.data()};
  std::vector<std::int16_t> data(50);
  std::int16_t* adcBuffers[1] = {data.data()};
  const std::int32_t dacs[3] = {1, 2, 3};
  const std::int32_t adcs[1] = {3};
  double interval = 40e-6;
  ASSERT_TRUE(ZRV::PolyStimAndSample(3, 1, 50, 50, ZRV::FlagStimulate, dacs, adcs, interval,
                                     dacBuffers, adcBuffers))
      << ErrorText();
  // ADC 3 converts in the first slot, before DAC 3 changes in the third.
  std::vector<std::int16_t> lagging = {0};
  // Input 3 is sampled before its output changes, so it lags by one frame: 0 from the resting
  // output, then 300, 301 and so on to 348. The last value of c is never seen.
  lagging.insert(lagging.end(), c.begin(), c.end() - 1);
  EXPECT_EQ(data, lagging);
  // 7 - ADC in bits 0-2, 3 - DAC in bits 3-4: slots DAC 1, 2, 3, 1, all ADC 3.
  const ZRVSimBoardState board = Board(kZRVSimZRV24);
  // ADC 3 gives 7 - 3 = 4 in the low bits. DAC 1 adds (3 - 1) << 3 = 0x10, which makes 0x14; DAC 2
  // adds 0x08 for 0x0C, and DAC 3 adds nothing, leaving 0x04.
  ASSERT_EQ(board.sequence_length, 4);
  EXPECT_EQ(std::vector<std::uint16_t>(board.sequence, board.sequence + 4),
            (std::vector<std::uint16_t>{0x14, 0x0C, 0x04, 0x14}));
}

TEST_F(ZRVBoards, AnUnchangedZRV28SequenceIsNotLoadedAgain) {
  ASSERT_TRUE(ZRV::InitInterface(ZRVBase::BoardZRV28)) << ErrorText();
  std::vector<std::int16_t> data(20);
  double interval = 1e-4;
  ASSERT_TRUE(ZRV::Sample(2, interval, data, 20)) << ErrorText();
  const ZRVSimBoardState first = Board(kZRVSimZRV28);
  // Sampling only: no output select, and the last-slot bit alone.
  ASSERT_EQ(first.sequence_length, 1);
  // 0x3800 selects no output, 0x4000 marks the last slot and 2 << 7 = 0x100 is the input, 0x7900
  // together.
  EXPECT_EQ(first.sequence[0], 0x3800 | 0x4000 | (2 << 7));
  // The same input again must leave the count of loads as it was; the change to input 3 below
  // raises it by one.
  ASSERT_TRUE(ZRV::Sample(2, interval, data, 20));
  EXPECT_EQ(Board(kZRVSimZRV28).sequence_loads, first.sequence_loads);
  ASSERT_TRUE(ZRV::Sample(3, interval, data, 20));
  EXPECT_EQ(Board(kZRVSimZRV28).sequence_loads, first.sequence_loads + 1);
}

// Without remapping, ADC 1 sees DAC 1 at 2 V and reads 6400. Remapped, it reads input 4, and 4 mod
// 4 = 0 makes that DAC 0 at 1 V, so 3200.
TEST_F(ZRVBoards, RemappingInterleavesARacksInputs) {
  struct Case {
    ZRVBase::BoardType type;
    std::int32_t remap;
    std::int32_t adc1;  // what ADC 1 reads with DAC 0 at 1 V and DAC 1 at 2 V
  };
  const std::vector<Case> cases = {
      {ZRVBase::BoardZRV28, 0, 6400},
      {ZRVBase::BoardZRV28, 1, 3200},  // input 4, which sees DAC 0
      {ZRVBase::BoardQRN2400, 1, 3200},
      {ZRVBase::BoardZRV24, 1, 6400},  // no remapping on the ZRV-24
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ZRV::InitInterface(c.type)) << ErrorText();
    ZRV::SetRemap(c.remap, 0);
    ZRV::SetDac(0, 3200);
    ZRV::SetDac(1, 6400);
    EXPECT_EQ(ZRV::ReadAdc(1), c.adc1) << int{c.type} << " " << c.remap;
    // Undone so that the remapping does not carry over into the next case.
    ZRV::SetRemap(0, 0);
  }
}

// Rack 2 adds its own inputs, outputs and digital ports, numbered on from those of rack 1: 16
// inputs and 8 outputs in all.
TEST_F(ZRVBoards, TheSecondTlvPortIsRack2s) {
  ZRVSimSettings racks = Settings(kZRVSimQRN2400);
  racks.racks = 2;
  Configure(kZRVSimQRN2400, racks);
  ASSERT_TRUE(ZRV::InitInterface(ZRVBase::BoardQRN2400)) << ErrorText();
  EXPECT_EQ(ZRVBase::NumberAdcChannels, 16);
  EXPECT_EQ(ZRVBase::NumberDacChannels, 8);
  ZRVSimBoardState board = Board(kZRVSimQRN2400);
  EXPECT_EQ(board.outputs.tlv_digital[0], 0x4000);
  EXPECT_EQ(board.outputs.tlv_digital[1], 0x4000);

  // Sends both TlvOut and TlvIn to rack 2 until it is switched back. TlvIn2 and UserIn2 name rack
  // 2 directly and do not depend on the switch, as the reads further down show.
  ZRV::SetSecondTlvPort(true);
  ZRV::SetDigital(ZRV::TlvOut, 0x4321);
  board = Board(kZRVSimQRN2400);
  EXPECT_EQ(board.outputs.tlv_digital[1], 0x4321);
  EXPECT_EQ(board.outputs.tlv_digital[0], 0x4000);
  EXPECT_EQ(ZRV::ReadDigital(ZRV::TlvIn), 0x4321);
  ZRV::SetSecondTlvPort(false);
  EXPECT_EQ(ZRV::ReadDigital(ZRV::TlvIn), 0x4000);
  EXPECT_EQ(ZRV::ReadDigital(ZRV::TlvIn2), 0x4321);
  ZRV::SetDigital(ZRV::UserOut2, 0x0077);
  EXPECT_EQ(Board(kZRVSimQRN2400).outputs.user_digital[1], 0x0077);
  EXPECT_EQ(ZRV::ReadDigital(ZRV::UserIn2), 0x0077);

  // Rack 2's DAC 5 reaches rack 2's ADC 9 (its ADC 1).
  ZRV::SetDac(5, -1600);
  // DAC 5 is output 5 - 4 = 1 of rack 2, and ADC 9 is input 9 - 8 = 1 there. ADC 1 on rack 1 must
  // stay at zero.
  EXPECT_EQ(ZRV::ReadAdc(9), -1600);
  EXPECT_EQ(ZRV::ReadAdc(1), 0);
}

TEST_F(ZRVBoards, SerialNumbersOfZRV2400Racks) {
  ZRVSimSettings old = Settings(kZRVSimQRN2400);
  old.master_serial = 0x00124567u;
  Configure(kZRVSimQRN2400, old);
  ASSERT_TRUE(ZRV::InitInterface(ZRVBase::BoardQRN2400)) << ErrorText();
  char text[16] = "x";
  EXPECT_TRUE(ZRV::GetZRV2400SerialNumber(false, text));
  // The leading 1 is left out, so the text has six digits.
  EXPECT_EQ(std::string(text), "197415");  // 0x124567 = 1197415
  // Asks for the second rack, which is not there: the call fails and empties the text, so the
  // number read before cannot be mistaken for this rack's.
  EXPECT_FALSE(ZRV::GetZRV2400SerialNumber(true, text));
  EXPECT_EQ(std::string(text), "");
}

// The samples read back are the same whichever way a sweep is run, so they cannot tell the two
// ways apart. The simulated board's scan records can: a first record with the sweep's full sample
// count means it was taken in one call.
TEST_F(ZRVBoards, TheQRN2400TakesShortSweepsInOneCall) {
  struct Case {
    std::string label;
    std::int32_t dacSamples;
    std::int32_t adcSamples;
    std::int32_t dac;
    bool immediateOff;
    bool singleScan;
  };
  const std::vector<Case> cases = {
      {"short", 40, 40, 0, false, true},
      {"switched off", 40, 40, 0, true, false},
      {"fewer inputs than outputs", 40, 20, 0, false, false},
      {"both racks", 40, 40, 4, false, false},
  };
  for (const Case& c : cases) {
    // A fresh rack, so that only this sweep can leave single-scan records.
    ZRVSim_Reset();
    ZRVSimSettings racks = Settings(kZRVSimQRN2400);
    racks.racks = 2;
    Configure(kZRVSimQRN2400, racks);
    if (c.immediateOff) PutSwitch("ZRVImmediateRead.Off");
    ASSERT_TRUE(ZRV::InitInterface(ZRVBase::BoardQRN2400)) << ErrorText();
    const std::vector<std::int16_t> stimulus = Ramp(c.dacSamples, 10, 3);
    const std::int16_t* dacBuffers[2] = {stimulus.data(), stimulus.data()};
    std::vector<std::int16_t> data(static_cast<std::size_t>(c.adcSamples));
    std::int16_t* adcBuffers[1] = {data.data()};
    const std::int32_t dacs[2] = {0, c.dac};
    const std::int32_t adcs[1] = {0};
    // With c.dac at 0 the list has one output and its second entry goes unused. DAC 4 is the first
    // output of rack 2, so that case drives both racks.
    const std::int32_t dacCount = c.dac == 0 ? 1 : 2;
    double interval = 20e-6;
    ASSERT_TRUE(ZRV::PolyStimAndSample(dacCount, 1, c.dacSamples, c.adcSamples, ZRV::FlagStimulate,
                                       dacs, adcs, interval, dacBuffers, adcBuffers))
        << c.label << ": " << ErrorText();
    // Holds for the shorter input too: 20 input samples are the first 20 of the 40 put out.
    EXPECT_EQ(data, Ramp(c.adcSamples, 10, 3)) << c.label;
    const ZRVSimBoardState board = Board(kZRVSimQRN2400);
    // The count is tested first, so scan[0] is looked at only when there is a record.
    EXPECT_EQ(board.scan_count > 0 && board.scan[0].count == c.dacSamples, c.singleScan) << c.label;
    // Closes the interface before the next pass resets the simulated boards underneath it.
    ZRV::Shutdown();
  }
}

// At namespace scope because the guard is a plain function and has nowhere else to keep its count.
int guardCalls = 0;
void CountGuard() { ++guardCalls; }

TEST_F(ZRVBoards, TheGuardRunsBeforeEveryStart) {
  ASSERT_TRUE(ZRV::InitInterface(ZRVBase::BoardZRV28)) << ErrorText();
  guardCalls = 0;
  ZRV::SetGuard(CountGuard, true);
  ZRV::SetDac(0, 100);
  ZRV::ReadAdc(0);
  // Setting one output and reading one input each start the board once.
  EXPECT_EQ(guardCalls, 2);
  // The second argument false takes the guard away, so the next start leaves the count at 2.
  ZRV::SetGuard(CountGuard, false);
  ZRV::ReadAdc(0);
  EXPECT_EQ(guardCalls, 2);
}

TEST_F(ZRVBoards, TheZRV28TakesItsModeRangesAndShifts) {
  // As the amplifier layer opens it: type, mode, then the initialisation.
  ASSERT_EQ(ZRV::SetBoardType(ZRVBase::BoardZRV28), 0);
  // The mode is stored here and reaches the board in InitInterface, so the order of these calls
  // matters.
  ASSERT_TRUE(ZRV::SetBoardMode(2));
  ASSERT_TRUE(ZRV::InitInterface(ZRVBase::BoardZRV28)) << ErrorText();
  ZRVSimBoardState board = Board(kZRVSimZRV28);
  EXPECT_EQ(board.mode, 2);
  EXPECT_EQ(board.external_trigger_mode[0], 1);
  EXPECT_EQ(board.external_trigger_mode[1], 1);
  const std::int32_t shifts[4] = {1, 2, 3, 4};
  ZRV::SetDacShift(shifts);
  EXPECT_EQ(ZRV::GetLastError(), 0);
  board = Board(kZRVSimZRV28);
  EXPECT_EQ(std::vector<std::int32_t>(board.dac_shifts, board.dac_shifts + 4),
            (std::vector<std::int32_t>{1, 2, 3, 4}));

  // Input 3 amplified five times: 1 V reads as 16,000 units, still 1 V.
  EXPECT_EQ(ZRV::SetInputRange(3, 2), 2);
  EXPECT_EQ(Board(kZRVSimZRV28).ranges[3], 2);
  ZRV::SetDacReal(3, 1.0);
  EXPECT_EQ(ZRV::ReadAdc(3), 16000);
  EXPECT_DOUBLE_EQ(ZRV::ReadAdcReal(3), 1.0);

  // A mode the board does not know is mode 0.
  EXPECT_FALSE(ZRV::SetBoardMode(3));
  ASSERT_TRUE(ZRV::InitInterface(ZRVBase::BoardZRV28)) << ErrorText();
  EXPECT_EQ(Board(kZRVSimZRV28).mode, 0);
  const std::int32_t others[4] = {5, 6, 7, 8};
  ZRV::SetDacShift(others);  // only in mode 2
  // Still the shift from the run in mode 2, since the new ones were ignored.
  EXPECT_EQ(Board(kZRVSimZRV28).dac_shifts[0], 1);
  // Needed before the change of type, which an open interface would refuse.
  ZRV::Shutdown();
  ASSERT_EQ(ZRV::SetBoardType(ZRVBase::BoardZRV24), 0);
  EXPECT_FALSE(ZRV::SetBoardMode(1));
}

// Input 0 is asked for twice and both buffers must be filled. The outputs hold steady, different
// levels, so neither the delay through the board nor the order of conversion affects the result.
TEST_F(ZRVBoards, RepeatsOfTheFirstInputShareItsData) {
  ASSERT_TRUE(ZRV::InitInterface(ZRVBase::BoardQRN2400)) << ErrorText();
  ZRV::SetDac(0, 111);
  ZRV::SetDac(1, -222);
  std::vector<std::vector<std::int16_t>> data(3, std::vector<std::int16_t>(20, 0));
  std::int16_t* adcBuffers[3] = {data[0].data(), data[1].data(), data[2].data()};
  const std::int32_t adcs[3] = {0, 1, 0};
  // Fills the place of the DAC list; with a DAC count of 0 no output is driven.
  const std::int32_t noDac[1] = {0};
  double interval = 1e-4;
  ASSERT_TRUE(ZRV::PolyStimAndSample(0, 3, 0, 20, 0, noDac, adcs, interval, {}, adcBuffers))
      << ErrorText();
  EXPECT_EQ(data[0], std::vector<std::int16_t>(20, 111));
  EXPECT_EQ(data[1], std::vector<std::int16_t>(20, -222));
  EXPECT_EQ(data[2], data[0]);
}

}  // namespace

// A poll that comes late (a busy host) finds the board counting into the part
// of its FIFO beyond a shorter requested length: that count is the board's
// own, not an illegal one. The board's clock runs a thousand times ahead of
// the program's, so the first poll, a millisecond in, finds ten thousand
// samples of a FIFO of 0x3FFF.
TEST_F(ZRVBoards, ALatePollBeyondARequestedFIFOLengthIsNoIllegalCount) {
  ZRVSim_UseClock([] { return Platform::ElapsedSeconds() * 1000.0; });
  // 0x800 is 2048 samples. A count of ten thousand is beyond that but within the board's 16383, so
  // the check of the counter must go by the board's own length.
  ZRV::SetFIFOLength(0x800);
  const bool opened = ZRV::InitInterface(ZRVBase::BoardZRV24);
  // The usual clock is put back before anything is checked and before TearDown closes the board.
  ZRVSim_UseClock([] { return Platform::ElapsedSeconds(); });
  EXPECT_TRUE(opened) << ErrorText();
  EXPECT_EQ(ZRVBase::FIFOLength, 0x800);
}
