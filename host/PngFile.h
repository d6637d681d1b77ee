// PNG files of the presented image, written and read with libpng.
#pragma once

#include <string>

#include "GameBuffer.h"

namespace qlhost {

bool WritePng(const std::string& path, const RgbImage& image, std::string* error);
bool ReadPng(const std::string& path, RgbImage* image, std::string* error);

}  // namespace qlhost
