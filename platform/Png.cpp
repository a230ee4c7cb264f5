/*
 * Converts between surface pixels and PNG data with libpng's simplified image interface, as 8-bit
 * RGB. Both Save forms and Encode go through EncodeArea, which cuts the area to the surface and
 * builds the whole file in memory; Save then writes it through a file replacement. Load goes the
 * other way. These public functions share errorText: a failure sets it and a success clears it, so
 * it describes the last call.
 */
#include "platform/Png.h"

#include <png.h>

#include "foundation/FileReplace.h"
#include "foundation/IOBase.h"
#include "foundation/IOBytes.h"
#include "foundation/IOFiles.h"

#include <cstring>
#include <string>
#include <vector>

namespace Png {

namespace {

std::string errorText;

// The span may lack a terminator, so the scan stops at its end or at the first zero byte.
std::string PathText(std::span<const char> path) {
  std::size_t n = 0;
  while (n < path.size() && path[n] != '\0') ++n;
  return std::string(path.data(), n);
}

// Adds libpng's own message when it left one; a freshly zeroed image adds nothing.
bool Fail(const char* what, const png_image& image) {
  errorText = what;
  if (image.message[0] != '\0') {
    errorText += ": ";
    errorText += image.message;
  }
  return false;
}

}  // namespace

bool Save(const Surface::Pixels& pixels, std::span<const char> path) {
  return Save(pixels, Geometry::SetRect(0, 0, pixels.Width(), pixels.Height()), path);
}

namespace {

// The image of the part of the surface inside r (not empty) as 8-bit RGB.
std::vector<png_byte> Rgb(const Surface::Pixels& pixels, const Geometry::Rect& r, png_image& image) {
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(Geometry::Width(r));
  image.height = static_cast<png_uint_32>(Geometry::Height(r));
  image.format = PNG_FORMAT_RGB;
  // Three bytes per pixel without row padding, so 2 by 2 pixels take 12 bytes; this matches the
  // row stride of 0 given to libpng.
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  png_byte* out = rgb.data();
  for (int y = r.top; y < r.bottom; ++y) {
    const Surface::Pixel* row = pixels.Row(y);
    for (int x = r.left; x < r.right; ++x) {
      *out++ = static_cast<png_byte>(row[x] >> 16);
      *out++ = static_cast<png_byte>(row[x] >> 8);
      *out++ = static_cast<png_byte>(row[x]);
    }
  }
  return rgb;
}

// The part of the surface inside area (cut to the surface) as the bytes of
// a PNG file.
bool EncodeArea(const Surface::Pixels& pixels, const Geometry::Rect& area, std::vector<unsigned char>& bytes) {
  const Geometry::Rect r =
      Geometry::SectRect(area, Geometry::SetRect(0, 0, pixels.Width(), pixels.Height()));
  png_image image;
  std::memset(&image, 0, sizeof image);
  if (Geometry::EmptyRect(r)) return Fail("empty image", image);
  const std::vector<png_byte> rgb = Rgb(pixels, r, image);
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed. The second call writes the bytes and
  // sets the final length, to which the vector is then resized.
  if (png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr) == 0) {
    return Fail("cannot encode PNG", image);
  }
  bytes.resize(size);
  if (png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr) == 0) {
    return Fail("cannot encode PNG", image);
  }
  bytes.resize(size);
  return true;
}

}  // namespace

bool Save(const Surface::Pixels& pixels, const Geometry::Rect& area, std::span<const char> path) {
  std::vector<unsigned char> bytes;
  if (!EncodeArea(pixels, area, bytes)) return false;
  // Replaced whole: a write that fails leaves the file as it was.
  FileReplace::Replacement replacement;
  auto count = static_cast<std::int32_t>(bytes.size());
  // The order matters: Write needs the handle from Begin, and Commit runs only when Write has
  // succeeded.
  if (!FileReplace::Begin(path, nullptr, replacement) || !IOBytes::Write(replacement.handle, count, bytes.data()) ||
      !FileReplace::Commit(replacement)) {
    char reason[256] = "";
    IOFiles::Message(IOBase::Result, reason);
    errorText = std::string("cannot write PNG: ") + reason;
    return false;
  }
  errorText.clear();
  return true;
}

bool Encode(const Surface::Pixels& pixels, std::vector<unsigned char>& bytes) {
  if (!EncodeArea(pixels, Geometry::SetRect(0, 0, pixels.Width(), pixels.Height()), bytes)) return false;
  errorText.clear();
  return true;
}

bool Load(std::span<const char> path, Surface::Pixels& pixels) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  const std::string file = PathText(path);
  if (png_image_begin_read_from_file(&image, file.c_str()) == 0) {
    return Fail("cannot read PNG", image);
  }
  image.format = PNG_FORMAT_RGB;
  // Only the header has been read so far, so an oversized image is refused before its buffer is
  // allocated.
  if (image.width > static_cast<png_uint_32>(Surface::kMaxSide) ||
      image.height > static_cast<png_uint_32>(Surface::kMaxSide)) {
    // Needed because png_image_finish_read, which otherwise releases libpng's data, is not
    // reached.
    png_image_free(&image);
    return Fail("PNG too large", image);
  }
  // Starts as zeros, and libpng gets no background colour, so transparent parts are blended onto
  // black.
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    return Fail("cannot decode PNG", image);
  }
  const int w = static_cast<int>(image.width);
  const int h = static_cast<int>(image.height);
  Surface::Pixels loaded(w, h, 0);
  const png_byte* in = rgb.data();
  for (int y = 0; y < h; ++y) {
    Surface::Pixel* row = loaded.Row(y);
    for (int x = 0; x < w; ++x, in += 3) {
      // Packs red highest: bytes 0x12, 0x34, 0x56 give 0x123456.
      row[x] = (static_cast<Surface::Pixel>(in[0]) << 16) |
               (static_cast<Surface::Pixel>(in[1]) << 8) | in[2];
    }
  }
  // Until here `pixels` is unchanged, so a failed load keeps the caller's image.
  pixels = std::move(loaded);
  errorText.clear();
  return true;
}

const char* ErrorText() { return errorText.c_str(); }

}  // namespace Png
