// A calibration of two boards cut short by a quit or by the notebook's
// abort key before, inside and after each board's store (and each Y
// board's store of its trims), and at the requests before anything is
// measured: the run stores no position after
// the key or the quit is taken, completes the one under way, and its last
// alert and notebook line name the positions that hold new records; the
// quit, a SIGTERM and the key at one moment read alike. A quit, a
// SIGTERM or the key taken while a board's EEPROM is written is answered
// there, by a notebook line that says what the program or the run waits
// for. The calibration's steps are stand-ins that measure nothing; the
// rack's bench does what the requests ask.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "acquisition/ZRV.h"
#include "amplifier/T3Select.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/Tlv3Mereth.h"
#include "calibration/tests/FailingDisk_fixture.h"
#include "calibration/tests/Mereth_fixture.h"
#include "dialogs/Alert.h"
#include "foundation/BufferText.h"
#include "foundation/FileReplace.h"
#include "foundation/RealTime.h"
#include "platform/AppleEvents.h"
#include "platform/EventQueue.h"
#include "platform/Events.h"
#include "platform/KeyCodes.h"
#include "platform/Session.h"
#include "selftest/T3TestGraphics.h"
#include "shell/Shell.h"

namespace {

constexpr int kCancel = 2;
constexpr int kAll = 3;
constexpr int kContinue = 3;

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The stand-in steps: each succeeds at once; the offsets take the
// position's stored record, as the program's own do.
bool CalibAll(T3TestUt::HFRangeResults&) { return true; }
bool CalibVrefX2() { return true; }
bool VpOffsets(bool, bool useStored) {
  if (useStored) {
    T3Select::LoadScaleAndCFast();
    T3Select::FreezeScale();
  }
  return true;
}
std::int32_t MakeCFastTable(bool) { return 0; }

void Arrive();
bool Passed();
bool AtTheRequest(std::string_view message);

int Operator(std::string_view message) {
  if (AtTheRequest(message)) Arrive();
  // A request looks at the operator's input too.
  Passed();
  if (Has(message, "all or the active")) return kAll;
  // The records a board does not hold are passed over: "Repeat" would ask
  // for them again and again.
  if (Has(message, "from EEPROM failed") || Has(message, "No SCALE file loaded") ||
      Has(message, "No CFAST file loaded")) {
    return kCancel;
  }
  if (Has(message, "10 MOhm position") || Has(message, "shield")) return kContinue;
  return 1;
}

// What arrives: the quit (Ctrl+Q, the close box), a SIGTERM (a quit that
// the next event wait takes) or the abort key.
enum class Input { kQuit, kSigterm, kAbortKey };

void Post(Input input) {
  if (input == Input::kQuit) {
    AppleEvents::PostQuit();
    return;
  }
  if (input == Input::kSigterm) {
    Session::RequestQuit();
    return;
  }
  KeyCodes::Key key;
  KeyCodes::ForCharacter('q', key);
  EventQueue::EventRecord e;
  e.what = EventQueue::kKeyDown;
  e.message = static_cast<std::uintptr_t>(key.virtualKey) << 8 | 'q';
  EventQueue::Post(e);
}

// Where it arrives: once the notebook's last line has held `after`, at the
// first look at the operator's input, or with `writing` at the first write
// to a file whose name ends so (inside a store, which looks at nothing when
// its records go to files). It comes the look interval after the
// program's last look, so that its next look takes it. Without `after`, it
// arrives as the request whose text holds `request` waits for its answer.
struct Moment {
  const char* name;
  const char* after;
  const char* writing;
  const char* request = nullptr;
};

Input arriving = Input::kQuit;
const Moment* moment = nullptr;
bool passed = false;
bool arrived = false;
// When it arrived, on the program's clock.
RealTime::TimeSeconds arrivedAt = 0;

void Arrive() {
  if (arrived) return;
  arrived = true;
  Post(arriving);
  arrivedAt = RealTime::GetTime();
  RealTime::Wait(Events::kArrivedInterval);
}

std::string LastLine() {
  char text[512] = {};
  if (const std::int32_t n = BufferText::RecordCount(Shell::List); n > 0) BufferText::Get(Shell::List, n, text);
  return text;
}

bool Passed() {
  passed = passed || (moment->after != nullptr && Has(LastLine(), moment->after));
  return passed;
}

bool AtTheRequest(std::string_view message) {
  return moment != nullptr && moment->request != nullptr && Has(message, moment->request);
}

// A notebook line to wait for, and when the notebook first held it.
const char* awaitedLine = "";
RealTime::TimeSeconds awaitedAt = -1;

bool StopAtTheMoment() {
  if (Passed() && moment->writing == nullptr) Arrive();
  const bool stopping = Tlv3Mereth::Stopping();
  if (awaitedAt < 0 && Has(LastLine(), awaitedLine)) awaitedAt = RealTime::GetTime();
  return stopping;
}

// Where a flush of the records' folder fails too (FailingDisk).
bool failingAFlush = false;

int WriteAtTheMoment(const char* target, FileReplace::DiskStep step) {
  if (step == FileReplace::DiskStep::kBegin && Passed() && moment->writing != nullptr &&
      std::string_view(target).ends_with(moment->writing)) {
    Arrive();
  }
  return failingAFlush ? FailingDisk::Disk(target, step) : 0;
}

// A rack of two boards whose small chips hold no records: their records go
// to files, SCALE-123456.TLV and CFAST-123456.TLV for the first board,
// .TL2 for the second.
constexpr char kTwoBoardsInFiles[] =
    "boards_per_rack = 2\nanalog = true\nboards.0.eeprom = small\nboards.1.eeprom = small\n";

struct CutCase {
  Moment moment;
  bool first, second;  // the boards that hold the run's new records
  const char* stored;   // as the outcome names them
};

class CutShortRun : public MerethTest {
 protected:
  void TearDown() override {
    Alert::SetAnswerProc(nullptr);
    T3CalibMenu::SetCalibrationSteps({});
    FileReplace::SetDiskProc(nullptr);
    MerethTest::TearDown();
  }

  // A new rack calibrated with the input arriving at the moment: the
  // final alert (from its first line on) and the notebook's last line.
  void Calibrate(const std::string& rack, Input input, const Moment& when) {
    arriving = input;
    moment = &when;
    passed = false;
    arrived = false;
    awaitedAt = -1;
    std::filesystem::remove_all(Path("state"));
    for (const char* name : {"SCALE-123456.TLV", "SCALE-123456.TL2", "CFAST-123456.TLV", "CFAST-123456.TL2"}) {
      std::filesystem::remove(Path(name));
    }
    UseRack(rack);
    Run([this] {
      PutRangeFile("Selftest_cc_true.TLV");
      Alert::PushAnswer(kCancel);
      Initialize();
      Alert::ClearAnswers();
      T3CalibMenu::SetCalibrationSteps({CalibAll, CalibVrefX2, VpOffsets, MakeCFastTable});
      Alert::SetAnswerProc(Operator);
      ZRV::SetStopProc(StopAtTheMoment);
      FileReplace::SetDiskProc(WriteAtTheMoment);
      T3CalibMenu::Tlv4Calibration();
      FileReplace::SetDiskProc(nullptr);
      ZRV::SetStopProc(Tlv3Mereth::Stopping);
      notebook_ = Notebook();
    });
    ASSERT_TRUE(arrived) << when.name << " never came";
    const std::size_t at = Alerts().rfind("Calibration aborted.");
    finalAlert_ = at == std::string::npos ? std::string() : Alerts().substr(at, Alerts().find("  [", at) - at);
  }

  // The notebook's lines from its last "Calibration aborted." on, as the
  // final alert's are: a line the notebook's window broke in two is one.
  std::string NotebookEnd() const {
    const auto last = std::find(notebook_.rbegin(), notebook_.rend(), "Calibration aborted.");
    std::string end;
    for (auto line = last.base() - (last == notebook_.rend() ? 0 : 1); line != notebook_.end(); ++line) {
      end += *line + (EndsSentence(*line) ? "\n" : " ");
    }
    return end;
  }
  static bool EndsSentence(const std::string& line) { return line.ends_with('.'); }

  // The rack calibrated with the quit and with the key at the moment:
  // both end alike, the alert and the notebook's last lines naming what
  // the boards hold.
  void ExpectTheOutcomeNamesWhatIsStored(const std::string& rack, const CutCase& c);

  std::vector<std::string> notebook_;
  std::string finalAlert_;
};

// The last position's offsets: the stores come next.
constexpr char kOffsetsDone[] = "2. amplifier: Calibrating VpOffset successful.";

const CutCase kCutCases[] = {
    {{"before the stores", kOffsetsDone, nullptr},
     false, false, "No new records stored: every position keeps its records of before."},
    {{"inside the first board's store", kOffsetsDone, "/SCALE-123456.TLV"},
     true, false, "New records stored whole: TLV4_USB/2, amplifier 1.\nEvery other position keeps its records of before."},
    {{"after the first board's store", "CFast Table '", nullptr},
     true, false, "New records stored whole: TLV4_USB/2, amplifier 1.\nEvery other position keeps its records of before."},
    {{"inside the second board's store", kOffsetsDone, "/SCALE-123456.TL2"},
     true, true, "New records stored whole: TLV4_USB/2, amplifiers 1, 2."},
    {{"after the second board's store", "CFAST-123456.TL2' saved.", nullptr},
     true, true, "New records stored whole: TLV4_USB/2, amplifiers 1, 2."},
};

void CutShortRun::ExpectTheOutcomeNamesWhatIsStored(const std::string& rack, const CutCase& c) {
  SCOPED_TRACE(c.moment.name);
  std::string outcomes[2];
  std::string lastLines[2];
  for (const Input input : {Input::kQuit, Input::kAbortKey}) {
    SCOPED_TRACE(input == Input::kQuit ? "the quit" : "the abort key");
    Calibrate(rack, input, c.moment);
    EXPECT_EQ(std::filesystem::exists(Path("SCALE-123456.TLV")), c.first);
    EXPECT_EQ(std::filesystem::exists(Path("CFAST-123456.TLV")), c.first);
    EXPECT_EQ(std::filesystem::exists(Path("SCALE-123456.TL2")), c.second);
    EXPECT_EQ(std::filesystem::exists(Path("CFAST-123456.TL2")), c.second);
    EXPECT_EQ(finalAlert_, std::string("Calibration aborted.\n") + c.stored + "\n") << Alerts();
    const std::size_t index = input == Input::kQuit ? 0 : 1;
    outcomes[index] = finalAlert_;
    // The notebook ends with the alert's lines.
    lastLines[index] = NotebookEnd();
  }
  EXPECT_EQ(outcomes[0], outcomes[1]);
  EXPECT_EQ(lastLines[0], outcomes[0]);
  EXPECT_EQ(lastLines[1], outcomes[1]);
}

TEST_F(CutShortRun, TheOutcomeNamesThePositionsStoredAndTheQuitAndTheKeyAgree) {
  for (const CutCase& c : kCutCases) ExpectTheOutcomeNamesWhatIsStored(kTwoBoardsInFiles, c);
}

// Two Y boards whose records go to files: once both boards' records are
// stored, each board's trims are found and stored as one store of their
// own. A board whose trims the run did not store holds its new records
// without them, which the outcome says; one whose trim store was under
// way holds them whole.
constexpr char kTwoTrimmedBoardsInFiles[] =
    "boards_per_rack = 2\nanalog = true\nboards.0.letter = Y\nboards.1.letter = Y\n"
    "boards.0.eeprom = small\nboards.1.eeprom = small\n";

const CutCase kTrimCutCases[] = {
    {{"at the first board's trim request", nullptr, nullptr, "special BNC cable"},
     true, true, "New records stored without their reference-gain trims: TLV4_USB/2, amplifiers 1, 2."},
    {{"at the second board's trim request", nullptr, nullptr, "probe switch to the 10 MOhm position (2. amplifier)"},
     true, true,
     "New records stored whole: TLV4_USB/2, amplifier 1.\n"
     "New records stored without their reference-gain trims: TLV4_USB/2, amplifier 2."},
    {{"inside the second board's trim store", "2. amplifier: Calibrating RefGainTrimDac...", "/SCALE-123456_Ext.TL2"},
     true, true, "New records stored whole: TLV4_USB/2, amplifiers 1, 2."},
};

TEST_F(CutShortRun, TheOutcomeNamesThePositionsStoredWithoutTheirTrims) {
  for (const CutCase& c : kTrimCutCases) ExpectTheOutcomeNamesWhatIsStored(kTwoTrimmedBoardsInFiles, c);
}

// A flush of the records' folder that fails in the first board's store
// (after its records' renames, after its trims' renames, at its release)
// leaves positions whose new records the next start puts back, or may: a
// run cut short after it names them apart, never among those stored whole
// or without their trims; the other board stores nothing after it, or
// its held records stay unconfirmed with the first's.
struct UnconfirmedCase {
  DiskMoment flush;
  const char* after;  // the notebook's line the abort key comes after
  const char* stored;
};

void PrintTo(const UnconfirmedCase& c, std::ostream* out) { *out << c.flush.name; }

class CutAfterAFailedFlush : public CutShortRun, public ::testing::WithParamInterface<UnconfirmedCase> {};

TEST_P(CutAfterAFailedFlush, NamesThePositionsWhoseStoreTheDiskDidNotConfirm) {
  const Moment afterIt{"after the failed flush", GetParam().after, nullptr};
  FailingDisk::FlushAfter(GetParam().flush);
  failingAFlush = true;
  Calibrate(kTwoTrimmedBoardsInFiles, Input::kAbortKey, afterIt);
  failingAFlush = false;
  EXPECT_EQ(FailingDisk::Failed(), 1);
  EXPECT_EQ(finalAlert_, std::string("Calibration aborted.\n") + GetParam().stored + "\n") << Alerts();
  EXPECT_EQ(NotebookEnd(), finalAlert_);
}

constexpr char kUnconfirmedLine[] = "could not be confirmed on disk";
constexpr char kBothUnconfirmed[] =
    "New records whose store the disk did not confirm, which the next start may put back: TLV4_USB/2, amplifiers 1, 2.";

INSTANTIATE_TEST_SUITE_P(
    Flushes, CutAfterAFailedFlush,
    ::testing::Values(
        UnconfirmedCase{{"AfterTheRecordsRenames", FileReplace::DiskStep::kPlace, "/CFAST-123456.TLV", 1},
                        "2. amplifier: temporary files kept",
                        "New records whose store the disk did not confirm, which the next start may put back: "
                        "TLV4_USB/2, amplifier 1.\nEvery other position keeps its records of before."},
        UnconfirmedCase{{"AfterTheTrimsRenames", FileReplace::DiskStep::kPlace, "/SCALE-123456_Ext.TLV", 2},
                        kUnconfirmedLine, kBothUnconfirmed},
        UnconfirmedCase{{"AtTheRelease", FileReplace::DiskStep::kRemove, ".set", 3}, kUnconfirmedLine,
                        kBothUnconfirmed}),
    [](const ::testing::TestParamInfo<UnconfirmedCase>& info) { return std::string(info.param.flush.name); });

// The requests before the run: the all-or-active question, whatever it is
// answered, and the shield request, whose Abort the key is. Nothing is
// measured and nothing stored, and the run says so as one cut short later
// does, in its last alert and the notebook's last lines; a quit, a SIGTERM
// and the key alike. (A program takes one SIGTERM as a quit, a second one
// as the end at once: one run a case.)
const Moment kRequestsBeforeTheRun[] = {{"AtTheQuestion", nullptr, nullptr, "all or the active"},
                                        {"AtTheShieldRequest", nullptr, nullptr, "Model Circuit shortly"}};

class InputBeforeTheRun : public CutShortRun,
                          public ::testing::WithParamInterface<std::tuple<const Moment*, Input>> {};

TEST_P(InputBeforeTheRun, EndsItAbortedWithNothingStored) {
  const auto [request, input] = GetParam();
  Calibrate(kTwoBoardsInFiles, input, *request);
  if (HasFatalFailure()) return;
  EXPECT_EQ(finalAlert_, "Calibration aborted.\nNo new records stored: every position keeps its records of before.\n")
      << Alerts();
  EXPECT_EQ(NotebookEnd(), finalAlert_);
  EXPECT_EQ(LineWith(notebook_, "Calibrating ..."), "");
  EXPECT_FALSE(std::filesystem::exists(Path("SCALE-123456.TLV")));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, InputBeforeTheRun,
    ::testing::Combine(::testing::Values(&kRequestsBeforeTheRun[0], &kRequestsBeforeTheRun[1]),
                       ::testing::Values(Input::kQuit, Input::kSigterm, Input::kAbortKey)),
    [](const ::testing::TestParamInfo<InputBeforeTheRun::ParamType>& info) {
      const Input input = std::get<1>(info.param);
      return std::string(std::get<0>(info.param)->name) +
             (input == Input::kQuit ? "Quit" : input == Input::kSigterm ? "Sigterm" : "AbortKey");
    });

// The boards' page chips: a store notes in its journal what it is about
// to replace, then writes the blocks at the chip's pace for seconds. The
// quit, a SIGTERM and the abort key are answered there, within a second,
// by the notebook saying that the store goes on to its end first. After
// a quit no initialisation of the amplifier begins: the exit procedures
// shut it down, and reading its records at the chip's pace would hold up
// the program's end. A run the key ended initialises it.
struct StoreCase {
  const char* name;
  Input input;
  const char* waits;
  const char* ends;
  bool initialisesAgain;
};

class InputDuringAnEEPROMStore : public CutShortRun, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(InputDuringAnEEPROMStore, IsAnsweredThereAndWaitsForTheStore) {
  const StoreCase& c = GetParam();
  const Moment inside{"inside the first board's store", kOffsetsDone, "/EEPROM_Store_123456_b0.txt"};
  awaitedLine = c.ends;
  Calibrate("boards_per_rack = 2\nanalog = true\n", c.input, inside);
  const auto said = [this](const std::string& text) {
    for (std::size_t n = 0; n < notebook_.size(); ++n) {
      if (Has(notebook_[n], text)) return static_cast<int>(n);
    }
    return -1;
  };
  const int waits = said(c.waits);
  ASSERT_GE(waits, 0) << "not answered inside the store";
  EXPECT_EQ(notebook_[static_cast<std::size_t>(waits) + 1], c.ends);
  ASSERT_GE(awaitedAt, 0.0);
  EXPECT_LE(awaitedAt - arrivedAt, 1.0) << "said only " << awaitedAt - arrivedAt << " s after it arrived";
  EXPECT_LT(waits, said("Scale record saved.")) << "answered only after the store";
  const int stored = said("CFast Table saved.");
  ASSERT_NE(stored, -1) << "the store under way went on to its end";
  // The initialisation's lines come between the store and the outcome.
  const std::string& next = notebook_.at(static_cast<std::size_t>(stored) + 1);
  EXPECT_EQ(next != "Calibration aborted.", c.initialisesAgain) << next;
  // Said once, and not as a step's.
  EXPECT_EQ(said(T3TestGraphics::kAbortTaken), -1);
  EXPECT_EQ(finalAlert_,
            "Calibration aborted.\nNew records stored whole: TLV4_USB/2, amplifier 1.\n"
            "Every other position keeps its records of before.\n")
      << Alerts();
}

constexpr char kProgramWaits[] = "Quitting: the records of TLV4_USB/2, 1. amplifier are being written";
constexpr char kProgramEnds[] = "to its EEPROM; the program ends once they are whole.";

INSTANTIATE_TEST_SUITE_P(
    Inputs, InputDuringAnEEPROMStore,
    ::testing::Values(StoreCase{"Quit", Input::kQuit, kProgramWaits, kProgramEnds, false},
                      StoreCase{"Sigterm", Input::kSigterm, kProgramWaits, kProgramEnds, false},
                      StoreCase{"AbortKey", Input::kAbortKey,
                                "Abort taken: the records of TLV4_USB/2, 1. amplifier are being written",
                                "to its EEPROM; the run ends once they are whole.", true}),
    [](const ::testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

}  // namespace
