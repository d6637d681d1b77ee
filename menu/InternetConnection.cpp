// The internet client's shared operations: escaping and the form-field encoder
// (core/FormFieldEncoding.h), the redirect URL and the checks on post targets;
// the process-wide client and the web-transfer flag.
#include "menu/InternetConnection.h"

#include <cstring>

#include "core/FormFieldEncoding.h"
#include "core/Mutex.h"
#include "menu/WinINetConnection.h"
#include "platform/InternetApi.h"

namespace ql {

// Supplies what any HTTP client here shares: escaping, the redirect address, words for errors, and
// tests of server names and paths. It also hands out the process-wide client: a test's override if
// one is set, else a CWinINetConnection built on first request. The built client's address is
// remembered, so that shut-down can reach it without creating one.
const char* const RedirectServiceURL = "http://redirect.invalid/cgi-bin/redirect.pl?";

CTextString CInternetConnection::EscapeBuffer(const uint8_t* bytes, int count) { return ql::EscapeBuffer(bytes, count); }

CTextString CInternetConnection::EscapeText(const char* text) { return ql::EscapeText(text); }

// The target is escaped so that an "&" or "?" of its own stays inside dest_url. The handel field
// is sent empty.
CTextString CInternetConnection::MakeRedirectURL(const char* url) {
  CTextString out;
  out.Format("%sdest_url=%s&handel=%s", RedirectServiceURL, EscapeText(url).GetText(), "");
  return out;
}

// The switch has no default, so a compiler can warn when a new error lacks its words; a value
// outside the list falls through to the last line.
const char* DescribeTransferError(ETransferError error) {
  switch (error) {
    case ETransferError::None: return "no error";
    case ETransferError::Refused: return "the address was refused";
    case ETransferError::Connection: return "the connection or a request failed";
    case ETransferError::Status: return "the server answered with an error status";
    case ETransferError::EmptyBody: return "the server sent nothing";
    case ETransferError::Redirect: return "a redirect was refused";
    case ETransferError::TooManyRedirects: return "too many redirects";
    case ETransferError::TooLarge: return "the body passed its size bound";
    case ETransferError::TimedOut: return "the transfer passed its time bound";
    case ETransferError::Stalled: return "nothing arrived within the stall bound";
    case ETransferError::Cut: return "the body was cut short";
    case ETransferError::WriteFailed: return "the output could not be written";
    case ETransferError::Cancelled: return "cancelled";
  }
  return "unknown error";
}

void CInternetConnection::AppendFormField(CTextString* form, const char* name, const char* value) {
  ql::AppendFormField(form, name, value);
}

namespace {

bool IsAsciiLetterOrDigit(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool IsIpv4Literal(const char* s) {
  int parts = 0;
  while (true) {
    int digits = 0, value = 0;
    while (*s >= '0' && *s <= '9') {
      value = value * 10 + (*s++ - '0');
      // Tested at each digit, so value can't overflow on a long run; "001" passes and "0001" does
      // not.
      if (++digits > 3 || value > 255) return false;
    }
    if (digits == 0) return false;
    ++parts;
    if (*s == 0) return parts == 4;
    if (*s++ != '.' || parts == 4) return false;
  }
}

// Looks at the characters, not at how the groups are arranged: brackets around hex digits, dots
// and at least one colon. "[::]" is the shortest that passes.
bool IsIpv6Literal(const char* s) {
  const size_t n = std::strlen(s);
  if (n < 4 || s[0] != '[' || s[n - 1] != ']') return false;
  bool colon = false;
  for (size_t i = 1; i + 1 < n; ++i) {
    const char c = s[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (c == ':') colon = true;
    else if (!hex && c != '.') return false;
  }
  return colon;
}

// label counts the characters since the last dot. "-a" fails because a hyphen can't open a label,
// "a-.b" because one can't close it, and "a." because the last label is empty.
bool IsHostName(const char* s) {
  const size_t n = std::strlen(s);
  if (n == 0 || n > 253) return false;
  size_t label = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = static_cast<uint8_t>(s[i]);
    if (c == '.') {
      // The test for an empty label comes first, so a name starting with a dot never reads the
      // character before its start.
      if (label == 0 || s[i - 1] == '-') return false;
      label = 0;
      continue;
    }
    if (!IsAsciiLetterOrDigit(c) && !(c == '-' && label > 0)) return false;
    if (++label > 63) return false;
  }
  return label > 0 && s[n - 1] != '-';
}

}  // namespace

// Null and empty are refused first, as the three tests below read the text without checking the
// pointer.
bool IsAcceptableServerName(const char* name) {
  if (!name || !*name) return false;
  return IsIpv4Literal(name) || IsIpv6Literal(name) || IsHostName(name);
}

bool IsAcceptableRequestPath(const char* path) {
  if (!path || path[0] != '/') return false;
  for (const char* p = path; *p; ++p) {
    const uint8_t c = static_cast<uint8_t>(*p);
    if (c <= ' ' || c >= 127) return false;
  }
  return true;
}

namespace {
CInternetConnection* g_BuiltClient = nullptr;  // game thread only
CInternetConnection* g_Override = nullptr;     // game thread only
bool g_WebTransferActive = false;              // game thread only
}  // namespace

// The caller keeps ownership of client and can put the returned one back afterwards.
CInternetConnection* SetInternetConnectionOverride(CInternetConnection* client) {
  CInternetConnection* previous = g_Override;
  g_Override = client;
  return previous;
}

// An override is answered before the lock and the static, so tests using one never build the real
// client.
CInternetConnection* GetInternetConnection() {
  if (g_Override) return g_Override;
  CMutexHolder& lock = GetStatusQueueMutexHolder();
  lock.Lock();
  static CWinINetConnection client(qlp::SystemInternetLibrary());
  g_BuiltClient = &client;
  lock.Unlock();
  return &client;
}

// Acts on the built client alone; an override is left to whoever set it.
void ShutDownInternetConnection() {
  if (g_BuiltClient) g_BuiltClient->ShutDown();
}

// A plain flag, not a count: one false clears it however many times it was set.
void SetWebTransferActive(bool active) { g_WebTransferActive = active; }
bool IsWebTransferActive() { return g_WebTransferActive; }

}  // namespace ql
