#include "dialogs/ShownDialogs.h"

#include <string>
#include <utility>

#include "dialogs/ModDialogUt.h"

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

}  // namespace

void SetObserver(Observer newObserver) { observer = std::move(newObserver); }

void Tell(std::string_view text) {
  if (observer) observer(text);
}

void TellDialog(const ModDialogUt::DialogRecord& dialog) {
  if (!observer) return;
  const ModDialogUt::DialogItem* title = ModDialogUt::ItemOf(&dialog, 0);
  // The root item holds the title.
  std::string text = title != nullptr ? std::string(Bounded(title->Text)) : std::string();
  for (int n = 1; n <= dialog.ItemCount; ++n) {
    const ModDialogUt::DialogItem* item = ModDialogUt::ItemOf(&dialog, n);
    if (item == nullptr || !item->Visible || !ModDialogUt::IsTextType(item->Type)) continue;
    text += kLineBreak;
    text += ItemText(*item);
  }
  observer(text);
}

}  // namespace ShownDialogs
