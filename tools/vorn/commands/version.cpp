// version.cpp - "vorn version": what runs, for a bug report.
#include <CLI/CLI.hpp>
#include <curl/curl.h>

#include "base/version.h"
#include "commands/command.h"
#include "terminal/text_safety.h"

namespace vorn_cli {

// Prints one line each for the tool, the plug-in and libcurl. A plug-in that fails to load does
// not stop the report: its failure text takes that line, its status becomes the result, and the
// libcurl line is still printed. main calls this for --version as well.
int print_version(Context &ctx) {
  const curl_version_info_data *curl = curl_version_info(CURLVERSION_NOW);
  write_out(std::string("vorn ") + VORN_TOOL_VERSION + "\n");
  int status = kExitOk;
  try {
    const Plugin &p = ctx.plugin();
    // A plug-in without a version entry shows "?"; the path is escaped because it comes from the
    // command line or the file system.
    write_out("plug-in " + terminal_safe(p.path) + ", version " + terminal_safe(p.version ? p.version() : "?") + "\n");
  } catch (const Failure &f) {
    write_out("plug-in: " + terminal_safe(f.text) + "\n");
    status = f.status;
  }
  // libcurl leaves ssl_version null when it was built without TLS, hence "none".
  write_out(std::string("libcurl ") + (curl && curl->version ? curl->version : "?") + ", TLS by " +
            (curl && curl->ssl_version ? curl->ssl_version : "none") + "\n");
  return status;
}

namespace {

class Version : public Command {
 public:
  Version()
      : Command("version", "Print the versions of the tool, the plug-in (and its path), libcurl and its TLS library",
                "Examples:\n"
                "  vorn version\n"
                "  vorn --plugin ./build/libvorn.so version   # which plug-in a run would load") {}
  int run(Context &ctx) override { return print_version(ctx); }
};

}  // namespace

VORN_COMMAND(95, Version);

}  // namespace vorn_cli
