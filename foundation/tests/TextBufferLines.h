// The records of a text buffer, the console's pending line stored first:
// for the tests and the benchmarks that read what a run wrote into the
// notebook (Shell::List).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/BufferText.h"
#include "foundation/TermIO.h"

inline std::vector<std::string> TextBufferLines(BufferText::TextBuffer buffer) {
  TermIO::Flush();
  std::vector<std::string> lines;
  const std::int32_t count = BufferText::RecordCount(buffer);
  for (std::int32_t n = 1; n <= count; ++n) {
    char text[512];
    BufferText::Get(buffer, n, text);
    lines.emplace_back(text);
  }
  return lines;
}
