// The editor's undo: what each kind of step takes out and puts back, the
// undo item's texts, and the paste buffer's exchanges. The edits are made
// here as the keypad commands make them: record first, then change.
#include "terminal/EditUndo.h"

#include "foundation/Buffer.h"
#include "platform/Scrap.h"
#include "shell/ScrapUtil.h"
#include "terminal/EditDisplay.h"
#include "terminal/EditState.h"
#include "terminal/EditUtility.h"
#include "terminal/tests/Editor_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>

namespace {

// The length counts the terminating zero, which strlen leaves out.
std::span<const char> Z(const char* text) { return {text, std::strlen(text) + 1}; }

class EditUndoTest : public EditorTest {
 protected:
  // InsertString reports through line and column where the new text ends, and EditDisplay::Insert
  // takes that position to bring the cursor there. Calls in a row join into one undo step.
  static void Type(const char* text) {
    EditUndo::Store(EditUndo::kTyping);
    std::int32_t line = 0, column = 0;
    EditUtility::InsertString(1, Z(text), line, column);
    EditDisplay::Insert(line, column);
  }
  static void Return() {
    EditUndo::Store(EditUndo::kTyping);
    std::int32_t line = 0, column = 0;
    // An empty line splits the current one at the cursor, and the reported position is column 1 of
    // the line below.
    EditUtility::InsertLine(1, "", line, column);
    EditDisplay::Insert(line, column);
  }
  // Deletions of the range from the cursor on, and of the range before it.
  static void DeleteTo(std::int32_t line, std::int32_t column) {
    // The range is read from the buffer, so it is stored while its text is still there. Start
    // comes before end: here the cursor is the start, in DeleteFrom it is the end.
    EditUndo::StoreRange(EditUndo::kDeleteForward, EditState::CursorLine, EditState::CursorColumn, line, column);
    EditDisplay::Delete(line, column);
  }
  static void DeleteFrom(std::int32_t line, std::int32_t column) {
    EditUndo::StoreRange(EditUndo::kDeleteBackward, line, column, EditState::CursorLine, EditState::CursorColumn);
    EditDisplay::Delete(line, column);
  }
  static void MoveTo(std::int32_t line, std::int32_t column) {
    // Dropping the undo is what parts two deletions. Without it the next one would join the step
    // before, even after a move.
    EditUndo::ClearUndo();
    EditDisplay::MoveCursor(line, column);
  }
  // Copy and cut as the paste-buffer commands make them.
  static void CopySelection(bool cut) {
    // Store sets the former paste buffer aside for the undo, so it has to come before Create makes
    // the new one under the same name.
    EditUndo::Store(cut ? EditUndo::kCut : EditUndo::kCopy);
    BufferText::TextBuffer paste = Buffer::Create(EditUndo::kPasteBuffer, Buffer::kText);
    std::int32_t l1 = 0, c1 = 0, l2 = 0, c2 = 0;
    EditUtility::GetSelectRange(l1, c1, l2, c2);
    EditUtility::BufferWrite(paste, l1, c1, l2, c2);
    if (cut) {
      // The cursor is one end of the selection, so deleting to the other end removes it. The mark
      // then no longer fits the text and is switched off.
      EditDisplay::Delete(EditState::SelectLine, EditState::SelectColumn);
      EditState::SelectActive = false;
    }
    ScrapUtil::PutPasteBuffer();
  }
};

TEST_F(EditUndoTest, TypingIsOneStepAndASecondUndoRedoesIt) {
  SetText("ab", 1, 2);
  Type("x");
  Type("y");
  Type("z");
  EXPECT_EQ(Text(), "axyzb");
  EXPECT_EQ(UndoText(), "Undo Typing");
  // The three calls are one step: a single undo takes "xyz" out of "axyzb" and puts the cursor
  // back at column 2.
  EditUndo::DoUndo();
  EXPECT_EQ(Text(), "ab");
  EXPECT_EQ(CursorAt(), std::make_pair(1, 2));
  EXPECT_EQ(Selected(), "");
  EXPECT_EQ(UndoText(), "Undo last Undo");
  EditUndo::DoUndo();
  EXPECT_EQ(Text(), "axyzb");
  // The redo selects what it put back, whereas the undo before it had nothing to put back and left
  // no selection.
  EXPECT_EQ(Selected(), "xyz");
  EditUndo::DoUndo();
  EXPECT_EQ(Text(), "ab");
  EXPECT_EQ(Row(1), "ab");
}

TEST_F(EditUndoTest, TypingOverASelectionGivesBackTheSelectedTextSelected) {
  SetText("one two\nthree", 2, 3);
  Mark(1, 5);
  Type("X");
  Return();
  EXPECT_EQ(Text(), "one X\nree");
  EditUndo::DoUndo();
  EXPECT_EQ(Text(), "one two\nthree");
  EXPECT_EQ(Selected(), "two\nth");
  EXPECT_EQ(CursorAt(), std::make_pair(2, 3));
  EditUndo::DoUndo();
  EXPECT_EQ(Text(), "one X\nree");
  EXPECT_EQ(Selected(), "X\n");
}

TEST_F(EditUndoTest, ConsecutiveDeletionsUndoTogetherUnlessTheCursorMoved) {
  struct Case {
    const char* name;
    bool moveBetween;
    const char* afterUndo;
    const char* selected;
  } cases[] = {
      {"two words deleted in a row come back together", false, "one two three", "two three"},
      {"a move between them leaves only the second", true, "one three", "three"},
  };
  for (const Case& c : cases) {
    SetText("one two three", 1, 5);
    // Takes "two " and leaves "one three", nine characters, so the next deletion to column 10
    // reaches just past the end and takes "three".
    DeleteTo(1, 9);
    // The move goes to where the cursor already is, so the text and the later deletion are the
    // same in both cases and only the cleared undo differs.
    if (c.moveBetween) MoveTo(1, 5);
    DeleteTo(1, 10);
    EXPECT_EQ(Text(), "one ") << c.name;
    EXPECT_EQ(UndoText(), "Undo Delete") << c.name;
    EditUndo::DoUndo();
    EXPECT_EQ(Text(), c.afterUndo) << c.name;
    EXPECT_EQ(Selected(), c.selected) << c.name;
  }
}

TEST_F(EditUndoTest, RuboutsAndDeletionsAcrossLineEndsComeBackInOrder) {
  SetText("abc\ndef", 2, 2);
  // Backward pieces go before the text already stored and forward pieces after it. The "d", the
  // line end, "bc" and then "e" thus add up to "bc", a line end and "de", the order they had in
  // the text.
  EditUndo::StoreString(EditUndo::kDeleteBackward, "d", false, false);
  EditDisplay::Delete(2, 1);
  EditUndo::StoreString(EditUndo::kDeleteBackward, "", true, false);
  EditDisplay::Delete(1, 4);
  DeleteFrom(1, 2);
  EXPECT_EQ(Text(), "aef");
  EditUndo::StoreString(EditUndo::kDeleteForward, "e", false, false);
  EditDisplay::Delete(1, 3);
  EXPECT_EQ(Text(), "af");
  EditUndo::DoUndo();
  EXPECT_EQ(Text(), "abc\ndef");
  EXPECT_EQ(Selected(), "bc\nde");
}

TEST_F(EditUndoTest, AnUndoStartTheTextNoLongerReachesDropsTheUndo) {
  for (const int kind : {EditUndo::kTyping, EditUndo::kCaseForward}) {
    SetText("abcdef\nxy", 1, 5);
    if (kind == EditUndo::kTyping) {
      Type("zz");
    } else {
      // As after a forward change of case: the cursor stands at the end of the range, where the
      // kind expects it.
      EditState::CursorColumn = 7;
      EditUndo::StoreRange(kind, 1, 5, 1, 7);
    }
    // Changes that record nothing: the line the undo starts in is cut
    // short, and the cursor goes on to the next line.
    EditState::CursorColumn = 1;
    EditDisplay::Delete(1, 7);
    std::int32_t line = 0, column = 0;
    EditUtility::InsertLine(1, "", line, column);
    EditDisplay::Insert(line, column);
    const std::string text = Text();
    EditUndo::DoUndo();
    // The undo must give up before it touches anything: text and cursor stay, and only the menu
    // item changes.
    EXPECT_EQ(Text(), text) << kind;
    EXPECT_EQ(UndoText(), "Can't Undo") << kind;
    EXPECT_EQ(CursorAt(), std::make_pair(2, 1)) << kind;
  }
}

TEST_F(EditUndoTest, DeletedLinesAsWholeNewLines) {
  SetText("a\nb", 1, 2);
  // Nothing is deleted here, the strings are only recorded. The second flag adds a line end on the
  // side of the cursor: before "x" when forward, after "w" when backward. Put in after the "a",
  // they make "aw", an empty line and "x".
  EditUndo::StoreString(EditUndo::kDeleteForward, "x", false, true);
  EditUndo::StoreString(EditUndo::kDeleteBackward, "w", false, true);
  EditUndo::DoUndo();
  EXPECT_EQ(Text(), "aw\n\nx\nb");
}

TEST_F(EditUndoTest, ChangeCaseComesBackFromEitherEnd) {
  struct Case {
    const char* name;
    int kind;
    std::pair<std::int32_t, std::int32_t> cursor;  // after the change
  } cases[] = {
      {"forward, the cursor at the end", EditUndo::kCaseForward, {1, 8}},
      {"at the start", EditUndo::kCaseAtStart, {1, 5}},
      {"backward, the cursor before the range", EditUndo::kCaseBackward, {1, 4}},
  };
  for (const Case& c : cases) {
    SetText("one two three");
    EditState::CursorLine = c.cursor.first;
    EditState::CursorColumn = c.cursor.second;
    // Stored while the line still reads "two", since the undo needs the letters as they were
    // before the change.
    EditUndo::StoreRange(c.kind, 1, 5, 1, 8);
    BufferText::Replace(buffer, 1, "one TWO three");
    EXPECT_EQ(UndoText(), "Undo Change Case") << c.name;
    EditUndo::DoUndo();
    EXPECT_EQ(Text(), "one two three") << c.name;
    EXPECT_EQ(Selected(), "two") << c.name;
    // A change of case can be taken back and forth: this undo exchanges the texts again and brings
    // "TWO" back.
    EditUndo::DoUndo();
    EXPECT_EQ(Text(), "one TWO three") << c.name;
  }
}

TEST_F(EditUndoTest, CopyAndClearGiveBackTheFormerPasteBuffer) {
  for (const int kind : {EditUndo::kCopy, EditUndo::kClear}) {
    SetText("alpha beta", 1, 6);
    MakeNamed(EditUndo::kPasteBuffer, "former\nlines");
    if (kind == EditUndo::kCopy) {
      Mark(1, 1);
      CopySelection(false);
      EXPECT_EQ(Named(EditUndo::kPasteBuffer), "alpha");
      EXPECT_EQ(UndoText(), "Undo Copy");
    } else {
      EditUndo::Store(kind);
      // Storing a clear already takes the paste buffer away, with no further call.
      EXPECT_EQ(Named(EditUndo::kPasteBuffer), "<none>");
      EXPECT_EQ(UndoText(), "Undo Clear");
    }
    EditUndo::DoUndo();
    EXPECT_EQ(Named(EditUndo::kPasteBuffer), "former\nlines") << kind;
    // These undos cannot be undone in turn, unlike those of typing or a change of case.
    EXPECT_EQ(UndoText(), "Can't Undo") << kind;
    EXPECT_EQ(Text(), "alpha beta") << kind;
    // The clipboard follows the paste buffer.
    Buffer::NamedBuffer paste = Buffer::Lookup(EditUndo::kPasteBuffer);
    // With the named buffer gone, GetPasteBuffer has to make it anew from the clipboard, which
    // shows that the undo restored the clipboard as well.
    Buffer::Delete(paste);
    ScrapUtil::GetPasteBuffer();
    EXPECT_EQ(Named(EditUndo::kPasteBuffer), "former\nlines") << kind;
  }
}

TEST_F(EditUndoTest, AStaleSecondUndoBufferCrossesNoTexts) {
  SetText("alpha beta", 1, 6);
  MakeNamed(EditUndo::kPasteBuffer, "former");
  // A leftover under the second undo buffer's name. The undo of a copy must put it neither into
  // the paste buffer nor into the text.
  MakeNamed(EditUndo::kUndo2, "stale");
  Mark(1, 1);
  CopySelection(false);
  EditUndo::DoUndo();
  EXPECT_EQ(Named(EditUndo::kPasteBuffer), "former");
  EXPECT_EQ(Text(), "alpha beta");
}

TEST_F(EditUndoTest, CutComesBackSelectedAndThePasteBufferIsGone) {
  SetText("alpha\nbeta gamma", 2, 6);
  MakeNamed(EditUndo::kPasteBuffer, "former");
  Mark(1, 3);
  CopySelection(true);
  // "pha", the line end and "beta " are cut, so "al" and "gamma" meet on one line.
  EXPECT_EQ(Text(), "algamma");
  EXPECT_EQ(UndoText(), "Undo Cut");
  EditUndo::DoUndo();
  EXPECT_EQ(Text(), "alpha\nbeta gamma");
  EXPECT_EQ(Selected(), "pha\nbeta ");
  EXPECT_EQ(CursorAt(), std::make_pair(2, 6));
  // Undoing a cut brings the text back but not the former paste buffer, unlike the undo of a copy,
  // and it leaves nothing to redo.
  EXPECT_EQ(Named(EditUndo::kPasteBuffer), "<none>");
  EXPECT_EQ(UndoText(), "Can't Undo");
}

TEST_F(EditUndoTest, UndoBelongsToItsBuffer) {
  SetText("ab", 1, 3);
  Type("c");
  BufferText::TextBuffer other = Buffer::Create("Other", Buffer::kText);
  EditState::EditBuffer = other;
  // Asked for in another buffer, the undo is dropped for good. Back in its own buffer the next
  // call finds nothing, so the typed "c" stays.
  EditUndo::DoUndo();
  EXPECT_EQ(UndoText(), "Can't Undo");
  EditState::EditBuffer = buffer;
  EditUndo::DoUndo();
  EXPECT_EQ(Text(), "abc");
}

TEST_F(EditUndoTest, AnEmptySelectionIsOnlyCancelled) {
  SetText("abc", 1, 2);
  Type("x");
  // The cursor is at column 3 after the typed "x", so the mark falls on it and the selection is
  // empty. No text goes, yet the typing can no longer be undone.
  Mark(1, 3);
  EditUndo::DeleteSelection();
  EXPECT_FALSE(EditState::SelectActive);
  EXPECT_EQ(Text(), "axbc");
  EXPECT_EQ(UndoText(), "Can't Undo");
  Mark(1, 1);
  EditUndo::DeleteSelection();
  EXPECT_EQ(Text(), "bc");
  EXPECT_EQ(UndoText(), "Undo Delete");
  EditUndo::DoUndo();
  EXPECT_EQ(Text(), "axbc");
  EXPECT_EQ(Selected(), "ax");
}

TEST_F(EditUndoTest, KindsWithoutUndoClearIt) {
  SetText("ab", 1, 3);
  for (const int kind : {0, 6, 10, 12, 13}) {
    // Typed in each round so that there is an undo to clear, otherwise the check would hold
    // without Store doing anything.
    Type("c");
    EditUndo::Store(kind);
    EXPECT_EQ(UndoText(), "Can't Undo") << kind;
  }
  Type("c");
  // StoreRange does not take typing and StoreString does not take a cut. Both calls leave the
  // present undo as it was, where Store would replace or clear it.
  EditUndo::StoreRange(EditUndo::kTyping, 1, 1, 1, 2);
  EditUndo::StoreString(EditUndo::kCut, "x", false, false);
  EXPECT_EQ(UndoText(), "Undo Typing");
}

}  // namespace
