/*
 * Parses an id strictly, setting it only once the whole text has passed.
 */
#include "foundation/platform/UsbIdText.h"

#include <charconv>
#include <system_error>

namespace Platform {

const char* ParseUsbId(std::string_view text, std::uint32_t& id) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  const bool tooLarge = error == std::errc::result_out_of_range;
  // "0x" alone leaves nothing and is bad; "4294967296" overflows 32 bits yet reads to its end, so
  // it counts as out of range.
  if (text.empty() || (error != std::errc{} && !tooLarge) || end != text.data() + text.size()) {
    return "bad number";
  }
  if (tooLarge || value > 0xFFFF) return "out of range (0 to 0xFFFF)";
  id = value;
  return nullptr;
}

}  // namespace Platform
