// CWinINetConnection: the internet client's engine over the internet library's
// table (asynchronous calls, the status queue under StatusQueueLock, one
// transfer at a time advanced by polls), used by GetInternetConnection.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/TextString.h"
#include "menu/InternetConnection.h"
#include "platform/InternetApi.h"

namespace ql {

enum InternetTransferState : int {
  OpenURL = 0,
  Connect = 1,
  OpenRequest = 2,
  SendRequest = 3,
  QueryKeyBits = 4,
  QueryCertificate = 5,
  ReadData = 6,
};

// One queued notification: code, whether information came, up to 255
// characters of a string (always terminated) or the first 8 bytes of it.
struct InternetStatusRecord {
  uint32_t StatusCode = 0;
  bool HasInfo = false;
  char Information[256] = {};
  uint32_t InformationLength = 0;
};

// INTERNET_BUFFERS as the library lays it out; only the buffer and its length are used.
using InternetBuffersRecord = qlp::InetBuffers;

class CWinINetConnection : public CInternetConnection {
 public:
  explicit CWinINetConnection(const qlp::InternetLibrary& library);
  ~CWinINetConnection() override;
  CWinINetConnection(const CWinINetConnection&) = delete;
  CWinINetConnection& operator=(const CWinINetConnection&) = delete;

  bool IsAvailable() override { return m_Available; }
  bool GetConnectedState(bool* connected, CTextString* description) override;
  bool IsDialUpNeeded() override;
  bool AutoDial() override;
  bool DownloadURLBlocking(const char* url, CFileHandle* stream, bool direct, CInternetSecurityInfo* security) override;
  bool PostFormBlocking(const char* server, int port, bool secure, const char* path, const char* form,
                        CFileHandle* stream, CInternetSecurityInfo* security) override;
  void BeginDownload(const char* url, CFileHandle* stream, bool direct, CInternetSecurityInfo* security) override;
  void BeginPost(const char* server, int port, bool secure, const char* path, const char* form, CFileHandle* stream,
                 CInternetSecurityInfo* security) override;
  bool IsTransferDone() override;
  void GetStatusText(CTextString* out) override;
  void CancelTransfer() override;
  bool DidTransferSucceed() override { return m_Succeeded; }
  bool SupportsReadFileEx() override { return m_SupportsReadFileEx; }
  int GetContentLength() override { return m_ContentLength; }
  int GetBytesReceived() override { return m_BytesReceived; }
  CTextString DecodeURL(const char* text) override;

  uint32_t TryBeginDownload(const char* url, CFileHandle* stream) override;
  uint32_t TryBeginPost(const char* server, int port, bool secure, const char* path, const char* form,
                        CFileHandle* stream) override;
  CTransferResult GetTransferResult(uint32_t transfer) override;
  float GetPercentage() override;
  void ForgetStream(CFileHandle* stream) override;
  void ShutDown() override;

  // For tests: the transfer is active (between its start and its end step).
  bool IsTransferActive() const { return m_Active; }
  InternetTransferState GetTransferState() const { return m_State; }
  // The status callback every handle gets; runs on the library's threads.
  static void QL_INET_CALL InternetStatusCallback(qlp::InetHandle handle, uintptr_t context, uint32_t status,
                                                  void* information, uint32_t informationLength);

 private:
  struct Api {
    qlp::InetOpenFn InternetOpen = nullptr;
    qlp::InetOpenUrlFn InternetOpenUrl = nullptr;
    qlp::InetReadFileFn InternetReadFile = nullptr;
    qlp::InetCloseHandleFn InternetCloseHandle = nullptr;
    qlp::InetGetConnectedStateFn InternetGetConnectedState = nullptr;
    qlp::InetAutodialFn InternetAutodial = nullptr;
    qlp::InetConnectFn InternetConnect = nullptr;
    qlp::HttpOpenRequestFn HttpOpenRequest = nullptr;
    qlp::HttpSendRequestFn HttpSendRequest = nullptr;
    qlp::HttpQueryInfoFn HttpQueryInfo = nullptr;
    qlp::InetCanonicalizeUrlFn InternetCanonicalizeUrl = nullptr;
    qlp::InetQueryOptionFn InternetQueryOption = nullptr;
    qlp::InetSetStatusCallbackFn InternetSetStatusCallback = nullptr;
  };

  bool LoadWinINet();
  // The new transfer's id; 0 when another transfer runs or the arguments are refused.
  uint32_t StartDownload(const CTextString& url, CFileHandle* stream, CInternetSecurityInfo* security);
  uint32_t StartPost(const char* server, int port, bool secure, const char* path, const char* form,
                     CFileHandle* stream, CInternetSecurityInfo* security);
  // A new id for the next transfer; the current one's outcome is remembered.
  uint32_t NewTransfer(bool post);
  void StartTransfer(InternetTransferState first);
  void RunTransferStep(bool cancel);
  // One state's call; false when it went pending (the engine leaves).
  bool IssueCall(bool resume, bool* done);
  void EnterReadData();
  void EndTransfer(bool cancelled);
  void DrainQueue();
  void ApplyRecord(const InternetStatusRecord& record);
  void QueryContentLength();
  // The response is in: its status decides whether the body is read, a
  // redirect followed or the transfer failed. False when it failed.
  bool CheckResponse(bool* redirected);
  uint32_t QueryStatusCode();  // 0 when it cannot be asked
  bool QueryTextHeader(uint32_t level, std::string* out);
  bool FollowRedirect(const std::string& target);
  bool ChunkedBodyWasCut();
  // A web address of the same scheme and host as the current transfer.
  bool RedirectAllowed(const char* target) const;
  ETransferError BoundPassed() const;
  bool Fail(ETransferError error);
  void ReportFailure();
  void StartOver();
  void CloseHandles();
  void QueueNotification(uint32_t status, const void* information, uint32_t length);

  const qlp::InternetLibrary& m_Library;
  void* m_Module = nullptr;
  bool m_Available = false;
  bool m_SupportsReadFileEx = false;
  InternetTransferState m_State = OpenURL;
  CTextString m_URL;
  CTextString m_ServerName, m_Path;
  uint16_t m_Port = 0;
  bool m_Secure = false;
  CTextString m_FormBody;
  bool m_Started = false;
  qlp::InetHandle m_Internet = nullptr, m_Connect = nullptr, m_Request = nullptr;
  qlp::InetHandle* m_PendingHandleSlot = nullptr;
  // The transfer buffer record and the query targets live as long as the
  // client: a call left pending by a cancel may still write them.
  bool m_Active = false;
  InternetBuffersRecord m_Buffers = {};
  // What a read writes when it completes. A read still pending when its
  // request closes may complete later: its target is set aside (kept until
  // the client goes) and the next transfer reads into a new one.
  struct CReadTarget {
    uint32_t length = 0;
    uint8_t block[1024] = {};
  };
  std::unique_ptr<CReadTarget> m_Read = std::make_unique<CReadTarget>();
  std::vector<std::unique_ptr<CReadTarget>> m_AbandonedReads;
  bool m_ReadPending = false;
  uint32_t m_ReadLength = 0;
  uint32_t m_KeyBits = 0;
  qlp::InetCertificateInfo m_CertificateInfo = {};
  uint32_t m_OptionLength = 0;
  bool m_Ready = false;
  CTextString m_StatusText;
  CFileHandle* m_Stream = nullptr;
  CInternetSecurityInfo* m_Security = nullptr;
  bool m_Succeeded = false;
  Api m_Api;
  bool m_Asynchronous = false;
  uint32_t m_OpenUrlFlags = 0;
  int m_ContentLength = -1;
  int m_BytesReceived = 0;

  // Per transfer: its id and kind, the output bound, the retry allowance, a
  // write failure, why it failed, its clocks, the redirects it followed.
  uint32_t m_TransferId = 0;
  uint32_t m_NextTransferId = 1;
  bool m_IsPost = false;
  uint32_t m_OutputLimit = 0;
  int m_RetriesLeft = 0;
  bool m_WriteFailed = false;
  ETransferError m_Error = ETransferError::None;
  uint32_t m_StartTicks = 0;
  uint32_t m_LastProgressTicks = 0;
  int m_RedirectsFollowed = 0;
  bool m_ResponseChecked = false;
  ETransferError m_RedirectError = ETransferError::None;  // the library followed a redirect the rules refuse
  bool m_Chunked = false;          // the body comes in chunks
  bool m_ServerCloses = false;     // the reply said the server closes the connection
  int m_ConnectionCloses = 0;      // connection-closing notifications since the request was sent
  qlp::InetHandle m_ClosingRequest = nullptr;  // closed by ChunkedBodyWasCut, its closing not yet notified
  // The outcomes of the transfers before the current one, newest last.
  struct FinishedTransfer {
    uint32_t Id = 0;
    bool Succeeded = false;
    ETransferError Error = ETransferError::None;
  };
  static constexpr int kRememberedTransfers = 8;
  FinishedTransfer m_Finished[kRememberedTransfers];
  int m_FinishedNext = 0;
  uintptr_t m_CompletionResult = 1;  // of the last request-complete notification
  // One poll reads at most 1 MiB, for about 2 ms at most (looked at every
  // 64 KiB), so that no frame waits on a fast server.
  static constexpr uint32_t kMaxBytesPerStep = 1u << 20;
  static constexpr uint64_t kMaxMillisecondsPerStep = 2;
  // How long a closed request's last notices are waited for (they normally
  // come within the close).
  static constexpr uint32_t kCloseNoticeWaitMs = 250;
  bool StepTimeIsUp() const;
  bool m_LengthQueryDue = false;  // a request completed: ask for the content length
  uint32_t m_StepBytes = 0;
  uint64_t m_StepStart = 0;
  bool m_Yielded = false;

  // Guarded by StatusQueueLock: the queue, the last redirect target and the
  // count of redirects, and the context that marks this transfer's notifications.
  std::deque<InternetStatusRecord> m_Queue;
  char m_RedirectURL[1024] = {};
  int m_RedirectCount = 0;
  uintptr_t m_Context = 0;
};

}  // namespace ql
