/*
 * Carries text between the clipboard and the paste buffer, and pictures to the clipboard.
 * GetPasteBuffer asks for the size, fetches the text into one block and splits it into records at
 * carriage returns; PutPasteBuffer finds the same buffer by name and joins its records again.
 * Report leaves a failure's message in gErrorText and writes it with its code to the terminal.
 */
#include "shell/ScrapUtil.h"

#include "foundation/Strings.h"
#include "foundation/TermIO.h"
#include "platform/Scrap.h"
#include "shell/Graphics.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace ScrapUtil {

char gErrorText[80] = "";

namespace {

constexpr char kPasteBuffer[] = "Edit.Paste";
constexpr char kLineEnd = '\r';
constexpr char kLineFeed = '\n';
// The platform's answer when memory runs out.
constexpr int kMemFullErr = -108;

void Report(std::span<const char> message, int error) {
  Strings::Assign(gErrorText, message);
  TermIO::WriteString(gErrorText);
  TermIO::WriteInt(error, 12);
  TermIO::WriteLn();
}

void AppendLine(BufferText::TextBuffer paste, std::string& line) {
  // The length takes in the terminator of c_str.
  BufferText::Append(paste, std::span<const char>(line.c_str(), line.size() + 1));
  line.clear();
}

// The records of the clipboard text (see the header for the rule).
void SplitInto(BufferText::TextBuffer paste, std::span<const char> text) {
  std::string line;
  bool closedAtLimit = false;  // the last line was closed at the limit
  for (const char c : text) {
    // With line feeds dropped, a carriage return and line feed together end just one line.
    if (c == kLineFeed) continue;
    if (c == kLineEnd) {
      // A line that reached kLineLimit is already stored, so the carriage return right behind it
      // adds no empty record; a second one does.
      if (!closedAtLimit) AppendLine(paste, line);
      closedAtLimit = false;
      continue;
    }
    closedAtLimit = false;
    line.push_back(c);
    if (line.size() == static_cast<std::size_t>(kLineLimit)) {
      AppendLine(paste, line);
      closedAtLimit = true;
    }
  }
  // What follows the last carriage return becomes a record even when empty: "a" and a carriage
  // return give "a" and an empty record.
  if (!closedAtLimit) AppendLine(paste, line);
}

// The text is measured first and made in one piece: a clipboard of a whole
// long text would otherwise be copied over and over as it grows.
std::string TextOf(BufferText::TextBuffer paste) {
  const std::int32_t count = paste == nullptr ? 0 : BufferText::RecordCount(paste);
  // Without a buffer or records the result is one zero character, not an empty string.
  if (count == 0) return std::string(1, '\0');
  // Separators stand between records, with none at the end: "ab", "" and "c" need 2 + 3 = 5
  // characters.
  std::size_t size = static_cast<std::size_t>(count - 1);
  for (std::int32_t n = 1; n <= count; ++n) size += static_cast<std::size_t>(BufferText::RecordLength(paste, n));
  std::string text(size, '\0');
  std::size_t at = 0;
  for (std::int32_t n = 1; n <= count; ++n) {
    const std::span<char> rest = std::span<char>(text).subspan(at);
    at += std::min(static_cast<std::size_t>(BufferText::Get(paste, n, rest)), rest.size());
    if (n < count) text[at++] = kLineEnd;
  }
  return text;
}

}  // namespace

void ClearScrap() { Scrap::ClearCurrentScrap(); }

BufferText::TextBuffer GetPasteBuffer() {
  BufferText::TextBuffer paste = Buffer::Create(kPasteBuffer, Buffer::kText);
  // Past this test the buffer is returned whatever fails, so nil means only that it could not be
  // made.
  if (paste == nullptr) return nullptr;
  if (const int error = Scrap::GetCurrentScrap(); error != Scrap::kNoErr) {
    Report("ERROR in GetPasteBuffer: GetCurrentScrap failed!", error);
    return paste;
  }
  std::int32_t size = 0;
  if (const int error = Scrap::GetScrapFlavorSize(Scrap::kText, size); error != Scrap::kNoErr) {
    // A clipboard without text is an ordinary case and goes unreported.
    if (error != Scrap::kNoTypeErr) Report("ERROR in GetPasteBuffer: GetScrapFlavorSize failed!", error);
    return paste;
  }
  if (size <= 0) return paste;
  // With nothrow, lack of memory gives a null block, reported below, in place of an exception.
  const std::unique_ptr<char[]> block(new (std::nothrow) char[static_cast<std::size_t>(size)]);
  if (block == nullptr) {
    Report("ERROR in GetPasteBuffer: NewHandle failed!", kMemFullErr);
    return paste;
  }
  const std::span<char> text(block.get(), static_cast<std::size_t>(size));
  if (const int error = Scrap::GetScrapFlavorData(Scrap::kText, text, size); error != Scrap::kNoErr) {
    Report("ERROR in GetPasteBuffer: GetScrapFlavorData failed!", error);
    return paste;
  }
  SplitInto(paste, text.first(static_cast<std::size_t>(size)));
  return paste;
}

void PutPasteBuffer() {
  // The text is complete before the clipboard is cleared. A failed clear or get ends quietly; only
  // a failed put is reported.
  std::string text = TextOf(Buffer::Lookup(kPasteBuffer));
  if (Scrap::ClearCurrentScrap() != Scrap::kNoErr || Scrap::GetCurrentScrap() != Scrap::kNoErr) return;
  if (const int error = Scrap::PutScrapFlavor(Scrap::kText, std::move(text)); error != Scrap::kNoErr) {
    Report("ERROR in AddScrapText: PutScrapFlavor failed!", error);
  }
}

void PutPicture() {
  // Clearing comes before the test, so without a picture the old contents are still given up.
  ClearScrap();
  if (Graphics::PictureHandle.empty()) return;
  if (const int error = Scrap::GetCurrentScrap(); error != Scrap::kNoErr) {
    Report("ERROR in AddPicture: GetCurrentScrap failed!", error);
    return;
  }
  const std::span<const char> picture(reinterpret_cast<const char*>(Graphics::PictureHandle.data()),
                                      Graphics::PictureHandle.size());
  if (const int error = Scrap::PutScrapFlavor(Scrap::kPict, picture); error != Scrap::kNoErr) {
    Report("ERROR in AddPicture: PutScrapFlavor failed!", error);
  }
}

}  // namespace ScrapUtil
