/*
 * Runs the notebook: the text buffer Shell::List, shown by the editor in a terminal window, with
 * its menu, its events and its files. Install opens the window and takes Window and Terminal from
 * the editor's state; InstallMenu comes after it. ProcessEvent passes input to the editor and
 * turns activation into Activate and Deactivate, which switch InPollLoop and so decide whether a
 * redraw goes to the end of the text. Saving, loading, clearing and merging call TermIO::Flush
 * before they touch the lines, and those that replace lines redraw afterwards.
 */
#include "terminal/TermWindow.h"

#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "dialogs/ModDialog.h"
#include "foundation/Buffer.h"
#include "foundation/BufferText.h"
#include "foundation/Decode.h"
#include "foundation/IOBase.h"
#include "foundation/IOFiles.h"
#include "foundation/Load.h"
#include "foundation/RealTime.h"
#include "foundation/Store.h"
#include "foundation/Strings.h"
#include "foundation/TermIO.h"
#include "platform/Screen.h"
#include "platform/Windows.h"
#include "shell/MacEnv.h"
#include "shell/ModMenus.h"
#include "shell/Shell.h"
#include "terminal/ANSIBase.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditDisplay.h"
#include "terminal/EditKeys.h"
#include "terminal/EditMenus.h"
#include "terminal/EditState.h"
#include "terminal/EditUtility.h"
#include "terminal/Editor.h"
#include "terminal/LineEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace TermWindow {

// Null until Install has found a console for the notebook, and again after Shutdown. Closing the
// window only hides it and leaves this set.
Graphics::GraphicsWindow Window = nullptr;
ANSITerm::TerminalRecord* Terminal = nullptr;
// 0 until InstallMenu has run. UpdateMenu does nothing before that, and Install does nothing after
// it.
int Menu = 0;
int FormatMenu = 0;
bool Visible = false;
// True from Activate to Deactivate, while the operator works in the notebook.
bool InPollLoop = false;
// The number of lines when the notebook was last left or moved to its end. Activate compares it
// with the present number to learn whether lines were added or removed meanwhile.
std::int32_t ActiveLines = 0;
// Empty until the first save fills it; after that it is the name Save uses and Save As proposes.
char FileName[256] = "";
char MergeName[256] = "";
bool ClearingEnabled = false;
// Positions in the menu, counted from 1; 0 stands for an item that was left out.
int iSave = 0, iSaveAs = 0, iMerge = 0, iPrint = 0, iClearEnable = 0, iClear = 0, iLength = 0, iLineNumbers = 0,
    iFont = 0, iFormat = 0, iZoomIn = 0, iZoomOut = 0, iOpen = 0;

namespace {

using namespace ANSIBase;

// Lines read from files are cut into pieces of 256 characters.
constexpr std::int32_t kReadLength = EditState::kLineLength + 1;
constexpr char kMergeBuffer[] = "NotebookMerge";
constexpr char kLoadBuffer[] = "Load.tmp";
// File codes of IOBase::Result for what the file layer cannot say itself.
constexpr std::int16_t kEndOfFile = -39;
// Set where Store::Text or Load::Text returns -1, so that the alert about the failure has a code
// to report.
constexpr std::int16_t kWillNotFit = -41;

// The span includes the terminating zero, so "abc" gives 4 characters. It points into the string,
// which must live as long as the span is used.
std::span<const char> Z(const std::string& text) { return {text.c_str(), text.size() + 1}; }

// The editor's view of the notebook after its lines were replaced: nothing
// selected, the cursor at the start, then drawn at its end.
void Redraw() {
  // The cursor and selection belong to whichever buffer is being edited; if that is another one,
  // its place must not be lost.
  if (EditState::EditBuffer == Shell::List) {
    EditState::SelectActive = false;
    EditState::CursorLine = 1;
    EditState::CursorColumn = 1;
    EditState::DesiredColumn = 1;
    EditState::FirstLine = 1;
    EditState::FirstColumn = 0;
  }
  if (Window != nullptr && Visible) EditUtility::UpdateBuffer(Shell::List, true);
}

// Records count from 1, so this range is the whole buffer.
void Empty() { BufferText::Remove(Shell::List, 1, BufferText::RecordCount(Shell::List)); }

void AppendAll(BufferText::TextBuffer source) {
  EditState::LineText line = "";
  for (std::int32_t n = 1; n <= BufferText::RecordCount(source); ++n) {
    BufferText::Get(source, n, line);
    BufferText::Append(Shell::List, line);
  }
}

// Sets the ticks and the length text from the current values. Code that changes one of them calls
// this afterwards, or the menu shows the old state.
void UpdateMenu() {
  if (Menu == 0) return;
  ModMenus::CheckItem(Menu, iClearEnable, ClearingEnabled);
  ModMenus::CheckItem(Menu, iLineNumbers, EditState::ShowLineNumbers);
  // A limit of 2000 lines reads "Set Length... (2000)".
  char text[ModMenus::kTextSize] = "Set Length... (";
  Decode::Integer(GetMaxLength(), text, 0);
  Strings::Concat(text, ")");
  ModMenus::SetItemText(Menu, iLength, text);
}

// The name with ".txt" when it has none.
void WithExtension(std::span<const char> name, std::span<char> path) {
  Strings::Assign(path, name);
  char file[256] = "";
  char extension[256] = "";
  // The extension is looked for in the file name alone, so a dot in a folder's name does not
  // count: "log" becomes "log.txt", while "log.dat" stays.
  IOBase::ExtractNameFromPath(name, file);
  IOBase::ExtractExtensionFromName(file, extension);
  if (Strings::Length(extension) == 0) Strings::Concat(path, ".txt");
}

void DefaultFileName(std::span<char> name) {
  Strings::Assign(name, Shell::ListTitle);
  Strings::Concat(name, ".txt");
}

// Save writes the day's name without a dialog, so an earlier run's notebook
// of the same day would go unseen: the file chooser's question for a name
// that exists is asked here too, Cancel the default. TRUE when no file of
// the name exists or the operator agrees.
bool MayReplace(std::span<const char> path) {
  std::int32_t length = 0;
  if (!IOFiles::Lookup(path, length)) return true;
  char question[320] = "";
  IOBase::ExtractNameFromPath(path, question);
  Strings::Concat(question, " already exists. Do you want to replace it?");
  // The answer is the number of the button: 2 is Replace.
  return Alert::Choice(question, "Cancel", "Replace", "", 1) == 2;
}

// ---- The Notebook menu's own items ------------------------------------------------------

void SaveAsItem() { SaveNotebookAs(); }

void ClearWhenSaved() { SetClearEnable(!ClearingEnabled); }

void SetNotebookLength() {
  const std::int32_t current = GetMaxLength();
  const std::int32_t answer = Alert::Number("Maximal Lines in Notebook:", current);
  if (answer == current) return;
  // The range is enforced here; SetMaxLength takes its number as given.
  SetMaxLength(std::clamp(answer, kMinLength, kMaxLength));
}

void ShowLineNumber() {
  // The flag is the editor's, not a setting of the notebook; UpdateMenu reads it back for the
  // tick.
  EditState::ShowLineNumbers = !EditState::ShowLineNumbers;
  EditState::MessageActive = false;
  EditDisplay::RestoreLastLine();
  UpdateMenu();
}

void SetNotebookFont() {
  if (Window == nullptr) return;
  ModWindow::WindowParameters parameters;
  ModWindow::GetWindowParameters(Window, parameters);
  // Clamped before the narrowing: 40000 would otherwise turn into -25536.
  parameters.fontSize = static_cast<std::int16_t>(
      std::clamp<std::int32_t>(Alert::Number("Notebook Font Size:", parameters.fontSize), INT16_MIN, INT16_MAX));
  // A size of 0 or less would leave the terminal without a grid.
  ModWindow::ClipToMainScreen(parameters);
  ModWindow::SetWindowParameters(Window, parameters);
  // After the window has its new font size, from which the terminal's lines and columns follow.
  ANSITerm::SetSize(Terminal);
  if (Visible) EditUtility::UpdateBuffer(Shell::List, !InPollLoop);
}

// Rounds to the nearest pixel, halves away from zero: 5 at a factor of 1.5 gives 8.
int Scaled(int value) { return static_cast<int>(std::lround(value * MacEnv::ScreenFactor)); }

void Activate() {
  // Only on the change from inactive, so a second activation in a row does not set the menu up
  // again.
  if (!InPollLoop) EnableEditMenus(true);
  // Set before MoveToEnd, which would otherwise treat the notebook as inactive and put the
  // terminal's cursor on the bottom line.
  InPollLoop = true;
  Visible = true;
  // With the number of lines unchanged, the cursor stays where the operator left it.
  if (GetLength() != ActiveLines) MoveToEnd();
  ANSITerm::CursorOn(Terminal);
}

}  // namespace

// ---- Life cycle ------------------------------------------------------------------------------

void InitModule() {
  Window = nullptr;
  Terminal = nullptr;
  Menu = 0;
  FormatMenu = 0;
  Visible = false;
  InPollLoop = false;
  ActiveLines = 0;
  FileName[0] = 0;
  MergeName[0] = 0;
  ClearingEnabled = false;
  iSave = iSaveAs = iMerge = iPrint = iClearEnable = iClear = iLength = iLineNumbers = iFont = iFormat = iZoomIn =
      iZoomOut = iOpen = 0;
}

void Shutdown() {
  // Closed while the terminal is still known; the pointers are cleared afterwards because what
  // they name is gone.
  if (Terminal != nullptr && Shell::List != nullptr) EditUtility::CloseBufferWindow(Shell::List);
  Window = nullptr;
  Terminal = nullptr;
  Visible = false;
}

void Install(ModWindow::WindowParameters& windowParameters, bool visible) {
  // Works only before InstallMenu and with a notebook buffer present.
  if (Menu != 0 || Shell::List == nullptr) return;
  ModWindow::Hide(Shell::RootWindow);
  SetDefaultTitle();
  FileName[0] = 0;
  // A notebook window that is already open is kept and given the new parameters, not opened a
  // second time.
  if (EditUtility::BufferWindowIsOpen(Shell::List)) {
    EditUtility::SetupBuffer(Shell::List, false, false, false);
    ModWindow::SetWindowParameters(EditState::Window, windowParameters);
  } else {
    EditUtility::CreateBufferWindow(Shell::List, windowParameters, EditUtility::kBufferWindowKind, false, visible,
                                    visible);
  }
  EditUtility::SetupBuffer(Shell::List, true, true, visible);
  // No menu exists yet, so this sets only the buffer's limit; InstallMenu shows it later.
  SetMaxLength(kDefaultLength);
  ANSITerm::CursorOff(EditState::ListConsole);
  ANSITerm::ReportFrontClick = true;
  // Read after SetupBuffer has made the notebook the editor's buffer. Without a console, Window
  // and Terminal are both null and Visible is false.
  Window = EditState::ListConsole != nullptr ? EditState::Window : nullptr;
  Terminal = EditState::ListConsole;
  Visible = visible && Window != nullptr;
  LineEditor::FilterProc = FilterGlueProc;
  if (!visible) ModWindow::Hide(Window);
}

void InstallMenu(bool withOpen, bool withFormat) {
  ModMenus::CreateMenu(Menu, "Notebook");
  if (Menu == 0) return;
  int item = 0;
  // Appends one item and returns its position. Separators count too, so "Clear when Saved" is item
  // 6 after four commands and a line, and Zoom In is item 14 with File Format but 13 without. Code
  // must use the returned numbers, not fixed ones.
  auto add = [&](const char* text, ModMenus::Procedure procedure) {
    ModMenus::AppendItem(Menu, {text, std::char_traits<char>::length(text) + 1});
    ++item;
    if (procedure != nullptr) ModMenus::SetItemProc(Menu, item, procedure);
    return item;
  };
  iSave = add("Save", SaveNotebook);
  iSaveAs = add("Save As...", SaveAsItem);
  iMerge = add("Merge...", Merge);
  iPrint = add("Print...", Print);
  add("-", nullptr);
  iClearEnable = add("Clear when Saved", ClearWhenSaved);
  iClear = add("Clear", ClearNotebook);
  iLength = add("Set Length...", SetNotebookLength);
  iLineNumbers = add("Line Numbers", ShowLineNumber);
  add("-", nullptr);
  iFont = add("Font Size...", SetNotebookFont);
  iFormat = withFormat ? add("File Format", nullptr) : 0;
  add("-", nullptr);
  iZoomIn = add("Zoom In", EditMenus::ZoomIn);
  iZoomOut = add("Zoom Out", EditMenus::ZoomOut);
  iOpen = withOpen ? add("Show Notebook", DoOpen) : 0;
  ModMenus::AppendMenu(Menu);
  // Only now do the item numbers and the menu exist for the ticks and the length text to be set.
  UpdateMenu();
  ModMenus::AdjustMenus(true);
}

void CreateMenu() { EditMenus::CreateAndAppend(); }

// ---- Events and drawing --------------------------------------------------------------------

void ProcessEvent(int& code, char& character, int& modifiers) {
  if (Terminal == nullptr) return;
  // Function keys from F4 on belong to the program, F11 (GOLD elsewhere)
  // included: the notebook's GOLD is keypad clear.
  if (code >= KeyF1 + 3 && code <= KeyF15) return;
  // Handled before the editor sees it: closing hides the window and leaves the text alone.
  if (code == KeyWindowClose) {
    Close();
    return;
  }
  // Pending output is brought in before the editor acts, so that the event meets the current text.
  // For typed characters this takes a full Update, and only if something was written.
  if (code == KeyActivate || code == KeyWindow) {
    TermIO::Flush();
  } else if (code >= KeyCharacter && TermIO::Written) {
    Update();
  }
  Editor::ProcessCommand(code, character, modifiers);
  // Both changes of state follow the editor's own handling, so the cursor is switched, and perhaps
  // moved to the end, as the last step.
  if (code == KeyDeactivate) {
    TermIO::Flush();
    Deactivate();
  } else if (code == KeyActivate || code == KeyWindow) {
    Activate();
  }
}

void Update() {
  if (Window == nullptr || !Visible) return;
  TermIO::Flush();
  // True draws the end of the text, as in Redraw. While the notebook is active the flag is false,
  // so new output does not pull the operator away from the lines being read.
  EditUtility::UpdateBuffer(Shell::List, !InPollLoop);
  TermIO::ForceUpdate();
}

void MoveToEnd() {
  // The key state and cursor changed below are those of the editor's current console, so nothing
  // may happen while that is another one.
  if (Terminal == nullptr || EditState::Console != Terminal) return;
  EditKeys::Reset();
  // Noted here so that the next Activate does not move the cursor again for the same lines.
  ActiveLines = GetLength();
  const std::int32_t last = std::max<std::int32_t>(1, ActiveLines);
  if (EditState::CursorLine != last || EditState::CursorColumn != 1) EditDisplay::MoveCursor(last, 1);
  // While inactive, the terminal's cursor goes to the first column of its bottom line.
  if (!InPollLoop) {
    int lines = 0;
    int columns = 0;
    ANSITerm::GetSize(Terminal, lines, columns);
    ANSITerm::CUP(Terminal, lines, 1);
  }
}

void Deactivate() {
  if (InPollLoop) {
    InPollLoop = false;
    ANSITerm::CursorOff(Terminal);
  }
  // Noted even when the notebook was not active, so that only later changes send the next Activate
  // to the end.
  ActiveLines = GetLength();
}

void ToFront() {
  if (Window == nullptr) return;
  ModWindow::BringToFront(Window);
  // Before Update, which does nothing while this is false.
  Visible = true;
  Update();
}

bool IsInFront() { return Window != nullptr && ModWindow::IsInFront(Window); }

void ToFrontSaying(std::initializer_list<std::string_view> lines) {
  // Written before the window is looked at, so the lines are put out even when there is no
  // notebook window; otherwise ToFront's Update flushes them.
  for (std::string_view line : lines) TermIO::WriteAlertLine(line);
  if (Window == nullptr) return;
  ToFront();
  Graphics::ForceUpdate(Window);
}

void ShowBehindFront() {
  Windows::Window* const notebook = ModWindow::GetMacWindow(Window);
  if (notebook == nullptr) return;
  // The search below passes over the notebook itself and hidden windows; the result is null when
  // no other window is visible.
  Windows::Window* front = Windows::FrontWindow();
  while (front != nullptr && (front == notebook || !Windows::IsVisible(front))) front = Windows::NextWindow(front);
  // Placed while hidden, it is never in front for a moment: the request
  // stays the active window.
  Windows::HideWindow(notebook);
  Windows::SendBehind(notebook, front);
  Windows::ShowWindow(notebook);
  Visible = true;
  Update();
  Graphics::ForceUpdate(Window);
}

// The buffer, the terminal and Window stay as they are, so DoOpen or ToFront can go on with the
// same text.
void Close() {
  if (Window == nullptr) return;
  ModWindow::Hide(Window);
  Visible = false;
}

// ---- The notebook's text -----------------------------------------------------------------

void ClearNotebook() {
  if (Shell::List == nullptr) return;
  if (EditState::EditBuffer == Shell::List) EditKeys::Reset();
  // Before the lines are removed, or pending output would turn up in the cleared notebook.
  TermIO::Flush();
  Empty();
  char date[25] = "";
  RealTime::ToAltDate(RealTime::GetCalendarTime(), date, true, false);
  // A cleared notebook starts with the date and a blank line, so it is not left without records.
  BufferText::Append(Shell::List, date);
  BufferText::Append(Shell::List, "");
  Redraw();
}

void SaveNotebook() {
  if (Strings::Length(FileName) == 0) DefaultFileName(FileName);
  char path[256] = "";
  // The extension is added before the question, so that it is asked about the file that will be
  // written. StoreNotebook finds the extension present and leaves the path as it is.
  WithExtension(FileName, path);
  if (MayReplace(path)) StoreNotebook(path);
}

bool SaveNotebookAs() {
  if (Strings::Length(FileName) == 0) DefaultFileName(FileName);
  char name[256] = "";
  Strings::Assign(name, FileName);
  // The dialog works on a copy: Cancel leaves FileName unchanged and stores nothing.
  if (!FileSelect::Select(name, "*.txt", FileSelect::ModeSave, "SAVE Notebook AS:")) return false;
  Strings::Assign(FileName, name);
  return StoreNotebook(name);
}

// Asks nothing about an existing file; SaveNotebook does that beforehand. TRUE only when the text
// was written.
bool StoreNotebook(std::span<const char> name) {
  if (Shell::List == nullptr) return false;
  TermIO::Flush();
  char path[256] = "";
  WithExtension(name, path);
  const int result = Store::Text(Shell::List, path, nullptr);
  if (result != 0) {
    if (result == -1) IOBase::Result = kWillNotFit;
    Alert::IOError("Saving Failed:");
    return false;
  }
  // Reached only after a successful save, so a failed one does not cost the text.
  if (ClearingEnabled) ClearNotebook();
  return true;
}

// Writes the notebook as one block at the given position of an open file. The position and the
// returned size are what LoadNotebook needs to read it back; size stays 0 on failure.
bool AppendNotebook(const IOBytes::FileHandle& file, std::int32_t position, std::int32_t& size) {
  size = 0;
  if (Shell::List == nullptr) return false;
  TermIO::Flush();
  Buffer::NamedBuffer temporary = nullptr;
  char* block = nullptr;
  std::int32_t count = 0;
  if (!Store::TextToBlock(Shell::List, 1, temporary, block, count)) {
    Alert::OK("Appending notebook to file failed");
    return false;
  }
  // With nothing to write, setting the position is enough: the call succeeds with size 0, which
  // LoadNotebook takes as an empty notebook.
  const bool written = IOBytes::SetPosition(file, 0, position) && (count == 0 || IOBytes::Write(file, count, block));
  // After the write, since the block is taken from this buffer, and before the result is looked
  // at, so that both outcomes free it.
  Buffer::Delete(temporary);
  if (!written) {
    Alert::IOError("Saving notebook failed:");
    return false;
  }
  size = count;
  return true;
}

bool LoadNotebook(const IOBytes::FileHandle& file, std::int32_t position, std::int32_t size) {
  if (Shell::List == nullptr) return false;
  TermIO::Flush();
  if (size <= 0) {
    Empty();
    Redraw();
    return true;
  }
  std::int32_t length = 0;
  if (!IOBytes::GetLength(file, length)) {
    Alert::IOError("Loading notebook failed:");
    return false;
  }
  // Compared with what remains after the position, because position + size could overflow. In a
  // file of 1000 bytes, position 900 allows a size of 100 but not 101.
  if (position < 0 || position > length || size > length - position) {
    IOBase::Result = kEndOfFile;
    Alert::IOError("Loading notebook failed:");
    return false;
  }
  Buffer::NamedBuffer temporary = Buffer::Create(kLoadBuffer, Buffer::kSingleBlock);
  void* block = nullptr;
  if (temporary != nullptr) Buffer::AllocateBlock(temporary, size, block);
  // Covers both failures: no buffer, or a buffer without a block.
  if (block == nullptr) {
    Buffer::Delete(temporary);
    Alert::OK("Loading notebook from file failed");
    return false;
  }
  std::int32_t count = size;
  const bool read = IOBytes::SetPosition(file, 0, position) && IOBytes::Read(file, count, block);
  if (read) {
    // The old text goes only when the new block has been read; a failure up to here leaves the
    // notebook as it was.
    Empty();
    Load::BlockToText({static_cast<const char*>(block), static_cast<std::size_t>(size)}, Shell::List, kReadLength,
                      false);
  }
  Buffer::Delete(temporary);
  if (!read) {
    Alert::IOError("Loading notebook failed:");
    return false;
  }
  Redraw();
  return true;
}

// Reads a text file into the notebook, after its present lines (merge) or in their place. A file
// that cannot be read is left to the caller to report; IOBase::Result is set here for -1.
bool Revert(std::span<const char> name, bool merge) {
  if (Shell::List == nullptr) return false;
  // The file is first read into a buffer of its own, so a failure halfway leaves the notebook
  // untouched.
  BufferText::TextBuffer lines = Buffer::Create(kMergeBuffer, Buffer::kText);
  if (lines == nullptr) {
    Alert::OK("Unable to create temporary buffer.");
    return false;
  }
  // The notebook would drop all but its last lines anyway.
  BufferText::SetMaxRecords(lines, GetMaxLength());
  const int result = Load::Text(name, nullptr, lines, kReadLength, false);
  if (result != 0) {
    if (result == -1) IOBase::Result = kWillNotFit;
    Buffer::Delete(lines);
    return false;
  }
  TermIO::Flush();
  if (merge) {
    BufferText::Append(Shell::List, "");
    std::string title = "Merged file: ";
    title += std::string(name.data(), static_cast<std::size_t>(Strings::Length(name)));
    BufferText::Append(Shell::List, Z(title));
  } else {
    Empty();
  }
  AppendAll(lines);
  Buffer::Delete(lines);
  // A merge only adds lines, so the cursor and selection can stay. After a replacement they would
  // point into text that is gone, and Redraw resets them.
  if (merge) {
    Update();
  } else {
    Redraw();
  }
  return true;
}

void Merge() {
  // The chosen name stays in MergeName and is proposed the next time.
  if (!FileSelect::Select(MergeName, "*.*", FileSelect::ModeOpen, "Merge to Notebook:")) return;
  if (!Revert(MergeName, true)) Alert::IOError("Merge failed");
}

// Stops at the first line that cannot be written; the lines before it stay in the file. With first
// greater than last it writes nothing and succeeds.
bool StoreRange(const IOBytes::FileHandle& file, std::int32_t first, std::int32_t last) {
  EditState::LineText line = "";
  for (std::int32_t n = first; n <= last; ++n) {
    const std::int32_t length = BufferText::Get(Shell::List, n, line);
    // At most 255 characters of a line are written.
    std::int32_t count = std::min<std::int32_t>(length, EditState::kLineLength);
    if (!IOBytes::WriteLine(file, count, line)) return false;
  }
  return true;
}

// Changes the screen and the buffer separately, without a redraw. The terminal's cursor must stand
// on the notebook's last line, since that is the line overwritten.
void ReplaceLastLine(std::span<const char> text) {
  if (Terminal != nullptr) {
    std::int32_t line = 0;
    std::int32_t column = 0;
    ANSITerm::GetCUP(Terminal, line, column);
    ANSITerm::CUP(Terminal, line, 1);
    ANSITerm::Write(Terminal, text);
    // Clears what a longer old text leaves to the right of the new one.
    ANSITerm::ELe(Terminal);
  }
  const std::int32_t last = GetLength();
  // An empty notebook has no line to replace, so the text becomes its first.
  if (last > 0) {
    BufferText::Replace(Shell::List, last, text);
  } else {
    BufferText::Append(Shell::List, text);
  }
}

// Breaks the text between words to the terminal's width: with 10 columns, "one two three" is
// written as "one two" and "three", since 7 + 1 + 5 is more than 10.
void WriteFitting(std::span<const char> text) {
  int lines = 0;
  int columns = 0;
  ANSITerm::GetSize(Terminal, lines, columns);
  const std::string_view words(text.data(), static_cast<std::size_t>(Strings::Length(text)));
  std::string line;
  for (std::size_t from = 0; from < words.size();) {
    // For the last word find gives npos, which is cut to the end of the text.
    const std::size_t end = std::min(words.find(' ', from), words.size());
    const std::string_view word = words.substr(from, end - from);
    from = end + 1;
    // Several spaces in a row count as one.
    if (word.empty()) continue;
    // A word wider than the terminal gets a line of its own and is not cut. With a width of 0 no
    // line is broken.
    if (!line.empty() && columns > 0 && line.size() + 1 + word.size() > static_cast<std::size_t>(columns)) {
      TermIO::WriteLine(std::string_view(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  // The rest is written even when it is empty, so an empty text gives one empty line.
  TermIO::WriteLine(std::string_view(line));
}

// ---- Settings ----------------------------------------------------------------------------------

void SetClearEnable(bool on) {
  ClearingEnabled = on;
  UpdateMenu();
}

std::int32_t GetLength() { return BufferText::RecordCount(Shell::List); }

std::int32_t GetMaxLength() { return BufferText::GetMaxRecords(Shell::List); }

void SetMaxLength(std::int32_t lines) {
  BufferText::SetMaxRecords(Shell::List, lines);
  UpdateMenu();
}

void SetTitle(std::span<const char> title) {
  Strings::Assign(Shell::ListTitle, title);
  ModWindow::SetTitle(Window, Shell::ListTitle);
}

// The date also reaches the file name, as DefaultFileName builds on this title.
void SetDefaultTitle() {
  char title[32] = "Notebook_";
  char date[12] = "";
  RealTime::ToAltDate(RealTime::GetCalendarTime(), date, false, false);
  Strings::Concat(title, date);
  SetTitle(title);
}

// ---- The window --------------------------------------------------------------------------------

void GetWindowParameters(ModWindow::WindowParameters& parameters) {
  ModWindow::GetWindowParameters(Window, parameters);
}

// Places a window on the main screen from unscaled measures. Only the four edges are set; the
// other parameters stay as passed in.
void ClipWindow(ModWindow::WindowParameters& parameters, int left, int top, int minRight, int width, int minBottom,
                int height) {
  const Geometry::Rect bounds = Screen::Bounds();
  const int screenLeft = bounds.left;
  const int screenRight = bounds.right;
  const int screenTop = bounds.top + Screen::MenuBarHeight();
  const int screenBottom = bounds.bottom;
  const int x = Scaled(left);
  const int y = Scaled(top);
  // Too far right means starting at the screen's left edge: on a screen 1024 wide at factor 1,
  // left 600 with minRight 500 fails 600 < 524 and becomes 0.
  const int newLeft = screenLeft + x < screenRight - Scaled(minRight) ? screenLeft + x : screenLeft;
  const int newRight = std::min(newLeft + Scaled(width), screenRight);
  const int lowest = screenBottom - Scaled(minBottom);
  // Too low is treated differently: the top is raised just enough to leave minBottom, so 700 with
  // a screen bottom of 768 and minBottom 200 becomes 568.
  const int newTop = screenTop + y > lowest ? lowest : screenTop + y;
  // Taller screens keep 16 pixels free at the bottom; on those up to 480 the window may reach 6
  // pixels past the edge.
  const int bottom = screenBottom > 480 ? screenBottom - 16 : screenBottom + 6;
  const int newBottom = std::min(bottom, newTop + Scaled(height));
  parameters.left = static_cast<std::int16_t>(newLeft);
  parameters.right = static_cast<std::int16_t>(newRight);
  parameters.top = static_cast<std::int16_t>(newTop);
  parameters.bottom = static_cast<std::int16_t>(newBottom);
}

// Moves the root window, not the notebook. A value of 0 or less keeps the present one.
void SetWindowPos(int top, int left, int height, int width) {
  ModWindow::WindowParameters p;
  ModWindow::GetWindowParameters(Shell::RootWindow, p);
  // Taken before the corner moves, so that a move alone keeps the size: top 40 and bottom 340,
  // moved to 100 at factor 1, give bottom 400.
  int h = p.bottom - p.top;
  int w = p.right - p.left;
  if (top > 0) p.top = static_cast<std::int16_t>(Scaled(top));
  if (left > 0) p.left = static_cast<std::int16_t>(Scaled(left));
  if (height > 0) h = Scaled(height);
  if (width > 0) w = Scaled(width);
  p.bottom = static_cast<std::int16_t>(p.top + h);
  p.right = static_cast<std::int16_t>(p.left + w);
  ModWindow::SetWindowParameters(Shell::RootWindow, p);
}

void ResetFrontWindowPosition() {
  if (!IsInFront()) return;
  constexpr int kCorner = 64;
  ModWindow::WindowParameters p;
  ModWindow::GetWindowParameters(Window, p);
  // Worked out while the old top is still there: top 200 and bottom 500 give 364, which with the
  // new top of 64 keeps the height of 300.
  p.bottom = static_cast<std::int16_t>(kCorner + p.bottom - p.top);
  p.right = static_cast<std::int16_t>(kCorner + p.right - p.left);
  p.top = kCorner;
  p.left = kCorner;
  ModWindow::SetWindowParameters(Window, p);
}

void EnableEditMenus(bool on) {
  const int edit = EditMenus::Menu;
  // Turning off changes no item here; only the menus are adjusted.
  if (on && edit != 0) {
    for (int item = 1; item <= ModMenus::CountItems(edit); ++item) ModMenus::EnableItem(edit, item, true);
    ModMenus::SetItemProc(edit, EditMenus::kCopy, EditMenus::DoCopy);
    ModMenus::SetItemProc(edit, EditMenus::kPaste, EditMenus::DoPaste);
  }
  ModMenus::AdjustMenus(true);
}

void DoOpen() {
  if (Window == nullptr) return;
  // Makes the notebook's terminal the editor's console, without which MoveToEnd, called by
  // Activate, would do nothing.
  EditUtility::SetupBuffer(Shell::List, true, true, true);
  Visible = true;
  Activate();
}

void Print() { EditMenus::DoPrint(); }

// Fits the global event filter to the form LineEditor calls; Install sets it. Console and dialog
// are looked up at each call, so the current ones are used.
void FilterGlueProc(int& code, char& character, int& modifiers) {
  ModDialog::GlobalEventFilter(EditState::Console, ModDialog::DialogPtr, code, character, modifiers, false);
}

}  // namespace TermWindow
