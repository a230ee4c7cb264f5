// Protocol file names by the amplifier's boards and probe selector.
#include <gtest/gtest.h>

#include <string>

#include "amplifier/T3Base.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Types.h"
#include "calibration/T3CalibMenu.h"
#include "foundation/Strings.h"

namespace {

TEST(ProtocolName, BoardAndSelectorPositionSuffixes) {
  struct Case {
    bool severalBoards;
    int selectors;
    int board;
    int position;
    const char* name;
  };
  const Case cases[] = {
      {false, 0, 0, 0, "/p/Selftest.txt"},
      {true, 0, 1, 0, "/p/Selftest-2.txt"},
      {false, 4, 0, 3, "/p/Selftest_3.txt"},
      {true, 4, 0, 4, "/p/Selftest-1_4.txt"},
  };
  T3CalibMenu::InitModule();
  Strings::Assign(T3CalibMenu::ProtocolPath, "/p/");
  for (const Case& c : cases) {
    T3Base::IsTlv3N = c.severalBoards;
    T3Base::MaxSelectors = c.selectors;
    T3Types::State.Board = static_cast<std::uint8_t>(c.board);
    T3Types::State.Selector = static_cast<std::uint8_t>(c.position);
    char name[T3CalibMenu::kTextSize] = {};
    T3CalibMenu::GetProtocolName(name);
    EXPECT_STREQ(name, c.name);
  }
  T3Base::IsTlv3N = false;
  T3Base::MaxSelectors = 0;
  T3Types::State = {};
}

TEST(ProtocolName, TheFolderComesFromALoadedScaleFileFirst) {
  T3CalibMenu::InitModule();
  T3Init::ScaleFileLoaded = true;
  Strings::Assign(T3Init::ScaleFileName, "/scales/SCALE-123456.TLV");
  char name[T3CalibMenu::kTextSize] = {};
  T3CalibMenu::GetProtocolName(name);
  EXPECT_STREQ(name, "/scales/Selftest.txt");
  // Once set, the folder stays.
  Strings::Assign(T3Init::ScaleFileName, "/other/SCALE-123456.TLV");
  T3CalibMenu::GetProtocolName(name);
  EXPECT_STREQ(name, "/scales/Selftest.txt");
  T3Init::ScaleFileLoaded = false;
  T3CalibMenu::InitModule();
}

}  // namespace
