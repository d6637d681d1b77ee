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
#include "menu/TransferBounds.h"
#include "platform/Platform.h"

namespace ql {

namespace {

// The entries with %s or %u are formatted in ApplyRecord with one argument of that kind, so a
// translation must keep exactly that conversion.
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
// The connection state texts end in a blank because GetConnectedState appends one per set flag:
// modem and proxy together give "Modem Connection Proxy Connection ".
QL_DEFINE_LOCALIZABLE_STRING(ModemConnectionText, "Modem Connection ", "connection state");
QL_DEFINE_LOCALIZABLE_STRING(LanConnectionText, "LAN Connection ", "connection state");
QL_DEFINE_LOCALIZABLE_STRING(ProxyConnectionText, "Proxy Connection ", "connection state");
QL_DEFINE_LOCALIZABLE_STRING(ModemBusyText, "Modem Busy ", "connection state");

// Clients that may receive notifications, and the next transfer context;
// both guarded by StatusQueueLock. A notification whose context belongs to no
// client's current transfer is dropped.
std::vector<CWinINetConnection*>& LiveClients() {
  // Built at the first call, so a client constructed during static initialisation finds the list
  // ready.
  static std::vector<CWinINetConnection*> clients;
  return clients;
}
// 0 is reserved for "no transfer": the callback drops it, and RunTransferStep skips it when the
// counter wraps.
uintptr_t g_NextContext = 1;

// Holds the status queue's mutex for one scope. Library calls stay outside such a scope, because
// the library's threads take the same mutex in InternetStatusCallback.
class CQueueLock {
 public:
  CQueueLock() { GetStatusQueueMutexHolder().Lock(); }
  ~CQueueLock() { GetStatusQueueMutexHolder().Unlock(); }
  CQueueLock(const CQueueLock&) = delete;
  CQueueLock& operator=(const CQueueLock&) = delete;
};

// Copies the symbol's bits into a typed function pointer, since an object pointer cannot portably
// be cast to one; the assertion makes sure both have the same size. A null symbol leaves a null
// entry, which LoadWinINet or the entry's users test for.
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
  // What stands before the last '@' is user information, so a host name placed there cannot pass
  // for the real host.
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  // A bracketed IPv6 host has colons of its own, so the port is cut after ']' and not at the first
  // colon. The brackets stay part of the host; a missing ']' makes the address invalid.
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    authority = authority.substr(0, close + 1);
  } else if (const size_t colon = authority.find(':'); colon != std::string::npos) {
    // Dropping the port means RedirectAllowed compares scheme and host alone: Host:81 and Host:82
    // both give "host".
    authority.erase(colon);
  }
  *host = authority;
  // Lowered by hand for ASCII letters, so the comparison does not depend on the C locale ('A' is
  // 65, plus 32 is 97, 'a').
  for (char& c : *scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  for (char& c : *host) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return !host->empty();
}

// "%s" texts of the notifications: at most 255 characters of a terminated string.
void CopyInfoString(char (&to)[256], const void* information, uint32_t length) {
  // A length of 0 means the length is not known and the terminator alone ends the text. Length 5
  // copies at most 5 characters, length 300 at most 255, which leaves room for the terminator.
  size_t limit = 255;
  if (length > 0 && length < limit) limit = length;
  const char* text = static_cast<const char*>(information);
  const size_t n = strnlen(text, limit);
  std::memcpy(to, text, n);
  to[n] = 0;
}

// A redirect's Location resolved against the address it answered: absolute,
// scheme-relative ("//host/..."), host-relative ("/...") or relative to the
// folder of the address's path.
std::string ResolveReference(const std::string& base, const std::string& location) {
  // An empty result means there is no usable target; CheckResponse turns it into a Redirect
  // failure.
  if (location.empty()) return std::string();
  const size_t sep = base.find("://");
  if (sep == std::string::npos) return std::string();
  if (location.find("://") != std::string::npos) return location;
  // Keeps the scheme with its colon (sep + 1) and lets the location bring the slashes and the
  // host.
  if (location.compare(0, 2, "//") == 0) return base.substr(0, sep + 1) + location;
  const size_t authorityEnd = base.find_first_of("/?#", sep + 3);
  const std::string root = base.substr(0, authorityEnd);
  if (location[0] == '/') return root + location;
  // For a relative location the query and fragment go first, then the last path segment: with path
  // "/a/b?x=1" and location "c", "/a/b" becomes "/a/" and the result ends in "/a/c". An address
  // without a path counts as "/".
  std::string path = authorityEnd == std::string::npos ? "/" : base.substr(authorityEnd);
  // The position is limited to the size because erase throws when given npos; at the size it
  // removes nothing.
  path.erase(std::min(path.find_first_of("?#"), path.size()));
  path.erase(path.rfind('/') + 1);
  return root + path + location;
}

// The statuses that send the client to another address by Location. Other 3xx answers, such as
// 304, are not followed and end a download as ETransferError::Status.
bool IsRedirectStatus(uint32_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// Registers the client under the lock, then loads the function table. If a required entry is
// missing, m_Available stays false: RunTransferStep then fails a transfer with Connection, and the
// blocking forms return false.
CWinINetConnection::CWinINetConnection(const qlp::InternetLibrary& library) : m_Library(library) {
  {
    CQueueLock lock;
    LiveClients().push_back(this);
  }
  m_Available = LoadWinINet();
}

// The order matters: ShutDown needs the function table to cancel a running transfer, and its lock
// is released before this one is taken. Leaving the list under the lock means that no callback
// thread can still be using this client when its members are destroyed.
CWinINetConnection::~CWinINetConnection() {
  ShutDown();
  CQueueLock lock;
  auto& clients = LiveClients();
  clients.erase(std::remove(clients.begin(), clients.end(), this), clients.end());
  m_Module = nullptr;  // the library stays loaded
}

// Fills m_Api and returns whether the nine entries that a transfer cannot do without are there.
// The optional ones are looked up after that test and do not affect the result, so code that uses
// them has to check the pointer first.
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
  // Selects the polled path in StartDownload and StartPost; when false, they run the blocking
  // forms and return after the transfer has ended.
  m_Asynchronous = true;
  LookUp(m_Library, m_Module, "InternetGetConnectedState", &m_Api.InternetGetConnectedState);
  LookUp(m_Library, m_Module, "InternetAutodial", &m_Api.InternetAutodial);
  LookUp(m_Library, m_Module, "InternetQueryOptionA", &m_Api.InternetQueryOption);
  LookUp(m_Library, m_Module, "HttpQueryInfoA", &m_Api.HttpQueryInfo);
  return complete;
}

// ---------------------------------------------------------------- connection state

bool CWinINetConnection::GetConnectedState(bool* connected, CTextString* description) {
  // The return value tells whether the state could be asked; whether there is a connection goes
  // into *connected. Both outputs may be null.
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

// True when dialling is possible and the system reports no connection. A state that cannot be
// asked counts as "not needed".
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
  // Runs on the library's threads, so it does no more than queue a record; the transfer's state
  // changes later, when a poll drains the queue. The context is a number and not an object
  // pointer, so a late notice cannot lead to a deleted client.
  CQueueLock lock;
  // A client that was shut down has context 0 as well, so without this test a notice with no
  // context would match it.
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
  // The information is copied here because the library's pointer is good only for the duration of
  // the callback.
  InternetStatusRecord record;
  record.StatusCode = status;
  record.HasInfo = information != nullptr;
  record.InformationLength = length;
  switch (status) {
    case qlp::kInetStatusRedirect:
      if (information) {
        const char* text = static_cast<const char*>(information);
        // The whole target is kept here, up to this buffer's size, because EndTransfer may fetch
        // from it; the queued record holds at most 255 characters, for the status text.
        const size_t n = strnlen(text, sizeof m_RedirectURL - 1);
        std::memcpy(m_RedirectURL, text, n);
        m_RedirectURL[n] = 0;
      }
      ++m_RedirectCount;
      // A redirect is also queued, so that ApplyRecord can show it and check it against the
      // redirect rules.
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
      // These notices carry a number, a handle or a call result, not text. Eight bytes hold a
      // handle or result of either pointer size.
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
      // Unknown codes are not queued, so a newer library's notices change nothing.
      return;
  }
  m_Queue.push_back(record);
}

// Applies the waiting notices in the order they came. Each poll calls this before anything else,
// since the records supply m_Ready, the call's result and handles that were still being created.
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
    // One query serves however many completions were drained. It comes after the loop so that a
    // handle delivered in the same batch is already in m_Request.
    m_LengthQueryDue = false;
    QueryContentLength();
  }
}

// Called with the lock held, so it only changes members. What needs a library call or ends the
// transfer is left as a flag, m_LengthQueryDue or m_RedirectError, for the caller to act on.
void CWinINetConnection::ApplyRecord(const InternetStatusRecord& record) {
  switch (record.StatusCode) {
    case qlp::kInetStatusResolvingName: m_StatusText.Format(ResolvingNameText().GetText(), record.Information); break;
    case qlp::kInetStatusNameResolved: m_StatusText.Format(ResolvedNameText().GetText(), record.Information); break;
    case qlp::kInetStatusConnectingToServer: m_StatusText.Format(ConnectingText().GetText(), record.Information); break;
    case qlp::kInetStatusConnectedToServer: m_StatusText.Format(ConnectedText().GetText(), record.Information); break;
    case qlp::kInetStatusSendingRequest: m_StatusText = SendingRequestText().GetValue(); break;
    case qlp::kInetStatusRequestSent:
      // Closes from here on are the reply's connection's (not a kept one
      // found closed), also those noticed before the reply is looked at.
      m_StatusText = RequestSentText().GetValue();
      m_ConnectionCloses = 0;
      break;
    case qlp::kInetStatusReceivingResponse: m_StatusText = ReceivingResponseText().GetValue(); break;
    case qlp::kInetStatusResponseReceived: {
      uint32_t bytes = 0;
      std::memcpy(&bytes, record.Information, sizeof bytes);
      m_StatusText.Format(ResponseReceivedText().GetText(), static_cast<unsigned>(bytes));
      break;
    }
    case qlp::kInetStatusClosingConnection:
      m_StatusText = ClosingConnectionText().GetValue();
      ++m_ConnectionCloses;
      break;
    case qlp::kInetStatusConnectionClosed:
      m_StatusText = ConnectionClosedText().GetValue();
      ++m_ConnectionCloses;
      break;
    case qlp::kInetStatusHandleCreated: {
      qlp::InetHandle handle = nullptr;
      std::memcpy(&handle, record.Information, std::min(sizeof handle, sizeof record.Information));
      CTextString handleText;
      handleText.Format("(%p)", handle);
      m_StatusText.Format(CreatingHandleText().GetText(), handleText.GetText());
      // An open call that was left pending names the member that waits for its handle. The slot is
      // cleared after one use, so that a later handle does not overwrite the first.
      if (m_PendingHandleSlot) {
        *m_PendingHandleSlot = handle;
        m_PendingHandleSlot = nullptr;
      }
      break;
    }
    case qlp::kInetStatusHandleClosing: {
      m_StatusText = HandleClosingText().GetValue();
      qlp::InetHandle handle = nullptr;
      std::memcpy(&handle, record.Information, std::min(sizeof handle, sizeof record.Information));
      // Ends the wait in ChunkedBodyWasCut.
      if (handle && handle == m_ClosingRequest) m_ClosingRequest = nullptr;
      break;
    }
    case qlp::kInetStatusRequestComplete: {
      // The call's result (a handle or true; 0 when it failed).
      uintptr_t result = 1;
      if (record.HasInfo && record.InformationLength >= sizeof result)
        std::memcpy(&result, record.Information, sizeof result);
      m_CompletionResult = result;
      m_LengthQueryDue = true;
      // Lets RunTransferStep resume the call that was pending. The tick below also restarts the
      // stall bound, because a finished call is progress.
      m_Ready = true;
      m_LastProgressTicks = qlp::WallTickCount();
      break;
    }
    case qlp::kInetStatusRedirect:
      m_StatusText.Format(RedirectedText().GetText(), record.Information);
      // The library followed a redirect itself: the rules of our own apply.
      if (m_TransferId != 0 && m_RedirectError == ETransferError::None) {
        if (m_IsPost || !RedirectAllowed(record.Information)) m_RedirectError = ETransferError::Redirect;
        else if (++m_RedirectsFollowed > GetTransferBounds().MaxRedirects)
          m_RedirectError = ETransferError::TooManyRedirects;
      }
      break;
    default: break;
  }
}

// Asks twice, as the library expects: the first call has no buffer and must fail with
// "insufficient buffer" to give the size, the second fetches the text. If either answer is not as
// expected, m_ContentLength stays as it was.
void CWinINetConnection::QueryContentLength() {
  if (!m_Api.HttpQueryInfo || !m_Request) return;
  uint32_t size = 0;
  if (m_Api.HttpQueryInfo(m_Request, qlp::kHttpQueryContentLength, nullptr, &size, nullptr) ||
      m_Library.LastError() != qlp::kInetErrorInsufficientBuffer || size == 0 || size > 64)
    return;
  char text[66] = {};
  // size is at most 64, so length is at most 65 and the last of the 66 bytes is left for the
  // terminator.
  uint32_t length = size + 1;
  if (!m_Api.HttpQueryInfo(m_Request, qlp::kHttpQueryContentLength, text, &length, nullptr)) return;
  text[sizeof text - 1] = 0;
  // The decimal value at the start; 0, negative, missing or too large is unknown.
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  long long value = 0;
  int digits = 0;
  // Stops once the value passes INT_MAX, so the 64-bit sum cannot overflow: "3000000000" is still
  // 300000000 after nine digits, reaches 3000000000 with the tenth and is stored as -1, unknown.
  while (*p >= '0' && *p <= '9' && value <= INT_MAX) {
    value = value * 10 + (*p++ - '0');
    ++digits;
  }
  m_ContentLength = (digits > 0 && value > 0 && value <= INT_MAX) ? static_cast<int>(value) : -1;
}

// Returns 0 when the status cannot be had. That lies outside 200 to 299, so a download whose query
// fails is refused in CheckResponse.
uint32_t CWinINetConnection::QueryStatusCode() {
  if (!m_Api.HttpQueryInfo || !m_Request) return 0;
  uint32_t code = 0, size = sizeof code;
  if (!m_Api.HttpQueryInfo(m_Request, qlp::kHttpQueryStatusCode | qlp::kHttpQueryFlagNumber, &code, &size, nullptr))
    return 0;
  return code;
}

// Fetches one header as text, with level naming the header. A header that is missing or longer
// than 4096 bytes leaves *out empty, and CheckResponse relies on that instead of looking at the
// result.
bool CWinINetConnection::QueryTextHeader(uint32_t level, std::string* out) {
  out->clear();
  if (!m_Api.HttpQueryInfo || !m_Request) return false;
  uint32_t size = 0;
  if (m_Api.HttpQueryInfo(m_Request, level, nullptr, &size, nullptr) ||
      m_Library.LastError() != qlp::kInetErrorInsufficientBuffer || size == 0 || size > 4096)
    return false;
  // Two zeroed bytes more than the reported size, so the text is terminated even if the library
  // fills all of length.
  std::vector<char> text(size + 2, 0);
  uint32_t length = size + 1;
  if (!m_Api.HttpQueryInfo(m_Request, level, text.data(), &length, nullptr)) return false;
  text.back() = 0;
  out->assign(text.data());
  return true;
}

bool CWinINetConnection::CheckResponse(bool* redirected) {
  *redirected = false;
  // Runs once for each opened address, before its first read; FollowRedirect clears the flag so
  // that the target's reply is checked too. On false, m_Error holds the reason.
  m_ResponseChecked = true;
  const uint32_t status = QueryStatusCode();
  if (IsRedirectStatus(status)) {
    // A post's body is never sent again, to its redirect or elsewhere.
    if (m_IsPost) return Fail(ETransferError::Redirect);
    std::string location;
    // A missing Location leaves the text empty, which makes the target empty and fails the test
    // below.
    QueryTextHeader(qlp::kHttpQueryLocation, &location);
    const std::string target = ResolveReference(m_URL.GetText(), location);
    // A target must fit m_RedirectURL with its terminator, because a cut address would name
    // something else on a retry.
    if (target.empty() || target.size() >= sizeof m_RedirectURL || !IsAcceptableUrl(target.c_str()) ||
        !RedirectAllowed(target.c_str()))
      return Fail(ETransferError::Redirect);
    if (++m_RedirectsFollowed > GetTransferBounds().MaxRedirects) return Fail(ETransferError::TooManyRedirects);
    *redirected = true;
    return FollowRedirect(target);
  }
  // Without the query's entry point a download's status cannot be asked.
  if (!m_IsPost && m_Api.HttpQueryInfo && (status < 200 || status > 299)) return Fail(ETransferError::Status);
  if (m_ContentLength == -1) QueryContentLength();  // the headers are in
  // An announced size over the limit fails here, before a byte is read or written. ReadData
  // applies the limit again to the bytes that really arrive.
  if (m_ContentLength > 0 && static_cast<uint32_t>(m_ContentLength) > m_OutputLimit)
    return Fail(ETransferError::TooLarge);
  std::string encoding, connection;
  QueryTextHeader(qlp::kHttpQueryTransferEncoding, &encoding);
  QueryTextHeader(qlp::kHttpQueryConnection, &connection);
  for (std::string* text : {&encoding, &connection})
    for (char& c : *text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  // A search, not a comparison, because the header may list several codings, as in "gzip,
  // chunked".
  m_Chunked = encoding.find("chunked") != std::string::npos;
  m_ServerCloses = connection.find("close") != std::string::npos;
  return true;
}

// The library answers the end of a body in chunks alike whether its last
// chunk came or the server closed the connection before it. Only the second
// leaves the connection unfit to keep: for a reply that meant to keep it,
// closing the request then closes the connection (or the server closed it
// mid-body already).
//
// The library may tell of the connection's end from its own threads after the
// close returned; its last notice of a request is the handle's closing, so
// the notices are taken until that one came (for at most kCloseNoticeWaitMs).
bool CWinINetConnection::ChunkedBodyWasCut() {
  // Without chunks the content length is the test, and a server that announced the close closes
  // after a complete body too, so its close proves nothing.
  if (!m_Chunked || m_ServerCloses || !m_Request) return false;
  // Remembered before m_Request is cleared, so that the closing notice can be recognised. With
  // m_Request null, a length query that falls due in DrainQueue returns without using the closed
  // handle.
  m_ClosingRequest = m_Request;
  m_Api.InternetCloseHandle(m_Request);
  m_Request = nullptr;
  m_PendingHandleSlot = nullptr;
  // Counted in sleeps, not by the clock: a test may hold the clock still.
  for (uint32_t waited = 0;; ++waited) {
    DrainQueue();
    if (!m_ClosingRequest || waited >= kCloseNoticeWaitMs) break;
    qlp::SleepMilliseconds(1);
  }
  m_ClosingRequest = nullptr;
  // The count was last set to 0 when the request was reported sent, so closes of an earlier, kept
  // connection do not count.
  return m_ConnectionCloses > 0;
}

// The download goes on at target, on the same internet handle.
bool CWinINetConnection::FollowRedirect(const std::string& target) {
  // Closed here because m_Request is about to take the target's handle; the old one would
  // otherwise be lost.
  if (m_Request) m_Api.InternetCloseHandle(m_Request);
  m_Request = nullptr;
  m_PendingHandleSlot = nullptr;
  {
    // The callback thread writes the same buffer and counter when the library reports a redirect.
    CQueueLock lock;
    const size_t n = std::min(target.size(), sizeof m_RedirectURL - 1);
    std::memcpy(m_RedirectURL, target.data(), n);
    m_RedirectURL[n] = 0;
    ++m_RedirectCount;
  }
  char shown[256];
  CopyInfoString(shown, target.c_str(), 0);
  m_StatusText.Format(RedirectedText().GetText(), shown);
  // From here on the target is the current address: the next relative Location is resolved against
  // it and RedirectAllowed compares with it.
  m_URL = target.c_str();
  m_ContentLength = -1;
  m_ResponseChecked = false;
  m_Chunked = false;
  // RunTransferStep's loop goes on with resume false, so the target is opened within the same
  // step.
  m_State = OpenURL;
  return true;
}

// Keeps the first error, so a later and more general failure does not hide the cause. Returns
// false so that callers can write "return Fail(...)".
bool CWinINetConnection::Fail(ETransferError error) {
  m_Succeeded = false;
  if (m_Error == ETransferError::None) m_Error = error;
  return false;
}

// The differences are unsigned, so they survive a wrap of the tick counter: from 0xFFFFFFF0 to
// 0x10 is 0x20, 32 ticks. The total time is tested first, so it is the one reported when both
// bounds have passed.
ETransferError CWinINetConnection::BoundPassed() const {
  const CTransferBounds& bounds = GetTransferBounds();
  const uint32_t now = qlp::WallTickCount();
  if (now - m_StartTicks >= bounds.MaxTransferMilliseconds) return ETransferError::TimedOut;
  if (now - m_LastProgressTicks >= bounds.MaxStallMilliseconds) return ETransferError::Stalled;
  return ETransferError::None;
}

// One debugger line per failed transfer: why, and where (never the form).
void CWinINetConnection::ReportFailure() {
  std::string scheme, host;
  // A post is described by its server fields, since it has no address in m_URL.
  if (m_IsPost) {
    scheme = m_Secure ? "https" : "http";
    host = m_ServerName.GetText();
  } else if (!SplitSchemeAndHost(m_URL.GetText(), &scheme, &host)) {
    scheme = "?";
  }
  CTextString line;
  line.Format("Web %s failed: %s (%s://%s)\n", m_IsPost ? "post" : "download",
              DescribeTransferError(m_Error == ETransferError::None ? ETransferError::Connection : m_Error),
              scheme.c_str(), host.c_str());
  qlp::DebugOutput(line.GetText());
}

// ---------------------------------------------------------------- starting transfers

void CWinINetConnection::BeginDownload(const char* url, CFileHandle* stream, bool direct,
                                       CInternetSecurityInfo* security) {
  // The id is dropped, so the outcome is followed through IsTransferDone. A caller that must tell
  // transfers apart takes TryBeginDownload and GetTransferResult.
  StartDownload(direct ? CTextString(url) : MakeRedirectURL(url), stream, security);
}

void CWinINetConnection::BeginPost(const char* server, int port, bool secure, const char* path, const char* form,
                                   CFileHandle* stream, CInternetSecurityInfo* security) {
  StartPost(server, port, secure, path, form, stream, security);
}

// Stores the outcome of the transfer before it, then gives out a new id and resets the error, the
// redirect count and the clocks. The polled starts call it only after IsTransferDone, so that the
// stored outcome is final.
uint32_t CWinINetConnection::NewTransfer(bool post) {
  if (m_TransferId != 0) {
    FinishedTransfer& slot = m_Finished[m_FinishedNext];
    slot.Id = m_TransferId;
    slot.Succeeded = m_Succeeded;
    slot.Error = m_Succeeded ? ETransferError::None
                             : (m_Error == ETransferError::None ? ETransferError::Connection : m_Error);
    // A ring: the newest outcome replaces the oldest of kRememberedTransfers.
    m_FinishedNext = (m_FinishedNext + 1) % kRememberedTransfers;
  }
  m_TransferId = m_NextTransferId++;
  // 0 means "no transfer", so the id counter steps over it when it wraps.
  if (m_NextTransferId == 0) m_NextTransferId = 1;
  m_IsPost = post;
  m_Error = ETransferError::None;
  m_RedirectError = ETransferError::None;
  m_RedirectsFollowed = 0;
  m_StartTicks = m_LastProgressTicks = qlp::WallTickCount();
  return m_TransferId;
}

// Returns 0 both when another transfer is still running, which goes on undisturbed, and when the
// address is refused. A refusal has already used up an id and stands as the latest transfer, with
// the error Refused.
uint32_t CWinINetConnection::StartDownload(const CTextString& target, CFileHandle* stream,
                                           CInternetSecurityInfo* security) {
  if (!m_Asynchronous) {
    const uint32_t id = NewTransfer(false);
    m_Succeeded = DownloadURLBlocking(target.GetText(), stream, true, security);
    return id;
  }
  if (!IsTransferDone()) return 0;
  NewTransfer(false);
  m_Security = security;
  if (!IsAcceptableUrl(target.GetText())) {
    // Stored for ReportFailure alone; nothing is opened.
    m_URL = target;
    Fail(ETransferError::Refused);
    ReportFailure();
    return 0;
  }
  m_URL = target;
  m_Stream = stream;
  // The fields of an earlier post are cleared; m_Secure in particular would otherwise still affect
  // the request flags.
  m_ServerName.Empty();
  m_Path.Empty();
  m_FormBody.Empty();
  m_Port = 0;
  m_Secure = false;
  m_OutputLimit = GetTransferBounds().MaxDownloadBytes;
  // Allows EndTransfer one new attempt from the last redirect target.
  m_RetriesLeft = 1;
  // The first step runs at once, so the transfer may already have failed when the id is returned;
  // the id then answers with that failure.
  StartTransfer(OpenURL);
  return m_TransferId;
}

uint32_t CWinINetConnection::StartPost(const char* server, int port, bool secure, const char* path, const char* form,
                                       CFileHandle* stream, CInternetSecurityInfo* security) {
  // -1 asks for the scheme's usual port, 443 or 80. This comes before the range check, which
  // refuses other negative numbers.
  if (port == -1) port = secure ? 443 : 80;
  if (!m_Asynchronous) {
    const uint32_t id = NewTransfer(true);
    m_Succeeded = PostFormBlocking(server, port, secure, path, form, stream, security);
    return id;
  }
  if (!IsTransferDone()) return 0;
  NewTransfer(true);
  m_Security = security;
  if (!IsAcceptableServerName(server) || !IsAcceptableRequestPath(path) || port < 0 || port > 65535) {
    // A null server is one reason to get here, so it becomes an empty text for the report.
    m_ServerName = server ? server : "";
    m_Secure = secure;
    Fail(ETransferError::Refused);
    ReportFailure();
    return 0;
  }
  m_ServerName = server;
  m_Path = path;
  m_Port = static_cast<uint16_t>(port);
  m_Secure = secure;
  // A copy in a member, because the library reads the body while HttpSendRequest is pending, after
  // the caller's text may be gone.
  m_FormBody = form ? form : "";
  m_Stream = stream;
  // With m_URL empty, RedirectAllowed compares a target with the server name and m_Secure.
  m_URL.Empty();
  m_OutputLimit = GetTransferBounds().MaxPostReplyBytes;
  m_RetriesLeft = 0;  // a post answered with a redirect fails; nothing is fetched in its place
  StartTransfer(Connect);
  return m_TransferId;
}

// Resets what belongs to one attempt and runs its first step. The id, the start time and the
// redirect count are left alone, so a retry from EndTransfer stays the same transfer under the
// same bounds.
void CWinINetConnection::StartTransfer(InternetTransferState first) {
  m_Started = false;
  m_State = first;
  m_ContentLength = -1;
  m_BytesReceived = 0;
  m_WriteFailed = false;
  m_Error = ETransferError::None;
  m_ResponseChecked = false;
  m_Chunked = false;
  RunTransferStep(false);
}

uint32_t CWinINetConnection::TryBeginDownload(const char* url, CFileHandle* stream) {
  return StartDownload(CTextString(url), stream, nullptr);
}

uint32_t CWinINetConnection::TryBeginPost(const char* server, int port, bool secure, const char* path,
                                          const char* form, CFileHandle* stream) {
  return StartPost(server, port, secure, path, form, stream, nullptr);
}

// Advances the transfer first, so polling this alone is enough to finish it. The id is looked for
// in the current transfer, then among the remembered ones; 0 or an id pushed out of the ring
// answers Cancelled.
CTransferResult CWinINetConnection::GetTransferResult(uint32_t transfer) {
  if (m_Active) RunTransferStep(false);
  CTransferResult result;
  if (transfer != 0 && transfer == m_TransferId) {
    result.Done = !m_Active;
    result.Succeeded = result.Done && m_Succeeded;
    if (result.Done && !m_Succeeded)
      result.Error = m_Error == ETransferError::None ? ETransferError::Connection : m_Error;
    return result;
  }
  for (const FinishedTransfer& finished : m_Finished) {
    if (transfer != 0 && finished.Id == transfer) {
      result.Succeeded = finished.Succeeded;
      result.Error = finished.Error;
      return result;
    }
  }
  result.Error = ETransferError::Cancelled;
  return result;
}

// ---------------------------------------------------------------- polling

bool CWinINetConnection::IsTransferDone() {
  // Polling drives the transfer: nothing is read or started between calls. m_Active is read after
  // the step, because the step may end the transfer or begin its retry.
  if (m_Active) RunTransferStep(false);
  return !m_Active;
}

void CWinINetConnection::GetStatusText(CTextString* out) {
  if (!out) return;
  // Also advances the transfer. The completion text appears once the transfer has ended, whether
  // or not it succeeded.
  if (IsTransferDone()) *out = TransferCompleteText().GetValue();
  else *out = m_StatusText;
}

void CWinINetConnection::CancelTransfer() {
  // If the poll finds the transfer ended, there is nothing to cancel and its outcome stands.
  if (!IsTransferDone()) RunTransferStep(true);
}

float CWinINetConnection::GetPercentage() {
  // An unknown length is -1 and gives 0. Otherwise 512 of 2048 bytes gives 25; the division is
  // done in double, so it is not cut to a whole number.
  if (m_ContentLength <= 0) return 0.0f;
  const double percent = static_cast<double>(m_BytesReceived) / m_ContentLength * 100.0;
  return static_cast<float>(std::clamp(percent, 0.0, 100.0));
}

// To be called before the stream is destroyed while it may be in use. The transfer is cancelled
// first, because ReadData writes through m_Stream, and a cancelled transfer is not retried.
void CWinINetConnection::ForgetStream(CFileHandle* stream) {
  if (!stream || stream != m_Stream) return;
  if (m_Active) RunTransferStep(true);
  m_Stream = nullptr;
}

void CWinINetConnection::ShutDown() {
  if (m_Active) {
    // The callback is removed before the handles are closed, so that closing them brings no more
    // notices for this client.
    for (qlp::InetHandle handle : {m_Request, m_Connect, m_Internet})
      if (handle) m_Api.InternetSetStatusCallback(handle, nullptr);
    RunTransferStep(true);
  }
  CQueueLock lock;
  // A callback that was already under way then finds no client with its context, and what it
  // queued earlier is dropped.
  m_Context = 0;
  m_Queue.clear();
}

// ---------------------------------------------------------------- the engine

void CWinINetConnection::RunTransferStep(bool cancel) {
  DrainQueue();
  if (m_Active && !cancel) {
    // A broken redirect rule is reported ahead of a time bound.
    const ETransferError error = m_RedirectError != ETransferError::None ? m_RedirectError : BoundPassed();
    if (error != ETransferError::None) {
      Fail(error);
      EndTransfer(true);
      return;
    }
  }
  if (!m_Started) {
    if (!m_Available) {
      Fail(ETransferError::Connection);
      ReportFailure();
      return;
    }
    {
      // The new context must be in place before the handle exists. It also cuts off late notices
      // of an earlier attempt, whose context no longer matches.
      CQueueLock lock;
      m_RedirectCount = 0;
      m_Context = g_NextContext++;
      if (g_NextContext == 0) g_NextContext = 1;
    }
    const CTextString agent = GetDllVersionText();
    // The asynchronous flag makes later calls on this handle return at once with "pending" and
    // report their end through the callback.
    m_Internet = m_Api.InternetOpen(agent.GetText(), qlp::kInetOpenTypePreconfig, nullptr, nullptr,
                                    qlp::kInetFlagAsync);
    if (!m_Internet) {
      Fail(ETransferError::Connection);
      ReportFailure();
      return;
    }
    // The library signals failure with the callback value -1. Null is a normal answer, meaning
    // that no callback was set before.
    const auto invalid = reinterpret_cast<qlp::InetStatusCallback>(static_cast<intptr_t>(-1));
    if (m_Api.InternetSetStatusCallback(m_Internet, &CWinINetConnection::InternetStatusCallback) == invalid) {
      m_Api.InternetCloseHandle(m_Internet);
      m_Internet = nullptr;
      Fail(ETransferError::Connection);
      ReportFailure();
      return;
    }
    m_Connect = m_Request = nullptr;
    m_PendingHandleSlot = nullptr;
    m_StatusText.Empty();
    m_Ready = true;
  }
  if (!m_Ready && !cancel) return;
  if (!m_Active) {
    // Provisional: EnterReadData sets it to false again, and it becomes true once a block has been
    // written.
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
    Fail(ETransferError::Cancelled);
    EndTransfer(true);
    return;
  }
  for (;;) {
    bool done = false;
    // False means the step must stop, because a call is pending or the step's share is used up.
    // True with done unset goes straight on to the next state.
    if (!IssueCall(resume, &done)) {
      if (m_Yielded) return;  // the next poll reads on
      // The completion may already be queued, but it is applied only by a later DrainQueue, so
      // clearing m_Ready here cannot lose it.
      m_Ready = false;  // a call is pending
      m_CompletionResult = 1;
      return;
    }
    if (done) break;
    // The completed call has been consumed; the next state must issue its own.
    resume = false;
  }
  EndTransfer(false);
}

// Runs the current state once. With resume false it issues the state's call; with resume true that
// call has completed, and only what follows it is done. A failure returns true with *done set, so
// that the loop ends and EndTransfer decides on a retry.
bool CWinINetConnection::IssueCall(bool resume, bool* done) {
  // Must be asked directly after the failed call, before another library call replaces the last
  // error.
  const auto pending = [this] { return m_Library.LastError() == qlp::kInetErrorIoPending; };
  const auto fail = [this, done](ETransferError error) {
    Fail(error);
    *done = true;
    return true;
  };
  const uintptr_t context = m_Context;
  const uint32_t requestFlags = qlp::kInetFlagNoAutoRedirect | (m_Secure ? qlp::kInetFlagSecure : 0);
  // While reading, the failure means that the body was cut; before that, that no connection or
  // reply came.
  if (resume && m_CompletionResult == 0)  // the pending call failed
    return fail(m_State == ReadData ? ETransferError::Cut : ETransferError::Connection);
  switch (m_State) {
    case OpenURL:
      if (!resume) {
        // Redirects are followed here, under our rules, never by the library.
        m_ConnectionCloses = 0;
        m_Request = m_Api.InternetOpenUrl(m_Internet, m_URL.GetText(), nullptr, 0,
                                          m_OpenUrlFlags | qlp::kInetFlagNoAutoRedirect, context);
        m_Started = true;
        if (!m_Request) {
          if (!pending()) return fail(ETransferError::Connection);
          // The handle arrives with a notice. Even if that was queued already it is applied by a
          // later poll, so the slot is set in time.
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
          if (!pending()) return fail(ETransferError::Connection);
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
                                          requestFlags, context);
        if (!m_Request) {
          if (!pending()) return fail(ETransferError::Connection);
          m_PendingHandleSlot = &m_Request;
          return false;
        }
      }
      m_State = SendRequest;
      return true;
    case SendRequest:
      if (!resume) {
        // The length passed leaves out the array's terminator.
        static const char header[] = "Content-Type: application/x-www-form-urlencoded";
        m_ConnectionCloses = 0;
        if (!m_Api.HttpSendRequest(m_Request, header, sizeof header - 1, const_cast<char*>(m_FormBody.GetText()),
                                   static_cast<uint32_t>(m_FormBody.GetLength()))) {
          if (!pending()) return fail(ETransferError::Connection);
          return false;
        }
      }
      // Key and certificate are asked for only when the caller wants them and the post is
      // encrypted.
      if (m_Api.InternetQueryOption && m_Security && m_Secure) m_State = QueryKeyBits;
      else EnterReadData();
      return true;
    case QueryKeyBits: {
      bool ok = false;
      if (!resume) {
        // The value and its length are members because a pending query writes them after this call
        // has returned.
        m_KeyBits = 0;
        m_OptionLength = sizeof m_KeyBits;
        ok = m_Api.InternetQueryOption(m_Request, qlp::kInetOptionSecurityKeyBitness, &m_KeyBits, &m_OptionLength);
        if (!ok && pending()) return false;
      }
      // A query that fails outright leaves the caller's value alone and does not fail the
      // transfer.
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
        if (!m_ResponseChecked) {
          bool redirected = false;
          // CheckResponse has recorded the reason already, so passing m_Error on keeps it.
          if (!CheckResponse(&redirected)) return fail(m_Error);
          if (redirected) return true;  // opens the target next
        }
        m_Read->length = 0;
        if (!m_Api.InternetReadFile(m_Request, m_Read->block, sizeof m_Read->block, &m_Read->length)) {
          if (!pending()) return fail(ETransferError::Cut);
          // Tells CloseHandles that the library may still write into this block.
          m_ReadPending = true;
          return false;
        }
      }
      m_ReadPending = false;
      const uint32_t n = std::min<uint32_t>(m_Read->length, sizeof m_Read->block);
      if (n == 0) {
        // The end of the body: success when a chunk came and nothing announced is missing.
        if (m_BytesReceived == 0) return fail(ETransferError::EmptyBody);
        if (m_ContentLength > 0 && m_BytesReceived < m_ContentLength) return fail(ETransferError::Cut);
        if (ChunkedBodyWasCut()) return fail(ETransferError::Cut);
        *done = true;
        return true;
      }
      // Added in 64 bits, so the sum cannot overflow; the stored count stops at INT_MAX.
      const uint64_t total = static_cast<uint64_t>(m_BytesReceived) + n;
      m_BytesReceived = total > INT_MAX ? INT_MAX : static_cast<int>(total);
      m_LastProgressTicks = qlp::WallTickCount();
      // Tested before the write, so bytes beyond the limit or the announced length do not reach
      // the stream.
      if (total > m_OutputLimit || (m_ContentLength > 0 && total > static_cast<uint64_t>(m_ContentLength)))
        return fail(ETransferError::TooLarge);
      if (!m_Stream || m_Stream->Write(m_Read->block, n) != n) {
        m_WriteFailed = true;
        return fail(ETransferError::WriteFailed);
      }
      m_Succeeded = true;
      m_StepBytes += n;
      // The clock is read only when this block carried the step's count over a multiple of 65536.
      // With blocks of 4096 bytes, a count of 65536 leaves 0, less than 4096, and asks; 69632
      // leaves 4096 and does not.
      if (m_StepBytes >= kMaxBytesPerStep || ((m_StepBytes & 0xFFFF) < n && StepTimeIsUp())) {
        // Distinguishes this stop from a pending call: m_Ready stays true, and the next poll
        // issues a new read instead of resuming one.
        m_Yielded = true;
        return false;
      }
      return true;
    }
  }
  return fail(ETransferError::Connection);
}

bool CWinINetConnection::StepTimeIsUp() const {
  const uint64_t frequency = GetPerformanceFrequency();
  // Multiplied out to avoid a division: at 10,000,000 counts a second and a limit of 2 ms, 20,000
  // counts times 1000 equals 10,000,000 times 2, so time is up. A frequency of 0 leaves the byte
  // limit alone to end the step.
  return frequency && (GetPerformanceCounter() - m_StepStart) * 1000 >= frequency * kMaxMillisecondsPerStep;
}

void CWinINetConnection::EnterReadData() {
  // Success has to be earned by a written block, so a reply without a body does not count as one.
  m_Succeeded = false;
  m_State = ReadData;
}

void CWinINetConnection::CloseHandles() {
  // Closed from the inside out, the request before its connection and the connection before the
  // session.
  for (qlp::InetHandle* handle : {&m_Request, &m_Connect, &m_Internet}) {
    if (*handle) m_Api.InternetCloseHandle(*handle);
    *handle = nullptr;
  }
  m_PendingHandleSlot = nullptr;
  if (m_ReadPending) {
    // The library may still write into the block of a pending read after the handle is closed, so
    // the block is set aside instead of freed and the next transfer gets a new one.
    m_AbandonedReads.push_back(std::move(m_Read));
    m_Read = std::make_unique<CReadTarget>();
    m_ReadPending = false;
  }
}

// A target must have the scheme and host of the current address, or of the post's server. A change
// from http to https on the same host is therefore refused too.
bool CWinINetConnection::RedirectAllowed(const char* target) const {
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
  // A memory stream that cannot be shortened is reset instead; the cast relies on IsInMemory.
  if (!m_Stream->SetLength(0) && m_Stream->GetStream()->IsInMemory())
    static_cast<CMemoryStream*>(m_Stream->GetStream())->Reset();
}

void CWinINetConnection::EndTransfer(bool cancelled) {
  m_Active = false;
  SetWebTransferActive(false);
  // Comes before the retry below, which opens handles of its own in the same members.
  CloseHandles();
  int redirects = 0;
  char target[sizeof m_RedirectURL];
  {
    // The callback thread writes both, so they are copied under the lock; the retry works from the
    // copy.
    CQueueLock lock;
    redirects = m_RedirectCount;
    std::memcpy(target, m_RedirectURL, sizeof target);
  }
  if (m_Succeeded) return;
  // A redirected download that failed on the way is fetched once more from
  // the last target; a bound, a refused redirect or a cancel ends it.
  const bool retryable = m_Error == ETransferError::Connection || m_Error == ETransferError::Cut ||
                         m_Error == ETransferError::EmptyBody || m_Error == ETransferError::Status;
  // A post has no retries left from its start, so only downloads pass this test. The target is
  // checked again because the library's own notices can have written it.
  if (cancelled || !retryable || redirects <= 0 || m_RetriesLeft <= 0 || !m_Stream || !RedirectAllowed(target)) {
    ReportFailure();
    return;
  }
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
  // Runs the retry's first step from within this call, so m_Active may be true again on return.
  // The nesting ends there, since m_RetriesLeft is now one lower.
  StartTransfer(OpenURL);
}

// ---------------------------------------------------------------- blocking transfers

namespace {
// Reads the body into stream, at most limit bytes.
template <class Api>
bool ReadAllToStream(const Api& api, qlp::InetHandle handle, CFileHandle* stream, uint32_t limit) {
  uint8_t block[1024];
  uint64_t total = 0;
  for (;;) {
    uint32_t n = 0;
    if (!api.InternetReadFile(handle, block, sizeof block, &n)) return false;
    if (n == 0) return true;
    n = std::min<uint32_t>(n, sizeof block);
    total += n;
    // The limit is tested before the write, so the stream gets at most limit bytes.
    if (total > limit || !stream || stream->Write(block, n) != n) return false;
  }
}

// A redirect answer is never followed or taken as the body.
template <class Api>
bool AnsweredWithRedirect(const Api& api, qlp::InetHandle request) {
  uint32_t code = 0, size = sizeof code;
  // Answers false when the status cannot be asked, and the reply is then read as a body.
  return api.HttpQueryInfo &&
         api.HttpQueryInfo(request, qlp::kHttpQueryStatusCode | qlp::kHttpQueryFlagNumber, &code, &size, nullptr) &&
         IsRedirectStatus(code);
}
}  // namespace

bool CWinINetConnection::DownloadURLBlocking(const char* url, CFileHandle* stream, bool direct,
                                             CInternetSecurityInfo* security) {
  const CTextString target = direct ? CTextString(url) : MakeRedirectURL(url);
  if (!m_Available || !IsAcceptableUrl(target.GetText())) return false;
  const CTextString agent = GetDllVersionText();
  // Without the asynchronous flag each call waits for its result. The request's context is 0, so
  // none of it enters the status queue.
  qlp::InetHandle internet = m_Api.InternetOpen(agent.GetText(), qlp::kInetOpenTypePreconfig, nullptr, nullptr, 0);
  if (!internet) return false;
  qlp::InetHandle request =
      m_Api.InternetOpenUrl(internet, target.GetText(), nullptr, 0, qlp::kInetFlagNoAutoRedirect, 0);
  if (!request) {
    m_Api.InternetCloseHandle(internet);
    return false;
  }
  // This form does not ask for key or certificate; it clears the caller's record so that no
  // earlier details remain in it.
  if (security) {
    security->KeyBits = 0;
    security->Subject.Empty();
    security->Issuer.Empty();
  }
  const bool ok = !AnsweredWithRedirect(m_Api, request) &&
                  ReadAllToStream(m_Api, request, stream, GetTransferBounds().MaxDownloadBytes);
  m_Api.InternetCloseHandle(request);
  m_Api.InternetCloseHandle(internet);
  return ok;
}

bool CWinINetConnection::PostFormBlocking(const char* server, int port, bool secure, const char* path,
                                          const char* form, CFileHandle* stream, CInternetSecurityInfo* security) {
  // Repeats StartPost's rule, for callers that come here directly.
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
                                    qlp::kInetFlagNoAutoRedirect | (secure ? qlp::kInetFlagSecure : 0), 0);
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
      ok = !AnsweredWithRedirect(m_Api, request) &&
           ReadAllToStream(m_Api, request, stream, GetTransferBounds().MaxPostReplyBytes);
    }
  }
  // Any of the three may be null, depending on how far the post got; they are closed from the
  // request outwards.
  for (qlp::InetHandle handle : {request, connect, internet})
    if (handle) m_Api.InternetCloseHandle(handle);
  return ok;
}

// Returns the text with its escapes decoded by the library, or an empty text when the library is
// unavailable, the input is null, empty or longer than 1,048,576 characters, or the call fails.
CTextString CWinINetConnection::DecodeURL(const char* text) {
  CTextString out;
  if (!m_Available || !text) return out;
  const size_t n = std::strlen(text);
  if (n == 0 || n > (1u << 20)) return out;
  // Three times the input plus a terminator; the length bound above keeps this at 3,145,729 at
  // most, which fits the int that GetBufferDiscard takes.
  uint32_t room = static_cast<uint32_t>(n * 3 + 1);
  char* buffer = out.GetBufferDiscard(static_cast<int>(room));
  if (!m_Api.InternetCanonicalizeUrl(text, buffer, &room, qlp::kIcuDecode | qlp::kIcuNoEncode)) {
    buffer[0] = 0;
    out.ReleaseBuffer(0);
    return out;
  }
  // On success room holds the length written. It is limited to n * 3, the last index of the
  // buffer, before the terminator is set.
  buffer[std::min<size_t>(room, n * 3)] = 0;
  out.ReleaseBuffer(-1);
  return out;
}

}  // namespace ql
