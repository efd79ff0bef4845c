// vorn_wire.cpp - decoding of the service's JSON documents (error documents,
// transfer info, listings, unrestricted links, account and token answers) and
// of the host's entry objects into plain records.
//
// Member lookup is the same everywhere: the first member whose key is exactly
// the wanted key decides, and a value of the wrong kind counts as absent.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vorn_internal.h"

// ---------------------------------------------------------------------------
// Shared helpers

#define MAX_FILES 65536
#define MAX_LINKS 4096
#define FIRST_CAP 16

// yyjson_obj_getn walks the members in document order and stops at the first
// key of the same length and bytes, so later duplicates are never seen.
static yyjson_val *member(yyjson_val *obj, const char *key) {
  return yyjson_obj_getn(obj, key, strlen(key));
}

// The member's text when it is a JSON string, else NULL.
static const char *sval(yyjson_val *obj, const char *key) {
  yyjson_val *v = member(obj, key);
  return yyjson_is_str(v) ? yyjson_get_str(v) : nullptr;
}

// A JSON integer (signed or unsigned, never a real), taken as signed 64-bit.
static bool ival(yyjson_val *obj, const char *key, int64_t *out) {
  yyjson_val *v = member(obj, key);
  if (!yyjson_is_int(v)) return false;
  *out = yyjson_get_sint(v);
  return true;
}

// Reads the body; NULL when it is not JSON or its root is not of the wanted
// kind (the document is then already released).
static yyjson_doc *read_doc(const char *body, size_t len, bool want_array, yyjson_val **root) {
  yyjson_doc *doc = vorn_json_read(body, len);
  yyjson_val *r = yyjson_doc_get_root(doc);
  if (!doc || (want_array ? !yyjson_is_arr(r) : !yyjson_is_obj(r))) {
    yyjson_doc_free(doc);
    return nullptr;
  }
  *root = r;
  return doc;
}

// Reads an answer that must be a JSON object, named in the error texts:
// NULL with a line in err ("<name> returned an empty body", "<name> is not
// a JSON object") when it is not one.
static yyjson_doc *read_answer(const char *body, size_t len, const char *name, yyjson_val **root, char *err,
                               size_t errsize) {
  if (!body || len == 0) {
    vorn_say(err, errsize, "%s returned an empty body", name);
    return nullptr;
  }
  yyjson_doc *doc = read_doc(body, len, false, root);
  if (!doc) vorn_say(err, errsize, "%s is not a JSON object", name);
  return doc;
}


// ---------------------------------------------------------------------------
// Service error documents

struct errmap_entry {
  int32_t code;
  const char *message;
};

// The service's documented error codes ("Ressource" is its own spelling).
static const errmap_entry k_errmap[] = {
    {-1, "Internal error"},
    {1, "Missing parameter"},
    {2, "Bad parameter value"},
    {3, "Unknown method"},
    {4, "Method not allowed"},
    {5, "Slow down"},
    {6, "Ressource unreachable"},
    {7, "Resource not found"},
    {8, "Bad token"},
    {9, "Permission denied"},
    {10, "Two-Factor authentication needed"},
    {11, "Two-Factor authentication pending"},
    {12, "Invalid login"},
    {13, "Invalid password"},
    {14, "Account locked"},
    {15, "Account not activated"},
    {16, "Unsupported hoster"},
    {17, "Hoster in maintenance"},
    {18, "Hoster limit reached"},
    {19, "Hoster temporarily unavailable"},
    {20, "Hoster not available for free users"},
    {21, "Too many active downloads"},
    {22, "IP Address not allowed"},
    {23, "Traffic exhausted"},
    {24, "File unavailable"},
    {25, "Service unavailable"},
    {26, "Upload too big"},
    {27, "Upload error"},
    {28, "File not allowed"},
    {29, "Torrent too big"},
    {30, "Torrent file invalid"},
    {31, "Action already done"},
    {32, "Image resolution error"},
    {33, "Torrent already active"},
    {34, "Too many requests"},
    {35, "Infringing file"},
    {36, "Fair Usage Limit"},
    {37, "Disabled endpoint"},
};

const char *vorn_error_message(int32_t code) {
  for (const errmap_entry &e : k_errmap) {
    if (e.code == code) return e.message;
  }
  return nullptr;
}

// Writes the line of an error document; 0 when root is no error document.
static int error_line(yyjson_val *root, int32_t status, char *out, size_t outsize) {
  if (!yyjson_is_obj(root)) return 0;
  const char *text = sval(root, "error");
  yyjson_val *code_val = member(root, "error_code");
  if (!text || !yyjson_is_int(code_val)) return 0;
  int64_t code = yyjson_get_sint(code_val);
  // Codes are positive, except -1: the service's internal error. Only a -1
  // written as such counts; an unsigned number past the signed range would
  // read as negative too.
  bool internal = code == -1 && yyjson_is_sint(code_val);
  if (code <= 0 && !internal) return 0;
  // A code beyond the 32-bit range has no description: narrowing it would
  // wrap it onto an unrelated entry (4294967297 would read as code 1).
  const char *message = code <= INT32_MAX ? vorn_error_message(static_cast<int32_t>(code)) : nullptr;
  if (out && outsize > 0) {
    snprintf(out, outsize, "%s (error_code %lld, HTTP %ld)%s%s%s", text, static_cast<long long>(code),
             static_cast<long>(status), message ? " \xE2\x80\x94 " : "", message ? message : "", "");
  }
  return 1;
}

// Whether a strict JSON read of the text could give an object: its first
// byte after white space must open one. Lists of many megabytes are thus
// never read just to learn that they are no error document.
static bool may_be_object(const char *body, size_t len) {
  size_t i = 0;
  while (i < len && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r')) i++;
  return i < len && body[i] == '{';
}

int vorn_parse_error(const char *body, size_t len, int32_t status, char *out, size_t outsize) {
  if (!body || len == 0 || !may_be_object(body, len)) return 0;
  yyjson_val *root = nullptr;
  yyjson_doc *doc = read_doc(body, len, false, &root);
  if (!doc) return 0;
  int found = error_line(root, status, out, outsize);
  yyjson_doc_free(doc);
  return found;
}

int vorn_error_doc(yyjson_val *root, int32_t status, char *out, size_t outsize) {
  return error_line(root, status, out, outsize);
}

// ---------------------------------------------------------------------------
// Transfer info document

void vorn_files_free(vorn_files *f) {
  if (!f) return;
  for (uint64_t i = 0; i < f->count; i++) free(f->items[i].path);
  free(f->items);
  *f = vorn_files{};
}

void vorn_torrent_free(vorn_torrent *t) {
  if (!t) return;
  free(t->status);
  free(t->filename);
  free(t->raw);
  for (uint64_t i = 0; i < t->nlinks; i++) free(t->links[i]);
  free(t->links);
  vorn_files_free(&t->files);
  *t = vorn_torrent{};
}

// Makes room for one more file: 16 entries the first time, then doubling.
static bool files_reserve(vorn_files *f) {
  if (f->count < f->cap) return true;
  uint64_t cap = f->cap ? f->cap * 2 : FIRST_CAP;
  void *p = realloc(f->items, cap * sizeof(vorn_file));
  if (!p) return false;
  f->items = static_cast<vorn_file *>(p);
  f->cap = cap;
  return true;
}

// A file's members, the first of each key as yyjson_obj_getn would find it,
// read in one walk: a transfer's listing reads every file twice, and four
// lookups a file were a large share of its time.
struct file_members {
  yyjson_val *id, *path, *bytes, *selected;
};

static void read_file_members(yyjson_val *elem, file_members *m) {
  *m = file_members{};
  size_t idx, max;
  yyjson_val *key, *val;
  yyjson_obj_foreach(elem, idx, max, key, val) {
    const char *k = yyjson_get_str(key);
    yyjson_val **slot = nullptr;
    switch (yyjson_get_len(key)) {
      case 2: slot = memcmp(k, "id", 2) == 0 ? &m->id : nullptr; break;
      case 4: slot = memcmp(k, "path", 4) == 0 ? &m->path : nullptr; break;
      case 5: slot = memcmp(k, "bytes", 5) == 0 ? &m->bytes : nullptr; break;
      case 8: slot = memcmp(k, "selected", 8) == 0 ? &m->selected : nullptr; break;
      default: break;
    }
    if (slot && !*slot) *slot = val;
  }
}

// An id given as text counts by its leading decimal digits, like strtoll.
static bool id_of(yyjson_val *v, int64_t *out) {
  if (yyjson_is_str(v)) {
    *out = strtoll(yyjson_get_str(v), nullptr, 10);
    return true;
  }
  if (yyjson_is_int(v)) {
    *out = yyjson_get_sint(v);
    return true;
  }
  return false;
}

// The service marks a selected file with the integer 1; true says the same.
static int chosen_of(yyjson_val *sel) {
  if (yyjson_is_bool(sel)) return yyjson_get_bool(sel) ? 1 : 0;
  return yyjson_is_int(sel) && yyjson_get_sint(sel) == 1 ? 1 : 0;
}

int vorn_file_read(yyjson_val *elem, int64_t *id, const char **path, int64_t *bytes, int *chosen) {
  *chosen = 0;
  if (!yyjson_is_obj(elem)) return 0;
  file_members m;
  read_file_members(elem, &m);
  *chosen = chosen_of(m.selected);
  if (!id_of(m.id, id) || *id < 0) return 0;
  *path = yyjson_is_str(m.path) ? yyjson_get_str(m.path) : nullptr;
  if (!*path) return 0;
  *bytes = yyjson_is_int(m.bytes) ? yyjson_get_sint(m.bytes) : -1;
  return 1;
}

int vorn_file_fields(yyjson_val *elem, int64_t *id, const char **path, int64_t *bytes) {
  int chosen;
  return vorn_file_read(elem, id, path, bytes, &chosen);
}

// Decodes one element of the files array into *file; false when the element
// is to be skipped (nothing is then left allocated).
static bool decode_file(yyjson_val *elem, vorn_file *file) {
  const char *path = nullptr;
  if (!vorn_file_fields(elem, &file->id, &path, &file->bytes)) return false;
  yyjson_val *sel = member(elem, "selected");
  file->selected = yyjson_is_bool(sel) && yyjson_get_bool(sel) ? 1 : 0;
  file->path = vorn_strdup(path);
  return file->path != nullptr;
}

// Returns false only when the file array cannot grow.
static bool decode_files(yyjson_val *arr, vorn_files *files) {
  size_t idx, max;
  yyjson_val *elem;
  yyjson_arr_foreach(arr, idx, max, elem) {
    vorn_file file = {};
    if (!decode_file(elem, &file)) continue;
    if (!files_reserve(files)) {
      free(file.path);
      return false;
    }
    files->items[files->count++] = file;
  }
  return true;
}

// Links are kept up to the limit; a failed copy skips one link and a failed
// growth stops taking links, neither fails the decode.
static void decode_links(yyjson_val *arr, vorn_torrent *t) {
  size_t idx, max;
  yyjson_val *elem;
  yyjson_arr_foreach(arr, idx, max, elem) {
    if (!yyjson_is_str(elem)) continue;
    if (t->nlinks >= MAX_LINKS) return;
    char *copy = vorn_strdup(yyjson_get_str(elem));
    if (!copy) continue;
    void *p = realloc(t->links, (t->nlinks + 1) * sizeof(char *));
    if (!p) {
      free(copy);
      return;
    }
    t->links = static_cast<char **>(p);
    t->links[t->nlinks++] = copy;
  }
}

static int32_t torrent_fail(vorn_torrent *t, int32_t code, char *err, size_t errsize, const char *text) {
  vorn_torrent_free(t);
  vorn_say(err, errsize, "%s", text);
  return code;
}

// Decodes an object already read; the caller keeps the document.
static int32_t torrent_from(yyjson_val *root, vorn_torrent *out, char *err, size_t errsize) {
  if (!id_of(member(root, "id"), &out->id)) out->id = -1;
  // A failed copy of status or filename just leaves that field out.
  const char *status = sval(root, "status");
  if (status) out->status = vorn_strdup(status);
  const char *filename = sval(root, "filename");
  if (filename) out->filename = vorn_strdup(filename);

  yyjson_val *files = member(root, "files");
  if (yyjson_is_arr(files)) {
    if (yyjson_arr_size(files) > MAX_FILES) {
      vorn_torrent_free(out);
      vorn_say(err, errsize, "torrent has more than %d files", MAX_FILES);
      return VORN_E_FAILED;
    }
    if (!decode_files(files, &out->files)) return torrent_fail(out, VORN_E_FAILED, err, errsize, "out of memory");
  }
  yyjson_val *links = member(root, "links");
  if (yyjson_is_arr(links)) decode_links(links, out);

  out->raw = vorn_json_write(root, nullptr);
  if (!out->status && !out->filename && out->files.count == 0 && out->nlinks == 0) {
    return torrent_fail(out, VORN_E_FAILED, err, errsize, "torrents/info carries no recognisable fields");
  }
  if (!out->raw) return torrent_fail(out, VORN_E_FAILED, err, errsize, "out of memory serialising the torrent");
  return VORN_OK;
}

int32_t vorn_parse_torrent(const char *body, size_t len, vorn_torrent *out, char *err, size_t errsize) {
  *out = vorn_torrent{};
  yyjson_val *root = nullptr;
  yyjson_doc *doc = read_answer(body, len, "torrents/info", &root, err, errsize);
  if (!doc) return VORN_E_FAILED;
  int32_t code = torrent_from(root, out, err, errsize);
  yyjson_doc_free(doc);
  return code;
}

yyjson_val *vorn_torrent_files(yyjson_val *root, char *err, size_t errsize, int32_t *code) {
  *code = VORN_E_FAILED;
  if (!yyjson_is_obj(root)) {
    vorn_say(err, errsize, "torrents/info is not a JSON object");
    return nullptr;
  }
  yyjson_val *files = member(root, "files");
  if (!yyjson_is_arr(files)) files = nullptr;
  if (files && yyjson_arr_size(files) > MAX_FILES) {
    vorn_say(err, errsize, "torrent has more than %d files", MAX_FILES);
    return nullptr;
  }
  // The record would be recognisable through its status, its name, a file it
  // keeps or a link.
  bool known = sval(root, "status") || sval(root, "filename");
  size_t idx, max;
  yyjson_val *elem;
  int64_t id, bytes;
  const char *path;
  if (!known && files) {
    yyjson_arr_foreach(files, idx, max, elem) {
      if (vorn_file_fields(elem, &id, &path, &bytes)) {
        known = true;
        break;
      }
    }
  }
  yyjson_val *links = member(root, "links");
  if (!known && yyjson_is_arr(links)) {
    yyjson_arr_foreach(links, idx, max, elem) {
      if (yyjson_is_str(elem)) {
        known = true;
        break;
      }
    }
  }
  if (!known) {
    vorn_say(err, errsize, "torrents/info carries no recognisable fields");
    return nullptr;
  }
  *code = VORN_OK;
  return files;
}

uint64_t vorn_torrent_link_count(yyjson_val *root) {
  yyjson_val *links = yyjson_is_obj(root) ? member(root, "links") : nullptr;
  uint64_t n = 0;
  size_t idx, max;
  yyjson_val *elem;
  if (yyjson_is_arr(links)) {
    yyjson_arr_foreach(links, idx, max, elem) {
      if (yyjson_is_str(elem) && n < MAX_LINKS) n++;
    }
  }
  return n;
}

int32_t vorn_decode_torrent(yyjson_val *root, vorn_torrent *out, char *err, size_t errsize) {
  *out = vorn_torrent{};
  if (!yyjson_is_obj(root)) {
    vorn_say(err, errsize, "torrents/info is not a JSON object");
    return VORN_E_FAILED;
  }
  return torrent_from(root, out, err, errsize);
}

// ---------------------------------------------------------------------------
// Listing rows

void vorn_rows_free(vorn_rows *rows) {
  if (!rows) return;
  for (uint64_t i = 0; i < rows->count; i++) {
    vorn_row *r = &rows->items[i];
    free(r->id);
    free(r->name);
    free(r->link);
    free(r->status);
  }
  free(rows->items);
  *rows = vorn_rows{};
}

static void row_release(vorn_row *r) {
  free(r->id);
  free(r->name);
  free(r->link);
  free(r->status);
  *r = vorn_row{};
}

// The id as text: a string copied unchanged, an integer in "%lld" form.
static char *row_id(yyjson_val *obj) {
  yyjson_val *v = member(obj, "id");
  if (yyjson_is_str(v)) return vorn_strdup(yyjson_get_str(v));
  if (!yyjson_is_int(v)) return nullptr;
  char text[32];
  snprintf(text, sizeof text, "%lld", static_cast<long long>(yyjson_get_sint(v)));
  return vorn_strdup(text);
}

// The first of two string members that is a string, copied. A failed copy
// does not fall back to the second key.
static char *str_or(yyjson_val *obj, const char *key, const char *fallback) {
  const char *s = sval(obj, key);
  if (!s) s = sval(obj, fallback);
  return s ? vorn_strdup(s) : nullptr;
}

// The first of two string members that is a string, not copied.
static const char *sval_or(yyjson_val *obj, const char *key, const char *fallback) {
  const char *s = sval(obj, key);
  return s ? s : sval(obj, fallback);
}

// "progress" as a whole percentage: a fraction rounded down, and a number
// outside 0..100 taken as the nearer end; -1 when it is no number.
static int64_t row_progress(yyjson_val *obj) {
  yyjson_val *v = member(obj, "progress");
  if (yyjson_is_real(v)) {
    double d = yyjson_get_real(v);
    return d <= 0 ? 0 : d >= 100 ? 100 : static_cast<int64_t>(d);
  }
  if (!yyjson_is_int(v)) return -1;
  if (yyjson_is_uint(v)) return yyjson_get_uint(v) >= 100 ? 100 : static_cast<int64_t>(yyjson_get_uint(v));
  int64_t i = yyjson_get_sint(v);
  return i <= 0 ? 0 : i >= 100 ? 100 : i;
}

int vorn_row_fields(yyjson_val *elem, vorn_row_view *v) {
  if (!yyjson_is_obj(elem)) return 0;
  yyjson_val *id = member(elem, "id");
  v->id = yyjson_is_str(id) ? yyjson_get_str(id) : nullptr;
  v->id_num = 0;
  if (!v->id) {
    if (!yyjson_is_int(id)) return 0;
    v->id_num = yyjson_get_sint(id);
  }
  v->name = sval_or(elem, "filename", "name");
  if (!v->name) return 0;
  v->size = -1;
  if (!ival(elem, "bytes", &v->size)) ival(elem, "filesize", &v->size);
  v->link = sval_or(elem, "download", "downloadUrl");
  v->status = sval(elem, "status");
  v->progress = row_progress(elem);
  return 1;
}

// Decodes one element; false when it lacks a usable id or name.
static bool decode_row(yyjson_val *elem, vorn_row *row) {
  if (!yyjson_is_obj(elem)) return false;
  row->id = row_id(elem);
  row->name = str_or(elem, "filename", "name");
  if (!row->id || !row->name) {
    row_release(row);
    return false;
  }
  row->size = -1;
  if (!ival(elem, "bytes", &row->size)) ival(elem, "filesize", &row->size);
  row->link = str_or(elem, "download", "downloadUrl");
  const char *status = sval(elem, "status");
  if (status) row->status = vorn_strdup(status);
  return true;
}

static bool rows_reserve(vorn_rows *rows) {
  if (rows->count < rows->cap) return true;
  uint64_t cap = rows->cap ? rows->cap * 2 : FIRST_CAP;
  if (cap > SIZE_MAX / sizeof(vorn_row)) return false;
  void *p = realloc(rows->items, cap * sizeof(vorn_row));
  if (!p) return false;
  rows->items = static_cast<vorn_row *>(p);
  rows->cap = cap;
  return true;
}

// Decodes an array already read; the caller keeps the document.
static int32_t rows_from(yyjson_val *root, vorn_rows *out, char *err, size_t errsize) {
  size_t idx, max;
  yyjson_val *elem;
  yyjson_arr_foreach(root, idx, max, elem) {
    vorn_row row = {};
    if (!decode_row(elem, &row)) continue;
    if (!rows_reserve(out)) {
      row_release(&row);
      vorn_rows_free(out);
      vorn_say(err, errsize, "out of memory");
      return VORN_E_FAILED;
    }
    out->items[out->count++] = row;
  }
  return VORN_OK;
}

int32_t vorn_parse_rows(const char *body, size_t len, vorn_rows *out, char *err, size_t errsize) {
  *out = vorn_rows{};
  if (!body || len == 0) return VORN_OK;
  yyjson_val *root = nullptr;
  yyjson_doc *doc = read_doc(body, len, true, &root);
  if (!doc) {
    vorn_say(err, errsize, "the list is not a JSON array");
    return VORN_E_FAILED;
  }
  int32_t code = rows_from(root, out, err, errsize);
  yyjson_doc_free(doc);
  return code;
}

// ---------------------------------------------------------------------------
// Link, account and token documents

// A copy of a string member whose text is not empty. The copy ends at the
// first NUL, so a text that starts with an escaped NUL is empty as well.
static char *nonempty_copy(yyjson_val *obj, const char *key) {
  const char *s = sval(obj, key);
  return s && s[0] ? vorn_strdup(s) : nullptr;
}

static char *str_copy(yyjson_val *obj, const char *key) {
  const char *s = sval(obj, key);
  return s ? vorn_strdup(s) : nullptr;
}

// A copy of an optional string member; *lost is set when the member is there
// and the copy failed, so that an answer is never given without it silently.
static char *optional_copy(yyjson_val *obj, const char *key, bool *lost) {
  const char *s = sval(obj, key);
  char *copy = s ? vorn_strdup(s) : nullptr;
  if (s && !copy) *lost = true;
  return copy;
}

// Releases the copies of a decoder that lost one, and says so.
static int32_t lost_copy(char **a, char **b, char **c, char *err, size_t errsize) {
  char **copies[] = {a, b, c};
  for (char **p : copies) {
    free(*p);
    *p = nullptr;
  }
  vorn_say(err, errsize, "%s", "out of memory");
  return VORN_E_FAILED;
}

// An answer without the member it is read for: the other copy it gave goes
// again, and the answer is refused with msg.
static int32_t refuse_answer(char **other, int32_t code, const char *msg, char *err, size_t errsize) {
  free(*other);
  *other = nullptr;
  vorn_say(err, errsize, "%s", msg);
  return code;
}

int32_t vorn_parse_unrestrict(const char *body, size_t len, char **link, char **name, int64_t *size,
                              char *err, size_t errsize) {
  *link = nullptr;
  *name = nullptr;
  *size = -1;
  yyjson_val *root = nullptr;
  yyjson_doc *doc = read_answer(body, len, "unrestrict/link", &root, err, errsize);
  if (!doc) return VORN_E_FAILED;
  bool lost = false;
  *link = nonempty_copy(root, "download");
  *name = optional_copy(root, "filename", &lost);
  ival(root, "filesize", size);
  yyjson_doc_free(doc);
  if (lost) {
    *size = -1;
    return lost_copy(link, name, name, err, errsize);
  }
  if (!*link) return refuse_answer(name, VORN_E_NOT_FOUND, "unrestrict/link returned no download", err, errsize);
  return VORN_OK;
}

int32_t vorn_parse_user(const char *body, size_t len, char **username, char **email, int64_t *premium,
                        char **expiration, char *err, size_t errsize) {
  *username = nullptr;
  *email = nullptr;
  *expiration = nullptr;
  *premium = -1;
  yyjson_val *root = nullptr;
  yyjson_doc *doc = read_answer(body, len, "user", &root, err, errsize);
  if (!doc) return VORN_E_FAILED;
  bool lost = false;
  *username = optional_copy(root, "username", &lost);
  *email = optional_copy(root, "email", &lost);
  *expiration = optional_copy(root, "expiration", &lost);
  yyjson_val *p = member(root, "premium");
  if (yyjson_is_int(p)) {
    *premium = yyjson_get_sint(p);
  } else if (yyjson_is_bool(p)) {
    *premium = yyjson_get_bool(p) ? 1 : 0;
  }
  yyjson_doc_free(doc);
  if (lost) {
    *premium = -1;
    return lost_copy(username, email, expiration, err, errsize);
  }
  if (!*username && !*email)
    return refuse_answer(expiration, VORN_E_FAILED, "user carries no username", err, errsize);
  return VORN_OK;
}

int32_t vorn_parse_token(const char *body, size_t len, char **access_token, char **refresh_token,
                         char *err, size_t errsize) {
  *access_token = nullptr;
  *refresh_token = nullptr;
  yyjson_val *root = nullptr;
  yyjson_doc *doc = read_answer(body, len, "oauth token", &root, err, errsize);
  if (!doc) return VORN_E_FAILED;
  bool lost = false;
  *access_token = str_copy(root, "access_token");
  *refresh_token = optional_copy(root, "refresh_token", &lost);
  yyjson_doc_free(doc);
  if (lost) return lost_copy(access_token, refresh_token, refresh_token, err, errsize);
  if (!*access_token)
    return refuse_answer(refresh_token, VORN_E_AUTH, "oauth token returned no access_token", err, errsize);
  return VORN_OK;
}

// The first usable key names the link; a failed copy does not fall through.
static char *entry_copy(yyjson_val *root) {
  static const char *const keys[] = {"locator", "link", "path"};
  for (const char *key : keys) {
    const char *s = sval(root, key);
    if (s && s[0]) return vorn_strdup(s);
  }
  return nullptr;
}

int32_t vorn_entry_link(const char *entry, char **link, char *err, size_t errsize) {
  *link = nullptr;
  if (!entry || !entry[0]) {
    vorn_say(err, errsize, "entry is empty");
    return VORN_E_NOT_FOUND;
  }
  yyjson_val *root = nullptr;
  yyjson_doc *doc = read_doc(entry, strlen(entry), false, &root);
  if (!doc) {
    vorn_say(err, errsize, "entry is not a JSON object");
    return VORN_E_INVALID;
  }
  *link = entry_copy(root);
  yyjson_doc_free(doc);
  if (!*link) {
    vorn_say(err, errsize, "entry carries no link");
    return VORN_E_NOT_FOUND;
  }
  return VORN_OK;
}
