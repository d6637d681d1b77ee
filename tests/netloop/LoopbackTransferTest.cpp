// The process-wide internet client against our loopback server: downloads over
// the routes' table, a post and what the server saw of both, progress of a
// trickled body, a stall left by cancelling, and HTTPS with the test CA.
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
#include "platform/InternetApi.h"

namespace {

using ql::CInternetConnection;

struct Ports {
  int http = 0, https = 0, closed = 0;
};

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
  std::vector<std::pair<std::string, std::string>> headers;
  std::string Header(const std::string& name) const {
    for (const auto& [k, v] : headers)
      if (k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          }))
        return v;
    return "<none>";
  }
};

std::vector<LoggedRequest> ReadLog() {
  std::vector<LoggedRequest> out;
  std::ifstream in("loopback/requests.log");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("REQUEST ", 0) == 0) {
      LoggedRequest r;
      const size_t blank = line.find(' ', 8);
      r.method = line.substr(8, blank - 8);
      r.path = line.substr(blank + 1);
      out.push_back(r);
    } else if (!out.empty() && line.rfind("H ", 0) == 0) {
      const size_t colon = line.find(": ");
      out.back().headers.emplace_back(line.substr(2, colon - 2), line.substr(colon + 2));
    } else if (!out.empty() && line.rfind("B ", 0) == 0) {
      for (size_t i = 2; i + 1 < line.size(); i += 2)
        out.back().body += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    }
  }
  return out;
}

int CountRequests(const std::string& path) {
  int n = 0;
  for (const LoggedRequest& r : ReadLog()) n += r.path == path;
  return n;
}

std::string SizedBody(size_t n) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7) & 0xFF);
  return s;
}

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
    m_Client->ForgetStream(&m_Output);
#ifndef _WIN32
    qlp::SetInternetTrustFile(nullptr);
#endif
  }
  std::string Output() {
    auto* stream = static_cast<ql::CMemoryStream*>(m_Output.GetStream());
    return std::string(reinterpret_cast<const char*>(stream->GetData()), stream->GetLength());
  }
  // Polls once per simulated frame until the transfer ends (20 s at most).
  bool Finish() {
    for (int frame = 0; frame < 4000; ++frame) {
      const auto before = std::chrono::steady_clock::now();
      const bool done = m_Client->IsTransferDone();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
      m_LongestPollMs = std::max(m_LongestPollMs, ms);
      if (done) return true;
      const float percent = m_Client->GetPercentage();
      if (m_Percents.empty() || m_Percents.back() != percent) m_Percents.push_back(percent);
      ql::CTextString status;
      m_Client->GetStatusText(&status);
      if (status.IsNotEmpty()) m_SawStatus = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  bool Download(const std::string& url) {
    m_Output.Attach(new ql::CMemoryStream, 0x03);
    m_Percents.clear();
    if (!m_Client->TryBeginDownload(url.c_str(), &m_Output)) return false;
    EXPECT_TRUE(Finish()) << url;
    EXPECT_FALSE(ql::IsWebTransferActive()) << url;
    return m_Client->DidTransferSucceed();
  }

  Ports m_Ports;
  CInternetConnection* m_Client = nullptr;
  ql::CFileHandle m_Output;
  std::vector<float> m_Percents;
  bool m_SawStatus = false;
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
      {"/sized/5000?trickle=4", true, 5000, 5000},
      {"/nolength/3000", true, -1, -1},
      {"/empty", false, 0, -2},
      {"/status/404", false, -1, -2},
      {"/status/500", false, -1, -2},
      {"/redirect-local", true, 100, 100},
      {"/redirect-other", true, 100, 100},
      {"/redirect-reset", false, -1, -2},
      {"/truncated", false, -1, -2},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(Download(Url("http", "127.0.0.1", m_Ports.http, r.path)), r.ok);
    if (r.bodySize >= 0) {
      EXPECT_EQ(Output(), r.ok ? SizedBody(r.bodySize) : std::string());
    }
    if (r.contentLength != -2) {
      EXPECT_EQ(m_Client->GetContentLength(), r.contentLength);
    }
  }
  EXPECT_EQ(Output().size(), 500u) << "the truncated body stays as far as it came";
  EXPECT_FALSE(Download(Url("http", "127.0.0.1", m_Ports.closed, "/sized/10"))) << "connection refused";
  EXPECT_LT(m_LongestPollMs, 100.0) << "no poll blocks";
}

TEST_F(LoopbackTransferTest, AFailureAfterARedirectIsRetriedOnceFromTheStart) {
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
  const std::string body = "name=A+B&sum=%26%3D%2B%25&byte=%E9";
  ASSERT_TRUE(m_Client->TryBeginPost("127.0.0.1", m_Ports.http, false, "/echo?case=post", body.c_str(), &m_Output));
  ASSERT_TRUE(Finish());
  EXPECT_TRUE(m_Client->DidTransferSucceed());
  EXPECT_EQ(Output(), "posted:" + body);
  ASSERT_TRUE(Download(Url("http", "127.0.0.1", m_Ports.http, "/sized/10?case=get")));

  const std::string agent = ql::GetDllVersionText().GetText();
  bool sawPost = false, sawGet = false;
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
  for (int frame = 0; frame < 40; ++frame) {
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_Client->IsTransferDone());
    longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_LT(longest, 100.0);
  EXPECT_TRUE(ql::IsWebTransferActive()) << "no shared-folder pass while it runs";
  m_Client->ForgetStream(&m_Output);  // the page is left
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
  EXPECT_FALSE(Download(Url("https", "127.0.0.1", m_Ports.https, "/sized/10"))) << "the certificate names localhost only";
#ifndef _WIN32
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
  EXPECT_STREQ(description.GetText(), "LAN Connection ");
  EXPECT_FALSE(m_Client->IsDialUpNeeded());
  EXPECT_FALSE(m_Client->AutoDial());
#endif
}

}  // namespace
