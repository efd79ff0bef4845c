// vorn_dialect.cpp - the service operations: the per-call session and its
// request URLs, the one request path every service request takes (with the
// JSON read convention on top of it), account validation, folder listings,
// stream links, the transfer operations and the download operation
// (transfer creation and resolution).
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "vorn_internal.h"

// ---------------------------------------------------------------------------
// Small helpers

static int32_t oom(char *err, size_t errsize) {
  vorn_say(err, errsize, "out of memory");
  return VORN_E_FAILED;
}

static const char *sess_host(const vorn_sess *sess) { return sess->host ? sess->host : VORN_DEFAULT_HOST; }

static const char *sess_token(const vorn_sess *sess) { return sess->cfg ? sess->cfg->token : NULL; }

// ---------------------------------------------------------------------------
// Session and request URLs

int32_t vorn_sess_open(vorn_sess *sess, const vorn_io *io, vorn_cfg *cfg, char *err, size_t errsize) {
  *sess = vorn_sess{};
  sess->io = io;
  sess->cfg = cfg;
  // Without a host in the settings the session keeps none and the URL
  // builders use the default host, which saves a copy on every call.
  if (!cfg || !cfg->host) return VORN_OK;
  sess->host = vorn_strdup(cfg->host);
  if (!sess->host) return oom(err, errsize);
  return VORN_OK;
}

void vorn_sess_close(vorn_sess *sess) {
  if (!sess) return;
  free(sess->host);
  *sess = vorn_sess{};
}

// Appends id percent-encoded as one path segment. A segment of "." or ".."
// has its dots encoded as well: URL normalisation (libcurl's included) would
// otherwise merge it with the path before it, so "t.." would ask for
// "/torrents" instead of the transfer "..".
static void path_segment(vorn_writer *w, const char *id) {
  if (strcmp(id, ".") == 0 || strcmp(id, "..") == 0) {
    w->raw(id[1] ? "%2E%2E" : "%2E");
    return;
  }
  w->pct(id);
}

// "https://" host "/rest/1.0" path, then, when id is not NULL, the id
// percent-encoded as one path segment, so an id such as "t../../user" or one
// holding '?' or '#' cannot reach another path or query; last the token as a
// percent-encoded query. An empty id adds nothing, as NULL does.
static void service_url(vorn_writer *w, const vorn_sess *sess, const char *path, const char *id) {
  w->raw("https://");
  w->raw(sess_host(sess));
  w->raw("/rest/1.0");
  w->raw(path);
  if (id) path_segment(w, id);
  w->query("auth_token", sess_token(sess));
}

// ---------------------------------------------------------------------------
// Magnet links

static int is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

static int is_base32(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '2' && c <= '7'); }

static int hash_ok(const char *h, size_t n) {
  int (*accept)(char) = n == 40 ? is_hex : n == 32 ? is_base32 : NULL;
  if (!accept) return 0;
  for (size_t i = 0; i < n; i++)
    if (!accept(h[i])) return 0;
  return 1;
}

int vorn_link_is_magnet(const char *text) {
  if (!text || strncmp(text, "magnet:?", 8) != 0) return 0;
  const char *xt = strstr(text, "xt=urn:btih:");
  if (!xt) return 0;
  const char *hash = xt + strlen("xt=urn:btih:");
  size_t n = strcspn(hash, "&");
  return n > 0 && hash_ok(hash, n);
}

// ---------------------------------------------------------------------------
// Service requests
//
// Every request to the service is one service_req, sent by service_call: the
// URL from the session, a GET or a POST through the session's transport, the
// status mapped, and an error document turned into the one-line error text.
// The record is built piece by piece and, like vorn_writer, remembers the
// first append that failed and skips every later one, so that service_call
// reports "out of memory" once for the whole request.

struct service_req {
  const char *name;          // the request's name in its error texts
  const char *content_type;  // a POST of body with this type; NULL for a GET
  vorn_buf url;
  vorn_buf body;
  int rc;  // 0, or the -1 of the first append that failed
};

// A request of path (and the path segment id, when not NULL) of the service:
// a GET when content_type is NULL, else a POST whose body the caller adds.
static service_req service_request(const vorn_sess *sess, const char *name, const char *path, const char *id,
                                   const char *content_type) {
  service_req q{name, content_type, vorn_buf{}, vorn_buf{}, 0};
  vorn_writer w{&q.url};
  service_url(&w, sess, path, id);
  q.rc = w.rc;
  return q;
}

// The query values of one page of a service list: "&limit=5000&page=<page>".
static void req_page(service_req *q, int page) {
  vorn_writer w{&q->url, q->rc};
  w.query("limit", "5000");
  w.raw("&page=");
  w.i64(page);
  q->rc = w.rc;
}

// The form body "name=<value percent-encoded>".
static void req_field(service_req *q, const char *name, const char *value) {
  vorn_writer w{&q->body, q->rc};
  w.raw(name);
  w.raw("=");
  w.pct(value);
  q->rc = w.rc;
}

// The form body "files=<id>,<id>,...".
static void req_files(service_req *q, const int64_t *file_ids, size_t count) {
  vorn_writer w{&q->body, q->rc};
  w.raw("files=");
  for (size_t i = 0; i < count; i++) {
    if (i) w.raw(",", 1);
    w.i64(file_ids[i]);
  }
  q->rc = w.rc;
}

// The n bytes at data as the body, as they are.
static void req_body(service_req *q, const char *data, size_t n) {
  vorn_writer w{&q->body, q->rc};
  w.raw(data, n);
  q->rc = w.rc;
}

// Turns a non-2xx answer into "<name>: <service error>" or
// "<name> answered HTTP <status>", releases the response and returns the
// mapped code. A 2xx answer gives 0 and the response is kept.
static int32_t service_status(vorn_resp *resp, const char *name, char *err, size_t errsize) {
  int32_t code = vorn_map_status(resp->status);
  if (code == VORN_OK) return VORN_OK;
  char msg[VORN_MSG_SIZE];
  memset(msg, 0, sizeof msg);
  vorn_parse_error(resp->body, resp->len, resp->status, msg, sizeof msg);
  long status = (long)resp->status;
  vorn_resp_free(resp);
  if (msg[0])
    vorn_say(err, errsize, "%s: %s", name, msg);
  else
    vorn_say(err, errsize, "%s answered HTTP %ld", name, status);
  return code;
}

// Sends the request and releases it. VORN_OK leaves the 2xx answer in *resp
// (the caller releases it); any other code leaves *resp empty, with the line
// in err: "out of memory" (VORN_E_FAILED) when the request could not be
// built, the exchange's own line (VORN_E_TRANSPORT), or the service's
// refusal as service_status writes it, with the mapped status.
static int32_t service_call(const vorn_sess *sess, service_req *q, vorn_resp *resp, char *err, size_t errsize) {
  *resp = vorn_resp{};
  int32_t code;
  if (q->rc != 0) {
    code = oom(err, errsize);
  } else {
    int sent = q->content_type
                   ? vorn_http_post(sess->io, q->url.data, q->content_type, q->body.data, resp, err, errsize)
                   : vorn_http(sess->io, q->url.data, resp, err, errsize);
    code = sent != 0 ? VORN_E_TRANSPORT : service_status(resp, q->name, err, errsize);
  }
  vorn_buf_free(&q->url);
  vorn_buf_free(&q->body);
  return code;
}

// service_call for a request whose answer says nothing beyond its status.
static int32_t service_send(const vorn_sess *sess, service_req *q, char *err, size_t errsize) {
  vorn_resp resp;
  int32_t code = service_call(sess, q, &resp, err, errsize);
  vorn_resp_free(&resp);
  return code;
}

// service_call for a JSON read: on success *doc_out is the caller's and
// *root_out (an array or an object) belongs to it. A 2xx answer that is an
// error document, or no array or object, fails with VORN_E_FAILED.
static int32_t service_read(const vorn_sess *sess, service_req *q, yyjson_doc **doc_out, yyjson_val **root_out,
                            char *err, size_t errsize) {
  *doc_out = NULL;
  *root_out = NULL;
  const char *name = q->name;
  vorn_resp resp;
  int32_t code = service_call(sess, q, &resp, err, errsize);
  if (code != VORN_OK) return code;

  // One read serves both checks: an error document inside a 2xx answer, and
  // an answer that is no array or object.
  yyjson_doc *doc = resp.len ? vorn_json_read(resp.body, resp.len) : NULL;
  int32_t status = resp.status;
  vorn_resp_free(&resp);
  yyjson_val *root = doc ? yyjson_doc_get_root(doc) : NULL;
  char msg[VORN_MSG_SIZE];
  memset(msg, 0, sizeof msg);
  if (vorn_error_doc(root, status, msg, sizeof msg)) {
    yyjson_doc_free(doc);
    vorn_say(err, errsize, "%s: %s", name, msg);
    return VORN_E_FAILED;
  }
  if (!yyjson_is_arr(root) && !yyjson_is_obj(root)) {
    yyjson_doc_free(doc);
    vorn_say(err, errsize, "%s did not return JSON", name);
    return VORN_E_FAILED;
  }
  *doc_out = doc;
  *root_out = root;
  return VORN_OK;
}

// ---------------------------------------------------------------------------
// Account validation

// A random identifier in the textual form of a version 4 UUID.
static void make_identifier(char out[40]) {
  uint32_t w[4];
  uint32_t addr = (uint32_t)(uintptr_t)w;
  for (int i = 0; i < 4; i++) {
    uint32_t r1 = (uint32_t)rand();
    uint32_t r2 = (uint32_t)rand();
    w[i] = (r1 << 17) ^ r2 ^ addr;
  }
  snprintf(out, 40, "%08x-%04x-4%03x-9%03x-%08x%04x", w[0], w[1] >> 16, w[1] & 0xfffu, w[2] & 0xfffu, w[3],
           w[2] & 0xffffu);
}

struct account {
  char *username;
  char *email;
  int64_t premium;
  char *expiration;
};

static void account_free(account *a) {
  free(a->username);
  free(a->email);
  free(a->expiration);
  *a = account{};
}

// The service reports premium time as seconds left; the answer shows whole days.
static const int64_t k_seconds_per_day = 86400;

static int add_account(vorn_buf *out, const char *id, const account *a) {
  vorn_writer w{out};
  w.raw("{");
  w.field("RuntimeType", VORN_RUNTIME_TYPE);
  w.field("ID", id);
  if (a->username) w.field("Username", a->username);
  if (a->email) w.field("Email", a->email);
  if (a->premium >= 0) {
    w.key("Premium");
    w.raw("\"");
    w.i64(a->premium / k_seconds_per_day);
    w.raw(" days\"");
  }
  if (a->expiration) w.field("Expiration", a->expiration);
  w.raw("}");
  return w.rc;
}

int32_t vorn_do_validate(vorn_sess *sess, const char *id, vorn_buf *out, char *err, size_t errsize) {
  service_req q = service_request(sess, "user", "/user", NULL, NULL);
  yyjson_doc *doc = NULL;
  yyjson_val *root = NULL;
  int32_t code = service_read(sess, &q, &doc, &root, err, errsize);
  if (code != VORN_OK) return code;
  size_t len = 0;
  char *text = vorn_json_write(root, &len);
  yyjson_doc_free(doc);
  if (!text) return oom(err, errsize);

  account a{};
  code = vorn_parse_user(text, len, &a.username, &a.email, &a.premium, &a.expiration, err, errsize);
  free(text);
  if (code != VORN_OK) {
    account_free(&a);
    return code;
  }
  char generated[40];
  make_identifier(generated);
  int rc = add_account(out, id && id[0] ? id : generated, &a);
  account_free(&a);
  return rc == 0 ? VORN_OK : oom(err, errsize);
}

// ---------------------------------------------------------------------------
// Folder listings

enum { k_page_limit = 5000, k_max_pages = 8, k_max_entries = 20000 };

// Empties a scratch text for its next use, keeping its room.
static void scratch_reset(vorn_buf *scratch) {
  scratch->len = 0;
  if (scratch->data) scratch->data[0] = '\0';
}

// Entries repeat a text up to three times (a name, a path, an id). It is
// escaped once into scratch as a JSON string literal, replacing what scratch
// held, and then copied.
static int escape_once(vorn_buf *scratch, const char *s) {
  scratch_reset(scratch);
  return vorn_buf_json_str(scratch, s);
}

// Room for an entry's fixed pieces and two numbers, besides its texts. Each
// entry makes its room once: one capacity check per entry costs far less
// than one growth check per piece.
enum { k_entry_fixed = 128 };

// The two scratch texts an entry is built from: its name and its id (or link),
// each escaped once as a JSON string literal.
struct entry_scratch {
  vorn_buf name;
  vorn_buf other;
};

// Escapes a transfer's id into scratch as a JSON string literal; an integer
// id is written in the "%lld" form.
static int escape_id(vorn_buf *scratch, const vorn_row_view *r) {
  if (r->id) return escape_once(scratch, r->id);
  scratch_reset(scratch);
  vorn_writer w{scratch};
  w.raw("\"", 1);
  w.i64(r->id_num);
  w.raw("\"", 1);
  return w.rc;
}

// The separator, then {"name":N,"path":"tI","folder":true,"size":S,"id":"tI","locator":"tI"}
// with N the name as a JSON string and I the id escaped without its quotes;
// the row's "status" (a JSON string) and "progress" (a whole percentage)
// follow the locator when the row has them.
static int add_torrent_entry(vorn_writer *w, entry_scratch *sc, const vorn_row_view *r) {
  if (escape_once(&sc->name, r->name) != 0 || escape_id(&sc->other, r) != 0) return -1;
  const char *i = sc->other.data + 1;
  size_t n = sc->name.len, m = sc->other.len - 2;
  if (m > (SIZE_MAX - k_entry_fixed - n) / 3) return -1;
  w->reserve(n + 3 * m + k_entry_fixed);
  w->item();
  w->raw("{\"name\":");
  w->raw(sc->name.data, n);
  w->raw(",\"path\":\"t");
  w->raw(i, m);
  w->raw("\",\"folder\":true,\"size\":");
  w->i64(r->size);
  w->raw(",\"id\":\"t");
  w->raw(i, m);
  w->raw("\",\"locator\":\"t");
  w->raw(i, m);
  w->raw("\"");
  if (r->status) w->field("status", r->status);
  if (r->progress >= 0) {
    w->key("progress");
    w->i64(r->progress);
  }
  w->raw("}");
  return w->rc;
}

// The separator, then {"name":N,"path":N,"folder":false,"size":S,"locator":L,"id":N}
// with N the name and L the link (empty when there is none) as JSON strings.
static int add_download_entry(vorn_writer *w, entry_scratch *sc, const vorn_row_view *r) {
  if (escape_once(&sc->name, r->name) != 0 || escape_once(&sc->other, r->link ? r->link : "") != 0) return -1;
  const char *name = sc->name.data;
  size_t n = sc->name.len, m = sc->other.len;
  if (n > (SIZE_MAX - k_entry_fixed - m) / 3) return -1;
  w->reserve(3 * n + m + k_entry_fixed);
  w->item();
  w->raw("{\"name\":");
  w->raw(name, n);
  w->raw(",\"path\":");
  w->raw(name, n);
  w->raw(",\"folder\":false,\"size\":");
  w->i64(r->size);
  w->raw(",\"locator\":");
  w->raw(sc->other.data, m);
  w->raw(",\"id\":");
  w->raw(name, n);
  w->raw("}");
  return w->rc;
}

typedef int (*entry_fn)(vorn_writer *, entry_scratch *, const vorn_row_view *);

// What a listing has seen so far: usable rows, and entries written.
struct list_progress {
  uint64_t gathered;
  uint64_t listed;
};

// One page of a service list. Its rows are written straight from the
// document as read, while the listing limit allows; copying them into row
// records first would cost more than the rest of the listing. Rows past the
// limit are only counted, for the rule of fetching another page.
static int32_t list_page(vorn_sess *sess, const char *path, const char *label, int page, entry_fn entry,
                         entry_scratch *sc, list_progress *seen, vorn_writer *out, char *err, size_t errsize) {
  service_req q = service_request(sess, label, path, NULL, NULL);
  req_page(&q, page);
  yyjson_doc *doc = NULL;
  yyjson_val *root = NULL;
  int32_t code = service_read(sess, &q, &doc, &root, err, errsize);
  if (code != VORN_OK) return code;
  if (!yyjson_is_arr(root)) {
    yyjson_doc_free(doc);
    vorn_say(err, errsize, "the list is not a JSON array");
    return VORN_E_FAILED;
  }
  int rc = 0;
  size_t idx, max;
  yyjson_val *elem;
  vorn_row_view row;
  yyjson_arr_foreach(root, idx, max, elem) {
    if (!vorn_row_fields(elem, &row)) continue;
    seen->gathered++;
    if (seen->listed >= (uint64_t)k_max_entries) continue;
    rc = entry(out, sc, &row);
    if (rc != 0) break;
    seen->listed++;
  }
  yyjson_doc_free(doc);
  return rc == 0 ? VORN_OK : oom(err, errsize);
}

// Lists a service list: another page only while every page so far came back
// full, and never more than the page limit. A failure on any page leaves the
// output empty, as if no entry had been written.
static int32_t list_service(vorn_sess *sess, const char *path, const char *label, entry_fn entry, vorn_buf *out,
                            char *err, size_t errsize) {
  entry_scratch sc{};
  list_progress seen{};
  vorn_writer w{out};
  w.raw("[");
  int32_t code = w.ok() ? VORN_OK : oom(err, errsize);
  for (int pages = 1; code == VORN_OK; pages++) {
    code = list_page(sess, path, label, pages, entry, &sc, &seen, &w, err, errsize);
    if (code != VORN_OK) break;
    if (seen.gathered < (uint64_t)k_page_limit * (uint64_t)pages || pages >= k_max_pages) break;
  }
  if (code == VORN_OK) {
    w.raw("]");
    if (!w.ok()) code = oom(err, errsize);
  }
  vorn_buf_free(&sc.name);
  vorn_buf_free(&sc.other);
  if (code != VORN_OK) vorn_buf_free(out);
  return code;
}

int32_t vorn_do_list_torrents(vorn_sess *sess, vorn_buf *out, char *err, size_t errsize) {
  return list_service(sess, "/torrents", "torrents", add_torrent_entry, out, err, errsize);
}

int32_t vorn_do_list_downloads(vorn_sess *sess, vorn_buf *out, char *err, size_t errsize) {
  return list_service(sess, "/downloads", "downloads", add_download_entry, out, err, errsize);
}

// ---------------------------------------------------------------------------
// Transfer operations

// Reads one transfer's description: the caller's document, whose root is an
// object or an array, or NULL with the code in *code and a line in err.
static yyjson_doc *read_description(vorn_sess *sess, const char *id, int32_t *code, char *err, size_t errsize) {
  service_req q = service_request(sess, "torrents/info", "/torrents/info/", id, NULL);
  yyjson_doc *doc = NULL;
  yyjson_val *root = NULL;
  *code = service_read(sess, &q, &doc, &root, err, errsize);
  return doc;
}

static int32_t fetch_torrent(vorn_sess *sess, const char *id, vorn_torrent *out, char *err, size_t errsize) {
  *out = vorn_torrent{};
  int32_t code;
  yyjson_doc *doc = read_description(sess, id, &code, err, errsize);
  // Decoded from the document as read, as the list pages are.
  if (doc) code = vorn_decode_torrent(yyjson_doc_get_root(doc), out, err, errsize);
  yyjson_doc_free(doc);
  return code;
}

// Asks the service to fetch the given files; the selection travels in the
// form field "files" as a comma-separated list of ids.
static int32_t select_files(vorn_sess *sess, const char *id, const int64_t *file_ids, size_t count, char *err,
                            size_t errsize) {
  service_req q = service_request(sess, "selectFiles", "/torrents/selectFiles/", id, VORN_FORM_TYPE);
  req_files(&q, file_ids, count);
  return service_send(sess, &q, err, errsize);
}

// Turns a hoster link into a direct download URL with its name and size.
static int32_t unrestrict(vorn_sess *sess, const char *link, char **url_out, char **name_out, int64_t *size_out,
                          char *err, size_t errsize) {
  service_req q = service_request(sess, "unrestrict/link", "/unrestrict/link", NULL, VORN_FORM_TYPE);
  req_field(&q, "link", link);
  vorn_resp resp;
  int32_t code = service_call(sess, &q, &resp, err, errsize);
  if (code != VORN_OK) return code;
  char *link_copy = NULL;
  char *name = NULL;
  int64_t size = -1;
  code = vorn_parse_unrestrict(resp.body, resp.len, &link_copy, &name, &size, err, errsize);
  vorn_resp_free(&resp);
  if (code != VORN_OK) {
    free(link_copy);
    free(name);
    return code;
  }
  *url_out = link_copy;
  *name_out = name;
  *size_out = size;
  return VORN_OK;
}

// Removes a transfer from the account. The transport offers only GET and
// POST; the removal goes out as a GET.
int32_t vorn_do_delete(vorn_sess *sess, const char *id, char *err, size_t errsize) {
  service_req q = service_request(sess, "torrents/delete", "/torrents/delete/", id, NULL);
  return service_send(sess, &q, err, errsize);
}

// ---------------------------------------------------------------------------
// Transfer folder

// The separator, then {"name":P,"path":P,"folder":false,"size":B,"fileid":I,"id":P}
// with P the path as a JSON string, and "locator" (the file's link) last
// when the file has one.
static int add_file_entry(vorn_writer *w, vorn_buf *scratch, const char *path, int64_t bytes, int64_t id,
                          const char *link) {
  if (escape_once(scratch, path) != 0) return -1;
  const char *p = scratch->data;
  size_t n = scratch->len;
  if (n > (SIZE_MAX - k_entry_fixed) / 3) return -1;
  w->reserve(3 * n + k_entry_fixed);
  w->item();
  w->raw("{\"name\":");
  w->raw(p, n);
  w->raw(",\"path\":");
  w->raw(p, n);
  w->raw(",\"folder\":false,\"size\":");
  w->i64(bytes);
  w->raw(",\"fileid\":");
  w->i64(id);
  w->raw(",\"id\":");
  w->raw(p, n);
  if (link) w->field("locator", link);
  w->raw("}");
  return w->rc;
}

// The links of a transfer's selected files. When the description holds as
// many links as selected files, the service's links belong to the selected
// files one to one, in order; otherwise (one archive link for several
// files, say) no file has a link of its own.
struct file_links {
  yyjson_arr_iter links;
  bool paired;
};

static void file_links_open(yyjson_val *root, yyjson_val *files, file_links *fl) {
  fl->paired = false;
  uint64_t links = vorn_torrent_link_count(root);
  if (links == 0 || !files) return;
  uint64_t chosen = 0;
  size_t idx, max;
  yyjson_val *elem;
  int64_t id, bytes;
  const char *path;
  int is_chosen;
  // The count can stop once it is past the links.
  yyjson_arr_foreach(files, idx, max, elem) {
    if (vorn_file_read(elem, &id, &path, &bytes, &is_chosen) && is_chosen && ++chosen > links) return;
  }
  fl->paired = chosen == links;
  if (fl->paired) yyjson_arr_iter_init(yyjson_obj_get(root, "links"), &fl->links);
}

// The link of the next file listed, when it has one (it is chosen); else NULL.
static const char *file_links_next(file_links *fl, int chosen) {
  if (!fl->paired || !chosen) return NULL;
  for (yyjson_val *link = yyjson_arr_iter_next(&fl->links); link; link = yyjson_arr_iter_next(&fl->links))
    if (yyjson_is_str(link)) return yyjson_get_str(link);
  return NULL;
}

// One entry per file the transfer record would keep, written straight from
// the document: only the files are listed, so copying every path and link
// into a record and writing the whole description back as text would be
// wasted work. The record's checks (not an object, too many files, nothing
// recognisable) apply all the same.
static int32_t list_files(yyjson_doc *doc, vorn_buf *out, char *err, size_t errsize) {
  int32_t code = VORN_OK;
  yyjson_val *files = vorn_torrent_files(yyjson_doc_get_root(doc), err, errsize, &code);
  if (code != VORN_OK) return code;
  vorn_buf scratch{};
  // The listing repeats each path three times: twice the answer's size is
  // room for most, so the output rarely has to grow (and be copied) again.
  size_t room = yyjson_doc_get_read_size(doc);
  vorn_writer w{out};
  w.reserve(room < SIZE_MAX / 2 ? 2 * room : room);
  w.raw("[");
  // An entry fails on its own scratch text as well as on the output.
  int rc = w.rc;
  size_t idx, max;
  yyjson_val *elem;
  int64_t id, bytes;
  const char *path;
  int chosen;
  file_links links{};
  file_links_open(yyjson_doc_get_root(doc), files, &links);
  if (files) {
    yyjson_arr_foreach(files, idx, max, elem) {
      if (rc != 0) break;
      if (!vorn_file_read(elem, &id, &path, &bytes, &chosen)) continue;
      rc = add_file_entry(&w, &scratch, path, bytes, id, file_links_next(&links, chosen));
    }
  }
  if (rc == 0) w.raw("]");
  vorn_buf_free(&scratch);
  return rc == 0 && w.ok() ? VORN_OK : oom(err, errsize);
}

int32_t vorn_do_list_torrent_str(vorn_sess *sess, const char *id, vorn_buf *out, char *err, size_t errsize) {
  if (!id || !id[0]) {
    vorn_say(err, errsize, "no such folder");
    return VORN_E_NOT_FOUND;
  }
  int32_t code;
  yyjson_doc *doc = read_description(sess, id, &code, err, errsize);
  if (doc) code = list_files(doc, out, err, errsize);
  yyjson_doc_free(doc);
  return code;
}

int32_t vorn_do_list_torrent(vorn_sess *sess, int64_t id, vorn_buf *out, char *err, size_t errsize) {
  char text[32];
  snprintf(text, sizeof text, "%lld", (long long)id);
  return vorn_do_list_torrent_str(sess, text, out, err, errsize);
}

// ---------------------------------------------------------------------------
// Stream link

// Whether the link is an http:// or https:// URL (the scheme in any case)
// with something after the scheme: the only links the service can
// unrestrict. A transfer's "t<id>" or a file's path is none.
static bool is_web_link(const char *link) {
  size_t n = 0;
  if (link && strncasecmp(link, "https://", 8) == 0)
    n = 8;
  else if (link && strncasecmp(link, "http://", 7) == 0)
    n = 7;
  return n > 0 && link[n] != '\0';
}

int32_t vorn_do_stream(vorn_sess *sess, const char *link, vorn_buf *out, char *err, size_t errsize) {
  if (!is_web_link(link)) {
    vorn_say(err, errsize, "entry link is not an http:// or https:// URL");
    return VORN_E_NOT_FOUND;
  }
  char *url = NULL;
  char *name = NULL;
  int64_t size = -1;
  int32_t code = unrestrict(sess, link, &url, &name, &size, err, errsize);
  if (code != VORN_OK) return code;
  vorn_writer w{out};
  w.raw("{");
  w.field("url", url);
  w.key("headers");
  w.raw("{}");
  w.key("size");
  w.i64(size >= 0 ? size : -1);  // every unknown size reads -1
  w.field("name", name);
  w.raw("}");
  free(url);
  free(name);
  return w.ok() ? VORN_OK : oom(err, errsize);
}

// ---------------------------------------------------------------------------
// Download configuration

// The lowest 32 bits of a JSON integer, or 0 for anything else.
static int32_t low_int32(yyjson_val *v) {
  if (!yyjson_is_int(v)) return 0;
  return (int32_t)(uint32_t)yyjson_get_uint(v);
}

// "TransferId" as text: a non-empty string, or an integer in the "%lld" form.
// state is 0 when it is usable or absent, 1 when it is of no use, -1 when
// its copy cannot be made.
struct transfer_id {
  char *text;
  int state;
};

static transfer_id read_transfer_id(yyjson_val *v) {
  transfer_id t{NULL, 0};
  if (!v) return t;
  if (yyjson_is_int(v)) {
    char digits[32];
    snprintf(digits, sizeof digits, "%lld", (long long)yyjson_get_sint(v));
    t.text = vorn_strdup(digits);
  } else if (yyjson_is_str(v) && yyjson_get_str(v)[0]) {
    t.text = vorn_strdup(yyjson_get_str(v));
  } else {
    t.state = 1;
    return t;
  }
  if (!t.text) t.state = -1;
  return t;
}

int32_t vorn_dlcfg_parse(const char *config, vorn_dlcfg *out, char *err, size_t errsize) {
  *out = vorn_dlcfg{};
  if (!config) {
    vorn_say(err, errsize, "config is NULL");
    return VORN_E_INVALID;
  }
  yyjson_doc *doc = vorn_json_read(config, strlen(config));
  yyjson_val *root = doc ? yyjson_doc_get_root(doc) : NULL;
  if (!yyjson_is_obj(root)) {
    yyjson_doc_free(doc);
    vorn_say(err, errsize, "config is not a JSON object");
    return VORN_E_INVALID;
  }
  yyjson_val *link = yyjson_obj_get(root, "Link");
  if (yyjson_is_str(link) && yyjson_get_len(link) > 0) out->link = vorn_strdup(yyjson_get_str(link));
  out->full_season = yyjson_is_true(yyjson_obj_get(root, "FullSeason")) ? 1 : 0;
  out->season = low_int32(yyjson_obj_get(root, "Season"));
  out->episode = low_int32(yyjson_obj_get(root, "Episode"));
  out->keep_instant_only = yyjson_is_true(yyjson_obj_get(root, "KeepInstantOnly")) ? 1 : 0;
  out->whole_pack = yyjson_is_true(yyjson_obj_get(root, "WholePack")) ? 1 : 0;
  transfer_id tid = read_transfer_id(yyjson_obj_get(root, "TransferId"));
  yyjson_doc_free(doc);

  // A string that holds only an escaped NUL copies as empty: no usable link.
  if (out->link && !out->link[0]) {
    free(out->link);
    out->link = NULL;
  }
  out->transfer_id = tid.text;
  if (!out->link) {
    vorn_dlcfg_free(out);
    vorn_say(err, errsize, "config has no Link");
    return VORN_E_INVALID;
  }
  if (strlen(out->link) > 3072) {
    vorn_dlcfg_free(out);
    vorn_say(err, errsize, "Link longer than 3 KiB");
    return VORN_E_INVALID;
  }
  // A TransferId that cannot be used must never become a second transfer.
  if (tid.state != 0) {
    vorn_dlcfg_free(out);
    if (tid.state < 0) return oom(err, errsize);
    vorn_say(err, errsize, "TransferId is neither a non-empty string nor an integer");
    return VORN_E_INVALID;
  }
  return VORN_OK;
}

void vorn_dlcfg_free(vorn_dlcfg *cfg) {
  if (!cfg) return;
  free(cfg->link);
  free(cfg->transfer_id);
  *cfg = vorn_dlcfg{};
}

// ---------------------------------------------------------------------------
// Download: transfer creation

// Reads a 2xx add answer: the new transfer's id as text and the whole
// answer, minified, as the Payload. Releases the response.
static int32_t read_add_answer(vorn_resp *resp, char **id_out, vorn_buf *payload, char *err, size_t errsize) {
  yyjson_doc *doc = resp->len ? vorn_json_read(resp->body, resp->len) : NULL;
  yyjson_val *root = doc ? yyjson_doc_get_root(doc) : NULL;
  yyjson_val *id = yyjson_is_obj(root) ? yyjson_obj_get(root, "id") : NULL;
  char *copy = NULL;
  if (yyjson_is_str(id)) {
    copy = vorn_strdup(yyjson_get_str(id));
  } else if (yyjson_is_int(id)) {
    char text[32];
    snprintf(text, sizeof text, "%lld", (long long)yyjson_get_sint(id));
    copy = vorn_strdup(text);
  }
  if (!copy) {
    yyjson_doc_free(doc);
    vorn_resp_free(resp);
    vorn_say(err, errsize, "add torrent returned no id");
    return VORN_E_FAILED;
  }
  size_t len = 0;
  char *text = vorn_json_write(root, &len);
  yyjson_doc_free(doc);
  vorn_resp_free(resp);
  int rc = text ? vorn_buf_add(payload, text, len) : -1;
  free(text);
  if (rc != 0) {
    free(copy);
    return oom(err, errsize);
  }
  *id_out = copy;
  return VORN_OK;
}

// Sends an add request (magnet or torrent file) and reads the new transfer's
// id and the Payload from its answer.
static int32_t post_add(vorn_sess *sess, service_req *q, char **id_out, vorn_buf *payload, char *err,
                        size_t errsize) {
  vorn_resp resp;
  int32_t code = service_call(sess, q, &resp, err, errsize);
  if (code != VORN_OK) return code;
  return read_add_answer(&resp, id_out, payload, err, errsize);
}

static int32_t add_magnet(vorn_sess *sess, const char *magnet, char **id_out, vorn_buf *payload, char *err,
                          size_t errsize) {
  service_req q = service_request(sess, "add torrent", "/torrents/addMagnet", NULL, VORN_FORM_TYPE);
  req_field(&q, "magnet", magnet);
  return post_add(sess, &q, id_out, payload, err, errsize);
}

// Fetches a link that is no magnet link; its answer (whatever the status) is a
// redirect to a magnet link or a torrent file, which is then added.
static int32_t add_probed(vorn_sess *sess, const char *link, char **id_out, vorn_buf *payload, char *err,
                          size_t errsize) {
  vorn_resp probe{};
  if (vorn_http(sess->io, link, &probe, err, errsize) != 0) return VORN_E_TRANSPORT;

  if (probe.len >= 8 && memcmp(probe.body, "magnet:?", 8) == 0) {
    char *first = vorn_strndup(probe.body, strcspn(probe.body, "\r\n"));
    if (!first) {
      vorn_resp_free(&probe);
      return oom(err, errsize);
    }
    if (vorn_link_is_magnet(first)) {
      vorn_resp_free(&probe);
      int32_t code = add_magnet(sess, first, id_out, payload, err, errsize);
      free(first);
      return code;
    }
    free(first);
  }
  if (probe.len > 0 && vorn_sniff_torrent(probe.body, probe.len)) {
    // The upload carries its own copy of the file, so the probe's answer can
    // go at once. Bodies travel as texts: the file reaches the service up to
    // its first NUL byte, where the transport cut the probe's answer already.
    service_req q = service_request(sess, "add torrent", "/torrents/addTorrent", NULL, VORN_TORRENT_TYPE);
    req_body(&q, probe.body, probe.len);
    vorn_resp_free(&probe);
    return post_add(sess, &q, id_out, payload, err, errsize);
  }
  vorn_resp_free(&probe);
  vorn_say(err, errsize, "Link is not a magnet, a redirect-to-magnet or a torrent file");
  return VORN_E_FAILED;
}

// A transfer already on the account (TransferId): nothing is added; the
// Payload is {"id":<the id>}.
static int32_t existing_transfer(const char *transfer_id, char **id_out, vorn_buf *payload, char *err,
                                 size_t errsize) {
  vorn_writer w{payload};
  w.raw("{");
  w.field("id", transfer_id);
  w.raw("}");
  *id_out = w.ok() ? vorn_strdup(transfer_id) : NULL;
  return *id_out ? VORN_OK : oom(err, errsize);
}

// ---------------------------------------------------------------------------
// Download: resolution

static int32_t emit_instant(vorn_buf *out, const char *url, const char *name, int64_t size, const vorn_buf *payload,
                            char *err, size_t errsize) {
  vorn_writer w{out};
  w.raw("{");
  w.field("InstantURL", url);
  w.field("InstantName", name);
  w.key("InstantSize");
  w.i64(size);
  w.key("Payload");
  w.raw(payload->data, payload->len);
  w.raw("}");
  return w.ok() ? VORN_OK : oom(err, errsize);
}

// The file with the greatest size; the earliest one wins a tie.
static const vorn_file *largest_file(const vorn_torrent *t) {
  const vorn_file *best = NULL;
  for (uint64_t i = 0; i < t->files.count; i++)
    if (!best || t->files.items[i].bytes > best->bytes) best = &t->files.items[i];
  return best;
}

static const char k_fallback_msg[] = "the transfer never became ready; the legacy returned the largest file's path";

// Writes the fallback naming the largest file of t. The message says why
// nothing plays: the transfer never became ready, or (a season pack that
// is ready) none of its files is the wanted episode.
static int32_t emit_fallback(vorn_buf *out, const vorn_torrent *t, const vorn_buf *payload, const vorn_dlcfg *missed,
                             char *err, size_t errsize) {
  vorn_writer w{out};
  w.raw("{");
  w.field("FallbackPath", largest_file(t)->path);
  w.key("Payload");
  w.raw(payload->data, payload->len);
  w.raw("}");
  if (!w.ok()) return oom(err, errsize);
  if (missed)
    vorn_say(err, errsize, "the transfer holds no file for season %d episode %d; the largest file's path is returned",
             (int)missed->season, (int)missed->episode);
  else
    vorn_say(err, errsize, "%s", k_fallback_msg);
  return VORN_E_NOT_FOUND;
}

static int32_t emit_bare(vorn_buf *out, const vorn_buf *payload, char *err, size_t errsize) {
  if (vorn_buf_add(out, payload->data, payload->len) != 0) return oom(err, errsize);
  vorn_say(err, errsize, "%s", "");  // an earlier, dropped failure leaves no text behind
  return VORN_OK;
}

static int is_downloaded(const vorn_torrent *t) { return t->status && strcmp(t->status, "downloaded") == 0; }

// The last path component of a name (all of it when there is no '/').
static const char *base_name(const char *s) {
  const char *slash = strrchr(s, '/');
  return slash ? slash + 1 : s;
}

struct download_job {
  vorn_sess *sess;
  const vorn_dlcfg *cfg;
  const char *id;
  const vorn_buf *payload;
  vorn_buf *out;
  char *err;
  size_t errsize;
};

// Removes the transfer when only instant results are wanted.
static int32_t drop_if_not_kept(const download_job *job) {
  if (!job->cfg->keep_instant_only) return VORN_OK;
  return vorn_do_delete(job->sess, job->id, job->err, job->errsize);
}

// Unrestricts one link of a ready season pack. When the unrestricted file's
// name (or, without one, the link's last component) answers for the wanted
// season and episode, it becomes the instant result and *matched is set.
static int32_t try_season_link(const download_job *job, const char *link, int *matched) {
  char *url = NULL;
  char *name = NULL;
  int64_t size = -1;
  int32_t code = unrestrict(job->sess, link, &url, &name, &size, job->err, job->errsize);
  if (code != VORN_OK) return code;
  const char *candidate = base_name(name ? name : link);
  if (vorn_pack_episode(candidate, job->cfg->season, job->cfg->episode) != VORN_PACK_NO) {
    *matched = 1;
    code = emit_instant(job->out, url, name, size, job->payload, job->err, job->errsize);
  }
  free(url);
  free(name);
  return code;
}

// Unrestricts the links of a ready season pack in order; the first one whose
// name answers for the wanted season and episode becomes the instant result.
// *matched tells whether one did.
static int32_t walk_season_links(const download_job *job, const vorn_torrent *t, int *matched) {
  *matched = 0;
  for (uint64_t i = 0; i < t->nlinks && !*matched; i++) {
    int32_t code = try_season_link(job, t->links[i], matched);
    if (code != VORN_OK) return code;
  }
  return VORN_OK;
}

// Nothing plays at once: remove the transfer when only an instant result was
// wanted, then describe it a last time and name its largest file. A season
// pack without that description answers the Payload alone; a single file
// reports that nothing can be played. ready tells a season pack that was
// ready but holds no file for the wanted episode.
static int32_t finish_not_instant(const download_job *job, bool bare_without_files, bool ready = false) {
  int32_t code = drop_if_not_kept(job);
  if (code != VORN_OK) return code;

  vorn_torrent d3{};
  if (fetch_torrent(job->sess, job->id, &d3, job->err, job->errsize) != VORN_OK || d3.files.count == 0) {
    vorn_torrent_free(&d3);
    if (bare_without_files) return emit_bare(job->out, job->payload, job->err, job->errsize);
    vorn_say(job->err, job->errsize, "the transfer never became ready and holds no files");
    return VORN_E_NOT_FOUND;
  }
  code = emit_fallback(job->out, &d3, job->payload, ready ? job->cfg : NULL, job->err, job->errsize);
  vorn_torrent_free(&d3);
  return code;
}

static bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

static bool same_letters(const char *s, size_t n, const char *lower) {
  if (strlen(lower) != n) return false;
  for (size_t i = 0; i < n; i++)
    if ((char)(s[i] | 0x20) != lower[i] || !is_letter(s[i])) return false;
  return true;
}

// Whether the file name holds "sample" (any case) as a word of its own,
// bounded by a non-letter or the start or end of the name.
static bool name_has_sample_word(const char *name, size_t n) {
  for (size_t i = 0; i + 6 <= n; i++) {
    if (!same_letters(name + i, 6, "sample")) continue;
    bool starts = i == 0 || !is_letter(name[i - 1]);
    bool ends = i + 6 == n || !is_letter(name[i + 6]);
    if (starts && ends) return true;
  }
  return false;
}

// A sample clip of a release: a file in a folder named "sample" or "samples"
// (any case), or one whose name holds the word "sample".
static bool is_sample_path(const char *path) {
  const char *part = path;
  for (;;) {
    const char *slash = strchr(part, '/');
    size_t n = slash ? (size_t)(slash - part) : strlen(part);
    if (!slash) return name_has_sample_word(part, n);
    if (same_letters(part, n, "sample") || same_letters(part, n, "samples")) return true;
    part = slash + 1;
  }
}

// The ids of the pack's video files, sample clips left out as long as at
// least one other video file remains. Scene packs list their Sample/ folder
// and -sample clips before the episodes.
static size_t pick_pack_videos(const vorn_torrent *t, int64_t *ids) {
  size_t n = 0;
  for (uint64_t i = 0; i < t->files.count; i++) {
    const vorn_file *f = &t->files.items[i];
    if (vorn_path_is_video(f->path) && !is_sample_path(f->path)) ids[n++] = f->id;
  }
  if (n > 0) return n;
  for (uint64_t i = 0; i < t->files.count; i++)
    if (vorn_path_is_video(t->files.items[i].path)) ids[n++] = t->files.items[i].id;
  return n;
}

// What the description of a season pack says about the wanted episode.
enum pack_choice { k_unpaired, k_no_file, k_file };

// Chooses the file of the wanted episode from a pack's description, when its
// links belong to its selected files one to one (as many links as selected
// files, in the service's order); *link is then that file's link, in the
// description's document. Of the video files that answer (sample clips left
// out), one that states the pair wins over those that do not; several that
// state it are versions of the episode, and the largest is taken (the
// earliest of equals); several that only answer without stating it leave the
// choice declined.
static pack_choice choose_pack_file(yyjson_val *root, int season, int episode, const char **link) {
  yyjson_val *files = yyjson_obj_get(root, "files");
  if (!yyjson_is_arr(files)) files = NULL;
  file_links links{};
  file_links_open(root, files, &links);
  if (!links.paired) return k_unpaired;

  const char *stated = NULL, *implied = NULL;
  int64_t stated_bytes = 0;
  int implied_files = 0;
  size_t idx, max;
  yyjson_val *elem;
  int64_t id, bytes;
  const char *path;
  int chosen;
  yyjson_arr_foreach(files, idx, max, elem) {
    if (!vorn_file_read(elem, &id, &path, &bytes, &chosen)) continue;
    const char *its_link = file_links_next(&links, chosen);
    if (!its_link || !vorn_path_is_video(path) || is_sample_path(path)) continue;
    int answer = vorn_pack_episode(path, season, episode);
    if (answer == VORN_PACK_STATED && (!stated || bytes > stated_bytes)) {
      stated = its_link;
      stated_bytes = bytes;
    } else if (answer == VORN_PACK_IMPLIED) {
      implied_files++;
      implied = its_link;
    }
  }
  *link = stated ? stated : implied;
  return stated || implied_files == 1 ? k_file : k_no_file;
}

// Describes a season pack into *out and, from the same description, chooses
// the file of the wanted episode; *link is a copy of its link (the caller
// frees it) when *choice is k_file.
static int32_t describe_pack(const download_job *job, vorn_torrent *out, pack_choice *choice, char **link) {
  *out = vorn_torrent{};
  *choice = k_unpaired;
  *link = NULL;
  int32_t code;
  yyjson_doc *doc = read_description(job->sess, job->id, &code, job->err, job->errsize);
  if (!doc) return code;
  yyjson_val *root = yyjson_doc_get_root(doc);
  code = vorn_decode_torrent(root, out, job->err, job->errsize);
  const char *chosen = NULL;
  if (code == VORN_OK) *choice = choose_pack_file(root, job->cfg->season, job->cfg->episode, &chosen);
  if (*choice == k_file) {
    *link = vorn_strdup(chosen);
    if (!*link) {
      vorn_torrent_free(out);
      code = oom(job->err, job->errsize);
    }
  }
  yyjson_doc_free(doc);
  return code;
}

// Plays the wanted episode of a ready season pack: the link of the file its
// paths name, unrestricted alone; the walk over every link when the links do
// not belong to the files one to one, or when the unrestricted name does not
// answer for the episode after all. *matched tells whether one played.
static int32_t play_season(const download_job *job, const vorn_torrent *t, pack_choice choice, const char *link,
                           int *matched) {
  *matched = 0;
  if (choice == k_no_file) return VORN_OK;
  if (choice == k_file) {
    int32_t code = try_season_link(job, link, matched);
    if (code != VORN_OK || *matched) return code;
  }
  return walk_season_links(job, t, matched);
}

// Selects the pack's video files (none: no request) and releases d1.
static int32_t select_pack_videos(const download_job *job, vorn_torrent *d1) {
  int64_t *ids = static_cast<int64_t *>(malloc((size_t)(d1->files.count ? d1->files.count : 1) * sizeof(int64_t)));
  if (!ids) {
    vorn_torrent_free(d1);
    return oom(job->err, job->errsize);
  }
  size_t n = pick_pack_videos(d1, ids);
  int32_t code = n ? select_files(job->sess, job->id, ids, n, job->err, job->errsize) : VORN_OK;
  free(ids);
  vorn_torrent_free(d1);
  return code;
}

static int32_t resolve_season(const download_job *job, vorn_torrent *d1) {
  int32_t code = select_pack_videos(job, d1);
  if (code != VORN_OK) return code;

  vorn_torrent d2{};
  pack_choice choice = k_unpaired;
  char *link = NULL;
  code = describe_pack(job, &d2, &choice, &link);
  if (code != VORN_OK) return code;
  bool ready = is_downloaded(&d2) && d2.files.count > 0 && d2.nlinks > 0;
  if (ready) {
    int matched = 0;
    code = play_season(job, &d2, choice, link, &matched);
    if (code != VORN_OK || matched) {
      free(link);
      vorn_torrent_free(&d2);
      return code;
    }
  }
  free(link);
  vorn_torrent_free(&d2);
  return finish_not_instant(job, true, ready);
}

static int32_t resolve_single(const download_job *job, vorn_torrent *d1) {
  if (d1->files.count == 0) {
    vorn_torrent_free(d1);
    int32_t code = drop_if_not_kept(job);
    if (code != VORN_OK) return code;
    return emit_bare(job->out, job->payload, job->err, job->errsize);
  }
  int64_t wanted = largest_file(d1)->id;
  vorn_torrent_free(d1);
  int32_t code = select_files(job->sess, job->id, &wanted, 1, job->err, job->errsize);
  if (code != VORN_OK) return code;

  vorn_torrent d2{};
  code = fetch_torrent(job->sess, job->id, &d2, job->err, job->errsize);
  if (code != VORN_OK) return code;
  if (is_downloaded(&d2) && d2.nlinks > 0) {
    char *url = NULL;
    char *name = NULL;
    int64_t size = -1;
    code = unrestrict(job->sess, d2.links[0], &url, &name, &size, job->err, job->errsize);
    vorn_torrent_free(&d2);
    if (code == VORN_OK) code = emit_instant(job->out, url, name, size, job->payload, job->err, job->errsize);
    free(url);
    free(name);
    return code;
  }
  vorn_torrent_free(&d2);
  return finish_not_instant(job, false);
}

// A whole pack: every video file selected, none picked; the answer is the
// Payload. Only KeepInstantOnly looks at whether it became ready at once.
static int32_t resolve_whole_pack(const download_job *job, vorn_torrent *d1) {
  int32_t code = select_pack_videos(job, d1);
  if (code != VORN_OK) return code;
  vorn_torrent d2{};
  code = fetch_torrent(job->sess, job->id, &d2, job->err, job->errsize);
  int ready = code == VORN_OK && is_downloaded(&d2);
  vorn_torrent_free(&d2);
  if (code != VORN_OK) return code;
  if (!ready) code = drop_if_not_kept(job);
  return code == VORN_OK ? emit_bare(job->out, job->payload, job->err, job->errsize) : code;
}

static int32_t resolve(const download_job *job) {
  vorn_torrent d1{};
  int32_t code = fetch_torrent(job->sess, job->id, &d1, job->err, job->errsize);
  if (code != VORN_OK) return code;
  if (job->cfg->whole_pack) return resolve_whole_pack(job, &d1);
  if (job->cfg->full_season == 1 && job->cfg->episode > 0) return resolve_season(job, &d1);
  return resolve_single(job, &d1);
}

// ---------------------------------------------------------------------------
// Download operation

int32_t vorn_do_download(vorn_sess *sess, const char *config, int writes, vorn_buf *out, char *err,
                         size_t errsize) {
  if (!writes) {
    vorn_say(err, errsize, "download() adds transfers to the account; call vorn_allow_writes(1) first");
    return VORN_E_WRITES_DISABLED;
  }
  vorn_dlcfg cfg{};
  int32_t code = vorn_dlcfg_parse(config, &cfg, err, errsize);
  if (code != VORN_OK) return code;

  char *id = NULL;
  vorn_buf payload{};
  if (cfg.transfer_id)
    code = existing_transfer(cfg.transfer_id, &id, &payload, err, errsize);
  else if (vorn_link_is_magnet(cfg.link))
    code = add_magnet(sess, cfg.link, &id, &payload, err, errsize);
  else
    code = add_probed(sess, cfg.link, &id, &payload, err, errsize);
  if (code == VORN_OK) {
    download_job job{sess, &cfg, id, &payload, out, err, errsize};
    code = resolve(&job);
  }
  vorn_dlcfg_free(&cfg);
  free(id);
  vorn_buf_free(&payload);
  return code;
}
