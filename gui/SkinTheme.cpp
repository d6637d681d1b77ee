// The theme interface's defaults (see the header).
#include "gui/SkinTheme.h"

#include "core/Message.h"

namespace ql {

QL_DEFINE_ABSTRACT_CLASS(CSkinTheme, 0.0f) {}

CFrameInterface* CSkinTheme::GetBackgroundTexture(CJWindow*) { return nullptr; }

int32_t GetRemoveButtonBorderMessageId() {
  static const int32_t id = GetMessageId("Remove Button Border");
  return id;
}
[[maybe_unused]] static const int32_t g_RemoveButtonBorderAtLoad = GetRemoveButtonBorderMessageId();

}  // namespace ql
