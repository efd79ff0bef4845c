// version.h - the tool's version: that of the sources it was built from,
// which vorn.h names. The plug-in it loads may be another one.
#ifndef VORN_TOOL_VERSION_H
#define VORN_TOOL_VERSION_H

#include "vorn.h"

#define VORN_TOOL_VERSION VORN_VERSION_STRING

// What every request of the tool sends as its User-Agent.
#define VORN_USER_AGENT "vorn/" VORN_TOOL_VERSION

#endif  // VORN_TOOL_VERSION_H
