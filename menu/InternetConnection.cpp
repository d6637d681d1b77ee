// The internet client's shared operations: escaping, the redirect URL, the
// form-field encoder and the checks on post targets; the process-wide client.
#include "menu/InternetConnection.h"

#include <cstring>

#include "core/Mutex.h"
#include "menu/WinINetConnection.h"
#include "platform/InternetApi.h"

namespace ql {

const char* const RedirectServiceURL = "http://redirect.invalid/cgi-bin/redirect.pl?";

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsAsciiLetterOrDigit(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The shared loop of both escapers: kept bytes stay, a blank is "+", the rest "%XX".
template <class Keep>
void AppendEscaped(CTextString* out, const uint8_t* bytes, size_t count, Keep keep) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t c = bytes[i];
    if (keep(c)) {
      *out += static_cast<char>(c);
    } else if (c == ' ') {
      *out += '+';
    } else {
      const char escaped[4] = {'%', kHexDigits[c >> 4], kHexDigits[c & 15], 0};
      *out += escaped;
    }
  }
}

bool IsEscapeKept(uint8_t c) { return IsAsciiLetterOrDigit(c) || c == '_'; }
bool IsFormKept(uint8_t c) { return IsAsciiLetterOrDigit(c) || c == '*' || c == '-' || c == '.' || c == '_'; }

}  // namespace

CTextString CInternetConnection::EscapeBuffer(const uint8_t* bytes, int count) {
  CTextString out;
  if (!bytes || count <= 0) return out;
  out.Reserve(count * 3);
  AppendEscaped(&out, bytes, static_cast<size_t>(count), IsEscapeKept);
  return out;
}

CTextString CInternetConnection::EscapeText(const char* text) {
  if (!text) return CTextString();
  const size_t n = std::strlen(text);
  CTextString out;
  out.Reserve(static_cast<int>(n * 3));
  AppendEscaped(&out, reinterpret_cast<const uint8_t*>(text), n, IsEscapeKept);
  return out;
}

CTextString CInternetConnection::MakeRedirectURL(const char* url) {
  CTextString out;
  out.Format("%sdest_url=%s&handel=%s", RedirectServiceURL, EscapeText(url).GetText(), "");
  return out;
}

void AppendFormUrlEncoded(CTextString* out, const char* text) {
  if (!out || !text) return;
  AppendEscaped(out, reinterpret_cast<const uint8_t*>(text), std::strlen(text), IsFormKept);
}

void CInternetConnection::AppendFormField(CTextString* form, const char* name, const char* value) {
  if (!form) return;
  if (form->IsNotEmpty()) *form += '&';
  AppendFormUrlEncoded(form, name ? name : "");
  *form += '=';
  AppendFormUrlEncoded(form, value ? value : "");
}

namespace {

bool IsIpv4Literal(const char* s) {
  int parts = 0;
  while (true) {
    int digits = 0, value = 0;
    while (*s >= '0' && *s <= '9') {
      value = value * 10 + (*s++ - '0');
      if (++digits > 3 || value > 255) return false;
    }
    if (digits == 0) return false;
    ++parts;
    if (*s == 0) return parts == 4;
    if (*s++ != '.' || parts == 4) return false;
  }
}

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

bool IsHostName(const char* s) {
  const size_t n = std::strlen(s);
  if (n == 0 || n > 253) return false;
  size_t label = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = static_cast<uint8_t>(s[i]);
    if (c == '.') {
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
}  // namespace

CInternetConnection* GetInternetConnection() {
  CMutexHolder& lock = GetStatusQueueMutexHolder();
  lock.Lock();
  static CWinINetConnection client(qlp::SystemInternetLibrary());
  g_BuiltClient = &client;
  lock.Unlock();
  return &client;
}

void ShutDownInternetConnection() {
  if (g_BuiltClient) g_BuiltClient->ShutDown();
}

}  // namespace ql
