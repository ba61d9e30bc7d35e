// Trusts a test certificate authority in the root store of the Wine prefix it runs
// in, or takes it out again; the end-to-end tests' update server has a certificate
// from such an authority, made afresh for each run.
//   trust_test_ca add|remove AUTHORITY.der
// Exit status 0 on success, 1 on a failure (with a line on the standard error), 2
// on a wrong command line.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

int failure(const char* what) {
  std::fprintf(stderr, "trust_test_ca: %s (error %lu)\n", what, GetLastError());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "add") != 0 && std::strcmp(argv[1], "remove") != 0)) {
    std::fprintf(stderr, "usage: trust_test_ca add|remove AUTHORITY.der\n");
    return 2;
  }
  const bool add = std::strcmp(argv[1], "add") == 0;
  std::ifstream file(argv[2], std::ios::binary);
  const std::vector<BYTE> der((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
  if (der.empty()) return failure("cannot read the certificate");

  // The machine's root store: the one every chain in this prefix is built against.
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                   CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  if (store == nullptr) return failure("cannot open the root store");
  PCCERT_CONTEXT authority = CertCreateCertificateContext(
      X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
  int status = 0;
  if (authority == nullptr) {
    status = failure("the file holds no DER certificate");
  } else if (add) {
    if (!CertAddCertificateContextToStore(store, authority, CERT_STORE_ADD_REPLACE_EXISTING,
                                          nullptr)) {
      status = failure("cannot add the certificate");
    }
  } else {
    // Deleting frees the context it is given, so it gets its own.
    PCCERT_CONTEXT found = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0,
                                                      CERT_FIND_EXISTING, authority, nullptr);
    if (found != nullptr && !CertDeleteCertificateFromStore(found)) {
      status = failure("cannot remove the certificate");
    }
  }
  if (authority != nullptr) CertFreeCertificateContext(authority);
  CertCloseStore(store, 0);
  return status;
}
