// The journal of a store of a board's EEPROM blocks (T3EEPROM's stores
// kept as one): its text, and the check that a journal found on the disk
// is one that a store of this board could have written, before anything
// of it goes back to the chip. A journal is read back after the program
// was killed or the power failed, and it names the blocks to overwrite:
// one that was damaged, copied from another board or written by hand must
// not put a block where none was, another board's record, or a block of
// another kind on the chip.
//
// Text: the first line names the store's board as the journal's file name
// does ("EEPROM_Store_<serial>_b<board>"); then one line a block replaced,
// in the order the store wrote them: the block's first page in decimal, a
// blank, and the name of the block's backup file (in the board's folder).
//
// Nothing here touches the chip; main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace T3StoreJournal {

// ==== Interface =============================================================

// The header every record block begins with: its record ID (NUL-padded),
// the checksum of the block with that field zero, and the byte order its
// numbers were written in; an erased chip reads every byte as kErased.
namespace BlockHeader {
constexpr std::int32_t kIdSize = 16;
constexpr std::int32_t kChecksumAt = 16;
constexpr std::int32_t kByteOrderAt = 20;
constexpr std::uint8_t kBigEndian = 0;
constexpr std::uint8_t kLittleEndian = 1;
constexpr std::uint8_t kErased = 0xFF;
}  // namespace BlockHeader

// A block of the board that a store replaces.
struct BlockPlace {
  const char* name;         // as the notebook names it: "Scale" ...
  std::int32_t page;        // its first page
  std::int32_t size;        // in bytes
  const char* id;           // the record ID its header holds
  std::string backupStart;  // what its backups' names begin with
};

// The board a journal belongs to: its head line, its blocks, and the
// folder their backups lie in (with its '/'; empty: the current one).
struct Board {
  std::string head;
  std::vector<BlockPlace> blocks;
  std::string folder;
};

// A block a store replaced: its first page and its backup's name.
struct Replaced {
  std::int32_t page;
  std::string backup;
};

std::string Text(const Board& board, const std::vector<Replaced>& replaced);

// A block to write back: where, which, and the backup's bytes.
struct Restore {
  std::int32_t page;
  const char* name;
  std::vector<std::uint8_t> block;
};

// The blocks a journal's text puts back, in the order of the store's
// writes. FALSE with why when it is not a journal of this board's store:
// the head is another's, a line (named with its bytes shown printable)
// does not name the first page of one of the board's blocks, twice the
// same block, or a backup of that block of this board; or a backup is no
// plain file of the folder (a symbolic link is not followed) or cannot
// be read, does not have the block's size, or holds neither a block of
// that kind (its ID, byte order and checksum) nor an erased one (0xFF).
bool Check(const std::string& text, const Board& board, std::vector<Restore>& restores, std::string& why);

// The block holds a record of the ID: the ID, a byte order flag of 1 or
// 0, and the checksum (VectorInt::Checksum8 with the field zero) in that
// order.
bool HoldsRecord(std::span<const std::uint8_t> block, const char* id);

}  // namespace T3StoreJournal
