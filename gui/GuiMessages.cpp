// The toolkit's message ids and senders (see the header).
#include "gui/GuiMessages.h"

namespace ql {
namespace {
struct GuiMessageIds {
  int32_t changedAntiAliasing, characterTyped, doIdleProcessing, playSound;
};

// Registered together, in their order, on first use.
const GuiMessageIds& Ids() {
  static const GuiMessageIds ids = [] {
    GuiMessageIds made;
    made.changedAntiAliasing = GetMessageId("CChangedAntiAliasingMessage");
    made.characterTyped = GetMessageId("CCharacterTypedMessage");
    made.doIdleProcessing = GetMessageId("CDoIdleProcessingMessage");
    made.playSound = GetMessageId("CPlaySoundMessage");
    return made;
  }();
  return ids;
}

// The ids are fixed when the library is loaded.
const GuiMessageIds& s_LoadTimeIds = Ids();
}  // namespace

int32_t GetChangedAntiAliasingMessageId() { return Ids().changedAntiAliasing; }
int32_t GetCharacterTypedMessageId() { return Ids().characterTyped; }
int32_t GetDoIdleProcessingMessageId() { return Ids().doIdleProcessing; }
int32_t GetPlaySoundMessageId() { return Ids().playSound; }

bool SendPlaySound(const char* fileName) {
  CPlaySoundMessage message(fileName);
  return GetMessageListeners().Broadcast(message);
}

bool SendCharacterTyped(int32_t code) {
  CCharacterTypedMessage message(code);
  return GetMessageListeners().Broadcast(message);
}

bool SendChangedAntiAliasing() {
  CChangedAntiAliasingMessage message;
  return GetMessageListeners().Broadcast(message);
}

}  // namespace ql
