// The internet client's engine driven through a scripted library table: call
// outcomes, notifications from other threads, the cuts of the status records,
// missing entry points, the redirect retry rules, cancelling and the text helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "menu/WinINetConnection.h"
#include "platform/InternetApi.h"

namespace {

using namespace qlp;
using ql::CWinINetConnection;

enum class Mode { Done, Pending, Fail };

char g_InternetToken, g_ConnectToken, g_RequestToken, g_LibraryToken;
InetHandle const kInternet = &g_InternetToken;
InetHandle const kConnect = &g_ConnectToken;
InetHandle const kRequest = &g_RequestToken;

// What the scripted library answers, and what it was asked.
struct Script {
  bool absent = false;
  std::set<std::string> missing;
  Mode open = Mode::Done, connect = Mode::Done, request = Mode::Done, send = Mode::Done, read = Mode::Done;
  uint32_t failError = kInetErrorCannotConnect;
  std::deque<std::string> chunks;  // one per read; "!" fails the read, a missing entry ends the body
  std::string contentLength;       // empty: none reported
  uint32_t statusCode = 200;
  bool callbackInvalid = false;

  std::mutex mutex;
  InetStatusCallback callback = nullptr;
  uintptr_t context = 0;
  std::vector<std::string> log;
  std::string openedUrl, sentBody, sentHeaders, requestVerb, requestPath, requestAccept;
  uint32_t openFlags = 0;
  uint16_t connectPort = 0;
  uint32_t connectFlags = 0;
  void* pendingBuffer = nullptr;
  uint32_t* pendingLength = nullptr;

  void Log(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    log.push_back(line);
  }
  int Count(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(std::count(log.begin(), log.end(), line));
  }
};

Script* g_Script = nullptr;
thread_local uint32_t t_Error = 0;

InetBool Fail(uint32_t error) {
  t_Error = error;
  return 0;
}
// The answer of a call by its mode: a value, or null/false with the error.
template <class T>
T Answer(Mode mode, T value) {
  if (mode == Mode::Done) return value;
  t_Error = mode == Mode::Pending ? kInetErrorIoPending : g_Script->failError;
  return T{};
}

InetHandle QL_INET_CALL ScriptOpen(const char*, uint32_t, const char*, const char*, uint32_t flags) {
  g_Script->Log("InternetOpenA");
  return (flags & kInetFlagAsync) ? kInternet : nullptr;
}
InetHandle QL_INET_CALL ScriptOpenUrl(InetHandle, const char* url, const char*, uint32_t, uint32_t flags,
                                      uintptr_t context) {
  g_Script->Log("InternetOpenUrlA");
  std::lock_guard<std::mutex> lock(g_Script->mutex);
  g_Script->openedUrl = url;
  g_Script->openFlags = flags;
  g_Script->context = context;
  return Answer(g_Script->open, kRequest);
}
InetBool QL_INET_CALL ScriptReadFile(InetHandle, void* buffer, uint32_t toRead, uint32_t* read) {
  g_Script->Log("InternetReadFile");
  if (g_Script->read == Mode::Pending) {
    std::lock_guard<std::mutex> lock(g_Script->mutex);
    g_Script->pendingBuffer = buffer;
    g_Script->pendingLength = read;
    return Fail(kInetErrorIoPending);
  }
  std::lock_guard<std::mutex> lock(g_Script->mutex);
  if (g_Script->chunks.empty()) {
    *read = 0;
    return 1;
  }
  const std::string chunk = g_Script->chunks.front();
  g_Script->chunks.pop_front();
  if (chunk == "!") return Fail(kInetErrorConnectionAborted);
  const size_t n = std::min<size_t>(chunk.size(), toRead);
  std::memcpy(buffer, chunk.data(), n);
  *read = static_cast<uint32_t>(n);
  return 1;
}
InetBool QL_INET_CALL ScriptClose(InetHandle handle) {
  g_Script->Log(handle == kInternet ? "close internet" : handle == kConnect ? "close connect" : "close request");
  return 1;
}
InetBool QL_INET_CALL ScriptConnectedState(uint32_t* flags, uint32_t) {
  *flags = kInetConnectionLan | kInetConnectionProxy;
  return 0;
}
InetBool QL_INET_CALL ScriptAutodial(uint32_t, void*) { return 1; }
InetHandle QL_INET_CALL ScriptConnect(InetHandle, const char*, uint16_t port, const char*, const char*, uint32_t,
                                      uint32_t flags, uintptr_t context) {
  g_Script->Log("InternetConnectA");
  std::lock_guard<std::mutex> lock(g_Script->mutex);
  g_Script->connectPort = port;
  g_Script->connectFlags = flags;
  g_Script->context = context;
  return Answer(g_Script->connect, kConnect);
}
InetHandle QL_INET_CALL ScriptOpenRequest(InetHandle connect, const char* verb, const char* path, const char*,
                                          const char*, const char** accept, uint32_t, uintptr_t) {
  g_Script->Log("HttpOpenRequestA");
  std::lock_guard<std::mutex> lock(g_Script->mutex);
  if (connect != kConnect) return Answer(Mode::Fail, kRequest);
  g_Script->requestVerb = verb;
  g_Script->requestPath = path;
  g_Script->requestAccept = accept && accept[0] && !accept[1] ? accept[0] : "?";
  return Answer(g_Script->request, kRequest);
}
InetBool QL_INET_CALL ScriptSend(InetHandle, const char* headers, uint32_t headersLength, void* body,
                                 uint32_t bodyLength) {
  g_Script->Log("HttpSendRequestA");
  std::lock_guard<std::mutex> lock(g_Script->mutex);
  g_Script->sentHeaders.assign(headers, headersLength);
  g_Script->sentBody.assign(static_cast<const char*>(body), bodyLength);
  return Answer(g_Script->send, 1);
}
InetBool QL_INET_CALL ScriptQueryInfo(InetHandle, uint32_t level, void* buffer, uint32_t* length, uint32_t*) {
  std::lock_guard<std::mutex> lock(g_Script->mutex);
  if (level == (kHttpQueryStatusCode | kHttpQueryFlagNumber)) {
    std::memcpy(buffer, &g_Script->statusCode, 4);
    return 1;
  }
  if (level != kHttpQueryContentLength || g_Script->contentLength.empty()) return Fail(kInetErrorHeaderNotFound);
  const std::string& text = g_Script->contentLength;
  if (!buffer || *length < text.size() + 1) {
    *length = static_cast<uint32_t>(text.size() + 1);
    return Fail(kInetErrorInsufficientBuffer);
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return 1;
}
InetBool QL_INET_CALL ScriptCanonicalize(const char*, char*, uint32_t*, uint32_t) { return 0; }
InetBool QL_INET_CALL ScriptQueryOption(InetHandle, uint32_t, void*, uint32_t*) { return 0; }
InetStatusCallback QL_INET_CALL ScriptSetCallback(InetHandle, InetStatusCallback callback) {
  g_Script->Log(callback ? "set callback" : "clear callback");
  if (g_Script->callbackInvalid) return reinterpret_cast<InetStatusCallback>(static_cast<intptr_t>(-1));
  std::lock_guard<std::mutex> lock(g_Script->mutex);
  g_Script->callback = callback;
  return nullptr;
}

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
  if (g_Script->missing.count(name)) return nullptr;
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
  for (const auto& [entry, address] : table)
    if (entry == name) return address;
  return nullptr;
}
uint32_t ScriptLastError() { return t_Error; }
const InternetLibrary kScriptLibrary = {ScriptLoad, ScriptSymbol, ScriptLastError};

class ScriptedInternetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Script = &m_Script;
    Reopen();
  }
  void TearDown() override {
    m_Client.reset();
    g_Script = nullptr;
  }
  void Reopen() {
    m_Client.reset();
    m_Script.log.clear();
    m_Client = std::make_unique<CWinINetConnection>(kScriptLibrary);
    m_Output.Attach(new ql::CMemoryStream, 0x03);
  }
  std::string Output() {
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
    ASSERT_NE(callback, nullptr);
    std::thread([=] { callback(kRequest, context, status, const_cast<void*>(info), length); }).join();
  }
  void NotifyText(uint32_t status, const std::string& text) {
    Notify(status, text.c_str(), static_cast<uint32_t>(text.size() + 1));
  }
  void Complete(uintptr_t result) {
    const InetAsyncResult info{result, result ? 0u : kInetErrorConnectionAborted};
    Notify(kInetStatusRequestComplete, &info, sizeof info);
  }
  void CompleteOpen() {
    const InetAsyncResult created{reinterpret_cast<uintptr_t>(kRequest), 0};
    Notify(kInetStatusHandleCreated, &created, sizeof created);
    Complete(reinterpret_cast<uintptr_t>(kRequest));
  }
  // A pending read completed from another thread with these bytes.
  void CompleteRead(const std::string& bytes) {
    void* buffer;
    uint32_t* length;
    {
      std::lock_guard<std::mutex> lock(m_Script.mutex);
      buffer = m_Script.pendingBuffer;
      length = m_Script.pendingLength;
    }
    ASSERT_NE(buffer, nullptr);
    std::thread([=] {
      std::memcpy(buffer, bytes.data(), bytes.size());
      *length = static_cast<uint32_t>(bytes.size());
    }).join();
    Complete(1);
  }
  // Polls that need not wait for the library (one poll reads for a bounded time).
  bool PollUntilDone(int polls) {
    for (int i = 0; i < polls; ++i)
      if (m_Client->IsTransferDone()) return true;
    return false;
  }
  std::string Status() {
    ql::CTextString text;
    m_Client->GetStatusText(&text);
    return text.GetText();
  }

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
  const char* output;
};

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
    m_Script.chunks.assign(c.chunks.begin(), c.chunks.end());
    (c.post ? m_Script.connect : m_Script.open) = c.first;
    Reopen();
    if (c.post) m_Client->BeginPost("example.com", -1, false, "/order", "a=1", &m_Output, nullptr);
    else m_Client->BeginDownload("http://example.com/file", &m_Output, true, nullptr);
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
    EXPECT_TRUE(m_Client->IsTransferDone());
    EXPECT_EQ(m_Client->DidTransferSucceed(), c.succeeds);
    EXPECT_EQ(Output(), c.output);
    EXPECT_EQ(Status(), "Transfer Complete");
    EXPECT_EQ(m_Script.Count("close internet"), 1);
    (c.post ? m_Script.connect : m_Script.open) = Mode::Done;
  }
}

TEST_F(ScriptedInternetTest, PostSendsMethodPathAcceptTypeHeaderAndBody) {
  m_Script.chunks = {"ok"};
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

  m_Script.chunks = {"ok"};
  m_Client->BeginPost("shop.example", -1, false, "/p", "", &m_Output, nullptr);
  EXPECT_EQ(m_Script.connectPort, 80);
  EXPECT_EQ(m_Script.connectFlags, 0u);
  m_Script.chunks = {"ok"};
  m_Client->BeginPost("shop.example", 8080, true, "/p", "", &m_Output, nullptr);
  EXPECT_EQ(m_Script.connectPort, 8080);
}

TEST_F(ScriptedInternetTest, OpenUrlFlagsFollowReadFileExPresence) {
  m_Script.chunks = {"x"};
  m_Client->BeginDownload("http://example.com/", &m_Output, true, nullptr);
  EXPECT_EQ(m_Script.openFlags, 0x84000100u);
  m_Script.missing = {"InternetReadFileExA"};
  Reopen();
  EXPECT_FALSE(m_Client->SupportsReadFileEx());
  m_Script.chunks = {"x"};
  m_Client->BeginDownload("http://example.com/", &m_Output, true, nullptr);
  EXPECT_EQ(m_Script.openFlags, 0x84000000u);
}

TEST_F(ScriptedInternetTest, PendingReadsCompleteFromAnotherThreadAndKeepProgress) {
  m_Script.open = Mode::Pending;
  m_Script.read = Mode::Pending;
  m_Script.contentLength = "8";
  m_Client->BeginDownload("http://example.com/f", &m_Output, true, nullptr);
  EXPECT_FALSE(m_Client->IsTransferDone());
  EXPECT_EQ(m_Client->GetContentLength(), -1) << "no length before the server's headers";
  CompleteOpen();
  EXPECT_FALSE(m_Client->IsTransferDone());
  EXPECT_EQ(m_Client->GetContentLength(), 8);
  CompleteRead("abcd");
  EXPECT_FALSE(m_Client->IsTransferDone());
  EXPECT_EQ(m_Client->GetContentLength(), 8);
  EXPECT_EQ(m_Client->GetBytesReceived(), 4);
  EXPECT_FLOAT_EQ(m_Client->GetPercentage(), 50.0f);
  CompleteRead("efgh");
  EXPECT_FALSE(m_Client->IsTransferDone());
  CompleteRead("");
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_TRUE(m_Client->DidTransferSucceed());
  EXPECT_EQ(Output(), "abcdefgh");
}

TEST_F(ScriptedInternetTest, APollReadsAtMostOneMebibyteAndTheNextGoesOn) {
  std::string expected;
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
  EXPECT_TRUE(Output() == expected) << "nothing read twice or lost across the polls";
  EXPECT_EQ(m_Script.Count("InternetReadFile"), 1101);
}

TEST_F(ScriptedInternetTest, AFailedCompletionFailsTheTransfer) {
  m_Script.read = Mode::Pending;
  m_Client->BeginDownload("http://example.com/f", &m_Output, true, nullptr);
  CompleteRead("abcd");
  EXPECT_FALSE(m_Client->IsTransferDone());
  Complete(0);  // the read failed (connection reset)
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_FALSE(m_Client->DidTransferSucceed());
}

TEST_F(ScriptedInternetTest, ABodyShorterThanItsLengthFails) {
  m_Script.contentLength = "10";
  m_Script.chunks = {"abc"};
  m_Client->BeginDownload("http://example.com/f", &m_Output, true, nullptr);
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_FALSE(m_Client->DidTransferSucceed());
}

TEST_F(ScriptedInternetTest, ContentLengthsThatCannotBeUsedCountAsUnknown) {
  const std::pair<const char*, int> cases[] = {
      {"3", 3}, {"0", -1}, {"-5", -1}, {"99999999999", -1}, {"abc", -1}, {" 2", 2}};
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    m_Script.contentLength = text;
    m_Script.read = Mode::Pending;
    m_Client->BeginDownload("http://example.com/f", &m_Output, true, nullptr);
    CompleteRead("abc");
    EXPECT_FALSE(m_Client->IsTransferDone());
    EXPECT_EQ(m_Client->GetContentLength(), expected);
    const float percent = m_Client->GetPercentage();
    EXPECT_GE(percent, 0.0f);
    EXPECT_LE(percent, 100.0f) << "clamped even when more arrived than announced";
    m_Client->CancelTransfer();
  }
}

TEST_F(ScriptedInternetTest, DownloadsNeedA2xxStatusButPostsReadAnyBody) {
  const std::pair<uint32_t, bool> cases[] = {{200, true}, {204, true}, {404, false}, {500, false}, {302, false}};
  for (const auto& [status, ok] : cases) {
    SCOPED_TRACE(status);
    m_Script.statusCode = status;
    m_Script.chunks = {"body"};
    m_Client->BeginDownload("http://example.com/f", &m_Output, true, nullptr);
    EXPECT_TRUE(m_Client->IsTransferDone());
    EXPECT_EQ(m_Client->DidTransferSucceed(), ok);
    m_Script.chunks = {"body"};
    m_Client->BeginPost("example.com", -1, false, "/p", "", &m_Output, nullptr);
    EXPECT_TRUE(m_Client->DidTransferSucceed()) << "a post reads its reply whatever the status";
  }
}

// ---------------------------------------------------------------- notifications

TEST_F(ScriptedInternetTest, NotificationsFromAnotherThreadBecomeStatusTexts) {
  m_Script.open = Mode::Pending;
  m_Client->BeginDownload("http://example.com/f", &m_Output, true, nullptr);
  const uint32_t bytes = 1234;
  struct Step {
    uint32_t code;
    std::string text;  // string information, or empty for the 32-bit word
    const char* expected;
  };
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
  const std::string target = "http://example.com/" + std::string(1100, 'p');
  NotifyText(kInetStatusRedirect, target);
  CompleteOpen();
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
  Notify(kInetStatusHandleClosing, &value, sizeof value);
  m_Script.open = Mode::Pending;
  m_Client->BeginDownload("http://example.com/2", &m_Output, true, nullptr);
  EXPECT_FALSE(m_Client->IsTransferDone());
  EXPECT_EQ(Status(), "") << "the first step empties the status text after draining";
  // A completion carrying the earlier transfer's context is not this one's.
  InetStatusCallback callback = m_Script.callback;
  const uintptr_t stale = m_Script.context - 1;
  const InetAsyncResult done{reinterpret_cast<uintptr_t>(kRequest), 0};
  std::thread([&] { callback(kRequest, stale, kInetStatusRequestComplete, const_cast<InetAsyncResult*>(&done), sizeof done); }).join();
  EXPECT_FALSE(m_Client->IsTransferDone());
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
  const Case cases[] = {{"library absent", true, ""},
                        {"no InternetReadFile", false, "InternetReadFile"},
                        {"no InternetSetStatusCallback", false, "InternetSetStatusCallback"},
                        {"no InternetCanonicalizeUrlA", false, "InternetCanonicalizeUrlA"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_Script.absent = c.absent;
    m_Script.missing = {c.missing};
    Reopen();
    EXPECT_FALSE(m_Client->IsAvailable());
    bool connected = true;
    EXPECT_FALSE(m_Client->GetConnectedState(&connected, nullptr));
    EXPECT_FALSE(m_Client->AutoDial());
    EXPECT_FALSE(m_Client->IsDialUpNeeded());
    m_Client->BeginDownload("http://example.com/f", &m_Output, true, nullptr);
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
  m_Script.statusCode = 404;  // cannot be asked without the query entry point
  m_Script.chunks = {"abc"};
  ql::CInternetSecurityInfo security;
  security.KeyBits = 99;
  m_Client->BeginDownload("http://example.com/f", &m_Output, true, &security);
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_TRUE(m_Client->DidTransferSucceed());
  EXPECT_EQ(m_Client->GetContentLength(), -1);
  EXPECT_EQ(security.KeyBits, 99) << "no security query without its entry point";
}

TEST_F(ScriptedInternetTest, ConnectedStateDescribesEveryFlag) {
  bool connected = true;
  ql::CTextString description("old");
  EXPECT_TRUE(m_Client->GetConnectedState(&connected, &description));
  EXPECT_FALSE(connected);
  EXPECT_STREQ(description.GetText(), "LAN Connection Proxy Connection ");
  EXPECT_TRUE(m_Client->IsDialUpNeeded());
  EXPECT_TRUE(m_Client->AutoDial());
}

TEST_F(ScriptedInternetTest, FailingToOpenOrToInstallTheCallbackFailsTheFirstStep) {
  m_Script.callbackInvalid = true;
  m_Client->BeginDownload("http://example.com/f", &m_Output, true, nullptr);
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_FALSE(m_Client->DidTransferSucceed());
  EXPECT_EQ(m_Script.Count("close internet"), 1);
  EXPECT_EQ(m_Script.Count("InternetOpenUrlA"), 0);
}

// ---------------------------------------------------------------- redirect retry

TEST_F(ScriptedInternetTest, RedirectRetryOnlyForTheSameSchemeAndHostAndNeverAfterCancel) {
  struct Case {
    const char* name;
    const char* source;
    const char* target;
    bool cancel;
    bool retried;
  };
  const Case cases[] = {
      {"same host", "http://example.com/a", "http://EXAMPLE.com:8080/b", false, true},
      {"other host", "http://example.com/a", "http://other.example/b", false, false},
      {"other scheme", "http://example.com/a", "https://example.com/b", false, false},
      {"not a web address", "http://example.com/a", "ftp://example.com/b", false, false},
      {"cancelled", "http://example.com/a", "http://example.com/b", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reopen();
    m_Script.read = Mode::Pending;
    m_Client->BeginDownload(c.source, &m_Output, true, nullptr);
    NotifyText(kInetStatusRedirect, c.target);
    CompleteRead("partial");
    EXPECT_FALSE(m_Client->IsTransferDone());
    EXPECT_EQ(Output(), "partial");
    m_Script.read = Mode::Done;
    m_Script.chunks = {"fresh"};
    if (c.cancel) {
      m_Client->CancelTransfer();
    } else {
      Complete(0);  // the read fails
      m_Client->IsTransferDone();
    }
    EXPECT_TRUE(m_Client->IsTransferDone());
    EXPECT_EQ(m_Script.Count("InternetOpenUrlA"), c.retried ? 2 : 1);
    EXPECT_EQ(m_Client->DidTransferSucceed(), c.retried);
    EXPECT_EQ(Output(), c.retried ? "fresh" : "partial") << "a retry starts the output over";
  }
}

TEST_F(ScriptedInternetTest, ARetryIsNotRetriedAgain) {
  m_Script.open = Mode::Pending;
  m_Client->BeginDownload("http://example.com/a", &m_Output, true, nullptr);
  NotifyText(kInetStatusRedirect, "http://example.com/b");
  CompleteOpen();  // empty body: fails, retried
  EXPECT_FALSE(m_Client->IsTransferDone());
  NotifyText(kInetStatusRedirect, "http://example.com/c");
  CompleteOpen();  // empty again: no second retry
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_FALSE(m_Client->DidTransferSucceed());
  EXPECT_EQ(m_Script.Count("InternetOpenUrlA"), 2);
}

// ---------------------------------------------------------------- cancelling and one transfer at a time

TEST_F(ScriptedInternetTest, CancelWhileAReadIsPendingEndsTheTransferAndLaterWritesAreHarmless) {
  m_Script.read = Mode::Pending;
  m_Client->BeginDownload("http://example.com/f", &m_Output, true, nullptr);
  CompleteRead("abc");
  EXPECT_FALSE(m_Client->IsTransferDone());
  m_Client->CancelTransfer();
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_FALSE(m_Client->DidTransferSucceed());
  EXPECT_EQ(m_Script.Count("close request"), 1);
  EXPECT_EQ(m_Script.Count("close internet"), 1);
  // The library may still finish the read it had into the client's memory.
  CompleteRead("late!");
  EXPECT_EQ(Output(), "abc");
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
  EXPECT_FALSE(m_Client->TryBeginDownload("http://example.com/g", &other));
  EXPECT_FALSE(m_Client->TryBeginPost("example.com", -1, false, "/p", "a", &other));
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
  m_Client->ForgetStream(&m_Output);
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_FALSE(m_Client->DidTransferSucceed());

  m_Client->BeginDownload("http://example.com/f", &m_Output, true, nullptr);
  EXPECT_FALSE(m_Client->IsTransferDone());
  m_Client->ShutDown();
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_EQ(m_Script.Count("clear callback"), 2);  // request and internet handles
  EXPECT_EQ(m_Script.Count("close request"), 2);
}

TEST_F(ScriptedInternetTest, AFailedWriteOrAnOversizedReplyFailsTheTransfer) {
  ql::CFileHandle closed;
  m_Script.chunks = {"abc"};
  m_Client->BeginDownload("http://example.com/f", &closed, true, nullptr);
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_FALSE(m_Client->DidTransferSucceed());

  const std::string block(1024, 'r');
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
    EXPECT_TRUE(m_Client->IsTransferDone());
    EXPECT_FALSE(m_Client->DidTransferSucceed());
  }
  struct Post {
    const char* server;
    int port;
    const char* path;
  };
  const Post posts[] = {{"bad host", -1, "/p"},     {"", -1, "/p"},           {"h.example", -1, "p"},
                        {"h.example", -1, "/a b"}, {"h.example", -1, "/a\nb"}, {"h.example", 70000, "/p"},
                        {"h.example/x", -1, "/p"}};
  for (const Post& p : posts) {
    SCOPED_TRACE(p.server + std::string(" ") + p.path);
    EXPECT_FALSE(m_Client->TryBeginPost(p.server, p.port, false, p.path, "", &m_Output));
  }
  EXPECT_EQ(m_Script.Count("InternetOpenA"), 0);
  m_Script.chunks = {"ok"};
  EXPECT_TRUE(m_Client->TryBeginPost("127.0.0.1", -1, false, "/p?x=1", "", &m_Output));
  EXPECT_TRUE(m_Client->DidTransferSucceed());
}

// ---------------------------------------------------------------- text helpers

TEST_F(ScriptedInternetTest, EscapingRedirectAddressesAndFormFields) {
  EXPECT_STREQ(m_Client->EscapeText("a b_c!").GetText(), "a+b_c%21");
  EXPECT_STREQ(m_Client->EscapeText("\xE9").GetText(), "%E9");
  const uint8_t bytes[] = {0, 'Z', 0xFF};
  EXPECT_STREQ(m_Client->EscapeBuffer(bytes, 3).GetText(), "%00Z%FF");
  EXPECT_TRUE(m_Client->EscapeBuffer(bytes, 0).IsEmpty());
  EXPECT_STREQ(m_Client->MakeRedirectURL("http://a.example/x?y=1").GetText(),
               "http://redirect.invalid/cgi-bin/redirect.pl?dest_url=http%3A%2F%2Fa%2Eexample%2Fx%3Fy%3D1&handel=");
  ql::CTextString form;
  m_Client->AppendFormField(&form, "n", "v");
  EXPECT_STREQ(form.GetText(), "n=v");
  form = "a=1";
  m_Client->AppendFormField(&form, "n", "v");
  EXPECT_STREQ(form.GetText(), "a=1&n=v");
  form.Empty();
  m_Client->AppendFormField(&form, "na me", "&=+% \xE9-._*~");
  EXPECT_STREQ(form.GetText(), "na+me=%26%3D%2B%25+%E9%2D%2E_%2A%7E");
}

}  // namespace
