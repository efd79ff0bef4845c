// output.cpp - what the tool writes to standard output: listings and
// objects for people or for programs, and the check that it all arrived.
#include "terminal/output.h"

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

#include "session/host.h"
#include "terminal/text_safety.h"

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

// A table: its header, which columns are right-aligned, its rows.
struct Table {
  Row header;
  std::vector<bool> right;
  std::vector<Row> rows;
};

// Rows for people: a header, columns aligned, the count of entries last.
// The last column is never padded.
void print_aligned(const Table &t) {
  size_t columns = t.header.size();
  std::vector<size_t> widths(columns);
  for (size_t c = 0; c < columns; ++c) widths[c] = display_width(t.header[c]);
  for (const Row &r : t.rows)
    for (size_t c = 0; c < columns; ++c) widths[c] = std::max(widths[c], display_width(r[c]));
  bool colour = use_colour();
  auto line_of = [&](const Row &r) {
    std::string line;
    for (size_t c = 0; c + 1 < columns; ++c) {
      pad(line, r[c], widths[c], t.right[c]);
      line += "  ";
    }
    return line + r[columns - 1];
  };
  if (!write_out(styled("1", line_of(t.header), colour) + "\n")) return;
  for (const Row &r : t.rows)
    if (!write_out(line_of(r) + "\n")) return;
  size_t n = t.rows.size();
  write_out(styled("2", std::to_string(n) + (n == 1 ? " entry" : " entries"), colour) + "\n");
}

// Rows for programs: tab-separated cells, nothing else. Cells hold no tab or
// newline of their own: terminal_safe escapes them.
void print_tab_separated(const std::vector<Row> &rows) {
  for (const Row &r : rows) {
    std::string line;
    for (size_t c = 0; c < r.size(); ++c) line += (c ? "\t" : "") + r[c];
    if (!write_out(line + "\n")) return;
  }
}

void print_rows(const Table &t) {
  if (stdout_is_terminal()) {
    print_aligned(t);
  } else {
    print_tab_separated(t.rows);
  }
}

void print_table(yyjson_val *arr) {
  Table t{{"TYPE", "SIZE", "NAME", "PATH"}, {false, true, false, false}, {}};
  size_t idx, max;
  yyjson_val *e;
  yyjson_arr_foreach(arr, idx, max, e) {
    if (!yyjson_is_obj(e)) continue;
    bool folder = yyjson_is_true(yyjson_obj_get(e, "folder"));
    std::string target = folder ? member_text(e, "path") : member_text(e, "locator");
    t.rows.push_back({folder ? "dir" : "file", folder ? "-" : human_size(member_int(e, "size", -1)),
                      terminal_safe(member_text(e, "name")), target.empty() ? "-" : terminal_safe(target)});
  }
  print_rows(t);
}

// The torrents folder: each transfer's size, status and progress besides its
// name and the folder that lists its files. For people the size is in
// binary units and the progress in percent; for programs both are numbers.
void print_transfer_table(yyjson_val *arr) {
  const bool people = stdout_is_terminal();
  Table t{{"SIZE", "STATUS", "PROGRESS", "NAME", "PATH"}, {true, false, true, false, false}, {}};
  size_t idx, max;
  yyjson_val *e;
  yyjson_arr_foreach(arr, idx, max, e) {
    if (!yyjson_is_obj(e)) continue;
    int64_t size = member_int(e, "size", -1);
    int64_t progress = member_int(e, "progress", -1);
    std::string status = member_text(e, "status");
    std::string path = member_text(e, "path");
    std::string size_cell = size < 0 ? "-" : people ? human_size(size) : std::to_string(size);
    std::string progress_cell = progress < 0 ? "-" : std::to_string(progress) + (people ? "%" : "");
    t.rows.push_back({size_cell, status.empty() ? "-" : terminal_safe(status), progress_cell,
                      terminal_safe(member_text(e, "name")), path.empty() ? "-" : terminal_safe(path)});
  }
  print_rows(t);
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

void print_transfers(const std::string &json) {
  Doc doc = read_json(json);
  yyjson_val *root = doc ? yyjson_doc_get_root(doc.get()) : nullptr;
  if (yyjson_is_arr(root)) {
    print_transfer_table(root);
  } else {
    print_human(json);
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
