// report.h - how a command reports what a plug-in operation gave.
#ifndef VORN_TOOL_REPORT_H
#define VORN_TOOL_REPORT_H

#include "service/plugin.h"

namespace vorn_cli {

// Prints the answer of a success (JSON as it is, or for people) and returns 0,
// or prints the one-line error and returns the exit status of its code.
int report(const Outcome &o, bool json);

}  // namespace vorn_cli

#endif  // VORN_TOOL_REPORT_H
