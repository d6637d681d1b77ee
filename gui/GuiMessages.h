// The toolkit's broadcast messages: a sound to play, a typed key code no window
// took, a change of a sequence's drawing offset; and the sound file names the
// toolkit sends. Built on the sender's stack, broadcast, destroyed.
#pragma once

#include <cstdint>

#include "core/Message.h"
#include "core/TextString.h"

namespace ql {

// Type ids, registered at load in this order (with "CDoIdleProcessingMessage"
// between the typed-code and the sound message, a name no message uses).
int32_t GetChangedAntiAliasingMessageId();
int32_t GetCharacterTypedMessageId();
int32_t GetDoIdleProcessingMessageId();
int32_t GetPlaySoundMessageId();

class CChangedAntiAliasingMessage : public CMessage {
 public:
  CChangedAntiAliasingMessage() : CMessage(GetChangedAntiAliasingMessageId()) {}
};

class CCharacterTypedMessage : public CMessage {
 public:
  explicit CCharacterTypedMessage(int32_t code) : CMessage(GetCharacterTypedMessageId()), m_Code(code) {}
  int32_t GetCode() const { return m_Code; }

 private:
  int32_t m_Code;
};

class CPlaySoundMessage : public CMessage {
 public:
  explicit CPlaySoundMessage(const CTextString& fileName) : CMessage(GetPlaySoundMessageId()), m_FileName(fileName) {}
  const CTextString& GetFileName() const { return m_FileName; }

 private:
  CTextString m_FileName;
};

// Sound files the toolkit asks for.
inline constexpr const char* kSoundButtonAction = "UI/Button Action.wav";
inline constexpr const char* kSoundButtonSwitch = "UI/Button Switch.wav";
inline constexpr const char* kSoundPlayerError = "Player Error.wav";

// Each builds its message and broadcasts it to the process's listeners; the
// answer is true when a listener took it.
bool SendPlaySound(const char* fileName);
bool SendCharacterTyped(int32_t code);
bool SendChangedAntiAliasing();

}  // namespace ql
