// A USB vendor or product id as people write it in a setting or a settings
// file: decimal digits, or hex digits after "0x" or "0X" (a leading 0 is no
// octal), from 0 to 0xFFFF; nothing around it, no sign.
#pragma once

#include <cstdint>
#include <string_view>

namespace Platform {

// nullptr with id set when the text is one; else why not, id unchanged:
// "bad number" or "out of range (0 to 0xFFFF)".
const char* ParseUsbId(std::string_view text, std::uint32_t& id);

}  // namespace Platform
