// io_tap.cpp - the forwarding transport table.
#include "transport/io_tap.h"

namespace vorn_cli {

// The table's user is this tap, so each call finds it again; release is set only when inner has a
// free, so a null free stays null for the caller.
IoTap::IoTap(const vorn_io *inner)
    : inner_(inner), table_{this, &IoTap::get, &IoTap::post, inner->free ? &IoTap::release : nullptr} {}

int IoTap::get(void *user, const char *url, char **body_out, int32_t *status_out, char **error_out) {
  IoTap *tap = static_cast<IoTap *>(user);
  // Forwarded first, so on_get sees the stored body and status as inner left them.
  int rc = tap->inner_->get(tap->inner_->user, url, body_out, status_out, error_out);
  tap->on_get(url, rc, *body_out, *status_out);
  return rc;
}

int IoTap::post(void *user, const char *url, const char *body, const char *content_type, char **body_out,
                int32_t *status_out, char **error_out) {
  IoTap *tap = static_cast<IoTap *>(user);
  // The hook runs before the request is forwarded and sees only the URL.
  tap->on_post(url);
  return tap->inner_->post(tap->inner_->user, url, body, content_type, body_out, status_out, error_out);
}

void IoTap::release(void *user, char *text) {
  const vorn_io *inner = static_cast<IoTap *>(user)->inner_;
  // Text stored by inner's get or post goes back to inner's free with inner's own user pointer.
  inner->free(inner->user, text);
}

}  // namespace vorn_cli
