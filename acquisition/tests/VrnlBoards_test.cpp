// The amplifier's command ports and the command cache: what the cache holds
// on every board type, and what reaches the amplifier's lines of the
// simulated boards. (The QRN 2400 stand-in shows its outputs to its wiring
// only at input conversions, so its command port is checked through the
// cache alone.)
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
#include "acquisition/tests/CommandPort_fixture.h"
#include "acquisition/tests/Measurement_fixture.h"
#include "foundation/RealTime.h"
#include "foundation/platform/Clock.h"
#include "foundation/tests/FrozenClock_fixture.h"

namespace {

using Samples = std::vector<std::uint16_t>;

// Strobe bit 14 alone: the closing sample on boards other than the ZRV-24, where the user's lines
// are not part of the amplifier's port.
constexpr std::uint16_t kRest = 0x4000;

// Chooses the longer expected patterns. The ZRV-24 has one digital port for the amplifier and the
// user's lines, so its words are framed by samples that keep those lines up.
bool IsZRV24() { return ZRV::GetBoardType() == ZRVBase::BoardZRV24; }

// The samples after the one the lines rested at when the recorder was
// cleared.
Samples Played(const Samples& samples) { return {samples.begin() + 1, samples.end()}; }

// The size is compared first because text.size() - end.size() is unsigned and would wrap to a huge
// position for a text shorter than the ending.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// ---- The cache, every board type ---------------------------------------------

class CommandCache : public CommandPortTest {
 protected:
  // A fatal failure in the base SetUp returns from that function alone; the macro makes this one
  // stop as well. Caching is on and the second flag off for each test here; tests that read the
  // protocol lines set the flags again.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CommandPortTest::SetUp());
    VrnlBoards::SetProperties(true, false);
  }
};

INSTANTIATE_TEST_SUITE_P(Boards, CommandCache,
                         ::testing::Values(ZRVBase::BoardZRV24, ZRVBase::BoardZRV28,
                                           ZRVBase::BoardQRN2400, ZRVBase::BoardQRN55),
                         BoardName);

// A word is queued as three samples with bit 15 set and strobe bit 14 going high, low, high:
// 0x1234 gives 0xD234, 0x9234, 0xD234. The second word takes the place of the first one's closing
// samples, so the ZRV-24 holds 1 + 2 * 3 + 2 = 9 samples rather than 12, and the other boards 2 *
// 3 + 1 = 7 rather than 8.
TEST_P(CommandCache, TwoCachedWordsShareTheirRestSamples) {
  ZRV::SetDigValue(0x0523);
  VrnlBoards::SendToTlv3Port(ZRV::TlvOut, 0x1234, false);
  VrnlBoards::SendToTlv3Port(ZRV::TlvOut, 0x0567, false);
  if (IsZRV24()) {
    // The user's lines rest at their state around the words, strobe set.
    EXPECT_EQ(QueuedSamples(), (Samples{0xC523, 0xD234, 0x9234, 0xD234, 0xC567, 0x8567, 0xC567, 0xC123,
                                 0x4523}));
    // The user's 0x0523 with bits 14 and 15 set and bit 10 cleared.
    EXPECT_EQ(CacheRestWord(), 0xC123);
    // The output state is already that of the last queued sample, although nothing has been played
    // yet.
    EXPECT_EQ(ZRVBase::DigitalOutState, 0x4523);
  } else {
    EXPECT_EQ(QueuedSamples(), (Samples{0xD234, 0x9234, 0xD234, 0xC567, 0x8567, 0xC567, kRest}));
    EXPECT_EQ(CacheRestWord(), kRest);
  }
  VrnlBoards::FlushCache();
  EXPECT_TRUE(QueuedSamples().empty());
  EXPECT_EQ(ZRV::GetLastError(), 0) << ZRVBase::ErrorText;
}

// The word 0x0123 goes out as 0xC123, 0x8123, 0xC123 on the ZRV-24 and as 0x4123, 0x0123, 0x4123
// elsewhere. SendToTlv3Port, by contrast, sets bit 15 on all the board types tested here.
TEST_P(CommandCache, TheOlderPotentiostatPortSetsBit15OnTheZRV24Only) {
  // Bit 10 alone is set in the user's lines, so a masked word would show as 0xC000 in the first
  // sample and 0x4000 in the last.
  ZRV::SetDigValue(0x0400);
  VrnlBoards::SendToPK200Port(ZRV::TlvOut, 0x0123);
  if (IsZRV24()) {
    // Never masked: the chip-select bit of the user's lines stands.
    EXPECT_EQ(QueuedSamples(), (Samples{0xC400, 0xC123, 0x8123, 0xC123, 0xC000, 0x4400}));
  } else {
    EXPECT_EQ(QueuedSamples(), (Samples{0x4123, 0x0123, 0x4123, kRest}));
  }
}

// Each flush's line holds the calendar's time of day, whatever the
// program's clock says.
TEST_P(CommandCache, ProtocolLinesCountCommandsAndSamples) {
  VrnlBoards::SetProperties(true, true);
  VrnlBoards::SendToTlv3Port(ZRV::TlvOut, 0x1234, false);
  VrnlBoards::SendToTlv3Port(ZRV::TlvOut, 0x0567, false);
  Platform::SetCalendar(Platform::UtcSeconds());
  PutProgramClockBehind();
  char now[16] = "";
  // The expected time is formatted before the flush, with the calendar already set and the
  // program's clock put behind; a flush that took its time from that clock would write another
  // text.
  RealTime::ToTime(RealTime::GetCalendarTime(), now, true);
  VrnlBoards::FlushCache();
  // The computer's calendar is restored before the first ASSERT, which could leave the test early
  // and carry the set calendar into later tests.
  Platform::UseComputerCalendar();
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_GE(lines.size(), 4u);
  const std::vector<std::string> tracking(lines.end() - 4, lines.end() - 1);
  EXPECT_EQ(tracking, (std::vector<std::string>{"", "", "StartTracking "}));
  // rfind with position 0 tries the start of the line alone, which makes it a test for a prefix.
  EXPECT_EQ(lines.back().rfind(std::string("CACHE: ") + now, 0), 0u) << lines.back();
  // Two commands, then the sample counts in fields nine characters wide. They match the queue
  // lengths of two words: 9 on the ZRV-24 and 7 on the others.
  EXPECT_TRUE(EndsWith(lines.back(), IsZRV24() ? "        2        9        9"
                                               : "        2        7        7"))
      << lines.back();
}

// ---- The lines of the boards whose outputs the recorder sees ---------------------

class CommandPort : public CommandCache {};

INSTANTIATE_TEST_SUITE_P(Boards, CommandPort,
                         ::testing::Values(ZRVBase::BoardZRV24, ZRVBase::BoardZRV28,
                                           ZRVBase::BoardQRN55),
                         BoardName);

// Clearing the recorder first drops what opening the board put on the lines. Words() reports the
// words as they were sent, without the strobe and bit 15.
TEST_P(CommandPort, CachedWordsReachTheLinesAtTheFlush) {
  recorder_.Clear();
  VrnlBoards::SendToTlv3Port(ZRV::TlvOut, 0x1234, false);
  VrnlBoards::SendToTlv3Port(ZRV::TlvOut, 0x0567, false);
  EXPECT_TRUE(recorder_.Words().empty());
  VrnlBoards::FlushCache();
  EXPECT_EQ(recorder_.Words(), (Samples{0x1234, 0x0567}));
}

// The queue holds words for one channel at a time, so changing to DigitalOut plays 0x1234 without
// a flush being asked for. What stays queued is 0x0567 alone with its rests: 1 + 3 + 2 = 6 samples
// on the ZRV-24, 3 + 1 = 4 on the others.
TEST_P(CommandPort, AWordForAnotherChannelPlaysTheQueuedOnesFirst) {
  recorder_.Clear();
  VrnlBoards::SendToTlv3Port(ZRV::TlvOut, 0x1234, false);
  VrnlBoards::SendToTlv3Port(ZRV::DigitalOut, 0x0567, false);
  EXPECT_EQ(recorder_.Words(), (Samples{0x1234}));
  EXPECT_EQ(QueuedSamples().size(), IsZRV24() ? 6u : 4u);
  VrnlBoards::ClearCache();
}

// A thousand words need at least 3000 samples. The check inside the loop shows that the cache
// empties itself before it is full, and the comparison at the end that no word is lost, doubled or
// moved where one flush ends and the next begins.
TEST_P(CommandPort, ABurstLongerThanTheCacheFlushesItselfAndPlaysEveryWordOnce) {
  recorder_.Clear();
  Samples words;
  for (std::uint16_t word = 0; word < 1000; ++word) {
    words.push_back(word);
    VrnlBoards::SendToTlv3Port(ZRV::TlvOut, word, false);
    ASSERT_LT(QueuedSamples().size(), static_cast<std::size_t>(VrnlBoards::CacheSize));
  }
  // Plays the words queued since the cache last flushed itself.
  VrnlBoards::FlushCache();
  EXPECT_EQ(recorder_.Words(), words);
  EXPECT_EQ(ZRV::GetLastError(), 0) << ZRVBase::ErrorText;
}

// Without the cache no rests are shared: each word brings its own, which makes 2 * 6 = 12 samples
// on the ZRV-24 and 2 * 4 = 8 on the others. The user's lines are all low here, so the ZRV-24
// rests at 0xC000 and closes with 0x4000.
TEST_P(CommandPort, CachingOffPlaysEachWordAsItsOwnStimulus) {
  VrnlBoards::SetProperties(false, true);
  recorder_.Clear();
  VrnlBoards::SendToTlv3Port(ZRV::TlvOut, 0x1234, false);
  VrnlBoards::SendToTlv3Port(ZRV::TlvOut, 0x0567, false);
  if (IsZRV24()) {
    EXPECT_EQ(Played(recorder_.TlvSamples()),
              (Samples{0xC000, 0xD234, 0x9234, 0xD234, 0xC000, 0x4000, 0xC000, 0xC567, 0x8567,
                       0xC567, 0xC000, 0x4000}));
  } else {
    EXPECT_EQ(Played(recorder_.TlvSamples()),
              (Samples{0xD234, 0x9234, 0xD234, kRest, 0xC567, 0x8567, 0xC567, kRest}));
  }
  // The counters still advance: a flush writes the protocol line and plays
  // nothing more.
  EXPECT_FALSE(QueuedSamples().empty());
  // QueuedSamples() is not empty although both words have been played, so the count is taken
  // before the flush to show that they are not played again.
  const std::size_t samples = recorder_.TlvSamples().size();
  VrnlBoards::FlushCache();
  EXPECT_EQ(recorder_.TlvSamples().size(), samples);
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_FALSE(lines.empty());
  // The prefix is in small letters when caching is off; ProtocolLinesCountCommandsAndSamples
  // expects "CACHE: " with it on.
  EXPECT_EQ(lines.back().rfind("cache: ", 0), 0u) << lines.back();
  EXPECT_TRUE(QueuedSamples().empty());
}

TEST_P(CommandPort, TurningCachingOffPlaysWhatIsQueued) {
  recorder_.Clear();
  VrnlBoards::SendToTlv3Port(ZRV::TlvOut, 0x1234, false);
  // SetProperties itself has to play the queue, since no flush follows.
  VrnlBoards::SetProperties(false, false);
  EXPECT_EQ(recorder_.Words(), (Samples{0x1234}));
  EXPECT_TRUE(QueuedSamples().empty());
}

// Bit 15 of 0x8123 does not reach the lines: the samples are 0x4123, 0x0123, 0x4123 and then the
// rest 0x4000. The queued 0x1234 goes out first, so the order of the calls is kept across both
// ports.
TEST_P(CommandPort, TheOlderPortPlaysAtOnceAfterTheQueuedWords) {
  recorder_.Clear();
  VrnlBoards::SendToTlv3Port(ZRV::TlvOut, 0x1234, false);
  VrnlBoards::SendToTlv2Port(ZRV::DigitalOut, 0x8123);
  EXPECT_EQ(recorder_.Words(), (Samples{0x1234}));
  EXPECT_TRUE(QueuedSamples().empty());
  const Samples user = recorder_.UserSamples();
  ASSERT_GE(user.size(), 4u);
  EXPECT_EQ(Samples(user.end() - 4, user.end()), (Samples{0x4123, 0x0123, 0x4123, 0x4000}));
  EXPECT_EQ(ZRVBase::DigitalOutState, 0x4000);
}

// The high byte 0x2D is 45, the latch; the low byte walks through bits 4 to 7, one per word. The
// words pass through the cache, hence the flush.
TEST_P(CommandPort, TheExtensionBoardGetsOneBitOfLatch45AtATime) {
  recorder_.Clear();
  VrnlBoards::InitQRNExtBoard(ZRV::TlvOut);
  VrnlBoards::FlushCache();
  EXPECT_EQ(recorder_.Words(), (Samples{0x2D10, 0x2D20, 0x2D40, 0x2D80}));
}

// A search that finds no board must not leave bit 15 set in the output state.
TEST_P(CommandPort, NoTriggerBoardOnTheLoopback) {
  EXPECT_FALSE(VrnlBoards::KESP7Present());
  EXPECT_FALSE(VrnlBoards::KESP7Initialize());
  EXPECT_EQ(ZRVBase::DigitalOutState & 0x8000, 0);
}

// ---- The ZRV-24's chip-select mask ---------------------------------------------

class ChipSelectMask : public CommandCache {};

INSTANTIATE_TEST_SUITE_P(Boards, ChipSelectMask, ::testing::Values(ZRVBase::BoardZRV24), BoardName);

// With bit 10 set in the user's lines, the flag decides the first and the last sample: 0xC000 and
// 0x4000 when masked, 0xC400 and 0x4400 when not. The sample right after the word is 0xC000 in
// both cases.
TEST_P(ChipSelectMask, TheRestSamplesAroundAWordClearBit10WhenAsked) {
  struct Case {
    bool mask;
    Samples played;
  };
  // Address 4 sets bit 10 in the word itself: it stands either way.
  const Case cases[] = {
      {true, {0xC000, 0xC421, 0x8421, 0xC421, 0xC000, 0x4000}},
      {false, {0xC400, 0xC421, 0x8421, 0xC421, 0xC000, 0x4400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    // Set again for each case, because the masked one ends with bit 10 low. It comes before
    // Clear() so that its own output is not recorded.
    ZRV::SetDigValue(0x0400);
    recorder_.Clear();
    VrnlBoards::SendToTlv3Port(ZRV::TlvOut, 0x0421, c.mask);
    VrnlBoards::FlushCache();
    EXPECT_EQ(Played(recorder_.TlvSamples()), c.played);
    EXPECT_EQ(recorder_.Words(), (Samples{0x0421}));
  }
}

// ---- Closed interface ------------------------------------------------------------

class ClosedCommandPort : public ClosedLayerTest {};

// The older port's word is not kept, but the output state still changes as it would after a played
// word: 0x8012 loses bit 15 and gains strobe bit 14, which gives 0x4012. Nothing of 0x0123 stays
// in it.
TEST_F(ClosedCommandPort, WordsAreDroppedAndTheOlderPortOnlyKeepsTheOutputState) {
  VrnlBoards::SetProperties(true, false);
  VrnlBoards::SendToTlv3Port(ZRV::TlvOut, 0x1234, false);
  EXPECT_TRUE(QueuedSamples().empty());
  ZRVBase::DigitalOutState = 0x8012;
  VrnlBoards::SendToTlv2Port(ZRV::DigitalOut, 0x0123);
  EXPECT_EQ(ZRVBase::DigitalOutState, 0x4012);
}

// The amplifier's settling looks at what the operator asked every tenth of
// a second of the program's clock: a quit asked meanwhile ends it at the
// next look. An EEPROM's pace goes on whatever is asked.
TEST_F(ClosedCommandPort, AQuitEndsASettlingWaitAtItsNextLookButNotAPace) {
  // Static, so that the lambda can read it without a capture.
  static RealTime::TimeSeconds quitAt = 0.0;
  // Between two looks: the one at 0.5 s finds nothing asked and the one at 0.6 s ends the wait.
  quitAt = RealTime::GetTime() + 0.55;
  ZRV::SetStopProc([] { return RealTime::GetTime() >= quitAt; });
  RealTime::TimeSeconds start = RealTime::GetTime();
  VrnlBoards::Wait(2.0);
  EXPECT_NEAR(RealTime::GetTime() - start, 0.6, 1e-6);
  start = RealTime::GetTime();
  // The quit still stands here, yet the full two seconds must pass.
  VrnlBoards::Pace(2.0);
  EXPECT_NEAR(RealTime::GetTime() - start, 2.0, 1e-6);
  ZRV::SetStopProc(nullptr);
}

// With the interface closed the switch file alone decides. The output state starts with bit 15 set
// and has to come through unchanged, whether the board is reported present or not.
TEST_F(ClosedCommandPort, TheTriggerBoardIsThereOnlyBySwitch) {
  ZRVBase::DigitalOutState = 0x8123;
  EXPECT_FALSE(VrnlBoards::KESP7Present());
  EXPECT_FALSE(VrnlBoards::KESP7Initialize());
  EXPECT_EQ(ZRVBase::DigitalOutState, 0x8123);
  PutSwitch("KESP7.On");
  EXPECT_TRUE(VrnlBoards::KESP7Present());
  EXPECT_TRUE(VrnlBoards::KESP7Initialize());
  EXPECT_EQ(ZRVBase::DigitalOutState, 0x8123);
}

}  // namespace
