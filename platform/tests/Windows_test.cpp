// The window manager: order and activation, hit-testing, update regions,
// coordinates, zooming, the mouse tracking of its parts, and two
// overlapping windows on the desktop against a golden image.
#include "foundation/platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/Events.h"
#include "platform/Lines.h"
#include "platform/Menus.h"
#include "platform/Port.h"
#include "platform/Screen.h"
#include "platform/Shapes.h"
#include "platform/Text.h"
#include "platform/WindowTrack.h"
#include "platform/Windows.h"
#include "platform/headless/Headless.h"
#include "platform/tests/Golden_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

namespace {

using Geometry::Point;
using Geometry::Rect;
using Geometry::SetRect;
using Windows::Window;

// Make puts each window visible and in front, so it takes activation from the one before.
// Activations drains the waiting events, so a test must call it after each step whose changes it
// wants to see apart.
class WindowsTest : public UiTest {
 protected:
  // The fixed arguments make the window visible, in front of the others and without a reference
  // value. Tests that need a hidden window, or one behind, call NewWindow themselves.
  Window* Make(const Rect& r, const char* title, int procID = WindowFrame::kZoomDocProc, bool goAway = true) {
    return Windows::NewWindow(r, std::string_view(title), true, procID, true, goAway, nullptr);
  }

  // The activation events waiting, as (window, active) pairs.
  std::vector<std::pair<Window*, bool>> Activations() {
    // The zero timeout ends the loop once no activation event waits. The events are taken off the
    // queue, so a second call tells only what happened since the first.
    std::vector<std::pair<Window*, bool>> out;
    Events::EventRecord e;
    while (Events::WaitNextEvent(EventQueue::kActivMask, e, 0)) {
      out.emplace_back(Events::EventWindow(e), (e.modifiers & EventQueue::kActiveFlag) != 0);
    }
    return out;
  }
};

TEST_F(WindowsTest, TheFrontmostVisibleWindowIsTheActiveOne) {
  Window* a = Make(SetRect(20, 50, 220, 200), "A");
  Window* b = Make(SetRect(100, 100, 300, 250), "B");
  using Pairs = std::vector<std::pair<Window*, bool>>;
  // Making A activates it. Making B then deactivates A before it activates B, which gives three
  // events in that order.
  EXPECT_EQ(Activations(), (Pairs{{a, true}, {a, false}, {b, true}}));
  EXPECT_EQ(Windows::FrontWindow(), b);
  Windows::SelectWindow(a);
  EXPECT_EQ(Activations(), (Pairs{{b, false}, {a, true}}));
  // Hiding the active window hands activation to the next visible one, here B, and takes A's
  // highlight away.
  Windows::HideWindow(a);
  EXPECT_EQ(Activations(), (Pairs{{a, false}, {b, true}}));
  EXPECT_FALSE(Windows::IsHilited(a));
  // A window made behind the others or hidden changes nothing.
  Window* c = Windows::NewWindow(SetRect(0, 30, 50, 60), "C", true, 0, false, false, nullptr);
  // D goes to the front of the order but is hidden, so it must not become the active window.
  Windows::NewWindow(SetRect(0, 30, 50, 60), "D", false, 0, true, false, nullptr);
  EXPECT_TRUE(Activations().empty());
  // With nullptr as the window to go behind, B goes to the very back. C is then the first visible
  // window, since A and D are hidden.
  Windows::SendBehind(b, nullptr);
  EXPECT_EQ(Windows::FrontWindow(), c);
  EXPECT_EQ(Activations(), (Pairs{{b, false}, {c, true}}));
  // Disposing of the active window activates the next without
  // deactivating the dead one.
  Windows::DisposeWindow(c);
  EXPECT_EQ(Activations(), (Pairs{{b, true}}));
  std::vector<Window*> order;
  // This walk includes hidden windows, unlike FrontWindow: with C gone, A, B and D remain, and B
  // is still last from SendBehind.
  for (Window* w = Windows::FirstWindow(); w != nullptr; w = Windows::NextWindow(w)) order.push_back(w);
  EXPECT_EQ(order.size(), 3u);
  EXPECT_EQ(order.back(), b);
}

TEST_F(WindowsTest, FindWindowTellsTheParts) {
  Window* back = Make(SetRect(300, 100, 500, 300), "Back", WindowFrame::kZoomDocProc);
  Window* front = Make(SetRect(100, 100, 350, 250), "Front", WindowFrame::kZoomDocProc);
  Window* dialog = Make(SetRect(400, 350, 500, 400), "", WindowFrame::kDBoxProc, false);
  // The dialog was made last and would be active. Selecting the front window makes its boxes live,
  // while those of the back window count as title bar.
  Windows::SelectWindow(front);
  const Rect c = Windows::ContentRect(front);
  struct Case {
    Point p;
    int part;
    Window* w;
  };
  // Content is 100,100 to 350,250 for the front window, so its grow point is (347,247) and its
  // zoom point (338,90). Both also lie over the back window or its title bar, so they check that
  // the frontmost window wins. The dialog point at h 398 is two pixels left of its content, yet
  // its frame counts as content, not as a drag part.
  const std::vector<Case> cases{
      {Point{5, 5}, Windows::kInMenuBar, nullptr},
      {Point{5, 300}, Windows::kInDesk, nullptr},
      {Point{150, 150}, Windows::kInContent, front},
      {Point{c.right - 3, c.bottom - 3}, Windows::kInGrow, front},
      {Point{c.left + 12, c.top - 10}, Windows::kInGoAway, front},
      {Point{c.right - 12, c.top - 10}, Windows::kInZoomOut, front},
      {Point{200, c.top - 10}, Windows::kInDrag, front},
      {Point{c.left - 1, 150}, Windows::kInDrag, front},  // the border
      {Point{450, 200}, Windows::kInContent, back},
      // The boxes of an inactive window are title bar.
      {Point{500 - 12, 100 - 10}, Windows::kInDrag, back},
      {Point{500 - 3, 300 - 3}, Windows::kInContent, back},
      {Point{398, 360}, Windows::kInContent, dialog},
  };
  for (const Case& k : cases) {
    // Starting from null in each round keeps the window found in one case from passing for the
    // answer of the next.
    Window* hit = nullptr;
    EXPECT_EQ(Windows::FindWindow(k.p, &hit), k.part) << k.p.h << "," << k.p.v;
    EXPECT_EQ(hit, k.w) << k.p.h << "," << k.p.v;
  }
  // The zoom box tells its part from the window's state: after zooming out, the same place reports
  // zooming in.
  Windows::ZoomWindow(front, Windows::kInZoomOut, false);
  const Rect z = Windows::ContentRect(front);
  Window* hit = nullptr;
  EXPECT_EQ(Windows::FindWindow(Point{z.right - 12, z.top - 10}, &hit), Windows::kInZoomIn);
}

TEST_F(WindowsTest, UpdateRegionsLimitDrawingAndAreNotTouchedByScrolling) {
  Window* w = Make(SetRect(50, 50, 150, 130), "U");
  Events::EventRecord e;
  // A newly made visible window has an update event waiting without any call to InvalRect.
  ASSERT_TRUE(Events::WaitNextEvent(EventQueue::kUpdateMask, e, 0));
  EXPECT_EQ(Events::EventWindow(e), w);
  // The begin and end pair alone empties the update region, even with nothing drawn between.
  // Without it the same update event would be offered again.
  Windows::BeginUpdate(w);
  Windows::EndUpdate(w);
  EXPECT_FALSE(Events::WaitNextEvent(EventQueue::kUpdateMask, e, 0));
  // Rectangles are in the window's own coordinates, where the content runs from 0,0 to 100,80.
  Windows::InvalRect(w, SetRect(10, 10, 20, 20));
  Windows::InvalRect(w, SetRect(90, 70, 200, 200));  // cut to the content
  // This takes the left half out of the first rectangle: 10 to 20 across becomes 15 to 20.
  Windows::ValidRect(w, SetRect(10, 10, 15, 20));
  Region::Rgn expected(SetRect(15, 10, 20, 20));
  // The second rectangle asked for 90,70 to 200,200, and the content's edge cuts it to 90,70 to
  // 100,80.
  expected.Union(SetRect(90, 70, 100, 80));
  EXPECT_TRUE(Region::EqualRgn(Windows::GetUpdateRgn(w), expected));
  Port::SetPort(Windows::GetWindowPort(w));
  Windows::BeginUpdate(w);
  // The paint covers the whole content, but between BeginUpdate and EndUpdate only the update
  // region takes it. So (16,12) turns black, while (12,12), which was validated, stays white.
  Shapes::PaintRect(SetRect(0, 0, 100, 80));
  Windows::EndUpdate(w);
  EXPECT_EQ(Windows::PixelsOf(w).At(16, 12), 0u);
  EXPECT_EQ(Windows::PixelsOf(w).At(12, 12), 0xFFFFFFu);
  EXPECT_TRUE(Windows::GetUpdateRgn(w).Empty());
  // Hidden windows get no update events.
  Windows::InvalRect(w, SetRect(0, 0, 5, 5));
  // The area invalidated just before is still waiting, so the missing event is due to the window
  // being hidden, not to an empty region.
  Windows::HideWindow(w);
  EXPECT_FALSE(Events::WaitNextEvent(EventQueue::kUpdateMask, e, 0));
  Windows::ShowWindow(w);
  EXPECT_TRUE(Events::WaitNextEvent(EventQueue::kUpdateMask, e, 0));
}

TEST_F(WindowsTest, PortsConvertBetweenLocalAndGlobal) {
  Window* w = Make(SetRect(120, 80, 220, 180), "G");
  Port::SetPort(Windows::GetWindowPort(w));
  Point p{5, 7};
  // The window's content starts at 120,80, so local (5,7) becomes 125,87.
  Port::LocalToGlobal(p);
  EXPECT_EQ(p, (Point{125, 87}));
  Windows::MoveWindow(w, 200, 300, false);
  // The point still holds the global 125,87. Against the new origin 200,300 that is -75,-213:
  // points outside the window convert too and may be negative.
  Port::GlobalToLocal(p);
  EXPECT_EQ(p, (Point{-75, -213}));
  EXPECT_EQ(Windows::GetWindowFromPort(Port::GetPort()), w);
  // The window owned the current port. Disposing of it must leave no current port, or later
  // drawing would go to a dead one.
  Windows::DisposeWindow(w);
  EXPECT_EQ(Port::GetPort(), nullptr);
}

TEST_F(WindowsTest, SizingKeepsPixelsAndUpdatesTheNewPart) {
  Window* w = Make(SetRect(100, 100, 200, 150), "S");
  // Clears the update region a new window starts with, so that the region checked below comes from
  // SizeWindow alone. The oversized rectangle is harmless, since only the content counts.
  Windows::ValidRect(w, SetRect(0, 0, 1000, 1000));
  Port::SetPort(Windows::GetWindowPort(w));
  Shapes::PaintRect(SetRect(0, 0, 10, 10));
  // The size goes from 100 by 50 to 150 by 40. Only the strip from 100 to 150 across is new, and
  // as the height shrinks there is no new strip at the bottom. The black square at the origin must
  // survive.
  Windows::SizeWindow(w, 150, 40, true);
  EXPECT_EQ(Windows::ContentRect(w), SetRect(100, 100, 250, 140));
  EXPECT_EQ(Windows::PixelsOf(w).At(5, 5), 0u);
  EXPECT_TRUE(Region::EqualRgn(Windows::GetUpdateRgn(w), Region::Rgn(SetRect(100, 0, 150, 40))));
  EXPECT_EQ(Port::GetPortBounds(), SetRect(0, 0, 150, 40));
  // Zooming out and in restores the rectangle; the standard state can be
  // set.
  Windows::SetStandardState(w, SetRect(10, 50, 400, 300));
  // Zooming out moves the window to the standard state and keeps the rectangle it had as the user
  // state, which zooming in then restores.
  Windows::ZoomWindow(w, Windows::kInZoomOut, false);
  EXPECT_EQ(Windows::ContentRect(w), SetRect(10, 50, 400, 300));
  EXPECT_EQ(Windows::GetUserState(w), SetRect(100, 100, 250, 140));
  Windows::ZoomWindow(w, Windows::kInZoomIn, false);
  EXPECT_EQ(Windows::ContentRect(w), SetRect(100, 100, 250, 140));
  // Unlike sizing, the zoom back leaves the whole content to be redrawn.
  EXPECT_TRUE(Region::EqualRgn(Windows::GetUpdateRgn(w), Region::Rgn(SetRect(0, 0, 150, 40))));
  // Sizes out of range are clamped, not refused: -5 becomes 0 and 100000 becomes
  // Surface::kMaxSide.
  Windows::SizeWindow(w, -5, 100000, false);
  EXPECT_EQ(Geometry::Width(Windows::ContentRect(w)), 0);
  EXPECT_EQ(Geometry::Height(Windows::ContentRect(w)), Surface::kMaxSide);
}

TEST_F(WindowsTest, TitlesKindsAndReferencesAreKept) {
  int owner = 0;
  Window* w = Windows::NewWindow(SetRect(0, 40, 10, 50), "Notebook", false, 4, false, false, &owner);
  // Six characters hold five letters and the closing zero, so "Notebook" must come back cut to
  // "Noteb".
  std::array<char, 6> title{};
  Windows::GetTitle(w, title);
  EXPECT_STREQ(title.data(), "Noteb");
  EXPECT_EQ(Windows::GetRefCon(w), &owner);
  // A new window starts as kUserKind, although nothing in the call asks for it.
  EXPECT_EQ(Windows::GetKind(w), Windows::kUserKind);
  Windows::SetKind(w, Windows::kDialogKind);
  EXPECT_EQ(Windows::GetKind(w), Windows::kDialogKind);
  EXPECT_EQ(Windows::GetProcID(w), 4);
  // A reversed rectangle gives an empty window.
  Window* r = Windows::NewWindow(SetRect(100, 100, 50, 50), "R", true, 0, true, false, nullptr);
  // The right and bottom edges are raised to the left and top ones, so the window stays at 100,100
  // with no size.
  EXPECT_EQ(Windows::ContentRect(r), SetRect(100, 100, 100, 100));
}

TEST_F(WindowsTest, DraggingMovesByThePointersTravel) {
  Window* back = Make(SetRect(300, 200, 400, 300), "Back");
  Window* w = Make(SetRect(100, 100, 200, 200), "Drag");
  // The window to be dragged is made inactive first, so that the check of FrontWindow below shows
  // that dragging brings it to the front.
  Windows::SelectWindow(back);
  Headless::MoveTo(Point{150, 90});
  // The whole gesture, release included, is given before the test fetches the mouse-down.
  // DragWindow then follows it from the press to the release.
  Headless::Down();
  Headless::Wait(0.1);
  Headless::MoveTo(Point{170, 95});
  Headless::Wait(0.1);
  Headless::MoveTo(Point{190, 120});
  Headless::Up();
  Events::EventRecord e;
  ASSERT_TRUE(Events::WaitNextEvent(EventQueue::kMouseDownMask, e, 10));
  Window* hit = nullptr;
  ASSERT_EQ(Windows::FindWindow(e.where, &hit), Windows::kInDrag);
  WindowTrack::DragWindow(hit, e.where, Screen::AvailableBounds());
  // The travel is from 150,90 to 190,120, so 40 across and 30 down, and the content moves from
  // 100,100 to 140,130. The stop at 170,95 on the way doesn't matter.
  EXPECT_EQ(Windows::ContentRect(w), SetRect(140, 130, 240, 230));
  EXPECT_EQ(Windows::FrontWindow(), w);
  // Released outside the bounds: no move.
  Headless::MoveTo(Point{180, 120});
  Headless::Down();
  // A height of 5 lies in the menu bar, outside the available bounds, so the window has to stay
  // where the first drag left it.
  Headless::MoveTo(Point{180, 5});
  Headless::Up();
  ASSERT_TRUE(Events::WaitNextEvent(EventQueue::kMouseDownMask, e, 10));
  WindowTrack::DragWindow(w, e.where, Screen::AvailableBounds());
  EXPECT_EQ(Windows::ContentRect(w), SetRect(140, 130, 240, 230));
}

TEST_F(WindowsTest, GrowingKeepsWithinTheSizeLimits) {
  Window* w = Make(SetRect(100, 100, 300, 200), "Grow");
  struct Case {
    Point release;
    std::int32_t result;
  };
  // The result packs the height in the high 16 bits and the width in the low ones. From 297,197 to
  // 350,230 is 53 and 33, so a window of 200 by 100 gives 253 and 133. Releasing at 100,100 would
  // give 3 by 3, which the limits raise to 84 by 32. Zero stands for no change.
  const std::vector<Case> cases{
      {Point{350, 230}, (133 << 16) | 253},
      {Point{100, 100}, (32 << 16) | 84},  // the minimum
      {Point{297, 197}, 0},                // unchanged
  };
  for (const Case& c : cases) {
    Headless::MoveTo(Point{297, 197});
    Headless::Down();
    Headless::Wait(0.05);
    Headless::MoveTo(c.release);
    Headless::Up();
    Events::EventRecord e;
    ASSERT_TRUE(Events::WaitNextEvent(EventQueue::kMouseDownMask, e, 10));
    // The limits travel in a rectangle: left and top are the smallest width and height, right and
    // bottom the largest. GrowWindow only reports the new size, so each case starts again from a
    // window of 200 by 100.
    EXPECT_EQ(WindowTrack::GrowWindow(w, e.where, SetRect(84, 32, 32767, 32767)), c.result);
  }
}

TEST_F(WindowsTest, BoxesCountOnlyWhenReleasedInside) {
  Window* w = Make(SetRect(100, 100, 300, 200), "Boxes");
  const Rect close = WindowFrame::CloseBox(Windows::ContentRect(w));
  const Point inside{close.left + 3, close.top + 3};
  struct Case {
    Point release;
    bool inside;
  };
  // Both cases press inside the close box. The second lets go 40 pixels to the right, outside it,
  // which must cancel the click.
  for (const Case& c : {Case{inside, true}, Case{Point{inside.h + 40, inside.v}, false}}) {
    Headless::MoveTo(inside);
    Headless::Down();
    Headless::Wait(0.05);
    Headless::MoveTo(c.release);
    Headless::Up();
    Events::EventRecord e;
    ASSERT_TRUE(Events::WaitNextEvent(EventQueue::kMouseDownMask, e, 10));
    EXPECT_EQ(WindowTrack::TrackGoAway(w, e.where), c.inside);
  }
  const Rect zoom = WindowFrame::ZoomBox(Windows::ContentRect(w));
  Headless::Click(Point{zoom.left + 2, zoom.top + 2});
  Events::EventRecord e;
  ASSERT_TRUE(Events::WaitNextEvent(EventQueue::kMouseDownMask, e, 10));
  EXPECT_TRUE(WindowTrack::TrackBox(w, e.where, Windows::kInZoomOut));
  // The content part has no box to be released in, so the same point that counted for the zoom box
  // gives false here.
  EXPECT_FALSE(WindowTrack::TrackBox(w, e.where, Windows::kInContent));
}

// A title too wide for its bar ends in "..." between the boxes: centred
// whole, it was drawn over both boxes, erased them and lost its beginning.
TEST_F(WindowsTest, ATooLongTitleKeepsItsBeginningAndTheBoxes) {
  Window* w = Make(SetRect(100, 100, 300, 200),
                   "Mereth - Simulated: QRN 5+5 unit, TLV 4 USB boards R, R, R, probe selector of 4 probes");
  const Rect content = Windows::ContentRect(w);
  const Surface::Pixels& screen = Desktop::Compose();
  for (const Rect& box : {WindowFrame::CloseBox(content), WindowFrame::ZoomBox(content)}) {
    // The bottom and right edges of a rectangle lie just outside it, so the last row is bottom - 1
    // and the last column right - 1. Both side edges must be black in each row; a title drawn over
    // a box would leave gaps.
    for (int v = box.top; v < box.bottom; ++v) {
      EXPECT_EQ(screen.At(box.left, v), 0u) << "the box's left edge, row " << v;
      EXPECT_EQ(screen.At(box.right - 1, v), 0u) << "the box's right edge, row " << v;
    }
  }
}

// Two overlapping windows with their frames: an inactive notebook behind an
// active plot window with close, zoom and grow boxes; a dialog frame; the
// menu bar.
TEST_F(WindowsTest, GoldenDesktop) {
  Menus::InsertMenu(Menus::NewMenu(2, "File"), 0);
  Menus::InsertMenu(Menus::NewMenu(3, "Edit"), 0);
  Menus::InsertMenu(Menus::NewMenu(4, "Calibrate"), 0);
  Window* notebook = Make(SetRect(30, 60, 330, 260), "Notebook", WindowFrame::kZoomDocProc);
  // Drawing, font and pen position go to the current port, so each window's port has to be set
  // before its contents are drawn.
  Port::SetPort(Windows::GetWindowPort(notebook));
  Port::TextFont(Fonts::kCourier);
  Port::TextSize(12);
  for (int line = 0; line < 8; ++line) {
    Port::MoveTo(5, 15 + line * 15);
    Text::DrawString("Board 1: offset 0.12 mV, gain 1.000");
  }
  Window* plot = Make(SetRect(200, 150, 520, 380), "Test Plot", WindowFrame::kZoomDocProc);
  Port::SetPort(Windows::GetWindowPort(plot));
  Shapes::FrameRect(SetRect(10, 10, 310, 200));
  Port::RGBForeColor(Color::kBlue);
  Port::MoveTo(10, 105);
  // The height is a fixed zigzag between 76 and 135, so that the image is the same in each run. At
  // x = 10 it is 105 - 10 + 30 = 125, at x = 16 it is 105 - 52 + 30 = 83.
  for (int x = 10; x < 310; x += 6) Lines::LineTo(x, 105 - ((x * 7) % 60) + 30);
  // The blue would otherwise stay in the port and colour the caption too.
  Port::RGBForeColor(Color::kBlack);
  Port::TextFont(Fonts::kHelvetica);
  Port::MoveTo(12, 220);
  Text::DrawString("Gain and phase");
  Windows::DrawGrowIcon(plot);
  // Made behind the others, so the plot window stays active and its boxes show in the image.
  Window* dialog = Windows::NewWindow(SetRect(450, 60, 600, 120), "", true, WindowFrame::kDBoxProc, false, false, nullptr);
  Port::SetPort(Windows::GetWindowPort(dialog));
  Port::TextFont(Fonts::kHelvetica);
  Port::MoveTo(10, 30);
  Text::DrawString("Initialize");
  EXPECT_TRUE(MatchesGolden(Desktop::Compose(), "desktop_windows"));
}

}  // namespace
