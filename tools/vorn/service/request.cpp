// request.cpp - one request of the tool's own.
#include "service/request.h"

#include <cstdlib>

#include "base/json.h"

namespace vorn_cli {

namespace {

const char kFormType[] = "application/x-www-form-urlencoded";

// Takes a text the transport handed out, releasing it as the table says.
std::string take(const vorn_io *io, char *text) {
  // The text is copied before it is released through the table's free, or std::free when the table
  // has none; a null text yields an empty string.
  if (!text) return std::string();
  std::string copy = text;
  if (io->free)
    io->free(io->user, text);
  else
    std::free(text);
  return copy;
}

}  // namespace

std::string Reply::why() const { return failure.empty() ? "the exchange failed" : failure; }

Reply send_request(const vorn_io *io, const std::string &url, const std::string *form) {
  char *body = nullptr;
  char *error = nullptr;
  int32_t status = 0;
  // A form selects POST; answered means the transport returned 0, and body and error are both
  // taken whichever of them it set.
  int rc = form ? io->post(io->user, url.c_str(), form->c_str(), kFormType, &body, &status, &error)
                : io->get(io->user, url.c_str(), &body, &status, &error);
  Reply r;
  r.answered = rc == 0;
  r.status = status;
  r.body = take(io, body);
  r.failure = take(io, error);
  return r;
}

ServiceError read_service_error(const std::string &body) {
  ServiceError e;
  JsonDoc doc = read_json(body);
  yyjson_val *root = json_root(doc);
  if (!yyjson_is_obj(root)) return e;
  e.name = json_string(root, "error");
  // error_code is taken only when it is an integer, and json_text gives it as text.
  if (yyjson_is_int(yyjson_obj_get(root, "error_code"))) e.code = json_text(root, "error_code");
  return e;
}

std::string refusal_line(const char *what, const Reply &reply, Refusal style) {
  ServiceError e = read_service_error(reply.body);
  const std::string http = "HTTP " + std::to_string(reply.status);
  // Example: body {"error":"bad_token","error_code":8} with status 401 gives "what: bad_token
  // (error_code 8, HTTP 401)"; without an error document, kRest gives "what answered HTTP 401" and
  // kOAuth "what: refused (HTTP 401)".
  if (e.name.empty() && style == Refusal::kRest) return std::string(what) + " answered " + http;
  std::string code = e.code.empty() ? std::string() : "error_code " + e.code + ", ";
  return std::string(what) + ": " + (e.name.empty() ? "refused" : e.name) + " (" + code + http + ")";
}

}  // namespace vorn_cli
