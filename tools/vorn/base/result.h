// result.h - what a step below the commands returns: a result code (VORN_OK
// or a VORN_E_* code of vorn.h, which the tool shares with the plug-in) and,
// after a failure, one line that says why. Values a step gives come back
// through its reference parameters.
#ifndef VORN_TOOL_RESULT_H
#define VORN_TOOL_RESULT_H

#include <cstdint>
#include <string>
#include <utility>

#include "vorn.h"

namespace vorn_cli {

struct Result {
  int32_t code = VORN_OK;
  std::string error;  // one line; empty after a success

  bool ok() const { return code == VORN_OK; }
};

inline Result failure(int32_t code, std::string error) { return Result{code, std::move(error)}; }

// The result code of an HTTP status, with the plug-in's meaning of each:
// 2xx succeeds, 401 and 403 are refused credentials, 404 is not found, 429
// is the rate limit, 5xx a failure of the service, anything else a failure.
int32_t code_of_status(long status);

}  // namespace vorn_cli

#endif  // VORN_TOOL_RESULT_H
