// exit_status.cpp - names and exit statuses of result codes.
#include "base/exit_status.h"

#include "vorn.h"

namespace vorn_cli {

const char *code_name(int32_t code) {
  switch (code) {
    case VORN_OK: return "VORN_OK";
    case VORN_E_AUTH: return "VORN_E_AUTH";
    case VORN_E_NOT_FOUND: return "VORN_E_NOT_FOUND";
    case VORN_E_RATE_LIMITED: return "VORN_E_RATE_LIMITED";
    case VORN_E_TRANSPORT: return "VORN_E_TRANSPORT";
    case VORN_E_FAILED: return "VORN_E_FAILED";
    case VORN_E_UNSUPPORTED: return "VORN_E_UNSUPPORTED";
    case VORN_E_WRITES_DISABLED: return "VORN_E_WRITES_DISABLED";
    case VORN_E_INVALID: return "VORN_E_INVALID";
    case VORN_E_BUFFER_TOO_SMALL: return "VORN_E_BUFFER_TOO_SMALL";
    default: return "VORN_E_UNKNOWN";
  }
}

// Several codes share one status: VORN_E_RATE_LIMITED and VORN_E_TRANSPORT both give kExitRetry.
// VORN_E_FAILED, VORN_E_UNSUPPORTED, VORN_E_BUFFER_TOO_SMALL and any code not listed give
// kExitFailed. For example, an HTTP 429 becomes VORN_E_RATE_LIMITED through code_of_status, and
// exits with 4.
int exit_status(int32_t code) {
  switch (code) {
    case VORN_OK: return kExitOk;
    case VORN_E_INVALID: return kExitUsage;
    case VORN_E_AUTH: return kExitAuth;
    case VORN_E_NOT_FOUND: return kExitNotFound;
    case VORN_E_RATE_LIMITED:
    case VORN_E_TRANSPORT: return kExitRetry;
    case VORN_E_WRITES_DISABLED: return kExitRefused;
    default: return kExitFailed;
  }
}

}  // namespace vorn_cli
