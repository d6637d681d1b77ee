// Web form posts (see the header). The form string is never logged.
#include "menu/web/WebPost.h"

#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "forms/FormWindow.h"
#include "forms/controls/InputControls.h"
#include "gui/Callback.h"
#include "menu/InternetConnection.h"
#include "menu/web/PurchaseRequestResponse.h"
#include "platform/Platform.h"

namespace ql {
namespace {

// Sends the current form to a server and lets the reply decide what follows. The control gathers
// the form string and gives it to a hidden window, which starts the transfer with a memory stream
// for the reply and polls it in Tick. A valid reply either ends the post with the server's message
// or starts a countdown, after which the control gathers the form and posts again. A post refused
// at the start only sets m_Refused, so its failure callback runs from a later Tick, not inside
// StartPost.
constexpr int32_t kSecurePort = 443;

// The slot owns its callback. Passing the same pointer again must keep it, because deleting first
// would store a dead one.
void Replace(CCallback*& slot, CCallback* callback) {
  if (slot == callback) return;
  delete slot;
  slot = callback;
}

void InvokeIfSet(CCallback* callback) {
  if (callback) callback->Invoke();
}

// Null when no form is current, the name is empty or no such static control is found; callers then
// simply show nothing.
CFormStaticControl* FindStatic(const CTextString& name) {
  CFormWindow* form = GetCurrentFormWindow();
  return form && name.IsNotEmpty() ? form->FindControlOf<CFormStaticControl>(name) : nullptr;
}

}  // namespace

// ------------------------------------------------------------ the window

CWebPostWindow::CWebPostWindow(CJWindow* themeSource) : CJWindow(themeSource, "") {}

CWebPostWindow::~CWebPostWindow() {
  // The order matters: the connection has to drop its pointer to the reply file before that file
  // is deleted.
  StopOwnTransfer();
  DiscardReplyFile();
  delete m_Rejected;
  delete m_Failed;
  delete m_StatusCallback;
  delete m_RepostMessageCallback;
  delete m_Repost;
  delete m_Reply;
}

void CWebPostWindow::SetRejectedCallback(CCallback* callback) { Replace(m_Rejected, callback); }
void CWebPostWindow::SetFailedCallback(CCallback* callback) { Replace(m_Failed, callback); }
void CWebPostWindow::SetStatusCallback(CCallback* callback) { Replace(m_StatusCallback, callback); }
void CWebPostWindow::SetRepostMessageCallback(CCallback* callback) { Replace(m_RepostMessageCallback, callback); }
void CWebPostWindow::SetRepostCallback(CCallback* callback) { Replace(m_Repost, callback); }

void CWebPostWindow::StopOwnTransfer() {
  if (!m_Running) return;
  m_Running = false;
  GetInternetConnection()->ForgetStream(m_ReplyFile);
}

void CWebPostWindow::DiscardReplyFile() {
  delete m_ReplyFile;
  m_ReplyFile = nullptr;
}

// Also the entry for a repost, so everything left from the previous round, including the reply
// that caused it, is cleared first.
void CWebPostWindow::StartPost(const char* server, int32_t port, bool secure, const char* path, const char* form) {
  StopOwnTransfer();
  m_Done = 0;
  m_Refused = false;
  m_Countdown = -1.0f;
  delete m_Reply;
  m_Reply = nullptr;
  DiscardReplyFile();
  m_ReplyFile = new CFileHandle;
  // The reply is collected in memory and never reaches the disk. ReadReply relies on the stream
  // being a CMemoryStream.
  m_ReplyFile->Attach(new CMemoryStream, FileOpenCreate | FileOpenWrite);
  // The order goes in clear text only where the form asks for it, never to
  // the secure port: such a form is a mistake that would send it unprotected.
  if (!secure && port == kSecurePort) {
    qlp::DebugOutput("Web post refused: the form sends to port 443 without \"Send Securely\".\n");
    m_Refused = true;
    return;
  }
  CInternetConnection* client = GetInternetConnection();
  // A busy connection and a refused post both end as id 0, so one test below covers them.
  m_TransferId = client->IsTransferDone() ? client->TryBeginPost(server ? server : "", port, secure, path ? path : "",
                                                                 form ? form : "", m_ReplyFile)
                                          : 0;
  if (m_TransferId == 0) {
    m_Refused = true;
    return;
  }
  m_Running = true;
}

// m_Done is set before the callback, so a new post started from it is not marked as finished
// afterwards.
void CWebPostWindow::Fail() {
  m_Done = 1;
  InvokeIfSet(m_Failed);
}

void CWebPostWindow::ReadReply() {
  auto* stream = static_cast<CMemoryStream*>(m_ReplyFile ? m_ReplyFile->GetStream() : nullptr);
  // Parsing comes before DiscardReplyFile because the bytes belong to the stream. A reply without
  // data becomes null here and ends as a failure, like a malformed one.
  CPurchaseRequestResponse* reply =
      stream && stream->GetData() ? ReadPurchaseRequestResponse(stream->GetData(), stream->GetLength()) : nullptr;
  DiscardReplyFile();
  if (!reply) {
    Fail();
    return;
  }
  m_Reply = reply;
  // The post is not done yet: m_Done stays 0 and the kept m_Reply makes Tick count down instead of
  // polling.
  if (reply->GetNavigationMode() == NavigationAutoRepostForm) {
    m_Countdown = kRepostDelaySeconds;
    m_RepostMessage = reply->GetMessage();
    InvokeIfSet(m_RepostMessageCallback);
    return;
  }
  // "Return To Order Form" and "Close Purchase Window" alike.
  m_RejectMessage = reply->GetMessage();
  m_Done = 1;
  InvokeIfSet(m_Rejected);
}

// Moves the post through its stages, at most one per frame: a refusal fails, a kept reply counts
// down, and otherwise the transfer is polled. The reply is tested before the transfer because the
// finished transfer's id is still stored.
void CWebPostWindow::Tick(float seconds) {
  // A window closing with its page reports nothing more.
  if (m_Done || IsClosingLater()) return;
  if (m_Refused) {
    Fail();
    return;
  }
  CInternetConnection* client = GetInternetConnection();
  if (m_Reply) {
    // The countdown waits while another window's transfer holds the client.
    if (!client->IsTransferDone()) return;
    // With 0.02 seconds left, a frame of 0.03 posts at once; with 0.05 left, the same frame leaves
    // 0.02.
    if (seconds >= m_Countdown) {
      m_Countdown = -1.0f;
      InvokeIfSet(m_Repost);  // discards the reply and posts again
    } else {
      m_Countdown -= seconds;
    }
    return;
  }
  const CTransferResult result = client->GetTransferResult(m_TransferId);
  if (!result.Done) {
    client->GetStatusText(&m_StatusLine);
    InvokeIfSet(m_StatusCallback);
    return;
  }
  // The connection is finished with the stream, so a later StopOwnTransfer has nothing to forget
  // and the reply file can be deleted freely.
  m_Running = false;
  if (!result.Succeeded) {
    DiscardReplyFile();
    Fail();
    return;
  }
  ReadReply();
}

void CWebPostWindow::Update(float seconds) {
  Tick(seconds);
  CJWindow::Update(seconds);
}

// ------------------------------------------------------------ the control

QL_DEFINE_CLASS(CFormWebPostFormControl, 1.0f) {
  using C = CFormWebPostFormControl;
  r.String("Server Name", &C::m_ServerName);
  // The default lies outside the range 0 to 65535 on purpose, so it cannot be confused with a real
  // port.
  r.Unsigned("Port Number", &C::m_PortNumber, 0xFFFFFFFFu, 0, 65535)
      .NamedValue(0xFFFFFFFFu, "Default Port")
      .Help("The port on the server that the form is sent to.");
  // On unless a form says otherwise: an order form that forgets the setting
  // still sends the player's details over HTTPS.
  r.Bool("Send Securely", &C::m_SendSecurely, true).Help("This is used primarily to select the \"Default Port\".");
  r.String("Submit To Path", &C::m_SubmitToPath);
  r.String("Name Of Status Form Static Control", &C::m_StatusControlName);
  r.String("Name Of Repost Message Form Static Control", &C::m_RepostMessageControlName);
  r.Object("Server Rejected Action", &C::m_RejectedAction);
  r.Object("Form Post Failed Action", &C::m_FailedAction);
  r.String("Name Of Reject Error Display Static Control", &C::m_RejectDisplayControlName);
}

// Rejection, status and repost go through methods of this control, which must therefore outlive
// the window's last report. The failure action is called directly; without one the slot stays
// empty and a failed post ends silently.
CJWindow* CFormWebPostFormControl::CreateWindow(CJWindow* themeSource, CJWindow* parent) {
  using Method = CMethodCallback<CFormWebPostFormControl>;
  auto* window = new CWebPostWindow(themeSource);
  window->SetRepostCallback(new Method(this, &CFormWebPostFormControl::StartPost));
  window->SetRejectedCallback(new Method(this, &CFormWebPostFormControl::OnRejected));
  if (CFormAction* failed = m_FailedAction)
    window->SetFailedCallback(new CFunctionCallback(&RunFormAction, reinterpret_cast<uintptr_t>(failed)));
  window->SetStatusCallback(new Method(this, &CFormWebPostFormControl::UpdateStatus));
  window->SetRepostMessageCallback(new Method(this, &CFormWebPostFormControl::UpdateRepostMessage));
  if (parent) parent->AddChild(window, PlaceContentCorner, nullptr, 0, 0, kPlacePixelOffsets);
  m_Window = window;
  return window;
}

void CFormWebPostFormControl::DestroyWindow() { CloseLaterAndForget(m_Window); }

void CFormWebPostFormControl::ReplaceText(const CTextString& tag, const CTextString& value) {
  ReplaceTag(&m_ServerName, tag, value);
  ReplaceTag(&m_SubmitToPath, tag, value);
  for (CFormAction* action : {m_RejectedAction.Get(), m_FailedAction.Get()})
    if (action) action->ReplaceText(tag, value);
  CFormControl::ReplaceText(tag, value);
}

// Runs for the first post and for each repost. The form string is read anew each time, so a repost
// sends what the form holds at that moment. True means only that the window took the post, even if
// it then refuses it.
bool CFormWebPostFormControl::StartPost() {
  if (!m_Window) return false;
  CFormWindow* form = GetCurrentFormWindow();
  const CTextString body = form ? form->GetFormString() : CTextString();
  // The default port 0xFFFFFFFF becomes -1 in the cast. It differs from 443, so the clear-text
  // check in the window does not stop it.
  m_Window->StartPost(m_ServerName.GetText(), int32_t(m_PortNumber), m_SendSecurely, m_SubmitToPath.GetText(),
                      body.GetText());
  return true;
}

bool CFormWebPostFormControl::UpdateStatus() {
  if (!m_Window) return true;
  const CTextString line = m_Window->GetStatusLine();
  if (CFormStaticControl* status = FindStatic(m_StatusControlName)) status->SetText(line);
  return true;
}

bool CFormWebPostFormControl::UpdateRepostMessage() {
  if (!m_Window) return true;
  const CTextString message = m_Window->GetRepostMessage();
  if (CFormStaticControl* display = FindStatic(m_RepostMessageControlName)) display->SetText(message);
  return true;
}

// The message is put in place before the action runs, since the action may change what the form
// shows. The action runs even when there is no control to display the message.
bool CFormWebPostFormControl::OnRejected() {
  if (!m_Window) return true;
  const CTextString message = m_Window->GetRejectMessage();
  if (CFormStaticControl* display = FindStatic(m_RejectDisplayControlName)) {
    // An empty message brings back the control's default text, so the text of an earlier rejection
    // does not remain.
    if (message.IsEmpty()) display->RestoreDefaultText();
    else display->SetText(message);
  }
  if (CFormAction* rejected = m_RejectedAction) RunFormAction(reinterpret_cast<uintptr_t>(rejected));
  return true;
}

// ------------------------------------------------------------ the action

QL_DEFINE_CLASS(CFormActionInitiateWebPostForm, 1.0f) {
  r.String("Name Of Form Web Post Form Control", &CFormActionInitiateWebPostForm::m_ControlName);
}

// False when there is no current form, no matching control or no window yet. A post that fails
// later is reported through the control's failure action instead.
bool CFormActionInitiateWebPostForm::Execute() {
  CFormWindow* form = GetCurrentFormWindow();
  auto* control =
      form && m_ControlName.IsNotEmpty() ? form->FindControlOf<CFormWebPostFormControl>(m_ControlName) : nullptr;
  return control && control->StartPost();
}

}  // namespace ql
