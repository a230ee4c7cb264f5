// The event queue and the Event Manager calls: waiting, peeking, flushing,
// key and mouse events with their modifiers, the key map, update and
// activate events, suspend and resume, high-level events, timers, the
// pointer warp and the headless scripts that drive them.
#include "foundation/platform/Clock.h"
#include "foundation/platform/Host.h"
#include "platform/AppleEvents.h"
#include "platform/Cursor.h"
#include "platform/Events.h"
#include "platform/KeyCodes.h"
#include "platform/Timers.h"
#include "platform/Windows.h"
#include "platform/headless/Headless.h"
#include "platform/tests/Golden_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Events::EventRecord;
using Geometry::Point;
using Geometry::SetRect;

class EventsTest : public UiTest {};

TEST_F(EventsTest, WaitingWithoutEventsTakesTheSleepAndGivesANullEvent) {
  const double start = Platform::ElapsedSeconds();
  EventRecord e;
  EXPECT_FALSE(Events::WaitNextEvent(EventQueue::kEveryEvent, e, 60));
  EXPECT_NEAR(Platform::ElapsedSeconds() - start, 60 / Platform::kTicksPerSecond, 1e-6);
  EXPECT_EQ(e.what, EventQueue::kNullEvent);
  EXPECT_EQ(e.modifiers, EventQueue::kBtnState);
  EXPECT_FALSE(Events::WaitNextEvent(EventQueue::kEveryEvent, e, 0));
}

TEST_F(EventsTest, ScriptedStepsArriveWhenTheirTimeComes) {
  Headless::Wait(2.0);
  Headless::Click(Point{100, 120});
  const double start = Platform::ElapsedSeconds();
  EventRecord e;
  EXPECT_FALSE(Events::WaitNextEvent(EventQueue::kEveryEvent, e, 60));  // one second: too early
  ASSERT_TRUE(Events::WaitNextEvent(EventQueue::kEveryEvent, e, 120));
  EXPECT_NEAR(Platform::ElapsedSeconds() - start, 2.0, 1e-6);
  EXPECT_EQ(e.what, EventQueue::kMouseDown);
  EXPECT_EQ(e.where, (Point{100, 120}));
  EXPECT_EQ(e.modifiers & EventQueue::kBtnState, 0);
  EXPECT_EQ(e.when, Platform::Tick_Count());
  ASSERT_TRUE(Events::WaitNextEvent(EventQueue::kEveryEvent, e, 0));
  EXPECT_EQ(e.what, EventQueue::kMouseUp);
  EXPECT_EQ(e.modifiers & EventQueue::kBtnState, EventQueue::kBtnState);
}

// Long work that polls the queue takes nothing from behind an await; the
// steps come once the program waits for the operator, their waits counted
// from then.
TEST_F(EventsTest, StepsBehindAnAwaitWaitForTheOperatorsTurn) {
  ASSERT_TRUE(Headless::RunScript("wait 1\nawait\nwait 2\nkey a\n"));
  EventRecord e;
  for (int poll = 0; poll < 100; ++poll) {
    ASSERT_FALSE(Events::WaitNextEvent(EventQueue::kEveryEvent, e, 60)) << "poll " << poll;
  }
  const double asked = Platform::ElapsedSeconds();
  Headless::WaitingForOperator(Headless::Waiter::kRequest);
  ASSERT_TRUE(Events::WaitNextEvent(EventQueue::kEveryEvent, e, 600));
  EXPECT_EQ(e.what, EventQueue::kKeyDown);
  EXPECT_NEAR(Platform::ElapsedSeconds() - asked, 2.0, 1e-6);
  // Asked before its time, the await lets the steps come at theirs.
  ASSERT_TRUE(Events::WaitNextEvent(EventQueue::kEveryEvent, e, 0));
  ASSERT_TRUE(Headless::RunScript("wait 3\nawait\nkey b\n"));
  const double queued = Platform::ElapsedSeconds();
  Headless::WaitingForOperator(Headless::Waiter::kMainLoop);
  ASSERT_TRUE(Events::WaitNextEvent(EventQueue::kEveryEvent, e, 600));
  EXPECT_EQ(e.what, EventQueue::kKeyDown);
  EXPECT_NEAR(Platform::ElapsedSeconds() - queued, 3.0, 1e-6);
}

// A script that names its operator's steps hears where its answers and
// the program's requests fell apart: an answer the main loop took is left
// over, a step of the main loop that a request took finds the step before
// it short of an answer, and a named step still queued at the close never
// came. A script that names none hears nothing, whoever takes its awaits.
TEST_F(EventsTest, AScriptThatNamesItsStepsHearsWhereItsAnswersFellApart) {
  using enum Headless::Waiter;
  struct Case {
    const char* name;
    const char* script;
    std::vector<Headless::Waiter> takers;  // of the awaits, in turn
    const char* told;
  };
  const Case cases[] = {
      {"AnswersAsAsked", "await request Full Test\nkey a\nawait main Save Protocol\nkey b\n",
       {kRequest, kMainLoop}, ""},
      {"AnAnswerLeftOver", "await request Full Test\nkey a\nawait request Full Test\nkey b\n",
       {kRequest, kMainLoop},
       "mereth: script: an answer of \"Full Test\" is left over: no request waited for it\n"},
      {"AnAnswerMissing", "await request Full Test\nkey a\nawait main Save Protocol\nkey b\n",
       {kRequest, kRequest},
       "mereth: script: \"Full Test\" lacks an answer: a request still waited when \"Save Protocol\" came\n"},
      {"EndedBeforeAStep", "await request Full Test\nkey a\nawait main Quit\nkey q cmd\n", {kRequest},
       "mereth: script: the program ended before \"Quit\" came\n"},
      {"NoStepNamed", "await\nkey a\nawait\nkey b\nawait\nkey c\n", {kMainLoop, kRequest}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Headless::Ops().open(0, 0));
    ASSERT_TRUE(Headless::RunScript(std::string_view(c.script))) << Headless::ErrorLine();
    testing::internal::CaptureStderr();
    for (const Headless::Waiter taker : c.takers) {
      Headless::WaitingForOperator(taker);
      EventRecord e;
      EXPECT_TRUE(Events::WaitNextEvent(EventQueue::kKeyDownMask, e, 60));
    }
    Headless::Ops().close();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.told);
    // The first line, which ends the program's run with its own status.
    const std::string_view told = c.told;
    EXPECT_EQ(Headless::FellApart(),
              told.empty() ? "" : told.substr(std::string_view("mereth: script: ").size(),
                                              told.find('\n') - std::string_view("mereth: script: ").size()));
  }
}

// Steps that run out while a request waits end the script short of its
// job: a request waits from its loop's wait until a step answers it (a
// key, a click, an item, a quit, a document), not when its answer came
// and the program works on, nor when the main loop waits. A move or a
// look at the screen answers nothing.
TEST_F(EventsTest, StepsThatRunOutWhileARequestWaitsAreTold) {
  using enum Headless::Waiter;
  struct Case {
    const char* name;
    const char* script;
    Headless::Waiter taker;   // of the await
    bool waitsAgain;          // the request's loop waits again after the steps
    const char* told;
  };
  const Case cases[] = {
      {"ARequestAnsweredWaitsAgain", "await request Calibrate\nkey a\n", kRequest, true,
       "\"Calibrate\" lacks an answer: the steps ran out while a request waited"},
      {"ARequestAnsweredAndTheProgramWorks", "await request Calibrate\nkey a\n", kRequest, false, ""},
      {"AClickAnswers", "await\nclick 5 5\n", kRequest, false, ""},
      {"AMoveAnswersNothing", "await\nmove 5 5\nsnapshot /nonexistent/folder/shot.png\n", kRequest, false,
       "the steps ran out while a request waited"},
      {"TheMainLoopWaits", "await main Calibrate\nkey a\n", kMainLoop, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Headless::Ops().open(0, 0));
    ASSERT_TRUE(Headless::RunScript(std::string_view(c.script))) << Headless::ErrorLine();
    testing::internal::CaptureStderr();
    Headless::WaitingForOperator(c.taker);
    EventRecord e;
    while (Headless::PendingSteps() > 0) Events::WaitNextEvent(EventQueue::kEveryEvent, e, 60);
    while (Events::WaitNextEvent(EventQueue::kEveryEvent, e, 0)) {
    }
    if (c.waitsAgain) Headless::WaitingForOperator(kRequest);
    Headless::StepsRanOut();
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Headless::FellApart(), c.told);
    const std::string line = *c.told == '\0' ? "" : "mereth: script: " + std::string(c.told) + "\n";
    EXPECT_NE(stderrText.find(line), std::string::npos) << stderrText;
    EXPECT_EQ(stderrText.find("mereth: script:") != std::string::npos, *c.told != '\0') << stderrText;
    Headless::Ops().close();
  }
}

// While the program works between two waits it takes the keys and the
// quit that a script has made due, as a window's arrive; a step that needs
// the program waiting (the pointer, an item) holds back itself and every
// step behind it. It looks once an interval of its clock at most.
TEST_F(EventsTest, WorkBetweenWaitsTakesTheDueKeysAndQuitOnly) {
  const auto taken = [] {
    std::vector<int> what;
    EventRecord e;
    while (EventQueue::Take(EventQueue::kEveryEvent, e, true)) what.push_back(e.what);
    return what;
  };
  ASSERT_TRUE(Headless::RunScript("wait 1\nkey a\nquit\nclick 5 300\nkey b\n"));
  Platform::WaitSeconds(0.5);
  Events::FeedArrivedInput();
  EXPECT_EQ(taken(), std::vector<int>{}) << "fed before their time";
  Platform::WaitSeconds(0.6);
  EXPECT_TRUE(Events::FeedArrivedInput());
  EXPECT_EQ(taken(), (std::vector<int>{EventQueue::kKeyDown, EventQueue::kKeyUp, EventQueue::kHighLevelEvent}));
  EXPECT_EQ(Headless::PendingSteps(), 4u) << "the click and the key behind it";
  Platform::WaitSeconds(Events::kArrivedInterval / 2);
  EXPECT_FALSE(Events::FeedArrivedInput());
  while (Headless::PendingSteps() > 1) Events::Idle(0.0);
  EXPECT_EQ(taken(), (std::vector<int>{EventQueue::kMouseDown, EventQueue::kMouseUp}));
  Platform::WaitSeconds(Events::kArrivedInterval);
  EXPECT_TRUE(Events::FeedArrivedInput());
  EXPECT_EQ(taken(), (std::vector<int>{EventQueue::kKeyDown, EventQueue::kKeyUp}));
}

// How late the program took a script's quit, and how long it went on
// after it, are counted from the moment the step was due: work that looked
// at no input for a minute shows as that minute, not as none.
TEST_F(EventsTest, ClosedAfterAQuitTheBackendSaysHowLongTheProgramWentOn) {
  ASSERT_TRUE(Headless::RunScript("wait 1\nquit\n"));
  Platform::WaitSeconds(61.0);
  EXPECT_TRUE(Events::FeedArrivedInput());
  Platform::WaitSeconds(2.0);
  testing::internal::CaptureStderr();
  Headless::Ops().close();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "mereth: took the script's quit 60.00 s after its time\nmereth: ended 62.00 s after the script's quit\n");
  testing::internal::CaptureStderr();
  Headless::Ops().close();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "said again without a quit";
}

TEST_F(EventsTest, PeekingLeavesTheEventAndFlushingStopsAtTheStopMask) {
  Headless::Key(KeyCodes::kUpArrow, 30, 0);
  Headless::Click(Point{5, 300});
  Headless::Key(0, 'a', 0);
  EventRecord e;
  ASSERT_TRUE(Events::EventAvail(EventQueue::kKeyDownMask, e));
  EXPECT_EQ(e.message, (static_cast<std::uintptr_t>(KeyCodes::kUpArrow) << 8) | 30u);
  ASSERT_TRUE(Events::EventAvail(EventQueue::kKeyDownMask, e));
  EXPECT_EQ(e.message & 0xFF, 30u);
  // Let every step arrive, then flush keys up to the first mouse-down.
  while (Headless::PendingSteps() > 0) Events::Idle(0.0);
  Events::FlushEvents(EventQueue::kKeyDownMask | EventQueue::kKeyUpMask, EventQueue::kMouseDownMask);
  std::vector<int> left;
  while (Events::WaitNextEvent(EventQueue::kEveryEvent, e, 0)) left.push_back(e.what);
  EXPECT_EQ(left, (std::vector<int>{EventQueue::kMouseDown, EventQueue::kMouseUp, EventQueue::kKeyDown,
                                    EventQueue::kKeyUp}));
}

TEST_F(EventsTest, KeysCarryVirtualCodesModifiersAndTheKeyMap) {
  ASSERT_TRUE(Headless::RunScript("hold shift\nkey q cmd option\nkey F5\nrelease shift\n"));
  EventRecord e;
  ASSERT_TRUE(Events::WaitNextEvent(EventQueue::kKeyDownMask, e, 0));
  EXPECT_EQ((e.message >> 8) & 0xFF, 12u);  // the Q key
  EXPECT_EQ(e.message & 0xFF, static_cast<unsigned>('q'));
  EXPECT_EQ(e.modifiers & 0xFF00, EventQueue::kCmdKey | EventQueue::kOptionKey | EventQueue::kShiftKey);
  Input::KeyMap keys;
  Events::GetKeys(keys);
  EXPECT_EQ(keys[KeyCodes::kShift >> 3], 1 << (KeyCodes::kShift & 7));  // shift (56) held: byte 7, bit 0
  EXPECT_EQ(keys[KeyCodes::kCommand >> 3], 0);
  ASSERT_TRUE(Events::WaitNextEvent(EventQueue::kKeyDownMask, e, 0));
  EXPECT_EQ((e.message >> 8) & 0xFF, static_cast<unsigned>(KeyCodes::kF5));
  EXPECT_EQ(e.message & 0xFF, 16u);
  EXPECT_EQ(e.modifiers & 0xFF00, EventQueue::kShiftKey);
  while (Headless::PendingSteps() > 0) Events::Idle(0.0);
  Events::GetKeys(keys);
  EXPECT_EQ(keys, Input::KeyMap{});
  EXPECT_EQ(Events::GetDblTime(), 30u);
  EXPECT_EQ(Events::GetCaretTime(), 32u);
}

TEST_F(EventsTest, ButtonStateFollowsTheScript) {
  Headless::MoveTo(Point{50, 60});
  Headless::Down();
  Headless::Wait(0.5);
  Headless::MoveTo(Point{70, 80});
  Headless::Up();
  EventRecord e;
  ASSERT_TRUE(Events::WaitNextEvent(EventQueue::kMouseDownMask, e, 0));
  EXPECT_TRUE(Events::StillDown());
  // Polling the button lets the release come.
  const double start = Platform::ElapsedSeconds();
  while (Events::Button()) {
  }
  EXPECT_NEAR(Platform::ElapsedSeconds() - start, 0.5, 0.01);
  EXPECT_FALSE(Events::StillDown());
  EXPECT_FALSE(Events::WaitMouseUp());
  EXPECT_FALSE(Events::WaitNextEvent(EventQueue::kMouseUpMask, e, 0));  // WaitMouseUp took it
  Windows::Window* w = Windows::NewWindow(SetRect(20, 30, 100, 100), "W", true, 0, true, false, nullptr);
  Port::SetPort(Windows::GetWindowPort(w));
  Point local;
  Events::GetMouse(local);
  EXPECT_EQ(local, (Point{50, 50}));
}

TEST_F(EventsTest, AScriptThatEndsWithTheButtonHeldLetsItGo) {
  Headless::MoveTo(Point{10, 300});
  Headless::Down();
  EventRecord e;
  ASSERT_TRUE(Events::WaitNextEvent(EventQueue::kMouseDownMask, e, 0));
  ASSERT_TRUE(Events::WaitNextEvent(EventQueue::kMouseUpMask, e, 1));
  EXPECT_FALSE(Input::ButtonDown());
}

TEST_F(EventsTest, ActivateComesFirstThenInputThenUpdates) {
  Headless::Key(0, 'a', 0);
  while (Headless::PendingSteps() > 0) Events::Idle(0.0);
  Windows::Window* w = Windows::NewWindow(SetRect(20, 30, 100, 100), "W", true, 0, true, false, nullptr);
  std::vector<int> order;
  EventRecord e;
  while (Events::WaitNextEvent(EventQueue::kEveryEvent & ~EventQueue::kKeyUpMask, e, 0)) {
    order.push_back(e.what);
    if (e.what == EventQueue::kUpdateEvt) {
      EXPECT_EQ(Events::EventWindow(e), w);
      Windows::BeginUpdate(w);
      Windows::EndUpdate(w);
    }
  }
  EXPECT_EQ(order, (std::vector<int>{EventQueue::kActivateEvt, EventQueue::kKeyDown, EventQueue::kUpdateEvt}));
  EXPECT_EQ(Events::EventWindow(EventRecord{}), nullptr);
}

TEST_F(EventsTest, SuspendResumeAndHighLevelEvents) {
  static std::string opened;
  static int quits = 0;
  opened.clear();
  quits = 0;
  AppleEvents::SetOpenHandler([](std::span<const char> path) { opened.assign(path.begin(), path.end()); });
  AppleEvents::SetQuitHandler([] { ++quits; });
  ASSERT_TRUE(Headless::RunScript("focus out\nfocus in\nopen /tmp/Selftest_1.TLV\nquit\n"));
  EventRecord e;
  ASSERT_TRUE(Events::WaitNextEvent(EventQueue::kEveryEvent, e, 0));
  EXPECT_EQ(e.what, EventQueue::kOsEvt);
  EXPECT_EQ(e.message, 0x01000000u);
  ASSERT_TRUE(Events::WaitNextEvent(EventQueue::kEveryEvent, e, 0));
  EXPECT_EQ(e.message, 0x01000001u);
  ASSERT_TRUE(Events::WaitNextEvent(EventQueue::kHighLevelEventMask, e, 0));
  EXPECT_TRUE(AppleEvents::Process(e));
  EXPECT_EQ(opened, "/tmp/Selftest_1.TLV");
  EXPECT_FALSE(AppleEvents::Process(e));  // the document was handed out once
  ASSERT_TRUE(Events::WaitNextEvent(EventQueue::kHighLevelEventMask, e, 0));
  EXPECT_EQ(e.message, AppleEvents::kQuitApplication);
  EXPECT_TRUE(AppleEvents::Process(e));
  EXPECT_EQ(quits, 1);
  AppleEvents::SetQuitHandler(nullptr);
  EXPECT_FALSE(AppleEvents::Process(e));
}

TEST_F(EventsTest, TheQueueDropsItsOldestEventWhenFull) {
  for (int i = 0; i < static_cast<int>(EventQueue::kCapacity) + 3; ++i) {
    EventRecord e;
    e.what = EventQueue::kKeyDown;
    e.message = static_cast<std::uintptr_t>(i);
    EventQueue::Post(e);
  }
  EventRecord e;
  ASSERT_TRUE(Events::WaitNextEvent(EventQueue::kKeyDownMask, e, 0));
  EXPECT_EQ(e.message, 3u);
}

TEST_F(EventsTest, TimersFireWhileTheLoopWaits) {
  static std::vector<double> fired;
  fired.clear();
  const double start = Platform::ElapsedSeconds();
  const int id = Timers::Install(0.1, 0.05, [](void*) { fired.push_back(Platform::ElapsedSeconds()); }, nullptr);
  ASSERT_GT(id, 0);
  EventRecord e;
  Events::WaitNextEvent(EventQueue::kEveryEvent, e, 17);  // 0.283 s
  ASSERT_EQ(fired.size(), 4u);
  for (std::size_t i = 0; i < fired.size(); ++i) EXPECT_NEAR(fired[i] - start, 0.1 + 0.05 * i, 1e-6);
  Timers::Remove(id);
  Events::WaitNextEvent(EventQueue::kEveryEvent, e, 30);
  EXPECT_EQ(fired.size(), 4u);
  for (int i = 0; i < Timers::kMaxTimers; ++i) EXPECT_GT(Timers::Install(1.0, 0.0, [](void*) {}, nullptr), 0);
  EXPECT_EQ(Timers::Install(1.0, 0.0, [](void*) {}, nullptr), 0);
}

TEST_F(EventsTest, ThePlatformWarpMovesThePointer) {
  Platform::WarpTo(123, 45);
  EXPECT_EQ(Input::Pointer(), (Point{123, 45}));
}

TEST_F(EventsTest, ScriptsReportTheLineTheyCannotRead) {
  EXPECT_FALSE(Headless::RunScript("move 1 2\n# fine\nkey\n"));
  EXPECT_EQ(Headless::ErrorLine(), 3);
  EXPECT_EQ(Headless::PendingSteps(), 1u);
  for (const char* bad : {"move 1", "click a b", "wait -1", "key q meta", "hold q", "focus sideways", "jump",
                          "down now", "open", "await answer Full Test", "await request", "await main"}) {
    EXPECT_FALSE(Headless::RunScript(std::string(bad))) << bad;
  }
  const std::string path = ::testing::TempDir() + "snapshot.png";
  const std::string lost = ::testing::TempDir() + "no-such-folder/snapshot.png";
  ASSERT_TRUE(Headless::RunScript("snapshot " + path + "\nsnapshot " + lost));
  testing::internal::CaptureStderr();
  while (Headless::PendingSteps() > 0) Events::Idle(0.0);
  const std::string said = testing::internal::GetCapturedStderr();
  std::ifstream png(path, std::ios::binary);
  EXPECT_TRUE(png.good());
  std::remove(path.c_str());
  // One that cannot be written is said, not dropped.
  EXPECT_EQ(said, "snapshot \"" + lost + "\" not written: cannot write PNG: file not found\n");
}

// A script checked before the screen opens keeps the steps queued as they
// were and adds none of its own.
TEST_F(EventsTest, CheckingAScriptQueuesNothing) {
  ASSERT_TRUE(Headless::RunScript("wait 2\nkey a\n"));
  const double start = Platform::ElapsedSeconds();
  EXPECT_TRUE(Headless::CheckScript("wait 5\nkey b\nkey c\n"));
  EXPECT_FALSE(Headless::CheckScript("key b\n\nclick 1\n"));
  EXPECT_EQ(Headless::ErrorLine(), 3);
  EXPECT_EQ(Headless::PendingSteps(), 1u);
  EventRecord e;
  ASSERT_TRUE(Events::WaitNextEvent(EventQueue::kKeyDownMask, e, 600));
  EXPECT_EQ(e.message & 0xFF, static_cast<unsigned>('a'));
  EXPECT_NEAR(Platform::ElapsedSeconds() - start, 2.0, 1e-6);
  while (Events::WaitNextEvent(EventQueue::kEveryEvent, e, 0)) {
  }
  EXPECT_EQ(Headless::PendingSteps(), 0u);
}

TEST_F(EventsTest, CursorHidingCounts) {
  EXPECT_TRUE(Cursor::IsVisible());
  Cursor::HideCursor();
  Cursor::HideCursor();
  Cursor::ShowCursor();
  EXPECT_FALSE(Cursor::IsVisible());
  Cursor::ShowCursor();
  Cursor::ShowCursor();
  EXPECT_TRUE(Cursor::IsVisible());
  Cursor::SetCursor(Cursor::Watch());
  EXPECT_EQ(Cursor::Current(), Cursor::Watch());
  Cursor::InitCursor();
  EXPECT_EQ(Cursor::Current(), Cursor::Arrow());
}

}  // namespace
