// The internet client's library on Linux: the table's entry points built on
// libcurl's multi interface. One worker thread runs every transfer; calls on
// asynchronous handles answer "pending" and their outcome reaches the status
// callback as request-complete notifications, as the Windows library does.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/InternetApi.h"
#include "platform/PlatformInternal.h"

namespace qlp {
namespace {

// Serves WinINet-style calls with libcurl, using handles that are plain pointers checked against a
// set of live ones. Entry points run on the caller's thread, change handles under one mutex and
// leave transfers to a worker through queues for adding, resuming and removing. On that worker,
// libcurl's callbacks store headers and body in the request's handle and collect notes, which
// reach the application once the mutex is free. Synchronous calls wait on a condition variable
// until the worker has made progress. A request is opened from an internet handle directly or
// through a connect handle, then read and closed.
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorIncorrectHandleState = 12019;
constexpr uint32_t kErrorRedirectFailed = 12156;
constexpr size_t kPauseAbove = 1024 * 1024;  // buffered bytes not yet read
// Lies well below kPauseAbove so that a transfer does not stop and start again with each small
// read.
constexpr size_t kResumeBelow = 256 * 1024;
constexpr long kMaxRedirects = 10;
constexpr long kConnectTimeoutMs = 60000;
constexpr long kReceiveTimeoutSeconds = 30;

// Kept per thread, so a caller must ask on the thread whose call failed. Outcomes of pending calls
// travel in the request-complete notification instead.
thread_local uint32_t t_LastError = 0;
uint32_t CurlLastError() { return t_LastError; }
void SetLastError(uint32_t error) { t_LastError = error; }

enum class Kind { Internet, Connect, Request };
// The one asynchronous operation a request may have outstanding. It goes back to None before the
// completion is queued, so each operation is completed once.
enum class Pending { None, Open, Send, Read };

// One struct serves the three kinds; kind tells which fields matter. Settings taken from a parent
// are copied, so a child holds no pointer to it. The fields that callers and worker share are read
// and written under m_Mutex once the request has been launched.
struct Handle {
  Kind kind = Kind::Internet;
  InetStatusCallback callback = nullptr;
  uintptr_t context = 0;
  bool async = false;
  std::string agent;  // internet handles
  std::string server;  // connect handles
  uint16_t port = 0;
  bool secure = false;
  // Requests.
  std::string url, verb = "GET", acceptHeader, body;
  std::vector<std::string> extraHeaders;
  bool openedByUrl = false;
  // Without INTERNET_FLAG_NO_AUTO_REDIRECT a GET follows redirects of its own
  // scheme; a POST never follows one, so its body is never sent again.
  bool followRedirects = true;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  char errorText[CURL_ERROR_SIZE] = {};
  // "added" means the worker has put the easy handle into the multi handle. "closed" means the
  // application gave the handle up; the struct may live on until the worker has let go of it.
  bool added = false, closed = false;
  // headersDone refers to the final response, not to a redirect or a 1xx answer. finished means
  // that the transfer ended, with error telling how; unread bytes may still be buffered then.
  bool headersDone = false, finished = false, paused = false, sawResponse = false, sentConnected = false;
  uint32_t error = 0;
  long status = 0;
  std::string contentLength, location, transferEncoding, currentUrl;
  uint32_t headerBytes = 0;
  std::string received;
  // Bytes before readPos have been handed out already; the unread ones run from there to the end
  // of received.
  size_t readPos = 0;
  Pending pending = Pending::None;
  // This and readOut point into the caller's memory, which must stay valid until the pending read
  // completes.
  void* readBuffer = nullptr;
  uint32_t readSize = 0;
  uint32_t* readOut = nullptr;

  size_t Buffered() const { return received.size() - readPos; }
};

// A notification made under the lock and delivered after it is released.
struct Note {
  InetStatusCallback callback;
  uintptr_t context;
  Handle* handle;
  uint32_t status;
  bool hasInfo;
  std::vector<uint8_t> info;
};

// Owns the worker, the multi handle and the handles given to applications. The multi handle is
// driven by the worker alone while it runs; other threads only queue work under m_Mutex and wake
// it.
class CCurlBackEnd {
 public:
  // libcurl (and the TLS library, whose exit handler must run after this
  // object has stopped the worker) is set up before the object is complete.
  CCurlBackEnd() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CCurlBackEnd() {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      // Set under the lock because the worker reads it there. The wakeup then ends a poll that
      // could otherwise last up to a second.
      m_Stop = true;
    }
    if (m_Multi) curl_multi_wakeup(m_Multi);
    if (m_Worker.joinable()) m_Worker.join();
    // The worker has been joined, so no lock is needed from here on. Closing moves a handle out of
    // m_Live before it enters m_Removing, so none is freed twice.
    for (Handle* h : m_Live) {
      if (h->easy) {
        if (h->added) curl_multi_remove_handle(m_Multi, h->easy);
        curl_easy_cleanup(h->easy);
      }
      curl_slist_free_all(h->headers);
      delete h;
    }
    for (Handle* h : m_Removing) Destroy(h);
    if (m_Multi) curl_multi_cleanup(m_Multi);
    curl_global_cleanup();
  }

  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  // The test of whether a handle is valid: membership is checked by pointer value, before anything
  // is read through the pointer.
  std::set<Handle*> m_Live;
  // Work for the worker's next round, filled under the lock.
  std::vector<Handle*> m_Adding, m_Removing, m_Unpausing;
  CURLM* m_Multi = nullptr;
  std::thread m_Worker;
  bool m_Stop = false;
  std::string m_TrustFile;
  // Tells "no file was chosen", where the environment variable counts, from a choice made through
  // SetInternetTrustFile.
  bool m_TrustFileSet = false;

  // Lock held.
  void StartWorker() {
    // The multi handle doubles as the mark that the worker has been started, so later calls do
    // nothing.
    if (m_Multi) return;
    m_Multi = curl_multi_init();
    m_Worker = std::thread([this] { Run(); });
  }

  Handle* Find(InetHandle handle, Kind kind) {
    auto* h = static_cast<Handle*>(handle);
    // The order matters: kind may be read only after m_Live has confirmed that the object still
    // exists.
    if (!h || !m_Live.count(h) || h->kind != kind) return nullptr;
    return h;
  }

  // Queues a note and copies the info bytes, because the caller's variable is gone by the time of
  // delivery. Handles without a callback or already closed get no new notes, so a closing note
  // must be queued before closed is set.
  static void Emit(std::vector<Note>* out, Handle* h, uint32_t status, const void* info, size_t length) {
    if (!h->callback || h->closed) return;
    Note note{h->callback, h->context, h, status, info != nullptr, {}};
    if (info) note.info.assign(static_cast<const uint8_t*>(info), static_cast<const uint8_t*>(info) + length);
    out->push_back(std::move(note));
  }
  static void EmitText(std::vector<Note>* out, Handle* h, uint32_t status, const std::string& text) {
    Emit(out, h, status, text.c_str(), text.size() + 1);
  }
  static void EmitResult(std::vector<Note>* out, Handle* h, uintptr_t result, uint32_t error) {
    const InetAsyncResult info{result, error};
    Emit(out, h, kInetStatusRequestComplete, &info, sizeof info);
  }
  // Must run without m_Mutex: a callback may call the entry points, which lock that mutex, and it
  // is not recursive. The notes carry their own copies of callback and context, so the handle is
  // passed on but not read.
  static void Deliver(const std::vector<Note>& notes) {
    for (const Note& n : notes)
      n.callback(n.handle, n.context, n.status, n.hasInfo ? const_cast<uint8_t*>(n.info.data()) : nullptr,
                 static_cast<uint32_t>(n.info.size()));
  }

  // Moves buffered bytes into a pending read; lock held.
  void FillPendingRead(Handle* h, std::vector<Note>* out) {
    if (h->pending != Pending::Read) return;
    const size_t n = std::min<size_t>(h->readSize, h->Buffered());
    // Nothing to hand over and more may come, so the read stays pending.
    if (n == 0 && !h->finished) return;
    if (n > 0) {
      std::memcpy(h->readBuffer, h->received.data() + h->readPos, n);
      ConsumeBytes(h, n);
    }
    *h->readOut = static_cast<uint32_t>(n);
    h->pending = Pending::None;
    // An error is reported only when no bytes are left; data that came before the failure is
    // delivered first. Zero bytes without an error mean the end of the body.
    const bool failed = n == 0 && h->error != 0;
    EmitResult(out, h, failed ? 0 : 1, failed ? h->error : 0);
  }

  // Marks n bytes as read, and wakes a paused transfer when little is left. With 300000 bytes
  // buffered, a read of 40000 leaves 260000, below the limit of 262144, so the transfer resumes.
  void ConsumeBytes(Handle* h, size_t n) {
    h->readPos += n;
    if (h->readPos == h->received.size()) {
      h->received.clear();
      h->readPos = 0;
    } else if (h->readPos > kResumeBelow) {
      // Moving the rest to the front costs a copy, so it waits until more than kResumeBelow bytes
      // have been read.
      h->received.erase(0, h->readPos);
      h->readPos = 0;
    }
    if (h->paused && h->Buffered() < kResumeBelow && !h->finished) {
      h->paused = false;
      // The easy handle belongs to the worker's thread, so resuming is queued rather than done
      // here.
      m_Unpausing.push_back(h);
      curl_multi_wakeup(m_Multi);
    }
  }

  // The response headers are complete: a pending open or send completes.
  void CompleteHeaders(Handle* h, std::vector<Note>* out) {
    h->headersDone = true;
    if (h->pending == Pending::Open || h->pending == Pending::Send) {
      // An open answers with the new handle itself, a send with 1 for success.
      const uintptr_t result = h->pending == Pending::Open ? reinterpret_cast<uintptr_t>(h) : 1;
      h->pending = Pending::None;
      EmitResult(out, h, result, 0);
    }
    m_Changed.notify_all();
  }

  // Records how a transfer ended and completes what still waits for it. An open or send is still
  // pending here when the transfer ended before CompleteHeaders ran, for instance after a failed
  // connection.
  void Finish(Handle* h, CURLcode code, std::vector<Note>* out) {
    h->finished = true;
    h->error = code == CURLE_OK ? 0 : MapError(code, h->errorText);
    if (h->pending == Pending::Open || h->pending == Pending::Send) {
      const uintptr_t result = h->error ? 0 : (h->pending == Pending::Open ? reinterpret_cast<uintptr_t>(h) : 1);
      h->pending = Pending::None;
      if (!h->error) h->headersDone = true;
      EmitResult(out, h, result, h->error);
    }
    // Comes after finished and error are set, since it uses both to tell the end of the body from
    // a failure.
    FillPendingRead(h, out);
    m_Changed.notify_all();
  }

  // Turns libcurl's result into the error numbers callers expect. Codes that are not listed count
  // as an invalid server response.
  static uint32_t MapError(CURLcode code, const char* text) {
    switch (code) {
      case CURLE_COULDNT_RESOLVE_HOST: return kInetErrorNameNotResolved;
      case CURLE_COULDNT_CONNECT: return kInetErrorCannotConnect;
      case CURLE_OPERATION_TIMEDOUT: return kInetErrorTimeout;
      case CURLE_UNSUPPORTED_PROTOCOL: return kInetErrorUnrecognizedScheme;
      case CURLE_URL_MALFORMAT: return kInetErrorInvalidUrl;
      case CURLE_TOO_MANY_REDIRECTS: return kErrorRedirectFailed;
      case CURLE_PEER_FAILED_VERIFICATION:
        // libcurl has one code for a failed peer check, so its message text has to tell a wrong
        // host name from an untrusted certificate.
        return std::strstr(text, "name") ? kInetErrorCertCommonNameInvalid : kInetErrorCertUntrusted;
      case CURLE_SSL_CONNECT_ERROR: return kInetErrorCertUntrusted;
      case CURLE_WRITE_ERROR:
      case CURLE_ABORTED_BY_CALLBACK: return kInetErrorOperationCancelled;
      case CURLE_RECV_ERROR:
      case CURLE_SEND_ERROR:
      case CURLE_PARTIAL_FILE:
      case CURLE_GOT_NOTHING: return kInetErrorConnectionAborted;
      default: return kInetErrorInvalidServerResponse;
    }
  }

  // ------------------------------------------------------------ libcurl callbacks (worker thread)
  std::vector<Note> m_Outbox;  // worker only

  static size_t OnWrite(char* data, size_t size, size_t count, void* user) {
    auto* h = static_cast<Handle*>(user);
    CCurlBackEnd& self = Get();
    std::lock_guard<std::mutex> lock(self.m_Mutex);
    // Taking fewer bytes than offered makes libcurl abort the transfer, which is what a closed
    // handle wants.
    if (h->closed) return 0;
    const size_t n = size * count;
    if (h->Buffered() >= kPauseAbove) {
      h->paused = true;
      // libcurl keeps this block and offers it again after resuming, so it must not be stored now.
      // The limit is checked before appending, so the buffer can pass it by part of one block.
      return CURL_WRITEFUNC_PAUSE;
    }
    h->received.append(data, n);
    self.FillPendingRead(h, &self.m_Outbox);
    self.m_Changed.notify_all();
    return n;
  }

  // Called once per header line, for each response in a chain of redirects and for 1xx answers
  // too. The status line starts a response afresh, the blank line ends it, and the lines between
  // fill in the few headers that can be queried.
  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* h = static_cast<Handle*>(user);
    CCurlBackEnd& self = Get();
    const size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    std::lock_guard<std::mutex> lock(self.m_Mutex);
    if (h->closed) return 0;
    std::vector<Note>* out = &self.m_Outbox;
    if (line.compare(0, 5, "HTTP/") == 0) {
      const size_t blank = line.find(' ');
      // "HTTP/1.1 200 OK" gives 200, the number after the first blank.
      h->status = blank == std::string::npos ? 0 : std::strtol(line.c_str() + blank + 1, nullptr, 10);
      h->contentLength.clear();
      h->location.clear();
      h->transferEncoding.clear();
      h->headerBytes = 0;
      if (!h->sawResponse) Emit(out, h, kInetStatusReceivingResponse, nullptr, 0);
      h->sawResponse = true;
    } else if (line.empty()) {
      // An interim answer such as 100 is followed by the real response, so nothing completes yet.
      if (h->status >= 100 && h->status < 200) return n;
      // libcurl goes on to the next address by itself, so these headers must not complete the open
      // or send. Without a Location there is nowhere to go, and the response counts as final.
      const bool redirect = h->followRedirects &&
                            (h->status == 301 || h->status == 302 || h->status == 303 || h->status == 307 ||
                             h->status == 308) && !h->location.empty();
      if (redirect) {
        const std::string target = Resolve(h->currentUrl, h->location);
        if (!target.empty()) {
          // Remembered because the next Location may be relative to this address, not to the first
          // one.
          h->currentUrl = target;
          EmitText(out, h, kInetStatusRedirect, target);
        }
        return n;
      }
      const uint32_t bytes = h->headerBytes;
      Emit(out, h, kInetStatusResponseReceived, &bytes, sizeof bytes);
      self.CompleteHeaders(h, out);
    } else {
      const size_t colon = line.find(':');
      if (colon != std::string::npos) {
        const std::string name = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        // For a value of blanks only, find_first_not_of returns npos and the whole value is
        // erased.
        value.erase(0, value.find_first_not_of(" \t"));
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        if (internal::EqualsNoCase(name, "Content-Length")) h->contentLength = value;
        else if (internal::EqualsNoCase(name, "Location")) h->location = value;
        else if (internal::EqualsNoCase(name, "Transfer-Encoding")) h->transferEncoding = value;
      }
    }
    h->headerBytes += static_cast<uint32_t>(n);
    return n;
  }

  // Reports progress as request headers go out, since libcurl passes them here as
  // CURLINFO_HEADER_OUT. The connected note is sent once per handle, the sending and sent notes
  // again for each request that follows a redirect.
  static int OnDebug(CURL*, curl_infotype type, char*, size_t size, void* user) {
    if (type != CURLINFO_HEADER_OUT) return 0;
    auto* h = static_cast<Handle*>(user);
    CCurlBackEnd& self = Get();
    std::lock_guard<std::mutex> lock(self.m_Mutex);
    if (h->closed) return 0;
    char* ip = nullptr;
    curl_easy_getinfo(h->easy, CURLINFO_PRIMARY_IP, &ip);
    if (!h->sentConnected) EmitText(&self.m_Outbox, h, kInetStatusConnectedToServer, ip ? ip : "");
    h->sentConnected = true;
    Emit(&self.m_Outbox, h, kInetStatusSendingRequest, nullptr, 0);
    const uint32_t sent = static_cast<uint32_t>(size);
    Emit(&self.m_Outbox, h, kInetStatusRequestSent, &sent, sizeof sent);
    return 0;
  }

  // Creates the socket in libcurl's place in order to report the numeric address first. For
  // families other than IPv4 and IPv6 the reported text stays empty.
  static curl_socket_t OnOpenSocket(void* user, curlsocktype, struct curl_sockaddr* address) {
    auto* h = static_cast<Handle*>(user);
    char text[INET6_ADDRSTRLEN] = {};
    if (address->family == AF_INET)
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address->addr)->sin_addr, text, sizeof text);
    else if (address->family == AF_INET6)
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address->addr)->sin6_addr, text, sizeof text);
    {
      CCurlBackEnd& self = Get();
      std::lock_guard<std::mutex> lock(self.m_Mutex);
      if (!h->closed) EmitText(&self.m_Outbox, h, kInetStatusConnectingToServer, text);
    }
    // SOCK_CLOEXEC keeps the socket from being inherited by programs this process starts.
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  }

  // Setting a relative address on a URL object that already holds one resolves it: base path
  // "/a/b" with "c" gives "/a/c". The result is empty when either part cannot be parsed.
  static std::string Resolve(const std::string& base, const std::string& location) {
    std::string result;
    CURLU* u = curl_url();
    char* text = nullptr;
    if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK)
      result = text;
    curl_free(text);
    curl_url_cleanup(u);
    return result;
  }

  void Run() {
    std::vector<Handle*> unpausing;
    for (;;) {
      unpausing.clear();
      {
        // The queues are emptied under the lock, but libcurl runs after it is released, because
        // its callbacks take the same mutex.
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Stop) return;
        for (Handle* h : m_Adding) {
          if (h->closed) continue;  // closed before it started: in m_Removing
          curl_multi_add_handle(m_Multi, h->easy);
          h->added = true;
        }
        m_Adding.clear();
        for (Handle* h : m_Unpausing)
          if (!h->closed && h->added) unpausing.push_back(h);
        m_Unpausing.clear();
        for (Handle* h : m_Removing) {
          // A handle closed before its start was never added to the multi handle and is only
          // destroyed.
          if (h->added) curl_multi_remove_handle(m_Multi, h->easy);
          Destroy(h);
        }
        m_Removing.clear();
      }
      // Only this thread destroys handles that joined it, so these stay valid;
      // resuming may run the write callback at once, which takes the lock.
      for (Handle* h : unpausing) curl_easy_pause(h->easy, CURLPAUSE_CONT);
      int running = 0;
      curl_multi_perform(m_Multi, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(m_Multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        Handle* h = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&h));
        std::lock_guard<std::mutex> lock(m_Mutex);
        // A handle may have been closed while libcurl was running; it then waits in m_Removing and
        // gets no completion. A finished transfer stays in the multi handle until its handle is
        // closed.
        if (h && !h->closed) Finish(h, message->data.result, &m_Outbox);
      }
      std::vector<Note> notes;
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Swapped out under the lock and delivered after it. Callbacks run on this thread, so a
        // slow one holds up all transfers.
        notes.swap(m_Outbox);
      }
      Deliver(notes);
      // Sleeps until a socket is ready, a wakeup comes or a second passes. A wakeup sent before
      // this call still ends it at once, so queued work is not left waiting.
      curl_multi_poll(m_Multi, nullptr, 0, 1000, nullptr);
    }
  }

  static void Destroy(Handle* h) {
    if (h->easy) curl_easy_cleanup(h->easy);
    curl_slist_free_all(h->headers);
    delete h;
  }

  // Lock held: the easy handle of a request, ready to join the worker.
  void Prepare(Handle* h) {
    CURL* e = curl_easy_init();
    h->easy = e;
    h->currentUrl = h->url;
    curl_easy_setopt(e, CURLOPT_URL, h->url.c_str());
    // Lets Run find the Handle again from libcurl's completion message.
    curl_easy_setopt(e, CURLOPT_PRIVATE, reinterpret_cast<char*>(h));
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Must come before the FOLLOWLOCATION option below, which reads the flag.
    if (h->verb == "POST") h->followRedirects = false;
    // Redirects stay within the scheme of the first address, so an https request is never led to
    // plain http.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, h->url.compare(0, 8, "https://") == 0 ? "https" : "http");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, h->followRedirects ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    // Together with the next option this ends a transfer that stays below one byte per second for
    // 30 seconds; MapError turns that into a timeout.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, kReceiveTimeoutSeconds);
    // Without this libcurl may use signals for timeouts, which does not suit a program with
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // libcurl writes into the Handle, so the Handle must outlive the easy handle; Destroy frees
    // them in that order.
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, h->errorText);
    curl_easy_setopt(e, CURLOPT_USERAGENT, h->agent.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, h);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, h);
    // libcurl calls the debug function only in verbose mode; nothing is printed, as OnDebug takes
    // the output.
    curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &OnDebug);
    curl_easy_setopt(e, CURLOPT_DEBUGDATA, h);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &OnOpenSocket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, h);
    const char* trust = m_TrustFileSet ? m_TrustFile.c_str() : std::getenv("QL_TRUST_FILE");
    if (trust && *trust) {
      // The extra file joins the system's certificate folder.
      curl_easy_setopt(e, CURLOPT_CAINFO, trust);
      curl_easy_setopt(e, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    h->headers = curl_slist_append(h->headers, h->acceptHeader.empty() ? "Accept:" : h->acceptHeader.c_str());
    // A header name with nothing after the colon removes libcurl's own header. Here that avoids
    // the wait for a "100 Continue" answer before a body is sent.
    h->headers = curl_slist_append(h->headers, "Expect:");
    for (const std::string& line : h->extraHeaders) h->headers = curl_slist_append(h->headers, line.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, h->headers);
    if (h->verb == "POST") {
      // The size has to be set before the body is copied; otherwise libcurl would stop at the
      // first zero byte. The body is sent only with POST.
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(h->body.size()));
      curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, h->body.c_str());
    } else if (h->verb != "GET") {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, h->verb.c_str());
    }
  }

  // Starts the request; for a synchronous handle waits until its headers came.
  // Answers what the call answers.
  bool Launch(Handle* h, Pending kind, std::unique_lock<std::mutex>& lock) {
    Prepare(h);
    m_Adding.push_back(h);
    curl_multi_wakeup(m_Multi);
    if (h->async) {
      // The lock is still held, so the worker cannot reach the headers before the pending kind is
      // recorded.
      h->pending = kind;
      SetLastError(kInetErrorIoPending);
      return false;
    }
    // Waiting releases the lock, which the worker needs to make progress.
    m_Changed.wait(lock, [h] { return h->headersDone || h->finished; });
    // A failure after the headers still counts as a successful start; InternetReadFile reports it
    // once the buffered bytes are used up.
    if (h->error && !h->headersDone) {
      SetLastError(h->error);
      return false;
    }
    return true;
  }

  static CCurlBackEnd& Get() {
    static CCurlBackEnd backEnd;
    return backEnd;
  }
};

CCurlBackEnd& B() { return CCurlBackEnd::Get(); }

// ---------------------------------------------------------------- the entry points

Handle* NewHandle(Kind kind, Handle* parent, uintptr_t context) {
  auto* h = new Handle;
  h->kind = kind;
  h->context = context;
  if (parent) {
    h->callback = parent->callback;
    h->async = parent->async;
    h->agent = parent->agent;
  }
  B().m_Live.insert(h);
  return h;
}

// Tells the application the new handle's value before the creating call returns. The caller
// delivers the note after releasing the lock.
void NotifyCreated(std::vector<Note>* out, Handle* h) {
  const InetAsyncResult info{reinterpret_cast<uintptr_t>(h), 0};
  CCurlBackEnd::Emit(out, h, kInetStatusHandleCreated, &info, sizeof info);
}

InetHandle InternetOpenA(const char* agent, uint32_t, const char*, const char*, uint32_t flags) {
  std::lock_guard<std::mutex> lock(B().m_Mutex);
  B().StartWorker();
  if (!B().m_Multi) {
    SetLastError(kInetErrorInternal);
    return nullptr;
  }
  Handle* h = NewHandle(Kind::Internet, nullptr, 0);
  h->agent = agent ? agent : "";
  h->async = (flags & kInetFlagAsync) != 0;
  return h;
}

InetStatusCallback InternetSetStatusCallback(InetHandle handle, InetStatusCallback callback) {
  std::lock_guard<std::mutex> lock(B().m_Mutex);
  auto* h = static_cast<Handle*>(handle);
  if (!h || !B().m_Live.count(h)) {
    SetLastError(kErrorInvalidHandle);
    // Minus one is WinINet's mark for an invalid status callback; null would read as "none was set
    // before".
    return reinterpret_cast<InetStatusCallback>(static_cast<intptr_t>(-1));
  }
  const InetStatusCallback previous = h->callback;
  h->callback = callback;
  return previous;
}

// Only lower-case schemes pass, which is what Prepare relies on when it compares the first eight
// characters.
bool IsWebAddress(const char* url) {
  return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

InetHandle InternetOpenUrlA(InetHandle internet, const char* url, const char* headers, uint32_t headersLength,
                            uint32_t flags, uintptr_t context) {
  std::unique_lock<std::mutex> lock(B().m_Mutex);
  Handle* parent = B().Find(internet, Kind::Internet);
  if (!parent) {
    SetLastError(kErrorInvalidHandle);
    return nullptr;
  }
  if (!IsWebAddress(url)) {
    SetLastError(kInetErrorUnrecognizedScheme);
    return nullptr;
  }
  Handle* h = NewHandle(Kind::Request, parent, context);
  h->url = url;
  h->openedByUrl = true;
  h->followRedirects = (flags & kInetFlagNoAutoRedirect) == 0;
  h->acceptHeader = "Accept: */*";
  if (flags & kInetFlagPragmaNoCache) h->extraHeaders.push_back("Pragma: no-cache");
  if (headers && headersLength) {
    const size_t n = headersLength == 0xFFFFFFFFu ? std::strlen(headers) : headersLength;
    h->extraHeaders.emplace_back(headers, strnlen(headers, n));
  }
  std::vector<Note> notes;
  NotifyCreated(&notes, h);
  lock.unlock();
  CCurlBackEnd::Deliver(notes);
  lock.lock();
  // The created callback ran without the lock and may have closed the handle, so it has to be
  // looked up again before it is used.
  if (!B().m_Live.count(h)) {
    SetLastError(kInetErrorOperationCancelled);
    return nullptr;
  }
  if (!B().Launch(h, Pending::Open, lock)) {
    if (!h->async && B().m_Live.count(h)) {
      // A synchronous open that failed leaves no handle.
      const uint32_t error = t_LastError;
      h->closed = true;
      B().m_Live.erase(h);
      // The easy handle exists by now and may be in use on the worker, so the worker has to free
      // it.
      B().m_Removing.push_back(h);
      curl_multi_wakeup(B().m_Multi);
      SetLastError(error);
    }
    return nullptr;
  }
  return h;
}

InetHandle InternetConnectA(InetHandle internet, const char* server, uint16_t port, const char*, const char*,
                            uint32_t service, uint32_t flags, uintptr_t context) {
  std::unique_lock<std::mutex> lock(B().m_Mutex);
  Handle* parent = B().Find(internet, Kind::Internet);
  if (!parent || !server || !*server || service != kInetServiceHttp) {
    SetLastError(parent ? kInetErrorInvalidOperation : kErrorInvalidHandle);
    return nullptr;
  }
  Handle* h = NewHandle(Kind::Connect, parent, context);
  h->server = server;
  h->secure = (flags & kInetFlagSecure) != 0;
  h->port = port;
  std::vector<Note> notes;
  NotifyCreated(&notes, h);
  lock.unlock();
  CCurlBackEnd::Deliver(notes);
  return h;
}

InetHandle HttpOpenRequestA(InetHandle connect, const char* verb, const char* object, const char*, const char*,
                            const char** acceptTypes, uint32_t flags, uintptr_t context) {
  std::unique_lock<std::mutex> lock(B().m_Mutex);
  Handle* parent = B().Find(connect, Kind::Connect);
  if (!parent) {
    SetLastError(kErrorInvalidHandle);
    return nullptr;
  }
  Handle* h = NewHandle(Kind::Request, parent, context);
  h->verb = verb && *verb ? verb : "GET";
  h->followRedirects = (flags & kInetFlagNoAutoRedirect) == 0;
  const bool secure = parent->secure || (flags & kInetFlagSecure);
  // Port 0 means the scheme's default. The URL always names its port, so a secure request without
  // one gets ":443".
  const uint16_t port = parent->port ? parent->port : (secure ? 443 : 80);
  h->url = std::string(secure ? "https://" : "http://") + parent->server + ":" + std::to_string(port) +
           (object && *object ? object : "/");
  if (acceptTypes && acceptTypes[0]) {
    h->acceptHeader = "Accept: ";
    for (int i = 0; acceptTypes[i]; ++i) {
      if (i) h->acceptHeader += ", ";
      h->acceptHeader += acceptTypes[i];
    }
  }
  std::vector<Note> notes;
  NotifyCreated(&notes, h);
  lock.unlock();
  CCurlBackEnd::Deliver(notes);
  return h;
}

// Header lines of a header block ("\r\n" separated).
void SplitHeaderLines(const char* headers, size_t n, std::vector<std::string>* out) {
  std::string all(headers, strnlen(headers, n));
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find_first_of("\r\n", start);
    if (end == std::string::npos) end = all.size();
    if (end > start) out->push_back(all.substr(start, end - start));
    start = end + 1;
  }
}

InetBool HttpSendRequestA(InetHandle request, const char* headers, uint32_t headersLength, void* optional,
                          uint32_t optionalLength) {
  std::unique_lock<std::mutex> lock(B().m_Mutex);
  Handle* h = B().Find(request, Kind::Request);
  // An easy handle exists from the first send on, so a request can be sent only once. One opened
  // by URL is already under way.
  if (!h || h->openedByUrl || h->easy) {
    SetLastError(h ? kErrorIncorrectHandleState : kErrorInvalidHandle);
    return 0;
  }
  if (headers) SplitHeaderLines(headers, headersLength == 0xFFFFFFFFu ? std::strlen(headers) : headersLength, &h->extraHeaders);
  if (optional && optionalLength) h->body.assign(static_cast<const char*>(optional), optionalLength);
  return B().Launch(h, Pending::Send, lock) ? 1 : 0;
}

// Tries three outcomes in order: buffered bytes at once, then the end or the error of a finished
// transfer, and last a pending read that the worker completes. Success with a count of 0 marks the
// end of the body.
InetBool InternetReadFile(InetHandle file, void* buffer, uint32_t toRead, uint32_t* read) {
  std::unique_lock<std::mutex> lock(B().m_Mutex);
  Handle* h = B().Find(file, Kind::Request);
  if (!h || !read || (!buffer && toRead)) {
    SetLastError(h ? kInetErrorInvalidOperation : kErrorInvalidHandle);
    return 0;
  }
  if (!h->easy || h->pending != Pending::None) {
    SetLastError(kErrorIncorrectHandleState);
    return 0;
  }
  // A synchronous read waits for the first bytes only, so it may return fewer than were asked for.
  if (!h->async) B().m_Changed.wait(lock, [h] { return h->Buffered() > 0 || h->finished || h->closed; });
  if (h->Buffered() > 0) {
    const size_t n = std::min<size_t>(toRead, h->Buffered());
    std::memcpy(buffer, h->received.data() + h->readPos, n);
    B().ConsumeBytes(h, n);
    *read = static_cast<uint32_t>(n);
    return 1;
  }
  if (h->finished) {
    if (h->error) {
      SetLastError(h->error);
      return 0;
    }
    *read = 0;
    return 1;
  }
  h->pending = Pending::Read;
  h->readBuffer = buffer;
  h->readSize = toRead;
  h->readOut = read;
  SetLastError(kInetErrorIoPending);
  return 0;
}

InetBool InternetReadFileExA(InetHandle file, InetBuffers* buffers, uint32_t, uintptr_t) {
  if (!buffers) {
    SetLastError(kInetErrorInvalidOperation);
    return 0;
  }
  // bufferLength carries the size in and the count out. The size is passed by value, so writing
  // the count later does no harm, but the struct must outlive a pending read.
  return InternetReadFile(file, buffers->buffer, buffers->bufferLength, &buffers->bufferLength);
}

// Takes the handle out of use at once, although its memory may be freed later. Closing a parent
// leaves its children open.
InetBool InternetCloseHandle(InetHandle handle) {
  std::unique_lock<std::mutex> lock(B().m_Mutex);
  auto* h = static_cast<Handle*>(handle);
  if (!h || !B().m_Live.count(h)) {
    SetLastError(kErrorInvalidHandle);
    return 0;
  }
  std::vector<Note> notes;
  const uintptr_t value = reinterpret_cast<uintptr_t>(h);
  // Has to come before closed is set, as Emit drops notes for closed handles.
  CCurlBackEnd::Emit(&notes, h, kInetStatusHandleClosing, &value, sizeof value);
  h->closed = true;
  h->pending = Pending::None;
  B().m_Live.erase(h);
  // With an easy handle, libcurl may be using the Handle right now, so the worker frees it.
  // Without one, no transfer ever started and it can go here.
  if (h->easy) {
    B().m_Removing.push_back(h);
    curl_multi_wakeup(B().m_Multi);
  } else {
    CCurlBackEnd::Destroy(h);
  }
  B().m_Changed.notify_all();
  lock.unlock();
  CCurlBackEnd::Deliver(notes);
  return 1;
}

// Copies a text answer: too small a buffer gets the size needed, terminator included.
InetBool AnswerText(const std::string& text, void* buffer, uint32_t* length) {
  // For "200" a buffer of 3 is too small and length becomes 4; on success length becomes 3,
  // without the terminator.
  if (!buffer || *length < text.size() + 1) {
    *length = static_cast<uint32_t>(text.size() + 1);
    SetLastError(kInetErrorInsufficientBuffer);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *length = static_cast<uint32_t>(text.size());
  return 1;
}

InetBool HttpQueryInfoA(InetHandle request, uint32_t level, void* buffer, uint32_t* length, uint32_t*) {
  std::lock_guard<std::mutex> lock(B().m_Mutex);
  Handle* h = B().Find(request, Kind::Request);
  if (!h || !length) {
    SetLastError(h ? kInetErrorInvalidOperation : kErrorInvalidHandle);
    return 0;
  }
  if (!h->headersDone) {
    SetLastError(kErrorIncorrectHandleState);
    return 0;
  }
  std::string text;
  // The low 16 bits name the item, the bits above them change the form of the answer.
  switch (level & 0xFFFF) {
    case kHttpQueryContentLength:
      if (h->contentLength.empty()) {
        SetLastError(kInetErrorHeaderNotFound);
        return 0;
      }
      text = h->contentLength;
      break;
    case kHttpQueryStatusCode: text = std::to_string(h->status); break;
    case kHttpQueryLocation:
    case kHttpQueryTransferEncoding: {
      const std::string& value = (level & 0xFFFF) == kHttpQueryLocation ? h->location : h->transferEncoding;
      if (value.empty()) {
        SetLastError(kInetErrorHeaderNotFound);
        return 0;
      }
      text = value;
      break;
    }
    default: SetLastError(kInetErrorHeaderNotFound); return 0;
  }
  // The number is written as a 32-bit binary value, not as text.
  if (level & kHttpQueryFlagNumber) {
    if (!buffer || *length < sizeof(uint32_t)) {
      *length = sizeof(uint32_t);
      SetLastError(kInetErrorInsufficientBuffer);
      return 0;
    }
    const uint32_t value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    std::memcpy(buffer, &value, sizeof value);
    *length = sizeof value;
    return 1;
  }
  return AnswerText(text, buffer, length);
}

InetBool InternetQueryOptionA(InetHandle handle, uint32_t, void*, uint32_t*) {
  std::lock_guard<std::mutex> lock(B().m_Mutex);
  // No option is supported; the handle only decides which error is given.
  SetLastError(B().m_Live.count(static_cast<Handle*>(handle)) ? kInetErrorInvalidOperation : kErrorInvalidHandle);
  return 0;
}

InetBool InternetGetConnectedState(uint32_t* flags, uint32_t) {
  if (flags) *flags = kInetConnectionLan;
  return 1;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decoding turns "%XX" into its byte; otherwise blanks, control characters,
// bytes above 126 and the unsafe marks are escaped.
InetBool InternetCanonicalizeUrlA(const char* url, char* buffer, uint32_t* length, uint32_t flags) {
  if (!url || !length) {
    SetLastError(kInetErrorInvalidOperation);
    return 0;
  }
  std::string out;
  static const char kHex[] = "0123456789ABCDEF";
  for (const char* p = url; *p; ++p) {
    const auto c = static_cast<uint8_t>(*p);
    if (flags & kIcuDecode) {
      // The checks stop at the end of the text: if p[1] is the terminator, p[2] is not read. "%41"
      // becomes 4 * 16 + 1 = 65, "A", while an incomplete sequence is copied as it stands.
      if (c == '%' && HexValue(p[1]) >= 0 && HexValue(p[2]) >= 0) {
        out += static_cast<char>(HexValue(p[1]) * 16 + HexValue(p[2]));
        p += 2;
        continue;
      }
      out += static_cast<char>(c);
    } else if (c <= ' ' || c >= 127 || std::strchr("\"<>\\^`{|}", c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return AnswerText(out, buffer, length);
}

struct NamedEntry {
  const char* name;
  void* address;
};

// Copies the bits of a function pointer, as the language does not promise a cast to void* on every
// platform. Naming Fn at each use makes the compiler check the function against the table's type.
template <class Fn>
void* AsAddress(Fn fn) {
  void* address;
  static_assert(sizeof address == sizeof fn);
  std::memcpy(&address, &fn, sizeof address);
  return address;
}

// No auto-dial here: "InternetAutodial" is absent.
const std::vector<NamedEntry>& EntryPoints() {
  static const std::vector<NamedEntry> entries = {
      {"InternetOpenA", AsAddress<InetOpenFn>(&InternetOpenA)},
      {"InternetOpenUrlA", AsAddress<InetOpenUrlFn>(&InternetOpenUrlA)},
      {"InternetReadFile", AsAddress<InetReadFileFn>(&InternetReadFile)},
      {"InternetReadFileExA", AsAddress<InetReadFileExFn>(&InternetReadFileExA)},
      {"InternetCloseHandle", AsAddress<InetCloseHandleFn>(&InternetCloseHandle)},
      {"InternetGetConnectedState", AsAddress<InetGetConnectedStateFn>(&InternetGetConnectedState)},
      {"InternetConnectA", AsAddress<InetConnectFn>(&InternetConnectA)},
      {"HttpOpenRequestA", AsAddress<HttpOpenRequestFn>(&HttpOpenRequestA)},
      {"HttpSendRequestA", AsAddress<HttpSendRequestFn>(&HttpSendRequestA)},
      {"HttpQueryInfoA", AsAddress<HttpQueryInfoFn>(&HttpQueryInfoA)},
      {"InternetCanonicalizeUrlA", AsAddress<InetCanonicalizeUrlFn>(&InternetCanonicalizeUrlA)},
      {"InternetQueryOptionA", AsAddress<InetQueryOptionFn>(&InternetQueryOptionA)},
      {"InternetSetStatusCallback", AsAddress<InetSetStatusCallbackFn>(&InternetSetStatusCallback)},
  };
  return entries;
}

// Only its address counts: it serves as the library handle that CurlSymbol recognizes.
char g_LibraryToken;

void* LoadCurlLibrary(const char* name) {
  if (!name || !internal::EqualsNoCase(name, "WinINet.dll")) return nullptr;
  B();  // built before its first user, so that it is destroyed after it
  return &g_LibraryToken;
}

void* CurlSymbol(void* library, const char* name) {
  if (library != &g_LibraryToken || !name) return nullptr;
  for (const NamedEntry& entry : EntryPoints())
    if (std::strcmp(entry.name, name) == 0) return entry.address;
  return nullptr;
}

}  // namespace

const InternetLibrary& SystemInternetLibrary() {
  static const InternetLibrary library = {LoadCurlLibrary, CurlSymbol, CurlLastError};
  B();
  return library;
}

// Prepare reads the choice, so it affects requests started afterwards. A null path goes back to
// the environment variable.
void SetInternetTrustFile(const char* path) {
  std::lock_guard<std::mutex> lock(B().m_Mutex);
  B().m_TrustFileSet = path != nullptr;
  B().m_TrustFile = path ? path : "";
}

}  // namespace qlp
