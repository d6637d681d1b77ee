// CBlitType: routine list, lookup cache and alpha; CBlitTypeRegistry: the named
// blit types in their fixed order.
#include "blit/BlitType.h"

#include <cmath>
#include <cstring>

#include "blit/AlphaProduct.h"
#include "files/FileStream.h"

namespace ql {

// Keeps a growable list of routines keyed by source and destination format, finds the one for a
// blit, holds the global alpha, and sorts the named effects into a fixed order. Derived
// constructors fill the list through Register; a blit then asks GetBlitFunction, which tries a
// one-entry cache before the linear search. Add moves the records to new storage when it is full,
// so references into the list do not survive a growing Add.
int32_t CBlitFunctionKeyArray::Add(const BlitFunctionKey& key) {
  if (m_Count + 1 > m_Capacity) {
    // The factor alone would stall on small lists: capacity 4 gives 4.8, cut to 4, so count + 1 =
    // 5 wins. From 10 the factor wins with 12.
    int32_t grown = int32_t(m_Capacity * 1.2);
    int32_t capacity = grown > m_Count + 1 ? grown : m_Count + 1;
    auto* storage = new BlitFunctionKey[size_t(capacity)];
    // An empty list may have null storage, which memcpy must not be given even for zero bytes.
    if (m_Count) std::memcpy(storage, m_Storage, sizeof(BlitFunctionKey) * size_t(m_Count));
    delete[] m_Storage;
    m_Storage = storage;
    m_Capacity = capacity;
  }
  m_Storage[m_Count] = key;
  return m_Count++;
}

void CBlitFunctionKeyArray::Free() {
  delete[] m_Storage;
  m_Storage = nullptr;
  m_Count = m_Capacity = 0;
}

CBlitType::CBlitType() { FillAlphaProductTable(); }

// Declared pure, yet it needs a body because the destructors of derived types call it.
CBlitType::~CBlitType() = default;

void CBlitType::Register(int32_t sourceBits, int32_t sourceKind, int32_t destinationBits, int32_t destinationKind,
                         BlitCallback routine) {
  for (int32_t i = 0; i < m_Routines.GetCount(); ++i) {
    BlitFunctionKey& k = m_Routines[i];
    if (k.sourceBits == sourceBits && k.sourceKind == sourceKind && k.destinationBits == destinationBits &&
        k.destinationKind == destinationKind) {
      k.routine = routine;
      return;
    }
  }
  m_Routines.Add({sourceBits, sourceKind, destinationBits, destinationKind, routine});
}

BlitCallback CBlitType::FindFunction(int32_t sourceBits, int32_t sourceKind, int32_t destinationBits,
                                     int32_t destinationKind) const {
  for (int32_t i = 0; i < m_Routines.GetCount(); ++i) {
    const BlitFunctionKey& k = m_Routines[i];
    if (k.sourceBits == sourceBits && k.sourceKind == sourceKind && k.destinationBits == destinationBits &&
        k.destinationKind == destinationKind)
      return k.routine;
  }
  return nullptr;
}

BlitCallback CBlitType::GetBlitFunctionForFlags(uint32_t sourceFlags, uint32_t destinationFlags) {
  const uint32_t keyBits = FrameFormatMask | FrameRunLengthMask;  // 0x1ee
  // The mask fits in 16 bits, so the halves cannot mix: plain 8-bit to plain 8-bit gives 0x200020.
  uint32_t key = ((sourceFlags & keyBits) << 16) + (destinationFlags & keyBits);
  // The initial key 0 with a null routine is already the right answer for two flags words without
  // format or kind. Null results are cached too.
  if (key == m_CachedKey) return m_CachedRoutine;
  m_CachedRoutine = FindFunction(BitsOfFrameFlags(sourceFlags), int32_t(sourceFlags & FrameRunLengthMask),
                                 BitsOfFrameFlags(destinationFlags), int32_t(destinationFlags & FrameRunLengthMask));
  m_CachedKey = key;
  return m_CachedRoutine;
}

BlitCallback CBlitType::GetBlitFunction(const CBlitSurface& source, const CBlitSurface& destination) {
  return GetBlitFunctionForFlags(source.flags, destination.flags);
}

void CBlitType::SetAlpha(float alpha) {
  // Kept as given, while the byte form is limited: 2.0 gives 255, and NaN fails the first
  // comparison and gives 0.
  m_Alpha = alpha;
  float scaled = alpha * 255.0f;
  // Out-of-range (and NaN) values would index past the alpha tables.
  int32_t a = scaled >= 0.0f ? (scaled <= 255.0f ? int32_t(std::nearbyint(scaled)) : 255) : 0;
  m_Alpha255 = a;
  m_LevelShift = AlphaLevelShiftTable[a];
}

void CBlitType::WriteAlpha(CFileStream& stream) const {
  uint8_t bytes[4];
  std::memcpy(bytes, &m_Alpha, 4);
  stream.Write(bytes, 4);
}

void CBlitType::ReadAlpha(CFileStream& stream) {
  // Zeroed first, so a read that stores nothing yields alpha 0.0.
  uint8_t bytes[4] = {0, 0, 0, 0};
  stream.Read(bytes, 4);
  float alpha;
  std::memcpy(&alpha, bytes, 4);
  SetAlpha(alpha);
}

namespace {

int32_t RankOfName(const char* name) {
  const int32_t named = int32_t(sizeof(kNamedBlitTypes) / sizeof(kNamedBlitTypes[0]));
  for (int32_t i = 0; i < named; ++i)
    if (name && std::strcmp(kNamedBlitTypes[i], name) == 0) return i;
  // Null and unlisted names share this rank, one past the last listed name.
  return named;
}

}  // namespace

CBlitTypeRegistry& CBlitTypeRegistry::GetInstance() {
  // Built at first call, so load-time objects of any file can register.
  static CBlitTypeRegistry registry;
  return registry;
}

CBlitTypeRegistry::~CBlitTypeRegistry() = default;

int32_t CBlitTypeRegistry::Register(const char* name, CBlitType* blitType) {
  int at = AddWithData(name, reinterpret_cast<intptr_t>(blitType));
  const int32_t rank = RankOfName(name);
  // The strict comparison keeps equal ranks in registration order. "Normal" (rank 0) arriving
  // after "Blend Black Bias" (rank 2) moves in front of it, which shifts the index returned
  // earlier for the latter.
  while (at > 0 && RankOfName(GetName(at - 1)) > rank) {
    SwapItems(at - 1, at);
    --at;
  }
  return at;
}

}  // namespace ql
