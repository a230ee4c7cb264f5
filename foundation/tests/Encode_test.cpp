/*
 * Checks how Encode turns text into numbers and sets, and how EncodeNext takes one number after
 * another from a line. An Encode call returns -1 where it accepts the text and otherwise the index
 * at which it gave up, and the tables check the stored value in both cases. Encode::Real is also
 * held against the C library's strtod, bit for bit. The decimal comma is a setting shared by all
 * calls, so a test that turns it off has to turn it on again.
 */
#include "foundation/Encode.h"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/EncodeNext.h"
#include "foundation/EncodeUt.h"

namespace {

constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();

// Texts are std::string so that a test can also read up to the array end
// (no NUL): a span over the characters alone.
std::span<const char> Chars(const std::string& text) { return {text.data(), text.size()}; }

// One row of a table: the text, the call's result (-1, or the index where reading stopped) and the
// value stored. The loops start from 99, so a call that leaves its variable untouched shows up.
template <typename T>
struct Case {
  std::string text;
  int result;
  T value;
};

// Reading ends without complaint at the first character that does not belong to the number, so
// "12x" is 12. A prefix must follow the digits directly and in its own case: "12k" is 12000, but
// "12 k" and "12K" are 12. Beyond the range the nearest limit is stored and the index tells where:
// 9, the tenth digit, for "3000000000", but 2, behind the prefix, for "3G". "-2147483648" is
// reported at its last digit too, though the value stored is the one written.
TEST(EncodeInteger, StopsAtTheFirstNonDigitAndSaturates) {
  const std::vector<Case<std::int32_t>> cases = {
      {"  -12", -1, -12},
      {"12x", -1, 12},
      {"x", 0, 0},
      {"", 0, 0},
      {"- 5", -1, -5},
      {"+7;", -1, 7},
      {"12.5", -1, 12},
      {"12k", -1, 12000},
      {"12 k", -1, 12},
      {"12K", -1, 12},
      {"2G", -1, 2000000000},
      {"3G", 2, kMaxInt},
      {"2147483647", -1, kMaxInt},
      {"3000000000", 9, kMaxInt},
      {"-3000000000", 10, kMinInt},
      {"-2147483648", 10, kMinInt},
  };
  for (const auto& c : cases) {
    std::int32_t v = 99;
    EXPECT_EQ(Encode::Integer(Chars(c.text), v), c.result) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

// A minus sign is refused at the index behind it, with 0 stored; a plus sign is taken.
TEST(EncodeCardinal, RefusesASign) {
  const std::vector<Case<std::uint32_t>> cases = {
      {"-1", 1, 0},        {"4294967295", -1, 4294967295u}, {"4294967296", 9, 4294967295u},
      {"4M", -1, 4000000}, {"5G", 2, 4294967295u},          {" +8 ", -1, 8},
  };
  for (const auto& c : cases) {
    std::uint32_t v = 99;
    EXPECT_EQ(Encode::Cardinal(Chars(c.text), v), c.result) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

// Unlike Integer, these must reach the end of the text, so even a trailing blank is an error, at
// its index; an empty or blank text, however, is 0 and accepted. Overflow is reported at the digit
// that no longer fits: "40000000000" in octal is 2^32 and fails at index 10. "20000000000 " still
// fits, and fails only at the blank behind it.
TEST(EncodeHexadecimalOctal, DigitsOfTheBaseUpToTheEnd) {
  const std::vector<Case<std::uint32_t>> hexadecimal = {
      {"  1aF", -1, 0x1AF},
      {"12G", 2, 0x12},
      {"1F ", 2, 0x1F},
      {"", -1, 0},
      {"   ", -1, 0},
      {"FFFFFFFF", -1, 0xFFFFFFFF},
      {"100000000", 8, 0xFFFFFFFF},
      {"123456789", 8, 0xFFFFFFFF},
  };
  for (const auto& c : hexadecimal) {
    std::uint32_t v = 99;
    EXPECT_EQ(Encode::Hexadecimal(Chars(c.text), v), c.result) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  const std::vector<Case<std::uint32_t>> octal = {
      {" 17", -1, 15},
      {"18", 1, 1},
      {"1a", 1, 1},
      {"37777777777", -1, 0xFFFFFFFF},
      {"40000000000", 10, 0xFFFFFFFF},
      {"20000000000 ", 11, 0x80000000},
  };
  for (const auto& c : octal) {
    std::uint32_t v = 99;
    EXPECT_EQ(Encode::Octal(Chars(c.text), v), c.result) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

// A comma ends the set, but another digit is an error at its index, with the elements read so far
// stored: "1012" stops at 3 and keeps 0b101.
TEST(EncodeSet, LastDigitIsElementZero) {
  const std::vector<Case<std::uint16_t>> cases = {
      {"101", -1, 0b101}, {" 101, 11", -1, 0b101},           {"1012", 3, 0b101},
      {"", 0, 0},         {"11111111111111110", -1, 0xFFFF},  // the first 16 digits count
  };
  for (const auto& c : cases) {
    std::uint16_t set = 99;
    EXPECT_EQ(Encode::Set16(Chars(c.text), set), c.result) << c.text;
    EXPECT_EQ(set, c.value) << c.text;
  }
  std::uint32_t set = 0;
  // Of 32 digits the first is element 31 and the last element 0, so the ones at both ends give
  // 0x80000001.
  EXPECT_EQ(Encode::Set32("10000000000000000000000000000001", set), -1);
  EXPECT_EQ(set, 0x80000001u);
}

// Only blanks may follow the number. A missing mantissa before an exponent counts as 1, so "E5" is
// 1e5, while an exponent mark without digits fails behind the mark and keeps the mantissa.
// Infinity is stored without its sign.
TEST(EncodeReal, WholeTextWithPointOrComma) {
  const std::vector<Case<double>> cases = {
      {"1.5 ", -1, 1.5},
      {"  -2.5e3", -1, -2500.0},
      {"+ .5", -1, 0.5},
      {"007", -1, 7.0},
      {"E5", -1, 1e5},
      {"1.5x", 3, 1.5},
      {"1E", 2, 1.0},
      {"1e400", 5, HUGE_VAL},
      {".", 1, 0.0},
      {"", 0, 0.0},
      {"-INF", -1, std::numeric_limits<double>::infinity()},
      {"inf", -1, std::numeric_limits<double>::infinity()},
      // A prefix is not a real's business.
      {"4.7k", 3, 4.7},
  };
  for (const auto& c : cases) {
    double x = 99.0;
    EXPECT_EQ(Encode::Real(Chars(c.text), x), c.result) << c.text;
    EXPECT_EQ(x, c.value) << c.text;
  }
  double x = 0.0;
  EXPECT_EQ(Encode::Real("nan", x), -1);
  // NaN equals nothing, itself included, so it cannot be a row of the table.
  EXPECT_TRUE(std::isnan(x));
}

// What the C library makes of a number text: its value, and whether it
// took the whole text without a range error.
struct Strtod {
  double value;
  bool ok;
};

Strtod CLibrary(const std::string& text) {
  // strtod sets errno on a range error but does not clear it on success, so an earlier error would
  // be taken for this text's.
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  return {value, *end == '\0' && errno == 0};
}

// The same bits and the same verdict as strtod.
void ExpectAsStrtod(const std::string& text) {
  const Strtod expected = CLibrary(text);
  double x = 0.0;
  const bool ok = Encode::Real(Chars(text), x) == -1;
  // Comparing bits tells -0 from 0, which == does not. A failed ASSERT leaves only this function,
  // and the calling loop goes on to its next text.
  ASSERT_EQ(std::bit_cast<std::uint64_t>(x), std::bit_cast<std::uint64_t>(expected.value)) << text;
  ASSERT_EQ(ok, expected.ok) << text;
}

TEST(EncodeReal, RoundsAsStrtodOnHardCases) {
  // 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes to the even one,
  // 9007199254740992; the same text with a 1 far behind the point must go up to 9007199254740994.
  const char* const cases[] = {
      // Halfway between two doubles and just either side of it.
      "9007199254740993", "9007199254740995", "9007199254740992.5", "9007199254740993.0000000001",
      "1.00000000000000011102230246251565404236316680908203125", "1.0000000000000001110223024625156540",
      "0.1", "0.3", "7.038531e-26", "8.41e21", "1e23", "9.999999999999999e22", "5.0000000000000001e-1",
      "123456789012345678", "1234567890123456789", "12345678901234567890", "18446744073709551615",
      "18446744073709551616", "4.35679207e-300",
      // The ends of the normal range, subnormals, and beyond the range.
      "2.2250738585072014e-308", "2.2250738585072011e-308", "2.2250738585072012e-308",
      "1e-307", "9.9999999999999999e-308", "4.9406564584124654e-324", "2.4703282292062328e-324",
      "2.4703282292062327e-324", "5e-324", "1e-400", "1.7976931348623157e308", "1.7976931348623158e308",
      "1.7976931348623159e308", "9.9999999999999999e307", "1e308", "1e400",
      "0", "-0", "0.000e5", "-1.5e-5",
  };
  for (const char* text : cases) ExpectAsStrtod(text);
}

// Every finite double written with 17 significant digits reads back as
// itself.
TEST(EncodeReal, SeventeenDigitsReadBackAsStrtodDoes) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 random(77);
  char text[40];
  for (int i = 0; i < 1000000; ++i) {
    // Random bits spread the values over all exponents, subnormals included; the patterns for
    // infinity and NaN are skipped.
    const double value = std::bit_cast<double>(random());
    if (!std::isfinite(value)) continue;
    std::snprintf(text, sizeof text, "%.17g", value);
    ExpectAsStrtod(text);
    double x = 0.0;
    Encode::Real(Chars(text), x);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(x), std::bit_cast<std::uint64_t>(value)) << text;
  }
}

TEST(EncodeReal, DecimalCommaFollowsTheFlag) {
  double x = 0.0;
  // AllowComma returns the setting it replaces: commas are allowed at the start, and the second
  // call finds the false just set. With commas refused, "1,5" stops at index 1 with 1 stored.
  EXPECT_TRUE(EncodeUt::AllowComma(false));
  EXPECT_EQ(Encode::Real("1,5", x), 1);
  EXPECT_EQ(x, 1.0);
  EXPECT_FALSE(EncodeUt::AllowComma(true));
  EXPECT_EQ(Encode::Real("1,5", x), -1);
  EXPECT_EQ(x, 1.5);
}

// More digits than the reader keeps still count in the magnitude.
TEST(EncodeReal, LongDigitRunsKeepTheirMagnitude) {
  double x = 0.0;
  EXPECT_EQ(Encode::Real(Chars("1" + std::string(100, '0')), x), -1);
  EXPECT_EQ(x, 1e100);
  EXPECT_EQ(Encode::Real(Chars("0." + std::string(100, '0') + "1"), x), -1);
  EXPECT_EQ(x, 1e-101);
  EXPECT_EQ(Encode::Real(Chars("1." + std::string(100, '3') + "E-1"), x), -1);
  // The quotient is itself rounded, so a few units in the last place are allowed.
  EXPECT_DOUBLE_EQ(x, 0.4 / 3.0);
  EXPECT_EQ(Encode::Real(Chars("0." + std::string(100, '0') + "1E101"), x), -1);
  // The hundred zeros and the exponent cancel out: 1e-101 times 1e101.
  EXPECT_EQ(x, 1.0);
}

TEST(EncodeEngineering, PrefixesAfterTheNumber) {
  // The rows are compared exactly, so the expected values are built up in factors of a thousand; a
  // literal such as 1e-5 need not be the same double as 10 * milli * milli.
  const double milli = 0.001;
  // One blank may stand between number and prefix; with two, reading stops at the prefix, index 5
  // in "4.7  k". That blank also decides what an E means: "1.5 E" is 1.5e18, while "1.5E" is an
  // exponent without digits.
  const std::vector<Case<double>> cases = {
      {"4.7 k", -1, 4700.0},
      {"4.7k", -1, 4700.0},
      {"10u", -1, 10 * milli * milli},
      {"10\xB5", -1, 10 * milli * milli},
      {"2m", -1, 2 * milli},
      {"2M ", -1, 2e6},
      {"1.5 E", -1, 1.5 * 1000 * 1000 * 1000 * 1000 * 1000 * 1000},
      {"1.5E", 4, 1.5},
      {"3", -1, 3.0},
      {"4.7 x", 4, 4.7},
      {"4.7  k", 5, 4.7},
      // In range as text, but the prefix carries it beyond a double.
      {"1e300 Y", 7, std::numeric_limits<double>::infinity()},
  };
  for (const auto& c : cases) {
    double x = 99.0;
    EXPECT_EQ(Encode::Engineering(Chars(c.text), x), c.result) << c.text;
    EXPECT_EQ(x, c.value) << c.text;
  }
}

// Each call starts at pos and moves it behind what it read, so the calls must follow the order of
// the line.
TEST(EncodeNext, ReadsSuccessiveNumbersOfALine) {
  const std::string line = "12 -7 3k 1.5m 101";
  int pos = 0;
  std::int32_t i = 0;
  ASSERT_TRUE(EncodeNext::Integer(Chars(line), pos, i));
  EXPECT_EQ(i, 12);
  ASSERT_TRUE(EncodeNext::Int32(Chars(line), pos, i));
  EXPECT_EQ(i, -7);
  std::uint32_t c = 0;
  ASSERT_TRUE(EncodeNext::Cardinal(Chars(line), pos, c));
  EXPECT_EQ(c, 3000u);
  // "3k" lies at 6 and 7, so pos stands on the blank behind the prefix.
  EXPECT_EQ(pos, 8);
  double x = 0.0;
  ASSERT_TRUE(EncodeNext::Engineering(Chars(line), pos, x));
  EXPECT_DOUBLE_EQ(x, 1.5e-3);
  std::uint16_t set = 0;
  ASSERT_TRUE(EncodeNext::Set16(Chars(line), pos, set));
  EXPECT_EQ(set, 0b101);
  EXPECT_EQ(pos, static_cast<int>(line.size()));
  // At the end of the text there is no further number, which is a failure and not a 0.
  EXPECT_FALSE(EncodeNext::Real(Chars(line), pos, x));
}

// A value beyond its type fails with the nearest limit of that type stored: "40000" leaves 32767
// in 16 bits. pos goes back to 0 before each call, since the one before may have moved it.
TEST(EncodeNext, LimitsOfEachWidth) {
  int pos = 0;
  std::int32_t i32 = 0;
  EXPECT_TRUE(EncodeNext::Integer("2k", pos, i32));
  EXPECT_EQ(i32, 2000);
  pos = 0;
  EXPECT_FALSE(EncodeNext::Integer("3G", pos, i32));
  EXPECT_EQ(i32, kMaxInt);

  std::int16_t i16 = 0;
  pos = 0;
  EXPECT_TRUE(EncodeNext::Int16("-32767", pos, i16));
  EXPECT_EQ(i16, -32767);
  pos = 0;
  EXPECT_FALSE(EncodeNext::Int16("40000", pos, i16));
  EXPECT_EQ(i16, 32767);
  pos = 0;
  EXPECT_FALSE(EncodeNext::Int16("-40000", pos, i16));
  EXPECT_EQ(i16, -32768);

  std::uint32_t u32 = 5;
  pos = 0;
  EXPECT_FALSE(EncodeNext::Cardinal("-1", pos, u32));
  pos = 0;
  EXPECT_FALSE(EncodeNext::Card32("5G", pos, u32));
  EXPECT_EQ(u32, 4294967295u);

  std::uint16_t u16 = 0;
  pos = 0;
  EXPECT_TRUE(EncodeNext::Card16("65535", pos, u16));
  EXPECT_EQ(u16, 65535);
  pos = 0;
  EXPECT_FALSE(EncodeNext::Card16("65536", pos, u16));
  EXPECT_EQ(u16, 65535);
  pos = 0;
  EXPECT_FALSE(EncodeNext::Card16("-1", pos, u16));

  std::uint16_t set = 0;
  pos = 0;
  EXPECT_FALSE(EncodeNext::Set16("1012", pos, set));
  std::uint32_t set32 = 0;
  pos = 0;
  EXPECT_TRUE(EncodeNext::Set32("110,", pos, set32));
  // The comma ends the set; "110" is elements 2 and 1, 4 + 2.
  EXPECT_EQ(set32, 6u);
}

TEST(EncodeNext, PositionsOutsideTheTextReadNothing) {
  std::int32_t v = 0;
  double x = 0.0;
  // The literal "12" has its NUL at index 2, so 3 is the first position past the array; -5 and 100
  // lie well outside it.
  for (int start : {-5, 3, 100}) {
    int pos = start;
    EXPECT_FALSE(EncodeNext::Integer("12", pos, v));
    pos = start;
    EXPECT_FALSE(EncodeNext::Real("12", pos, x));
  }
}

TEST(EncodeUt, PrefixTable) {
  // The argument counts powers of a thousand: -8 is 10^-24 and 6 is 10^18. Beyond Y the result is
  // NUL.
  EXPECT_EQ(EncodeUt::GetMagnitudeUnit(-8), 'y');
  EXPECT_EQ(EncodeUt::GetMagnitudeUnit(-2), '\xB5');
  EXPECT_EQ(EncodeUt::GetMagnitudeUnit(0), ' ');
  EXPECT_EQ(EncodeUt::GetMagnitudeUnit(6), 'E');
  EXPECT_EQ(EncodeUt::GetMagnitudeUnit(8), 'Y');
  EXPECT_EQ(EncodeUt::GetMagnitudeUnit(9), '\0');
  EncodeUt::AllowComma(false);
  // InitModule allows the comma again, which the reading of "2,5" shows.
  EncodeUt::InitModule();
  double x = 0.0;
  EXPECT_EQ(Encode::Real("2,5", x), -1);
}

}  // namespace
