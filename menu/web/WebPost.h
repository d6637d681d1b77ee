// Web form posts: CFormWebPostFormControl and its hidden CWebPostWindow, which
// posts the form string, polls the client once per frame and acts on the
// server's CPurchaseRequestResponse (a message, or a repost after a countdown),
// and the action that starts a post.
#pragma once

#include <cstdint>

#include "forms/Form.h"
#include "gui/JWindow.h"

namespace ql {

class CCallback;
class CFileHandle;
class CPurchaseRequestResponse;

// Seconds between a repost reply and the repost.
inline constexpr float kRepostDelaySeconds = 5.0f;

class CWebPostWindow : public CJWindow {
 public:
  explicit CWebPostWindow(CJWindow* themeSource);
  ~CWebPostWindow() override;

  void Update(float seconds) override;

  // Posts form to server:port path (-1: the default port of the scheme). With
  // another transfer running the window fails on its next frame.
  void StartPost(const char* server, int32_t port, bool secure, const char* path, const char* form);

  // Each setter deletes the callback it replaces.
  void SetRejectedCallback(CCallback* callback);
  void SetFailedCallback(CCallback* callback);
  void SetStatusCallback(CCallback* callback);
  void SetRepostMessageCallback(CCallback* callback);
  void SetRepostCallback(CCallback* callback);

  const CTextString& GetStatusLine() const { return m_StatusLine; }
  const CTextString& GetRejectMessage() const { return m_RejectMessage; }
  const CTextString& GetRepostMessage() const { return m_RepostMessage; }
  float GetCountdown() const { return m_Countdown; }
  bool IsDone() const { return m_Done != 0; }

 private:
  void Tick(float seconds);
  void ReadReply();
  void Fail();
  void StopOwnTransfer();
  void DiscardReplyFile();

  CCallback* m_Rejected = nullptr;
  CCallback* m_Failed = nullptr;
  CCallback* m_StatusCallback = nullptr;
  CCallback* m_RepostMessageCallback = nullptr;
  CPurchaseRequestResponse* m_Reply = nullptr;
  float m_Countdown = -1.0f;
  CFileHandle* m_ReplyFile = nullptr;
  CCallback* m_Repost = nullptr;
  CTextString m_RejectMessage;
  uint8_t m_Done = 1;
  CTextString m_StatusLine;
  CTextString m_RepostMessage;
  uint32_t m_TransferId = 0;  // the client's id of our post
  bool m_Refused = false;     // the client was busy: fail on the next frame
  bool m_Running = false;     // the client's transfer writes into m_ReplyFile
};

class CFormWebPostFormControl : public CFormControl {
  QL_CLASS(CFormWebPostFormControl, CFormControl)
 public:
  CJWindow* CreateWindow(CJWindow* themeSource, CJWindow* parent) override;
  void DestroyWindow() override;
  void ReplaceText(const CTextString& tag, const CTextString& value) override;
  void UpdateWindow() override {}
  CJWindow* GetWindow() const override { return m_Window; }

  bool StartPost();
  bool UpdateStatus();
  bool UpdateRepostMessage();
  bool OnRejected();
  CWebPostWindow* GetPostWindow() const { return m_Window; }

 private:
  CTextString m_ServerName;
  uint32_t m_PortNumber;
  bool m_SendSecurely;
  CTextString m_SubmitToPath;
  CTextString m_StatusControlName;
  CTextString m_RepostMessageControlName;
  TOwnedObject<CFormAction> m_RejectedAction;
  TOwnedObject<CFormAction> m_FailedAction;
  CTextString m_RejectDisplayControlName;
  CWebPostWindow* m_Window = nullptr;
};

class CFormActionInitiateWebPostForm : public CFormAction {
  QL_CLASS(CFormActionInitiateWebPostForm, CFormAction)
 public:
  bool Execute() override;
  CTextString m_ControlName;
};

}  // namespace ql
