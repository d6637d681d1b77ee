// Test tool for the Windows build: adds the loopback server's CA (a PEM file)
// to the local machine's Root store of the Wine prefix the tests run in.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <string>
#include <vector>

// Exits with 0 once the certificate is in the store, 1 when a step fails and 2 for wrong
// arguments.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ql_install_test_ca <ca.pem>\n");
    return 2;
  }
  FILE* f = std::fopen(argv[1], "rb");
  if (!f) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  std::string pem;
  char block[4096];
  for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) pem.append(block, n);
  std::fclose(f);
  // With no output buffer, the first call only reports the decoded size. The flag requires the
  // BEGIN and END lines, so a bare DER file is turned away here.
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr, &size,
                            nullptr, nullptr)) {
    std::fprintf(stderr, "not a PEM certificate\n");
    return 1;
  }
  std::vector<BYTE> der(size);
  CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(), &size,
                       nullptr, nullptr);
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
  if (!store) {
    std::fprintf(stderr, "cannot open the Root store (%lu)\n", GetLastError());
    return 1;
  }
  // Replacing an existing entry lets the tool run again on the same prefix without an error.
  const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der.data(), size,
                                                      CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  // Printed before the store is closed, because closing it could change the value of GetLastError.
  if (!added) std::fprintf(stderr, "cannot add the certificate (%lu)\n", GetLastError());
  CertCloseStore(store, 0);
  return added ? 0 : 1;
}
