// CInternetConnection: the one interface through which the menus talk HTTP
// (downloads, form posts, progress, status texts), and the process-wide client.
#pragma once

#include <cstdint>

#include "core/TextString.h"

namespace ql {

class CFileHandle;

// Filled for a caller that passes one: key bits (0 when not reported), the
// certificate's subject and issuer.
struct CInternetSecurityInfo {
  int KeyBits = 0;
  CTextString Subject;
  CTextString Issuer;
};

// The product's redirect service; the host is reserved and never resolves.
extern const char* const RedirectServiceURL;

// Why a transfer failed; None while it runs and after success.
enum class ETransferError : uint8_t {
  None,
  Refused,           // the target was refused before anything was sent
  Connection,        // a call of the library failed (no connection, an error, a refused certificate)
  Status,            // a download answered with a status other than 2xx
  EmptyBody,         // nothing arrived
  Redirect,          // a redirect to another scheme or host, or a post answered with a redirect
  TooManyRedirects,  // more than the bound's redirects
  TooLarge,          // more than the size bound, or than the announced length
  TimedOut,          // the overall time bound passed
  Stalled,           // the stall bound passed without a byte
  Cut,               // the body ended short of its announced length or end, or the connection dropped mid-body
  WriteFailed,       // the output could not be written
  Cancelled,         // cancelled, or the client no longer remembers the transfer
};
// Words for the debugger line of a failed transfer.
const char* DescribeTransferError(ETransferError error);

// What a transfer the web windows started has come to.
struct CTransferResult {
  bool Done = true;
  bool Succeeded = false;
  ETransferError Error = ETransferError::None;
};

class CInternetConnection {
 public:
  virtual ~CInternetConnection() = default;

  virtual bool IsAvailable() = 0;
  virtual bool GetConnectedState(bool* connected, CTextString* description) = 0;
  virtual bool IsDialUpNeeded() = 0;
  virtual bool AutoDial() = 0;
  virtual bool DownloadURLBlocking(const char* url, CFileHandle* stream, bool direct,
                                   CInternetSecurityInfo* security) = 0;
  virtual bool PostFormBlocking(const char* server, int port, bool secure, const char* path, const char* form,
                                CFileHandle* stream, CInternetSecurityInfo* security) = 0;
  virtual void BeginDownload(const char* url, CFileHandle* stream, bool direct, CInternetSecurityInfo* security) = 0;
  virtual void BeginPost(const char* server, int port, bool secure, const char* path, const char* form,
                         CFileHandle* stream, CInternetSecurityInfo* security) = 0;
  virtual bool IsTransferDone() = 0;
  virtual void GetStatusText(CTextString* out) = 0;
  virtual void CancelTransfer() = 0;
  virtual bool DidTransferSucceed() = 0;
  // name=value appended x-www-form-urlencoded, after "&" when the form is not empty.
  virtual void AppendFormField(CTextString* form, const char* name, const char* value);
  virtual bool SupportsReadFileEx() = 0;
  virtual int GetContentLength() = 0;  // -1 when not reported
  virtual int GetBytesReceived() = 0;
  virtual CTextString MakeRedirectURL(const char* url);
  virtual CTextString EscapeBuffer(const uint8_t* bytes, int count);
  virtual CTextString EscapeText(const char* text);
  virtual CTextString DecodeURL(const char* text) = 0;

  // What the web download and web post windows call. The Try forms answer
  // the transfer's id when it was taken, 0 when another transfer runs (the
  // stream is then left alone) or the arguments are refused (the transfer
  // then counts as failed at once). Both obey GetTransferBounds.
  virtual uint32_t TryBeginDownload(const char* url, CFileHandle* stream) = 0;
  virtual uint32_t TryBeginPost(const char* server, int port, bool secure, const char* path, const char* form,
                                CFileHandle* stream) = 0;
  // The transfer with that id (advancing the engine as IsTransferDone does).
  // A transfer the client no longer remembers counts as done and cancelled.
  virtual CTransferResult GetTransferResult(uint32_t transfer) = 0;
  // Bytes received against the content length, 0 to 100; 0 without a length.
  virtual float GetPercentage() = 0;
  // A stream's owner goes away: a transfer writing into it is cancelled and
  // the stream never touched again.
  virtual void ForgetStream(CFileHandle* stream) = 0;
  // Process shut-down: cancels a running transfer and removes the status
  // callback from its handles.
  virtual void ShutDown() = 0;
};

// The process-wide client, built on first use under the status queue lock.
CInternetConnection* GetInternetConnection();
// Tests: GetInternetConnection answers client instead while it is set (null
// goes back to the real one). Returns the previous override.
CInternetConnection* SetInternetConnectionOverride(CInternetConnection* client);
// QL_ShutDown: the client's ShutDown when it has been built (never builds it).
void ShutDownInternetConnection();

// Set while a web transfer runs (by the client and the web windows): the
// catalogue's shared-folder pass waits, since a transfer may be writing into "Update/".
void SetWebTransferActive(bool active);
bool IsWebTransferActive();

// A host name (letters, digits, "-" and "." in labels of 1 to 63 characters)
// or an IPv4 or bracketed IPv6 literal.
bool IsAcceptableServerName(const char* name);
// Starts with "/" and holds no blanks, control characters or bytes above 126.
bool IsAcceptableRequestPath(const char* path);

}  // namespace ql
