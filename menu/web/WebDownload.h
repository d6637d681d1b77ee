// Web downloads on a form: CFormWebDownloadURLControl and its hidden
// CWebDownloadWindow (polled once per frame), the action that starts it, and
// the small actions around it (dialling, ticking and resetting a progress bar).
#pragma once

#include <cstdint>

#include "files/FileHandle.h"
#include "forms/Form.h"
#include "gui/JWindow.h"
#include "menu/web/DownloadDestination.h"

namespace ql {

class CCallback;

// Beside the destination, the file a download writes until it has succeeded.
inline constexpr const char kDownloadTemporarySuffix[] = ".download";

class CWebDownloadWindow : public CJWindow {
 public:
  explicit CWebDownloadWindow(CJWindow* themeSource);
  ~CWebDownloadWindow() override;

  void Update(float seconds) override;

  // Starts the transfer into a temporary file beside the destination (its
  // name plus kDownloadTemporarySuffix), which replaces the destination only
  // when the transfer succeeded; a failed or cancelled download leaves the
  // destination as it was and removes the temporary file. False, with nothing
  // started, when the destination is refused (ResolveDownloadDestination) or
  // the temporary file cannot be made. With another transfer running nothing
  // is written and the window fails on its next frame.
  bool StartDownload(const char* url, const char* destination);

  // Each setter deletes the callback it replaces.
  void SetSucceededCallback(CCallback* callback);
  void SetFailedCallback(CCallback* callback);
  void SetProgressCallback(CCallback* callback);
  void SetStatusCallback(CCallback* callback);

  const CTextString& GetStatusLine() const { return m_StatusLine; }
  bool IsFinished() const { return m_Finished != 0; }

 private:
  void Tick(float seconds);
  void Finish(bool succeeded);
  // Cancels a transfer of ours still in the client, then closes and removes
  // the temporary file.
  void StopOwnTransfer();
  void DiscardTemporaryFile();

  CCallback* m_Succeeded = nullptr;
  CCallback* m_Failed = nullptr;
  CCallback* m_ProgressCallback = nullptr;
  CCallback* m_StatusCallback = nullptr;
  CFileHandle m_File;  // the temporary file
  uint8_t m_Finished = 1;
  CTextString m_StatusLine;
  float m_LastPercentage = 0.0f;
  CTextString m_Destination;    // as opened with FileOpenAsGiven
  CTextString m_TemporaryPath;  // set while the temporary file exists
  uint32_t m_TransferId = 0;    // the client's id of our transfer
  bool m_Refused = false;  // the client was busy: fail on the next frame
  bool m_Running = false;  // the client's transfer writes into m_File
};

class CFormWebDownloadURLControl : public CFormControl {
  QL_CLASS(CFormWebDownloadURLControl, CFormControl)
 public:
  CJWindow* CreateWindow(CJWindow* themeSource, CJWindow* parent) override;
  void DestroyWindow() override;
  void ReplaceText(const CTextString& tag, const CTextString& value) override;
  void UpdateWindow() override {}
  CJWindow* GetWindow() const override { return m_Window; }

  bool StartDownload();
  bool UpdateStatus();
  CWebDownloadWindow* GetDownloadWindow() const { return m_Window; }

 private:
  CTextString m_SourceURL;
  CTextString m_DestinationFilePath;
  CTextString m_StatusControlName;
  TOwnedObject<CFormAction> m_SucceededAction;
  TOwnedObject<CFormAction> m_FailedAction;
  TOwnedObject<CFormAction> m_ProgressAction;
  CWebDownloadWindow* m_Window = nullptr;
};

class CFormActionInitiateWebDownloadURL : public CFormAction {
  QL_CLASS(CFormActionInitiateWebDownloadURL, CFormAction)
 public:
  bool Execute() override;
  CTextString m_ControlName;
};

class CFormActionAutoDialWeb : public CFormAction {
  QL_CLASS(CFormActionAutoDialWeb, CFormAction)
 public:
  bool Execute() override;
};

class CFormActionTickProgressBarForm : public CFormAction {
  QL_CLASS(CFormActionTickProgressBarForm, CFormAction)
 public:
  bool Execute() override;
  CTextString m_ControlName;
};

class CFormActionResetProgressBarForm : public CFormAction {
  QL_CLASS(CFormActionResetProgressBarForm, CFormAction)
 public:
  bool Execute() override;
  CTextString m_ControlName;
};

}  // namespace ql
