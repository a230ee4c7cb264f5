// libFuzzer target: any bytes as page 0 of an amplifier's and of a PK
// board's EEPROM, and their version string as the amplifier's version
// switch, which the board identification reads in the EEPROM's place. The
// versions come back ended within their texts, and the board counts they
// set stay within a rack's.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "acquisition/ZRVBase.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3EEPROM.h"
#include "amplifier/T3Error.h"
#include "amplifier/T3Init.h"
#include "amplifier/VrnlEEPROM.h"
#include "foundation/GLP.h"
#include "foundation/IOFiles.h"
#include "foundation/TermIO.h"
#include "fuzz/ScratchFolder.h"
#include "potentiostat/K5EEPROM.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool Ended(const char* text, std::size_t size) { return std::memchr(text, '\0', size) != nullptr; }

// The folder the target started in, where libFuzzer keeps its files.
std::string startFolder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TermIO::InitModule();
  GLP::InitModule();
  T3Error::InitModule();
  startFolder = std::filesystem::current_path().string();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, VrnlEEPROM::PageSize> page{};
  std::copy_n(data, std::min<std::size_t>(size, page.size()), page.begin());

  std::array<char, 4> shortText;
  shortText.fill('#');
  std::array<char, T3Base::kTextSize> text{};
  if (T3EEPROM::VersionOfPage(page, text)) {
    Require(Ended(text.data(), text.size()));
    Require(T3EEPROM::VersionOfPage(page, shortText));
  }
  std::array<char, T3Base::kTextSize> pkVersion{};
  std::string message;
  if (!K5EEPROM::VersionOfPage(page, pkVersion, message)) Require(!message.empty());

  // The amplifier's version string, as the switch's first line.
  std::ofstream(ScratchFolder::File("T4USBVersion.On"), std::ios::binary | std::ios::trunc)
      .write(text.data(), static_cast<std::streamsize>(std::strlen(text.data())));
  T3Base::InitModule();
  T3Base::ADBoard = ZRVBase::BoardQRN55;
  char version[T3Base::kTextSize];
  std::fill(std::begin(version), std::end(version), '#');
  char letter = 0;
  bool read = false;
  // The switch is looked for in the current folder.
  const std::string& folder = ScratchFolder::Path();
  Require(IOFiles::SetDirectory({folder.c_str(), folder.size() + 1}));
  T3Init::ReadFromEEPROM(version, letter, read);
  Require(IOFiles::SetDirectory({startFolder.c_str(), startFolder.size() + 1}));
  Require(Ended(version, sizeof version));
  Require(T3Base::FirstRackBoards >= 1 && T3Base::FirstRackBoards <= 4);
  Require(T3Base::T3Boards >= 1 && T3Base::T3Boards <= 8);
  return 0;
}
