// Broadcast messages: CMessage with its type id found by type name, and the
// process-wide listener list every broadcast goes to (no object joins it).
#pragma once

#include <cstdint>

#include "core/PtrArray.h"

namespace ql {

class CStringPairList;

class CMessage {
 public:
  explicit CMessage(int32_t typeId) : m_TypeId(typeId) {}
  virtual ~CMessage() = default;

  int32_t GetTypeId() const { return m_TypeId; }
  bool IsHandled() const { return m_Handled != 0; }
  void SetHandled(bool handled) { m_Handled = handled ? 1 : 0; }

 private:
  int32_t m_TypeId;
  uint8_t m_Handled = 0;
};

// Item i's name is the name of message type i; built on first use.
CStringPairList& GetMessageNameList();

// The id of a message type: its name's index in the list (found ignoring
// case), the name being appended when it is not there yet.
int32_t GetMessageId(const char* typeName);

class CMessageListener {
 public:
  virtual ~CMessageListener() = default;
  virtual bool HandleMessage(CMessage& message) = 0;  // true when handled
};

// Listeners in the order they joined; the list does not own them.
class CMessageListenerList {
 public:
  void AddListener(CMessageListener* listener);
  void RemoveListener(CMessageListener* listener);  // its first entry
  uint32_t GetCount() const { return m_Listeners.GetCount(); }

  // Every listener in order, even after one has answered true; the OR of the
  // answers (false for an empty list).
  bool Broadcast(CMessage& message);

 private:
  CPtrArray m_Listeners;
};

CMessageListenerList& GetMessageListeners();

}  // namespace ql
