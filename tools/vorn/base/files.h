// files.h - reading the files the tool is given.
#ifndef VORN_TOOL_FILES_H
#define VORN_TOOL_FILES_H

#include <cstddef>
#include <string>

#include "base/result.h"

namespace vorn_cli {

// "what: <the system's text for err>".
std::string errno_text(const std::string &what, int err);

// Reads at most limit + 1 bytes of a file into text (a longer text means a
// larger file); what names the file in the error ("the settings file").
// VORN_E_INVALID when it is a directory or cannot be read.
Result read_input_file(const std::string &path, const char *what, size_t limit, std::string &text);

}  // namespace vorn_cli

#endif  // VORN_TOOL_FILES_H
