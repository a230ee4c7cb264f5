/*
 * Draws and measures text with the current port's font, size and face. DrawText does the drawing
 * for the other draw calls: it either records runs into the port's picture or paints glyph by
 * glyph, and in both cases leaves the pen after the last character. Without a port, drawing does
 * nothing and widths are 0.
 */
#include "platform/Text.h"

#include "platform/Picture.h"
#include "platform/Port.h"
#include "platform/Render.h"

#include <algorithm>

namespace Text {

namespace {

std::span<const char> UpToNul(std::span<const char> text) {
  const auto end = std::find(text.begin(), text.end(), '\0');
  return text.first(static_cast<std::size_t>(end - text.begin()));
}

int Width(const Port::GrafPort& port, std::span<const char> chars) {
  int w = 0;
  for (char c : chars) {
    w += Fonts::GetGlyph(port.txFont, port.txSize, port.txFace, static_cast<unsigned char>(c)).advance;
  }
  return w;
}

// Pictures take runs of at most 255 characters.
constexpr std::size_t kPictureRun = 255;

}  // namespace

void DrawChar(unsigned char c) {
  const char ch = static_cast<char>(c);
  DrawText(std::span<const char>(&ch, 1));
}

void DrawText(std::span<const char> chars) {
  Port::GrafPort* port = Port::GetPort();
  if (port == nullptr || chars.empty()) return;
  if (port->picture != nullptr) {
    // 600 characters are recorded as runs of 255, 255 and 90.
    for (std::size_t i = 0; i < chars.size(); i += kPictureRun) {
      const auto run = chars.subspan(i, std::min(kPictureRun, chars.size() - i));
      Picture::RecordText(*port, port->pnLoc, run);
      // The pen moves by each run's width, so the next run is recorded where this one ended.
      port->pnLoc.h += Width(*port, run);
    }
    return;
  }
  const Fonts::FontInfo info = Fonts::GetFontInfo(port->txFont, port->txSize, port->txFace);
  const int baseline = port->pnLoc.v;
  const int start = port->pnLoc.h;
  // The list gets the text with its start shifted by the port's origin, while the drawing below
  // stays in the port's own coordinates.
  if (port->drawnText != nullptr) {
    port->drawnText->push_back({std::string(chars.begin(), chars.end()),
                                Geometry::Point{port->origin.h + start, port->origin.v + baseline}, port->txSize});
  }
  int x = start;
  for (char ch : chars) {
    const Fonts::Glyph& g =
        Fonts::GetGlyph(port->txFont, port->txSize, port->txFace, static_cast<unsigned char>(ch));
    const Geometry::Rect cell = Geometry::SetRect(x, baseline - info.ascent, x + g.advance, baseline + info.descent);
    // The glyph's own offsets place its image, so ink may reach outside the cell, whose width is
    // the advance alone.
    const Render::Bitmap image{Geometry::Point{x + g.left, baseline - g.top}, g.width, g.height, g.bits.data()};
    Render::Masked(*port, cell, image, port->txMode);
    x += g.advance;
  }
  // One span under the whole text, one row below the base line; text without any advance gets
  // none.
  if ((port->txFace & Port::kUnderline) != 0 && x > start) {
    // The underline is ink: it follows the 1-bit rule of the text mode.
    Render::Patterned(*port, {Render::Span{baseline + 1, start, x}}, port->txMode, Pattern::kBlack);
  }
  port->pnLoc.h = x;
}

void DrawString(std::span<const char> text) { DrawText(UpToNul(text)); }

int CharWidth(unsigned char c) {
  const char ch = static_cast<char>(c);
  return TextWidth(std::span<const char>(&ch, 1));
}

int TextWidth(std::span<const char> chars) {
  const Port::GrafPort* port = Port::GetPort();
  return port == nullptr ? 0 : Width(*port, chars);
}

int StringWidth(std::span<const char> text) { return TextWidth(UpToNul(text)); }

Fonts::FontInfo GetFontInfo() {
  const Port::GrafPort* port = Port::GetPort();
  return port == nullptr ? Fonts::FontInfo{} : Fonts::GetFontInfo(port->txFont, port->txSize, port->txFace);
}

}  // namespace Text
