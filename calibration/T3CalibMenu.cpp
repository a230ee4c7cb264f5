/*
 * Builds the calibration menu, either as a submenu or as a menu of its own, and sets which of its
 * commands can be chosen from the state of the connected hardware. Install resets the item
 * numbers, assigns those that only the standalone form has, appends the items in matching order
 * and finishes with UpdateVersionMenu. The number 0 means that an item is absent, and the helpers
 * that append or enable items skip it, so both forms share the same code. The start and end
 * functions here also set up and tear down the test modules that the menu's commands rely on.
 */
#include "calibration/T3CalibMenu.h"

#include "acquisition/ADMeasure.h"
#include "acquisition/QRN55Tools.h"
#include "acquisition/ZRV.h"
#include "amplifier/T3AD.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Types.h"
#include "calibration/T3CalHF.h"
#include "calibration/T3CalibMenuService.h"
#include "calibration/Tlv3Base.h"
#include "calibration/Tlv3Menus.h"
#include "foundation/Strings.h"
#include "selftest/Protocol.h"
#include "selftest/T3TestGraphics.h"
#include "selftest/T3Tester.h"
#include "selftest/TestBase.h"
#include "shell/ModMenus.h"
#include "usb_amplifier/Tlv6_USB.h"

namespace T3CalibMenu {

int Menu = 0;
int iJoinUnits = 0;
int iSplitUnits = 0;
int iWriteFPGA = 0;
int iWriteFirmware = 0;
int iUpgradeVersion = 0;
int iIdentify = 0;
int iWriteInfo = 0;
T3TestUt::MuxTestResults* MuxTest = nullptr;
T3TestUt::SelfTestResults* Results = nullptr;
T3TestUt::HFRangeResults* HFResults = nullptr;
ModDialogUt::Proc Sync_GUI_ToAmplProc = ModDialogUt::NoProc;
char ProtocolPath[kTextSize] = {};
char RangesName[kTextSize] = {};
char TempFileName[kTextSize] = {};

namespace {

// The items every form of the menu has.
enum Item : int {
  iCalibrate = 1,
  iFullTest = 2,
  iExternalGain = 3,
  iExternalZero = 4,
  // Separators occupy positions in the menu too, which is why 5 and 8 are missing from these
  // numbers.
  iScaleFromEEPROM = 6,
  iScaleFromDisk = 7,
  iSaveProtocol = 9,
  iPrintProtocol = 10,
};

constexpr char kVersionInformation[] = "Version Information";
constexpr char kSeparator[] = "-";
// The largest peak deviations the HF calibration accepts in the medium and
// the high gain range.
constexpr double kMaxDeviationMedium = 0.02;
constexpr double kMaxDeviationHigh = 0.025;
// Bit of T3Base::HardwareVersion that must be set before the scale source can be switched between
// EEPROM and disk.
constexpr std::uint16_t kEEPROMChoiceOption = 0x2000;

void ClearTestFlags() {
  Protocol::TestErrors = 0;
  TestBase::DataPlotting = false;
  TestBase::Pausing = false;
  TestBase::Aborted = false;
  TestBase::Stopped = false;
  TestBase::Continue = false;
  TestBase::WriteState = false;
  Protocol::DoCompare = true;
  Protocol::ShowLimits = false;
  ADMeasure::TestWriteMode = 0;
}

void NumberOwnMenuItems() {
  // Items 1 to 10 and the separator at 11 come first. Counting from 12 gives 12 to 17 for Join
  // Units through Identify, the separator takes 18, and the version information becomes 19. This
  // order must match the one in AppendItems, because procedures are bound and states set by
  // number.
  int count = 12;
  NextMenu(iJoinUnits, count);
  NextMenu(iSplitUnits, count);
  NextMenu(iWriteFPGA, count);
  NextMenu(iWriteFirmware, count);
  NextMenu(iUpgradeVersion, count);
  NextMenu(iIdentify, count);
  ++count;  // the separator
  NextMenu(iWriteInfo, count);
}

void AppendItems(bool asSubmenu, ModDialogUt::Proc firmwareProc, ModDialogUt::Proc boardVersionProc) {
  AppendMenuItemAndProc(iCalibrate, "Calibrate", Tlv4Calibration);
  AppendMenuItemAndProc(iFullTest, "Full Test", TestAll);
  AppendMenuItemAndProc(iExternalGain, "External Gain Calibration", ExternalGainCalibration);
  AppendMenuItemAndProc(iExternalZero, "External Zero Calibration", ExternalZeroCalibration);
  ModMenus::AppendItem(Menu, kSeparator);
  AppendMenuItemAndProc(iScaleFromEEPROM, "Scale from/to EEPROM", ScaleFromEEPROM);
  AppendMenuItemAndProc(iScaleFromDisk, "Scale from/to Disk", ScaleFromDisk);
  ModMenus::AppendItem(Menu, kSeparator);
  AppendMenuItemAndProc(iSaveProtocol, "Save Protocol", WriteAllProtocolFiles);
  AppendMenuItemAndProc(iPrintProtocol, "Print Protocol File", PrintProtocolFile);
  // A submenu ends after item 10; the numbers of the remaining items are 0 in that case.
  if (asSubmenu) return;
  ModMenus::AppendItem(Menu, kSeparator);
  AppendMenuItemAndProc(iJoinUnits, "Join Units", JoinUnits);
  AppendMenuItemAndProc(iSplitUnits, "Split Units", SplitUnits);
  AppendMenuItemAndProc(iWriteFPGA, "Upgrade FPGA", WriteFPGA);
  AppendMenuItemAndProc(iWriteFirmware, "Upgrade Firmware", firmwareProc);
  AppendMenuItemAndProc(iUpgradeVersion, "Upgrade Board Version", boardVersionProc);
  AppendMenuItemAndProc(iIdentify, "Identify Amplifier Unit", IdentifyBoard);
  ModMenus::AppendItem(Menu, kSeparator);
  AppendMenuItemAndProc(iWriteInfo, kVersionInformation, Tlv3Menus::ShowHardwareOptions);
}

void Enable(int item, bool on) {
  if (item > 0) ModMenus::EnableItem(Menu, item, on);
}

// The TLV 6 names the board-version item after what it does there.
void UpdateUpgradeItems(bool usb) {
  // All of the standalone items are numbered together, so a 0 here means that the firmware item is
  // absent as well.
  if (iUpgradeVersion <= 0) return;
  if (T3Base::IsTlv6()) {
    // Only the text changes; the procedure bound when the menu was built stays, so it has to serve
    // both names.
    ModMenus::SetItemText(Menu, iUpgradeVersion, "Set Serial Number");
    Enable(iUpgradeVersion, Tlv6_USB::IsConnected());
    Enable(iWriteFirmware, true);
  } else {
    ModMenus::SetItemText(Menu, iUpgradeVersion, "Upgrade Board Version");
    Enable(iUpgradeVersion, EnableUpgradeVersion());
    Enable(iWriteFirmware, usb);
  }
}

}  // namespace

void InitModule() {
  Menu = 0;
  iJoinUnits = 0;
  iSplitUnits = 0;
  iWriteFPGA = 0;
  iWriteFirmware = 0;
  iUpgradeVersion = 0;
  iIdentify = 0;
  iWriteInfo = 0;
  Sync_GUI_ToAmplProc = ModDialogUt::NoProc;
  Strings::Clear(ProtocolPath);
  Strings::Clear(TempFileName);
  MuxTest = nullptr;
  Results = nullptr;
  HFResults = nullptr;
}

void Shutdown() {
  // InitModule then sets Menu to 0, so a second call deletes nothing.
  if (Menu != 0) ModMenus::DeleteMenu(Menu);
  InitModule();
}

void InitTesterModules() {
  InitModule();
  T3Tester::InitAllModules();
  QRN55Tools::InitModule();
}

void ShutdownTesterModules() {
  // Runs first so that the results pointers are already null when T3TestUt::Shutdown ends the
  // blocks they point to.
  Shutdown();
  T3CalHF::Shutdown();
  T3TestGraphics::Shutdown();
  T3TestUt::Shutdown();
}

void NextMenu(int& itemNumber, int& count) {
  // A number already given leaves count alone too, so the items after it do not shift.
  if (itemNumber != 0) return;
  itemNumber = count;
  ++count;
}

void AppendMenuItemAndProc(int number, std::span<const char> text, ModDialogUt::Proc proc) {
  // Skipping the append together with the binding keeps an absent item from taking a position and
  // shifting the items behind it.
  if (number <= 0) return;
  ModMenus::AppendItem(Menu, text);
  ModMenus::SetItemProc(Menu, number, proc);
}

void Install(bool asSubmenu, ModDialogUt::Proc syncProc, ModDialogUt::Proc firmwareProc,
             ModDialogUt::Proc boardVersionProc) {
  T3TestGraphics::Shutdown();
  T3TestGraphics::SetAbortTakenProc(AbortWaitsForStore);
  T3TestUt::InitAllResults(kMaxDeviationMedium, kMaxDeviationHigh, MuxTest, Results, HFResults);
  T3Tester::MakeRangesName("Selftest_", RangesName);
  ClearTestFlags();
  Sync_GUI_ToAmplProc = syncProc;
  // NextMenu keeps any number other than 0, so numbers left from an earlier Install must go first.
  // In a submenu they stay 0, which drops the items.
  iJoinUnits = iSplitUnits = iWriteFPGA = iWriteFirmware = iUpgradeVersion = iIdentify = iWriteInfo = 0;
  if (!asSubmenu) NumberOwnMenuItems();
  ModMenus::CreateMenu(Menu, "Calibrate");
  AppendItems(asSubmenu, firmwareProc, boardVersionProc);
  if (asSubmenu) {
    ModMenus::AttachMenu(Menu, Tlv3Menus::Tlv3Menu, Tlv3Menus::iCalibMenu);
  } else {
    ModMenus::AppendMenu(Menu);
  }
  UpdateVersionMenu();
}

void UpdateVersionMenu() {
  if (Menu == 0) return;
  const bool usb = EnableQRN55Functions();
  const bool open = ZRV::Status() > 0;
  const bool ready = T3Types::State.ModelKind >= T3Types::KindTlv3 && open;
  // A board no start-up read holds defaults, not its own records: nothing
  // may be calibrated, tested or stored for it, least of all a record
  // written in its name.
  const bool boardRead = ready && Tlv3Base::AmplifierRead;
  // The choice of source also requires selector position 0.
  const bool eepromChoice = (T3Base::HardwareVersion & kEEPROMChoiceOption) != 0 && T3Types::State.Selector == 0;
  // Without a choice, the disk item carries the check mark although both source items are
  // disabled.
  const bool fromDisk = eepromChoice ? T3Base::ScaleFromDisk : true;
  if (iWriteInfo > 0) {
    char text[80] = {};
    if (open) Tlv3Menus::GetVersionInfo(text);
    ModMenus::SetItemText(Menu, iWriteInfo, open ? std::span<const char>(text) : kVersionInformation);
  }
  for (int item : {iCalibrate, iFullTest, iExternalGain, iExternalZero, iSaveProtocol}) Enable(item, boardRead);
  // Printing works from protocol files, so it does not need the board's records to have been read.
  Enable(iPrintProtocol, ready);
  Enable(iScaleFromEEPROM, boardRead && eepromChoice);
  Enable(iScaleFromDisk, boardRead && eepromChoice);
  // The next three items depend on the board type alone, not on an open interface.
  Enable(iJoinUnits, usb);
  Enable(iSplitUnits, usb);
  Enable(iWriteFPGA, usb);
  // Identifying a unit needs at least two active ones to tell apart.
  Enable(iIdentify, ready && ZRV::GetActiveUnits() > 1);
  Enable(iWriteInfo, open);
  UpdateUpgradeItems(usb);
  ModMenus::CheckItem(Menu, iScaleFromEEPROM, !fromDisk);
  ModMenus::CheckItem(Menu, iScaleFromDisk, fromDisk);
  ModMenus::AdjustMenus(true);
}

bool EnableQRN55Functions() { return T3AD::GetBoardType() == ZRVBase::BoardQRN55; }

bool EnableUpgradeVersion() {
  return T3Base::AmplKind >= T3Types::KindTlv3 && T3Base::BoardVersion == 'F';
}

}  // namespace T3CalibMenu
