// A scope that lowers the alpha of named blit types for one drawing step and
// gives each its own previous value back on every way out.
#pragma once

#include "blit/BlitType.h"

namespace ql {

class CBlitAlphaScope {
 public:
  CBlitAlphaScope() = default;
  CBlitAlphaScope(const CBlitAlphaScope&) = delete;
  CBlitAlphaScope& operator=(const CBlitAlphaScope&) = delete;
  ~CBlitAlphaScope() {
    for (int i = m_Count; i-- > 0;) m_Types[i]->SetAlpha(m_Saved[i]);
  }

  // Unregistered names are skipped.
  void Lower(const char* name, float alpha) {
    CBlitTypeRegistry& registry = CBlitTypeRegistry::GetInstance();
    const int index = registry.FindNameText(name, -1);
    Lower(index >= 0 ? registry.GetBlitType(index) : nullptr, alpha);
  }
  void Lower(CBlitType* type, float alpha) {
    if (!type || m_Count == kMax) return;
    m_Types[m_Count] = type;
    m_Saved[m_Count++] = type->GetAlpha();
    type->SetAlpha(alpha);
  }

 private:
  static constexpr int kMax = 4;
  CBlitType* m_Types[kMax] = {};
  float m_Saved[kMax] = {};
  int m_Count = 0;
};

}  // namespace ql
