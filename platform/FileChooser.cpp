/*
 * Runs a modal dialog that walks through folders until a path is chosen or the dialog ends. Choose
 * keeps the state on its stack and publishes it through running, because the drawing and scrolling
 * callbacks get no state of their own. Enter loads a folder into entries and resets selection and
 * scroll range; ScrollTo then brings bar and list into step and redraws. The loop in Choose hands
 * each item hit to Enter, ScrollTo, ClickList or Take, and the last two report whether the choice
 * is complete.
 */
#include "platform/FileChooser.h"

#include "foundation/platform/Clock.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"
#include "platform/Input.h"
#include "platform/MacRoman.h"
#include "platform/PortState.h"
#include "platform/Shapes.h"
#include "platform/Text.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace FileChooser {

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string name;  // as the file system has it
  bool folder = false;
};

// selected and lastClicked index entries, with -1 for none. They mean something only for the
// listing they were set on, so whatever refills entries must reset them, as Enter does.
struct State {
  const Request* request = nullptr;
  Dialogs::Dialog* dialog = nullptr;
  fs::path folder;
  std::vector<Entry> entries;
  int selected = -1;
  int top = 0;  // the first entry shown
  std::uint32_t lastClick = 0;
  int lastClicked = -1;
};

// The chooser that runs; its list's drawing and scrolling find it here.
State* running = nullptr;

std::string Shown(const std::string& name) {
  std::string chars;
  // With a stand-in for what the set lacks the conversion cannot fail.
  MacRoman::FromUtf8(name, chars, '?');
  return chars;
}

Geometry::Rect ListRect(const State& s) { return Dialogs::GetItemRect(s.dialog, kListItem); }
// Whole rows only, but at least one, so that paging moves even in a very low list: a height of 100
// gives 100 / 16 = 6 rows.
int VisibleRows(const State& s) { return std::max(1, Geometry::Height(ListRect(s)) / kRowHeight); }

void DrawList(Dialogs::Dialog*, int) {
  if (running == nullptr) return;
  const State& s = *running;
  const Geometry::Rect r = ListRect(s);
  PortState::Scope scope(Windows::GetWindowPort(Dialogs::GetDialogWindow(s.dialog)));
  Port::PenNormal();
  Port::RGBBackColor(Color::kWhite);
  Port::BackPat(Pattern::kWhite);
  Port::TextFont(Controls::kSystemFont);
  Port::TextSize(Controls::kSystemSize);
  Port::TextFace(0);
  Port::TextMode(Port::kSrcOr);
  Shapes::EraseRect(r);
  // Rows begin one pixel below the top, so the last can reach past the frame: at height 160, ten
  // rows end at offset 161. The inset clip cuts that off, and long names too. It must be opened
  // again before FrameRect, whose outline lies outside it.
  Port::ClipRect(Geometry::InsetRect(r, 1, 1));
  const Fonts::FontInfo info = Text::GetFontInfo();
  for (int row = 0; row < VisibleRows(s); ++row) {
    const int index = s.top + row;
    if (index >= static_cast<int>(s.entries.size())) break;
    const int top = r.top + 1 + row * kRowHeight;
    if (index == s.selected) {
      Port::RGBForeColor(Color::kHilite);
      Shapes::PaintRect(Geometry::SetRect(r.left + 1, top, r.right - 1, top + kRowHeight));
    }
    Port::RGBForeColor(Color::kBlack);
    // Centres the line of text in its row and moves to the baseline: with ascent 12 and descent 3
    // that is (16 - 15) / 2 + 12 = 12 pixels below the top of the row.
    Port::MoveTo(r.left + 4, top + (kRowHeight - info.ascent - info.descent) / 2 + info.ascent);
    const Entry& e = s.entries[static_cast<std::size_t>(index)];
    const std::string text = Shown(e.name) + (e.folder ? "/" : "");
    Text::DrawText(std::span<const char>(text.data(), text.size()));
  }
  Port::ClipRect(Port::kWideOpen);
  Shapes::FrameRect(r);
}

void ScrollTo(State& s, int top) {
  Controls::Control* bar = Dialogs::GetItemControl(s.dialog, kScrollItem);
  Controls::SetControlValue(bar, top);
  // The first row comes from what the control reports, not from the value asked for. ScrollAction
  // passes positions unchecked, such as -1 for the up button at 0, and list and bar must still
  // agree.
  s.top = Controls::GetControlValue(bar);
  DrawList(s.dialog, kListItem);
}

void ScrollAction(Controls::Control* bar, int part) {
  if (running == nullptr) return;
  const int page = VisibleRows(*running);
  const int value = Controls::GetControlValue(bar);
  switch (part) {
    case Controls::kInUpButton:
      ScrollTo(*running, value - 1);
      break;
    case Controls::kInDownButton:
      ScrollTo(*running, value + 1);
      break;
    case Controls::kInPageUp:
      ScrollTo(*running, value - page);
      break;
    case Controls::kInPageDown:
      ScrollTo(*running, value + page);
      break;
    default:
      break;
  }
}

bool Shows(const State& s, const fs::directory_entry& e, bool folder) {
  const std::string name = e.path().filename().string();
  if (name.empty() || name[0] == '.') return false;
  // Folders pass before the filter is asked, since they are needed to get to other places whatever
  // the caller wants to see.
  if (folder) return true;
  if (s.request->kind == Kind::kFolder) return false;
  return s.request->filter == nullptr || s.request->filter(name, s.request->user);
}

void Enter(State& s, const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // A folder that cannot be read leaves folder, entries and selection untouched, so the dialog
  // goes on showing the previous one.
  if (ec) {
    Beep::SysBeep();
    return;
  }
  s.folder = folder;
  s.entries.clear();
  for (const fs::directory_entry& e : it) {
    // An entry whose kind cannot be found out counts as a file: is_directory answers false when it
    // sets the error.
    std::error_code kindError;
    const bool isFolder = e.is_directory(kindError);
    if (Shows(s, e, isFolder)) s.entries.push_back(Entry{e.path().filename().string(), isFolder});
  }
  // Names compare by their bytes, so "Zoo" sorts before "apple".
  std::sort(s.entries.begin(), s.entries.end(), [](const Entry& a, const Entry& b) {
    return a.folder != b.folder ? a.folder : a.name < b.name;
  });
  s.selected = -1;
  s.lastClicked = -1;
  const std::string shown = Shown(s.folder.string());
  Dialogs::SetItemText(s.dialog, kFolderItem, shown);
  Controls::Control* bar = Dialogs::GetItemControl(s.dialog, kScrollItem);
  // The highest first row still fills the list: 20 entries with 6 rows visible give 14, showing
  // entries 14 to 19. The new range must be in place before ScrollTo sets and reads back the
  // value.
  Controls::SetControlMaximum(bar, std::max(0, static_cast<int>(s.entries.size()) - VisibleRows(s)));
  ScrollTo(s, 0);
}

std::string FolderPath(const fs::path& folder) {
  std::string path = folder.string();
  // The root already ends with a slash and stays "/".
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

// Saving under the typed name: true when the path is chosen.
bool Save(State& s, std::string& path) {
  char typed[TextEdit::kMaxLength + 1];
  Dialogs::GetItemText(s.dialog, kNameItem, typed);
  const std::string name = MacRoman::ToUtf8(typed);
  // Refusing a slash keeps the typed text to a single path component, which is then joined to the
  // folder shown.
  if (name.empty() || name.find('/') != std::string::npos) {
    Beep::SysBeep();
    return false;
  }
  const fs::path target = s.folder / name;
  std::error_code ec;
  if (fs::is_directory(target, ec)) {
    Enter(s, target);
    Dialogs::SelectItemText(s.dialog, kNameItem, 0, TextEdit::kMaxLength);
    return false;
  }
  // An unset replaceUnasked tests as false and so leads to the alert. Any answer but item 2 goes
  // back to the dialog with nothing chosen.
  if (fs::exists(target, ec) && !(s.request->replaceUnasked && s.request->replaceUnasked(target.string()))) {
    Dialogs::ParamText(typed, {}, {}, {});
    if (Dialogs::Alert(kReplaceAlertID, nullptr) != 2) return false;
  }
  path = target.string();
  return true;
}

// Item 1; true when the choice is made.
bool Take(State& s, std::string& path) {
  const Entry* e = s.selected >= 0 ? &s.entries[static_cast<std::size_t>(s.selected)] : nullptr;
  switch (s.request->kind) {
    case Kind::kSave:
      return Save(s, path);
    // No selection is a valid answer here, unlike for opening: it means the folder being shown.
    case Kind::kFolder:
      path = FolderPath(e != nullptr ? s.folder / e->name : s.folder);
      return true;
    case Kind::kOpen:
      break;
  }
  if (e == nullptr) {
    Beep::SysBeep();
    return false;
  }
  if (e->folder) {
    // The joined path is a temporary built before the call. Enter clears entries, so e points to
    // nothing valid afterwards and must not be used again.
    Enter(s, s.folder / e->name);
    return false;
  }
  path = (s.folder / e->name).string();
  return true;
}

// A click in the list; true when a double click made the choice.
bool ClickList(State& s, std::string& path) {
  const Geometry::Rect r = ListRect(s);
  const Geometry::Rect content = Windows::ContentRect(Dialogs::GetDialogWindow(s.dialog));
  // The pointer is global while the list's rectangle is relative to the window's content, so the
  // content's top is taken off first.
  const int v = Input::Pointer().v - content.top;
  // The 1 is the frame line above the first row. With r.top 40 and v 75, (75 - 40 - 1) / 16 = 2,
  // the third row shown. The check below turns away clicks under the last entry.
  const int index = s.top + (v - r.top - 1) / kRowHeight;
  if (index < 0 || index >= static_cast<int>(s.entries.size())) return false;
  const std::uint32_t now = Platform::Tick_Count();
  // Both clicks must hit the same entry. The unsigned difference stays right when the tick count
  // wraps. Enter resets lastClicked, so a click in a new folder never pairs with one in the folder
  // before it.
  const bool twice = index == s.lastClicked && now - s.lastClick <= Events::GetDblTime();
  s.lastClick = now;
  s.lastClicked = index;
  // Must be set before the call of Take below, which reads the choice from selected.
  s.selected = index;
  DrawList(s.dialog, kListItem);
  const Entry& e = s.entries[static_cast<std::size_t>(index)];
  if (s.request->kind == Kind::kSave && !e.folder) {
    const std::string shown = Shown(e.name);
    Dialogs::SetItemText(s.dialog, kNameItem, shown);
  }
  if (!twice) return false;
  if (e.folder) {
    Enter(s, s.folder / e.name);
    return false;
  }
  // A double click on a file finishes only an open request; when saving it has merely copied the
  // name, and Save must still check it.
  return s.request->kind == Kind::kOpen && Take(s, path);
}

// Indexed by the value of Kind, so the order must follow that enumeration.
constexpr const char* kChooseTitles[] = {"Open", "Save", "Choose"};

void SetUp(State& s) {
  const Request& r = *s.request;
  Dialogs::Dialog* d = s.dialog;
  if (!r.prompt.empty()) Windows::SetTitle(Dialogs::GetDialogWindow(d), r.prompt);
  Dialogs::SetItemText(d, kChooseItem, std::string_view(kChooseTitles[static_cast<int>(r.kind)]));
  Dialogs::SetItemText(d, kMessageItem, r.message);
  if (r.kind == Kind::kSave) {
    Dialogs::SetItemText(d, kNameItem, r.name);
    Dialogs::SelectItemText(d, kNameItem, 0, TextEdit::kMaxLength);
  } else {
    Dialogs::HideItem(d, kNameLabelItem);
    Dialogs::HideItem(d, kNameItem);
  }
  Dialogs::SetDefaultItem(d, kChooseItem);
  Dialogs::SetCancelItem(d, kCancelItem);
  Dialogs::SetUserItemProc(d, kListItem, DrawList);
  Controls::SetControlAction(Dialogs::GetItemControl(d, kScrollItem), ScrollAction);
  std::error_code ec;
  fs::path start = r.folder.empty() ? fs::path() : fs::path(r.folder);
  // An error in the check counts as no folder, so a start that has vanished falls back to the
  // current directory.
  if (start.empty() || !fs::is_directory(start, ec)) start = fs::current_path(ec);
  Enter(s, start);
}

}  // namespace

bool Choose(const Request& request, std::string& path) {
  State s;
  s.request = &request;
  s.dialog = Dialogs::GetNewDialog(kDialogID);
  if (s.dialog == nullptr) return false;
  State* outer = running;
  // Must precede SetUp: Enter draws the list through DrawList, which does nothing while running is
  // null. The former value is put back at the end, so a chooser opened inside another leaves the
  // outer one working.
  running = &s;
  SetUp(s);
  Windows::Window* w = Dialogs::GetDialogWindow(s.dialog);
  Windows::ShowWindow(w);
  Windows::SelectWindow(w);
  std::string chosen;
  bool done = false;
  for (;;) {
    int item = 0;
    Dialogs::ModalDialog(nullptr, item);
    if (Dialogs::ModalEnded() || item == kCancelItem) break;
    if (item == kUpItem) Enter(s, s.folder.parent_path());
    // Reads the bar again after the hit, so that a value changed without ScrollAction still
    // reaches the list.
    if (item == kScrollItem) ScrollTo(s, Controls::GetControlValue(Dialogs::GetItemControl(s.dialog, kScrollItem)));
    if (item == kListItem && ClickList(s, chosen)) done = true;
    if (item == kChooseItem && Take(s, chosen)) done = true;
    if (done) break;
  }
  Dialogs::DisposeDialog(s.dialog);
  running = outer;
  // The choice is gathered in a local string, so the caller's path changes only on success.
  if (done) path = chosen;
  return done;
}

}  // namespace FileChooser
