// settings.h - where the account settings come from, and the files the tool
// reads for its own input.
#ifndef VORN_TOOL_SETTINGS_H
#define VORN_TOOL_SETTINGS_H

#include <cstddef>
#include <string>

#include "account/stored_login.h"
#include "session/context.h"
#include "service/plugin.h"

namespace vorn_cli {

// Reads at most limit + 1 bytes of a file (a longer result means a larger
// file); what names the file in the Failure ("the settings file").
std::string read_input_file(const std::string &path, const char *what, size_t limit);

// The settings JSON for the plug-in from the first source that gives the
// account: --settings FILE (a key from --api-key-file or --api-key, and
// --host, put first, so they win), --api-key-file, --api-key, $VORN_API_KEY,
// the stored login (loaded into login; its OAuth settings with its own host).
// Throws a Failure when no source gives a key, a key file or the stored login
// cannot be read, or --host names another host than the stored login's.
std::string build_settings(const GlobalOptions &o, StoredLogin &login);

// The API host the plug-in will address with these settings: "Host", else
// "REALDEBRIDHost", else the host of the plug-in's own base URL.
std::string api_host(const Plugin &p, const std::string &settings);

// The credential the plug-in sends as auth_token with these settings: the
// "APIKey", else, with a complete OAuth tuple (ClientId, ClientSecret and
// refresh_token or RefreshToken), the "access_token" (its first 255 bytes);
// each trimmed. Empty when there is none. For the requests the tool sends
// itself, the plug-in having no operation for them.
std::string settings_token(const std::string &settings);

}  // namespace vorn_cli

#endif  // VORN_TOOL_SETTINGS_H
