/*
 * Lets the operator edit up to four of the caller's variables in place through one modal dialog.
 * The public calls check the addresses, fill unused slots and hand over to one shared routine,
 * which first saves the variables' bytes. Off screen it prints the values and takes an answer; on
 * screen it fills the fields and loops over the answers. OK parses the fields in order straight
 * into the variables and stops at the first refusal, so an unfinished attempt may already have
 * changed some, and Cancel relies on the saved bytes. The dialogs stay cached between calls until
 * shutdown disposes them.
 */
#include "dialogs/InputDialog.h"

#include "dialogs/Alert.h"
#include "dialogs/DialogUtils.h"
#include "dialogs/ItemValue.h"
#include "dialogs/ModalAnswer.h"
#include "dialogs/NumberField.h"
#include "foundation/Decode.h"
#include "foundation/Strings.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Port.h"
#include "platform/TextEdit.h"
#include "platform/Windows.h"
#include "shell/Mouse.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

namespace InputDialog {

namespace {

using Dialogs::Dialog;

constexpr int kMaxNumbers = 4;
constexpr int kFirstTemplate = 2010;
constexpr int kOkItem = 1;
constexpr int kCancelItem = 2;
constexpr int kFirstField = 6;  // then every second item
constexpr int kLabel4Item = 11;
constexpr int kFieldSize = 41;
constexpr double kLargestSingle = 3.402823466385288e38;

// Indexed by the number of fields less one; an entry stays null until a call with that many fields
// first needs its dialog.
std::array<Dialog*, kMaxNumbers> cached{};

// One variable being edited. The address belongs to the caller and has to stay valid until the
// call returns, since both OK and Cancel write through it.
struct Number {
  void* address;
  int kind;
  // The variable before the call, as many bytes as the kind occupies.
  std::array<unsigned char, 8> saved;
};

// Indexes 0 to 3 give items 6, 8, 10 and 12.
int FieldOf(int index) { return kFirstField + 2 * index; }

// The 0 for an unknown kind makes saving and restoring copy nothing, so such a variable is never
// touched. No result may exceed the 8 bytes of Number::saved.
std::size_t SizeOf(int kind) {
  switch (kind) {
    case kInt16:
      return sizeof(std::int16_t);
    case kInt32:
      return sizeof(std::int32_t);
    case kSingle:
      return sizeof(float);
    case kDouble:
      return sizeof(double);
    default:
      return 0;
  }
}

using ItemValue::Load;
using ItemValue::Store;

// Text is cleared first, so an unknown kind leaves an empty field. OK parses every field again,
// even one the operator left alone, so what is written here decides what the variable holds
// afterwards.
void Format(const Number& n, std::span<char> text) {
  Strings::Clear(text);
  switch (n.kind) {
    case kInt16:
      Decode::Integer(Load<std::int16_t>(n.address), text, 0);
      break;
    case kInt32:
      Decode::Integer(Load<std::int32_t>(n.address), text, 0);
      break;
    case kSingle:
      Decode::Engineering(Load<float>(n.address), text, 10);
      break;
    case kDouble:
      Decode::Engineering(Load<double>(n.address), text, 10);
      break;
    default:
      break;
  }
}

// Stores the field's number when it reads as its kind within range.
bool Parse(std::span<const char> text, const Number& n) {
  std::int32_t integer = 0;
  double real = 0.0;
  switch (n.kind) {
    case kInt16:
      // Read at 32 bits and checked before narrowing: 40000 reads as an integer but is refused
      // here, where the cast alone would turn it into another number.
      if (!NumberField::ReadInteger(text, integer) || integer < INT16_MIN || integer > INT16_MAX) return false;
      Store(n.address, static_cast<std::int16_t>(integer));
      return true;
    case kInt32:
      if (!NumberField::ReadInteger(text, integer)) return false;
      Store(n.address, integer);
      return true;
    case kSingle:
      // The limit is tested while the value is still a double, because converting one beyond the
      // float range is undefined; 1e39 is refused here.
      if (!NumberField::ReadReal(text, real) || std::fabs(real) > kLargestSingle) return false;
      Store(n.address, static_cast<float>(real));
      return true;
    case kDouble:
      if (!NumberField::ReadReal(text, real)) return false;
      Store(n.address, real);
      return true;
    default:
      return false;
  }
}

// What a field of the kind takes, for the operator whose text it refused.
std::string_view WhatTheFieldTakes(int kind) {
  switch (kind) {
    case kInt16:
      return "is no whole number from -32768 to 32767.";
    case kInt32:
      return "is no whole number from -2147483648 to 2147483647.";
    case kSingle:
      return "is no number from -3.4E38 to 3.4E38.";
    case kDouble:
      return "is no number.";
    default:
      return "cannot be taken: the field takes no number.";
  }
}

// A beep alone leaves the operator to guess why the dialog asks again: the
// field's label, the text as typed (escaped) and what the field takes.
void SayWhyRefused(Dialog* d, int index, std::span<const char> label, int kind) {
  char text[kFieldSize];
  DialogUtils::GetItemText(d, FieldOf(index), text);
  // Larger than the field because escaping can turn one typed character into several.
  char message[kFieldSize * 8] = {};
  Strings::Assign(message, label);
  // A label of blanks only shrinks to nothing here, and the message then starts at the quoted text
  // without a stray colon.
  Strings::TrimLeading(message, ' ');
  if (Strings::Length(message) > 0) Strings::Concat(message, ": ");
  Strings::Concat(message, "\"");
  Strings::ConcatEscaped(message, text);
  Strings::Concat(message, "\" ");
  Strings::Concat(message, WhatTheFieldTakes(kind));
  Alert::OK(message);
}

// Reads one field into its variable; one that does not read is selected
// alone, so the operator sees what to correct.
bool EncodeItem(Dialog* d, int index, std::span<const Number> numbers) {
  char text[kFieldSize];
  DialogUtils::GetItemText(d, FieldOf(index), text);
  if (Parse(text, numbers[static_cast<std::size_t>(index)])) return true;
  // Every field's selection is collapsed first, or text selected earlier in another field would
  // stay marked beside the refused one.
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    Dialogs::SelectItemText(d, FieldOf(static_cast<int>(i)), 0, 0);
  }
  Dialogs::SelectItemText(d, FieldOf(index), 0, TextEdit::kMaxLength);
  return false;
}

void ShowTitleAndLabels(std::span<const char> title, const std::array<std::span<const char>, kMaxNumbers>& labels) {
  // ParamText holds just four strings, and the title takes one, so the fourth label can't go this
  // way and is set as the text of an item of its own.
  Dialogs::ParamText(title, labels[0], labels[1], labels[2]);
}

void Restore(std::span<const Number> numbers) {
  for (const Number& n : numbers) std::memcpy(n.address, n.saved.data(), SizeOf(n.kind));
}

// Off screen: the title, the labels and values, and the queued answer or OK.
bool AnswerUnseen(std::span<const char> title, const std::array<std::span<const char>, kMaxNumbers>& labels,
                  std::span<const Number> numbers) {
  // Held to the end, so that taking the answer and printing the lines that belong to it stay
  // together.
  const std::lock_guard<std::mutex> lock(ModalAnswer::Mutex());
  int answer = kOkItem;
  ModalAnswer::Take(answer);
  std::fprintf(stderr, "%.*s\n", Strings::Length(title), title.data());
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    char value[kFieldSize];
    Format(numbers[i], value);
    std::fprintf(stderr, "  %.*s [%s]\n", Strings::Length(labels[i]), labels[i].data(), value);
  }
  std::fputs(answer == kCancelItem ? " -> Cancel\n" : " -> OK\n", stderr);
  // The variables aren't written on this path: an accepted call leaves them with the values just
  // printed.
  return answer != kCancelItem;
}

bool Execute(std::span<const char> title, const std::array<std::span<const char>, kMaxNumbers>& labels, int count,
             const std::array<void*, kMaxNumbers>& addresses, const std::array<int, kMaxNumbers>& kinds) {
  if (count <= 0) return false;
  count = std::min(count, kMaxNumbers);
  // Value-initialised; slots from count upward are never looked at, because the span made below
  // ends at count.
  std::array<Number, kMaxNumbers> all{};
  for (int i = 0; i < count; ++i) {
    Number& n = all[static_cast<std::size_t>(i)];
    n.address = addresses[static_cast<std::size_t>(i)];
    n.kind = kinds[static_cast<std::size_t>(i)];
    // Has to come before the first parse, as this copy is the only way back after Cancel.
    std::memcpy(n.saved.data(), n.address, SizeOf(n.kind));
  }
  const std::span<const Number> numbers(all.data(), static_cast<std::size_t>(count));
  // Decided before the port, the front window or the cursor is touched, so the unseen path has
  // nothing to put back.
  if (!ModalAnswer::OnScreen()) return AnswerUnseen(title, labels, numbers);

  ShowTitleAndLabels(title, labels);
  Port::GrafPort* savedPort = Port::GetPort();
  Windows::Window* savedFront = Windows::FrontWindow();
  const int savedCursor = Mouse::GetCursorShape();
  // A reference into the cache, so that a dialog made here is kept for later calls. Three numbers
  // use entry 2 and template 2012. If making it fails the entry stays null and the next call tries
  // again.
  Dialog*& d = cached[static_cast<std::size_t>(count - 1)];
  if (d == nullptr) d = Dialogs::GetNewDialog(kFirstTemplate + count - 1);
  if (d == nullptr) return false;
  DialogUtils::SetItemProc(d, kOkItem, DialogUtils::OutlineButtonUPP);
  // Filled on each call, since a reused dialog still holds the text of its last use.
  for (int i = 0; i < count; ++i) {
    char text[kFieldSize];
    Format(numbers[static_cast<std::size_t>(i)], text);
    DialogUtils::SetItemText(d, FieldOf(i), text);
  }
  if (count == kMaxNumbers) DialogUtils::SetItemText(d, kLabel4Item, labels[3]);
  Dialogs::SelectItemText(d, FieldOf(0), 0, TextEdit::kMaxLength);
  // A dialog kept from an earlier call still shows that call's title and
  // labels, which showing its window does not redraw.
  Dialogs::DrawDialog(d);
  Windows::ShowWindow(Dialogs::GetDialogWindow(d));
  Windows::SelectWindow(Dialogs::GetDialogWindow(d));
  Mouse::SetCursorShape(Mouse::kArrow);

  ModalAnswer::Session session(
      DialogUtils::FilterUPP, [](int answer, const void*) { return answer; }, nullptr, kOkItem);
  bool accepted = false;
  for (;;) {
    const int item = session.Next();
    // Item 0 ends the dialog just as Cancel does. With two fields, an OK may have stored the first
    // and refused the second; restoring gives the first its old value back too.
    if (item == kCancelItem || item == 0) {
      Restore(numbers);
      break;
    }
    if (item != kOkItem) continue;
    // Ends as the index of the first field that does not read, or as count when all do. Fields
    // before it are already stored and later ones not yet tried; the next OK starts again from
    // field 0.
    int read = 0;
    while (read < count && EncodeItem(d, read, numbers)) ++read;
    if (read == count) {
      accepted = true;
      break;
    }
    Alert::Beep();
    SayWhyRefused(d, read, labels[static_cast<std::size_t>(read)], numbers[static_cast<std::size_t>(read)].kind);
    // The alert's text took the place of the dialog's title: both back.
    ShowTitleAndLabels(title, labels);
    Dialogs::DrawDialog(d);
  }
  // Hidden rather than disposed, because the cache still points to it.
  Windows::HideWindow(Dialogs::GetDialogWindow(d));
  // Shown without the dialog before the work that follows it.
  Desktop::Flush();
  Port::SetPort(savedPort);
  if (savedFront != nullptr) Windows::SelectWindow(savedFront);
  Mouse::SetCursorShape(savedCursor);
  return accepted;
}

// Stands in the label slots a call does not use, so that the shared parameter texts don't keep a
// label from an earlier dialog.
constexpr char kBlank[] = " ";

}  // namespace

// The null check has to be made here, because Execute copies from the address without looking. The
// zeros for the unused kinds equal kInt16 but are never read, as count is 1.
bool One(std::span<const char> title, std::span<const char> label1, void* address1, int kind1) {
  if (address1 == nullptr) return false;
  return Execute(title, {label1, kBlank, kBlank, kBlank}, 1, {address1, nullptr, nullptr, nullptr},
                 {kind1, 0, 0, 0});
}

bool Two(std::span<const char> title, std::span<const char> label1, void* address1, int kind1,
         std::span<const char> label2, void* address2, int kind2) {
  if (address1 == nullptr || address2 == nullptr) return false;
  return Execute(title, {label1, label2, kBlank, kBlank}, 2, {address1, address2, nullptr, nullptr},
                 {kind1, kind2, 0, 0});
}

bool Three(std::span<const char> title, std::span<const char> label1, void* address1, int kind1,
           std::span<const char> label2, void* address2, int kind2, std::span<const char> label3,
           void* address3, int kind3) {
  if (address1 == nullptr || address2 == nullptr || address3 == nullptr) return false;
  return Execute(title, {label1, label2, label3, kBlank}, 3, {address1, address2, address3, nullptr},
                 {kind1, kind2, kind3, 0});
}

bool Four(std::span<const char> title, std::span<const char> label1, void* address1, int kind1,
          std::span<const char> label2, void* address2, int kind2, std::span<const char> label3,
          void* address3, int kind3, std::span<const char> label4, void* address4, int kind4) {
  if (address1 == nullptr || address2 == nullptr || address3 == nullptr || address4 == nullptr) return false;
  return Execute(title, {label1, label2, label3, label4}, 4, {address1, address2, address3, address4},
                 {kind1, kind2, kind3, kind4});
}

void InitModule() { cached.fill(nullptr); }

// Clearing each entry keeps a second shutdown from disposing twice and lets a later call make the
// dialog anew.
void Shutdown() {
  for (Dialog*& d : cached) {
    if (d != nullptr) Dialogs::DisposeDialog(d);
    d = nullptr;
  }
}

}  // namespace InputDialog
