// qlpngdiff A.png B.png [DIFF.png]: exit 0 when both images have the same size
// and pixels, 1 when they differ (the first differing pixel and the count are
// named; DIFF.png, when given, shows A darkened with the differing pixels in
// magenta), 2 when one cannot be read.
#include <cstdio>

#include "PngFile.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: qlpngdiff A.png B.png [DIFF.png]\n");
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
  qlhost::RgbImage diff = a;
  size_t differing = 0, first = 0;
  for (size_t i = 0; i < a.pixels.size(); i += 3) {
    const bool same = a.pixels[i] == b.pixels[i] && a.pixels[i + 1] == b.pixels[i + 1] && a.pixels[i + 2] == b.pixels[i + 2];
    if (!same && differing++ == 0) first = i / 3;
    diff.pixels[i] = same ? static_cast<uint8_t>(a.pixels[i] / 4) : 255;
    diff.pixels[i + 1] = same ? static_cast<uint8_t>(a.pixels[i + 1] / 4) : 0;
    diff.pixels[i + 2] = same ? static_cast<uint8_t>(a.pixels[i + 2] / 4) : 255;
  }
  if (differing == 0) return 0;
  std::printf("%s and %s differ first at pixel %zu, %zu (%zu pixels differ)", argv[1], argv[2],
              first % static_cast<size_t>(a.width), first / static_cast<size_t>(a.width), differing);
  if (argc == 4) {
    if (qlhost::WritePng(argv[3], diff, &error)) std::printf("; marked in %s", argv[3]);
    else std::printf("; %s", error.c_str());
  }
  std::printf("\n");
  return 1;
}
