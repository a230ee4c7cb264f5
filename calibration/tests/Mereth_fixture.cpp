#include "calibration/tests/Mereth_fixture.h"

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "amplifier/T3EEPROM.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "calibration/Program.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/Tlv3Base.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "foundation/BufferText.h"
#include "foundation/IOFiles.h"
#include "foundation/RealTime.h"
#include "foundation/Strings.h"
#include "foundation/TermIO.h"
#include "foundation/platform/Clock.h"
#include "foundation/tests/FrozenClock_fixture.h"
#include "platform/AppleEvents.h"
#include "platform/Timers.h"
#include "platform/headless/Headless.h"
#include "selftest/T3Tester.h"
#include "shell/MacEnv.h"
#include "shell/Shell.h"
#include "shell/Startup.h"
#include "shell/tests/Session_fixture.h"

// The shell tests' headless session, borrowed whole.
class MerethTest::Session : public SessionTest {
 public:
  void TestBody() override {}
  using SessionTest::SetUp;
  using SessionTest::TearDown;
};

namespace {

// The rack the tests start from: without the analog model, whose lines a
// test asks for when it measures. A rack file gives each key once.
constexpr const char* kDigitalRack[] = {"analog", "noise"};

bool GivesKey(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line.compare(start, key.size(), key) == 0 &&
        line.find_first_not_of(' ', start + key.size()) == line.find('=', start)) {
      return true;
    }
  }
  return false;
}

std::function<void()> pendingSteps;
std::string testFolder;

// The last lines the program wrote to stderr, which the run captures
// (Alerts): the requests it showed, each with its buttons and what was
// pressed.
std::string LastWords() {
  constexpr std::size_t kLines = 6;
  std::fflush(stderr);
  std::ifstream captured("/proc/self/fd/2");
  std::deque<std::string> last;
  for (std::string line; std::getline(captured, line);) {
    if (line.empty()) continue;
    last.push_back(line);
    if (last.size() > kLines) last.pop_front();
  }
  std::string words;
  for (const std::string& line : last) words += "\n  " + line;
  return words;
}

// The steps run inside the program and wait for each call into it to
// return; no quit comes while they run. A request that waits for input
// none of them gives, or one the program asks again and again, each time
// answered by its default, never returns to them. The longest steps take
// under a third of this on the program's clock; past it the test fails
// saying what the program said last, and a quit request, asked again
// every second, ends whatever the steps wait for, so that they run on to
// their end.
constexpr double kStepsLongest = 2400.0;

double stepsBegan = 0.0;
bool overrunTold = false;

void WatchTheSteps(void*) {
  if (Platform::ElapsedSeconds() - stepsBegan < kStepsLongest) return;
  if (!overrunTold) {
    overrunTold = true;
    ADD_FAILURE() << "the steps waited " << kStepsLongest
                  << " s of the program's clock for it to return to them; its last words:" << LastWords();
  }
  AppleEvents::PostQuit();
}

// The quit comes only after the steps: a quit request pending while an
// alert waits would answer it.
void RunSteps(void*) {
  // The program starts in its own folder; the test's files are in the
  // test's.
  IOFiles::SetDirectory(Text(testFolder));
  PutProgramClockBehind();
  stepsBegan = Platform::ElapsedSeconds();
  overrunTold = false;
  const int watch = Timers::Install(1.0, 1.0, WatchTheSteps, nullptr);
  pendingSteps();
  Timers::Remove(watch);
  pendingSteps = nullptr;
  Headless::Wait(1.0);
  Headless::Quit();
}

ModDialogUt::DialogItem* Item(int item) { return ModDialogUt::ItemOf(&Tlv3Base::Dialog, item); }

}  // namespace

MerethTest::MerethTest() = default;
MerethTest::~MerethTest() = default;

void MerethTest::SetUp() {
  TempDirectoryTest::SetUp();
  std::filesystem::create_directories(Path("volumes"));
  settings_.push_back(std::make_unique<Setting>("MERETH_HOME", Path("home").c_str()));
  settings_.push_back(std::make_unique<Setting>("MERETH_SIM_STATE", Path("state").c_str()));
  // Every run's rack file is the one place the setting names.
  settings_.push_back(std::make_unique<Setting>("MERETH_SIM_RACK", Path("rack.txt").c_str()));
  UseRack("");
  settings_.push_back(std::make_unique<Setting>("MERETH_QRN55_VOLUMES", Path("volumes").c_str()));
  settings_.push_back(std::make_unique<Setting>("MERETH_ZRV_LIBRARY", MERETH_ZRV_STANDIN));
  settings_.push_back(std::make_unique<Setting>("MERETH_TLV6_PORT", "sim"));
  session_ = std::make_unique<Session>();
  session_->SetUp();
}

void MerethTest::TearDown() {
  session_->TearDown();
  settings_.clear();
  TempDirectoryTest::TearDown();
}

void MerethTest::UseRack(const std::string& text) {
  std::string rack;
  for (const std::string key : kDigitalRack) {
    if (!GivesKey(text, key)) rack += key + " = false\n";
  }
  PutFile("rack.txt", rack + text);
}

void MerethTest::PutRangeFile(const char* fixture, const std::string& modifications) const {
  std::ifstream file(std::string(SELFTEST_TEST_DATA_DIR) + "/" + fixture);
  std::stringstream read;
  read << file.rdbuf();
  std::string content = read.str();
  const std::size_t version = content.find("Version ");
  content.replace(version, content.find('\n', version) - version, T3Tester::RangeVersion);
  content.insert(content.find("Modifications:\n\n") + 16, modifications);
  char name[256] = {};
  T3Tester::MakeRangesName("Selftest_", name);
  PutFile(name, content);
  // The operator keeps it beside the records rather than in the program's
  // folder.
  Strings::Assign(T3CalibMenu::RangesName, std::string_view(Path(name)));
}

void MerethTest::Run(const std::function<void()>& steps) {
  pendingSteps = steps;
  testFolder = Dir();
  // What an earlier run left when it ended by itself.
  Headless::ClearSteps();
  Headless::Wait(2.0);
  Headless::Call(RunSteps, nullptr);
  MacEnv::Terminated = false;
  MacEnv::RegisterProgram(Program::Define);
  char name[] = "mereth";
  char* argv[] = {name, nullptr};
  char* envp[] = {nullptr};
  testing::internal::CaptureStderr();
  const int status = Startup::Main(1, argv, envp);
  alerts_ = testing::internal::GetCapturedStderr();
  MacEnv::RegisterProgram(nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(pendingSteps, nullptr) << "the steps never ran";
}

int MerethTest::ItemValue(int item) { return *static_cast<std::uint8_t*>(Item(item)->Value); }

bool MerethTest::ItemEnabled(int item) { return Item(item)->Enabled; }

bool MerethTest::EntryEnabled(int item, int entry) {
  return ModDialogUt::ItemEnabled(&Tlv3Base::Dialog, item, entry);
}

void MerethTest::Choose(int item, int entry) {
  *static_cast<std::uint8_t*>(Item(item)->Value) = static_cast<std::uint8_t>(entry);
  const int mode = ModDialogTools::ActiveSelectionMode;
  ModDialogTools::ActiveSelectionMode = 3;
  Item(item)->ExecuteProc();
  ModDialogTools::ActiveSelectionMode = mode;
}

void MerethTest::Update(int item) { Item(item)->UpdateProc(); }

void MerethTest::Initialize() { Item(4)->ExecuteProc(); }

void MerethTest::KeepRunning() { MacEnv::Terminated = false; }

std::vector<std::string> MerethTest::Notebook() {
  TermIO::Flush();
  std::vector<std::string> lines;
  for (std::int32_t n = 1; n <= BufferText::RecordCount(Shell::List); ++n) {
    char text[512] = {};
    BufferText::Get(Shell::List, n, text);
    lines.emplace_back(text);
  }
  return lines;
}

std::string LineWith(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return line;
  }
  return {};
}

std::string CalendarDay() {
  char day[T3Scale::kDateLength] = {};
  RealTime::ToAltDate(RealTime::GetCalendarTime(), day, false, false);
  return day;
}

bool DatedBetween(const std::vector<std::string>& lines, const std::string& prefix, const std::string& began) {
  return !LineWith(lines, prefix + began).empty() || !LineWith(lines, prefix + CalendarDay()).empty();
}

void WriteRecords(int boards, const char* date) {
  for (int board = 0; board < boards; ++board) {
    T3Panel::SetT3Board(board);
    Strings::Assign(T3Scale::Scale.CalibDate, std::string_view(date));
    std::string message;
    ASSERT_TRUE(T3EEPROM::WriteScale(message)) << message;
    ASSERT_TRUE(T3EEPROM::WriteCFast(message)) << message;
  }
}
