// The process-wide internet client against our loopback server: downloads over
// the routes' table, redirects and their rules, the transfer bounds on endless,
// dripping and stalled bodies, bodies cut short, a post and what the server saw
// of it, progress of a trickled body, a stall left by cancelling, and HTTPS
// with the test CA.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "menu/APIGlobals.h"
#include "menu/InternetConnection.h"
#include "menu/TransferBounds.h"
#include "platform/InternetApi.h"

namespace {

using ql::CInternetConnection;

// All three ports start at 0, and 0 is what SetUp takes as the sign that the server did not start.
// A missing or empty ports file therefore fails the test at once rather than letting it connect to
// a meaningless port.
struct Ports {
  int http = 0, https = 0, closed = 0;
};

// Reads three numbers in the fixed order http, https, closed. The path is relative, so the tests
// have to run from the directory that holds the loopback folder. If the file cannot be opened, the
// extractions do nothing and the zeros stay.
Ports ReadPorts() {
  Ports p;
  std::ifstream in("loopback/ports.txt");
  in >> p.http >> p.https >> p.closed;
  return p;
}

std::string Url(const char* scheme, const char* host, int port, const std::string& path) {
  return std::string(scheme) + "://" + host + ":" + std::to_string(port) + path;
}

// One request as the server logged it.
struct LoggedRequest {
  std::string method, path, body;
  // Kept as a list rather than a map, so the order and any repeated names survive as the server
  // logged them.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string Header(const std::string& name) const {
    for (const auto& [k, v] : headers)
      if (k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
            // std::tolower is undefined for negative values, which a plain char above 0x7F may
            // have, hence the casts.
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          }))
        return v;
    return "<none>";
  }
};

// Parses the whole log anew on each call. A REQUEST line opens an entry, and the H and B lines
// after it belong to that entry; any that come before the first REQUEST are dropped. The log grows
// across tests, so callers compare counts before and after, or search for a path of their own.
std::vector<LoggedRequest> ReadLog() {
  std::vector<LoggedRequest> out;
  std::ifstream in("loopback/requests.log");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("REQUEST ", 0) == 0) {
      LoggedRequest r;
      // "REQUEST " is 8 characters long. For "REQUEST GET /empty" the blank is found at 11, so the
      // method is the 3 characters from 8 and the path is everything from 12, query included.
      const size_t blank = line.find(' ', 8);
      r.method = line.substr(8, blank - 8);
      r.path = line.substr(blank + 1);
      out.push_back(r);
    } else if (!out.empty() && line.rfind("H ", 0) == 0) {
      const size_t colon = line.find(": ");
      out.back().headers.emplace_back(line.substr(2, colon - 2), line.substr(colon + 2));
    } else if (!out.empty() && line.rfind("B ", 0) == 0) {
      // The body is logged as two hex digits per byte, so "B 613d31" gives "a=1". Several B lines
      // for one request are joined, and a single leftover digit is ignored.
      for (size_t i = 2; i + 1 < line.size(); i += 2)
        out.back().body += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    }
  }
  return out;
}

// The path must match exactly, query string included: "/sized/100?case=2" does not count as
// "/sized/100". The redirect test relies on this to keep its cases apart.
int CountRequests(const std::string& path) {
  int n = 0;
  for (const LoggedRequest& r : ReadLog()) n += r.path == path;
  return n;
}

// The body expected from the server's /sized routes: byte i is i * 7 modulo 256, so 0, 7, 14 and
// so on, with byte 37 being 259 - 256 = 3. A lost, repeated or shifted piece shows up in a
// comparison. The pattern contains zero bytes, so it must be compared by length and not as a C
// string.
std::string SizedBody(size_t n) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7) & 0xFF);
  return s;
}

// The client is shared by the whole process while a new fixture is built for each test, so
// anything a test changes in the client, the bounds or the trust file has to be undone in
// TearDown.
class LoopbackTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Ports = ReadPorts();
    ASSERT_NE(m_Ports.http, 0) << "the loopback server fixture did not start";
    m_Client = ql::GetInternetConnection();
    ASSERT_TRUE(m_Client->IsAvailable());
    m_Output.Attach(new ql::CMemoryStream, 0x03);
#ifndef _WIN32
    qlp::SetInternetTrustFile("loopback/ca.pem");
#endif
  }
  void TearDown() override {
    // m_Output dies with the fixture but the client lives on. Forgetting the stream also ends a
    // transfer still running after a failed assertion, which would otherwise keep writing to a
    // handle that is gone.
    m_Client->ForgetStream(&m_Output);
    // The bounds outlast the fixture too, so the tiny limits of one test would otherwise apply to
    // the transfers of the next.
    ql::SetTransferBoundsForTests(nullptr);
#ifndef _WIN32
    qlp::SetInternetTrustFile(nullptr);
#endif
  }
  std::string Output() {
    // The cast holds because each Attach in these tests passes a CMemoryStream. A test that
    // attaches another kind of stream must not call Output.
    auto* stream = static_cast<ql::CMemoryStream*>(m_Output.GetStream());
    return std::string(reinterpret_cast<const char*>(stream->GetData()), stream->GetLength());
  }
  // Polls once per simulated frame until the transfer ends (20 s at most).
  bool Finish() {
    for (int frame = 0; frame < 4000; ++frame) {
      const auto before = std::chrono::steady_clock::now();
      // Only this call is timed, so the sleep and the status queries do not count towards the
      // longest poll.
      const bool done = m_Client->IsTransferDone();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
      m_LongestPollMs = std::max(m_LongestPollMs, ms);
      if (done) return true;
      const float percent = m_Client->GetPercentage();
      // Stores changes only, so equal neighbours never occur in the list. The check for done comes
      // first, so the percentage after the end is not recorded.
      if (m_Percents.empty() || m_Percents.back() != percent) m_Percents.push_back(percent);
      ql::CTextString status;
      m_Client->GetStatusText(&status);
      if (status.IsNotEmpty()) m_SawStatus = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  bool Download(const std::string& url) { return Transfer(url, nullptr).Succeeded; }
  // A download (form null) or a post of form to url's host, port and path.
  ql::CTransferResult Transfer(const std::string& url, const char* form) {
    // A fresh stream for each transfer, so that Output holds nothing from an earlier one. It also
    // means the previous body is lost here and must be checked before the next call.
    m_Output.Attach(new ql::CMemoryStream, 0x03);
    m_Percents.clear();
    uint32_t id = 0;
    if (form) {
      const size_t hostStart = url.find("://") + 3, colon = url.find(':', hostStart), slash = url.find('/', colon);
      id = m_Client->TryBeginPost(url.substr(hostStart, colon - hostStart).c_str(),
                                  std::stoi(url.substr(colon + 1, slash - colon - 1)), url.rfind("https", 0) == 0,
                                  url.substr(slash).c_str(), form, &m_Output);
    } else {
      id = m_Client->TryBeginDownload(url.c_str(), &m_Output);
    }
    // An id of 0 means no transfer was begun, so there is nothing to poll and a default result
    // goes back.
    if (id == 0) return ql::CTransferResult{};
    EXPECT_TRUE(Finish()) << url;
    EXPECT_FALSE(ql::IsWebTransferActive()) << url;
    const ql::CTransferResult result = m_Client->GetTransferResult(id);
    EXPECT_EQ(result.Succeeded, m_Client->DidTransferSucceed());
    return result;
  }

  Ports m_Ports;
  CInternetConnection* m_Client = nullptr;
  ql::CFileHandle m_Output;
  std::vector<float> m_Percents;
  bool m_SawStatus = false;
  // Not reset by Transfer, so it covers all polls made through Finish in one test.
  double m_LongestPollMs = 0;
};

TEST_F(LoopbackTransferTest, DownloadRoutesEndAsTheirTableSays) {
  struct Route {
    const char* path;
    bool ok;
    int bodySize;       // -1: not compared
    int contentLength;  // after the transfer; -2: not compared
  };
  const Route routes[] = {
      // Twelve pieces 20 ms apart: a poll waiting for the body would take
      // longer than the bound below.
      {"/sized/5000?trickle=12", true, 5000, 5000},
      {"/nolength/3000", true, -1, -1},
      {"/empty", false, 0, -2},
      {"/status/404", false, -1, -2},
      {"/status/500", false, -1, -2},
      {"/redirect-local", true, 100, 100},
      {"/redirect-reset", false, -1, -2},
      {"/truncated", false, -1, -2},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(Download(Url("http", "127.0.0.1", m_Ports.http, r.path)), r.ok);
    if (r.bodySize >= 0) {
      // A failed route with a size of 0 must leave the output empty; /empty is the row that asks
      // for this.
      EXPECT_EQ(Output(), r.ok ? SizedBody(r.bodySize) : std::string());
    }
    // -1 is a real answer here, given for a reply without a length, which is why "not compared" is
    // -2 in this column.
    if (r.contentLength != -2) {
      EXPECT_EQ(m_Client->GetContentLength(), r.contentLength);
    }
  }
  // Depends on /truncated being the last row of the table, as the next transfer attaches a new
  // stream.
  EXPECT_EQ(Output().size(), 500u) << "the truncated body stays as far as it came";
  EXPECT_FALSE(Download(Url("http", "127.0.0.1", m_Ports.closed, "/sized/10"))) << "connection refused";
  EXPECT_LT(m_LongestPollMs, 100.0) << "no poll blocks";
}

using Error = ql::ETransferError;

// Both back ends: the library follows nothing itself, the client follows a
// download's redirects on the same scheme and host only, and a post follows none.
TEST_F(LoopbackTransferTest, RedirectsKeepTheirSchemeAndHostAndPostsFollowNone) {
  const std::string http = Url("http", "127.0.0.1", m_Ports.http, "");
  const std::string https = Url("https", "localhost", m_Ports.https, "");
  struct Case {
    std::string url;
    const char* form;  // null: a download
    Error error;
    const char* reached;  // a path the server is asked for once (or, after "!", never) by the case
  };
  // %3F is an encoded question mark, so the query after it belongs to the redirect's target and
  // not to the redirect route itself. The case numbers make each target unique in the log, so one
  // case cannot disturb another's count.
  const Case cases[] = {
      {http + "/redirect-local?case=1", nullptr, Error::None, "/sized/100"},
      {http + "/redirect-chain/3", nullptr, Error::None, "/redirect-chain/1"},
      {http + "/redirect-chain/9", nullptr, Error::TooManyRedirects, "!/redirect-chain/3"},
      {https + "/redirect-to/https?path=/sized/100%3Fcase=2", nullptr, Error::None, "/sized/100?case=2"},
      {https + "/redirect-to/http?path=/sized/100%3Fcase=3", nullptr, Error::Redirect, "!/sized/100?case=3"},
      {http + "/redirect-to/https?path=/sized/100%3Fcase=4", nullptr, Error::Redirect, "!/sized/100?case=4"},
      {http + "/redirect-other?case=5", nullptr, Error::Redirect, "!/sized/100"},
      {https + "/redirect-to/https?status=307&path=/echo%3Fcase=6", "card=1234", Error::Redirect, "!/echo?case=6"},
      {https + "/redirect-to/http?status=307&path=/echo%3Fcase=7", "card=1234", Error::Redirect, "!/echo?case=7"},
      {http + "/redirect-to/http?status=302&path=/echo%3Fcase=8", "card=1234", Error::Redirect, "!/echo?case=8"},
  };
  // Only /redirect-local and /redirect-chain/3 end at the plain path, hence the 2 expected after
  // the loop. The allowed HTTPS case asks for "/sized/100?case=2", which is counted separately.
  const int before = CountRequests("/sized/100");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string reached = c.reached;
    const std::string path = reached[0] == '!' ? reached.substr(1) : reached;
    const int asked = CountRequests(path);
    const ql::CTransferResult result = Transfer(c.url, c.form);
    EXPECT_TRUE(result.Done);
    EXPECT_EQ(result.Error, c.error);
    EXPECT_EQ(result.Succeeded, c.error == Error::None);
    if (c.error == Error::None) {
      EXPECT_EQ(Output(), SizedBody(100));
    } else {
      // A refused redirect must not leave the body of the redirect reply in the output either.
      EXPECT_EQ(Output(), "");
    }
    EXPECT_EQ(CountRequests(path) - asked, reached[0] == '!' ? 0 : 1) << path;
  }
  EXPECT_EQ(CountRequests("/sized/100") - before, 2) << "only the allowed redirects were followed";
}

TEST_F(LoopbackTransferTest, EndlessDrippingAndStalledBodiesEndAtTheirBounds) {
  ql::CTransferBounds bounds;
  // 64 * 1024 is 65536, which lies between the 60000 bytes that must pass and the 70000 that must
  // fail.
  bounds.MaxDownloadBytes = 64 * 1024;
  bounds.MaxPostReplyBytes = 16 * 1024;
  bounds.MaxTransferMilliseconds = 1500;
  bounds.MaxStallMilliseconds = 800;
  ql::SetTransferBoundsForTests(&bounds);
  const std::string http = Url("http", "127.0.0.1", m_Ports.http, "");
  struct Case {
    std::string url;
    const char* form;
    Error error;
    Error orError;  // the library may hand over slow bytes only by whole read blocks
  };
  // Each row should meet one bound first. 256 bytes every 50 ms would need about 8 s for 40000
  // bytes, so the 1500 ms limit ends it, with gaps far below the 800 ms stall limit and only some
  // 7700 bytes received. A silent server reaches 800 ms before 1500 ms and so counts as stalled.
  const Case cases[] = {
      {http + "/sized/60000", nullptr, Error::None, Error::None},
      {http + "/endless", nullptr, Error::TooLarge, Error::TooLarge},
      {http + "/endless", "a=1", Error::TooLarge, Error::TooLarge},
      {http + "/sized/70000", nullptr, Error::TooLarge, Error::TooLarge},
      {http + "/drip/40000?every=50&bytes=256", nullptr, Error::TimedOut, Error::TimedOut},
      {http + "/drip/4000?every=100", nullptr, Error::TimedOut, Error::Stalled},
      {http + "/stall", nullptr, Error::Stalled, Error::Stalled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + (c.form ? " (post)" : ""));
    const auto start = std::chrono::steady_clock::now();
    const ql::CTransferResult result = Transfer(c.url, c.form);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(result.Error == c.error || result.Error == c.orError) << int(result.Error);
    EXPECT_LE(Output().size(), size_t(c.form ? bounds.MaxPostReplyBytes : bounds.MaxDownloadBytes));
    // Well above the 1.5 s time limit but well below the 20 s at which Finish gives up, so a bound
    // that did not work is noticed.
    EXPECT_LT(seconds, 5.0) << "ended by its bound";
    // The slower drip is left out, since the library may not have handed over any of its bytes by
    // the time it ends.
    if (c.error == Error::TimedOut && c.orError == Error::TimedOut) {
      EXPECT_GT(m_Client->GetBytesReceived(), 0) << "bytes kept coming";
    }
  }
}

// Both back ends alike: a body without its end fails, whatever the framing,
// over HTTP and HTTPS, downloads and posts.
TEST_F(LoopbackTransferTest, ABodyCutShortFails) {
  struct Case {
    const char* path;
    bool ok;
    Error orError;  // a reset may also come before the reply's headers were read
  };
  const Case cases[] = {
      {"/chunked/thanks", true, Error::None},
      {"/chunked/thanks?close=1", true, Error::None},
      {"/chunked/thanks?cut=1", false, Error::Cut},
      {"/chunked/thanks?cut=reset", false, Error::Connection},
      {"/short/thanks", false, Error::Cut},
      {"/truncated", false, Error::Cut},
      {"/reset", false, Error::Connection},
  };
  for (const Case& c : cases) {
    for (const bool secure : {false, true}) {
      // The cast gives both list elements the same type; a bare nullptr beside a string literal
      // would not compile here.
      for (const char* form : {static_cast<const char*>(nullptr), "item=1"}) {
        const std::string url = secure ? Url("https", "localhost", m_Ports.https, c.path)
                                       : Url("http", "127.0.0.1", m_Ports.http, c.path);
        SCOPED_TRACE(url + (form ? " (post)" : ""));
        const ql::CTransferResult result = Transfer(url, form);
        EXPECT_EQ(result.Succeeded, c.ok);
        // A failing row may always report Cut. The orError column adds Connection for the resets,
        // which can strike before there is a reply to cut short.
        const Error expected = c.ok ? Error::None : Error::Cut;
        EXPECT_TRUE(result.Error == expected || result.Error == c.orError) << int(result.Error);
      }
    }
  }
}

TEST_F(LoopbackTransferTest, AFailureAfterARedirectIsRetriedOnceFromTheStart) {
  // Other tests ask for /reset as well, so only the difference counts.
  const int before = CountRequests("/reset");
  EXPECT_FALSE(Download(Url("http", "127.0.0.1", m_Ports.http, "/redirect-reset")));
  EXPECT_EQ(CountRequests("/reset") - before, 2) << "followed once, then retried once";
  EXPECT_LE(Output().size(), 100000u);
}

TEST_F(LoopbackTransferTest, ATrickledBodyReportsProgressInSteps) {
  ASSERT_TRUE(Download(Url("http", "127.0.0.1", m_Ports.http, "/sized/40000?trickle=20")));
  EXPECT_EQ(m_Client->GetBytesReceived(), 40000);
  int between = 0;
  for (size_t i = 0; i < m_Percents.size(); ++i) {
    // Counts values strictly between 0 and 100. As Finish stores changes only and the values may
    // not fall, each one counted is a separate step. Twenty pieces of 40000 bytes are about 5
    // percent each, so 3 leaves ample room for frames that miss some.
    between += m_Percents[i] > 0 && m_Percents[i] < 100;
    if (i) {
      EXPECT_GE(m_Percents[i], m_Percents[i - 1]);
    }
  }
  EXPECT_GE(between, 3) << "progress seen on several frames";
  EXPECT_TRUE(m_SawStatus);
  ql::CTextString status;
  m_Client->GetStatusText(&status);
  EXPECT_STREQ(status.GetText(), "Transfer Complete");
}

TEST_F(LoopbackTransferTest, PostAndDownloadSendTheSameRequestsOnBothBuilds) {
  // Already encoded by the caller and expected to arrive byte for byte. It holds a plus sign,
  // escaped separators and an escaped byte above 0x7F, which a second encoding or a decoding on
  // the way would change.
  const std::string body = "name=A+B&sum=%26%3D%2B%25&byte=%E9";
  ASSERT_TRUE(m_Client->TryBeginPost("127.0.0.1", m_Ports.http, false, "/echo?case=post", body.c_str(), &m_Output));
  ASSERT_TRUE(Finish());
  EXPECT_TRUE(m_Client->DidTransferSucceed());
  EXPECT_EQ(Output(), "posted:" + body);
  ASSERT_TRUE(Download(Url("http", "127.0.0.1", m_Ports.http, "/sized/10?case=get")));

  const std::string agent = ql::GetDllVersionText().GetText();
  bool sawPost = false, sawGet = false;
  // The two case names occur in this test alone, so the entries can be picked out of a log that
  // other tests share.
  for (const LoggedRequest& r : ReadLog()) {
    if (r.path == "/echo?case=post") {
      sawPost = true;
      EXPECT_EQ(r.method, "POST");
      EXPECT_EQ(r.body, body);
      EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
      EXPECT_EQ(r.Header("Content-Length"), std::to_string(body.size()));
      EXPECT_EQ(r.Header("Accept"), "Accept: */*");
      EXPECT_EQ(r.Header("User-Agent"), agent);
      EXPECT_EQ(r.Header("Host"), "127.0.0.1:" + std::to_string(m_Ports.http));
    } else if (r.path == "/sized/10?case=get") {
      sawGet = true;
      EXPECT_EQ(r.method, "GET");
      EXPECT_EQ(r.body, "");
      EXPECT_EQ(r.Header("User-Agent"), agent);
      EXPECT_EQ(r.Header("Pragma"), "no-cache");
      EXPECT_EQ(r.Header("Accept"), "*/*");
      EXPECT_EQ(r.Header("Content-Type"), "<none>");
    }
  }
  EXPECT_TRUE(sawPost);
  EXPECT_TRUE(sawGet);
}

// These calls return once the transfer is over, so the output is read without Finish, and a new
// stream is attached by hand between the two.
TEST_F(LoopbackTransferTest, TheBlockingFormsFetchAndPostWhole) {
  EXPECT_TRUE(m_Client->DownloadURLBlocking(Url("http", "127.0.0.1", m_Ports.http, "/sized/2000?case=blocking").c_str(),
                                            &m_Output, true, nullptr));
  EXPECT_EQ(Output(), SizedBody(2000));
  m_Output.Attach(new ql::CMemoryStream, 0x03);
  EXPECT_TRUE(m_Client->PostFormBlocking("127.0.0.1", m_Ports.http, false, "/echo", "x=1", &m_Output, nullptr));
  EXPECT_EQ(Output(), "posted:x=1");
  EXPECT_FALSE(m_Client->DownloadURLBlocking(Url("http", "127.0.0.1", m_Ports.closed, "/").c_str(), &m_Output, true,
                                             nullptr));
  EXPECT_TRUE(m_Client->IsTransferDone()) << "the asynchronous engine is left alone";
}

TEST_F(LoopbackTransferTest, AStalledTransferNeverBlocksAFrameAndCancels) {
  ASSERT_TRUE(m_Client->TryBeginDownload(Url("http", "127.0.0.1", m_Ports.http, "/stall").c_str(), &m_Output));
  double longest = 0;
  // Forty frames of 5 ms take about 200 ms, far short of the stall bound, so the transfer must
  // still be running after the loop.
  for (int frame = 0; frame < 40; ++frame) {
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_Client->IsTransferDone());
    longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The server never answers: a poll that waited for it would block until the
  // stall bound (seconds); a loaded machine delays a poll far less than that.
  EXPECT_LT(longest, 1000.0);
  EXPECT_TRUE(ql::IsWebTransferActive()) << "no shared-folder pass while it runs";
  m_Client->ForgetStream(&m_Output);  // the page is left
  // Cancelling takes effect at once: the very next poll reports the end, with no frames in
  // between, and the transfer counts as failed.
  EXPECT_TRUE(m_Client->IsTransferDone());
  EXPECT_FALSE(m_Client->DidTransferSucceed());
  EXPECT_FALSE(ql::IsWebTransferActive());
  EXPECT_TRUE(Download(Url("http", "127.0.0.1", m_Ports.http, "/sized/10"))) << "the next transfer runs";
}

// On Windows the fixture has put the test CA into the prefix's Root store.
TEST_F(LoopbackTransferTest, HttpsNeedsATrustedCertificateForTheNamedHost) {
  EXPECT_TRUE(Download(Url("https", "localhost", m_Ports.https, "/sized/3000")));
  EXPECT_EQ(Output(), SizedBody(3000));
  m_Output.Attach(new ql::CMemoryStream, 0x03);
  ASSERT_TRUE(m_Client->TryBeginPost("localhost", m_Ports.https, true, "/echo", "a=1", &m_Output));
  ASSERT_TRUE(Finish());
  EXPECT_TRUE(m_Client->DidTransferSucceed());
  EXPECT_EQ(Output(), "posted:a=1");
  // The same server and the same CA as above, so only the host name can make this one fail.
  EXPECT_FALSE(Download(Url("https", "127.0.0.1", m_Ports.https, "/sized/10"))) << "the certificate names localhost only";
#ifndef _WIN32
  // Replaces the trust file from SetUp and repeats the host and port that worked at the start, so
  // the trust setting is the only difference.
  qlp::SetInternetTrustFile("");
  EXPECT_FALSE(Download(Url("https", "localhost", m_Ports.https, "/sized/10"))) << "untrusted CA";
#endif
}

TEST_F(LoopbackTransferTest, TheConnectedStateIsLan) {
#ifdef _WIN32
  GTEST_SKIP() << "the state under Wine is Wine's";
#else
  bool connected = false;
  ql::CTextString description;
  EXPECT_TRUE(m_Client->GetConnectedState(&connected, &description));
  EXPECT_TRUE(connected);
  // The space at the end is part of the expected text.
  EXPECT_STREQ(description.GetText(), "LAN Connection ");
  EXPECT_FALSE(m_Client->IsDialUpNeeded());
  EXPECT_FALSE(m_Client->AutoDial());
#endif
}

}  // namespace
