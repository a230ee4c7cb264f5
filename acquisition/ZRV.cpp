// Board types, state, opening, initialisation, closing, errors and the small
// setters of the AD/DA layer.
#include "acquisition/ZRV.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "acquisition/ADTimerTask.h"
#include "acquisition/QRN24.h"
#include "acquisition/QRN2400.h"
#include "acquisition/QRN28.h"
#include "acquisition/QRN55Interface.h"
#include "acquisition/QRN55Tools.h"
#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRVDebug.h"
#include "acquisition/ZRVLibrary.h"
#include "acquisition/ZRVState.h"
#include "foundation/Decode.h"
#include "foundation/RealTime.h"
#include "foundation/Strings.h"
#include "foundation/TellTaleFile.h"
#include "foundation/TermIO.h"
#include "shell/Mouse.h"

namespace ZRV {

namespace Internal {

// The one state record of the layer. Z.state becomes StateOpen in Open and again in ForceHalt, and
// StateClosed in Close. Z.result holds the latest status, so a later call such as a halt
// overwrites the one before.
ModuleState Z;

namespace {

// The error text is composed on whichever thread finds the error (the timer
// task's too) and read by the main thread.
std::mutex errorTextMutex;

constexpr double kRetryWait = 0.1;
// Counts calls, not waits: eleven tries have ten waits of 0.1 s between them, so a board that does
// not recover costs about a second plus the time of the calls.
constexpr int kRetries = 11;

constexpr std::int32_t kRequiredMajor = 19;
constexpr std::int32_t kRequiredMinor = 1;
constexpr std::int32_t kNewestMajor = 10000;

// FIFO counter test: an input-only acquisition of this many samples at this
// interval must count within the time.
constexpr std::int32_t kCounterSamples = 16000;
constexpr double kCounterInterval = 1e-4;
constexpr double kCounterPoll = 0.001;
constexpr double kCounterTime = 1.0;

constexpr int kCounterIllegal = 1;
constexpr int kCounterStill = 2;
constexpr int kCounterCounts = 3;

// Rests on the numeric order of BoardType: a new type numbered up to BoardQRN2400 would count as a
// library board, and Open would load the library for it.
bool IsLibraryBoard(BoardType type) { return type <= ZRVBase::BoardQRN2400; }

// Sets the values that depend on the type to defaults before the device is known; DoInitInterface
// later replaces the FIFO length and, for the QRN types, the channel counts with what the board
// allows. It also clears zrv28Mode, so a mode must be set after the type.
void SelectBoardType(BoardType type) {
  Z.zrv28Mode = 0;
  Z.pipelineLength = 0;
  ZRVBase::MaxInVolts = 10.24;
  ZRVBase::MinInVolts = -10.24;
  ZRVBase::MaxOutVolts = 10.24;
  ZRVBase::MinOutVolts = -10.24;
  switch (type) {
    case ZRVBase::BoardZRV24:
      ZRVBase::SecPerTick = 1e-6;
      ZRVBase::FIFOLength = 0x3FFF;
      break;
    case ZRVBase::BoardZRV28:
      ZRVBase::SecPerTick = 1.25e-6;
      ZRVBase::FIFOLength = 0x40000;
      break;
    case ZRVBase::BoardQRN2400: {
      std::int32_t in = 0;
      std::int32_t out = 0;
      QRN2400_GetDigChanOffsets(in, out);
      // Each rack has three digital ports in a row, so a port of the second rack is the first
      // rack's plus 3. With out = 8, the fast, TLV and user outputs are 8, 9 and 10, and the
      // second TLV output is 12. The inputs run in another order: fast, user, TLV.
      Z.fastOutPort = out;
      Z.tlvOutPort = out + 1;
      Z.userOutPort = out + 2;
      Z.fastInPort = in;
      Z.userInPort = in + 1;
      Z.tlvInPort = in + 2;
      ZRVBase::SecPerTick = 5e-6;
      ZRVBase::FIFOLength = 0x100000;
      break;
    }
    case ZRVBase::BoardQRN55:
    case ZRVBase::BoardNone:
      ZRVBase::SecPerTick = 5e-6;
      ZRVBase::FIFOLength = 0x10000;
      break;
    default:
      type = ZRVBase::BoardZRV24;
      ZRVBase::SecPerTick = 1e-6;
      ZRVBase::FIFOLength = 0x3FFF;
      break;
  }
  Z.boardType = type;
  Z.activeUnits = 1;
  ZRVBase::NumberDacChannels = 4;
  ZRVBase::NumberAdcChannels = 8;
  ZRVBase::NumberDigOutChannels = 1;
  ZRVBase::NumberDigInChannels = 1;
  ZRVBase::MinSamplingTime = 5e-6;
  ZRVBase::MaxSamplingTime = 0.05;
  if (type != ZRVBase::BoardZRV28) std::fill(std::begin(Z.adcRange), std::end(Z.adcRange), 0);
  SetScalingFactors();
  RemapAdc();
}

// Names the model and, where it tells boards apart, the slot: numbers 0 to 2 are PCI and those
// from 3 on USB, so board 4 reads [USB-1]. A QRN-2400 shows a number only when it is not board 0.
void BoardPrefix(std::span<char> text) {
  const auto number = [&text] {
    Strings::Concat(text, Z.boardNumber < 3 ? "[PCI-" : "[USB-");
    Decode::Integer(Z.boardNumber % 3, text, 0);
    Strings::Concat(text, "]");
  };
  switch (Z.boardType) {
    case ZRVBase::BoardZRV24:
    case ZRVBase::BoardZRV28:
      ZRVBase::ToInterfaceName(Z.boardType, text);
      number();
      break;
    case ZRVBase::BoardQRN2400:
      ZRVBase::ToInterfaceName(Z.boardType, text);
      if (Z.boardNumber > 0) number();
      break;
    case ZRVBase::BoardQRN55:
      ZRVBase::ToInterfaceName(Z.boardType, text);
      break;
    default:
      Strings::Assign(text, "Unknown AD/DA-board. ");
      return;
  }
  Strings::Concat(text, " error: ");
}

// Repeats the call while it gives a status the board may recover from,
// 0.1 s apart, turning the wait cursor.
template <typename Call>
std::int32_t Retry(Call call, bool (*again)(std::int32_t status)) {
  std::int32_t status = call();
  for (int attempt = 1; attempt < kRetries && again(status); ++attempt) {
    SpinCursorIfShown();
    RealTime::Wait(kRetryWait);
    status = call();
  }
  return status;
}

// No record for a size of 0: the open then fails in the library.
bool AllocateRecord(std::int32_t size) {
  Z.record.reset(size > 0 ? new (std::nothrow) std::byte[static_cast<std::size_t>(size)] : nullptr);
  Z.handle = Z.record.get();
  return size <= 0 || Z.record != nullptr;
}

// Z.record owns the memory of a ZRV-24 or ZRV-28 and Z.handle only points to it, so both go
// together. A QRN-2400 handle comes from QRN2400_OpenDevice and has no record; dropping it here
// does not close the device, which Close does first.
void ReleaseHandle() {
  Z.record.reset();
  Z.handle = nullptr;
}

bool ValidVersion() {
  char message[256] = "";
  if (Z.boardType == ZRVBase::BoardQRN55) {
    return QRN55Interface::ValidateFpgaVersion(message) || Fail(message);
  }
  std::int32_t major = 0;
  std::int32_t minor = 0;
  if (!Check(QRN2400_GetDriverVersion(Z.handle, major, minor))) return false;
  std::int32_t requiredMajor = kRequiredMajor;
  std::int32_t requiredMinor = kRequiredMinor;
  if (TellTaleFile::Exists("ZRVVersion.On")) {
    const double version = TellTaleFile::Number("ZRVVersion.On");
    requiredMajor = Round(version);
    requiredMinor = Round(100.0 * version) - 100 * requiredMajor;
  }
  const auto version = [&message](std::int32_t first, std::int32_t second) {
    Strings::Concat(message, "v");
    Decode::Integer(first, message, 0);
    Strings::Concat(message, "x");
    Decode::Integer(second, message, 0);
  };
  // The major number decides, and the minor counts only when the majors are equal: against 19 and
  // 1, a driver 18 and 9 is too old, as is 19 and 0, while 20 and 0 is not. A part given as -1
  // skips this refusal.
  const bool older = major < requiredMajor || (major == requiredMajor && minor < requiredMinor);
  if (older && major != -1 && minor != -1) {
    Strings::Assign(message, "ZRV driver (");
    version(major, minor);
    Strings::Concat(message, ") must be at least ");
    version(requiredMajor, requiredMinor);
    Strings::Concat(message, ".");
    return Fail(message);
  }
  if (major > kNewestMajor) {
    Strings::Assign(message, "Present ZRV driver (");
    version(major, minor);
    Strings::Concat(message, ") is incompatible. It cannot be newer than v");
    Decode::Integer(kNewestMajor, message, 0);
    Strings::Concat(message, ".");
    return Fail(message);
  }
  return true;
}

// Opens and initialises the board; FALSE (closed) on failure.
bool DoInitInterface() {
  {
    const std::lock_guard lock(errorTextMutex);
    Strings::Clear(ZRVBase::ErrorText);
  }
  ZRVBase::DigitalOutState = 0;
  Z.sequenceLength = -1;
  Z.fifoReset = false;
  std::int32_t boardFifo = ZRVBase::FIFOLength;
  const std::int32_t defaultFifo = ZRVBase::FIFOLength;
  if (!Open(true)) return false;
  if (!ValidVersion()) {
    Close();
    return false;
  }
  switch (Z.boardType) {
    case ZRVBase::BoardZRV24:
      Z.result = QRN24_Initialize(Z.handle);
      boardFifo = 0x3FFF;
      break;
    case ZRVBase::BoardZRV28:
      Z.result = QRN28_Initialize(Z.handle, Z.zrv28Mode);
      if (Z.result == 0) boardFifo = QRN28_GetFIFOSize(Z.handle);
      break;
    case ZRVBase::BoardQRN2400: {
      // Only the optical-link status is tried again here; another failure ends the loop at once,
      // whereas Open repeats the QRN-2400's opening on every nonzero status.
      Z.result = Retry(
          [] { return QRN2400_Initialize(Z.handle, Z.syncMode, Z.masterSerial, Z.slaveSerial); },
          [](std::int32_t status) { return status == kStatusOpticalLink; });
      if (Z.result != 0) break;
      const auto isQRN2400 = [](std::uint32_t serial) {
        // The upper 16 bits of the serial number tell the model: 55050241 is 840 * 65536 + 1 and
        // passes, as does a serial with all bits set. A rack that fails is treated as a ZRV-2400,
        // whose inputs RemapAdc leaves in order.
        return serial == 0xFFFFFFFFu || (serial >> 16) == 840;
      };
      Z.rackIsQRN2400[0] = isQRN2400(Z.masterSerial);
      Z.rackIsQRN2400[1] = isQRN2400(Z.slaveSerial);
      std::int32_t dacs = 0;
      std::int32_t adcs = 0;
      std::int32_t racks = 0;
      Z.result = QRN2400_GetInfo(Z.handle, boardFifo, dacs, adcs, racks);
      if (Z.result == 0) {
        ZRVBase::NumberDacChannels = std::clamp(dacs, 0, 8);
        ZRVBase::NumberAdcChannels = std::clamp(adcs, 0, 16);
        Z.activeUnits = std::clamp(racks, 1, 2);
      }
      if (!Z.rackIsQRN2400[0]) TermIO::WriteLine("Rack 1 is ZRV-2400");
      if (!Z.rackIsQRN2400[1]) TermIO::WriteLine("Rack 2 is ZRV-2400");
      // SelectBoardType built the map before the racks were identified; it is built again now that
      // rackIsQRN2400 is known.
      RemapAdc();
      break;
    }
    case ZRVBase::BoardQRN55: {
      std::int32_t dacs = 0;
      std::int32_t adcs = 0;
      std::int32_t units = 0;
      Z.result = QRN55Interface::GetInfo(boardFifo, dacs, adcs, units);
      if (Z.result == 0) {
        ZRVBase::NumberDacChannels = std::clamp(dacs, 0, 8);
        ZRVBase::NumberAdcChannels = std::clamp(adcs, 0, 16);
        Z.activeUnits = std::clamp(units, 1, 2);
      }
      break;
    }
    default:
      break;
  }
  if (Z.result == 0) {
    // The shorter of wish and board wins: a default of 65,536 on a board that reports 262,144
    // stays 65,536, while a request of 500,000 is cut to 262,144. boardFifoSize keeps the full
    // size, by which TestFIFOCounter judges late counts.
    const std::int32_t wanted = Z.requestedFifoLength > 0 ? Z.requestedFifoLength : defaultFifo;
    ZRVBase::FIFOLength = std::min(boardFifo, wanted);
    Z.boardFifoSize = boardFifo;
    return true;
  }
  if (Z.result != -1) ReportError();
  Close();
  return false;
}

// Starts an input-only acquisition on the first input of each unit and
// watches its FIFO counter: kCounterCounts when it counts up, kCounterIllegal
// for a count outside what the board can hold, kCounterStill when it does
// not count within a second, 0 when the acquisition does not start. The
// acquisition stays within the FIFO: with a shorter FIFO than its usual
// 16,000 samples the timer task would take away the values it counts.
int TestFIFOCounter(std::int32_t units) {
  ForceHalt();
  const std::int32_t adcList[2] = {0, ZRVBase::NumberAdcChannels / std::max(Z.activeUnits, 1)};
  const std::int32_t dacList[1] = {0};
  // The units share the FIFO: a length of 20,000 allows 10,000 samples on each of two units, not
  // the usual 16,000.
  const std::int32_t samples = std::min(kCounterSamples, ZRVBase::FIFOLength / std::max(units, 1));
  double interval = kCounterInterval;
  bool immediate = false;
  if (!StartStimAndSample(0, units, 0, samples, 0, dacList, adcList, interval, {}, {},
                          immediate, true, false)) {
    return 0;
  }
  const double t0 = RealTime::GetTime();
  GetReadAvailable();
  std::int32_t first = 0;
  for (;;) {
    RealTime::Wait(kCounterPoll);
    // The count may lie below zero by the length of the pipeline and one more: with pipelineLength
    // 0, -1 is still accepted and -2 is illegal.
    const std::int32_t count = GetReadAvailable();
    const double now = RealTime::GetTime();
    // A poll late by more than the requested FIFO's time finds the board
    // still counting into the rest of its own FIFO: only a count beyond
    // what the board holds is illegal.
    if (count > std::max(Z.boardFifoSize, ZRVBase::FIFOLength) || count < -(Z.pipelineLength + 1)) {
      return kCounterIllegal;
    }
    // One positive count proves nothing, as it could be stuck. The first is kept and only a larger
    // one passes: 40 then 40 goes on polling, 40 then 80 counts.
    if (count > 0) {
      if (first == 0) {
        first = count;
      } else if (count > first) {
        ForceHalt();
        return kCounterCounts;
      }
    }
    if (now > t0 + kCounterTime) return kCounterStill;
  }
}

// Tries the first unit alone before all of them together, so a failure of the second run can be
// laid to the second unit. On FALSE the board has been halted and closed.
bool BoardIsCounting() {
  // The halt sets the result: release the board first, then report.
  const auto fail = [](const char* message) {
    ForceHalt();
    Close();
    return Fail({message, std::strlen(message) + 1});
  };
  switch (TestFIFOCounter(1)) {
    case kCounterCounts:
      if (Z.activeUnits == 1 || TestFIFOCounter(Z.activeUnits) == kCounterCounts) return true;
      return fail(Z.boardType == ZRVBase::BoardQRN55
                      ? "- 2. unit not incrementing. Please, check SYNC connection."
                      : "- 2. unit not incrementing.");
    case kCounterIllegal:
      return fail("illegal FIFO counter. Please, check power and connections.");
    case kCounterStill:
      return fail("not incrementing. Please, check power and connections.");
    default: {
      // The acquisition did not start. The status is reported while the board is still open, then
      // saved, because ForceHalt overwrites Z.result with the status of the stop and GetLastError
      // would give that instead. A status of 0 is made -1 so that this failure does not read as
      // success.
      if (Z.result == 0) Z.result = -1;
      ReportError();
      const std::int32_t result = Z.result;
      ForceHalt();
      Close();
      Z.result = result;
      return false;
    }
  }
}

// Interleaves the two halves of a block of eight: for block 0, channels 0 to 7 map to 0, 4, 1, 5,
// 2, 6, 3, 7. Block 8 does the same with 8 added throughout.
void DoRemapAdc(std::int32_t block) {
  for (std::int32_t i = 0; i < 4; ++i) {
    Z.adcMap[block + 2 * i] = block + i;
    Z.adcMap[block + 2 * i + 1] = block + i + 4;
  }
}

}  // namespace

void ReportError() {
  char message[256] = "";
  const std::int32_t result = Z.result;
  if (IsLibraryBoard(Z.boardType) && !Z.libraryLoaded) {
    if (result == ZRVLibrary::kLibraryNotFound) {
      Strings::Assign(message, "ZRV Library not found. Please, check driver installation.");
    } else {
      Strings::Assign(message, "ZRV Library not loaded.");
    }
  } else {
    switch (Z.boardType) {
      case ZRVBase::BoardZRV24:
        QRN24_GetStatusText(Z.handle, result, message);
        if (result == 1) Strings::Concat(message, " Please, check power and connections.");
        break;
      case ZRVBase::BoardZRV28:
        QRN28_GetStatusText(Z.handle, result, message);
        if (result == 1) Strings::Concat(message, " Please, check power and connections.");
        break;
      case ZRVBase::BoardQRN2400:
        if (result == kStatusOpticalLink) {
          Strings::Assign(message, "Optical link not working. Please, check power and connections.");
        } else {
          QRN2400_GetStatusText(Z.handle, result, message);
        }
        break;
      case ZRVBase::BoardQRN55:
        // The interface's status 4 needs no report.
        if (result == 4) return;
        QRN55Interface::GetErrorText(result, message);
        break;
      default:
        break;
    }
  }
  ReportErrorString(message);
}

// Composes in a local buffer and holds the lock only for the copy. WriteError takes the same
// mutex, which is not recursive, so calling it inside the block would deadlock.
void ReportErrorString(std::span<const char> message) {
  char text[256] = "";
  BoardPrefix(text);
  Strings::Concat(text, message);
  {
    const std::lock_guard lock(errorTextMutex);
    Strings::Assign(ZRVBase::ErrorText, text);
  }
  WriteError();
}

bool Check(std::int32_t status) {
  Z.result = status;
  if (status != 0) ReportError();
  return status == 0;
}

bool Fail(std::span<const char> message) {
  Z.result = -1;
  ReportErrorString(message);
  return false;
}

// InhibitFlush suppresses one flush: the next call here only sets the flag again. VrnlBoards asks
// for this right before the Stim that plays its own samples, so that this Stim does not flush the
// cache it is being fed from.
void FlushCache() {
  if (Z.flush) {
    VrnlBoards::FlushCache();
  } else {
    Z.flush = true;
  }
}

void SpinCursorIfShown() {
  const int shape = Mouse::GetCursorShape();
  if (shape == Mouse::kWait || shape == Mouse::kWatch) Mouse::SetWaitOrWatchCursor();
}

// Translates a logical output to the QRN-2400's port number. With secondTlvPort set, TlvOut goes
// where TlvOut2 goes, so callers need not know which rack is in use. A channel without a case
// falls to the first user port.
std::int32_t ConvertToZRV2400DacValue(std::int32_t channel) {
  if (channel >= 0 && channel <= 7) return Z.dacMap[channel];
  switch (channel) {
    case TlvOut:
      return Z.secondTlvPort ? Z.tlvOutPort + 3 : Z.tlvOutPort;
    case TlvOut2:
      return Z.tlvOutPort + 3;
    case UserOut2:
      return Z.userOutPort + 3;
    default:
      return Z.userOutPort;
  }
}

std::int32_t ConvertToZRV2400AdcValue(std::int32_t channel) {
  if (channel >= 0 && channel <= 15) return Z.adcMap[channel];
  switch (channel) {
    case TlvIn:
      return Z.secondTlvPort ? Z.tlvInPort + 3 : Z.tlvInPort;
    case TlvIn2:
      return Z.tlvInPort + 3;
    case UserIn2:
      return Z.userInPort + 3;
    default:
      return Z.userInPort;
  }
}

// Starts from the identity each time, so repeated calls do not pile one interleaving on another,
// and a remap set back to 0 is undone.
void RemapAdc() {
  for (std::int32_t i = 0; i < DacChannels; ++i) Z.dacMap[i] = i;
  for (std::int32_t i = 0; i < AdcChannels; ++i) Z.adcMap[i] = i;
  if (Z.boardType == ZRVBase::BoardZRV28) {
    if (Z.remap1 != 0) DoRemapAdc(0);
    if (Z.remap2 != 0) DoRemapAdc(8);
  } else if (Z.boardType == ZRVBase::BoardQRN2400) {
    if (Z.remap1 != 0 && Z.rackIsQRN2400[0]) DoRemapAdc(0);
    if (Z.remap2 != 0 && Z.rackIsQRN2400[1]) DoRemapAdc(8);
  }
}

}  // namespace Internal

using namespace Internal;

// Sets the fields without halting or closing a device, so it must run before the first open;
// Shutdown is the way to leave an open board.
void InitModule() {
  ZRVDebug::InitModule();
  ADTimerTask::InitModule();
  QRN55Interface::InitModule();
  Z.record.reset();
  Z.handle = nullptr;
  Z.libraryLoaded = false;
  Z.boardType = ZRVBase::BoardQRN55;
  Z.state = StateClosed;
  {
    const std::lock_guard lock(errorTextMutex);
    Strings::Clear(ZRVBase::ErrorText);
  }
  Z.result = 0;
  Z.zrv28Mode = 0;
  Z.lastDataTime = 0.0;
  Z.activeUnits = 1;
  Z.activeDacCount = 1;
  Z.activeAdcCount = 1;
  Z.requestedDacCount = 0;
  Z.requestedAdcCount = 0;
  Z.maxAveraging = 1;
  Z.compression = 1;
  ZRVBase::WriteToTermIO = true;
  ZRVBase::SpinCursor = false;
  Z.guard = nullptr;
  Z.afterRest = nullptr;
  Z.cacheBuffer = nullptr;
  Z.cache = nullptr;
  Z.cacheCapacity = 0;
  Z.requestedFifoLength = 0;
  Z.boardNumber = 0;
  Z.remap1 = 0;
  Z.remap2 = 0;
  Z.secondTlvPort = false;
  Z.syncMode = 0;
  Z.externalTrigger = false;
  Z.allowImmediateRead = true;
  Z.flush = true;
  Z.waitingForTrigger = false;
  Z.rackIsQRN2400[0] = false;
  Z.rackIsQRN2400[1] = false;
  Z.masterSerial = 0;
  Z.slaveSerial = 0;
  Z.internalScaling = false;
  Z.writeReadCounter = false;
  Z.allowTimerTask = false;
  Z.transfer = false;
  Z.sequenceLength = -1;
  Z.overflowed = false;
  Z.fifoReset = false;
  std::fill(std::begin(Z.adcRange), std::end(Z.adcRange), 0);
  SelectBoardType(ZRVBase::BoardQRN55);
}

// Leaves the old device, applies the type and the tell-tale files, then opens the board, checks
// its counter and zeroes the outputs. A number or option from a file replaces what a setter chose,
// and must be in place before DoInitInterface, which hands board number and sync mode to the
// driver.
bool InitInterface(BoardType type) {
  if (Z.state != StateClosed) Shutdown();
  // Must precede SetSecondTlvPort, which flushes when the port changes: words queued for the old
  // board are dropped, not played.
  VrnlBoards::ClearCache();
  SetSecondTlvPort(false);
  if (Z.state == StateClosed) {
    // The ZRV-28 logic configuration chosen for this initialisation
    // (SetBoardMode after SetBoardType) survives the selection of its own
    // type again; else it could never reach the board.
    const std::int32_t mode = Z.zrv28Mode;
    const bool sameType = Z.boardType == type;
    SelectBoardType(type);
    if (sameType) Z.zrv28Mode = mode;
  }
  Z.allowImmediateRead = !TellTaleFile::Exists("ZRVImmediateRead.Off");
  Z.allowTimerTask = !TellTaleFile::Exists("ZRVAllowTimerTask.Off");
  if (TellTaleFile::Exists("ZRVSync.On")) {
    Set_QRN2400_Options(static_cast<std::uint8_t>(Round(TellTaleFile::Number("ZRVSync.On"))));
  }
  if (TellTaleFile::Exists("ZRVPCI_No.On")) Z.boardNumber = Round(TellTaleFile::Number("ZRVPCI_No.On"));
  if (TellTaleFile::Exists("ZRVAqAvMax.On")) Z.maxAveraging = Round(TellTaleFile::Number("ZRVAqAvMax.On"));
  Z.writeReadCounter = TellTaleFile::Exists("ZRVWriteReadCounter.On");
  ZRVDebug::Activate(Z.boardType);
  Z.maxAveraging = std::max(Z.maxAveraging, 1);
  if (!DoInitInterface() || !BoardIsCounting()) return false;
  SetScalingFactors();
  ZeroDacs();
  if (Z.boardType == ZRVBase::BoardZRV28) Check(QRN28_SetExternalTriggerMode(Z.handle, 1, 1));
  return Z.state == StateOpen;
}

bool Open(bool report) {
  if (IsLibraryBoard(Z.boardType) && !Z.libraryLoaded) {
    if (!Check(QRN2400_LoadLibrary())) return false;
    Z.libraryLoaded = true;
  }
  switch (Z.boardType) {
    case ZRVBase::BoardZRV24:
    case ZRVBase::BoardZRV28: {
      const bool zrv24 = Z.boardType == ZRVBase::BoardZRV24;
      if (!AllocateRecord(zrv24 ? QRN24_GetStructureSize() : QRN28_GetStructureSize())) {
        ReleaseHandle();
        Z.result = -1;
        if (report) ReportErrorString("memory allocation failed.");
        return false;
      }
      // Bit 16 of the board number selects the USB model.
      const std::int32_t board = Z.boardNumber < 3 ? Z.boardNumber : 0x10000 + (Z.boardNumber - 3);
      Z.result = zrv24 ? QRN24_Open(Z.handle, board) : QRN28_Open(Z.handle, board);
      break;
    }
    case ZRVBase::BoardQRN2400:
      if (Z.requestedFifoLength > 0) QRN2400_SetFifoSize(Z.requestedFifoLength);
      Z.result = Retry([] { return QRN2400_OpenDevice(Z.handle, Z.boardNumber); },
                       [](std::int32_t status) { return status != 0; });
      break;
    case ZRVBase::BoardQRN55:
      if (Z.requestedFifoLength > 0) {
        Z.requestedFifoLength = QRN55Interface::SetFIFOLength(Z.requestedFifoLength);
      }
      Z.result = QRN55Interface::Open(0, 3);
      break;
    default:
      Z.result = -1;
      if (report) ReportErrorString("?");
      return false;
  }
  if (Z.result == 0) {
    Z.state = StateOpen;
    return true;
  }
  // Reported before the handle is released, because the status texts are asked through Z.handle.
  if (report) ReportError();
  ReleaseHandle();
  return false;
}

// For the library boards the handle test skips the driver when nothing is open, so a second call
// does no harm. It neither stops an acquisition nor zeroes outputs, so a running board needs
// ForceHalt first.
void Close() {
  switch (Z.boardType) {
    case ZRVBase::BoardZRV24:
      if (Z.handle != nullptr) QRN24_Close(Z.handle);
      break;
    case ZRVBase::BoardZRV28:
      if (Z.handle != nullptr) QRN28_Close(Z.handle);
      break;
    case ZRVBase::BoardQRN2400:
      if (Z.handle != nullptr) QRN2400_CloseDevice(Z.handle);
      break;
    case ZRVBase::BoardQRN55:
      QRN55Interface::Close();
      break;
    default:
      break;
  }
  ReleaseHandle();
  Z.state = StateClosed;
}

// The cache is dropped before the first board access, else queued words could be played during the
// shutdown. The halt precedes ZeroDacs and both need the device open, so Close follows; the FIFO
// buffer goes only after the halt has stopped the timer task.
void Shutdown() {
  Z.guard = nullptr;
  VrnlBoards::ClearCache();
  if (Z.state != StateClosed) {
    ForceHalt();
    ZeroDacs();
  }
  Close();
  DeleteFifoBuffer();
  QRN55Interface::Shutdown();
  ADTimerTask::Shutdown();
  ZRVDebug::Shutdown();
  Z.state = StateClosed;
}

std::int32_t Status() { return Z.state; }

std::int32_t SetBoardType(BoardType type) {
  if (Z.state != StateClosed) return Z.state;
  SelectBoardType(type);
  return 0;
}

BoardType GetBoardType() { return Z.boardType; }

void SetBoardNumber(std::int32_t number) { Z.boardNumber = number; }

std::int32_t GetActiveUnits() { return Z.activeUnits; }

std::int32_t GetLastError() { return Z.result; }

void ConcatErrorText(std::span<char> text) {
  const std::lock_guard lock(errorTextMutex);
  Strings::Concat(text, ZRVBase::ErrorText);
}

// Copies under the lock and writes without it, so a slow console does not hold up another thread
// that has an error to store.
void WriteError() {
  if (!ZRVBase::WriteToTermIO) return;
  char text[256];
  {
    const std::lock_guard lock(errorTextMutex);
    Strings::Assign(text, ZRVBase::ErrorText);
  }
  if (Strings::Length(text) > 0) TermIO::WriteAlertLine(text);
}

std::uint16_t GetDigitalOutState() { return ZRVBase::DigitalOutState; }

// Stops the timer task before the board, so that the task does not read from a device being
// stopped. Z.result becomes the status of the stop, and the state becomes StateOpen whatever that
// status is; a caller that needs the earlier error must save it.
void ForceHalt() {
  if (Z.state == StateClosed) return;
  ADTimerTask::Stop();
  switch (Z.boardType) {
    case ZRVBase::BoardZRV24:
      Z.result = QRN24_Stop(Z.handle);
      break;
    case ZRVBase::BoardZRV28:
      Z.result = QRN28_Stop(Z.handle);
      break;
    case ZRVBase::BoardQRN2400:
      Z.result = QRN2400_Stop(Z.handle);
      break;
    case ZRVBase::BoardQRN55:
      Z.result = QRN55Interface::Stop();
      break;
    default:
      break;
  }
  Z.state = StateOpen;
}

void Halt() {
  const std::int32_t state = Z.state;
  if (state == StateRunning || state == StateError) ForceHalt();
}

// Takes effect at the next opening; 0 or less means the default of the board type.
void SetFIFOLength(std::int32_t length) { Z.requestedFifoLength = length; }

// An unknown mode falls back to 0 and gives FALSE. The mode reaches the board only in
// QRN28_Initialize, so set it after SetBoardType and before InitInterface.
bool SetBoardMode(std::int32_t mode) {
  if (Z.boardType != ZRVBase::BoardZRV28) return false;
  const bool known = mode >= 0 && mode <= 2;
  Z.zrv28Mode = known ? mode : 0;
  return known;
}

void SetDacShift(std::span<const std::int32_t, 4> shifts) {
  if (Z.boardType != ZRVBase::BoardZRV28 || Z.zrv28Mode != 2 || Z.state == StateClosed) return;
  FlushCache();
  Z.result = QRN28_SetDACShift(Z.handle, shifts);
}

void Set_QRN2400_Options(std::uint8_t options) {
  // Bit 0 wins over bit 1: options 3 gives sync mode 1, and 6 gives mode 2 with the external
  // trigger.
  Z.syncMode = (options & 1) != 0 ? 1 : (options & 2) != 0 ? 2 : 0;
  Z.externalTrigger = (options & 4) != 0;
}

void SetSecondTlvPort(bool second) {
  // Flushes before the flag changes, since the flag decides which port TlvOut means: words queued
  // for one rack would otherwise go to the other.
  if (second != Z.secondTlvPort) FlushCache();
  Z.secondTlvPort = second;
}

bool GetZRV2400SerialNumber(bool rack2, std::span<char> text) {
  Strings::Clear(text);
  // A QRN-2400 rack gives FALSE and an empty text. Otherwise the last six digits are written:
  // 1234567 gives 234567.
  if (Z.rackIsQRN2400[rack2 ? 1 : 0]) return false;
  Decode::Cardinal((rack2 ? Z.slaveSerial : Z.masterSerial) % 1000000u, text, 6);
  return true;
}

void JoinUnits() {
  if (Z.boardType == ZRVBase::BoardQRN55) {
    bool cancelled = false;
    QRN55Tools::DoJoinUnits(cancelled, false);
  } else {
    TermIO::WriteLine("\"Join Units\" is not supported by this interface");
  }
}

void SplitUnits() {
  if (Z.boardType == ZRVBase::BoardQRN55) {
    QRN55Tools::DoSplitUnits(false);
  } else {
    TermIO::WriteLine("\"Split Units\" is not supported by this interface");
  }
}

void ResetUSB() {
  if (Z.boardType != ZRVBase::BoardQRN55 || Z.state == StateClosed) return;
  Halt();
  FlushCache();
  // A failed reset, already reported by Check, leaves the device in doubt, so the layer is shut
  // down and has to be initialised again.
  if (!Check(QRN55Interface::ResetUSB()) && Z.state != StateClosed) Shutdown();
}

// With set FALSE the present guard is removed, whichever procedure is passed.
void SetGuard(GuardProc guard, bool set) { Z.guard = set ? guard : nullptr; }

void SetAfterRest(AfterRestProc proc) { Z.afterRest = proc; }

void InhibitFlush() { Z.flush = false; }

void SetRemap(std::int32_t remap1, std::int32_t remap2) {
  Z.remap1 = remap1;
  Z.remap2 = remap2;
  RemapAdc();
}

}  // namespace ZRV
