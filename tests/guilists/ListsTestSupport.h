// Fixtures of the list-control tests: the window tests' fixed font and fresh
// toolkit state, a parent that records the notices its children send, a named
// list built from texts, and made-up pointer shapes for the cursor table.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "image/Sequence.h"
#include "core/StringPairList.h"
#include "gui/ScreenWindow.h"
#include "gui/input/CursorTable.h"
#include "tests/gui/WindowTestSupport.h"

namespace qlgui {

// Records (child text, code) of every OnChildNotify, created notices left out.
class NoticeParent : public ql::CJWindow {
 public:
  explicit NoticeParent(const ql::CRect& rect = ql::CRect{0, 0, 800, 600}) : CJWindow(nullptr, "parent") {
    SetRect(rect);
  }
  void OnChildNotify(ql::CJWindow* child, int32_t code) override {
    if (code != ql::kNotifyCreated) notices.emplace_back(child ? child->GetText() : "", code);
    CJWindow::OnChildNotify(child, code);
  }
  int Count(int32_t code) const {
    int n = 0;
    for (const auto& notice : notices) n += notice.second == code;
    return n;
  }
  std::vector<std::pair<std::string, int32_t>> notices;
};

// A named list of the given names (values: "name=value" gives a value).
inline void FillList(ql::CStringPairList* list, const std::vector<std::string>& names) {
  for (const std::string& entry : names) {
    const size_t eq = entry.find('=');
    const int index = list->AddWithData(entry.substr(0, eq).c_str(), 0);
    if (eq != std::string::npos) list->SetValue(index, ql::CTextString(entry.substr(eq + 1).c_str()));
  }
}

// Pointer shapes: empty sequences, one per role (the screen asks them for
// their frame count when the pointer changes).
inline ql::CSequence* Shape(int32_t role) {
  static ql::CSequence* const shapes = new ql::CSequence[ql::kCursorTableSize];
  return &shapes[role];
}
inline void FillCursorTable() {
  for (int32_t role = 0; role < ql::kCursorTableSize; ++role) ql::SetCursorTableEntry(role, Shape(role));
  ql::CPointerHooks hooks = ql::GetPointerHooks();
  hooks.frameCount = [](ql::CSequence*) { return int32_t(1); };
  ql::SetPointerHooks(hooks);
}

}  // namespace qlgui
