// Block layout helpers shared by TextString.cpp and TextStringOps.cpp; not for
// other code (everything else goes through CTextString).
#pragma once

#include "core/SmallBlockAllocator.h"
#include "core/TextString.h"

#include <cstring>

namespace ql::textrep {

// Narrow characters follow the flag byte directly; wide units start one byte
// later so they are 2-byte aligned (blocks are at least 4-byte aligned).
constexpr size_t kHeaderBytes = 9;

inline bool IsWideRep(const TextStringRep* rep) { return rep->wide != 0; }
inline int CapacityOf(const TextStringRep* rep) {
  return int(rep->wide ? rep->capacityField / 2 : rep->capacityField);
}
inline size_t BlockSizeOf(uint32_t capacityField, bool wide) { return size_t(capacityField) + 10 + (wide ? 1 : 0); }
inline char* NarrowChars(TextStringRep* rep) { return reinterpret_cast<char*>(rep) + kHeaderBytes; }
inline const char* NarrowChars(const TextStringRep* rep) { return reinterpret_cast<const char*>(rep) + kHeaderBytes; }
inline WideChar* WideChars(TextStringRep* rep) {
  return reinterpret_cast<WideChar*>(reinterpret_cast<char*>(rep) + kHeaderBytes + 1);
}
inline const WideChar* WideChars(const TextStringRep* rep) {
  return reinterpret_cast<const WideChar*>(reinterpret_cast<const char*>(rep) + kHeaderBytes + 1);
}
inline void* CharsOf(TextStringRep* rep) {
  return rep->wide ? static_cast<void*>(WideChars(rep)) : static_cast<void*>(NarrowChars(rep));
}

inline int WideLength(const WideChar* units) {
  int n = 0;
  while (units[n])
    ++n;
  return n;
}
inline int LengthOf(const TextStringRep* rep) {
  return rep->wide ? WideLength(WideChars(rep)) : int(std::strlen(NarrowChars(rep)));
}
inline int CodeAt(const TextStringRep* rep, int index) {
  return rep->wide ? int(WideChars(rep)[index]) : int(static_cast<unsigned char>(NarrowChars(rep)[index]));
}
inline void StoreCode(TextStringRep* rep, int index, int code) {
  if (rep->wide)
    WideChars(rep)[index] = WideChar(code);
  else
    NarrowChars(rep)[index] = char(code);
}

inline bool PointsInto(const TextStringRep* rep, const void* p) {
  const char* start = reinterpret_cast<const char*>(rep);
  const char* q = static_cast<const char*>(p);
  return q && q >= start && q < start + BlockSizeOf(rep->capacityField, rep->wide != 0);
}

// Keeps a block alive while text taken from it is copied into its replacement.
class RepHold {
 public:
  RepHold(TextStringRep* rep, bool needed) : m_Rep(needed ? rep : nullptr) {
    if (m_Rep)
      ++m_Rep->refCount;
  }
  ~RepHold() {
    if (m_Rep && --m_Rep->refCount == 0)
      PoolFree(m_Rep, BlockSizeOf(m_Rep->capacityField, m_Rep->wide != 0));
  }
  RepHold(const RepHold&) = delete;
  RepHold& operator=(const RepHold&) = delete;

 private:
  TextStringRep* m_Rep;
};

// Folding of the wide rule: only "a" to "z" become "A" to "Z".
inline int FoldWide(int code) { return code >= 'a' && code <= 'z' ? code - 32 : code; }
// Folding of the narrow rule ("C" locale strcasecmp): "A" to "Z" become lower case.
inline int FoldNarrow(int code) { return code >= 'A' && code <= 'Z' ? code + 32 : code; }

}  // namespace ql::textrep
