// "PK 518" in the running program: a TLV 4 USB board (answering as rack
// board 1, where the pairing maps the amplifier's board 0) and a PK 510
// that powers up selected on the simulated QRN 5+5.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "amplifier/T3Base.h"
#include "amplifier/T3Init.h"
#include "calibration/SimulatedHardware.h"
#include "calibration/Tlv3Menus.h"
#include "calibration/tests/Mereth_fixture.h"
#include "dialogs/Alert.h"
#include "potentiostat/K5Set_510.h"
#include "sim/amplifier/AmplifierRackWiring.h"

namespace {

constexpr int kType = 1;
constexpr int kPK518 = 7;
constexpr int kCancel = 2;
constexpr int kRepeat = 3;

// The PK 518 as the README gives its rack: the amplifier board, made as a
// board of its own, answers as board 1 beside the PK 510.
constexpr char kPK518Rack[] =
    "boards_per_rack = 2\nboards.0.present = false\nboards.1.version = 123456R\n"
    "potentiostat.pk510.present = true\n";

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Initialize, Repeat at its alert, Initialize twice more: each start-up
// reads the new board (its records are missing, which only a board that
// answered and gave its version comes to) and leaves it answering, and the
// hardware information names the PK 518 once.
TEST_F(MerethTest, PK518InitialisesAsOftenAsTheOperatorAsks) {
  UseRack(kPK518Rack);
  Run([] {
    Choose(kType, kPK518);
    for (int answer : {kRepeat, kCancel, kCancel, kCancel}) Alert::PushAnswer(answer);
    for (int n = 1; n <= 3; ++n) {
      SCOPED_TRACE("Initialize " + std::to_string(n));
      Initialize();
      KeepRunning();
      EXPECT_EQ(T3Base::BoardVersion, 'R');
      EXPECT_STREQ(T3Base::SerialNumber, "123456");
      EXPECT_TRUE(T3Init::MuxGainOK());
      EXPECT_EQ(SimulatedHardware::Rack()->Rack(0).SelectedBoard(), 1);
      Tlv3Menus::HardwareTexts texts;
      Tlv3Menus::GetHardwareOptions(texts);
      EXPECT_EQ(std::string(texts[0].data()).rfind("PK518/2, Version R, QRN 5+5", 0), 0u) << texts[0].data();
    }
  });
  EXPECT_EQ(Count(Alerts(), "Reading Scale from EEPROM failed"), 4u) << Alerts();
  EXPECT_EQ(Count(Alerts(), "-> Repeat"), 1u) << Alerts();
  EXPECT_EQ(Alerts().find("NOT responding"), std::string::npos) << Alerts();
  EXPECT_EQ(Alerts().find("Cannot read"), std::string::npos) << Alerts();
}

// Initialize parks the PK 510 before the amplifier board is used: the
// amplifier board deselected, the PK 510's set-up, then only amplifier
// words; the PK 510 ends set up, its mux ADC path off, deselected.
TEST_F(MerethTest, PK518ParksThePK510BeforeTheAmplifierStarts) {
  UseRack("boards_per_rack = 2\nboards.0.present = false\n"
          "potentiostat.pk510.present = true\npotentiostat.pk510.powered_up_selected = true\n");
  Run([] {
    Choose(kType, kPK518);
    AmplifierRack& rack = SimulatedHardware::Rack()->Rack(0);
    rack.Potentiostats().ClearRecord();
    Alert::PushAnswer(kCancel);
    Initialize();
    EXPECT_EQ(ItemValue(kType), kPK518);
    EXPECT_TRUE(T3Base::MapActiveBoard);

    const std::vector<PKSimWord>& words = rack.Potentiostats().Recorded();
    ASSERT_FALSE(words.empty());
    EXPECT_TRUE(words[0].bit15);
    EXPECT_EQ(words[0].address, 46);
    EXPECT_EQ(words[0].data, 0);
    const auto firstPK = std::find_if(words.begin(), words.end(), [](const PKSimWord& w) { return !w.bit15; });
    const auto lastPK = std::find_if(words.rbegin(), words.rend(), [](const PKSimWord& w) { return !w.bit15; });
    ASSERT_NE(firstPK, words.end());
    EXPECT_EQ(firstPK->address, 14);
    EXPECT_EQ(firstPK->data, 0x0E);
    EXPECT_EQ(lastPK->address, 14);
    EXPECT_EQ(lastPK->data, 0x0F);
    const auto afterParking = lastPK.base();
    ASSERT_NE(afterParking, words.end());
    EXPECT_TRUE(std::all_of(afterParking, words.end(), [](const PKSimWord& w) { return w.bit15; }));
    EXPECT_EQ(afterParking->address, 46);

    const PKSimBoard& pk510 = *rack.Potentiostat(PKSimModel::PK510);
    EXPECT_FALSE(pk510.Selected());
    EXPECT_NE(pk510.Register(35) & 0b1000, 0);
    for (unsigned a = 0; a < 64; ++a) EXPECT_EQ(pk510.Register(a), K5Set_510::SwitchState[a]) << a;
  });
}

// A PK board's EEPROM lives in the state folder, as the amplifier boards' do,
// so what one run wrote is there at the next.
TEST_F(MerethTest, PK510EEPROMImageComesFromTheStateFolder) {
  UseRack("boards_per_rack = 2\nboards.0.present = false\npotentiostat.pk510.present = true\n");
  std::vector<std::uint8_t> image(PageEEPROM::kSize, 0xFF);
  image[700] = 0x5A;
  std::filesystem::create_directories(Path("state"));
  std::ofstream(Path("state") + "/pk510.eeprom", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  Run([] {
    const PageEEPROM* chip = SimulatedHardware::Rack()->Rack(0).Potentiostat(PKSimModel::PK510)->EEPROM();
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->Image()[700], 0x5A);
  });
}

}  // namespace
