/*
 * Creates, places, zooms and removes root graphics windows, each joining a platform window to a
 * graphics record through a PlatformWindowRecord. The platform window holds that record as its
 * reference value and the root points to it, so either side leads to the other. Reading and
 * setting parameters share one routine, which always ends by fitting the root to the real content
 * rectangle. Work on a window's port is bracketed by Graphics::SetPort and EndPort. A window that
 * belongs to a terminal, told by the tag in its reference value, also has its scroll bars and
 * owner adjusted.
 */
#include "shell/ModWindow.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "foundation/Strings.h"
#include "platform/Controls.h"
#include "platform/Desktop.h"
#include "platform/Resources.h"
#include "platform/Screen.h"
#include "platform/Shapes.h"
#include "platform/Surface.h"
#include "shell/GraphBase.h"
#include "shell/MacEnv.h"
#include "shell/ScrollBars.h"
#include "shell/Shell.h"
#include "terminal/ANSITerm.h"

namespace ModWindow {

using Geometry::Rect;
using Graphics::GraphicsWindow;

namespace {

constexpr int kMinFontSize = 6;
constexpr int kMaxFontSize = 48;
// What stays of a window on the screen at least.
constexpr int kVisibleWidth = 20;
constexpr int kVisibleHeight = 10;

// Saturates instead of wrapping: 40000 becomes 32767, where a bare cast would give -25536.
std::int16_t To16(int n) { return static_cast<std::int16_t>(std::clamp(n, -32768, 32767)); }

void Normalise(WindowParameters& p) {
  if (p.top > p.bottom) std::swap(p.top, p.bottom);
  if (p.left > p.right) std::swap(p.left, p.right);
}

Rect RectOf(const WindowParameters& p) { return Geometry::SetRect(p.left, p.top, p.right, p.bottom); }

void TakeRect(WindowParameters& p, const Rect& r) {
  p.top = To16(r.top);
  p.left = To16(r.left);
  p.bottom = To16(r.bottom);
  p.right = To16(r.right);
}

// Each test guards the next one's pointers. The tag is four bytes compared without a closing NUL,
// and a subwindow fails at once because it has a parent.
bool IsRoot(GraphicsWindow w) {
  return w != nullptr && w->parent == nullptr && w->platform != nullptr && w->platform->root == w &&
         w->platform->window != nullptr && std::memcmp(w->platform->tag, "WIND", 4) == 0;
}

void FreePlatformRecord(PlatformWindowRecord* record) {
  // The heap handle lives inside the record, so it is copied out before the destructor runs.
  Buffer::NamedBuffer heap = record->heap;
  record->tag[0] = 0;
  record->~PlatformWindowRecord();
  void* block = record;
  Buffer::Deallocate(heap, static_cast<std::int32_t>(sizeof(PlatformWindowRecord)), block);
}

// The root's pixel rectangle, clip and world mappings span the window's
// whole content.
void FitRootToContent(GraphicsWindow root) {
  Rect port;
  GraphBase::GetPortRect(root->platform->window, port);
  root->left = 0;
  root->top = 0;
  // The root counts from 0, 0 whatever the port's origin: a content of 640 by 480 gives right 640
  // and bottom 480.
  root->right = Geometry::Width(port);
  root->bottom = Geometry::Height(port);
}

// The terminal whose window this is (its reference value tagged "ANSI"),
// else nil.
ANSITerm::TerminalRecord* TerminalOf(Windows::Window* window) {
  void* reference = Windows::GetRefCon(window);
  // Reads the first four bytes behind the reference value, so anything stored there must begin
  // with such a tag. Windows made by Create carry "WIND" and give nil.
  if (reference == nullptr || std::memcmp(reference, "ANSI", 4) != 0) return nullptr;
  return static_cast<ANSITerm::TerminalRecord*>(reference);
}

// A terminal's scroll bars and owner follow its window's new size.
void FitTerminal(ANSITerm::TerminalRecord* terminal) {
  // The bars come first, so the owner's procedure finds them already at their new size.
  ScrollBars::Resize(terminal);
  if (terminal->resizeProc != nullptr) terminal->resizeProc(terminal);
}

// Moves and sizes the window to the parameters' rectangle.
void Place(Windows::Window* window, WindowParameters& p) {
  Normalise(p);
  const Rect r = RectOf(p);
  // An empty rectangle is ignored and the window stays where it is.
  if (Geometry::EmptyRect(r) || r == Windows::ContentRect(window)) return;
  const bool visible = Windows::IsVisible(window);
  // Hidden while it is sized and moved, so the step in between does not show; a window that was
  // hidden stays hidden.
  if (visible) Windows::HideWindow(window);
  Windows::SizeWindow(window, Geometry::Width(r), Geometry::Height(r), true);
  Windows::MoveWindow(window, r.left, r.top, false);
  if (ANSITerm::TerminalRecord* terminal = TerminalOf(window)) FitTerminal(terminal);
  if (visible) Windows::ShowWindow(window);
}

void Parameters(GraphicsWindow window, WindowParameters& p, bool set) {
  if (!IsRoot(window)) return;
  Windows::Window* platformWindow = window->platform->window;
  Graphics::PortSave save;
  if (!Graphics::SetPort(window, save)) return;
  double x1, y1, x2, y2, ix1, iy1, ix2, iy2;
  // Both scalings are read before the pixel rectangle changes and set again afterwards, so the
  // same world range spans the new size.
  Graphics::GetScaling(window, x1, y1, x2, y2);
  Graphics::GetScalingInt(window, ix1, iy1, ix2, iy2);
  if (set) {
    // A window placed by its parameters no longer counts as zoomed; otherwise DoZoom would refuse
    // the next ZoomOut.
    window->platform->zoomed = false;
    Port::TextFont(p.fontNumber);
    Port::TextSize(p.fontSize);
    Place(platformWindow, p);
  } else {
    const Port::GrafPort* port = Port::GetPort();
    p.fontNumber = To16(port->txFont);
    p.fontSize = To16(port->txSize);
  }
  window->fontNumber = p.fontNumber;
  window->fontSize = p.fontSize;
  // The caller gets back the rectangle the window really has, also after setting: a request for an
  // empty one returns the old one.
  TakeRect(p, Windows::ContentRect(platformWindow));
  FitRootToContent(window);
  Graphics::SetScaling(window, x1, y1, x2, y2);
  Graphics::SetScalingInt(window, ix1, iy1, ix2, iy2);
  const Rect pixels = Geometry::SetRect(window->left, window->top, window->right, window->bottom);
  // The port's clip and the window's own clip region must both follow the new size, or drawing
  // would still be cut at the old edges.
  Port::ClipRect(pixels);
  window->clipRegion.SetRect(pixels);
  Graphics::EndPort(window, save);
}

void Zoom(GraphicsWindow window, bool toStandard) {
  Graphics::PortSave save;
  if (!Graphics::SetPort(window, save)) return;
  // Starts empty because DoZoom leaves it alone when it refuses; the erase below then has nothing
  // to erase.
  Rect content{};
  DoZoom(window, content, toStandard, true);
  if (ANSITerm::TerminalRecord* terminal = TerminalOf(GetMacWindow(window))) {
    ANSITerm::SetSize(terminal);
    ANSITerm::EDc(terminal);
    FitTerminal(terminal);
  } else {
    Shapes::EraseRect(content);
  }
  Graphics::EndPort(window, save);
}

}  // namespace

GraphicsWindow Create(int resourceID, WindowParameters& parameters, int definition, std::span<const char> title,
                      bool front, bool closeBox, bool visible) {
  Buffer::NamedBuffer heap = GraphBase::WorkspaceHandle();
  void* block = nullptr;
  Buffer::Allocate(heap, static_cast<std::int32_t>(sizeof(PlatformWindowRecord)), block);
  if (block == nullptr) return nullptr;
  auto* record = new (block) PlatformWindowRecord;
  record->heap = heap;
  // An empty title leaves root nil and so takes the same failure exit as a window that could not
  // be made.
  GraphicsWindow root = Strings::Length(title) > 0 ? Graphics::AllocateRecord(record) : nullptr;
  Windows::Window* window = nullptr;
  // Below 1 the caller's rectangle and definition are used; from 1 on the resource's bounds and
  // procID replace them.
  if (root != nullptr && resourceID < 1) {
    Normalise(parameters);
    window = Windows::NewWindow(RectOf(parameters), title, visible, definition, front, closeBox, nullptr);
  } else if (root != nullptr) {
    if (const Resources::WindowTemplate* resource = Resources::GetWindow(resourceID)) {
      window = Windows::NewWindow(resource->bounds, title, visible, resource->procID, front, closeBox, nullptr);
    }
  }
  if (window == nullptr) {
    Graphics::FreeRecord(root);
    FreePlatformRecord(record);
    return nullptr;
  }
  record->window = window;
  record->definition = definition;
  Port::GrafPort* port = Windows::GetWindowPort(window);
  // The colours below are read from the current port, so the new one is selected first. Create
  // does not itself put the former port back.
  Port::SetPort(port);
  record->foreground = Port::GetForeColor();
  record->background = Port::GetBackColor();
  Windows::SetRefCon(window, record);
  record->root = root;
  root->port = port;
  // GetColors looks for the platform window through the root's record and would give 0 if
  // record->window were not set yet.
  record->depth = GetColors(root);
  // Returns the content rectangle actually obtained, which for a resource window comes from the
  // template.
  TakeRect(parameters, Windows::ContentRect(window));
  FitRootToContent(root);
  Graphics::SetDefaultState(root);
  root->fontNumber = parameters.fontNumber;
  root->fontSize = parameters.fontSize;
  Graphics::ResetWindow(root);
  return root;
}

void Remove(GraphicsWindow& window) {
  if (!IsRoot(window)) return;
  // Both pointers are taken now, because the root they are reached through is freed before they
  // are used for the last time.
  PlatformWindowRecord* record = window->platform;
  Windows::Window* platformWindow = record->window;
  Windows::HideWindow(platformWindow);
  // From here on TerminalOf gives nil for this window, and the window no longer refers to the
  // record freed below.
  Windows::SetRefCon(platformWindow, nullptr);
  Graphics::RemoveWindow(window);
  // The root goes while its port still exists, so that a picture being
  // recorded in it is still written.
  Graphics::FreeRecord(window);
  Controls::KillControls(platformWindow);
  Windows::DisposeWindow(platformWindow);
  FreePlatformRecord(record);
  // Shown without the window before the work that follows it.
  Desktop::Flush();
}

void GetWindowParameters(GraphicsWindow window, WindowParameters& parameters) { Parameters(window, parameters, false); }

void SetWindowParameters(GraphicsWindow window, WindowParameters& parameters) { Parameters(window, parameters, true); }

void ClipToMainScreen(WindowParameters& parameters) {
  WindowParameters& p = parameters;
  p.fontSize = To16(std::clamp<int>(p.fontSize, kMinFontSize, kMaxFontSize));
  const Rect bounds = Screen::Bounds();
  const int screenLeft = bounds.left + 1;
  const int screenRight = bounds.right - 1;
  // On a screen of 1024 by 768 at 0, 0 the limits are left 1, right 1023 and bottom 767.
  const int screenBottom = bounds.bottom - 1;
  const int menuBar = Screen::MenuBarHeight();
  if (p.left < screenLeft) p.left = To16(screenLeft);
  if (p.right > screenRight) p.right = To16(screenRight);
  if (p.bottom > screenBottom) p.bottom = To16(screenBottom);
  // With a menu bar of 20 a top of 19 moves to 23, whereas 20 to 22 stay as they are.
  if (p.top < bounds.top + menuBar) p.top = To16(bounds.top + menuBar + 3);
  // Left is settled before right is derived from it. On that screen a window from 2000 to 2300
  // ends at 1003 to 1023, and one from -500 to -100 at 1 to 21. Top and bottom follow the same
  // order.
  if (p.left > screenRight - kVisibleWidth) p.left = To16(screenRight - kVisibleWidth);
  if (p.right < p.left + kVisibleWidth) p.right = To16(p.left + kVisibleWidth);
  if (p.top > screenBottom - kVisibleHeight) p.top = To16(screenBottom - kVisibleHeight);
  if (p.bottom < p.top + kVisibleHeight) p.bottom = To16(p.top + kVisibleHeight);
}

void ClipToActiveScreen(WindowParameters& parameters) { ClipToMainScreen(parameters); }

void DoZoom(GraphicsWindow window, Rect& rectangle, bool toStandard, bool front) {
  if (GetMacWindow(window) == nullptr) return;
  PlatformWindowRecord* record = window->platform;
  // Returns without writing rectangle when the window cannot zoom or is already in the wanted
  // state; Zoom relies on that.
  if (!record->zoomable || toStandard == record->zoomed) return;
  Windows::ZoomWindow(record->window, toStandard ? Windows::kInZoomOut : Windows::kInZoomIn, front);
  // Read after the zoom, so it is the new content that gets invalidated and handed back.
  GraphBase::GetPortRect(record->window, rectangle);
  Windows::InvalRect(record->window, rectangle);
  record->zoomed = toStandard;
}

void ZoomOut(GraphicsWindow window) { Zoom(window, true); }
void ZoomIn(GraphicsWindow window) { Zoom(window, false); }

void SetTitle(GraphicsWindow window, std::span<const char> title) {
  if (Strings::Length(title) > 0) Windows::SetTitle(GetMacWindow(window), title);
}

void BringToFront(GraphicsWindow window) {
  Windows::Window* w = GetMacWindow(window);
  Windows::ShowWindow(w);
  Windows::SelectWindow(w);
}

void Show(GraphicsWindow window) { Windows::ShowWindow(GetMacWindow(window)); }
void Hide(GraphicsWindow window) { Windows::HideWindow(GetMacWindow(window)); }

bool IsInFront(GraphicsWindow window) {
  Windows::Window* w = GetMacWindow(window);
  // The program's front window does not count as in front while another program is active.
  return w != nullptr && !MacEnv::gInBackground && Windows::FrontWindow() == w;
}

Windows::Window* GetMacWindow(GraphicsWindow window) {
  // Does not ask for a root as IsRoot does: any window with a platform record gives that record's
  // window.
  return window != nullptr && window->platform != nullptr ? window->platform->window : nullptr;
}

int GetColors(GraphicsWindow window) { return GetMacWindow(window) != nullptr ? Surface::kPixelDepth : 0; }

void Clear(GraphicsWindow window) { Graphics::ClearWindow(window); }

void Validate(GraphicsWindow window) {
  Windows::Window* w = GetMacWindow(window);
  Rect content;
  GraphBase::GetPortRect(w, content);
  // Marks the whole content as up to date, so the platform asks for no redraw of it.
  Windows::ValidRect(w, content);
}

int MenuBarHeight() { return Screen::MenuBarHeight(); }

GraphicsWindow MainRootWindow() { return Shell::RootWindow; }

void AllToFront() {}

void SetFrameWindowRect(const Rect&) {}
// Leaves the caller's rectangle unchanged, so it has to hold a usable value beforehand.
void GetFrameWindowRect(Rect&) {}

}  // namespace ModWindow
