// files.h - reading the files the tool is given.
#ifndef VORN_TOOL_FILES_H
#define VORN_TOOL_FILES_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "base/result.h"

namespace vorn_cli {

// "what: <the system's text for err>".
std::string errno_text(const std::string &what, int err);

// Reads at most limit + 1 bytes of an open file into text (a longer text
// means a larger file); name says what it is in the error ("the settings
// file x.json", "standard input"). VORN_E_INVALID when it is a directory or
// cannot be read.
Result read_input(FILE *f, const std::string &name, size_t limit, std::string &text);

// The same for the file at path; the error also says when it cannot be opened.
Result read_input_file(const std::string &path, const std::string &name, size_t limit, std::string &text);

}  // namespace vorn_cli

#endif  // VORN_TOOL_FILES_H
