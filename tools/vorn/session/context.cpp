// context.cpp - what the commands share: the plug-in, the settings and the
// transport, each made on first use; and the login-aware plug-in call.
#include "session/context.h"

#include <curl/curl.h>
#include <unistd.h>

#include <stdexcept>

#include "account/oauth.h"
#include "base/exit_status.h"
#include "base/signals.h"
#include "transport/curl_io.h"
#include "transport/host_name.h"
#include "transport/torrent_magnet.h"

namespace vorn_cli {

// The exit status and the name both come from the result's code, and the result's error text
// becomes the line shown.
Failure failure_of(const Result &r) { return Failure{exit_status(r.code), code_name(r.code), r.error}; }

void require(const Result &r) {
  if (!r.ok()) throw failure_of(r);
}

Failure invalid_input(const std::string &text) { return failure_of(failure(VORN_E_INVALID, text)); }

// Always exit status 1 under the name "usage", with a pointer to --help appended to the text.
Failure usage_failure(const std::string &text) { return Failure{kExitUsage, "usage", text + " (see vorn --help)"}; }

namespace {

// A torrent file answered to a link becomes its magnet link. One that cannot
// (v2-only, damaged) but that the plug-in would take for a torrent file is
// refused: the plug-in would upload it, cut at its first NUL byte.
std::function<TorrentAnswer(const char *, size_t, std::string &)> torrent_hook(const Plugin &p) {
  // Only the plug-in's function pointer is captured, so the returned hook does not hold the Plugin
  // reference.
  int (*looks_like_torrent)(const void *, size_t) = p.is_torrent_file;
  return [looks_like_torrent](const char *data, size_t len, std::string &out) {
    std::string magnet;
    // The magnet conversion comes first; the plug-in's own check is asked only when the conversion
    // fails, to choose between passing the bytes on as they are and refusing them with the
    // conversion's error text.
    Result r = torrent_magnet_link(data, len, magnet);
    if (r.ok()) {
      out = std::move(magnet);
      return TorrentAnswer::kMagnet;
    }
    if (!looks_like_torrent(data, len)) return TorrentAnswer::kAsIs;
    out = std::move(r.error);
    return TorrentAnswer::kRefused;
  };
}

// A refresh of the stored login that failed, or that a signal stopped.
Failure refresh_failure(const Result &r) {
  // A caught signal outranks the refresh's own code: the exit status comes from the signal, while
  // the refresh's error text is kept.
  if (caught_signal() != 0) return Failure{interrupted_status(), "interrupted", r.error};
  return failure_of(r);
}

}  // namespace

Context::Context(const GlobalOptions &options) : options_(options) {}

Context::Context(const GlobalOptions &options, const Plugin &plugin, const vorn_io *io)
    : options_(options), plugin_(plugin), plugin_loaded_(true), given_io_(io) {}

// watch_ wraps the io that curl_ hands out, so it is released first.
Context::~Context() {
  watch_.reset();
  curl_.reset();  // its handles go before libcurl does
  if (curl_ready_) curl_global_cleanup();
}

const Plugin &Context::plugin() {
  if (!plugin_loaded_) {
    // An empty --plugin means the default path. A load failure ends the run with kExitFailed, and
    // plugin_loaded_ stays false.
    Result r = load_plugin(options_.plugin.empty() ? default_plugin_path() : options_.plugin, plugin_);
    if (!r.ok()) throw Failure{kExitFailed, "plugin", r.error};
    plugin_loaded_ = true;
  }
  return plugin_;
}

const Settings &Context::settings() {
  if (!settings_built_) {
    require(build_settings(options_, login_, settings_));
    settings_built_ = true;
  }
  return settings_;
}

std::string Context::api_host() {
  const std::string &host = settings().host;
  return host.empty() ? default_api_host(plugin()) : host;
}

const vorn_io *Context::transport() { return transport(api_host()); }

const vorn_io *Context::transport(const std::string &host, const char *(*redact)(const char *)) {
  // Even with a redact given, this loads the plug-in unless the test hook supplied one.
  const char *(*shows)(const char *) = redact ? redact : plugin().redact;
  if (!watch_) {
    // With the test hook's io, host is only recorded; make_transport is not called, so libcurl is
    // never initialised.
    watch_.reset(new WriteWatch(given_io_ ? given_io_ : make_transport(host, shows)));
    host_ = host;
    redact_ = shows;
  } else if (host_key(host) != host_key(host_) || shows != redact_) {
    throw std::logic_error("one run has one transport: a second one (for " + host +
                           ") was asked for after the one for " + host_);
  }
  return watch_->io();
}

const vorn_io *Context::make_transport(const std::string &host, const char *(*redact)(const char *)) {
  if (!curl_ready_) {
    // This runs at most once per Context, and the destructor undoes it only when it succeeded.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw Failure{kExitRetry, code_name(VORN_E_TRANSPORT), "libcurl could not be initialised"};
    curl_ready_ = true;
  }
  CurlSettings cs;
  cs.cacert = options_.cacert;
  cs.total_timeout_s = options_.timeout;
  cs.verbose = options_.verbose;
  cs.show_waits = isatty(STDERR_FILENO) == 1;
  cs.redact = redact;
  cs.torrent_to_magnet = torrent_hook(plugin());
  cs.api_host = host;
  cs.retry = !options_.no_retry;
  cs.cancelled = stop_transfer;
  curl_.reset(new CurlTransport(cs));
  return curl_->io();
}

std::string Context::refused_torrent() const { return curl_ ? curl_->refused_torrent() : std::string(); }

Outcome Context::call(const SettingsOp &op) {
  // The plug-in, settings and transport are all made before the refresh, because ensure_fresh
  // needs watch_->inner(). The refresh goes around the watch.
  const Plugin &p = plugin();
  settings();
  transport();
  // The token is refreshed at most once per Context; later calls rely on call_with_login for
  // refreshes after VORN_E_AUTH.
  if (login_.active() && !login_fresh_) {
    Result r = login_.ensure_fresh(watch_->inner());
    if (!r.ok()) throw refresh_failure(r);
    settings_ = login_.settings();
    login_fresh_ = true;
  }
  Outcome r = call_with_login(p, login_, *watch_, settings_, op);
  // A signal caught anywhere during the call ends the run as interrupted, even if the operation
  // succeeded.
  if (caught_signal() != 0) throw refresh_failure(r);
  if (login_.active()) settings_ = login_.settings();  // a refresh on the way gave new tokens
  return r;
}

std::string Context::login_host(const std::string &stored_host) {
  // --host wins even over a stored host.
  if (options_.host_given) return options_.host;
  if (!stored_host.empty()) return stored_host;
  return default_api_host(plugin());
}

const vorn_io *Context::login_transport(const std::string &host) {
  // The base redactor is set to the plug-in's before the OAuth redaction is handed to the
  // transport.
  set_base_redactor(plugin().redact);
  return transport(host, redact_oauth_url);
}

}  // namespace vorn_cli
