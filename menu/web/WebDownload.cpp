// Web downloads on a form (see the header).
#include "menu/web/WebDownload.h"

#include <cstring>

#include "core/TextString.h"
#include "forms/FormWindow.h"
#include "forms/controls/InputControls.h"
#include "gui/Callback.h"
#include "menu/InternetConnection.h"
#include "platform/Platform.h"

namespace ql {
namespace {

// Fetches a file for a form without touching the old copy until the new one is whole. An action
// finds the control by name, and the control passes its URL and destination to a hidden window.
// That window lends m_File to the shared internet connection, then polls the transfer by id in
// Tick and reports through callbacks it owns. Success renames the temporary file over the
// destination; other endings delete it. The connection writes through a pointer to m_File, so a
// running transfer must be forgotten before the file is closed or destroyed.
constexpr uint32_t kTemporaryOpenFlags = FileOpenCreate | FileOpenWrite | FileOpenMakeFolders | FileOpenAsGiven;

// The callback only borrows the action, which stays owned by the control. A missing action gives a
// null callback, which InvokeIfSet skips.
CCallback* ActionCallback(CFormAction* action) {
  return action ? new CFunctionCallback(&RunFormAction, reinterpret_cast<uintptr_t>(action)) : nullptr;
}

// Setting the pointer already held must do nothing, or the slot would keep a deleted callback.
// Null clears the slot.
void Replace(CCallback*& slot, CCallback* callback) {
  if (slot == callback) return;
  delete slot;
  slot = callback;
}

void InvokeIfSet(CCallback* callback) {
  if (callback) callback->Invoke();
}

void DebugLine(const char* what, const char* why, const char* where) {
  CTextString line;
  line.Format("Web download %s: %s (%s)\n", what, why, where ? where : "");
  qlp::DebugOutput(line.GetText());
}

}  // namespace

// ------------------------------------------------------------ the window

CWebDownloadWindow::CWebDownloadWindow(CJWindow* themeSource) : CJWindow(themeSource, "") {}

CWebDownloadWindow::~CWebDownloadWindow() {
  // Comes before the members are destroyed, because the connection may still be writing into
  // m_File.
  StopOwnTransfer();
  delete m_Succeeded;
  delete m_Failed;
  delete m_ProgressCallback;
  delete m_StatusCallback;
}

void CWebDownloadWindow::SetSucceededCallback(CCallback* callback) { Replace(m_Succeeded, callback); }
void CWebDownloadWindow::SetFailedCallback(CCallback* callback) { Replace(m_Failed, callback); }
void CWebDownloadWindow::SetProgressCallback(CCallback* callback) { Replace(m_ProgressCallback, callback); }
void CWebDownloadWindow::SetStatusCallback(CCallback* callback) { Replace(m_StatusCallback, callback); }

// The file is closed before it is deleted, as Windows does not normally delete an open file. An
// empty path means there is nothing to remove, so a second call does no harm.
void CWebDownloadWindow::DiscardTemporaryFile() {
  m_File.Close();
  if (m_TemporaryPath.IsNotEmpty()) qlp::DeleteFile(m_TemporaryPath.GetText());
  m_TemporaryPath.Empty();
}

// The client never writes into the file again.
void CWebDownloadWindow::StopOwnTransfer() {
  if (m_Running) {
    m_Running = false;
    GetInternetConnection()->ForgetStream(&m_File);
  }
  DiscardTemporaryFile();
}

bool CWebDownloadWindow::StartDownload(const char* url, const char* destination) {
  StopOwnTransfer();
  m_Finished = 0;
  m_LastPercentage = 0.0f;
  m_Refused = false;
  m_TransferId = 0;
  const char* reason = nullptr;
  // A refusal here leaves m_Finished at 1, so Tick stays idle and no failure callback runs; the
  // caller learns of it only from the false result.
  if (!ResolveDownloadDestination(destination, &m_Destination, &reason)) {
    DebugLine("refused", reason, destination);
    m_Finished = 1;
    return false;
  }
  CInternetConnection* client = GetInternetConnection();
  if (!client->IsTransferDone()) {
    // Nothing is opened yet, so a busy connection leaves no temporary file. The true result means
    // that the outcome will come through the callbacks.
    m_Refused = true;
    return true;
  }
  // The suffix goes on the resolved path, so "a.bin" is written as "a.bin.download" in the same
  // folder and the final rename moves no data between drives.
  const CTextString temporary = m_Destination + kDownloadTemporarySuffix;
  if (!m_File.Open(temporary, kTemporaryOpenFlags)) {
    DebugLine("refused", "the temporary file cannot be made", temporary.GetText());
    m_Finished = 1;
    return false;
  }
  m_TemporaryPath = temporary;
  m_TransferId = client->TryBeginDownload(url ? url : "", &m_File);
  // Id 0 means that the connection took no transfer. The file just made is removed at once, and
  // Tick reports the failure.
  if (m_TransferId == 0) {
    DiscardTemporaryFile();
    m_Refused = true;
    return true;
  }
  m_Running = true;
  return true;
}

// Only a whole, written file replaces the destination.
void CWebDownloadWindow::Finish(bool succeeded) {
  // The state is settled before the callback at the end, so a callback that starts another
  // download does not have its new state overwritten.
  m_Finished = 1;
  m_Running = false;
  bool ok = succeeded && m_File.IsOpen();
  // CloseChecked stands on the left so that the file is closed even after a failed transfer. A
  // close that fails also counts as a failed download, and the rename needs the file closed.
  ok = m_File.CloseChecked() && ok;
  if (ok && !qlp::RenameFile(m_TemporaryPath.GetText(), m_Destination.GetText(), true)) {
    DebugLine("failed", "the destination cannot be replaced", m_Destination.GetText());
    ok = false;
  }
  // After the rename the temporary name no longer exists, so it is forgotten rather than deleted.
  if (ok) m_TemporaryPath.Empty();
  else DiscardTemporaryFile();
  InvokeIfSet(ok ? m_Succeeded : m_Failed);
}

void CWebDownloadWindow::Tick(float seconds) {
  // A window closing with its page reports nothing more.
  if (m_Finished || IsClosingLater()) return;
  if (m_Refused) {
    Finish(false);
    return;
  }
  CInternetConnection* client = GetInternetConnection();
  // Asking by id keeps the result of another window's transfer from being taken for this one.
  const CTransferResult result = client->GetTransferResult(m_TransferId);
  if (result.Done) {
    Finish(result.Succeeded);
    return;
  }
  const float percentage = client->GetPercentage();
  // One progress call is made for each whole percent passed: from 12.7 to 15.2 gives 15 - 12 = 3
  // calls. A falling percentage gives none. Percents gained in the frame that finds the transfer
  // done are not reported.
  const int32_t ticks = int32_t(percentage) - int32_t(m_LastPercentage);
  m_LastPercentage = percentage;
  if (m_ProgressCallback)
    for (int32_t i = 0; i < ticks; ++i) m_ProgressCallback->Invoke();
  client->GetStatusText(&m_StatusLine);
  m_StatusLine.AppendFormat(" %4f", double(percentage));
  InvokeIfSet(m_StatusCallback);
}

void CWebDownloadWindow::Update(float seconds) {
  Tick(seconds);
  CJWindow::Update(seconds);
}

// ------------------------------------------------------------ the control

QL_DEFINE_CLASS(CFormWebDownloadURLControl, 1.0f) {
  using C = CFormWebDownloadURLControl;
  r.String("Source URL", &C::m_SourceURL);
  r.String("Destination File Path", &C::m_DestinationFilePath);
  r.String("Name Of Status Form Static Control", &C::m_StatusControlName);
  r.Object("Transfer Succeeded Action", &C::m_SucceededAction);
  r.Object("Transfer Failed Action", &C::m_FailedAction);
  r.Object("Progress Tick Action", &C::m_ProgressAction);
}

// The window owns the callbacks, but they point back to this control and its actions, so those
// must outlive the window's last report.
CJWindow* CFormWebDownloadURLControl::CreateWindow(CJWindow* themeSource, CJWindow* parent) {
  auto* window = new CWebDownloadWindow(themeSource);
  window->SetSucceededCallback(ActionCallback(m_SucceededAction));
  window->SetFailedCallback(ActionCallback(m_FailedAction));
  window->SetProgressCallback(ActionCallback(m_ProgressAction));
  window->SetStatusCallback(new CMethodCallback<CFormWebDownloadURLControl>(this, &CFormWebDownloadURLControl::UpdateStatus));
  if (parent) parent->AddChild(window, PlaceContentCorner, nullptr, 0, 0, kPlacePixelOffsets);
  m_Window = window;
  return window;
}

void CFormWebDownloadURLControl::DestroyWindow() { CloseLaterAndForget(m_Window); }

// The destination is checked only when a download starts, so a path changed by a tag passes
// through the same refusals.
void CFormWebDownloadURLControl::ReplaceText(const CTextString& tag, const CTextString& value) {
  ReplaceTag(&m_SourceURL, tag, value);
  ReplaceTag(&m_DestinationFilePath, tag, value);
  for (CFormAction* action : {m_SucceededAction.Get(), m_FailedAction.Get(), m_ProgressAction.Get()})
    if (action) action->ReplaceText(tag, value);
  CFormControl::ReplaceText(tag, value);
}

// False without a window or when the start is refused; a busy connection still gives true.
bool CFormWebDownloadURLControl::StartDownload() {
  return m_Window && m_Window->StartDownload(m_SourceURL.GetText(), m_DestinationFilePath.GetText());
}

// Called by the window after each polled frame. A missing form or status control is no error,
// since the transfer does not depend on the display.
bool CFormWebDownloadURLControl::UpdateStatus() {
  if (!m_Window || m_StatusControlName.IsEmpty()) return true;
  const CTextString line = m_Window->GetStatusLine();
  CFormWindow* form = GetCurrentFormWindow();
  if (CFormStaticControl* status = form ? form->FindControlOf<CFormStaticControl>(m_StatusControlName) : nullptr)
    status->SetText(line);
  return true;
}

// ------------------------------------------------------------ actions

QL_DEFINE_CLASS(CFormActionInitiateWebDownloadURL, 1.0f) {
  r.String("Name Of Form Web Download URL Control", &CFormActionInitiateWebDownloadURL::m_ControlName);
}
QL_DEFINE_CLASS(CFormActionAutoDialWeb, 1.0f) {}
QL_DEFINE_CLASS(CFormActionTickProgressBarForm, 1.0f) {
  r.String("Name Of Progress Bar Form Control", &CFormActionTickProgressBarForm::m_ControlName);
}
QL_DEFINE_CLASS(CFormActionResetProgressBarForm, 1.0f) {
  r.String("Name Of Progress Bar Form Control", &CFormActionResetProgressBarForm::m_ControlName);
}

namespace {

// Controls of another class than the action needs count as missing.
template <class T>
T* FindCurrentFormControl(const CTextString& name) {
  CFormWindow* form = GetCurrentFormWindow();
  return form && name.IsNotEmpty() ? form->FindControlOf<T>(name) : nullptr;
}

}  // namespace

bool CFormActionInitiateWebDownloadURL::Execute() {
  auto* control = FindCurrentFormControl<CFormWebDownloadURLControl>(m_ControlName);
  return control && control->StartDownload();
}

bool CFormActionAutoDialWeb::Execute() {
  GetInternetConnection()->AutoDial();
  return true;
}

bool CFormActionTickProgressBarForm::Execute() {
  auto* bar = FindCurrentFormControl<CFormProgressBarControl>(m_ControlName);
  if (!bar) return false;
  bar->Tick();
  return true;
}

bool CFormActionResetProgressBarForm::Execute() {
  auto* bar = FindCurrentFormControl<CFormProgressBarControl>(m_ControlName);
  if (!bar) return false;
  bar->Reset();
  return true;
}

}  // namespace ql
