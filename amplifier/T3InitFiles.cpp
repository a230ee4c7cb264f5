// Default file names and the loading of scale and C-fast records.
#include <cctype>
#include <cstring>
#include <string>

#include "amplifier/T3Auto.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3EEPROM.h"
#include "amplifier/T3Error.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3ScaleFiles.h"
#include "amplifier/T3Types.h"
#include "dialogs/Alert.h"
#include "foundation/Decode.h"
#include "foundation/Strings.h"
#include "foundation/TermIO.h"

namespace T3Init {

namespace {

// Returned when a loader delivers no scale file. LoadScaleFile goes on to its next name only while
// the result is this code, so a file that was found but refused ends the search.
constexpr std::int32_t kNoScale = 3;
constexpr std::int32_t kNoCFast = 4;
constexpr std::int32_t kLoaderFault = 29;

// The span counts the terminating zero. It refers to the caller's characters without copying them,
// so the text has to outlive the span.
std::span<const char> Text(const char* text) { return {text, std::strlen(text) + 1}; }

// Where the file part of a name begins: after its last "/", ":" or
// backslash.
int BeginningOfName(std::span<const char> name) {
  // Without a separator the result is 0 and the whole name is the file part. "cal/SC12.TLV" gives
  // 4, and a name ending in a separator gives its own length.
  int begin = 0;
  const int length = Strings::Length(name);
  for (int i = 0; i < length; ++i) {
    if (name[i] == '/' || name[i] == ':' || name[i] == '\\') begin = i + 1;
  }
  return begin;
}

// A loader that reports success must have delivered bytes.
bool LoaderDelivered(const std::byte* address, std::int32_t length) {
  // A length of 0 with an address still passes here, which leaves the judgement of an empty file
  // to the reader. The -1 that DoLoadFile presets catches a loader that reports success without
  // setting the length.
  return address != nullptr && length >= 0;
}

// The code is returned on every call, but message and firstError are written only for the first
// error of the run, so a later fault cannot replace the text of an earlier one.
std::int32_t LoaderFault(std::span<char> message, std::int32_t& firstError, const char* text) {
  if (firstError == 0) {
    firstError = kLoaderFault;
    Strings::Assign(message, Text(text));
  }
  return kLoaderFault;
}

// A file the readers refused: its code, and the first failure's text with
// the file's name (a board has several, and each position its own).
std::int32_t Refused(const char* word, std::span<const char> fileSerial, char fileLetter,
                     std::span<const char> name, std::span<char> message, std::int32_t& firstError) {
  // The check that refused the file has left its reason in T3Error::Error. ConflictErrorOfFile
  // reads the same variable to choose its text, so nothing may change it between the check and
  // this call.
  const std::int32_t code = T3Error::Error;
  if (firstError == 0) {
    firstError = code;
    ConflictErrorOfFile(Text(word), fileSerial, fileLetter, name, message);
  }
  return code;
}

std::int32_t CheckAndLoadScaleRecord(std::span<std::byte> file, std::span<const char> name,
                                     std::span<char> message, std::int32_t& firstError) {
  // Filled by the reader with what the file says of itself. The texts for codes 9 and 10 set these
  // values against those of the connected board.
  char fileSerial[T3Base::kTextSize] = {};
  char fileLetter = 0;
  if (CheckScaleFile(file, name, fileSerial, fileLetter)) return 0;
  return Refused("SCALE", fileSerial, fileLetter, name, message, firstError);
}

std::int32_t CheckAndLoadCFastTable(std::span<std::byte> file, std::span<const char> name,
                                    std::span<char> message, std::int32_t& firstError) {
  // The C-fast check hands back no serial number or board letter, hence the blank arguments to
  // Refused.
  if (CheckCFastFile(file, name)) return 0;
  return Refused("CFAST", "", 0, name, message, firstError);
}

// Adapts DefaultScaleName to the signature of FileKind::defaultName. The scale name is ignored
// because a scale file's name depends only on the directory already in name.
void ScaleNameOf(std::span<char> name, std::span<const char>, bool shortForm) {
  DefaultScaleName(name, shortForm);
}

// The two kinds of calibration file: how their names are made, what
// their loaders are called, how a loaded file is taken over.
struct FileKind {
  const char* word;       // "SCALE"
  const char* shortBase;  // "SC"
  bool extendedRange;     // the name carries "_Ext"
  // The result when the loader returns nonzero, whatever its value. The retry loops compare with
  // it.
  std::int32_t notLoaded;
  const char* nilLoader;
  // name is input as well as output: the directory for the new name may be taken from its old
  // content.
  void (*defaultName)(std::span<char> name, std::span<const char> scaleName, bool shortForm);
  // Returns 0 when the file was accepted, otherwise the reader's error code. On a refusal it also
  // fills message, if no earlier error has.
  std::int32_t (*takeOver)(std::span<std::byte> file, std::span<const char> name, std::span<char> message,
                           std::int32_t& firstError);
};
// clang-format off
constexpr FileKind kScale = {"SCALE", "SC", true, kNoScale, "fatal error (LoadScaleProc=NIL)",
                             ScaleNameOf, CheckAndLoadScaleRecord};
constexpr FileKind kCFast = {"CFAST", "CF", false, kNoCFast, "fatal error (LoadCFastProc=NIL)",
                             DefaultCFastName, CheckAndLoadCFastTable};
// clang-format on

// name := the directory part of directory, then the kind's base word with
// the serial number, "_Ext" where it belongs, the board extension.
void SerializedName(std::span<char> name, std::span<const char> directory, const FileKind& kind,
                    bool shortForm) {
  // With directory "cal/x" and serial number 12, the scale name becomes "cal/SCALE-12.TLV", or
  // "cal/SC12.TLV" in short form. For the extended range the long one is "cal/SCALE-12_Ext.TLV".
  char result[kNameSize] = {};
  Strings::Substring(result, directory, 0, BeginningOfName(directory));
  // Without a serial number that SafeSerial accepts, the long word is used for both forms, so the
  // long and short names are then the same.
  const bool serial = Strings::Length(T3Base::SerialNumber) > 0 && SafeSerial(T3Base::SerialNumber);
  if (!serial) {
    Strings::Concat(result, Text(kind.word));
  } else {
    Strings::Concat(result, Text(shortForm ? kind.shortBase : kind.word));
    if (!shortForm) Strings::Concat(result, "-");
    Strings::Concat(result, T3Base::SerialNumber);
  }
  if (kind.extendedRange && (T3Types::State.VrefX2 || T3Base::ForceVrefX2)) {
    Strings::Concat(result, "_Ext");
  }
  AppendFileExtension(result);
  Strings::Assign(name, result);
}

// One attempt: name := the kind's default name, the loader called with
// it, the file taken over. T3Error::Error holds the result.
std::int32_t DoLoadFile(const FileKind& kind, FileLoaderProc loader, std::span<char> name,
                        std::span<const char> scaleName, std::span<char> message, std::int32_t& firstError,
                        bool shortForm, bool ask) {
  std::int32_t result = 0;
  // A missing loader gives 29 rather than the kind's notLoaded code, so the callers stop at once
  // instead of trying further names.
  if (loader == nullptr) {
    result = LoaderFault(message, firstError, kind.nilLoader);
  } else {
    std::byte* address = nullptr;
    std::int32_t length = -1;
    // The name is made anew for each attempt, which is how a changed shortForm or a cleared
    // directory takes effect.
    kind.defaultName(name, scaleName, shortForm);
    if (loader(name, address, length, ask) != 0) {
      // No message is written here, since another name may still succeed. The caller reports the
      // failure once its attempts are used up.
      result = kind.notLoaded;
    } else if (!LoaderDelivered(address, length)) {
      result = LoaderFault(message, firstError, "fatal error in user function");
    } else {
      result = kind.takeOver({address, static_cast<std::size_t>(length)}, name, message, firstError);
    }
  }
  // Success writes 0 as well, so an error left from an earlier attempt does not linger.
  T3Error::Error = static_cast<T3Types::AmplifierError>(result);
  return result;
}

// The scale file under its default names: long and short form in the
// directory of name, then without directory, then with the operator asked.
std::int32_t LoadScaleFile(FileLoaderProc loader, std::span<char> name, std::span<char> message,
                           std::int32_t& firstError, bool& shortForm) {
  struct Attempt {
    bool clearName;
    bool shortForm;
    bool ask;
  };
  // Used only when name is not empty. For "cal/SCALE-12.TLV" and serial number 12 they try
  // "cal/SCALE-12.TLV" and then "cal/SC12.TLV".
  static constexpr Attempt kWithDirectory[] = {{false, false, false}, {false, true, false}};
  // Only the first entry clears name. The default name made from the empty one has no directory,
  // so the two entries after it need no clearing. The last one repeats the long form with ask set.
  static constexpr Attempt kWithout[] = {{true, false, false}, {false, true, false}, {false, false, true}};
  std::int32_t result = kNoScale;
  const auto attempt = [&](const Attempt& a) {
    // Once a loader has delivered a file, or a fault has occurred, the remaining attempts fall
    // through here without doing anything.
    if (result != kNoScale) return;
    if (a.clearName) Strings::Clear(name);
    // Tells the caller which form was tried last, so that the C-fast name can be made in the same
    // form as the scale name that was found.
    shortForm = a.shortForm;
    result = DoLoadFile(kScale, loader, name, name, message, firstError, a.shortForm, a.ask);
  };
  if (Strings::Length(name) > 0) {
    for (const Attempt& a : kWithDirectory) attempt(a);
  }
  for (const Attempt& a : kWithout) attempt(a);
  if (result == kNoScale && firstError == 0) {
    firstError = kNoScale;
    Strings::Assign(message, "No SCALE file loaded.");
  }
  return result;
}

std::int32_t LoadCFastFile(FileLoaderProc loader, std::span<const char> scaleName, std::span<char> message,
                           std::int32_t& firstError, bool shortForm) {
  // Cleared so that a directory from an earlier C-fast name cannot carry over. The directory comes
  // from scaleName instead.
  Strings::Clear(CFastFileName);
  std::int32_t result = kNoCFast;
  for (int attempt = 0; attempt < 2 && result == kNoCFast; ++attempt) {
    result = DoLoadFile(kCFast, loader, CFastFileName, scaleName, message, firstError, shortForm, false);
  }
  if (result == kNoCFast && firstError == 0) {
    firstError = kNoCFast;
    Strings::Assign(message, "No CFAST file loaded.");
  }
  return result;
}

// The first place of "_EXT" in the file part, any case; -1 when none.
int ExtendedRangeMark(std::span<const char> name, int fileBegin) {
  // The search starts at the file part, so a directory such as "old_ext/" does not count. In
  // "SCALE-12_Ext.TLV" the mark is at 8. The casts to unsigned char are needed because toupper is
  // undefined for negative values other than EOF.
  const int length = Strings::Length(name);
  for (int i = fileBegin; i + 4 <= length; ++i) {
    if (name[i] == '_' && std::toupper(static_cast<unsigned char>(name[i + 1])) == 'E' &&
        std::toupper(static_cast<unsigned char>(name[i + 2])) == 'X' &&
        std::toupper(static_cast<unsigned char>(name[i + 3])) == 'T') {
      return i;
    }
  }
  return -1;
}

void KindText(std::span<const char> before, std::span<const char> kind, std::span<const char> after,
              std::span<char> message) {
  Strings::Assign(message, before);
  Strings::Concat(message, kind);
  Strings::Concat(message, after);
}

// The end of the conflict texts: the kind and what the amplifier has.
void MatchText(std::span<const char> kind, std::span<const char> connected, std::span<char> message) {
  // The caller has already written the opening words, an open parenthesis and the file's value.
  // The whole then reads, for example, "The board version (B) in this SCALE file does not match
  // the connected TLV3 (C)!".
  Strings::Concat(message, ") in this ");
  Strings::Concat(message, kind);
  Strings::Concat(message, " file does not match the connected TLV3 (");
  Strings::Concat(message, connected);
  Strings::Concat(message, ")!");
}

}  // namespace

void AppendFileExtension(std::span<char> name) {
  // Racks of one serial number share their names' serial part: a board
  // alone in its rack is told from the first rack's first board only by its
  // global number, or both would keep their records in one file.
  const bool twoRacks = T3Base::SecondRackBoards > 0;
  const bool oneSerial = twoRacks && Strings::Equal(T3Base::SerialNumber1, T3Base::SerialNumber2);
  std::int32_t board = 0;
  // A board number enters the extension only if several boards are active or two racks share a
  // serial number, and not while EmulateTlv3N is set. Otherwise board stays 0 and the plain
  // extension is used.
  if ((T3Panel::GetActiveT3Boards() >= 2 || oneSerial) && !T3Base::EmulateTlv3N) {
    board = T3Types::State.Board;
    // With different serial numbers the names already tell the racks apart, so the number from
    // GetBoardToSet is used in place of the global one.
    if (twoRacks && !oneSerial) board = T3Panel::GetBoardToSet(board);
  }
  // Board numbers count from 0 but are written from 1: board 0 gets ".TLV" and board 1 gets
  // ".TL2".
  if (board == 0) {
    Strings::Concat(name, ".TLV");
  } else {
    Strings::Concat(name, ".TL");
    Decode::Integer(board + 1, name, 0);
  }
  // Selector 2 adds "_2", giving for instance ".TL2_2". Selector values up to 1 add nothing, so
  // such a name looks the same as one without a selector.
  if (T3Types::State.Selector > 1) {
    Strings::Concat(name, "_");
    Decode::Integer(T3Types::State.Selector, name, 0);
  }
}

// Only the directory part of name survives. Its file part is replaced by the default one.
void DefaultScaleName(std::span<char> name, bool shortForm) {
  char directory[kNameSize];
  Strings::Assign(directory, name);
  SerializedName(name, directory, kScale, shortForm);
}

// Makes the C-fast name by rewriting the scale name when its file part begins with "SC", so that
// the pair stays together. Otherwise it builds the name from the serial number, in the directory
// of scaleName or, if that is empty, of name.
void DefaultCFastName(std::span<char> name, std::span<const char> scaleName, bool shortForm) {
  const int fileBegin = BeginningOfName(scaleName);
  // The size test keeps the two character reads that follow inside the span, even when the name
  // ends in a separator. The comparison is case-sensitive.
  const bool fromScaleName = Strings::Length(scaleName) > 0 &&
                             scaleName.size() > static_cast<std::size_t>(fileBegin + 1) &&
                             scaleName[fileBegin] == 'S' && scaleName[fileBegin + 1] == 'C';
  if (!fromScaleName) {
    char directory[kNameSize];
    Strings::Assign(directory, Strings::Length(scaleName) > 0 ? scaleName : name);
    SerializedName(name, directory, kCFast, shortForm);
    return;
  }
  char result[kNameSize];
  Strings::Assign(result, scaleName);
  result[fileBegin] = 'C';
  result[fileBegin + 1] = 'F';
  // Turns "SCALE-12.TLV" into "CFAST-12.TLV": the A stays and L and E become S and T. A short name
  // such as "SC12.TLV" has no A here and needs only the first two letters changed, giving
  // "CF12.TLV".
  if (result[fileBegin + 2] == 'A' && Strings::Length(result) >= fileBegin + 5) {
    result[fileBegin + 3] = 'S';
    result[fileBegin + 4] = 'T';
  }
  // C-fast names carry no range mark. Cutting the name at the mark also removes the extension, so
  // it is appended again for the current board and selector: "CFAST-12_Ext.TL2" is cut to
  // "CFAST-12" and becomes "CFAST-12.TL2" on board 1.
  const int mark = ExtendedRangeMark(result, fileBegin);
  if (mark >= 0) {
    result[mark] = 0;
    AppendFileExtension(result);
  }
  Strings::Assign(name, result);
}

bool CheckScaleFile(std::span<std::byte> file, std::span<const char> name, std::span<char> fileSerial,
                    char& fileLetter) {
  GetDefaults();
  T3Base::Initialized = true;
  const bool ok =
      T3ScaleFiles::FileToScale(file, T3Scale::Scale, sizeof(T3Scale::Scale), T3Base::SerialNumber,
                                T3Base::BoardVersion, fileSerial, fileLetter);
  // Kept before the defaults and the state are loaded, and put back below on a refusal, so that
  // the caller sees the reader's reason whatever those calls leave in T3Error::Error.
  const T3Types::AmplifierError reason = T3Error::Error;
  // The reader leaves a refused record cleared: its zero factors must not
  // reach the hardware.
  if (!ok) T3Scale::LoadDefaults();
  // Runs for an accepted and a refused file alike, and only after T3Scale::Scale holds either the
  // file's record or the defaults.
  T3Panel::LoadTheState();
  if (ok) {
    // The record takes the serial number of the connected amplifier. If none is known, the one
    // from the file stays.
    if (Strings::Length(T3Base::SerialNumber) > 0) {
      Strings::Assign(T3Scale::Scale.SerialNumber, T3Base::SerialNumber);
    }
    ScaleFileLoaded = true;
    ReportChangedFile(name);
  } else {
    T3Error::Error = reason;
  }
  return ok;
}

bool CheckCFastFile(std::span<std::byte> file, std::span<const char> name) {
  // The flag follows each check, so a refused file also withdraws the mark left by an earlier good
  // one.
  CFastFileLoaded = T3ScaleFiles::FileToCFast(file, T3Auto::CFastTable, sizeof(T3Auto::CFastTable));
  if (CFastFileLoaded) ReportChangedFile(name);
  return CFastFileLoaded;
}

void ReportChangedFile(std::span<const char> name) {
  if (!T3ScaleFiles::ChangedAfterWriting) return;
  // Reset before reporting, so that one changed file gives one report and the next file starts
  // without the mark.
  T3ScaleFiles::ChangedAfterWriting = false;
  // The text is cut at the name's own length, because the span may be a whole buffer that goes on
  // past the terminating zero.
  std::string text(name.data(), static_cast<std::size_t>(Strings::Length(name)));
  text += ": checksum does not match: the file was changed after it was written.";
  const std::span<const char> line(text.c_str(), text.size() + 1);
  TermIO::WriteLine(line);
  Alert::OK(line);
}

void ConflictError(std::span<const char> kind, std::span<const char> fileSerial, char fileLetter,
                   std::span<char> message) {
  // Two one-letter strings, each with its terminating zero, because Strings::Concat takes text and
  // not a single character. The first is the file's letter, the second the connected board's.
  const char letters[2][2] = {{fileLetter, 0}, {T3Base::BoardVersion, 0}};
  const std::int32_t code = T3Error::Error;
  switch (code) {
    case 0:
      Strings::Assign(message, "Error not defined (\"no error\".");
      return;
    case 9:
      Strings::Assign(message, "The Serial No (");
      Strings::Concat(message, fileSerial);
      MatchText(kind, T3Base::SerialNumber, message);
      return;
    case 10:
      Strings::Assign(message, "The board version (");
      Strings::Concat(message, letters[0]);
      MatchText(kind, letters[1], message);
      return;
    case 15:
      Strings::Assign(message, "Code error (block too small).");
      return;
    case 16:
      KindText("This is not a ", kind, " file (file length mismatch).", message);
      return;
    case 17:
      KindText("This is not a ", kind, " file (wrong file ID).", message);
      return;
    case 30:
      KindText("CRC value of ", kind, " file is incorrect.", message);
      return;
    case 31:
      KindText("date of ", kind, " file is too old.", message);
      return;
    case 33:
      KindText("A value in the ", kind, " file is not a number.", message);
      return;
    // The number is kept in the text so that a code without its own wording can still be
    // identified, as in "Unexpected error: 12 (SCALE).".
    default: {
      Strings::Assign(message, "Unexpected error: ");
      Decode::Integer(code, message, 0);
      Strings::Concat(message, " (");
      Strings::Concat(message, kind);
      Strings::Concat(message, ").");
    }
  }
}

void ConflictErrorOfFile(std::span<const char> kind, std::span<const char> fileSerial, char fileLetter,
                         std::span<const char> name, std::span<char> message) {
  // ConflictError assigns message from the start, so the file name has to be appended after it.
  ConflictError(kind, fileSerial, fileLetter, message);
  Strings::Concat(message, " File \"");
  Strings::Concat(message, name);
  Strings::Concat(message, "\".");
}

void DoLoadScaleFiles(std::span<char> message, std::int32_t& firstError, std::int32_t& lastError,
                      FileLoaderProc scaleLoader, FileLoaderProc cFastLoader) {
  if (T3EEPROM::IsReadTarget()) {
    std::string scaleReason;
    std::string cFastReason;
    // Both blocks are read even if the first fails, so that the message can give the reasons for
    // both.
    const bool scale = T3EEPROM::ReadScale(scaleReason);
    const bool cFast = T3EEPROM::ReadCFast(cFastReason);
    if (scale && cFast) return;
    // One code covers both blocks: a failure of the C-fast block alone is reported as kNoScale
    // too, and only the text tells them apart.
    lastError = kNoScale;
    if (firstError == 0) {
      firstError = kNoScale;
      std::string text = "Board " + std::to_string(T3Types::State.Board + 1) + ": ";
      if (!scale) text += scaleReason;
      // A reason of the board's rather than a block's (its store's journal
      // in the way) is said once, so that the alert's 255 characters hold it.
      if (!cFast && (scale || cFastReason != scaleReason)) text += (scale ? "" : "; ") + cFastReason;
      Strings::Assign(message, Text(text.c_str()));
    }
    return;
  }
  bool shortForm = false;
  // ScaleFileName is updated to the name tried last. The C-fast name below is derived from it, so
  // the scale file has to come first.
  lastError = LoadScaleFile(scaleLoader, ScaleFileName, message, firstError, shortForm);
  // Without an accepted scale file the C-fast file is not tried for this board.
  if (lastError != 0) return;
  Strings::Assign(T3Types::State.ScaleDate, T3Scale::Scale.CalibDate);
  lastError = LoadCFastFile(cFastLoader, ScaleFileName, message, firstError, shortForm);
}

std::int32_t LoadScaleFiles(std::span<char> message, std::int32_t& firstError, std::int32_t& lastError,
                            FileLoaderProc scaleLoader, FileLoaderProc cFastLoader) {
  // The board has to be selected before the names are made, because the file extension depends on
  // State.Board.
  T3Panel::SetT3Board(0);
  DefaultScaleName(ScaleFileName, false);
  DefaultCFastName(CFastFileName, ScaleFileName, false);
  firstError = 0;
  lastError = 0;
  // Set in advance as the text for success. The loaders overwrite it only while firstError is 0,
  // so the first failure's text stays even if later boards fail too.
  Strings::Assign(message, "Scale files loaded.");
  std::int32_t board = 0;
  // Runs once for the first board and again for as long as ActivateNextBoard reports another. An
  // error on one board does not end the loop by itself.
  do {
    DoLoadScaleFiles(message, firstError, lastError, scaleLoader, cFastLoader);
    InitHardware();
    InitializeSelectors(message, firstError, lastError, true, scaleLoader, cFastLoader);
  } while (ActivateNextBoard(message, firstError, lastError, board, false));
  ReplaceAmplType(message);
  // Leaves the first board selected for the caller, whichever board the loop ended on.
  T3Panel::SetT3Board(0);
  return lastError;
}

}  // namespace T3Init
