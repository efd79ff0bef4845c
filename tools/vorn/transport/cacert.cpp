// cacert.cpp - the extra CA file, read as PEM.
#include "transport/cacert.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "base/files.h"

namespace vorn_cli {

namespace {

// Why the file cannot be read; empty when it exists, is no directory and opens.
std::string unreadable(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "cannot read " + path + ": it is a directory";
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return errno_text("cannot read " + path, errno);
  std::fclose(f);
  return std::string();
}

}  // namespace

Result check_cacert(const std::string &path) {
  std::string why = unreadable(path);
  if (!why.empty()) return failure(VORN_E_INVALID, why);
  std::unique_ptr<BIO, int (*)(BIO *)> in(BIO_new_file(path.c_str(), "r"), BIO_free);
  X509 *cert = in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr;
  ERR_clear_error();  // OpenSSL's queue says why; the line below says it for people
  if (!cert) return failure(VORN_E_INVALID, path + " holds no PEM certificate (-----BEGIN CERTIFICATE-----)");
  X509_free(cert);
  return Result();
}

}  // namespace vorn_cli
