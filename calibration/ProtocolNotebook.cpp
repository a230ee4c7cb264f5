/*
 * Saves the notebook behind whatever text the day's file held when this run first touched it. Save
 * reads that text once through ReadEarlier, keeps it in memory, and on each call writes it out
 * again with the whole notebook after it. The remembered name and text belong together and decide
 * whether a file is read at all.
 */
#include "calibration/ProtocolNotebook.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/Alert.h"
#include "foundation/BufferText.h"
#include "foundation/IOBase.h"
#include "foundation/IOBytes.h"
#include "foundation/IOFiles.h"
#include "foundation/Strings.h"
#include "foundation/TermIO.h"
#include "shell/Shell.h"

namespace ProtocolNotebook {

namespace {

constexpr int kNameSize = 256;

// The file read this run and the text it held then.
char readName[kNameSize] = {};
std::string earlier;

// A day's protocol holds the notebooks of the day's runs, a few megabytes;
// a file far beyond is none, and would be read whole into memory.
constexpr std::int32_t kLongestProtocol = 64 << 20;
constexpr std::int16_t kWillNotFit = -41;

bool ReadEarlier(std::span<const char> name) {
  std::int32_t length = 0;
  std::string text;
  // A missing or empty file is no failure: the earlier text is then empty.
  if (IOFiles::Lookup(name, length) && length > 0) {
    std::int32_t count = std::min(length, kLongestProtocol);
    text.resize(static_cast<std::size_t>(count));
    if (length > kLongestProtocol) IOBase::Result = kWillNotFit;
    if (length > kLongestProtocol || !IOBytes::LoadFile(name, nullptr, count, text.data()) || count != length) {
      char message[kNameSize + 32] = "Cannot read the protocol file ";
      Strings::Concat(message, name);
      Alert::IOError(message);
      return false;
    }
  }
  // Name and text change only after a good read, so a refused file is tried again at the next
  // save.
  earlier = std::move(text);
  Strings::Assign(readName, name);
  return true;
}

std::string NotebookText() {
  TermIO::Flush();
  std::string text;
  const std::int32_t count = BufferText::RecordCount(Shell::List);
  std::vector<char> line;
  for (std::int32_t n = 1; n <= count; ++n) {
    // The extra zero ends the line for the append below, which stops at the first zero.
    line.assign(static_cast<std::size_t>(BufferText::RecordLength(Shell::List, n)) + 1, 0);
    BufferText::Get(Shell::List, n, line);
    text += line.data();
    text += '\n';
  }
  return text;
}

}  // namespace

void InitModule() {
  Strings::Clear(readName);
  earlier.clear();
}

bool Save(std::span<const char> name) {
  // Reading again would double the notebook: with A held earlier and N saved since, the file has A
  // N, and the next save would write A N N.
  if (!Strings::Equal(readName, name) && !ReadEarlier(name)) return false;
  const std::string text = earlier + NotebookText();
  if (IOBytes::SaveFile(name, nullptr, static_cast<std::int32_t>(text.size()), text.data())) return true;
  char message[kNameSize + 32] = "Error saving the protocol file ";
  Strings::Concat(message, name);
  Alert::IOError(message);
  return false;
}

}  // namespace ProtocolNotebook
