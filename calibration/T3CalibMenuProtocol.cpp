// The Calibrate menu's protocol files: the current position's results block
// with the range file's limits, the protocol file names, saving and
// printing them.
#include <string>
#include <string_view>

#include "amplifier/T3Base.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Types.h"
#include "calibration/T3CalibMenu.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "foundation/IOBase.h"
#include "foundation/Strings.h"
#include "foundation/TermIO.h"
#include "selftest/T3Protocol.h"
#include "selftest/T3Tester.h"

namespace T3CalibMenu {

namespace {

constexpr int kAll = 3;

std::int32_t Board() { return T3Types::State.Board; }
std::int32_t Position() { return T3Types::State.Selector; }
bool HasSelector() { return T3Base::MaxSelectors > 0; }

bool PointToCurrentBlock() {
  return T3TestUt::SetResultsPointers(Board(), Position(), MuxTest, Results, HFResults);
}

bool ReadRangeFile() {
  return T3Protocol::ReadProtocol(RangesName, *MuxTest, *Results, *HFResults);
}

// "-<board from 1>" with several boards, "_<position>" with a selector.
std::string PositionSuffix() {
  std::string suffix;
  if (T3Base::IsTlv3N) suffix.append("-").append(std::to_string(Board() + 1));
  if (HasSelector()) suffix.append("_").append(std::to_string(Position()));
  return suffix;
}

void ReportNotTested(bool all) {
  const std::string text = std::string("Amplifier ") + T3Base::Title + PositionSuffix() + " was not tested.";
  TermIO::WriteAlertLine(std::string_view(text));
  if (!all) Alert::OK(std::string_view(text));
}

// Writes the current block's report; FALSE (with the alert) when it could
// not be written.
bool WriteCurrentBlock(std::span<const char> name) {
  if (!T3Protocol::WriteProtocol(name, *MuxTest, *Results, false, true, false, false, false, 0)) {
    Alert::IOError(std::string_view(std::string("Error writing protocol file ") + name.data()));
    return false;
  }
  TermIO::WriteLine(std::string_view(std::string("Protocol file '") + name.data() + "' written."));
  return true;
}

// The next selector position of the board: FALSE after the last one.
bool NextPosition() {
  if (!HasSelector() || Position() >= T3Base::MaxSelectors) return false;
  T3Panel::SetSelector(Position() + 1);
  return true;
}

}  // namespace

bool SetResultsAndReadProtocol() {
  if (!PointToCurrentBlock()) return false;
  T3Protocol::FillInfo(*Results);
  if (!ProtocolRead()) {
    ReadProtocol();
    if (!ProtocolRead()) return false;
  }
  T3TestUt::CopyProtocols(*MuxTest, *Results, *HFResults);
  return true;
}

bool ProtocolRead() { return Results != nullptr && Results->RangeFileRead; }

void ReadProtocol() {
  if (Strings::Length(RangesName) == 0) T3Tester::MakeRangesName("Selftest_", RangesName);
  if (!ReadRangeFile() && !ProtocolRead()) {
    char fileName[kTextSize] = {};
    IOBase::ExtractNameFromPath(RangesName, fileName);
    const std::string prompt = std::string("File to load: \"") + fileName + "\"";
    if (FileSelect::Select(RangesName, "*.TLV", FileSelect::ModeOpen, std::string_view(prompt)) &&
        !ReadRangeFile()) {
      Alert::OK("Error while loading range file!");
    }
    UpdateAll();
  }
  if (Strings::Length(ProtocolPath) == 0) ExtractProtocolPath(RangesName);
}

void ExtractProtocolPath(std::span<const char> name) { IOBase::ExtractPath(name, ProtocolPath); }

void GetProtocolName(std::span<char> name) {
  if (Strings::Length(ProtocolPath) == 0 && T3Init::ScaleFileLoaded) ExtractProtocolPath(T3Init::ScaleFileName);
  const std::string text = std::string(ProtocolPath) + "Selftest" + PositionSuffix() + ".txt";
  Strings::Assign(name, std::string_view(text));
}

void WriteOneProtocolFile(std::span<char> name, bool all) {
  do {
    if (all) GetProtocolName(name);
    if (!PointToCurrentBlock()) return;
    if (Results->Info.Tested) {
      if (!WriteCurrentBlock(name)) return;
    } else {
      ReportNotTested(all);
    }
  } while (all && NextPosition());
}

void WriteSomeProtocolFiles(bool all) {
  const std::int32_t board = Board();
  const std::int32_t position = Position();
  char name[kTextSize] = {};
  bool chosen = false;
  if (all) {
    SetTlvBoard(0);
    if (HasSelector()) T3Panel::SetSelector(1);
    Strings::Assign(name, ProtocolPath);
    chosen = FileSelect::Select(name, "*.TXT", FileSelect::ModeFolder, "Path for Protocol files to write:");
    if (chosen) Strings::Assign(ProtocolPath, name);
  } else {
    GetProtocolName(name);
    chosen = FileSelect::Select(name, "*.TXT", FileSelect::ModeSave, "Protocol file to write:");
    if (chosen) ExtractProtocolPath(name);
  }
  if (chosen) {
    WriteOneProtocolFile(name, all);
    while (all && Board() + 1 < T3Base::T3Boards) {
      SetTlvBoard(Board() + 1);
      if (HasSelector()) T3Panel::SetSelector(1);
      WriteOneProtocolFile(name, true);
    }
  }
  SetTlvBoard(board);
  T3Panel::SetSelector(position);
}

void DoPrintProtocolFile() {
  const std::int32_t position = Position();
  if (HasSelector()) T3Panel::SetSelector(1);
  char name[kTextSize] = {};
  GetProtocolName(name);
  if (FileSelect::Select(name, "*.TXT", FileSelect::ModeOpen, "Protocol file to print:") && PointToCurrentBlock()) {
    while (T3TestUt::PrintProtocolFile(name) && NextPosition() && PointToCurrentBlock()) GetProtocolName(name);
  }
  T3Panel::SetSelector(position);
}

void WriteAllProtocolFiles() {
  bool all = false;
  if (T3Base::IsTlv3N || HasSelector()) {
    Alert::Beep();
    const int answer =
        Alert::Choice("Write protocol(s) of all or active amplifier/probe only:", "Cancel", "Active Only", "All", kAll);
    if (answer != 2 && answer != kAll) return;
    all = answer == kAll;
  }
  T3Tester::TesterModeSave save{};
  T3Tester::SetStart(save);
  WriteSomeProtocolFiles(all);
  T3Tester::SetEnd(save);
}

void PrintProtocolFile() {
  T3Tester::TesterModeSave save{};
  T3Tester::SetStart(save);
  DoPrintProtocolFile();
  T3Tester::SetEnd(save);
}

}  // namespace T3CalibMenu
