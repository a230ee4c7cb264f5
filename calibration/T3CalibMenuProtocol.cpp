// The Calibrate menu's protocol files: the current position's results block
// with the range file's limits, the protocol file names, saving and
// printing them.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "amplifier/T3Base.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Types.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/Tlv3Init.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "foundation/IOBase.h"
#include "foundation/IOFiles.h"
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

bool ReadRangeFile() {
  return T3Protocol::ReadProtocol(RangesName, *MuxTest, *Results, *HFResults);
}

// "-<board from 1>" with several boards, "_<position>" with a selector.
std::string PositionSuffix(std::int32_t board, std::int32_t position) {
  std::string suffix;
  if (T3Base::IsTlv3N) suffix.append("-").append(std::to_string(board + 1));
  if (HasSelector()) suffix.append("_").append(std::to_string(position));
  return suffix;
}

std::string PositionSuffix() { return PositionSuffix(Board(), Position()); }

std::string ProtocolFileName(std::int32_t board, std::int32_t position) {
  return std::string(ProtocolPath) + "Selftest" + PositionSuffix(board, position) + ".txt";
}

void ReportNotTested(bool all) {
  const std::string text = std::string("Amplifier ") + T3Base::Title + PositionSuffix() + " was not tested.";
  TermIO::WriteAlertLine(std::string_view(text));
  if (!all) Alert::OK(std::string_view(text));
}

// A file as this run wrote it: one that still is so holds nothing but
// this run's report, which its next save may replace without asking.
struct WrittenFile {
  std::filesystem::file_time_type time;
  std::uintmax_t size = 0;
};
std::map<std::string, WrittenFile, std::less<>> writtenFiles;

// The positions of the current save that were tested.
int TestedPositions = 0;

bool Stat(const std::string& name, WrittenFile& file) {
  std::error_code error;
  file.time = std::filesystem::last_write_time(name, error);
  if (!error) file.size = std::filesystem::file_size(name, error);
  return !error;
}

bool WrittenByThisRun(const std::string& name) {
  const auto written = writtenFiles.find(name);
  WrittenFile now;
  return written != writtenFiles.end() && Stat(name, now) && now.time == written->second.time &&
         now.size == written->second.size;
}

// The file chooser's question before it replaces a file: not for one this
// run wrote and nobody changed since.
bool ReplaceUnasked(std::span<const char> path) { return WrittenByThisRun(path.data()); }

// Writes the current block's report; FALSE (with the alert) when it could
// not be written.
bool WriteCurrentBlock(std::span<const char> name) {
  if (!T3Protocol::WriteProtocol(name, *MuxTest, *Results, false, true, false, false, false, 0)) {
    Alert::IOError(std::string_view(std::string("Error writing protocol file ") + name.data()));
    return false;
  }
  TermIO::WriteLine(std::string_view(std::string("Protocol file '") + name.data() + "' written."));
  WrittenFile file;
  if (Stat(name.data(), file)) writtenFiles[name.data()] = file;
  return true;
}

// The next selector position of the board: FALSE after the last one.
bool NextPosition() {
  if (!HasSelector() || Position() >= T3Base::MaxSelectors) return false;
  T3Panel::SetSelector(Position() + 1);
  return true;
}

// The files of every tested position in the folder of ProtocolPath that
// are there already and not as this run wrote them, in the order they would
// be written.
std::vector<std::string> FilesToReplace() {
  std::vector<std::string> names;
  const std::int32_t first = HasSelector() ? 1 : Position();
  const std::int32_t last = HasSelector() ? T3Base::MaxSelectors : Position();
  for (std::int32_t board = 0; board < std::max<std::int32_t>(T3Base::T3Boards, 1); ++board) {
    for (std::int32_t position = first; position <= last; ++position) {
      T3TestUt::MuxTestResults* mux = nullptr;
      T3TestUt::SelfTestResults* results = nullptr;
      T3TestUt::HFRangeResults* hf = nullptr;
      if (!T3TestUt::SetResultsPointers(board, position, mux, results, hf) || !results->Info.Tested) continue;
      const std::string name = ProtocolFileName(board, position);
      std::int32_t length = 0;
      if (IOFiles::Lookup(std::span(name.c_str(), name.size() + 1), length) && !WrittenByThisRun(name)) {
        names.push_back(name);
      }
    }
  }
  return names;
}

// A Save of all into a folder that holds files of their names replaces
// them only when the operator agrees, as the file chooser asks for one
// file, Cancel the default: an operator's own file of such a name, or an
// earlier run's protocol, would be lost. One question for them all, however
// many boards and probes; none for the files this run wrote, which a full
// test of several boards saves again at each board's status.
bool MayReplaceAll() {
  const std::vector<std::string> names = FilesToReplace();
  if (names.empty()) return true;
  char first[kTextSize] = {};
  IOBase::ExtractNameFromPath(std::span(names.front().c_str(), names.front().size() + 1), first);
  std::string question = first;
  if (names.size() == 1) {
    question += " already exists. Do you want to replace it?";
  } else {
    const std::size_t others = names.size() - 1;
    question.append(" and ")
        .append(std::to_string(others))
        .append(others == 1 ? " other protocol file" : " other protocol files")
        .append(" already exist. Do you want to replace them?");
  }
  return Alert::Choice(std::string_view(question), "Cancel", "Replace", "", 1) == 2;
}

}  // namespace

bool PointToCurrentBlock() {
  return T3TestUt::SetResultsPointers(Board(), Position(), MuxTest, Results, HFResults);
}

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
    // A file that is there but cannot be read is named before the chooser.
    Tlv3Init::NameUnreadableFile("The range file", RangesName);
    char fileName[kTextSize] = {};
    IOBase::ExtractNameFromPath(RangesName, fileName);
    const std::string prompt = std::string("File to load: \"") + fileName + "\"";
    if (FileSelect::Select(RangesName, "*.TLV", FileSelect::ModeOpen, std::string_view(prompt)) &&
        !ReadRangeFile() && !Tlv3Init::NameUnreadableFile("The range file", RangesName)) {
      Alert::OK("Error while loading range file!");
    }
    UpdateAll();
  }
  if (Strings::Length(ProtocolPath) == 0) ExtractProtocolPath(RangesName);
}

void ExtractProtocolPath(std::span<const char> name) { IOBase::ExtractPath(name, ProtocolPath); }

void GetProtocolName(std::span<char> name) {
  if (Strings::Length(ProtocolPath) == 0 && T3Init::ScaleFileLoaded) ExtractProtocolPath(T3Init::ScaleFileName);
  Strings::Assign(name, std::string_view(ProtocolFileName(Board(), Position())));
}

void WriteOneProtocolFile(std::span<char> name, bool all) {
  do {
    if (all) GetProtocolName(name);
    if (!PointToCurrentBlock()) return;
    if (Results->Info.Tested) {
      ++TestedPositions;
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
    if (chosen) {
      Strings::Assign(ProtocolPath, name);
      chosen = MayReplaceAll();
    }
  } else {
    GetProtocolName(name);
    chosen = FileSelect::Select(name, "*.TXT", FileSelect::ModeSave, "Protocol file to write:", ReplaceUnasked);
    if (chosen) ExtractProtocolPath(name);
  }
  if (chosen) {
    TestedPositions = 0;
    WriteOneProtocolFile(name, all);
    while (all && Board() + 1 < T3Base::T3Boards) {
      SetTlvBoard(Board() + 1);
      if (HasSelector()) T3Panel::SetSelector(1);
      WriteOneProtocolFile(name, true);
    }
    // Each untested position has its notebook line only, which the
    // operator does not see: a save that wrote nothing says so.
    if (all && TestedPositions == 0) {
      constexpr char kNothing[] = "No protocol file written: no amplifier or probe was tested.";
      TermIO::WriteAlertLine(kNothing);
      Alert::OK(kNothing);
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
