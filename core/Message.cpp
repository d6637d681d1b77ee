// Message type ids by name and the broadcast to the process-wide listener list;
// used by the sequence setters and the window toolkit's messages.
#include "core/Message.h"

#include "core/StringPairList.h"

namespace ql {

CStringPairList& GetMessageNameList() {
  static CStringPairList names;
  return names;
}

int32_t GetMessageId(const char* typeName) {
  CStringPairList& names = GetMessageNameList();
  int index = names.FindNameText(typeName, -1);
  return index >= 0 ? index : names.AddNameText(typeName);
}

void CMessageListenerList::AddListener(CMessageListener* listener) { m_Listeners.Add(listener); }

void CMessageListenerList::RemoveListener(CMessageListener* listener) {
  for (uint32_t i = 0; i < m_Listeners.GetCount(); ++i)
    if (m_Listeners.GetAt(i) == listener) {
      m_Listeners.RemoveAt(i);
      return;
    }
}

bool CMessageListenerList::Broadcast(CMessage& message) {
  bool handled = false;
  for (uint32_t i = 0; i < m_Listeners.GetCount(); ++i)
    handled |= static_cast<CMessageListener*>(m_Listeners.GetAt(i))->HandleMessage(message);
  return handled;
}

CMessageListenerList& GetMessageListeners() {
  static CMessageListenerList listeners;
  return listeners;
}

}  // namespace ql
