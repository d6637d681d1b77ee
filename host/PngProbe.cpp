// qlpngprobe IMAGE.png X Y [X Y ...]: prints "X Y R G B" for each pixel asked
// for; exit 1 for a point outside the image, 2 when the image cannot be read.
#include <cstdio>
#include <cstdlib>

#include "PngFile.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::fprintf(stderr, "usage: qlpngprobe IMAGE.png X Y [X Y ...]\n");
    return 2;
  }
  qlhost::RgbImage image;
  std::string error;
  if (!qlhost::ReadPng(argv[1], &image, &error)) {
    std::fprintf(stderr, "qlpngprobe: %s\n", error.c_str());
    return 2;
  }
  int status = 0;
  for (int i = 2; i + 1 < argc; i += 2) {
    const long x = std::strtol(argv[i], nullptr, 10), y = std::strtol(argv[i + 1], nullptr, 10);
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
      std::printf("%ld %ld outside %dx%d\n", x, y, image.width, image.height);
      status = 1;
      continue;
    }
    const size_t at = (size_t(y) * size_t(image.width) + size_t(x)) * 3;
    std::printf("%ld %ld %d %d %d\n", x, y, image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]);
  }
  return status;
}
