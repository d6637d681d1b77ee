// The internet library's entry points as the internet client calls them: one
// table shape, filled from the system's library on Windows and from our
// libcurl back end on Linux (tests script their own).
#pragma once

#include <cstdint>

namespace qlp {

#if defined(_WIN32) && !defined(_WIN64)
#define QL_INET_CALL __stdcall
#else
#define QL_INET_CALL
#endif

using InetHandle = void*;
using InetBool = int;
// Status callback: handle, context, status code, information, its length.
using InetStatusCallback = void(QL_INET_CALL*)(InetHandle, uintptr_t, uint32_t, void*, uint32_t);

using InetOpenFn = InetHandle(QL_INET_CALL*)(const char* agent, uint32_t accessType, const char* proxy,
                                             const char* bypass, uint32_t flags);
using InetOpenUrlFn = InetHandle(QL_INET_CALL*)(InetHandle internet, const char* url, const char* headers,
                                                uint32_t headersLength, uint32_t flags, uintptr_t context);
using InetReadFileFn = InetBool(QL_INET_CALL*)(InetHandle file, void* buffer, uint32_t toRead, uint32_t* read);
using InetCloseHandleFn = InetBool(QL_INET_CALL*)(InetHandle handle);
using InetGetConnectedStateFn = InetBool(QL_INET_CALL*)(uint32_t* flags, uint32_t reserved);
using InetAutodialFn = InetBool(QL_INET_CALL*)(uint32_t flags, void* parentWindow);
using InetConnectFn = InetHandle(QL_INET_CALL*)(InetHandle internet, const char* server, uint16_t port,
                                                const char* user, const char* password, uint32_t service,
                                                uint32_t flags, uintptr_t context);
using HttpOpenRequestFn = InetHandle(QL_INET_CALL*)(InetHandle connect, const char* verb, const char* object,
                                                    const char* version, const char* referrer,
                                                    const char** acceptTypes, uint32_t flags, uintptr_t context);
using HttpSendRequestFn = InetBool(QL_INET_CALL*)(InetHandle request, const char* headers, uint32_t headersLength,
                                                  void* optional, uint32_t optionalLength);
using HttpQueryInfoFn = InetBool(QL_INET_CALL*)(InetHandle request, uint32_t infoLevel, void* buffer,
                                                uint32_t* bufferLength, uint32_t* index);
using InetCanonicalizeUrlFn = InetBool(QL_INET_CALL*)(const char* url, char* buffer, uint32_t* bufferLength,
                                                      uint32_t flags);
using InetQueryOptionFn = InetBool(QL_INET_CALL*)(InetHandle handle, uint32_t option, void* buffer,
                                                  uint32_t* bufferLength);
using InetSetStatusCallbackFn = InetStatusCallback(QL_INET_CALL*)(InetHandle handle, InetStatusCallback callback);

// How the client reaches a library: load by name, look up entry points by
// name, and the calling thread's last error code.
struct InternetLibrary {
  void* (*Load)(const char* name);
  void* (*Symbol)(void* library, const char* name);
  uint32_t (*LastError)();
};

// The system's: Windows loads the named DLL; Linux answers our libcurl back
// end for the name "WinINet.dll" (any letter case) and nothing else.
const InternetLibrary& SystemInternetLibrary();

// Linux back end only: an extra trust file of certificates (PEM) beside the
// system store; the environment variable QL_TRUST_FILE gives it when no path
// was set here. Null clears the setting. No effect on Windows.
void SetInternetTrustFile(const char* path);

// Codes and flags of the table's calls.
constexpr uint32_t kInetErrorIoPending = 997;
constexpr uint32_t kInetErrorInsufficientBuffer = 122;
constexpr uint32_t kInetErrorTimeout = 12002;
constexpr uint32_t kInetErrorInternal = 12004;
constexpr uint32_t kInetErrorInvalidUrl = 12005;
constexpr uint32_t kInetErrorUnrecognizedScheme = 12006;
constexpr uint32_t kInetErrorNameNotResolved = 12007;
constexpr uint32_t kInetErrorInvalidOperation = 12016;
constexpr uint32_t kInetErrorOperationCancelled = 12017;
constexpr uint32_t kInetErrorIncorrectHandleType = 12018;
constexpr uint32_t kInetErrorCannotConnect = 12029;
constexpr uint32_t kInetErrorConnectionAborted = 12030;
constexpr uint32_t kInetErrorCertCommonNameInvalid = 12038;
constexpr uint32_t kInetErrorCertUntrusted = 12057;
constexpr uint32_t kInetErrorHeaderNotFound = 12150;
constexpr uint32_t kInetErrorInvalidServerResponse = 12152;

constexpr uint32_t kInetOpenTypePreconfig = 0;
constexpr uint32_t kInetFlagAsync = 0x10000000;
constexpr uint32_t kInetFlagReload = 0x80000000;
constexpr uint32_t kInetFlagNoCacheWrite = 0x04000000;
constexpr uint32_t kInetFlagPragmaNoCache = 0x00000100;
constexpr uint32_t kInetFlagSecure = 0x00800000;
constexpr uint32_t kInetFlagNoAutoRedirect = 0x00200000;
constexpr uint32_t kInetServiceHttp = 3;
constexpr uint32_t kInetOptionSecurityCertificateStruct = 32;
constexpr uint32_t kInetOptionSecurityKeyBitness = 36;
constexpr uint32_t kHttpQueryContentLength = 5;
constexpr uint32_t kHttpQueryStatusCode = 19;
constexpr uint32_t kHttpQueryConnection = 23;
constexpr uint32_t kHttpQueryLocation = 33;
constexpr uint32_t kHttpQueryTransferEncoding = 63;
constexpr uint32_t kHttpQueryFlagNumber = 0x20000000;
constexpr uint32_t kIcuNoMeta = 0x08000000;
constexpr uint32_t kIcuDecode = 0x10000000;
constexpr uint32_t kIcuNoEncode = 0x20000000;
constexpr uint32_t kInetConnectionModem = 1, kInetConnectionLan = 2, kInetConnectionProxy = 4,
                   kInetConnectionModemBusy = 8;

constexpr uint32_t kInetStatusResolvingName = 10, kInetStatusNameResolved = 11,
                   kInetStatusConnectingToServer = 20, kInetStatusConnectedToServer = 21,
                   kInetStatusSendingRequest = 30, kInetStatusRequestSent = 31,
                   kInetStatusReceivingResponse = 40, kInetStatusResponseReceived = 41,
                   kInetStatusCtlResponseReceived = 42, kInetStatusPrefetch = 43,
                   kInetStatusClosingConnection = 50, kInetStatusConnectionClosed = 51,
                   kInetStatusHandleCreated = 60, kInetStatusHandleClosing = 70,
                   kInetStatusRequestComplete = 100, kInetStatusRedirect = 110,
                   kInetStatusIntermediateResponse = 120, kInetStatusStateChange = 200;

// INTERNET_ASYNC_RESULT: the information of the request-complete and
// handle-created notifications.
struct InetAsyncResult {
  uintptr_t result;
  uint32_t error;
};

// INTERNET_BUFFERS: one block of a read (only the buffer and its length are used here).
struct InetBuffers {
  uint32_t structSize;
  InetBuffers* next;
  const char* header;
  uint32_t headersLength;
  uint32_t headersTotal;
  void* buffer;
  uint32_t bufferLength;
  uint32_t bufferTotal;
  uint32_t offsetLow;
  uint32_t offsetHigh;
};
using InetReadFileExFn = InetBool(QL_INET_CALL*)(InetHandle file, InetBuffers* buffers, uint32_t flags,
                                                 uintptr_t context);

// INTERNET_CERTIFICATE_INFO, the target of the certificate query.
struct InetCertificateInfo {
  uint32_t expiry[2];
  uint32_t start[2];
  char* subject;
  char* issuer;
  char* protocol;
  char* signatureAlgorithm;
  char* encryptionAlgorithm;
  uint32_t keySize;
};

}  // namespace qlp
