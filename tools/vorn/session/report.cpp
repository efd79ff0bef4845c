// report.cpp - the outcome of a plug-in operation, printed.
#include "session/report.h"

#include "base/exit_status.h"
#include "terminal/output.h"
#include "terminal/text_safety.h"

namespace vorn_cli {

int report(const Outcome &o, bool json) {
  if (o.code != VORN_OK) {
    print_error(code_name(o.code), o.error);
    return exit_status(o.code);
  }
  if (json) {
    // Written in two pieces: appending the line end would copy a large answer once more.
    if (write_out(json_safe(o.answer))) write_out("\n");
  } else {
    print_human(o.answer);
  }
  return kExitOk;
}

}  // namespace vorn_cli
