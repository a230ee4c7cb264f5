/*
 * Runs a dialog in which the operator edits one item of another dialog, or that dialog itself as
 * item 0. ConfigureDialog picks the target; InitValues copies its record into OriginalRecord and
 * WorkRecord, SetValues shows WorkRecord in the fields and GetValues reads them back.
 * DoHandleUpdate writes WorkRecord into the target, while Cancel and a move to another item bring
 * OriginalRecord back. A few check boxes and the justification list are bound directly to
 * WorkRecord. The editing dialog is opened on first use and afterwards only hidden, so its record,
 * item vector and working copies are shared by successive edits.
 */
#include "dialogs/ModDialogConfig.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "dialogs/FontPicker.h"
#include "dialogs/ModColorPicker.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogTools.h"
#include "foundation/Decode.h"
#include "foundation/Encode.h"
#include "foundation/IOBase.h"
#include "foundation/RealTime.h"
#include "foundation/Strings.h"
#include "foundation/TermIO.h"
#include "shell/Graphics.h"
#include "shell/MacEnv.h"
#include "shell/MacrosTools.h"
#include "terminal/ANSIBase.h"
#include "terminal/ANSITerm.h"

namespace ModDialogConfig {

using namespace ModDialogUt;

DialogRecord ConfigDialog;
// Points at the dialog's own record while nothing is being configured, so it is never null; Leave
// recognises that case and brings no other dialog forward.
DialogRecord* ConfiguredDialogPtr = &ConfigDialog;
int SelectedItem = 0;
char PictFile[256] = "";

namespace {

// Last of the run starting at kLengthItem that InitValues enables for numeric types alone.
constexpr int kDigitsLabel = 28;
constexpr int kExecutableItem = 36;
constexpr int kVisibleItem = 37;
constexpr int kEnabledItem = 38;
constexpr int kFrontOnlyItem = 43;
constexpr int kAnyModifierItem = 44;
constexpr int kJustificationItem = 45;
constexpr int kInvertedItem = 46;
constexpr int kFormatCount = 4;
constexpr int kStyleCount = 7;
// Keeps the five low bits of the held-modifier mask.
constexpr int kModifierBits = 0x1F;
// Seconds between two inversions of the field while SelectKey waits.
constexpr double kBlinkInterval = 0.33;
constexpr char kEscape = 27;

// Slot 0 is the dialog itself, hence one more entry than there are items.
DialogItem* ConfigItemVector[kItemCount + 1] = {};
// The target as it was when chosen. Update does not refresh this copy, so Cancel also takes back
// changes already made visible with Update.
DialogItem OriginalRecord;
// Bind hands out addresses of fields in this record, so it has to stay one static object that is
// overwritten and never replaced.
DialogItem WorkRecord;
// Null until InitModule or ConfigureDialog sets it; SelectKey calls it without a test.
BackgroundUpdate UpdateBackgroundProc = nullptr;
// Done was pressed: closing the window is Done.
bool doneClosing = false;

// Stands in when the caller of ConfigureDialog passes no redraw procedure.
bool NoBackground() { return false; }

// ---- The dialog's items -----------------------------------------------------------

struct Spec {
  int type;
  const char* text;
  int left;
  // Vertical position is given by the lower edge, as in the b: fields of the dialog, not by the
  // top.
  int bottom;
  int width;
  int height;
};

// Items 1..47 as left, bottom, width, height.
constexpr Spec kSpecs[kItemCount] = {
    {kButton, "Done", 403, 160, 68, 18},        {kButton, "Cancel", 324, 160, 68, 18},
    {kButton, "Update", 249, 160, 68, 18},      {kButton, "High Col", 276, 132, 70, 18},
    {kButton, "Back Col", 276, 111, 70, 18},    {kEditText, "", 156, 158, 84, 16},
    {kText, "Goto Item", 83, 158, 70, 16},      {kDrag, "", 104, 24, 40, 16},
    {kText, "l:", 81, 24, 19, 16},              {kDrag, "", 175, 24, 40, 16},
    {kText, "b:", 151, 24, 19, 16},             {kDrag, "", 246, 24, 40, 16},
    {kText, "w:", 223, 24, 19, 16},             {kDrag, "", 317, 24, 40, 16},
    {kText, "h:", 294, 24, 19, 16},             {kDrag, "", 104, 45, 40, 16},
    {kText, "l:", 81, 45, 19, 16},              {kDrag, "", 175, 45, 40, 16},
    {kText, "b:", 151, 45, 19, 16},             {kText, "Rect", 10, 24, 66, 16},
    {kText, "Position", 10, 45, 66, 16},        {kEditText, "", 84, 66, 110, 16},
    {kText, "Text", 10, 66, 76, 16},            {kEditText, "", 204, 66, 50, 16},
    {kDrag, "", 84, 87, 50, 16},                {kText, "Length", 10, 87, 76, 16},
    {kDrag, "", 204, 87, 50, 16},               {kText, "Digits", 144, 87, 52, 16},
    {kButton, "Font:  ", 10, 108, 124, 16},     {kDrag, "", 204, 108, 50, 16},
    {kText, "Size", 144, 108, 52, 16},          {kList, "", 11, 129, 123, 16},
    {kUser, "", 255, 129, 66, 16},              {kUser, "", 188, 129, 66, 16},
    {kText, "Key", 144, 129, 52, 16},           {kCheckBox, "executable", 372, 23, 110, 16},
    {kCheckBox, "visible", 372, 38, 110, 16},   {kCheckBox, "enabled", 372, 53, 110, 16},
    {kRadioButton, "integer", 372, 72, 110, 16}, {kRadioButton, "fixed", 372, 87, 110, 16},
    {kRadioButton, "scientific", 372, 102, 110, 16}, {kRadioButton, "engineering", 372, 117, 110, 16},
    {kCheckBox, "front only", 261, 76, 110, 16}, {kCheckBox, "any modifier", 261, 91, 110, 16},
    {kList, "", 281, 43, 76, 14},               {kCheckBox, "inverted", 261, 61, 110, 16},
    {kButton, "PICT", 8, 160, 68, 18},
};

// Limits of the numbers the operator can drag to; Fill passes them to FillDragField, so GetValues
// relies on them and checks no range itself.
struct DragRange {
  int item;
  int minimum;
  int maximum;
};
constexpr DragRange kDragRanges[] = {{kLeftItem, -4000, 4000},    {kBottomItem, -4000, 4000},
                                     {kWidthItem, -4000, 4000},   {kHeightItem, -4000, 4000},
                                     {kIndentItem, 0, 1000},      {kBaselineItem, 0, 1000},
                                     {kLengthItem, 0, 79},        {kDigitsItem, 0, 20},
                                     {kSizeItem, 5, 48}};

constexpr const char* kStyleNames[kStyleCount] = {"bold", "italic", "underline", "outline",
                                                  "shadow", "condense", "extend"};

// No range check: n must be 0..kItemCount and the record must have been initialized.
DialogItem& Field(int n) { return *ConfigDialog.Items[n]; }

// The types for which digits, length and number format have a meaning; the others get these fields
// disabled or hidden.
bool IsNumeric(int type) { return type == kMultiCheck || type == kFramedNumber || type == kDrag; }
// Touches a to z alone, so digits, signs and accented letters keep their value.
char Capital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
int Rounded(double x) { return static_cast<int>(std::lround(x)); }

// Valid for the drag fields only, whose values Fill creates as 32-bit integers.
std::int32_t Number(int n) { return *static_cast<const std::int32_t*>(Field(n).Value); }
void SetNumber(int n, int value) { *static_cast<std::int32_t*>(Field(n).Value) = value; }
// For the four format buttons, whose value is a single byte.
std::uint8_t& Byte(int n) { return *static_cast<std::uint8_t*>(Field(n).Value); }

// Looked up on each call because dialog and item can change between two commands. The callers
// treat null as nothing to do.
DialogItem* Configured() { return ItemOf(ConfiguredDialogPtr, SelectedItem); }

// Runs the configured dialog's resize procedure with its context.
void Resize(int item) {
  ModDialogTools::DialogContext context;
  // If the context cannot be taken the resize procedure is not run at all, since it would work on
  // the wrong current dialog.
  if (!ModDialogTools::GetState(context, ConfiguredDialogPtr)) return;
  ConfiguredDialogPtr->ResizeProc(item);
  ModDialogTools::ResetState(context);
}

void RedrawConfigured() {
  ModDialog::Clear(ConfiguredDialogPtr);
  ModDialog::Update(ConfiguredDialogPtr);
}

// ---- Title -----------------------------------------------------------------------------

void SetTitleText(std::span<char> title) {
  const DialogRecord* d = ConfiguredDialogPtr;
  // The macro name appears when names are kept apart and the dialog has one. Item 0 of such a
  // dialog reads: Dialog: "Setup", followed by the ID name. An item named Start reads: Configure:
  // "Setup Start", followed by its type in parentheses.
  const bool macroName = !MacEnv::CombinedNames && Strings::Length(d->MacroName) > 0;
  if (SelectedItem == 0) {
    Strings::Assign(title, "Dialog: ");
    if (macroName) {
      Strings::Concat(title, "\"");
      Strings::Concat(title, d->MacroName);
      Strings::Concat(title, "\", ");
    }
    Strings::Concat(title, d->IDName);
    return;
  }
  const DialogItem& item = *d->Items[SelectedItem];
  Strings::Assign(title, "Configure: \"");
  if (Strings::Length(item.Name) == 0) {
    Strings::Concat(title, "unnamed");
  } else {
    if (macroName) {
      Strings::Concat(title, d->MacroName);
      Strings::Concat(title, " ");
    }
    Strings::Concat(title, item.Name);
  }
  Strings::Concat(title, "\" (");
  Strings::Concat(title, std::string_view(TypeName(item.Type)));
  if (item.Macro) Strings::Concat(title, ",macro");
  Strings::Concat(title, ")");
}

void ShowTitle() {
  char title[kNameSize] = "";
  SetTitleText(title);
  ModDialog::SetTitle(&ConfigDialog, title);
}

// ---- Fields and the working record ------------------------------------------------

// The key's name into the field; a key without one is removed.
void ShowKey(int field, std::uint8_t& kind, char& character, int modifiers) {
  // Kind and character refer to WorkRecord, so a key that has no name is removed from the working
  // copy and not merely from the display.
  if (!KeyToString(kind, character, modifiers, Field(field).Text)) {
    kind = 0;
    character = 0;
    Strings::Clear(Field(field).Text);
  }
}

// Copies WorkRecord into the fields and marks the dialog as changed; drawing is left to the
// caller. Each value set here that the operator can edit needs its counterpart in GetValues, or
// the edit is lost.
void SetValues() {
  DialogItem& w = WorkRecord;
  ShowKey(kKeyItem, w.CommandKind, w.CommandChar, w.CommandModifiers);
  // Text types keep what they show in their value, so that is what gets edited. Length + 1 leaves
  // room for the terminator.
  if (IsTextType(w.Type) && w.Value != nullptr) {
    CopyString({static_cast<const char*>(w.Value), static_cast<std::size_t>(w.Length) + 1}, w.Text, w.Length + 1,
               kNameSize);
  } else if (w.Type == kFramedNumber) {
    // The lasting text of a framed number is its prefix; DoHandleUpdate writes it back there on
    // Done.
    Strings::Assign(w.Text, w.Area.Prefix);
  } else if (w.Type == kDrag || w.Type == kUser || IsListType(w.Type)) {
    // The text of these types is not for editing. The dashes fill the field, and DoHandleUpdate
    // clears them from the target again.
    Strings::Assign(w.Text, "-----");
  }
  if (IsListType(w.Type)) ShowKey(kSecondKeyItem, w.Area.List.SecondKind, w.Area.List.SecondChar, w.CommandModifiers);
  // Format 2 gives the four buttons 0, 0, 1, 0.
  for (int f = 0; f < kFormatCount; ++f) Byte(kFirstFormatItem + f) = w.NumberFormat == f ? 1 : 0;
  // The rectangle of item 0 starts at 0, 0, so its position on the screen has to come from the
  // window.
  if (SelectedItem == 0) {
    SetNumber(kLeftItem, ConfiguredDialogPtr->WindowRect.left);
    SetNumber(kBottomItem, ConfiguredDialogPtr->WindowRect.bottom);
  } else {
    SetNumber(kLeftItem, w.Rect.left);
    SetNumber(kBottomItem, w.Rect.bottom);
  }
  SetNumber(kWidthItem, w.Rect.right - w.Rect.left);
  SetNumber(kHeightItem, w.Rect.bottom - w.Rect.top);
  Strings::Clear(Field(kGotoItem).Text);
  Decode::Integer(SelectedItem, Field(kGotoItem).Text, 0);
  SetNumber(kIndentItem, w.TextIndent);
  SetNumber(kBaselineItem, w.TextBaseline);
  Strings::Assign(Field(kTextItem).Text, w.Text);
  Strings::Assign(Field(kUnitItem).Text, w.Unit);
  char font[kNameSize] = "";
  Graphics::GetFontName(w.FontNumber, font);
  Strings::Assign(Field(kFontItem).Text, "Font:  ");
  Strings::Concat(Field(kFontItem).Text, font);
  SetNumber(kSizeItem, w.FontSize);
  Field(kStyleItem).Area.List.OwnMarks = w.TextStyle;
  // Enabled stands for a numeric type here. For other types InitValues has put zeros into both
  // fields, and GetValues skips them the same way.
  if (Field(kDigitsItem).Enabled) {
    SetNumber(kDigitsItem, w.Digits);
    SetNumber(kLengthItem, w.Length);
  }
  ConfigDialog.Changed = true;
}

void GetValues() {
  DialogItem& w = WorkRecord;
  // The last format is the default, and the loop runs downwards so that the lowest pressed button
  // wins: with buttons 0, 1, 0, 0 the result is 1, with none pressed it is 3.
  w.NumberFormat = kFormatCount - 1;
  for (int f = kFormatCount - 2; f >= 0; --f) {
    if (Byte(kFirstFormatItem + f) != 0) w.NumberFormat = static_cast<std::uint8_t>(f);
  }
  const int left = Number(kLeftItem);
  const int bottom = Number(kBottomItem);
  const int width = Number(kWidthItem);
  const int height = Number(kHeightItem);
  if (SelectedItem == 0) {
    ModWindow::WindowParameters& p = ConfiguredDialogPtr->WindowRect;
    // The fields give the lower edge and the height, so the top is derived: bottom 300 and height
    // 120 give top 180.
    p.top = static_cast<std::int16_t>(bottom - height);
    p.left = static_cast<std::int16_t>(left);
    p.bottom = static_cast<std::int16_t>(bottom);
    p.right = static_cast<std::int16_t>(left + width);
    // The rectangle of item 0 keeps its origin at 0, 0; its place is held by WindowRect alone.
    w.Rect = Geometry::SetRect(0, 0, width, height);
  } else {
    // The box moves along with its item. This needs the old rectangle and so comes before the
    // assignment below: a left edge going from 10 to 25 shifts the box by 15.
    if (w.Type == kCheckBox || w.Type == kMultiCheck) {
      w.Area.Box.BoxRect = Geometry::OffsetRect(w.Area.Box.BoxRect, left - w.Rect.left, bottom - w.Rect.bottom);
    }
    w.Rect = Geometry::SetRect(left, bottom - height, left + width, bottom);
  }
  Strings::Assign(w.Text, Field(kTextItem).Text);
  Strings::Assign(w.Unit, Field(kUnitItem).Text);
  w.TextIndent = static_cast<std::int16_t>(Number(kIndentItem));
  w.TextBaseline = static_cast<std::int16_t>(Number(kBaselineItem));
  w.FontSize = static_cast<std::int16_t>(Number(kSizeItem));
  w.TextStyle = static_cast<std::uint8_t>(Field(kStyleItem).Area.List.OwnMarks);
  if (Field(kDigitsItem).Enabled) {
    w.Digits = static_cast<std::int16_t>(Number(kDigitsItem));
    w.Length = static_cast<std::int16_t>(Number(kLengthItem));
  }
  // With any modifier allowed, a stored modifier or lower case would be a distinction without use,
  // so modifiers become 0 and u becomes U, for the second key of a list too.
  if (w.AnyModifier) {
    w.CommandModifiers = 0;
    w.CommandChar = Capital(w.CommandChar);
    if (IsListType(w.Type)) w.Area.List.SecondChar = Capital(w.Area.List.SecondChar);
  }
}

void InitValues() {
  const DialogItem* item = Configured();
  if (item == nullptr) return;
  OriginalRecord = *item;
  // Both copies start equal; from here on the fields and commands change WorkRecord alone.
  WorkRecord = OriginalRecord;
  const bool open = ConfiguredDialogPtr->Open;
  Field(kSecondKeyItem).Visible = IsListType(WorkRecord.Type);
  // The colour picker shows its effect in the configured window, so both colour buttons need that
  // dialog open, and the highlight button also a type that has such a colour.
  Field(kBackColItem).Visible = open;
  Field(kHighColItem).Visible = open && HasHighlightColor(WorkRecord.Type);
  const bool numeric = IsNumeric(WorkRecord.Type);
  for (int f = 0; f < kFormatCount; ++f) Field(kFirstFormatItem + f).Visible = numeric;
  for (int n = kLengthItem; n <= kDigitsLabel; ++n) Field(n).Enabled = numeric;
  // SetValues leaves disabled fields alone, so numbers from the previous item would otherwise
  // remain on display.
  if (!numeric) {
    SetNumber(kLengthItem, 0);
    SetNumber(kDigitsItem, 0);
  }
  // Comes last because it reads the Enabled flags set above.
  SetValues();
}

// The item as it was chosen, back in place.
void RestoreOriginal() {
  DialogItem* item = Configured();
  if (item == nullptr) return;
  // Hidden while the record still holds the edited geometry, so the picture is removed where it
  // was drawn. Afterwards the resize procedure adapts the restored item before it is drawn. Item 0
  // has no picture of its own and just gets its record back.
  if (SelectedItem > 0) ModDialog::HideItem(ConfiguredDialogPtr, SelectedItem);
  *item = OriginalRecord;
  if (SelectedItem > 0) {
    Resize(SelectedItem);
    ModDialog::UpdateItem(ConfiguredDialogPtr, SelectedItem);
  }
}

// Writes the fields into the target. With apply the operator stays in the dialog and sees the
// whole target redrawn; with done the text also goes into the item's value or prefix, and
// redrawing is left to Leave.
void DoHandleUpdate(bool apply, bool done) {
  DialogItem* item = Configured();
  if (item == nullptr) return;
  GetValues();
  const int n = SelectedItem;
  if (n > 0) {
    // Must come before the record is overwritten, since the old rectangle is needed to remove the
    // old picture.
    ModDialog::HideItem(ConfiguredDialogPtr, n);
    // An invisible item may not be enabled, whatever the two check boxes say.
    WorkRecord.Enabled = WorkRecord.Enabled && WorkRecord.Visible;
    *item = WorkRecord;
    // Removes the dashes SetValues put in place of a text.
    if (item->Type == kDrag || item->Type == kUser || IsListType(item->Type)) Strings::Clear(item->Text);
    // The edited text, before the redraw rebuilds the item's text from its
    // value.
    if (done && IsTextType(item->Type) && item->Value != nullptr && item->Value != item->Text) {
      CopyString(WorkRecord.Text, {static_cast<char*>(item->Value), static_cast<std::size_t>(item->Length) + 1},
                 item->Length + 1, kNameSize);
    } else if (done && item->Type == kFramedNumber) {
      Strings::Assign(item->Area.Prefix, WorkRecord.Text);
    }
    Resize(n);
    ModDialog::UpdateItem(ConfiguredDialogPtr, n);
  } else {
    const ModWindow::WindowParameters& p = ConfiguredDialogPtr->WindowRect;
    ModDialog::SetWindowPos(ConfiguredDialogPtr, p.top, p.left, p.bottom - p.top, p.right - p.left);
  }
  const bool windows = n > 0 && (item->Type == kOffscreen || item->Type == kGWindow);
  if (apply || done) {
    // The item may have a new size, so its window is made again to match.
    if (windows) CreateItemWindow(ConfiguredDialogPtr, n);
    Resize(n);
  }
  if (!apply) return;
  if (windows) ModDialog::Clear(ConfiguredDialogPtr);
  ModDialog::Update(ConfiguredDialogPtr);
  // With Justification 1 the target's indent is read back after resize and redraw, so the field
  // shows the value in force and not the one entered.
  if (item->Justification == 1) {
    SetNumber(kIndentItem, item->TextIndent);
    ModDialog::UpdateItem(&ConfigDialog, kIndentItem);
  }
}

// Hides the dialog and shows the configured one again.
void Leave(bool interrupted) {
  ConfigDialog.Stop = true;
  ConfigDialog.Interrupted = interrupted;
  // Hiding has to come first: this dialog is front-only, and while visible it would keep the
  // configured dialog behind it in BringToFront.
  ModDialog::Hide(&ConfigDialog);
  // There is nothing to return to when no other dialog was configured or it has been closed in the
  // meantime.
  if (ConfiguredDialogPtr == &ConfigDialog || !ConfiguredDialogPtr->Open) return;
  ModDialog::BringToFront(ConfiguredDialogPtr);
  RedrawConfigured();
}

// ---- Goto Item ----------------------------------------------------------------------

// The item the text names; -1 with the console line when none.
int TargetItem(std::span<char> text, bool report) {
  // Trims the caller's text in place, so the error lines show it without blanks at the ends.
  Strings::Trim(text, ' ');
  const int count = ConfiguredDialogPtr->ItemCount;
  // The first character decides: a digit means an item number, anything else a name, so a name
  // starting with a digit cannot be reached by name. Names match without regard to case and the
  // first match wins; an empty text matches nothing.
  if (text[0] < '0' || text[0] > '9') {
    for (int i = 1; i <= count && text[0] != '\0'; ++i) {
      if (Strings::EqualCap(text, ConfiguredDialogPtr->Items[i]->Name)) return i;
    }
    if (report) {
      char line[2 * kNameSize] = "#  Error: Item with name \"";
      Strings::Concat(line, text);
      Strings::Concat(line, "\" not found. ## ");
      TermIO::WriteAlertLine(line);
    }
    return -1;
  }
  std::int32_t number = 0;
  // The code takes -1 from Encode::Integer as success. Zero is accepted and selects the dialog
  // itself; with 10 items, 10 is valid and 12 is refused.
  if (Encode::Integer(text, number) == -1 && number <= count) return number;
  if (report) {
    char line[2 * kNameSize] = "## Error converting \"";
    Strings::Concat(line, text);
    Strings::Concat(line, "\" to index of target item. ## ");
    TermIO::WriteAlertLine(line);
  }
  return -1;
}

void GotoItem() {
  char text[kNameSize] = "";
  Strings::Assign(text, Field(kGotoItem).Text);
  const int target = TargetItem(text, true);
  if (target < 0) return;
  if (target != SelectedItem) {
    // Works on SelectedItem and so must run before the new number is stored. Leaving an item this
    // way drops its edits, including those shown by Update; Done is what keeps them.
    RestoreOriginal();
    SelectedItem = target;
    InitValues();
    ModDialog::Clear(&ConfigDialog);
    ShowTitle();
  }
  // Also runs when the target is the same item, which replaces a typed name by the item's number
  // through ShowSelectedItem.
  ModDialog::Update(&ConfigDialog);
}

void ShowSelectedItem() {
  // Cleared first because Decode::Integer appends to the text: Fill uses the same call to turn
  // Icon into Icon7.
  Strings::Clear(Field(kGotoItem).Text);
  Decode::Integer(SelectedItem, Field(kGotoItem).Text, 0);
}

// ---- Buttons -------------------------------------------------------------------------

void DoDone() {
  DoHandleUpdate(false, true);
  // Tells CloseDialog that the edits are already written, so a close that follows does not write
  // them again.
  doneClosing = true;
  Leave(false);
}

void DoCancel() {
  // The target is restored before Leave redraws it, so the edits are gone from the screen as well.
  RestoreOriginal();
  Leave(true);
}

// Doubles as the Goto command: if the field names the selected item the edits are applied,
// otherwise the dialog moves there without applying them. The first look-up does not report, so a
// wrong name gives one console line, from GotoItem.
void DoUpdate() {
  char text[kNameSize] = "";
  Strings::Assign(text, Field(kGotoItem).Text);
  if (TargetItem(text, false) == SelectedItem) {
    DoHandleUpdate(true, false);
  } else {
    GotoItem();
  }
}

void DoNumberFormat() {
  const int pressed = ModDialogTools::ActiveItem;
  for (int f = 0; f < kFormatCount; ++f) {
    // Makes the four buttons exclusive: the pressed one gets 1 and the others 0. WorkRecord learns
    // of it in GetValues.
    Byte(kFirstFormatItem + f) = kFirstFormatItem + f == pressed ? 1 : 0;
    ModDialog::UpdateItem(&ConfigDialog, kFirstFormatItem + f);
  }
}

// The colour picker on the item's highlight or back colour, the item
// showing the state whose colour is edited.
void PickColour(bool highlight) {
  DialogItem* item = Configured();
  if (item == nullptr) return;
  // The picker is placed relative to this window, which may have been moved since the record was
  // last brought up to date.
  UpdateWindowPosition(&ConfigDialog);
  *item = WorkRecord;
  const bool shows = item->Type == kSwitch || item->Type == kPane || item->Type == kFramedBool;
  // Only these types show a highlight colour by their value, a single byte. It is set to the state
  // being edited and put back after picking, so the configured program's value is unchanged in the
  // end.
  auto* state = shows && item->Value != nullptr ? static_cast<std::uint8_t*>(item->Value) : nullptr;
  const std::uint8_t before = state != nullptr ? *state : 0;
  if (state != nullptr) *state = highlight ? 1 : 0;
  const ModWindow::WindowParameters& w = ConfigDialog.WindowRect;
  // GetColor adds 100 and 3, so the picker lands at left + 241 and top - 15. A sum of 0 or less
  // counts as 80: with a window top of 10, y is -8 and the picker opens at 83.
  ModColorPicker::GetColor(highlight ? item->Area.HighlightColor : item->BackColor, w.left + 141, w.top - 18);
  if (state != nullptr) *state = before;
  // The picker changed the target directly. Without this copy the next update would write the old
  // colour back.
  WorkRecord = *item;
  ModDialog::Update(ConfiguredDialogPtr);
}

void DoHighCol() { PickColour(true); }
void DoBackCol() { PickColour(false); }

void DoFont() {
  UpdateWindowPosition(&ConfigDialog);
  const double factor = MacEnv::FontFactor;
  // The picker works with unscaled sizes: at a font factor of 1.5 a stored 18 is offered as 12,
  // and a chosen 14 is stored as 21.
  auto size = static_cast<std::int16_t>(Rounded(WorkRecord.FontSize / factor));
  FontPicker::GetFont(WorkRecord.FontNumber, size, false, ConfigDialog.WindowRect.left,
                      ConfigDialog.WindowRect.top + 100);
  WorkRecord.FontSize = static_cast<std::int16_t>(Rounded(size * factor));
  SetValues();
  ModDialog::Update(&ConfigDialog);
  ModDialog::Update(ConfiguredDialogPtr);
}

void CaptureKey(int field, std::uint8_t& kind, char& character) {
  int k = kind;
  int modifiers = WorkRecord.CommandModifiers;
  // The kind goes through an int because SelectKey needs that type; the working record takes it
  // over only after a choice was made. First and second key of a list share one set of modifiers.
  if (!SelectKey(&ConfigDialog, field, k, character, modifiers, WorkRecord.AnyModifier)) return;
  kind = static_cast<std::uint8_t>(k);
  WorkRecord.CommandModifiers = static_cast<std::uint8_t>(modifiers);
  char line[2 * kNameSize] = "New key: ";
  MacrosTools::AppendKey(kind, character, modifiers, WorkRecord.AnyModifier, true, false, line);
  TermIO::WriteLine(line);
}

void DoKey() { CaptureKey(kKeyItem, WorkRecord.CommandKind, WorkRecord.CommandChar); }
void DoSecondKey() { CaptureKey(kSecondKeyItem, WorkRecord.Area.List.SecondKind, WorkRecord.Area.List.SecondChar); }

void DoPict() {
  if (Strings::Length(PictFile) == 0) Strings::Assign(PictFile, "Dialog.Pict");
  if (!FileSelect::Select(PictFile, "*.Pict", FileSelect::ModeSave, "Name of picture file:")) return;
  // Strips any extension before adding the fixed one, so both Panel and Panel.Pict end up as
  // Panel.Pict.
  IOBase::StripExtension(PictFile);
  Strings::Concat(PictFile, ".Pict");
  Graphics::GraphicsWindow window = ConfiguredDialogPtr->Window;
  // Drawn once on the screen, then again with the output directed to the file, which records the
  // picture and the frame. The device must go back to the screen at the end, or later drawing
  // would go on into the file.
  ModDialog::Update(ConfiguredDialogPtr);
  Graphics::SetOutputDevice(window, Graphics::kPictureFile, PictFile);
  ModDialog::Update(ConfiguredDialogPtr);
  Graphics::FrameWindow(window, window, 0, 0);
  Graphics::SetOutputDevice(window, Graphics::kScreen, "");
}

// ---- Dialog procedures ---------------------------------------------------------------

void Deactivate() {
  // Keys may have been added or removed, so the target's highest item with a command key is looked
  // up again; opening the dialog had set it just once. If no item has a key, the old value stays.
  DialogRecord* d = ConfiguredDialogPtr;
  for (int i = d->ItemCount; i >= 1; --i) {
    if (d->Items[i]->CommandKind != 0) {
      d->LastKeyItem = static_cast<std::int16_t>(i);
      return;
    }
  }
}

bool CloseDialog(int) {
  // Closing by the window's close box therefore keeps the edits as Done does, exactly once.
  // Closing is never refused.
  if (!doneClosing) DoDone();
  doneClosing = false;
  return true;
}

// ---- Building -------------------------------------------------------------------------

void Fill() {
  DialogRecord* d = &ConfigDialog;
  for (int n = 1; n <= kItemCount; ++n) {
    // Items count from 1, the table from 0.
    const Spec& s = kSpecs[n - 1];
    char name[16] = "Icon";
    Decode::Integer(n, name, 0);
    FillTextField(d, n, s.type, name, false, std::string_view(s.text), s.left, s.bottom, s.width, s.height);
    Field(n).NoConfig = true;
  }
  for (const DragRange& r : kDragRanges) {
    // Fixes the value type as a 32-bit integer, on which Number and SetNumber depend.
    FillDragField(d, r.item, "", kInteger, kInt32, 7, 7, 1, r.minimum, r.maximum, 1, false, 0);
    Field(r.item).Justification = 1;
  }
  Field(kGotoItem).Justification = 1;
  SetCommandKey(d, kDoneItem, kCharacterKey, '\r', 0, true, true);
  SetCommandKey(d, kCancelItem, kCharacterKey, kEscape, 0, true, true);
  SetCommandKey(d, kUpdateItem, kCharacterKey, 'U', 0, true, true);
}

void Lists() {
  DialogRecord* d = &ConfigDialog;
  CreateMenuList(d, kStyleItem, "Style");
  AddListItem(d, kStyleItem, "Text Style:");
  // The names follow the bits of TextStyle, bold being bit 0 and extend bit 6, and DrawTextStyle
  // reads the same table; a new order would change the meaning of stored styles. The heading is
  // entry 1, so the styles begin at entry 2.
  for (const char* style : kStyleNames) {
    char entry[kNameSize] = "   ";
    Strings::Concat(entry, std::string_view(style));
    AddListItem(d, kStyleItem, entry);
  }
  Field(kStyleItem).Area.List.MarkBlock = 2;
  CreateMenuList(d, kJustificationItem, "Just");
  for (const char* entry : {"left", "center", "right", "last"}) {
    AddListItem(d, kJustificationItem, std::string_view(entry));
  }
}

// Runs once the dialog is open, when its items exist. Items with a procedure react in code; those
// with an address into WorkRecord change it at the click, so neither SetValues nor GetValues
// mentions them.
void Bind() {
  DialogRecord* d = &ConfigDialog;
  FillProcField(d, kDoneItem, nullptr, DoDone, nullptr);
  FillProcField(d, kCancelItem, nullptr, DoCancel, nullptr);
  FillProcField(d, kUpdateItem, nullptr, DoUpdate, nullptr);
  FillProcField(d, kHighColItem, nullptr, DoHighCol, nullptr);
  FillProcField(d, kBackColItem, nullptr, DoBackCol, nullptr);
  FillProcField(d, kGotoItem, nullptr, GotoItem, ShowSelectedItem);
  FillEdittextField(d, kUnitItem, Field(kUnitItem).Text, kUnitSize - 1);
  FillProcField(d, kFontItem, nullptr, DoFont, nullptr);
  FillProcField(d, kKeyItem, nullptr, DoKey, nullptr);
  FillProcField(d, kSecondKeyItem, nullptr, DoSecondKey, nullptr);
  FillProcField(d, kExecutableItem, &WorkRecord.Executable, nullptr, nullptr);
  FillProcField(d, kVisibleItem, &WorkRecord.Visible, nullptr, nullptr);
  FillProcField(d, kEnabledItem, &WorkRecord.Enabled, nullptr, nullptr);
  FillProcField(d, kFrontOnlyItem, &WorkRecord.KeyFrontOnly, nullptr, nullptr);
  FillProcField(d, kAnyModifierItem, &WorkRecord.AnyModifier, nullptr, nullptr);
  FillProcField(d, kJustificationItem, &WorkRecord.Justification, nullptr, nullptr);
  FillProcField(d, kInvertedItem, &WorkRecord.DarkBack, nullptr, nullptr);
  for (int f = 0; f < kFormatCount; ++f) FillProcField(d, kFirstFormatItem + f, nullptr, DoNumberFormat, nullptr);
  FillProcField(d, kPictItem, nullptr, DoPict, nullptr);
  // Both key fields show their own text as the value, so writing the key's name into Text is
  // enough to display it.
  for (int n : {kSecondKeyItem, kKeyItem}) {
    DialogItem& key = Field(n);
    key.ValueKind = kString;
    key.Value = key.Text;
    key.Length = kNameSize - 1;
    key.Justification = 1;
    key.DrawProc = ModDialogIcons::DropShadow;
  }
  Field(kStyleItem).DrawProc = DrawTextStyle;
  d->DeactivateProc = Deactivate;
  d->MayCloseProc = CloseDialog;
}

bool OpenConfigDialog() {
  ClearRecord(&ConfigDialog);
  if (!InitializeRecord(&ConfigDialog, ConfigItemVector, false, false, "Item Configuration", "ItemConfig",
                        Graphics::Helvetica, 12, kItemCount, 80, 249, 485, 169, 0)) {
    return false;
  }
  // Opened in front and front-only, so other dialogs stay behind it while it is visible. The empty
  // macro name takes no part in the search for duplicates.
  if (!ModDialog::Initialize(&ConfigDialog, 2, Fill, Lists, false, true, true, true, true, "")) {
    ModDialog::Shutdown(&ConfigDialog);
    return false;
  }
  Bind();
  return true;
}

// The names of the modifiers held, after the key's name.
void ShowHeldModifiers(DialogRecord* dialog, int field, std::span<const char> keyName, int held) {
  char shown[kNameSize] = "";
  Strings::Assign(shown, keyName);
  if (held != 0) {
    char names[kNameSize] = "";
    // Called without a character, for the names of the modifiers alone; the last character of the
    // result is cut off before it is shown.
    KeyToString(kCharacterKey, 0, held, names);
    const int length = Strings::Length(names);
    if (length > 0) names[length - 1] = '\0';
    if (Strings::Length(shown) > 0) Strings::Concat(shown, ">");
    Strings::Concat(shown, names);
  }
  DialogItem& item = *dialog->Items[field];
  // This runs on each pass without an event, so the field is redrawn only when the text differs;
  // otherwise it would flicker.
  if (Strings::Equal(shown, item.Text)) return;
  Strings::Assign(item.Text, shown);
  ModDialog::UpdateItem(dialog, field);
}

}  // namespace

// ---- Exported --------------------------------------------------------------------------

void ConfigureDialog(DialogRecord* dialog, int item, BackgroundUpdate redraw) {
  // For item 0 the fields show WindowRect, which must match where the window is now.
  UpdateWindowPosition(dialog);
  ConfiguredDialogPtr = dialog;
  SelectedItem = item;
  UpdateBackgroundProc = redraw != nullptr ? redraw : NoBackground;
  // Opening happens the first time only; later calls find the dialog still open, because Leave
  // merely hides it.
  if (!ConfigDialog.Open && !OpenConfigDialog()) return;
  if (!ModDialog::BringToFront(&ConfigDialog)) return;
  doneClosing = false;
  // Needs the open dialog, since it writes into its fields, and comes before the title, which
  // depends on the same selection.
  InitValues();
  ShowTitle();
  ModDialog::Clear(&ConfigDialog);
  ModDialog::Update(&ConfigDialog);
}

// Waits for one key press and makes it the command key. The delete-right key removes the key and
// counts as a choice; Enter, a mouse press or a window change gives FALSE with kind, character and
// modifiers unchanged. A tab is refused with a beep and the wait goes on.
bool SelectKey(DialogRecord* dialog, int item, int& kind, char& character, int& modifiers, bool anyModifier) {
  DialogItem* field = ItemOf(dialog, item);
  if (field == nullptr || !dialog->Open) return false;
  const Proc update = field->UpdateProc;
  const ItemProc draw = field->DrawProc;
  // The field's own procedures would write over the text shown during the wait, so they are
  // replaced here and put back after the loop. The loop has no return inside, so that always
  // happens.
  field->UpdateProc = NoProc;
  field->DrawProc = ModDialogIcons::DropShadow;
  char oldName[kNameSize] = "";
  KeyToString(kind, character, modifiers, oldName);
  bool result = true;
  bool removed = false;
  int code = ANSIBase::KeyNone;
  char c = 0;
  int held = 0;
  RealTime::TimeSeconds blink = 0;
  for (bool waiting = true; waiting && !MacEnv::Terminated;) {
    // With blink at 0 the first pass inverts the field at once, which shows that a key is
    // expected.
    if (RealTime::GetTime() >= blink) {
      ModDialog::InvertItem(dialog, item);
      blink = RealTime::GetTime() + kBlinkInterval;
    }
    code = ANSIBase::KeyNone;
    if (ANSITerm::NextEvent(dialog->Terminal, code, c, held)) {
      if (code == ANSIBase::KeyDeleteRight) {
        removed = true;
        waiting = false;
      } else if (code == ANSIBase::KeyUpdate) {
        UpdateBackgroundProc();
      } else if (code == ANSIBase::KeyCharacter) {
        if (c == '\t') {
          Alert::Beep();
        } else {
          waiting = false;
        }
      } else if (code == ANSIBase::KeyEnter) {
        Alert::Beep();
        result = false;
        waiting = false;
      } else if (code > ANSIBase::KeyConsumed && code < ANSIBase::KeyMouse) {
        waiting = false;
      } else if (code == ANSIBase::KeyMouse || code == ANSIBase::KeyDeactivate || code == ANSIBase::KeyActivate ||
                 code >= ANSIBase::KeyWindow) {
        result = false;
        waiting = false;
      }
    } else {
      ShowHeldModifiers(dialog, item, oldName, ModDialog::KeyDown() & kModifierBits);
    }
    // The filter gets a copy of the code, so it cannot change which key was taken, and sees
    // KeyNone while the wait goes on.
    int filterCode = waiting ? ANSIBase::KeyNone : code;
    ModDialog::GlobalEventFilter(dialog->Terminal, dialog, filterCode, c, held, true);
  }
  // The end of the program counts as cancelling, even if a key came in on the same pass.
  if (MacEnv::Terminated) result = false;
  field->UpdateProc = update;
  field->DrawProc = draw;
  if (result) {
    kind = removed ? 0 : code;
    character = removed ? 0 : c;
    modifiers = removed ? 0 : held & kModifierBits;
    if (anyModifier) {
      character = Capital(character);
      modifiers = 0;
    }
    // A key that has no name could not be shown later, so it is stored as no key; the result is
    // still TRUE.
    if (!KeyToString(kind, character, modifiers, field->Text)) {
      kind = 0;
      character = 0;
      modifiers = 0;
    }
  } else {
    // ShowHeldModifiers has written over the text, so the name from before the wait is put back.
    Strings::Assign(field->Text, oldName);
  }
  ModDialog::UpdateItem(dialog, item);
  return result;
}

void DrawTextStyle(int item) {
  DialogItem* field = ItemOf(ModDialog::DialogPtr, item);
  if (field == nullptr) return;
  // The text is rebuilt from the marks on each drawing. Marks of 5 have bits 0 and 2 set and give
  // "bold, underline"; 0 gives "normal".
  const std::uint16_t set = field->Area.List.OwnMarks;
  Strings::Assign(field->Text, std::string_view(set == 0 ? "normal" : ""));
  for (int bit = 0; bit < kStyleCount; ++bit) {
    if ((set & (1u << bit)) == 0) continue;
    if (Strings::Length(field->Text) > 0) Strings::Concat(field->Text, ", ");
    Strings::Concat(field->Text, std::string_view(kStyleNames[bit]));
  }
  ModDialogIcons::DropShadow(item);
}

void InitModule() {
  Strings::Clear(PictFile);
  ClearRecord(&ConfigDialog);
  ConfiguredDialogPtr = &ConfigDialog;
  // SelectKey is exported and may be used before ConfigureDialog has run, so it needs a procedure
  // it can call from the start.
  UpdateBackgroundProc = NoBackground;
  SelectedItem = 0;
  doneClosing = false;
}

// Does nothing when the dialog was never opened. A hidden one still holds its window and terminal,
// which are freed here.
void Shutdown() { ModDialog::Shutdown(&ConfigDialog); }

}  // namespace ModDialogConfig
