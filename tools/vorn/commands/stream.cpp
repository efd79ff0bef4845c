// stream.cpp - "vorn stream ENTRY": turns an entry into a direct download URL.
#include <CLI/CLI.hpp>

#include "commands/command.h"
#include "service/links.h"

namespace vorn_cli {

// ctx.settings() runs for its effect alone, and before the argument is checked. The parsed entry
// is what stream_entry sends.
std::string entry_of(Context &ctx, const std::string &arg) {
  ctx.settings();
  std::string entry;
  require(entry_argument(arg, entry));
  return entry;
}

// Shared by stream and get. The Outcome's answer holds the plug-in's stream answer, which get
// reads for url, name and size.
Outcome stream_entry(Context &ctx, const std::string &entry) {
  const Plugin &p = ctx.plugin();
  const vorn_io *io = ctx.transport();
  return ctx.call([&](const Settings &s, char *d, int32_t n) {
    return p.table->stream_url(io, s.json.c_str(), entry.c_str(), d, n);
  });
}

namespace {

class Stream : public Command {
 public:
  Stream()
      : Command("stream", "Turn an entry into a direct download URL",
                "Examples:\n"
                "  vorn stream 'https://hoster.example/file/123'\n"
                "  vorn stream \"$(vorn --json ls tABCDEF123 | jq -c '.[0]')\"   # a file of a transfer\n"
                "  vorn get 'https://hoster.example/file/123'   # the file itself, to disk") {}
  void add_options(CLI::App &app) override {
    app.add_option("ENTRY", entry_, "An entry as 'vorn ls --json' prints it, or a bare link")->required();
  }
  int run(Context &ctx) override {
    // The entry is parsed before the request. report prints the answer, as JSON when --json is
    // set.
    return report(stream_entry(ctx, entry_of(ctx, entry_)), ctx.options().json);
  }

 private:
  std::string entry_;
};

}  // namespace

VORN_COMMAND(30, Stream);

}  // namespace vorn_cli
