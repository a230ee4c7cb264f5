/*
 * Turns a template into a window with a vector of items, each backed by a control, a text field or
 * a drawing procedure, and runs events against them. Modal is the centre: it waits for an event,
 * settles quit requests and the end of input itself, then offers the event to the filter and after
 * that to Handle, which passes it on to Key, Click or Update. Item numbers start at 1 and go
 * through ItemOf, where 0 means no item. The list of open dialogs serves to find a dialog by its
 * window and to pass a quit on to those behind. The parameter texts are shared by all dialogs and
 * put in when a static text is drawn or measured.
 */
#include "platform/Dialogs.h"

#include "platform/AppleEvents.h"
#include "platform/Beep.h"
#include "platform/Desktop.h"
#include "platform/Events.h"
#include "platform/PortState.h"
#include "platform/Resources.h"
#include "platform/Screen.h"
#include "platform/Session.h"
#include "platform/Shapes.h"
#include "platform/WindowTrack.h"
#include "platform/headless/Headless.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace Dialogs {

using Geometry::Point;
using Geometry::Rect;

namespace {

// One item of a dialog. Buttons, boxes and scroll bars have a control, edit and static texts have
// a field, and the remaining kinds have neither and may get a proc. Most branches below tell the
// kinds apart by which pointer is set.
struct Item {
  int kind = Resources::kUserItem;
  Rect rect;
  std::string text;  // static texts as written, with their ^0 .. ^3
  bool visible = true;
  Controls::Control* control = nullptr;
  TextEdit::Field* field = nullptr;
  UserItemProc proc = nullptr;
};

}  // namespace

// The items are added in GetNewDialog and their number stays the same afterwards, so a pointer
// from ItemOf holds until the dialog is disposed. A 0 in defaultItem, cancelItem or focus stands
// for none.
struct Dialog {
  int id = 0;
  Windows::Window* window = nullptr;
  std::vector<Item> items;
  int defaultItem = 0;
  int cancelItem = 0;
  int focus = 0;
  bool toldByCaller = false;
  // Set once the dialog has been written to stderr, so that later modal calls do not repeat it. It
  // is cleared when the default or cancel item is hit or the loop is ended from outside.
  bool told = false;
  // A quit request ended a modal loop of a dialog shown in front of this
  // one: this one's next modal loop ends at once as well.
  bool quitFromFront = false;
};

namespace {

std::vector<Dialog*> dialogs;
std::array<std::string, 4> params;
// Written by ModalDialog alone. Alert calls Modal directly and leaves this as it was.
bool modalEnded = false;

constexpr unsigned char kEnter = 3;
constexpr unsigned char kTab = 9;
constexpr unsigned char kReturn = 13;
constexpr unsigned char kEscape = 27;
// How long the modal loop sleeps between looks at the focus field's caret.
constexpr std::uint32_t kIdleTicks = 6;
// The frame around an edit item and the default button's outline.
constexpr int kEditFrame = 3;
constexpr int kOutlineGap = 4;

// The kind without the disabled flag, which is added to the same number. Comparing a raw kind
// would miss disabled items.
int Base(int kind) { return kind & ~Resources::kDisabled; }
bool Enabled(const Item& it) { return (it.kind & Resources::kDisabled) == 0; }
bool IsText(const Item& it) {
  return Base(it.kind) == Resources::kStaticTextItem || Base(it.kind) == Resources::kEditTextItem;
}
bool IsEdit(const Item& it) { return Base(it.kind) == Resources::kEditTextItem; }

// Gives null for a nil dialog and for numbers outside 1 to the item count. Callers rely on this to
// treat a focus, default or cancel item of 0 as absent without a test of their own.
Item* ItemOf(Dialog* d, int item) {
  if (d == nullptr || item < 1 || item > static_cast<int>(d->items.size())) return nullptr;
  return &d->items[static_cast<std::size_t>(item - 1)];
}

const Item* ItemOf(const Dialog* d, int item) { return ItemOf(const_cast<Dialog*>(d), item); }

// The control type for an item kind, or -1 for a kind that is not a control. GetNewDialog takes
// the -1 as the sign to look for a text item instead.
int ProcOf(int kind) {
  switch (Base(kind)) {
    case Resources::kButtonItem:
      return Controls::kPushButProc;
    case Resources::kCheckBoxItem:
      return Controls::kCheckBoxProc;
    case Resources::kRadioItem:
      return Controls::kRadioButProc;
    case Resources::kScrollBarItem:
      return Controls::kScrollBarProc;
    default:
      return -1;
  }
}

// Stops at the first zero character or at the end of the span, so the text need not be terminated,
// and then cuts it to the limit. An empty span gives an empty string.
std::string TextOf(std::span<const char> text, std::size_t limit) {
  std::string s(text.begin(), std::find(text.begin(), text.end(), '\0'));
  if (s.size() > limit) s.resize(limit);
  return s;
}

// Replaces ^0 to ^3 in one pass. With "disk" as the second text, "Erase ^1?" becomes "Erase
// disk?". A "^4" or a "^" at the end stays as written, and a "^0" inside an inserted text is not
// replaced in its turn.
std::string Substituted(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '^' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3') {
      out += params[static_cast<std::size_t>(text[i + 1] - '0')];
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

void DrawOutline(Dialog* d, const Item& it) {
  PortState::Scope scope(Windows::GetWindowPort(d->window));
  Port::PenNormal();
  Port::RGBForeColor(Color::kBlack);
  Port::PenSize(3, 3);
  Shapes::FrameRoundRect(Geometry::InsetRect(it.rect, -kOutlineGap, -kOutlineGap), 16, 16);
}

void DrawEditFrame(Dialog* d, const Item& it) {
  PortState::Scope scope(Windows::GetWindowPort(d->window));
  Port::PenNormal();
  Port::RGBForeColor(Color::kBlack);
  Shapes::FrameRect(Geometry::InsetRect(it.rect, -kEditFrame, -kEditFrame));
}

// The number must be that of an existing item, since the result of ItemOf is used unchecked.
// Hidden items draw nothing, which lets Redraw and DrawDialog call this without looking at
// visibility.
void DrawItem(Dialog* d, int n) {
  Item& it = *ItemOf(d, n);
  if (!it.visible) return;
  if (it.control != nullptr) {
    Controls::Draw1Control(it.control);
    if (n == d->defaultItem && Base(it.kind) == Resources::kButtonItem) DrawOutline(d, it);
  } else if (IsEdit(it)) {
    DrawEditFrame(d, it);
    TextEdit::Update(it.field);
  } else if (it.field != nullptr) {
    // Substituted afresh at each drawing, while it.text keeps its marks. That is how a later
    // ParamText shows up the next time the item is drawn.
    const std::string shown = Substituted(it.text);
    TextEdit::SetText(it.field, shown);
    TextEdit::Update(it.field);
  } else if (it.proc != nullptr) {
    it.proc(d, n);
  }
}

// The area an item covers with its frame or outline.
Rect Covered(const Item& it) { return Geometry::InsetRect(it.rect, -kOutlineGap - 1, -kOutlineGap - 1); }

void EraseArea(Dialog* d, const Rect& r) {
  PortState::Scope scope(Windows::GetWindowPort(d->window));
  Port::RGBBackColor(Color::kWhite);
  Port::BackPat(Pattern::kWhite);
  Shapes::EraseRect(r);
}

// Erases the item's area and draws again what lies there.
void Redraw(Dialog* d, int n) {
  // The area reaches 5 pixels beyond the item on each side, so an item from 10 to 30 erases 5 to
  // 35. This can cut into the frame or outline of a neighbour, and so items whose own areas
  // overlap it are drawn again too.
  const Rect area = Covered(*ItemOf(d, n));
  EraseArea(d, area);
  for (int k = 1; k <= CountItems(d); ++k) {
    if (k == n || !Geometry::EmptyRect(Geometry::SectRect(area, Covered(*ItemOf(d, k))))) DrawItem(d, k);
  }
}

// The item, its control and its field each hold a position of their own, so they have to move
// together. Otherwise clicks would be tested against a place other than the one drawn.
void MoveDown(Item& it, int by) {
  it.rect = Geometry::OffsetRect(it.rect, 0, by);
  if (it.control != nullptr) Controls::MoveControl(it.control, it.rect.left, it.rect.top);
  if (it.field != nullptr) TextEdit::SetView(it.field, it.rect);
}

// A static text with more lines than its item shows grows downwards, as
// far as the screen below the menu bar has room: the items below it move
// down and the window grows with it, moved up where it would leave the
// screen. The templates size their texts for the usual messages; a longer
// one would otherwise hide its last lines behind the buttons.
void FitText(Dialog* d, int n) {
  Item& it = *ItemOf(d, n);
  if (it.field == nullptr || IsEdit(it)) return;
  TextEdit::SetText(it.field, Substituted(it.text));
  const Rect screen = Screen::AvailableBounds();
  const Rect frame = Windows::StructureRect(d->window);
  // The smaller of what the text lacks and what the screen has left. A text needing 64 in an item
  // 32 high lacks 32, but a window 440 high on 460 available rows can grow by 20 only.
  const int grow = std::min(TextEdit::NeededHeight(it.field) - Geometry::Height(it.rect),
                            Geometry::Height(screen) - Geometry::Height(frame));
  // A text that fits, or a window with no room left, changes nothing. Items do not shrink back
  // when a shorter text is set later.
  if (grow <= 0) return;
  // Compares with the old bottom edge, so this must come before the item itself grows. Items that
  // start beside the text stay where they are.
  for (Item& below : d->items) {
    if (&below != &it && below.rect.top >= it.rect.bottom) MoveDown(below, grow);
  }
  it.rect.bottom += grow;
  TextEdit::SetView(it.field, it.rect);
  const Rect content = Windows::ContentRect(d->window);
  Windows::SizeWindow(d->window, Geometry::Width(content), Geometry::Height(content) + grow, true);
  // The frame was measured before the window grew, hence the added growth. A bottom at 450 growing
  // by 20 on a screen ending at 460 is 10 past, and the window moves up by 10.
  const int past = std::max(frame.bottom + grow - screen.bottom, 0);
  if (past > 0) Windows::MoveWindow(d->window, content.left, content.top - past, false);
  DrawDialog(d);
}

// The number must be an edit item's, or 0 to leave no field active. The old field is deactivated
// first, so two carets are not active at once.
void SetFocus(Dialog* d, int n) {
  if (d->focus == n) return;
  if (Item* old = ItemOf(d, d->focus)) TextEdit::Activate(old->field, false);
  d->focus = n;
  if (Item* now = ItemOf(d, n)) TextEdit::Activate(now->field, true);
}

// The next shown edit item after the focus, going round.
int NextEditItem(const Dialog* d) {
  const int count = CountItems(d);
  for (int step = 1; step <= count; ++step) {
    // With 5 items and the focus on 3 this visits 4, 5, 1, 2, 3. The focus comes last, so a single
    // edit item finds itself again, and a focus of 0 starts the search at item 1.
    const int n = (d->focus + step - 1) % count + 1;
    const Item& it = *ItemOf(d, n);
    if (IsEdit(it) && it.visible) return n;
  }
  return 0;
}

// An item that Return, Enter, Escape or Command-period may hit.
bool Usable(const Dialog* d, int n) {
  const Item* it = ItemOf(d, n);
  if (it == nullptr || !it->visible) return false;
  return it->control == nullptr || Controls::GetControlHilite(it->control) != Controls::kInactive;
}

// True when the key hits an item, which is then put in item. The command keys are settled first,
// so that none of them is typed into the focus field.
bool Key(Dialog* d, const EventQueue::EventRecord& e, int& item) {
  const auto ch = static_cast<unsigned char>(e.message & 0xFF);
  const bool command = (e.modifiers & EventQueue::kCmdKey) != 0;
  if ((command && ch == '.') || (!command && ch == kEscape)) {
    if (!Usable(d, d->cancelItem)) return false;
    item = d->cancelItem;
    return true;
  }
  if (command) return false;
  // When the default item is missing, hidden or inactive, the key is not used up here but goes on
  // to the focus field. A cancel key without a usable cancel item, in contrast, is dropped above.
  if ((ch == kReturn || ch == kEnter) && Usable(d, d->defaultItem)) {
    item = d->defaultItem;
    return true;
  }
  if (ch == kTab) {
    if (const int next = NextEditItem(d); next > 0) SelectItemText(d, next, 0, TextEdit::kMaxLength);
    return false;
  }
  Item* focus = ItemOf(d, d->focus);
  if (focus == nullptr || !focus->visible) return false;
  TextEdit::Key(focus->field, ch, e.modifiers);
  // A disabled edit item has still taken the key at this point. It is merely not reported, and the
  // modal loop goes on.
  if (!Enabled(*focus)) return false;
  item = d->focus;
  return true;
}

bool Click(Dialog* d, const EventQueue::EventRecord& e, int& item) {
  const Rect content = Windows::ContentRect(d->window);
  // Item rectangles are relative to the window's content. A click at 120, 90 in content starting
  // at 100, 50 becomes 20, 40.
  const Point local{e.where.h - content.left, e.where.v - content.top};
  for (int n = 1; n <= CountItems(d); ++n) {
    Item& it = *ItemOf(d, n);
    if (!it.visible || !Geometry::PtInRect(local, it.rect)) continue;
    if (it.control != nullptr) {
      // A control that finds none of its parts at the point lets the click through to a later item
      // that overlaps it.
      if (Controls::TestControl(it.control, local) == Controls::kNoPart) continue;
      // Tracking comes before the test for a disabled item, so such a control still follows the
      // mouse but is not reported. Tracking that ends on no part counts as no hit.
      if (Controls::TrackControl(it.control, local, Controls::GetControlAction(it.control)) == Controls::kNoPart || !Enabled(it)) return false;
    } else if (IsEdit(it)) {
      // The focus moves before the click is handed on, so the field is active when it sets its
      // caret. This happens for a disabled edit item as well.
      SetFocus(d, n);
      TextEdit::Click(it.field, local, (e.modifiers & EventQueue::kShiftKey) != 0, e.when);
    }
    if (!Enabled(it)) return false;
    item = n;
    return true;
  }
  return false;
}

void Update(Windows::Window* w) {
  Windows::BeginUpdate(w);
  if (Dialog* d = GetDialogFromWindow(w)) DrawDialog(d);
  Windows::EndUpdate(w);
}

// One event for the dialog; true when it hit an item.
bool Handle(Dialog* d, const EventQueue::EventRecord& e, int& item) {
  // Null events drive the caret through Idle, so the short sleep of the modal loop matters here.
  // Update events may concern another window, whereas an activate event counts only for this
  // dialog's own.
  switch (e.what) {
    case EventQueue::kNullEvent:
      if (Item* focus = ItemOf(d, d->focus)) TextEdit::Idle(focus->field);
      return false;
    case EventQueue::kUpdateEvt:
      Update(Events::EventWindow(e));
      return false;
    case EventQueue::kActivateEvt:
      if (Events::EventWindow(e) == d->window) {
        if (Item* focus = ItemOf(d, d->focus)) {
          TextEdit::Activate(focus->field, (e.modifiers & EventQueue::kActiveFlag) != 0);
        }
      }
      return false;
    case EventQueue::kMouseDown: {
      Windows::Window* w = nullptr;
      const int part = Windows::FindWindow(e.where, &w);
      // Also true when the click is on no window at all, as w is null then.
      if (w != d->window) {
        Beep::SysBeep();
        return false;
      }
      if (part == Windows::kInDrag) {
        WindowTrack::DragWindow(w, e.where, Screen::Bounds());
        return false;
      }
      return part == Windows::kInContent && Click(d, e, item);
    }
    case EventQueue::kKeyDown:
    case EventQueue::kAutoKey:
      return Key(d, e, item);
    default:
      return false;
  }
}

// ---- What a headless run shows ----------------------------------------------------

bool Shown(const Item& it) { return it.visible && (it.control == nullptr || Controls::IsControlVisible(it.control)); }

std::string ControlTitle(const Item& it) {
  char title[kMaxItemText + 1] = {};
  Controls::GetControlTitle(it.control, title);
  return title;
}

// A shown item that takes a click or a key, as the items line names it:
// "[N Title]", "[[N Title]]" for the default, "[N (x) Title]" for a box on,
// "[N "text"]" for an edit text; empty for the others.
std::string ItemEntry(const Dialog* d, int n) {
  const Item& it = *ItemOf(d, n);
  if (!Shown(it)) return {};
  const std::string number = std::to_string(n) + " ";
  switch (Base(it.kind)) {
    case Resources::kButtonItem:
      return n == d->defaultItem ? "[[" + number + ControlTitle(it) + "]]" : "[" + number + ControlTitle(it) + "]";
    case Resources::kCheckBoxItem:
    case Resources::kRadioItem:
      return "[" + number + (Controls::GetControlValue(it.control) != 0 ? "(x) " : "( ) ") + ControlTitle(it) + "]";
    case Resources::kEditTextItem:
      return "[" + number + "\"" + std::string(TextEdit::GetText(it.field)) + "\"]";
    default:
      return {};
  }
}

// Nobody sees a headless run's dialogs: the first time one runs, its
// title, its texts and its items go to stderr.
void Tell(Dialog* d) {
  // Shown texts go on lines of their own, and the entries of the items are gathered separately so
  // that they follow on one line. The flag is set before writing, and a dialog its caller has
  // announced is left out entirely.
  if (d->told || d->toldByCaller || !::Session::IsHeadless()) return;
  d->told = true;
  char title[kMaxItemText + 1] = {};
  Windows::GetTitle(d->window, title);
  std::string text = title[0] != '\0' ? std::string(title) + "\n" : std::string();
  std::string items;
  for (int n = 1; n <= CountItems(d); ++n) {
    const Item& it = *ItemOf(d, n);
    if (Base(it.kind) == Resources::kStaticTextItem && Shown(it)) {
      if (const std::string shown = Substituted(it.text); !shown.empty()) text += shown + "\n";
    }
    if (const std::string entry = ItemEntry(d, n); !entry.empty()) items += " " + entry;
  }
  std::fprintf(stderr, "%s %s\n", text.c_str(), items.c_str());
  std::fflush(stderr);
}

// A hit of a control of a told dialog: " -> N Title". The default and the
// cancel item end most dialogs: a dialog kept and shown again (a cached
// one) is told again then.
void TellHit(Dialog* d, int item) {
  // Writes nothing unless Tell has written the dialog before. Hits on texts and user items are
  // passed over because they have no control to take a title from.
  const Item* it = ItemOf(d, item);
  if (!d->told || it == nullptr || it->control == nullptr) return;
  std::fprintf(stderr, " -> %d %s\n", item, ControlTitle(*it).c_str());
  std::fflush(stderr);
  if (item == d->defaultItem || item == d->cancelItem) d->told = false;
}

// Takes both letter cases, since Shift or Caps Lock may be down. A repeated key from holding it
// does not count, as that arrives as kAutoKey.
bool IsQuitKey(const EventQueue::EventRecord& e) {
  const auto ch = static_cast<unsigned char>(e.message & 0xFF);
  return e.what == EventQueue::kKeyDown && (e.modifiers & EventQueue::kCmdKey) != 0 && (ch == 'q' || ch == 'Q');
}

// A quit request reaches every request the operator sees, not only the
// one in front that took it: a loop that runs a question of its own (a
// file chooser's replace question) would otherwise take the question's
// end for a Cancel and wait on.
void PassQuitBehind(const Dialog* front) {
  for (Dialog* shown : dialogs) {
    if (shown != front && Windows::IsVisible(shown->window)) shown->quitFromFront = true;
  }
}

// The modal loop; false when a quit request or the end of input ended it.
// Command-Q is the quit request here as the window's close box is, taken
// before the filter, which may keep every command key for its own.
bool Modal(Dialog* d, ModalFilter filter, int& item) {
  item = 0;
  if (d == nullptr) return false;
  // Used up by one call, and looked at before Tell, so a dialog about to end this way is not
  // written out first.
  if (d->quitFromFront) {
    d->quitFromFront = false;
    return false;
  }
  Tell(d);
  for (;;) {
    Headless::WaitingForOperator(Headless::Waiter::kRequest);
    EventQueue::EventRecord e;
    Events::WaitNextEvent(EventQueue::kEveryEvent | EventQueue::kHighLevelEventMask, e, kIdleTicks);
    // Rewritten as the quit event, so the key and the event share the one path below.
    if (IsQuitKey(e)) {
      e.what = EventQueue::kHighLevelEvent;
      e.message = AppleEvents::kQuitApplication;
    }
    if (e.what == EventQueue::kHighLevelEvent) {
      AppleEvents::Process(e);
      // Other high-level events are processed and the loop goes on. Neither the filter nor Handle
      // gets to see them.
      if (e.message != AppleEvents::kQuitApplication) continue;
      PassQuitBehind(d);
      d->told = false;
      return false;
    }
    // Tested only on a null event, so events that still arrive are worked through first. The
    // dialogs behind need no mark here, because their own loops ask InputEnded too.
    if (e.what == EventQueue::kNullEvent && Events::InputEnded()) {
      d->told = false;
      return false;
    }
    // An event the filter takes does not reach Handle. TellHit runs for hits from either one.
    if ((filter != nullptr && filter(d, e, item)) || Handle(d, e, item)) {
      TellHit(d, item);
      return true;
    }
  }
}

}  // namespace

// Makes the window hidden and registers the dialog before its items are added. Without a template
// or a window it returns nil and leaves nothing behind.
Dialog* GetNewDialog(int id) {
  const Resources::DialogTemplate* t = Resources::GetDialog(id);
  if (t == nullptr) return nullptr;
  Windows::Window* w = Windows::NewWindow(t->bounds, t->title, false, t->procID, true, false, nullptr);
  if (w == nullptr) return nullptr;
  Windows::SetKind(w, Windows::kDialogKind);
  auto* d = new Dialog;
  d->id = id;
  d->window = w;
  dialogs.push_back(d);
  for (const Resources::Item& ti : t->items) {
    Item it;
    it.kind = ti.kind;
    it.rect = ti.rect;
    if (const int proc = ProcOf(ti.kind); proc >= 0) {
      // A box or button runs from 0 to 1. A scroll bar starts with an empty range until the caller
      // sets one.
      const int maximum = proc == Controls::kScrollBarProc ? 0 : 1;
      it.control = Controls::NewControl(w, ti.rect, ti.text, true, 0, 0, maximum, proc, nullptr);
    } else if (IsText(it)) {
      it.field = TextEdit::New(w, ti.rect);
      if (IsEdit(it)) {
        TextEdit::SetText(it.field, ti.text);
      } else {
        it.text = ti.text;
      }
    }
    d->items.push_back(std::move(it));
  }
  // The focus is still 0 here, so this finds the first edit item in template order.
  if (const int first = NextEditItem(d); first > 0) SelectItemText(d, first, 0, TextEdit::kMaxLength);
  DrawDialog(d);
  // Comes after all items exist, because growing one text moves the items below it. A later text
  // is therefore measured at the place earlier ones have pushed it to.
  for (int n = 1; n <= CountItems(d); ++n) FitText(d, n);
  return d;
}

// Fields and controls belong to the window and go before it. The pointer is invalid afterwards,
// and the flush comes last so that the new picture no longer has the window.
void DisposeDialog(Dialog* d) {
  if (d == nullptr) return;
  for (Item& it : d->items) TextEdit::Dispose(it.field);
  Controls::KillControls(d->window);
  Windows::DisposeWindow(d->window);
  dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), d), dialogs.end());
  delete d;
  // The work that follows may keep the event loop waiting a while.
  Desktop::Flush();
}

Windows::Window* GetDialogWindow(const Dialog* d) { return d == nullptr ? nullptr : d->window; }

Dialog* GetDialogFromWindow(const Windows::Window* w) {
  if (w == nullptr) return nullptr;
  const auto it = std::find_if(dialogs.begin(), dialogs.end(), [w](const Dialog* d) { return d->window == w; });
  return it == dialogs.end() ? nullptr : *it;
}

Dialog* FrontDialog() { return GetDialogFromWindow(Windows::FrontWindow()); }

int GetDialogID(const Dialog* d) { return d == nullptr ? 0 : d->id; }

void TellsItself(Dialog* d) {
  if (d != nullptr) d->toldByCaller = true;
}

void ParamText(std::span<const char> p0, std::span<const char> p1, std::span<const char> p2,
               std::span<const char> p3) {
  const std::array<std::span<const char>, 4> all{p0, p1, p2, p3};
  // The texts are copied, so the caller's buffers may go away. Nothing is redrawn here, so a
  // dialog already on screen keeps its old words until its next drawing.
  for (std::size_t k = 0; k < all.size(); ++k) params[k] = TextOf(all[k], kMaxItemText);
}

int CountItems(const Dialog* d) { return d == nullptr ? 0 : static_cast<int>(d->items.size()); }

int GetItemKind(const Dialog* d, int item) {
  const Item* it = ItemOf(d, item);
  return it == nullptr ? kNoItem : it->kind;
}

Rect GetItemRect(const Dialog* d, int item) {
  const Item* it = ItemOf(d, item);
  return it == nullptr ? Rect{} : it->rect;
}

Controls::Control* GetItemControl(const Dialog* d, int item) {
  const Item* it = ItemOf(d, item);
  return it == nullptr ? nullptr : it->control;
}

TextEdit::Field* GetItemField(const Dialog* d, int item) {
  const Item* it = ItemOf(d, item);
  return it == nullptr ? nullptr : it->field;
}

void GetItemText(const Dialog* d, int item, std::span<char> text) {
  if (text.empty()) return;
  text[0] = '\0';
  const Item* it = ItemOf(d, item);
  if (it == nullptr) return;
  if (it->control != nullptr) {
    Controls::GetControlTitle(it->control, text);
    return;
  }
  // A static text is returned with its ^0 to ^3 unreplaced, unlike what the screen shows.
  const std::string_view s = IsEdit(*it) ? TextEdit::GetText(it->field) : std::string_view(it->text);
  // One place is kept for the closing zero. A span of 10 receives 9 characters of a 12-character
  // text.
  const std::size_t n = std::min(s.size(), text.size() - 1);
  std::copy_n(s.begin(), n, text.begin());
  text[n] = '\0';
}

void SetItemText(Dialog* d, int item, std::span<const char> text) {
  Item* it = ItemOf(d, item);
  if (it == nullptr) return;
  if (it->control != nullptr) {
    Controls::SetControlTitle(it->control, text);
    if (item == d->defaultItem) Redraw(d, item);
  } else if (IsEdit(*it)) {
    TextEdit::SetText(it->field, TextOf(text, TextEdit::kMaxLength));
    Redraw(d, item);
  } else if (it->field != nullptr) {
    it->text = TextOf(text, kMaxItemText);
    // The old text is erased and the new one drawn at the present size first. FitText then grows
    // the item if lines are missing and redraws the whole dialog.
    Redraw(d, item);
    FitText(d, item);
  }
}

void SelectItemText(Dialog* d, int item, int start, int end) {
  Item* it = ItemOf(d, item);
  if (it == nullptr || !IsEdit(*it)) return;
  SetFocus(d, item);
  TextEdit::SetSelect(it->field, start, end);
}

int GetKeyboardFocus(const Dialog* d) { return d == nullptr ? 0 : d->focus; }

void ShowItem(Dialog* d, int item) {
  Item* it = ItemOf(d, item);
  if (it == nullptr || it->visible) return;
  // Has to be set before Redraw, which would otherwise skip the item.
  it->visible = true;
  Controls::ShowControl(it->control);
  Redraw(d, item);
}

void HideItem(Dialog* d, int item) {
  Item* it = ItemOf(d, item);
  if (it == nullptr || !it->visible) return;
  it->visible = false;
  Controls::HideControl(it->control);
  // The item already counts as hidden, so the search cannot choose it again. With no other edit
  // item shown it gives 0, and the focus is cleared.
  if (d->focus == item) SetFocus(d, NextEditItem(d));
  Redraw(d, item);
}

bool IsItemVisible(const Dialog* d, int item) {
  const Item* it = ItemOf(d, item);
  return it != nullptr && it->visible;
}

void SetDefaultItem(Dialog* d, int item) {
  if (d == nullptr || d->defaultItem == item) return;
  const int old = d->defaultItem;
  // Changed before the two redraws, so that the old item is drawn without its outline and the new
  // one with it. The tests leave out 0 and numbers that are not there.
  d->defaultItem = item;
  if (ItemOf(d, old) != nullptr) Redraw(d, old);
  if (ItemOf(d, item) != nullptr) Redraw(d, item);
}

int GetDefaultItem(const Dialog* d) { return d == nullptr ? 0 : d->defaultItem; }

void SetCancelItem(Dialog* d, int item) {
  if (d != nullptr) d->cancelItem = item;
}

int GetCancelItem(const Dialog* d) { return d == nullptr ? 0 : d->cancelItem; }

void SetUserItemProc(Dialog* d, int item, UserItemProc proc) {
  Item* it = ItemOf(d, item);
  // Other kinds are refused, since DrawItem would pass over their proc whenever a control or field
  // is set.
  if (it == nullptr || Base(it->kind) != Resources::kUserItem) return;
  it->proc = proc;
  Redraw(d, item);
}

void DrawDialog(Dialog* d) {
  if (d == nullptr) return;
  // Makes the dialog's port the current one, which is the port GetPortBounds then answers for.
  const PortState::Scope scope(Windows::GetWindowPort(d->window));
  EraseArea(d, Port::GetPortBounds());
  for (int n = 1; n <= CountItems(d); ++n) DrawItem(d, n);
}

void Cut(Dialog* d) {
  if (Item* focus = ItemOf(d, d == nullptr ? 0 : d->focus)) TextEdit::Cut(focus->field);
}

void Copy(Dialog* d) {
  if (Item* focus = ItemOf(d, d == nullptr ? 0 : d->focus)) TextEdit::Copy(focus->field);
}

void Paste(Dialog* d) {
  if (Item* focus = ItemOf(d, d == nullptr ? 0 : d->focus)) TextEdit::Paste(focus->field);
}

bool ItemCenter(const Dialog* d, int item, Point& global) {
  const Item* it = ItemOf(d, item);
  if (it == nullptr || !it->visible) return false;
  const Rect content = Windows::ContentRect(d->window);
  // The middle of the item plus the content's origin. An item from 20 to 80 in content starting at
  // 100 gives 150 across.
  global = Point{content.left + (it->rect.left + it->rect.right) / 2, content.top + (it->rect.top + it->rect.bottom) / 2};
  return true;
}

// With no dialog in front, Modal returns at once, leaving item 0 and ModalEnded true.
void ModalDialog(ModalFilter filter, int& item) { modalEnded = !Modal(FrontDialog(), filter, item); }

bool ModalEnded() { return modalEnded; }

int Alert(int id, ModalFilter filter) {
  Dialog* d = GetNewDialog(id);
  if (d == nullptr) return -1;
  SetDefaultItem(d, 1);
  Windows::ShowWindow(d->window);
  Windows::SelectWindow(d->window);
  int item = 0;
  // A filter may take an event and report 0, which does not end the alert. Modal returning false
  // does, and the dialog is then disposed as after a hit.
  while (Modal(d, filter, item) && item <= 0) {
  }
  DisposeDialog(d);
  return item;
}

}  // namespace Dialogs
