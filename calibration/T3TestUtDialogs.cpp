// The operator dialogs of T3TestUt: the unit identification, the cable
// request of the sample-and-hold test and the external-test instructions.
#include <array>
#include <cstdio>
#include <string>

#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRV.h"
#include "amplifier/T3AD.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Types.h"
#include "calibration/T3TestUt.h"
#include "dialogs/Alert.h"
#include "dialogs/LoopDialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogUt.h"
#include "foundation/RealTime.h"
#include "foundation/Strings.h"
#include "selftest/T3TestGraphics.h"
#include "shell/Graphics.h"
#include "shell/Mouse.h"

namespace T3TestUt {

namespace {

using namespace ModDialogUt;

// ---- Unit identification --------------------------------------------------------

constexpr double kBlinkSeconds = 0.333;

// ToggleRack rewrites this buffer while the identification dialog runs. The same buffer was handed
// to LoopDialog::Show for both of its message arguments, so the text has to be changed in place.
char MessageText[128] = {};
char Select_start[128] = {};
// The time after which FlashRackLED selects the board again. IdentifyActiveRack sets it back to 0,
// so a new dialog does not wait out an interval left by an earlier one.
RealTime::TimeSeconds BlinkTime = 0;

// "Next" moves the flashing LED to the other unit. Once the run it serves
// is to end (the abort key typed at it), whichever answer ends it.
void IdentifyNext() {
  // RunWorking is asked first, so an identification opened outside a run goes on switching units
  // and RunEnds is not consulted.
  if (T3TestGraphics::RunWorking() && T3TestGraphics::RunEnds()) {
    LoopDialog::End();
  } else {
    ToggleRack();
  }
}

// Returns TRUE even when IdentifyNext has just ended the dialog, so ending is left to
// LoopDialog::End and not to this result.
bool IdentifyStart() {
  IdentifyNext();
  return true;
}

bool AgreeToAbort() { return true; }

// Only "Continue" ends the identification.
bool IdentifyDone() { return false; }

// The selected board lies in the second rack: its number within its rack is
// below its global number.
bool BoardInSecondRack() {
  // For example, global board 4 behind a first rack of four boards is number 0 in its own rack,
  // and 0 < 4 gives TRUE. In the first rack both numbers are equal.
  const std::int32_t board = T3Types::State.Board;
  return T3Panel::GetBoardToSet(board) < board;
}

// ---- External-test instructions ----------------------------------------------------

constexpr int kDoneItem = 1;
constexpr int kCancelItem = 2;
constexpr int kInstructionItem = 3;
// Connection line n is item 4 + n, so the five lines take items 4 to 8 and end exactly at
// kItemCount. More lines would need a larger item count.
constexpr int kFirstLineItem = 4;
constexpr int kItemCount = 8;
constexpr char kEscape = 27;

DialogRecord Dialog;
// Has one entry more than the item count, so that index 8, the number of the last item, exists.
std::array<DialogItem*, kItemCount + 1> ItemVector{};
// The dialog's answer, written by Close and read by TestAlert after the modal loop. TestAlert
// presets it to TRUE, so leaving the loop by any way but "Done" counts as cancelled.
bool cancelled = false;

void Put(ConnectionLines& lines, std::size_t n, const std::string& text) {
  Strings::Assign(lines[n], std::string_view(text));
}

std::string Dac(int n) { return "Dac-" + std::to_string(n); }
std::string Adc(int n) { return "Adc-" + std::to_string(n); }

void FillText(int item, int type, std::span<const char> name, std::span<const char> text, int left, int bottom,
              int width) {
  FillItemField(&Dialog, item, type, name, false, text, left, bottom, width, 18, 3, 13, 12, 1, type == kButton ? 1 : 0,
                false, 65535, 65535, 65535);
}

// Handed to ModDialog::Initialize as the fill procedure. The cables are worked out here from the
// board selected at that moment, so the selection must be settled before TestAlert sets up the
// dialog.
void FillDialog() {
  ConnectionLines lines{};
  ConnectionsOf(lines);
  FillText(kDoneItem, kButton, "Done", "Done", 220, 170, 80);
  FillText(kCancelItem, kButton, "Cancel", "Cancel", 40, 170, 80);
  FillText(kInstructionItem, kText, "Instruction", "Connect:", 25, 30, 320);
  int placed = 0;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    // An empty line leaves its item unfilled. Only filled lines raise placed, so the rows close up
    // without gaps: the third filled line gets 50 + 20 * 2 = 90.
    if (Strings::Length(lines[n]) == 0) continue;
    const std::string name = "Line" + std::to_string(n + 1);
    FillText(kFirstLineItem + static_cast<int>(n), kText, std::string_view(name), lines[n], 45, 50 + 20 * placed, 320);
    ++placed;
  }
  SetCommandKey(&Dialog, kDoneItem, kCharacterKey, '\r', 0, true, true);
  SetCommandKey(&Dialog, kCancelItem, kCharacterKey, kEscape, 0, true, true);
}

void Close(bool cancel) {
  cancelled = cancel;
  Dialog.Stop = true;
}

void HandleDone() { Close(false); }
void HandleCancel() { Close(true); }

// Boards count from 0 but are shown from 1, so board 2 gives "External Test: 3. Amplifier". The
// probe position is shown as it stands.
std::string ExternalTestTitle() {
  std::string title = "External Test";
  if (T3Base::IsTlv3N) title += ": " + std::to_string(T3Types::State.Board + 1) + ". Amplifier";
  if (T3Base::MaxSelectors > 0) title += ", " + std::to_string(T3Types::State.Selector) + ". Probe";
  return title;
}

}  // namespace

// ---- Unit identification --------------------------------------------------------

void DecodeActiveRack(std::span<char> message) {
  const bool second = T3Base::IsSecondRack;
  // This wording stays for the board types without a case below.
  const char* unit = second ? "2. Unit" : "1. Unit";
  switch (T3AD::GetBoardType()) {
    case ZRVBase::BoardQRN2400: unit = second ? "2. Rack" : "1. Rack"; break;
    case ZRVBase::BoardQRN55: unit = second ? "Slave Unit" : "Master Unit"; break;
    default: break;
  }
  Strings::Assign(message, "The flashing green LED identifies the ");
  Strings::Concat(message, std::string_view(unit));
}

// Alternates between board 0 and board FirstRackBoards, the first board of the second rack.
// Without a second rack the selection stays and only the message is built again. The message comes
// last, because it is worded by IsSecondRack, which has to follow the new selection.
void ToggleRack() {
  if (T3Base::IsSecondRack) {
    T3Panel::SetT3Board(0);
  } else if (T3Base::SecondRackBoards > 0) {
    T3Panel::SetT3Board(T3Base::FirstRackBoards);
  }
  DecodeActiveRack(MessageText);
}

// Runs as the dialog's idle procedure. The next blink is timed from this call and not from the
// last due time, so a late call delays the rhythm instead of causing a burst of blinks to catch
// up.
void FlashRackLED() {
  const RealTime::TimeSeconds now = RealTime::GetTime();
  if (now > BlinkTime) {
    T3Panel::SetT3Board(T3Types::State.Board);
    VrnlBoards::FlushCache();
    BlinkTime = now + kBlinkSeconds;
  }
  Mouse::SetWatchCursor();
}

bool IdentifyActiveRack() {
  if (ZRV::Status() == ZRV::StateClosed) return false;
  // Kept because each "Next" moves the selection to the first board of a unit, while the caller
  // goes on with the board it had.
  const std::int32_t board = T3Types::State.Board;
  BlinkTime = 0;
  DecodeActiveRack(MessageText);
  Strings::Assign(Select_start, "Click on CONTINUE when the active unit is identified");
  bool aborted = false;
  // The LED flashes whether the dialog's button has started or stopped:
  // each press is a "Next".
  const bool ran = LoopDialog::Show("Identify Amplifier Unit", IdentifyStart, IdentifyNext, AgreeToAbort, IdentifyDone,
                                    FlashRackLED, MessageText, MessageText, "Next", "Continue", Select_start,
                                    Select_start, aborted, false, "Next");
  T3Panel::SetT3Board(board);
  return ran && !aborted;
}

// ---- Cable requests ------------------------------------------------------------------

bool TestDacSH_Alert() {
  if (T3Base::AmplKind != T3Types::KindTlv4 && T3Base::AmplKind != T3Types::KindTlv4Plus) return true;
  // A run that is to end asks nothing more.
  if (T3TestGraphics::RunEnds()) return false;
  // A second rack shifts the numbers by 4 DACs and 8 ADCs, the same offsets ConnectionsOf uses.
  const bool second = BoardInSecondRack();
  const std::string message = "Connect: " + Dac(second ? 4 : 0) + " to " + Adc(second ? 8 : 0);
  Alert::Beep();
  const bool done = Alert::Choice(std::string_view(message), "Cancel", "", "Done", 3) == 3;
  // The abort key typed at the request is taken once it is answered.
  return done && !T3TestGraphics::RunEnds();
}

// All lines are emptied first, since the cases fill only two, three or five of them. With several
// TLV 3 boards and board 1 of the first rack selected, the lines are Dac-1 to Test Input, Dac-3 to
// Stim Input and Adc-6 to FILTER-1.
void ConnectionsOf(ConnectionLines& lines) {
  for (auto& line : lines) line[0] = 0;
  const bool second = BoardInSecondRack();
  const int n = second ? 4 : 0;
  const int m = second ? 8 : 0;
  const bool tlv3 = T3Base::AmplKind == T3Types::KindTlv3;
  const std::int32_t boards = T3Panel::GetActiveT3Boards();
  if (boards > 1 && tlv3) {
    Put(lines, 0, Dac(n + T3Types::State.Board) + " to Test Input");
    Put(lines, 1, Dac(n + 3) + " to Stim Input");
    Put(lines, 2, Adc(m + 6) + " to FILTER-1");
  } else if (boards > 1) {
    std::size_t next = 0;
    if (boards <= 2) Put(lines, next++, Dac(n + 1) + " to Ext. Stim. Input CC");
    Put(lines, next++, Dac(n) + " to Ext. Stim. Input VC");
    Put(lines, next, Adc(m) + " to FILTER-1");
  } else {
    Put(lines, 0, Dac(n) + (tlv3 ? " to Test Input" : " to Ext. Stim. Input CC"));
    Put(lines, 1, Dac(n + 1) + (tlv3 ? " to Stim Input" : " to Ext. Stim. Input VC"));
    Put(lines, 2, Adc(m) + " to V-Monitor");
    Put(lines, 3, Adc(m + 1) + " to FILTER-1");
    Put(lines, 4, Adc(m + 2) + " to FILTER-2");
  }
}

bool TestAlert(int left, int top) {
  // Stands before the early returns, so Dialog is a cleared record even when no dialog is shown.
  ClearRecord(&Dialog);
  if (T3Panel::GetActiveT3Boards() == 4) return true;
  if (T3Base::SecondRackBoards > 0) IdentifyActiveRack();
  // A run that is to end asks nothing more: the abort key typed at the
  // identification is taken when it is answered.
  if (T3TestGraphics::RunEnds()) return false;
  const int cursor = Mouse::GetCursorShape();
  const std::string title = ExternalTestTitle();
  // The second step runs only if the first succeeded. A failure of either returns before the
  // cursor is changed or the modal loop entered.
  if (!InitializeRecord(&Dialog, ItemVector, false, false, std::string_view(title), "ExternalTest",
                        Graphics::Helvetica, 12, kItemCount, left, top + 180, 340, 180, 0) ||
      !ModDialog::Initialize(&Dialog, 2, FillDialog, NoProc, false, false, true, true, true, "")) {
    return false;
  }
  FillProcField(&Dialog, kDoneItem, nullptr, HandleDone, nullptr);
  FillProcField(&Dialog, kCancelItem, nullptr, HandleCancel, nullptr);
  cancelled = true;
  Dialog.Stop = false;
  Mouse::SetArrowCursor();
  ModDialog::Update(&Dialog);
  Alert::Beep();
  ModDialogLoop::ModalPoll(&Dialog, NoProc, true);
  ModDialog::Shutdown(&Dialog);
  Mouse::SetCursorShape(cursor);
  return !cancelled;
}

}  // namespace T3TestUt
