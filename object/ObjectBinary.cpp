// The binary form of one object in a plain object stream: the 27.0 tag, the
// class's adjusted version, every property's binary form, then the custom part.
#include <cstring>

#include "object/Object.h"
#include "object/PropertyDescriptor.h"

namespace ql {

namespace {

constexpr float kBinaryObjectTag = 27.0f;

uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float BitsFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Counts one level of binary nesting while alive.
class CBinaryNesting {
 public:
  explicit CBinaryNesting(CObjectStream* stream) : m_Stream(stream), m_Entered(stream->EnterBinaryObject()) {}
  ~CBinaryNesting() { m_Stream->LeaveBlock(); }
  CBinaryNesting(const CBinaryNesting&) = delete;
  CBinaryNesting& operator=(const CBinaryNesting&) = delete;
  bool Entered() const { return m_Entered; }

 private:
  CObjectStream* m_Stream;
  bool m_Entered;
};

}  // namespace

bool CObject::WriteBinary(CObjectStream* stream) const {
  CClassInfo* info = GetClassInfo();
  stream->WriteU32(FloatBits(kBinaryObjectTag));
  stream->WriteU32(FloatBits(info->GetVersion()));
  for (uint32_t i = 0; i < info->GetPropertyCount(); ++i)
    if (!info->GetProperty(i)->WriteBinary(this, stream)) return false;
  WriteCustomBinary(stream);
  return true;
}

bool CObject::ReadBinary(CObjectStream* stream) {
  const CBinaryNesting nesting(stream);
  if (!nesting.Entered()) return false;
  CClassInfo* info = GetClassInfo();
  uint32_t tag = 0, version = 0;
  if (!stream->ReadU32(&tag) || BitsFloat(tag) != kBinaryObjectTag) return false;
  if (!stream->ReadU32(&version) || BitsFloat(version) != info->GetVersion()) return false;
  for (uint32_t i = 0; i < info->GetPropertyCount(); ++i)
    if (!info->GetProperty(i)->ReadBinary(this, stream)) return false;
  return ReadCustomBinary(stream);
}

}  // namespace ql
