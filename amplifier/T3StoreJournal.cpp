/*
 * Writes the journal of a store as text and, when one is found later, decides whether its backups
 * may go back on the chip. Check takes the text line by line: the head must match the board, then
 * each line's page must name a block, its backup name must fit that block, and the file's bytes
 * must hold a fitting record or an erased block. The first failure ends the check with a reason,
 * and the caller gets either all blocks or none.
 */
#include "amplifier/T3StoreJournal.h"

#include <fcntl.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <sstream>

#include "foundation/platform/EscapedText.h"
#include "foundation/platform/PlainFile.h"
#include "numerics/VectorInt.h"

namespace T3StoreJournal {

using namespace BlockHeader;

namespace {

bool Refuse(std::string& why, const std::string& line, const char* what) {
  why = "line \"" + Platform::Escaped(line) + "\" " + what;
  return false;
}

// The place whose first page the line's page number is; nil for any other
// number (one too large for a page number among them).
const BlockPlace* PlaceOf(std::string_view number, const Board& board) {
  std::int32_t page = -1;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), page);
  // The whole text must be digits: "12x" stops before the x and is refused. Leading zeros pass, as
  // the page is compared by value.
  if (number.empty() || error != std::errc() || end != number.data() + number.size()) return nullptr;
  const auto place = std::ranges::find(board.blocks, page, &BlockPlace::page);
  return place != board.blocks.end() ? &*place : nullptr;
}

// A backup of that block of this board, in its folder.
bool NamesBackupOf(const std::string& name, const BlockPlace& place) {
  // The name is appended to the board's folder, so refusing '/' keeps the path from leaving it.
  return name.starts_with(place.backupStart) && name.ends_with(".bak") && name.find('/') == std::string::npos;
}

// A plain file of the board's folder: a link there may point at a block of
// anywhere, which would go to the chip as this board's.
bool ReadBackup(const std::string& line, const std::string& path, const BlockPlace& place,
                std::vector<std::uint8_t>& block, std::string& why) {
  std::string bytes;
  if (!Platform::ReadPlainFile(path.c_str(), static_cast<std::size_t>(place.size), bytes, why, O_NOFOLLOW)) {
    // The new text is built from why before Refuse overwrites it, so the reader's reason survives
    // inside the longer message.
    return Refuse(why, line, ("names a backup that " + why).c_str());
  }
  if (bytes.size() != static_cast<std::size_t>(place.size)) {
    return Refuse(why, line, ("names a backup of " + std::to_string(bytes.size()) + " bytes, not " +
                              std::to_string(place.size)).c_str());
  }
  block.assign(bytes.begin(), bytes.end());
  // An erased block counts as a valid backup because the store may have written where no record
  // was.
  if (HoldsRecord(block, place.id) || std::ranges::all_of(block, [](std::uint8_t b) { return b == kErased; })) {
    return true;
  }
  return Refuse(why, line, (std::string("names a backup that holds no ") + place.name + " block").c_str());
}

}  // namespace

std::string Text(const Board& board, const std::vector<Replaced>& replaced) {
  std::string text = board.head + "\n";
  // Check splits at the first blank, so page and name must keep this form and order.
  for (const Replaced& block : replaced) text += std::to_string(block.page) + " " + block.backup + "\n";
  return text;
}

bool Check(const std::string& text, const Board& board, std::vector<Restore>& restores, std::string& why) {
  // Cleared at once and filled only at the end, so a refusal leaves no partial list to write back.
  restores.clear();
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line)) {
    why = "it is empty";
    return false;
  }
  if (line != board.head) return Refuse(why, line, ("is not this board's head, \"" + board.head + "\"").c_str());
  std::vector<Restore> found;
  while (std::getline(lines, line)) {
    const std::size_t blank = line.find(' ');
    const BlockPlace* place = blank == std::string::npos ? nullptr : PlaceOf(line.substr(0, blank), board);
    // An empty line has no blank and is refused here too. A journal with only its head passes,
    // with nothing to restore.
    if (place == nullptr) return Refuse(why, line, "does not name the first page of one of this board's blocks");
    if (std::ranges::find(found, place->page, &Restore::page) != found.end()) {
      return Refuse(why, line, "names a block a second time");
    }
    const std::string backup = line.substr(blank + 1);
    if (!NamesBackupOf(backup, *place)) {
      return Refuse(why, line, (std::string("does not name a backup of this board's ") + place->name + " block").c_str());
    }
    // Copies only the pointer to the name, so the text it points to must outlive the restores.
    Restore restore{place->page, place->name, {}};
    if (!ReadBackup(line, board.folder + backup, *place, restore.block, why)) return false;
    found.push_back(std::move(restore));
  }
  restores = std::move(found);
  return true;
}

bool HoldsRecord(std::span<const std::uint8_t> block, const char* id) {
  const std::size_t idLength = std::strlen(id);
  // More than 20 bytes guarantees the ID, checksum and order flag can be read; an ID below 16
  // characters leaves room for its NUL.
  if (block.size() <= static_cast<std::size_t>(kByteOrderAt) || idLength >= static_cast<std::size_t>(kIdSize)) {
    return false;
  }
  const std::uint8_t order = block[kByteOrderAt];
  const auto text = block.first(kIdSize);
  if ((order != kBigEndian && order != kLittleEndian) || !std::equal(id, id + idLength, text.begin()) ||
      text[idLength] != 0) {
    return false;
  }
  std::uint32_t stored = 0;
  for (std::size_t n = 0; n < 4; ++n) {
    // Takes the most significant byte first in either order: little-endian bytes 78 56 34 12 are
    // read from the end and give 0x12345678.
    const std::size_t at = static_cast<std::size_t>(kChecksumAt) + (order == kLittleEndian ? 3 - n : n);
    stored = stored << 8 | block[at];
  }
  // The checksum was formed with its own field zero, so that field is cleared in a copy and the
  // caller's block stays intact.
  std::vector<std::uint8_t> zeroed(block.begin(), block.end());
  std::fill_n(zeroed.begin() + kChecksumAt, 4, std::uint8_t{0});
  return static_cast<std::uint32_t>(VectorInt::Checksum8(zeroed.data(), static_cast<std::int32_t>(zeroed.size()))) ==
         stored;
}

}  // namespace T3StoreJournal
