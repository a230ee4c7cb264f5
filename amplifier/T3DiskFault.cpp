#include "amplifier/T3DiskFault.h"

#include <cctype>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/IOBase.h"
#include "foundation/IOFiles.h"
#include "foundation/platform/EscapedText.h"

namespace T3DiskFault {

namespace {

// The first failed step's words, "" while none failed.
std::string struck;
// What the next start does of the calibration's positions.
std::string nextStart;

constexpr char kNoneStored[] = "no records are stored until the program is started again";
constexpr char kPutBack[] = "puts back the records of before wherever their store was not confirmed";

}  // namespace

void InitModule() {
  struck.clear();
  nextStart.clear();
}

void Note(std::string_view where, std::int16_t code) {
  if (!struck.empty()) return;
  char error[81] = {};
  IOFiles::Message(code, error);
  // A plain name is the current folder's: said whole, for where it lies.
  char full[IOBase::kLongestPath + 1] = {};
  const std::string name(where);
  const bool resolved = IOBase::ExtendFileName(std::span(name.c_str(), name.size() + 1), full);
  struck = Platform::QuotedPath(resolved ? std::string_view(full) : where) + ": " + error;
}

bool Struck() { return !struck.empty(); }

std::string Why() {
  if (struck.empty()) return {};
  return "a disk step of a records store failed in this run (" + struck + ")";
}

void NoteNextStart(std::string said) { nextStart = std::move(said); }

std::string Refusal() {
  if (struck.empty()) return {};
  // What to do and what the next start does come before why: an alert on
  // the screen shows the first lines of a long text, and the failed
  // step's file is named whole.
  std::string refusal = kNoneStored;
  refusal += nextStart.empty() ? std::string(", and its next start ") + kPutBack
                               : ". " + nextStart + " Elsewhere the next start " + kPutBack;
  std::string why = Why();
  why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
  return refusal + ". " + why + ".";
}

}  // namespace T3DiskFault
