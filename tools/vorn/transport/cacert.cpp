// cacert.cpp - the extra CA file, read as PEM.
#include "transport/cacert.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <memory>

#include "base/files.h"

namespace vorn_cli {

Result check_cacert(const std::string &path) {
  std::string first;
  Result readable = read_input_file(path, path, 0, first);
  if (!readable.ok()) return readable;
  std::unique_ptr<BIO, int (*)(BIO *)> in(BIO_new_file(path.c_str(), "r"), BIO_free);
  X509 *cert = in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr;
  ERR_clear_error();  // OpenSSL's queue says why; the line below says it for people
  if (!cert) return failure(VORN_E_INVALID, path + " holds no PEM certificate (-----BEGIN CERTIFICATE-----)");
  X509_free(cert);
  return Result();
}

}  // namespace vorn_cli
