/*
 * Starts the amplifier modules from their defaults for a test, and reduces board elements and port
 * records to the part a test compares.
 */
#include "amplifier/tests/AmplifierCore_fixture.h"

#include <algorithm>

#include "amplifier/T3Base.h"
#include "amplifier/T3Error.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Select.h"
#include "amplifier/T3Set.h"

void StartAmplifierCore(char letter) {
  T3Base::InitModule();
  T3Error::InitModule();
  T3Scale::LoadDefaults();
  T3Panel::InitModule();
  T3Select::InitModule();
  T3Set::InitModule();
  T3Base::BoardVersion = letter;
}

BoardElements BoardPart(const std::uint16_t* values) {
  BoardElements elements{};
  for (int address = 0; address < 46; ++address) {
    // Keeps 8 bits below address 14, 12 bits up to 23 and 4 bits up to 45, so 0x1234 at address 14
    // becomes 0x234.
    const std::uint16_t mask = address < 14 ? 0xFF : address < 24 ? 0xFFF : 0xF;
    elements[address] = values[address] & mask;
  }
  return elements;
}

std::vector<RecordedWord> WordsDuring(const std::string& record, const std::function<void()>& action) {
  const std::size_t before = ReadPortRecord(record).size();
  action();
  std::vector<RecordedWord> words = ReadPortRecord(record);
  // The min keeps the erase within the vector if the record is shorter after the action.
  words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(std::min(before, words.size())));
  return words;
}
