// host.cpp - calling the plug-in and reporting outcomes.
#include "session/host.h"

#include <cstdio>
#include <vector>

#include "session/context.h"
#include "terminal/output.h"
#include "terminal/text_safety.h"

namespace vorn_cli {

namespace {
constexpr int32_t kAreaSize = 256 * 1024;
}

Outcome call_plugin(const Plugin &p, const std::function<int32_t(char *, int32_t)> &op) {
  std::vector<char> area(kAreaSize, '\0');
  Outcome o;
  o.code = op(area.data(), kAreaSize);
  if (o.code == VORN_OK) {
    o.answer = area.data();
    return o;
  }
  // One copy of the published answer, which may be as large as the listing.
  o.answer = p.result_json();
  if (o.code == VORN_E_BUFFER_TOO_SMALL && !o.answer.empty()) {
    // Only a success is reported this way; the whole answer was published.
    o.code = VORN_OK;
    return o;
  }
  o.error = p.last_error();
  return o;
}

const char *code_name(int32_t code) {
  switch (code) {
    case VORN_OK: return "VORN_OK";
    case VORN_E_AUTH: return "VORN_E_AUTH";
    case VORN_E_NOT_FOUND: return "VORN_E_NOT_FOUND";
    case VORN_E_RATE_LIMITED: return "VORN_E_RATE_LIMITED";
    case VORN_E_TRANSPORT: return "VORN_E_TRANSPORT";
    case VORN_E_FAILED: return "VORN_E_FAILED";
    case VORN_E_UNSUPPORTED: return "VORN_E_UNSUPPORTED";
    case VORN_E_WRITES_DISABLED: return "VORN_E_WRITES_DISABLED";
    case VORN_E_INVALID: return "VORN_E_INVALID";
    case VORN_E_BUFFER_TOO_SMALL: return "VORN_E_BUFFER_TOO_SMALL";
    default: return "VORN_E_UNKNOWN";
  }
}

int exit_status(int32_t code) {
  switch (code) {
    case VORN_OK: return kExitOk;
    case VORN_E_INVALID: return kExitUsage;
    case VORN_E_AUTH: return kExitAuth;
    case VORN_E_NOT_FOUND: return kExitNotFound;
    case VORN_E_RATE_LIMITED:
    case VORN_E_TRANSPORT: return kExitRetry;
    case VORN_E_WRITES_DISABLED: return kExitRefused;
    default: return kExitFailed;
  }
}

void print_error(const char *name, const std::string &text) {
  flush_out();  // what went to standard output so far comes first
  // An error line may quote the service, an indexer or a link: escaped, and
  // credentials in links masked, so that it is safe to show and to paste.
  std::string line = terminal_safe(mask_credentials(text.empty() ? "(no message)" : text));
  std::fprintf(stderr, "vorn: %s: %s\n", name, line.c_str());
}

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

std::string entry_argument(const std::string &arg) {
  size_t first = arg.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && (arg[first] == '{' || arg[first] == '[' || arg[first] == '"')) return arg;
  if (arg.find("://") != std::string::npos) return "{\"link\":" + json_quote(arg) + "}";
  throw invalid_input("ENTRY is neither a JSON entry (as vorn ls --json prints it) nor a link");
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
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace vorn_cli
