/*
 * Brings the amplifier core up, checks the boards and takes it down again. InitAllModules has to
 * come first; DoInitializeAndCheckForLife then opens the interface, activates the probe selectors
 * and walks the boards, with ActivateNextBoard advancing the index, and FinishInitialization
 * spreads the facts found to the boards. The steps share T3Base (letter, board and rack counts,
 * serial numbers) and T3Types::State (the selected board and its channels), so their order
 * matters: names need the serial number, measurements need the channels of the letter in force.
 * Failures pass through T3Error::Error and Fail.
 */
#include "amplifier/T3Init.h"

#include "amplifier/T3DiskFault.h"
#include "amplifier/T3EEPROM.h"
#include "amplifier/T3RecordFolders.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "acquisition/ADMeasure.h"
#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
#include "amplifier/T3AD.h"
#include "amplifier/T3Auto.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3CSlowFit.h"
#include "amplifier/T3Error.h"
#include "amplifier/T3Measure.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3ScaleFiles.h"
#include "amplifier/T3Select.h"
#include "amplifier/T3Selector.h"
#include "amplifier/T3Set.h"
#include "amplifier/VrnlEEPROM.h"
#include "foundation/GLP.h"
#include "foundation/Strings.h"
#include "foundation/TellTaleFile.h"
#include "foundation/TermIO.h"
#include "foundation/platform/Clock.h"
#include "shell/Mouse.h"

namespace T3Init {

bool ScaleFileLoaded = false;
bool CFastFileLoaded = false;
char ScaleFileName[kNameSize] = {};
char CFastFileName[kNameSize] = {};
bool DoDebug = false;
char VersionText[T3Base::kTextSize] = {};
std::array<std::uint8_t, kFileBufferSize> FileBuffer{};

namespace {

// These codes are also indexes into kErrorTexts, so a changed value or a moved table row makes
// ErrorText report the wrong reason. Code 1 is the exception: its text comes from the AD/DA layer.
constexpr int kAdaError = 1;
constexpr std::int32_t kNoMuxGain = 5;
constexpr std::int32_t kMuxGainNotOK = 6;
constexpr std::int32_t kVersionNotRead = 11;
constexpr std::int32_t kUnknownVersion = 14;
constexpr std::int32_t kVersionFaulty = 7;
constexpr std::int32_t kClippingStuck = 26;
constexpr std::int32_t kBoardNotSelected = 27;
constexpr std::int32_t kSelectorFailed = 28;
// Two racks of four: DoInitInterface halves this when no second rack is counted, and
// ActivateNextBoard stops at index 8.
constexpr std::int32_t kMaxBoards = 8;

// Channel 5 is where GetMuxGain leaves the multiplexer after measuring on channel 10, and where
// CopySafeState puts it.
constexpr std::uint8_t kMuxRest = 5;
constexpr std::uint8_t kMuxStimulus = 10;
constexpr std::uint8_t kVoltageClamp = 1;

// Indexed by code; nullptr where the code has no text of its own.
constexpr std::array<const char*, 33> kErrorTexts = {
    "no error",
    nullptr,
    nullptr,
    "no SCALE file loaded",
    "no CFAST table loaded",
    "no mux-gain",
    "mux-gain not OK",
    "EEPROM-string faulty",
    "TLV3/n EEPROM-string faulty",
    "serial number conflict",
    "board version conflict",
    "version conflict (1)",
    "version conflict (2)",
    "incorrect version",
    "unknown version (faulty?)",
    "RAM-block too short",
    "wrong file length",
    "wrong file ID",
    "timeout",
    "no convergence",
    "cache error",
    "EEPROM cache error",
    "AD/DA-board not initialized",
    "AD/DA acquisition error",
    "error in T3Measure",
    "range error",
    "clipping indicator cannot be cleared",
    "error while selecting amplifier board",
    "error while activating probe selector",
    "fatal error in user function",
    "CRC error",
    "file too old",
    "not implemented",
};

bool InterfaceUp() { return ZRV::Status() != ZRV::StateClosed; }

// Only the first failure writes the message and the first code; every
// failure is the last.
void Fail(std::span<char> message, std::int32_t& firstError, std::int32_t& lastError, std::int32_t code,
          std::span<const char> text) {
  // Set before the early return, so that later failures still count. Failures 5 and then 26 leave
  // firstError 5, lastError 26 and the message of 5.
  lastError = code;
  if (firstError != 0) return;
  firstError = code;
  Strings::Assign(message, text);
}

// The lines of "ZRVTest.On": each step's seconds since the previous one.
class StartupTiming {
 public:
  // The switch is looked up once here; a file created or deleted during the start-up changes
  // nothing for this run.
  StartupTiming() : on_(TellTaleFile::Exists("ZRVTest.On")) {
    start_ = last_ = Platform::ElapsedSeconds();
    if (on_) TermIO::WriteLine("TLV-initialization timing:");
  }
  void Mark(const char* label) {
    // The clock is read before the line is written, so the time spent on the output falls into the
    // next step.
    const double now = Platform::ElapsedSeconds();
    Write(label, now - last_);
    last_ = now;
  }
  void Total() { Write("                  total: ", Platform::ElapsedSeconds() - start_); }

 private:
  void Write(const char* label, double seconds) const {
    if (!on_) return;
    // The span takes in the terminating zero, hence the + 1.
    TermIO::WriteString(std::span<const char>(label, std::strlen(label) + 1));
    TermIO::WriteEngineering(seconds, 6, 6);
    TermIO::WriteLine("s");
  }
  bool on_;
  double start_;
  double last_;
};

void SetGlobalProperties() {
  // Returns before the switches are read, so DoDebug and EmulateTetral keep the values they had.
  if (GLP::Enforce) {
    VrnlBoards::SetProperties(true, false);
    return;
  }
  // The cache is on by default. "ZRVCache.Off" alone turns it off; with both files present
  // "ZRVCache.On" wins.
  const bool cacheOn = !TellTaleFile::Exists("ZRVCache.Off") || TellTaleFile::Exists("ZRVCache.On");
  const bool protocolOn = TellTaleFile::Exists("TlvWriteCache.On");
  DoDebug = TellTaleFile::Exists("TlvProtocol.On");
  // ProbeSecondRack depends on this: with 8 or fewer ADC channels a second rack is looked for only
  // under emulation.
  T3Base::EmulateTetral = TellTaleFile::Exists("TlvTetral.On");
  VrnlBoards::SetProperties(cacheOn, protocolOn);
}

// The interface start; FALSE (error 1) when the AD/DA board does not open.
bool DoInitInterface(T3Types::AmplifierKind kind, ZRVBase::BoardType adBoard, bool detectKESP7) {
  T3Set::SendToHardware = true;
  T3Error::Error = 0;
  T3Base::StrobeInterval = 5e-6;
  const std::int32_t board = T3Types::State.Board;
  // Emptied because CopySerialToRack fills a rack's number only while it is empty; an old one
  // would otherwise outlive a change of amplifier. The comparison with GetBoardToSet picks the
  // rack of the selected board, the same way as there.
  Strings::Clear(T3Panel::GetBoardToSet(board) == board ? T3Base::SerialNumber1 : T3Base::SerialNumber2);
  Strings::Clear(T3Base::SerialNumber);
  Strings::Clear(T3Base::ExtEEPROMVersion1);
  Strings::Clear(T3Base::ExtEEPROMVersion2);
  SetGlobalProperties();
  // On failure nothing is replayed and no latch is moved; the caller decides whether to load the
  // defaults.
  if (!T3AD::InitInterface(kind, adBoard, detectKESP7)) {
    T3Error::Error = kAdaError;
    return false;
  }
  InitHardware();
  // A full start-up has set SecondRackBoards to 0 by now, so boards 0 to 3 are covered whatever
  // T3Boards says; with a second rack counted it is 0 to 7.
  const std::int32_t boards = T3Base::SecondRackBoards > 0 ? kMaxBoards : kMaxBoards / 2;
  for (std::int32_t b = 0; b < boards; ++b) {
    T3Panel::SetT3BoardLatch(b);
    T3Panel::SetTestDacPath(0);
  }
  // The loop leaves the latch on its last board, 3 or 7; the state still names the selected one,
  // and the two must agree before anything is measured.
  T3Panel::SetT3BoardLatch(T3Types::State.Board);
  return true;
}

// A rack's serial number is that of the first of its boards that has one.
void CopySerialToRack(std::int32_t board) {
  const std::span<char> rackSerial = T3Panel::GetBoardToSet(board) == board
                                         ? std::span<char>(T3Base::SerialNumber1)
                                         : std::span<char>(T3Base::SerialNumber2);
  if (Strings::Length(rackSerial) == 0) Strings::Assign(rackSerial, T3Base::SerialNumber);
}

// The version check's failure: the message always, the defaults loaded. A
// version string that was read and refused is shown as read (escaped: a
// chip may hold any byte), so that the operator sees what is wrong with it.
void ReportVersionFailure(std::span<char> message, std::int32_t& lastError, std::int32_t board) {
  lastError = T3Error::Error;
  if (lastError == kVersionNotRead) {
    Strings::Assign(message, "Cannot read from TLV3! Please, check power and connections.");
  } else {
    Strings::Assign(message, "TLV3: Error reading board version - ");
    if (lastError == kUnknownVersion) {
      Strings::Concat(message, " unknown version");
    } else if (lastError == kVersionFaulty) {
      Strings::Concat(message, " version string faulty");
    } else {
      Strings::Concat(message, " unknown error");
    }
    if (Strings::Length(VersionText) > 0) {
      // Boards are counted from 0 in the code and from 1 for the operator: index 0 reads "board
      // 1".
      Strings::Concat(message, std::string_view(": the chip of board " + std::to_string(board + 1) + " holds \""));
      Strings::ConcatEscaped(message, VersionText);
      Strings::Concat(message, "\"");
    }
  }
  LoadDefaults();
}

// KESP7 is named as a second suspect only when it is active on a ZRV-24 and the amplifier is not a
// multi-board one.
void NotRespondingText(std::span<char> text) {
  Strings::Assign(text, "TLV3 NOT responding! Please, check ");
  if (T3Base::KESP7Active && T3Base::ADBoard == ZRVBase::BoardZRV24 && !T3Base::IsTlv3N) {
    Strings::Concat(text, "TLV3 and KESP7");
  }
  Strings::Concat(text, " power and connections.");
}

// Books a second rack on trial: one board is added to the counts and the channel remap is
// switched, so that the board can be selected at all. TRUE means on trial, not found;
// ActivateNextBoard takes the board count back and, when nobody answers, the rack and its remap
// too.
bool ProbeSecondRack(bool allowSecondRack) {
  const ZRVBase::BoardType type = T3Base::ADBoard;
  if (type == ZRVBase::BoardZRV24 || type == ZRVBase::BoardZRV28 ||
      (ZRVBase::NumberAdcChannels <= 8 && !T3Base::EmulateTetral)) {
    T3Base::SecondRackBoards = 0;
    return false;
  }
  // IsSecondRack being set means the walk has already reached the second rack, so it is not probed
  // again.
  if (!allowSecondRack || T3Base::IsSecondRack) return false;
  T3Base::SecondRackBoards = 1;
  T3Base::RemapRack2 = type == ZRVBase::BoardQRN2400;
  T3Base::T3Boards += 1;
  ZRV::SetRemap(T3Base::RemapRack1, T3Base::RemapRack2);
  return true;
}

}  // namespace

// ---- Start-up and shut-down ------------------------------------------------------

void InitAllModules() {
  ScaleFileLoaded = false;
  CFastFileLoaded = false;
  Strings::Clear(ScaleFileName);
  Strings::Clear(CFastFileName);
  // The "?" stands for one character, which fits ".TLV" and ".TL1". ActivateSelector widens the
  // filters once there are selector suffixes.
  Strings::Assign(T3ScaleFiles::ScaleSearch, "SC*.TL?");
  Strings::Assign(T3ScaleFiles::CFastSearch, "CF*.TL?");
  T3CSlowFit::InitModule();
  GLP::InitModule();
  ZRVBase::InitModule();
  ZRV::InitModule();
  ADMeasure::InitModule();
  VrnlBoards::InitModule();
  VrnlEEPROM::InitModule();
  T3EEPROM::InitModule();
  T3DiskFault::InitModule();
  T3RecordFolders::InitModule();
  T3Base::InitModule();
  T3Select::InitModule();
  T3Set::InitModule();
  T3Panel::InitModule();
  T3Auto::InitModule();
  // Comes after the InitModule calls, which would otherwise be free to overwrite the defaults.
  // Nothing is replayed to the hardware here, as LoadDefaults would do, since the interface has
  // not been opened yet.
  GetDefaults();
  T3AD::GetCorrections(T3Base::ADBoard, ADMeasure::DacToAdcDelay, ADMeasure::InputFilterTau,
                       ADMeasure::OutputFilterTau, ADMeasure::SampleCorrection);
}

void InitHardware() {
  // The setting found is put back, not TRUE, so a caller that had the timed switch off keeps it
  // off.
  const bool timed = T3Base::TimedRangeSwitch;
  T3Base::TimedRangeSwitch = false;
  T3Panel::LoadTheState();
  T3Base::TimedRangeSwitch = timed;
}

bool InitInterface(T3Types::AmplifierKind kind, ZRVBase::BoardType adBoard) {
  return DoInitInterface(kind, adBoard, true);
}

bool InitializeInterface(T3Types::AmplifierKind kind, ZRVBase::BoardType adBoard, bool allowSecondRack) {
  T3Base::BoardVersion = 0;
  Strings::Clear(T3Base::ExtEEPROMVersion1);
  Strings::Clear(T3Base::ExtEEPROMVersion2);
  const bool rackInterface =
      T3Base::ADBoard == ZRVBase::BoardQRN2400 || T3Base::ADBoard == ZRVBase::BoardQRN55;
  bool ok = T3AD::InitInterface(kind, adBoard, true);
  if (ok) {
    T3Panel::MapMuxAdc(true);
    // The probe runs under the kind that the AD/DA board implies, not the requested one; the
    // requested kind is put into T3Base and the state again once the probe is over.
    const T3Types::AmplifierKind probeKind = KindOfADBoard(T3Base::ADBoard);
    T3Base::AmplKind = probeKind;
    T3Types::State.ModelKind = probeKind;
    // IsTlv4 measures through the state's channels, so a provisional letter and the channels that
    // follow from it have to be in place first.
    T3Base::BoardVersion = ADBoardToVersion();
    SetAdcAndDacFields();
    bool amplifierFound = false;
    if (IsTlv4()) {
      char message[kNameSize] = {};
      std::int32_t firstError = 0;
      std::int32_t lastError = 0;
      // With loadScale FALSE no path reaches the loaders, which is why null pointers will do here.
      if (DoInitializeAndCheckForLife(message, firstError, lastError, probeKind, false, allowSecondRack,
                                      false, false, nullptr, nullptr) != 0) {
        // A failed probe is no failure of this call: the interface is opened afresh and that
        // result alone decides the return value.
        ok = T3AD::InitInterface(kind, adBoard, true);
      } else {
        amplifierFound = true;
        // The probe has cleared both texts on its way in, so the serial numbers can be copied only
        // after it.
        Strings::Assign(T3Base::ExtEEPROMVersion1, T3Base::SerialNumber1);
        if (Strings::Length(T3Base::SerialNumber2) > 0) {
          Strings::Assign(T3Base::ExtEEPROMVersion2, T3Base::SerialNumber2);
        }
      }
    }
    T3Base::AmplKind = kind;
    T3Types::State.ModelKind = kind;
    // The probe may have found a multi-board amplifier and set these; the caller gets them FALSE
    // in either case.
    T3Base::IsTlv3N = false;
    T3Types::State.IsTlv3N = false;
    if (rackInterface && !amplifierFound) {
      char text[T3Base::kTextSize] = {};
      // The letter is passed by reference, so the text's seventh character can become
      // T3Base::BoardVersion on a QRN 2400.
      if (IsQRNBoard(text, T3Base::BoardVersion, false, false)) {
        Strings::Assign(T3Base::ExtEEPROMVersion1, text);
        if (IsQRNBoard(text, T3Base::BoardVersion, true, true)) {
          Strings::Assign(T3Base::ExtEEPROMVersion2, text);
        }
      } else {
        // The same read once more, now with reporting on, so that a faulty text gets written out.
        // Its letter goes into a local and is dropped.
        char letter = 0;
        IsQRNBoard(text, letter, false, true);
      }
    }
  }
  VrnlBoards::FlushCache();
  return ok;
}

std::int32_t DoInitializeAndCheckForLife(std::span<char> message, std::int32_t& firstError,
                                         std::int32_t& lastError, T3Types::AmplifierKind kind,
                                         bool activeBoardOnly, bool allowSecondRack, bool detectKESP7,
                                         bool loadScale, FileLoaderProc scaleLoader,
                                         FileLoaderProc cFastLoader) {
  // Noted before the interface is touched: an interface that was closed on entry gets two more
  // seconds before the first access.
  const bool wasUp = InterfaceUp();
  T3AD::SetTlvType(kind, ZRVBase::BoardQRN2400);
  T3Panel::MapMuxAdc(true);
  if (!wasUp) VrnlBoards::Wait(2.0);
  firstError = 0;
  lastError = 0;
  // Mapping to the active board overrides the caller: a walk over the boards or a probe for KESP7
  // is not made then, whatever was asked for.
  if (T3Base::MapActiveBoard) {
    activeBoardOnly = true;
    detectKESP7 = false;
  }
  std::int32_t startBoard = 0;
  if (activeBoardOnly) {
    startBoard = T3Types::State.Board;
    SetAdcAndDacFields();
  } else {
    // The racks are counted anew, from their boards' version strings: till
    // then every board-wide step (the selectors' reading first) sees one.
    T3Base::FirstRackBoards = 1;
    T3Base::SecondRackBoards = 0;
    T3Base::T3Boards = 1;
    T3Base::IsSecondRack = false;
    T3Base::AllowSecondRack = allowSecondRack;
    Strings::Clear(T3Base::ExtEEPROMVersion1);
    Strings::Clear(T3Base::ExtEEPROMVersion2);
  }
  T3Panel::SetT3Board(startBoard);
  GetDefaults();
  // Written up front as the success text; it stands unless a later step puts a failure in its
  // place.
  Strings::Assign(message, "TLV3 initialized.");
  StartupTiming timing;

  Mouse::SetWaitCursor();
  if (!DoInitInterface(T3Base::AmplKind, T3Base::ADBoard, detectKESP7)) {
    lastError = T3Error::Error;
    if (firstError == 0) firstError = lastError;
    Strings::Assign(message, "TLV3 initialization failed: ");
    ErrorText(message);
    LoadDefaults();
    return lastError;
  }
  timing.Mark("          init AD-board: ");
  // Ends the start-up before any board is checked; the message is the one ActivateSelector
  // composed.
  if (!ActivateSelector(message, activeBoardOnly)) {
    lastError = kSelectorFailed;
    return lastError;
  }

  std::int32_t board = startBoard;
  for (;;) {
    Mouse::SetWaitCursor();
    VrnlBoards::Wait(1.0);
    // A silent board does not end the walk. The remaining checks still run, and the pending error
    // just keeps the records from being loaded.
    if (!MuxGainResponding()) {
      char text[kNameSize];
      NotRespondingText(text);
      Fail(message, firstError, lastError, T3Error::Error, text);
    }
    timing.Mark("               mux gain: ");
    VrnlBoards::Wait(0.1);
    if (!TestClipping()) {
      T3Error::Error = kClippingStuck;
      Fail(message, firstError, lastError, kClippingStuck, "TLV3 clipping indicator cannot be cleared.");
    }
    timing.Mark("          test clipping: ");
    Mouse::SetWaitCursor();
    // Unlike the gain and clipping checks this one ends the start-up, because names, records and
    // channels all rest on the letter and serial number it finds.
    if (!GetVersion()) {
      ReportVersionFailure(message, lastError, board);
      return lastError;
    }
    timing.Mark("             GetVersion: ");
    // Needs the serial number from GetVersion. The C-fast name is derived from the scale name, so
    // it has to come second.
    DefaultScaleName(ScaleFileName, false);
    DefaultCFastName(CFastFileName, ScaleFileName, false);
    // lastError is carried from board to board: once board 0 has failed a check, boards 1 and up
    // are still tested but get no records loaded.
    if (loadScale && lastError == 0 && InterfaceUp()) {
      Mouse::SetWaitCursor();
      DoLoadScaleFiles(message, firstError, lastError, scaleLoader, cFastLoader);
    }
    // Replays the state after the records were taken over, so that the gain check below measures
    // the board with them in force.
    InitHardware();
    timing.Mark("          init hardware: ");
    VrnlBoards::Wait(1.0);
    // Far stricter than the first check: a gain of 0.5 passes there as a sign of life (at least
    // 0.1) but fails here (0.8 to 1.2).
    if (!MuxGainOK()) {
      T3Error::Error = kMuxGainNotOK;
      Fail(message, firstError, lastError, kMuxGainNotOK, "TLV3 malfunction: Mux-gain is unreasonable.");
    }
    VrnlBoards::Wait(0.1);
    CopySerialToRack(board);
    if (activeBoardOnly) break;
    InitializeSelectors(message, firstError, lastError, loadScale, scaleLoader, cFastLoader);
    // Advances board through the reference; FALSE covers both the normal end of the walk and a
    // board that cannot be selected, which lastError tells apart.
    if (!ActivateNextBoard(message, firstError, lastError, board, T3Base::AllowSecondRack)) break;
    // Like the start board, the board's records come in at its selector's
    // first position, wherever a test or the operator left it.
    if (T3Base::MaxSelectors > 0) T3Panel::SetSelector(1);
  }
  // The first ActivateSelector ran while one board was counted; this pass is for the boards found
  // since.
  if (!activeBoardOnly && T3Base::T3Boards > 1 &&
      !ActivateCountedSelectors(message, firstError, lastError, loadScale, scaleLoader, cFastLoader)) {
    return lastError;
  }
  T3Panel::SetT3Board(startBoard);
  timing.Total();
  return lastError;
}

std::int32_t InitializeAndCheckForLife(std::span<char> message, std::int32_t& firstError,
                                       std::int32_t& lastError, T3Types::AmplifierKind kind,
                                       bool activeBoardOnly, bool allowSecondRack, bool loadScale,
                                       FileLoaderProc scaleLoader, FileLoaderProc cFastLoader) {
  DoInitializeAndCheckForLife(message, firstError, lastError, kind, activeBoardOnly, allowSecondRack, true,
                              loadScale, scaleLoader, cFastLoader);
  // Done after failures too, so an error text also carries the title of the attached kind.
  ReplaceAmplType(message);
  // With force FALSE the letter and the counts passed here are not used; T3Base already holds
  // them.
  FinishInitialization(false, T3Base::BoardVersion, T3Base::FirstRackBoards, T3Base::SecondRackBoards);
  return lastError;
}

void FinishInitialization(bool force, T3Types::BoardVersionLetter letter, std::int32_t firstRackBoards,
                          std::int32_t secondRackBoards) {
  // The loops below select one board after another, so the entry board has to be remembered.
  const std::int32_t enteredBoard = T3Types::State.Board;
  char forced = 0;
  if (force && letter != 0) {
    if (firstRackBoards < 1) firstRackBoards = 1;
    T3Base::BoardVersion = letter;
    T3Base::FirstRackBoards = firstRackBoards;
    T3Base::SecondRackBoards = secondRackBoards;
    // A rack counts as tetral at exactly four boards. Counts of 4 and 1 give TetralRack1 TRUE,
    // TetralRack2 FALSE, T3Boards 5 and IsTlv3N TRUE.
    T3Base::TetralRack1 = firstRackBoards == 4;
    T3Base::TetralRack2 = secondRackBoards == 4;
    T3Base::T3Boards = firstRackBoards + secondRackBoards;
    T3Base::IsTlv3N = T3Base::T3Boards > 1;
    T3Types::State.IsTetral = T3Panel::IsTetral();
    char text[T3Base::kTextSize] = {};
    if (ReadFileVersion(text) && SafeSerial(text)) {
      Strings::Substring(T3Base::SerialNumber, text, 0, 6);
      Strings::Assign(T3Scale::Scale.SerialNumber, T3Base::SerialNumber);
    }
    forced = letter;
  }
  // With a closed interface no board reports its channels, so two racks get 8 DAC and 16 ADC
  // channels by assumption, and the remap is set just as ProbeSecondRack would set it.
  if (!InterfaceUp()) {
    if (T3Base::SecondRackBoards > 0) {
      ZRVBase::NumberDacChannels = 8;
      ZRVBase::NumberAdcChannels = 16;
      T3Base::IsTlv3N = T3Base::T3Boards > 1;
      T3Types::State.IsTlv3N = T3Base::IsTlv3N;
      T3Base::RemapRack2 = T3Base::ADBoard == ZRVBase::BoardQRN2400;
      ZRV::SetRemap(T3Base::RemapRack1, T3Base::RemapRack2);
    }
    T3AD::SetInitParameters();
  }
  // Takes precedence over a letter given by the caller, and forces 'Z' even when force is FALSE.
  if (TellTaleFile::Exists("T3CCHigh.On")) forced = 'Z';
  if (forced != 0) {
    std::uint16_t hardwareVersion = 0;
    // For a letter without option bits both T3Base fields stay, and the loop below spreads those
    // current values instead.
    if (BoardVersionToHardwareVersion(forced, hardwareVersion)) {
      T3Base::HardwareVersion = hardwareVersion;
      T3Base::BoardVersion = forced;
    }
    if (T3Base::IsMeasuredBoard(T3Base::BoardVersion)) {
      Strings::Clear(T3Base::SerialNumber);
      Strings::Clear(T3Scale::Scale.SerialNumber);
    }
    for (std::int32_t b = 0; b < T3Base::T3Boards; ++b) {
      // ForceState works on the selected board, so it is called on both sides of the switch:
      // before it for the board being left, after it for board b.
      ForceState(T3Base::HardwareVersion, T3Base::BoardVersion);
      T3Panel::SetT3Board(b);
      ForceState(T3Base::HardwareVersion, T3Base::BoardVersion);
      if (!InterfaceUp()) T3Panel::LoadTheState();
      if (T3Base::BoardVersion == 'Z') T3Panel::SetCCRange(1, false);
    }
  }
  if (T3Base::T3Boards > 1 && T3Base::AmplKind == T3Types::KindTlv3 && !T3Base::KESP7Active) {
    T3Base::MaxDigBitOut = 7;
  }
  for (std::int32_t b = 0; b < T3Base::T3Boards; ++b) {
    T3Panel::CopyT3BaseFields();
    T3Panel::SetT3Board(b);
    T3Panel::Reset();
    // -2 in place of a channel number marks a board without an internal Vmon; both Imon entries
    // take the same channel.
    T3Base::BoardState.BoardVmonAdc = T3Types::State.HasInternalVmon ? T3Types::State.VmonAdc : -2;
    T3Base::BoardState.BoardImonAdc3 = T3Types::State.ImonAdc;
    T3Base::BoardState.BoardImonAdc1 = T3Types::State.ImonAdc;
  }
  // With a single board the loop has already ended on board 0.
  if (T3Base::T3Boards > 1) T3Panel::SetT3Board(enteredBoard);
  if (!InterfaceUp()) {
    // The text is a throwaway: a selector that fails with the interface closed is not reported.
    char text[kNameSize] = {};
    ActivateSelector(text, false);
  }
  T3Panel::Flush();
  // From here on ErrorText would say "no error". Callers of InitializeAndCheckForLife have to go
  // by its result and the two codes it hands back.
  T3Error::Error = 0;
  VrnlEEPROM::Error = 0;
}

void Shutdown() {
  if (T3Base::Initialized) {
    // Must come before T3AD::Shutdown, while the boards can still be reached. Counting down leaves
    // board 0 selected, and clearing Initialized makes a second call skip the loop.
    for (std::int32_t b = T3Base::T3Boards - 1; b >= 0; --b) {
      T3Panel::SetT3Board(b);
      T3Panel::SetMode(kVoltageClamp);
    }
    T3Base::Initialized = false;
  }
  T3AD::Shutdown();
}

// ---- Steps of the start-up -------------------------------------------------------

bool MuxGainResponding() {
  T3Types::State.IsTetral = true;
  const bool chipSelect = HasChipSelectForEEPROM();
  if (chipSelect) {
    // A chip select shows a newer board, so the default letter of the AD/DA board replaces the old
    // one; without it the letter in force stays and is judged by IsOldBoard.
    T3Base::BoardVersion = ADBoardToVersion();
  } else {
    T3Base::UseSelectProc = false;
  }
  SetAdcAndDacFields();
  bool responding = GetMuxGain() >= 0.1;
  const bool oldBoard = T3Base::IsOldBoard(T3Base::BoardVersion);
  // The second try uses the channels of a multi-board amplifier, which SetAdcAndDacFields fills in
  // after the flag has changed. If that is silent too, the flag goes back to FALSE.
  if (!responding && oldBoard) {
    T3Base::IsTlv3N = true;
    T3Types::State.IsTlv3N = true;
    SetAdcAndDacFields();
    responding = GetMuxGain() >= 0.1;
    if (!responding) T3Base::IsTlv3N = false;
  }
  T3Types::State.IsTlv3N = T3Base::IsTlv3N;
  SetAdcAndDacFields();
  // The two flags must differ: chip select with a newer letter, or none with an old one. A good
  // gain with both TRUE or both FALSE is still error 5.
  if (responding && chipSelect != oldBoard) {
    T3Panel::SetT3Board(T3Types::State.Board);
    return true;
  }
  T3Error::Error = kNoMuxGain;
  return false;
}

double GetMuxGain() {
  // Has to be created before the measurement, as WriteReading asks it whether the quit came in
  // between.
  const ZRV::CutShortWatch watch;
  T3Panel::SetMux(kMuxStimulus);
  const double gain = T3Measure::Gain(T3Types::State.StimDac, T3Types::State.MuxAdc, 1.0, false, true);
  T3Panel::SetMux(kMuxRest);
  // The echo line gets the signed gain; callers see the magnitude, so an inverted signal still
  // counts as an answer.
  WriteReading("MuxGain:  ", gain, "", watch);
  return std::fabs(gain);
}

void WriteReading(std::span<const char> label, double value, std::span<const char> unit,
                  const ZRV::CutShortWatch& watch) {
  if (!DoDebug || watch.NeverBegan()) return;
  TermIO::WriteString(label);
  if (watch.CutShort()) {
    TermIO::WriteLine("cut short: the program quits.");
    return;
  }
  TermIO::WriteEngineering(value, 6, 6);
  TermIO::WriteLine(unit);
}

bool MuxGainOK() {
  // Measured once and kept, so that both limits judge the same reading.
  const double gain = GetMuxGain();
  return gain >= 0.8 && gain <= 1.2;
}

bool TestClipping() {
  // With no stimulus and the lowest range and gain index nothing should drive the board into
  // clipping, so a flag that stays set points to the indicator itself.
  T3AD::SetDacReal(T3Types::State.StimDac, 0.0, false);
  T3Panel::SetRange(0);
  T3Panel::SetGain(0);
  VrnlBoards::Wait(0.05);
  // The reads a board switch has the panel ignore would only repeat the
  // flags from before it, and a stuck indicator would pass the test.
  while (T3Base::BoardLatchSwitched > 0) T3Panel::ReadClipping();
  if (!T3Panel::IsClipping()) return true;
  VrnlBoards::Wait(0.05);
  return !T3Panel::IsClipping();
}

bool ActivateSelector(std::span<char> message, bool keepPosition) {
  // Read before the activation, which could move the selector; keepPosition returns to this value.
  const std::int32_t position = T3Types::State.Selector;
  // The selectors' chips are read on every rack: only they tell whether
  // there are any. What the start-up said so far stands unless one fails.
  std::array<char, 256> said{};
  Strings::Assign(said, message);
  const bool ok = T3Selector::ActivateSelector(message);
  if (ok) {
    Strings::Assign(message, said);
  } else {
    Strings::Insert(message, "TLV3 initialization failed: ", 0);
  }
  // Reached after failures as well: without selectors the filters stay narrow and no position is
  // set.
  if (T3Base::MaxSelectors <= 0) return ok;
  if (ok) T3Base::ScaleFromDisk = true;
  // The position suffix needs the "*": ".TL1_2", board 1 at position 2, does not fit ".TL?".
  Strings::Assign(T3ScaleFiles::ScaleSearch, "SC*.TL*");
  Strings::Assign(T3ScaleFiles::CFastSearch, "CF*.TL*");
  T3Panel::SetSelector(keepPosition ? position : 1);
  return ok;
}

void InitializeSelectors(std::span<char> message, std::int32_t& firstError, std::int32_t& lastError,
                         bool loadScale, FileLoaderProc scaleLoader, FileLoaderProc cFastLoader) {
  // Position 1 was handled by the board walk itself, so with no selector or a single probe there
  // is nothing left to do.
  if (T3Base::MaxSelectors < 2) return;
  for (std::int32_t position = 2; position <= T3Base::MaxSelectors; ++position) {
    Mouse::SetWaitCursor();
    T3Panel::SetSelector(position);
    if (loadScale && lastError == 0 && InterfaceUp()) {
      DoLoadScaleFiles(message, firstError, lastError, scaleLoader, cFastLoader);
    }
    // Runs even when the loading was skipped because of an earlier error, so every position is
    // replayed once.
    InitHardware();
  }
  T3Panel::SetSelector(1);
}

bool ActivateCountedSelectors(std::span<char> message, std::int32_t& firstError, std::int32_t& lastError,
                              bool loadScale, FileLoaderProc scaleLoader, FileLoaderProc cFastLoader) {
  const std::int32_t probes = T3Base::MaxSelectors;
  // As at the start of the start-up, a refusal ends it and is what the
  // operator is told, whatever a board's records said before.
  if (!ActivateSelector(message, false)) {
    lastError = kSelectorFailed;
    return false;
  }
  // An unchanged count means the walk has already visited the further positions. If it went from 0
  // to 3, positions 2 and 3 of each board are caught up on; the caller selects the start board
  // again afterwards.
  if (T3Base::MaxSelectors == probes) return true;
  for (std::int32_t board = 0; board < T3Base::T3Boards; ++board) {
    T3Panel::SetT3Board(board);
    InitializeSelectors(message, firstError, lastError, loadScale, scaleLoader, cFastLoader);
  }
  return true;
}

bool ActivateNextBoard(std::span<char> message, std::int32_t& firstError, std::int32_t& lastError,
                       std::int32_t& board, bool allowSecondRack) {
  board += 1;
  if (board >= kMaxBoards) return false;
  bool probing = false;
  // With four boards counted, index 4 is past the end and starts the probe, which raises T3Boards
  // to 5 so that board 4 can be selected.
  if (board >= T3Base::T3Boards) {
    probing = ProbeSecondRack(allowSecondRack);
    if (!probing) return false;
  }
  T3Panel::SetT3Board(board);
  SetAdcAndDacFields();
  // Whether the selection worked is seen from the state alone: it has to name the new board.
  if (T3Types::State.Board != board) {
    if (probing) T3Base::T3Boards -= 1;
    T3Error::Error = kBoardNotSelected;
    Fail(message, firstError, lastError, kBoardNotSelected,
         "TLV3 malfunction: amplifier board cannot be selected.");
    return false;
  }
  InitHardware();
  if (!probing) return true;
  // Takes the trial board back out of the count; for a rack that answers, the board's version
  // string brings the real number later in GetVersion.
  T3Base::T3Boards -= 1;
  if (MuxGainResponding()) return true;
  // A second rack that stays silent is no failure: neither lastError nor the message is touched.
  // The counts and remap are undone and board 0 selected before the rack interface's text is
  // tried.
  T3Base::SecondRackBoards = 0;
  T3Base::RemapRack2 = false;
  T3Panel::SetT3Board(0);
  char text[T3Base::kTextSize] = {};
  char letter = 0;
  if (IsQRNBoard(text, letter, true, true)) Strings::Assign(T3Base::ExtEEPROMVersion2, text);
  return false;
}

void ReplaceAmplType(std::span<char> message) {
  T3Types::AmplifierKind kind = T3Base::AmplKind;
  // Letter 0 means no board was identified. AD/DA boards outside these three keep the kind in
  // force, and the title follows the kind either way.
  if (T3Base::BoardVersion == 0) {
    if (T3Base::ADBoard == ZRVBase::BoardQRN55 || T3Base::ADBoard == ZRVBase::BoardQRN2400 ||
        T3Base::ADBoard == ZRVBase::BoardZRV28) {
      kind = KindOfADBoard(T3Base::ADBoard);
    }
    T3Base::GetName(kind, T3Base::Title);
  }
  if (kind == T3Types::KindTlv3) return;
  const int at = Strings::Search(message, "TLV3", 0);
  if (at < 0) return;
  // Cuts the four characters of "TLV3" and puts the title at the same index, so "TLV3
  // initialized." becomes the title followed by " initialized.".
  Strings::DelString(message, at, 4);
  Strings::Insert(message, T3Base::Title, at);
}

void CopySafeState(T3Types::AmplifierState& copy) {
  // Only the copy is altered; the live state and the hardware stay as they are.
  copy = T3Types::State;
  copy.VHold = 0.0;
  copy.Mode = kVoltageClamp;
  copy.RsOn = false;
  copy.TestDacPath = 0;
  copy.Mux = kMuxRest;
}

void ErrorText(std::span<char> text) {
  const int code = T3Error::Error;
  if (code == kAdaError) {
    ZRV::ConcatErrorText(text);
    return;
  }
  const char* message = "unknow error";
  // The bound keeps codes from 33 up out of the table, and the null entries fall back to the same
  // general text.
  if (code < static_cast<int>(kErrorTexts.size()) && kErrorTexts[code] != nullptr) {
    message = kErrorTexts[code];
  }
  Strings::Concat(text, std::span<const char>(message, std::strlen(message) + 1));
}

T3Types::AmplifierKind KindOfADBoard(ZRVBase::BoardType board) {
  switch (board) {
    case ZRVBase::BoardQRN55:
      return T3Types::KindTlv4USB;
    case ZRVBase::BoardQRN2400:
      return T3Types::KindTlv4;
    case ZRVBase::BoardZRV28:
      return T3Types::KindTlv4Plus;
    default:
      return T3Types::KindTlv3;
  }
}

void GetDefaults() {
  T3Scale::LoadDefaults();
  T3Panel::GetDefaultState();
}

// For the points where the start-up gives up: the defaults are replayed as well, so the hardware
// does not stay on a half-prepared state.
void LoadDefaults() {
  GetDefaults();
  T3Panel::LoadTheState();
}

void SetAdcAndDacFields() {
  // Stored first because FillAdcAndDac is handed nothing but the state. Call this again after a
  // change of BoardVersion or IsTlv3N, or measurements go to the old channels.
  T3Types::State.BoardVersion = T3Base::BoardVersion;
  T3Panel::FillAdcAndDac(T3Types::State);
}

}  // namespace T3Init
