// io_tap.h - a transport table that passes every exchange on to another one
// and lets a subclass look at each as it passes: what the tool wraps around
// the transport it hands the plug-in, to see what the plug-in sent and read.
#ifndef VORN_TOOL_IO_TAP_H
#define VORN_TOOL_IO_TAP_H

#include <cstdint>

#include "vorn.h"

namespace vorn_cli {

class IoTap {
 public:
  explicit IoTap(const vorn_io *inner);
  virtual ~IoTap() = default;
  IoTap(const IoTap &) = delete;
  IoTap &operator=(const IoTap &) = delete;

  // The table to hand on: it forwards to inner, and releases through inner's free.
  const vorn_io *io() const { return &table_; }
  const vorn_io *inner() const { return inner_; }

 protected:
  // Called before a POST goes out, and after a GET came back with what it
  // stored. They run inside the plug-in's calls: they must not throw.
  virtual void on_post(const char *url) noexcept { (void)url; }
  virtual void on_get(const char *url, int rc, const char *body, int32_t status) noexcept {
    (void)url, (void)rc, (void)body, (void)status;
  }

 private:
  static int get(void *user, const char *url, char **body_out, int32_t *status_out, char **error_out);
  static int post(void *user, const char *url, const char *body, const char *content_type, char **body_out,
                  int32_t *status_out, char **error_out);
  static void release(void *user, char *text);

  const vorn_io *inner_;
  vorn_io table_;
};

}  // namespace vorn_cli

#endif  // VORN_TOOL_IO_TAP_H
