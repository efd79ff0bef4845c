// text.cpp - small text rules.
#include "base/text.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vorn_cli {

namespace {
// Only these four bytes count as blanks; a vertical tab or form feed is kept.
const char kBlanks[] = " \t\r\n";
}

std::string trimmed(const std::string &text) {
  size_t b = text.find_first_not_of(kBlanks);
  // Empty or all-blank text ends here. Example: "  ab \n" gives b=2, last non-blank 3, substr(2,
  // 2) = "ab".
  if (b == std::string::npos) return std::string();
  return text.substr(b, text.find_last_not_of(kBlanks) - b + 1);
}

bool starts_with_nocase(const std::string &text, const char *prefix) {
  size_t n = std::strlen(prefix);
  // A text shorter than the prefix is false at once; an empty prefix matches every text.
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

size_t find_nocase(const std::string &text, const char *word) {
  size_t n = std::strlen(word);
  // Plain scan from the left, so the first match wins; an empty word is found at 0.
  for (size_t i = 0; i + n <= text.size(); ++i)
    if (strncasecmp(text.c_str() + i, word, n) == 0) return i;
  return std::string::npos;
}

std::string percent_encode(const std::string &text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high nibble comes first, in upper case: a space (0x20) becomes %20, and byte 0xC3
      // becomes %C3.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string json_quote(const std::string &text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

Result check_count(const std::string &value) {
  // At most nine digits keeps strtol far inside the range of long. Empty text, signs and spaces
  // fail the digit test; "0" and "000" pass it but parse to 0 and are refused, while "007" is
  // taken as 7.
  bool digits = !value.empty() && value.size() <= 9;
  for (unsigned char c : value) digits = digits && std::isdigit(c);
  if (!digits || std::strtol(value.c_str(), nullptr, 10) < 1)
    return failure(VORN_E_INVALID, "must be a whole number of 1 or more, not " + value);
  return Result();
}

}  // namespace vorn_cli
