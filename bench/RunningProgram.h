// The benchmarks of the Calibrate menu's runs in the whole program,
// started as the process entry starts it (Startup::Main with
// Program::Define), headless on the virtual clock, on simulated hardware.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "acquisition/ZRVLibrary.h"
#include "calibration/Program.h"
#include "foundation/platform/Clock.h"
#include "platform/Session.h"
#include "platform/headless/Headless.h"
#include "selftest/T3Tester.h"
#include "shell/MacEnv.h"
#include "shell/Startup.h"

// The self-tests' range-file fixture under the version's range-file name
// in the folder; its path.
inline std::string PutVersionRangeFile(const std::filesystem::path& folder, const char* fixture) {
  std::ifstream in(std::string(SELFTEST_TEST_DATA_DIR) + "/" + fixture);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t version = content.find("Version ");
  content.replace(version, content.find('\n', version) - version, T3Tester::RangeVersion);
  char name[256] = {};
  T3Tester::MakeRangesName("Selftest_", name);
  std::ofstream(folder / name) << content;
  return (folder / name).string();
}

// The program on the simulated hardware the rack text describes, with its
// state in the folder (made afresh); steps runs inside it once the main
// dialog is up and must end with Headless::Quit. TRUE when the program
// ended with status 0.
inline bool RunProgram(const std::filesystem::path& folder, const std::string& rack, Headless::Callback steps) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "volumes");
  std::ofstream(folder / "rack.txt") << rack;
  setenv("MERETH_HOME", (folder / "home").c_str(), 1);
  setenv("MERETH_SIM_STATE", (folder / "state").c_str(), 1);
  setenv("MERETH_SIM_RACK", (folder / "rack.txt").c_str(), 1);
  setenv("MERETH_QRN55_VOLUMES", (folder / "volumes").c_str(), 1);
  setenv(ZRVLibrary::kPathVariable, MERETH_ZRV_STANDIN, 1);
  setenv("MERETH_TLV6_PORT", "sim", 1);
  Platform::UseVirtualClock(1000.0);
  if (!Session::OpenHeadless()) return false;
  MacEnv::Terminated = false;
  Headless::ClearSteps();
  Headless::Wait(2.0);
  Headless::Call(steps, nullptr);
  MacEnv::RegisterProgram(Program::Define);
  char name[] = "mereth";
  char* argv[] = {name, nullptr};
  char* envp[] = {nullptr};
  const int status = Startup::Main(1, argv, envp);
  MacEnv::RegisterProgram(nullptr);
  Headless::ClearSteps();
  Session::Close();
  Platform::UseRealClock();
  return status == 0;
}
