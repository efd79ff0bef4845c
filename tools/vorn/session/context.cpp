// context.cpp - what the commands share: the plug-in, the settings and the
// HTTPS transport, each made on first use; and the login-aware plug-in call.
#include <curl/curl.h>
#include <unistd.h>

#include "session/context.h"
#include "transport/curl_io.h"
#include "session/host.h"
#include "account/settings.h"
#include "base/signals.h"
#include "transport/torrent_magnet.h"

namespace vorn_cli {

Failure invalid_input(const std::string &text) { return Failure{kExitUsage, code_name(VORN_E_INVALID), text}; }

Failure usage_failure(const std::string &text) { return Failure{kExitUsage, "usage", text + " (see vorn --help)"}; }

namespace {

// A torrent file answered to a link becomes its magnet link. One that cannot
// (v2-only, damaged) but that the plug-in would take for a torrent file is
// refused: the plug-in would upload it, cut at its first NUL byte.
std::function<TorrentAnswer(const char *, size_t, std::string &)> torrent_hook(const Plugin &p) {
  int (*looks_like_torrent)(const void *, size_t) = p.is_torrent_file;
  return [looks_like_torrent](const char *data, size_t len, std::string &out) {
    std::string magnet, why;
    if (torrent_to_magnet_or_why(data, len, magnet, why)) {
      out = std::move(magnet);
      return TorrentAnswer::kMagnet;
    }
    if (!looks_like_torrent(data, len)) return TorrentAnswer::kAsIs;
    out = std::move(why);
    return TorrentAnswer::kRefused;
  };
}

}  // namespace

Context::Context(const GlobalOptions &options) : options_(options) {}

Context::~Context() {
  watch_.reset();
  transport_.reset();  // its handles go before libcurl does
  if (curl_ready_) curl_global_cleanup();
}

const Plugin &Context::plugin() {
  if (!plugin_loaded_) {
    std::string why;
    if (!load_plugin(options_.plugin.empty() ? default_plugin_path() : options_.plugin, plugin_, why))
      throw Failure{kExitFailed, "plugin", why};
    plugin_loaded_ = true;
  }
  return plugin_;
}

const std::string &Context::settings() {
  if (!settings_built_) {
    settings_ = build_settings(options_, login_);
    settings_built_ = true;
  }
  return settings_;
}

const vorn_io *Context::transport() {
  if (watch_) return watch_->io();
  return transport(api_host(plugin(), settings()));
}

const vorn_io *Context::transport(const std::string &host, const char *(*redact)(const char *)) {
  if (watch_) return watch_->io();
  if (!curl_ready_) {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw Failure{kExitRetry, code_name(VORN_E_TRANSPORT), "libcurl could not be initialised"};
    curl_ready_ = true;
  }
  const Plugin &p = plugin();
  CurlSettings cs;
  cs.cacert = options_.cacert;
  cs.total_timeout_s = options_.timeout;
  cs.verbose = options_.verbose;
  cs.show_waits = isatty(STDERR_FILENO) == 1;
  cs.redact = redact ? redact : p.redact;
  cs.torrent_to_magnet = torrent_hook(p);
  cs.api_host = host;
  cs.retry = !options_.no_retry;
  cs.cancelled = stop_transfer;
  transport_.reset(new CurlTransport(cs));
  watch_.reset(new WriteWatch(transport_->io()));
  return watch_->io();
}

// A refresh of the stored login that failed, or that a signal stopped.
static Failure refresh_failure(int32_t rc, const std::string &why) {
  if (caught_signal() != 0) return Failure{interrupted_status(), "interrupted", why};
  return Failure{exit_status(rc), code_name(rc), why};
}

std::string Context::refused_torrent() const { return transport_ ? transport_->refused_torrent() : std::string(); }

Outcome Context::call(const SettingsOp &op) {
  const Plugin &p = plugin();
  settings();
  transport();
  if (login_.active() && !login_fresh_) {
    std::string why;
    int32_t rc = login_.ensure_fresh(watch_->inner(), why);
    if (rc != VORN_OK) throw refresh_failure(rc, why);
    settings_ = login_.settings();
    login_fresh_ = true;
  }
  Outcome r = call_with_login(p, login_, *watch_, settings_, op);
  if (caught_signal() != 0) throw refresh_failure(r.code, r.error);
  if (login_.active()) settings_ = login_.settings();  // a refresh on the way gave new tokens
  return r;
}

}  // namespace vorn_cli
