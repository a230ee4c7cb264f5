/*
 * Carries out the service actions of the calibration menu, from switching the scale source to
 * rewriting firmware and version records. Actions that touch hardware check their preconditions
 * first and tell the operator of a refusal through an alert. Joining, splitting and firmware
 * writing all end in Release, so the amplifier has to be initialised again before further use. The
 * version upgrade instead steps the shared board selection through all boards, puts it back and
 * resets the amplifier.
 */
#include "calibration/T3CalibMenuService.h"

#include <cstdint>

#include "acquisition/QRN55Tools.h"
#include "acquisition/ZRV.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3EEPROM.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Types.h"
#include "calibration/QRN55CalibBackup.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/T3TestUt.h"
#include "calibration/Tlv3Init.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "foundation/Decode.h"
#include "foundation/Strings.h"

namespace T3CalibMenu {

namespace {

constexpr int kNameSize = 256;
// The upgraded version record: the serial's first six characters, the
// letter 'I' and, with several boards, their count as a digit.
constexpr int kVersionRecordSize = 16;
constexpr int kSerialDigits = 6;
constexpr std::uint8_t kLargeEEPROM = 2;

// The constant false result lets a check show its alert and fail in a single return statement.
bool Refuse(std::span<const char> message) {
  Alert::OK(message);
  return false;
}

// The operator confirms the rewrite of every board's version record, with
// the boards and the new record named; No is the default.
bool ConfirmUpgrade(std::int32_t boards, std::span<const char> record) {
  char question[kNameSize] = "Write the board version \"";
  Strings::Concat(question, record);
  Strings::Concat(question, "\" into the EEPROM of the ");
  AppendAmplName(question, false, false);
  if (boards > 1) {
    Strings::Concat(question, " (boards 1 to ");
    Decode::Integer(boards, question, 0);
    Strings::Concat(question, ")");
  }
  Strings::Concat(question, "?");
  return Alert::YesNo(question, false);
}

// The interface and the amplifier are no longer in service: they must be
// initialised again, and the menu shows it.
void Release() {
  // Shutdown comes first so that the menu is refreshed from the state after it.
  Tlv3Init::Shutdown();
  UpdateVersionMenu();
}

}  // namespace

void ScaleFromEEPROM() {
  T3Base::ScaleFromDisk = false;
  UpdateVersionMenu();
}

void ScaleFromDisk() {
  T3Base::ScaleFromDisk = true;
  UpdateVersionMenu();
}

void JoinUnits() {
  ZRV::JoinUnits();
  Release();
}

void SplitUnits() {
  ZRV::SplitUnits();
  Release();
}

void WriteFPGA() { Alert::OK("Function requires \"Windows\"."); }

// How the dialog ended changes nothing here.
void IdentifyBoard() { (void)T3TestUt::IdentifyActiveRack(); }

bool CheckDeviceAndUnitCount() {
  std::int32_t devices = 0;
  // The count is asked for only once the device is open; whichever of the two calls fails, the
  // alert shows the tools' shared ErrorMessage.
  if (!QRN55Tools::OpenIfNotOpen() || !QRN55Tools::GetDeviceCount(devices)) {
    return Refuse(QRN55Tools::ErrorMessage);
  }
  if (devices <= 0) return Refuse("Error: no QRN5+5 devices found!");
  if (devices >= 2) return Refuse("Error: multiple QRN5+5 device connected - only one allowed!");
  const std::int32_t units = QRN55Tools::GetUnitCount();
  if (units <= 0) return Refuse("Error: no unit found in this device!");
  if (units >= 2) return Refuse("Error: this device has more than one unit. Split it first!");
  return true;
}

bool Save_QRN55_Calibration() { return QRN55CalibBackup::Save(); }

void QRN55_WriteFirmware() {
  char name[kNameSize] = {};
  // Choosing the file comes first, so cancelling the dialog ends the action before any device is
  // opened or backed up.
  if (!FileSelect::Select(name, "*.TLV", FileSelect::ModeOpen, "Select Firmware File:")) return;
  if (!CheckDeviceAndUnitCount()) return;
  if (!Save_QRN55_Calibration()) return;
  if (!QRN55Tools::WriteFirmware(name, -1)) Alert::OK(QRN55Tools::ErrorMessage);
  Release();
  Alert::OK("Power now the unit off and on again.");
}

void UpgradeBoardVersion() {
  if (ZRV::Status() < 1) {
    Alert::OK("The TLV is not yet initialized.");
    return;
  }
  if (!EnableUpgradeVersion()) {
    Alert::OK("The version of this TLV does not need to be upgraded.");
    return;
  }
  // One copy of the count serves the record, the question and the loop, so all three agree.
  const std::int32_t boards = T3Base::T3Boards;
  char record[kVersionRecordSize] = {};
  Strings::Substring(record, T3Base::SerialNumber, 0, kSerialDigits);
  Strings::Concat(record, "I");
  if (boards > 1) {
    // A single character holds the count, which therefore must not exceed 9. Serial "ABCDEF99"
    // with 4 boards gives "ABCDEFI4", with one board "ABCDEFI".
    const char count[2] = {static_cast<char>('0' + boards), '\0'};
    Strings::Concat(record, count);
  }
  if (!ConfirmUpgrade(boards, record)) return;
  // Remembered because the loop below selects each board in turn.
  const std::int32_t board = T3Types::State.Board;
  T3Panel::InitEEPROMReadPort();
  for (std::int32_t upgraded = 0; upgraded < boards; ++upgraded) {
    SetTlvBoard(upgraded);
    if (!T3EEPROM::WriteVersion(record, T3Types::State.EEPROMKind == kLargeEEPROM)) {
      Alert::OK("Upgrading version failed.");
      // Leaving only the loop keeps the restore and reset below running; boards written before the
      // failure keep the new record.
      break;
    }
    char message[kNameSize] = "Upgrading board ";
    Strings::Concat(message, record);
    if (boards > 1) {
      Strings::Concat(message, "/");
      Decode::Integer(upgraded, message, 0);
    }
    Strings::Concat(message, " successful.");
    Alert::OK(message);
  }
  SetTlvBoard(board);
  ResetTlv3(true);
}

}  // namespace T3CalibMenu
