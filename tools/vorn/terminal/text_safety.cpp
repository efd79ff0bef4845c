// text_safety.cpp - escaping and masking of text from a server. UTF-8 is
// decoded and classified with ICU, so the categories follow Unicode's data.
#include "terminal/text_safety.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace vorn_cli {

namespace {

// Whether a valid code point from U+0080 on must not reach a terminal raw.
bool is_hidden_or_steering(UChar32 c) {
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:         // C1 controls
    case U_FORMAT_CHAR:          // Cf: bidirectional controls, zero-width characters, soft hyphen, ...
    case U_LINE_SEPARATOR:       // U+2028
    case U_PARAGRAPH_SEPARATOR:  // U+2029
      return true;
    default:
      return false;
  }
}

bool is_c0_or_del(unsigned char b) { return b < 0x20 || b == 0x7F; }

void append_hex(std::string &out, const char *format, unsigned long value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, format, value);
  out += buf;
}

// Walks the text one character at a time: each valid UTF-8 sequence as its
// code point, each byte of an ill-formed one on its own (code point -1).
template <typename Visit>
void walk_utf8(const std::string &text, Visit visit) {
  const uint8_t *s = reinterpret_cast<const uint8_t *>(text.data());
  int32_t n = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < n) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) {
      for (int32_t k = start; k < i; ++k) visit(-1, text.data() + k, 1);
    } else {
      visit(c, text.data() + start, static_cast<size_t>(i - start));
    }
  }
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of the prefix of text at p that equals word (lower case), ignoring case; 0 when it differs.
size_t match_nocase(const std::string &text, size_t p, const char *word) {
  size_t n = std::strlen(word);
  if (text.size() - p < n) return 0;
  for (size_t i = 0; i < n; ++i)
    if (ascii_lower(text[p + i]) != word[i]) return 0;
  return n;
}

// The length of a parameter separator ("?", "&", "%3F", "%26") at p; 0 for none.
size_t separator_at(const std::string &text, size_t p) {
  if (text[p] == '?' || text[p] == '&') return 1;
  if (match_nocase(text, p, "%3f") || match_nocase(text, p, "%26")) return 3;
  return 0;
}

// The one list of parameter names whose values no line of the tool shows:
// the service's and the login's credentials, and those that trackers,
// indexers and storage links carry. Lower case; matched in any case.
const char *const kCredentialNames[] = {
    "auth_token", "token", "access_token", "refresh_token", "apikey", "api_key", "key",
    "passkey", "authkey", "rsskey", "torrent_pass", "pass", "password", "auth",
    "secret", "client_secret", "code", "device_code", "sig", "signature", "x-amz-signature"};

// Where the value starting at p ends.
size_t value_end(const std::string &text, size_t p) {
  for (; p < text.size(); ++p) {
    char c = text[p];
    if (std::strchr("&# \t\r\n\"'<>", c) || match_nocase(text, p, "%26")) break;
    bool ends_word = p + 1 == text.size() || text[p + 1] == ' ' || text[p + 1] == '\t';
    if (c == ':' && ends_word) break;
  }
  return p;
}

}  // namespace

std::string terminal_safe(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  walk_utf8(text, [&](UChar32 c, const char *bytes, size_t len) {
    unsigned char b = static_cast<unsigned char>(bytes[0]);
    if (c < 0 || (c < 0x80 && is_c0_or_del(b))) {
      append_hex(out, "\\x%02lx", b);
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x80 && is_hidden_or_steering(c)) {
      append_hex(out, c > 0xFFFF ? "\\U%08lx" : "\\u%04lx", static_cast<unsigned long>(c));
    } else {
      out.append(bytes, len);
    }
  });
  return out;
}

size_t display_width(const std::string &text) {
  size_t width = 0;
  walk_utf8(text, [&](UChar32 c, const char *, size_t) {
    if (c < 0) {
      ++width;
      return;
    }
    int8_t type = u_charType(c);
    if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || c == 0x200D) return;
    int ea = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    width += (ea == U_EA_WIDE || ea == U_EA_FULLWIDTH) ? 2 : 1;
  });
  return width;
}

std::string mask_credentials(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  size_t p = 0;
  while (p < text.size()) {
    size_t sep = separator_at(text, p);
    if (!sep) {
      out += text[p++];
      continue;
    }
    out.append(text, p, sep);
    p += sep;
    for (const char *name : kCredentialNames) {
      size_t n = match_nocase(text, p, name);
      if (!n) continue;
      size_t eq = text.compare(p + n, 1, "=") == 0 ? 1 : match_nocase(text, p + n, "%3d");
      if (!eq) continue;
      out += name;
      out.append(text, p + n, eq);
      out += "***";
      p = value_end(text, p + n + eq);
      break;
    }
  }
  return out;
}

std::string safe_to_show(const std::string &text) { return terminal_safe(mask_credentials(text)); }

std::string json_safe(const std::string &json) {
  std::string out;
  out.reserve(json.size());
  walk_utf8(json, [&](UChar32 c, const char *bytes, size_t len) {
    unsigned char b = static_cast<unsigned char>(bytes[0]);
    if (c < 0) {
      out += "\\ufffd";
    } else if (c < 0x80 && is_c0_or_del(b) && b != '\t' && b != '\n' && b != '\r') {
      append_hex(out, "\\u%04lx", b);
    } else if (c >= 0x80 && is_hidden_or_steering(c)) {
      if (c > 0xFFFF) {
        append_hex(out, "\\u%04lx", static_cast<unsigned long>(U16_LEAD(c)));
        append_hex(out, "\\u%04lx", static_cast<unsigned long>(U16_TRAIL(c)));
      } else {
        append_hex(out, "\\u%04lx", static_cast<unsigned long>(c));
      }
    } else {
      out.append(bytes, len);
    }
  });
  return out;
}

}  // namespace vorn_cli
