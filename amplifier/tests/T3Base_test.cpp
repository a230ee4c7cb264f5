// The amplifier core's vocabulary: kind names, module defaults, error texts
// and the panel's start values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "acquisition/ZRVBase.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Error.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Selector.h"
#include "amplifier/T3Types.h"
#include "foundation/Strings.h"

namespace {

// Compares just the text up to its terminator, so what a buffer still holds after it does not
// count.
std::string TextOf(std::span<const char> text) {
  return {text.data(), static_cast<std::size_t>(Strings::Length(text))};
}

// The tests write the modules' globals directly, so the defaults are set before and after each
// one; otherwise a board letter or an error code would carry over into the next test.
class AmplifierBase : public ::testing::Test {
 protected:
  void SetUp() override { T3Base::InitModule(); }
  void TearDown() override {
    T3Base::InitModule();
    T3Error::InitModule();
  }
};

TEST_F(AmplifierBase, KindNames) {
  struct Case {
    int kind;
    char letter;
    bool mapActiveBoard;
    const char* name;
  };
  // The letter matters for kind 1 alone among these cases: C and D name other models, while B, X
  // and no letter give TLV2. Mapping the active board renames kind 5 but not kind 6, and kinds
  // without a name of their own, 9 and 255, fall back to TLV3.
  const Case cases[] = {
      {0, 'T', false, "TLV1"},      {1, 'B', false, "TLV2"},     {1, 'C', false, "TLV6"},
      {1, 'D', false, "OXU2"},      {1, 'X', false, "TLV2"},     {1, 0, false, "TLV2"},
      {2, 'T', false, "TLV3"},      {3, 'T', false, "TLV4"},     {4, 'T', false, "TLV4_Plus"},
      {5, 'T', false, "TLV4_USB"},  {5, 'T', true, "PK518/2"},   {6, 'T', false, "oMIR"},
      {6, 'T', true, "oMIR"},       {9, 'T', false, "TLV3"},     {255, 'C', false, "TLV3"},
  };
  for (const Case& c : cases) {
    T3Base::BoardVersion = c.letter;
    T3Base::MapActiveBoard = c.mapActiveBoard;
    // The buffer starts filled to show that GetName replaces its content, unlike ErrorText, which
    // appends.
    char name[16] = "garbage";
    T3Base::GetName(static_cast<T3Types::AmplifierKind>(c.kind), name);
    EXPECT_EQ(TextOf(name), c.name) << c.kind << " " << c.letter << " " << c.mapActiveBoard;
  }
}

TEST_F(AmplifierBase, ANameIsCutToItsText) {
  // Six characters hold five of the name and the terminator, so TLV4_Plus ends after the
  // underscore.
  char name[6];
  T3Base::GetName(T3Types::KindTlv4Plus, name);
  EXPECT_STREQ(name, "TLV4_");
}

// The TLV 6 is the TLV 2 family's member on no AD/DA board; its letter is
// the unit's own, C to Z, and names no other model.
TEST_F(AmplifierBase, TheTlv6IsTheTlv2OnNoBoardWhateverItsLetter) {
  struct Case {
    T3Types::AmplifierKind kind;
    ZRVBase::BoardType board;
    char letter;
    bool tlv6;
    const char* name;
  };
  // The board decides before the letter: D is a TLV6 on no board but an OXU2 on a ZRV24. A C on
  // the ZRV24 still gets the name TLV6 although IsTlv6 is false, so the name cannot stand in for
  // that check.
  const Case cases[] = {
      {T3Types::KindTlv2, ZRVBase::BoardNone, 'C', true, "TLV6"},
      {T3Types::KindTlv2, ZRVBase::BoardNone, 'D', true, "TLV6"},
      {T3Types::KindTlv2, ZRVBase::BoardNone, 'E', true, "TLV6"},
      {T3Types::KindTlv2, ZRVBase::BoardNone, 'Z', true, "TLV6"},
      {T3Types::KindTlv2, ZRVBase::BoardZRV24, 'D', false, "OXU2"},
      {T3Types::KindTlv2, ZRVBase::BoardZRV24, 'C', false, "TLV6"},
      {T3Types::KindTlv3, ZRVBase::BoardZRV24, 'C', false, "TLV3"},
      {T3Types::KindTlv4USB, ZRVBase::BoardQRN55, 'C', false, "TLV4_USB"},
  };
  for (const Case& c : cases) {
    // IsTlv6 takes no arguments and works from these three globals, so each case must set them all
    // before asking.
    T3Base::AmplKind = c.kind;
    T3Base::ADBoard = c.board;
    T3Base::BoardVersion = c.letter;
    char name[16] = "garbage";
    T3Base::GetName(c.kind, name);
    EXPECT_EQ(T3Base::IsTlv6(), c.tlv6) << c.kind << " " << c.board << " " << c.letter;
    EXPECT_EQ(TextOf(name), c.name) << c.kind << " " << c.board << " " << c.letter;
  }
}

// Letters without a sub-model of their own, and no letter at all, give 0 and not an error.
TEST_F(AmplifierBase, Tlv2SubModels) {
  EXPECT_EQ(T3Base::Tlv2Kind('B'), 1);
  EXPECT_EQ(T3Base::Tlv2Kind('C'), 2);
  EXPECT_EQ(T3Base::Tlv2Kind('D'), 3);
  EXPECT_EQ(T3Base::Tlv2Kind('A'), 0);
  EXPECT_EQ(T3Base::Tlv2Kind(0), 0);
}

TEST_F(AmplifierBase, InitModuleRestoresEveryDefault) {
  // SetUp has already set the defaults, so some fields are moved away from them first; a field
  // left out of InitModule would otherwise go unnoticed. A new default belongs both here and in
  // the checks below.
  T3Base::AmplKind = T3Types::KindTlv3;
  T3Base::StrobeInterval = 1.0;
  T3Base::TimedRangeSwitch = false;
  Strings::Assign(T3Base::SerialNumber, "123456R");
  T3Base::BoardState.TempF2Frequency = 1.0;
  T3Base::BoardState.BoardVmonAdc = 4;
  T3Base::InitModule();
  EXPECT_STREQ(T3Base::Title, "TLV4_USB");
  EXPECT_EQ(T3Base::AmplKind, T3Types::KindTlv4USB);
  EXPECT_EQ(T3Base::ADBoard, ZRVBase::BoardQRN55);
  EXPECT_EQ(T3Base::BoardVersion, 'T');
  EXPECT_EQ(T3Base::T3Boards, 1);
  EXPECT_EQ(T3Base::FirstRackBoards, 1);
  EXPECT_EQ(T3Base::SecondRackBoards, 0);
  EXPECT_TRUE(T3Base::RemapRack1);
  EXPECT_FALSE(T3Base::RemapRack2);
  EXPECT_EQ(T3Base::ClippingSkipCount, 2);
  EXPECT_EQ(T3Base::TimeoutCFast, 8.0);
  EXPECT_EQ(T3Base::TimeoutRsComp, 8.0);
  EXPECT_EQ(T3Base::StrobeInterval, 5e-6);
  EXPECT_EQ(T3Base::MaxDigBitIn, 15);
  EXPECT_EQ(T3Base::MaxDigBitOut, 15);
  EXPECT_TRUE(T3Base::TimedRangeSwitch);
  EXPECT_TRUE(T3Base::UseSelectProc);
  EXPECT_FALSE(T3Base::MaskChipSelectBit);
  EXPECT_STREQ(T3Base::KnownVersions,
               "A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, Y, Z");
  EXPECT_STREQ(T3Base::SerialNumber, "");

  const T3Types::BoardState& board = T3Base::BoardState;
  EXPECT_EQ(board.TempF2Frequency, 30000.0);
  EXPECT_EQ(board.BoardImonAdc1, 6);
  EXPECT_EQ(board.BoardImonAdc2, 6);
  EXPECT_EQ(board.BoardImonAdc3, 6);
  EXPECT_EQ(board.BoardVmonAdc, -2);
  EXPECT_EQ(board.VCFilter1, 2);
  EXPECT_EQ(board.TempMux, 5);
  EXPECT_EQ(board.TempFilter1, 2);
  EXPECT_EQ(board.TempGain, 1);
  EXPECT_EQ(board.TempRsFraction, 0.0);
  EXPECT_FALSE(board.TempStateSaved);
}

TEST_F(AmplifierBase, ErrorTextsAppendToWhatTheTextHolds) {
  // Code 1 has no fixed text but passes on what the AD/DA layer last reported, so that text must
  // be in place before the cases run.
  Strings::Assign(ZRVBase::ErrorText, "ZRV-28[PCI-0] error: no board");
  struct Case {
    int code;
    const char* text;
  };
  // Codes within the range but without a text, such as 2, and codes past the last one, 33 and 99,
  // share the same fallback.
  const Case cases[] = {
      {0, "Step: no error"},
      {1, "Step: ZRV-28[PCI-0] error: no board"},
      {2, "Step: unknow error"},
      {3, "Step: no SCALE file loaded"},
      {18, "Step: timeout"},
      {25, "Step: range error"},
      {32, "Step: not implemented"},
      {33, "Step: unknow error"},
      {99, "Step: unknow error"},
  };
  for (const Case& c : cases) {
    T3Error::Error = static_cast<T3Types::AmplifierError>(c.code);
    // Set anew for each case, because ErrorText appends and the texts would otherwise pile up.
    char text[64] = "Step: ";
    T3Init::ErrorText(text);
    EXPECT_STREQ(text, c.text) << c.code;
  }
  // The fixture restores the amplifier modules but not the AD/DA layer, whose error text was
  // changed above.
  ZRVBase::InitModule();
}

TEST_F(AmplifierBase, ErrorTextIsCutToItsCapacity) {
  T3Error::Error = 26;
  char text[12] = "E: ";  // room for 8 of the text
  T3Init::ErrorText(text);
  // The three characters already there, eight of the error text and the terminator fill the 12
  // exactly.
  EXPECT_STREQ(text, "E: clipping");
}

TEST_F(AmplifierBase, ThePanelStartsAsATlv4UsbBoardOnItsFirstRackChannels) {
  // Values unlike the start values, so that the zeros and the false checked below must come from
  // InitModule.
  T3Types::State.MaxDigBitOut = 3;
  T3Selector::SelectorPosition = 2;
  T3Selector::SelectorEEPROM = true;
  T3Panel::InitModule();
  const T3Types::AmplifierState& state = T3Types::State;
  EXPECT_EQ(state.ModelKind, T3Types::KindTlv4USB);
  EXPECT_EQ(state.ADBoard, ZRVBase::BoardQRN55);
  // The panel's own state starts with the letter R, while the default in T3Base is T; the two are
  // separate variables.
  EXPECT_EQ(state.BoardVersion, 'R');
  EXPECT_EQ(state.Board, 0);
  EXPECT_EQ(state.EEPROMKind, 0);
  EXPECT_FALSE(state.RefGainTrimOn);
  EXPECT_EQ(state.MaxDigBitOut, 0);
  // These are the channels of a board in the first rack; one in the second rack uses others, so
  // FillAdcAndDac has to run once the board is known.
  EXPECT_EQ(state.CommandPortChannel, 9);
  EXPECT_EQ(state.EEPROMReadChannel, 17);
  EXPECT_EQ(state.SelectorPortChannel, 8);
  EXPECT_EQ(T3Selector::SelectorPosition, 0);
  EXPECT_FALSE(T3Selector::SelectorEEPROM);
}

// The answer follows the letter in T3Base, not the copy in the panel's state, which this test
// leaves alone.
TEST_F(AmplifierBase, OnlyTheYBoardHasAReferenceGainTrim) {
  for (const char letter : {'R', 'T', 'Z', 'A'}) {
    T3Base::BoardVersion = letter;
    EXPECT_FALSE(T3Panel::HasRefGainTrim()) << letter;
  }
  T3Base::BoardVersion = 'Y';
  EXPECT_TRUE(T3Panel::HasRefGainTrim());
}

}  // namespace
