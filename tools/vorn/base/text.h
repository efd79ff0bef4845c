// text.h - small text rules the whole tool shares.
#ifndef VORN_TOOL_TEXT_H
#define VORN_TOOL_TEXT_H

#include <cstddef>
#include <string>

#include "base/result.h"

namespace vorn_cli {

// The text without the blanks, tabs and line ends around it.
std::string trimmed(const std::string &text);

bool starts_with_nocase(const std::string &text, const char *prefix);

// Where word occurs in text, ignoring ASCII case; npos when it does not.
size_t find_nocase(const std::string &text, const char *word);

// Percent-encodes everything but letters, digits and "-._~", as query values are sent.
std::string percent_encode(const std::string &text);

// The text as a JSON string, quotes included; control characters escaped.
std::string json_quote(const std::string &text);

// --season, --episode, --wait-timeout: a whole number of 1 or more (VORN_E_INVALID otherwise).
Result check_count(const std::string &value);

}  // namespace vorn_cli

#endif  // VORN_TOOL_TEXT_H
