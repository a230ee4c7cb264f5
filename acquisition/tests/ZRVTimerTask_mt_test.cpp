// Stimuli and acquisitions longer than the board FIFO on the ZRV-24 and
// ZRV-28 of the stand-in library: the AD/DA layer hands them to the timer
// task, whose thread pumps the FIFOs while the layer polls and reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/ADTimerTask.h"
#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
#include "acquisition/ZRVDebug.h"
#include "acquisition/tests/ZRVBoard_fixture.h"
#include "foundation/Strings.h"
#include "foundation/platform/Clock.h"

namespace {

constexpr std::int32_t kFifo = 0x800;

class LongRuns : public ZRVBoard, public ::testing::WithParamInterface<ZRVBase::BoardType> {
 protected:
  void Open() {
    ZRV::SetFIFOLength(kFifo);
    ASSERT_TRUE(ZRV::InitInterface(GetParam())) << ErrorText();
    ASSERT_EQ(ZRVBase::FIFOLength, kFifo);
  }
};

INSTANTIATE_TEST_SUITE_P(Boards, LongRuns, ::testing::Values(ZRVBase::BoardZRV24, ZRVBase::BoardZRV28),
                         [](const ::testing::TestParamInfo<ZRVBase::BoardType>& info) {
                           return std::string(info.param == ZRVBase::BoardZRV24 ? "ZRV24" : "ZRV28");
                         });

TEST_P(LongRuns, TenFIFOsComeBackCompleteAndInOrder) {
  Open();
  // Two channels of ten FIFOs' worth.
  constexpr std::int32_t kSamples = 10 * kFifo / 2;
  const std::vector<std::int16_t> a = Ramp(kSamples, -20000, 3);
  const std::vector<std::int16_t> b = Ramp(kSamples, 20000, -2);
  std::vector<std::int16_t> dataA(kSamples, 0);
  std::vector<std::int16_t> dataB(kSamples, 0);
  const std::int16_t* dacBuffers[2] = {a.data(), b.data()};
  std::int16_t* adcBuffers[2] = {dataA.data(), dataB.data()};
  const std::int32_t channels[2] = {0, 1};
  double interval = 10e-6;
  ASSERT_TRUE(ZRV::PolyStimAndSample(2, 2, kSamples, kSamples, ZRV::FlagStimulate, channels,
                                     channels, interval, dacBuffers, adcBuffers))
      << ErrorText();
  // Every value passed through the timer task's ring.
  EXPECT_EQ(ADTimerTask::ADTask.AdcAcquired, 2 * kSamples);
  EXPECT_FALSE(ADTimerTask::IsRunning());
  EXPECT_EQ(dataA, a);
  EXPECT_EQ(dataB, b);
  EXPECT_EQ(ZRV::Status(), ZRV::StateOpen);
}

// Pumped runs whose stimulus the pump keeps ahead of the board are no
// underrun, whatever they write: compressed samples, a frame padded with
// the first DAC channel, or a stimulus far shorter than the acquisition
// (on the ZRV-28 padded to the three values it starts on). On the virtual
// clock, which only the pumping thread moves on; a poll held up while that
// thread runs the clock on may see a stall that is none, so the test waits
// for the data itself, within a time of its own.
TEST_P(LongRuns, PumpedRunsThatKeepAheadAreNoUnderrun) {
  struct Case {
    const char* what;
    std::int32_t dacChannels;
    std::int32_t dacSamples;
    std::int32_t adcSamples;
    double interval;
  };
  const std::vector<Case> cases = {
      {"compressed by 4", 1, kFifo, kFifo, 0.2},
      {"three DAC channels and one ADC", 3, 2 * kFifo, 2 * kFifo, 40e-6},
      {"one stimulus sample", 1, 1, 10 * kFifo, 10e-6},
  };
  Open();
  const std::vector<std::int16_t> stimulus = Ramp(2 * kFifo, -3000, 1);
  const std::int16_t* dacBuffers[3] = {stimulus.data(), stimulus.data(), stimulus.data()};
  const std::int32_t dacs[3] = {0, 1, 2};
  const std::int32_t adcs[1] = {0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::int16_t> data(static_cast<std::size_t>(c.adcSamples), 0);
    std::int16_t* adcBuffers[1] = {data.data()};
    double interval = c.interval;
    bool immediate = false;
    const std::int32_t polls = ADTimerTask::PollCount;
    ASSERT_TRUE(ZRV::StartStimAndSample(c.dacChannels, 1, c.dacSamples, c.adcSamples, ZRV::FlagStimulate,
                                        dacs, adcs, interval, dacBuffers, adcBuffers, immediate, true, false))
        << ErrorText();
    bool ok = true;
    bool running = true;
    std::int32_t frames = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ok && running && frames < c.adcSamples && std::chrono::steady_clock::now() < deadline) {
      bool stalled = false;
      ok = ZRV::AvailableStimAndSample(frames, running, stalled);
    }
    EXPECT_TRUE(ok && running) << ErrorText();
    EXPECT_FALSE(ADTimerTask::IsUnderrun());
    EXPECT_GT(ADTimerTask::PollCount, polls);
    ASSERT_GE(frames, c.adcSamples);
    EXPECT_TRUE(ZRV::ReadStimAndSample(0, c.adcSamples, true, adcBuffers)) << ErrorText();
    if (c.dacSamples == c.adcSamples) {
      EXPECT_TRUE(std::equal(data.begin(), data.end(), stimulus.begin()));
    }
  }
}

TEST_P(LongRuns, ALongStimulusGrowsByAppends) {
  // On the virtual clock the pumping thread would move time on while the
  // appends are still being made: the board would run dry. Appends have to
  // keep ahead of the board in real time, and so has the pump: on a machine
  // too busy to let it, the board runs dry all the same, and the run must
  // fail as an underrun rather than hand back a stimulus come late.
  Platform::UseRealClock();
  Open();
  constexpr std::int32_t kChunk = kFifo / 2;  // frames of two channels
  constexpr std::int32_t kChunks = 6;
  std::vector<std::vector<std::int16_t>> a;
  std::vector<std::vector<std::int16_t>> b;
  for (std::int32_t chunk = 0; chunk < kChunks; ++chunk) {
    a.push_back(Ramp(kChunk, -9000 + chunk * kChunk * 3, 3));
    b.push_back(Ramp(kChunk, 9000 - chunk * kChunk * 2, -2));
  }
  const std::int32_t channels[2] = {0, 1};
  double interval = 100e-6;
  bool immediate = false;
  const std::int16_t* first[2] = {a[0].data(), b[0].data()};
  ASSERT_TRUE(ZRV::StartStimAndSample(2, 2, kChunk, kChunk * kChunks, ZRV::FlagStimulate, channels,
                                      channels, interval, first, {}, immediate, false, true))
      << ErrorText();
  for (std::int32_t chunk = 1; chunk < kChunks; ++chunk) {
    const std::int16_t* next[2] = {a[chunk].data(), b[chunk].data()};
    ASSERT_TRUE(ZRV::AppendToFIFO(0, kChunk, chunk == kChunks - 1, next)) << ErrorText();
  }
  std::vector<std::int16_t> dataA(kChunk * kChunks, 0);
  std::vector<std::int16_t> dataB(kChunk * kChunks, 0);
  std::int32_t read = 0;
  bool failed = false;
  while (read < kChunk * kChunks) {
    bool running = false;
    bool stalled = false;
    std::int32_t frames = 0;
    failed = !ZRV::AvailableStimAndSample(frames, running, stalled) || !running;
    if (failed) break;
    ASSERT_FALSE(stalled);
    frames = std::min(frames, kChunk * kChunks - read);
    std::int16_t* into[2] = {dataA.data() + read, dataB.data() + read};
    ASSERT_TRUE(ZRV::ReadStimAndSample(2, frames, false, into));
    read += frames;
    Platform::SleepSeconds(1e-3);
  }
  if (failed) {
    EXPECT_TRUE(ADTimerTask::IsUnderrun());
    EXPECT_EQ(ZRV::Status(), ZRV::StateError);
    ZRV::Halt();
    GTEST_SKIP() << "the pump fell behind the board, which the run reported: " << ErrorText();
  }
  ZRV::Halt();
  for (std::int32_t chunk = 0; chunk < kChunks; ++chunk) {
    EXPECT_EQ(std::vector<std::int16_t>(dataA.begin() + chunk * kChunk, dataA.begin() + (chunk + 1) * kChunk),
              a[chunk])
        << chunk;
    EXPECT_EQ(std::vector<std::int16_t>(dataB.begin() + chunk * kChunk, dataB.begin() + (chunk + 1) * kChunk),
              b[chunk])
        << chunk;
  }
}

TEST_P(LongRuns, ASecondOverflowEndsTheRun) {
  // On the virtual clock the pumping thread could run the whole acquisition
  // before the overflows are injected. On the real clock the run lasts 41 s,
  // longer than a loaded host holds the test up, and the second overflow
  // ends it long before that.
  Platform::UseRealClock();
  Open();
  const std::int32_t adc[1] = {0};
  double interval = 1e-3;
  bool immediate = false;
  ASSERT_TRUE(ZRV::StartStimAndSample(0, 1, 0, 20 * kFifo, 0, adc, adc, interval, {}, {}, immediate,
                                      true, false));
  ASSERT_TRUE(ADTimerTask::IsRunning());
  bool running = false;
  bool stalled = false;
  std::int32_t frames = 0;
  // Some data before the overflows, so that what arrived is there to read.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (frames == 0 && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(ZRV::AvailableStimAndSample(frames, running, stalled));
    Platform::SleepSeconds(1e-3);
  }
  ASSERT_GT(frames, 0);
  ZRVSim_InjectOverflow(GetParam());
  Platform::SleepSeconds(1e-3);
  ASSERT_TRUE(ZRV::AvailableStimAndSample(frames, running, stalled));
  EXPECT_TRUE(running);
  ZRVSim_InjectOverflow(GetParam());
  ASSERT_TRUE(ZRV::AvailableStimAndSample(frames, running, stalled));
  ASSERT_TRUE(ZRV::AvailableStimAndSample(frames, running, stalled));
  EXPECT_FALSE(running);
  EXPECT_EQ(ZRV::Status(), ZRV::StateError);
  EXPECT_EQ(ADTimerTask::ADTask.State.load(), ADTimerTask::StateOverflow);
  // What arrived before is still there to read.
  EXPECT_GT(frames, 0);
  std::vector<std::int16_t> data(static_cast<std::size_t>(frames));
  std::int16_t* buffers[1] = {data.data()};
  EXPECT_TRUE(ZRV::ReadStimAndSample(1, frames, true, buffers));
  EXPECT_FALSE(ADTimerTask::IsRunning());
  EXPECT_EQ(ZRV::Status(), ZRV::StateOpen);
}

// Holds the pump at its next count of the board's samples, or at its next
// write of stimulus (after its count), until released (or for 20 s at
// most), while the board's clock runs on.
enum class HeldAt { kCount, kWrite };
struct PumpHold {
  std::mutex lock;
  std::condition_variable changed;
  bool armed = false;
  bool holding = false;
};
PumpHold hold;

void HoldWhileArmed() {
  std::unique_lock guard(hold.lock);
  if (!hold.armed) return;
  hold.holding = true;
  hold.changed.notify_all();
  hold.changed.wait_for(guard, std::chrono::seconds(20), [] { return !hold.armed; });
  hold.holding = false;
}

std::int32_t HeldReadAvailable() {
  HoldWhileArmed();
  return ADTimerTask::ZRVFifo.GetReadAvailable();
}

void HeldWrite(const std::int16_t* buffer, std::int32_t count, bool last) {
  HoldWhileArmed();
  ADTimerTask::ZRVFifo.WriteToDacFIFO(buffer, count, last);
}

// The pump held where the test says while the test holds it; the board
// layer's own FIFO again at the end.
class HeldPump {
 public:
  explicit HeldPump(HeldAt at) {
    ADTimerTask::BoardFifo board = ADTimerTask::ZRVFifo;
    if (at == HeldAt::kCount) board.GetReadAvailable = HeldReadAvailable;
    if (at == HeldAt::kWrite) board.WriteToDacFIFO = HeldWrite;
    ADTimerTask::Board = board;
    const std::lock_guard guard(hold.lock);
    hold.armed = true;
  }
  ~HeldPump() {
    Release();
    ZRV::Halt();
    ADTimerTask::Board = ADTimerTask::ZRVFifo;
  }
  HeldPump(const HeldPump&) = delete;
  HeldPump& operator=(const HeldPump&) = delete;
  bool AwaitHolding() {
    std::unique_lock guard(hold.lock);
    return hold.changed.wait_for(guard, std::chrono::seconds(20), [] { return hold.holding; });
  }
  void Release() {
    const std::lock_guard guard(hold.lock);
    hold.armed = false;
    hold.changed.notify_all();
  }
};

// A pump held up while the board's clock runs on past the stimulus in its
// DA FIFO: the board runs dry and puts what comes after late and on the
// other channel. Held at its count the pump sees that count; held between
// its count and its write (a host that lost the processor there) its write
// comes after the board ran dry, which the count before it could not show.
// Either way, by a sample or two or by thousands, the run fails as an
// underrun; it must not pass.
TEST_P(LongRuns, APumpHeldUpUntilTheBoardRanDryFailsAsAnUnderrun) {
  struct Case {
    HeldAt at;
    std::int32_t drySamples;
  };
  // Two samples dry are still in the board's pipeline, beyond its count.
  const Case cases[] = {{HeldAt::kCount, 2}, {HeldAt::kCount, 10}, {HeldAt::kCount, 200},
                        {HeldAt::kCount, 2000}, {HeldAt::kWrite, 2}, {HeldAt::kWrite, 10},
                        {HeldAt::kWrite, 200}, {HeldAt::kWrite, 2000}};
  Open();
  constexpr std::int32_t kSamples = 4 * kFifo;
  const std::vector<std::int16_t> a = Ramp(kSamples, -9000, 3);
  const std::vector<std::int16_t> b = Ramp(kSamples, 9000, -2);
  const std::int16_t* dacBuffers[2] = {a.data(), b.data()};
  const std::int32_t channels[2] = {0, 1};
  constexpr double kSampleSeconds = 50e-6;  // two samples a frame
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.at == HeldAt::kCount ? "at its count, " : "before its write, ")
                                    << c.drySamples << " samples dry");
    Strings::Clear(ZRVBase::ErrorText);
    double interval = 2 * kSampleSeconds;
    bool immediate = false;
    HeldPump pump(c.at);
    ASSERT_TRUE(ZRV::StartStimAndSample(2, 2, kSamples, kSamples, ZRV::FlagStimulate, channels, channels,
                                        interval, dacBuffers, {}, immediate, true, false))
        << ErrorText();
    ASSERT_TRUE(pump.AwaitHolding()) << "the pump never came there";
    // The board sends what its DA FIFO holds, then converts on dry.
    const std::int32_t held = Board(GetParam()).output_fifo;
    Platform::Advance((held + c.drySamples + 0.5) * kSampleSeconds);
    pump.Release();
    bool running = true;
    bool stalled = false;
    std::int32_t frames = 0;
    EXPECT_FALSE(ZRV::AvailableStimAndSample(frames, running, stalled));
    EXPECT_FALSE(running);
    EXPECT_EQ(ZRV::Status(), ZRV::StateError);
    EXPECT_TRUE(ADTimerTask::IsUnderrun());
    EXPECT_NE(ErrorText().find("AD-timer task: stimulus underrun."), std::string::npos) << ErrorText();
  }
}

// A read of more frames than the task's ring holds would leave the rest of
// the caller's buffers as they were: it fails and says so.
TEST_P(LongRuns, AReadBeyondWhatTheRingHoldsFails) {
  Platform::UseRealClock();
  Open();
  constexpr std::int32_t kFrames = 20 * kFifo;
  const std::int32_t adc[1] = {0};
  double interval = 20e-6;
  bool immediate = false;
  ASSERT_TRUE(ZRV::StartStimAndSample(0, 1, 0, kFrames, 0, adc, adc, interval, {}, {}, immediate,
                                      true, false));
  ASSERT_TRUE(ADTimerTask::IsRunning());
  // The whole run and one frame more: never all in the ring.
  std::vector<std::int16_t> data(kFrames + 1, 0);
  std::int16_t* buffers[1] = {data.data()};
  EXPECT_FALSE(ZRV::ReadStimAndSample(1, kFrames + 1, true, buffers));
  EXPECT_EQ(ZRV::GetLastError(), -1);
  EXPECT_NE(ErrorText().find("ReadStimAndSample: requested data not available."),
            std::string::npos)
      << ErrorText();
  EXPECT_FALSE(ADTimerTask::IsRunning());
}

// A continuous run ends its stimulus only with the last append; when the
// appends stop coming before it, the run fails as an underrun instead of
// ending quietly.
TEST_P(LongRuns, AContinuousRunWhoseAppendsStopFailsAsAnUnderrun) {
  Platform::UseRealClock();
  Open();
  constexpr std::int32_t kChunk = kFifo / 2;
  const std::vector<std::int16_t> stimulus = Ramp(kChunk, -5000, 3);
  const std::int32_t channel[1] = {0};
  const std::int16_t* first[1] = {stimulus.data()};
  double interval = 50e-6;
  bool immediate = false;
  ASSERT_TRUE(ZRV::StartStimAndSample(1, 1, kChunk, 20 * kChunk, ZRV::FlagStimulate, channel,
                                      channel, interval, first, {}, immediate, false, true))
      << ErrorText();
  ASSERT_TRUE(ADTimerTask::IsRunning());
  bool ok = true;
  bool running = true;
  bool stalled = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ok && running && !stalled && std::chrono::steady_clock::now() < deadline) {
    std::int32_t frames = 0;
    ok = ZRV::AvailableStimAndSample(frames, running, stalled);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(ok);
  EXPECT_FALSE(running);
  EXPECT_EQ(ZRV::Status(), ZRV::StateError);
  EXPECT_NE(ErrorText().find("AD-timer task: stimulus underrun."), std::string::npos)
      << ErrorText();
  ZRV::Halt();
  EXPECT_FALSE(ADTimerTask::IsRunning());
  EXPECT_EQ(ZRV::Status(), ZRV::StateOpen);
}

TEST_P(LongRuns, AnOverflowingOneShotFails) {
  Platform::UseRealClock();
  Open();
  std::atomic<bool> done{false};
  // Every overflow query of the run finds one.
  std::thread injector([&done, this] {
    while (!done) {
      ZRVSim_InjectOverflow(GetParam());
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  std::vector<std::int16_t> data(10 * kFifo);
  double interval = 20e-6;
  const bool ok = ZRV::Sample(0, interval, data, 10 * kFifo);
  done = true;
  injector.join();
  EXPECT_FALSE(ok);
  EXPECT_NE(ErrorText().find(" error: Acquisition Failed."), std::string::npos) << ErrorText();
  EXPECT_FALSE(ADTimerTask::IsRunning());
  EXPECT_EQ(ZRV::Status(), ZRV::StateOpen);
}

// A host that loses the processor as it starts a pumped run: the stand-in
// library charges each call to a board that does not sweep through its
// clock's advance, and the host's first call once the timer task runs (the
// board's sampling interval, set just before its start) waits there until
// the task's pump has met two of the board's overflow indications, the
// second of which ends a run.
struct HeldHost {
  std::atomic<std::int32_t> family{0};
  std::thread::id host;
  std::atomic<bool> armed{false};
  std::atomic<bool> metBeforeTheStart{false};
};
HeldHost held;

class HostLateToStartTheBoard {
 public:
  explicit HostLateToStartTheBoard(std::int32_t family) {
    held.family = family;
    held.host = std::this_thread::get_id();
    held.armed = true;
    held.metBeforeTheStart = false;
    ZRVSim_UseClockAdvance(&Charge);
  }
  ~HostLateToStartTheBoard() {
    held.armed = false;
    ZRVSim_UseClockAdvance(&Platform::Advance);
  }
  HostLateToStartTheBoard(const HostLateToStartTheBoard&) = delete;
  HostLateToStartTheBoard& operator=(const HostLateToStartTheBoard&) = delete;
  bool MetBeforeTheStart() const { return held.metBeforeTheStart; }

 private:
  static void Charge(double seconds) {
    Platform::Advance(seconds);
    if (!held.armed || std::this_thread::get_id() != held.host || !ADTimerTask::IsRunning()) return;
    held.armed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ADTimerTask::ADTask.State != ADTimerTask::StateOverflow && std::chrono::steady_clock::now() < deadline) {
      ZRVSim_InjectOverflow(held.family);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ZRVSimBoardState board;
    ZRVSim_GetBoardState(held.family, &board);
    held.metBeforeTheStart = ADTimerTask::ADTask.State == ADTimerTask::StateOverflow && board.running == 0;
  }
};

// The timer task of a one-shot polls before the loaded host has started the
// board, and meets the board's overflows there: the acquisition fails and
// says so, and nothing of it goes on running.
TEST_P(LongRuns, AOneShotWhoseTaskMetOverflowsBeforeTheBoardStartedFails) {
  Platform::UseRealClock();
  Open();
  std::vector<std::int16_t> data(10 * kFifo);
  double interval = 20e-6;
  bool ok = true;
  {
    HostLateToStartTheBoard host(GetParam());
    ok = ZRV::Sample(0, interval, data, 10 * kFifo);
    EXPECT_TRUE(host.MetBeforeTheStart());
  }
  EXPECT_FALSE(ok);
  EXPECT_NE(ErrorText().find(" error: Acquisition Failed."), std::string::npos) << ErrorText();
  EXPECT_FALSE(ADTimerTask::IsRunning());
  EXPECT_EQ(ZRV::Status(), ZRV::StateOpen);
  EXPECT_EQ(Board(GetParam()).running, 0);
}

TEST_P(LongRuns, TheDebugLogShowsTheFIFOTrafficOfATimerTaskRun) {
  PutSwitch("ZRVDebug.On");
  PutSwitch("ADTaskDebug.On");
  Open();
  const std::string name = ZRVDebug::DebugFile;
  constexpr std::int32_t kSamples = 4 * kFifo;
  const std::vector<std::int16_t> stimulus = Ramp(kSamples, 0, 1);
  std::vector<std::int16_t> data(kSamples, 0);
  double interval = 10e-6;
  ASSERT_TRUE(ZRV::StimAndSample(0, 0, interval, stimulus, data, kSamples)) << ErrorText();
  EXPECT_EQ(data, stimulus);
  ZRV::Shutdown();
  std::ifstream file(name);
  std::ostringstream text;
  text << file.rdbuf();
  const std::string log = text.str();
  EXPECT_NE(log.find("GetReadAvailable "), std::string::npos);
  EXPECT_NE(log.find("WriteToDacFIFO   "), std::string::npos);
  // The first read after the sequence drops the pipeline's values.
  EXPECT_NE(log.find(", FIFOReset"), std::string::npos);
  EXPECT_NE(log.find("ReadFromAdcFIFO  "), std::string::npos);
}

}  // namespace
