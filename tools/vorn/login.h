// login.h - "vorn login" and "vorn logout": the device flow that stores a
// login, and its removal.
#ifndef VORN_TOOL_LOGIN_H
#define VORN_TOOL_LOGIN_H

#include <string>

#include "curl_io.h"
#include "plugin.h"

namespace vorn_cli {

// The exit status of a login stopped with Ctrl-C (128 + SIGINT, as shells report it).
constexpr int kExitInterrupted = 130;

// The global options the two commands use.
struct LoginOptions {
  std::string host;  // --host; empty: the stored host, else the plug-in's default
  std::string cacert;
  long timeout_s = 60;
  bool verbose = false;
  bool retry = true;
};

int cmd_login(const Plugin &p, const LoginOptions &o);
int cmd_logout(const Plugin &p, const LoginOptions &o);

// Shared by the two commands: the host the OAuth requests go to, and the
// transport settings (URLs shown with the OAuth secrets masked as well).
std::string login_host(const Plugin &p, const LoginOptions &o, const std::string &stored_host);
CurlSettings login_transport_settings(const Plugin &p, const LoginOptions &o, const std::string &host);

}  // namespace vorn_cli

#endif  // VORN_TOOL_LOGIN_H
