// The network form of colour properties over the bit stream (the object model's
// network deltas carry colour members with it).
#include <cstring>

#include "blit/Color.h"
#include "object/BitStream.h"

namespace ql {

namespace {

// The bytes a colour property sends: blue, green, red and alpha with alpha, else
// the three bytes of its blue, green, red form (as its binary form).
int SentBytes(const CColor& color, bool hasAlpha, uint8_t bytes[4]) {
  if (hasAlpha) {
    bytes[0] = color.Blue();
    bytes[1] = color.Green();
    bytes[2] = color.Red();
    bytes[3] = color.Alpha();
    return 4;
  }
  std::memcpy(bytes, color.Bgr(), 3);
  bytes[3] = 255;
  return 3;
}

}  // namespace

// Colour: 8 bits each of blue, green, red, then alpha when the property has
// alpha. Read back as the binary form is: through the setter, alpha 255 without
// it. Colours take no part in object comparison, but a delta compares the
// bytes sent so that a changed colour travels.

void CColorProperty::WriteNetwork(const void* object, CBitStreamWriter* writer, const void* previous) const {
  uint8_t bytes[4];
  const int count = SentBytes(MemberOf<CColor>(object), HasAlpha(), bytes);
  for (int i = 0; i < count; ++i) writer->WriteBits(bytes[i], 8);
}

void CColorProperty::ReadNetwork(void* object, CBitStreamReader* reader) const {
  uint8_t bytes[4] = {0, 0, 0, 255};
  const int count = HasAlpha() ? 4 : 3;
  for (int i = 0; i < count; ++i) bytes[i] = uint8_t(reader->ReadBits(8));
  if (!reader->IsOk()) return;
  CColor color = MemberOf<CColor>(object);
  color.Set(bytes[2], bytes[1], bytes[0], bytes[3]);
  CopyValue(object, color);
}

bool CColorProperty::NetworkValuesEqual(const void* object, const void* other,
                                        const CPropertyDescriptor* otherDescriptor) const {
  uint8_t a[4], b[4];
  const int count = SentBytes(MemberOf<CColor>(object), HasAlpha(), a);
  SentBytes(MemberAt<CColor>(other, otherDescriptor), HasAlpha(), b);
  return std::memcmp(a, b, size_t(count)) == 0;
}

}  // namespace ql
