// The program's settings, the environment variables the README lists,
// checked once at start before anything acts on them. A value the program
// cannot act on ends the start with one line that names the setting, shows
// the value (Platform::SettingRefusal) and says why, so that nobody works on
// something else than what was set. Unset or empty, a setting takes its
// default; MERETH_UI_HEADLESS asks for headless with any value, the empty
// one too, and MERETH_UI_SCRIPT must name a file whatever its value.
//
// Refused, in the order checked:
//   MERETH_HOME            a path that is no folder and cannot be made one,
//                          or a folder the program cannot write in; unset,
//                          the same of the folder HOME or XDG_DATA_HOME
//                          gives, or neither set
//   MERETH_HARDWARE        anything but "real" and "simulated"
//   MERETH_SIM_RACK        a rack file that cannot be read, is no plain file,
//                          is too long or holds a bad line
//   MERETH_SIM_STATE       as MERETH_HOME (XDG_STATE_HOME), but a folder it
//                          cannot write is taken (the chips start from what
//                          it holds); the default only where simulators may
//                          run (not with "real")
//   MERETH_QRN55_VOLUMES   a path to something that is not a folder (one that
//                          is not there yet is taken: units are mounted later)
//   MERETH_ZRV_LIBRARY     a path that names no file that can be read, or one
//                          the loader does not load or that holds no board
//                          function (ZRVLibrary::CanLoad; it stays loaded)
//   MERETH_TLV6_VENDOR_ID  anything but an id of 0 to 0xFFFF, decimal or 0x hex
//   MERETH_TLV6_PORT       anything but "hidraw" and "sim"
//   MERETH_UI_HEADLESS     nothing
//   MERETH_UI_SCRIPT       a file that cannot be read, is no plain file or is
//                          too long, or a line that is no step
//
// Main thread, before the screen opens, once the paths the settings give
// are anchored (Platform::AnchorPathSetting).
#pragma once

#include <string>

#include "platform/Session.h"

namespace StartSettings {

// TRUE with screen what the two screen settings ask for; FALSE with the
// line that refuses the first bad value.
bool Check(Session::Screen& screen, std::string& refusal);

}  // namespace StartSettings
