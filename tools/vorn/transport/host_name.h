// host_name.h - the one rule for the service's host as the tool takes it
// (--host, the stored login's host) and compares it.
#ifndef VORN_TOOL_HOST_NAME_H
#define VORN_TOOL_HOST_NAME_H

#include <string>

#include "base/result.h"

namespace vorn_cli {

// A host name, an IPv4 address or a bracketed IPv6 address, with an optional
// ":port" (1 to 65535); no scheme, user information or path. VORN_E_INVALID
// with why not (without the input's name) otherwise.
Result check_host(const std::string &host);

// A valid host as two spellings of one origin compare equal: the name in
// lower case, the port without leading zeros, and the HTTPS port 443 left out.
std::string host_key(const std::string &host);

// The host of an "https://<host>/..." URL; empty for any other URL.
std::string host_of_url(const std::string &url);

}  // namespace vorn_cli

#endif  // VORN_TOOL_HOST_NAME_H
