// Fuzz entry point of the simulators' chip state files: any bytes as the
// file a simulated chip keeps across runs (sim/SimStateFile.h), read as the
// chip reads it at start. The libFuzzer target (fuzz/SimStateFile_fuzz.cpp)
// and the test that replays its corpus call the same function.
//
// The first byte chooses the file, the rest fills it:
//   0: the bytes as they are, offered to a chip of each size (most are
//      refused: not the chip's size);
//   1: a QRN 5+5 unit's EEPROM (erased, the bytes' first 512 as the device
//      information record at its home, the others from address 0, where
//      the boot loader looks) that a simulated unit powers on with;
//   2: a board's small (Microwire) chip, 3: a board's page chip, each the
//      bytes from address 0 and erased behind them.
// What must hold for every input: the file keeps every byte it held (a
// refused file is never written, an accepted one is not written by being
// read; only an erased page chip's file takes the new chip); a chip takes
// a file of its size and holds what it holds, a board's page chip only
// one that begins with the board's marker (BoardPageImageVerdict); a unit
// takes its file exactly when it holds a record a host could take the unit
// by (QRN55SimDeviceRecord::WhyNoRecord). What is not taken is said in a
// short printable line that names the file. Anything else aborts; memory
// errors are the sanitizers'.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/QRN55SimDeviceRecord.h"
#include "sim/QRN55SimUnit.h"
#include "sim/SimStateFile.h"
#include "sim/amplifier/AmplifierRackConfig.h"
#include "sim/amplifier/SerialEEPROM.h"

namespace SimStateFileFuzz {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

using Bytes = std::vector<std::uint8_t>;

inline void Put(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes Content(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  Bytes bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

inline bool Printable(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

// What the state files said: nothing (taken), or one short printable line
// naming the file.
inline bool Said(const std::string& path) {
  const std::vector<std::string> said = SimStateFile::TakeProblems();
  Require(said.size() <= 1);
  for (const std::string& line : said) {
    Require(Printable(line) && line.size() < 400 + path.size());
    Require(line.find("\"" + path + "\"") != std::string::npos);
  }
  return !said.empty();
}

// An erased chip of the size with the bytes from address `at`.
inline Bytes Image(std::size_t size, std::span<const std::uint8_t> bytes, std::size_t at = 0) {
  Bytes image(size, 0xFF);
  if (at < size) std::copy_n(bytes.begin(), std::min(bytes.size(), size - at), image.begin() + static_cast<std::ptrdiff_t>(at));
  return image;
}

inline bool AnyChip(const std::string& path, const Bytes& file) {
  for (const std::size_t size : {std::size_t{QRN55SimUnit::kEEPROMSize}, std::size_t{MicrowireEEPROM::kSize},
                                 std::size_t{PageEEPROM::kSize}, file.size()}) {
    SimStateFile state(path);
    const std::optional<Bytes> loaded = state.Load(size);
    Require(Said(path) == !loaded.has_value());
    Require(loaded.has_value() == (file.size() == size));
    if (loaded) Require(*loaded == file);
    // A refused file is never written.
    if (!loaded) Require(!state.Save(file));
  }
  return true;
}

// A unit's EEPROM: the record at its home, the rest from address 0.
inline Bytes UnitFile(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kRecord = QRN55SimDeviceRecord::kSize;
  const std::span<const std::uint8_t> record = bytes.first(std::min(bytes.size(), kRecord));
  Bytes file = Image(QRN55SimUnit::kEEPROMSize, bytes.subspan(record.size()));
  const auto home = file.begin() + QRN55SimDeviceRecord::kEEPROMAddress;
  std::fill_n(home, kRecord, 0);
  std::copy(record.begin(), record.end(), home);
  return file;
}

inline bool Unit(const std::string& path, const Bytes& file) {
  constexpr std::size_t kRecord = QRN55SimDeviceRecord::kSize;
  const std::optional<std::string> why = QRN55SimDeviceRecord::WhyNoRecord(
      std::span<const std::uint8_t, kRecord>(file.data() + QRN55SimDeviceRecord::kEEPROMAddress, kRecord));
  if (why) Require(Printable(*why) && why->size() < 200);
  QRN55SimUnitConfig config;
  config.eeprom_file = path;
  config.fifo_samples = 16;
  const QRN55SimUnit unit(config);
  Require(Said(path) == why.has_value());
  if (!why) Require(unit.ReadEEPROM(0, QRN55SimUnit::kEEPROMSize) == file);
  return !why;
}

// A board's small chip takes any image of its size.
inline bool SmallChip(const std::string& path, const Bytes& file) {
  const MicrowireEEPROM chip({}, path);
  Require(!Said(path) && chip.Image() == file);
  return true;
}

// A board's page chip, as the rack makes it: an image that begins with the
// board's marker is taken and held; an erased one is said and replaced by
// the new chip at once; any other is said and refused, and the chip runs
// as new.
inline bool PageChip(const std::string& path, const Bytes& file, Bytes& kept) {
  const Bytes fresh = FreshPageImage("123456S");
  const PageEEPROM chip(fresh, path, {}, BoardPageImageVerdict);
  const bool erased = std::all_of(file.begin(), file.end(), [](std::uint8_t byte) { return byte == 0xFF; });
  const bool marked = file.size() >= 10 && std::equal(file.begin(), file.begin() + 10, "EEPROM_Tlv");
  Require(Said(path) == !marked);
  Require(chip.Image() == (marked ? file : fresh));
  if (erased) kept = fresh;
  return marked;
}

// folder: a scratch folder of the target's, with its separator. TRUE when
// the chip or unit took the file (the bytes as they are: a chip of their
// size).
inline bool StateFile(std::span<const std::uint8_t> data, const std::string& folder) {
  const std::string path = folder + "chip.eeprom";
  SimStateFile::TakeProblems();
  const std::uint8_t kind = data.empty() ? 0 : data[0] % 4;
  const std::span<const std::uint8_t> bytes = data.empty() ? data : data.subspan(1);
  const Bytes file = kind == 0   ? Bytes(bytes.begin(), bytes.end())
                     : kind == 1 ? UnitFile(bytes)
                     : kind == 2 ? Image(MicrowireEEPROM::kSize, bytes)
                                 : Image(PageEEPROM::kSize, bytes);
  Put(path, file);
  Bytes kept = file;
  const bool taken = kind == 0   ? AnyChip(path, file)
                     : kind == 1 ? Unit(path, file)
                     : kind == 2 ? SmallChip(path, file)
                                 : PageChip(path, file, kept);
  Require(Content(path) == kept);
  return taken;
}

}  // namespace SimStateFileFuzz
