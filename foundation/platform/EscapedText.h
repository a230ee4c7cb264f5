// How the program's refusals show a text it was given and cannot take (a
// setting's value, a line of a settings file): whatever the text holds, the
// message stays one line of printable characters of a bounded length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Platform {

// The most characters of a text shown before it is cut.
inline constexpr std::size_t kLongestShown = 120;

// The text with the backslash doubled and each byte outside printable
// ASCII as \xNN, the double quote too (the program shows such texts in
// double quotes), cut after `longest` characters with "..." appended.
std::string Escaped(std::string_view text, std::size_t longest = kLongestShown);

// A path as a notice names a file: escaped, in double quotes, cut only
// past the longest path the system takes.
std::string QuotedPath(std::string_view path);

// The line that refuses a setting's value: the setting, ": ", the value
// escaped in double quotes, a blank and why ("is not a folder").
std::string SettingRefusal(std::string_view setting, std::string_view value, std::string_view why);

}  // namespace Platform
