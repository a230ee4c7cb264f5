// The panel's rules on the simulated PK boards, their words taken straight
// from the setting layer: ranges, booster, shared filters, the TLV 4 ring,
// IR compensation, subtraction, clamp gain, cell modes and the amplifier
// switch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "amplifier/T3Base.h"
#include "amplifier/T3Error.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Set.h"
#include "foundation/LogUtil.h"
#include "foundation/platform/Clock.h"
#include "potentiostat/K5Panel.h"
#include "potentiostat/K5Scale.h"
#include "potentiostat/K5Set.h"
#include "potentiostat/K5Set_510.h"
#include "potentiostat/K5Set_512.h"
#include "potentiostat/PKTypes.h"
#include "potentiostat/tests/PKBus_fixture.h"

namespace {

using K5Scale::Scale;
using PKTypes::State;
using PKTypes::States;

// Joins the simulated boards with a virtual clock and an open log. Tests call Bring to get a known
// instrument, act through K5Panel, and then compare three things: the working record, the stored
// copies and the words that arrived in the board registers.
class K5PanelBus : public PKBusTest {
 protected:
  // The base comes first because the boards that AttachBoards connects belong to it. The clock
  // starts at 1000.0, so every recorded instant is positive and -1.0 can mean that no word was
  // found.
  void SetUp() override {
    PKBusTest::SetUp();
    Platform::UseVirtualClock(1000.0);
    AttachBoards();
    K5Panel::InitAllModules();
    LogUtil::OpenLog();
  }
  // Undoes SetUp in reverse. The clock is global to the process, so the real one has to come back
  // before the next test.
  void TearDown() override {
    LogUtil::CloseLog();
    Platform::UseRealClock();
    PKBusTest::TearDown();
  }

  // The instrument of the version with the disk amplifier active, its
  // boards holding the default state.
  void Bring(char version) {
    // Starts from the default records again, so that a row of a table does not inherit the
    // settings of the row before it.
    K5Panel::InitAllModules();
    T3Base::InitModule();
    T3Error::InitModule();
    T3Panel::InitModule();
    T3Set::InitModule();
    // InitAllModules leaves SendToHardware false. It is therefore set after that call and before
    // LoadTheState, whose words have to reach the boards for the register checks to mean anything.
    K5Set::SendToHardware = true;
    K5Panel::AssignVersion(version);
    K5Panel::LoadTheState();
    Take();
  }

  // The log is opened once per test and keeps growing over the rows of a table, so a message found
  // here may stem from an earlier row.
  std::string Log() const { return FileContent("QV_Log.txt"); }

  // Each board also hears the other board's select latch (a free pair of
  // its own), which its shadow does not follow.
  // The PK 512 only where it is part of the instrument.
  void ExpectRegistersEqualShadows() const {
    // Compares all 64 latches of a board with the shadow array of the setting layer. Dividing by 2
    // names a latch pair: 6 leaves out latches 12 and 13 on the PK 510, 7 leaves out 14 and 15 on
    // the PK 512.
    for (unsigned a = 0; a < 64; ++a) {
      if (a / 2 != 6) { EXPECT_EQ(pk510_.Register(a), K5Set_510::SwitchState[a]) << "PK 510 " << a; }
      if (a / 2 != 7 && State.Version == 'B') {
        EXPECT_EQ(pk512_.Register(a), K5Set_512::SwitchState[a]) << "PK 512 " << a;
      }
    }
  }

  // The shift binds tighter than the mask, so the wanted bit is first moved to place 0 and then
  // isolated. Bit 0 is the lowest.
  static bool Bit(const PKSimBoard& board, unsigned latch, unsigned bit) {
    return (board.Register(latch) >> bit & 1) != 0;
  }
};

// Each row brings up a fresh instrument, runs act once and then expect. The lambdas capture
// nothing and get the boards as arguments, so a row can rely only on the global records and on
// what Bring has set up.
TEST_F(K5PanelBus, EdgeCases) {
  struct Row {
    const char* name;
    // 'A' is the PK 510 alone, 'B' adds the PK 512 as the ring's board, and 'C' is the PK 518,
    // whose ring is the TLV 4.
    char version;
    std::function<void()> act;
    std::function<void(const PKSimBoard& pk510, const PKSimBoard& pk512)> expect;
  };
  const Row rows[] = {
      {"range 0 selects range 2", 'A', [] { K5Panel::SetCurrentRange(0); },
       [](const PKSimBoard&, const PKSimBoard&) {
         // Ranges 0 and 1 are raised to 2, the lowest one selected without a booster, and the gain
         // of 50 V/A belongs to the corrected range.
         EXPECT_EQ(State.CurrentRange, 2);
         EXPECT_EQ(State.ScaleRange, 2);
         EXPECT_EQ(State.CurrentGain, 50.0);
       }},
      {"range 1 selects range 2", 'A', [] { K5Panel::SetCurrentRange(1); },
       [](const PKSimBoard&, const PKSimBoard&) { EXPECT_EQ(State.CurrentRange, 2); }},
      {"range 15 selects range 11", 'A', [] { K5Panel::SetCurrentRange(15); },
       [](const PKSimBoard& pk510, const PKSimBoard&) {
         // A number past the table is lowered to 11, the highest range without a booster. Range 12
         // is treated differently: it asks for a booster, and without one the next row ends at
         // range 2.
         EXPECT_EQ(State.CurrentRange, 11);
         EXPECT_EQ(State.Feedback, 2);
         EXPECT_EQ(State.CurrentOutputAmplifierGain, 3);
         EXPECT_EQ(State.CurrentGain, 2.5e8);
         // The mask keeps the low three bits, which have to read 110 for this range. The whole
         // latch is compared with its shadow after the row.
         EXPECT_EQ(pk510.Register(37) & 0b0111, 0b110);
       }},
      {"range 12 without a booster", 'A', [] { K5Panel::SetCurrentRange(12); },
       [](const PKSimBoard& pk510, const PKSimBoard&) {
         EXPECT_EQ(State.CurrentRange, 2);
         EXPECT_FALSE(State.BoosterActive);
         EXPECT_TRUE(Bit(pk510, 34, 3));  // booster off (inverted)
       }},
      {"range 13 with the 20 A booster", 'A',
       [] {
         // BoosterPresent decides the booster range, not the number asked for. Kind 1 gives range
         // 12 at 0.5 V/A, so 20 A make 10 V; kind 2 gives range 13 at 0.2 V/A, so 50 A make 10 V
         // as well.
         State.BoosterPresent = 1;
         State.IRCompOn = true;
         K5Panel::SetCurrentRange(13);
       },
       [](const PKSimBoard& pk510, const PKSimBoard&) {
         EXPECT_EQ(State.CurrentRange, 12);
         // A booster range has no scale range of its own. ScaleRange stays at 2, as 12 would be
         // refused when a stored state is read.
         EXPECT_EQ(State.ScaleRange, 2);
         EXPECT_EQ(State.Feedback, 0);
         EXPECT_EQ(State.CurrentOutputAmplifierGain, 0);
         EXPECT_EQ(State.CurrentGain, 0.5);
         EXPECT_TRUE(State.BoosterActive);
         // The bit is inverted, so a cleared bit means that the booster is on.
         EXPECT_FALSE(Bit(pk510, 34, 3));
       }},
      {"range 12 with the 50 A booster", 'A',
       [] {
         State.BoosterPresent = 2;
         K5Panel::SetCurrentRange(12);
       },
       [](const PKSimBoard&, const PKSimBoard&) {
         EXPECT_EQ(State.CurrentRange, 13);
         EXPECT_EQ(State.CurrentGain, 0.2);
       }},
      {"booster on without a booster", 'A', [] { K5Panel::SetCurrentBooster(true); },
       [](const PKSimBoard& pk510, const PKSimBoard&) {
         // Without a booster the request is dropped in both places, the record and the latch.
         EXPECT_FALSE(State.BoosterActive);
         EXPECT_TRUE(Bit(pk510, 34, 3));
       }},
      {"PK 512 disk filter reaches the ring", 'B', [] { K5Panel::SetCurrentFilter(1); },
       [](const PKSimBoard& pk510, const PKSimBoard& pk512) {
         // Both amplifiers share this filter on a PK 512. One call on the disk has to update the
         // working record, the ring's copy and the three filter latches of both boards.
         EXPECT_EQ(State.CurrentFilter, 1);
         EXPECT_EQ(State.CurrentBandwidth, 600.0);
         EXPECT_EQ(States[1].CurrentFilter, 1);
         EXPECT_EQ(States[1].CurrentBandwidth, 600.0);
         for (unsigned latch : {39u, 53u, 60u}) EXPECT_EQ(pk510.Register(latch), pk512.Register(latch)) << latch;
         // Writing the ring's board moves the selection to board 2. It has to return to board 1,
         // because the disk is still active and later words are meant for it.
         EXPECT_EQ(K5Set::SelectedBoard, 1);
         EXPECT_TRUE(pk510.Selected());
       }},
      {"PK 518 with the TLV 4 ring active: the PK 510 alone", 'C',
       [] {
         // With the ring active, State is the ring's record and States[0] the disk's. The voltage
         // filter belongs to the PK 510, so filter 2 with its 2000 Hz goes into States[0], while
         // the ring keeps its default 4.
         K5Panel::SetActiveAmpl(1);
         K5Panel::SetVoltageFilter(2);
       },
       [](const PKSimBoard&, const PKSimBoard&) {
         EXPECT_TRUE(K5Panel::Tlv4_is_Active());
         EXPECT_EQ(States[0].VoltageFilter, 2);
         EXPECT_EQ(States[0].VoltageBandwidth, 2000.0);
         EXPECT_EQ(State.VoltageFilter, 4);
         EXPECT_EQ(K5Set::SelectedBoard, 2);
       }},
      {"IR compensation of 0 ohm stays switched off", 'A', [] { K5Panel::SetIRCompensation(true, 0.0); },
       [](const PKSimBoard& pk510, const PKSimBoard&) {
         // The request stays on record although the switch bit stays clear: at 0 ohm the gain code
         // is 0 and there is nothing to compensate.
         EXPECT_TRUE(State.IRCompOn);
         EXPECT_EQ(State.IRCompGainDac, 0);
         EXPECT_FALSE(Bit(pk510, 32, 1));
         EXPECT_EQ(pk510.Register(20), 0);
       }},
      {"IR compensation of 1 kohm at 50 ohm feedback", 'A', [] { K5Panel::SetIRCompensation(true, 1000.0); },
       [](const PKSimBoard& pk510, const PKSimBoard&) {
         // The code is the compensated resistance over the feedback resistance: 1000 ohm / 50 ohm
         // = 20. The same number has to arrive in latch 20.
         EXPECT_EQ(State.IRCompGainDac, 20);
         EXPECT_EQ(State.IRCompValue, 1000.0);
         EXPECT_TRUE(Bit(pk510, 32, 1));
         EXPECT_EQ(pk510.Register(20), 20);
       }},
      {"subtraction off sends its calibrated zero", 'A',
       [] {
         // A running subtraction of 1 mA is put into the record first, so that the zeros below
         // show that switching off clears both fields.
         State.SubtractionActive = true;
         State.CurrentSubtraction = 1e-3;
         K5Panel::SetSubtractionActive(false);
       },
       [](const PKSimBoard& pk510, const PKSimBoard&) {
         EXPECT_EQ(State.CurrentSubtraction, 0.0);
         EXPECT_EQ(State.Subtraction, 0.0);
         // 0x8000 is the DAC's code for 0 V with the default calibration.
         EXPECT_EQ(pk510.Register(42), 0x8000);
       }},
      {"subtraction of 1 mA at 50 V/A", 'A',
       [] {
         K5Panel::SetSubtractionActive(true);
         K5Panel::SetSubtractionValue(1e-3);
       },
       [](const PKSimBoard& pk510, const PKSimBoard&) {
         // The record keeps the value in amperes and only the DAC word is scaled. 160 codes for
         // 0.05 V are 3,200 codes per volt, so the 32,768 codes below 0x8000 reach down to -10.24
         // V.
         EXPECT_EQ(State.Subtraction, 1e-3);
         // (1 mA / 1) x 50 ohm x 1 = 0.05 V: 160 codes above 0 V.
         EXPECT_EQ(pk510.Register(42), 0x8000 + 160);
       }},
      {"clamp gain on a default record", 'A', [] { K5Panel::SetClampGain(1.0); },
       [](const PKSimBoard& pk510, const PKSimBoard&) {
         EXPECT_EQ(State.ClampGain, 1.0);
         EXPECT_TRUE(Bit(pk510, 52, 0));
         EXPECT_EQ(pk510.Register(55), 16);
         // The default record gives no finite code for the counter-amplifier offset, so its DAC
         // gets the power-on code 2047. The matching log message is looked for after the loop.
         EXPECT_EQ(pk510.Register(18), 2047);
       }},
      {"PK 512 open-cell potential on the disk parks the ring", 'B', [] { K5Panel::SetCellModes(2); },
       [](const PKSimBoard& pk510, const PKSimBoard& pk512) {
         // Mode 0 is cell on, 1 is standby and 2 is open-cell potential. Setting the disk to 2
         // puts the ring into standby, and its working-electrode bit, bit 0 of latch 30 on the PK
         // 512, stays clear.
         EXPECT_EQ(States[0].CellMode, 2);
         EXPECT_EQ(States[1].CellMode, 1);
         EXPECT_EQ(State.CellMode, 2);
         EXPECT_TRUE(Bit(pk510, 33, 2));
         EXPECT_FALSE(Bit(pk510, 33, 1));
         EXPECT_FALSE(Bit(pk512, 30, 0));
       }},
      {"PK 512 ring refuses open-cell potential beside a galvanostatic disk", 'B',
       [] {
         // The switch comes first because it stores the working record into States[0]. An AmplMode
         // written there earlier would be overwritten.
         K5Panel::SetActiveAmpl(1);
         States[0].AmplMode = 1;
         K5Panel::SetCellMode(2);
       },
       [](const PKSimBoard&, const PKSimBoard& pk512) {
         // The refusal is not an error: the ring takes standby instead of mode 2, in both the
         // working record and its copy.
         EXPECT_EQ(State.CellMode, 1);
         EXPECT_EQ(States[1].CellMode, 1);
         EXPECT_FALSE(Bit(pk512, 30, 0));
         EXPECT_EQ(K5Set::SelectedBoard, 2);
       }},
      {"PK 512 ring cell on", 'B',
       [] {
         K5Panel::SetActiveAmpl(1);
         K5Panel::SetCellMode(0);
       },
       [](const PKSimBoard& pk510, const PKSimBoard& pk512) {
         // Only the ring is switched on. The disk stays in standby, and the electrode bit is set
         // on the PK 512 but not on the PK 510.
         EXPECT_EQ(States[1].CellMode, 0);
         EXPECT_EQ(States[0].CellMode, 1);
         EXPECT_TRUE(Bit(pk512, 30, 0));
         EXPECT_FALSE(Bit(pk510, 30, 0));
         EXPECT_EQ(K5Set::SelectedBoard, 2);
       }},
      {"amplifier 1 on a PK 510", 'A',
       [] {
         // The 3 marks the second copy. A PK 510 has no second amplifier, so the working record
         // must keep its own channel 9 and the mark must survive: copy 1 is neither loaded nor
         // overwritten.
         States[1].MuxChannel = 3;
         K5Panel::SetActiveAmpl(1);
       },
       [](const PKSimBoard& pk510, const PKSimBoard&) {
         EXPECT_EQ(State.ActiveAmplifier, 0);
         EXPECT_EQ(State.ActiveBoard, 1);
         EXPECT_EQ(State.MuxChannel, 9);
         EXPECT_EQ(States[1].MuxChannel, 3);
         EXPECT_TRUE(pk510.Selected());
       }},
  };
  // The row's own checks run first, then the comparison of registers and shadows, which also
  // catches a word that reached the board but not the shadow, or the reverse.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bring(row.version);
    row.act();
    row.expect(pk510_, pk512_);
    ExpectRegistersEqualShadows();
  }
  EXPECT_NE(Log().find("K5Panel: the counter-amplifier offset DAC has no finite value, power-on code 2047 sent"),
            std::string::npos);
}

// Cell on: the relay, then CellActivateDelay, then the working electrode;
// the other modes connect it at once.
TEST_F(K5PanelBus, CellOnWaitsBeforeTheWorkingElectrode) {
  // The virtual clock makes the wait measurable without waiting. The default delay is 2.0 s, so
  // with the relay at 1000.0 the electrode follows at 1002.0.
  struct Row {
    std::uint8_t mode;
    double delay;
  };
  for (const Row row : {Row{0, 2.0}, Row{2, 0.0}}) {
    Bring('A');
    // Drops the words sent while the instrument was brought up, so that the search below sees only
    // those of SetCellMode.
    bus_.ClearRecord();
    K5Panel::SetCellMode(row.mode);
    double relay = -1.0;
    double electrode = -1.0;
    for (const PKSimWord& word : bus_.Recorded()) {
      // Takes the first word to the relay latch but the last word that connects the electrode, so
      // the difference is the longest one the record supports.
      if (word.address == 32 && relay < 0.0) relay = word.instant;
      if (word.address == 30 && (word.data & 1) != 0) electrode = word.instant;
    }
    ASSERT_GE(relay, 0.0) << int{row.mode};
    ASSERT_GE(electrode, 0.0) << int{row.mode};
    EXPECT_NEAR(electrode - relay, row.delay, 0.01) << int{row.mode};
    // Bit 0 of latch 33 goes with cell on alone; open-cell potential leaves it clear.
    EXPECT_EQ(Bit(pk510_, 33, 0), row.mode == 0);
  }
}

// Calibration values that give no number: the DAC gets its power-on code
// and the log says which.
TEST_F(K5PanelBus, NonFiniteCalibrationSendsPowerOnCodes) {
  struct Row {
    const char* dac;
    std::function<void()> act;
    unsigned address;
    std::uint16_t code;
  };
  // Each row spoils one calibration value with a zero, a NaN or an infinity and calls the setting
  // that computes with it. The expected code differs by DAC: 0x8000, 0 or 2047.
  const Row rows[] = {
      {"subtraction DAC",
       [] {
         // Index 2 is the default current range, so this is the factor the subtraction below uses.
         Scale.CurrentOutFactor[2] = 0.0;
         K5Panel::SetSubtractionActive(true);
         K5Panel::SetSubtractionValue(1e-3);
       },
       42, 0x8000},
      {"IR compensation gain DAC",
       [] {
         Scale.IRCompGainSlope = 0.0;
         K5Panel::SetIRCompensation(true, 100.0);
       },
       20, 0},
      {"IR compensation offset DAC",
       [] {
         Scale.IRCompFixOffset = std::nan("");
         K5Panel::SetIRCompensation(true, 100.0);
       },
       22, 2047},
      {"clamp gain DAC",
       [] {
         Scale.ClampGainPerUnit = 0.0;
         // By default the offset DAC, which the same call sets, has no finite value either. A
         // factor of 1.0 leaves the gain DAC as the one that fails.
         Scale.CoAmpOffsetPerUnit = 1.0;
         K5Panel::SetClampGain(1.0);
       },
       55, 0},
      {"initial-value DAC",
       [] {
         Scale.InitDacFactor[0] = HUGE_VAL;
         State.InitVoltage = 0.5;
         K5Panel::UpdateInitDac();
       },
       43, 0x8000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.dac);
    Bring('A');
    row.act();
    EXPECT_EQ(pk510_.Register(row.address), row.code);
    // The name in the row is the exact wording of the message, so renaming a DAC in the log breaks
    // this line.
    EXPECT_NE(Log().find(std::string("K5Panel: the ") + row.dac + " has no finite value"), std::string::npos);
    // The failure must stay out of the record: a NaN here would spread into later calculations and
    // into stored states.
    EXPECT_TRUE(std::isfinite(State.IRCompValue));
  }
}

// The same amplifier again: the working record goes out to its copy and
// comes back, the ring's copy takes the shared fields; the scale record
// makes the same round.
TEST_F(K5PanelBus, SameAmplifierAgainSyncsBothCopies) {
  Bring('B');
  // Both values are written straight into the record, past the setters. SharedReal1 is copied to
  // the ring's record and CurrentFilter is not, although SetCurrentFilter would have set it for
  // both.
  State.SharedReal1 = 3.5;
  State.CurrentFilter = 1;
  Scale.MuxGain = 1.25;
  const PKTypes::PKState before = State;
  K5Panel::SetActiveAmpl(0);
  EXPECT_EQ(std::memcmp(&State, &before, sizeof State), 0);
  EXPECT_EQ(States[1].SharedReal1, 3.5);
  EXPECT_EQ(States[1].CurrentFilter, 4);
  // The defaults leave this mark false even in copy 1; the first call of SetActiveAmpl sets it.
  EXPECT_TRUE(States[1].IsRingAmplifier);
  EXPECT_EQ(Scale.MuxGain, 1.25);
  EXPECT_EQ(K5Scale::Scales[0].MuxGain, 1.25);
  // Now the ring's copies become the working ones. The shared 3.5 comes along, but MuxGain returns
  // to 1.0, because each amplifier has its own scale record.
  K5Panel::SetActiveAmpl(1);
  EXPECT_EQ(State.SharedReal1, 3.5);
  EXPECT_EQ(State.ActiveBoard, 2);
  EXPECT_EQ(Scale.MuxGain, 1.0);
  EXPECT_TRUE(pk512_.Selected());
}

TEST_F(K5PanelBus, VersionsFromTheSwitchFile) {
  struct Row {
    const char* line;
    bool known;
    std::uint8_t error;
    char version;
    const char* serial;
  };
  // Six characters of serial number come before the version letter. "1234567" has '7' as its
  // letter, which is unknown, while "123456" has no letter at all and counts as faulty. In both
  // cases version 'B' and an empty serial number are taken.
  const Row rows[] = {
      {"123456B", true, 0, 'B', "123456"},
      {"654321C", true, 0, 'C', "654321"},
      {"1234567", false, PKTypes::UnknownVersion, 'B', ""},
      {"123456", false, PKTypes::EEPROMStringFaulty, 'B', ""},
      {"123456,", false, PKTypes::UnknownVersion, 'B', ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // Starting from 'A' shows that the 'B' of the refused lines is set by the call and not left
    // over.
    Bring('A');
    PutFile("PK500Version.On", std::string(row.line) + "\n");
    PKTypes::Error = 0;
    EXPECT_EQ(K5Panel::ReadSerialString(), row.known);
    EXPECT_EQ(PKTypes::Error, row.error);
    EXPECT_EQ(State.Version, row.version);
    EXPECT_EQ(States[1].Version, row.version);
    EXPECT_STREQ(State.SerialNumber, row.serial);
    EXPECT_STREQ(States[0].SerialNumber, row.serial);
    EXPECT_STREQ(Scale.SerialNumber, row.serial);
    EXPECT_STREQ(K5Scale::Scales[1].SerialNumber, row.serial);
    EXPECT_EQ(K5Scale::Scales[0].Version, row.version);
    // Copy 1 is prepared as the second amplifier for every line, the refused ones too, and without
    // a booster.
    EXPECT_EQ(States[1].ActiveAmplifier, 1);
    EXPECT_EQ(States[1].BoosterPresent, 0);
    EXPECT_EQ(State.HasRingAmplifier, row.version != 'A');
    EXPECT_EQ(Bottom(1)[0], std::string("FileVersion: \"") + row.line + "\"");
  }
}

TEST_F(K5PanelBus, Tables) {
  char text[8];
  // 14 lies past the last booster range, 13, and gets a placeholder text.
  K5Panel::DecodeCurrentGain(14, text);
  EXPECT_STREQ(text, "???");
  K5Panel::DecodeCurrentGain(7, text);
  EXPECT_STREQ(text, "20uA");
  // The comma separates the letters in KnownVersions, so a plain search in that string would
  // wrongly accept it.
  EXPECT_FALSE(K5Panel::KnownVersion(','));
  EXPECT_FALSE(K5Panel::KnownVersion(' '));
  EXPECT_TRUE(K5Panel::KnownVersion('C'));
  EXPECT_FALSE(K5Panel::KnownVersion('D'));
  // The index is the range: 0 and 1 share the 50 V/A of range 2, 12 and 13 are the boosters, and
  // 14 falls back to 50.
  const double gains[] = {50, 50, 50, 250, 2500, 5000, 25000, 250000, 500000, 2.5e6, 2.5e7, 2.5e8, 0.5, 0.2, 50};
  for (std::uint8_t range = 0; range < std::size(gains); ++range) {
    EXPECT_DOUBLE_EQ(K5Panel::RealCurrentGain(range), gains[range]) << int{range};
  }
  EXPECT_EQ(K5Panel::FilterToBandwidth(7), 500000.0);
  EXPECT_EQ(K5Panel::MinCurrentBandwidth(), 20.0);
  char name[16];
  // An unknown letter gives the general name of the family.
  K5Panel::VersionToName('Q', name);
  EXPECT_STREQ(name, "PK500_USB");
}

}  // namespace
