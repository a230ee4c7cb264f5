// Fuzz entry point of the journal of a store of a board's EEPROM blocks
// (amplifier/T3StoreJournal.h): any bytes as the journal's text, checked
// against board 0 of the serial 123456 (Board) with its backups in a
// folder of their own (PutBackups: a sound block of each of the board's
// kinds, an erased scale block, board 1's scale, a junk block, a C-fast
// backup cut short), and what it puts back written to a chip's image. The
// libFuzzer target (fuzz/StoreJournal_fuzz.cpp) and the test that replays
// its corpus call the same function.
//
// What must hold for every input: a journal taken puts back one block a
// line after its head, each at the first page of one of the board's
// blocks, that block once, of its size, holding a block of its kind or an
// erased one, and the chip's image changes nowhere else; a journal
// refused puts back nothing and says why in one printable line of bounded
// length. Anything else aborts; memory errors are the sanitizers' to find.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "amplifier/T3EEPROM.h"
#include "amplifier/T3StoreJournal.h"
#include "numerics/VectorInt.h"

namespace StoreJournalFuzz {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

// The large chip's 128 KiB, as the rack's page chip holds them.
inline constexpr std::size_t kChipSize = 128 * 1024;
inline constexpr std::int32_t kPageSize = 256;

inline T3StoreJournal::Board Board(const std::string& folder) {
  return {"EEPROM_Store_123456_b0",
          {{"Scale", T3EEPROM::ScalePage(0, false), T3EEPROM::ScaleBlockSize, "TlvScaleID", "EEPROM_Scale_123456_b0_"},
           {"Ext.Stim.Range scale", T3EEPROM::ScalePage(0, true), T3EEPROM::ScaleBlockSize, "TlvScaleID",
            "EEPROM_ScaleExt_123456_b0_"},
           {"CFast table", T3EEPROM::CFastPage(0), T3EEPROM::CFastBlockSize, "TlvCFastID", "EEPROM_CFast_123456_b0_"}},
          folder};
}

// A block of the ID as a little-endian writer leaves it: the ID, the byte
// order flag, the checksum of the block with that field zero, and a record
// of `fill` bytes.
inline std::vector<std::uint8_t> SoundBlock(std::int32_t size, const char* id, std::uint8_t fill) {
  std::vector<std::uint8_t> block(static_cast<std::size_t>(size), fill);
  std::fill_n(block.begin(), 32, std::uint8_t{0});
  std::copy_n(id, std::strlen(id), block.begin());
  block[20] = 1;
  const auto sum = static_cast<std::uint32_t>(VectorInt::Checksum8(block.data(), size));
  for (int n = 0; n < 4; ++n) block[static_cast<std::size_t>(16 + n)] = static_cast<std::uint8_t>(sum >> (8 * n));
  return block;
}

inline void Put(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// folder: with its separator.
inline void PutBackups(const std::string& folder) {
  Put(folder + "EEPROM_Scale_123456_b0_1.bak", SoundBlock(T3EEPROM::ScaleBlockSize, "TlvScaleID", 1));
  Put(folder + "EEPROM_ScaleExt_123456_b0_1.bak", SoundBlock(T3EEPROM::ScaleBlockSize, "TlvScaleID", 2));
  Put(folder + "EEPROM_CFast_123456_b0_1.bak", SoundBlock(T3EEPROM::CFastBlockSize, "TlvCFastID", 3));
  Put(folder + "EEPROM_Scale_123456_b0_erased.bak", std::vector<std::uint8_t>(T3EEPROM::ScaleBlockSize, 0xFF));
  Put(folder + "EEPROM_Scale_123456_b1_1.bak", SoundBlock(T3EEPROM::ScaleBlockSize, "TlvScaleID", 4));
  Put(folder + "EEPROM_Scale_123456_b0_junk.bak", std::vector<std::uint8_t>(T3EEPROM::ScaleBlockSize, 0x5A));
  Put(folder + "EEPROM_CFast_123456_b0_short.bak", SoundBlock(T3EEPROM::ScaleBlockSize, "TlvCFastID", 5));
}

inline bool Printable(const std::string& text) {
  return std::ranges::all_of(text, [](char c) { return c >= ' ' && c < 0x7F; });
}

// The lines of the text after its head.
inline std::size_t Lines(const std::string& text) {
  const std::size_t ends = static_cast<std::size_t>(std::ranges::count(text, '\n'));
  const bool lastUnended = !text.empty() && text.back() != '\n';
  return ends + (lastUnended ? 1 : 0) - 1;
}

// folder: the backups', with its separator. TRUE when the journal is taken.
inline bool Journal(std::span<const std::uint8_t> data, const std::string& folder) {
  const std::string text(data.begin(), data.end());
  const T3StoreJournal::Board board = Board(folder);
  std::vector<T3StoreJournal::Restore> restores;
  std::string why;
  if (!T3StoreJournal::Check(text, board, restores, why)) {
    Require(restores.empty() && !why.empty() && Printable(why) && why.size() < 600);
    return false;
  }
  Require(restores.size() == Lines(text));
  std::vector<std::uint8_t> chip(kChipSize, 0x11);
  const std::vector<std::uint8_t> before = chip;
  std::vector<bool> written(kChipSize, false);
  for (const T3StoreJournal::Restore& restore : restores) {
    const auto place = std::ranges::find(board.blocks, restore.page, &T3StoreJournal::BlockPlace::page);
    Require(place != board.blocks.end() && restore.block.size() == static_cast<std::size_t>(place->size));
    Require(T3StoreJournal::HoldsRecord(restore.block, place->id) ||
            std::ranges::all_of(restore.block, [](std::uint8_t b) { return b == 0xFF; }));
    const std::size_t at = static_cast<std::size_t>(restore.page) * kPageSize;
    Require(at + restore.block.size() <= chip.size());
    for (std::size_t n = 0; n < restore.block.size(); ++n) {
      Require(!written[at + n]);
      written[at + n] = true;
    }
    std::ranges::copy(restore.block, chip.begin() + static_cast<std::ptrdiff_t>(at));
  }
  for (std::size_t n = 0; n < chip.size(); ++n) Require(written[n] || chip[n] == before[n]);
  return true;
}

}  // namespace StoreJournalFuzz
