// Writes a 24-bit frame as an RGB PNG for a person to look at (natively,
// where libpng is at hand); the text tests' sample images use it.
#pragma once

#ifdef QL_HAVE_PNG
#include <png.h>

#include <cstdio>

#include "image/Frame.h"

namespace ql {

inline bool WritePng(const char* path, CFrame& frame) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, frame.Width(), frame.Height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_bgr(png);
  png_write_info(png, info);
  const CBlitSurface surface = frame.PixelSurface();
  for (int y = 0; y < frame.Height(); ++y) png_write_row(png, surface.PixelAt(0, y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

}  // namespace ql
#endif
