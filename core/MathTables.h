// Small numeric services: floor and ceiling conversions, the bit-length count,
// and the start-up math tables. Used by the property system and the bit stream.
#pragma once

#include <cstdint>

namespace ql {

// The largest integer not above the value (the nearest integer, ties to even,
// minus one when that is above the value); INT32_MIN outside the int range.
int32_t FloorToInt(float value);
// The smallest whole number not below the value, as a float.
float CeilToFloat(float value);
// Significant bits: 0 for 0, 1 for 1, 8 for 255, 32 from 2^31 on.
int BitLength(uint32_t value);

constexpr int kTrigTableSize = 4001;       // one full turn, both ends included
constexpr int kArcTangentTableSize = 1001;
constexpr int kSquareRootTableSize = 256;

// Builds every table (arc and trigonometric tables first, then square roots).
// The library's initialisation calls it once.
void InitMathTables();

// Entry i at the angle 2 pi i / 4000; cosine and tangent take that angle
// rounded to single precision first.
const float* GetSineTable();
const float* GetCosineTable();
const float* GetTangentTable();
// Entry i = atan(i / 1000) in radians.
const float* GetArcTangentTable();
// Entry q (0-127): top 7 mantissa bits of sqrt(1 + q / 128); entry 128 + q:
// of sqrt(2 (1 + q / 128)); roots rounded to single precision.
const uint8_t* GetSquareRootTable();

}  // namespace ql
