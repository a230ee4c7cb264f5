// Who besides the operator reads what the dialogs show: one observer, told
// the text of every alert that tells or asks (OK, YesNo, YesNoCancel,
// Choice) and of every modal dialog of the framework (ModalPoll) the
// moment it comes up, before any answer is taken. The program's simulated
// hardware registers its bench here, which then does what a request asks
// as a technician beside the screen would. Where nobody sees the dialogs
// (ModalAnswer::Unseen) a modal dialog of the framework is also written to
// stderr as the template dialogs are (Dialogs::TellsItself): its title and
// text items a line each, then its buttons on one line, each with the
// number that `item N` of a script clicks, the one Return presses in
// [[ ]]; and each button pressed, " -> N Title", with the texts again when
// the press changed them. Main thread.
#pragma once

#include <functional>
#include <string_view>

namespace ModDialogUt {
struct DialogRecord;
}

namespace ShownDialogs {

// The text as it is shown, lines apart by a carriage return (Alert::LF):
// an alert's message; a dialog's title, then its text items in order.
using Observer = std::function<void(std::string_view text)>;
// Nil: nobody reads along.
void SetObserver(Observer observer);

// An alert's message comes up.
void Tell(std::string_view text);
// A modal dialog of the framework comes up.
void TellDialog(const ModDialogUt::DialogRecord& dialog);
// Its item was pressed (the dialog's loop ran it).
void TellPressed(const ModDialogUt::DialogRecord& dialog, int item);

}  // namespace ShownDialogs
