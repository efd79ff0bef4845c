// exit_status.h - the one list of the tool's exit statuses, and the name and
// exit status of each result code.
#ifndef VORN_TOOL_EXIT_STATUS_H
#define VORN_TOOL_EXIT_STATUS_H

#include <cstdint>

namespace vorn_cli {

// Exit statuses of the tool, by class of result code. A run a signal ended
// exits with 128 + its number (see signals.h).
enum ExitStatus {
  kExitOk = 0,
  kExitUsage = 1,      // bad command line or input: VORN_E_INVALID and the tool's own checks
  kExitAuth = 2,       // VORN_E_AUTH
  kExitNotFound = 3,   // VORN_E_NOT_FOUND
  kExitRetry = 4,      // VORN_E_RATE_LIMITED, VORN_E_TRANSPORT: worth trying again later
  kExitFailed = 5,     // VORN_E_FAILED, VORN_E_UNSUPPORTED, VORN_E_BUFFER_TOO_SMALL, a plug-in that does not load
  kExitRefused = 6,    // VORN_E_WRITES_DISABLED: add without --yes
};

// "VORN_E_AUTH" and the like; "VORN_E_UNKNOWN" for a code vorn.h does not define.
const char *code_name(int32_t code);

int exit_status(int32_t code);

}  // namespace vorn_cli

#endif  // VORN_TOOL_EXIT_STATUS_H
