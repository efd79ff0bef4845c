// settings.h - the account settings the plug-in gets, built once from the
// first source that gives the account, with what the tool itself reads of
// them: the host they address and the credential its own requests send.
#ifndef VORN_TOOL_SETTINGS_H
#define VORN_TOOL_SETTINGS_H

#include <string>

#include "account/credentials.h"
#include "base/result.h"

namespace vorn_cli {

// Where the account comes from, as the command line gives it.
struct AccountOptions {
  std::string settings_file;  // --settings
  std::string api_key;        // --api-key
  std::string api_key_file;   // --api-key-file
  std::string host;           // --host
  bool key_given = false;     // --api-key was on the command line
  bool host_given = false;    // --host was on the command line
};

struct Settings {
  std::string json;   // the settings JSON the plug-in gets
  std::string host;   // the API host it addresses; empty for the plug-in's default
  // The credential the plug-in sends as auth_token with these settings: the
  // "APIKey", else, with a complete OAuth tuple (ClientId, ClientSecret and
  // refresh_token or RefreshToken), the "access_token" (its first 255
  // bytes); each trimmed. Empty when there is none. For the requests the
  // tool sends itself, the plug-in having no operation for them.
  std::string token;
};

class StoredLogin;

// The settings from the first source that gives the account: --settings
// FILE (a key from --api-key-file or --api-key, and --host, put first, so
// they win), --api-key-file, --api-key, $VORN_API_KEY, the stored login
// (loaded into login; its OAuth settings with its own host). VORN_E_INVALID
// when no source gives a key, a key file or the stored login cannot be read,
// or --host names another host than the stored login's.
Result build_settings(const AccountOptions &o, StoredLogin &login, Settings &out);

// The stored login's settings: ClientId, ClientSecret, refresh_token,
// access_token and Host (the login's own).
Settings login_settings(const Credentials &c);

}  // namespace vorn_cli

#endif  // VORN_TOOL_SETTINGS_H
