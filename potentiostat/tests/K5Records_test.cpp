// The stored forms: the scale record's 1,024-byte EEPROM image against a
// golden image made by hand from the offset listing, and the "K5STATE"
// record.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/GLP.h"
#include "foundation/RealTime.h"
#include "potentiostat/K5EEPROM.h"
#include "potentiostat/K5Panel.h"
#include "potentiostat/K5Scale.h"
#include "potentiostat/PKTypes.h"
#include "potentiostat/tests/PKRecords_fixture.h"

namespace {

using K5Scale::PKScaleRecord;
using Image = std::array<std::uint8_t, K5EEPROM::ScaleImageSize>;

// Starts each test from the default scale record. GLP is reset as well, because its Enforce switch
// decides whether an old calibration date is refused.
class K5ScaleImage : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    K5Panel::InitAllModules();
    RealTime::InitModule();
    GLP::InitModule();
  }
};

TEST_F(K5ScaleImage, DefaultRecordPacksToTheGoldenImage) {
  // Both sizes are fixed by data already stored, so a change of layout has to fail at compile
  // time.
  static_assert(K5EEPROM::ScaleImageSize == 1024 && K5EEPROM::StateRecordSize == 200);
  // A copy is packed because PackScale also enters the check value into the record it is given, as
  // the comparison below shows.
  PKScaleRecord record = K5Scale::Scale;
  Image image{};
  K5EEPROM::PackScale(record, image);
  const Image golden = GoldenDefaultScaleImage();
  // Stops at the first differing byte and names its offset, which points to the field that moved.
  for (std::size_t n = 0; n < image.size(); ++n) ASSERT_EQ(image[n], golden[n]) << "offset " << n;
  // The check value takes the four bytes from offset 32. The golden image is in the byte order of
  // the host, so it can be loaded directly.
  EXPECT_EQ(record.CheckValue, LoadHost<std::uint32_t>(golden, 32));
  EXPECT_EQ(LoadHost<double>(image, 176), 0.0625);
  EXPECT_EQ(LoadHost<std::int16_t>(image, 616), 2047);
}

// The fuzz target starts from the golden images in both byte orders.
TEST_F(K5ScaleImage, GoldenImagesSeedTheFuzzTarget) {
  const auto seed = [](const std::string& name) {
    std::ifstream in(std::string(MERETH_PK_SEEDS) + name, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const ScaleImage golden = GoldenDefaultScaleImage();
  const ScaleImage other = OtherOrder(golden);
  const bool little = std::endian::native == std::endian::little;
  // The file names fix the byte order and the host decides which image matches. On a little-endian
  // machine "le" is the golden image and "be" the swapped one; on a big-endian machine it is the
  // reverse.
  EXPECT_EQ(seed("default_scale_le"), std::vector<std::uint8_t>(little ? golden.begin() : other.begin(),
                                                                  little ? golden.end() : other.end()));
  EXPECT_EQ(seed("default_scale_be"), std::vector<std::uint8_t>(little ? other.begin() : golden.begin(),
                                                                  little ? other.end() : golden.end()));
  const std::vector<std::uint8_t> states = seed("pk512_two_states");
  // Two state records of 200 bytes each.
  ASSERT_EQ(states.size(), 400U);
  PKTypes::PKState read[2] = {};
  // The third argument asks for swapped bytes. The seed is little-endian, so that is needed on a
  // big-endian host only. The last argument allows the second record to be read.
  K5EEPROM::FileToState(states, read, !little, true);
  EXPECT_EQ(read[1].ActiveAmplifier, 1);
  EXPECT_STREQ(read[1].Name, "PK512_USB");
}

// UnpackScale is not told the byte order and has to find it from the image itself.
TEST_F(K5ScaleImage, BothByteOrdersReadEqual) {
  for (const bool otherOrder : {false, true}) {
    SCOPED_TRACE(otherOrder);
    const Image image = otherOrder ? OtherOrder(GoldenDefaultScaleImage()) : GoldenDefaultScaleImage();
    PKScaleRecord read{};
    std::string message;
    ASSERT_TRUE(K5EEPROM::UnpackScale(image, read, message)) << message;
    EXPECT_EQ(message, "");
    // Packing the result again must give the host's own order whichever order was read. That
    // checks every stored byte, where the lines below sample three fields.
    Image again{};
    K5EEPROM::PackScale(read, again);
    EXPECT_EQ(again, GoldenDefaultScaleImage());
    EXPECT_EQ(read.SubtrDacFactor[1][2], 500000.0);
    EXPECT_EQ(read.CurrentOffsetDac[11], 2047);
    EXPECT_STREQ(read.Id, "K5SCALE");
  }
}

// Each refusal has its own message and must leave the caller's record untouched, so a bad EEPROM
// cannot damage a working calibration.
TEST_F(K5ScaleImage, RefusalsKeepTheRecord) {
  struct Row {
    const char* name;
    Image image;
    bool enforce;
    const char* message;
  };
  Image empty = GoldenDefaultScaleImage();
  // This one byte is enough to have the image reported as empty rather than as a CRC error.
  empty[36] = 0xAD;
  Image erased;
  erased.fill(0xFF);
  Image flipped = GoldenDefaultScaleImage();
  // Flips a single bit among the data, which the check value has to notice.
  flipped[300] ^= 0x10;
  // The spoilt records below are packed after the change, so their check value fits and the
  // refusal comes from the content: a number that is not finite, a wrong Id or an old date.
  PKScaleRecord nan = K5Scale::Scale;
  nan.StimScaleOffset[3] = std::nan("");
  PKScaleRecord infinite = K5Scale::Scale;
  infinite.ClampIntercept = -HUGE_VAL;
  PKScaleRecord notScale = K5Scale::Scale;
  // Eight bytes are the seven letters and the terminator. The date below takes 12 for the same
  // reason.
  std::memcpy(notScale.Id, "K5STATE", 8);
  PKScaleRecord old = K5Scale::Scale;
  std::memcpy(old.CalibrationDate, "01-Jan-2000", 12);
  const Row rows[] = {
      {"empty", empty, false, "PK510: Reading Scale from EEPROM failed, is empty"},
      {"erased", erased, false, "PK510: Reading Scale from EEPROM failed, CRC error"},
      {"zeros", Image{}, false, "PK510: Reading Scale from EEPROM failed, not a scale record."},
      {"flipped byte", flipped, false, "PK510: Reading Scale from EEPROM failed, CRC error"},
      {"NaN", Packed(nan), false, "PK510: Reading Scale from EEPROM failed, not a scale record."},
      {"infinity", Packed(infinite), false, "PK510: Reading Scale from EEPROM failed, not a scale record."},
      {"not a scale", Packed(notScale), false, "PK510: Reading Scale from EEPROM failed, not a scale record."},
      {"expired", Packed(old), true, "PK510: Calibration expired"},
      {"expired, not enforced", Packed(old), false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The same old record is refused with the switch on and accepted without a message with it
    // off.
    GLP::Enforce = row.enforce;
    PKScaleRecord record{};
    // A mark that is not the default: if it is still 7.0 after a refusal, nothing was written into
    // the record.
    record.MuxGain = 7.0;
    std::string message;
    const bool accepted = K5EEPROM::UnpackScale(row.image, record, message);
    EXPECT_EQ(message, row.message);
    EXPECT_EQ(accepted, std::string(row.message).empty());
    if (!accepted) { EXPECT_EQ(record.MuxGain, 7.0); }
  }
  // Enforce is global, so it is put back for the tests that follow.
  GLP::InitModule();
}

// ---- "K5STATE" -----------------------------------------------------------------

class K5StateRecord : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    K5Panel::InitAllModules();
  }
};

TEST_F(K5StateRecord, OneAndTwoRecordsRoundTrip) {
  for (const bool both : {false, true}) {
    SCOPED_TRACE(both);
    // The two records differ from each other, so a mix-up of first and second shows in the field
    // comparison.
    PKTypes::PKState states[2] = {DistinctState(0), DistinctState(1)};
    // The filling makes untouched bytes visible: with one record written, byte 200 must still be
    // 0x55.
    std::vector<std::uint8_t> buffer(400, 0x55);
    K5EEPROM::StateToFile(states, buffer, both);
    EXPECT_TRUE(K5EEPROM::IsPK500StateFile(buffer));
    // The word at 160 says where the second record starts, 200 when there is one and 0 when there
    // is none. The reader relies on it.
    EXPECT_EQ(LoadHost<std::uint16_t>(buffer, 160), both ? 200 : 0);
    if (!both) { EXPECT_EQ(buffer[200], 0x55); }
    PKTypes::PKState read[2] = {};
    // Without a second record in the buffer the reader must leave this entry alone, and 99 shows
    // whether it did.
    read[1].MuxChannel = 99;
    K5EEPROM::FileToState(buffer, read, false, true);
    for (int n = 0; n < (both ? 2 : 1); ++n) {
      SCOPED_TRACE(n);
      ExpectStoredFieldsEqual(read[n], states[n]);
    }
    if (!both) { EXPECT_EQ(read[1].MuxChannel, 99); }
    // The same filling as above, so that the comparison covers the bytes neither call writes.
    std::vector<std::uint8_t> again(400, 0x55);
    K5EEPROM::StateToFile(read, again, both);
    EXPECT_EQ(again, buffer);
  }
}

TEST_F(K5StateRecord, ConnectionKindCodes) {
  struct Row {
    std::uint8_t kind;
    std::uint8_t code;
    std::uint8_t back;
  };
  // The stored code is not the kind itself: 1 becomes 6, 2 to 6 go down by one, and 7 stays. Kind
  // 3 is stored as 2 and read back as 3. An unknown kind such as 9 is stored as 0 and remains 0.
  const Row rows[] = {{1, 6, 1}, {2, 1, 2}, {3, 2, 3}, {4, 3, 4}, {5, 4, 5},
                      {6, 5, 6}, {7, 7, 7}, {9, 0, 0}, {0, 0, 0}};
  for (const Row& row : rows) {
    PKTypes::PKState states[2] = {DistinctState(0), {}};
    states[0].InterfaceKind = row.kind;
    std::vector<std::uint8_t> buffer(200);
    K5EEPROM::StateToFile(states, buffer, false);
    EXPECT_EQ(buffer[106], row.code) << int{row.kind};
    PKTypes::PKState read[2] = {};
    K5EEPROM::FileToState(buffer, read, false, false);
    EXPECT_EQ(read[0].InterfaceKind, row.back) << int{row.kind};
  }
}

// The second record stands only at 200 and only when the buffer holds it.
TEST_F(K5StateRecord, SecondRecordOffset) {
  struct Row {
    std::uint16_t offset;
    std::size_t size;
    bool read;
  };
  // Both conditions have to hold. An offset of 200 in 399 bytes is one byte short, and offsets
  // such as 120 or 0xFFFF are not followed, since they would read inside the first record or past
  // the buffer.
  const Row rows[] = {{0, 400, false},   {120, 400, false}, {200, 399, false},
                      {200, 400, true}, {0xFFFF, 400, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.offset);
    SCOPED_TRACE(row.size);
    PKTypes::PKState states[2] = {DistinctState(0), DistinctState(1)};
    std::vector<std::uint8_t> buffer(400);
    K5EEPROM::StateToFile(states, buffer, true);
    // Overwrites the offset in a buffer that is otherwise valid, so the offset and the size alone
    // decide the outcome.
    StoreHost<std::uint16_t>(buffer, 160, row.offset);
    buffer.resize(row.size);
    PKTypes::PKState read[2] = {};
    read[1].MuxChannel = 99;
    K5EEPROM::FileToState(buffer, read, false, true);
    // A bad second record does not spoil the first, which is read in each case.
    EXPECT_EQ(read[0].MuxChannel, states[0].MuxChannel);
    EXPECT_EQ(read[1].MuxChannel, row.read ? states[1].MuxChannel : 99);
  }
  PKTypes::PKState read[2] = {};
  read[0].MuxChannel = 99;
  // One byte less than a record: nothing is read, not even the first entry.
  std::vector<std::uint8_t> shortBuffer(199, 0);
  K5EEPROM::FileToState(shortBuffer, read, false, true);
  EXPECT_EQ(read[0].MuxChannel, 99);
}

// A stored byte that serves as an index could reach past a table. The reader replaces each bad one
// by its default and reports it, and goes on with the rest of the record.
TEST_F(K5StateRecord, IndexBytesOutOfRangeTakeTheDefaults) {
  PKTypes::PKState states[2] = {DistinctState(0), {}};
  std::vector<std::uint8_t> buffer(200);
  K5EEPROM::StateToFile(states, buffer, false);
  // Several values lie just past the end, such as 2 for two amplifiers or 12 for a scale range;
  // 255 and 200 lie far outside.
  buffer[97] = 2;    // ActiveAmplifier
  buffer[84] = 7;    // AmplMode
  buffer[94] = 3;    // Feedback
  buffer[90] = 12;   // ScaleRange
  buffer[77] = 4;    // VoltageOutputAmplifierGain
  buffer[78] = 255;  // StimInScale
  buffer[81] = 5;    // ModelCell
  buffer[82] = 8;    // ControlBandwidth
  buffer[86] = 7;    // CurrentFilter
  buffer[87] = 200;  // VoltageFilter
  buffer[88] = 8;    // StimulusFilter
  std::fill_n(buffer.begin() + 188, 4, std::uint8_t{0});  // VoltageBandwidth: from the filter
  buffer[89] = 13;   // CurrentRange: a booster range, in range
  PKTypes::PKState read[2] = {};
  K5EEPROM::FileToState(buffer, read, false, false);
  EXPECT_EQ(read[0].ActiveAmplifier, 0);
  EXPECT_EQ(read[0].AmplMode, 0);
  EXPECT_EQ(read[0].Feedback, 0);
  EXPECT_EQ(read[0].ScaleRange, 2);
  EXPECT_EQ(read[0].VoltageOutputAmplifierGain, 0);
  EXPECT_EQ(read[0].StimInScale, 0);
  EXPECT_EQ(read[0].ModelCell, 0);
  EXPECT_EQ(read[0].ControlBandwidth, 5);
  EXPECT_EQ(read[0].CurrentFilter, 4);
  EXPECT_EQ(read[0].VoltageFilter, 4);
  EXPECT_EQ(read[0].StimulusFilter, 4);
  // The filter is corrected before the bandwidth is derived from it, so the result belongs to
  // filter 4 and not to the stored 200.
  EXPECT_EQ(read[0].VoltageBandwidth, K5Panel::FilterToBandwidth(4));
  // 13 is kept for CurrentRange although 12 is refused for ScaleRange: the booster ranges count
  // for the first field only.
  EXPECT_EQ(read[0].CurrentRange, 13);
  // The messages come in the order in which the reader checks the fields, which is not that of
  // their offsets: ActiveAmplifier at 97 comes before AmplMode at 84.
  const std::vector<std::string> expected = {
      "K5STATE: ActiveAmplifier 2 out of range, 0 taken",
      "K5STATE: AmplMode 7 out of range, 0 taken",
      "K5STATE: Feedback 3 out of range, 0 taken",
      "K5STATE: ScaleRange 12 out of range, 2 taken",
      "K5STATE: VoltageOutputAmplifierGain 4 out of range, 0 taken",
      "K5STATE: StimInScale 255 out of range, 0 taken",
      "K5STATE: ModelCell 5 out of range, 0 taken",
      "K5STATE: ControlBandwidth 8 out of range, 5 taken",
      "K5STATE: CurrentFilter 7 out of range, 4 taken",
      "K5STATE: VoltageFilter 200 out of range, 4 taken",
      "K5STATE: StimulusFilter 8 out of range, 4 taken",
  };
  // Asks for exactly these eleven last lines, so a further message after them, for instance about
  // CurrentRange 13, would fail the test.
  EXPECT_EQ(Bottom(static_cast<int>(expected.size())), expected);
}

TEST_F(K5StateRecord, ReadingRebuildsNameAndVoltageBandwidth) {
  PKTypes::PKState states[2] = {DistinctState(0), {}};
  states[0].Version = 'C';
  // A stored bandwidth of 0 means that it has to be derived: filter 2 gives 2000 Hz.
  states[0].VoltageBandwidth = 0.0;
  states[0].VoltageFilter = 2;
  // More digits than a four-byte real can hold, so the loss in storing becomes visible below.
  states[0].StimulusBandwidth = 1234.56789;
  std::vector<std::uint8_t> buffer(200);
  K5EEPROM::StateToFile(states, buffer, false);
  PKTypes::PKState read[2] = {};
  K5EEPROM::FileToState(buffer, read, false, false);
  // The name follows from the version letter 'C'.
  EXPECT_STREQ(read[0].Name, "PK518_USB");
  EXPECT_EQ(read[0].VoltageBandwidth, 2000.0);
  // The value returns rounded to single precision. Comparing it with 1234.56789 itself would fail.
  EXPECT_EQ(read[0].StimulusBandwidth, static_cast<double>(1234.56789f));
  EXPECT_EQ(read[0].CurrentBandwidth, states[0].CurrentBandwidth);
}

}  // namespace
