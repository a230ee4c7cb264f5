/*
 * Keeps a terminal's cursor, scroll region, rendition and message state, and turns screen
 * operations into calls on TermScreen. Write puts characters in a pending buffer; DrawPending
 * later draws them as one run, and operations that move the cursor or change the screen call for
 * that before they go on. The visible cursor is an inversion on the screen, so moving it means
 * hiding it first. Layout derives lines and columns from the window and the font, and has to run
 * again when either changes. Cursor positions are 1-based for callers and 0-based in the record.
 */
#include "terminal/ANSITerm.h"

#include "foundation/Strings.h"
#include "foundation/platform/Clock.h"
#include "platform/Controls.h"
#include "platform/Events.h"
#include "platform/Fonts.h"
#include "platform/Pattern.h"
#include "platform/Port.h"
#include "platform/Shapes.h"
#include "platform/Windows.h"
#include "shell/Graphics.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"
#include "shell/ScrollBars.h"
#include "terminal/ANSIEvents.h"
#include "terminal/EditState.h"
#include "terminal/TermScreen.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace ANSITerm {

int CursorShape = kBlockCursor;
bool EnableApplicationMode = true;
bool ProcessingKeyWindow = false;
bool ReportFrontClick = true;
// Set by Initialize; Create returns null as long as it is null.
Buffer::NamedBuffer TerminalHeap = nullptr;
// The tick at which the next blink is due, shared by all terminals.
std::uint32_t BlinkTime = 0;

namespace {

constexpr char kTabGlyph = '_';
constexpr char kControlGlyph = 8;
constexpr int kLeftMargin = 5;
constexpr int kRightMargin = 2;
constexpr int kTopMargin = 3;
// The whole window: every caller wants the region to reach the last line.
constexpr std::int32_t kAllLines = 32767;
// Messages go to the last line instead of the scroll-bar band above this
// font size (points), and the band is this high.
constexpr int kBandFontLimit = 14;
constexpr int kBandHeight = 14;
// A band narrower than this covers the horizontal bar instead.
constexpr int kLeastBandWidth = 120;
constexpr int kGrowBoxRoom = 15;

// One observer serves all terminals. It is not owned, so it must outlive its use or be replaced by
// null.
Observer* observer = nullptr;

// Cursor positions may lie far outside the screen. Sums are made in 64 bits and clamped, so
// 2147483647 + 5 stays 2147483647 instead of wrapping to a negative position.
std::int32_t Saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// The operations call this before they do their work, so the observer sees the terminal as it was,
// with text possibly still pending.
void Observe(const TerminalRecord& t, Operation operation, std::int32_t a = 0, std::int32_t b = 0) {
  if (observer != nullptr) observer->Called(t, operation, a, b);
}

// The cursor line may lie above or below the region; drawing and erasing in the line are skipped
// then. The region's bottom is an exclusive bound.
bool LineShown(const TerminalRecord& t) { return t.cursorLine >= 0 && t.cursorLine < t.scrollRegionBottom; }

// The signed difference keeps the test right when the tick counter wraps.
bool BlinkDue() { return static_cast<std::int32_t>(Platform::Tick_Count() - BlinkTime) >= 0; }

// Toggles the cursor on the screen, or marks it not drawn where it cannot
// be drawn.
void DoInvertCursor(TerminalRecord& t) {
  // A column equal to the number of columns is let through: after a full line of 80 the cursor
  // stands at column 80, just right of the text, while 81 counts as outside.
  const bool outside = t.cursorColumn > t.columns || t.cursorColumn < 0 || !LineShown(t);
  // In the background no new cursor is drawn, but one still on the screen can be taken off.
  if (outside || (MacEnv::gInBackground && !t.cursorDrawn)) {
    t.cursorDrawn = false;
  } else {
    // The same inversion draws and removes the cursor, so cursorDrawn has to match the screen; if
    // it were wrong, hiding would draw a cursor.
    TermScreen::InvertCursor(t, CursorShape);
    t.cursorDrawn = !t.cursorDrawn;
  }
  BlinkTime = Platform::Tick_Count() + Events::GetCaretTime();
}

// The pending characters as one run at the cursor: those left of column 0
// are skipped, those right of the last column not shown; the column
// advances by all of them.
void DrawPending(TerminalRecord& t) {
  if (t.pendingCount == 0) return;
  const std::int64_t column = t.cursorColumn;
  // With the cursor at column -3 and six characters pending, three are skipped, the other three go
  // to columns 0 to 2, and the column ends at 3.
  const int skipped = static_cast<int>(std::min<std::int64_t>(column < 0 ? -column : 0, t.pendingCount));
  const int first = static_cast<int>(std::max<std::int64_t>(column, 0));
  if (LineShown(t) && first < t.columns && skipped < t.pendingCount) {
    // At column 78 of 80, two of six pending characters are shown, yet the column becomes 84. Text
    // does not wrap.
    const int shown = std::min(t.pendingCount - skipped, t.columns - first);
    const std::span<const char> run(t.pending + skipped, static_cast<std::size_t>(shown));
    // The cursor comes off while cursorColumn still names its cell, and before the run draws over
    // it.
    if (t.cursorDrawn) DoInvertCursor(t);
    TermScreen::Run(t, t.cursorLine, first, run);
    if (observer != nullptr) observer->Drew(t, t.cursorLine, first, run);
  }
  t.cursorColumn = Saturate(column + t.pendingCount);
  t.pendingCount = 0;
}

// The usual first step of an operation: text goes out at the old position and in the old
// rendition, and the cursor leaves the screen before its position changes.
void HideCursor(TerminalRecord& t) {
  DrawPending(t);
  if (t.cursorDrawn) DoInvertCursor(t);
}

void ShowCursor(TerminalRecord& t) {
  if (!t.cursorEnabled) return;
  if (t.cursorDrawn) {
    // A cursor already on the screen just has its next blink put off, so it stays visible while it
    // is being shown repeatedly.
    BlinkTime = Platform::Tick_Count() + Events::GetCaretTime();
  } else {
    DoInvertCursor(t);
  }
}

void SetRendition(TerminalRecord& t, int rendition) {
  // A value other than kHighlight or kInverse means kNormal. Highlight keeps the normal text mode
  // and differs in the rendition alone.
  t.rendition = rendition == kHighlight || rendition == kInverse ? rendition : kNormal;
  t.textMode = t.rendition == kInverse ? Graphics::kTextInverted : Graphics::kTextNormal;
}

Geometry::Rect PortRect(const TerminalRecord& t) { return Windows::GetWindowPort(t.window)->portRect; }

// The rectangle the text area is cut from.
Geometry::Rect BaseRect(const TerminalRecord& t) {
  const Graphics::GraphicsWindow g = t.graphicsWindow;
  // With scroll bars the terminal takes the whole port, and Layout keeps room for the bars;
  // without them it stays within the rectangle of its graphics window.
  if (t.hasScrollBars || g == nullptr) return PortRect(t);
  return Geometry::SetRect(g->left, g->top, g->right, g->bottom);
}

void Layout(TerminalRecord& t, std::int32_t top, std::int32_t bottom) {
  t.scrollRegionTop = top;
  // Forgets an open message: a later EndMessage finds nothing to restore, since the saved position
  // belonged to the old layout.
  t.messageSavedTop = -1;
  t.messageInBand = false;
  // A headless terminal has no pixels to measure, so its size stays fixed and only the region
  // changes.
  if (t.window == nullptr) {
    t.scrollRegionBottom = std::min(bottom, t.lines);
    return;
  }
  const int bar = t.hasScrollBars ? ScrollBars::ScrollBarWidth : 0;
  // Multiplied in 64 bits and limited, so a huge top line cannot overflow the coordinates.
  const std::int64_t topMargin =
      std::min<std::int64_t>(kTopMargin + (static_cast<std::int64_t>(top) - 1) * t.lineHeight, Surface::kMaxSide);
  const Geometry::Rect base = BaseRect(t);
  t.left = base.left + kLeftMargin;
  t.right = base.right - kRightMargin - bar;
  t.top = base.top + static_cast<int>(topMargin);
  t.bottom = base.bottom - bar;
  t.lines = std::max(0, (t.bottom - t.top) / t.lineHeight);
  // In a port 500 wide with a bar of 15, left is 5 and right 483; cells 7 wide then give (483 - 5
  // - 1) / 7 = 68 columns. A window too small for one cell gives 0.
  t.columns = std::clamp((t.right - t.left - 1) / t.characterWidth, 0, kMaxColumns);
  t.scrollRegionBottom = std::min(bottom, t.lines);
  t.textRect = Geometry::SetRect(t.left - 1, t.top, t.right, t.top + t.scrollRegionBottom * t.lineHeight);
  // Needs the new lines and columns, so it comes last.
  TermScreen::FitGrid(t);
}

// The font's measures, each at least a pixel.
void TakeFont(TerminalRecord& t) {
  const Graphics::GraphicsWindow g = t.graphicsWindow;
  const int factor = g != nullptr && g->platform != nullptr ? g->platform->sizeFactor : 1;
  t.fontNumber = g != nullptr ? g->fontNumber : Fonts::kCourier;
  t.fontSize = g != nullptr ? g->fontSize * factor : 0;
  const Fonts::FontInfo info = Fonts::GetFontInfo(t.fontNumber, t.fontSize, 0);
  t.ascent = info.ascent;
  t.descent = info.descent;
  t.maxWidth = info.widMax;
  t.leading = info.leading;
  // Layout and the mouse position divide by the line height and character width, so zero must not
  // get through.
  t.lineHeight = std::max(1, info.ascent + info.descent);
  // The advance of M is the cell width for the whole font, proportional fonts included.
  t.characterWidth = std::max(1, Fonts::GetGlyph(t.fontNumber, t.fontSize, 0, 'M').advance);
}

void Resize(TerminalRecord& t) {
  // Text written before the change is drawn while the old font and origin still hold.
  DrawPending(t);
  if (t.window != nullptr) TakeFont(t);
  // Back to the whole window: a region set by DECSTBM does not outlive a resize.
  Layout(t, 1, kAllLines);
  t.resized = true;
  if (&t != EditState::Console) return;
  // EditState keeps a copy of the console's size, which must follow it. The band is cut to a third
  // of the lines, at most 10 of 30.
  EditState::WindowWidth = t.columns;
  EditState::WindowHeight = t.lines;
  EditState::WindowBandSize = std::min(EditState::WindowBandSize, t.lines / 3);
}

void MoveTo(TerminalRecord& t, std::int32_t line, std::int32_t column) {
  t.cursorLine = line > t.scrollRegionBottom ? t.scrollRegionBottom - 1 : Saturate(std::int64_t{line} - 1);
  t.cursorColumn = Saturate(std::min<std::int64_t>(column, t.columns) - 1);
}

// The region scrolls by n lines from the cursor line (or line 0) down.
void ScrollRegion(TerminalRecord& t, std::int32_t from, std::int64_t n) {
  const int line = std::max(from, 0);
  const std::int64_t room = t.scrollRegionBottom - line;
  if (room <= 0) return;
  const int count = static_cast<int>(std::clamp<std::int64_t>(n, -room, room));
  TermScreen::ScrollLines(t, line, count);
}

// Serves ICH with sign 1 and DCH with sign -1. The cursor is hidden first, so pending text is
// drawn even when there turns out to be nothing to shift.
void ShiftLine(TerminalRecord& t, std::int32_t n, int sign) {
  HideCursor(t);
  if (n <= 0 || t.cursorColumn >= t.columns || !LineShown(t)) return;
  const int from = std::max(t.cursorColumn, 0);
  TermScreen::ShiftCells(t, t.cursorLine, from, sign * std::min(n, t.columns - from));
}

// Erases the 0-based columns from up to but not including to, both clamped to the line.
void EraseInLine(TerminalRecord& t, std::int64_t from, std::int64_t to) {
  DrawPending(t);
  // No inversion is done here: the erase itself has to wipe the cursor's cell, so a range that
  // leaves that cell out needs HideCursor first.
  t.cursorDrawn = false;
  if (!LineShown(t)) return;
  const int first = static_cast<int>(std::clamp<std::int64_t>(from, 0, t.columns));
  const int last = static_cast<int>(std::clamp<std::int64_t>(to, 0, t.columns));
  TermScreen::EraseCells(t, t.cursorLine, first, last);
}

void EraseToEnd(TerminalRecord& t) { EraseInLine(t, t.cursorColumn, t.columns); }

// The end is exclusive. Clamping both bounds to the region makes a range wholly outside it empty.
void EraseLinesOfRegion(TerminalRecord& t, std::int64_t from, std::int64_t to) {
  const int first = static_cast<int>(std::clamp<std::int64_t>(from, 0, t.scrollRegionBottom));
  const int last = static_cast<int>(std::clamp<std::int64_t>(to, 0, t.scrollRegionBottom));
  TermScreen::EraseLines(t, first, last);
}

// The whole window white again with its grow box and scroll bars, all in
// the whole port: clipped to the text, as the terminal draws, the bars
// would stay erased.
void RedrawWindow(const TerminalRecord& t) {
  TermScreen::Drawing drawing(t);
  Port::ClipRect(PortRect(t));
  Port::RGBBackColor(Color::kWhite);
  Port::BackPat(Pattern::kWhite);
  Shapes::EraseRect(PortRect(t));
  Windows::DrawGrowIcon(t.window);
  Controls::DrawControls(t.window);
}

// A font above the limit would not fit the band, so such a terminal uses its last line for
// messages.
bool UseBand(const TerminalRecord& t) {
  const Graphics::GraphicsWindow g = t.graphicsWindow;
  return t.window != nullptr && t.hasScrollBars && (g == nullptr || g->fontSize <= kBandFontLimit);
}

// The message band along the window's bottom, beside the horizontal bar.
void OpenBand(TerminalRecord& t) {
  const Geometry::Rect port = PortRect(t);
  const int bar = ScrollBars::ScrollBarWidth;
  int right = port.right - (bar - 1);
  t.bandCoversBar = false;
  if (t.horizontalScrollBar != nullptr) {
    right = ScrollBars::LeftPosition(port);
    // Where the horizontal bar leaves less than 120 pixels, the band runs over it up to the grow
    // box. The flag tells ClearMessage to bring the bar back.
    if (right - port.left < kLeastBandWidth) {
      right = port.right - kGrowBoxRoom;
      t.bandCoversBar = true;
    }
  }
  t.band = Geometry::SetRect(port.left, port.bottom - kBandHeight, right, port.bottom);
  t.top = port.bottom - bar + 3;
  t.messageInBand = true;
  // Editing on the console has to fit the band: 300 pixels with cells 7 wide give 42 - 1 = 41
  // columns.
  if (&t == EditState::Console) EditState::WindowWidth = Geometry::Width(t.band) / t.characterWidth - 1;
  TermScreen::EraseLines(t, 0, 1);
  Strings::Clear(t.messageText);
  MoveTo(t, 1, 1);
}

void Start(TerminalRecord& t) {
  HideCursor(t);
  // A second StartMessage without an EndMessage keeps the first saved position; otherwise the
  // band's own origin would be saved as that of the text.
  if (t.messageSavedTop < 0) {
    t.messageSavedLine = t.cursorLine;
    t.messageSavedColumn = t.cursorColumn;
    t.messageSavedTop = t.top;
  }
  if (!UseBand(t)) {
    // Without a band the message takes over the last line, whose old text is erased.
    MoveTo(t, t.lines, 1);
    EraseToEnd(t);
    return;
  }
  OpenBand(t);
}

void End(TerminalRecord& t) {
  // Draws what is left of the message while the origin is still the message's own.
  HideCursor(t);
  SetRendition(t, kNormal);
  // With no message open, the call does no more than hide the cursor and reset the rendition.
  if (t.messageSavedTop < 0) return;
  t.messageInBand = false;
  if (&t == EditState::Console) EditState::WindowWidth = t.columns;
  t.top = t.messageSavedTop;
  t.messageSavedTop = -1;
  t.cursorLine = t.messageSavedLine;
  t.cursorColumn = t.messageSavedColumn;
}

TerminalRecord* NewRecord(Buffer::NamedBuffer heap) {
  // Records made without a heap come from new. Close reads the heap field to choose between delete
  // and giving the memory back to the heap.
  if (heap == nullptr) return new TerminalRecord;
  void* memory = nullptr;
  Buffer::Allocate(heap, static_cast<std::int32_t>(sizeof(TerminalRecord)), memory);
  if (memory == nullptr) return nullptr;
  auto* t = new (memory) TerminalRecord;
  t->heap = heap;
  return t;
}

}  // namespace

bool Initialize() {
  CursorShape = kBlockCursor;
  EnableApplicationMode = true;
  ReportFrontClick = true;
  ANSIEvents::Reset();
  TerminalHeap = Buffer::Enter("/ANSITerm.Heap", Buffer::kHeap);
  // Fails when no buffer is obtained or when the one found under that name is not a heap.
  return TerminalHeap != nullptr && Buffer::GetOrganization(TerminalHeap) == Buffer::kHeap;
}

// Needs a successful Initialize and returns null when the heap has no room.
TerminalRecord* Create(bool hasScrollBars, Graphics::GraphicsWindow graphicsWindow) {
  if (graphicsWindow == nullptr || TerminalHeap == nullptr) return nullptr;
  TerminalRecord* t = NewRecord(TerminalHeap);
  if (t == nullptr) return nullptr;
  t->graphicsWindow = graphicsWindow;
  t->window = ModWindow::GetMacWindow(graphicsWindow);
  // Must be set before Resize, which reserves room for the bars according to this flag.
  t->hasScrollBars = hasScrollBars;
  BlinkTime = 0;
  SetRendition(*t, kNormal);
  Resize(*t);
  return t;
}

TerminalRecord* Open(Windows::Window* window, int fontNumber, int fontSize) {
  if (window == nullptr) return nullptr;
  // The window must have been made by ModWindow and still refer to its platform record; one whose
  // reference value already points to a terminal is refused.
  const auto* record = static_cast<const ModWindow::PlatformWindowRecord*>(Windows::GetRefCon(window));
  if (record == nullptr || std::memcmp(record->tag, "WIND", 4) != 0) return nullptr;
  // The font is set before Create, because Create measures it.
  Graphics::SetFont(record->root, fontNumber, fontSize, 0);
  return Create(false, record->root);
}

// Makes a terminal without a window, whose text is kept in the cell grid. Columns are cut to
// kMaxColumns, while sizes below 1 give null.
TerminalRecord* CreateHeadless(int lines, int columns) {
  if (lines < 1 || columns < 1) return nullptr;
  TerminalRecord* t = NewRecord(nullptr);
  t->lines = lines;
  t->columns = std::min(columns, kMaxColumns);
  t->scrollRegionBottom = lines;
  TermScreen::FitGrid(*t);
  return t;
}

void SetEventProcs(TerminalRecord* terminal, EventProc update, EventProc resize, void* userData) {
  if (terminal == nullptr) return;
  terminal->updateProc = update;
  terminal->resizeProc = resize;
  terminal->userData = userData;
}

void SetSize(TerminalRecord* terminal) {
  if (terminal != nullptr) Resize(*terminal);
}

void Close(TerminalRecord*& terminal) {
  if (terminal == nullptr) return;
  HideCursor(*terminal);
  std::fill(std::begin(terminal->tag), std::end(terminal->tag), 0);
  // Read before the destructor runs, as the record cannot be used afterwards.
  Buffer::NamedBuffer heap = terminal->heap;
  if (heap == nullptr) {
    delete terminal;
  } else {
    terminal->~TerminalRecord();
    void* memory = terminal;
    Buffer::Deallocate(heap, static_cast<std::int32_t>(sizeof(TerminalRecord)), memory);
  }
  // Clears the caller's own pointer, so closing through it again does nothing.
  terminal = nullptr;
}

// Queues the characters and returns how many there were. They reach the screen when the buffer
// fills up, at a later operation or at Update. A line feed does not move the cursor: like other
// control characters it becomes one glyph that takes up a column.
int Write(TerminalRecord* terminal, std::span<const char> text) {
  if (terminal == nullptr) return 0;
  const int length = Strings::Length(text);
  for (int i = 0; i < length; ++i) {
    if (terminal->pendingCount == kPendingSize) DrawPending(*terminal);
    char c = text[static_cast<std::size_t>(i)];
    if (c == '\t') {
      c = kTabGlyph;
    } else if (static_cast<unsigned char>(c) < 32) {
      c = kControlGlyph;
    }
    terminal->pending[terminal->pendingCount++] = c;
  }
  return length;
}

void Update(TerminalRecord* terminal) {
  if (terminal != nullptr) DrawPending(*terminal);
}

void GetSize(const TerminalRecord* terminal, int& lines, int& columns) {
  lines = terminal != nullptr ? terminal->lines : 0;
  columns = terminal != nullptr ? terminal->columns : 0;
}

void GetCUP(TerminalRecord* terminal, std::int32_t& line, std::int32_t& column) {
  line = 0;
  column = 0;
  if (terminal == nullptr) return;
  // The column advances when text is drawn, so pending characters must go out before the position
  // is read.
  DrawPending(*terminal);
  line = Saturate(std::int64_t{terminal->cursorLine} + 1);
  column = Saturate(std::int64_t{terminal->cursorColumn} + 1);
}

void GetMouseCUP(const TerminalRecord* terminal, std::int32_t& line, std::int32_t& column) {
  line = terminal != nullptr ? terminal->mouseLine : 0;
  column = terminal != nullptr ? terminal->mouseColumn : 0;
}

void BringToFront(TerminalRecord* terminal) {
  if (terminal != nullptr) ModWindow::BringToFront(terminal->graphicsWindow);
}

void CUP(TerminalRecord* terminal, std::int32_t line, std::int32_t column) {
  if (terminal == nullptr) return;
  Observe(*terminal, Operation::kCUP, line, column);
  HideCursor(*terminal);
  MoveTo(*terminal, line, column);
}

void CUU(TerminalRecord* terminal, std::int32_t n) {
  if (terminal == nullptr) return;
  Observe(*terminal, Operation::kCUU, n);
  HideCursor(*terminal);
  terminal->cursorLine = terminal->cursorLine < n ? 0 : Saturate(std::int64_t{terminal->cursorLine} - n);
}

void CUD(TerminalRecord* terminal, std::int32_t n) {
  if (terminal == nullptr) return;
  Observe(*terminal, Operation::kCUD, n);
  HideCursor(*terminal);
  // Not limited to the region: the cursor may go below it, and text written there is not shown
  // until it comes back.
  terminal->cursorLine = Saturate(std::int64_t{terminal->cursorLine} + n);
}

void CUF(TerminalRecord* terminal, std::int32_t n) {
  if (terminal == nullptr) return;
  Observe(*terminal, Operation::kCUF, n);
  HideCursor(*terminal);
  // May pass the last column; what is written beyond it advances the cursor without being shown.
  terminal->cursorColumn = Saturate(std::int64_t{terminal->cursorColumn} + n);
}

void CUB(TerminalRecord* terminal, std::int32_t n) {
  if (terminal == nullptr) return;
  Observe(*terminal, Operation::kCUB, n);
  HideCursor(*terminal);
  terminal->cursorColumn = terminal->cursorColumn < n ? 0 : Saturate(std::int64_t{terminal->cursorColumn} - n);
}

void IND(TerminalRecord* terminal) {
  if (terminal == nullptr) return;
  Observe(*terminal, Operation::kIND);
  HideCursor(*terminal);
  if (std::int64_t{terminal->cursorLine} + 1 < terminal->scrollRegionBottom) {
    ++terminal->cursorLine;
  } else {
    ScrollRegion(*terminal, 0, -1);
  }
}

void RI(TerminalRecord* terminal) {
  if (terminal == nullptr) return;
  Observe(*terminal, Operation::kRI);
  HideCursor(*terminal);
  if (terminal->cursorLine < 1) {
    // On the top line the cursor stays and the text moves down, leaving a blank line there.
    ScrollRegion(*terminal, 0, 1);
  } else {
    --terminal->cursorLine;
  }
}

void NEL(TerminalRecord* terminal) {
  if (terminal == nullptr) return;
  Observe(*terminal, Operation::kNEL);
  // Goes through the public IND, so an observer is told of kNEL and then of kIND.
  IND(terminal);
  terminal->cursorColumn = 0;
}

void IL(TerminalRecord* terminal, std::int32_t n) {
  if (terminal == nullptr) return;
  Observe(*terminal, Operation::kIL, n);
  HideCursor(*terminal);
  if (n <= 0 || terminal->cursorLine >= terminal->scrollRegionBottom) return;
  ScrollRegion(*terminal, terminal->cursorLine, n);
}

void DL(TerminalRecord* terminal, std::int32_t n) {
  if (terminal == nullptr) return;
  Observe(*terminal, Operation::kDL, n);
  HideCursor(*terminal);
  if (n <= 0 || terminal->cursorLine >= terminal->scrollRegionBottom) return;
  ScrollRegion(*terminal, terminal->cursorLine, -std::int64_t{n});
  // DL also returns the cursor to the first column, while IL leaves the column alone.
  terminal->cursorColumn = 0;
}

void ICH(TerminalRecord* terminal, std::int32_t n) {
  if (terminal == nullptr) return;
  Observe(*terminal, Operation::kICH, n);
  ShiftLine(*terminal, n, 1);
}

void DCH(TerminalRecord* terminal, std::int32_t n) {
  if (terminal == nullptr) return;
  Observe(*terminal, Operation::kDCH, n);
  ShiftLine(*terminal, n, -1);
}

void ECH(TerminalRecord* terminal, std::int32_t n) {
  if (terminal == nullptr) return;
  Observe(*terminal, Operation::kECH, n);
  if (n <= 0 || terminal->cursorColumn >= terminal->columns) {
    // Nothing is erased, but waiting text is drawn as the other operations do.
    DrawPending(*terminal);
    return;
  }
  EraseInLine(*terminal, terminal->cursorColumn, std::int64_t{terminal->cursorColumn} + n);
}

void ELb(TerminalRecord* terminal) {
  if (terminal == nullptr) return;
  Observe(*terminal, Operation::kELb);
  // The added 1 takes in the cursor's own cell, and 64 bits keep it from overflowing on a
  // saturated column.
  EraseInLine(*terminal, 0, std::int64_t{terminal->cursorColumn} + 1);
}

void ELc(TerminalRecord* terminal) {
  if (terminal == nullptr) return;
  Observe(*terminal, Operation::kELc);
  EraseInLine(*terminal, 0, terminal->columns);
  terminal->cursorColumn = 0;
}

void ELe(TerminalRecord* terminal) {
  if (terminal == nullptr) return;
  Observe(*terminal, Operation::kELe);
  EraseToEnd(*terminal);
}

void EDb(TerminalRecord* terminal) {
  if (terminal == nullptr) return;
  Observe(*terminal, Operation::kEDb);
  EraseInLine(*terminal, 0, std::int64_t{terminal->cursorColumn} + 1);
  EraseLinesOfRegion(*terminal, 0, terminal->cursorLine);
}

void EDe(TerminalRecord* terminal) {
  if (terminal == nullptr) return;
  Observe(*terminal, Operation::kEDe);
  EraseToEnd(*terminal);
  EraseLinesOfRegion(*terminal, std::int64_t{terminal->cursorLine} + 1, terminal->scrollRegionBottom);
}

void EDc(TerminalRecord* terminal) {
  if (terminal == nullptr) return;
  Observe(*terminal, Operation::kEDc);
  TerminalRecord& t = *terminal;
  DrawPending(t);
  // After an update or a change of size the window is measured again and its frame parts redrawn.
  // The pending update region is dropped first, as the whole window is about to be drawn anyway.
  if (t.resized && t.window != nullptr) {
    Windows::BeginUpdate(t.window);
    Windows::EndUpdate(t.window);
    Resize(t);
    if (t.hasScrollBars) RedrawWindow(t);
  }
  TermScreen::EraseLines(t, 0, t.scrollRegionBottom);
  t.cursorLine = 0;
  t.cursorColumn = 0;
  t.cursorDrawn = false;
  // Cleared at the end because Resize above sets it again; otherwise each EDc would redraw the
  // frame parts.
  t.resized = false;
}

void SGR(TerminalRecord* terminal, int rendition) {
  if (terminal == nullptr) return;
  Observe(*terminal, Operation::kSGR, rendition);
  HideCursor(*terminal);
  SetRendition(*terminal, rendition);
}

void DECSTBM(TerminalRecord* terminal, std::int32_t top, std::int32_t bottom) {
  if (terminal == nullptr) return;
  Observe(*terminal, Operation::kDECSTBM, top, bottom);
  // The region needs at least two lines, counted from 1; other values leave the old one in force.
  if (top <= 0 || top >= bottom) return;
  HideCursor(*terminal);
  Layout(*terminal, top, bottom);
}

void DECKPAM(TerminalRecord* terminal) {
  if (terminal == nullptr) return;
  Observe(*terminal, Operation::kDECKPAM);
  terminal->keypadApplicationMode = true;
}

void DECKPNM(TerminalRecord* terminal) {
  if (terminal == nullptr) return;
  Observe(*terminal, Operation::kDECKPNM);
  terminal->keypadApplicationMode = false;
}

void CursorOn(TerminalRecord* terminal) {
  if (terminal == nullptr) return;
  terminal->cursorEnabled = true;
  ShowCursor(*terminal);
}

void CursorOff(TerminalRecord* terminal) {
  if (terminal == nullptr) return;
  HideCursor(*terminal);
  terminal->cursorEnabled = false;
}

void CursorShow(TerminalRecord* terminal) {
  if (terminal != nullptr) ShowCursor(*terminal);
}

void CursorHide(TerminalRecord* terminal) {
  if (terminal != nullptr) HideCursor(*terminal);
}

void InvertCursor(TerminalRecord* terminal) {
  // A disabled cursor still on the screen may be toggled once, which takes it off.
  if (terminal != nullptr && (terminal->cursorEnabled || terminal->cursorDrawn)) DoInvertCursor(*terminal);
}

// A disabled cursor that is off the screen stays off: blinking never shows
// a cursor that its owner switched off.
void BlinkCursor(TerminalRecord* terminal) {
  if (BlinkDue()) InvertCursor(terminal);
}

void DoBlinkCursor(TerminalRecord* terminal) { BlinkCursor(terminal); }

void StartMessage(TerminalRecord* terminal) {
  if (terminal != nullptr) Start(*terminal);
}

void EndMessage(TerminalRecord* terminal) {
  if (terminal != nullptr) End(*terminal);
}

void ClearMessage(TerminalRecord* terminal) {
  if (terminal == nullptr) return;
  SetRendition(*terminal, kNormal);
  Start(*terminal);
  // Read before End, which clears messageInBand. Start and End together wipe the message area and
  // go back to the text.
  const bool coveredBar = terminal->messageInBand && terminal->bandCoversBar;
  End(*terminal);
  if (!coveredBar) return;
  // Hiding and showing the control makes it draw itself again where the band lay over it.
  Controls::HideControl(terminal->horizontalScrollBar);
  Controls::ShowControl(terminal->horizontalScrollBar);
}

void ScreenLine(const TerminalRecord* terminal, int line, std::span<char> text) {
  Strings::Clear(text);
  if (terminal == nullptr || line < 1 || line > terminal->lines || terminal->columns == 0) return;
  const char* row = terminal->cells.data() + static_cast<std::ptrdiff_t>(line - 1) * terminal->columns;
  // Trailing blanks are dropped, so an empty line comes back as empty text; written spaces at the
  // end cannot be told from cells never used.
  int length = terminal->columns;
  while (length > 0 && row[length - 1] == ' ') --length;
  Strings::Substring(text, std::span<const char>(row, static_cast<std::size_t>(terminal->columns)), 0, length);
}

int ScreenRendition(const TerminalRecord* terminal, int line, int column) {
  if (terminal == nullptr || line < 1 || line > terminal->lines || column < 1 || column > terminal->columns) {
    return -1;
  }
  return terminal->cellRenditions[static_cast<std::size_t>(line - 1) * terminal->columns + column - 1];
}

void ScreenMessage(const TerminalRecord* terminal, std::span<char> text) {
  Strings::Clear(text);
  if (terminal != nullptr) Strings::Assign(text, terminal->messageText);
}

void SetObserver(Observer* o) { observer = o; }

}  // namespace ANSITerm
