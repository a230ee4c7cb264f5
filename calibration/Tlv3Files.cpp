/*
 * Loads and stores the scale record and the C-fast table, with one common path for both kinds. A
 * load takes the record from the EEPROM or from a file that passed its check; a store writes the
 * EEPROM, the file or both and leaves what went wrong in the shared failures record. The question
 * procedures work from one Questions table per kind, which supplies the wording, the default name
 * and the load and save functions. They have to read failures right after a save, because the next
 * store resets it.
 */
#include "calibration/Tlv3Files.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "amplifier/T3Auto.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3DiskFault.h"
#include "amplifier/T3EEPROM.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3ScaleFiles.h"
#include "amplifier/T3Types.h"
#include "calibration/Tlv3Init.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "foundation/IOBase.h"
#include "foundation/IOBytes.h"
#include "foundation/IOFiles.h"
#include "foundation/Strings.h"

namespace Tlv3Files {

namespace {

// What the last store could not do.
struct StoreFailures {
  // This flag and file can both be set after one store, as the second target is tried whatever the
  // first did. AskAndSave then shows one alert for each.
  bool eeprom = false;
  std::string eepromMessage;
  bool file = false;
  // Why nothing was stored: the run's stores have ended.
  std::string refused;
};
// Reset at the start of Store, so it describes the latest store only, whichever kind of record
// that was.
StoreFailures failures;

using FileImage = bool (*)(std::span<std::byte>& file);

bool ScaleImage(std::span<std::byte>& file) { return T3ScaleFiles::ScaleToFile(T3Scale::Scale, file); }
bool CFastImage(std::span<std::byte>& file) { return T3ScaleFiles::CFastToFile(T3Auto::CFastTable, file); }

// The EEPROM when the board has one, the file without one or when the
// scale comes from disk; both attempted whatever the other did.
bool Store(bool (*writeBlock)(std::string& message), FileImage image, std::span<const char> fileName) {
  failures = {};
  // Asked before either target is touched, so a disk fault noted earlier in the run keeps the
  // EEPROM from being written as well. Both failure flags stay FALSE and refused carries the
  // reason.
  if (T3DiskFault::Struck()) {
    failures.refused = T3DiskFault::Refusal();
    return false;
  }
  const bool eeprom = T3EEPROM::IsWriteTarget();
  if (eeprom) failures.eeprom = !writeBlock(failures.eepromMessage);
  // Without an EEPROM target only the file is written. With one, the file is added when
  // ScaleFromDisk is set; otherwise the EEPROM is the sole target and failures.file stays FALSE.
  if (!eeprom || T3Base::ScaleFromDisk) {
    std::span<std::byte> file;
    // When the image cannot be made, the || stops there and SaveFile is not called, so an existing
    // file is not touched.
    failures.file = !image(file) || !IOBytes::SaveFile(fileName, nullptr, static_cast<std::int32_t>(file.size()),
                                                       file.data());
    // Without image bytes the disk had nothing to refuse, so such a failure is not noted and later
    // stores of the run are not blocked by it. IOBase::Result has to be read here, before another
    // file call can replace it.
    if (failures.file && !file.empty()) T3DiskFault::Note(std::string_view(fileName.data()), IOBase::Result);
  }
  return !failures.eeprom && !failures.file;
}

// Writes over the shared file name, so a name the operator chose earlier does not carry over into
// the next plain load or question.
void DefaultScaleName() { T3Init::DefaultScaleName(T3Init::ScaleFileName, false); }
void DefaultCFastName() { T3Init::DefaultCFastName(T3Init::CFastFileName, "", false); }

// The file of a record of the kind read into T3Init::FileBuffer; FALSE
// when LoadFile refused it (and showed why).
bool LoadInto(std::string_view kind, std::span<char> name, std::span<std::byte>& file) {
  std::byte* buffer = nullptr;
  std::int32_t length = 0;
  if (Tlv3Init::LoadFile(kind, name, buffer, length) != 0) return false;
  // The span points into T3Init::FileBuffer and is no copy. It holds the file only until the next
  // load fills that buffer.
  file = std::span<std::byte>(buffer, static_cast<std::size_t>(length));
  return true;
}

void RefusedFile(std::span<const char> kind, std::span<const char> fileSerial, char fileLetter,
                 std::span<const char> name, bool choice) {
  char message[256] = {};
  T3Init::ConflictErrorOfFile(kind, fileSerial, fileLetter, name, message);
  Strings::Concat(message, Alert::LF);
  Alert::Beep();
  if (choice) {
    Alert::Choice(message, "", "", "OK", 3);
  } else {
    Alert::OK(message);
  }
}

bool DoLoadScaleFile() {
  if (T3EEPROM::IsReadTarget()) {
    std::string message;
    if (!T3EEPROM::ReadScale(message)) return false;
  } else {
    std::int32_t length = 0;
    // Only the answer counts, the length is not used. When the lookup fails, the load ends here
    // without an alert from this method.
    if (!IOFiles::Lookup(T3Init::ScaleFileName, length)) return false;
    std::span<std::byte> file;
    if (!LoadInto("SCALE", T3Init::ScaleFileName, file)) return false;
    char fileSerial[T3Base::kTextSize] = {};
    char fileLetter = 0;
    // The check hands back the serial number and letter for the conflict alert, so the operator
    // can be told whose file was refused.
    if (!T3Init::CheckScaleFile(file, T3Init::ScaleFileName, fileSerial, fileLetter)) {
      RefusedFile("SCALE", fileSerial, fileLetter, T3Init::ScaleFileName, true);
      return false;
    }
  }
  // Reached only once one of the two sources has delivered the record; after a failed load this
  // method leaves the state's trim value alone.
  T3Types::State.RefGainTrimDac = T3Scale::Scale.RefGainTrimDac;
  return true;
}

bool DoLoadCFastFile() {
  if (T3EEPROM::IsReadTarget()) {
    std::string message;
    return T3EEPROM::ReadCFast(message);
  }
  std::span<std::byte> file;
  if (!LoadInto("CFAST", T3Init::CFastFileName, file)) return false;
  if (!T3Init::CheckCFastFile(file, T3Init::CFastFileName)) {
    RefusedFile("CFAST", "", 0, T3Init::CFastFileName, false);
    return false;
  }
  return true;
}

// What the operator is asked and told about one kind of record.
struct Questions {
  const char* record;         // the EEPROM's record, "SCALE record?"
  const char* fileFromDisk;   // "SCALE file from disk?"
  const char* fileToDisk;     // "SCALE file to disk?"
  bool extendedRange;         // "Extended " in front while V-ref x2 is on
  const char* savePrompt;
  const char* saved;
  const char* recordLoadError;
  const char* fileLoadError;
  const char* recordSaveError;
  const char* fileSaveError;
  // Must point at T3ScaleFiles::kSearchSize characters, since ChooseFile builds its span from this
  // bare pointer with that size.
  char* search;
  // Refers to the shared T3Init name buffer, so defaultName, the file chooser, load and save all
  // work on the same characters.
  std::span<char> name;
  void (*defaultName)();
  bool (*load)();
  bool (*save)();
};

// The values go by position, and most of the neighbours are plain strings. Two swapped entries
// would still compile and show the operator the wrong text.
const Questions kScale{"SCALE record?",
                       "SCALE file from disk?",
                       "SCALE file to disk?",
                       true,
                       "SCALE File to write:",
                       "SCALE record saved.",
                       "Error loading SCALE record!",
                       "Error loading SCALE file:",
                       "Error saving SCALE record!",
                       "Error saving SCALE file:",
                       T3ScaleFiles::ScaleSearch,
                       T3Init::ScaleFileName,
                       DefaultScaleName,
                       DoLoadScaleFile,
                       SaveScaleFile};

const Questions kCFast{"C-FAST table?",
                       "C-FAST table from disk?",
                       "C-FAST table to disk?",
                       false,
                       "C-Fast Table to write:",
                       "Modified C-Fast table saved.",
                       "Error loading CFAST table!",
                       "Error loading CFAST table:",
                       "Error saving C-Fast table!",
                       "Error saving C-Fast table:",
                       T3ScaleFiles::CFastSearch,
                       T3Init::CFastFileName,
                       DefaultCFastName,
                       DoLoadCFastFile,
                       SaveCFastFile};

// With V-ref x2 on, "Load the " and "SCALE record?" become "Load the Extended SCALE record?". The
// C-fast kind has extendedRange FALSE and keeps its plain wording.
std::string Question(const Questions& kind, const char* verb, const char* tail) {
  std::string question = verb;
  if (kind.extendedRange && (T3Types::State.VrefX2 || T3Base::ForceVrefX2)) question += "Extended ";
  return question + tail;
}

// The operator's choice, from the name on.
bool ChooseFile(const Questions& kind, int mode, std::span<const char> prompt) {
  return FileSelect::Select(kind.name, std::span<const char>(kind.search, T3ScaleFiles::kSearchSize), mode, prompt);
}

bool AskAndLoad(const Questions& kind) {
  // Decided once, so that the question, the file chooser and the error alert all speak of the same
  // source.
  const bool record = T3EEPROM::IsReadTarget();
  if (!Alert::YesNo(std::string_view(Question(kind, "Load the ", record ? kind.record : kind.fileFromDisk)), true)) {
    return false;
  }
  if (!record) {
    kind.defaultName();
    char fileName[Tlv3Init::kNameSize] = {};
    IOBase::ExtractNameFromPath(kind.name, fileName);
    const std::string prompt = std::string("Find \"") + fileName + "\" to load:";
    if (!ChooseFile(kind, FileSelect::ModeOpen, std::string_view(prompt))) return false;
  }
  if (kind.load()) return true;
  // A failed EEPROM load gets a plain alert. Only the file path goes through Alert::IOError, which
  // belongs to a file error.
  if (record) {
    Alert::OK(std::string_view(kind.recordLoadError));
  } else {
    Alert::IOError(std::string_view(kind.fileLoadError));
  }
  return false;
}

bool AskAndSave(const Questions& kind) {
  // The wording follows the read target while Store follows the write target. On a board with
  // EEPROM and ScaleFromDisk set, the operator is asked about a file and both the file and the
  // EEPROM are written.
  const bool record = T3EEPROM::IsReadTarget();
  if (!Alert::YesNo(std::string_view(Question(kind, "Save the modified ", record ? kind.record : kind.fileToDisk)),
                    true)) {
    return false;
  }
  if (!record) {
    kind.defaultName();
    if (!ChooseFile(kind, FileSelect::ModeSave, std::string_view(kind.savePrompt))) return false;
  }
  if (kind.save()) {
    Alert::OK(std::string_view(kind.saved));
    return true;
  }
  // A refused store tried neither target, so no further alert applies and the method returns after
  // this one.
  if (!failures.refused.empty()) {
    Alert::OK(std::string_view(std::string(record ? kind.recordSaveError : kind.fileSaveError) + Alert::LF +
                               failures.refused));
    return false;
  }
  if (failures.eeprom) {
    std::string message = kind.recordSaveError;
    if (!failures.eepromMessage.empty()) message += Alert::LF + failures.eepromMessage;
    Alert::OK(std::string_view(message));
  }
  if (failures.file) Alert::IOError(std::string_view(kind.fileSaveError));
  return false;
}

}  // namespace

// The question path calls DoLoadScaleFile directly, because the default name set here would
// overwrite the file the operator has just chosen.
bool LoadScaleFile() {
  DefaultScaleName();
  return DoLoadScaleFile();
}

bool SaveScaleFile() { return Store(T3EEPROM::WriteScale, ScaleImage, T3Init::ScaleFileName); }

bool LoadCFastFile() {
  DefaultCFastName();
  return DoLoadCFastFile();
}

bool SaveCFastFile() { return Store(T3EEPROM::WriteCFast, CFastImage, T3Init::CFastFileName); }

bool AskAndLoadScaleFile() { return AskAndLoad(kScale); }
bool AskAndSaveScaleFile() { return AskAndSave(kScale); }
bool AskAndLoadCFastFile() { return AskAndLoad(kCFast); }
bool AskAndSaveCFastFile() { return AskAndSave(kCFast); }

}  // namespace Tlv3Files
