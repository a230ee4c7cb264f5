/*
 * Keeps the program's menus in a table of records beside the platform's own menu objects and runs
 * the procedure bound to a chosen item. A menu is created, filled with items, given procedures and
 * then put into the menu bar; record and platform menu share one number, so a platform result
 * leads straight to its record. The records hold what owners asked for, while AdjustMenus works
 * out from them, the access level and EnableState what is shown enabled. A command passes from
 * ProcessMenuCommand to ExecuteMenuProc, which adjusts, checks the item and asks BeforeProc before
 * the call. The state is global and unlocked.
 */
#include "shell/ModMenus.h"

#include "foundation/Strings.h"
#include "foundation/TermIO.h"
#include "platform/Gestalt.h"
#include "platform/Menus.h"
#include "platform/Port.h"
#include "shell/MacEnv.h"
#include "shell/Mouse.h"

#include <cctype>
#include <cstdio>

namespace ModMenus {

MenuRecord Info[kMenus];
int FileMenu = 0;
int EditMenu = 0;
int HelpMenu = 0;
int SelectedMenu = 0;
int SelectedItem = 0;
int MinAccessLevel = 0;
BeforeProcedure BeforeProc = DefBeforeProc;
int EnableState = 0;
int QuitItem = 0;
bool QuitItemEnabled = true;
bool QuitCommandEnabled = true;
bool InMenuProc = false;
int HelpMenuID = 0;
int FirstHelpItem = 0;

namespace {

constexpr int kApplicationMenu = 1;
// Handle 1 is never given out, because a result for menu 1 means the application menu.
constexpr int kFirstHandle = 2;
// Gestalt's menu-layout bit: Quit lives in the application menu.
constexpr std::uint32_t kGestaltMenuMgrAttr = 0x6D656E75;  // 'menu'
constexpr std::int32_t kQuitInApplicationMenu = 2;

bool ValidHandle(int handle) { return handle >= 1 && handle < kMenus; }
// Tests only the table's range, not the menu's itemCount, so properties can be stored for an item
// that is yet to be appended.
bool ValidItem(int item) { return item >= 1 && item <= kMaxItems; }
// A record that holds a menu.
MenuRecord* Used(int handle) {
  if (!ValidHandle(handle) || Info[handle].menu == nullptr) return nullptr;
  return &Info[handle];
}
MenuRecord* UsedItem(int handle, int item) { return ValidItem(item) ? Used(handle) : nullptr; }

// Every property of an item but its text.
void ClearItem(MenuRecord& r, int item) {
  r.procedures[item] = nullptr;
  r.submenu[item] = 0;
  Strings::Clear(r.names[item]);
  r.enabled[item] = false;
  r.commandKey[item] = 0;
  r.accessLevel[item] = 0;
  r.checkMark[item] = false;
  r.selectable[item] = false;
}

// Starts at slot 0, so the menu's own name and selectable flag go too. The platform menu is only
// forgotten here; a caller that owns it has to dispose it first.
void ClearRecord(MenuRecord& r) {
  r.menu = nullptr;
  r.itemCount = 0;
  for (int i = 0; i <= kMaxItems; ++i) ClearItem(r, i);
}

// The platform state of an item (or of the title, item 0) to be switched on
// or off.
void ShowEnabled(MenuRecord& r, int item, bool on) {
  // The title has no access level of its own. An item of level 2 while MinAccessLevel is 1 is
  // shown disabled whatever on says; its enabled flag stays, so it returns once the level is
  // raised and the menus are adjusted.
  const bool allowed = r.selectable[item] && (item == 0 || r.accessLevel[item] <= MinAccessLevel);
  Menus::SetItemEnabled(r.menu, item, on && allowed);
}

// Leaves the access level out: ShowEnabled and GetItemEnabled each add that test themselves.
bool HasProcedure(const MenuRecord& r, int item) {
  return r.enabled[item] && r.selectable[item] && r.procedures[item] != nullptr;
}

void AdjustItems(MenuRecord& r) {
  for (int i = 1; i <= r.itemCount; ++i) ShowEnabled(r, i, HasProcedure(r, i));
}

// The part of an item's macro name after the menu's name and "_".
std::span<const char> OwnItemName(const MenuRecord& r, int item) {
  const std::span<const char> name = r.names[item];
  if (!MacEnv::CombinedNames) return name;
  // For menu "File" and item "File_Quit" prefix is 5, name[4] is the "_" and "Quit" remains. The
  // length is tested before the character is read, and a name that does not fit the pattern is
  // returned whole.
  const int prefix = Strings::Length(r.names[0]) + 1;
  if (Strings::Length(name) < prefix || name[prefix - 1] != '_') return name;
  return name.subspan(static_cast<std::size_t>(prefix));
}

// Stands in for items that carry a submenu: without a bound procedure HasProcedure would fail and
// AdjustItems would disable the item, and the submenu with it.
void NoItemProc() {}

// Plain: the text's name; combined: the menu's name, "_" and the text's
// combined name.
void DeriveItemName(MenuRecord& r, int item, std::span<const char> text) {
  if (!MacEnv::CombinedNames) {
    MakeMenuName(r.names[item], text, false);
    return;
  }
  char own[kTextSize];
  // "Save As..." in menu "File" becomes "File_SaveAs". The combined form drops any "_" of the
  // text, so the one added below separates the two parts.
  MakeMenuName(own, text, true);
  Strings::Assign(r.names[item], r.names[0]);
  Strings::Concat(r.names[item], "_");
  Strings::Concat(r.names[item], own);
}

void ApplyQuitCommand() {
  // State 1 still allows Quit; only state 2 or the owner's own flag turns it off. With Quit in the
  // File menu, or nowhere, QuitCommandEnabled is left as it is.
  if (QuitItem == -1) QuitCommandEnabled = EnableState != 2 && QuitItemEnabled;
}

}  // namespace

void InitModule() {
  for (MenuRecord& r : Info) ClearRecord(r);
  FileMenu = EditMenu = HelpMenu = 0;
  SelectedMenu = SelectedItem = 0;
  MinAccessLevel = 0;
  BeforeProc = DefBeforeProc;
  EnableState = 0;
  QuitItem = 0;
  QuitItemEnabled = true;
  QuitCommandEnabled = true;
  InMenuProc = false;
  HelpMenuID = FirstHelpItem = 0;
}

void CreateMenu(int& handle, std::span<const char> title) { CreateNamedMenu(handle, title, title); }

void CreateNamedMenu(int& handle, std::span<const char> name, std::span<const char> title) {
  // Zero doubles as "none found yet" in the loop condition, so the search stops at the first free
  // record.
  handle = 0;
  for (int h = kFirstHandle; h < kMenus && handle == 0; ++h) {
    if (Info[h].menu == nullptr) handle = h;
  }
  if (handle == 0) return;
  MenuRecord& r = Info[handle];
  MakeMenuName(r.names[0], name, MacEnv::CombinedNames);
  Strings::Assign(r.texts[0], title);
  if (Strings::Length(r.texts[0]) > 0) {
    // Compares with the other menus' macro names, not their titles, and reports the first match
    // only. It is a warning; creation goes on.
    for (int other = 1; other < kMenus; ++other) {
      if (other == handle || Info[other].menu == nullptr) continue;
      if (!Strings::EqualCap(r.texts[0], Info[other].names[0])) continue;
      char line[160];
      std::snprintf(line, sizeof line, "%s is already used as menu[%d].", r.texts[0], other);
      TermIO::WriteLine(line);
      break;
    }
  }
  // Passing the handle as the platform menu ID is what lets ProcessMenuCommand use the ID of a
  // result as a table index.
  r.menu = Menus::NewMenu(handle, r.texts[0]);
  if (r.menu == nullptr) {
    ClearRecord(r);
    // ClearRecord leaves texts alone, so the title stored above needs its own clearing.
    Strings::Clear(r.texts[0]);
    handle = 0;
    return;
  }
  r.itemCount = 0;
  r.selectable[0] = true;
}

void AppendMenu(int handle) {
  const MenuRecord* r = Used(handle);
  if (r == nullptr) return;
  // The help menu cannot be inserted before itself, so it gets 0, as does any menu while there is
  // no help menu.
  const int beforeHelp = handle != HelpMenu && Used(HelpMenu) != nullptr ? HelpMenu : 0;
  Menus::InsertMenu(r->menu, beforeHelp);
  Menus::DrawMenuBar();
}

void AppendItem(int handle, std::span<const char> text) {
  MenuRecord* r = Used(handle);
  if (r == nullptr || r->itemCount >= kMaxItems) return;
  const int n = r->itemCount + 1;
  // Only the very first character counts: " -" with a leading blank makes an ordinary item.
  const bool separator = Strings::Length(text) > 0 && text[0] == '-';
  if (separator) {
    // Drops whatever was stored for this slot beforehand, so that a separator has neither name nor
    // procedure.
    ClearItem(*r, n);
    Strings::Assign(r->texts[n], "-");
    Menus::AppendSeparator(r->menu);
  } else {
    // A name set beforehand is kept; AppendAbout depends on this.
    if (Strings::Length(r->names[n]) == 0) DeriveItemName(*r, n, text);
    Strings::Assign(r->texts[n], text);
    // The item is added with a blank and its text set afterwards, because the platform's append
    // call gives some characters a special meaning and setting the text does not.
    Menus::AppendItem(r->menu, " ");
    Menus::SetItemText(r->menu, n, r->texts[n]);
  }
  r->itemCount = n;
  // Must precede EnableItem, since ShowEnabled reads selectable. A new item starts enabled, but
  // the next AdjustMenus disables it unless a procedure has been bound by then.
  r->selectable[n] = !separator;
  EnableItem(handle, n, !separator);
}

void SetItemProc(int handle, int item, Procedure procedure) {
  MenuRecord* r = UsedItem(handle, item);
  if (r == nullptr) return;
  r->procedures[item] = procedure;
  // Binding overrides an earlier EnableItem with off, so an item that is to start disabled must be
  // disabled after this call. The screen follows at the next AdjustMenus.
  r->enabled[item] = procedure != nullptr;
}

void SetCommandKey(int handle, int item, char character) {
  MenuRecord* r = UsedItem(handle, item);
  // AttachMenu uses the platform item's command field to mark the submenu, and a key would
  // overwrite that mark.
  if (r == nullptr || r->submenu[item] != 0) return;
  r->commandKey[item] = character;
  Menus::SetItemCmd(r->menu, item, static_cast<unsigned char>(character));
}

void GetCommandKey(int handle, int item, char& character) {
  if (!ValidHandle(handle)) return;
  const MenuRecord* r = UsedItem(handle, item);
  character = r == nullptr ? '\0' : r->commandKey[item];
}

void EnableItem(int handle, int item, bool on) {
  MenuRecord* r = UsedItem(handle, item);
  if (r == nullptr) return;
  r->enabled[item] = on;
  // Looks at neither the procedure nor EnableState; AdjustMenus applies those later.
  ShowEnabled(*r, item, on);
}

bool GetItemEnabled(int handle, int item) {
  const MenuRecord* r = UsedItem(handle, item);
  if (r == nullptr || !HasProcedure(*r, item) || r->accessLevel[item] > MinAccessLevel) return false;
  // In a File menu of five items that is not selectable, item 5 can still be run while items 1 to
  // 4 cannot.
  return r->selectable[0] || (handle == FileMenu && item == r->itemCount);
}

void EnableMenu(int handle, bool on) {
  if (MenuRecord* r = Used(handle); r != nullptr) r->selectable[0] = on;
}

void CheckItem(int handle, int item, bool on) {
  MenuRecord* r = UsedItem(handle, item);
  if (r == nullptr) return;
  r->checkMark[item] = on;
  Menus::CheckItem(r->menu, item, on);
}

bool GetItemChecked(int handle, int item) {
  const MenuRecord* r = UsedItem(handle, item);
  return r != nullptr && r->checkMark[item];
}

void SetItemText(int handle, int item, std::span<const char> text) {
  MenuRecord* r = UsedItem(handle, item);
  if (r == nullptr) return;
  Strings::Assign(r->texts[item], text);
  Menus::SetItemText(r->menu, item, r->texts[item]);
}

namespace {

// A getter's text: untouched for an invalid handle, empty for a free record
// or an invalid item.
void GetField(int handle, int item, bool names, std::span<char> out) {
  if (!ValidHandle(handle)) return;
  // Item 0 means the menu itself and needs its own way, because UsedItem refuses 0.
  const MenuRecord* r = item == 0 ? Used(handle) : UsedItem(handle, item);
  if (r == nullptr) {
    Strings::Clear(out);
    return;
  }
  Strings::Assign(out, names ? r->names[item] : r->texts[item]);
}

}  // namespace

void GetItemText(int handle, int item, std::span<char> text) { GetField(handle, item, false, text); }
void GetMenuText(int handle, std::span<char> text) { GetField(handle, 0, false, text); }
void GetItemName(int handle, int item, std::span<char> name) { GetField(handle, item, true, name); }
void GetMenuName(int handle, std::span<char> name) { GetField(handle, 0, true, name); }

int CountItems(int handle) {
  const MenuRecord* r = Used(handle);
  return r == nullptr ? 0 : r->itemCount;
}

void MakeMenuName(std::span<char> name, std::span<const char> text, bool combined) {
  // "Page Setup... (P" ends at the "(" and gives "Page Setup..." when plain and "PageSetup" when
  // combined. The limit of kTextSize - 1 leaves room for the closing NUL.
  char out[kTextSize] = {};
  int n = 0;
  const int length = Strings::Length(text);
  int i = 0;
  while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
  for (; i < length && n < kTextSize - 1; ++i) {
    const char c = text[i];
    if (c == '\t' || c == '(' || c == ':') break;
    if (combined && (c == ' ' || c == '"' || c == '\'' || c == '+' || c == '.' || c == '=' || c == '[' ||
                     c == ']' || c == '_')) {
      continue;
    }
    out[n++] = c;
  }
  // Combined names never take in a blank, so only plain ones can end in one.
  if (!combined) {
    while (n > 0 && out[n - 1] == ' ') --n;
  }
  out[n] = '\0';
  Strings::Assign(name, out);
}

void AttachMenu(int submenu, int parent, int item) {
  MenuRecord* sub = Used(submenu);
  MenuRecord* r = UsedItem(parent, item);
  if (sub == nullptr || r == nullptr) return;
  r->submenu[item] = submenu;
  Menus::InsertMenu(sub->menu, Menus::kHierarchical);
  // The platform recognises a submenu by this command value and finds it by the mark, which holds
  // the menu ID: submenu 7 gets mark 7. SetCommandKey cannot be used, as it refuses items with a
  // submenu.
  Menus::SetItemCmd(r->menu, item, Menus::kHierarchicalCmd);
  Menus::SetItemMark(r->menu, item, static_cast<unsigned char>(submenu));
  SetItemProc(parent, item, NoItemProc);
}

bool IsHiarchical(int handle, int item) {
  const MenuRecord* r = UsedItem(handle, item);
  return r != nullptr && r->submenu[item] != 0;
}

void DeleteMenu(int& handle) {
  if (!ValidHandle(handle)) {
    handle = 0;
    return;
  }
  MenuRecord& r = Info[handle];
  for (int i = kMaxItems; i >= 1; --i) {
    if (r.submenu[i] != 0) {
      int sub = r.submenu[i];
      // The link is cut before the recursion, so menus attached in a circle do not recurse for
      // ever. A copy is passed because DeleteMenu sets its argument to 0.
      r.submenu[i] = 0;
      DeleteMenu(sub);
    }
  }
  // Tested only after the submenus: in a circle the recursion may already have disposed this very
  // menu.
  if (r.menu != nullptr) {
    // There is no system help menu here: ours is disposed like any other.
    if (handle == HelpMenu) HelpMenu = FirstHelpItem = HelpMenuID = 0;
    // Has to come before ClearRecord, which drops the only pointer kept here.
    Menus::DisposeMenu(r.menu);
    Menus::DrawMenuBar();
    ClearRecord(r);
  }
  handle = 0;
}

void DeleteItem(int handle, int item) {
  MenuRecord* r = UsedItem(handle, item);
  if (r == nullptr || item > r->itemCount) return;
  Menus::DeleteItem(r->menu, item);
  --r->itemCount;
  // Runs over all slots rather than itemCount, so properties stored ahead for later items move
  // too. Deleting item 2 of 5 brings 3, 4 and 5 to 2, 3 and 4.
  for (int i = item; i < kMaxItems; ++i) {
    Strings::Assign(r->names[i], r->names[i + 1]);
    Strings::Assign(r->texts[i], r->texts[i + 1]);
    r->procedures[i] = r->procedures[i + 1];
    r->enabled[i] = r->enabled[i + 1];
    r->submenu[i] = r->submenu[i + 1];
    r->commandKey[i] = r->commandKey[i + 1];
    r->accessLevel[i] = r->accessLevel[i + 1];
    r->checkMark[i] = r->checkMark[i + 1];
    r->selectable[i] = r->selectable[i + 1];
  }
  // The last slot has just been copied to the one below it and would otherwise stay as a
  // duplicate.
  ClearItem(*r, kMaxItems);
  Strings::Clear(r->texts[kMaxItems]);
}

void ClearMenuProcs() {
  // FileMenu, HelpMenu and the other variables keep their values, unlike in InitModule; Used gives
  // nil for such handles until the records are filled again.
  for (MenuRecord& r : Info) ClearRecord(r);
}

void AddQuitMenu(Procedure itemProcedure, Procedure quitProcedure) {
  QuitItem = 0;
  std::int32_t layout = 0;
  if (Gestalt::Gestalt(kGestaltMenuMgrAttr, layout) && (layout & kQuitInApplicationMenu) != 0) {
    QuitItem = -1;
  } else if (MenuRecord* r = Used(FileMenu); r != nullptr) {
    QuitItem = r->itemCount;
    // A match at position 0 is enough, so an own name such as "Quit Program" also counts as Quit.
    const bool lastIsQuit = QuitItem > 0 && Strings::SearchCap(OwnItemName(*r, QuitItem), "QUIT", 0) == 0;
    if (!lastIsQuit) {
      // With four other items the separator becomes item 5 and Quit item 6; in an empty File menu
      // Quit is item 1 and has no separator.
      if (r->itemCount > 0) {
        AppendItem(FileMenu, "-");
        QuitItem = r->itemCount;
      }
      AppendItem(FileMenu, "Quit");
      QuitItem = r->itemCount;
    }
    SetItemProc(FileMenu, QuitItem, itemProcedure);
    SetCommandKey(FileMenu, QuitItem, 'Q');
  }
  MacEnv::QuitProc = quitProcedure;
}

void EnableQuitMenu(bool on) {
  QuitItemEnabled = on;
  if (QuitItem > 0) EnableItem(FileMenu, QuitItem, on);
  ApplyQuitCommand();
}

// FileMenu is 0 when there is none, hence the test for handle 0; a QuitItem of -1 matches nothing
// because item must be positive.
bool IsQuitMenu(int handle, int item) { return handle != 0 && handle == FileMenu && item > 0 && item == QuitItem; }

bool IsQuitKey(char character) {
  char key = '\0';
  if (QuitItem > 0) GetCommandKey(FileMenu, QuitItem, key);
  // toupper is undefined for negative values, which a plain char above 127 may have, hence the
  // cast.
  const auto upper = [](char c) { return std::toupper(static_cast<unsigned char>(c)); };
  return key != '\0' && upper(character) == upper(key);
}

int CreateHelpMenu() {
  int handle = 0;
  CreateMenu(handle, "Help");
  HelpMenu = handle;
  FirstHelpItem = handle == 0 ? 0 : 1;
  return handle;
}

int CreateHelpMenuWithAboutAsOnlyItem() { return 0; }

void AppendAbout(int handle, std::span<const char> name) {
  MenuRecord* r = Used(handle);
  if (r == nullptr || r->itemCount >= kMaxItems) return;
  const int n = r->itemCount + 1;
  // Named before it is appended, so the macro name comes from "About" alone and does not vary with
  // the name shown behind it.
  DeriveItemName(*r, n, "About");
  char text[kTextSize] = "About ";
  Strings::Concat(text, name);
  AppendItem(handle, text);
  SetItemProc(handle, n, MacEnv::AboutLogo);
}

void AdjustMenus(bool redraw) {
  for (int h = kFirstHandle; h < kMenus; ++h) {
    MenuRecord& r = Info[h];
    if (r.menu == nullptr) continue;
    if (h == HelpMenu) {
      const bool active = EnableState == 0 && r.selectable[0];
      // The help items are recomputed in state 0, disabled in state 2 and left as they are in
      // state 1. A FirstHelpItem of 0 skips the loop.
      for (int i = FirstHelpItem; i >= 1 && i <= r.itemCount; ++i) {
        if (EnableState == 2 || !r.selectable[0]) {
          ShowEnabled(r, i, false);
        } else if (active) {
          ShowEnabled(r, i, HasProcedure(r, i));
        }
      }
      // The help title follows its own selectable flag only, whatever EnableState is.
      ShowEnabled(r, 0, true);
      continue;
    }
    const bool active = EnableState == 0 && r.selectable[0];
    // In an inactive menu only the title is switched off; its items keep their last shown state
    // until the menu is active again.
    if (active) AdjustItems(r);
    ShowEnabled(r, 0, active);
  }
  ApplyQuitCommand();
  if (redraw) Menus::DrawMenuBar();
}

void DisableAll(int& previous, bool keepHelp, bool redraw) {
  // Calls nest when each caller keeps its own previous: from 0 to 1 to 2, the inner ReEnableAll
  // gets 1 and the outer one 0.
  previous = EnableState;
  EnableState = keepHelp ? 1 : 2;
  AdjustMenus(redraw);
}

void ReEnableAll(int& previous, bool redraw) {
  EnableState = previous == 1 || previous == 2 ? previous : 0;
  AdjustMenus(redraw);
}

void ProcessMenuCommand(std::int32_t result) {
  Port::GrafPort* const port = Port::GetPort();
  SelectedMenu = SelectedItem = 0;
  // The unsigned cast keeps a high menu ID from turning negative: 0x80010005 gives menu 32769,
  // item 5, and 0x00030002 gives menu 3, item 2.
  const int menu = static_cast<int>(static_cast<std::uint32_t>(result) >> 16);
  const int item = static_cast<int>(static_cast<std::uint32_t>(result) & 0xFFFF);
  if (menu == kApplicationMenu) {
    // The about box does not pass through ExecuteMenuProc, so BeforeProc is not asked and
    // SelectedMenu stays 0.
    AdjustMenus(false);
    MacEnv::AboutLogo();
  } else if (HelpMenuID != 0 && menu == HelpMenuID && Used(HelpMenu) != nullptr) {
    ExecuteMenuProc(HelpMenu, item);
  } else {
    // A result of 0 ends here as well and is dropped, since handle 0 is invalid.
    ExecuteMenuProc(menu, item);
  }
  // Takes the highlight off the menu title, which stays lit while the procedure runs; then the
  // port current at entry returns, whatever the procedure selected.
  Menus::HiliteMenu(0);
  Port::SetPort(port);
}

void ProcessMenuKey(char character) {
  if (character == 0) return;
  ProcessMenuCommand(Menus::MenuKey(static_cast<unsigned char>(character)));
}

void ExecuteMenuProc(int handle, int item) {
  AdjustMenus(false);
  // BeforeProc is asked only about an item that may run. After a refusal neither the selection nor
  // the cursor has been touched.
  if (!GetItemEnabled(handle, item) || !BeforeProc(handle, item)) return;
  SelectedMenu = handle;
  SelectedItem = item;
  const int cursor = Mouse::GetCursorShape();
  // An item run from inside another's work (Quit, taken during a run)
  // leaves that work still running when it returns.
  const bool outer = InMenuProc;
  InMenuProc = true;
  Mouse::SetCursorShape(Mouse::kArrow);
  Info[handle].procedures[item]();
  Mouse::SetCursorShape(cursor);
  InMenuProc = outer;
}

bool ExecutingMenuProc() { return InMenuProc; }

bool DefBeforeProc(int, int) { return true; }

}  // namespace ModMenus
