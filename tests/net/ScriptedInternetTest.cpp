// The internet client's engine driven through a scripted library table: call
// outcomes, notifications from other threads, the cuts of the status records,
// missing entry points, redirects and the redirect retry rules, the transfer
// bounds on a test clock, each transfer's outcome by its id, cancelling and the
// text helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "menu/TransferBounds.h"
#include "menu/WinINetConnection.h"
#include "platform/InternetApi.h"
#include "platform/Platform.h"

namespace {

using namespace qlp;
using ql::CWinINetConnection;

// How a scripted call ends. Done returns its value at once. Pending returns null or false with the
// "I/O pending" error, after which the test must send the completion itself. Fail returns null or
// false with the script's failError. Answer turns the mode into the return value.
enum class Mode { Done, Pending, Fail };

// The handles are the addresses of four separate chars, so they are non-null and differ from each
// other, and the scripted functions can tell which one they were given. Nothing here reads or
// writes through them.
char g_InternetToken, g_ConnectToken, g_RequestToken, g_LibraryToken;
InetHandle const kInternet = &g_InternetToken;
InetHandle const kConnect = &g_ConnectToken;
InetHandle const kRequest = &g_RequestToken;

// What the scripted library answers, and what it was asked.
struct Script {
  // These two are read while a client looks up the library, so a test that changes them calls
  // Reopen afterwards to build a client under the new setting.
  bool absent = false;
  std::set<std::string> missing;
  // The mode called open is the answer of InternetOpenUrlA. InternetOpenA has no mode and looks
  // only at its async flag. The modes outlive Reopen, so a test that loops over cases sets them
  // anew or puts them back to Done.
  Mode open = Mode::Done, connect = Mode::Done, request = Mode::Done, send = Mode::Done, read = Mode::Done;
  // Error of the calls answered with Mode::Fail. A read failed by the "!" chunk does not use it
  // and reports an aborted connection instead.
  uint32_t failError = kInetErrorCannotConnect;
  std::deque<std::string> chunks;  // one per read; "!" fails the read, a missing entry ends the body
  std::string contentLength;       // empty: none reported
  uint32_t statusCode = 200;
  // Status and Location of the next requests (then statusCode and none).
  std::deque<std::pair<uint32_t, std::string>> replies;
  // The reply that header queries answer at the moment. NextReply fills both when a request is
  // made, so a query made after a redirect sees the reply of the newest request.
  uint32_t replyStatus = 200;
  std::string replyLocation;
  std::string transferEncoding, connectionHeader;  // empty: not sent
  bool closeDropsConnection = false;  // closing the request closes its connection (notified at once)
  // ...notified from another thread a while after the close returned, the
  // handle's closing last, as the library's own threads may.
  bool closeNoticesLate = false;
  // Must be joined before the script goes away, because destroying a std::thread that is still
  // joinable ends the whole program. ScriptClose joins an older one before it starts the next, and
  // TearDown joins the last.
  std::thread lateNotices;
  // The library read the whole reply ahead and lost the connection before the
  // reply was looked at: notified with the request, after its "request sent".
  bool dropNotifiedEarly = false;
  bool callbackInvalid = false;

  // Guards the log and the values shared with the notifying threads. It is not recursive and Log
  // takes it itself, so the scripted functions call Log before they lock; logging with the lock
  // held would hang the test.
  std::mutex mutex;
  // There is one callback and one context for the whole script, not one per handle. Setting or
  // clearing the callback on any handle changes it for all of them, and the context is that of the
  // latest InternetOpenUrlA or InternetConnectA.
  InetStatusCallback callback = nullptr;
  uintptr_t context = 0;
  std::vector<std::string> log;
  std::string openedUrl, sentBody, sentHeaders, requestVerb, requestPath, requestAccept;
  std::vector<std::string> openedUrls;
  uint32_t openFlags = 0, requestFlags = 0;
  uint16_t connectPort = 0;
  uint32_t connectFlags = 0;
  // Where the latest pending read wants its bytes and their count. Neither is reset when the read
  // completes or is cancelled, which lets a test write through them late, as a library finishing
  // an old read would.
  void* pendingBuffer = nullptr;
  uint32_t* pendingLength = nullptr;

  void Log(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    log.push_back(line);
  }
  // Matches whole lines only, so "InternetReadFile" does not count other entries that contain the
  // word. The log is emptied by Reopen alone; transfers that share a client add up in the count.
  int Count(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(std::count(log.begin(), log.end(), line));
  }
  // Lock held: a request was made; it answers the next reply.
  void NextReply() {
    // The defaults are set first and then overridden by a queued reply. With statusCode 200 and
    // replies {302, "/c"}, the first request answers 302 with Location "/c", and the second finds
    // the queue empty and answers 200 without a Location.
    replyStatus = statusCode;
    replyLocation.clear();
    if (!replies.empty()) {
      replyStatus = replies.front().first;
      replyLocation = replies.front().second;
      replies.pop_front();
    }
  }
};

// The library table holds plain function pointers, which cannot carry an object, so the scripted
// functions reach the current test's script through this pointer. It has to be set before a client
// is made and stay set until that client is destroyed.
Script* g_Script = nullptr;
// Kept per thread, like the system's last error, so a notification thread cannot change the error
// the client reads after its own call.
thread_local uint32_t t_Error = 0;

// Returns false so that a scripted call can set its error and leave in one statement.
InetBool Fail(uint32_t error) {
  t_Error = error;
  return 0;
}
// The answer of a call by its mode: a value, or null/false with the error.
template <class T>
T Answer(Mode mode, T value) {
  // The value is used for Done only. The other modes return T{}, which is a null handle or 0, and
  // leave the reason in t_Error; the client tells pending from failed by that error alone, as both
  // return the same thing.
  if (mode == Mode::Done) return value;
  t_Error = mode == Mode::Pending ? kInetErrorIoPending : g_Script->failError;
  return T{};
}

InetHandle QL_INET_CALL ScriptOpen(const char*, uint32_t, const char*, const char*, uint32_t flags) {
  g_Script->Log("InternetOpenA");
  // Only an asynchronous open gets a handle. A client that forgot the flag would fail every
  // transfer here instead of passing by accident.
  return (flags & kInetFlagAsync) ? kInternet : nullptr;
}
// Outside the script's lock, on the calling thread.
void NotifyEarlyDrop() {
  InetStatusCallback callback;
  uintptr_t context;
  {
    // The callback and context are copied under the lock and used after it is released. The
    // callback runs client code, and anything in it that came back to a scripted function would
    // wait for a lock its own thread holds.
    std::lock_guard<std::mutex> lock(g_Script->mutex);
    if (!g_Script->dropNotifiedEarly) return;
    callback = g_Script->callback;
    context = g_Script->context;
  }
  if (!callback) return;
  // The order matters: the request is reported sent first, and the connection's end follows it, so
  // the loss belongs to this request and not to a connection used before it. The 100 is just a
  // byte count to go with the notice.
  uint32_t sent = 100;
  callback(kRequest, context, kInetStatusRequestSent, &sent, sizeof sent);
  callback(kRequest, context, kInetStatusClosingConnection, nullptr, 0);
  callback(kRequest, context, kInetStatusConnectionClosed, nullptr, 0);
}
InetHandle QL_INET_CALL ScriptOpenUrl(InetHandle, const char* url, const char*, uint32_t, uint32_t flags,
                                      uintptr_t context) {
  // Runs in three steps: record the call and pick its reply under the lock, send the early notices
  // without it, then lock again for the answer. The reply is picked even when the answer is
  // Pending, so the test must queue it before the call and not before the completion.
  g_Script->Log("InternetOpenUrlA");
  {
    std::lock_guard<std::mutex> lock(g_Script->mutex);
    g_Script->openedUrl = url;
    g_Script->openedUrls.push_back(url);
    g_Script->openFlags = flags;
    // Kept so that Notify can send the context the client gave for this transfer. A notification
    // with another context counts as one of another transfer.
    g_Script->context = context;
    g_Script->NextReply();
  }
  NotifyEarlyDrop();
  std::lock_guard<std::mutex> lock(g_Script->mutex);
  return Answer(g_Script->open, kRequest);
}
InetBool QL_INET_CALL ScriptReadFile(InetHandle, void* buffer, uint32_t toRead, uint32_t* read) {
  g_Script->Log("InternetReadFile");
  // A pending read takes nothing from chunks. It only stores the addresses, and the bytes come
  // later from the test through CompleteRead.
  if (g_Script->read == Mode::Pending) {
    std::lock_guard<std::mutex> lock(g_Script->mutex);
    g_Script->pendingBuffer = buffer;
    g_Script->pendingLength = read;
    return Fail(kInetErrorIoPending);
  }
  std::lock_guard<std::mutex> lock(g_Script->mutex);
  // Success with a count of zero is how the library marks the end of a body, so an empty queue
  // ends it cleanly and does not fail it.
  if (g_Script->chunks.empty()) {
    *read = 0;
    return 1;
  }
  const std::string chunk = g_Script->chunks.front();
  g_Script->chunks.pop_front();
  if (chunk == "!") return Fail(kInetErrorConnectionAborted);
  // The chunk has already left the queue, so whatever does not fit in toRead is lost and not given
  // to the next read. Chunks must therefore be no larger than the client's read size; the tests
  // use at most 1024 bytes.
  const size_t n = std::min<size_t>(chunk.size(), toRead);
  std::memcpy(buffer, chunk.data(), n);
  *read = static_cast<uint32_t>(n);
  return 1;
}
InetBool QL_INET_CALL ScriptClose(InetHandle handle) {
  g_Script->Log(handle == kInternet ? "close internet" : handle == kConnect ? "close connect" : "close request");
  // Closing the internet or connect handle is logged but notifies nothing. Only the request's
  // close produces the notices the client uses to judge a chunked body.
  if (handle != kRequest) return 1;
  InetStatusCallback callback;
  uintptr_t context;
  {
    std::lock_guard<std::mutex> lock(g_Script->mutex);
    callback = g_Script->callback;
    context = g_Script->context;
  }
  // Once the callback has been cleared, a close is silent.
  if (!callback) return 1;
  // As the system's library does: the connection's end when it drops, then
  // the handle's closing, within the call on the calling thread.
  const bool drops = g_Script->closeDropsConnection;
  // Captures by value because it may run on another thread after this function has returned, when
  // its locals are gone. The connection's end goes out before the handle's closing, so a client
  // that waits for the handle's closing has by then been told of a lost connection.
  const auto notify = [callback, context, handle, drops] {
    if (drops) {
      callback(handle, context, kInetStatusClosingConnection, nullptr, 0);
      callback(handle, context, kInetStatusConnectionClosed, nullptr, 0);
    }
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    callback(handle, context, kInetStatusHandleClosing, &value, sizeof value);
  };
  if (g_Script->closeNoticesLate) {
    // Assigning to a thread that is still joinable would end the program, so the notices of the
    // previous close are waited for first.
    if (g_Script->lateNotices.joinable()) g_Script->lateNotices.join();
    g_Script->lateNotices = std::thread([notify] {
      // The pause gives the close time to return before its notices arrive, which is the order
      // this mode exists to produce.
      qlp::SleepMilliseconds(30);
      notify();
    });
    return 1;
  }
  notify();
  return 1;
}
// Returns "not connected" while it still reports two connection kinds. The test can then see that
// the state comes from the return value and the description from the flags.
InetBool QL_INET_CALL ScriptConnectedState(uint32_t* flags, uint32_t) {
  *flags = kInetConnectionLan | kInetConnectionProxy;
  return 0;
}
InetBool QL_INET_CALL ScriptAutodial(uint32_t, void*) { return 1; }
InetHandle QL_INET_CALL ScriptConnect(InetHandle, const char*, uint16_t port, const char*, const char*, uint32_t,
                                      uint32_t flags, uintptr_t context) {
  // Records what a post asked for and answers by the connect mode. The context stored here serves
  // the whole post, since ScriptOpenRequest ignores the one it is given.
  g_Script->Log("InternetConnectA");
  std::lock_guard<std::mutex> lock(g_Script->mutex);
  g_Script->connectPort = port;
  g_Script->connectFlags = flags;
  g_Script->context = context;
  return Answer(g_Script->connect, kConnect);
}
InetHandle QL_INET_CALL ScriptOpenRequest(InetHandle connect, const char* verb, const char* path, const char*,
                                          const char*, const char** accept, uint32_t flags, uintptr_t) {
  g_Script->Log("HttpOpenRequestA");
  std::lock_guard<std::mutex> lock(g_Script->mutex);
  // A request opened on any handle but the connect handle fails, so a client that mixed up its
  // handles cannot complete a post.
  if (connect != kConnect) return Answer(Mode::Fail, kRequest);
  g_Script->requestVerb = verb;
  g_Script->requestPath = path;
  // The list of accepted types ends with a null entry. Only a list of exactly one type is
  // recorded; a missing, empty or longer list becomes "?" and fails the comparison in the test.
  g_Script->requestAccept = accept && accept[0] && !accept[1] ? accept[0] : "?";
  g_Script->requestFlags = flags;
  return Answer(g_Script->request, kRequest);
}
InetBool QL_INET_CALL ScriptSend(InetHandle, const char* headers, uint32_t headersLength, void* body,
                                 uint32_t bodyLength) {
  g_Script->Log("HttpSendRequestA");
  {
    std::lock_guard<std::mutex> lock(g_Script->mutex);
    // Copies exactly headersLength characters, so the client has to pass the true length. The real
    // library also takes -1 for "measure it", which would make this read far past the text.
    g_Script->sentHeaders.assign(headers, headersLength);
    g_Script->sentBody.assign(static_cast<const char*>(body), bodyLength);
    // A post gets its reply when it is sent and not when its request is opened, so a queued reply
    // lasts until HttpSendRequestA.
    g_Script->NextReply();
  }
  NotifyEarlyDrop();
  std::lock_guard<std::mutex> lock(g_Script->mutex);
  return Answer(g_Script->send, 1);
}
InetBool QL_INET_CALL ScriptQueryInfo(InetHandle, uint32_t level, void* buffer, uint32_t* length, uint32_t*) {
  std::lock_guard<std::mutex> lock(g_Script->mutex);
  // The status is asked for as a number and returned as four raw bytes, not as text. This is the
  // reply picked by NextReply, so it changes with each request of a redirect chain.
  if (level == (kHttpQueryStatusCode | kHttpQueryFlagNumber)) {
    std::memcpy(buffer, &g_Script->replyStatus, 4);
    return 1;
  }
  // The last arm is a temporary string, which makes the whole expression a copy; the reference
  // keeps that copy alive to the end of the function. An unlisted level gives an empty text and so
  // counts as a header not sent.
  const std::string& text = level == kHttpQueryContentLength      ? g_Script->contentLength
                            : level == kHttpQueryLocation         ? g_Script->replyLocation
                            : level == kHttpQueryTransferEncoding ? g_Script->transferEncoding
                            : level == kHttpQueryConnection       ? g_Script->connectionHeader
                                                                  : std::string();
  if (text.empty()) return Fail(kInetErrorHeaderNotFound);
  // Follows the library's two-step way of asking: a null or short buffer fails and learns the size
  // needed, including the end mark. For "/c" that is 3 bytes, so a buffer of 2 is refused.
  if (!buffer || *length < text.size() + 1) {
    *length = static_cast<uint32_t>(text.size() + 1);
    return Fail(kInetErrorInsufficientBuffer);
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return 1;
}
// Fails whenever it is called. The client needs this entry point to be present, as the test of
// required entry points shows, but no transfer here needs it to succeed.
InetBool QL_INET_CALL ScriptCanonicalize(const char*, char*, uint32_t*, uint32_t) { return 0; }
InetBool QL_INET_CALL ScriptQueryOption(InetHandle, uint32_t, void*, uint32_t*) { return 0; }
InetStatusCallback QL_INET_CALL ScriptSetCallback(InetHandle, InetStatusCallback callback) {
  g_Script->Log(callback ? "set callback" : "clear callback");
  // The library reports a callback it could not install by returning -1 as the previous callback.
  // A null return is success with no earlier callback, so the two must not be confused.
  if (g_Script->callbackInvalid) return reinterpret_cast<InetStatusCallback>(static_cast<intptr_t>(-1));
  std::lock_guard<std::mutex> lock(g_Script->mutex);
  g_Script->callback = callback;
  return nullptr;
}

// Copies the pointer's bytes because a function pointer cannot be static_cast to void*; it needs
// both to be of one size. Callers name Fn outright, as in Address<InetOpenFn>(ScriptOpen), so a
// scripted function whose signature differs from the client's type does not compile.
template <class Fn>
void* Address(Fn fn) {
  void* p;
  std::memcpy(&p, &fn, sizeof p);
  return p;
}

void* ScriptLoad(const char* name) {
  return g_Script->absent || std::strcmp(name, "WinINet.dll") != 0 ? nullptr : &g_LibraryToken;
}
void* ScriptSymbol(void*, const char* name) {
  // Asked on every lookup and before the table, since the table is built once for the whole run
  // while the missing names change from test to test.
  if (g_Script->missing.count(name)) return nullptr;
  // InternetReadFileExA shares ScriptReadFile, so any call through it would be logged as
  // "InternetReadFile". Its presence is what the tests vary, through SupportsReadFileEx and the
  // open flags.
  static const std::vector<std::pair<std::string, void*>> table = {
      {"InternetOpenA", Address<InetOpenFn>(ScriptOpen)},
      {"InternetOpenUrlA", Address<InetOpenUrlFn>(ScriptOpenUrl)},
      {"InternetReadFile", Address<InetReadFileFn>(ScriptReadFile)},
      {"InternetCloseHandle", Address<InetCloseHandleFn>(ScriptClose)},
      {"InternetGetConnectedState", Address<InetGetConnectedStateFn>(ScriptConnectedState)},
      {"InternetAutodial", Address<InetAutodialFn>(ScriptAutodial)},
      {"InternetConnectA", Address<InetConnectFn>(ScriptConnect)},
      {"HttpOpenRequestA", Address<HttpOpenRequestFn>(ScriptOpenRequest)},
      {"HttpSendRequestA", Address<HttpSendRequestFn>(ScriptSend)},
      {"HttpQueryInfoA", Address<HttpQueryInfoFn>(ScriptQueryInfo)},
      {"InternetCanonicalizeUrlA", Address<InetCanonicalizeUrlFn>(ScriptCanonicalize)},
      {"InternetQueryOptionA", Address<InetQueryOptionFn>(ScriptQueryOption)},
      {"InternetSetStatusCallback", Address<InetSetStatusCallbackFn>(ScriptSetCallback)},
      {"InternetReadFileExA", Address<InetReadFileFn>(ScriptReadFile)},
  };
  // A name that is not in the table gives null, just like one listed as missing.
  for (const auto& [entry, address] : table)
    if (entry == name) return address;
  return nullptr;
}
uint32_t ScriptLastError() { return t_Error; }
const InternetLibrary kScriptLibrary = {ScriptLoad, ScriptSymbol, ScriptLastError};

// Gives each test a script, a client bound to it and a memory stream for the body. A test sets up
// the script, starts a transfer, and then alternates between playing the library (Notify,
// Complete, CompleteRead) and polling the client, which takes up notifications only when polled.
class ScriptedInternetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before Reopen, because the new client calls the scripted loader, which reads g_Script.
    g_Script = &m_Script;
    Reopen();
  }
  void TearDown() override {
    // The late thread calls into the client, so it has to finish before the client is destroyed.
    // The client goes next, while g_Script is still set, because closing its handles runs scripted
    // functions that use it.
    if (m_Script.lateNotices.joinable()) m_Script.lateNotices.join();
    m_Client.reset();
    g_Script = nullptr;
    // The bounds, the clock and the output hook are global. Left set, they would carry over into
    // the next test.
    ql::SetTransferBoundsForTests(nullptr);
    qlp::ClearTestClock();
    qlp::SetDebugOutputHook(nullptr);
  }
  // Starts over with a new client and an empty output. The old client is destroyed before the log
  // is cleared, so its closing calls do not show up in later counts. Modes, chunks, replies and
  // openedUrls stay as they are, so settings made just before Reopen still apply.
  void Reopen() {
    m_Client.reset();
    m_Script.log.clear();
    m_Client = std::make_unique<CWinINetConnection>(kScriptLibrary);
    m_Output.Attach(new ql::CMemoryStream, 0x03);
  }
  std::string Output() {
    // The cast relies on m_Output holding a CMemoryStream, which is the only kind the tests attach
    // to it.
    auto* stream = static_cast<ql::CMemoryStream*>(m_Output.GetStream());
    return std::string(reinterpret_cast<const char*>(stream->GetData()), stream->GetLength());
  }
  // A notification as the library's threads send it: from another thread,
  // with the context of the current transfer.
  void Notify(uint32_t status, const void* info, uint32_t length) {
    InetStatusCallback callback;
    uintptr_t context;
    {
      std::lock_guard<std::mutex> lock(m_Script.mutex);
      callback = m_Script.callback;
      context = m_Script.context;
    }
    // An ASSERT inside a helper leaves only the helper. The test is marked failed but goes on with
    // its next line.
    ASSERT_NE(callback, nullptr);
    // Joined at once, so the callback has returned before Notify does. That keeps the info pointer
    // valid, as callers pass the address of their own locals, and fixes the order of successive
    // notifications.
    std::thread([=] { callback(kRequest, context, status, const_cast<void*>(info), length); }).join();
  }
  void NotifyText(uint32_t status, const std::string& text) {
    // The length counts the end mark.
    Notify(status, text.c_str(), static_cast<uint32_t>(text.size() + 1));
  }
  void Complete(uintptr_t result) {
    // Zero stands for a failed call and carries the aborted error. Anything else is a success with
    // error 0: the new handle for an open or connect, and 1 for a send or a read.
    const InetAsyncResult info{result, result ? 0u : kInetErrorConnectionAborted};
    Notify(kInetStatusRequestComplete, &info, sizeof info);
  }
  void CompleteOpen() {
    // Sends the notice that the handle was created before the completion, as the library does for
    // a pending open. Both carry the same handle.
    const InetAsyncResult created{reinterpret_cast<uintptr_t>(kRequest), 0};
    Notify(kInetStatusHandleCreated, &created, sizeof created);
    Complete(reinterpret_cast<uintptr_t>(kRequest));
  }
  // Where the pending read writes its bytes and their count.
  std::pair<void*, uint32_t*> PendingRead() {
    std::lock_guard<std::mutex> lock(m_Script.mutex);
    return {m_Script.pendingBuffer, m_Script.pendingLength};
  }
  // A pending read completed from another thread with these bytes.
  void CompleteRead(const std::string& bytes) {
    // Plays the library finishing a pending read: bytes and count first, then the completion, so
    // the client finds the data in place. An empty string is a read of zero bytes and ends the
    // body. The client must be polled between two calls, because the poll takes up the first
    // completion and issues the next read. The bytes have to fit the client's buffer; nothing
    // checks that here.
    const std::pair<void*, uint32_t*> read = PendingRead();
    void* buffer = read.first;
    uint32_t* length = read.second;
    ASSERT_NE(buffer, nullptr);
    std::thread([=] {
      std::memcpy(buffer, bytes.data(), bytes.size());
      *length = static_cast<uint32_t>(bytes.size());
    }).join();
    Complete(1);
  }
  // Polls that need not wait for the library (one poll reads for a bounded time).
  bool PollUntilDone(int polls) {
    // Does not sleep between polls, so it suits transfers whose calls answer at once or have
    // already been completed. With a call still pending it uses up its polls and returns false.
    for (int i = 0; i < polls; ++i)
      if (m_Client->IsTransferDone()) return true;
    return false;
  }
  std::string Status() {
    ql::CTextString text;
    m_Client->GetStatusText(&text);
    return text.GetText();
  }

  // Declared before the client so that it is destroyed after it, should a client still exist when
  // the members go.
  Script m_Script;
  std::unique_ptr<CWinINetConnection> m_Client;
  ql::CFileHandle m_Output;
};

// ---------------------------------------------------------------- call outcomes

struct OutcomeCase {
  const char* name;
  bool post;
  Mode first;                      // the transfer's first call
  std::vector<std::string> chunks;
  bool succeeds;
  // What the stream must hold at the end, also after a failure: bytes written before a failed read
  // stay there.
  const char* output;
};

// Runs one table through both kinds of transfer, with the first call done, pending or failed. In
// "download read fails midway" the chunk "abc" is written and "!" then fails the next read, so the
// transfer fails with "abc" still in the output.
TEST_F(ScriptedInternetTest, CallOutcomesEndTheTransferAsTheTableSays) {
  const OutcomeCase cases[] = {
      {"download done at once", false, Mode::Done, {"hello ", "world"}, true, "hello world"},
      {"download pending then complete", false, Mode::Pending, {"abc"}, true, "abc"},
      {"download open fails", false, Mode::Fail, {"abc"}, false, ""},
      {"download read fails midway", false, Mode::Done, {"abc", "!"}, false, "abc"},
      {"download empty body", false, Mode::Done, {}, false, ""},
      {"post done at once", true, Mode::Done, {"reply"}, true, "reply"},
      {"post connect pending then complete", true, Mode::Pending, {"reply"}, true, "reply"},
      {"post connect fails", true, Mode::Fail, {"reply"}, false, ""},
      {"post empty reply", true, Mode::Done, {}, false, ""},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the queue whole, because a case whose first call failed never read its chunks and
    // would hand them on to the next.
    m_Script.chunks.assign(c.chunks.begin(), c.chunks.end());
    (c.post ? m_Script.connect : m_Script.open) = c.first;
    Reopen();
    if (c.post) m_Client->BeginPost("example.com", -1, false, "/order", "a=1", &m_Output, nullptr);
    else m_Client->BeginDownload("http://example.com/file", &m_Output, true, nullptr);
    // Polling twice shows that waiting alone moves nothing. Only the completion sent below lets
    // the transfer go on.
    if (c.first == Mode::Pending) {
      EXPECT_FALSE(m_Client->IsTransferDone());
      EXPECT_FALSE(m_Client->IsTransferDone()) << "nothing completed yet";
      if (c.post) {
        const InetAsyncResult created{reinterpret_cast<uintptr_t>(kConnect), 0};
        Notify(kInetStatusHandleCreated, &created, sizeof created);
        Complete(reinterpret_cast<uintptr_t>(kConnect));
      } else {
        CompleteOpen();
      }
    }
    // One poll after the completion is enough for the rest, since the later calls and all the
    // chunks answer at once.
    EXPECT_TRUE(m_Client->IsTransferDone());
    EXPECT_EQ(m_Client->DidTransferSucceed(), c.succeeds);
    EXPECT_EQ(Output(), c.output);
    // The text says only that the transfer is over, so it is the same for failed cases. Success is
    // asked for separately.
    EXPECT_EQ(Status(), "Transfer Complete");
    // Holds for the failing cases too: however a transfer ends, its internet handle is closed
    // exactly once.
    EXPECT_EQ(m_Script.Count("close internet"), 1);
    (c.post ? m_Script.connect : m_Script.open) = Mode::Done;
  }
}

TEST_F(ScriptedInternetTest, PostSendsMethodPathAcceptTypeHeaderAndBody) {
  m_Script.chunks = {"ok"};
  // A port of -1 means the default of the scheme, 443 for a secure post and 80 otherwise. The body
  // goes out as given, with "%26" neither decoded nor escaped again.
  m_Client->BeginPost("shop.example", -1, true, "/cgi-bin/order", "n=v&x=%26", &m_Output, nullptr);
  ASSERT_TRUE(m_Client->IsTransferDone());
  EXPECT_TRUE(m_Client->DidTransferSucceed());
  EXPECT_EQ(m_Script.connectPort, 443);
  EXPECT_EQ(m_Script.connectFlags, kInetFlagSecure);
  EXPECT_EQ(m_Script.requestVerb, "POST");
  EXPECT_EQ(m_Script.requestPath, "/cgi-bin/order");
  EXPECT_EQ(m_Script.requestAccept, "Accept: */*");
  EXPECT_EQ(m_Script.sentHeaders, "Content-Type: application/x-www-form-urlencoded");
  EXPECT_EQ(m_Script.sentBody, "n=v&x=%26");

  // No poll is needed before the next start. A start takes the first step itself, and with every
  // call answering at once the transfer is over when BeginPost returns; otherwise the next one
  // would be refused as busy.
  m_Script.chunks = {"ok"};
  m_Client->BeginPost("shop.example", -1, false, "/p", "", &m_Output, nullptr);
  EXPECT_EQ(m_Script.connectPort, 80);
  EXPECT_EQ(m_Script.connectFlags, 0u);
  m_Script.chunks = {"ok"};
  m_Client->BeginPost("shop.example", 8080, true, "/p", "", &m_Output, nullptr);
  EXPECT_EQ(m_Script.connectPort, 8080);
}

// The library never follows a redirect by itself (0x00200000).
TEST_F(ScriptedInternetTest, OpenUrlFlagsFollowReadFileExPresenceAndNeverAutoRedirect) {
  m_Script.chunks = {"x"};
  m_Client->BeginDownload("http://example.com/", &m_Output, true, nullptr);
  // The two expected values differ only in 0x100, which is set while InternetReadFileExA is
  // present and missing in 0x84200000 below, after a Reopen without it.
  EXPECT_EQ(m_Script.openFlags, 0x84200100u);
  m_Script.missing = {"InternetReadFileExA"};
  Reopen();
  EXPECT_FALSE(m_Client->SupportsReadFileEx());
  m_Script.chunks = {"x"};
  m_Client->BeginDownload("http://example.com/", &m_Output, true, nullptr);
  EXPECT_EQ(m_Script.openFlags, 0x84200000u);
  m_Script.chunks = {"x"};
  m_Client->BeginPost("example.com", -1, true, "/p", "a=1", &m_Output, nullptr);
  EXPECT_EQ(m_Script.requestFlags, kInetFlagSecure | kInetFlagNoAutoRedirect);
}

TEST_F(ScriptedInternetTest, PendingReadsCompleteFromAnotherThreadAndKeepProgress) {
  m_Script.open = Mode::Pending;
  m_Script.read = Mode::Pending;
  m_Script.contentLength = "8";
  m_Client->BeginDownload("http://example.com/f", &m_Output, true, nullptr);
  // Each poll in this test has a job: it takes up the last completion and issues the next read.
  // Without it the following CompleteRead would write into the previous read's buffer.
  EXPECT_FALSE(m_Client->IsTransferDone());
  EXPECT_EQ(m_Client->GetContentLength(), -1) << "no length before the server's headers";
  CompleteOpen();
  EXPECT_FALSE(m_Client->IsTransferDone());
  EXPECT_EQ(m_Client->GetContentLength(), 8);
  CompleteRead("abcd");
  EXPECT_FALSE(m_Client->IsTransferDone());
  EXPECT_EQ(m_Client->GetContentLength(), 8);
  EXPECT_EQ(m_Client->GetBytesReceived(), 4);
  // Four bytes of an announced eight make 50 percent.
  EXPECT_FLOAT_EQ(m_Client->GetPercentage(), 50.0f);
  CompleteRead("efgh");
  // All eight announced bytes are there, yet the transfer is not over. It ends only with the read
  // that returns zero bytes.
  EXPECT_FALSE(m_Client->IsTransferDone());
  CompleteRead("");
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_TRUE(m_Client->DidTransferSucceed());
  EXPECT_EQ(Output(), "abcdefgh");
}

TEST_F(ScriptedInternetTest, APollReadsAtMostOneMebibyteAndTheNextGoesOn) {
  std::string expected;
  // 1100 chunks of 1024 bytes are 1,126,400 bytes. A poll's 1,048,576 cover 1024 of them, which
  // leaves 76 for later polls. The letter changes from chunk to chunk, so a block that was lost,
  // repeated or moved would show.
  for (int i = 0; i < 1100; ++i) {
    m_Script.chunks.push_back(std::string(1024, static_cast<char>('a' + i % 26)));
    expected += m_Script.chunks.back();
  }
  m_Client->BeginDownload("http://example.com/big", &m_Output, true, nullptr);
  EXPECT_LE(m_Client->GetBytesReceived(), 1 << 20);
  EXPECT_TRUE(m_Client->IsTransferActive());
  EXPECT_TRUE(PollUntilDone(100));
  EXPECT_TRUE(m_Client->DidTransferSucceed());
  EXPECT_EQ(Output().size(), expected.size());
  // Compared inside EXPECT_TRUE so that a failure does not print two strings of more than a
  // megabyte each.
  EXPECT_TRUE(Output() == expected) << "nothing read twice or lost across the polls";
  // One read for each of the 1100 chunks and one more that finds the end.
  EXPECT_EQ(m_Script.Count("InternetReadFile"), 1101);
}

// A read still pending when its transfer is cancelled may complete later:
// it writes only what that transfer read into, never the next one's bytes.
TEST_F(ScriptedInternetTest, AReadPendingAtACancelNeverWritesIntoTheNextTransfer) {
  m_Script.read = Mode::Pending;
  m_Client->BeginDownload("http://example.com/stalled", &m_Output, true, nullptr);
  EXPECT_FALSE(m_Client->IsTransferDone());
  // Taken before the cancel, because the next transfer's read overwrites the addresses kept in the
  // script.
  const auto [lateBuffer, lateLength] = PendingRead();
  ASSERT_NE(lateBuffer, nullptr);
  m_Client->CancelTransfer();

  m_Output.Attach(new ql::CMemoryStream, 0x03);
  m_Client->BeginDownload("http://example.com/next", &m_Output, true, nullptr);
  const auto [buffer, length] = PendingRead();
  ASSERT_NE(buffer, nullptr);
  // The next transfer's read completes, then the cancelled one's, late.
  std::memcpy(buffer, "abcd", 4);
  *length = 4;
  // If both reads shared one buffer and count, this would turn "abcd" into "ddcd" with a length of
  // 2, and the output would be "dd". It also needs the cancelled read's memory to be still alive.
  std::memcpy(lateBuffer, "dd", 2);
  *lateLength = 2;
  Complete(1);
  EXPECT_FALSE(m_Client->IsTransferDone());
  CompleteRead("");
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_TRUE(m_Client->DidTransferSucceed());
  EXPECT_EQ(Output(), "abcd");
}

TEST_F(ScriptedInternetTest, AFailedCompletionFailsTheTransfer) {
  // A read that was reported pending cannot fail through its return value any more. Its failure
  // comes as a completion with result 0.
  m_Script.read = Mode::Pending;
  m_Client->BeginDownload("http://example.com/f", &m_Output, true, nullptr);
  CompleteRead("abcd");
  EXPECT_FALSE(m_Client->IsTransferDone());
  Complete(0);  // the read failed (connection reset)
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_FALSE(m_Client->DidTransferSucceed());
}

TEST_F(ScriptedInternetTest, ContentLengthsThatCannotBeUsedCountAsUnknown) {
  // "99999999999" does not fit a 32-bit int, and zero, negative and non-numeric lengths are of no
  // use for a percentage, so all of these read as -1. A leading blank is accepted.
  const std::pair<const char*, int> cases[] = {
      {"3", 3}, {"0", -1}, {"-5", -1}, {"99999999999", -1}, {"abc", -1}, {" 2", 2}};
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    m_Script.contentLength = text;
    m_Script.read = Mode::Pending;
    m_Client->BeginDownload("http://example.com/f", &m_Output, true, nullptr);
    CompleteRead("ab");
    EXPECT_FALSE(m_Client->IsTransferDone());
    EXPECT_EQ(m_Client->GetContentLength(), expected);
    const float percent = m_Client->GetPercentage();
    // Two bytes have arrived: of 3 that is about 66.7 percent, of 2 it is 100, and with an unknown
    // length the percentage stays 0.
    EXPECT_FLOAT_EQ(percent, expected > 0 ? 200.0f / float(expected) : 0.0f);
    // The transfer still waits for its next read. Without the cancel the next case's start would
    // be refused.
    m_Client->CancelTransfer();
  }
}

TEST_F(ScriptedInternetTest, DownloadsNeedA2xxStatusPostsAnyButARedirect) {
  struct Case {
    uint32_t status;
    bool download, post;
  };
  // The redirect statuses come without a Location here, so a download has nowhere to go and fails.
  // 304 is in the same range but is no redirect: a post accepts it, while a download fails because
  // it is not 2xx.
  const Case cases[] = {{200, true, true},  {204, true, true},   {404, false, true},  {500, false, true},
                        {302, false, false}, {307, false, false}, {308, false, false}, {304, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // With no queued replies, every request answers with this status.
    m_Script.statusCode = c.status;
    m_Script.chunks = {"body"};
    m_Client->BeginDownload("http://example.com/f", &m_Output, true, nullptr);
    EXPECT_TRUE(m_Client->IsTransferDone());
    EXPECT_EQ(m_Client->DidTransferSucceed(), c.download);
    m_Script.chunks = {"body"};
    m_Client->BeginPost("example.com", -1, false, "/p", "", &m_Output, nullptr);
    EXPECT_EQ(m_Client->DidTransferSucceed(), c.post) << "a post reads any reply but a redirect";
  }
}

// ---------------------------------------------------------------- notifications

TEST_F(ScriptedInternetTest, NotificationsFromAnotherThreadBecomeStatusTexts) {
  m_Script.open = Mode::Pending;
  m_Client->BeginDownload("http://example.com/f", &m_Output, true, nullptr);
  // One number accompanies every step without text, but only "Response Received" shows it.
  const uint32_t bytes = 1234;
  struct Step {
    uint32_t code;
    std::string text;  // string information, or empty for the 32-bit word
    const char* expected;
  };
  // The last two steps change nothing: a state change and an unknown code leave the text of the
  // step before them. The redirect goes to the same scheme and host, since any other target would
  // end the transfer here.
  const Step steps[] = {
      {kInetStatusResolvingName, "example.com", "Resolving name example.com"},
      {kInetStatusNameResolved, "10.0.0.1", "Resolved name 10.0.0.1"},
      {kInetStatusConnectingToServer, "10.0.0.1", "Connecting to Server 10.0.0.1"},
      {kInetStatusConnectedToServer, "10.0.0.1", "Connected to Server 10.0.0.1"},
      {kInetStatusSendingRequest, "", "Sending Request"},
      {kInetStatusRequestSent, "", "Request Sent"},
      {kInetStatusReceivingResponse, "", "Receiving Response"},
      {kInetStatusResponseReceived, "", "Response Received ( 1234 Bytes )"},
      {kInetStatusClosingConnection, "", "Closing Connection to Server"},
      {kInetStatusConnectionClosed, "", "Connection Closed"},
      {kInetStatusHandleClosing, "", "Handle Closing"},
      {kInetStatusRedirect, "http://example.com/g", "Redirected to http://example.com/g"},
      {kInetStatusStateChange, "", "Redirected to http://example.com/g"},
      {4321, "ignored", "Redirected to http://example.com/g"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.code);
    if (s.text.empty()) Notify(s.code, &bytes, sizeof bytes);
    else NotifyText(s.code, s.text);
    // The poll comes before the text is read because notifications are only stored when they
    // arrive. The poll is what turns them into the status text.
    EXPECT_FALSE(m_Client->IsTransferDone());
    EXPECT_EQ(Status(), s.expected);
  }
}

TEST_F(ScriptedInternetTest, StringsAreCutAt255AndRedirectTargetsAt1023) {
  m_Script.open = Mode::Pending;
  m_Script.chunks = {};  // the first transfer fails (empty body), so the retry runs
  m_Client->BeginDownload("http://example.com/f", &m_Output, true, nullptr);
  NotifyText(kInetStatusConnectingToServer, std::string(300, 'h'));
  EXPECT_FALSE(m_Client->IsTransferDone());
  EXPECT_EQ(Status(), "Connecting to Server " + std::string(255, 'h'));
  // The address is 19 characters plus 1100, so 1119 in all. Cut at 1023, it keeps the start and
  // 1004 of the p's, which is the address the retry must open.
  const std::string target = "http://example.com/" + std::string(1100, 'p');
  NotifyText(kInetStatusRedirect, target);
  CompleteOpen();
  // Set before the poll, so the retry's open answers at once. That poll finds the empty body,
  // fails the first transfer and opens the redirect's target.
  m_Script.open = Mode::Done;
  m_Client->IsTransferDone();
  EXPECT_EQ(m_Script.Count("InternetOpenUrlA"), 2);
  EXPECT_EQ(m_Script.openedUrl, target.substr(0, 1023));
}

TEST_F(ScriptedInternetTest, NotificationsLeftFromTheLastTransferDoNotAdvanceTheNext) {
  m_Script.chunks = {"one"};
  m_Client->BeginDownload("http://example.com/1", &m_Output, true, nullptr);
  ASSERT_TRUE(m_Client->IsTransferDone());
  const int reads = m_Script.Count("InternetReadFile");
  // Late notifications of the finished transfer's handles.
  const uint32_t value = 7;
  // Arrives while no transfer runs and carries the first transfer's context. It waits in the
  // client until the next start drains it.
  Notify(kInetStatusHandleClosing, &value, sizeof value);
  m_Script.open = Mode::Pending;
  m_Client->BeginDownload("http://example.com/2", &m_Output, true, nullptr);
  EXPECT_FALSE(m_Client->IsTransferDone());
  EXPECT_EQ(Status(), "") << "the first step empties the status text after draining";
  // A completion carrying the earlier transfer's context is not this one's.
  InetStatusCallback callback = m_Script.callback;
  // Any context but the current one would do. The callback is called directly below because Notify
  // sends the current context.
  const uintptr_t stale = m_Script.context - 1;
  const InetAsyncResult done{reinterpret_cast<uintptr_t>(kRequest), 0};
  std::thread([&] { callback(kRequest, stale, kInetStatusRequestComplete, const_cast<InetAsyncResult*>(&done), sizeof done); }).join();
  EXPECT_FALSE(m_Client->IsTransferDone());
  // Had the stale completion been accepted, the client would have taken its open as finished and
  // gone on to read.
  EXPECT_EQ(m_Script.Count("InternetReadFile"), reads) << "only the first transfer read";
  m_Script.chunks = {"two"};
  CompleteOpen();
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_TRUE(m_Client->DidTransferSucceed());
}

// ---------------------------------------------------------------- missing library parts

TEST_F(ScriptedInternetTest, AnAbsentLibraryOrRequiredEntryPointFailsEverything) {
  struct Case {
    const char* name;
    bool absent;
    const char* missing;
  };
  // Each of these entry points is required: without one of them the client is as unavailable as
  // without the whole library. The next test lists the optional ones.
  const Case cases[] = {{"library absent", true, ""},
                        {"no InternetReadFile", false, "InternetReadFile"},
                        {"no InternetSetStatusCallback", false, "InternetSetStatusCallback"},
                        {"no InternetCanonicalizeUrlA", false, "InternetCanonicalizeUrlA"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both settings are written in every pass, so nothing is carried over from the case before.
    m_Script.absent = c.absent;
    m_Script.missing = {c.missing};
    Reopen();
    EXPECT_FALSE(m_Client->IsAvailable());
    bool connected = true;
    EXPECT_FALSE(m_Client->GetConnectedState(&connected, nullptr));
    EXPECT_FALSE(m_Client->AutoDial());
    EXPECT_FALSE(m_Client->IsDialUpNeeded());
    m_Client->BeginDownload("http://example.com/f", &m_Output, true, nullptr);
    // A start that cannot work still counts as done, so a caller that polls until the end does not
    // wait forever.
    EXPECT_TRUE(m_Client->IsTransferDone());
    EXPECT_FALSE(m_Client->DidTransferSucceed());
    m_Client->BeginPost("example.com", -1, false, "/p", "a", &m_Output, nullptr);
    EXPECT_TRUE(m_Client->IsTransferDone());
    EXPECT_FALSE(m_Client->DidTransferSucceed());
    EXPECT_EQ(m_Script.Count("InternetOpenUrlA") + m_Script.Count("InternetConnectA"), 0);
  }
}

TEST_F(ScriptedInternetTest, MissingOptionalEntryPointsOnlyLoseTheirFeatures) {
  m_Script.missing = {"HttpQueryInfoA", "InternetGetConnectedState", "InternetAutodial", "InternetQueryOptionA"};
  Reopen();
  EXPECT_TRUE(m_Client->IsAvailable());
  bool connected = false;
  EXPECT_FALSE(m_Client->GetConnectedState(&connected, nullptr));
  EXPECT_FALSE(m_Client->AutoDial());
  EXPECT_FALSE(m_Client->IsDialUpNeeded());
  m_Script.contentLength = "3";
  // The status cannot be learned, so it cannot fail the download either, and a body that arrives
  // whole counts as a success.
  m_Script.statusCode = 404;  // cannot be asked without the query entry point
  m_Script.chunks = {"abc"};
  ql::CInternetSecurityInfo security;
  // A marker value: finding 99 afterwards shows that the client left the structure alone.
  security.KeyBits = 99;
  m_Client->BeginDownload("http://example.com/f", &m_Output, true, &security);
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_TRUE(m_Client->DidTransferSucceed());
  EXPECT_EQ(m_Client->GetContentLength(), -1);
  EXPECT_EQ(security.KeyBits, 99) << "no security query without its entry point";
}

TEST_F(ScriptedInternetTest, ConnectedStateDescribesEveryFlag) {
  // Both values start out wrong on purpose, so the test sees that they are replaced and that the
  // description is not appended to "old".
  bool connected = true;
  ql::CTextString description("old");
  EXPECT_TRUE(m_Client->GetConnectedState(&connected, &description));
  EXPECT_FALSE(connected);
  // Each flag adds its words and a blank, hence the blank at the end.
  EXPECT_STREQ(description.GetText(), "LAN Connection Proxy Connection ");
  EXPECT_TRUE(m_Client->IsDialUpNeeded());
  EXPECT_TRUE(m_Client->AutoDial());
}

TEST_F(ScriptedInternetTest, FailingToOpenOrToInstallTheCallbackFailsTheFirstStep) {
  // Takes effect without a Reopen because the client opens its internet handle and installs the
  // callback when a transfer starts, not when it is constructed.
  m_Script.callbackInvalid = true;
  m_Client->BeginDownload("http://example.com/f", &m_Output, true, nullptr);
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_FALSE(m_Client->DidTransferSucceed());
  // The internet handle was already open when the callback was refused, so it has to be closed
  // again on this path.
  EXPECT_EQ(m_Script.Count("close internet"), 1);
  EXPECT_EQ(m_Script.Count("InternetOpenUrlA"), 0);
}

// ---------------------------------------------------------------- redirect retry

// A redirect the library followed by itself obeys the same rules as ours: one
// to another scheme or host ends the transfer at once.
TEST_F(ScriptedInternetTest, RedirectRetryOnlyForTheSameSchemeAndHostAndNeverAfterCancel) {
  struct Case {
    const char* name;
    const char* source;
    const char* target;
    bool cancel;
    bool refused;  // the transfer ends at the notification
    bool retried;
  };
  // Hosts are compared without regard to capitals, and the port may differ. A change of scheme is
  // refused in both directions, even on the same host.
  const Case cases[] = {
      {"same host", "http://example.com/a", "http://EXAMPLE.com:8080/b", false, false, true},
      {"other host", "http://example.com/a", "http://other.example/b", false, true, false},
      {"https to http", "https://example.com/a", "http://example.com/b", false, true, false},
      {"http to https", "http://example.com/a", "https://example.com/b", false, true, false},
      {"not a web address", "http://example.com/a", "ftp://example.com/b", false, true, false},
      {"cancelled", "http://example.com/a", "http://example.com/b", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reopen();
    m_Script.read = Mode::Pending;
    m_Client->BeginDownload(c.source, &m_Output, true, nullptr);
    const uint32_t id = m_Client->TryBeginDownload(c.source, &m_Output);
    EXPECT_EQ(id, 0u) << "busy";
    // Both notifications are waiting when the poll comes, the redirect first. In a refused case
    // the transfer therefore ends before "partial" is written, which is why the output is empty.
    NotifyText(kInetStatusRedirect, c.target);
    CompleteRead("partial");
    if (c.refused) {
      EXPECT_TRUE(m_Client->IsTransferDone());
      EXPECT_FALSE(m_Client->DidTransferSucceed());
      EXPECT_EQ(Output(), "");
      EXPECT_EQ(m_Script.Count("InternetOpenUrlA"), 1);
      continue;
    }
    EXPECT_FALSE(m_Client->IsTransferDone());
    EXPECT_EQ(Output(), "partial");
    // The retry must find reads that answer at once, so the mode and its chunk are in place before
    // the first transfer is made to fail.
    m_Script.read = Mode::Done;
    m_Script.chunks = {"fresh"};
    if (c.cancel) {
      m_Client->CancelTransfer();
    } else {
      Complete(0);  // the read fails
      // This one poll sees the failure, empties the output, opens the redirect's target and reads
      // it to the end.
      m_Client->IsTransferDone();
    }
    EXPECT_TRUE(m_Client->IsTransferDone());
    EXPECT_EQ(m_Script.Count("InternetOpenUrlA"), c.retried ? 2 : 1);
    EXPECT_EQ(m_Client->DidTransferSucceed(), c.retried);
    // A retry replaces "partial" with "fresh" and does not write after it. A cancelled transfer
    // keeps what it had.
    EXPECT_EQ(Output(), c.retried ? "fresh" : "partial") << "a retry starts the output over";
  }
}

// ---------------------------------------------------------------- redirects we follow

TEST_F(ScriptedInternetTest, DownloadsFollowRedirectsOnlyToTheSameSchemeAndHost) {
  struct Case {
    const char* name;
    const char* source;
    uint32_t status;
    const char* location;
    const char* opened;  // the second address opened; null: the transfer fails there
  };
  // Relative locations are resolved against the source without its query: from /a/b?q=1, "/c"
  // replaces the whole path and "c/d" replaces only the last part, giving /a/c/d. In the user part
  // case the host is what follows the "@".
  const Case cases[] = {
      {"host-relative", "http://example.com/a/b?q=1", 302, "/c", "http://example.com/c"},
      {"folder-relative", "http://example.com/a/b?q=1", 301, "c/d", "http://example.com/a/c/d"},
      {"absolute, host in capitals, other port", "https://example.com/a", 307, "https://EXAMPLE.com:8443/x",
       "https://EXAMPLE.com:8443/x"},
      {"see other", "http://example.com/a", 303, "http://example.com/b", "http://example.com/b"},
      {"permanent", "http://example.com/a", 308, "/b", "http://example.com/b"},
      {"https to http", "https://example.com/a", 302, "http://example.com/a", nullptr},
      {"http to https", "http://example.com/a", 302, "https://example.com/a", nullptr},
      {"other host", "http://example.com/a", 302, "http://other.example/a", nullptr},
      {"scheme-relative other host", "http://example.com/a", 302, "//other.example/a", nullptr},
      {"user part naming another host", "http://example.com/a", 302, "http://example.com@other.example/a", nullptr},
      {"not a web address", "http://example.com/a", 302, "ftp://example.com/a", nullptr},
      {"no location", "http://example.com/a", 302, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reopen();
    // Reopen empties the log but not this list, so it is cleared by hand for the size check below.
    m_Script.openedUrls.clear();
    m_Script.replies = {{c.status, c.location}};
    // There is one body only. If the client read the redirect's own body, it would use up this
    // chunk and the target would come back empty.
    m_Script.chunks = {"target body"};
    const uint32_t id = m_Client->TryBeginDownload(c.source, &m_Output);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(PollUntilDone(10));
    const ql::CTransferResult result = m_Client->GetTransferResult(id);
    EXPECT_TRUE(result.Done);
    EXPECT_EQ(result.Succeeded, c.opened != nullptr);
    EXPECT_EQ(result.Error, c.opened ? ql::ETransferError::None : ql::ETransferError::Redirect);
    ASSERT_EQ(m_Script.openedUrls.size(), c.opened ? 2u : 1u);
    if (c.opened) {
      EXPECT_EQ(m_Script.openedUrls[1], c.opened);
      EXPECT_EQ(Output(), "target body");
      EXPECT_EQ(m_Script.Count("close request"), 2) << "the redirect's request is closed";
      EXPECT_EQ(m_Script.Count("InternetOpenA"), 1) << "on the same internet handle";
    } else {
      EXPECT_EQ(Output(), "");
    }
  }
}

TEST_F(ScriptedInternetTest, ARedirectChainIsBounded) {
  ql::CTransferBounds bounds;
  bounds.MaxRedirects = 3;
  ql::SetTransferBoundsForTests(&bounds);
  // With 3 redirects the start and three hops are opened, and the fourth reply is the body. With 4
  // the fourth reply is a redirect again and is not followed, so there are four opens in both
  // runs, the second ending in TooManyRedirects.
  for (const int redirects : {3, 4}) {
    SCOPED_TRACE(redirects);
    Reopen();
    m_Script.replies.clear();
    for (int i = 0; i < redirects; ++i) m_Script.replies.push_back({302, "/hop" + std::to_string(i)});
    m_Script.chunks = {"end"};
    const uint32_t id = m_Client->TryBeginDownload("http://example.com/start", &m_Output);
    ASSERT_TRUE(PollUntilDone(10));
    const ql::CTransferResult result = m_Client->GetTransferResult(id);
    EXPECT_EQ(result.Succeeded, redirects <= 3);
    EXPECT_EQ(result.Error, redirects <= 3 ? ql::ETransferError::None : ql::ETransferError::TooManyRedirects);
    EXPECT_EQ(m_Script.Count("InternetOpenUrlA"), std::min(redirects, 3) + 1);
  }
}

TEST_F(ScriptedInternetTest, APostAnsweredWithARedirectFailsAndIsNeverSentAgain) {
  for (const uint32_t status : {301u, 302u, 303u, 307u, 308u}) {
    SCOPED_TRACE(status);
    Reopen();
    // The target has the same scheme and host as the post, so a download would follow it. The post
    // must fail for being a post and not because of where it is sent.
    m_Script.replies = {{status, "https://example.com/thanks"}};
    // Looks like a real reply, so a client that read the redirect's body would leave it in the
    // output.
    m_Script.chunks = {"CPurchaseRequestResponse\r\n{\r\n}\r\n"};
    const uint32_t id = m_Client->TryBeginPost("example.com", -1, true, "/order", "card=1234", &m_Output);
    ASSERT_TRUE(PollUntilDone(10));
    EXPECT_EQ(m_Client->GetTransferResult(id).Error, ql::ETransferError::Redirect);
    EXPECT_EQ(Output(), "") << "the redirect's body is no reply";
    EXPECT_EQ(m_Script.Count("HttpSendRequestA"), 1);
    EXPECT_EQ(m_Script.Count("InternetOpenUrlA"), 0) << "nothing fetched in its place";
  }
  // The library following a post's redirect by itself fails the post as well.
  Reopen();
  m_Script.send = Mode::Pending;
  const uint32_t id = m_Client->TryBeginPost("example.com", -1, true, "/order", "card=1234", &m_Output);
  NotifyText(kInetStatusRedirect, "https://example.com/thanks");
  Complete(1);
  ASSERT_TRUE(PollUntilDone(10));
  EXPECT_EQ(m_Client->GetTransferResult(id).Error, ql::ETransferError::Redirect);
  EXPECT_EQ(m_Script.Count("InternetOpenUrlA"), 0);
}

// ---------------------------------------------------------------- bounds

std::vector<std::string>& CapturedLines() {
  // The output hook is a plain function pointer and cannot hold a vector, so the lines are kept
  // here. They last for the whole run and have to be cleared before each case.
  static std::vector<std::string> lines;
  return lines;
}
void CaptureLine(const char* text) { CapturedLines().push_back(text); }

TEST_F(ScriptedInternetTest, EveryBoundFailsTheTransferWithItsError) {
  ql::CTransferBounds bounds;
  // The bounds are small so that a few 1024-byte chunks reach them. The post bound is half the
  // download bound, so a mix-up of the two shows.
  bounds.MaxDownloadBytes = 4096;
  bounds.MaxPostReplyBytes = 2048;
  bounds.MaxTransferMilliseconds = 10000;
  bounds.MaxStallMilliseconds = 3000;
  ql::SetTransferBoundsForTests(&bounds);
  qlp::SetDebugOutputHook(&CaptureLine);
  struct Case {
    const char* name;
    bool post;
    const char* contentLength;
    int chunks;          // of 1024 bytes, read at once
    int dripSeconds;     // pending reads of 2 bytes, one a second of the test clock
    int waitSeconds;     // then the test clock moves on this far with nothing arriving
    ql::ETransferError error;
    const char* line;    // the debugger line's words
  };
  // Four chunks make 4096 bytes, exactly the bound, and pass; an announced 4097 fails before any
  // read. Two chunks pass 4096 easily but exceed the announced 1000. Three make 3072, above the
  // post bound of 2048. The debugger lines name only the scheme and host, not the path.
  const Case cases[] = {
      {"within every bound", false, "4096", 4, 0, 0, ql::ETransferError::None, nullptr},
      {"announced length above the bound", false, "4097", 0, 0, 0, ql::ETransferError::TooLarge,
       "Web download failed: the body passed its size bound (http://example.com)\n"},
      {"endless body", false, "", 100, 0, 0, ql::ETransferError::TooLarge, nullptr},
      {"more than announced", false, "1000", 2, 0, 0, ql::ETransferError::TooLarge, nullptr},
      {"post reply above its bound", true, "", 3, 0, 0, ql::ETransferError::TooLarge,
       "Web post failed: the body passed its size bound (http://example.com)\n"},
      {"dripping body", false, "", 0, 12, 0, ql::ETransferError::TimedOut,
       "Web download failed: the transfer passed its time bound (http://example.com)\n"},
      {"stall mid-body", false, "", 0, 2, 3, ql::ETransferError::Stalled,
       "Web download failed: nothing arrived within the stall bound (http://example.com)\n"},
      {"stall before the reply", true, "", 0, 0, 3, ql::ETransferError::Stalled, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reopen();
    CapturedLines().clear();
    uint32_t now = 100000;
    // All time in this test is this clock, so seconds pass without waiting.
    qlp::SetTestClock(now);
    m_Script.contentLength = c.contentLength;
    m_Script.chunks.assign(c.chunks, std::string(1024, 'c'));
    // A case that waits without any drips must stall before its reply, so its first call is left
    // pending. For a post that is the send.
    const bool pendingStart = c.waitSeconds > 0 && c.dripSeconds == 0;
    m_Script.read = c.dripSeconds > 0 ? Mode::Pending : Mode::Done;
    (c.post ? m_Script.send : m_Script.open) = pendingStart ? Mode::Pending : Mode::Done;
    const uint32_t id = c.post ? m_Client->TryBeginPost("example.com", -1, false, "/p", "a=1", &m_Output)
                               : m_Client->TryBeginDownload("http://example.com/f", &m_Output);
    ASSERT_NE(id, 0u);
    for (int second = 0; second < c.dripSeconds; ++second) {
      // A drip each second keeps the transfer inside the 3 second stall bound, so the dripping
      // case can end only by the 10 second bound on the whole transfer, which 12 drips exceed.
      qlp::SetTestClock(now += 1000);
      CompleteRead("dd");
      if (m_Client->IsTransferDone()) break;
    }
    if (c.waitSeconds > 0) {
      // Stops one millisecond short. For 3 seconds the clock first moves 2999 ms, which is still
      // allowed, and the last millisecond completes the bound. The count starts at the last drip,
      // or at the start if there was none.
      qlp::SetTestClock(now += c.waitSeconds * 1000 - 1);
      EXPECT_FALSE(m_Client->IsTransferDone()) << "within the stall bound";
      qlp::SetTestClock(now += 1);
    }
    ASSERT_TRUE(PollUntilDone(20));
    const ql::CTransferResult result = m_Client->GetTransferResult(id);
    EXPECT_EQ(result.Error, c.error);
    EXPECT_EQ(result.Succeeded, c.error == ql::ETransferError::None);
    EXPECT_EQ(m_Client->DidTransferSucceed(), c.error == ql::ETransferError::None);
    // The bound also limits what is written: an endless body leaves no more than the bound in the
    // output.
    EXPECT_LE(Output().size(), size_t(c.post ? bounds.MaxPostReplyBytes : bounds.MaxDownloadBytes));
    // A failure writes exactly one line to the debugger and a success none.
    EXPECT_EQ(CapturedLines().size(), c.error == ql::ETransferError::None ? 0u : 1u);
    if (c.line && !CapturedLines().empty()) {
      EXPECT_EQ(CapturedLines()[0], c.line);
    }
    // Reopen does not restore the modes, so a pending start would be passed on to the next case.
    m_Script.send = m_Script.open = Mode::Done;
  }
}

// The library ends a body in chunks alike whether its last chunk came or not;
// a cut one leaves its connection unfit to keep, so closing the request closes it.
TEST_F(ScriptedInternetTest, ABodyCutShortFails) {
  struct Case {
    const char* name;
    const char* contentLength;
    std::vector<std::string> chunks;
    const char* encoding;
    const char* connection;
    bool closeDropsConnection;
    bool dropNotifiedEarly;
    ql::ETransferError error;
  };
  // Without chunks or an announced length, the connection's end is the normal end of the body.
  // With chunks it means the body was cut, unless the server said "Close" beforehand. The header
  // words are matched without regard to capitals. A failed first read is Cut, while a clean end
  // without bytes is EmptyBody.
  const Case cases[] = {
      {"fewer bytes than announced", "10", {"abc"}, "", "", false, false, ql::ETransferError::Cut},
      {"the connection dropped mid-body", "", {"abc", "!"}, "", "", false, false, ql::ETransferError::Cut},
      {"nothing came", "", {}, "", "", false, false, ql::ETransferError::EmptyBody},
      {"the connection dropped before the body", "", {"!"}, "", "", false, false, ql::ETransferError::Cut},
      {"chunks, the connection kept", "", {"abc"}, "chunked", "", false, false, ql::ETransferError::None},
      {"chunks, the connection lost at the end", "", {"abc"}, "Chunked", "keep-alive", true, false,
       ql::ETransferError::Cut},
      {"chunks, the connection lost before the reply was looked at", "", {"abc"}, "chunked", "", false, true,
       ql::ETransferError::Cut},
      {"chunks, the server said it closes", "", {"abc"}, "chunked", "Close", true, false, ql::ETransferError::None},
      {"no chunks, the connection lost at the end", "", {"abc"}, "", "", true, false, ql::ETransferError::None},
  };
  for (const bool post : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (post ? " (post)" : ""));
      // The cases share one client and script, so every setting is written in each pass.
      m_Script.contentLength = c.contentLength;
      m_Script.chunks.assign(c.chunks.begin(), c.chunks.end());
      m_Script.transferEncoding = c.encoding;
      m_Script.connectionHeader = c.connection;
      m_Script.closeDropsConnection = c.closeDropsConnection;
      m_Script.dropNotifiedEarly = c.dropNotifiedEarly;
      const uint32_t id = post ? m_Client->TryBeginPost("example.com", -1, false, "/p", "a=1", &m_Output)
                               : m_Client->TryBeginDownload("http://example.com/f", &m_Output);
      EXPECT_TRUE(m_Client->IsTransferDone());
      EXPECT_EQ(m_Client->DidTransferSucceed(), c.error == ql::ETransferError::None);
      EXPECT_EQ(m_Client->GetTransferResult(id).Error, c.error);
      m_Output.Attach(new ql::CMemoryStream, 0x03);
    }
  }
}

// The library's own threads may tell of the connection's end a while after
// the request's close returned (under load): the close's notices are waited
// for until the handle's closing, so a body in chunks that did not end is
// still cut, and one that ended still passes.
TEST_F(ScriptedInternetTest, AConnectionEndNoticedAfterTheCloseReturnedStillCutsAChunkedBody) {
  // The close now returns first and its notices follow from another thread about 30 ms later. A
  // client that judged the body right after the close would pass the lost connection as a success.
  m_Script.closeNoticesLate = true;
  for (const bool drops : {true, false}) {
    for (const bool post : {false, true}) {
      SCOPED_TRACE(std::string(drops ? "the connection lost" : "the connection kept") + (post ? ", post" : ""));
      m_Script.chunks.assign({"abc"});
      m_Script.transferEncoding = "chunked";
      m_Script.closeDropsConnection = drops;
      const uint32_t id = post ? m_Client->TryBeginPost("example.com", -1, false, "/p", "a=1", &m_Output)
                               : m_Client->TryBeginDownload("http://example.com/f", &m_Output);
      // A single poll has to be enough, so the wait for the close's notices happens inside it.
      EXPECT_TRUE(m_Client->IsTransferDone());
      EXPECT_EQ(!drops, m_Client->DidTransferSucceed());
      EXPECT_EQ(drops ? ql::ETransferError::Cut : ql::ETransferError::None, m_Client->GetTransferResult(id).Error);
      m_Output.Attach(new ql::CMemoryStream, 0x03);
    }
  }
}

// The library may read a small reply whole and lose its connection before
// the reply is looked at: the notifications come before the call completes.
// A body in chunks that did not end is still cut.
TEST_F(ScriptedInternetTest, AConnectionLostBeforeTheReplyIsLookedAtStillCutsAChunkedBody) {
  for (const bool post : {false, true}) {
    SCOPED_TRACE(post ? "post" : "download");
    m_Script.chunks.assign({"abc"});
    m_Script.transferEncoding = "chunked";
    // Holds the call that brings the reply: the open for a download, the send for a post. The
    // notices can then arrive while that call is still unfinished.
    m_Script.open = post ? Mode::Done : Mode::Pending;
    m_Script.send = post ? Mode::Pending : Mode::Done;
    const uint32_t id = post ? m_Client->TryBeginPost("example.com", -1, false, "/p", "a=1", &m_Output)
                             : m_Client->TryBeginDownload("http://example.com/f", &m_Output);
    EXPECT_FALSE(m_Client->IsTransferDone());
    uint32_t sent = 100;
    // Sent before the completion, so the client has to remember the connection's loss until the
    // body ends and cannot look only at what arrives after the reply.
    Notify(kInetStatusRequestSent, &sent, sizeof sent);
    Notify(kInetStatusClosingConnection, nullptr, 0);
    Notify(kInetStatusConnectionClosed, nullptr, 0);
    EXPECT_FALSE(m_Client->IsTransferDone()) << "the notifications are taken before the call completes";
    // A pending send completes with a plain 1, a pending open with its new handle.
    if (post) Complete(1);
    else CompleteOpen();
    ASSERT_TRUE(PollUntilDone(10));
    EXPECT_FALSE(m_Client->DidTransferSucceed());
    EXPECT_EQ(ql::ETransferError::Cut, m_Client->GetTransferResult(id).Error);
    m_Output.Attach(new ql::CMemoryStream, 0x03);
  }
}

// ---------------------------------------------------------------- each transfer's outcome

TEST_F(ScriptedInternetTest, EveryTransferKeepsItsOwnOutcome) {
  m_Script.statusCode = 404;
  m_Script.chunks = {"not found"};
  const uint32_t first = m_Client->TryBeginDownload("http://example.com/missing", &m_Output);
  ASSERT_TRUE(m_Client->IsTransferDone());
  m_Script.statusCode = 200;
  m_Script.read = Mode::Pending;
  const uint32_t second = m_Client->TryBeginDownload("http://example.com/there", &m_Output);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, first);
  // Asking for an outcome also advances the running transfer. Nothing else polls between the two
  // reads below, yet the body is taken up and the transfer ends.
  EXPECT_FALSE(m_Client->GetTransferResult(second).Done);
  ql::CTransferResult result = m_Client->GetTransferResult(first);
  EXPECT_TRUE(result.Done);
  EXPECT_FALSE(result.Succeeded) << "not the running transfer's";
  EXPECT_EQ(result.Error, ql::ETransferError::Status);
  CompleteRead("body");
  EXPECT_FALSE(m_Client->GetTransferResult(second).Done);
  CompleteRead("");
  EXPECT_TRUE(m_Client->GetTransferResult(second).Succeeded);
  EXPECT_FALSE(m_Client->GetTransferResult(first).Succeeded);
  // A start refused while a transfer runs gets no id and leaves the outcomes alone.
  m_Client->BeginDownload("http://example.com/third", &m_Output, true, nullptr);  // pending read
  // Returns 0, which is no transfer's id; asking for its outcome gives Cancelled, as the last line
  // of this test checks.
  EXPECT_EQ(m_Client->TryBeginPost("example.com", -1, false, "/p", "", &m_Output), 0u);
  EXPECT_TRUE(m_Client->GetTransferResult(second).Succeeded);
  m_Client->CancelTransfer();
  // The last eight are remembered; an older or unknown id counts as cancelled.
  m_Script.read = Mode::Done;
  // Eight newer transfers push the first one out, so its remembered Status error is gone and the
  // answer changes to Cancelled. It still counts as done, so a caller waiting on an old id comes
  // to an end.
  for (int i = 0; i < 8; ++i) {
    m_Script.chunks = {"x"};
    m_Client->TryBeginDownload("http://example.com/more", &m_Output);
  }
  EXPECT_EQ(m_Client->GetTransferResult(first).Error, ql::ETransferError::Cancelled);
  EXPECT_TRUE(m_Client->GetTransferResult(first).Done);
  EXPECT_EQ(m_Client->GetTransferResult(0).Error, ql::ETransferError::Cancelled);
}

TEST_F(ScriptedInternetTest, ARetryIsNotRetriedAgain) {
  m_Script.open = Mode::Pending;
  m_Client->BeginDownload("http://example.com/a", &m_Output, true, nullptr);
  NotifyText(kInetStatusRedirect, "http://example.com/b");
  CompleteOpen();  // empty body: fails, retried
  // This poll fails the first try, opens the second address and leaves that open pending, so the
  // transfer is still running.
  EXPECT_FALSE(m_Client->IsTransferDone());
  NotifyText(kInetStatusRedirect, "http://example.com/c");
  CompleteOpen();  // empty again: no second retry
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_FALSE(m_Client->DidTransferSucceed());
  // The start and one retry. The address ending in /c is not opened, though its redirect would be
  // allowed by scheme and host.
  EXPECT_EQ(m_Script.Count("InternetOpenUrlA"), 2);
}

// ---------------------------------------------------------------- cancelling and one transfer at a time

TEST_F(ScriptedInternetTest, CancelWhileAReadIsPendingEndsTheTransferAndLaterWritesAreHarmless) {
  m_Script.read = Mode::Pending;
  m_Client->BeginDownload("http://example.com/f", &m_Output, true, nullptr);
  CompleteRead("abc");
  // Writes "abc" and issues another read, which is the one pending when the cancel comes.
  EXPECT_FALSE(m_Client->IsTransferDone());
  // Closes the request and internet handles but leaves the callback in place, so the late
  // completion below still reaches the client and has to be ignored there.
  m_Client->CancelTransfer();
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_FALSE(m_Client->DidTransferSucceed());
  EXPECT_EQ(m_Script.Count("close request"), 1);
  EXPECT_EQ(m_Script.Count("close internet"), 1);
  // The library may still finish the read it had into the client's memory.
  CompleteRead("late!");
  EXPECT_EQ(Output(), "abc");
  // The next start has to work although the old read's completion is still waiting in the client.
  m_Script.read = Mode::Done;
  m_Script.chunks = {"next"};
  m_Client->BeginDownload("http://example.com/g", &m_Output, true, nullptr);
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_TRUE(m_Client->DidTransferSucceed());
}

TEST_F(ScriptedInternetTest, AStartDuringATransferIsRefusedAndLeavesItsStreamAlone) {
  m_Script.read = Mode::Pending;
  m_Client->BeginDownload("http://example.com/f", &m_Output, true, nullptr);
  ql::CFileHandle other;
  other.Attach(new ql::CMemoryStream, 0x03);
  // Refused starts return 0, so the id converts to false.
  EXPECT_FALSE(m_Client->TryBeginDownload("http://example.com/g", &other));
  EXPECT_FALSE(m_Client->TryBeginPost("example.com", -1, false, "/p", "a", &other));
  // This form returns nothing, so its refusal shows only in what did not happen: no connect, and
  // nothing written to the other stream.
  m_Client->BeginPost("example.com", -1, false, "/p", "a", &other, nullptr);
  CompleteRead("abc");
  EXPECT_FALSE(m_Client->IsTransferDone());
  CompleteRead("");
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_EQ(Output(), "abc");
  EXPECT_EQ(other.GetLength(), 0u);
  EXPECT_EQ(m_Script.Count("InternetOpenUrlA"), 1);
  EXPECT_EQ(m_Script.Count("InternetConnectA"), 0);
}

TEST_F(ScriptedInternetTest, ForgettingTheStreamCancelsAndShutDownClearsCallbacks) {
  m_Script.read = Mode::Pending;
  m_Client->BeginDownload("http://example.com/f", &m_Output, true, nullptr);
  // The client writes to the caller's handle for as long as the transfer runs. Forgetting the
  // handle in use cancels the transfer, so nothing is written to it afterwards.
  m_Client->ForgetStream(&m_Output);
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_FALSE(m_Client->DidTransferSucceed());

  m_Client->BeginDownload("http://example.com/f", &m_Output, true, nullptr);
  EXPECT_FALSE(m_Client->IsTransferDone());
  m_Client->ShutDown();
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_EQ(m_Script.Count("clear callback"), 2);  // request and internet handles
  // One request from each transfer: the first closed by forgetting the stream, the second by the
  // shutdown.
  EXPECT_EQ(m_Script.Count("close request"), 2);
}

TEST_F(ScriptedInternetTest, AFailedWriteOrAnOversizedReplyFailsTheTransfer) {
  // No stream is attached, so the first write to it fails, and the transfer fails with it although
  // the library delivered every byte.
  ql::CFileHandle closed;
  m_Script.chunks = {"abc"};
  m_Client->BeginDownload("http://example.com/f", &closed, true, nullptr);
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_FALSE(m_Client->DidTransferSucceed());

  const std::string block(1024, 'r');
  // 1024 blocks of 1024 bytes are exactly 1 MiB, the reply bound in force when no test bounds are
  // set. One block more fails the post, and the output then still holds just the first 1 MiB.
  m_Script.chunks.assign(1024, block);
  m_Client->BeginPost("example.com", -1, false, "/p", "", &m_Output, nullptr);
  EXPECT_TRUE(PollUntilDone(100));
  EXPECT_TRUE(m_Client->DidTransferSucceed()) << "exactly 1 MiB fits";
  m_Output.Attach(new ql::CMemoryStream, 0x03);
  m_Script.chunks.assign(1025, block);
  m_Client->BeginPost("example.com", -1, false, "/p", "", &m_Output, nullptr);
  EXPECT_TRUE(PollUntilDone(100));
  EXPECT_FALSE(m_Client->DidTransferSucceed());
  EXPECT_EQ(m_Output.GetLength(), 1u << 20);
}

TEST_F(ScriptedInternetTest, RefusedTargetsFailAtTheStart) {
  const char* urls[] = {"ftp://example.com/f", "file:///etc/passwd", "http://exa mple.com/", "", "javascript:x"};
  for (const char* url : urls) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(m_Client->TryBeginDownload(url, &m_Output));
    // A refused start leaves the client done and failed, not waiting.
    EXPECT_TRUE(m_Client->IsTransferDone());
    EXPECT_FALSE(m_Client->DidTransferSucceed());
  }
  struct Post {
    const char* server;
    int port;
    const char* path;
  };
  // Covers a blank or a slash in the host, an empty host, a path without its leading slash, a
  // blank or line break in the path, and a port above 65535.
  const Post posts[] = {{"bad host", -1, "/p"},     {"", -1, "/p"},           {"h.example", -1, "p"},
                        {"h.example", -1, "/a b"}, {"h.example", -1, "/a\nb"}, {"h.example", 70000, "/p"},
                        {"h.example/x", -1, "/p"}};
  for (const Post& p : posts) {
    SCOPED_TRACE(p.server + std::string(" ") + p.path);
    EXPECT_FALSE(m_Client->TryBeginPost(p.server, p.port, false, p.path, "", &m_Output));
  }
  // The targets are checked before the library is used at all: not one of the refused starts
  // opened an internet handle.
  EXPECT_EQ(m_Script.Count("InternetOpenA"), 0);
  m_Script.chunks = {"ok"};
  // The counterpart to the refusals: a numeric host and a path with a query are accepted.
  EXPECT_TRUE(m_Client->TryBeginPost("127.0.0.1", -1, false, "/p?x=1", "", &m_Output));
  EXPECT_TRUE(m_Client->DidTransferSucceed());
}

// ---------------------------------------------------------------- text helpers

TEST_F(ScriptedInternetTest, EscapingRedirectAddressesAndFormFields) {
  // A blank becomes "+", letters, digits and the underscore stay, and every other character here
  // becomes "%" and two capital hex digits.
  EXPECT_STREQ(m_Client->EscapeText("a b_c!").GetText(), "a+b_c%21");
  // A character above 0x7F must be taken as unsigned. Sign-extended, it would not come out as the
  // two digits E9.
  EXPECT_STREQ(m_Client->EscapeText("\xE9").GetText(), "%E9");
  const uint8_t bytes[] = {0, 'Z', 0xFF};
  // Goes by the given length and not by an end mark, so a zero byte is escaped like any other.
  EXPECT_STREQ(m_Client->EscapeBuffer(bytes, 3).GetText(), "%00Z%FF");
  EXPECT_TRUE(m_Client->EscapeBuffer(bytes, 0).IsEmpty());
  EXPECT_STREQ(m_Client->MakeRedirectURL("http://a.example/x?y=1").GetText(),
               "http://redirect.invalid/cgi-bin/redirect.pl?dest_url=http%3A%2F%2Fa%2Eexample%2Fx%3Fy%3D1&handel=");
  ql::CTextString form;
  // The first field gets no "&" because the form is still empty; later fields are joined with one.
  m_Client->AppendFormField(&form, "n", "v");
  EXPECT_STREQ(form.GetText(), "n=v");
  form = "a=1";
  m_Client->AppendFormField(&form, "n", "v");
  EXPECT_STREQ(form.GetText(), "a=1&n=v");
  form.Empty();
  // Both name and value are escaped, so "&" and "=" inside a value cannot be taken for separators.
  // The hyphen, dot, star and tilde are escaped too, and only the underscore stays.
  m_Client->AppendFormField(&form, "na me", "&=+% \xE9-._*~");
  EXPECT_STREQ(form.GetText(), "na+me=%26%3D%2B%25+%E9%2D%2E_%2A%7E");
}

}  // namespace
