// key_sources.h - where the account key comes from when no settings file
// names it: a key file or standard input.
#ifndef VORN_TOOL_KEY_SOURCES_H
#define VORN_TOOL_KEY_SOURCES_H

#include <string>

#include "base/result.h"

namespace vorn_cli {

// The usage error when no source gives a key.
extern const char kNoKeyMessage[];

// Reads the key from a file, or from standard input for "-": at most 4 KiB,
// surrounding white space (a trailing newline) removed, then one line of
// printable ASCII without blanks, and not JSON (a settings file belongs to
// --settings). VORN_E_INVALID with one line otherwise, key left empty.
Result read_api_key_file(const std::string &path, std::string &key);

}  // namespace vorn_cli

#endif  // VORN_TOOL_KEY_SOURCES_H
