// host_name.cpp - the service's host, checked and compared.
#include "transport/host_name.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vorn_cli {

namespace {

// Also true for an empty string, so callers rule out the empty case first.
bool all_digits(const std::string &s) {
  for (unsigned char c : s)
    if (!std::isdigit(c)) return false;
  return true;
}

// A DNS name: labels of letters, digits and '-', neither starting nor ending
// with '-', at most 63 characters each, 253 in all.
bool is_host_name(const std::string &name) {
  if (name.empty() || name.size() > 253) return false;
  size_t start = 0;
  // Splits at each dot; a leading, trailing or doubled dot gives an empty label and fails.
  while (true) {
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
  if (all_digits(tail)) {
    in_addr v4;
    return inet_pton(AF_INET, name.c_str(), &v4) == 1;
  }
  return true;
}

// Why host is no valid host; empty when it is one.
std::string host_problem(const std::string &host) {
  // The URL-shaped mistakes are caught first so the message names them rather than a generic bad
  // host.
  if (host.find("://") != std::string::npos) return "give the host alone, without a scheme such as https://";
  if (host.find('@') != std::string::npos) return "give the host alone, without user information";
  if (host.find_first_of("/?#") != std::string::npos) return "give the host alone, without a path";
  std::string name = host, port;
  if (!host.empty() && host[0] == '[') {
    size_t close = host.find(']');
    if (close == std::string::npos) return "an IPv6 address needs its closing ]";
    name = host.substr(1, close - 1);
    in6_addr v6;
    if (inet_pton(AF_INET6, name.c_str(), &v6) != 1) return "[" + name + "] is not an IPv6 address";
    std::string rest = host.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return "only :port may follow an IPv6 address";
    if (!rest.empty()) port = rest.substr(1);
    // Checked here because the bare ":" leaves port empty, and an empty port is skipped by the
    // range check below.
    if (rest == ":") return "the port must be a number from 1 to 65535";
  } else {
    size_t colon = host.find(':');
    if (colon != std::string::npos) {
      // A second colon means an unbracketed IPv6 address such as "::1".
      if (host.find(':', colon + 1) != std::string::npos) return "write an IPv6 address in brackets: [::1]:8443";
      name = host.substr(0, colon);
      port = host.substr(colon + 1);
      if (port.empty()) return "the port must be a number from 1 to 65535";
    }
    if (!is_host_name(name)) return "not a host name, an IPv4 address or a bracketed IPv6 address";
  }
  if (!port.empty()) {
    // The length cap keeps strtol within range. "00443" gives 443 and passes, while "0" and
    // "70000" fail.
    if (port.size() > 5 || !all_digits(port)) return "the port must be a number from 1 to 65535";
    long n = std::strtol(port.c_str(), nullptr, 10);
    if (n < 1 || n > 65535) return "the port must be a number from 1 to 65535";
  }
  return std::string();
}

}  // namespace

Result check_host(const std::string &host) {
  std::string why = host_problem(host);
  return why.empty() ? Result() : failure(VORN_E_INVALID, why);
}

std::string host_key(const std::string &host) {
  // Reads host[0], so host must not be empty. For a bracketed host, the port's colon is searched
  // only after ']' so the address's own colons are skipped.
  size_t close = host[0] == '[' ? host.find(']') : 0;
  size_t colon = host.find(':', close == std::string::npos ? host.size() : close);
  std::string name = host.substr(0, colon), port;
  for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (colon != std::string::npos) {
    port = host.substr(colon + 1);
    // Leading zeros are dropped, so "[::1]:08443" becomes "[::1]:8443" and "Example.COM:0443"
    // becomes "example.com". A port of all zeros becomes empty and is left off.
    port.erase(0, std::min(port.find_first_not_of('0'), port.size()));
  }
  return port.empty() || port == "443" ? name : name + ":" + port;
}

std::string host_of_url(const std::string &url) {
  const std::string scheme = "https://";
  if (url.compare(0, scheme.size(), scheme) != 0) return std::string();
  return url.substr(scheme.size(), url.find('/', scheme.size()) - scheme.size());
}

}  // namespace vorn_cli
