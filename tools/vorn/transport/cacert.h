// cacert.h - the extra CA file (--cacert) every exchange trusts besides the
// system's store, checked before anything is sent.
#ifndef VORN_TOOL_CACERT_H
#define VORN_TOOL_CACERT_H

#include <string>

#include "base/result.h"

namespace vorn_cli {

// A readable file holding at least one PEM certificate (VORN_E_INVALID with
// why not otherwise).
Result check_cacert(const std::string &path);

}  // namespace vorn_cli

#endif  // VORN_TOOL_CACERT_H
