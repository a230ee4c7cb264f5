// Scale and C-fast files through the load and store commands of a board
// without EEPROM: what a bad file does, and that a store that fails or is
// cut short leaves the old file whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "amplifier/T3Auto.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3ScaleFiles.h"
#include "amplifier/T3Types.h"
#include "calibration/Tlv3Files.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "foundation/GLP.h"
#include "foundation/RealTime.h"
#include "foundation/Strings.h"
#include "foundation/tests/FileSizeLimit_fixture.h"
#include "foundation/tests/TempDirectory_fixture.h"
#include "shell/tests/Session_fixture.h"

namespace {

using Bytes = std::vector<std::byte>;

constexpr char kSerial[] = "123456";
constexpr char kScaleName[] = "SCALE-123456.TLV";
constexpr char kCFastName[] = "CFAST-123456.TLV";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Needs two fixtures at once. It derives from the folder's and holds the console session as a
// member, driving that one's SetUp and TearDown by hand.
class FileCommands : public TempDirectoryTest {
 protected:
  class Console : public ConsoleSessionTest {
   public:
    // The test framework leaves TestBody pure virtual; without this empty one Console could not be
    // a member.
    void TestBody() override {}
    using ConsoleSessionTest::SetUp;
    using ConsoleSessionTest::TearDown;
  };
  void SetUp() override {
    TempDirectoryTest::SetUp();
    console_.SetUp();
    RealTime::InitModule();
    GLP::InitModule();
    // The modules are initialised before the serial number and the letter are set, so that their
    // start values do not replace these.
    T3Base::InitModule();
    Strings::Assign(T3Base::SerialNumber, kSerial);
    T3Base::BoardVersion = 'R';
    T3Scale::LoadDefaults();
    T3Types::State.EEPROMKind = 0;
    T3Types::State.Board = 0;
    T3Types::State.Selector = 0;
    // Full paths into the test's folder, so the commands do not touch files in the working
    // directory.
    Strings::Assign(T3Init::ScaleFileName, Path(kScaleName));
    Strings::Assign(T3Init::CFastFileName, Path(kCFastName));
  }
  void TearDown() override {
    // Choices and answers a test queued but did not use must not reach the next test.
    FileSelect::ClearChoices();
    Alert::ClearAnswers();
    GLP::InitModule();
    T3Base::InitModule();
    console_.TearDown();
    TempDirectoryTest::TearDown();
  }

  static Bytes ScaleImage() {
    std::span<std::byte> file;
    // EXPECT and not ASSERT, because an ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(T3ScaleFiles::ScaleToFile(T3Scale::Scale, file));
    // The span shows memory this function does not own. The copy lets a test keep several images
    // while it makes further ones.
    return {file.begin(), file.end()};
  }
  static Bytes CFastImage() {
    std::span<std::byte> file;
    EXPECT_TRUE(T3ScaleFiles::CFastToFile(T3Auto::CFastTable, file));
    return {file.begin(), file.end()};
  }
  void Put(const char* name, const Bytes& bytes) const {
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before a command reads it. An existing file is replaced.
    std::ofstream(Path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // A missing file reads as empty, so comparing with a non-empty image also proves that the file
  // is there.
  Bytes Read(const char* name) const {
    std::ifstream in(Path(name), std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes bytes(chars.size());
    for (std::size_t n = 0; n < chars.size(); ++n) bytes[n] = static_cast<std::byte>(chars[n]);
    return bytes;
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Path(""))) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

 private:
  Console console_;
};

// Cuts the image short or pads it with zero bytes, whichever the size asks for.
Bytes Resized(Bytes bytes, std::size_t size) {
  bytes.resize(size, std::byte{0});
  return bytes;
}

Bytes WithByte(Bytes bytes, std::size_t at, char value) {
  bytes[at] = static_cast<std::byte>(value);
  return bytes;
}

TEST_F(FileCommands, BadScaleFilesAreRefusedWithTheirReason) {
  const Bytes good = ScaleImage();
  ASSERT_EQ(good.size(), 2330u);
  // The image takes its serial number from this global, so changing it for a moment yields another
  // unit's file.
  Strings::Assign(T3Base::SerialNumber, "654321");
  const Bytes otherSerial = ScaleImage();
  T3Base::SerialNumber[0] = 0;
  T3Scale::Scale.BoardLetter = 'Q';
  const Bytes otherLetter = ScaleImage();
  // The serial number and the defaults are restored before the loads, so the files are judged
  // against 123456 and letter R.
  Strings::Assign(T3Base::SerialNumber, kSerial);
  T3Scale::LoadDefaults();
  // Every refusal names the file it refuses.
  const std::string named = " File \"" + Path(kScaleName) + "\".";
  const std::string lengthMismatch = "This is not a SCALE file (file length mismatch)." + named;
  const std::string wrongId = "This is not a SCALE file (wrong file ID)." + named;
  const struct {
    const char* what;
    Bytes file;
    bool check;
    const char* alert;  // nil: loaded
  } cases[] = {
      {"empty", {}, false, lengthMismatch.c_str()},
      {"281 bytes", Resized(good, 281), false, lengthMismatch.c_str()},
      {"282 bytes", Resized(good, 282), false, lengthMismatch.c_str()},
      {"2,329 bytes", Resized(good, 2329), false, lengthMismatch.c_str()},
      {"2,330 bytes", good, false, nullptr},
      // The header's block counts; what follows it is not read.
      {"10,240 bytes", Resized(good, 10240), false, nullptr},
      {"10,241 bytes", Resized(good, 10241), false, "This is not a SCALE file (file too long: 10241 bytes, at most 10240): "},
      {"another serial number", otherSerial, false, "The Serial No (654321"},
      {"another board letter", otherLetter, false, "The board version (Q"},
      {"another identification", WithByte(good, 2, 'x'), false, wrongId.c_str()},
      {"a wrong checksum, checked", WithByte(good, 1000, 7), true, "CRC value of SCALE file is incorrect. File \""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put(kScaleName, c.file);
    // Only the checksum case turns the check on. It is cleared again at the end of each round.
    GLP::Check = c.check;
    // The alerts of these tests come out on stderr, where their wording can be compared.
    testing::internal::CaptureStderr();
    const bool loaded = Tlv3Files::LoadScaleFile();
    const std::string alerts = testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, c.alert == nullptr);
    if (c.alert != nullptr) {
      EXPECT_TRUE(Has(alerts, c.alert)) << alerts;
    }
    // Refused or loaded, the file on disk must not change.
    EXPECT_EQ(Read(kScaleName), c.file);
    GLP::Check = false;
  }
}

TEST_F(FileCommands, BadCFastFilesAreRefusedWithTheirReason) {
  const Bytes good = CFastImage();
  ASSERT_EQ(good.size(), 9510u);
  const std::string lengthMismatch = "This is not a CFAST file (file length mismatch). File \"" + Path(kCFastName) + "\".";
  const struct {
    std::size_t size;
    // One byte short is refused, while one byte beyond 9510 is accepted and ignored.
    const char* alert;
  } cases[] = {{9509, lengthMismatch.c_str()}, {9510, nullptr}, {9511, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const Bytes file = Resized(good, c.size);
    Put(kCFastName, file);
    testing::internal::CaptureStderr();
    const bool loaded = Tlv3Files::LoadCFastFile();
    const std::string alerts = testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, c.alert == nullptr);
    if (c.alert != nullptr) {
      EXPECT_TRUE(Has(alerts, c.alert)) << alerts;
    }
    EXPECT_EQ(Read(kCFastName), file);
  }
}

TEST_F(FileCommands, AMissingScaleFileFailsWithoutAnAlert) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Tlv3Files::LoadScaleFile());
  // The false result is the only sign of a missing file; whoever calls must do the asking or
  // telling.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(FileCommands, ALoadedScaleRecordSetsTheReferenceGainTrim) {
  T3Scale::Scale.RefGainTrimDac = 2600;
  Put(kScaleName, ScaleImage());
  // Cleared after the image is made, so the 2600 found below was set by the load.
  T3Types::State.RefGainTrimDac = 0;
  ASSERT_TRUE(Tlv3Files::LoadScaleFile());
  EXPECT_EQ(T3Types::State.RefGainTrimDac, 2600);
}

TEST_F(FileCommands, TheQuestionsNameTheExtendedRange) {
  const struct {
    bool vrefX2;
    bool forced;
    const char* load;
    const char* save;
  } cases[] = {{false, false, "Load the SCALE file from disk?", "Save the modified SCALE file to disk?"},
               {true, false, "Load the Extended SCALE file from disk?", "Save the modified Extended SCALE file to disk?"},
               {false, true, "Load the Extended SCALE file from disk?", "Save the modified Extended SCALE file to disk?"}};
  // Either flag alone is enough for the Extended wording.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.load);
    T3Types::State.VrefX2 = c.vrefX2;
    T3Base::ForceVrefX2 = c.forced;
    // One queued answer for each question, load first and then save; 2 declines.
    Alert::PushAnswer(2);
    Alert::PushAnswer(2);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Tlv3Files::AskAndLoadScaleFile());
    EXPECT_FALSE(Tlv3Files::AskAndSaveScaleFile());
    const std::string alerts = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Has(alerts, c.load)) << alerts;
    EXPECT_TRUE(Has(alerts, c.save)) << alerts;
    // Declining returns false as a failure does, but must not be reported as one.
    EXPECT_FALSE(Has(alerts, "Error")) << alerts;
  }
}

TEST_F(FileCommands, TheChooserCancelledLoadsAndStoresNothing) {
  Put(kScaleName, ScaleImage());
  const Bytes before = Read(kScaleName);
  // Makes memory and file differ, so a load would undo the 1.1 and a store would change the file;
  // both would show below.
  T3Scale::Scale.ExtGain[1] = 1.1;
  // Answer 1 agrees to each question, but no choice is queued for the file chooser, so it counts
  // as cancelled.
  Alert::PushAnswer(1);
  Alert::PushAnswer(1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Tlv3Files::AskAndLoadScaleFile());
  EXPECT_FALSE(Tlv3Files::AskAndSaveScaleFile());
  const std::string alerts = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Has(alerts, "Find \"SCALE-123456.TLV\" to load:")) << alerts;
  EXPECT_FALSE(Has(alerts, "Error")) << alerts;
  EXPECT_EQ(T3Scale::Scale.ExtGain[1], 1.1);
  EXPECT_EQ(Read(kScaleName), before);
}

TEST_F(FileCommands, AStoreCutShortByAFullDiskLeavesTheOldFileAndNoTemporary) {
  Put(kScaleName, ScaleImage());
  const Bytes before = Read(kScaleName);
  T3Scale::Scale.ExtGain[1] = 1.1;
  Alert::PushAnswer(1);
  FileSelect::PushChoice(Path(kScaleName));
  testing::internal::CaptureStderr();
  {
    // The image has 2330 bytes, so a limit of 1000 stops the write partway. The braces lift the
    // limit before the results are looked at.
    const FileSizeLimit limit(1000);
    EXPECT_FALSE(Tlv3Files::AskAndSaveScaleFile());
  }
  const std::string alerts = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Has(alerts, "Error saving SCALE file:")) << alerts;
  EXPECT_FALSE(Has(alerts, "SCALE record saved.")) << alerts;
  EXPECT_EQ(Read(kScaleName), before);
  // The old file is the only one left, so the partly written temporary was removed too.
  EXPECT_EQ(Files(), std::vector<std::string>{kScaleName});
}

TEST_F(FileCommands, AStoreKilledAnywhereLeavesTheOldFileOrTheWholeNewOne) {
  const Bytes old = ScaleImage();
  T3Scale::Scale.ExtGain[1] = 1.1;
  const Bytes changed = ScaleImage();
  // A fixed seed repeats the same delays in every run, though where in a store the kill lands
  // still varies.
  std::mt19937 random(7);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    Put(kScaleName, old);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child stores until it is killed and so never returns into the test framework.
      for (;;) Tlv3Files::SaveScaleFile();
    }
    // Waits up to 20000 microseconds, so the kills fall at different points of the stores.
    usleep(std::uniform_int_distribution<useconds_t>(0, 20000)(random));
    // SIGKILL cannot be caught, so the child gets no chance to tidy up.
    kill(child, SIGKILL);
    int status = 0;
    // Only after the child is gone can nothing write to the file while it is read.
    waitpid(child, &status, 0);
    const Bytes now = Read(kScaleName);
    // Both outcomes are right, depending on whether a store was completed before the kill; a short
    // or mixed file is neither.
    EXPECT_TRUE(now == old || now == changed);
  }
}

}  // namespace
