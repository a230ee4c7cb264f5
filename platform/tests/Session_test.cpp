// SIGTERM in a headless session: the first asks to quit at the next event
// wait; a second ends the process at once, by the signal, after the
// hardware's restore procedure, at the next wait or at the session's close;
// so does the first once the program has quit for longer than its patience
// without a word that it still works toward its end.
#include "platform/Session.h"

#include "foundation/platform/Clock.h"
#include "platform/AppleEvents.h"
#include "platform/Events.h"
#include "platform/headless/Headless.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

class SigtermTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Platform::UseVirtualClock(1000.0);
    ASSERT_TRUE(Session::OpenHeadless()) << Session::ErrorText();
    Session::SetRestoreHardware([] { std::fputs("hardware restored\n", stderr); });
    // A step far off: the script has not run out, so only SIGTERM asks to
    // quit.
    Headless::Wait(1e9);
    Headless::Key(0, 'a', 0);
  }
  void TearDown() override {
    Headless::ClearSteps();
    Session::Close();
    Platform::UseRealClock();
  }
};

bool QuitRequested() {
  EventQueue::EventRecord event;
  return Events::WaitNextEvent(EventQueue::kHighLevelEventMask, event, 1) &&
         event.message == AppleEvents::kQuitApplication;
}

TEST_F(SigtermTest, TheFirstIsAQuitRequestAtTheNextWait) {
  EXPECT_FALSE(QuitRequested());
  std::raise(SIGTERM);
  EXPECT_TRUE(QuitRequested());
}

TEST_F(SigtermTest, TheSecondEndsTheProcessAfterTheRestore) {
  EXPECT_EXIT(
      {
        std::raise(SIGTERM);
        std::raise(SIGTERM);
        QuitRequested();
      },
      testing::KilledBySignal(SIGTERM), "hardware restored");
}

// Ctrl+Q, then the program's end takes longer than its patience: a SIGTERM
// then ends it at once, unless the program said meanwhile that it still
// works toward its end (a store it completes first), when it is that quit
// once more. The patience is real time: the row waits it out.
TEST_F(SigtermTest, OneAfterTheQuitsPatienceEndsTheProcessUnlessTheQuitStillWorks) {
  const auto beyondThePatience = [](bool working) {
    Session::NoteQuit();
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(Session::kPatienceSeconds * 1000.0) + 300);
    while (std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (working) Session::NoteEnding();
    }
    std::raise(SIGTERM);
    std::exit(QuitRequested() ? 0 : 1);
  };
  EXPECT_EXIT(beyondThePatience(true), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(beyondThePatience(false), testing::KilledBySignal(SIGTERM), "hardware restored");
}

// The orderly end taken on the first, with no wait left to come: the
// second still ends the process by the signal.
TEST_F(SigtermTest, TheSecondAfterTheLastWaitEndsTheProcessAtClose) {
  EXPECT_EXIT(
      {
        std::raise(SIGTERM);
        QuitRequested();
        std::raise(SIGTERM);
        Session::Close();
        std::exit(0);
      },
      testing::KilledBySignal(SIGTERM), "hardware restored");
}

}  // namespace
