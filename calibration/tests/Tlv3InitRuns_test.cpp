// "Initialize" in the running program, per amplifier kind, on the
// simulated racks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "amplifier/T3Base.h"
#include "amplifier/T3Auto.h"
#include "amplifier/T3EEPROM.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3ScaleFiles.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/Tlv3Init.h"
#include "calibration/tests/Mereth_fixture.h"
#include "dialogs/Alert.h"
#include "foundation/IOBytes.h"
#include "foundation/Strings.h"
#include "shell/MacEnv.h"

namespace {

constexpr int kType = 1;
constexpr int kBoard = 2;

constexpr int kTlv3 = 0;
constexpr int kTlv4 = 1;
constexpr int kTlv4Plus = 2;
constexpr int kQRN55 = 5;
constexpr int kTlv6 = 6;
constexpr int kCancel = 2;

using InitRun = MerethTest;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The last line that contains text, or "" when none does.
std::string LastLineWith(const std::vector<std::string>& lines, const std::string& text) {
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (Has(*line, text)) return *line;
  }
  return {};
}

// Watches a FIFO while the program runs: from a few seconds on, a reader
// that waits on it is let go by opening the FIFO's other end, and the
// watch says so.
class FifoWatch {
 public:
  explicit FifoWatch(std::string fifo) : fifo_(std::move(fifo)), watch_([this] { Watch(); }) {}
  ~FifoWatch() { End(); }
  FifoWatch(const FifoWatch&) = delete;
  FifoWatch& operator=(const FifoWatch&) = delete;
  // Ends the watch: whether it had to let the FIFO go.
  bool LetGo() {
    End();
    return letGo_;
  }

 private:
  static constexpr std::chrono::seconds kPatience{5};
  static constexpr std::chrono::milliseconds kPoll{100};
  void Watch() {
    std::unique_lock lock(mutex_);
    if (ended_.wait_for(lock, kPatience, [this] { return ending_; })) return;
    // Only a FIFO that someone reads can be opened for writing so.
    do {
      const int other = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
      if (other >= 0) {
        close(other);
        letGo_ = true;
      }
    } while (!ended_.wait_for(lock, kPoll, [this] { return ending_; }));
  }
  void End() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    ended_.notify_all();
    if (watch_.joinable()) watch_.join();
  }
  std::string fifo_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool ending_ = false;
  bool letGo_ = false;
  std::thread watch_;
};

// The selected board's scale and C-fast files, under the names the
// start-up looks for, the scale file's date emptied as an old writer left
// it (its checksum kept right).
void WriteUndatedFiles() {
  constexpr std::size_t kDateAt = 30;
  constexpr std::size_t kDateSize = 12;
  constexpr std::size_t kChecksumAt = 276;
  T3Scale::LoadDefaults();
  std::span<std::byte> file;
  ASSERT_TRUE(T3ScaleFiles::ScaleToFile(T3Scale::Scale, file));
  std::uint32_t checksum = 0;
  for (int n = 3; n >= 0; --n) checksum = checksum << 8 | std::to_integer<std::uint32_t>(file[kChecksumAt + n]);
  for (std::size_t n = kDateAt; n < kDateAt + kDateSize; ++n) {
    checksum -= std::to_integer<std::uint32_t>(file[n]);
    file[n] = std::byte{0};
  }
  for (int n = 0; n < 4; ++n) file[kChecksumAt + n] = static_cast<std::byte>(checksum >> (8 * n));
  ASSERT_TRUE(IOBytes::SaveFile(T3Init::ScaleFileName, nullptr, static_cast<std::int32_t>(file.size()), file.data()));
  ASSERT_TRUE(T3ScaleFiles::CFastToFile(T3Auto::CFastTable, file));
  ASSERT_TRUE(IOBytes::SaveFile(T3Init::CFastFileName, nullptr, static_cast<std::int32_t>(file.size()), file.data()));
}

TEST_F(InitRun, TheQRN55WithoutAUnitFailsInTheNotebookAndAsksNothing) {
  UseRack("qrn55.units = 0\n");
  Run([] {
    Choose(kType, kQRN55);
    Initialize();
    EXPECT_EQ(LineWith(Notebook(), "QRN 5+5 error"), "QRN 5+5 error: No Device. Please, check power and connections.");
    EXPECT_FALSE(ItemEnabled(kBoard));
    EXPECT_FALSE(MacEnv::Terminated);
  });
  EXPECT_EQ(Alerts(), "");
}

TEST_F(InitRun, AnAbsentTlv6IsReported) {
  UseRack("tlv6.fault = absent\n");
  Run([] {
    Choose(kType, kTlv6);
    Alert::PushAnswer(1);
    Initialize();
  });
  EXPECT_TRUE(Has(Alerts(), "TLV6: USB communication failed!  Please, check power and connections.")) << Alerts();
}

TEST_F(InitRun, AFourBoardQRN2400RackOffersItsFourAmplifiers) {
  UseRack("interface = qrn2400\nboards_per_rack = 4\n"
          "boards.0.letter = S\nboards.1.letter = S\nboards.2.letter = S\nboards.3.letter = S\n");
  Run([] {
    Choose(kType, kTlv4);
    Alert::PushAnswer(kCancel);
    Initialize();
    EXPECT_TRUE(ItemEnabled(kBoard));
    for (int entry = 1; entry <= 8; ++entry) EXPECT_EQ(EntryEnabled(kBoard, entry), entry <= 4) << entry;
  });
}

TEST_F(InitRun, AZRV28BoardQ) {
  UseRack("interface = zrv28\nboards.0.letter = Q\n");
  Run([] {
    Choose(kType, kTlv4Plus);
    Alert::PushAnswer(kCancel);
    Initialize();
    EXPECT_TRUE(ItemEnabled(kBoard));
    EXPECT_TRUE(EntryEnabled(kBoard, 1));
  });
  EXPECT_FALSE(Has(Alerts(), "Incorrect Version")) << Alerts();
}

TEST_F(InitRun, AZRV24BoardDAsksForItsScaleFileAndCancelGoesOn) {
  UseRack("interface = zrv24\nboards.0.letter = D\nboards.0.eeprom = small\nanalog = true\n");
  Run([] {
    Choose(kType, kTlv3);
    Alert::PushAnswer(kCancel);
    Initialize();
    EXPECT_TRUE(ItemEnabled(kBoard));
  });
  EXPECT_TRUE(Has(Alerts(), "Find \"SCALE-123456.TLV\" to load: (SC*.TL?) -> cancelled")) << Alerts();
  EXPECT_TRUE(Has(Alerts(), "No SCALE file loaded.\n  [3 Cancel] [[4 Repeat]] -> Cancel")) << Alerts();
}

// ZRV-24 boards whose chip holds no version (A, B, P): Initialize names the
// letter it measured, and where board 1 is one, the boards its rack's count
// would have told, none of which is used.
struct MeasuredRack {
  const char* name;
  const char* rack;
  std::vector<std::string> lines;
  int boards;
};

class MeasuredVersionRun : public InitRun, public ::testing::WithParamInterface<MeasuredRack> {};

TEST_P(MeasuredVersionRun, InitializeNamesTheLettersItMeasuredAndTheBoardsItSkips) {
  UseRack(std::string("interface = zrv24\nanalog = true\n") + GetParam().rack);
  std::vector<std::string> notebook;
  Run([&] {
    Choose(kType, kTlv3);
    Alert::PushAnswer(kCancel);
    Initialize();
    notebook = Notebook();
    for (int entry = 1; entry <= 8; ++entry) EXPECT_EQ(EntryEnabled(kBoard, entry), entry <= GetParam().boards) << entry;
  });
  std::vector<std::string> told;
  for (const std::string& line : notebook) {
    if (Has(line, "as measured") || Has(line, "no count of boards")) told.push_back(line);
  }
  EXPECT_EQ(told, GetParam().lines);
  // Where the boards after the first go unused, an alert says so as well.
  const bool unused = told.size() == 2 && Has(told[1], "no count of boards");
  EXPECT_EQ(Has(Alerts(), "no count of boards"), unused) << Alerts();
  if (unused) {
    EXPECT_TRUE(Has(Alerts(), told[0] + "\n" + told[1] + "\n  [[1 OK]]")) << Alerts();
  }
}

INSTANTIATE_TEST_SUITE_P(
    ZRV24, MeasuredVersionRun,
    ::testing::Values(
        // Wired as a multi-board TLV 3, the rack is "TLV3/1".
        MeasuredRack{"AFirst", "boards_per_rack = 2\nboards.0.letter = A\nboards.1.letter = C\n",
                     {"TLV3/1, 1. amplifier: version A, as measured: its chip holds no version.",
                      "TLV3/1, 1. amplifier: its chip tells no count of boards either: only board 1 of its rack is "
                      "used; any boards 2 to 4 in it are not read, calibrated or tested."},
                     1},
        MeasuredRack{"AP", "boards.0.letter = P\n",
                     {"TLV3: version P, as measured: its chip holds no version.",
                      "TLV3: its chip tells no count of boards either: only board 1 of its rack is used; any boards 2 "
                      "to 4 in it are not read, calibrated or tested."},
                     1},
        // At 0.78 of its 64 the x64 gain is no longer told from an A's none.
        MeasuredRack{"APWhoseX64GainIsDead", "boards.0.letter = P\nboards.0.faults.mux_x64_gain = 0.78\n",
                     {"TLV3: version A, as measured: its chip holds no version.",
                      "TLV3: its chip tells no count of boards either: only board 1 of its rack is used; any boards 2 "
                      "to 4 in it are not read, calibrated or tested."},
                     1},
        MeasuredRack{"ASecond", "boards_per_rack = 2\nboards.0.letter = C\nboards.1.letter = A\n",
                     {"TLV3/2, 2. amplifier: version A, as measured: its chip holds no version."}, 2},
        MeasuredRack{"NoneMeasured", "boards.0.letter = D\nboards.0.eeprom = small\n", {}, 1}),
    [](const ::testing::TestParamInfo<MeasuredRack>& info) { return std::string(info.param.name); });

// A FIFO where the board's scale file belongs: Initialize neither waits on
// it nor replaces it, and names it. Should the program wait on the FIFO
// again, the watch lets it go after a few seconds by opening the FIFO's
// other end, and the test says so.
TEST_F(InitRun, AFifoWhereTheScaleFileBelongsIsNamedAndNotWaitedOn) {
  UseRack("boards.0.eeprom = small\n");
  const std::string fifo = Path("SCALE-123456.TLV");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  FifoWatch watch(fifo);
  Run([] {
    Alert::PushAnswer(kCancel);
    Alert::PushAnswer(kCancel);
    Alert::PushAnswer(kCancel);
    Initialize();
  });
  EXPECT_FALSE(watch.LetGo()) << "Initialize waited on the FIFO";
  EXPECT_TRUE(Has(Alerts(), "SCALE-123456.TLV")) << Alerts();
  struct stat info {};
  ASSERT_EQ(stat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced";
}

TEST_F(InitRun, TheCalibrationDateOfOneBoardIsOneLine) {
  Run([] {
    Alert::PushAnswer(kCancel);
    Initialize();
    WriteRecords(1, "05-Dec-2026");
  });
  Run([] {
    Initialize();
    EXPECT_EQ(LineWith(Notebook(), "Calibration date"), "Calibration date of TLV4_USB: 05-Dec-2026");
    EXPECT_TRUE(EntryEnabled(kBoard, 1));
  });
  EXPECT_FALSE(Has(Alerts(), "outdated")) << Alerts();
}

TEST_F(InitRun, JoinedUnitsReportABoardEach) {
  UseRack("racks = 2\n");
  Run([] {
    Alert::PushAnswer(kCancel);
    Initialize();
    WriteRecords(1, "05-Dec-2026");
    T3Panel::SetT3Board(1);
    Strings::Assign(T3Scale::Scale.CalibDate, std::string_view("01-Dec-2026"));
    std::string message;
    ASSERT_TRUE(T3EEPROM::WriteScale(message)) << message;
    ASSERT_TRUE(T3EEPROM::WriteCFast(message)) << message;
  });
  Run([] {
    Initialize();
    const auto notebook = Notebook();
    EXPECT_EQ(LineWith(notebook, "Calibration date"), "Calibration date of TLV4_USB: ");
    EXPECT_EQ(LineWith(notebook, "_1"), "   TLV4_USB_1: 05-Dec-2026");
    EXPECT_EQ(LineWith(notebook, "_2"), "   TLV4_USB_2: 01-Dec-2026");
    EXPECT_TRUE(EntryEnabled(kBoard, 2));
    EXPECT_FALSE(EntryEnabled(kBoard, 3));
  });
}

TEST_F(InitRun, AScaleFileWithoutADateAsksForARecalibration) {
  UseRack("interface = zrv24\nboards.0.letter = D\nboards.0.eeprom = small\nanalog = true\n");
  Run([] {
    Choose(kType, kTlv3);
    Alert::PushAnswer(kCancel);
    Initialize();
    WriteUndatedFiles();
    Alert::PushAnswer(1);
    Initialize();
    EXPECT_EQ(LastLineWith(Notebook(), "Calibration date of "),
              "Calibration date of TLV3 unavailable - should be recalibrated.");
  });
  EXPECT_TRUE(Has(Alerts(), "The calibration file is outdated. The amplifier should be recalibrated.")) << Alerts();
}

TEST_F(InitRun, TheActiveBoardOnlyReportsItsOwnDate) {
  UseRack("racks = 2\n");
  Run([] {
    Alert::PushAnswer(kCancel);
    Initialize();
    WriteRecords(2, "03-Dec-2026");
  });
  Run([] {
    Initialize();
    T3Panel::SetT3Board(1);
    bool failed = false;
    bool quit = false;
    Tlv3Init::InitializeAndCheckForLife(T3Base::AmplKind, true, true, true, false, failed, quit);
    EXPECT_FALSE(failed);
    EXPECT_EQ(LastLineWith(Notebook(), "Calibration date"), "Calibration date of TLV4_USB_2: 03-Dec-2026");
  });
}

TEST_F(InitRun, UseLastFoundTakesTheUnitThatIsThere) {
  Run([] {
    Alert::PushAnswer(kCancel);
    Initialize();
    const std::string found = T3Base::DeviceNumber;
    ASSERT_FALSE(found.empty());
    Strings::Assign(T3Base::DeviceNumber, std::string_view("999999999999999"));
    Alert::PushAnswer(2);
    Alert::PushAnswer(kCancel);
    Initialize();
    EXPECT_EQ(std::string(T3Base::DeviceNumber), found);
    EXPECT_TRUE(ItemEnabled(kBoard));
  });
  EXPECT_TRUE(Has(Alerts(), "[3 Use Last Found] [[4 Repeat]] -> Use Last Found")) << Alerts();
}

// A box that offers nothing but trying again answers "Repeat" once the
// program quits; the initialisation gives up instead of trying again, and
// none starts afterwards.
TEST_F(InitRun, AQuitEndsTheRetriesOfABoxWithoutCancel) {
  Run([] {
    Alert::PushAnswer(kCancel);
    Initialize();
    Strings::Assign(T3Base::DeviceNumber, std::string_view("999999999999999"));
    // The quit comes while the box waits.
    Alert::SetAnswerProc([](std::string_view) {
      MacEnv::Terminate();
      return 3;
    });
    Initialize();
    Alert::SetAnswerProc(nullptr);
    EXPECT_FALSE(ItemEnabled(kBoard));
    bool failed = false;
    bool quit = false;
    Tlv3Init::InitializeAndCheckForLife(T3Base::AmplKind, false, true, true, false, failed, quit);
    EXPECT_TRUE(failed && quit);
    KeepRunning();
  });
  EXPECT_TRUE(Has(Alerts(), "[3 Use Last Found] [[4 Repeat]] -> Repeat")) << Alerts();
  EXPECT_EQ(Count(Alerts(), "Use Last Found"), 1) << Alerts();
}

// ---- Files that are there but cannot be read -------------------------------------

// Root reads every file whatever its mode: while one lives, the thread
// gives up root's right to pass over a file's mode (nothing where the tests
// do not run as root).
class WithoutRootsRightToRead {
 public:
  WithoutRootsRightToRead() {
    if (geteuid() != 0 || syscall(SYS_capget, &header_, kept_) != 0) return;
    __user_cap_data_struct fewer[2] = {kept_[0], kept_[1]};
    for (const int right : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
      fewer[right / 32].effective &= ~(1u << (right % 32));
    }
    given_up_ = syscall(SYS_capset, &header_, fewer) == 0;
  }
  ~WithoutRootsRightToRead() {
    if (given_up_) syscall(SYS_capset, &header_, kept_);
  }
  bool Reads() const { return geteuid() == 0 && !given_up_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct kept_[2] = {};
  bool given_up_ = false;
};

struct Unreadable {
  const char* what;
  void (*make)(const std::string& path);
  const char* why;
};

const Unreadable kUnreadable[] = {
    {"mode 000",
     [](const std::string& path) {
       std::ofstream(path) << "a record";
       chmod(path.c_str(), 0);
     },
     "cannot be read: Permission denied"},
    {"folder", [](const std::string& path) { std::filesystem::create_directory(path); }, "cannot be read: Is a directory"},
    {"FIFO", [](const std::string& path) { mkfifo(path.c_str(), 0644); }, "cannot be read: not a plain file but a FIFO"},
    {"link to /dev/zero", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
     "cannot be read: not a plain file but a device"},
};

// The kind of file, where the program reads it, and what comes after a
// file it cannot read (the file chooser, or the alert that none is loaded).
struct ReadFile {
  const char* kind;
  const char* said;  // before the name
  const char* then;
};

class RecordFileRun : public MerethTest, public ::testing::WithParamInterface<ReadFile> {
 protected:
  // Inside the steps: the TLV 3 chosen and every question cancelled; for a
  // C-fast file the board's records written to files first, the one at the
  // path then gone.
  static void Prepare(const std::string& kind, const std::string& path) {
    Choose(kType, kTlv3);
    Alert::SetAnswerProc([](std::string_view) { return kCancel; });
    if (kind != "CFAST") return;
    Initialize();
    WriteUndatedFiles();
    std::filesystem::remove(path);
  }
};

using UnreadableFileRun = RecordFileRun;

// Each file that is there but cannot be read is named with why, in an
// alert and the notebook, before the operator is asked for another.
TEST_P(UnreadableFileRun, IsNamedWithWhyBeforeAnotherIsAskedFor) {
  const ReadFile& file = GetParam();
  const std::string kind = file.kind;
  for (const Unreadable& form : kUnreadable) {
    SCOPED_TRACE(std::string(form.what));
    UseRack("interface = zrv24\nboards.0.letter = D\nboards.0.eeprom = small\n");
    const std::string path = Path(kind == "range" ? "Selftest_range.TLV" : kind + "-123456.TLV");
    std::filesystem::remove_all(path);
    std::vector<std::string> notebook;
    bool reads = false;
    // A wait on the FIFO is let go after a few seconds, and fails the test.
    std::optional<FifoWatch> watch;
    if (std::string_view(form.what) == "FIFO") watch.emplace(path);
    Run([&] {
      Prepare(kind, path);
      form.make(path);
      const WithoutRootsRightToRead rights;
      reads = rights.Reads();
      if (kind == "range") {
        Strings::Assign(T3CalibMenu::RangesName, std::string_view(path));
        T3CalibMenu::SetResultsAndReadProtocol();
      } else {
        Initialize();
      }
      notebook = Notebook();
      Alert::SetAnswerProc(nullptr);
    });
    if (watch) {
      EXPECT_FALSE(watch->LetGo()) << "the program waited on the FIFO";
    }
    if (reads) GTEST_SKIP() << "root's right to read every file cannot be given up here";
    const std::string named = std::string(file.said) + " \"" + path + "\" " + form.why;
    // Once, however many names and folders the start-up tries.
    EXPECT_EQ(Count(Alerts(), named), 1) << Alerts();
    EXPECT_LT(Alerts().find(named), Alerts().rfind(file.then)) << Alerts();
    EXPECT_NE(LineWith(notebook, named), "");
    std::filesystem::remove_all(path);
  }
}

using TooLongFileRun = RecordFileRun;

// A file too long to be a record is named once an initialisation, as a
// file of its kind, however many names and folders the start-up tries.
TEST_P(TooLongFileRun, IsNamedOnceAsAFileOfItsKind) {
  const std::string kind = GetParam().kind;
  UseRack("interface = zrv24\nboards.0.letter = D\nboards.0.eeprom = small\n");
  const std::string path = Path(kind + "-123456.TLV");
  Run([&] {
    Prepare(kind, path);
    std::ofstream(path, std::ios::trunc).close();
    std::filesystem::resize_file(path, 20 << 20);
    Initialize();
    Alert::SetAnswerProc(nullptr);
  });
  EXPECT_EQ(Count(Alerts(), "This is not a " + kind + " file (file too long: 20971520 bytes, at most 10240): "), 1)
      << Alerts();
  EXPECT_EQ(Count(Alerts(), "file too long"), 1) << Alerts();
}

INSTANTIATE_TEST_SUITE_P(Files, TooLongFileRun,
                         ::testing::Values(ReadFile{"SCALE", "", ""}, ReadFile{"CFAST", "", ""}),
                         [](const ::testing::TestParamInfo<ReadFile>& info) { return std::string(info.param.kind); });

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableFileRun,
    ::testing::Values(ReadFile{"SCALE", "The SCALE file", "Find \"SCALE-123456.TLV\" to load:"},
                      ReadFile{"CFAST", "The CFAST file", "No CFAST file loaded."},
                      ReadFile{"range", "The range file", "File to load: \"Selftest_range.TLV\""}),
    [](const ::testing::TestParamInfo<ReadFile>& info) { return std::string(info.param.kind); });

}  // namespace
