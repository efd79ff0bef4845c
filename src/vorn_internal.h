// vorn_internal.h - records and functions shared between the library's units.
//
// Conventions that hold for every declaration below unless it says otherwise:
//
//  - Records are declared all-zero (`vorn_buf b{};`) and need no set-up. Every
//    release function (*_free, *_close) frees what the record owns and zeroes
//    it, so a second release does nothing; a NULL record is ignored.
//  - Texts that cross units are NUL-terminated, malloc'ed, and released with
//    free() by whoever receives them. Texts passed in are borrowed: they are
//    read during the call and never kept.
//  - Functions that can fail take an error area and its size (err, errsize)
//    among their last arguments and write one line into it as snprintf does
//    (cut to errsize - 1 bytes, NUL-terminated); a NULL area is skipped. The
//    area is meant to be read after a failure only.
//  - Operations return VORN_OK or a negative VORN_E_* code (see vorn.h); the
//    plain helpers return 0 for success and -1 for failure.
//  - Nothing here takes a lock, except where a function says so.
#ifndef VORN_INTERNAL_H
#define VORN_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <yyjson.h>

#include "vorn.h"

// Marks a definition as part of the exported surface; everything else is hidden.
// On Windows only the DLL's build (VORN_DLL) exports, so a program or DLL that
// links the static library does not pass the functions on as its own.
#if !defined(_WIN32)
#define VORN_EXPORT extern "C" __attribute__((visibility("default")))
#elif defined(VORN_DLL)
#define VORN_EXPORT extern "C" __declspec(dllexport)
#else
#define VORN_EXPORT extern "C"
#endif

// The service's API host, used when the settings name none.
#define VORN_DEFAULT_HOST "api.real-debrid.com"
// The handler's runtime type (vorn_handler.runtime_type, the settings' "RuntimeType").
#define VORN_RUNTIME_TYPE "REALDEBRID"
// The capability mask (vorn_handler.caps).
#define VORN_CAPS 47u
// The library's version text, the public header's.
#define VORN_VERSION VORN_VERSION_STRING

// Size of the error area every handler call uses.
#define VORN_ERR_SIZE 768
// Size of the area a service error document is decoded into.
#define VORN_MSG_SIZE 512
// Longest request URL an exchange sends, in bytes without the NUL.
#define VORN_MAX_URL 8192

// Content types of the two kinds of POST body the library sends.
#define VORN_FORM_TYPE "application/x-www-form-urlencoded"
#define VORN_TORRENT_TYPE "application/x-bittorrent"

// ---------------------------------------------------------------------------
// Text buffer and string helpers (vorn_util)

// Growable NUL-terminated text. All-zero is a valid empty buffer; data stays
// NULL until the first append. data is malloc'ed and owned by the buffer
// until a caller takes it over (and then zeroes the record).
struct vorn_buf {
  char *data;  // the text, NUL-terminated once anything was appended
  size_t len;  // its length, without the NUL
  size_t cap;  // bytes allocated at data
};

// Makes room for n more bytes and the NUL (growing as an append would), so
// that appends of n bytes in all need no allocation; the text itself is
// unchanged (a buffer that had no data holds no text yet). Returns 0, or -1
// when b is NULL, the size would overflow or memory runs out (b unchanged).
int vorn_buf_reserve(vorn_buf *b, size_t n);
// Appends the n bytes at src (src may be NULL when n is 0). Returns 0, or -1
// as vorn_buf_reserve does; a failed append leaves the buffer unchanged.
int vorn_buf_add(vorn_buf *b, const void *src, size_t n);
// Appends the text s. Returns 0, or -1 when s is NULL or as vorn_buf_add.
int vorn_buf_adds(vorn_buf *b, const char *s);
// Appends what printf would write for fmt and its arguments. Returns 0, or -1
// when formatting fails or memory runs out (the buffer then unchanged).
int vorn_buf_addf(vorn_buf *b, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Appends s as a JSON string literal, or null when s is NULL. '"', '\\', tab,
// newline and carriage return get their short escapes, the other control
// bytes and 0x7F a \u00XX escape; all other bytes (UTF-8 included) pass
// through unchanged. Returns 0 or -1; after a failure the part of the literal
// already appended stays.
int vorn_buf_json_str(vorn_buf *b, const char *s);
// Appends "?name=value", or "&name=value" when the buffer already holds a
// '?', with value percent-encoded as vorn_buf_pct does (NULL is the empty
// value). Returns 0, or -1 when b or name is NULL or memory runs out (what
// was appended before the failure then stays).
int vorn_buf_query(vorn_buf *b, const char *name, const char *value);
// Appends value percent-encoded (every byte but letters, digits, '-', '.',
// '_' and '~', as %XX with upper-case hex digits), so that it stays one URL
// path segment or query value; NULL is the empty value. Returns 0, or -1 when
// b is NULL or memory runs out (nothing appended).
int vorn_buf_pct(vorn_buf *b, const char *value);
// Releases the text and zeroes the buffer.
void vorn_buf_free(vorn_buf *b);

// Writes an answer (or any other text) into a vorn_buf as a plain sequence of
// appends. The writer remembers the first append that failed (memory ran out,
// or vorn_buf refused it) and skips every later one, so the text stops where
// that append failed and one check at the end covers the whole sequence:
//
//   vorn_writer w{&out};
//   w.raw("{");
//   w.field("name", name);
//   w.key("size");
//   w.i64(size);
//   w.raw("}");
//   if (!w.ok()) return VORN_E_FAILED;
//
// The buffer is borrowed: it must outlive the writer, and whoever owns it
// releases it, also after a failure (what was written up to the failure
// stays in it). The writer itself owns nothing and needs no release.
struct vorn_writer {
  vorn_buf *buf;  // borrowed; receives the text
  int rc = 0;     // 0, or the -1 of the first append that failed

  // Whether every append so far succeeded.
  bool ok() const { return rc == 0; }
  // Makes room for n more bytes (vorn_buf_reserve), so that the appends that
  // follow, n bytes in all, cannot fail.
  void reserve(size_t n);
  // Appends text as it is; a NULL text counts as a failure.
  void raw(const char *text) {
    if (!text) {
      rc = -1;
      return;
    }
    raw(text, strlen(text));
  }
  // Appends the n bytes at data (NULL is allowed when n is 0). The two raw
  // appends are the only members defined here rather than in vorn_util: a
  // listing entry makes its room once and then appends a dozen pieces, and
  // taking a piece that fits without a call keeps the large listings close
  // to writing into the reserved room by hand.
  void raw(const void *data, size_t n) {
    if (rc != 0) return;
    if (buf && buf->cap - buf->len > n) {
      if (n) memcpy(buf->data + buf->len, data, n);
      buf->len += n;
      buf->data[buf->len] = '\0';
      return;
    }
    rc = vorn_buf_add(buf, data, n);
  }
  // Appends text as a JSON string literal (vorn_buf_json_str): null for NULL.
  void str(const char *text);
  // Appends v in decimal, as "%lld" writes it.
  void i64(int64_t v);
  // Starts an element of a JSON array or object: appends ',' unless the text
  // is empty or ends in '[' or '{'.
  void item();
  // Starts the member name of a JSON object: item(), then name as a JSON
  // string literal and ':'. A NULL name counts as a failure.
  void key(const char *name);
  // Appends one whole member: key(name), then str(text).
  void field(const char *name, const char *text);
  // Appends a query parameter as vorn_buf_query does.
  void query(const char *name, const char *value);
  // Appends value percent-encoded as vorn_buf_pct does.
  void pct(const char *value);
};

// Writes one line into an error area as snprintf does (cut to errsize - 1
// bytes, NUL-terminated); a missing area (err NULL or errsize 0) is skipped.
void vorn_say(char *err, size_t errsize, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

// A malloc'ed copy of the first n bytes at s (NUL bytes among them are copied
// too) with a NUL after them. NULL when s is NULL, n is SIZE_MAX or memory
// runs out.
char *vorn_strndup(const char *s, size_t n);
// A malloc'ed copy of the text s; NULL when s is NULL or memory runs out.
char *vorn_strdup(const char *s);
// 1 when the n bytes at p are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF), else 0. A NULL p is well-formed only
// when n is 0.
int vorn_utf8_ok(const void *p, size_t n);

// ---------------------------------------------------------------------------
// JSON reading and writing (vorn_util). Every yyjson call of the library goes
// through these, so that yyjson's allocations are the library's own malloc,
// realloc and free calls (a test build can then fail them one by one).

// Reads the len bytes at text as one JSON document with the default (strict)
// options; text is only read, and need not be NUL-terminated. NULL when text
// is NULL, is not JSON or memory runs out. The caller releases the document
// with yyjson_doc_free; values taken from it live as long as it does.
yyjson_doc *vorn_json_read(const char *text, size_t len);
// Writes a value as minified JSON text (no flags); NULL when val is NULL or
// memory runs out. The text is malloc'ed and the caller's; *len (when len is
// not NULL) receives its length.
char *vorn_json_write(yyjson_val *val, size_t *len);

// ---------------------------------------------------------------------------
// Settings and session (parse in vorn_util; session and URLs in vorn_dialect)

// The settings of one call. Every text is malloc'ed and owned by the record,
// trimmed of blanks at both ends, or NULL when the settings give none (or its
// copy could not be made).
struct vorn_cfg {
  char *token;          // API key ("APIKey"), or the OAuth access token
  char *custom_name;    // "CustomName"
  char *id;             // "ID": the source's identifier, answered by validate
  char *client_id;      // "ClientId"
  char *client_secret;  // "ClientSecret"
  char *refresh_token;  // "refresh_token", else "RefreshToken"
  char *host;           // "Host", else "REALDEBRIDHost": host name and optional port
  int32_t auth;         // 0 API-key mode, 1 OAuth
  char *texts;          // the one block the texts above point into
};

// Parses the settings JSON (an object of at most 1 MiB) into *out, which is
// overwritten. A string, integer or boolean member gives a text; the first
// member of a key counts. The token is "APIKey" when it is set, else, with a
// complete OAuth tuple (ClientId, ClientSecret, refresh token), the
// "access_token" (its first 255 bytes). require: non-zero when a call needs a
// credential, so that settings without a token are refused.
// Returns VORN_OK, or VORN_E_INVALID with a line in err when settings or out
// is NULL, the text is too long or no JSON object, "RuntimeType" names
// another handler, "Host" is not a host name with an optional port, or a
// required credential is missing, or VORN_E_FAILED with "out of memory";
// *out then holds nothing.
int32_t vorn_cfg_parse(const char *settings, int32_t require, vorn_cfg *out, char *err, size_t errsize);
// Releases the record's texts and zeroes it.
void vorn_cfg_free(vorn_cfg *cfg);

// What the service operations of one call work with.
struct vorn_sess {
  const vorn_io *io;  // borrowed: the transport of the call
  vorn_cfg *cfg;      // borrowed: the call's settings (token, host)
  char *host;         // owned copy of cfg->host, or NULL for the default host
};

// Fills *sess (overwritten; must not be NULL) for one call on the transport io
// with the settings cfg; both stay the caller's and must outlive the session.
// Returns VORN_OK, or VORN_E_FAILED ("out of memory") when the host cannot
// be copied. Release with vorn_sess_close, also after a failure.
int32_t vorn_sess_open(vorn_sess *sess, const vorn_io *io, vorn_cfg *cfg, char *err, size_t errsize);
// Releases the session's host copy and zeroes it.
void vorn_sess_close(vorn_sess *sess);

// ---------------------------------------------------------------------------
// Redaction, classifiers, token masking (vorn_util; magnet test in vorn_dialect)

// Writes url redacted as vorn_redact() does into out (size bytes, cut to
// size - 1, NUL-terminated); a NULL url gives "", a missing area is skipped.
// When memory runs out, out holds the part redacted so far.
void vorn_redact_into(const char *url, char *out, size_t size);

// The classifiers behind vorn_is_video_path, vorn_is_torrent_file and
// vorn_is_magnet_link (see vorn.h): 1 or 0, and 0 for a NULL argument.
int vorn_path_is_video(const char *path);
int vorn_sniff_torrent(const void *data, size_t len);
int vorn_link_is_magnet(const char *text);

// Overwrites every occurrence of token (longer than 3 bytes), and of its
// percent-encoded form (hex digits of either case), in text with '*'
// characters; the length stays. A text cut in the middle of either form has
// that cut tail masked as well when it holds more than 3 bytes of it. A NULL
// text or token does nothing.
void vorn_scrub(char *text, const char *token);

// ---------------------------------------------------------------------------
// HTTP exchange (vorn_util)

// One answer of the transport.
struct vorn_resp {
  int32_t status;  // the HTTP status as the transport gave it
  char *body;      // malloc'ed, owned by the record, NUL-terminated
  size_t len;      // length of body up to its first NUL
};

// Performs a GET of url through io. *resp is zeroed first (resp must not be
// NULL). Returns 0 with the answer in *resp, its status not yet mapped, or -1
// with one line in err: no transport (io or its get NULL), a NULL url, a URL
// longer than VORN_MAX_URL, out of memory, or a failed exchange ("GET
// <redacted url>: <first line of the transport's error>"). Every text the
// transport hands back is released through it (or kept as the body when the
// transport has no free member, whose texts are then malloc'ed). Release the
// answer with vorn_resp_free.
int vorn_http(const vorn_io *io, const char *url, vorn_resp *resp, char *err, size_t errsize);
// The same as a POST of body (NULL is the empty body) with content_type (NULL
// is VORN_FORM_TYPE); a failed exchange reads "POST <redacted url>: ...".
int vorn_http_post(const vorn_io *io, const char *url, const char *content_type, const char *body,
                   vorn_resp *resp, char *err, size_t errsize);
// Releases the body and zeroes the record.
void vorn_resp_free(vorn_resp *resp);
// The result code of an HTTP status: VORN_OK for 2xx, VORN_E_AUTH for 401 and
// 403, VORN_E_RATE_LIMITED for 429, VORN_E_TRANSPORT for 5xx,
// VORN_E_NOT_FOUND for 404, VORN_E_FAILED for everything else.
int vorn_map_status(int32_t status);
// Writes the first line of text, without leading blanks, into out (size
// bytes, cut to size - 1, NUL-terminated); a NULL text gives "", a missing
// area is skipped.
void vorn_body_line(const char *text, char *out, size_t size);

// ---------------------------------------------------------------------------
// Transports (vorn_io_fake, vorn_io_curl, vorn_exports)

// The scripted in-memory transport behind the vorn_fake_* controls; a
// constant table that lives as long as the library. Its routes are guarded
// by a lock of their own.
const vorn_io *vorn_io_fake(void);
// The built-in network transport: NULL, as this library has none.
const vorn_io *vorn_io_curl(void);
// The transport the flat operations use now: the table selected with
// vorn_set_io (the library's copy) or vorn_use_fake, else vorn_io_curl()
// (NULL). Reads the selection under its lock; the operation then runs on the
// table without it.
const vorn_io *vorn_io_current(void);

// ---------------------------------------------------------------------------
// Service documents (vorn_wire)

// Reads the len bytes at body as a service error document: an object with a
// string "error" and an integer "error_code" above 0 (or exactly -1). When it
// is one, writes "<error> (error_code <code>, HTTP <status>)" and, for a
// documented code, an em dash and its description into out (outsize bytes, cut as
// snprintf does; a missing area is skipped) and returns 1; else returns 0 and
// leaves out alone. status is only shown.
int vorn_parse_error(const char *body, size_t len, int32_t status, char *out, size_t outsize);
// The service's description of an error code (such as "Bad token" for 8), a
// constant text; NULL for a code it does not document.
const char *vorn_error_message(int32_t code);

// One file of a transfer.
struct vorn_file {
  int64_t id;        // the file's id, 0 or more
  char *path;        // malloc'ed, owned by the record
  int64_t bytes;     // -1 when unknown
  int32_t selected;  // 1 when the description marks it selected (JSON true)
};

// The files of a transfer, in document order.
struct vorn_files {
  vorn_file *items;  // malloc'ed array, owned with the paths it holds
  uint64_t count;    // files held
  uint64_t cap;      // room at items
};

// One transfer's description. Every text is malloc'ed and owned by the record.
struct vorn_torrent {
  char *status;     // "downloaded", "waiting_files_selection", ...; NULL when absent
  char *filename;   // NULL when absent
  int64_t id;       // -1 when absent
  vorn_files files;
  char **links;     // nlinks malloc'ed texts in a malloc'ed array (at most 4096)
  uint64_t nlinks;
  char *raw;        // the whole description as minified JSON
};

// Decodes the len bytes at body, a transfer description, into *out (zeroed
// first; release with vorn_torrent_free, also after a failure). Files without
// a usable id or path, or whose path cannot be copied, are skipped; a link, a
// status or a name that cannot be copied is left out. Returns VORN_OK, or VORN_E_FAILED with a line in err for
// an empty body, a body that is no JSON object, more than 65536 files, a
// description with no recognisable field, or out of memory; *out then holds
// nothing. The library decodes documents it has read with vorn_decode_torrent.
int32_t vorn_parse_torrent(const char *body, size_t len, vorn_torrent *out, char *err, size_t errsize);
// Releases everything the record owns and zeroes it.
void vorn_torrent_free(vorn_torrent *t);
// Releases the files, their paths included, and zeroes the record.
void vorn_files_free(vorn_files *f);

// One element of a service list (transfers or downloads). Every text is
// malloc'ed and owned by the record, or NULL.
struct vorn_row {
  char *id;      // the id as text (an integer id in "%lld" form); never NULL
  char *name;    // "filename", else "name"; never NULL
  int64_t size;  // "bytes", else "filesize"; -1 when unknown
  char *link;    // "download", else "downloadUrl"
  char *status;  // "status"
};

// The rows of a list, in document order.
struct vorn_rows {
  vorn_row *items;  // malloc'ed array, owned with the texts it holds
  uint64_t count;   // rows held
  uint64_t cap;     // room at items
};

// Decodes the len bytes at body, a service list, into *out (zeroed first;
// release with vorn_rows_free). Elements without a usable id or name, or whose
// id or name cannot be copied, are skipped. An empty or NULL body gives no
// rows. Returns VORN_OK, or VORN_E_FAILED with a line in err when the body is
// no JSON array or memory runs out; *out then holds nothing. The library reads
// the rows of the documents it has read in place with vorn_row_fields.
int32_t vorn_parse_rows(const char *body, size_t len, vorn_rows *out, char *err, size_t errsize);

// One element of a service list as the row decoder reads it, pointing into
// the document: the id text (NULL when the id is the integer id_num), the
// name, the size (-1 when unknown), the link (or NULL), the status (or NULL)
// and the progress as a whole percentage (-1 when absent): a fraction rounded
// down, a number below 0 or above 100 taken as 0 or 100.
struct vorn_row_view {
  const char *id;
  int64_t id_num;
  const char *name;
  int64_t size;
  const char *link;
  const char *status;
  int64_t progress;
};

// Reads the list element elem into *v, whose texts point into elem's document
// and live as long as it does. Returns 1 when the row decoder would keep the
// element (short of a copy failing), else 0 (*v then partly written).
int vorn_row_fields(yyjson_val *elem, vorn_row_view *v);
// Releases every row and its texts and zeroes the record.
void vorn_rows_free(vorn_rows *rows);

// Decodes an unrestrict answer (len bytes at body). On VORN_OK, *link is the
// malloc'ed direct download URL ("download", never empty), *name the
// malloc'ed "filename" or NULL, *size the "filesize" or -1. On failure all
// three are NULL, NULL and -1, with a line in err: VORN_E_FAILED for an empty
// body or one that is no JSON object or "out of memory" when the name was
// there but could not be copied, VORN_E_NOT_FOUND when there is no download
// URL (or it cannot be copied).
int32_t vorn_parse_unrestrict(const char *body, size_t len, char **link, char **name, int64_t *size,
                              char *err, size_t errsize);
// Decodes an account answer (len bytes at body). On VORN_OK, *username,
// *email and *expiration are malloc'ed copies or NULL (at least one of the
// first two is set), *premium the premium time in seconds (a boolean gives 1
// or 0) or -1. On failure the texts are NULL, with VORN_E_FAILED and a line in
// err: an empty body, no JSON object, neither username nor email, or "out of
// memory" when a text that is there could not be copied.
int32_t vorn_parse_user(const char *body, size_t len, char **username, char **email, int64_t *premium,
                        char **expiration, char *err, size_t errsize);
// Decodes an OAuth token answer (len bytes at body). On VORN_OK,
// *access_token is a malloc'ed copy and *refresh_token a malloc'ed copy or
// NULL. On failure both are NULL, with a line in err: VORN_E_FAILED for an
// empty body, no JSON object or a refresh token that could not be copied
// ("out of memory"), VORN_E_AUTH when there is no access token.
int32_t vorn_parse_token(const char *body, size_t len, char **access_token, char **refresh_token,
                         char *err, size_t errsize);
// Reads the link of a listing entry, the host's JSON object `entry`: the
// first non-empty string of "locator", "link" and "path", as a malloc'ed copy
// in *link. On failure *link is NULL, with a line in err: VORN_E_NOT_FOUND
// for a NULL or empty entry or one without a link (or whose copy failed),
// VORN_E_INVALID when entry is no JSON object.
int32_t vorn_entry_link(const char *entry, char **link, char *err, size_t errsize);

// The same decoders for a document the caller has read already and keeps;
// each gives what its text decoder gives for that document written back.
// The rows of a list are read in place with vorn_row_fields (above).
//
// vorn_error_doc is vorn_parse_error for the value root (NULL gives 0).
int vorn_error_doc(yyjson_val *root, int32_t status, char *out, size_t outsize);
// vorn_decode_torrent is vorn_parse_torrent for the value root (a NULL or
// non-object root is "torrents/info is not a JSON object"); *out holds copies
// and does not point into the document.
int32_t vorn_decode_torrent(yyjson_val *root, vorn_torrent *out, char *err, size_t errsize);
// The files array of a transfer description as vorn_decode_torrent would
// judge it, for a caller that only lists the files: NULL with *code VORN_OK
// when there is none, NULL with the decoder's error when the record would be
// refused (*code VORN_E_FAILED, a line in err). The array points into root's
// document. vorn_file_fields gives one element's fields; 0 when the decoder
// would skip the element (the outputs then partly written). path points into
// the document.
yyjson_val *vorn_torrent_files(yyjson_val *root, char *err, size_t errsize, int32_t *code);
int vorn_file_fields(yyjson_val *elem, int64_t *id, const char **path, int64_t *bytes);
// vorn_file_fields, and in *chosen (set whatever the answer) 1 when the
// element is marked selected as the service writes it (the integer 1) or as
// true, else 0 (vorn_file.selected counts true only); one walk over the
// element's members.
int vorn_file_read(yyjson_val *elem, int64_t *id, const char **path, int64_t *bytes, int *chosen);
// The links of a transfer description as vorn_decode_torrent keeps them: the
// string elements of its "links" array, at most 4096. 0 when there is none.
uint64_t vorn_torrent_link_count(yyjson_val *root);

// ---------------------------------------------------------------------------
// Season and episode parser (vorn_season)

// Reads the season and episode numbers out of a release or file name. Returns
// 1 and stores both (season and episode must not be NULL) when a result was
// found, else returns 0 and stores nothing; a NULL or empty name gives 0.
// Allocates nothing.
int vorn_season_episode(const char *name, int *season, int *episode);

// How a file answers for the wanted season and episode of a season pack.
enum { VORN_PACK_NO = 0, VORN_PACK_IMPLIED = 1, VORN_PACK_STATED = 2 };

// Reads a file's path (its folders and its name, "/Show/Specials/x.mkv") the
// way a season pack's file is chosen, with rules stricter than
// vorn_season_episode and layered on it:
//  - a name that states its pair ("S02E05", "2x05", "S02E05E06",
//    "S02E05-E06", "S02E05-06", "5x44x45") answers only for the pairs it
//    states, each episode of a multi-episode file alike: VORN_PACK_STATED;
//  - a name or folder that states season 0 ("S00E05", "0x05", a folder
//    "Specials", "Season 0" or "S00") never answers;
//  - checksum tags ("[5E02A1C3]") are dropped first, and a name that is
//    mostly a hexadecimal or base32 hash never answers;
//  - any other name answers when vorn_season_episode reads exactly the wanted
//    pair from it: VORN_PACK_IMPLIED.
// Otherwise, and for a NULL or empty path or a season or episode of 0 or
// less, VORN_PACK_NO. Any bytes are read safely; names longer than 1 KiB are
// read up to there. Allocates nothing.
int vorn_pack_episode(const char *path, int season, int episode);

// ---------------------------------------------------------------------------
// Service operations (vorn_dialect)
//
// Each runs one request (or one sequence of requests) of the service through
// the session's transport and, on success, appends its answer as compact JSON
// to out, which must be empty on entry. On failure the code is the mapped
// HTTP status, VORN_E_TRANSPORT for a failed exchange, or VORN_E_FAILED for a
// malformed answer or out of memory, with a line in err; out may then hold a
// partial answer, which the caller releases with it.

// The download configuration of one call. link is malloc'ed and owned by
// the record.
struct vorn_dlcfg {
  char *link;                 // "Link": a non-empty text of at most 3072 bytes
  int32_t full_season;        // 1 when "FullSeason" is true
  int32_t season;             // "Season"; the low 32 bits of an integer, else 0
  int32_t episode;            // "Episode", as season
  int32_t keep_instant_only;  // 1 when "KeepInstantOnly" is true
  char *transfer_id;          // "TransferId": resolve this transfer of the account instead of adding Link; or NULL
  int32_t whole_pack;         // 1 when "WholePack" is true: select every video file, pick none
};

// Parses the download configuration JSON into *out (overwritten; must not be
// NULL). Returns VORN_OK, or VORN_E_INVALID with a line in err when config is
// NULL or no JSON object, or its Link is missing, empty, cannot be copied or
// is longer than 3 KiB, or a TransferId is given that is neither a non-empty
// string nor an integer; VORN_E_FAILED when a TransferId cannot be copied;
// *out then holds nothing.
int32_t vorn_dlcfg_parse(const char *config, vorn_dlcfg *out, char *err, size_t errsize);
// Releases the link and the transfer id and zeroes the record.
void vorn_dlcfg_free(vorn_dlcfg *cfg);

// Reads the account and appends {"RuntimeType":"REALDEBRID","ID":...,
// "Username":...,...}. id is the ID to answer; NULL or "" answers a random
// identifier in the form of a version 4 UUID.
int32_t vorn_do_validate(vorn_sess *sess, const char *id, vorn_buf *out, char *err, size_t errsize);
// Lists the transfers (folder "torrents") or the downloads (folder
// "downloads") as a JSON array of entries: page after page of 5000 rows while
// every page came back full, at most 8 pages and 20000 entries. On failure
// out is released.
int32_t vorn_do_list_torrents(vorn_sess *sess, vorn_buf *out, char *err, size_t errsize);
int32_t vorn_do_list_downloads(vorn_sess *sess, vorn_buf *out, char *err, size_t errsize);
// Lists the files of the transfer with the id text id (a folder "t<id>"
// without its 't') as a JSON array of entries. A NULL or empty id gives
// VORN_E_NOT_FOUND, "no such folder".
int32_t vorn_do_list_torrent_str(vorn_sess *sess, const char *id, vorn_buf *out, char *err, size_t errsize);
// The same for an integer id.
int32_t vorn_do_list_torrent(vorn_sess *sess, int64_t id, vorn_buf *out, char *err, size_t errsize);
// Unrestricts the hoster link `link` and appends
// {"url":...,"headers":{},"size":...,"name":...} (size -1 when unknown).
int32_t vorn_do_stream(vorn_sess *sess, const char *link, vorn_buf *out, char *err, size_t errsize);
// Removes the transfer with the id text id from the account; appends
// nothing. Returns VORN_OK on a 2xx answer.
int32_t vorn_do_delete(vorn_sess *sess, const char *id, char *err, size_t errsize);
// Adds the link named in the download configuration JSON `config` as a
// transfer and resolves it into an instant result, a fallback (returned with
// VORN_E_NOT_FOUND, the fallback in out) or the service's answer alone.
// writes: non-zero when the call may add transfers; 0 refuses with
// VORN_E_WRITES_DISABLED before anything is sent. A bad config gives
// VORN_E_INVALID.
int32_t vorn_do_download(vorn_sess *sess, const char *config, int writes, vorn_buf *out, char *err,
                         size_t errsize);

// ---------------------------------------------------------------------------
// Host interface (vorn_handler, vorn_exports)

// Appends the root listing (the folders "downloads" and "torrents") to out.
// Returns VORN_OK, or VORN_E_FAILED when memory runs out (no error text).
int32_t vorn_do_list_root(vorn_buf *out);

// Replaces the calling thread's published error and result with copies of
// error and result (a NULL error or a zero code publishes "" as the error,
// NULL result publishes ""). The texts stay the caller's. A copy that cannot
// be made publishes "" in its place. The slots are released when the thread
// ends.
void vorn_publish(int32_t code, const char *error, const char *result);
// The same, taking over result (malloc'ed, or NULL for "") instead of copying
// it: the slot owns it from then on and the caller must not release it.
void vorn_publish_owned(int32_t code, const char *error, char *result);

#endif  // VORN_INTERNAL_H
