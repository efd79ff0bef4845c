// result.cpp - the result code of an HTTP status.
#include "base/result.h"

namespace vorn_cli {

int32_t code_of_status(long status) {
  if (status >= 200 && status <= 299) return VORN_OK;
  switch (status) {
    case 401:
    case 403: return VORN_E_AUTH;
    case 404: return VORN_E_NOT_FOUND;
    case 429: return VORN_E_RATE_LIMITED;
    default: return status >= 500 && status <= 599 ? VORN_E_TRANSPORT : VORN_E_FAILED;
  }
}

}  // namespace vorn_cli
