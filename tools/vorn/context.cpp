// context.cpp - what the commands share: the plug-in, the settings and the
// HTTPS transport, each made on first use; and the login-aware plug-in call.
#include <curl/curl.h>
#include <unistd.h>

#include "command.h"
#include "curl_io.h"
#include "host.h"
#include "settings.h"
#include "torrent_magnet.h"

namespace vorn_cli {

Failure invalid_input(const std::string &text) { return Failure{kExitUsage, code_name(VORN_E_INVALID), text}; }

Failure usage_failure(const std::string &text) { return Failure{kExitUsage, "usage", text + " (see vorn --help)"}; }

Context::Context(const GlobalOptions &options) : options_(options) {}

// curl_global_cleanup runs only when transport() managed curl_global_init, so a run that never
// made a request never touches libcurl.
Context::~Context() {
  transport_.reset();  // its handles go before libcurl does
  if (curl_ready_) curl_global_cleanup();
}

// On failure plugin_loaded_ stays false, so a later call tries the load again and throws again.
const Plugin &Context::plugin() {
  if (!plugin_loaded_) {
    std::string why;
    if (!load_plugin(options_.plugin.empty() ? default_plugin_path() : options_.plugin, plugin_, why))
      throw Failure{kExitFailed, "plugin", why};
    plugin_loaded_ = true;
  }
  return plugin_;
}

// build_settings gets login_, which call() reads afterwards for a stored login.
const std::string &Context::settings() {
  if (!settings_built_) {
    settings_ = build_settings(options_, login_);
    settings_built_ = true;
  }
  return settings_;
}

// The API host depends on both the plug-in and the settings, so both are built before the
// transport.
const vorn_io *Context::transport() {
  if (transport_) return transport_->io();
  return transport(api_host(plugin(), settings()));
}

// The first call decides the transport for the whole run: a later call with another host or
// redactor gets the existing table back unchanged, and api_host_ keeps the first host.
const vorn_io *Context::transport(const std::string &host, const char *(*redact)(const char *)) {
  if (transport_) return transport_->io();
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
  // Waits for the rate limit are shown only when standard error is a terminal.
  cs.show_waits = isatty(STDERR_FILENO) == 1;
  cs.redact = redact ? redact : p.redact;
  cs.torrent_to_magnet = torrent_to_magnet;
  cs.api_host = host;
  cs.retry = !options_.no_retry;
  transport_.reset(new CurlTransport(cs));
  api_host_ = host;
  return transport_->io();
}

// Order matters: plug-in, settings, then transport, which needs both. A stored login is checked
// once per Context (login_fresh_), and a failed refresh becomes a Failure carrying the plug-in's
// code and exit status.
Outcome Context::call(const SettingsOp &op) {
  const Plugin &p = plugin();
  // Called for its effect: settings_ is read directly below and must already be built.
  settings();
  const vorn_io *io = transport();
  if (login_.active() && !login_fresh_) {
    std::string why;
    int32_t rc = login_.ensure_fresh(io, api_host_, why);
    if (rc != VORN_OK) throw Failure{exit_status(rc), code_name(rc), why};
    settings_ = login_.settings();
    login_fresh_ = true;
  }
  Outcome r = call_with_login(p, login_, io, api_host_, settings_, op);
  if (login_.active()) settings_ = login_.settings();  // a refresh on the way gave new tokens
  return r;
}

}  // namespace vorn_cli
