// output.cpp - what the tool writes to standard output: listings and
// objects for people or for programs, and the check that it all arrived.
#include "terminal/output.h"

#include <unistd.h>
#include <yyjson.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/exit_status.h"
#include "base/json.h"
#include "terminal/text_safety.h"

namespace vorn_cli {

namespace {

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

// Rows for people: a header, columns aligned, the count of entries last.
// The last column is never padded.
std::string aligned(const Table &t, bool colour) {
  size_t columns = t.header.size();
  std::vector<size_t> widths(columns);
  for (size_t c = 0; c < columns; ++c) widths[c] = display_width(t.header[c]);
  for (const Table::Row &r : t.rows)
    for (size_t c = 0; c < columns; ++c) widths[c] = std::max(widths[c], display_width(r[c]));
  auto line_of = [&](const Table::Row &r) {
    std::string line;
    for (size_t c = 0; c + 1 < columns; ++c) {
      pad(line, r[c], widths[c], t.right[c]);
      line += "  ";
    }
    return line + r[columns - 1];
  };
  std::string text = styled("1", line_of(t.header), colour) + "\n";
  for (const Table::Row &r : t.rows) text += line_of(r) + "\n";
  size_t n = t.rows.size();
  return text + styled("2", std::to_string(n) + (n == 1 ? " entry" : " entries"), colour) + "\n";
}

// Rows for programs: tab-separated cells, nothing else. Cells hold no tab or
// newline of their own: terminal_safe escapes them.
std::string tab_separated(const std::vector<Table::Row> &rows) {
  std::string text;
  for (const Table::Row &r : rows) {
    for (size_t c = 0; c < r.size(); ++c) text += (c ? "\t" : "") + r[c];
    text += "\n";
  }
  return text;
}

std::string listing_text(yyjson_val *arr, bool people, bool colour) {
  Table t{{"TYPE", "SIZE", "NAME", "PATH"}, {false, true, false, false}, {}};
  size_t idx, max;
  yyjson_val *e;
  yyjson_arr_foreach(arr, idx, max, e) {
    if (!yyjson_is_obj(e)) continue;
    bool folder = yyjson_is_true(yyjson_obj_get(e, "folder"));
    std::string target = folder ? json_string(e, "path") : json_string(e, "locator");
    t.rows.push_back({folder ? "dir" : "file", folder ? "-" : human_size(json_int(e, "size", -1)),
                      terminal_safe(json_string(e, "name")), target.empty() ? "-" : terminal_safe(target)});
  }
  return table_text(t, people, colour);
}

// The torrents folder: each transfer's size, status and progress besides its
// name and the folder that lists its files.
std::string transfer_listing_text(yyjson_val *arr, bool people, bool colour) {
  Table t{{"SIZE", "STATUS", "PROGRESS", "NAME", "PATH"}, {true, false, true, false, false}, {}};
  size_t idx, max;
  yyjson_val *e;
  yyjson_arr_foreach(arr, idx, max, e) {
    if (!yyjson_is_obj(e)) continue;
    int64_t size = json_int(e, "size", -1);
    int64_t progress = json_int(e, "progress", -1);
    std::string status = json_string(e, "status");
    std::string path = json_string(e, "path");
    std::string size_cell = size < 0 ? "-" : people ? human_size(size) : std::to_string(size);
    std::string progress_cell = progress < 0 ? "-" : std::to_string(progress) + (people ? "%" : "");
    t.rows.push_back({size_cell, status.empty() ? "-" : terminal_safe(status), progress_cell,
                      terminal_safe(json_string(e, "name")), path.empty() ? "-" : terminal_safe(path)});
  }
  return table_text(t, people, colour);
}

bool is_size_key(const char *key) { return std::strcmp(key, "size") == 0 || std::strcmp(key, "InstantSize") == 0; }

// "key: value" lines, on a terminal and in a pipe alike. A value that is no
// text shows as compact JSON.
std::string object_text(yyjson_val *obj) {
  std::string text;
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
      value = json_safe(json_compact(v));
    }
    text += terminal_safe(std::string(key, yyjson_get_len(k))) + ": " + value + "\n";
  }
  return text;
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

std::string table_text(const Table &t, bool people, bool colour) {
  return people ? aligned(t, colour) : tab_separated(t.rows);
}

std::string human_text(const std::string &json, bool people, bool colour) {
  JsonDoc doc = read_json(json);
  yyjson_val *root = json_root(doc);
  if (yyjson_is_arr(root)) return listing_text(root, people, colour);
  if (yyjson_is_obj(root)) return object_text(root);
  return terminal_safe(json) + "\n";
}

std::string transfers_text(const std::string &json, bool people, bool colour) {
  JsonDoc doc = read_json(json);
  yyjson_val *root = json_root(doc);
  if (yyjson_is_arr(root)) return transfer_listing_text(root, people, colour);
  return human_text(json, people, colour);
}

void print_human(const std::string &json) { write_out(human_text(json, stdout_is_terminal(), use_colour())); }

void print_transfers(const std::string &json) {
  write_out(transfers_text(json, stdout_is_terminal(), use_colour()));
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

void print_error(const char *name, const std::string &text) {
  flush_out();  // what went to standard output so far comes first
  // An error line may quote the service, an indexer or a link: escaped, and
  // credentials in links masked, so that it is safe to show and to paste.
  std::string line = safe_to_show(text.empty() ? "(no message)" : text);
  std::fprintf(stderr, "vorn: %s: %s\n", name, line.c_str());
}

void print_note(const std::string &text) { std::fprintf(stderr, "%s\n", safe_to_show(text).c_str()); }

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
