#include "amplifier/T3EEPROM.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "acquisition/VrnlBoards.h"
#include "amplifier/T3Auto.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3DiskFault.h"
#include "amplifier/T3Error.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3RecordFolders.h"
#include "amplifier/T3ScaleFiles.h"
#include "amplifier/T3Set.h"
#include "amplifier/T3StoreJournal.h"
#include "amplifier/T3Types.h"
#include "amplifier/VrnlEEPROM.h"
#include "dialogs/Alert.h"
#include "foundation/Bytes.h"
#include "foundation/FileReplace.h"
#include "foundation/GLP.h"
#include "foundation/IOBase.h"
#include "foundation/IOBytes.h"
#include "foundation/IOFiles.h"
#include "foundation/RealTime.h"
#include "foundation/SingleBlockFile.h"
#include "foundation/Strings.h"
#include "foundation/TermIO.h"
#include "foundation/platform/EscapedText.h"
#include "foundation/platform/PlainFile.h"
#include "numerics/VectorInt.h"

namespace T3EEPROM {

namespace {

constexpr std::int32_t kVersionPage = 0;
constexpr char kMarker[] = "EEPROM_Tlv";
constexpr std::int32_t kMarkerLength = 10;
constexpr std::int32_t kVersionAt = 16;
constexpr std::int32_t kEEPROMNone = 0;
constexpr std::int32_t kEEPROMSmall = 1;
constexpr std::int32_t kEEPROMLarge = 2;

using namespace T3StoreJournal::BlockHeader;
constexpr std::int32_t kRecordAt = 32;
constexpr std::uint8_t kHostOrder = std::endian::native == std::endian::little ? kLittleEndian : kBigEndian;

constexpr double kSettleSeconds = 0.05;

static_assert(T3ScaleFiles::kCFastPayloadSize + kRecordAt <= CFastBlockSize);
static_assert(T3ScaleFiles::kScalePayloadSize + kRecordAt <= ScaleBlockSize);
static_assert(CFastBlockSize <= T3Init::kFileBufferSize);

// One kind of block: where its texts differ and how its record is walked.
struct BlockKind {
  const char* id;
  const char* name;        // in the messages: "Reading <name> from EEPROM failed: ..."
  const char* notRecord;   // "not a scale record." ...
  const char* readPrefix;  // put before a failed read's message
  const char* fileTag;     // in the backup file's name
  std::int32_t size;
  bool (*walk)();          // the record over Bytes::BasePtr; FALSE: refused
  void (*clear)();
};

bool WalkScale() { return T3ScaleFiles::ProcessScaleRecord(T3Scale::Scale, false, true); }
bool WalkCFast() { return T3ScaleFiles::ProcessCFastRecord(0, T3Auto::CFastTable); }
void ClearScale() { T3Scale::Scale = {}; }
void ClearCFast() { T3Auto::CFastTable = {}; }

const BlockKind kScale{"TlvScaleID", "Scale", "not a scale record.", "Scale: ", "Scale",
                       ScaleBlockSize, WalkScale, ClearScale};
const BlockKind kCFast{"TlvCFastID", "CFast table", "not a CFast record.", "CFast table: ", "CFast",
                       CFastBlockSize, WalkCFast, ClearCFast};

VrnlEEPROM::Chip AmplifierChip() {
  return {T3Set::EEPROMSelect, 0, T3Types::State.EEPROMReadChannel,
          T3Types::State.CommandPortChannel};
}

void Connect(bool on) {
  T3Panel::SetT3BoardLatch(T3Types::State.Board);
  T3Set::EEPROMDataPath(on);
  if (on) {
    T3Set::EEPROMSelect(false);
    VrnlBoards::Pace(kSettleSeconds);
  } else {
    // Played at once: a re-initialisation right after drops the cache
    // unplayed, and the board would keep its data path on.
    VrnlBoards::FlushCache();
  }
}

std::span<std::uint8_t> Block(const BlockKind& kind) {
  return std::span(T3Init::FileBuffer).first(static_cast<std::size_t>(kind.size));
}

std::int32_t RackBoard() { return T3Panel::GetBoardToSet(T3Types::State.Board); }

std::int32_t FirstPage(const BlockKind& kind) {
  if (&kind == &kCFast) return CFastPage(RackBoard());
  return ScalePage(RackBoard(), T3Types::State.VrefX2 || T3Base::ForceVrefX2);
}

bool ReadBlockPages(const BlockKind& kind, std::string& message) {
  Connect(true);
  const bool ok = VrnlEEPROM::ReadPagesFromEEPROM(FirstPage(kind), Block(kind), kind.size,
                                                  AmplifierChip(), message);
  Connect(false);
  return ok;
}

std::string ReadFailure(const BlockKind& kind, const char* reason) {
  return std::string("Reading ") + kind.name + " from EEPROM failed: " + reason;
}

std::uint32_t BlockChecksum(const BlockKind& kind) {
  return static_cast<std::uint32_t>(VectorInt::Checksum8(T3Init::FileBuffer.data(), kind.size));
}

void UseImage(std::span<std::uint8_t> image, Bytes::ByteProcessMode mode) {
  Bytes::InitProcs(std::as_writable_bytes(image), mode);
}

// The block in FileBuffer taken apart into its record. FALSE with the
// operator's message; the record changes only once the header is sound.
bool UnpackBlock(const BlockKind& kind, std::string& message) {
  const std::span<std::uint8_t> block = Block(kind);
  const std::uint8_t order = block[kByteOrderAt];
  if (order == kErased) {
    message = ReadFailure(kind, "is empty");
    return false;
  }
  std::array<char, kIdSize + 1> id{};
  std::copy_n(block.begin(), kIdSize, id.begin());
  if ((order != kBigEndian && order != kLittleEndian) || std::strcmp(id.data(), kind.id) != 0) {
    message = ReadFailure(kind, kind.notRecord);
    return false;
  }
  if (!T3StoreJournal::HoldsRecord(block, kind.id)) {
    message = ReadFailure(kind, "CRC error");
    return false;
  }
  const Bytes::ByteProcessMode mode = order == kHostOrder ? Bytes::kCopy : Bytes::kSwap;
  kind.clear();
  UseImage(block.subspan(kRecordAt), mode);
  const bool walked = kind.walk();
  Bytes::InitModule();
  if (!walked) {
    kind.clear();
    message = ReadFailure(kind, kind.notRecord);
    return false;
  }
  return true;
}

// The record into FileBuffer as a block in this host's byte order. FALSE
// when the walk refuses the record.
bool PackBlock(const BlockKind& kind) {
  const std::span<std::uint8_t> block = Block(kind);
  std::fill(block.begin(), block.end(), std::uint8_t{0});
  UseImage(block.subspan(kRecordAt), Bytes::kPack);
  const bool walked = kind.walk();
  std::array<char, kIdSize> id{};
  std::copy_n(kind.id, std::strlen(kind.id), id.begin());
  std::uint8_t order = kHostOrder;
  std::uint32_t checksum = 0;
  UseImage(block, Bytes::kPack);
  Bytes::ProcessPoly8(0, id.data(), kIdSize);
  Bytes::ProcessByte(kByteOrderAt, order);
  checksum = BlockChecksum(kind);
  Bytes::ProcessCard32(kChecksumAt, checksum);
  Bytes::InitModule();
  return walked;
}

// "_<serial>_b<board>" of the selected board's files; without "_<serial>"
// when the board has none that may name a file (T3Init::SafeSerial).
std::string BoardPart() {
  const bool named = Strings::Length(T3Base::SerialNumber) > 0 && T3Init::SafeSerial(T3Base::SerialNumber);
  return (named ? std::string("_") + T3Base::SerialNumber : std::string()) + "_b" +
         std::to_string(T3Types::State.Board);
}

// "EEPROM_<tag>_<serial>_b<board>_yyyy-mm-dd_hh-mm-ss-mmm.bak"; without
// "_<serial>" when the board has none that may name a file (T3Init::
// SafeSerial), which keeps the backup in the current directory. The board
// is the global number, 0-7: the second rack's boards have their own,
// where their place in the rack would repeat the first rack's.
std::string BackupName(const BlockKind& kind) {
  std::array<char, 32> stamp{};
  RealTime::ToDate(RealTime::GetCalendarTime(), stamp, true, true);
  std::string when(stamp.data());
  std::replace_if(when.begin(), when.end(), [](char c) { return c == '/' || c == ':' || c == '.'; }, '-');
  std::replace(when.begin(), when.end(), ' ', '_');
  const bool extended = &kind == &kScale && (T3Types::State.VrefX2 || T3Base::ForceVrefX2);
  return std::string("EEPROM_") + kind.fileTag + (extended ? "Ext" : "") + BoardPart() + "_" + when + ".bak";
}

// The last file error's text ("disk full").
std::string FileErrorText() {
  char text[81] = {};
  IOFiles::Message(IOBase::Result, text);
  return text;
}

// The block about to be replaced, kept in a file of its own, so that a
// write that fails or is cut short loses no calibration: its name in
// `backup`.
bool BackUpOldBlock(const BlockKind& kind, std::string& message, std::string& backup) {
  const std::string refused = std::string("Writing ") + kind.name + " to EEPROM refused: ";
  std::string readMessage;
  if (!ReadBlockPages(kind, readMessage)) {
    message = refused + "the old block could not be read for its backup (" + readMessage + ")";
    return false;
  }
  const std::string name = BackupName(kind);
  if (!IOBytes::SaveFile(std::span(name.c_str(), name.size() + 1), nullptr, kind.size,
                         T3Init::FileBuffer.data())) {
    T3DiskFault::Note(name, IOBase::Result);
    message = refused + "its backup file \"" + name + "\" could not be written (" + FileErrorText() + ")";
    return false;
  }
  const std::string line = std::string("Old ") + kind.name + " block saved in \"" + name + "\"";
  TermIO::WriteLine(std::span(line.c_str(), line.size() + 1));
  backup = name;
  return true;
}

// ---- Stores kept as one ----

struct Store {
  std::string journal;
  std::int32_t board;
  // The blocks the journal names, each with the backup of what it held
  // before the store, or before the held store it goes on in.
  std::vector<T3StoreJournal::Replaced> replaced;
  // The blocks this store wrote, each with the backup of what it held
  // before: what its put-back writes.
  std::vector<T3StoreJournal::Replaced> written;
  // The journal's lock, which tells another run that the store is this
  // one's: kept while the store is open or held, and let go once it ends.
  FileReplace::KeptLock lock;
  // It goes on in a held store: put back, it is held again.
  bool goesOnInHeld = false;
};
std::optional<Store> openStore;
// The stores held, by their journals.
std::map<std::string, Store, std::less<>> held;
// The journals this run keeps, locked, until it ends: the next start puts
// their blocks of before back. Meanwhile a read takes what the chip holds
// as this run wrote it.
std::set<std::string, std::less<>> keptHere;

// The journals of stores cut short that this run has dealt with: empty
// when their blocks went back, else why they could not.
std::map<std::string, std::string, std::less<>> settled;
// What was said of journals whose run may still store (InUse): once a run.
std::set<std::string, std::less<>> toldInUse;

UnkeptProc unkept = nullptr;

std::string JournalName() { return "EEPROM_Store" + BoardPart() + ".txt"; }

// Why the selected board's chip does not keep its writes.
std::string UnkeptHere() { return Unkept(T3Types::State.Board); }

// The selected board's blocks, as its store's journal may name them.
T3StoreJournal::Board JournalBoard() {
  const std::int32_t board = RackBoard();
  const std::string backups = BoardPart() + "_";
  return {"EEPROM_Store" + BoardPart(),
          {{kScale.name, ScalePage(board, false), ScaleBlockSize, kScale.id, "EEPROM_Scale" + backups},
           {"Ext.Stim.Range scale", ScalePage(board, true), ScaleBlockSize, kScale.id, "EEPROM_ScaleExt" + backups},
           {kCFast.name, CFastPage(board), CFastBlockSize, kCFast.id, "EEPROM_CFast" + backups}},
          ""};
}

// Each version of the journal keeps the store's lock from its rename on.
// One that stands at its name although its write failed (the flush of its
// folder did) is kept, locked, until the run ends.
bool WriteJournal(Store& store, std::string& message) {
  const std::string text = T3StoreJournal::Text(JournalBoard(), store.replaced);
  if (IOBytes::SaveFileKeepingLock(std::span(store.journal.c_str(), store.journal.size() + 1),
                                   static_cast<std::int32_t>(text.size()), text.data(), store.lock)) {
    return true;
  }
  T3DiskFault::Note(store.journal, IOBase::Result);
  message = "the store's journal \"" + store.journal + "\" could not be written (" + FileErrorText() + ")";
  return false;
}

// The journal kept until the run ends, its lock with it.
void KeepUntilTheEnd(Store& store) {
  if (!store.lock.Held()) return;
  keptHere.insert(store.journal);
  store.lock.HoldUntilTheEnd();
}

// The blocks a journal names, checked against the selected board's; FALSE
// with why when it cannot be read or is not one its store wrote.
bool ReadJournal(const std::string& name, std::vector<T3StoreJournal::Restore>& restores, std::string& why) {
  constexpr std::size_t kLongest = 4096;
  std::string text;
  return Platform::ReadPlainFile(name.c_str(), kLongest, text, why) &&
         T3StoreJournal::Check(text, JournalBoard(), restores, why);
}

// Every block back from its backup, the last replaced first.
bool PutBack(const std::vector<T3StoreJournal::Restore>& restores, std::string& message) {
  for (auto block = restores.rbegin(); block != restores.rend(); ++block) {
    const auto count = static_cast<std::int32_t>(block->block.size());
    // A block that holds its old content still (its write was lost, or
    // failed before it changed anything) needs none.
    std::vector<std::uint8_t> held(block->block.size());
    Connect(true);
    bool ok = VrnlEEPROM::ReadPagesFromEEPROM(block->page, held, count, AmplifierChip(), message) &&
              held == block->block;
    if (!ok) ok = VrnlEEPROM::WritePagesToEEPROM(block->page, block->block, count, AmplifierChip(), message);
    Connect(false);
    if (!ok) return false;
  }
  return true;
}

// "Scale, CFast table": the blocks put back, in the order of the store.
std::string Named(const std::vector<T3StoreJournal::Restore>& restores) {
  std::string names;
  for (const T3StoreJournal::Restore& restore : restores) names += (names.empty() ? "" : ", ") + std::string(restore.name);
  return names;
}

// The journal removed, the removal on disk (FileReplace::RemoveKept): how
// it ended, and why in `message` where it did not go whole. A journal the
// folder does not let go is this run's until it ends, as is its lock: the
// next start puts back the blocks it names. Either ends the run's stores.
FileReplace::Ended RemoveJournal(const std::string& journal, FileReplace::KeptLock& lock, std::string& message) {
  const FileReplace::Ended ended = FileReplace::RemoveKept(journal, lock);
  if (ended == FileReplace::Ended::kGone) return ended;
  T3DiskFault::Note(journal, IOBase::Result);
  if (ended == FileReplace::Ended::kKept) {
    keptHere.insert(journal);
    message = "the store's journal \"" + journal + "\" could not be removed (" + FileErrorText() + ")";
  } else {
    message = "its folder's flush after the removal of the store's journal \"" + journal + "\" failed (" +
              FileErrorText() + ")";
  }
  return ended;
}

// The journal goes once the chip keeps what it holds: empty; else why
// not, or why it did not go.
std::string RemoveJournalWhenKept(const std::string& journal, std::int32_t board, FileReplace::KeptLock& lock) {
  std::string why = Unkept(board);
  if (why.empty()) RemoveJournal(journal, lock, why);
  return why;
}

void Tell(const std::string& text) {
  TermIO::WriteAlertLine(std::span(text.c_str(), text.size() + 1));
  Alert::OK(std::span(text.c_str(), text.size() + 1));
}

// TRUE with why when the run that wrote the journal may still store the
// board's blocks (it holds the journal's lock, or whether it does cannot
// be told): what the chip holds is that run's to end or put back. Said
// once a run, but asked each time, for that run may end meanwhile.
bool InUse(const std::string& journal, const std::string& board, std::string& message) {
  std::string why;
  const FileReplaceJournal::Maker maker = FileReplace::HolderOf(journal, why);
  if (maker == FileReplaceJournal::Maker::kGone) return false;
  message = board + ": its records are neither read nor written while \"" + journal + "\" is in use: " +
            (maker == FileReplaceJournal::Maker::kRuns
                 ? std::string("the program that stores them still runs.")
                 : "whether the program that stores them still runs cannot be told (" + why + ").");
  if (toldInUse.insert(message).second) Tell(message);
  return true;
}

// What a start says of a store cut short whose blocks went back: those
// put back, or that it had written none.
std::string PutBackSaid(const std::string& board, const std::string& journal,
                        const std::vector<T3StoreJournal::Restore>& restores) {
  if (restores.empty()) {
    return board + ": a calibration store was cut short before it wrote a block (\"" + journal +
           "\"): the chip holds the records of before.";
  }
  return board + ": a calibration store was cut short (\"" + journal + "\"); the records of before were put back (" +
         Named(restores) + ").";
}

// ---- A store and the files stored with it ----
//
// A board's records stored on its chip and in its files as well
// (Calibrate > Scale from/to Disk) end together: the files' journal goes
// first, then the chip store's. Cut between the two, or where the folder
// did not let the chip store's journal go, the files keep the new records
// for good; the chip, which holds them whole, keeps them too, and its
// journal only goes. What is compared is what the program reads of each:
// a block taken apart, a file read as a start reads it (a serial that
// only the file carries set aside, the older fields completed), both
// written again as a file's payload.

// The file of the selected board that holds what the block at the page
// holds, where the program looks for it first (in T3Init::ScaleFileName's
// folder), named whole.
std::string RecordFileOf(std::int32_t page) {
  const bool cFast = page == CFastPage(RackBoard());
  const bool extended = page == ScalePage(RackBoard(), true);
  const bool vrefX2 = T3Types::State.VrefX2;
  const bool forced = T3Base::ForceVrefX2;
  T3Types::State.VrefX2 = false;
  T3Base::ForceVrefX2 = extended;
  char scale[T3Init::kNameSize] = {};
  Strings::Assign(scale, T3Init::ScaleFileName);
  T3Init::DefaultScaleName(scale, false);
  char name[T3Init::kNameSize] = {};
  if (cFast) T3Init::DefaultCFastName(name, scale, false);
  T3Types::State.VrefX2 = vrefX2;
  T3Base::ForceVrefX2 = forced;
  char full[IOBase::kLongestPath + 1] = {};
  IOBase::ExtendFileName(cFast ? std::span<const char>(name) : std::span<const char>(scale), full);
  return full;
}

// A scale record as a file's payload read back: what a start reads of it.
std::vector<std::byte> AsRead(T3Scale::ScaleRecord record) {
  std::span<std::byte> image;
  if (!T3ScaleFiles::ScaleToFile(record, image)) return {};
  T3Scale::ScaleRecord read{};
  char serial[16] = {};
  char letter = 0;
  if (!T3ScaleFiles::FileToScale(image, read, sizeof read, "", 0, serial, letter) ||
      !T3ScaleFiles::ScaleToFile(read, image)) {
    return {};
  }
  const auto payload = image.subspan(SingleBlockFile::kHeaderSize, T3ScaleFiles::kScalePayloadSize);
  return {payload.begin(), payload.end()};
}

std::vector<std::byte> AsRead(T3Scale::CFastTable table) {
  std::span<std::byte> image;
  if (!T3ScaleFiles::CFastToFile(table, image)) return {};
  const auto payload = image.subspan(SingleBlockFile::kHeaderSize, T3ScaleFiles::kCFastPayloadSize);
  return {payload.begin(), payload.end()};
}

// The bytes of the file of the block at the page (RecordFileOf, named in
// `file`): none where there is none, or it may not be read (its folder's
// settle left it cut short).
std::optional<std::vector<std::byte>> RecordFileImage(std::int32_t page, std::string& file) {
  file = RecordFileOf(page);
  const std::span<const char> name(file.c_str(), file.size() + 1);
  if (!T3RecordFolders::WhyNotRead(name).empty()) return std::nullopt;
  std::vector<std::byte> bytes(T3Init::kFileBufferSize);
  auto count = static_cast<std::int32_t>(bytes.size());
  std::int32_t length = 0;
  if (!IOFiles::Lookup(name, length) || !IOBytes::LoadFile(name, nullptr, count, bytes.data())) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(count));
  return bytes;
}

// The file's image holds the records the block at the page holds (the
// bytes of a whole block of its kind), as the program reads each.
bool HoldsAlike(std::int32_t page, std::span<const std::uint8_t> block, std::span<std::byte> image) {
  const BlockKind& kind = page == CFastPage(RackBoard()) ? kCFast : kScale;
  // The records the caller works on stay as they were.
  const T3Scale::ScaleRecord scale = T3Scale::Scale;
  const T3Scale::CFastTable table = T3Auto::CFastTable;
  const T3Types::AmplifierError error = T3Error::Error;
  const bool changed = T3ScaleFiles::ChangedAfterWriting;
  std::copy(block.begin(), block.end(), T3Init::FileBuffer.begin());
  std::string why;
  bool same = false;
  if (UnpackBlock(kind, why)) {
    char serial[16] = {};
    char letter = 0;
    if (&kind == &kCFast) {
      const std::vector<std::byte> chip = AsRead(T3Auto::CFastTable);
      same = T3ScaleFiles::FileToCFast(image, T3Auto::CFastTable, sizeof T3Auto::CFastTable) &&
             AsRead(T3Auto::CFastTable) == chip;
    } else {
      const std::vector<std::byte> chip = AsRead(T3Scale::Scale);
      T3Scale::ScaleRecord read{};
      same = T3ScaleFiles::FileToScale(image, read, sizeof read, T3Base::SerialNumber, T3Base::BoardVersion, serial,
                                       letter) &&
             AsRead(read) == chip;
    }
  }
  T3Scale::Scale = scale;
  T3Auto::CFastTable = table;
  T3Error::Error = error;
  T3ScaleFiles::ChangedAfterWriting = changed;
  return same;
}

// The store the journal names had ended but for the journal's removal:
// it wrote blocks, the chip holds each whole, not as its backup holds it,
// and as its file holds it. The folders of the files are settled first: a
// journal of theirs puts them back, which the chip then does too. A board
// without the file is not read for it: a start that puts its blocks back
// reads each once.
bool EndedButForItsJournal(const std::vector<T3StoreJournal::Restore>& restores) {
  if (restores.empty()) return false;
  for (const T3StoreJournal::Restore& restore : restores) {
    std::string file;
    std::optional<std::vector<std::byte>> image = RecordFileImage(restore.page, file);
    if (!image) return false;
    std::vector<std::uint8_t> held(restore.block.size());
    std::string why;
    Connect(true);
    const bool read = VrnlEEPROM::ReadPagesFromEEPROM(restore.page, held, static_cast<std::int32_t>(held.size()),
                                                      AmplifierChip(), why);
    Connect(false);
    const char* id = restore.page == CFastPage(RackBoard()) ? kCFast.id : kScale.id;
    if (!read || held == restore.block || !T3StoreJournal::HoldsRecord(held, id) ||
        !HoldsAlike(restore.page, held, *image)) {
      return false;
    }
  }
  return true;
}

// After a put-back: where the board's files hold other records than its
// chip holds again, which, and what to do.
std::string FilesAfterPutBack(const std::vector<T3StoreJournal::Restore>& restores) {
  for (const T3StoreJournal::Restore& restore : restores) {
    std::string file;
    std::optional<std::vector<std::byte>> image = RecordFileImage(restore.page, file);
    if (image && !HoldsAlike(restore.page, restore.block, *image)) {
      return " The board's files hold other records (" + Platform::QuotedPath(file) + "): calibrate the board again.";
    }
  }
  return {};
}

// A journal of the selected board that no store of this run holds open:
// a store cut short, whose blocks go back once a run, or one that had
// ended but for the journal's removal (EndedButForItsJournal), whose
// journal goes. FALSE with why when they could not go back (or the
// journal is not one its store wrote, or cannot be read): the chip may
// hold a mix. One whose run may still store is left as it is (InUse).
bool SettleCutStore(std::string& message) {
  const std::string journal = JournalName();
  T3RecordFolders::Settle(std::span(journal.c_str(), journal.size() + 1));
  if ((openStore && openStore->journal == journal) || held.contains(journal) || keptHere.contains(journal)) {
    return true;
  }
  const std::string board = "The EEPROM of board " + std::to_string(T3Types::State.Board + 1);
  if (InUse(journal, board, message)) return false;
  if (const auto done = settled.find(journal); done != settled.end()) {
    message = done->second;
    return message.empty();
  }
  // Whatever stands at the journal's name: a folder or a file that cannot
  // be read may hide what the chip holds.
  struct stat info;
  if (lstat(journal.c_str(), &info) != 0) return true;
  std::vector<T3StoreJournal::Restore> restores;
  std::string why;
  // The store settled: its journal goes, and what the chip holds is said.
  const auto journalGoes = [&](const std::string& said) {
    FileReplace::KeptLock none;
    const std::string unremoved = RemoveJournalWhenKept(journal, T3Types::State.Board, none);
    settled[journal].clear();
    Tell(said + (unremoved.empty() ? "" : " " + unremoved));
    return true;
  };
  const bool read = ReadJournal(journal, restores, why);
  if (read && EndedButForItsJournal(restores)) {
    return journalGoes(board + ": a calibration store had ended but for the removal of its journal (\"" + journal +
                       "\"): it keeps the new records (" + Named(restores) + "), which the board's files hold.");
  }
  if (read && PutBack(restores, why)) {
    return journalGoes(PutBackSaid(board, journal, restores) + FilesAfterPutBack(restores));
  }
  // What to do comes before why: an initialisation's alert shows the first
  // 255 characters, and a journal's line named in the why can be long.
  message = board + ": its records are not read until \"" + journal + "\" is removed: a calibration store " +
            "was cut short and the records of before could not be put back (" + why + ").";
  settled[journal] = message;
  Tell(message);
  return false;
}

bool WriteBlock(const BlockKind& kind, std::string& message) {
  message.clear();
  const std::string refused = std::string("Writing ") + kind.name + " to EEPROM refused: ";
  // A block written after a failed disk step would stand on stores the
  // next start may put back.
  if (T3DiskFault::Struck()) {
    message = refused + T3DiskFault::Why();
    return false;
  }
  // A block written over a store cut short that could not be put back
  // would be undone when the journal is dealt with.
  if (!SettleCutStore(message)) {
    message = refused + message;
    return false;
  }
  std::string backup;
  if (!BackUpOldBlock(kind, message, backup)) return false;
  if (openStore) {
    const std::int32_t page = FirstPage(kind);
    // A block the journal names keeps the backup of before the held store.
    if (std::ranges::find(openStore->replaced, page, &T3StoreJournal::Replaced::page) == openStore->replaced.end()) {
      openStore->replaced.push_back({page, backup});
      if (!WriteJournal(*openStore, message)) {
        openStore->replaced.pop_back();
        message = refused + message;
        return false;
      }
    }
    openStore->written.push_back({page, backup});
  }
  if (!PackBlock(kind)) {
    message = std::string("Writing ") + kind.name + " to EEPROM failed: " + kind.notRecord;
    return false;
  }
  Connect(true);
  const bool ok = VrnlEEPROM::WritePagesToEEPROM(FirstPage(kind), Block(kind), kind.size,
                                                 AmplifierChip(), message);
  Connect(false);
  return ok;
}

// The block's pages into FileBuffer; FALSE with the read's reason after
// the kind's prefix.
bool ReadBlock(const BlockKind& kind, std::string& message) {
  message.clear();
  if (!SettleCutStore(message)) return false;
  if (ReadBlockPages(kind, message)) return true;
  message.insert(0, kind.readPrefix);
  return false;
}

bool IsAltDate(std::span<const char> date) {
  return Strings::Length(date) > 6 && date[2] == '-' && date[6] == '-';
}

// The scale record's date: a malformed one is cleared; an empty one is
// taken as today in memory only (a read never writes the chip), except
// under the enforced rule, where it counts as expired like an old one.
bool AcceptCalibrationDate(std::string& message) {
  const std::span<char> date(T3Scale::Scale.CalibDate);
  if (Strings::Length(date) > 0 && !IsAltDate(date)) Strings::Clear(date);
  if (GLP::Enforce) {
    double days = 0.0;
    if (Strings::Length(date) == 0 || !GLP::CheckExpiration(date, days)) {
      message = "Calibration expired";
      return false;
    }
  }
  if (Strings::Length(date) == 0) {
    RealTime::ToAltDate(RealTime::GetCalendarTime(), date, false, false);
    TermIO::WriteLine("Scale from EEPROM carries no calibration date: taken as today, EEPROM unchanged");
  }
  return true;
}

}  // namespace

std::int32_t ScalePage(std::int32_t board, bool extendedRange) {
  return extendedRange ? 16 * board + 228 : 56 * board + 4;
}

std::int32_t CFastPage(std::int32_t board) { return 56 * board + 20; }

bool ReadVersion(std::span<char> text, bool slow) {
  T3Types::State.EEPROMKind = kEEPROMLarge;
  std::array<std::uint8_t, VrnlEEPROM::PageSize> page{};
  std::string message;
  Connect(true);
  const bool read = VrnlEEPROM::ReadPagesFromEEPROM(kVersionPage, page, VrnlEEPROM::PageSize,
                                                    AmplifierChip(), message);
  Connect(false);
  if (read && VersionOfPage(page, text)) return true;
  T3Types::State.EEPROMKind = kEEPROMSmall;
  Connect(true);
  const bool small = VrnlEEPROM::ReadVersionString(text, T3Base::UseSelectProc, slow, AmplifierChip());
  Connect(false);
  // Without a chip the data line reads low: an empty text is no version.
  if (small && Strings::Length(text) > 0) return true;
  T3Types::State.EEPROMKind = kEEPROMNone;
  return false;
}

bool VersionOfPage(std::span<const std::uint8_t, VrnlEEPROM::PageSize> page, std::span<char> text) {
  if (!std::equal(kMarker, kMarker + kMarkerLength, page.begin())) return false;
  const std::size_t n = std::min<std::size_t>(VrnlEEPROM::VersionLength, text.size());
  std::copy_n(page.begin() + kVersionAt, n, text.begin());
  if (n < text.size()) text[n] = 0;
  return true;
}

bool WriteVersion(std::span<const char> text, bool large) {
  T3Types::State.EEPROMKind = large ? kEEPROMLarge : kEEPROMSmall;
  Connect(true);
  bool ok = false;
  if (large) {
    std::array<std::uint8_t, VrnlEEPROM::PageSize> page{};
    std::copy_n(kMarker, kMarkerLength, page.begin());
    const auto length = std::min<std::size_t>(VrnlEEPROM::VersionLength,
                                              static_cast<std::size_t>(Strings::Length(text)));
    std::copy_n(text.begin(), length, page.begin() + kVersionAt);
    std::string message;
    ok = VrnlEEPROM::WritePagesToEEPROM(kVersionPage, page, VrnlEEPROM::PageSize, AmplifierChip(),
                                        message);
    if (!ok) {
      const std::string line = "Writing version to large EEPROM failed: " + message;
      TermIO::WriteLine(std::span(line.c_str(), line.size() + 1));
    }
  } else {
    ok = VrnlEEPROM::WriteStringToEEPROM(text, T3Base::UseSelectProc, true, AmplifierChip());
  }
  Connect(false);
  return ok;
}

bool ReadScale(std::string& message) { return ReadBlock(kScale, message) && TakeScaleBlock(message); }

bool TakeScaleBlock(std::string& message) {
  message.clear();
  if (!UnpackBlock(kScale, message) || !AcceptCalibrationDate(message)) return false;
  T3Init::ScaleFileLoaded = true;
  return true;
}

bool WriteScale(std::string& message) { return WriteBlock(kScale, message); }

bool ReadCFast(std::string& message) { return ReadBlock(kCFast, message) && TakeCFastBlock(message); }

bool TakeCFastBlock(std::string& message) {
  message.clear();
  if (!UnpackBlock(kCFast, message)) return false;
  T3Init::CFastFileLoaded = true;
  return true;
}

bool WriteCFast(std::string& message) { return WriteBlock(kCFast, message); }

void InitModule() {
  openStore.reset();
  held.clear();
  keptHere.clear();
  settled.clear();
  toldInUse.clear();
}

bool BeginStore(std::string& message) {
  message.clear();
  openStore.reset();
  if (T3DiskFault::Struck()) {
    message = "Storing the calibration refused: " + T3DiskFault::Why();
    return false;
  }
  if (auto holding = held.extract(JournalName()); !holding.empty()) {
    openStore = std::move(holding.mapped());
    openStore->written.clear();
    openStore->goesOnInHeld = true;
    return true;
  }
  // A journal whose blocks could not go back is the only record of what
  // the chip holds: a new store would write its own over it.
  if (!SettleCutStore(message)) return false;
  Store store{JournalName(), T3Types::State.Board, {}, {}, {}, false};
  if (!WriteJournal(store, message)) {
    KeepUntilTheEnd(store);
    message = "Storing the calibration refused: " + message;
    return false;
  }
  openStore = std::move(store);
  return true;
}

bool StoreKept(std::string& message) {
  message.clear();
  if (!openStore) return true;
  const std::string why = UnkeptHere();
  if (why.empty()) return true;
  std::string back;
  PutBackStore(back);
  message = why;
  if (!back.empty() && back != why) message += " (" + back + ")";
  return false;
}

FileReplace::Ended EndStore(std::string& message) {
  message.clear();
  if (!openStore) return FileReplace::Ended::kGone;
  Store store = std::move(*openStore);
  openStore.reset();
  return RemoveJournal(store.journal, store.lock, message);
}

bool PutBackStore(std::string& message) {
  message.clear();
  if (!openStore) return true;
  Store store = std::move(*openStore);
  openStore.reset();
  // The blocks as the store's own journal would name them.
  const T3StoreJournal::Board board = JournalBoard();
  std::vector<T3StoreJournal::Restore> restores;
  if (!T3StoreJournal::Check(T3StoreJournal::Text(board, store.written), board, restores, message) ||
      !PutBack(restores, message)) {
    settled[store.journal] = message;
    return false;
  }
  // The chip holds what the held store wrote again, held as it was.
  if (store.goesOnInHeld) {
    store.written.clear();
    std::string journal = store.journal;
    held.insert_or_assign(std::move(journal), std::move(store));
    return true;
  }
  settled[store.journal].clear();
  message = RemoveJournalWhenKept(store.journal, store.board, store.lock);
  return Unkept(store.board).empty();
}

void HoldStore() {
  if (!openStore) return;
  std::string journal = openStore->journal;
  held.insert_or_assign(std::move(journal), std::move(*openStore));
  openStore.reset();
}

void KeepStore() {
  if (!openStore) return;
  KeepUntilTheEnd(*openStore);
  openStore.reset();
}

namespace {

// The board's held store (its global number), taken out of the holds;
// none where it holds none.
std::optional<Store> TakeHeld(std::int32_t board) {
  const auto holding = std::ranges::find(held, board, [](const auto& one) { return one.second.board; });
  if (holding == held.end()) return std::nullopt;
  return std::move(held.extract(holding).mapped());
}

}  // namespace

FileReplace::Ended EndHeldStore(std::int32_t board, std::string& message) {
  message.clear();
  std::optional<Store> store = TakeHeld(board);
  if (!store) return FileReplace::Ended::kGone;
  // A read of the board in this run takes what it holds as this run wrote it.
  settled[store->journal].clear();
  // A chip that does not keep its blocks has those of before back at the
  // next start.
  if (std::string why = Unkept(board); !why.empty()) {
    KeepUntilTheEnd(*store);
    message = std::move(why);
    return FileReplace::Ended::kKept;
  }
  return RemoveJournal(store->journal, store->lock, message);
}

void KeepHeldStore(std::int32_t board) {
  if (std::optional<Store> store = TakeHeld(board)) KeepUntilTheEnd(*store);
}

bool HoldsStore(std::int32_t board) {
  return std::ranges::any_of(held, [board](const auto& one) { return one.second.board == board; });
}

void SetUnkeptProc(UnkeptProc proc) { unkept = proc; }

std::string Unkept(std::int32_t board) { return unkept != nullptr ? unkept(board) : std::string(); }

bool IsWriteTarget() {
  return T3Types::State.EEPROMKind == kEEPROMLarge && T3Types::State.Selector == 0;
}

bool IsReadTarget() { return IsWriteTarget() && !T3Base::ScaleFromDisk; }

}  // namespace T3EEPROM
