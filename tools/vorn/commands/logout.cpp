// cmd_logout.cpp - "vorn logout": disables the stored access token on the
// service and removes the stored login. The file goes even when the service
// cannot be reached or refuses, so that this machine holds no login after it.
#include <CLI/CLI.hpp>

#include <ctime>
#include <string>

#include "account/stored_login.h"
#include "account/credentials.h"
#include "session/host.h"
#include "service/input_checks.h"
#include "commands/login.h"
#include "account/oauth.h"
#include "terminal/output.h"
#include "terminal/text_safety.h"

namespace vorn_cli {

namespace {

// Disables the access token on the service; empty when it is done, else why not.
std::string disable_remotely(Context &ctx, const Credentials &c) {
  std::string why;
  try {
    std::string host = login_host(ctx, c.host);
    if (disable_access_token(login_transport(ctx, host), host, c.access_token, why) == VORN_OK) return std::string();
  } catch (const Failure &f) {  // no plug-in or no transport: the login still goes
    why = f.text;
  }
  return why.empty() ? std::string("no answer") : why;
}

int run_logout(Context &ctx) {
  std::string dir = credentials_dir();
  std::string why;
  if (dir.empty()) {
    print_error(code_name(VORN_E_FAILED), "no home directory: set HOME or XDG_CONFIG_HOME");
    return kExitFailed;
  }
  CredentialsLock lock(dir);
  if (!lock.held()) {
    print_error(code_name(VORN_E_FAILED), lock.error());
    return kExitFailed;
  }
  Credentials c;
  LoadResult r = load_credentials(dir, c, why);
  if (r == LoadResult::kAbsent) {
    print_error("logout", "not logged in: there is no " + credentials_path(dir));
    return kExitOk;
  }
  // A logout for another host leaves the login alone, and sends its token nowhere.
  if (r == LoadResult::kLoaded && ctx.options().host_given && host_key(ctx.options().host) != host_key(c.host)) {
    print_error("logout", no_login_for(ctx.options().host, c.host) + "; nothing was removed");
    return kExitOk;
  }

  std::string remote_failure;
  if (r == LoadResult::kDamaged) {
    remote_failure = why;
  } else if (c.expires_at > static_cast<long long>(std::time(nullptr))) {
    remote_failure = disable_remotely(ctx, c);
  }  // else the token has ended by itself: there is nothing left to disable
  if (!remove_credentials(dir, why)) {
    print_error(code_name(VORN_E_FAILED), why);
    return kExitFailed;
  }
  if (!remote_failure.empty())
    print_error("logout", "the access token was not disabled on the service (" + remote_failure +
                              "); the login was removed from this machine all the same");
  write_out("Logged out. Removed " + terminal_safe(credentials_path(dir)) + "\n");
  return kExitOk;
}

class Logout : public Command {
 public:
  const char *name() const override { return "logout"; }
  const char *summary() const override { return "Disable the stored login's access token and remove the login"; }
  void add_options(CLI::App &app) override {
    app.footer(
        "Examples:\n"
        "  vorn logout");
  }
  int run(Context &ctx) override { return run_logout(ctx); }
};

}  // namespace

VORN_COMMAND(70, Logout);

}  // namespace vorn_cli
