// exchange.h - one exchange made straight through a host transport table,
// as the library makes it: what the transport handed back, with its texts
// released the way the table says (its free member, else the C library's free).
#ifndef VORN_TEST_EXCHANGE_H
#define VORN_TEST_EXCHANGE_H

#include <cstdint>
#include <cstdlib>
#include <string>

#include "vorn.h"

namespace vorn_test {

struct Exchange {
  int rc = 0;
  int32_t status = 0;
  bool had_body = false;  // the transport stored a body (body is "" otherwise)
  std::string body;
  bool had_error = false;  // the transport stored an error text
  std::string error;
};

inline void release(const vorn_io *io, char *text) {
  if (!text) return;
  if (io->free)
    io->free(io->user, text);
  else
    std::free(text);
}

inline Exchange taken(const vorn_io *io, int rc, int32_t status, char *body, char *error) {
  Exchange e;
  e.rc = rc;
  e.status = status;
  e.had_body = body != nullptr;
  if (body) e.body = body;
  e.had_error = error != nullptr;
  if (error) e.error = error;
  release(io, body);
  release(io, error);
  return e;
}

inline Exchange get(const vorn_io *io, const char *url) {
  char *body = nullptr, *error = nullptr;
  int32_t status = 0;
  int rc = io->get(io->user, url, &body, &status, &error);
  return taken(io, rc, status, body, error);
}

inline Exchange post(const vorn_io *io, const char *url, const char *request_body, const char *content_type) {
  char *body = nullptr, *error = nullptr;
  int32_t status = 0;
  int rc = io->post(io->user, url, request_body, content_type, &body, &status, &error);
  return taken(io, rc, status, body, error);
}

}  // namespace vorn_test

#endif  // VORN_TEST_EXCHANGE_H
