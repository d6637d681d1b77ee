// Golden scenes: a drawn 32-bit frame compared pixel for pixel with a PNG
// under tests/gui/golden/. A mismatch writes the actual image and a diff
// (changed pixels red over a dimmed copy) under the build folder's test-tmp;
// goldens are rewritten only with QL_REGENERATE_GOLDENS=1.
#pragma once

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "blit/Color.h"
#include "core/PlatformHelpers.h"
#include "image/Frame.h"
#include "tests/support/TestSupport.h"

namespace qlgui {

// Turns a drawn frame into packed RGB bytes, three per pixel and row by row, and saves, loads and
// compares images in that one layout. MatchesGolden drives the rest: it converts the frame, writes
// the scene to the output folder, then either overwrites the golden or loads it and compares.
// Because both sides share the layout, one index names the same pixel in the frame, the golden and
// the diff, provided their sizes match.
inline std::vector<uint8_t> FrameToRgb(const ql::CFrame& frame) {
  std::vector<uint8_t> rgb(size_t(frame.Width()) * size_t(frame.Height()) * 3);
  size_t i = 0;
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x) {
      ql::CColor c;
      frame.GetPixelColor(x, y, &c);
      rgb[i++] = c.Red();
      rgb[i++] = c.Green();
      rgb[i++] = c.Blue();
    }
  return rgb;
}

// Rows are width * 3 bytes with no padding, so rgb must hold width * height * 3 bytes; false means
// libpng could not write the file.
inline bool WriteRgbPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(width);
  png.height = png_uint_32(height);
  png.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), width * 3, nullptr) != 0;
}

inline bool ReadRgbPng(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgb) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  // The size is checked before the pixel buffer is allocated, which caps it at 4096 * 4096 * 3
  // bytes, about 50 MB. Returning here skips the finishing read, so the read state is freed by
  // hand.
  if (png.width == 0 || png.height == 0 || png.width > 4096 || png.height > 4096) {
    png_image_free(&png);
    return false;
  }
  // Set after the header is read, since that call fills in the file's own format; the finishing
  // read then converts to RGB.
  png.format = PNG_FORMAT_RGB;
  *width = int(png.width);
  *height = int(png.height);
  rgb->assign(size_t(png.width) * png.height * 3, 0);
  if (!png_image_finish_read(&png, nullptr, rgb->data(), int(png.width) * 3, nullptr)) {
    png_image_free(&png);
    return false;
  }
  return true;
}

inline std::string GoldenFolder() { return std::string(QL_TEST_SOURCE_DIR) + "/tests/gui/golden/"; }

inline std::string GoldenOutputFolder() {
  const char* tmp = std::getenv("QL_TEST_TMP");
  // Unset and empty both fall back to the current folder, giving ./golden/.
  std::string folder = std::string(tmp && *tmp ? tmp : ".") + "/golden";
  ql::CreateFolderChain(folder.c_str());
  return folder + "/";
}

inline ::testing::AssertionResult MatchesGolden(const ql::CFrame& frame, const std::string& name) {
  const std::vector<uint8_t> actual = FrameToRgb(frame);
  const std::string golden = GoldenFolder() + name + ".png";
  const std::string out = GoldenOutputFolder();
  WriteRgbPng(out + name + ".png", frame.Width(), frame.Height(), actual);  // the scene, for looking at
  const char* regenerate = std::getenv("QL_REGENERATE_GOLDENS");
  if (regenerate && std::strcmp(regenerate, "1") == 0) {
    if (!WriteRgbPng(golden, frame.Width(), frame.Height(), actual))
      return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess() << "regenerated " << golden;
  }
  int width = 0, height = 0;
  std::vector<uint8_t> expected;
  if (!ReadRgbPng(golden, &width, &height, &expected))
    return ::testing::AssertionFailure() << "no golden " << golden << " (QL_REGENERATE_GOLDENS=1 makes it)";
  // This has to come before the loop, which indexes expected with positions from actual and would
  // run past the end of a smaller golden.
  if (width != frame.Width() || height != frame.Height())
    return ::testing::AssertionFailure() << name << ": golden is " << width << "x" << height;
  std::vector<uint8_t> diff(actual.size());
  size_t wrong = 0;
  for (size_t i = 0; i < actual.size(); i += 3) {
    const bool same = actual[i] == expected[i] && actual[i + 1] == expected[i + 1] && actual[i + 2] == expected[i + 2];
    wrong += same ? 0 : 1;
    // A matching channel keeps a quarter of its value, 200 becoming 50, so it is at most 63 and
    // the full red stands out.
    diff[i] = same ? uint8_t(actual[i] / 4) : 255;
    diff[i + 1] = same ? uint8_t(actual[i + 1] / 4) : 0;
    diff[i + 2] = same ? uint8_t(actual[i + 2] / 4) : 0;
  }
  if (!wrong) return ::testing::AssertionSuccess();
  WriteRgbPng(out + name + "-actual.png", width, height, actual);
  WriteRgbPng(out + name + "-diff.png", width, height, diff);
  return ::testing::AssertionFailure() << name << ": " << wrong << " pixels differ; see " << out << name
                                       << "-actual.png and -diff.png";
}

}  // namespace qlgui
