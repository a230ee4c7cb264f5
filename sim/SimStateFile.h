// The file in a state folder in which a simulator keeps what one of its
// chips holds across runs (the state folder's "board0-0.eeprom",
// "qrn55-0.eeprom", ...).
//
// Saving replaces the file whole (foundation/FileReplace.h), so that a save
// that fails or is cut short leaves the last whole image. A file the
// simulator cannot take (unreadable, a folder, too short for the chip) is
// refused: it is never written, so that nothing it still holds is lost.
// A refusal, and the first failed save of each file, is said once: a line
// on the console and a problem that TakeProblems hands out, and the chip
// runs on from memory.
//
// A chip's file is used from one thread at a time (a simulated unit saves
// from the thread that wrote to it); the problems are shared by all.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class SimStateFile {
 public:
  // An empty path keeps the chip in memory only.
  explicit SimStateFile(std::string path);

  const std::string& Path() const { return _path; }

  // The bytes the file holds; nothing when no file is named or none is
  // there yet, or when it is refused (one that cannot be read is).
  std::optional<std::vector<std::uint8_t>> Load();
  // Refuses the file for the reason ("holds 12 bytes, not 16384").
  void Refuse(const std::string& why);
  bool Refused() const { return _refused; }
  // Puts the image in place of the file; TRUE when the file holds it.
  // Nothing for a refused file, nor without one.
  bool Save(std::span<const std::uint8_t> image);

  // What the state files have said since the last call, oldest first.
  static std::vector<std::string> TakeProblems();

 private:
  void Say(const std::string& problem);

  std::string _path;
  bool _refused = false;
  bool _saveFailed = false;
};
