/*
 * Checks which port the amplifier is reached through, and how the two settings behind that choice
 * are read. The choice is compared by address: it is either the simulated port handed in or the
 * one hidraw port. The parser tests work on text alone and seed the output with a known value, to
 * see what a call writes or leaves.
 */
#include "usb_amplifier/Tlv6Port.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "foundation/tests/Setting_fixture.h"
#include "sim/usb_amplifier/Tlv6Sim.h"
#include "usb_amplifier/Tlv6_USB.h"

namespace {

TEST(Tlv6Port, TheSettingForcesASideElseAnAttachedAmplifierDecides) {
  Tlv6Sim::Port simulated;
  {
    const Setting port("MERETH_TLV6_PORT", "hidraw");
    EXPECT_EQ(&Tlv6Port::Choose(simulated), &HidPort::HidrawPort());
  }
  {
    const Setting port("MERETH_TLV6_PORT", "sim");
    EXPECT_EQ(&Tlv6Port::Choose(simulated), &simulated);
  }
  const Setting port("MERETH_TLV6_PORT", nullptr);
  {
    const Setting vendor("MERETH_TLV6_VENDOR_ID", nullptr);
    EXPECT_EQ(&Tlv6Port::Choose(simulated), &simulated) << "without a vendor id nothing is looked for";
  }
  // The expected answer is worked out from what is plugged in, so the test holds with or without
  // an amplifier. A vendor id of 0 ends the test of the condition before Open is asked.
  const bool attached =
      Tlv6_USB::VendorId() != 0 && HidPort::HidrawPort().Open(Tlv6_USB::VendorId(), Tlv6_USB::kProductId, 1);
  EXPECT_EQ(&Tlv6Port::Choose(simulated), attached ? &HidPort::HidrawPort() : &simulated);
}

// Decimal, or hex after "0x"; a leading zero is no octal. Anything else
// names no id (the program refuses it at start).
TEST(Tlv6Port, TheVendorIdSettingIsReadStrictly) {
  // The largest id is 0xFFFF; 65536 and 0x10000 lie one past it and give 0, as unreadable text
  // does.
  for (const auto& [text, id] : std::vector<std::pair<const char*, std::uint32_t>>{
           {"0x16C0", 0x16C0}, {"0X16c0", 0x16C0}, {"5824", 5824}, {"010", 10}, {"65535", 0xFFFF},
           {"0x10000", 0}, {"65536", 0}, {"16C0", 0}, {"", 0}, {"12abc", 0}, {"0x", 0}, {" 5824", 0},
           {"+5824", 0}, {"-1", 0}, {"99999999999999999999", 0}}) {
    SCOPED_TRACE(text);
    const Setting vendor(Tlv6_USB::kVendorIdVariable, text);
    EXPECT_EQ(Tlv6_USB::VendorId(), id);
    // The 7 shows that a refused text leaves the output untouched: "0x10000" returns false and
    // parsed is still 7.
    std::uint32_t parsed = 7;
    EXPECT_EQ(Tlv6_USB::ParseVendorId(text, parsed), id != 0);
    EXPECT_EQ(parsed, id != 0 ? id : 7);
  }
}

TEST(Tlv6Port, TheSideSettingTakesItsTwoWordsOrNothing) {
  for (const auto& [text, side] : std::vector<std::pair<const char*, Tlv6Port::Side>>{
           {"hidraw", Tlv6Port::Side::kHidraw}, {"sim", Tlv6Port::Side::kSimulated}, {"", Tlv6Port::Side::kAttached}}) {
    Tlv6Port::Side parsed = Tlv6Port::Side::kHidraw;
    EXPECT_TRUE(Tlv6Port::ParseSide(text, parsed)) << text;
    EXPECT_EQ(parsed, side) << text;
  }
  for (const char* refused : {"bogus", "HIDRAW", "sim ", "simulated"}) {
    Tlv6Port::Side parsed = Tlv6Port::Side::kHidraw;
    EXPECT_FALSE(Tlv6Port::ParseSide(refused, parsed)) << refused;
  }
}

}  // namespace
