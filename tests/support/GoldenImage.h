// Golden-image checks: an RGB image compared exactly with a PNG kept in the
// source tree. Every run writes the image under the output folder; a mismatch
// also writes a diff (differing pixels red over a dimmed copy). Setting
// QL_REGENERATE_GOLDENS=1 rewrites the kept PNG instead (review it after).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qltest {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width x height x 3, rows top first
};

// 8-bit RGB PNG, unfiltered rows, zlib-compressed.
std::string EncodePng(const RgbImage& image);
// Reads 8-bit RGB (colour type 2) or RGBA (6, alpha dropped) PNGs, any row
// filter, not interlaced; false for anything else or a damaged file.
bool DecodePng(const std::string& bytes, RgbImage* image);

// goldenDir/name.png against the image; outDir/name.png always written,
// outDir/name.diff.png on a mismatch.
::testing::AssertionResult MatchesGolden(const std::string& goldenDir, const std::string& outDir,
                                         const std::string& name, const RgbImage& image);

}  // namespace qltest
