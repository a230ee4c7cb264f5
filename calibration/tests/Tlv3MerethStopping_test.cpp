// What the operator asks while the program measures: a run reads its input
// only between two steps, and a step can work for minutes. The key or the
// quit arrives in the middle of the first step of a real calibration; the
// acquisition's stop procedure looks at the input that has come and
// carries a quit out there and then, and takes the notebook's abort key
// with a line that says so at once, the run still ending only after the
// step in progress. While no menu command works the abort key is left to
// whoever reads input next.
#include "calibration/Tlv3Mereth.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "acquisition/ZRV.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/tests/Mereth_fixture.h"
#include "dialogs/Alert.h"
#include "foundation/BufferText.h"
#include "platform/AppleEvents.h"
#include "platform/EventQueue.h"
#include "platform/Events.h"
#include "platform/KeyCodes.h"
#include "selftest/T3TestGraphics.h"
#include "selftest/TestBase.h"
#include "shell/MacEnv.h"
#include "shell/ModMenus.h"
#include "shell/Shell.h"

namespace {

constexpr int kCalibrate = 1;
// Cancel in the records' alerts.
constexpr int kCancel = 2;
// No button: the box takes its default.
constexpr int kDefault = 99;
// The input arrives at this acquisition of the calibration's first step
// (of Initialize, where no step runs).
constexpr int kArrivesAt = 10;

// What arrives, and what the test saw of it at each acquisition.
struct Arrival {
  void (*post)() = nullptr;
  bool (*taken)() = nullptr;  // the input has had its effect
  bool inStep = true;  // counts the acquisitions of the first step only
  int acquisitions = 0;
  int since = -1;    // acquisitions since it arrived
  int takenAt = -1;  // ... when a stop procedure's look took it
};
Arrival arrival;

void PostKey(char character, int modifiers) {
  KeyCodes::Key key;
  ASSERT_TRUE(KeyCodes::ForCharacter(static_cast<unsigned char>(character), key));
  EventQueue::EventRecord e;
  e.what = EventQueue::kKeyDown;
  e.message = static_cast<std::uintptr_t>(key.virtualKey) << 8 | static_cast<unsigned char>(character);
  e.modifiers = modifiers;
  EventQueue::Post(e);
}

void PostAbortKey() { PostKey('q', 0); }
void PostQuitKey() { PostKey('q', EventQueue::kCmdKey); }
void PostQuitEvent() { AppleEvents::PostQuit(); }
bool Aborted() { return TestBase::Aborted; }
bool Quitting() { return MacEnv::Terminated; }

// The notebook's last finished line, read as it is (a pending line stays
// pending).
std::string LastLine() {
  char text[512] = {};
  if (const std::int32_t n = BufferText::RecordCount(Shell::List); n > 0) BufferText::Get(Shell::List, n, text);
  return text;
}

// The program's stop procedure, with the input arriving at its time. The
// program looks at arrived input at most once an interval: the input
// arrives that long after its last look.
bool ArrivingStop() {
  const bool counts = !arrival.inStep || LastLine().find("Calibrating ...") != std::string::npos;
  if (counts && ++arrival.acquisitions == kArrivesAt) {
    arrival.post();
    arrival.since = 0;
    std::this_thread::sleep_for(std::chrono::duration<double>(Events::kArrivedInterval));
  } else if (arrival.since >= 0) {
    ++arrival.since;
  }
  const bool before = arrival.taken();
  const bool stop = Tlv3Mereth::Stopping();
  if (!before && arrival.taken() && arrival.takenAt < 0) arrival.takenAt = arrival.since;
  return stop;
}

int Operator(std::string_view message) {
  if (message.find("from EEPROM failed") != std::string_view::npos) return kCancel;
  return kDefault;
}

class InputDuringWork : public MerethTest {
 protected:
  void TearDown() override {
    Alert::SetAnswerProc(nullptr);
    MerethTest::TearDown();
  }
  // Initialize on a new board, then Calibrate from its menu with the
  // input arriving as given.
  void Calibrate(void (*post)(), bool (*taken)()) {
    arrival = Arrival{post, taken};
    UseRack("analog = true\n");
    Run([this] {
      PutRangeFile("Selftest_cc_true.TLV");
      Alert::SetAnswerProc(Operator);
      Alert::PushAnswer(kCancel);
      Initialize();
      Alert::ClearAnswers();
      ZRV::SetStopProc(ArrivingStop);
      ModMenus::ExecuteMenuProc(T3CalibMenu::Menu, kCalibrate);
      ZRV::SetStopProc(Tlv3Mereth::Stopping);
      notebook_ = Notebook();
      quitting_ = MacEnv::Terminated;
    });
  }
  std::vector<std::string> notebook_;
  bool quitting_ = false;
};

TEST_F(InputDuringWork, AQuitIsCarriedOutWhileTheStepMeasures) {
  const struct {
    const char* what;
    void (*post)();
  } cases[] = {{"Ctrl+Q", PostQuitKey}, {"the window's close box", PostQuitEvent}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Calibrate(c.post, Quitting);
    EXPECT_EQ(arrival.takenAt, 0) << "taken " << arrival.takenAt << " acquisitions after it came";
    EXPECT_EQ(LineWith(notebook_, "Calibration successful!"), "");
    EXPECT_TRUE(quitting_);
  }
}

TEST_F(InputDuringWork, TheAbortKeyIsAnnouncedAtOnceAndEndsTheRunAfterTheStep) {
  Calibrate(PostAbortKey, Aborted);
  EXPECT_EQ(arrival.takenAt, 0) << "taken " << arrival.takenAt << " acquisitions after it came";
  EXPECT_NE(LineWith(notebook_, T3TestGraphics::kAbortTaken), "");
  EXPECT_GT(arrival.since, 0) << "the step went on measuring after the line";
  EXPECT_NE(Alerts().find("Calibration failed - Aborted"), std::string::npos) << Alerts();
  EXPECT_FALSE(quitting_);

}

TEST_F(InputDuringWork, WithoutAMenuCommandTheAbortKeyIsLeftQueued) {
  arrival = Arrival{PostAbortKey, Aborted, false};
  UseRack("analog = true\n");
  Run([] {
    ZRV::SetStopProc(ArrivingStop);
    Alert::PushAnswer(kCancel);
    Initialize();
    Alert::ClearAnswers();
    ZRV::SetStopProc(Tlv3Mereth::Stopping);
    ASSERT_GE(arrival.since, 0) << "Initialize made fewer than " << kArrivesAt << " acquisitions";
    EXPECT_FALSE(TestBase::Aborted);
    EXPECT_EQ(LineWith(Notebook(), T3TestGraphics::kAbortTaken), "");
    EventQueue::Clear();
  });
}

}  // namespace
