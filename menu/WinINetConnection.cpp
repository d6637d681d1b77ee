// The internet client's engine: loading the library's table, the status queue
// the library's threads fill under StatusQueueLock, the transfer steps that
// each poll advances, the end step with its redirect retry, and the blocking forms.
#include "menu/WinINetConnection.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "core/Localization.h"
#include "core/Mutex.h"
#include "core/PlatformHelpers.h"
#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "menu/APIGlobals.h"

namespace ql {

namespace {

QL_DEFINE_LOCALIZABLE_STRING(ResolvingNameText, "Resolving name %s", "internet status; %s is a host name");
QL_DEFINE_LOCALIZABLE_STRING(ResolvedNameText, "Resolved name %s", "internet status; %s is a host name");
QL_DEFINE_LOCALIZABLE_STRING(ConnectingText, "Connecting to Server %s", "internet status; %s is an address");
QL_DEFINE_LOCALIZABLE_STRING(ConnectedText, "Connected to Server %s", "internet status; %s is an address");
QL_DEFINE_LOCALIZABLE_STRING(SendingRequestText, "Sending Request", "internet status");
QL_DEFINE_LOCALIZABLE_STRING(RequestSentText, "Request Sent", "internet status");
QL_DEFINE_LOCALIZABLE_STRING(ReceivingResponseText, "Receiving Response", "internet status");
QL_DEFINE_LOCALIZABLE_STRING(ResponseReceivedText, "Response Received ( %u Bytes )", "internet status; %u is a count");
QL_DEFINE_LOCALIZABLE_STRING(ClosingConnectionText, "Closing Connection to Server", "internet status");
QL_DEFINE_LOCALIZABLE_STRING(ConnectionClosedText, "Connection Closed", "internet status");
QL_DEFINE_LOCALIZABLE_STRING(CreatingHandleText, "Creating Handle %s", "internet status; %s is a handle");
QL_DEFINE_LOCALIZABLE_STRING(HandleClosingText, "Handle Closing", "internet status");
QL_DEFINE_LOCALIZABLE_STRING(RedirectedText, "Redirected to %s", "internet status; %s is an address");
QL_DEFINE_LOCALIZABLE_STRING(TransferCompleteText, "Transfer Complete", "internet status");
QL_DEFINE_LOCALIZABLE_STRING(ModemConnectionText, "Modem Connection ", "connection state");
QL_DEFINE_LOCALIZABLE_STRING(LanConnectionText, "LAN Connection ", "connection state");
QL_DEFINE_LOCALIZABLE_STRING(ProxyConnectionText, "Proxy Connection ", "connection state");
QL_DEFINE_LOCALIZABLE_STRING(ModemBusyText, "Modem Busy ", "connection state");

// Clients that may receive notifications, and the next transfer context;
// both guarded by StatusQueueLock. A notification whose context belongs to no
// client's current transfer is dropped.
std::vector<CWinINetConnection*>& LiveClients() {
  static std::vector<CWinINetConnection*> clients;
  return clients;
}
uintptr_t g_NextContext = 1;

class CQueueLock {
 public:
  CQueueLock() { GetStatusQueueMutexHolder().Lock(); }
  ~CQueueLock() { GetStatusQueueMutexHolder().Unlock(); }
  CQueueLock(const CQueueLock&) = delete;
  CQueueLock& operator=(const CQueueLock&) = delete;
};

template <class Fn>
void LookUp(const qlp::InternetLibrary& library, void* module, const char* name, Fn* out) {
  void* symbol = library.Symbol(module, name);
  static_assert(sizeof(Fn) == sizeof(symbol));
  std::memcpy(out, &symbol, sizeof symbol);
}

// Scheme (lower case) and host (lower case, without user, port or brackets) of an address.
bool SplitSchemeAndHost(const char* url, std::string* scheme, std::string* host) {
  if (!url) return false;
  const char* sep = std::strstr(url, "://");
  if (!sep) return false;
  scheme->assign(url, sep);
  const char* start = sep + 3;
  const char* end = start + std::strcspn(start, "/?#");
  std::string authority(start, end);
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    authority = authority.substr(0, close + 1);
  } else if (const size_t colon = authority.find(':'); colon != std::string::npos) {
    authority.erase(colon);
  }
  *host = authority;
  for (char& c : *scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  for (char& c : *host) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return !host->empty();
}

// "%s" texts of the notifications: at most 255 characters of a terminated string.
void CopyInfoString(char (&to)[256], const void* information, uint32_t length) {
  size_t limit = 255;
  if (length > 0 && length < limit) limit = length;
  const char* text = static_cast<const char*>(information);
  const size_t n = strnlen(text, limit);
  std::memcpy(to, text, n);
  to[n] = 0;
}

}  // namespace

CWinINetConnection::CWinINetConnection(const qlp::InternetLibrary& library) : m_Library(library) {
  {
    CQueueLock lock;
    LiveClients().push_back(this);
  }
  m_Available = LoadWinINet();
}

CWinINetConnection::~CWinINetConnection() {
  ShutDown();
  CQueueLock lock;
  auto& clients = LiveClients();
  clients.erase(std::remove(clients.begin(), clients.end(), this), clients.end());
  m_Module = nullptr;  // the library stays loaded
}

bool CWinINetConnection::LoadWinINet() {
  m_Active = false;
  m_Succeeded = false;
  m_SupportsReadFileEx = false;
  m_Module = m_Library.Load("WinINet.dll");
  if (!m_Module) return false;
  LookUp(m_Library, m_Module, "InternetOpenA", &m_Api.InternetOpen);
  LookUp(m_Library, m_Module, "InternetOpenUrlA", &m_Api.InternetOpenUrl);
  LookUp(m_Library, m_Module, "InternetReadFile", &m_Api.InternetReadFile);
  LookUp(m_Library, m_Module, "InternetCloseHandle", &m_Api.InternetCloseHandle);
  LookUp(m_Library, m_Module, "InternetConnectA", &m_Api.InternetConnect);
  LookUp(m_Library, m_Module, "HttpOpenRequestA", &m_Api.HttpOpenRequest);
  LookUp(m_Library, m_Module, "HttpSendRequestA", &m_Api.HttpSendRequest);
  LookUp(m_Library, m_Module, "InternetCanonicalizeUrlA", &m_Api.InternetCanonicalizeUrl);
  LookUp(m_Library, m_Module, "InternetSetStatusCallback", &m_Api.InternetSetStatusCallback);
  const bool complete = m_Api.InternetOpen && m_Api.InternetOpenUrl && m_Api.InternetReadFile &&
                        m_Api.InternetCloseHandle && m_Api.InternetConnect && m_Api.HttpOpenRequest &&
                        m_Api.HttpSendRequest && m_Api.InternetCanonicalizeUrl && m_Api.InternetSetStatusCallback;
  m_SupportsReadFileEx = m_Library.Symbol(m_Module, "InternetReadFileExA") != nullptr;
  m_OpenUrlFlags = qlp::kInetFlagReload | qlp::kInetFlagNoCacheWrite;
  if (m_SupportsReadFileEx) m_OpenUrlFlags |= qlp::kInetFlagPragmaNoCache;
  m_Asynchronous = true;
  LookUp(m_Library, m_Module, "InternetGetConnectedState", &m_Api.InternetGetConnectedState);
  LookUp(m_Library, m_Module, "InternetAutodial", &m_Api.InternetAutodial);
  LookUp(m_Library, m_Module, "InternetQueryOptionA", &m_Api.InternetQueryOption);
  LookUp(m_Library, m_Module, "HttpQueryInfoA", &m_Api.HttpQueryInfo);
  return complete;
}

// ---------------------------------------------------------------- connection state

bool CWinINetConnection::GetConnectedState(bool* connected, CTextString* description) {
  if (!m_Available || !m_Api.InternetGetConnectedState) return false;
  uint32_t flags = 0;
  const bool on = m_Api.InternetGetConnectedState(&flags, 0) != 0;
  if (connected) *connected = on;
  if (description) {
    description->Empty();
    if (flags & qlp::kInetConnectionModem) *description += ModemConnectionText().GetValue();
    if (flags & qlp::kInetConnectionLan) *description += LanConnectionText().GetValue();
    if (flags & qlp::kInetConnectionProxy) *description += ProxyConnectionText().GetValue();
    if (flags & qlp::kInetConnectionModemBusy) *description += ModemBusyText().GetValue();
  }
  return true;
}

bool CWinINetConnection::IsDialUpNeeded() {
  if (!m_Available || !m_Api.InternetAutodial) return false;
  bool connected = false;
  return GetConnectedState(&connected, nullptr) && !connected;
}

bool CWinINetConnection::AutoDial() {
  if (!m_Available || !m_Api.InternetAutodial) return false;
  BringDesktopToFront();
  return m_Api.InternetAutodial(0, nullptr) != 0;
}

// ---------------------------------------------------------------- status notifications

void QL_INET_CALL CWinINetConnection::InternetStatusCallback(qlp::InetHandle, uintptr_t context, uint32_t status,
                                                             void* information, uint32_t informationLength) {
  CQueueLock lock;
  if (context == 0) return;
  for (CWinINetConnection* client : LiveClients()) {
    if (client->m_Context == context) {
      client->QueueNotification(status, information, informationLength);
      return;
    }
  }
}

// Lock held.
void CWinINetConnection::QueueNotification(uint32_t status, const void* information, uint32_t length) {
  InternetStatusRecord record;
  record.StatusCode = status;
  record.HasInfo = information != nullptr;
  record.InformationLength = length;
  switch (status) {
    case qlp::kInetStatusRedirect:
      if (information) {
        const char* text = static_cast<const char*>(information);
        const size_t n = strnlen(text, sizeof m_RedirectURL - 1);
        std::memcpy(m_RedirectURL, text, n);
        m_RedirectURL[n] = 0;
      }
      ++m_RedirectCount;
      [[fallthrough]];
    case qlp::kInetStatusResolvingName:
    case qlp::kInetStatusNameResolved:
    case qlp::kInetStatusConnectingToServer:
    case qlp::kInetStatusConnectedToServer:
      if (information) CopyInfoString(record.Information, information, length);
      break;
    case qlp::kInetStatusRequestSent:
    case qlp::kInetStatusResponseReceived:
    case qlp::kInetStatusHandleCreated:
    case qlp::kInetStatusHandleClosing:
    case qlp::kInetStatusRequestComplete:
      if (information) std::memcpy(record.Information, information, std::min<uint32_t>(length, 8));
      break;
    case qlp::kInetStatusSendingRequest:
    case qlp::kInetStatusReceivingResponse:
    case qlp::kInetStatusCtlResponseReceived:
    case qlp::kInetStatusPrefetch:
    case qlp::kInetStatusClosingConnection:
    case qlp::kInetStatusConnectionClosed:
    case qlp::kInetStatusIntermediateResponse:
    case qlp::kInetStatusStateChange:
      break;
    default:
      return;
  }
  m_Queue.push_back(record);
}

void CWinINetConnection::DrainQueue() {
  {
    CQueueLock lock;
    while (!m_Queue.empty()) {
      const InternetStatusRecord record = m_Queue.front();
      m_Queue.pop_front();
      ApplyRecord(record);
    }
  }
  // Asked outside the lock: the library may hold its own locks while its
  // threads wait for ours in the status callback.
  if (m_LengthQueryDue) {
    m_LengthQueryDue = false;
    QueryContentLength();
  }
}

void CWinINetConnection::ApplyRecord(const InternetStatusRecord& record) {
  switch (record.StatusCode) {
    case qlp::kInetStatusResolvingName: m_StatusText.Format(ResolvingNameText().GetText(), record.Information); break;
    case qlp::kInetStatusNameResolved: m_StatusText.Format(ResolvedNameText().GetText(), record.Information); break;
    case qlp::kInetStatusConnectingToServer: m_StatusText.Format(ConnectingText().GetText(), record.Information); break;
    case qlp::kInetStatusConnectedToServer: m_StatusText.Format(ConnectedText().GetText(), record.Information); break;
    case qlp::kInetStatusSendingRequest: m_StatusText = SendingRequestText().GetValue(); break;
    case qlp::kInetStatusRequestSent: m_StatusText = RequestSentText().GetValue(); break;
    case qlp::kInetStatusReceivingResponse: m_StatusText = ReceivingResponseText().GetValue(); break;
    case qlp::kInetStatusResponseReceived: {
      uint32_t bytes = 0;
      std::memcpy(&bytes, record.Information, sizeof bytes);
      m_StatusText.Format(ResponseReceivedText().GetText(), static_cast<unsigned>(bytes));
      break;
    }
    case qlp::kInetStatusClosingConnection: m_StatusText = ClosingConnectionText().GetValue(); break;
    case qlp::kInetStatusConnectionClosed: m_StatusText = ConnectionClosedText().GetValue(); break;
    case qlp::kInetStatusHandleCreated: {
      qlp::InetHandle handle = nullptr;
      std::memcpy(&handle, record.Information, std::min(sizeof handle, sizeof record.Information));
      CTextString handleText;
      handleText.Format("(%p)", handle);
      m_StatusText.Format(CreatingHandleText().GetText(), handleText.GetText());
      if (m_PendingHandleSlot) {
        *m_PendingHandleSlot = handle;
        m_PendingHandleSlot = nullptr;
      }
      break;
    }
    case qlp::kInetStatusHandleClosing: m_StatusText = HandleClosingText().GetValue(); break;
    case qlp::kInetStatusRequestComplete: {
      // The call's result (a handle or true; 0 when it failed).
      uintptr_t result = 1;
      if (record.HasInfo && record.InformationLength >= sizeof result)
        std::memcpy(&result, record.Information, sizeof result);
      m_CompletionResult = result;
      m_LengthQueryDue = true;
      m_Ready = true;
      break;
    }
    case qlp::kInetStatusRedirect: m_StatusText.Format(RedirectedText().GetText(), record.Information); break;
    default: break;
  }
}

void CWinINetConnection::QueryContentLength() {
  if (!m_Api.HttpQueryInfo || !m_Request) return;
  uint32_t size = 0;
  if (m_Api.HttpQueryInfo(m_Request, qlp::kHttpQueryContentLength, nullptr, &size, nullptr) ||
      m_Library.LastError() != qlp::kInetErrorInsufficientBuffer || size == 0 || size > 64)
    return;
  char text[66] = {};
  uint32_t length = size + 1;
  if (!m_Api.HttpQueryInfo(m_Request, qlp::kHttpQueryContentLength, text, &length, nullptr)) return;
  text[sizeof text - 1] = 0;
  // The decimal value at the start; 0, negative, missing or too large is unknown.
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  long long value = 0;
  int digits = 0;
  while (*p >= '0' && *p <= '9' && value <= INT_MAX) {
    value = value * 10 + (*p++ - '0');
    ++digits;
  }
  m_ContentLength = (digits > 0 && value > 0 && value <= INT_MAX) ? static_cast<int>(value) : -1;
}

bool CWinINetConnection::DownloadStatusIsSuccess() {
  if (!m_Api.HttpQueryInfo || !m_Request) return true;  // nothing to ask
  uint32_t code = 0, size = sizeof code;
  if (!m_Api.HttpQueryInfo(m_Request, qlp::kHttpQueryStatusCode | qlp::kHttpQueryFlagNumber, &code, &size, nullptr))
    return false;
  return code >= 200 && code <= 299;
}

// ---------------------------------------------------------------- starting transfers

void CWinINetConnection::BeginDownload(const char* url, CFileHandle* stream, bool direct,
                                       CInternetSecurityInfo* security) {
  StartDownload(direct ? CTextString(url) : MakeRedirectURL(url), stream, security);
}

void CWinINetConnection::BeginPost(const char* server, int port, bool secure, const char* path, const char* form,
                                   CFileHandle* stream, CInternetSecurityInfo* security) {
  StartPost(server, port, secure, path, form, stream, security);
}

bool CWinINetConnection::StartDownload(const CTextString& target, CFileHandle* stream,
                                       CInternetSecurityInfo* security) {
  if (!m_Asynchronous) {
    m_Succeeded = DownloadURLBlocking(target.GetText(), stream, true, security);
    return true;
  }
  if (!IsTransferDone()) return false;
  m_Security = security;
  if (!IsAcceptableUrl(target.GetText())) {
    m_Succeeded = false;
    return false;
  }
  m_URL = target;
  m_Stream = stream;
  m_ServerName.Empty();
  m_Path.Empty();
  m_FormBody.Empty();
  m_Port = 0;
  m_Secure = false;
  m_OutputLimit = 0;
  m_RetriesLeft = 1;
  StartTransfer(OpenURL);
  return true;
}

bool CWinINetConnection::StartPost(const char* server, int port, bool secure, const char* path, const char* form,
                                   CFileHandle* stream, CInternetSecurityInfo* security) {
  if (port == -1) port = secure ? 443 : 80;
  if (!m_Asynchronous) {
    m_Succeeded = PostFormBlocking(server, port, secure, path, form, stream, security);
    return true;
  }
  if (!IsTransferDone()) return false;
  m_Security = security;
  if (!IsAcceptableServerName(server) || !IsAcceptableRequestPath(path) || port < 0 || port > 65535) {
    m_Succeeded = false;
    return false;
  }
  m_ServerName = server;
  m_Path = path;
  m_Port = static_cast<uint16_t>(port);
  m_Secure = secure;
  m_FormBody = form ? form : "";
  m_Stream = stream;
  m_URL.Empty();
  m_OutputLimit = kMaxPostReplyBytes;
  m_RetriesLeft = 1;
  StartTransfer(Connect);
  return true;
}

void CWinINetConnection::StartTransfer(InternetTransferState first) {
  m_Started = false;
  m_State = first;
  m_ContentLength = -1;
  m_BytesReceived = 0;
  m_WriteFailed = false;
  RunTransferStep(false);
}

bool CWinINetConnection::TryBeginDownload(const char* url, CFileHandle* stream) {
  return StartDownload(CTextString(url), stream, nullptr);
}

bool CWinINetConnection::TryBeginPost(const char* server, int port, bool secure, const char* path, const char* form,
                                      CFileHandle* stream) {
  return StartPost(server, port, secure, path, form, stream, nullptr);
}

// ---------------------------------------------------------------- polling

bool CWinINetConnection::IsTransferDone() {
  if (m_Active) RunTransferStep(false);
  return !m_Active;
}

void CWinINetConnection::GetStatusText(CTextString* out) {
  if (!out) return;
  if (IsTransferDone()) *out = TransferCompleteText().GetValue();
  else *out = m_StatusText;
}

void CWinINetConnection::CancelTransfer() {
  if (!IsTransferDone()) RunTransferStep(true);
}

float CWinINetConnection::GetPercentage() {
  if (m_ContentLength <= 0) return 0.0f;
  const double percent = static_cast<double>(m_BytesReceived) / m_ContentLength * 100.0;
  return static_cast<float>(std::clamp(percent, 0.0, 100.0));
}

void CWinINetConnection::ForgetStream(CFileHandle* stream) {
  if (!stream || stream != m_Stream) return;
  if (m_Active) RunTransferStep(true);
  m_Stream = nullptr;
}

void CWinINetConnection::ShutDown() {
  if (m_Active) {
    for (qlp::InetHandle handle : {m_Request, m_Connect, m_Internet})
      if (handle) m_Api.InternetSetStatusCallback(handle, nullptr);
    RunTransferStep(true);
  }
  CQueueLock lock;
  m_Context = 0;
  m_Queue.clear();
}

// ---------------------------------------------------------------- the engine

void CWinINetConnection::RunTransferStep(bool cancel) {
  DrainQueue();
  if (!m_Started) {
    if (!m_Available) {
      m_Succeeded = false;
      return;
    }
    {
      CQueueLock lock;
      m_RedirectCount = 0;
      m_Context = g_NextContext++;
      if (g_NextContext == 0) g_NextContext = 1;
    }
    const CTextString agent = GetDllVersionText();
    m_Internet = m_Api.InternetOpen(agent.GetText(), qlp::kInetOpenTypePreconfig, nullptr, nullptr,
                                    qlp::kInetFlagAsync);
    if (!m_Internet) {
      m_Succeeded = false;
      return;
    }
    const auto invalid = reinterpret_cast<qlp::InetStatusCallback>(static_cast<intptr_t>(-1));
    if (m_Api.InternetSetStatusCallback(m_Internet, &CWinINetConnection::InternetStatusCallback) == invalid) {
      m_Api.InternetCloseHandle(m_Internet);
      m_Internet = nullptr;
      m_Succeeded = false;
      return;
    }
    m_Connect = m_Request = nullptr;
    m_PendingHandleSlot = nullptr;
    m_StatusText.Empty();
    m_Ready = true;
  }
  if (!m_Ready && !cancel) return;
  if (!m_Active) {
    m_Succeeded = true;
    m_Buffers = {};
    m_Buffers.structSize = sizeof(InternetBuffersRecord);
    m_Active = true;
    SetWebTransferActive(true);
  }
  // A step that stopped reading for the frame's sake issued nothing: no resume.
  bool resume = m_Started && !m_Yielded;
  m_Yielded = false;
  m_StepBytes = 0;
  m_StepStart = GetPerformanceCounter();
  if (cancel) {
    m_Succeeded = false;
    EndTransfer(true);
    return;
  }
  for (;;) {
    bool done = false;
    if (!IssueCall(resume, &done)) {
      if (m_Yielded) return;  // the next poll reads on
      m_Ready = false;  // a call is pending
      m_CompletionResult = 1;
      return;
    }
    if (done) break;
    resume = false;
  }
  EndTransfer(false);
}

bool CWinINetConnection::IssueCall(bool resume, bool* done) {
  const auto pending = [this] { return m_Library.LastError() == qlp::kInetErrorIoPending; };
  const auto fail = [this, done] {
    m_Succeeded = false;
    *done = true;
    return true;
  };
  const uintptr_t context = m_Context;
  if (resume && m_CompletionResult == 0) return fail();  // the pending call failed
  switch (m_State) {
    case OpenURL:
      if (!resume) {
        m_Request = m_Api.InternetOpenUrl(m_Internet, m_URL.GetText(), nullptr, 0, m_OpenUrlFlags, context);
        m_Started = true;
        if (!m_Request) {
          if (!pending()) return fail();
          m_PendingHandleSlot = &m_Request;
          return false;
        }
      }
      if (m_Api.InternetQueryOption && m_Security) m_State = QueryKeyBits;
      else EnterReadData();
      return true;
    case Connect:
      if (!resume) {
        m_Connect = m_Api.InternetConnect(m_Internet, m_ServerName.GetText(), m_Port, nullptr, nullptr,
                                          qlp::kInetServiceHttp, m_Secure ? qlp::kInetFlagSecure : 0, context);
        m_Started = true;
        if (!m_Connect) {
          if (!pending()) return fail();
          m_PendingHandleSlot = &m_Connect;
          return false;
        }
      }
      m_State = OpenRequest;
      return true;
    case OpenRequest:
      if (!resume) {
        static const char* acceptTypes[] = {"Accept: */*", nullptr};
        m_Request = m_Api.HttpOpenRequest(m_Connect, "POST", m_Path.GetText(), nullptr, nullptr, acceptTypes,
                                          m_Secure ? qlp::kInetFlagSecure : 0, context);
        if (!m_Request) {
          if (!pending()) return fail();
          m_PendingHandleSlot = &m_Request;
          return false;
        }
      }
      m_State = SendRequest;
      return true;
    case SendRequest:
      if (!resume) {
        static const char header[] = "Content-Type: application/x-www-form-urlencoded";
        if (!m_Api.HttpSendRequest(m_Request, header, sizeof header - 1, const_cast<char*>(m_FormBody.GetText()),
                                   static_cast<uint32_t>(m_FormBody.GetLength()))) {
          if (!pending()) return fail();
          return false;
        }
      }
      if (m_Api.InternetQueryOption && m_Security && m_Secure) m_State = QueryKeyBits;
      else EnterReadData();
      return true;
    case QueryKeyBits: {
      bool ok = false;
      if (!resume) {
        m_KeyBits = 0;
        m_OptionLength = sizeof m_KeyBits;
        ok = m_Api.InternetQueryOption(m_Request, qlp::kInetOptionSecurityKeyBitness, &m_KeyBits, &m_OptionLength);
        if (!ok && pending()) return false;
      }
      if ((ok || resume) && m_Security) m_Security->KeyBits = static_cast<int>(m_KeyBits);
      m_State = QueryCertificate;
      return true;
    }
    case QueryCertificate: {
      bool ok = false;
      if (!resume) {
        m_CertificateInfo = {};
        m_OptionLength = sizeof m_CertificateInfo;
        ok = m_Api.InternetQueryOption(m_Request, qlp::kInetOptionSecurityCertificateStruct, &m_CertificateInfo,
                                       &m_OptionLength);
        if (!ok && pending()) return false;
      }
      if ((ok || resume) && m_Security) {
        m_Security->Subject = m_CertificateInfo.subject;
        m_Security->Issuer = m_CertificateInfo.issuer;
      }
      EnterReadData();
      return true;
    }
    case ReadData: {
      if (!resume) {
        if (m_BytesReceived == 0) {
          if (m_URL.IsNotEmpty() && !DownloadStatusIsSuccess()) return fail();
          if (m_ContentLength == -1) QueryContentLength();  // the headers are in
        }
        m_Buffers.buffer = m_ReadBlock;
        m_Buffers.bufferLength = 1024;
        if (!m_Api.InternetReadFile(m_Request, m_ReadBlock, 1024, &m_Buffers.bufferLength)) {
          if (!pending()) return fail();
          return false;
        }
      }
      const uint32_t n = std::min<uint32_t>(m_Buffers.bufferLength, 1024);
      if (n == 0) {
        // The end of the body: success when a chunk came and nothing announced is missing.
        if (m_ContentLength > 0 && m_BytesReceived < m_ContentLength) m_Succeeded = false;
        *done = true;
        return true;
      }
      const uint64_t total = static_cast<uint64_t>(m_BytesReceived) + n;
      m_BytesReceived = total > INT_MAX ? INT_MAX : static_cast<int>(total);
      if (m_OutputLimit && total > m_OutputLimit) return fail();
      if (!m_Stream || m_Stream->Write(m_ReadBlock, n) != n) {
        m_WriteFailed = true;
        return fail();
      }
      m_Succeeded = true;
      m_StepBytes += n;
      if (m_StepBytes >= kMaxBytesPerStep || ((m_StepBytes & 0xFFFF) < n && StepTimeIsUp())) {
        m_Yielded = true;
        return false;
      }
      return true;
    }
  }
  return fail();
}

bool CWinINetConnection::StepTimeIsUp() const {
  const uint64_t frequency = GetPerformanceFrequency();
  return frequency && (GetPerformanceCounter() - m_StepStart) * 1000 >= frequency * kMaxMillisecondsPerStep;
}

void CWinINetConnection::EnterReadData() {
  m_Succeeded = false;
  m_State = ReadData;
}

void CWinINetConnection::CloseHandles() {
  for (qlp::InetHandle* handle : {&m_Request, &m_Connect, &m_Internet}) {
    if (*handle) m_Api.InternetCloseHandle(*handle);
    *handle = nullptr;
  }
  m_PendingHandleSlot = nullptr;
}

bool CWinINetConnection::RedirectRetryAllowed(const char* target) const {
  if (!IsAcceptableUrl(target)) return false;
  std::string scheme, host, failedScheme, failedHost;
  if (!SplitSchemeAndHost(target, &scheme, &host)) return false;
  if (m_URL.IsNotEmpty()) {
    if (!SplitSchemeAndHost(m_URL.GetText(), &failedScheme, &failedHost)) return false;
  } else {
    failedScheme = m_Secure ? "https" : "http";
    const CTextString server = m_ServerName;
    failedHost = server.GetText();
    for (char& c : failedHost) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return scheme == failedScheme && host == failedHost;
}

// The retry's output replaces what the failed transfer wrote.
void CWinINetConnection::StartOver() {
  if (!m_Stream || !m_Stream->IsOpen()) return;
  m_Stream->Seek(0);
  if (!m_Stream->SetLength(0) && m_Stream->GetStream()->IsInMemory())
    static_cast<CMemoryStream*>(m_Stream->GetStream())->Reset();
}

void CWinINetConnection::EndTransfer(bool cancelled) {
  m_Active = false;
  SetWebTransferActive(false);
  CloseHandles();
  int redirects = 0;
  char target[sizeof m_RedirectURL];
  {
    CQueueLock lock;
    redirects = m_RedirectCount;
    std::memcpy(target, m_RedirectURL, sizeof target);
  }
  if (m_Succeeded || cancelled || redirects <= 0 || m_RetriesLeft <= 0 || !m_Stream) return;
  if (!RedirectRetryAllowed(target)) return;
  const int retriesLeft = m_RetriesLeft - 1;
  CInternetSecurityInfo* security = m_Security;
  CFileHandle* stream = m_Stream;
  const uint32_t limit = m_OutputLimit;
  StartOver();
  m_URL = target;
  m_ServerName.Empty();
  m_Path.Empty();
  m_FormBody.Empty();
  m_Port = 0;
  m_Secure = false;
  m_Stream = stream;
  m_Security = security;
  m_OutputLimit = limit;
  m_RetriesLeft = retriesLeft;
  StartTransfer(OpenURL);
}

// ---------------------------------------------------------------- blocking transfers

namespace {
template <class Api>
bool ReadAllToStream(const Api& api, qlp::InetHandle handle, CFileHandle* stream) {
  uint8_t block[1024];
  for (;;) {
    uint32_t n = 0;
    if (!api.InternetReadFile(handle, block, sizeof block, &n)) return false;
    if (n == 0) return true;
    n = std::min<uint32_t>(n, sizeof block);
    if (!stream || stream->Write(block, n) != n) return false;
  }
}
}  // namespace

bool CWinINetConnection::DownloadURLBlocking(const char* url, CFileHandle* stream, bool direct,
                                             CInternetSecurityInfo* security) {
  const CTextString target = direct ? CTextString(url) : MakeRedirectURL(url);
  if (!m_Available || !IsAcceptableUrl(target.GetText())) return false;
  const CTextString agent = GetDllVersionText();
  qlp::InetHandle internet = m_Api.InternetOpen(agent.GetText(), qlp::kInetOpenTypePreconfig, nullptr, nullptr, 0);
  if (!internet) return false;
  qlp::InetHandle request = m_Api.InternetOpenUrl(internet, target.GetText(), nullptr, 0, 0, 0);
  if (!request) {
    m_Api.InternetCloseHandle(internet);
    return false;
  }
  if (security) {
    security->KeyBits = 0;
    security->Subject.Empty();
    security->Issuer.Empty();
  }
  const bool ok = ReadAllToStream(m_Api, request, stream);
  m_Api.InternetCloseHandle(request);
  m_Api.InternetCloseHandle(internet);
  return ok;
}

bool CWinINetConnection::PostFormBlocking(const char* server, int port, bool secure, const char* path,
                                          const char* form, CFileHandle* stream, CInternetSecurityInfo* security) {
  if (port == -1) port = secure ? 443 : 80;
  if (!m_Available || !IsAcceptableServerName(server) || !IsAcceptableRequestPath(path) || port < 0 || port > 65535)
    return false;
  const CTextString agent = GetDllVersionText();
  qlp::InetHandle internet = m_Api.InternetOpen(agent.GetText(), qlp::kInetOpenTypePreconfig, nullptr, nullptr, 0);
  if (!internet) return false;
  bool ok = false;
  qlp::InetHandle connect = m_Api.InternetConnect(internet, server, static_cast<uint16_t>(port), nullptr, nullptr,
                                                  qlp::kInetServiceHttp, 0, 0);
  qlp::InetHandle request = nullptr;
  if (connect) {
    static const char* acceptTypes[] = {"Accept: */*", nullptr};
    request = m_Api.HttpOpenRequest(connect, "POST", path, nullptr, nullptr, acceptTypes,
                                    secure ? qlp::kInetFlagSecure : 0, 0);
  }
  if (request) {
    static const char header[] = "Content-Type: application/x-www-form-urlencoded";
    const CTextString body(form);
    if (m_Api.HttpSendRequest(request, header, sizeof header - 1, const_cast<char*>(body.GetText()),
                              static_cast<uint32_t>(body.GetLength()))) {
      if (security) {
        security->KeyBits = 0;
        security->Subject.Empty();
        security->Issuer.Empty();
      }
      ok = ReadAllToStream(m_Api, request, stream);
    }
  }
  for (qlp::InetHandle handle : {request, connect, internet})
    if (handle) m_Api.InternetCloseHandle(handle);
  return ok;
}

CTextString CWinINetConnection::DecodeURL(const char* text) {
  CTextString out;
  if (!m_Available || !text) return out;
  const size_t n = std::strlen(text);
  if (n == 0 || n > (1u << 20)) return out;
  uint32_t room = static_cast<uint32_t>(n * 3 + 1);
  char* buffer = out.GetBufferDiscard(static_cast<int>(room));
  if (!m_Api.InternetCanonicalizeUrl(text, buffer, &room, qlp::kIcuDecode | qlp::kIcuNoEncode)) {
    buffer[0] = 0;
    out.ReleaseBuffer(0);
    return out;
  }
  buffer[std::min<size_t>(room, n * 3)] = 0;
  out.ReleaseBuffer(-1);
  return out;
}

}  // namespace ql
