/*
 * Works out and paints window frames from a Frame description, keeping nothing between calls. The
 * rectangles derive from the content rectangle through shared helpers, so Draw and Hit agree on
 * where the title bar and its boxes lie. Draw picks the border by procID and hands windows with a
 * title bar to DrawTitleBar; Hit tests the content first, then the boxes, and treats what is left
 * inside the outline as the drag area.
 */
#include "platform/WindowFrame.h"

#include "platform/Fonts.h"
#include "platform/Shapes.h"
#include "platform/Text.h"

#include <string>
#include <string_view>

namespace WindowFrame {

using Geometry::Rect;

namespace {

constexpr Color::RGB kInactiveTitle{0x8080, 0x8080, 0x8080};
// Blank pixels between a box and the title's erased background.
constexpr int kTitleGap = 8;

bool IsDialogFrame(int procID) {
  return procID == kDBoxProc || procID == kPlainDBoxProc || procID == kAltDBoxProc;
}

// The black outline of a window with a title bar.
Rect Outline(const Rect& c) {
  // With the content's top at 100 the outline starts at row 80, the bar fills rows 81 to 98, and
  // row 99 is left for the line Draw paints under the bar.
  return Geometry::SetRect(c.left - 1, c.top - kTitleBarHeight - 1, c.right + 1, c.bottom + 1);
}

// The title as it fits between the boxes: one too wide keeps its beginning
// and ends in "...", where centring it would have cut both its ends and
// drawn it over the boxes.
std::string FittedTitle(std::span<const char> title, int room) {
  std::string text(title.begin(), title.end());
  if (Text::TextWidth(text) <= room) return text;
  constexpr std::string_view kEllipsis = "...";
  while (!text.empty() && Text::TextWidth(text + std::string(kEllipsis)) > room) text.pop_back();
  // When not even the dots fit, the text runs empty and the dots come back alone, wider than room;
  // DrawTitleBar's clip keeps them inside the bar.
  return text + std::string(kEllipsis);
}

void DrawTitleBar(const Frame& f) {
  const Rect& c = f.content;
  const Rect t = TitleBar(c);
  if (f.hilited) {
    // Six stripes, at offsets 3, 5 and so on to 13 from the bar's top, the same span of rows the
    // 11-pixel boxes cover.
    for (int y = t.top + 3; y <= t.top + 13; y += 2) {
      Shapes::PaintRect(Geometry::SetRect(t.left + 1, y, t.right - 1, y + 1));
    }
    if (HasCloseBox(f.procID, f.goAwayFlag)) {
      const Rect box = CloseBox(c);
      Shapes::EraseRect(Geometry::InsetRect(box, -1, -1));
      Shapes::FrameRect(box);
      if (f.pressed == Part::kClose) Shapes::InvertRect(Geometry::InsetRect(box, 1, 1));
    }
    if (HasZoomBox(f.procID)) {
      const Rect box = ZoomBox(c);
      Shapes::EraseRect(Geometry::InsetRect(box, -1, -1));
      Shapes::FrameRect(box);
      Shapes::FrameRect(Geometry::SetRect(box.left, box.top, box.left + 7, box.top + 7));
      if (f.pressed == Part::kZoom) Shapes::InvertRect(Geometry::InsetRect(box, 1, 1));
    }
  }
  Port::TextFont(Fonts::kGeneva);
  Port::TextSize(12);
  Port::TextFace(0);
  Port::TextMode(Port::kSrcOr);
  const Rect close = CloseBox(c);
  // The title is centred, so the space of a box is kept on both sides whether or not boxes are
  // drawn: 19 pixels to the box's far edge plus the gap of 8 make 27, and a bar 200 wide leaves
  // 146.
  const int room = Geometry::Width(t) - 2 * (close.right - t.left + kTitleGap);
  const std::string title = FittedTitle(f.title, room);
  const int width = Text::TextWidth(title);
  const int x = t.left + (Geometry::Width(t) - width) / 2;
  Port::ClipRect(t);
  if (f.hilited) Shapes::EraseRect(Geometry::SetRect(x - 6, t.top + 1, x + width + 6, t.bottom - 1));
  Port::RGBForeColor(f.hilited ? Color::kBlack : kInactiveTitle);
  Port::MoveTo(x, t.top + 13);
  Text::DrawText(title);
  Port::RGBForeColor(Color::kBlack);
  Port::ClipRect(Port::kWideOpen);
}

}  // namespace

bool HasTitleBar(int procID) { return !IsDialogFrame(procID); }
bool HasGrowBox(int procID) { return procID == kDocumentProc || procID == kZoomDocProc; }
bool HasZoomBox(int procID) { return procID == kZoomDocProc || procID == kZoomNoGrow; }
bool HasCloseBox(int procID, bool goAwayFlag) {
  return goAwayFlag && HasTitleBar(procID) && procID != kMovableDBoxProc;
}

Rect Structure(const Frame& f) {
  const Rect& c = f.content;
  switch (f.procID) {
    case kDBoxProc:
      return Geometry::InsetRect(c, -4, -4);
    case kPlainDBoxProc:
      return Geometry::InsetRect(c, -1, -1);
    case kAltDBoxProc:
      return Geometry::SetRect(c.left - 1, c.top - 1, c.right + 3, c.bottom + 3);
    default: {
      const Rect o = Outline(c);
      // The extra pixel to the right and below is the shadow; Outline leaves it out, so Hit does
      // not count a document window's shadow as part of the window.
      return Geometry::SetRect(o.left, o.top, o.right + 1, o.bottom + 1);
    }
  }
}

Rect TitleBar(const Rect& c) { return Geometry::SetRect(c.left, c.top - kTitleBarHeight, c.right, c.top - 1); }

Rect CloseBox(const Rect& c) {
  const Rect t = TitleBar(c);
  return Geometry::SetRect(t.left + 8, t.top + 3, t.left + 19, t.top + 14);
}

Rect ZoomBox(const Rect& c) {
  const Rect t = TitleBar(c);
  return Geometry::SetRect(t.right - 19, t.top + 3, t.right - 8, t.top + 14);
}

Rect GrowBox(const Rect& c) {
  return Geometry::SetRect(c.right - kGrowBoxSize, c.bottom - kGrowBoxSize, c.right, c.bottom);
}

Part Hit(const Frame& f, Geometry::Point p) {
  if (Geometry::PtInRect(p, f.content)) {
    if (f.hilited && HasGrowBox(f.procID) && Geometry::PtInRect(p, GrowBox(f.content))) return Part::kGrow;
    return Part::kContent;
  }
  if (!HasTitleBar(f.procID)) {
    return Geometry::PtInRect(p, Structure(f)) ? Part::kContent : Part::kNone;
  }
  if (!Geometry::PtInRect(p, Outline(f.content))) return Part::kNone;
  if (f.hilited && HasCloseBox(f.procID, f.goAwayFlag) && Geometry::PtInRect(p, CloseBox(f.content))) {
    return Part::kClose;
  }
  if (f.hilited && HasZoomBox(f.procID) && Geometry::PtInRect(p, ZoomBox(f.content))) return Part::kZoom;
  // This also takes in the one-pixel border beside and below the content, and the boxes of an
  // inactive window.
  return Part::kDrag;
}

void Draw(Port::GrafPort& screen, const Frame& f) {
  Port::GrafPort* saved = Port::GetPort();
  Port::SetPort(&screen);
  Port::PenNormal();
  Port::RGBForeColor(Color::kBlack);
  Port::RGBBackColor(Color::kWhite);
  Port::BackPat(Pattern::kWhite);
  const Rect& c = f.content;
  switch (f.procID) {
    case kDBoxProc:
      // Three nested fills leave, from the outside in, one black pixel, one white and two black.
      // They cover the content area as well, so the content has to be put on the screen after the
      // frame.
      Shapes::PaintRect(Geometry::InsetRect(c, -4, -4));
      Shapes::EraseRect(Geometry::InsetRect(c, -3, -3));
      Shapes::PaintRect(Geometry::InsetRect(c, -2, -2));
      break;
    case kPlainDBoxProc:
      Shapes::FrameRect(Geometry::InsetRect(c, -1, -1));
      break;
    case kAltDBoxProc:
      Shapes::PaintRect(Geometry::SetRect(c.left + 1, c.top + 1, c.right + 3, c.bottom + 3));
      Shapes::EraseRect(Geometry::InsetRect(c, -1, -1));
      Shapes::FrameRect(Geometry::InsetRect(c, -1, -1));
      break;
    default: {
      const Rect o = Outline(c);
      // The shadow is a black copy of the outline moved by one pixel; filling the outline white on
      // top leaves just its right and bottom edges.
      Shapes::PaintRect(Geometry::SetRect(o.left + 1, o.top + 1, o.right + 1, o.bottom + 1));
      Shapes::EraseRect(o);
      Shapes::FrameRect(o);
      Shapes::PaintRect(Geometry::SetRect(c.left, c.top - 1, c.right, c.top));
      DrawTitleBar(f);
      break;
    }
  }
  Port::SetPort(saved);
}

}  // namespace WindowFrame
