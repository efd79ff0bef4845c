// cmd_logout.cpp - "vorn logout": disables the stored access token on the
// service and removes the stored login. The file goes even when the service
// cannot be reached or refuses, so that this machine holds no login after it.
#include <curl/curl.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "credentials.h"
#include "host.h"
#include "login.h"
#include "oauth.h"

namespace vorn_cli {

int cmd_logout(const Plugin &p, const LoginOptions &o) {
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

  std::string remote_failure;
  if (r == LoadResult::kDamaged) {
    remote_failure = why;
  } else if (c.expires_at <= static_cast<long long>(std::time(nullptr))) {
    // The token has ended by itself: there is nothing left to disable.
  } else {
    std::string host = login_host(p, o, c.host);
    bool curl_ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!curl_ok) {
      remote_failure = "libcurl could not be initialised";
    } else {
      {
        CurlTransport transport(login_transport_settings(p, o, host));
        if (disable_access_token(transport.io(), host, c.access_token, why) != VORN_OK) remote_failure = why;
      }
      curl_global_cleanup();
    }
  }
  if (!remove_credentials(dir, why)) {
    print_error(code_name(VORN_E_FAILED), why);
    return kExitFailed;
  }
  if (!remote_failure.empty())
    print_error("logout", "the access token was not disabled on the service (" + remote_failure +
                              "); the login was removed from this machine all the same");
  std::printf("Logged out. Removed %s\n", credentials_path(dir).c_str());
  return kExitOk;
}

}  // namespace vorn_cli
