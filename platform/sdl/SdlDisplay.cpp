/*
 * Runs the desktop in one SDL window: SDL's events become calls into Input and AppleEvents, and
 * finished screens are converted into the window's surface. Callers reach the functions through
 * the table kOps. OpenDisplay sets up the window and, where it can, the audio device; the
 * functions share these as file-level state until CloseDisplay clears them. A key press that
 * should give text is remembered by KeyDown and posted by TextInput when its character comes, so
 * events have to be translated in the order SDL delivers them.
 */
#include "platform/sdl/SdlDisplay.h"

#include "platform/AppleEvents.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "platform/MacRoman.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <numbers>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace SdlDisplay {

namespace {

SDL_Window* window = nullptr;
SDL_Cursor* cursor = nullptr;
SDL_AudioDeviceID audio = 0;
std::string whyNoDisplay;

// The key whose text input is awaited, and whether it repeats.
int pendingKey = -1;
bool pendingRepeat = false;

struct Position {
  SDL_Scancode scancode;
  int virtualKey;
};

// Goes by a key's place on the keyboard, not by what the layout prints there: the key right of Tab
// gives 12 whether it types q or, on a French layout, a. Both Ctrl keys share one code.
constexpr Position kPositions[] = {
    {SDL_SCANCODE_A, 0}, {SDL_SCANCODE_S, 1}, {SDL_SCANCODE_D, 2}, {SDL_SCANCODE_F, 3},
    {SDL_SCANCODE_H, 4}, {SDL_SCANCODE_G, 5}, {SDL_SCANCODE_Z, 6}, {SDL_SCANCODE_X, 7},
    {SDL_SCANCODE_C, 8}, {SDL_SCANCODE_V, 9}, {SDL_SCANCODE_B, 11}, {SDL_SCANCODE_Q, 12},
    {SDL_SCANCODE_W, 13}, {SDL_SCANCODE_E, 14}, {SDL_SCANCODE_R, 15}, {SDL_SCANCODE_Y, 16},
    {SDL_SCANCODE_T, 17}, {SDL_SCANCODE_1, 18}, {SDL_SCANCODE_2, 19}, {SDL_SCANCODE_3, 20},
    {SDL_SCANCODE_4, 21}, {SDL_SCANCODE_6, 22}, {SDL_SCANCODE_5, 23}, {SDL_SCANCODE_EQUALS, 24},
    {SDL_SCANCODE_9, 25}, {SDL_SCANCODE_7, 26}, {SDL_SCANCODE_MINUS, 27}, {SDL_SCANCODE_8, 28},
    {SDL_SCANCODE_0, 29}, {SDL_SCANCODE_RIGHTBRACKET, 30}, {SDL_SCANCODE_O, 31}, {SDL_SCANCODE_U, 32},
    {SDL_SCANCODE_LEFTBRACKET, 33}, {SDL_SCANCODE_I, 34}, {SDL_SCANCODE_P, 35},
    {SDL_SCANCODE_RETURN, KeyCodes::kReturn}, {SDL_SCANCODE_L, 37}, {SDL_SCANCODE_J, 38},
    {SDL_SCANCODE_APOSTROPHE, 39}, {SDL_SCANCODE_K, 40}, {SDL_SCANCODE_SEMICOLON, 41},
    {SDL_SCANCODE_BACKSLASH, 42}, {SDL_SCANCODE_COMMA, 43}, {SDL_SCANCODE_SLASH, 44}, {SDL_SCANCODE_N, 45},
    {SDL_SCANCODE_M, 46}, {SDL_SCANCODE_PERIOD, 47}, {SDL_SCANCODE_TAB, KeyCodes::kTab},
    {SDL_SCANCODE_SPACE, KeyCodes::kSpace}, {SDL_SCANCODE_GRAVE, 50},
    {SDL_SCANCODE_BACKSPACE, KeyCodes::kDelete}, {SDL_SCANCODE_ESCAPE, KeyCodes::kEscape},
    {SDL_SCANCODE_LCTRL, KeyCodes::kCommand}, {SDL_SCANCODE_RCTRL, KeyCodes::kCommand},
    {SDL_SCANCODE_LSHIFT, KeyCodes::kShift}, {SDL_SCANCODE_RSHIFT, KeyCodes::kRightShift},
    {SDL_SCANCODE_CAPSLOCK, KeyCodes::kCapsLock}, {SDL_SCANCODE_LALT, KeyCodes::kOption},
    {SDL_SCANCODE_RALT, KeyCodes::kRightOption}, {SDL_SCANCODE_LGUI, KeyCodes::kControl},
    {SDL_SCANCODE_RGUI, KeyCodes::kRightControl}, {SDL_SCANCODE_KP_PERIOD, KeyCodes::kKeypadDecimal},
    {SDL_SCANCODE_KP_MULTIPLY, KeyCodes::kKeypadMultiply}, {SDL_SCANCODE_KP_PLUS, KeyCodes::kKeypadPlus},
    {SDL_SCANCODE_NUMLOCKCLEAR, KeyCodes::kKeypadClear}, {SDL_SCANCODE_KP_DIVIDE, KeyCodes::kKeypadDivide},
    {SDL_SCANCODE_KP_ENTER, KeyCodes::kKeypadEnter}, {SDL_SCANCODE_KP_MINUS, KeyCodes::kKeypadMinus},
    {SDL_SCANCODE_KP_EQUALS, KeyCodes::kKeypadEquals}, {SDL_SCANCODE_KP_0, KeyCodes::kKeypad0},
    {SDL_SCANCODE_KP_1, KeyCodes::kKeypad0 + 1}, {SDL_SCANCODE_KP_2, KeyCodes::kKeypad0 + 2},
    {SDL_SCANCODE_KP_3, KeyCodes::kKeypad0 + 3}, {SDL_SCANCODE_KP_4, KeyCodes::kKeypad0 + 4},
    {SDL_SCANCODE_KP_5, KeyCodes::kKeypad0 + 5}, {SDL_SCANCODE_KP_6, KeyCodes::kKeypad0 + 6},
    {SDL_SCANCODE_KP_7, KeyCodes::kKeypad0 + 7}, {SDL_SCANCODE_KP_8, KeyCodes::kKeypad8},
    {SDL_SCANCODE_KP_9, KeyCodes::kKeypad9}, {SDL_SCANCODE_F1, KeyCodes::kF1}, {SDL_SCANCODE_F2, KeyCodes::kF2},
    {SDL_SCANCODE_F3, KeyCodes::kF3}, {SDL_SCANCODE_F4, KeyCodes::kF4}, {SDL_SCANCODE_F5, KeyCodes::kF5},
    {SDL_SCANCODE_F6, KeyCodes::kF6}, {SDL_SCANCODE_F7, KeyCodes::kF7}, {SDL_SCANCODE_F8, KeyCodes::kF8},
    {SDL_SCANCODE_F9, KeyCodes::kF9}, {SDL_SCANCODE_F10, KeyCodes::kF10}, {SDL_SCANCODE_F11, KeyCodes::kF11},
    {SDL_SCANCODE_F12, KeyCodes::kF12}, {SDL_SCANCODE_F13, KeyCodes::kF13}, {SDL_SCANCODE_F14, KeyCodes::kF14},
    {SDL_SCANCODE_F15, KeyCodes::kF15}, {SDL_SCANCODE_HELP, KeyCodes::kHelp}, {SDL_SCANCODE_HOME, KeyCodes::kHome},
    {SDL_SCANCODE_PAGEUP, KeyCodes::kPageUp}, {SDL_SCANCODE_DELETE, KeyCodes::kForwardDelete},
    {SDL_SCANCODE_END, KeyCodes::kEnd}, {SDL_SCANCODE_PAGEDOWN, KeyCodes::kPageDown},
    {SDL_SCANCODE_LEFT, KeyCodes::kLeftArrow}, {SDL_SCANCODE_RIGHT, KeyCodes::kRightArrow},
    {SDL_SCANCODE_DOWN, KeyCodes::kDownArrow}, {SDL_SCANCODE_UP, KeyCodes::kUpArrow},
};

// Gives -1 for a key the table does not list. 0 is a real code, the A key's, so callers have to
// test for less than zero.
int VirtualKey(SDL_Scancode scancode) {
  for (const Position& p : kPositions) {
    if (p.scancode == scancode) return p.virtualKey;
  }
  return -1;
}

// Decodes one UTF-8 character; advances the pointer.
char32_t NextCodePoint(const char*& p) {
  const auto c = static_cast<unsigned char>(*p++);
  if (c < 0x80) return c;
  // The lead byte tells how many bytes follow, and the mask keeps its payload bits. For é, C3 A9:
  // extra is 1, the mask 0x1F, u starts as 3, and 3 << 6 | 0x29 gives 0xE9. The loop stops at a
  // byte that is no continuation, the closing NUL included, so a character cut short does not read
  // past the text.
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  char32_t u = c & (0x3F >> extra);
  while (extra-- > 0 && (static_cast<unsigned char>(*p) & 0xC0) == 0x80) u = (u << 6) | (static_cast<unsigned char>(*p++) & 0x3F);
  return u;
}

void KeyDown(const SDL_KeyboardEvent& k) {
  const int vk = VirtualKey(k.keysym.scancode);
  if (vk < 0) return;
  if (KeyCodes::ModifierBit(vk) != 0) {
    if (k.repeat == 0) Input::Key(vk, 0, true, false);
    return;
  }
  const unsigned char special = KeyCodes::SpecialCharacter(vk);
  const int held = Input::Modifiers();
  // Tested before command and control, so such a key keeps its fixed character when they are held.
  if (special != 0) {
    Input::Key(vk, special, true, k.repeat != 0);
    pendingKey = -1;
    return;
  }
  if ((held & (EventQueue::kCmdKey | EventQueue::kControlKey)) != 0) {
    // No text comes with command or control: the key's own character does.
    const SDL_Keycode sym = k.keysym.sym;
    // The keycode is the layout's unshifted character. One outside ASCII, such as 0xE9 for é, is
    // posted as 0.
    unsigned char c = sym >= 0 && sym < 0x80 ? static_cast<unsigned char>(sym) : 0;
    // Shift has to be applied by hand, and is for letters alone: Ctrl+Shift+S gives S,
    // Ctrl+Shift+1 still 1.
    if ((held & EventQueue::kShiftKey) != 0 && c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    // Control without command turns a letter into its control code: c is 0x63 and C 0x43, and both
    // give 3. With command held too, the letter stays.
    if ((held & EventQueue::kCmdKey) == 0 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c &= 0x1F;
    Input::Key(vk, c, true, k.repeat != 0);
    pendingKey = -1;
    return;
  }
  pendingKey = vk;
  pendingRepeat = k.repeat != 0;
}

void KeyUp(const SDL_KeyboardEvent& k) {
  const int vk = VirtualKey(k.keysym.scancode);
  if (vk >= 0) Input::Key(vk, 0, false, false);
}

// One event can bring several characters; they are posted as key downs under the same key. Text
// with no key awaited, as an input method may send, goes under key 0.
void TextInput(const char* text) {
  for (const char* p = text; *p != '\0';) {
    unsigned char c = 0;
    // NextCodePoint moves p on before the conversion is judged, so skipping a character the 8-bit
    // set lacks cannot stall the loop.
    if (!MacRoman::FromUnicode(NextCodePoint(p), c)) continue;
    Input::Key(pendingKey >= 0 ? pendingKey : 0, c, true, pendingRepeat);
  }
  pendingKey = -1;
}

void Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION:
      Input::MouseMoved(Geometry::Point{e.motion.x, e.motion.y});
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT) break;
      // The position goes first, so that the click counts where it happened even if no motion
      // event led there.
      Input::MouseMoved(Geometry::Point{e.button.x, e.button.y});
      Input::MouseButton(e.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_KEYDOWN:
      KeyDown(e.key);
      break;
    case SDL_KEYUP:
      KeyUp(e.key);
      break;
    case SDL_TEXTINPUT:
      TextInput(e.text.text);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) Input::Focus(true);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) Input::Focus(false);
      // The window surface still holds the last screen: show it again.
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) SDL_UpdateWindowSurface(window);
      break;
    case SDL_QUIT:
      AppleEvents::PostQuit();
      break;
    case SDL_DROPFILE:
      if (e.drop.file != nullptr) {
        // The span ends with the SDL_free below: PostOpenDocument has to take what it needs during
        // the call. SDL leaves the freeing of the name to the receiver.
        AppleEvents::PostOpenDocument(std::span<const char>(e.drop.file, SDL_strlen(e.drop.file)));
        SDL_free(e.drop.file);
      }
      break;
    default:
      break;
  }
}

// A short tone of kBeepHertz, queued on the audio device opened with the
// display. Without an audio device the beep is silent.
constexpr int kBeepRate = 22050;
constexpr double kBeepSeconds = 0.12;
constexpr double kBeepHertz = 880.0;

// A sound card's playback device of the kernel's sound layer.
bool HasPlaybackDevice() {
  std::error_code code;
  // With the error code given, a missing /dev/snd ends the loop instead of throwing, and counts as
  // no device.
  for (std::filesystem::directory_iterator entry("/dev/snd", code), end; !code && entry != end;
       entry.increment(code)) {
    const std::string name = entry->path().filename().string();
    // Playback devices have names like pcmC0D0p, capture devices like pcmC0D0c; a microphone alone
    // does not count.
    if (name.starts_with("pcm") && name.ends_with("p")) return true;
  }
  return false;
}

// The audio device is looked for once: where there is none, every try
// has the audio library write its complaint to stderr again. Without a
// sound card the kernel's sound layer is not tried at all (its library
// writes eight lines of complaint to stderr), only a sound server, unless
// the user names the audio driver.
void OpenAudio() {
  if (!HasPlaybackDevice() && std::getenv("SDL_AUDIODRIVER") == nullptr) {
    // Has to come before SDL_InitSubSystem, which picks the driver.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "pulseaudio,pipewire");
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec want{};
  want.freq = kBeepRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  // With no obtained format asked for, SDL converts to whatever the device takes, so Beep can rely
  // on mono 16-bit samples at kBeepRate. Leaving the callback out of want is what allows
  // SDL_QueueAudio.
  audio = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (audio == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  // SDL opens devices paused; queued tones would stay unheard.
  SDL_PauseAudioDevice(audio, 0);
}

// A display server the session names. Without one SDL would still find a
// driver: the console's own screen (a login over ssh would take over the
// machine's monitor) or one that draws into memory.
bool DisplayNamed() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// SDL's drivers that show nothing: a window on them would wait for input
// nobody can give.
bool ShowsNothing(const char* driver) {
  return driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

bool NoDisplay(std::string why) {
  whyNoDisplay = std::move(why);
  return false;
}

// Checks the session before starting SDL, and shuts SDL down again when the driver or the window
// fails. Audio comes last and may fail without failing the open.
bool OpenDisplay(int width, int height) {
  whyNoDisplay.clear();
  if (!DisplayNamed()) return NoDisplay("DISPLAY and WAYLAND_DISPLAY are unset");
  // The screen is drawn into the window's own surface. Left to itself, SDL
  // would back that surface with a GL texture on X11 and, to get it, swap
  // the window for a new one on the first frame: a close asked of the
  // first window would be lost.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return NoDisplay(std::string("SDL finds none: ") + SDL_GetError());
  if (const char* driver = SDL_GetCurrentVideoDriver(); ShowsNothing(driver)) {
    SDL_Quit();
    return NoDisplay(std::string("SDL's video driver \"") + (driver != nullptr ? driver : "") +
                     "\" shows no window");
  }
  window = SDL_CreateWindow("Mereth", 0, 0, width, height, SDL_WINDOW_SHOWN);
  if (window == nullptr) {
    // The error text is copied before SDL_Quit, which may clear it.
    std::string why = std::string("SDL opens no window: ") + SDL_GetError();
    SDL_Quit();
    return NoDisplay(std::move(why));
  }
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  // Turns on SDL_TEXTINPUT events; without them the keys KeyDown leaves pending would not be
  // posted.
  SDL_StartTextInput();
  OpenAudio();
  return true;
}

// Frees the handles before SDL_Quit takes down what they belong to, and resets them, so a second
// close frees nothing twice.
void CloseDisplay() {
  if (audio != 0) SDL_CloseAudioDevice(audio);
  audio = 0;
  if (cursor != nullptr) SDL_FreeCursor(cursor);
  cursor = nullptr;
  if (window != nullptr) SDL_DestroyWindow(window);
  window = nullptr;
  SDL_Quit();
}

Backend::WaitResult WaitInput(double seconds) {
  SDL_Event e;
  // Rounded up: 0.0004 s becomes 1 ms, where rounding down would give 0 and make a caller with a
  // short wait spin. Negative times count as 0, which polls without waiting.
  const int ms = static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000.0));
  const bool got = ms > 0 ? SDL_WaitEventTimeout(&e, ms) != 0 : SDL_PollEvent(&e) != 0;
  if (!got) return Backend::WaitResult::kTimeout;
  Translate(e);
  while (SDL_PollEvent(&e) != 0) Translate(e);
  return Backend::WaitResult::kInput;
}

void Present(const Surface::Pixels& screen) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return;
  const int w = std::min(screen.Width(), surface->w);
  const int h = std::min(screen.Height(), surface->h);
  if (w <= 0 || h <= 0) return;
  SDL_LockSurface(surface);
  // The source step is the full screen width even where w is clipped, or the rows would slant: 640
  // pixels make 2560 bytes. The rows have to lie one after another from Row(0).
  SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, screen.Row(0), screen.Width() * 4, surface->format->format,
                    surface->pixels, surface->pitch);
  SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(window);
}

void Warp(Geometry::Point global) {
  if (window != nullptr) SDL_WarpMouseInWindow(window, global.h, global.v);
}

void SetCursor(const Cursor::Image& image, bool visible) {
  std::array<Uint8, 32> data{};
  std::array<Uint8, 32> mask{};
  for (std::size_t y = 0; y < 16; ++y) {
    // High byte first, as SDL reads the leftmost pixel from the top bit of the first byte: a row
    // of 0x8001 becomes 0x80, 0x01. Copying the 16-bit words as they lie would swap the halves on
    // a little-endian machine.
    data[2 * y] = static_cast<Uint8>(image.data[y] >> 8);
    data[2 * y + 1] = static_cast<Uint8>(image.data[y]);
    mask[2 * y] = static_cast<Uint8>(image.mask[y] >> 8);
    mask[2 * y + 1] = static_cast<Uint8>(image.mask[y]);
  }
  SDL_Cursor* made = SDL_CreateCursor(data.data(), mask.data(), 16, 16, image.hotSpot.h, image.hotSpot.v);
  if (made != nullptr) {
    // The new cursor is in use before the old one is freed; if none could be made, the old one
    // stays.
    SDL_SetCursor(made);
    if (cursor != nullptr) SDL_FreeCursor(cursor);
    cursor = made;
  }
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void Beep() {
  if (audio == 0) return;
  // 22050 * 0.12 gives 2646 samples, about 106 cycles of 25 samples. The peak of 8000 is about a
  // quarter of the 16-bit limit, 32767.
  std::vector<Sint16> tone(static_cast<std::size_t>(kBeepRate * kBeepSeconds));
  for (std::size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<Sint16>(8000.0 * std::sin(2.0 * std::numbers::pi * kBeepHertz * static_cast<double>(i) / kBeepRate));
  }
  // SDL copies the samples, so tone may go at the return. The call does not wait, and a second
  // beep asked meanwhile follows the first.
  SDL_QueueAudio(audio, tone.data(), static_cast<Uint32>(tone.size() * sizeof(Sint16)));
}

bool GetClipboardText(std::string& utf8) {
  utf8.clear();
  if (SDL_HasClipboardText() != SDL_TRUE) return false;
  char* text = SDL_GetClipboardText();
  if (text == nullptr) return false;
  utf8 = text;
  SDL_free(text);
  return true;
}

bool SetClipboardText(const std::string& utf8) { return SDL_SetClipboardText(utf8.c_str()) == 0; }

void FeedArrived() {
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) Translate(e);
}

// Filled by position, so the order has to follow Backend::Ops. CloseDisplay, Beep and FeedArrived
// have the same signature: swapping them would compile.
constexpr Backend::Ops kOps{"sdl2", OpenDisplay, CloseDisplay, WaitInput,        Present,          Warp,
                            SetCursor, Beep,     GetClipboardText, SetClipboardText, FeedArrived};

}  // namespace

const Backend::Ops& Ops() { return kOps; }

// Points into whyNoDisplay, so the text holds until the next OpenDisplay.
const char* WhyNoDisplay() { return whyNoDisplay.c_str(); }

}  // namespace SdlDisplay
