// transfers.cpp - transfer arguments, descriptions, the description tap and the removal.
#include "service/transfers.h"

#include <strings.h>
#include <yyjson.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "session/context.h"
#include "session/host.h"
#include "terminal/output.h"
#include "terminal/text_safety.h"

namespace vorn_cli {

namespace {

using Doc = std::unique_ptr<yyjson_doc, void (*)(yyjson_doc *)>;

const char kInfoPath[] = "/rest/1.0/torrents/info/";
const char kFolderForms[] = "the folders are torrents, downloads and t<id>, a transfer as vorn add prints it";

bool same_nocase(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

bool is_transfer_form(const std::string &text) { return text.size() > 1 && (text[0] == 't' || text[0] == 'T'); }

bool all_alnum(const std::string &text) {
  for (unsigned char c : text)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return !text.empty();
}

// A bare service id (what the service's own pages show) gets the form that lists it.
std::string hint_for(const std::string &text) {
  return all_alnum(text) ? "; a transfer is t<id>: t" + text : std::string();
}

std::string text_member(yyjson_val *obj, const char *key) {
  yyjson_val *v = yyjson_obj_get(obj, key);
  if (yyjson_is_str(v)) return std::string(yyjson_get_str(v), yyjson_get_len(v));
  if (yyjson_is_int(v)) return std::to_string(static_cast<long long>(yyjson_get_sint(v)));
  return std::string();
}

int64_t int_member(yyjson_val *obj, const char *key) {
  yyjson_val *v = yyjson_obj_get(obj, key);
  return yyjson_is_int(v) ? yyjson_get_sint(v) : -1;
}

// The service's progress, 0 to 100 and possibly with a fraction, as whole percent.
int progress_member(yyjson_val *obj) {
  yyjson_val *v = yyjson_obj_get(obj, "progress");
  if (!yyjson_is_num(v)) return -1;
  double p = std::floor(yyjson_get_num(v));
  if (!(p >= 0)) return -1;
  return p > 100 ? 100 : static_cast<int>(p);
}

std::string sized(int64_t bytes) {
  return bytes < 0 ? std::string("- (unknown)") : std::to_string(bytes) + " (" + human_size(bytes) + ")";
}

bool line(const std::string &key, const std::string &value) {
  return write_out(key + ": " + terminal_safe(value) + "\n");
}

// "name: error (error_code N, HTTP S)" from a service error document, else "name answered HTTP S".
std::string refusal(const char *name, long status, const char *body) {
  Doc doc(body ? yyjson_read(body, std::strlen(body), 0) : nullptr, yyjson_doc_free);
  yyjson_val *root = yyjson_doc_get_root(doc.get());
  std::string error = yyjson_is_obj(root) ? text_member(root, "error") : std::string();
  if (error.empty()) return std::string(name) + " answered HTTP " + std::to_string(status);
  std::string code = yyjson_is_int(yyjson_obj_get(root, "error_code"))
                         ? "error_code " + text_member(root, "error_code") + ", "
                         : std::string();
  return std::string(name) + ": " + error + " (" + code + "HTTP " + std::to_string(status) + ")";
}

// The result code of an answer's status, as the plug-in maps it.
int32_t code_of_status(long status) {
  if (status >= 200 && status < 300) return VORN_OK;
  if (status == 401 || status == 403) return VORN_E_AUTH;
  if (status == 404) return VORN_E_NOT_FOUND;
  if (status == 429) return VORN_E_RATE_LIMITED;
  if (status >= 500) return VORN_E_TRANSPORT;
  return VORN_E_FAILED;
}

}  // namespace

std::string folder_argument(const std::string &text) {
  if (text.empty() || text == "/") return std::string();
  std::string bare = text[0] == '/' ? text.substr(1) : text;
  if (same_nocase(bare, "torrents")) return "torrents";
  if (same_nocase(bare, "downloads")) return "downloads";
  if (is_transfer_form(text)) return text;
  if (text == "t" || text == "T") throw invalid_input("no such folder: t needs the transfer's id after it: t<id>");
  std::string hint = hint_for(text);
  throw invalid_input("no such folder: " + text + (hint.empty() ? "; " + std::string(kFolderForms) : hint));
}

std::string transfer_id_argument(const std::string &text) {
  if (is_transfer_form(text)) return text.substr(1);
  std::string hint = hint_for(text);
  throw invalid_input("not a transfer: " + text +
                      (hint.empty() ? "; a transfer is t<id>, as vorn add and vorn ls torrents print it" : hint));
}

bool read_transfer(const std::string &json, Transfer &out) {
  out = Transfer();
  Doc doc(yyjson_read(json.data(), json.size(), 0), yyjson_doc_free);
  yyjson_val *root = yyjson_doc_get_root(doc.get());
  if (!yyjson_is_obj(root)) return false;
  out.id = text_member(root, "id");
  out.name = text_member(root, "filename");
  out.status = text_member(root, "status");
  out.added = text_member(root, "added");
  out.progress = progress_member(root);
  out.bytes = int_member(root, "bytes");
  size_t idx, max;
  yyjson_val *v;
  yyjson_arr_foreach(yyjson_obj_get(root, "files"), idx, max, v) {
    if (!yyjson_is_obj(v)) continue;
    TransferFile f;
    f.id = int_member(v, "id");
    f.path = text_member(v, "path");
    f.bytes = int_member(v, "bytes");
    yyjson_val *sel = yyjson_obj_get(v, "selected");
    f.selected = yyjson_is_true(sel) || (yyjson_is_int(sel) && yyjson_get_sint(sel) != 0);
    out.files.push_back(f);
  }
  yyjson_arr_foreach(yyjson_obj_get(root, "links"), idx, max, v) {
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

InfoTap::InfoTap(const vorn_io *inner) : inner_(inner) {
  io_.user = this;
  io_.get = &InfoTap::get;
  io_.post = &InfoTap::post;
  io_.free = inner->free ? &InfoTap::release : nullptr;
}

std::string InfoTap::last() const {
  std::lock_guard<std::mutex> g(lock_);
  return last_;
}

void InfoTap::forget() {
  std::lock_guard<std::mutex> g(lock_);
  last_.clear();
}

int InfoTap::get(void *user, const char *url, char **body_out, int32_t *status_out, char **error_out) {
  InfoTap *tap = static_cast<InfoTap *>(user);
  int rc = tap->inner_->get(tap->inner_->user, url, body_out, status_out, error_out);
  const char *scheme = url ? std::strstr(url, "://") : nullptr;
  const char *path = scheme ? std::strchr(scheme + 3, '/') : nullptr;
  if (rc == 0 && *body_out && path && std::strncmp(path, kInfoPath, std::strlen(kInfoPath)) == 0 &&
      *status_out >= 200 && *status_out < 300) {
    try {
      std::lock_guard<std::mutex> g(tap->lock_);
      tap->last_ = *body_out;
    } catch (...) {  // the plug-in is built without exceptions: a missed copy only costs the status line
    }
  }
  return rc;
}

int InfoTap::post(void *user, const char *url, const char *body, const char *content_type, char **body_out,
                  int32_t *status_out, char **error_out) {
  InfoTap *tap = static_cast<InfoTap *>(user);
  return tap->inner_->post(tap->inner_->user, url, body, content_type, body_out, status_out, error_out);
}

void InfoTap::release(void *user, char *ptr) {
  InfoTap *tap = static_cast<InfoTap *>(user);
  tap->inner_->free(tap->inner_->user, ptr);
}

int32_t remove_transfer(const vorn_io *io, const std::string &host, const std::string &token, const std::string &id,
                        std::string &error) {
  std::string url = "https://" + host + "/rest/1.0/torrents/delete/" + percent_encode(id) +
                    "?auth_token=" + percent_encode(token);
  char *body = nullptr;
  char *why = nullptr;
  int32_t status = 0;
  int rc = io->get(io->user, url.c_str(), &body, &status, &why);
  auto release = [io](char *p) {
    if (!p) return;
    if (io->free) io->free(io->user, p);
    else std::free(p);
  };
  if (rc != 0) {
    error = std::string("torrents/delete: ") + (why ? why : "the exchange failed");
    release(why);
    return VORN_E_TRANSPORT;
  }
  int32_t code = code_of_status(status);
  if (code != VORN_OK) error = refusal("torrents/delete", status, body);
  release(body);
  release(why);
  return code;
}

}  // namespace vorn_cli
