// output.cpp - what the tool writes to standard output: listings and
// objects for people or for programs, and the check that it all arrived.
#include "output.h"

#include <unistd.h>
#include <yyjson.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host.h"
#include "text_safety.h"

namespace vorn_cli {

namespace {

using Doc = std::unique_ptr<yyjson_doc, void (*)(yyjson_doc *)>;

Doc read_json(const std::string &text) {
  return Doc(yyjson_read(text.data(), text.size(), 0), yyjson_doc_free);
}

std::string compact(yyjson_val *v) {
  size_t len = 0;
  char *text = yyjson_val_write(v, 0, &len);
  if (!text) return std::string();
  std::string out(text, len);
  std::free(text);
  return out;
}

std::string member_text(yyjson_val *obj, const char *key) {
  yyjson_val *v = yyjson_obj_get(obj, key);
  if (yyjson_is_str(v)) return std::string(yyjson_get_str(v), yyjson_get_len(v));
  return std::string();
}

int64_t member_int(yyjson_val *obj, const char *key, int64_t fallback) {
  yyjson_val *v = yyjson_obj_get(obj, key);
  return yyjson_is_int(v) ? yyjson_get_sint(v) : fallback;
}

void pad(std::string &line, const std::string &cell, size_t to, bool right) {
  size_t w = display_width(cell);
  std::string fill(to > w ? to - w : 0, ' ');
  line += right ? fill + cell : cell + fill;
}

// Colour on a terminal only, never with NO_COLOR set (to anything but the
// empty text) or on a terminal that cannot show it.
bool use_colour() {
  const char *no_colour = std::getenv("NO_COLOR");
  const char *term = std::getenv("TERM");
  return stdout_is_terminal() && !(no_colour && *no_colour) && !(term && std::strcmp(term, "dumb") == 0);
}

std::string styled(const char *sgr, const std::string &text, bool colour) {
  return colour ? std::string("\x1b[") + sgr + "m" + text + "\x1b[0m" : text;
}

using Row = std::vector<std::string>;

// Rows for people: a header, columns aligned, the count of entries last.
void print_aligned(const std::vector<Row> &rows) {
  const Row header = {"TYPE", "SIZE", "NAME", "PATH"};
  size_t widths[4];
  for (size_t c = 0; c < 4; ++c) widths[c] = display_width(header[c]);
  for (const Row &r : rows)
    for (size_t c = 0; c < 4; ++c) widths[c] = std::max(widths[c], display_width(r[c]));
  bool colour = use_colour();
  auto line_of = [&](const Row &r) {
    std::string line;
    pad(line, r[0], widths[0], false);
    line += "  ";
    pad(line, r[1], widths[1], true);
    line += "  ";
    pad(line, r[2], widths[2], false);
    return line + "  " + r[3];
  };
  if (!write_out(styled("1", line_of(header), colour) + "\n")) return;
  for (const Row &r : rows)
    if (!write_out(line_of(r) + "\n")) return;
  size_t n = rows.size();
  write_out(styled("2", std::to_string(n) + (n == 1 ? " entry" : " entries"), colour) + "\n");
}

// Rows for programs: tab-separated cells, nothing else. Cells hold no tab or
// newline of their own: terminal_safe escapes them.
void print_tab_separated(const std::vector<Row> &rows) {
  for (const Row &r : rows)
    if (!write_out(r[0] + "\t" + r[1] + "\t" + r[2] + "\t" + r[3] + "\n")) return;
}

void print_table(yyjson_val *arr) {
  std::vector<Row> rows;
  size_t idx, max;
  yyjson_val *e;
  yyjson_arr_foreach(arr, idx, max, e) {
    if (!yyjson_is_obj(e)) continue;
    bool folder = yyjson_is_true(yyjson_obj_get(e, "folder"));
    std::string target = folder ? member_text(e, "path") : member_text(e, "locator");
    rows.push_back({folder ? "dir" : "file", folder ? "-" : human_size(member_int(e, "size", -1)),
                    terminal_safe(member_text(e, "name")), target.empty() ? "-" : terminal_safe(target)});
  }
  if (stdout_is_terminal()) {
    print_aligned(rows);
  } else {
    print_tab_separated(rows);
  }
}

bool is_size_key(const char *key) { return std::strcmp(key, "size") == 0 || std::strcmp(key, "InstantSize") == 0; }

// "key: value" lines, on a terminal and in a pipe alike. A value that is no
// text shows as compact JSON.
void print_object(yyjson_val *obj) {
  size_t idx, max;
  yyjson_val *k, *v;
  yyjson_obj_foreach(obj, idx, max, k, v) {
    const char *key = yyjson_get_str(k);
    std::string value;
    if (yyjson_is_str(v)) {
      value = terminal_safe(std::string(yyjson_get_str(v), yyjson_get_len(v)));
    } else if (yyjson_is_int(v) && is_size_key(key)) {
      int64_t n = yyjson_get_sint(v);
      value = std::to_string(n) + (n < 0 ? " (unknown)" : " (" + human_size(n) + ")");
    } else {
      value = json_safe(compact(v));
    }
    if (!write_out(terminal_safe(std::string(key, yyjson_get_len(k))) + ": " + value + "\n")) return;
  }
}

int g_write_errno = 0;  // the first failed write to standard output

}  // namespace

std::string human_size(int64_t bytes) {
  if (bytes < 0) return "-";
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static const char *const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double v = static_cast<double>(bytes) / 1024.0;
  size_t u = 0;
  while (v >= 1024.0 && u + 1 < sizeof units / sizeof units[0]) {
    v /= 1024.0;
    ++u;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %s", v, units[u]);
  return buf;
}

void print_human(const std::string &json) {
  Doc doc = read_json(json);
  yyjson_val *root = doc ? yyjson_doc_get_root(doc.get()) : nullptr;
  if (yyjson_is_arr(root)) {
    print_table(root);
  } else if (yyjson_is_obj(root)) {
    print_object(root);
  } else {
    write_out(terminal_safe(json) + "\n");
  }
}

bool stdout_is_terminal() {
  static const bool terminal = isatty(STDOUT_FILENO) == 1;
  return terminal;
}

bool write_out(const std::string &text) {
  if (g_write_errno) return false;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && !std::ferror(stdout)) return true;
  g_write_errno = errno ? errno : EIO;
  return false;
}

void flush_out() {
  errno = 0;
  if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && !g_write_errno) g_write_errno = errno ? errno : EIO;
}

int finish_output(int status) {
  errno = 0;
  // Closing reports what only the close can tell (a file system that writes late).
  bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout) && std::fclose(stdout) == 0;
  if (!g_write_errno && !flushed) g_write_errno = errno ? errno : EIO;
  if (!g_write_errno) return status;
  std::fprintf(stderr, "vorn: output: cannot write to standard output: %s\n", std::strerror(g_write_errno));
  return status == kExitOk ? kExitFailed : status;
}

}  // namespace vorn_cli
