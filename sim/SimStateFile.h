// The file in a state folder in which a simulator keeps what one of its
// chips holds across runs (the state folder's "board0-0.eeprom",
// "qrn55-0.eeprom", ...).
//
// Saving replaces the file whole (foundation/FileReplace.h), so that a save
// that fails or is cut short leaves the last whole image. A file the
// simulator cannot take (unreadable, a folder, not a plain file, not the
// chip's size, or content the chip's owner refuses) is refused: it is never
// written, so that nothing it still holds is lost. A refusal, and the first
// failed save of each file, is said once: a line on the console and a
// problem that TakeProblems hands out, naming the file, why, and what the
// chip does meanwhile (it runs on from memory, or whatever its owner says).
//
// A chip's file is used from one thread at a time (a simulated unit saves
// from the thread that wrote to it); the problems are shared by all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class SimStateFile {
 public:
  // An empty path keeps the chip in memory only. What is said names the
  // file as the `owner`'s ("the simulated QRN 5+5 unit's state file") and
  // adds `meanwhile` to a refusal ("the unit stays off"), when given.
  explicit SimStateFile(std::string path, std::string owner = "chip", std::string meanwhile = {});

  const std::string& Path() const { return _path; }

  // The `size` bytes the file holds; nothing when no file is named or none
  // is there yet, or when it is refused (one that cannot be read or does
  // not hold exactly `size` bytes is). What a save cut short left beside
  // it goes first, and is said (FileReplace::SettleTarget).
  std::optional<std::vector<std::uint8_t>> Load(std::size_t size);
  // Refuses the file for the reason ("holds 12 bytes, not 16384").
  void Refuse(const std::string& why);
  bool Refused() const { return _refused; }
  // Says something of the file other than a refusal: its name, then
  // `what` ("holds an erased chip: ...").
  void Tell(const std::string& what);
  // Puts the image in place of the file; TRUE when the file holds it.
  // Nothing for a refused file, nor without one.
  bool Save(std::span<const std::uint8_t> image);
  // Why the last image given to Save is not in the file (it is refused,
  // none is named, or it could not be written), naming the file; empty
  // when it is, or when Save was not called.
  std::string Unkept() const;

  // What the state files have said since the last call, oldest first.
  static std::vector<std::string> TakeProblems();

 private:
  std::string Named() const;
  void Say(const std::string& problem);

  std::string _path;
  std::string _owner;
  std::string _meanwhile;
  bool _refused = false;
  bool _saveFailed = false;
  // The file lacks the last image given, and why it could not be written.
  bool _behind = false;
  std::string _notWritten;
};
