// Floor and ceiling conversions, the bit-length count and the math tables that
// the library's initialisation builds.
#include "core/MathTables.h"

#include <cmath>
#include <cstring>

namespace ql {
namespace {

// Converts floats to whole numbers by rounding to nearest and then correcting, and fills static
// lookup tables for trigonometry and square roots. InitMathTables has to run before the tables are
// read, since the arrays hold zeros until then. The getters return the arrays themselves, so a
// pointer fetched earlier sees the values once they are filled in.
constexpr double kTwoPi = 6.283185307179586476925286766559;

float g_Sine[kTrigTableSize];
float g_Cosine[kTrigTableSize];
float g_Tangent[kTrigTableSize];
float g_ArcTangent[kArcTangentTableSize];
uint8_t g_SquareRoot[kSquareRootTableSize];

// Round to nearest, ties to even, without depending on the FPU rounding mode.
float RoundHalfEven(float value) {
  float down = std::floor(value);
  float diff = value - down;
  if (diff > 0.5f) return down + 1.0f;
  if (diff < 0.5f) return down;
  // A tie goes to the even neighbour: 2.5 stays at 2, while 3.5 moves up to 4.
  return std::fmod(down, 2.0f) == 0.0f ? down : down + 1.0f;
}

// The top 7 bits of the 23-bit mantissa of a single-precision value.
uint8_t TopMantissaBits(double root) {
  float value = static_cast<float>(root);
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return static_cast<uint8_t>((bits >> 16) & 0x7f);
}

}  // namespace

int32_t FloorToInt(float value) {
  // The negated test also catches NaN, which fails both comparisons; casting such values to
  // int32_t would be undefined.
  if (!(value >= -2147483648.0f && value < 2147483648.0f)) return INT32_MIN;
  float nearest = RoundHalfEven(value);
  // 2.7 rounds to 3, which is above it, so the result is 2.
  if (nearest > value) nearest -= 1.0f;
  return static_cast<int32_t>(nearest);
}

float CeilToFloat(float value) {
  if (!std::isfinite(value)) return value;
  float nearest = RoundHalfEven(value);
  return value > nearest ? nearest + 1.0f : nearest;
}

int BitLength(uint32_t value) {
  int bits = 0;
  for (; value; value >>= 1) ++bits;
  return bits;
}

void InitMathTables() {
  for (int i = 0; i < kTrigTableSize; ++i) {
    const double angle = kTwoPi * i / 4000.0;
    const double rounded = static_cast<float>(angle);
    g_Sine[i] = static_cast<float>(std::sin(angle));
    g_Cosine[i] = static_cast<float>(std::cos(rounded));
    g_Tangent[i] = static_cast<float>(std::tan(rounded));
  }
  g_ArcTangent[0] = 0.0f;
  // Equals atan(i / 1000); entry 0 is set apart because 10000 / i would divide by zero.
  for (int i = 1; i < kArcTangentTableSize; ++i) g_ArcTangent[i] = static_cast<float>(std::atan2(10.0, 10000.0 / i));
  for (int q = 0; q < 128; ++q) {
    // Both roots lie in [1, 2), so their exponent is constant and the mantissa bits suffice: q =
    // 64 gives sqrt(1.5) = 1.2247, stored as 28.
    const double x = 1.0 + q / 128.0;
    g_SquareRoot[q] = TopMantissaBits(std::sqrt(x));
    g_SquareRoot[128 + q] = TopMantissaBits(std::sqrt(2.0 * x));
  }
}

const float* GetSineTable() { return g_Sine; }
const float* GetCosineTable() { return g_Cosine; }
const float* GetTangentTable() { return g_Tangent; }
const float* GetArcTangentTable() { return g_ArcTangent; }
const uint8_t* GetSquareRootTable() { return g_SquareRoot; }

}  // namespace ql
