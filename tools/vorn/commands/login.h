// login.h - what "vorn login" and "vorn logout" share: the host their OAuth
// requests go to and the transport that shows those requests safely.
#ifndef VORN_TOOL_LOGIN_H
#define VORN_TOOL_LOGIN_H

#include <string>

#include "commands/command.h"

namespace vorn_cli {

// --host, else the stored host, else the plug-in's default.
std::string login_host(Context &ctx, const std::string &stored_host);

// The transport for the OAuth requests to host: URLs shown with the OAuth
// secrets masked as well as the account token.
const vorn_io *login_transport(Context &ctx, const std::string &host);

}  // namespace vorn_cli

#endif  // VORN_TOOL_LOGIN_H
