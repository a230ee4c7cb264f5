// Fuzz entry point of the probe selector's text: any bytes as the switch
// file "TlvSelector.On", whose first line stands in for the text of the
// selector's chip, read by T3Selector::ReadSelectorEEPROM with the
// interface closed. The libFuzzer target (fuzz/SelectorText_fuzz.cpp) and
// the test that replays its corpus call the same function.
//
// What must hold for every input: without a first line the reading is the
// closed interface's (TRUE, the counts as they were); a text taken is 12
// characters with "x" at the tenth and both counts in decimal digits,
// serving 1 to 99 boards with 0 to 16 probes, and leaves the message
// alone; a text refused gives one of the reading's messages, keeps the
// counts, and is named with its fault in a short printable description
// (ChipFault) unless it is erased (0xFF).
// Anything else aborts; memory errors are the sanitizers' to find.
//
// Environment: the switch file is written in the program's folder
// (IOBase::DefaultDir, where plain names are looked for), the console
// started.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>

#include "amplifier/T3Base.h"
#include "amplifier/T3Selector.h"
#include "foundation/GLP.h"
#include "foundation/IOBase.h"
#include "foundation/Strings.h"
#include "foundation/TellTaleFile.h"

namespace SelectorTextFuzz {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

inline bool OneOf(const std::string& message) {
  static const char* const kMessages[] = {
      "Empty Selector EEPROM",
      "Faulty Selector EEPROM string (0)",
      "Faulty Selector EEPROM string (1)",
      "Faulty Selector EEPROM string (2)",
      "Faulty Selector EEPROM string (3)",
      "Faulty Selector EEPROM string (4)",
  };
  return std::find(std::begin(kMessages), std::end(kMessages), message) != std::end(kMessages);
}

// folder: the program's folder, with its separator. TRUE when the
// text is taken (or there is none).
inline bool SwitchFile(std::span<const std::uint8_t> data, const std::string& folder) {
  std::ofstream(folder + "TlvSelector.On", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  GLP::Enforce = false;
  T3Base::IsTlv3N = false;
  T3Base::T3Boards = 3;
  T3Base::MaxSelectors = 5;
  std::array<char, 128> line{};
  Require(TellTaleFile::FirstLine("TlvSelector.On", line));
  const std::string text(line.data());

  std::int32_t blocks = -1;
  std::int32_t probes = -1;
  std::array<char, 256> message{};
  Strings::Assign(message, "as before");
  const bool ok = T3Selector::ReadSelectorEEPROM(blocks, probes, message);
  std::array<char, 256> fault{};
  const bool faulty = T3Selector::ChipFault(fault);
  const std::string description(fault.data());
  if (ok) {
    Require(std::string(message.data()) == "as before");
    Require(!faulty && description.empty());
    if (text.empty()) {
      Require(blocks == 3 && probes == 5);
      return true;
    }
    const auto digit = [&text](std::size_t at) { return text[at] >= '0' && text[at] <= '9'; };
    Require(text.size() == 12 && text[9] == 'x' && digit(7) && digit(8) && digit(10) && digit(11));
    Require(blocks >= 1 && blocks <= 99 && probes >= 0 && probes <= 16);
    return true;
  }
  Require(!text.empty());
  Require(OneOf(message.data()));
  Require(blocks == 3 && probes == 5);
  const bool erased = std::all_of(text.begin(), text.end(), [](char c) { return c == '\xFF'; });
  Require(faulty == !erased);
  Require(description.size() < 200);
  Require(std::all_of(description.begin(), description.end(), [](char c) { return c >= ' ' && c <= '~'; }));
  if (faulty) Require(description.rfind("the switch file \"TlvSelector.On\" holds \"", 0) == 0);
  return false;
}

}  // namespace SelectorTextFuzz
