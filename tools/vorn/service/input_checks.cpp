// input_checks.cpp - checks of the tool's own input.
#include "service/input_checks.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vorn_cli {

namespace {

// True when text begins with prefix in any ASCII case; a text shorter than prefix is never a
// match, so strncasecmp never reads past its end.
bool starts_with_nocase(const std::string &text, const char *prefix) {
  size_t n = std::strlen(prefix);
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// Where word occurs in text, ignoring ASCII case; npos when it does not.
size_t find_nocase(const std::string &text, const char *word) {
  // An empty word matches at 0; the bound i + n <= size keeps every compared window inside text.
  size_t n = std::strlen(word);
  for (size_t i = 0; i + n <= text.size(); ++i)
    if (strncasecmp(text.c_str() + i, word, n) == 0) return i;
  return std::string::npos;
}

// True for an empty s; each byte reaches accept as an unsigned char, so bytes above 127 are
// non-negative values.
bool all_of(const std::string &s, int (*accept)(int)) {
  for (unsigned char c : s)
    if (!accept(c)) return false;
  return true;
}

int is_base32(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '2' && c <= '7'); }

// A DNS name: labels of letters, digits and '-', neither starting nor ending
// with '-', at most 63 characters each, 253 in all.
bool is_host_name(const std::string &name) {
  if (name.empty() || name.size() > 253) return false;
  size_t start = 0;
  while (true) {
    // Each pass takes the text up to the next dot, so a leading, trailing or doubled dot yields an
    // empty label and refuses the name: "example.com." fails.
    size_t dot = name.find('.', start);
    std::string label = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (unsigned char c : label)
      if (!std::isalnum(c) && c != '-') return false;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // A name whose last label is a number is meant as an IPv4 address.
  size_t last = name.rfind('.');
  std::string tail = last == std::string::npos ? name : name.substr(last + 1);
  if (all_of(tail, ::isdigit)) {
    in_addr v4;
    return inet_pton(AF_INET, name.c_str(), &v4) == 1;
  }
  return true;
}

}  // namespace

std::string host_problem(const std::string &host) {
  if (host.find("://") != std::string::npos) return "give the host alone, without a scheme such as https://";
  if (host.find('@') != std::string::npos) return "give the host alone, without user information";
  if (host.find_first_of("/?#") != std::string::npos) return "give the host alone, without a path";
  std::string name = host, port;
  // Bracketed form: "[::1]:8443" gives name "::1" and port "8443"; the text between the brackets
  // must parse as IPv6.
  if (!host.empty() && host[0] == '[') {
    size_t close = host.find(']');
    if (close == std::string::npos) return "an IPv6 address needs its closing ]";
    name = host.substr(1, close - 1);
    in6_addr v6;
    if (inet_pton(AF_INET6, name.c_str(), &v6) != 1) return "[" + name + "] is not an IPv6 address";
    std::string rest = host.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return "only :port may follow an IPv6 address";
    if (!rest.empty()) port = rest.substr(1);
    // A lone ':' after the bracket leaves port empty, so it is caught here; the port check below
    // only runs on a non-empty port.
    if (rest == ":") return "the port must be a number from 1 to 65535";
  } else {
    size_t colon = host.find(':');
    if (colon != std::string::npos) {
      // Without brackets only one colon may appear; a second one means an unbracketed IPv6 address
      // such as ::1.
      if (host.find(':', colon + 1) != std::string::npos) return "write an IPv6 address in brackets: [::1]:8443";
      name = host.substr(0, colon);
      port = host.substr(colon + 1);
      if (port.empty()) return "the port must be a number from 1 to 65535";
    }
    if (!is_host_name(name)) return "not a host name, an IPv4 address or a bracketed IPv6 address";
  }
  if (!port.empty()) {
    // At most five digits before strtol keeps the conversion small; leading zeros pass, so "00080"
    // is port 80.
    if (port.size() > 5 || !all_of(port, ::isdigit)) return "the port must be a number from 1 to 65535";
    long n = std::strtol(port.c_str(), nullptr, 10);
    if (n < 1 || n > 65535) return "the port must be a number from 1 to 65535";
  }
  return std::string();
}

std::string host_key(const std::string &host) {
  // Precondition: host has passed host_problem, so it is not empty. For a bracketed host the port
  // colon is searched after ']', skipping the colons inside the address; with no ']' the search
  // starts past the end and finds none.
  size_t close = host[0] == '[' ? host.find(']') : 0;
  size_t colon = host.find(':', close == std::string::npos ? host.size() : close);
  std::string name = host.substr(0, colon), port;
  for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (colon != std::string::npos) {
    port = host.substr(colon + 1);
    // Leading zeros go, and an all-zero port is erased whole. Example: "Example.COM:0443" becomes
    // "example.com"; "[::1]:8443" stays "[::1]:8443".
    port.erase(0, std::min(port.find_first_not_of('0'), port.size()));
  }
  return port.empty() || port == "443" ? name : name + ":" + port;
}

std::string unreadable_file_problem(const std::string &path) {
  struct stat st;
  // A directory is refused via stat first, as opening a directory for reading can succeed; a
  // failing stat is left to fopen, whose errno gives the reason.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "cannot read " + path + ": it is a directory";
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return "cannot read " + path + ": " + std::strerror(errno);
  std::fclose(f);
  return std::string();
}

std::string cacert_problem(const std::string &path) {
  std::string why = unreadable_file_problem(path);
  if (!why.empty()) return why;
  // The deleter frees the BIO on every return; only the first PEM certificate in the file is read,
  // and one is enough to pass.
  std::unique_ptr<BIO, int (*)(BIO *)> in(BIO_new_file(path.c_str(), "r"), BIO_free);
  X509 *cert = in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr;
  ERR_clear_error();  // OpenSSL's queue says why; the line below says it for people
  if (!cert) return path + " holds no PEM certificate (-----BEGIN CERTIFICATE-----)";
  X509_free(cert);
  return std::string();
}

std::string count_problem(const std::string &value) {
  // Nine digits at most keep the value well within strtol's long; "0" is refused, and so is the
  // empty text, whose message then ends in "not ".
  bool digits = !value.empty() && value.size() <= 9 && all_of(value, ::isdigit);
  if (!digits || std::strtol(value.c_str(), nullptr, 10) < 1)
    return "must be a whole number of 1 or more, not " + value;
  return std::string();
}

LinkKind link_kind(const std::string &link) {
  if (starts_with_nocase(link, "magnet:")) return LinkKind::kMagnet;
  if (link.find("://") != std::string::npos || starts_with_nocase(link, "http:") || starts_with_nocase(link, "https:"))
    return LinkKind::kUrl;
  return LinkKind::kFile;
}

std::string magnet_problem(std::string &link) {
  const char kScheme[] = "magnet:?";
  const char kTopic[] = "xt=urn:btih:";
  if (!starts_with_nocase(link, kScheme)) return "LINK is not a valid magnet link: it does not start with magnet:?";
  size_t xt = find_nocase(link, kTopic);
  if (xt == std::string::npos) return "LINK is not a valid magnet link: it has no xt=urn:btih: (BitTorrent info-hash)";
  size_t start = xt + std::strlen(kTopic);
  // The hash runs to the next '&' or to the end; with no '&', npos - start is huge and substr
  // stops at the end.
  std::string hash = link.substr(start, link.find('&', start) - start);
  bool ok = (hash.size() == 40 && all_of(hash, ::isxdigit)) || (hash.size() == 32 && all_of(hash, is_base32));
  if (!ok)
    return "LINK is not a valid magnet link: its info-hash must be 40 hex or 32 base32 characters, not " +
           std::to_string(hash.size()) + " characters \"" + hash + "\"";
  // Both replacements keep the length, so xt, found before the first one, still points at the
  // topic.
  link.replace(0, std::strlen(kScheme), kScheme);
  link.replace(xt, std::strlen(kTopic), kTopic);
  return std::string();
}

std::string url_problem(const std::string &link) {
  std::unique_ptr<CURLU, void (*)(CURLU *)> url(curl_url(), curl_url_cleanup);
  if (!url) return "out of memory";
  // CURLU_NON_SUPPORT_SCHEME lets libcurl parse any scheme, so an ftp or other link reaches the
  // scheme check below and gets its own message instead of a parse error.
  CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, link.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return std::string("LINK is not a valid URL: ") + curl_url_strerror(rc);
  char *scheme = nullptr;
  char *host = nullptr;
  curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0);
  bool web = scheme && (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0);
  std::string scheme_text = scheme ? scheme : "";
  curl_free(scheme);
  if (!web)
    return "LINK's scheme is " + scheme_text + ": only magnet links, http(s) URLs and local torrent files can be added";
  // libcurl reads "https:///x" as the host x; a person meant something else.
  size_t authority = link.find("://");
  if (authority == std::string::npos || link.compare(authority + 3, 1, "/") == 0 || authority + 3 == link.size())
    return "LINK is not a valid http(s) URL: it has no host";
  bool has_host = curl_url_get(url.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host;
  curl_free(host);
  if (!has_host) return "LINK is not a valid http(s) URL: it has no host";
  return std::string();
}

}  // namespace vorn_cli
