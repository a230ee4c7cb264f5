/*
 * Builds the texts that tell the operator which amplifier and interface are in use: up to four
 * paragraphs for an alert box, and one line of version information. The data comes from the
 * records in T3Base and T3Types::State and from the interface's board type, while
 * Tlv3Base::AmplifierRead decides whether a TLV 3 or later may be described from them. The Concat
 * and Append helpers add to the end of a text, so a caller has to clear or assign it first.
 * GetHardwareOptions picks a builder by amplifier kind, then adds the channel counts and closes
 * gaps between the paragraphs.
 */
#include "calibration/Tlv3Menus.h"

#include <string_view>

#include "acquisition/QRN55Interface.h"
#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Types.h"
#include "calibration/Tlv3Base.h"
#include "dialogs/Alert.h"
#include "foundation/Decode.h"
#include "foundation/Strings.h"

namespace Tlv3Menus {

namespace {

using Strings::Concat;

constexpr char kNotRead[] = "The board was not read: Initialize has not succeeded.";

bool Empty(std::span<const char> text) { return Strings::Length(text) == 0; }

void ConcatInt(std::span<char> text, std::int32_t value) { Decode::Integer(value, text, 0); }

// What a device returned (a serial number, a version letter) is shown
// escaped: a chip that holds garbage must not put it into the box.
using Strings::ConcatEscaped;

// Wraps the letter in a zero-terminated array so that it takes the same escaping path as the
// device strings.
void ConcatLetter(std::span<char> text, char letter) {
  const char one[2] = {letter, 0};
  ConcatEscaped(text, one);
}

// A BoardVersion of 0 stands for a letter not known.
bool LetterKnown() { return T3Base::BoardVersion != 0; }

// ", Version " and the letter when it is known; unknown shows "?" where
// asked.
void ConcatVersion(std::span<char> text, bool questionWhenUnknown) {
  if (!LetterKnown() && !questionWhenUnknown) return;
  Concat(text, ", Version ");
  ConcatLetter(text, LetterKnown() ? static_cast<char>(T3Base::BoardVersion) : '?');
}

// Writes the label only. The caller adds the number, since the older kinds show a single one and
// the newer kinds may show two through ConcatSerials.
void ConcatSerialLine(std::span<char> text) {
  if (Empty(T3Base::SerialNumber)) return;
  Concat(text, Alert::LF);
  Concat(text, "Serial Number: ");
}

// The older family, the TLV 6 and the bare QRN 5+5.
void OlderKinds(HardwareTexts& t) {
  Strings::Assign(t[0], T3Base::Title);
  ConcatVersion(t[0], false);
  const bool noBoard = ZRV::GetBoardType() == ZRVBase::BoardNone;
  if (!noBoard) {
    Concat(t[0], ", ");
    AppendInterfaceInfo(t[0]);
  }
  ConcatSerialLine(t[0]);
  if (!Empty(T3Base::SerialNumber)) ConcatEscaped(t[0], T3Base::SerialNumber);
  // Without an interface the other paragraphs stay empty, which GetHardwareOptions relies on when
  // it moves the channel counts up.
  if (noBoard) return;
  if (!Empty(T3Base::DeviceNumber)) {
    Concat(t[1], "Device Number: ");
    ConcatEscaped(t[1], T3Base::DeviceNumber);
  }
  // Added even without a device number, so with an interface present this paragraph is never empty
  // and keeps its place in the box.
  Concat(t[1], Alert::LF);
  // The Unit-1 number is left out when the comparison finds it equal to the serial number already
  // shown in the first paragraph.
  if (!Empty(T3Base::ExtEEPROMVersion1) &&
      Strings::Comp(T3Base::ExtEEPROMVersion1, T3Base::SerialNumber, 0, 0, 6, 6, false) != 0) {
    Concat(t[1], "Unit-1 Number: ");
    ConcatEscaped(t[1], T3Base::ExtEEPROMVersion1);
  }
  if (!Empty(T3Base::ExtEEPROMVersion2)) {
    Concat(t[2], "Unit-2 Number: ");
    ConcatEscaped(t[2], T3Base::ExtEEPROMVersion2);
  }
  if (T3Base::KESP7Active) {
    Concat(t[3], Alert::LF);
    Concat(t[3], "KESP7: ");
    // MaxDigBitOut is the highest bit, counted from 0, so 15 is shown as "16 dig-out".
    ConcatInt(t[3], T3Base::MaxDigBitOut + 1);
    Concat(t[3], " dig-out");
  }
}

void BoardCount(std::span<char> text) {
  Concat(text, "/");
  ConcatInt(text, T3Base::T3Boards);
}

// Where no start-up read the board, the records hold defaults, not the
// board: the box names the interface and says so.
void NotRead(HardwareTexts& t) {
  Strings::Assign(t[0], T3Base::Title);
  Concat(t[0], ", ");
  AppendInterfaceInfo(t[0]);
  Concat(t[1], kNotRead);
}

// The TLV 3 and TLV 4 family.
void NewerKinds(HardwareTexts& t) {
  const T3Types::AmplifierState& state = T3Types::State;
  Strings::Assign(t[0], T3Base::Title);
  if (T3Base::IsTlv3N) BoardCount(t[0]);
  ConcatVersion(t[0], true);
  Concat(t[0], ", ");
  AppendInterfaceInfo(t[0]);
  if (T3Base::EmulateTlv3N) Concat(t[0], " EMULATION");
  if (!Empty(T3Base::SerialNumber)) {
    ConcatSerialLine(t[0]);
    ConcatSerials(t[0]);
  }

  if (!Empty(T3Base::DeviceNumber)) {
    Concat(t[1], "Device Number: ");
    ConcatEscaped(t[1], T3Base::DeviceNumber);
  }
  Concat(t[1], Alert::LF);
  Concat(t[1], Alert::LF);
  // TRUE-CC takes precedence: a board with both flags set is not also listed as having CC-fast.
  if (state.HasCCTracking) {
    Concat(t[1], "Has TRUE-CC");
    Concat(t[1], ", ");
    Concat(t[1], "Slow Freq. VC");
  } else if (state.HasCCFast) {
    Concat(t[1], "Has CC-fast");
  }

  Concat(t[2], "CC-ranges:  ");
  // Tracks whether a range has been written, so that a comma goes only between two entries: with
  // range 0 absent the list starts at "1pA/mV" without one.
  bool listed = false;
  const auto range = [&](bool present, std::string_view name) {
    if (!present) return;
    if (listed) Concat(t[2], ", ");
    Concat(t[2], name);
    listed = true;
  };
  range(state.HasCCRange0, "0.1pA/mV");
  range(state.HasCCRange1, "1pA/mV");
  range(state.HasHighCCGains, "10pA/mV, 100pA/mV");
  if (state.HasInternalVmon) {
    Concat(t[2], Alert::LF);
    Concat(t[2], "Has internal V-mon connection");
    if (state.HasVmonX100) Concat(t[2], ", V-mon x 100");
  }

  std::span<char> t4 = t[3];
  // Tells whether this paragraph already has content, which decides the separator before the next
  // item.
  bool before = false;
  if (state.HasCFastHigh) {
    Concat(t4, "Has extended C-fast");
    before = true;
  }
  if (state.HasVrefX2) {
    Concat(t4, std::string_view(before ? ", " : "Has "));
    Concat(t4, "ext.stim.range");
    before = true;
  }
  if (T3Base::IsTlv3N) {
    if (before) Concat(t4, Alert::LF);
    Concat(t4, T3Base::Title);
    BoardCount(t4);
    before = true;
  }
  if (T3Base::MaxSelectors > 0) {
    // With IsTlv3N set, the probes continue the line of the title and board count; otherwise they
    // start a line of their own.
    if (before) Concat(t4, std::string_view(T3Base::IsTlv3N ? ", " : Alert::LF));
    Concat(t4, "Probes: ");
    ConcatInt(t4, T3Base::MaxSelectors);
    Concat(t4, "/");
    ConcatLetter(t4, T3Base::SelectorVersion[0]);
  } else if (T3Base::IsTlv3N || T3Base::KESP7Active) {
    Concat(t4, std::string_view(before ? Alert::LF : ", "));
    if (T3Base::KESP7Active) Concat(t4, "KESP7: ");
    ConcatInt(t4, T3Base::MaxDigBitOut + 1);
    Concat(t4, " dig-out");
  }
}

// Clears the source after the copy, so that the paragraph does not appear twice and its slot
// counts as empty for a following move.
void MoveUp(std::array<char, kInfoSize>& to, std::array<char, kInfoSize>& from) {
  to = from;
  from.fill(0);
}

}  // namespace

void GetHardwareOptions(HardwareTexts& texts) {
  // The builders append to most of the paragraphs, so what the caller's arrays held before must go
  // first.
  for (auto& text : texts) text.fill(0);
  if (T3Base::AmplKind < T3Types::KindTlv3) {
    OlderKinds(texts);
  } else if (!Tlv3Base::AmplifierRead) {
    NotRead(texts);
  } else {
    NewerKinds(texts);
  }
  if (ZRVBase::NumberAdcChannels > 8) {
    if (!Empty(texts[3])) Concat(texts[3], Alert::LF);
    ConcatInt(texts[3], ZRVBase::NumberDacChannels);
    Concat(texts[3], " DAC, ");
    ConcatInt(texts[3], ZRVBase::NumberAdcChannels);
    Concat(texts[3], " ADC");
  }
  // The order matters. With only the last paragraph filled besides the title, it moves from 3 to 2
  // here and from 2 to 1 below; with 2 and 3 both filled and 1 empty, each moves up by one.
  if (Empty(texts[2])) MoveUp(texts[2], texts[3]);
  if (Empty(texts[1])) {
    MoveUp(texts[1], texts[2]);
    MoveUp(texts[2], texts[3]);
  }
}

void ShowHardwareOptions() {
  // Left uninitialised on purpose: GetHardwareOptions zeroes all of it before writing.
  HardwareTexts texts;
  GetHardwareOptions(texts);
  Alert::Big(texts[0], texts[1], texts[2], texts[3]);
}

void GetVersionInfo(std::span<char> text) {
  Strings::Clear(text);
  const T3Types::AmplifierKind kind = T3Base::AmplKind;
  if (kind >= T3Types::KindTlv3 && !Tlv3Base::AmplifierRead) {
    Strings::Assign(text, T3Base::Title);
    Concat(text, ", board not read");
    return;
  }
  if (kind >= T3Types::KindTlv3) {
    GetAmplInfo(text);
    return;
  }
  // A KindTlv2 with a letter above 'B' is named by its amplifier, with the interface added only if
  // there is one. Up to 'B' the interface name and the ExtEEPROMVersion1 number follow the
  // amplifier; with no known letter, or for another older kind, they stand alone.
  if (kind == T3Types::KindTlv2 && T3Base::BoardVersion > 'B') {
    GetAmplInfo(text);
    if (ZRV::GetBoardType() != ZRVBase::BoardNone) {
      Concat(text, ", ");
      AppendInterfaceName(text);
    }
    return;
  }
  if (kind == T3Types::KindTlv2 && LetterKnown()) {
    GetAmplInfo(text);
    Concat(text, ", ");
  }
  AppendInterfaceName(text);
  if (!Empty(T3Base::ExtEEPROMVersion1)) {
    Concat(text, ", Serial No ");
    ConcatEscaped(text, T3Base::ExtEEPROMVersion1);
  }
}

void ConcatSerials(std::span<char> text) {
  // Two numbers are shown only when the second exists and differs from the first. Otherwise
  // SerialNumber stands alone, followed by ExtEEPROMVersion2 if that is filled.
  if (Empty(T3Base::SerialNumber2) || Strings::Equal(T3Base::SerialNumber2, T3Base::SerialNumber1)) {
    ConcatEscaped(text, T3Base::SerialNumber);
    if (!Empty(T3Base::ExtEEPROMVersion2)) {
      Concat(text, ", ");
      ConcatEscaped(text, T3Base::ExtEEPROMVersion2);
    }
  } else {
    ConcatEscaped(text, T3Base::SerialNumber1);
    Concat(text, ", ");
    ConcatEscaped(text, T3Base::SerialNumber2);
  }
}

void AppendInterfaceName(std::span<char> text) {
  char name[80] = {};
  ZRVBase::ToInterfaceName(ZRV::GetBoardType(), name);
  Concat(text, name);
}

void AppendInterfaceInfo(std::span<char> text) {
  AppendInterfaceName(text);
  if (ZRV::GetBoardType() != ZRVBase::BoardQRN55) return;
  int driver = 0;
  int firmware = 0;
  int fpga = 0;
  // When the versions cannot be had, the text keeps the plain interface name rather than showing
  // zeros.
  if (QRN55Interface::GetVersions(0, driver, firmware, fpga) != 0) return;
  Concat(text, " (Driver: ");
  ConcatInt(text, driver);
  Concat(text, ", Firmware: ");
  ConcatInt(text, firmware);
  Concat(text, ", FPGA: ");
  ConcatInt(text, fpga);
  Concat(text, ")");
}

void GetAmplInfo(std::span<char> text) {
  // Assigns, so it replaces what the text held and has to come before anything appended. Two
  // boards, serial number 123 and letter C give the title followed by "/2, Serial No 123-C"; a
  // single board shows no count.
  Strings::Assign(text, T3Base::Title);
  if (T3Base::T3Boards > 1) BoardCount(text);
  if (!Empty(T3Base::SerialNumber)) {
    Concat(text, ", Serial No ");
    ConcatEscaped(text, T3Base::SerialNumber);
  }
  if (LetterKnown()) {
    Concat(text, "-");
    ConcatLetter(text, static_cast<char>(T3Base::BoardVersion));
  }
}

}  // namespace Tlv3Menus
