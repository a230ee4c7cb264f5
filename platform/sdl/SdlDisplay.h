// The SDL2 backend: one real window, the size of the screen, that shows the
// desktop and feeds mouse, keyboard, focus, quit (closing the window) and
// open-document (a file dropped on it) into the layer. Time is real time.
// The display opens only where the session names a display server
// (DISPLAY or WAYLAND_DISPLAY) and SDL's driver shows its windows: its
// "offscreen" and "dummy" drivers, whether SDL falls back on them or
// SDL_VIDEODRIVER asks for them, are no display.
//
// Keys: SDL's key positions become the platform's virtual key codes; Ctrl
// gives command (the key Linux programs take their menu keys from), Alt
// option, the Super key control. Characters come from SDL's text input,
// converted from Unicode to the program's 8-bit set; keys without text
// (arrows, function keys, return ...) get their platform characters.
//
// The beep is a short tone on the audio device, looked for once when the
// display opens (silent without one); the clipboard's text is SDL2's
// clipboard.
#pragma once

#include "platform/Backend.h"

namespace SdlDisplay {

const Backend::Ops& Ops();
// Why the last open found no display, for the operator: which settings
// name none, or SDL's driver or error; empty after an open that found one.
const char* WhyNoDisplay();

}  // namespace SdlDisplay
