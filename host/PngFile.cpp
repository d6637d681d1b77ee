// PNG writing and reading through libpng's simplified interface (8-bit RGB).
#include "PngFile.h"

#include <png.h>

#include <cstring>

namespace qlhost {

// Writes image.pixels as packed RGB rows of width * 3 bytes without padding; an image that does
// not match its own width and height would make libpng read past the buffer.
bool WritePng(const std::string& path, const RgbImage& image, std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), image.width * 3, nullptr)) {
    *error = "cannot write " + path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, RgbImage* image, std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    *error = "cannot read " + path + ": " + png.message;
    return false;
  }
  // Checked before the pixel buffer is allocated: at the limit, 16384 x 16384 x 3 is 805306368
  // bytes, which still fits a signed 32-bit integer.
  if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384) {
    *error = path + ": image size out of range";
    // The header was read successfully, so libpng still holds its read state; leaving before the
    // finishing call means releasing it here.
    png_image_free(&png);
    return false;
  }
  png.format = PNG_FORMAT_RGB;
  RgbImage result(static_cast<int32_t>(png.width), static_cast<int32_t>(png.height));
  // No background is given, so libpng blends transparent pixels over what result already holds.
  if (!png_image_finish_read(&png, nullptr, result.pixels.data(), result.width * 3, nullptr)) {
    *error = "cannot read " + path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  *image = std::move(result);
  return true;
}

}  // namespace qlhost
