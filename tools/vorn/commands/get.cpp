// cmd_get.cpp - "vorn get SOURCE [-o FILE]": fetches the file an entry or a
// link stands for, to disk.
#include <CLI/CLI.hpp>
#include <sys/stat.h>
#include <yyjson.h>

#include <memory>

#include "commands/command.h"
#include "transport/fetch.h"
#include "session/host.h"
#include "terminal/output.h"
#include "terminal/text_safety.h"

namespace vorn_cli {

namespace {

struct StreamAnswer {
  std::string url;
  std::string name;
  int64_t size = -1;
};

bool read_stream_answer(const std::string &json, StreamAnswer &out) {
  std::unique_ptr<yyjson_doc, void (*)(yyjson_doc *)> doc(yyjson_read(json.data(), json.size(), 0),
                                                          yyjson_doc_free);
  yyjson_val *root = yyjson_doc_get_root(doc.get());
  yyjson_val *url = yyjson_obj_get(root, "url");
  if (!yyjson_is_str(url) || yyjson_get_len(url) == 0) return false;
  out.url.assign(yyjson_get_str(url), yyjson_get_len(url));
  yyjson_val *name = yyjson_obj_get(root, "name");
  if (yyjson_is_str(name)) out.name.assign(yyjson_get_str(name), yyjson_get_len(name));
  yyjson_val *size = yyjson_obj_get(root, "size");
  out.size = yyjson_is_int(size) && yyjson_get_sint(size) >= 0 ? yyjson_get_sint(size) : -1;
  return true;
}

// The name a file gets without -o: the service's, else the URL's last path segment.
std::string service_name(const StreamAnswer &a) {
  if (!a.name.empty()) return a.name;
  std::string path = a.url.substr(0, a.url.find_first_of("?#"));
  return path.substr(path.rfind('/') + 1);
}

bool is_directory(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class Get : public Command {
 public:
  const char *name() const override { return "get"; }
  const char *summary() const override { return "Download the file of an entry or a link to disk"; }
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
    app.footer(
        "The file arrives in FILE.part beside FILE and is renamed once its size is the one the service gave.\n"
        "Ctrl-C (exit status 130) and a network failure (4) keep FILE.part for --continue; an existing FILE\n"
        "is never replaced without --force (1). On a terminal a progress bar shows on standard error; the\n"
        "path of the file is printed when it is whole.\n"
        "\n"
        "Examples:\n"
        "  vorn get 'https://hoster.example/file/123'\n"
        "  vorn get \"$(vorn --json ls downloads | jq -c '.[0]')\" -o ~/Videos/\n"
        "  vorn get --continue -o film.mkv 'https://hoster.example/file/123'   # after an interruption");
  }

  int run(Context &ctx) override {
    ctx.settings();  // no key is reported before a bad SOURCE
    std::string entry = entry_argument(source_);
    bool into_folder = !output_.empty() && is_directory(output_);
    if (!output_.empty() && !into_folder) check_target(output_, force_);  // before anything is sent
    Outcome r = stream_entry(ctx, entry);
    if (r.code != VORN_OK) return report(r, false);
    StreamAnswer a;
    if (!read_stream_answer(r.answer, a)) {
      print_error(code_name(VORN_E_FAILED), "the plug-in's stream answer names no URL");
      return kExitFailed;
    }
    std::string path = output_;
    if (path.empty() || into_folder) {
      std::string folder = into_folder ? output_ + (output_.back() == '/' ? "" : "/") : "";
      path = folder + safe_file_name(service_name(a));
      check_target(path, force_);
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
    FetchResult f = fetch_to_file(rq);
    if (f.status != kExitOk) {
      print_error(f.name.c_str(), f.error);
      return f.status;
    }
    if (ctx.options().json)
      write_out("{\"path\":" + json_safe(json_quote(path)) + ",\"size\":" + std::to_string(f.bytes) + "}\n");
    else if (stdout_is_terminal())
      write_out("Saved " + terminal_safe(path) + " (" + human_size(f.bytes) + ")\n");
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
