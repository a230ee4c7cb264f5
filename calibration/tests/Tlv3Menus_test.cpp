/*
 * Checks the amplifier description texts that Tlv3Menus builds, namely the four-part hardware box
 * and the one-line version text. No device is opened: a case writes board facts straight into the
 * global state of T3Base, T3Types, ZRVBase and Tlv3Base, calls the text builder and compares the
 * strings. Because that state is shared and outlives a case, the fixture resets it around a test,
 * and the table test resets it again before each row.
 */
#include "calibration/Tlv3Menus.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Types.h"
#include "calibration/Tlv3Base.h"
#include "foundation/Strings.h"

namespace {

void Set(std::span<char> field, const char* text) { Strings::Assign(field, std::string_view(text)); }

class Tlv3MenusTest : public ::testing::Test {
 protected:
  // Also called by hand from the table loop below, so whatever a row changes has to be put back
  // here.
  void SetUp() override {
    ZRVBase::InitModule();
    ZRV::InitModule();
    T3Base::InitModule();
    T3Types::State = {};
    // The facts each case sets stand for a board a start-up read.
    Tlv3Base::AmplifierRead = true;
  }
  void TearDown() override {
    ZRV::InitModule();
    ZRVBase::InitModule();
    T3Base::InitModule();
    Tlv3Base::AmplifierRead = false;
  }
  // A letter of 0 stands for a board without a version letter.
  static void Amplifier(T3Types::AmplifierKind kind, ZRVBase::BoardType board, char letter) {
    T3Base::AmplKind = kind;
    ZRV::SetBoardType(board);
    T3Base::BoardVersion = letter;
  }
};

// A QRN 5+5 whose device is not open reports its driver alone.
const std::string kClosedQRN55 = "QRN55, QRN 5+5 (Driver: 0, Firmware: 0, FPGA: 0)";

// The four expected texts are compared whole, so an empty string demands an empty text. Within a
// text, \r separates lines, and a bare \r keeps the place of a line with nothing to show.
struct InfoCase {
  const char* name;
  std::function<void()> setUp;
  std::array<std::string, 4> texts;
};

TEST_F(Tlv3MenusTest, HardwareInformationBox) {
  const InfoCase cases[] = {
      {"a TLV 6 shows its title, version C and serial",
       [] {
         Amplifier(T3Types::KindTlv2, ZRVBase::BoardNone, 'C');
         Set(T3Base::Title, "TLV6");
         Set(T3Base::SerialNumber, "801234");
       },
       {"TLV6, Version C\rSerial Number: 801234", "", "", ""}},
      {"a newer board without a letter shows ?",
       [] {
         Amplifier(T3Types::KindTlv4, ZRVBase::BoardQRN2400, 0);
         Set(T3Base::Title, "TLV4");
       },
       {"TLV4, Version ?, QRN 2400", "\r\r", "CC-ranges:  ", ""}},
      {"an older board without a letter shows no version",
       [] {
         Amplifier(T3Types::KindTlv1, ZRVBase::BoardQRN55, 0);
         Set(T3Base::Title, "QRN55");
         Set(T3Base::DeviceNumber, "123456");
       },
       {kClosedQRN55, "Device Number: 123456\r", "", ""}},
      {"a unit-1 text that begins as the serial is not shown",
       [] {
         Amplifier(T3Types::KindTlv1, ZRVBase::BoardQRN55, 0);
         Set(T3Base::Title, "QRN55");
         // Serial and unit-1 text share 654321 and differ in the last letter, which still counts
         // as the same number. The unit-2 text differs in its digits and is shown.
         Set(T3Base::SerialNumber, "654321R");
         Set(T3Base::ExtEEPROMVersion1, "654321X");
         Set(T3Base::ExtEEPROMVersion2, "777777X");
       },
       {kClosedQRN55 + "\rSerial Number: 654321R", "\r", "Unit-2 Number: 777777X", ""}},
      {"another unit-1 text is",
       [] {
         Amplifier(T3Types::KindTlv1, ZRVBase::BoardQRN55, 0);
         Set(T3Base::Title, "QRN55");
         Set(T3Base::ExtEEPROMVersion1, "777777X");
       },
       {kClosedQRN55, "\rUnit-1 Number: 777777X", "", ""}},
      {"the KESP7 alone opens text 4 with a comma",
       [] {
         Amplifier(T3Types::KindTlv3, ZRVBase::BoardZRV24, 'F');
         Set(T3Base::Title, "TLV3");
         T3Base::KESP7Active = true;
         // This is the highest bit number, not a count: bits 0 to 15 give the 16 dig-out expected
         // below.
         T3Base::MaxDigBitOut = 15;
       },
       {"TLV3, Version F, ZRV-24", "\r\r", "CC-ranges:  ", ", KESP7: 16 dig-out"}},
      {"every option of a multi-board TLV 3 with probes",
       [] {
         Amplifier(T3Types::KindTlv3, ZRVBase::BoardZRV28, 'T');
         Set(T3Base::Title, "TLV3");
         T3Base::IsTlv3N = true;
         T3Base::T3Boards = 3;
         T3Base::MaxSelectors = 8;
         Set(T3Base::SelectorVersion, "F");
         Set(T3Base::SerialNumber, "100001T");
         // Repeats the main serial number, which the expected list shows once, followed by the
         // second board's.
         Set(T3Base::SerialNumber1, "100001T");
         Set(T3Base::SerialNumber2, "100002T");
         T3Types::State.HasCCTracking = true;
         T3Types::State.HasCCRange0 = true;
         T3Types::State.HasHighCCGains = true;
         T3Types::State.HasInternalVmon = true;
         T3Types::State.HasVmonX100 = true;
         T3Types::State.HasCFastHigh = true;
         T3Types::State.HasVrefX2 = true;
       },
       {"TLV3/3, Version T, ZRV-28\rSerial Number: 100001T, 100002T", "\r\rHas TRUE-CC, Slow Freq. VC",
        "CC-ranges:  0.1pA/mV, 10pA/mV, 100pA/mV\rHas internal V-mon connection, V-mon x 100",
        "Has extended C-fast, ext.stim.range\rTLV3/3, Probes: 8/F"}},
      {"what the chips held shows as printable text",
       [] {
         Amplifier(T3Types::KindTlv4USB, ZRVBase::BoardQRN55, 'R');
         Set(T3Base::Title, "TLV4_USB");
         // Bytes that do not print are expected as \x and two hex digits, so 0x1B becomes \x1B
         // while the printable [2J stays. The newline in the device number likewise becomes \x0A
         // and cannot add a line to the box.
         Set(T3Base::SerialNumber, "12\x1B[2J\xFF");
         Set(T3Base::DeviceNumber, "1234\n");
       },
       {"TLV4_USB, Version R, QRN 5+5 (Driver: 0, Firmware: 0, FPGA: 0)\rSerial Number: 12\\x1B[2J\\xFF",
        "Device Number: 1234\\x0A\r\r", "CC-ranges:  ", ""}},
      {"a board no start-up read shows its interface and says so, not the defaults",
       [] {
         Amplifier(T3Types::KindTlv4USB, ZRVBase::BoardQRN55, 'T');
         Set(T3Base::Title, "TLV4_USB");
         Set(T3Base::SerialNumber, "123456");
         T3Types::State.HasCCTracking = true;
         // Overrides the true from SetUp. The letter, serial and CC tracking set above must then
         // all stay out of the texts.
         Tlv3Base::AmplifierRead = false;
       },
       {"TLV4_USB, QRN 5+5 (Driver: 0, Firmware: 0, FPGA: 0)",
        "The board was not read: Initialize has not succeeded.", "", ""}},
      {"a TLV 6 on a board of many inputs moves the converters up",
       [] {
         Amplifier(T3Types::KindTlv2, ZRVBase::BoardNone, 'C');
         Set(T3Base::Title, "TLV6");
         ZRVBase::NumberAdcChannels = 16;
         ZRVBase::NumberDacChannels = 4;
       },
       {"TLV6, Version C", "4 DAC, 16 ADC", "", ""}},
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset the previous row would leak in; the unread-board row, for example, leaves
    // AmplifierRead false, and the row after it expects a version.
    SetUp();
    c.setUp();
    Tlv3Menus::HardwareTexts texts;
    Tlv3Menus::GetHardwareOptions(texts);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(texts[n].data(), c.texts[n]) << "text " << n + 1;
  }
}

// The parts run on one another's state, with no reset between them.
TEST_F(Tlv3MenusTest, VersionInfoLine) {
  char text[80] = {};
  Amplifier(T3Types::KindTlv4USB, ZRVBase::BoardQRN55, 'R');
  Set(T3Base::Title, "TLV4_USB");
  Set(T3Base::SerialNumber, "123456R");
  Tlv3Menus::GetVersionInfo(text);
  EXPECT_STREQ(text, "TLV4_USB, Serial No 123456R-R");
  T3Base::T3Boards = 4;
  Tlv3Menus::GetVersionInfo(text);
  EXPECT_STREQ(text, "TLV4_USB/4, Serial No 123456R-R");
  // T3Boards is still 4, yet the line for an unread board drops the /4 along with the serial
  // number.
  Tlv3Base::AmplifierRead = false;
  Tlv3Menus::GetVersionInfo(text);
  EXPECT_STREQ(text, "TLV4_USB, board not read");

  // AmplifierRead stays false from here on, and the lines expected for these two kinds still carry
  // their numbers.
  Amplifier(T3Types::KindTlv2, ZRVBase::BoardNone, 'C');
  Set(T3Base::Title, "TLV6");
  T3Base::T3Boards = 1;
  Set(T3Base::SerialNumber, "801234");
  Tlv3Menus::GetVersionInfo(text);
  EXPECT_STREQ(text, "TLV6, Serial No 801234-C");

  // Title and SerialNumber still hold the TLV6 values, so the expected line shows that this kind
  // takes its name from the interface and its number from the unit-1 text. With no letter, no
  // suffix follows.
  Amplifier(T3Types::KindTlv1, ZRVBase::BoardQRN55, 0);
  Set(T3Base::ExtEEPROMVersion1, "123456010800010");
  Tlv3Menus::GetVersionInfo(text);
  EXPECT_STREQ(text, "QRN 5+5, Serial No 123456010800010");
}

}  // namespace
