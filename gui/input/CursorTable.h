// The table of pointer shapes: one sequence per pointer role, entry 0 (the
// normal pointer) standing in for every unset one. Filled by the menu's root
// form, read by the windows that choose the pointer shape.
#pragma once

#include <cstdint>

namespace ql {

class CSequence;

enum : int32_t {
  kCursorNormal = 0,
  kCursorText = 1,           // over edit boxes
  kCursorHoverLeftRight = 7,  // 7, 9, 11, 13: hovering where a drag would resize or move
  kCursorDragLeftRight = 8,   // 8, 10, 12, 14: dragging in the same four directions
  kCursorHoverUpDown = 9,
  kCursorDragUpDown = 10,
  kCursorHoverDiagonalDown = 11,  // top-left to bottom-right
  kCursorDragDiagonalDown = 12,
  kCursorHoverDiagonalUp = 13,    // top-right to bottom-left
  kCursorDragDiagonalUp = 14,
  kCursorScrollFirst = 15,   // 15 to 22: scroll-bar arrows and page areas
  kCursorScrollLast = 22,
  kCursorFinger = 23,        // over clickable buttons
  kCursorTableSize = 24,
};

// An index outside the table is ignored.
void SetCursorTableEntry(int32_t index, CSequence* sequence);
// The entry, or entry 0 when it is unset or the index lies outside the table.
CSequence* GetCursorTableEntry(int32_t index);
void ClearCursorTable();

}  // namespace ql
