// The pointer-shape table (see the header); lives for the process.
#include "gui/input/CursorTable.h"

namespace ql {
namespace {
CSequence* s_CursorTable[kCursorTableSize] = {};
}

void SetCursorTableEntry(int32_t index, CSequence* sequence) {
  if (index >= 0 && index < kCursorTableSize) s_CursorTable[index] = sequence;
}

CSequence* GetCursorTableEntry(int32_t index) {
  CSequence* entry = index >= 0 && index < kCursorTableSize ? s_CursorTable[index] : nullptr;
  return entry ? entry : s_CursorTable[kCursorNormal];
}

void ClearCursorTable() {
  for (CSequence*& entry : s_CursorTable) entry = nullptr;
}

}  // namespace ql
