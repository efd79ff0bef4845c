// input_checks.h - the tool's own input, checked before anything is sent.
// Each check returns an empty text when the input is fine, else why not
// (one line, without the input's name).
#ifndef VORN_TOOL_INPUT_CHECKS_H
#define VORN_TOOL_INPUT_CHECKS_H

#include <string>

namespace vorn_cli {

// --host: a host name, an IPv4 address or a bracketed IPv6 address, with an
// optional ":port" (1 to 65535); no scheme, user information or path.
std::string host_problem(const std::string &host);

// A valid host as two spellings of one origin compare equal: the name in
// lower case, the port without leading zeros, and the HTTPS port 443 left out.
std::string host_key(const std::string &host);

// A file the tool must read: it exists, is no directory and opens.
std::string unreadable_file_problem(const std::string &path);

// --cacert: a readable file holding at least one PEM certificate.
std::string cacert_problem(const std::string &path);

// --season, --episode: a whole number of 1 or more.
std::string count_problem(const std::string &value);

// What a LINK of "vorn add" names, by its form.
enum class LinkKind { kMagnet, kUrl, kFile };
LinkKind link_kind(const std::string &link);

// A magnet link as the plug-in adds it: "magnet:?" with an xt=urn:btih: of
// 40 hex or 32 base32 characters (any case). The scheme and the parameter's
// name may come in any case; they are put in lower case in link, as the
// plug-in looks for them.
std::string magnet_problem(std::string &link);

// An http or https URL with a host, as libcurl parses it.
std::string url_problem(const std::string &link);

}  // namespace vorn_cli

#endif  // VORN_TOOL_INPUT_CHECKS_H
