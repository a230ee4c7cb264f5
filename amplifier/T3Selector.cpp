#include "amplifier/T3Selector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Error.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Select.h"
#include "amplifier/T3Set.h"
#include "amplifier/T3Types.h"
#include "amplifier/VrnlEEPROM.h"
#include "foundation/Decode.h"
#include "foundation/GLP.h"
#include "foundation/Strings.h"
#include "foundation/TellTaleFile.h"
#include "foundation/TermIO.h"
#include "foundation/platform/EscapedText.h"

namespace T3Selector {

std::int32_t SelectorPosition = 0;
std::int32_t SelectorBoard = 0;
std::int32_t SelectorDacUnits = 0;
bool SelectorEEPROM = false;

namespace {

constexpr std::uint16_t kKeptOutputBits = 0x003F;
constexpr std::uint16_t kEEPROMWord = 0x0040;
constexpr std::uint16_t kDacWord = 0x0080;
constexpr std::uint16_t kEEPROMLineHigh = 0x0800;
constexpr double kUnitsPerVolt = 10240.0;
constexpr std::int32_t kZeroUnits = 2048;
constexpr std::int32_t kMaxProbes = 16;
constexpr std::int32_t kSelectorError = 28;

// The selector EEPROM: a 128-byte chip on its rack's user lines.
constexpr std::int32_t kChipType = 3;
constexpr std::int32_t kStringLength = 12;

constexpr char kSwitchFile[] = "TlvSelector.On";

bool DebugOutput = false;

using Text = std::span<const char>;

// The echo of a selector word: its bits without the kept output bits,
// then what it does.
void Echo(std::uint16_t word, std::int32_t dacValue) {
  if (!T3Set::DebugWrite || T3Base::MaxSelectors == 0) return;
  TermIO::WriteSet16(static_cast<std::uint16_t>(word & ~kKeptOutputBits), 16);
  if ((word & kEEPROMWord) != 0) {
    TermIO::WriteString("   selector_EEPROM: ");
    TermIO::WriteString((word & kEEPROMLineHigh) != 0 ? Text("high") : Text("low"));
    if ((word & kDacWord) != 0) TermIO::WriteString(", ERROR: set_dac is set!");
  } else if ((word & kDacWord) != 0) {
    TermIO::WriteString("   selector_dac= ");
    TermIO::WriteInt(dacValue, 5);
  } else {
    TermIO::WriteString("   selector_pos=");
    TermIO::WriteInt(((word >> 8) & 0xF) + 1, 2);
    TermIO::WriteString(", board=");
    TermIO::WriteInt(((word >> 12) & 0x3) + 1, 2);
  }
  TermIO::WriteLn();
}

void SendOn(std::int32_t channel, std::uint16_t word, std::int32_t dacValue = 0) {
  if (!T3Set::SendToHardware) return;
  word = static_cast<std::uint16_t>((word & ~kKeptOutputBits) |
                                    (ZRV::GetDigitalOutState() & kKeptOutputBits));
  Echo(word, dacValue);
  VrnlBoards::SendToTlv2Port(channel, word);
}

void Send(std::uint16_t word, std::int32_t dacValue = 0) {
  SendOn(T3Types::State.SelectorPortChannel, word, dacValue);
}

std::uint16_t Field(std::int32_t value, int shift, std::int32_t mask) {
  return static_cast<std::uint16_t>((value & mask) << shift);
}

// A selector hears only its own rack's older port: a word names the board
// by its place in that rack. In the second rack behind a first of fewer
// than four boards the global number's low bits would name another board.
std::uint16_t BoardField(std::int32_t board) { return Field(T3Panel::GetBoardToSet(board), 12, 0x3); }

std::uint16_t PositionWord(std::int32_t board, std::int32_t position) {
  return Field(position - 1, 8, 0xF) | BoardField(board);
}

// The chip of the live board's selector: clocked on the record's selector
// port and read back on the user input of the same rack. The first rack's
// are outputs 8 and input 16; the second rack's selector shares neither.
VrnlEEPROM::Chip SelectorChip() {
  const std::int32_t port = T3Types::State.SelectorPortChannel;
  const std::int32_t readBack = port == ZRV::UserOut2 ? ZRV::UserIn2 : ZRV::DigitalIn;
  return {SetSelectorEEPROM, kChipType, readBack, port};
}

// The pipette offset DAC's value as the panel last computed it; a scale
// without a usable DAC law counts as no offset.
std::int32_t PipetteOffsetUnits() {
  const T3Scale::ScaleRecord& scale = T3Scale::Scale;
  const T3Types::AmplifierState& state = T3Types::State;
  if (scale.VpOffsetScale == 0.0 || !std::isfinite(scale.VpOffsetScale)) return kZeroUnits;
  const double a = state.VpOffset + scale.VpOffsetZero / scale.VpOffsetScale +
                   scale.VpOffsetCorr[std::min<std::size_t>(state.Range, 2)];
  const double f = std::round(a * scale.VpOffsetScale);
  return std::isfinite(f) ? static_cast<std::int32_t>(std::clamp(f, 0.0, 65535.0)) : kZeroUnits;
}

void Fail(std::span<char> message, Text text) { Strings::Assign(message, text); }

// The two decimal digits of the text at index; FALSE when they are not.
// The number reader would take a suffix: "1G" for a thousand million.
bool Count(const char* text, std::size_t index, std::int32_t& count) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!digit(text[index]) || !digit(text[index + 1])) return false;
  count = (text[index] - '0') * 10 + (text[index + 1] - '0');
  return true;
}

void CopyField(std::span<char> field, const char* text, std::size_t length) {
  std::array<char, kStringLength + 1> part{};
  std::copy_n(text, length, part.begin());
  Strings::Assign(field, part);
}

// What the last failed reading found wrong with the chip: its text, or
// that it could not be read (ChipFault).
std::string chipFault;

// A chip with nothing on it, or erased, or a line that no chip drives:
// where no selector is fitted.
bool Blank(Text text) {
  const auto end = std::find(text.begin(), text.end(), '\0');
  return std::all_of(text.begin(), end, [](char c) { return static_cast<unsigned char>(c) == 0xFF; });
}

// The chip's text up to its first NUL as the operator can read it, a
// long one cut.
std::string Shown(Text text) {
  const auto end = std::find(text.begin(), text.end(), '\0');
  return Platform::Escaped(std::string_view(text.data(), static_cast<std::size_t>(end - text.begin())), 48);
}

// After a reading that failed: TRUE when the chip was found faulty or
// could not be read, whose fault then follows the message.
bool NameChipFault(std::span<char> message) {
  if (chipFault.empty()) return false;
  Strings::Concat(message, ": ");
  Strings::Concat(message, std::span(chipFault.c_str(), chipFault.size() + 1));
  return true;
}

std::string ChipName() { return "the selector chip of board " + std::to_string(T3Types::State.Board + 1); }

// Why the chip could not be read, in the interface's own words where its
// acquisition failed. No chip, or a dead one, reads as nothing: a reading
// fails only where the interface does.
std::string ReadFailure() {
  switch (VrnlEEPROM::Error) {
    case 3:
      return "the AD/DA interface is closed";
    case 4: {
      std::array<char, 256> text{};
      ZRV::ConcatErrorText(text);
      return Strings::Length(text) > 0 ? std::string("the acquisition failed: ") + text.data()
                                       : std::string("the acquisition failed");
    }
    default:
      return "EEPROM error " + std::to_string(VrnlEEPROM::Error);
  }
}

// The selector text from the switch file, unless GLP rules it out.
bool TextFromSwitchFile(std::span<char> text) {
  if (GLP::Enforce) return false;
  DebugOutput = TellTaleFile::FirstLine(kSwitchFile, text);
  return DebugOutput && Strings::Length(text) > 0;
}

}  // namespace

void ClipSelectorHold(double& volts) { volts = std::clamp(volts, -2.047, 2.048); }

bool SetSelector(std::int32_t position) {
  if (position < 1 || position > T3Base::MaxSelectors) return true;
  if (!T3Select::ActivateSelector(position)) {
    T3Error::Error = kSelectorError;
    return false;
  }
  SetPosition(position);
  return true;
}

void SetPosition(std::int32_t position) {
  const std::int32_t board = T3Types::State.Board;
  if (DebugOutput) {
    TermIO::WriteString(" ProbeSelector: board = ");
    TermIO::WriteInt(board, 0);
    TermIO::WriteString(", position = ");
    TermIO::WriteInt(position - 1, 0);
    TermIO::WriteLn();
  }
  Send(PositionWord(board, position));
  SelectorPosition = position - 1;
  SelectorBoard = board;
}

void SendPositions() {
  if (T3Base::MaxSelectors <= 0) return;
  for (std::int32_t board = 0; board < T3Base::T3Boards; ++board) {
    const T3Types::AmplifierState* state = T3Select::GetStateAdr(board);
    if (state == nullptr || state->Selector < 1) continue;
    SendOn(state->SelectorPortChannel, PositionWord(board, state->Selector));
  }
}

void SetSelectorEEPROM(bool high) {
  SelectorEEPROM = high;
  Send(static_cast<std::uint16_t>(kEEPROMWord | (high ? kEEPROMLineHigh : 0) | BoardField(T3Types::State.Board)));
}

void SetSelectorVHold(double volts) {
  if (T3Types::State.Selector == 0) return;
  const std::int32_t pipetteOffset = PipetteOffsetUnits();
  double target = volts + (pipetteOffset - kZeroUnits) / kUnitsPerVolt;
  ClipSelectorHold(target);
  const auto units = static_cast<std::int32_t>(std::lround(kZeroUnits - kUnitsPerVolt * target));
  SelectorDacUnits = units;
  for (int nibble = 0; nibble < 3; ++nibble) {
    Send(kDacWord | Field(units >> (4 * nibble), 8, 0xF) | Field(nibble, 12, 0x3), units);
  }
  Send(kDacWord | Field(3, 12, 0x3), pipetteOffset);
}

bool ReadSelectorEEPROM(std::int32_t& blocks, std::int32_t& probes, std::span<char> message) {
  blocks = T3Base::T3Boards;
  probes = T3Base::MaxSelectors;
  chipFault.clear();
  std::array<char, VrnlEEPROM::MaxTextLength + 1> text{};
  const bool fromFile = TextFromSwitchFile(text);
  if (!fromFile) {
    if (ZRV::Status() == 0) return true;
    text = {};
    if (!VrnlEEPROM::ReadStringFromEEPROM(text, true, true, SelectorChip())) {
      Fail(message, "Selector EEPROM Read Error");
      chipFault = ChipName() + " cannot be read (" + ReadFailure() + ")";
      return false;
    }
  }
  // The text's fault, kept for the operator: a chip that holds a text is
  // there, and what is wrong with it is what is to be mended.
  const auto faulty = [&](Text text, const std::string& why) {
    if (Blank(text)) return;
    chipFault = fromFile ? std::string("the switch file \"") + kSwitchFile + "\"" : ChipName();
    chipFault += " holds \"" + Shown(text) + "\" (" + why + ")";
  };
  const std::int32_t length = Strings::Length(text);
  // A text of another length is there all the same: it is faulty, not
  // empty.
  if (length != kStringLength && !Blank(text)) {
    Fail(message, "Faulty Selector EEPROM string (0)");
    faulty(text, std::to_string(length) + " characters, not 12");
    return false;
  }
  if (length != kStringLength) {
    Fail(message, "Empty Selector");
    if (T3Base::IsTlv3N) {
      Strings::Concat(message, "-");
      Decode::Integer(T3Types::State.Board + 1, message, 0);
    }
    Strings::Concat(message, " EEPROM");
    return false;
  }
  if (text[9] != 'x') {
    Fail(message, "Faulty Selector EEPROM string (1)");
    faulty(text, "character 10 is \"" + Shown(Text(text).subspan(9, 1)) + "\", not \"x\"");
    return false;
  }
  CopyField(T3Base::SelectorNumber, text.data(), 6);
  CopyField(T3Base::SelectorVersion, text.data() + 6, 1);
  std::int32_t boards = 0;
  if (!Count(text.data(), 7, boards) || boards < 1) {
    Fail(message, "Faulty Selector EEPROM string (2)");
    faulty(text, "boards per selector \"" + Shown(Text(text).subspan(7, 2)) + "\", not a number from 1 to 99");
    return false;
  }
  std::int32_t count = 0;
  if (!Count(text.data(), 10, count)) {
    Fail(message, "Faulty Selector EEPROM string (3)");
    faulty(text, "probes \"" + Shown(Text(text).subspan(10, 2)) + "\", not a number from 0 to 16");
    return false;
  }
  if (count > kMaxProbes) {
    Fail(message, "Faulty Selector EEPROM string (4)");
    faulty(text, std::to_string(count) + " probes, at most 16");
    return false;
  }
  blocks = boards;
  probes = count;
  if (DebugOutput) {
    TermIO::WriteString(" ProbeSelector: blocks = ");
    TermIO::WriteInt(blocks, 0);
    TermIO::WriteString(", probes = ");
    TermIO::WriteInt(probes, 0);
    TermIO::WriteLn();
  }
  return true;
}

bool ChipFault(std::span<char> description) {
  Strings::Assign(description, std::span(chipFault.c_str(), chipFault.size() + 1));
  return !chipFault.empty();
}

bool ActivateSelector(std::span<char> message) {
  const std::int32_t remembered = T3Types::State.Board;
  T3Panel::SetT3Board(0);
  std::int32_t blocks = 0;
  std::int32_t probes = 0;
  // Before any selector has answered, a chip that gives no text means
  // that the rack has none: it works without, as it always did. A chip
  // that holds a faulty text is a selector that cannot be used, and one
  // that cannot be read may be one: taken for none, its boards would read
  // records that are kept per probe elsewhere.
  const bool selectorKnown = T3Base::MaxSelectors > 0;
  const bool found = ReadSelectorEEPROM(blocks, probes, message);
  const bool faulty = !found && NameChipFault(message);
  bool ok = found || (!selectorKnown && !faulty);
  if (found) {
    // The chip tells how many probes it has: a count that could only be
    // lowered from the none a rack starts with would never name one.
    T3Base::MaxSelectors = probes;
    if (T3Base::MaxSelectors > 0) {
      T3Base::MaxDigBitIn = std::min(T3Base::MaxDigBitIn, 13);
      T3Base::MaxDigBitOut = std::min(T3Base::MaxDigBitOut, 5);
    }
    T3Panel::SetSelector(1);
  }
  // Every selector serves the boards of one rack from a board whose place
  // in its rack is a multiple of its count; without a first one, each
  // rack's first board is looked at, so that a selector on another rack
  // is not left unused. The design keeps one probe count for every board:
  // boards with a selector beside boards without one are refused, with the
  // message of the chip that gave nothing.
  std::array<char, 256> firstMessage{};
  Strings::Assign(firstMessage, message);
  for (std::int32_t board = 1; board < T3Base::T3Boards; ++board) {
    T3Panel::SetT3Board(board);
    if (ok && T3Panel::GetBoardToSet(board) % blocks == 0) {
      std::int32_t moreProbes = 0;
      const bool more = ReadSelectorEEPROM(blocks, moreProbes, message);
      if (more && !found) {
        Strings::Assign(message, firstMessage);
        ok = false;
      } else if (more) {
        T3Base::MaxSelectors = std::max(T3Base::MaxSelectors, moreProbes);
      } else if (NameChipFault(message) || found) {
        ok = false;
      }
    }
    T3Panel::SetSelector(1);
  }
  if (T3Types::State.Board != remembered) T3Panel::SetT3Board(remembered);
  return ok;
}

}  // namespace T3Selector
