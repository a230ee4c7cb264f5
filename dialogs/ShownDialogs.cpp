/*
 * Passes the text of alerts and framework dialogs to one observer, and writes the dialogs to
 * stderr where nobody sees them. TellDialog keeps a copy of what it wrote; TellPressed compares
 * the dialog with that copy to name the pressed button and to write the dialog again if its texts
 * changed. A press is therefore logged only for the dialog written last.
 */
#include "dialogs/ShownDialogs.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/ModDialogUt.h"
#include "dialogs/ModalAnswer.h"

namespace ShownDialogs {

namespace {

Observer observer;

constexpr char kLineBreak = '\r';

// A text of at most kNameSize characters.
std::string_view Bounded(const char* text) {
  std::size_t length = 0;
  while (length < ModDialogUt::kNameSize && text[length] != '\0') ++length;
  return {text, length};
}

// A text item shows its variable.
std::string_view ItemText(const ModDialogUt::DialogItem& item) {
  return Bounded(static_cast<const char*>(item.Value != nullptr ? item.Value : item.Text));
}

// The title, then the shown text items, each ending in a line break.
std::string Texts(const ModDialogUt::DialogRecord& dialog, char lineBreak) {
  const ModDialogUt::DialogItem* title = ModDialogUt::ItemOf(&dialog, 0);
  // The root item holds the title.
  std::string text = title != nullptr ? std::string(Bounded(title->Text)) : std::string();
  // Item 0 is the root, whose text is already in as the title.
  for (int n = 1; n <= dialog.ItemCount; ++n) {
    const ModDialogUt::DialogItem* item = ModDialogUt::ItemOf(&dialog, n);
    if (item == nullptr || !item->Visible || !ModDialogUt::IsTextType(item->Type)) continue;
    text += lineBreak;
    text += ItemText(*item);
  }
  return text;
}

bool IsButton(const ModDialogUt::DialogItem& item) {
  return item.Type >= ModDialogUt::kButton && item.Type <= ModDialogUt::kMultiCheck;
}

// What the headless log last wrote of the dialog it tells: its texts and
// its buttons' titles (a press may retitle its button).
const ModDialogUt::DialogRecord* told = nullptr;
std::string toldTexts;
std::vector<std::string> toldTitles;

void WriteDialog(const ModDialogUt::DialogRecord& dialog) {
  // The pointer is only compared with later dialogs, never followed.
  told = &dialog;
  toldTexts = Texts(dialog, '\n');
  // One slot more than the items, so that an item's number is its index. Slots of hidden items and
  // of items that are no buttons stay empty, which TellPressed takes as nothing to log.
  toldTitles.assign(static_cast<std::size_t>(dialog.ItemCount) + 1, std::string());
  std::string buttons;
  for (int n = 1; n <= dialog.ItemCount; ++n) {
    const ModDialogUt::DialogItem* item = ModDialogUt::ItemOf(&dialog, n);
    if (item == nullptr || !item->Visible || !IsButton(*item)) continue;
    const bool returnKey = item->CommandKind == ModDialogUt::kCharacterKey && item->CommandChar == '\r';
    toldTitles[static_cast<std::size_t>(n)] = Bounded(item->Text);
    const std::string entry = std::to_string(n) + " " + toldTitles[static_cast<std::size_t>(n)];
    buttons += returnKey ? " [[" + entry + "]]" : " [" + entry + "]";
  }
  std::fprintf(stderr, "%s\n %s\n", toldTexts.c_str(), buttons.c_str());
  std::fflush(stderr);
}

}  // namespace

void SetObserver(Observer newObserver) { observer = std::move(newObserver); }

void Tell(std::string_view text) {
  if (observer) observer(text);
}

void TellDialog(const ModDialogUt::DialogRecord& dialog) {
  if (ModalAnswer::Unseen()) WriteDialog(dialog);
  if (observer) observer(Texts(dialog, kLineBreak));
}

void TellPressed(const ModDialogUt::DialogRecord& dialog, int item) {
  if (told != &dialog || item < 1 || static_cast<std::size_t>(item) >= toldTitles.size() ||
      toldTitles[static_cast<std::size_t>(item)].empty()) {
    return;
  }
  // The title comes from the copy, so a button that its own press retitled is logged under the
  // title the reader saw.
  std::fprintf(stderr, " -> %d %s\n", item, toldTitles[static_cast<std::size_t>(item)].c_str());
  // A dialog about to close is not written again. Only title and text items are compared: a new
  // button title alone writes nothing.
  if (!dialog.Stop && Texts(dialog, '\n') != toldTexts) WriteDialog(dialog);
  std::fflush(stderr);
}

}  // namespace ShownDialogs
