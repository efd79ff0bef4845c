// plugin.h - loads the plug-in with dlopen, as a media player does, resolves
// the handler table and the few flat exports the tool uses, and runs one of
// its operations.
#ifndef VORN_TOOL_PLUGIN_H
#define VORN_TOOL_PLUGIN_H

#include <cstdint>
#include <functional>
#include <string>

#include "base/result.h"
#include "vorn.h"

namespace vorn_cli {

struct Plugin {
  void *handle = nullptr;
  std::string path;
  const vorn_handler *table = nullptr;

  int32_t (*allow_writes)(int32_t) = nullptr;
  const char *(*result_json)(void) = nullptr;
  const char *(*last_error)(void) = nullptr;
  const char *(*redact)(const char *) = nullptr;
  const char *(*version)(void) = nullptr;
  const char *(*base_url)(void) = nullptr;
  int (*is_torrent_file)(const void *, size_t) = nullptr;
  int (*is_magnet_link)(const char *) = nullptr;

  // The flat operations and the scripted transport, for the demo.
  int32_t (*validate)(const char *, char *, int32_t) = nullptr;
  int32_t (*list)(const char *, const char *, char *, int32_t) = nullptr;
  int32_t (*stream_url)(const char *, const char *, char *, int32_t) = nullptr;
  int32_t (*download)(const char *, const char *, char *, int32_t) = nullptr;
  int32_t (*use_fake)(void) = nullptr;
  void (*fake_reset)(void) = nullptr;
  int (*fake_set)(const char *, const char *, int32_t, const char *) = nullptr;
  int (*fake_calls)(const char *, const char *) = nullptr;
  const char *(*fake_last_url)(void) = nullptr;
};

// The plug-in beside the running executable, else the installed one by name.
std::string default_plugin_path();

// Loads the plug-in at path; VORN_E_FAILED with one line when it cannot.
Result load_plugin(const std::string &path, Plugin &out);

// The host of the plug-in's own base URL ("https://<host>/rest/1.0"); empty when it has none.
std::string default_api_host(const Plugin &p);

// What one operation gave: its code, the whole answer (after a failure,
// whatever the plug-in published) and its error line.
struct Outcome : Result {
  std::string answer;
};

// Runs one operation with an output area; an answer too large for the area
// is read back from the plug-in's published result.
Outcome call_plugin(const Plugin &p, const std::function<int32_t(char *, int32_t)> &op);

}  // namespace vorn_cli

#endif  // VORN_TOOL_PLUGIN_H
