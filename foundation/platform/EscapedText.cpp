/*
 * Builds refusal texts in which a byte that could break the line or its quotes appears only as an
 * escape.
 */
#include "foundation/platform/EscapedText.h"

#include <limits.h>

#include <cstdio>

namespace Platform {

std::string Escaped(std::string_view text, std::size_t longest) {
  std::string shown;
  for (const char c : text) {
    // The bound is checked before each character, so an escape goes in whole: from 119 of 120,
    // \x0A ends at 123, and "..." follows only if text remains.
    if (shown.size() >= longest) return shown + "...";
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      shown += "\\\\";
    } else if (byte >= ' ' && byte < 0x7F && byte != '"') {
      shown += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  return shown;
}

std::string QuotedPath(std::string_view path) {
  std::string quoted = "\"";
  quoted += Escaped(path, PATH_MAX);
  quoted += '"';
  return quoted;
}

std::string SettingRefusal(std::string_view setting, std::string_view value, std::string_view why) {
  std::string line(setting);
  line += ": \"";
  line += Escaped(value);
  line += "\" ";
  line += why;
  return line;
}

}  // namespace Platform
