// request.h - the one way the tool sends a request of its own (a removal,
// the login's requests), for what the plug-in has no operation for: through
// the same transport table the plug-in gets, its texts released as the
// table says.
#ifndef VORN_TOOL_REQUEST_H
#define VORN_TOOL_REQUEST_H

#include <cstdint>
#include <string>

#include "vorn.h"

namespace vorn_cli {

// What one exchange gave: an answer (its status and body), or why there was none.
struct Reply {
  bool answered = false;
  int32_t status = 0;
  std::string body;
  std::string failure;  // the transport's reason when there was no answer; may be empty

  // The transport's reason, or "the exchange failed" when it gave none.
  std::string why() const;
};

// A GET of url, or with form a POST of that form (application/x-www-form-urlencoded).
Reply send_request(const vorn_io *io, const std::string &url, const std::string *form = nullptr);

// The service's error document {"error": "<name>", "error_code": N}: its
// name and code as text, each empty when the body has none.
struct ServiceError {
  std::string name;
  std::string code;
};
ServiceError read_service_error(const std::string &body);

// "<what>: <name> (error_code N, HTTP S)" for an answer with an error document.
// Without one, the REST requests say "<what> answered HTTP S", as the plug-in
// does; the OAuth requests say "<what>: refused (HTTP S)".
enum class Refusal { kRest, kOAuth };
std::string refusal_line(const char *what, const Reply &reply, Refusal style);

}  // namespace vorn_cli

#endif  // VORN_TOOL_REQUEST_H
