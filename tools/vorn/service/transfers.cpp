// transfers.cpp - transfer arguments, descriptions, the description tap and the removal.
#include "service/transfers.h"

#include <strings.h>
#include <yyjson.h>

#include <cmath>
#include <cstring>

#include "base/json.h"
#include "base/text.h"
#include "service/request.h"
#include "terminal/output.h"
#include "terminal/text_safety.h"

namespace vorn_cli {

namespace {

const char kInfoPath[] = "/rest/1.0/torrents/info/";
const char kFolderForms[] = "the folders are torrents, downloads and t<id>, a transfer as vorn add prints it";

bool same_nocase(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

// A t or T followed by at least one character; a lone "t" is no transfer. Example: "tABC" names id
// "ABC".
bool is_transfer_form(const std::string &text) { return text.size() > 1 && (text[0] == 't' || text[0] == 'T'); }

bool all_alnum(const std::string &text) {
  for (unsigned char c : text)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return !text.empty();
}

// A bare service id (what the service's own pages show) gets the form that lists it.
std::string hint_for(const std::string &text) {
  // Example: "abc123" gets "; a transfer is t<id>: tabc123"; empty text or text with other
  // characters gets no hint.
  return all_alnum(text) ? "; a transfer is t<id>: t" + text : std::string();
}

// The service's progress, 0 to 100 and possibly with a fraction, as whole percent.
int progress_member(yyjson_val *obj) {
  yyjson_val *v = yyjson_obj_get(obj, "progress");
  if (!yyjson_is_num(v)) return -1;
  // Example: 42.7 gives 42 and 130 gives 100; NaN and negatives fail !(p >= 0) and give -1, which
  // percent_text prints as "-".
  double p = std::floor(yyjson_get_num(v));
  if (!(p >= 0)) return -1;
  return p > 100 ? 100 : static_cast<int>(p);
}

std::string sized(int64_t bytes) {
  // Example: 1536 gives "1536 (1.5 KiB)"; a negative count, used for a missing size, gives "-
  // (unknown)".
  return bytes < 0 ? std::string("- (unknown)") : std::to_string(bytes) + " (" + human_size(bytes) + ")";
}

bool line(const std::string &key, const std::string &value) {
  // write_out's result is returned so callers can chain lines with && and stop after the first
  // failed write.
  return write_out(key + ": " + terminal_safe(value) + "\n");
}

// The folder a FOLDER of ls names; false when it names none.
bool names_folder(const std::string &text, std::string &folder) {
  // One leading '/' is dropped for the folder names; an empty text or "/" clears folder and still
  // counts as naming one. The transfer form is judged on text as given.
  std::string bare = !text.empty() && text[0] == '/' ? text.substr(1) : text;
  if (bare.empty())
    folder.clear();
  else if (same_nocase(bare, "torrents"))
    folder = "torrents";
  else if (same_nocase(bare, "downloads"))
    folder = "downloads";
  else if (is_transfer_form(text))
    folder = text;
  else
    return false;
  return true;
}

}  // namespace

Result folder_argument(const std::string &text, std::string &folder) {
  if (names_folder(text, folder)) return Result();
  // A lone t would otherwise pass all_alnum and get the hint "tt", so it gets its own message.
  if (text == "t" || text == "T")
    return failure(VORN_E_INVALID, "no such folder: t needs the transfer's id after it: t<id>");
  std::string hint = hint_for(text);
  return failure(VORN_E_INVALID, "no such folder: " + text + (hint.empty() ? "; " + std::string(kFolderForms) : hint));
}

Result transfer_id_argument(const std::string &text, std::string &id) {
  if (is_transfer_form(text)) {
    id = text.substr(1);
    return Result();
  }
  std::string hint = hint_for(text);
  return failure(VORN_E_INVALID,
                 "not a transfer: " + text +
                     (hint.empty() ? "; a transfer is t<id>, as vorn add and vorn ls torrents print it" : hint));
}

bool read_transfer(const std::string &json, Transfer &out) {
  // out is reset first so no stale fields survive; false only when the root is not an object, and
  // missing members take json_text's and json_int's defaults, -1 for sizes and ids.
  out = Transfer();
  JsonDoc doc = read_json(json);
  yyjson_val *root = json_root(doc);
  if (!yyjson_is_obj(root)) return false;
  out.id = json_text(root, "id");
  out.name = json_text(root, "filename");
  out.status = json_text(root, "status");
  out.added = json_text(root, "added");
  out.progress = progress_member(root);
  out.bytes = json_int(root, "bytes", -1);
  size_t idx, max;
  yyjson_val *v;
  yyjson_arr_foreach(yyjson_obj_get(root, "files"), idx, max, v) {
    if (!yyjson_is_obj(v)) continue;
    TransferFile f;
    f.id = json_int(v, "id", -1);
    f.path = json_text(v, "path");
    f.bytes = json_int(v, "bytes", -1);
    yyjson_val *sel = yyjson_obj_get(v, "selected");
    // selected may be a boolean or an integer; any non-zero integer counts as selected.
    f.selected = yyjson_is_true(sel) || (yyjson_is_int(sel) && yyjson_get_sint(sel) != 0);
    out.files.push_back(f);
  }
  yyjson_arr_foreach(yyjson_obj_get(root, "links"), idx, max, v) {
    // The length is passed so a string with embedded NUL bytes is kept whole; non-string entries
    // are skipped.
    if (yyjson_is_str(v)) out.links.emplace_back(yyjson_get_str(v), yyjson_get_len(v));
  }
  return true;
}

bool is_failed_status(const std::string &status) {
  return status == "magnet_error" || status == "error" || status == "virus" || status == "dead";
}

std::string percent_text(int progress) { return progress < 0 ? std::string("-") : std::to_string(progress) + "%"; }

void print_transfer(const Transfer &t) {
  size_t selected = 0;
  for (const TransferFile &f : t.files) selected += f.selected ? 1 : 0;
  // The && chain stops at the first failed write, and ok then stops the file and link loops too.
  bool ok = line("name", t.name) && line("id", "t" + t.id) && line("status", t.status.empty() ? "-" : t.status) &&
            line("progress", percent_text(t.progress)) && line("size", sized(t.bytes)) &&
            line("added", t.added.empty() ? "-" : t.added) &&
            line("files", std::to_string(t.files.size()) + ", " + std::to_string(selected) + " selected");
  for (const TransferFile &f : t.files) {
    if (!ok) return;
    ok = write_out(std::string("  ") + (f.selected ? "[x] " : "[ ] ") + human_size(f.bytes) + "  " +
                   terminal_safe(f.path) + "\n");
  }
  ok = ok && line("links", std::to_string(t.links.size()));
  for (const std::string &link : t.links) {
    if (!ok) return;
    ok = write_out("  " + terminal_safe(link) + "\n");
  }
}

std::string InfoTap::last() const {
  // A copy is returned under the lock, so a concurrent on_get cannot change last_ mid-copy.
  std::lock_guard<std::mutex> g(lock_);
  return last_;
}

void InfoTap::forget() {
  std::lock_guard<std::mutex> g(lock_);
  last_.clear();
}

void InfoTap::on_get(const char *url, int rc, const char *body, int32_t status) noexcept {
  // The path is the first '/' after "://", so the host is skipped; only a 2xx answer with
  // transport code 0 and a body under the info path is kept.
  const char *scheme = url ? std::strstr(url, "://") : nullptr;
  const char *path = scheme ? std::strchr(scheme + 3, '/') : nullptr;
  if (rc != 0 || !body || !path || std::strncmp(path, kInfoPath, std::strlen(kInfoPath)) != 0 || status < 200 ||
      status >= 300)
    return;
  try {
    std::lock_guard<std::mutex> g(lock_);
    last_ = body;
  } catch (...) {  // the plug-in is built without exceptions: a missed copy only costs the status line
  }
}

Result remove_transfer(const vorn_io *io, const std::string &host, const std::string &token,
                       const std::string &id) {
  const char *what = "torrents/delete";
  // Both id and token are percent-encoded into the path and query, so reserved characters in them
  // cannot change the URL's shape.
  std::string url = "https://" + host + "/rest/1.0/torrents/delete/" + percent_encode(id) +
                    "?auth_token=" + percent_encode(token);
  Reply r = send_request(io, url);
  // No answer is a transport failure; an answer is mapped by code_of_status, and anything but
  // VORN_OK is described from the body's error document.
  if (!r.answered) return failure(VORN_E_TRANSPORT, std::string(what) + ": " + r.why());
  int32_t code = code_of_status(r.status);
  return code == VORN_OK ? Result() : failure(code, refusal_line(what, r, Refusal::kRest));
}

}  // namespace vorn_cli
