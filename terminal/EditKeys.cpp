/*
 * Turns the editor's commands into positions and half-open ranges [start, end) of 1-based lines
 * and columns, and applies them to the edit buffer. Motion commands work out a target and pass it
 * to the display; deletions meet in DeleteRange, insertions in InsertText, InsertLines or
 * InsertBuffer. The cursor, select mark, direction and delete buffers are shared state in
 * EditState, so a helper that moves the cursor changes what the next helper sees. For that reason
 * commands take a copy of the cursor or the selection's range before they drop the selection or
 * change the text.
 */
#include "terminal/EditKeys.h"

#include "foundation/Buffer.h"
#include "foundation/BufferText.h"
#include "foundation/Encode.h"
#include "foundation/Strings.h"
#include "shell/ScrapUtil.h"
#include "terminal/ANSIBase.h"
#include "terminal/EditDisplay.h"
#include "terminal/EditHelp.h"
#include "terminal/EditState.h"
#include "terminal/EditUndo.h"
#include "terminal/EditUtility.h"

#include <algorithm>
#include <cstdint>

namespace EditKeys {

namespace {

using BufferText::TextBuffer;
using EditState::CursorColumn;
using EditState::CursorLine;
using EditState::LineText;

using Place = EditState::Position;

// A copy: it keeps the old position while CursorLine and CursorColumn move on, which InsertLines
// and the deletions rely on.
Place Cursor() { return {CursorLine, CursorColumn}; }

std::int32_t LineCount() { return BufferText::RecordCount(EditState::EditBuffer); }

// The last line the cursor may stand on (1 in an empty buffer).
std::int32_t LastLine() { return std::max<std::int32_t>(1, LineCount()); }

std::int32_t LineLength(std::int32_t line) { return BufferText::RecordLength(EditState::EditBuffer, line); }

// The place just behind the last character: column 6 on a line of 5 characters, column 1 on an
// empty line.
Place EndOf(std::int32_t line) { return {line, LineLength(line) + 1}; }

// Callers use the result as the length of the text read.
int GetLine(std::int32_t line, LineText& text) { return BufferText::Get(EditState::EditBuffer, line, text); }

void Say(std::span<const char> text) { EditDisplay::Message(text); }

// The message and a name or number after it.
void SayWith(std::span<const char> text, std::span<const char> more) {
  LineText message = "";
  Strings::Assign(message, text);
  Strings::Concat(message, more);
  Say(message);
}

void MoveTo(Place to) { EditDisplay::MoveCursor(to.line, to.column); }

// Deletes [start, end) from the buffer and the screen, the cursor at start.
void DeleteRange(Place start, Place end) {
  // An empty or reversed range changes nothing.
  if (!(start < end)) return;
  // EditDisplay::Delete is given just the end, so the cursor has to stand at the start first.
  // After a backward deletion such as Rubout it still stands at the end.
  if (!(Cursor() == start)) {
    CursorLine = start.line;
    CursorColumn = start.column;
  }
  EditDisplay::Delete(end.line, end.column);
}

// The text of [start, end) on one line.
void TextBetween(Place start, Place end, LineText& text) {
  LineText line = "";
  GetLine(start.line, line);
  const std::int32_t to = start.line == end.line ? end.column : LineLength(start.line) + 1;
  // The lower bound of 0 covers a start column beyond the end of the text.
  Strings::Substring(text, line, start.column - 1, std::max<std::int32_t>(0, to - start.column));
}

// What a deletion of [start, end) leaves in a delete buffer: the deleted
// part of its last line, or, when it ends with a line end, of the line
// before that end.
void LastLinePart(Place start, Place end, LineText& text, bool& lineEnd) {
  lineEnd = end.column == 1 && end.line > start.line;
  const std::int32_t line = lineEnd ? end.line - 1 : end.line;
  const Place from = line == start.line ? start : Place{line, 1};
  TextBetween(from, lineEnd ? EndOf(line) : end, text);
}

void ResetSelection() {
  if (!EditState::SelectActive) return;
  // The flag goes off before the redraw, so that the range is drawn as ordinary text. Callers that
  // move the cursor do so afterwards, since the range runs between the mark and the cursor.
  EditState::SelectActive = false;
  std::int32_t l1 = 0, c1 = 0, l2 = 0, c2 = 0;
  EditUtility::GetSelectRange(l1, c1, l2, c2);
  if (l1 != l2 || c1 != c2) EditDisplay::Redraw(l1, c1, l2, c2);
}

// Quiet means that a macro plays while screen updates are switched off.
bool QuietPlayback() { return EditState::TraceState == EditState::kTracePlaying && !EditState::TraceUpdate; }

// Stops a playing macro; the screen is drawn again after quiet playback.
void StopPlayback() {
  if (EditState::TraceState != EditState::kTracePlaying) return;
  // Asked before the state changes: once TraceState is off, QuietPlayback is false and the missing
  // redraw would go unnoticed.
  const bool quiet = QuietPlayback();
  EditState::TraceState = EditState::kTraceOff;
  if (quiet) EditDisplay::NewDisplay();
}

// ---- The buffer's maximum record count ------------------------------------------

// No more new lines than the buffer may hold beside the cursor line.
std::int64_t LinesAllowed(std::int64_t lines) {
  const std::int32_t maximum = BufferText::GetMaxRecords(EditState::EditBuffer);
  // A maximum of 0 or less sets no limit. With a maximum of 100, at most 99 new lines are let
  // through, which leaves one for the cursor line.
  return maximum > 0 ? std::min<std::int64_t>(lines, maximum - 1) : lines;
}

void ShiftUp(std::int32_t& line, std::int32_t& column, std::int32_t removed) {
  if (line > removed) {
    line -= removed;
  } else {
    line = 1;
    column = 1;
  }
}

// When the new lines would fill the buffer to its maximum, as many lines
// leave its top and every position moves up with the text; the lines that
// left.
std::int32_t MakeRoom(std::int64_t lines) {
  const std::int32_t maximum = BufferText::GetMaxRecords(EditState::EditBuffer);
  // With a maximum of 100 and 95 lines, 4 new lines make 99 and nothing is removed; 5 would make
  // 100, so 5 lines leave the top.
  if (maximum <= 0 || lines <= 0 || LineCount() + lines < maximum) return 0;
  const auto removed = static_cast<std::int32_t>(std::min<std::int64_t>(lines, LineCount()));
  BufferText::Remove(EditState::EditBuffer, 1, removed);
  // The cursor, the select mark, the undo start and the window's first line all hold line numbers
  // of this buffer. They have to shift by the same amount, or they would point at other text than
  // before.
  ShiftUp(CursorLine, CursorColumn, removed);
  ShiftUp(EditState::SelectLine, EditState::SelectColumn, removed);
  ShiftUp(EditUndo::UndoStartLine, EditUndo::UndoStartColumn, removed);
  EditState::FirstLine = std::max(1, EditState::FirstLine - removed);
  return removed;
}

// ---- Insertion --------------------------------------------------------------------

void InsertText(std::span<const char> text, std::int32_t count) {
  std::int32_t line = 0, column = 0;
  // The buffer changes first; the position InsertString hands back tells the display how far the
  // insertion reaches.
  EditUtility::InsertString(count, text, line, column);
  EditDisplay::Insert(line, column);
  EditDisplay::InsertionPoint();
}

// count line ends, each new line holding text; the new lines make room
// first. The position where the cursor stood, moved with the text.
Place InsertLines(std::int32_t count, std::span<const char> text) {
  count = static_cast<std::int32_t>(LinesAllowed(count));
  const std::int32_t removed = MakeRoom(count);
  // Taken after MakeRoom, which may have moved the cursor up with its text, and before the
  // insertion. OpenLine returns to this place.
  const Place before = Cursor();
  std::int32_t line = 0, column = 0;
  EditUtility::InsertLine(count, text, line, column);
  EditDisplay::Insert(line, column);
  // Once lines have left the top, line numbers across the window have changed, so drawing the
  // insertion alone is not enough.
  if (removed > 0) {
    EditDisplay::NewDisplay();
  } else {
    EditDisplay::InsertionPoint();
  }
  return before;
}

// The lines of source inserted count times at the cursor.
void InsertBuffer(TextBuffer source, std::int32_t count) {
  const std::int32_t n = BufferText::RecordCount(source);
  if (count <= 0 || n == 0) return;
  // A text of n lines holds n - 1 line ends, so that is how many lines a copy adds. A one-line
  // text adds none and needs no room.
  const std::int64_t perCopy = n - 1;
  // Whole copies are dropped rather than a copy cut short. With 3 source lines, count 5 and a
  // maximum of 8, 10 lines are wanted, 7 are allowed, and 7 / 2 leaves 3 copies. The product is
  // formed in 64 bits so that a large count cannot overflow it.
  if (perCopy > 0) count = static_cast<std::int32_t>(std::min<std::int64_t>(count, LinesAllowed(perCopy * count) / perCopy));
  const std::int32_t removed = MakeRoom(perCopy * count);
  for (std::int32_t i = 0; i < count; ++i) EditUtility::BufferRead(source);
  if (removed > 0) {
    EditDisplay::NewDisplay();
  } else {
    EditDisplay::InsertionPoint();
  }
}

void Undelete(std::span<const char> text, bool lineEnd, std::int32_t count) {
  // Returns before the undo record is touched when there is nothing to insert: an empty delete
  // buffer whose line end flag is off.
  if (count <= 0 || (!lineEnd && Strings::Length(text) == 0)) return;
  EditUndo::Store(EditUndo::kTyping);
  if (lineEnd) {
    InsertLines(count, text);
  } else {
    InsertText(text, count);
  }
}

// ---- The paste buffer and named buffers -----------------------------------------

TextBuffer PasteBuffer() { return Buffer::Lookup(EditUndo::kPasteBuffer); }

// The selection's range; FALSE with none active.
bool SelectRange(Place& start, Place& end) {
  // start and end stay as they were when no selection is active, so callers test the result first.
  if (!EditState::SelectActive) return false;
  EditUtility::GetSelectRange(start.line, start.column, end.line, end.column);
  return true;
}

void WriteSelection(TextBuffer target) {
  Place start, end;
  if (SelectRange(start, end)) EditUtility::BufferWrite(target, start.line, start.column, end.line, end.column);
}

void DeleteSelectionText() {
  Place start, end;
  if (!SelectRange(start, end)) return;
  // Switched off after the range is read and before the text goes, so that no active mark is left
  // on deleted text.
  EditState::SelectActive = false;
  DeleteRange(start, end);
}

// A buffer name typed at the prompt; FALSE (with the message) unless
// RETURN or ENTER ended it, and FALSE for an empty name.
bool AskName(std::span<const char> prompt, LineText& name) {
  Strings::Clear(name);
  int keyCode = 0;
  char character = 0;
  int modifiers = 0;
  EditDisplay::InquireText(prompt, name, keyCode, character, modifiers);
  // The key that ended the prompt decides, not InquireText's own result. RETURN arrives as the
  // character '\r', ENTER as a key code of its own.
  const bool terminated =
      keyCode == ANSIBase::KeyEnter || (keyCode == ANSIBase::KeyCharacter && character == '\r');
  if (!terminated) {
    Say("Name must be terminated with RETURN or ENTER");
    return false;
  }
  return Strings::Length(name) > 0;
}

// ---- Searching ----------------------------------------------------------------------

bool AtSearchString() { return EditUtility::AtString(EditState::SearchString); }

// The search string deleted at the cursor and the paste buffer pasted.
void ReplaceOnce(TextBuffer paste) {
  // The search string is taken to stand on one line, so the end is the cursor column plus its
  // length. DeleteRange leaves the cursor at the start, which is where the paste buffer then goes
  // in.
  Place end = Cursor();
  end.column += Strings::Length(EditState::SearchString);
  DeleteRange(Cursor(), end);
  InsertBuffer(paste, 1);
}

// ---- Case ----------------------------------------------------------------------------

char Flipped(char c, bool toLower) {
  // Covers the letters A to Z and a to z; other characters, accented letters among them, come back
  // unchanged.
  if (toLower && c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  if (!toLower && c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return c;
}

// The first character of the range decides the direction.
void FlipCase(Place start, Place end) {
  LineText text = "";
  GetLine(start.line, text);
  // A range that starts at the end of a line has no first character; the 0 is not a letter, so
  // nothing changes.
  const char first = start.column <= Strings::Length(text) ? text[start.column - 1] : 0;
  const bool toLower = first >= 'A' && first <= 'Z';
  if (!toLower && !(first >= 'a' && first <= 'z')) return;
  for (std::int32_t line = start.line; line <= end.line; ++line) {
    const int length = GetLine(line, text);
    const int from = line == start.line ? start.column - 1 : 0;
    const int to = line == end.line ? std::min(end.column - 1, length) : length;
    for (int i = from; i < to; ++i) text[i] = Flipped(text[i], toLower);
    BufferText::Replace(EditState::EditBuffer, line, text);
  }
}

// The deletion of [start, end) recorded for undo, forward (at the cursor)
// or backward: one step's piece as text, a longer one as its range.
void DeleteRecorded(bool forward, std::int32_t count, std::span<const char> piece, bool lineEnd, Place start,
                    Place end) {
  const int kind = forward ? EditUndo::kDeleteForward : EditUndo::kDeleteBackward;
  // The piece describes the whole deletion just when count is 1; with a larger count it is one
  // part of it. Either record is made while the text still stands in the buffer.
  if (count == 1) {
    EditUndo::StoreString(kind, piece, lineEnd, false);
  } else {
    EditUndo::StoreRange(kind, start.line, start.column, end.line, end.column);
  }
  DeleteRange(start, end);
}

}  // namespace

// ---- Motion ---------------------------------------------------------------------------

void Char(std::int32_t count) {
  EditUndo::ClearUndo();
  Place to;
  if (EditState::Forward) {
    EditUtility::CharsForward(count, to.line, to.column);
  } else {
    EditUtility::CharsBackward(count, to.line, to.column);
  }
  MoveTo(to);
}

void Word(std::int32_t count) {
  EditUndo::ClearUndo();
  Place to;
  // Filled by the call but not needed for a motion; DeleteWord and DeletePreviousWord use it to
  // find the last word passed.
  std::int32_t edge = 0;
  if (EditState::Forward) {
    EditUtility::WordsForward(count, to.line, to.column, edge);
  } else {
    EditUtility::WordsBackward(count, to.line, to.column, edge);
  }
  MoveTo(to);
}

void EOL(std::int32_t count) {
  EditUndo::ClearUndo();
  if (EditState::Forward) {
    const bool atEnd = CursorColumn > LineLength(CursorLine);
    const std::int64_t target = static_cast<std::int64_t>(CursorLine) + count - (atEnd ? 0 : 1);
    MoveTo(EndOf(static_cast<std::int32_t>(std::clamp<std::int64_t>(target, 1, LastLine()))));
  } else {
    const std::int64_t target = static_cast<std::int64_t>(CursorLine) - count;
    MoveTo(target < 1 ? Place{1, 1} : EndOf(static_cast<std::int32_t>(std::min<std::int64_t>(target, LastLine()))));
  }
}

void ToNextLine(std::int32_t count) {
  EditUndo::ClearUndo();
  if (EditState::Forward) {
    const std::int64_t target = static_cast<std::int64_t>(CursorLine) + count;
    // Past the last line there is no further line start, so the cursor goes to the end of the
    // text.
    MoveTo(target > LineCount() ? EndOf(LastLine()) : Place{static_cast<std::int32_t>(std::max<std::int64_t>(1, target)), 1});
  } else {
    if (CursorColumn > 1) --count;
    const std::int64_t target = static_cast<std::int64_t>(CursorLine) - count;
    MoveTo({static_cast<std::int32_t>(std::clamp<std::int64_t>(target, 1, LastLine())), 1});
  }
}

void Section(std::int32_t count) {
  EditUndo::ClearUndo();
  const std::int64_t distance =
      static_cast<std::int64_t>(count) * std::max(1, EditState::WindowHeight - EditState::WindowBandSize);
  const std::int64_t target = CursorLine + (EditState::Forward ? distance : -distance);
  const auto line = static_cast<std::int32_t>(std::clamp<std::int64_t>(target, 1, LastLine()));
  // The cursor may land on a shorter line at a smaller column. Putting the desired column back
  // after the move lets the next vertical move return to it.
  const std::int32_t desired = EditState::DesiredColumn;
  EditDisplay::MoveCursor(line, std::min(desired, LineLength(line) + 1));
  EditState::DesiredColumn = desired;
}

void Top() {
  EditUndo::ClearUndo();
  MoveTo({1, 1});
}

void Bottom() {
  EditUndo::ClearUndo();
  MoveTo(EndOf(LastLine()));
}

void BeginningOfLine() {
  EditUndo::ClearUndo();
  MoveTo({CursorLine, 1});
}

void ArrowLeft(std::int32_t count) {
  EditUndo::ClearUndo();
  Place to;
  EditUtility::CharsBackward(count, to.line, to.column);
  MoveTo(to);
}

void ArrowRight(std::int32_t count) {
  EditUndo::ClearUndo();
  Place to;
  EditUtility::CharsForward(count, to.line, to.column);
  MoveTo(to);
}

void ArrowUp(std::int32_t count) {
  EditUndo::ClearUndo();
  MoveUpOrDown(static_cast<std::int32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(CursorLine) - count, 1, LastLine())));
}

void ArrowDown(std::int32_t count) {
  EditUndo::ClearUndo();
  MoveUpOrDown(static_cast<std::int32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(CursorLine) + count, 1, LastLine())));
}

void MoveLeft(std::int32_t count) {
  Place start, end;
  // The range has to be read before Reset, which ends the selection. ArrowLeft then makes the
  // steps that remain, none for a count of 1.
  if (SelectRange(start, end)) {
    Reset();
    MoveTo(start);
    --count;
  }
  ArrowLeft(count);
}

void MoveRight(std::int32_t count) {
  Place start, end;
  if (SelectRange(start, end)) {
    Reset();
    MoveTo(end);
    --count;
  }
  ArrowRight(count);
}

void MoveUp(std::int32_t count) {
  // Unlike left and right, the move starts from the cursor as it stands, not from an edge of the
  // selection.
  Reset();
  ArrowUp(count);
}

void MoveDown(std::int32_t count) {
  Reset();
  ArrowDown(count);
}

void MoveUpOrDown(std::int32_t line) {
  const std::int32_t desired = EditState::DesiredColumn;
  const std::int32_t lineEnd = LineLength(line) + 1;
  const std::int32_t rightEdge = EditState::FirstColumn + EditState::WindowWidth;
  // With a desired column of 50, a line of 20 characters puts the cursor at column 21. As the 50
  // is restored below, a following line of 60 characters brings it back to column 50, if the
  // window is wide enough.
  EditDisplay::MoveCursor(line, std::min({desired, lineEnd, rightEdge}));
  EditState::DesiredColumn = desired;
}

void Position(std::int32_t row, std::int32_t column) {
  EditUndo::ClearUndo();
  row = std::clamp(row, 0, EditState::WindowHeight + 1);
  const std::int32_t line = std::clamp(EditState::FirstLine + row - 1, 1, LastLine());
  column = std::clamp(column + EditState::FirstColumn, 1, LineLength(line) + 1);
  EditDisplay::DoMoveCursor(line, column, 0);
}

void Advance() { EditState::Forward = true; }

void Backup() { EditState::Forward = false; }

// ---- Selection -------------------------------------------------------------------------

void Select() {
  EditUndo::ClearUndo();
  if (EditState::SelectActive) {
    Say("Select range already active.");
    return;
  }
  // The mark is one end of the range and the cursor the other, so the selection follows later
  // motions.
  EditState::SelectLine = CursorLine;
  EditState::SelectColumn = CursorColumn;
  EditState::SelectActive = true;
}

void Reset() {
  EditUndo::ClearUndo();
  ResetSelection();
}

// ---- Searching ---------------------------------------------------------------------------

void Find(std::int32_t count) {
  int keyCode = 0;
  char character = 0;
  int modifiers = 0;
  if (!EditDisplay::InquireText("Find: ", EditState::SearchString, keyCode, character, modifiers)) return;
  if (Strings::Length(EditState::SearchString) == 0) return;
  // The direction is set before FindNext, which searches by it; other ending keys leave it as it
  // was.
  if (keyCode == ANSIBase::KeyNumeric0 + 5) EditState::Forward = false;
  if (keyCode == ANSIBase::KeyNumeric0 + 4) EditState::Forward = true;
  FindNext(count);
}

void FindNext(std::int32_t count) {
  EditUndo::ClearUndo();
  if (Strings::Length(EditState::SearchString) == 0) {
    Say("No search string");
    return;
  }
  if (EditState::DoSearchLine) {
    std::int32_t line = 0;
    // A result of 0 or more from Encode::Integer counts as not a number. Zero and negative numbers
    // are refused as well, since lines count from 1.
    if (Encode::Integer(EditState::SearchString, line) >= 0 || line <= 0) {
      Say("False line number");
      return;
    }
    // A number beyond the last line goes to the last line.
    MoveTo({std::min(line, LastLine()), 1});
    return;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    // Nothing returns the cursor to its starting place when a later repetition fails after earlier
    // ones succeeded.
    if (!EditUtility::FindString(EditState::SearchString)) {
      Say("Search string not found");
      StopPlayback();
      return;
    }
  }
}

void FindSelection(std::int32_t count) {
  Place start, end;
  if (EditState::EditBuffer == nullptr || !SelectRange(start, end)) {
    Say("No select active ");
    return;
  }
  LineText text = "";
  // Copied out before Reset, which ends the selection that marks it.
  TextBetween(start, end, text);
  if (Strings::Length(text) == 0) {
    Say("Selection is empty");
    return;
  }
  Strings::Assign(EditState::SearchString, text);
  Reset();
  // Starting from the far edge in the search direction puts the selection itself behind the
  // search.
  MoveTo(EditState::Forward ? end : start);
  const bool searchLine = EditState::DoSearchLine;
  // Selected digits are to be searched as text, not taken as a line number, so the mode is off for
  // this one search and then restored.
  EditState::DoSearchLine = false;
  FindNext(count);
  EditState::DoSearchLine = searchLine;
}

void Replace(std::int32_t count) {
  EditUndo::ClearUndo();
  if (count <= 0) return;
  if (EditState::SelectActive) {
    DeleteSelectionText();
    // The selection is replaced once, by count copies of the paste buffer.
    Paste(count);
    return;
  }
  TextBuffer paste = ScrapUtil::GetPasteBuffer();
  const EditDisplay::Hold held(count > 1);
  // The clipboard is read once before the loop. After a replacement the cursor stands behind the
  // pasted text, so the test looks at what follows and the pasted text is not replaced again.
  for (std::int32_t i = 0; i < count && AtSearchString(); ++i) ReplaceOnce(paste);
}

void Substitute(std::int32_t count) {
  EditUndo::ClearUndo();
  if (!AtSearchString()) return;
  TextBuffer paste = ScrapUtil::GetPasteBuffer();
  const EditDisplay::Hold held(count > 1);
  for (std::int32_t i = 0; i < count; ++i) {
    ReplaceOnce(paste);
    // An occurrence directly behind the pasted text is taken where it stands; otherwise the next
    // one is searched for. This also happens after the last replacement, so the cursor comes to
    // rest on a further occurrence if there is one.
    if (!AtSearchString() && !EditUtility::FindString(EditState::SearchString)) return;
  }
}

// ---- Deletion ---------------------------------------------------------------------------

void DeleteChar(std::int32_t count) {
  const Place start = Cursor();
  Place end;
  EditUtility::CharsForward(count, end.line, end.column);
  if (!(start < end)) return;
  // A non-empty range that ends in column 1 took a line end last.
  const bool lineEnd = end.column == 1;
  LineText last = "";
  // The delete buffer holds one character, the last one deleted. A count of 3 from column 1 of
  // "abcdef" ends at column 4 and keeps "c". After a line end the text is empty and the character
  // is 0.
  if (!lineEnd) TextBetween({end.line, end.column - 1}, end, last);
  EditState::DeletedChar = last[0];
  EditState::DeletedCharCR = lineEnd;
  DeleteRecorded(true, count, last, lineEnd, start, end);
}

void Rubout(std::int32_t count) {
  const Place end = Cursor();
  Place start;
  EditUtility::CharsBackward(count, start.line, start.column);
  if (!(start < end)) return;
  // A start behind the text of its line means that the character farthest back was that line's
  // end.
  const bool lineEnd = start.column > LineLength(start.line);
  LineText first = "";
  // Going backward, the last character deleted is the first of the range.
  if (!lineEnd) TextBetween(start, {start.line, start.column + 1}, first);
  EditState::DeletedChar = first[0];
  EditState::DeletedCharCR = lineEnd;
  DeleteRecorded(false, count, first, lineEnd, start, end);
}

void DeleteWord(std::int32_t count) {
  const Place start = Cursor();
  Place end;
  std::int32_t lastWordStart = 0;
  EditUtility::WordsForward(count, end.line, end.column, lastWordStart);
  if (!(start < end)) return;
  const bool lineEnd = end.column == 1;
  Strings::Clear(EditState::DeletedWord);
  // Of several words, the last one is kept. It has to be copied before DeleteRecorded, which uses
  // it as the undo text for a count of 1 and then removes it from the buffer.
  if (!lineEnd) TextBetween({end.line, lastWordStart}, end, EditState::DeletedWord);
  EditState::DeletedWordCR = lineEnd;
  DeleteRecorded(true, count, EditState::DeletedWord, lineEnd, start, end);
}

void DeletePreviousWord(std::int32_t count) {
  const Place end = Cursor();
  Place start;
  std::int32_t lastWordEnd = 0;
  EditUtility::WordsBackward(count, start.line, start.column, lastWordEnd);
  if (!(start < end)) return;
  // The last word reached is empty and the range begins on an earlier line, so that step took just
  // a line end.
  const bool lineEnd = lastWordEnd == start.column && start.line < end.line;
  Strings::Clear(EditState::DeletedWord);
  if (!lineEnd) TextBetween(start, {start.line, lastWordEnd}, EditState::DeletedWord);
  EditState::DeletedWordCR = lineEnd;
  DeleteRecorded(false, count, EditState::DeletedWord, lineEnd, start, end);
}

void DeleteLine(std::int32_t count) {
  if (count <= 0) return;
  const Place start = Cursor();
  const std::int64_t next = static_cast<std::int64_t>(CursorLine) + count;
  const Place end = next > LineCount() ? EndOf(LastLine()) : Place{static_cast<std::int32_t>(next), 1};
  if (!(start < end)) return;
  LastLinePart(start, end, EditState::DeletedLine, EditState::DeletedLineCR);
  EditUndo::StoreRange(EditUndo::kDeleteForward, start.line, start.column, end.line, end.column);
  DeleteRange(start, end);
}

void DeleteToEndOfLine(std::int32_t count) {
  const Place start = Cursor();
  Place end = start;
  for (std::int32_t i = 0; i < count; ++i) {
    if (end.column <= LineLength(end.line)) {
      end = EndOf(end.line);
    } else if (end.line < LineCount()) {
      end = {end.line + 1, 1};
    } else {
      break;
    }
  }
  if (!(start < end)) return;
  LastLinePart(start, end, EditState::DeletedLine, EditState::DeletedLineCR);
  EditUndo::StoreRange(EditUndo::kDeleteForward, start.line, start.column, end.line, end.column);
  DeleteRange(start, end);
}

void DeleteToBeginningOfLine(std::int32_t count) {
  if (count <= 0) return;
  const Place end = Cursor();
  // In column 1 nothing stands before the cursor on its line, so the line above counts as the
  // first. From {5,1} a count of 1 starts at {4,1}; from {5,3} it takes a count of 2 to start
  // there.
  const std::int32_t last = CursorColumn == 1 && CursorLine > 1 ? CursorLine - 1 : CursorLine;
  const Place start{static_cast<std::int32_t>(std::max<std::int64_t>(1, static_cast<std::int64_t>(last) - count + 1)), 1};
  if (!(start < end)) return;
  EditState::DeletedLineCR = start.line < end.line;
  // Keeps the topmost line of the range, the last one reached going backward.
  TextBetween(start, EditState::DeletedLineCR ? EndOf(start.line) : end, EditState::DeletedLine);
  EditUndo::StoreRange(EditUndo::kDeleteBackward, start.line, start.column, end.line, end.column);
  DeleteRange(start, end);
}

// ---- Insertion -------------------------------------------------------------------------

void InsertCharacter(char character, std::int32_t count) {
  if (count <= 0) return;
  EditUndo::Store(EditUndo::kTyping);
  const char text[2] = {character, 0};
  InsertText(text, count);
}

void SpecialInsert(std::int32_t count) {
  // Unsigned arithmetic gives a code from 0 to 255 for negative counts too: 321 gives 65, the
  // letter A, and -1 gives 255.
  const auto code = static_cast<unsigned char>(static_cast<std::uint32_t>(count) % 256);
  if (code == 0) {
    Say("Illegal character value for Special Insert.");
    return;
  }
  // The count is used up as the code, so the character goes in once.
  InsertCharacter(static_cast<char>(code), 1);
}

void HorizontalTab(std::int32_t count, bool otherMode) {
  EditUndo::Store(EditUndo::kTyping);
  const std::int32_t interval = std::max(1, EditState::TabInterval);
  const std::int32_t length = LineLength(CursorLine);
  // The distance to the next stop: with an interval of 8, column 3 needs 6 blanks to reach column
  // 9, and column 9 needs a full 8.
  std::int32_t width = interval - (CursorColumn - 1) % interval;
  // Fixed mode applies when exactly one of the two flags is set, so otherMode swaps the modes for
  // this tab.
  if (EditState::FixHorizontalTab != otherMode) {
    if (width + length > EditState::kLineLength) return;
    // The further stops that still fit on the line. With an interval of 4 and 10 characters left
    // after the first tab, whole is 2, so a count of 5 adds 8 blanks. The check above keeps the
    // value from going negative.
    const std::int32_t whole = (EditState::kLineLength - width - length) / interval;
    width += interval * std::clamp(count - 1, 0, whole);
  } else {
    LineText above = "";
    const int aboveLength = CursorLine > 1 ? GetLine(CursorLine - 1, above) : 0;
    if (aboveLength > 1) {
      // Skips the rest of the word above the cursor, then the blanks behind it. Under "one two" in
      // column 2 the index goes from 1 to 4, and 4 - 2 + 1 gives 3 blanks, to column 5 under the
      // "t". With no further word above, the distance to the next stop stands.
      int at = CursorColumn - 1;
      while (at < aboveLength && above[at] != ' ') ++at;
      while (at < aboveLength && above[at] == ' ') ++at;
      if (at < aboveLength) width = at - CursorColumn + 1;
    }
    // A full line leaves a width of 0, and the tab then inserts nothing.
    width = std::min(width, EditState::kLineLength - length);
  }
  if (width <= 0) return;
  LineText blanks = "";
  std::fill_n(blanks, width, ' ');
  blanks[width] = 0;
  InsertText(blanks, 1);
}

void Return(std::int32_t count) {
  if (count <= 0) return;
  EditUndo::Store(EditUndo::kTyping);
  InsertLines(count, "");
}

void OpenLine(std::int32_t count) {
  if (count <= 0) return;
  EditUndo::Store(EditUndo::kTyping);
  // InsertLines returns the old place already shifted for lines that left the top, so the cursor
  // returns to the same text.
  MoveTo(InsertLines(count, ""));
}

void UndeleteChar(std::int32_t count) {
  // A deleted character of 0 makes an empty text, which Undelete ignores unless the line end flag
  // is set.
  const char text[2] = {EditState::DeletedChar, 0};
  Undelete(text, EditState::DeletedCharCR, count);
}

void UndeleteWord(std::int32_t count) { Undelete(EditState::DeletedWord, EditState::DeletedWordCR, count); }

void UndeleteLine(std::int32_t count) { Undelete(EditState::DeletedLine, EditState::DeletedLineCR, count); }

// ---- The paste buffer ----------------------------------------------------------------

void Cut() {
  // Checked here although Append checks too, because the old paste buffer is deleted before Append
  // is called.
  if (!EditState::SelectActive) {
    Say("No select active");
    return;
  }
  EditUndo::ClearUndo();
  TextBuffer paste = PasteBuffer();
  Buffer::Delete(paste);
  Append();
}

void Append() {
  if (!EditState::SelectActive) {
    Say("No select range");
    return;
  }
  EditUndo::ClearUndo();
  const TextBuffer paste = Buffer::Enter(EditUndo::kPasteBuffer, Buffer::kText);
  // Returning here leaves both the selection and its text in place.
  if (paste == nullptr) return;
  WriteSelection(paste);
  ScrapUtil::PutPasteBuffer();
  // Comes last: the selection is the source of the copy made above.
  DeleteSelectionText();
}

void Paste(std::int32_t count) {
  EditUndo::ClearUndo();
  InsertBuffer(ScrapUtil::GetPasteBuffer(), count);
}

void CutToPaste() {
  if (!EditState::SelectActive) {
    Say("No select active");
    return;
  }
  ScrapUtil::GetPasteBuffer();
  // Stands between the clipboard read and Create, so that the record is made while the paste
  // buffer still holds its earlier text.
  EditUndo::Store(EditUndo::kCut);
  const TextBuffer paste = Buffer::Create(EditUndo::kPasteBuffer, Buffer::kText);
  if (paste == nullptr) return;
  WriteSelection(paste);
  DeleteSelectionText();
  ScrapUtil::PutPasteBuffer();
}

void CopyToPaste() {
  if (!EditState::SelectActive) {
    Say("No select active");
    return;
  }
  ScrapUtil::GetPasteBuffer();
  EditUndo::Store(EditUndo::kCopy);
  const TextBuffer paste = Buffer::Create(EditUndo::kPasteBuffer, Buffer::kText);
  if (paste == nullptr) return;
  // The selection stays active, unlike after a cut.
  WriteSelection(paste);
  ScrapUtil::PutPasteBuffer();
}

void CutThenPaste(std::int32_t count) {
  if (count <= 0) return;
  EditUndo::Store(EditUndo::kPaste);
  InsertBuffer(ScrapUtil::GetPasteBuffer(), count);
}

void ClearPasteBuffer() {
  ScrapUtil::GetPasteBuffer();
  // The record has to come before the deletion, while the paste buffer still holds what an undo
  // would bring back.
  EditUndo::Store(EditUndo::kClear);
  TextBuffer paste = PasteBuffer();
  Buffer::Delete(paste);
  ScrapUtil::ClearScrap();
  Say("Paste buffer cleared.");
}

void Undo() { EditUndo::DoUndo(); }

// ---- Named buffers ------------------------------------------------------------------

void ReadBuffer(std::int32_t count) {
  if (count <= 0) return;
  LineText name = "";
  if (!AskName("Read from buffer: ", name)) return;
  TextBuffer source = Buffer::Lookup(name);
  // A buffer that exists but is not organized as text gets the same message as a missing one.
  if (source == nullptr || Buffer::GetOrganization(source) != Buffer::kText) {
    SayWith("Could not open buffer: ", name);
    return;
  }
  // The undo record and the insertion itself would change a source that is
  // the edit buffer or an undo buffer while it is read: read a copy of it as
  // it stood before the command.
  TextBuffer copy = nullptr;
  if (source == EditState::EditBuffer || source == Buffer::Lookup(EditUndo::kUndo1)) {
    copy = Buffer::Create(EditUndo::kUndo2, Buffer::kText);
    if (copy == nullptr) return;
    for (std::int32_t i = 1; i <= BufferText::RecordCount(source); ++i) {
      LineText line = "";
      BufferText::Get(source, i, line);
      BufferText::Append(copy, line);
    }
    source = copy;
  }
  EditUndo::Store(EditUndo::kTyping);
  InsertBuffer(source, count);
  // Removes the temporary copy; copy stays null when the named buffer was read directly, so that
  // buffer is left alone.
  Buffer::Delete(copy);
}

void WriteBuffer(std::int32_t count) {
  EditUndo::ClearUndo();
  if (count <= 0) return;
  Place start, end;
  // A selection with equal ends counts as none, so no name is asked for.
  if (!SelectRange(start, end) || start == end) {
    Say("No select range");
    return;
  }
  LineText name = "";
  if (!AskName("Write to buffer: ", name)) return;
  const TextBuffer target = Buffer::Enter(name, Buffer::kText);
  if (target == nullptr) {
    SayWith("Could not create buffer: ", name);
    return;
  }
  for (std::int32_t i = 0; i < count; ++i) WriteSelection(target);
  // The flag is cleared directly, without ResetSelection, because the whole window is drawn anew
  // next.
  EditState::SelectActive = false;
  EditDisplay::NewDisplay();
}

// ---- Other -----------------------------------------------------------------------------

void ChangeCase(std::int32_t count) {
  Place start, end;
  int kind = EditUndo::kCaseForward;
  Place cursorAfter = Cursor();
  if (SelectRange(start, end)) {
    // The kind tells the undo record at which end of the range the cursor stood.
    kind = Cursor() == start && !(Cursor() == end) ? EditUndo::kCaseAtStart : EditUndo::kCaseForward;
    // Not Reset, which would also drop the undo information before it is known whether there is
    // anything to change.
    ResetSelection();
  } else if (AtSearchString()) {
    kind = EditUndo::kCaseAtStart;
    start = Cursor();
    end = {CursorLine, CursorColumn + Strings::Length(EditState::SearchString)};
  } else if (EditState::Forward) {
    start = Cursor();
    EditUtility::CharsForward(count, end.line, end.column);
    cursorAfter = end;
  } else {
    kind = EditUndo::kCaseBackward;
    // Backward, the range includes the character at the cursor. On one line, from column 5 with a
    // count of 3, end is column 6, start is column 3 and the cursor goes to column 2, so columns 3
    // to 5 change and the cursor lands one character before them.
    EditUtility::CharsForward(1, end.line, end.column);
    EditUtility::CharsBackward(count, cursorAfter.line, cursorAfter.column);
    EditUtility::CharsBackward(count - 1, start.line, start.column);
    // Makes the range empty, so that the test below ends the command without a record.
    if (count <= 0) start = end;
    // At the buffer's start no character stands before the range.
    if (cursorAfter == start) kind = EditUndo::kCaseAtStart;
  }
  if (!(start < end)) return;
  EditUndo::StoreRange(kind, start.line, start.column, end.line, end.column);
  FlipCase(start, end);
  EditDisplay::Redraw(start.line, start.column, end.line, end.column);
  MoveTo(cursorAfter);
}

void Help() { EditHelp::Show(); }

void Rewrite() { EditDisplay::NewDisplay(); }

}  // namespace EditKeys
