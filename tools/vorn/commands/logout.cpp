// logout.cpp - "vorn logout": disables the stored access token on the
// service and removes the stored login. The file goes even when the service
// cannot be reached or refuses, so that this machine holds no login after it.
#include <CLI/CLI.hpp>

#include <ctime>
#include <string>

#include "account/credentials.h"
#include "account/oauth.h"
#include "commands/command.h"
#include "terminal/text_safety.h"
#include "transport/host_name.h"

namespace vorn_cli {

namespace {

// Disables the access token on the service; empty when it is done, else why not.
std::string disable_remotely(Context &ctx, const Credentials &c) {
  std::string why;
  try {
    std::string host = ctx.login_host(c.host);
    Result r = disable_access_token(ctx.login_transport(host), host, c.access_token);
    if (r.ok()) return std::string();
    why = r.error;
  } catch (const Failure &f) {  // no plug-in or no transport: the login still goes
    why = f.text;
  }
  return why.empty() ? std::string("no answer") : why;
}

int run_logout(Context &ctx) {
  std::string dir = credentials_dir();
  if (dir.empty()) {
    print_error(code_name(VORN_E_FAILED), "no home directory: set HOME or XDG_CONFIG_HOME");
    return kExitFailed;
  }
  CredentialsLock lock(dir);
  if (!lock.state().ok()) {
    print_error(code_name(VORN_E_FAILED), lock.state().error);
    return kExitFailed;
  }
  Credentials c;
  Result r = load_credentials(dir, c);
  if (r.code == VORN_E_NOT_FOUND) {
    print_error("logout", "not logged in: there is no " + credentials_path(dir));
    return kExitOk;
  }
  // A logout for another host leaves the login alone, and sends its token nowhere.
  if (r.ok() && ctx.options().host_given && host_key(ctx.options().host) != host_key(c.host)) {
    print_error("logout", no_login_for(ctx.options().host, c.host) + "; nothing was removed");
    return kExitOk;
  }

  std::string remote_failure;
  if (!r.ok()) {
    remote_failure = r.error;
  } else if (c.expires_at > static_cast<long long>(std::time(nullptr))) {
    remote_failure = disable_remotely(ctx, c);
  }  // else the token has ended by itself: there is nothing left to disable
  Result removed = remove_credentials(dir);
  if (!removed.ok()) {
    print_error(code_name(removed.code), removed.error);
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
  Logout()
      : Command("logout", "Disable the stored login's access token and remove the login",
                "Examples:\n"
                "  vorn logout") {}
  int run(Context &ctx) override { return run_logout(ctx); }
};

}  // namespace

VORN_COMMAND(70, Logout);

}  // namespace vorn_cli
