/*
 * Sends text to the notebook's terminal and record buffer, and brings lines of other threads into
 * the same stream. On the main thread Put gathers text in BufferString and EndLine turns it into a
 * record. Other threads gather text in threadLine and enter whole lines in a ring buffer guarded
 * by queueMutex; Deliver empties it on the main thread. InitModule has to run first, on the thread
 * that is to own the console, because OnOtherThread compares against the id stored there.
 */
#include "foundation/TermIO.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cstdint>
#include <mutex>
#include <thread>

#include "foundation/BufferText.h"
#include "foundation/Decode.h"
#include "foundation/RealTime.h"
#include "foundation/Strings.h"
#include "foundation/platform/Host.h"
#include "shell/Shell.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditState.h"

namespace TermIO {

char BufferString[256] = "";
bool NewLine = true;
bool Written = false;
bool NoteDroppedLines = false;

namespace {

constexpr char kSeparatorRecord[] =
    " (* ------------------------------------------------------------ *) ";
constexpr int kWorkSize = 80;
constexpr int kTimeSize = 32;

// ---- The main thread's console ---------------------------------------------

bool droppedNoted = false;

// A record of the notebook; the first one its limit makes room for is
// preceded by the note, when asked for.
void Record(std::span<const char> line) {
  // The note has to go in before the append that makes the full buffer drop a record. droppedNoted
  // is set first and cleared only by InitModule, so the note appears once.
  if (NoteDroppedLines && !droppedNoted && Shell::List != nullptr &&
      BufferText::RecordCount(Shell::List) >= BufferText::GetMaxRecords(Shell::List)) {
    droppedNoted = true;
    char note[kWorkSize] = "older lines dropped: limit ";
    Decode::Integer(BufferText::GetMaxRecords(Shell::List), note, 0);
    Strings::Concat(note, " lines");
    BufferText::Append(Shell::List, note);
  }
  BufferText::Append(Shell::List, line);
}

// Puts the terminal cursor at the start of a fresh bottom line.
void BottomOfScreen() {
  ANSITerm::TerminalRecord* console = EditState::ListConsole;
  if (console == nullptr) return;
  // The row number lies below any screen, so the screen height need not be known here.
  ANSITerm::CUP(console, INT32_MAX, 1);
  ANSITerm::NEL(console);
}

void Put(std::span<const char> text) {
  // Pays the line feed that the previous EndLine left owing. Later pieces of the same line find
  // NewLine false and continue at the cursor.
  if (NewLine) BottomOfScreen();
  Strings::Concat(BufferString, text);
  if (EditState::ListConsole != nullptr) {
    ANSITerm::Write(EditState::ListConsole, text);
    ANSITerm::Update(EditState::ListConsole);
  }
  Written = true;
  NewLine = false;
}

// The line feed after a non-empty line is made by the next output, so that
// the last line of the window is never left empty.
void EndLine() {
  Record(BufferString);
  Strings::Clear(BufferString);
  // NewLine still true means nothing was put on this line. Put has then made no line feed, so an
  // empty line must make its own or it would not show on the terminal.
  if (NewLine) BottomOfScreen();
  Written = true;
  NewLine = true;
}

void FlushLine() {
  if (BufferString[0] != 0) Record(BufferString);
  Strings::Clear(BufferString);
  Written = false;
  NewLine = true;
}

void Highlight(bool on) {
  ANSITerm::SGR(EditState::Console, on ? ANSITerm::kHighlight : ANSITerm::kNormal);
}

void AlertLine(std::span<const char> text) {
  // A half-written line becomes a record of its own first, so that the alert neither continues it
  // nor loses it.
  FlushLine();
  Highlight(true);
  Put(text);
  EndLine();
  Highlight(false);
  Platform::Sys_Beep(1);
}

void Clear() {
  Record(BufferString);
  Strings::Clear(BufferString);
  Record(kSeparatorRecord);
  if (EditState::ListConsole != nullptr) ANSITerm::EDc(EditState::ListConsole);
  Written = true;
  NewLine = true;
}

// ---- Lines of other threads --------------------------------------------------

enum class Kind : std::uint8_t { Line, HighlightedLine, AlertLine, Clear };

// Holds a copy of the text, because the sending thread clears or reuses its buffer before the main
// thread gets to show the line.
struct QueuedLine {
  Kind kind;
  char text[256];
};

constexpr int kQueueSize = 256;

// The default id, held until InitModule runs, belongs to no thread; until then each caller is
// treated as the main thread.
std::atomic<std::thread::id> mainThread{};
std::mutex queueMutex;
QueuedLine queue[kQueueSize];
// The oldest entry's slot; with queueCount and lostLines it may be touched only under queueMutex.
int queueFirst = 0;
int queueCount = 0;
std::uint32_t lostLines = 0;
// Lets the main thread skip the mutex when nothing waits, which is the usual case at a line start.
std::atomic<bool> anyQueued{false};
// Used by the main thread only. It keeps a console call made during a delivery from starting a
// second one inside it.
bool delivering = false;

// The line being gathered on this (non-main) thread.
thread_local char threadLine[256] = "";
// Read when the line is queued, so the state at the line's end decides for the whole line, unlike
// on the main thread, where highlight can change within a line.
thread_local bool threadHighlight = false;

bool OnOtherThread() {
  const std::thread::id main = mainThread.load(std::memory_order_relaxed);
  return main != std::thread::id() && main != std::this_thread::get_id();
}

void Enqueue(Kind kind, std::span<const char> text) {
  std::lock_guard<std::mutex> lock(queueMutex);
  if (queueCount == kQueueSize) {
    ++lostLines;
    return;
  }
  // The first free slot, wrapping at the end: with queueFirst 250 and queueCount 10 it is 260 %
  // 256 = 4.
  QueuedLine& entry = queue[(queueFirst + queueCount) % kQueueSize];
  entry.kind = kind;
  Strings::Assign(entry.text, text);
  ++queueCount;
  // Set under the mutex, as Dequeue clears it, so the flag cannot be cleared over an entry that
  // has just been added.
  anyQueued.store(true, std::memory_order_release);
}

void QueueThreadLine() {
  Enqueue(threadHighlight ? Kind::HighlightedLine : Kind::Line, threadLine);
  Strings::Clear(threadLine);
}

bool Dequeue(QueuedLine& entry) {
  std::lock_guard<std::mutex> lock(queueMutex);
  if (queueCount == 0) {
    anyQueued.store(false, std::memory_order_relaxed);
    return false;
  }
  // Copied out so that the mutex is free while the line is drawn; writers on other threads then
  // never wait for the terminal.
  entry = queue[queueFirst];
  queueFirst = (queueFirst + 1) % kQueueSize;
  --queueCount;
  return true;
}

std::uint32_t TakeLost() {
  std::lock_guard<std::mutex> lock(queueMutex);
  // Reading and resetting under one lock keeps a line dropped in between from going uncounted.
  const std::uint32_t lost = lostLines;
  lostLines = 0;
  return lost;
}

void ShowLost(std::uint32_t lost) {
  char line[kWorkSize] = "TermIO: ";
  Decode::Cardinal(lost, line, 0);
  Strings::Concat(line, " console lines of another thread lost");
  Put(line);
  EndLine();
}

// Shows the queued lines; called by the main thread at the start of a line.
void Deliver() {
  // The acquire load pairs with the release store in Enqueue. A line queued just after this test
  // waits for the next call that delivers.
  if (delivering || !anyQueued.load(std::memory_order_acquire)) return;
  delivering = true;
  QueuedLine entry;
  while (Dequeue(entry)) {
    switch (entry.kind) {
      case Kind::Line:
        Put(entry.text);
        EndLine();
        break;
      case Kind::HighlightedLine:
        Highlight(true);
        Put(entry.text);
        EndLine();
        Highlight(false);
        break;
      case Kind::AlertLine:
        AlertLine(entry.text);
        break;
      case Kind::Clear:
        Clear();
        break;
    }
  }
  // Lines dropped from a full queue came after all that were queued.
  if (const std::uint32_t lost = TakeLost(); lost > 0) ShowLost(lost);
  delivering = false;
}

void Blanks(std::span<char> text, int count) {
  int length = Strings::Length(text);
  // The test leaves room for the NUL, so an 80-character buffer takes at most 79 blanks. A
  // negative count adds none, which lets callers pass a plain difference of widths.
  for (; count > 0 && length + 1 < static_cast<int>(text.size()); --count) {
    text[length++] = ' ';
    text[length] = 0;
  }
}

}  // namespace

void InitModule() {
  Strings::Clear(BufferString);
  NewLine = true;
  Written = false;
  NoteDroppedLines = false;
  droppedNoted = false;
  mainThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  // Lines still queued from before are discarded, and so is the count of lost ones.
  std::lock_guard<std::mutex> lock(queueMutex);
  queueFirst = 0;
  queueCount = 0;
  lostLines = 0;
  anyQueued.store(false, std::memory_order_relaxed);
}

void WriteString(std::span<const char> text) {
  if (OnOtherThread()) {
    Strings::Concat(threadLine, text);
    return;
  }
  // Only at a line start: in the middle of a line, queued lines would end up inside the main
  // thread's own text.
  if (NewLine) Deliver();
  Put(text);
}

void Write(char character) {
  const char text[2] = {character, 0};
  WriteString(text);
}

void WriteLn() {
  if (OnOtherThread()) {
    QueueThreadLine();
    return;
  }
  // The own line is closed first, so queued lines follow it as separate records.
  EndLine();
  Deliver();
}

void WriteLine(std::span<const char> text) {
  WriteString(text);
  WriteLn();
}

void WriteBoolean(bool value) { WriteString(value ? " TRUE" : "FALSE"); }

void WriteInt(std::int32_t value, int width) {
  char text[kWorkSize] = "";
  Decode::Integer(value, text, width);
  WriteString(text);
}

void WriteCard(std::uint32_t value, int width) {
  char text[kWorkSize] = "";
  Decode::Cardinal(value, text, width);
  WriteString(text);
}

void WriteAddress(const void* address, int width) {
  const auto value = reinterpret_cast<std::uintptr_t>(address);
  if (value <= UINT32_MAX) {
    WriteCard(static_cast<std::uint32_t>(value), width);
    return;
  }
  // Addresses above 32 bits are written whole rather than cut.
  char digits[24];
  // to_chars writes no NUL, so one place is held back. The largest 64-bit value has 20 digits and
  // fits.
  const auto end = std::to_chars(digits, digits + sizeof digits - 1, value).ptr;
  *end = 0;
  char text[kWorkSize] = "";
  Blanks(text, width - static_cast<int>(end - digits));
  Strings::Concat(text, digits);
  WriteString(text);
}

void WriteHex(std::uint32_t value, int width) {
  int digits = 1;
  // Each further nonzero group of four bits adds a digit: 0x1A3 leaves 0x1A, then 1, giving 3
  // digits; 0 keeps the single digit.
  for (std::uint32_t rest = value >> 4; rest != 0; rest >>= 4) ++digits;
  char text[kWorkSize] = "";
  Decode::Hexadecimal(value, text, width > digits ? width : digits);
  WriteString(text);
}

void WriteReal(double value, int width, int digits) {
  char text[kWorkSize] = "";
  // With digits 3 the number takes 10 characters: width 12 puts 2 blanks before it, width 8 gives
  // eight stars.
  const int field = digits + 7;
  if (width < field) {
    const int stars = std::clamp(width, 0, kWorkSize - 1);
    std::fill_n(text, stars, '*');
    text[stars] = 0;
  } else {
    Blanks(text, width - field);
    Decode::Scientific(value, text, field);
  }
  WriteString(text);
}

void WriteRealFixed(double value, int width, int decimals) {
  char text[kWorkSize] = "";
  Decode::Fixed(value, text, width, decimals);
  WriteString(text);
}

void WriteEngineering(double value, int total, int width) {
  char text[kWorkSize] = "";
  Blanks(text, total - width);
  Decode::Engineering(value, text, width);
  WriteString(text);
}

void WriteSet16(std::uint16_t set, int bits) {
  char text[kWorkSize] = "";
  Decode::Set16(set, text, bits, bits);
  WriteString(text);
}

void WriteSet32(std::uint32_t set, int bits) {
  char text[kWorkSize] = "";
  Decode::Set32(set, text, bits, bits);
  WriteString(text);
}

void WriteTime(double time) {
  char text[kTimeSize] = "";
  RealTime::ToTime(time, text, true);
  WriteString(text);
}

void WriteDate(double time) {
  char text[kTimeSize] = "";
  RealTime::ToDate(time, text, true, true);
  WriteString(text);
}

void WriteAlertLine(std::span<const char> text) {
  if (OnOtherThread()) {
    // Text already gathered goes into the queue ahead of the alert, which keeps this thread's
    // output in the order it was written.
    if (threadLine[0] != 0) QueueThreadLine();
    Enqueue(Kind::AlertLine, text);
    return;
  }
  AlertLine(text);
  Deliver();
}

void SetHighlight(bool on) {
  if (OnOtherThread()) {
    threadHighlight = on;
    return;
  }
  Highlight(on);
}

void Flush() {
  if (OnOtherThread()) {
    if (threadLine[0] != 0) QueueThreadLine();
    return;
  }
  FlushLine();
  Deliver();
}

void ForceUpdate() {
  if (OnOtherThread()) return;
  // The headless console draws into its cells at once, so bringing it up to
  // date means showing what other threads have queued.
  if (NewLine) Deliver();
}

void ClearScreen() {
  if (OnOtherThread()) {
    if (threadLine[0] != 0) QueueThreadLine();
    Enqueue(Kind::Clear, "");
    return;
  }
  Clear();
  Deliver();
}

}  // namespace TermIO
