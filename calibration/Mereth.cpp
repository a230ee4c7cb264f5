// The process entry: the screen and input are set up, the simulated
// hardware's file is read (a bad one ends the program before anything runs
// on a rack nobody asked for), the program's definition is registered, and
// the application environment runs the program's whole life.
#include "Common/QRN55/Driver/QRN55DeviceManager.h"
#include "acquisition/ZRVLibrary.h"
#include "calibration/HardwareChoice.h"
#include "calibration/Program.h"
#include "calibration/SimulatedHardware.h"
#include "dialogs/Alert.h"
#include "foundation/platform/UserFolder.h"
#include "platform/Session.h"
#include "shell/MacEnv.h"
#include "shell/Startup.h"

#include <cstdio>
#include <initializer_list>
#include <string>

int main(int argc, char** argv, char** envp) {
  // The program works in its own folder once started: paths the settings
  // give relative to the folder it was started in keep meaning that one.
  for (const char* setting : {"MERETH_HOME", "MERETH_SIM_RACK", "MERETH_SIM_STATE", "MERETH_UI_SCRIPT",
                              QRN55DeviceManager::kVolumeRootVariable, ZRVLibrary::kPathVariable}) {
    Platform::AnchorPathSetting(setting);
  }
  // A setting nobody can act on stops the start before any window opens.
  HardwareChoice::Hardware hardware;
  std::string refused;
  if (!HardwareChoice::Read(hardware, refused)) {
    std::fprintf(stderr, "mereth: %s\n", refused.c_str());
    return 2;
  }
  if (!Session::Open()) {
    std::fprintf(stderr, "mereth: cannot start the screen: %s\n", Session::ErrorText());
    return 1;
  }
  // The operator sees this one in an alert as well, on the empty screen.
  SimRackFile::Config rack;
  if (!SimulatedHardware::ChosenConfig(rack, refused)) {
    std::fprintf(stderr, "mereth: %s\n", refused.c_str());
    Alert::OK({refused.c_str(), refused.size() + 1});
    Session::Close();
    return 2;
  }
  MacEnv::RegisterProgram(Program::Define);
  const int status = Startup::Main(argc, argv, envp);
  Session::Close();
  return status;
}
