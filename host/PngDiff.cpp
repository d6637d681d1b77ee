// qlpngdiff A.png B.png: exit 0 when both images have the same size and pixels,
// 1 when they differ (the first differing pixel is named), 2 when one cannot be read.
#include <cstdio>

#include "PngFile.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qlpngdiff A.png B.png\n");
    return 2;
  }
  qlhost::RgbImage a, b;
  std::string error;
  if (!qlhost::ReadPng(argv[1], &a, &error) || !qlhost::ReadPng(argv[2], &b, &error)) {
    std::fprintf(stderr, "qlpngdiff: %s\n", error.c_str());
    return 2;
  }
  if (a.width != b.width || a.height != b.height) {
    std::printf("%s is %dx%d, %s is %dx%d\n", argv[1], a.width, a.height, argv[2], b.width, b.height);
    return 1;
  }
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (a.pixels[i] != b.pixels[i]) {
      const size_t pixel = i / 3;
      std::printf("%s and %s differ first at pixel %zu, %zu\n", argv[1], argv[2], pixel % a.width, pixel / a.width);
      return 1;
    }
  }
  return 0;
}
