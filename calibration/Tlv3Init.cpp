/*
 * Starts the amplifier and its interface for the calibration program and shuts them down again,
 * asking the operator what to do when a start fails. Both start loops first make sure that the
 * program is not quitting, then check the device number, start the hardware through T3Init and end
 * with the firmware check. The outcome goes to the caller in failed and quit. T3Init calls back
 * into the scale and C-fast loaders, which share one routine that fills T3Init::FileBuffer and
 * names a troublesome file once per initialisation.
 */
#include "calibration/Tlv3Init.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <set>
#include <string>
#include <string_view>

#include "acquisition/QRN55Interface.h"
#include "acquisition/QRN55Tools.h"
#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRV.h"
#include "amplifier/T3AD.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3RecordFolders.h"
#include "amplifier/T3ScaleFiles.h"
#include "amplifier/T3Select.h"
#include "amplifier/T3Types.h"
#include "calibration/QRN55CalibBackup.h"
#include "calibration/Tlv3Base.h"
#include "calibration/Tlv3Menus.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "foundation/Decode.h"
#include "foundation/GLP.h"
#include "foundation/IOBase.h"
#include "foundation/IOBytes.h"
#include "foundation/IOFiles.h"
#include "foundation/Strings.h"
#include "foundation/TermIO.h"
#include "foundation/platform/PlainFile.h"
#include "platform/Session.h"
#include "shell/MacEnv.h"
#include "shell/ModSound.h"
#include "shell/Mouse.h"

namespace Tlv3Init {

namespace {

// These are labels only. The loops decide by the button's number, 3 for "Repeat" and 2 for the
// middle button, whatever its text says.
constexpr char kRepeat[] = "Repeat";
constexpr char kDemoMode[] = "\"Demo\" Mode";
constexpr char kUseLastFound[] = "Use Last Found";
constexpr char kCancel[] = "Cancel";
constexpr char kContinue[] = "Continue";

bool Empty(std::span<const char> text) { return Strings::Length(text) == 0; }

// failed, and outside tester mode the amplifier released.
void GiveUp(bool& failed) {
  failed = true;
  if (!T3Base::TesterMode) T3Init::Shutdown();
}

// Writes the dates to the notebook and shows at most one alert, after the last of them. A single
// board without a choice of probes gets one line, the active board alone gets a suffix, and
// otherwise each board and position has a line of its own.
void ReportCalibrationDates(bool activeBoardOnly, int cursor) {
  using TermIO::WriteString;
  WriteString("Calibration date of ");
  WriteString(T3Base::Title);
  bool current = true;
  const T3Types::AmplifierState& live = T3Types::State;
  if (T3Base::T3Boards <= 1 && T3Base::MaxSelectors <= 1) {
    current = WriteCalibrationDate(live.ScaleDate);
  } else if (activeBoardOnly) {
    char suffix[16] = "_";
    // Decode::Integer adds to the text already there: board index 1 with selector 3 gives "_2_3",
    // and without a selector "_2".
    Decode::Integer(live.Board + 1, suffix, 0);
    if (live.Selector >= 1) {
      Strings::Concat(suffix, "_");
      Decode::Integer(live.Selector, suffix, 0);
    }
    WriteString(suffix);
    current = WriteCalibrationDate(live.ScaleDate);
  } else {
    WriteString(": ");
    const bool selectors = T3Base::MaxSelectors >= 2;
    for (int board = 1; board <= T3Base::T3Boards; ++board) {
      for (int position = 1; position <= (selectors ? T3Base::MaxSelectors : 1); ++position) {
        const T3Types::AmplifierState* state = selectors ? T3Select::GetSelectorStateAdr(board - 1, position)
                                                         : T3Select::GetStateAdr(board - 1);
        // A position without a state is left out of the list and does not count as outdated.
        if (state == nullptr) continue;
        char name[48] = "   ";
        Strings::Concat(name, T3Base::Title);
        Strings::Concat(name, "_");
        Decode::Integer(board, name, 0);
        if (selectors) {
          Strings::Concat(name, "_");
          Decode::Integer(position, name, 0);
        }
        TermIO::WriteLn();
        WriteString(name);
        // The call stands to the left of && on purpose: the other way round, no date would be
        // written after the first outdated one.
        current = WriteCalibrationDate(state->ScaleDate) && current;
      }
    }
  }
  TermIO::WriteLn();
  if (current) return;
  // The caller's cursor comes back before the alert waits for the operator.
  Mouse::SetCursorShape(cursor);
  Alert::Beep();
  char message[128] = {};
  Strings::Assign(message, std::string_view(T3Base::IsTlv3N ? "At least one" : "The"));
  Strings::Concat(message, " calibration file is outdated. The amplifier should be recalibrated.");
  Alert::OK(message);
}

std::int32_t LoadScaleFileProc(std::span<char> name, std::byte*& buffer, std::int32_t& length, bool ask) {
  return LoadScaleFile(name, buffer, length, ask);
}

std::int32_t LoadCFastFileProc(std::span<char> name, std::byte*& buffer, std::int32_t& length, bool flag) {
  return LoadCFastFile(name, buffer, length, flag);
}

// Once the program quits, or is asked to (a SIGTERM's quit that the next
// event wait takes), no initialisation starts: it would take seconds, the
// board's EEPROM read at the chip's pace, for an amplifier that the exit
// procedures shut down anyway.
bool Quitting(bool& failed, bool& quit) {
  // Sets both flags together, so a caller that gets TRUE can return at once with its outcome
  // complete.
  failed = quit = MacEnv::Terminated || Session::QuitSignalled();
  return failed;
}

// An initialisation that failed while the program is asked to quit was cut
// short by the quit (the interface acquires nothing then): the notebook
// says so, and nobody is told of a board that does not answer.
bool CutShortByQuit(bool& failed, bool& quit) {
  if (!ZRV::Stopping()) return false;
  failed = quit = true;
  char line[96] = "Initialization of ";
  Strings::Concat(line, T3Base::Title);
  Strings::Concat(line, " aborted: the program quits.");
  TermIO::WriteLine(line);
  return true;
}

// The files an initialisation's loaders named as unreadable.
std::set<std::string, std::less<>> namedThisInitialization;

// The full path of a name that stands for something there that cannot be
// read as a file, with why; empty for a name that stands for nothing and
// for a file that can be read.
std::string UnreadableFile(std::span<const char> name, std::string& why) {
  char full[kNameSize] = {};
  if (!IOBase::ExtendFileName(name, full)) return {};
  // A trial open for reading tells a file that is there but refuses from one that can be read. The
  // descriptor serves no other purpose and is closed at once.
  const Platform::OpenedFile opened = Platform::OpenPlainFile(full, O_RDONLY);
  if (opened.fd >= 0) {
    close(opened.fd);
    return {};
  }
  // Both codes mean that the path leads to nothing, which is normal while several names are tried.
  // Any other error is worth telling the operator.
  if (opened.error == ENOENT || opened.error == ENOTDIR) return {};
  why = opened.Why();
  return full;
}

// LoadFile of a record of the kind ("SCALE", "CFAST"; empty for either);
// `once` names each file once an initialisation, which tries a name in
// several folders and forms.
std::int32_t Load(std::string_view kind, std::span<char> name, std::byte*& buffer, std::int32_t& length, bool once) {
  // The buffer belongs to T3Init: the caller must not free it, and the next load overwrites it.
  // The length stays 0 on every failure.
  buffer = reinterpret_cast<std::byte*>(T3Init::FileBuffer.data());
  length = 0;
  char full[kNameSize] = {};
  // If the name cannot be extended, the text as given takes the place of the full path in the
  // messages and in the set of files already named.
  if (!IOBase::ExtendFileName(name, full)) Strings::Assign(full, name);
  // What a store cut short left beside the file goes before it is read;
  // a file of a store it could not put back is not read as whole.
  const std::string cutShort = T3RecordFolders::WhyNotRead(full);
  // With once set, insert reports TRUE only for a path that is new in this initialisation. A later
  // try of the same path still returns its error code but shows nothing.
  const bool tell = !once || namedThisInitialization.insert(full).second;
  if (!cutShort.empty()) {
    if (tell) {
      const std::string text = (kind.empty() ? "The file" : "The " + std::string(kind) + " file") + " \"" + full +
                               "\" is not read: " + cutShort + ".";
      TermIO::WriteAlertLine(std::string_view(text));
      Alert::Beep();
      Alert::OK(std::string_view(text));
    }
    // Left in IOBase::Result as well as returned, because LoadInto in Tlv3Files passes on only
    // FALSE and its callers would otherwise lose the cause.
    IOBase::Result = kFileLeftCutShort;
    return kFileLeftCutShort;
  }
  IOBytes::FileHandle file;
  if (!IOBytes::Open(name, nullptr, IOBytes::ModeRead, file)) {
    // Fetched before NameUnreadableFile runs, since the file calls made there could replace the
    // error.
    const std::int32_t error = IOFiles::GetError();
    const std::string unreadable = kind.empty() ? "The file" : "The " + std::string(kind) + " file";
    if (tell) NameUnreadableFile(std::string_view(unreadable), full);
    return error;
  }
  std::int32_t result = 0;
  char message[kNameSize + 64] = {};
  std::int32_t size = 0;
  if (!IOBytes::GetLength(file, size)) {
    Strings::Assign(message, "Loading ");
    result = IOFiles::GetError();
  } else if (size > T3Init::kFileBufferSize) {
    // A file of exactly kFileBufferSize bytes still fits. Anything longer is refused before a byte
    // is read into the shared buffer.
    Strings::Assign(message, "This is not a ");
    Strings::Concat(message, kind.empty() ? std::string_view("record") : kind);
    Strings::Concat(message, " file (file too long: ");
    Decode::Integer(size, message, 0);
    Strings::Concat(message, " bytes, at most ");
    Decode::Integer(T3Init::kFileBufferSize, message, 0);
    Strings::Concat(message, "): ");
    result = kWrongFileLength;
  } else if (size > 0) {
    // An empty file does not come here and counts as loaded with length 0, so judging the content
    // is left to the caller's check.
    std::int32_t count = size;
    if (IOBytes::Read(file, count, buffer)) {
      length = size;
    } else {
      Strings::Assign(message, "Reading ");
      result = IOFiles::GetError();
    }
  }
  IOBytes::Close(file);
  if (result == 0) {
    // Only a successful load replaces the caller's name with the full path. After a failure the
    // caller still has the name it passed.
    Strings::Assign(name, full);
    return 0;
  }
  if (!tell) return result;
  Strings::Concat(message, name);
  // A file too long is no file error: there is no file code to show.
  if (result == kWrongFileLength) {
    Alert::Beep();
    Alert::OK(message);
  } else {
    Alert::IOError(message);
  }
  return result;
}

}  // namespace

// Gives the label of the middle button and the default button. The order of the tests matters:
// GLP::Enforce takes the alternative away even on a mismatch, and a mismatch offers "Use Last
// Found" before the amplifier kind is looked at.
RetryChoice InterfaceRetry(T3Types::AmplifierKind kind, bool mismatch) {
  if (GLP::Enforce) return {"", 0};
  if (mismatch) return {kUseLastFound, 3};
  if (kind >= T3Types::KindTlv4) return {"", 3};
  return {T3Base::TesterMode ? kCancel : kDemoMode, 3};
}

// The same order as InterfaceRetry, with two differences. Under GLP::Enforce "Continue" appears
// when there is no exit button, so "Repeat" is not the only answer. Outside tester mode a missing
// record file offers "Continue" in place of demo mode.
RetryChoice StartupRetry(bool offerExit, bool mismatch, bool fileError) {
  if (GLP::Enforce) return {offerExit ? "" : kContinue, 0};
  if (mismatch) return {kUseLastFound, 3};
  if (T3Base::TesterMode) return {kCancel, 3};
  return {fileError ? kContinue : kDemoMode, 3};
}

// Repeats until the interface starts, the operator gives up or the program quits. Demo mode ends
// with failed alone; the exit button sets quit as well.
void InitializeInterface(T3Types::AmplifierKind kind, ZRVBase::BoardType board, bool allowSecondRack,
                         bool offerRetry, std::span<const char> exitText, bool& failed, bool& quit) {
  failed = false;
  quit = false;
  if (Quitting(failed, quit)) return;
  for (;;) {
    MacEnv::UpdateLogo();
    VrnlBoards::Wait(2.0);
    bool mismatch = false;
    if (CheckDeviceNumber(kind, board, ZRVBase::ErrorText, mismatch)) {
      if (T3Init::InitializeInterface(kind, board, allowSecondRack)) break;
    } else {
      // This prefix is for a failed device check only; an error from T3Init::InitializeInterface
      // is shown as it was left in ErrorText.
      Strings::Insert(ZRVBase::ErrorText, "QRN 5+5 error: ", 0);
    }
    if (CutShortByQuit(failed, quit)) return;
    if (!offerRetry) {
      // Nobody is asked, so the notebook must say it.
      TermIO::WriteAlertLine(ZRVBase::ErrorText);
      failed = true;
      break;
    }
    const RetryChoice choice = InterfaceRetry(kind, mismatch);
    const int button = Alert::Choice(ZRVBase::ErrorText, exitText, choice.second, kRepeat, choice.defaultButton);
    // Once the program is terminating, "Repeat" is not obeyed. It is not button 2 either, so it
    // falls through to the end of the loop and counts as quitting.
    if (button == 3 && !MacEnv::Terminated) continue;
    if (button == 2) {
      if (mismatch) {
        // Drops the expected serial number and checks again. Under GLP::Enforce, where
        // CheckDeviceNumber refuses an empty number, InterfaceRetry does not offer this button.
        Strings::Clear(T3Base::DeviceNumber);
        continue;
      }
      GiveUp(failed);
      break;
    }
    failed = true;
    quit = true;
    break;
  }
  if (!failed) Check_QRN55_Firmware(failed, quit);
}

// Works like InitializeInterface, but reads the boards and their records too, and a missing record
// file need not be a failure. The cursor and the active board are noted before the loop because
// the steps inside it may change them.
void InitializeAndCheckForLife(T3Types::AmplifierKind kind, bool activeBoardOnly, bool allowSecondRack,
                               bool loadScale, bool offerExit, bool& failed, bool& quit) {
  failed = false;
  quit = false;
  Tlv3Base::AmplifierRead = false;
  if (Quitting(failed, quit)) return;
  // Stands outside the loop, so "Repeat" does not name the same unreadable file again, while a new
  // initialisation may.
  namedThisInitialization.clear();
  const int cursor = Mouse::GetCursorShape();
  const std::int32_t activeBoard = T3Types::State.Board;
  for (;;) {
    char message[256] = {};
    bool mismatch = false;
    std::int32_t result = 0;
    if (CheckDeviceNumber(kind, ZRVBase::BoardZRV24, message, mismatch)) {
      // The device check shuts an initialised amplifier down, which leaves
      // its first board selected; the active board is the one before.
      if (activeBoardOnly && T3Types::State.Board != activeBoard) T3Panel::SetT3Board(activeBoard);
      std::int32_t firstError = 0;
      std::int32_t lastError = 0;
      result = T3Init::InitializeAndCheckForLife(message, firstError, lastError, kind, activeBoardOnly,
                                                 allowSecondRack, loadScale, LoadScaleFileProc, LoadCFastFileProc);
      if (result == 0) break;
    } else {
      // The failed device check has no result code of its own. With this one, fileError below
      // comes out FALSE and the operator is not offered to go on as if only a file were missing.
      result = kFatalUserFunction;
      Strings::Insert(message, std::string_view(kind == T3Types::KindTlv4USB ? "TLV4_USB error: " : "QRN 5+5 error: "), 0);
    }
    if (CutShortByQuit(failed, quit)) break;
    const bool fileError = result == kNoScaleFile || result == kNoCFastFile;
    const RetryChoice choice = StartupRetry(offerExit, mismatch, fileError);
    const int button = Alert::Choice(message, std::string_view(offerExit ? "Exit" : ""), choice.second, kRepeat,
                                     choice.defaultButton);
    if (button == 3 && !MacEnv::Terminated) {
      MacEnv::UpdateLogo();
      continue;
    }
    if (button == 2) {
      if (mismatch) {
        Strings::Clear(T3Base::DeviceNumber);
        MacEnv::UpdateLogo();
        continue;
      }
      // Going on without a scale or C-fast file is no failure: failed stays FALSE, so
      // AmplifierRead becomes TRUE below and the firmware is still checked.
      if (fileError) break;
      GiveUp(failed);
      break;
    }
    failed = true;
    quit = true;
    break;
  }
  Tlv3Base::AmplifierRead = !failed;
  if (T3Init::ScaleFileLoaded) ReportCalibrationDates(activeBoardOnly, cursor);
  if (!failed) Check_QRN55_Firmware(failed, quit);
  Mouse::SetCursorShape(cursor);
}

// Writes a notebook line for each board whose version had to be measured. Only the first board
// adds the warning about unused boards and the alert.
void TellMeasuredVersions() {
  std::string unusedBoards;
  for (std::int32_t board = 0; board < T3Base::T3Boards; ++board) {
    T3Base::BoardFacts facts;
    if (!T3Select::GetBoardFacts(board, facts) || !T3Base::IsMeasuredBoard(facts.BoardVersion)) continue;
    // In a rack of four, board index 1 is named by the title followed by "/4, 2. amplifier". Other
    // amplifiers go by the title alone.
    std::string name = T3Base::Title;
    if (T3Base::IsTlv3N) {
      name.append("/").append(std::to_string(T3Base::T3Boards));
      name.append(", ").append(std::to_string(board + 1)).append(". amplifier");
    }
    const std::string version = name + ": version " + facts.BoardVersion + ", as measured: its chip holds no version.";
    TermIO::WriteLine(std::string_view(version));
    // Without it the rack is that one board, whatever else it holds: the
    // operator, who may have put more boards in, is told which go unused,
    // as nothing else (the amplifier popup, the status, the calibration's
    // question) says it.
    if (board == 0) {
      const std::string unused = name + ": its chip tells no count of boards either: only board 1 of its rack is "
                                        "used; any boards 2 to 4 in it are not read, calibrated or tested.";
      TermIO::WriteLine(std::string_view(unused));
      unusedBoards = version + Alert::LF + unused;
    }
  }
  // The text is empty unless board 0 was measured, so a measured version on a later board reaches
  // the notebook without an alert.
  if (!unusedBoards.empty()) Alert::OK(std::string_view(unusedBoards));
}

void UpdateQRN55Firmware(std::span<const char> unitName, bool& failed, bool& quit) {
  // The backup has to succeed before the update may touch the unit. If it fails, the update is not
  // started and quit keeps its value.
  if (!QRN55CalibBackup::Save()) {
    failed = true;
    return;
  }
  char message[256] = {};
  bool powerCycle = false;
  if (QRN55Tools::UpdateFirmware(message, powerCycle)) return;
  if (powerCycle) {
    // The instruction is added only when a power cycle is needed. The same flag sets quit below,
    // so the announced end of the program and what the caller is told agree.
    Strings::Concat(message, Alert::LF);
    Strings::Concat(message, Alert::LF);
    Strings::Concat(message, "You now have to power the ");
    Strings::Concat(message, unitName);
    Strings::Concat(message, " off,");
    Strings::Concat(message, "then on again!");
    Strings::Concat(message, Alert::LF);
    Strings::Concat(message, MacEnv::ShortName);
    Strings::Concat(message, " will now quit.");
  }
  Alert::Choice(message, "", "", "OK", 3);
  // The update closed the interface whatever came of it.
  failed = true;
  quit = powerCycle;
}

void Check_QRN55_Firmware(bool& failed, bool& quit) {
  if (!QRN55Tools::FirmwareNeedsUpdating()) return;
  // Under GLP::Check the firmware is not updated from here; the operator is told and both flags
  // end the start.
  if (GLP::Check) {
    Alert::OK("The firmware of the QRN 5+5 needs to be updated.");
    failed = true;
    quit = true;
    return;
  }
  UpdateQRN55Firmware("QRN 5+5", failed, quit);
}

// Passes FALSE for once, so a file the operator asked for is reported at each try, unlike the
// files an initialisation searches for.
std::int32_t LoadFile(std::string_view kind, std::span<char> name, std::byte*& buffer, std::int32_t& length) {
  return Load(kind, name, buffer, length, false);
}

// FALSE means that nothing was shown, because the name leads to nothing or the file can be read.
// The caller then has only its own error code to go by.
bool NameUnreadableFile(std::span<const char> kind, std::span<const char> name) {
  std::string why;
  const std::string path = UnreadableFile(name, why);
  if (path.empty()) return false;
  // The kind is read up to its terminating zero and not to the span's size, so the caller's text
  // has to be terminated.
  const std::string text = std::string(kind.data()) + " \"" + path + "\" " + why;
  TermIO::WriteAlertLine(std::string_view(text));
  Alert::Beep();
  Alert::OK(std::string_view(text));
  return true;
}

std::int32_t LoadScaleFile(std::span<char> name, std::byte*& buffer, std::int32_t& length, bool askUser) {
  // A cancelled choice is returned as a missing scale file, which the start loop treats as an
  // error the operator may pass over.
  if (askUser && !LocateScaleFile(name)) return kNoScaleFile;
  return Load("SCALE", name, buffer, length, true);
}

// The unnamed flag only keeps the signature the callback needs; the operator is not asked for a
// C-fast file here.
std::int32_t LoadCFastFile(std::span<char> name, std::byte*& buffer, std::int32_t& length, bool) {
  return Load("CFAST", name, buffer, length, true);
}

// The prompt names the default scale file, while the chooser starts from the name passed in. That
// name changes only when the operator has chosen a file.
bool LocateScaleFile(std::span<char> name) {
  char defaultName[kNameSize] = {};
  T3Init::DefaultScaleName(defaultName, false);
  char fileName[kNameSize] = {};
  IOBase::ExtractNameFromPath(defaultName, fileName);
  char prompt[80] = "Find \"";
  Strings::Concat(prompt, fileName);
  Strings::Concat(prompt, "\" to load:");
  char chosen[kNameSize] = {};
  if (!IOBase::ExtendFileName(name, chosen)) Strings::Assign(chosen, name);
  if (!FileSelect::Select(chosen, T3ScaleFiles::ScaleSearch, FileSelect::ModeOpen, prompt)) return false;
  Strings::Assign(name, chosen);
  return true;
}

// FALSE means that the amplifier should be recalibrated: the date is missing or has expired. The
// text continues a line the caller has begun, and ending that line is left to the caller.
bool WriteCalibrationDate(std::span<const char> date) {
  if (Empty(date)) {
    TermIO::WriteString(" unavailable - should be recalibrated.");
    return false;
  }
  // The date comes from the board's records, which a faulty chip may fill
  // with anything.
  char shown[80] = ": ";
  Strings::ConcatEscaped(shown, date);
  TermIO::WriteString(shown);
  // The age is judged only with GLP::Check on and GLP::Enforce off. In the other cases any date
  // that is present counts as current.
  if (!GLP::Check || GLP::Enforce) return true;
  char checked[16] = {};
  Strings::Assign(checked, date);
  double days = 0;
  if (GLP::CheckExpiration(checked, days)) return true;
  char text[96] = ", too old - is ";
  // Both figures are rounded to whole days, so an age of 412.6 days is shown as 413.
  Decode::Integer(static_cast<std::int32_t>(std::lround(days)), text, 0);
  Strings::Concat(text, " days old, max. is ");
  Decode::Integer(static_cast<std::int32_t>(std::lround(GLP::CalibExpiry)), text, 0);
  Strings::Concat(text, " days.");
  TermIO::WriteString(text);
  return false;
}

bool CheckDeviceNumber(T3Types::AmplifierKind kind, ZRVBase::BoardType board, std::span<char> message,
                       bool& mismatch) {
  mismatch = false;
  if (kind != T3Types::KindTlv4USB && board != ZRVBase::BoardQRN55) return true;
  // With the interface already open on another type of board there is no QRN 5+5 to identify, and
  // the running amplifier is left alone.
  if (ZRV::Status() > 0 && ZRV::GetBoardType() != ZRVBase::BoardQRN55) return true;
  if (Empty(T3Base::DeviceNumber) && GLP::Enforce) {
    Strings::Assign(message, "QRN 5+5 error: Undefined Device Serial Number.");
    return false;
  }
  // The amplifier is released before the device is asked for, even if the check then succeeds.
  // Callers therefore have to initialise after this method and cannot use it as a harmless query.
  T3Init::Shutdown();
  const int result = QRN55Interface::CheckDeviceNumber(T3Base::DeviceNumber, message);
  if (result == 0) return true;
  // Only a device that was not found counts as a mismatch and brings up "Use Last Found". Other
  // errors leave the operator the ordinary choices.
  mismatch = result == QRN55Interface::kDeviceNotFound;
  return false;
}

// Points the current directory at the "TlvScreen" folder beside it. From "Disk:Apps:Mereth:" the
// last colon is cut off, ExtractPath leaves "Disk:Apps:", and the result is
// "Disk:Apps:TlvScreen:".
void SetTlvScreenPath() {
  char directory[kNameSize] = {};
  if (!IOFiles::GetDirectory(directory)) return;
  const int length = Strings::Length(directory);
  if (length < 2) return;
  directory[length - 1] = 0;
  char parent[kNameSize] = {};
  IOBase::ExtractPath(directory, parent);
  // A directory without a parent has no neighbouring folder, so the current directory stays as it
  // is.
  if (Empty(parent)) return;
  Strings::Concat(parent, "TlvScreen:");
  IOFiles::SetDirectory(parent);
}

void SetTlvType(T3Types::AmplifierKind kind, ZRVBase::BoardType board) { T3AD::SetTlvType(kind, board); }

void FinishInitialization(bool force, T3Types::BoardVersionLetter letter, std::int32_t firstRackBoards,
                          std::int32_t secondRackBoards) {
  T3Init::FinishInitialization(force, letter, firstRackBoards, secondRackBoards);
}

void Shutdown() {
  // Cleared before anything is released, so the flag does not claim a read amplifier while the
  // parts below are being shut down.
  Tlv3Base::AmplifierRead = false;
  ModSound::Off();
  T3Init::Shutdown();
  T3Select::Shutdown();
}

// Puts the shared switches back to their defaults, so it belongs at program start; called later,
// it would discard what the amplifier menu has set.
void InitAllModules() {
  Tlv3Base::InitModule();
  Tlv3Menus::InitModule();
  T3Init::InitAllModules();
}

}  // namespace Tlv3Init
