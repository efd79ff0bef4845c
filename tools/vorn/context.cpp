// context.cpp - what the commands share: the plug-in, the settings and the
// HTTPS transport, each made on first use.
#include <curl/curl.h>

#include "command.h"
#include "curl_io.h"
#include "host.h"
#include "settings.h"
#include "torrent_magnet.h"

namespace vorn_cli {

Failure invalid_input(const std::string &text) { return Failure{kExitUsage, code_name(VORN_E_INVALID), text}; }

Failure usage_failure(const std::string &text) { return Failure{kExitUsage, "usage", text + " (see vorn --help)"}; }

Context::Context(const GlobalOptions &options) : options_(options) {}

Context::~Context() {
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
    settings_ = build_settings(options_);
    settings_built_ = true;
  }
  return settings_;
}

const vorn_io *Context::transport() {
  if (transport_) return transport_->io();
  return transport(api_host(plugin(), settings()));
}

const vorn_io *Context::transport(const std::string &host) {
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
  cs.redact = p.redact;
  cs.torrent_to_magnet = torrent_to_magnet;
  cs.api_host = host;
  cs.retry = !options_.no_retry;
  transport_.reset(new CurlTransport(cs));
  return transport_->io();
}

}  // namespace vorn_cli
