// The process entry: the settings are checked (a bad one ends the program
// before anything runs on what nobody asked for), the screen and input are
// set up, the program's definition is registered, and the application
// environment runs the program's whole life; a script whose steps went
// astray then ends it with kExitScriptFellApart.
#include "Common/QRN55/Driver/QRN55DeviceManager.h"
#include "acquisition/ZRVLibrary.h"
#include "calibration/Program.h"
#include "calibration/SimulatedHardware.h"
#include "calibration/StartSettings.h"
#include "foundation/IOBase.h"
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
  for (const char* setting : {IOBase::kFolderVariable, SimulatedHardware::kRackVariable,
                              SimulatedHardware::kStateVariable, Session::kScriptVariable,
                              QRN55DeviceManager::kVolumeRootVariable, ZRVLibrary::kPathVariable}) {
    Platform::AnchorPathSetting(setting);
  }
  Session::Screen screen;
  std::string refused;
  if (!StartSettings::Check(screen, refused)) {
    std::fprintf(stderr, "mereth: %s\n", refused.c_str());
    return 2;
  }
  if (!Session::Open(screen)) {
    std::fprintf(stderr, "mereth: cannot start the screen: %s\n", Session::ErrorText());
    return 1;
  }
  // Started where nobody sees a window and given nothing to do, it would
  // end at once without a word.
  if (!Session::NoDisplay().empty() && screen.script.empty()) {
    std::fprintf(stderr, "mereth: runs headless with no steps and quits: no display (%s); set %s to a file of steps, "
                 "or DISPLAY to a display\n", Session::NoDisplay().c_str(), Session::kScriptVariable);
  }
  MacEnv::RegisterProgram(Program::Define);
  int status = Startup::Main(argc, argv, envp);
  Session::Close();
  // Its caller must not take a script's run for the job done where the
  // steps went astray: the log's own line may be far above its end.
  if (const std::string why = Session::ScriptFellApart(); !why.empty() && status == 0) {
    status = MacEnv::kExitScriptFellApart;
    std::fprintf(stderr, "mereth: exit status %d: the script and the program fell apart: %s\n", status, why.c_str());
  }
  return status;
}
