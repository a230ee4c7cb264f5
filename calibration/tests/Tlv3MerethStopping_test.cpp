// What the operator asks while the program measures: a run reads its input
// only between two steps, and a step can work for minutes. The key or the
// quit arrives in the middle of the first step of a real calibration; the
// acquisition's stop procedure looks at the input that has come and
// carries a quit out there and then, and takes the notebook's abort key
// with a line that says so at once in the notebook brought to the front,
// the run still ending only after the step in progress. A step cut short by a quit settles no more for the
// measurements it no longer makes. While no menu command works the abort
// key is left to whoever reads input next.
#include "calibration/Tlv3Mereth.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "acquisition/ADMeasure.h"
#include "acquisition/ZRV.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/tests/Mereth_fixture.h"
#include "dialogs/Alert.h"
#include "foundation/BufferText.h"
#include "foundation/RealTime.h"
#include "platform/AppleEvents.h"
#include "platform/EventQueue.h"
#include "platform/Events.h"
#include "platform/KeyCodes.h"
#include "selftest/T3TestGraphics.h"
#include "selftest/TestBase.h"
#include "shell/MacEnv.h"
#include "shell/ModMenus.h"
#include "shell/Shell.h"
#include "terminal/TermWindow.h"

namespace {

constexpr int kCalibrate = 1;
// Cancel in the records' alerts.
constexpr int kCancel = 2;
// No button: the box takes its default.
constexpr int kDefault = 99;
// The input arrives at this look of the stop procedure (at an acquisition
// or a settling wait) of the calibration's first step (of Initialize, where
// no step runs).
constexpr int kArrivesAt = 10;

// What arrives, and what the test saw of it at each look.
struct Arrival {
  void (*post)() = nullptr;
  bool (*taken)() = nullptr;  // the input has had its effect
  bool inStep = true;  // counts the looks of the first step only
  // Else, when set: counts from the first look after a notebook line that
  // holds this text.
  const char* after = nullptr;
  int arrivesAt = kArrivesAt;
  bool counting = false;
  int looks = 0;
  int since = -1;    // looks since it arrived
  int takenAt = -1;  // ... when a stop procedure's look took it
  RealTime::TimeSeconds takenTime = 0.0;  // the program's clock then
  bool notebookInFront = false;  // ... and the notebook in front then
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
// program looks at arrived input at most once an interval of its clock:
// the input arrives that long after its last look.
bool ArrivingStop() {
  if (arrival.after != nullptr) {
    arrival.counting = arrival.counting || LastLine().find(arrival.after) != std::string::npos;
  } else {
    arrival.counting = !arrival.inStep || LastLine().find("Calibrating ...") != std::string::npos;
  }
  if (arrival.counting && ++arrival.looks == arrival.arrivesAt) {
    arrival.post();
    arrival.since = 0;
    RealTime::Wait(Events::kArrivedInterval);
  } else if (arrival.since >= 0) {
    ++arrival.since;
  }
  const bool before = arrival.taken();
  const bool stop = Tlv3Mereth::Stopping();
  if (!before && arrival.taken() && arrival.takenAt < 0) {
    arrival.takenAt = arrival.since;
    arrival.takenTime = RealTime::GetTime();
    arrival.notebookInFront = TermWindow::IsInFront();
  }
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
  void Calibrate(void (*post)(), bool (*taken)()) { Calibrate(Arrival{post, taken}); }
  void Calibrate(const Arrival& when) {
    arrival = when;
    UseRack("analog = true\n");
    Run([this] {
      PutRangeFile("Selftest_cc_true.TLV");
      Alert::SetAnswerProc(Operator);
      Alert::PushAnswer(kCancel);
      Initialize();
      Alert::ClearAnswers();
      ZRV::SetStopProc(ArrivingStop);
      // The steps' own lines (the protocol mode's) in the notebook.
      const int writeMode = ADMeasure::TestWriteMode;
      if (arrival.after != nullptr) ADMeasure::TestWriteMode = 1;
      ModMenus::ExecuteMenuProc(T3CalibMenu::Menu, kCalibrate);
      ADMeasure::TestWriteMode = writeMode;
      ZRV::SetStopProc(Tlv3Mereth::Stopping);
      ended_ = RealTime::GetTime();
      notebook_ = Notebook();
      quitting_ = MacEnv::Terminated;
    });
  }
  std::vector<std::string> notebook_;
  bool quitting_ = false;
  RealTime::TimeSeconds ended_ = 0.0;  // the run's end on the program's clock
};

TEST_F(InputDuringWork, AQuitIsCarriedOutWhileTheStepMeasures) {
  const struct {
    const char* what;
    void (*post)();
  } cases[] = {{"Ctrl+Q", PostQuitKey}, {"the window's close box", PostQuitEvent}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Calibrate(c.post, Quitting);
    EXPECT_EQ(arrival.takenAt, 0) << "taken " << arrival.takenAt << " looks after it came";
    EXPECT_EQ(LineWith(notebook_, "Calibration successful!"), "");
    EXPECT_TRUE(quitting_);
  }
}

// The filter's offset search settles two seconds before each of up to 21
// measurements: once the quit is taken, the rest of the step neither
// measures nor waits.
TEST_F(InputDuringWork, AQuitTakenInASearchEndsTheRunWithoutItsSettlingWaits) {
  Arrival when{PostQuitKey, Quitting};
  when.after = "Filter2 Offset Dac Imon:";
  when.arrivesAt = 2;
  Calibrate(when);
  ASSERT_EQ(arrival.takenAt, 0) << "the quit was not taken in the search";
  EXPECT_LT(ended_ - arrival.takenTime, 1.0)
      << "the run went on for " << ended_ - arrival.takenTime << " s of the program's clock after the quit was taken";
  EXPECT_NE(Alerts().find("Calibration failed - Aborted"), std::string::npos) << Alerts();
}

TEST_F(InputDuringWork, TheAbortKeyIsAnnouncedAtOnceAndEndsTheRunAfterTheStep) {
  Calibrate(PostAbortKey, Aborted);
  EXPECT_EQ(arrival.takenAt, 0) << "taken " << arrival.takenAt << " looks after it came";
  EXPECT_NE(LineWith(notebook_, T3TestGraphics::kAbortTaken), "");
  EXPECT_TRUE(arrival.notebookInFront) << "the notebook, hidden, shows the line only when asked for";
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
    ASSERT_GE(arrival.since, 0) << "Initialize made fewer than " << kArrivesAt << " looks at the stop procedure";
    EXPECT_FALSE(TestBase::Aborted);
    EXPECT_EQ(LineWith(Notebook(), T3TestGraphics::kAbortTaken), "");
    EventQueue::Clear();
  });
}

}  // namespace
