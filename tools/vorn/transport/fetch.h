// fetch.h - what "vorn get" does once it has a direct download URL: stream
// the file through libcurl into FILE.part beside FILE, and give it its name
// only once it is whole.
#ifndef VORN_TOOL_FETCH_H
#define VORN_TOOL_FETCH_H

#include <cstdint>
#include <string>

#include "base/result.h"

namespace vorn_cli {

struct FetchRequest {
  std::string url;          // the direct download URL (the stream answer's)
  std::string path;         // FILE; the download goes to FILE.part first
  int64_t expected = -1;    // the size the service gave; -1 when unknown
  bool resume = false;      // --continue: go on from a kept FILE.part with a Range request
  bool replace = false;     // --force: an existing FILE is replaced
  std::string cacert;       // as the API transport trusts (--cacert)
  long stall_timeout_s = 60;  // the download fails when no byte comes for this long
  bool verbose = false;
};

// The download. FILE.part is opened without following a symbolic link, never
// outside FILE's folder; a failure or Ctrl-C keeps what arrived in FILE.part
// (for --continue) and never leaves a FILE behind; a success renames FILE.part
// to FILE once its size is the expected one, without replacing a FILE that
// exists unless replace is set. A terminal gets a progress bar on standard
// error. bytes is FILE's size after a success. A signal caught meanwhile
// (caught_signal()) ends it with VORN_E_TRANSPORT.
Result fetch_to_file(const FetchRequest &request, int64_t &bytes);

// Refuses (VORN_E_INVALID) a FILE that exists without replace, a FILE that
// is a directory, a folder that does not exist and a FILE.part that is a
// symbolic link or no regular file: all checked before anything is sent.
Result check_target(const std::string &path, bool replace);

// The service's file name made safe as a file name in the current folder:
// every character that could steer a terminal or hide (a control, an
// invisible format character, a byte that is not UTF-8), a backslash and a
// '/' become '_', a leading '.' too, and the name is cut to 200 bytes;
// "download" when nothing is left.
std::string safe_file_name(const std::string &name);

}  // namespace vorn_cli

#endif  // VORN_TOOL_FETCH_H
