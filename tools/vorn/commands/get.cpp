// get.cpp - "vorn get SOURCE [-o FILE]": fetches the file an entry or a
// link stands for, to disk.
#include <CLI/CLI.hpp>
#include <sys/stat.h>

#include "base/json.h"
#include "base/signals.h"
#include "base/text.h"
#include "commands/command.h"
#include "terminal/text_safety.h"
#include "transport/fetch.h"

namespace vorn_cli {

namespace {

// The fields read from the plug-in's stream answer. A size of -1 means the answer gave no usable
// size.
struct StreamAnswer {
  std::string url;
  std::string name;
  int64_t size = -1;
};

// Reads url, name and size from the answer. A missing or negative size becomes -1. It returns
// false only when the URL is empty, so an answer with no name is still accepted and service_name
// falls back to the URL.
bool read_stream_answer(const std::string &json, StreamAnswer &out) {
  JsonDoc doc = read_json(json);
  yyjson_val *root = json_root(doc);
  out.url = json_string(root, "url");
  out.name = json_string(root, "name");
  int64_t size = json_int(root, "size", -1);
  out.size = size >= 0 ? size : -1;
  return !out.url.empty();
}

// The name a file gets without -o: the service's, else the URL's last path segment.
std::string service_name(const StreamAnswer &a) {
  if (!a.name.empty()) return a.name;
  std::string path = a.url.substr(0, a.url.find_first_of("?#"));
  return path.substr(path.rfind('/') + 1);
}

// Uses stat, which follows symbolic links. A path that does not exist is not a directory.
bool is_directory(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class Get : public Command {
 public:
  Get()
      : Command("get", "Download the file of an entry or a link to disk",
                "The file arrives in FILE.part beside FILE and is renamed once its size is the one the service gave.\n"
                "Ctrl-C (exit status 130) and a network failure (4) keep FILE.part for --continue; an existing FILE\n"
                "is never replaced without --force (1). On a terminal a progress bar shows on standard error; the\n"
                "path of the file is printed when it is whole.\n"
                "\n"
                "Examples:\n"
                "  vorn get 'https://hoster.example/file/123'\n"
                "  vorn get \"$(vorn --json ls downloads | jq -c '.[0]')\" -o ~/Videos/\n"
                "  vorn get --continue -o film.mkv 'https://hoster.example/file/123'   # after an interruption") {}
  void add_options(CLI::App &app) override {
    app.add_option("SOURCE", source_,
                   "What to fetch, as vorn stream takes it: an entry as 'vorn ls --json' prints it (a download, "
                   "or a file of a transfer), or a bare link")
        ->required();
    app.add_option("-o,--output", output_,
                   "Write to FILE (default: the service's file name, made safe, in the current folder); a "
                   "folder puts that name there");
    app.add_flag("--continue", resume_, "Go on from a FILE.part an earlier run left, with a Range request");
    app.add_flag("--force", force_, "Replace an existing FILE");
  }

  // The order is: the entry is checked, then an explicit FILE is checked, then the stream request
  // is sent. A name derived from the answer is checked only after that, and the fetch comes last.
  int run(Context &ctx) override {
    std::string entry = entry_of(ctx, source_);
    // -o is treated as a folder only when it names an existing directory. Any other value is taken
    // as the file itself.
    bool into_folder = !output_.empty() && is_directory(output_);
    if (!output_.empty() && !into_folder) require(check_target(output_, force_));  // before anything is sent
    Outcome r = stream_entry(ctx, entry);
    if (r.code != VORN_OK) return report(r, false);
    StreamAnswer a;
    if (!read_stream_answer(r.answer, a)) {
      print_error(code_name(VORN_E_FAILED), "the plug-in's stream answer names no URL");
      return kExitFailed;
    }
    std::string path = output_;
    if (path.empty() || into_folder) {
      // into_folder implies output_ is not empty, so back() is valid. For example "-o out" with
      // the name "a.mkv" gives "out/a.mkv", and "-o out/" gives the same path.
      std::string folder = into_folder ? output_ + (output_.back() == '/' ? "" : "/") : "";
      path = folder + safe_file_name(service_name(a));
      // A name taken from the service's answer can only be checked here, after the stream request.
      require(check_target(path, force_));
    }
    FetchRequest rq;
    rq.url = a.url;
    rq.path = path;
    rq.expected = a.size;
    rq.resume = resume_;
    rq.replace = force_;
    rq.cacert = ctx.options().cacert;
    rq.stall_timeout_s = ctx.options().timeout;
    rq.verbose = ctx.options().verbose;
    // fetch_to_file fills in the number of bytes written, which is reported in both output forms.
    int64_t bytes = 0;
    Result f = fetch_to_file(rq, bytes);
    if (!f.ok()) {
      print_error(code_name(f.code), f.error);
      // A caught signal takes priority over the fetch error's own status, so an interrupted
      // transfer exits with the interruption status.
      return caught_signal() != 0 ? interrupted_status() : exit_status(f.code);  // 130 after Ctrl-C
    }
    // JSON output gives the path and byte count. A terminal gets a readable size. Any other
    // destination gets only the path, for scripts.
    if (ctx.options().json)
      write_out("{\"path\":" + json_safe(json_quote(path)) + ",\"size\":" + std::to_string(bytes) + "}\n");
    else if (stdout_is_terminal())
      write_out("Saved " + terminal_safe(path) + " (" + human_size(bytes) + ")\n");
    else
      write_out(terminal_safe(path) + "\n");
    return kExitOk;
  }

 private:
  std::string source_;
  std::string output_;
  bool resume_ = false;
  bool force_ = false;
};

}  // namespace

VORN_COMMAND(35, Get);

}  // namespace vorn_cli
