// json.cpp - JSON read and written.
#include "base/json.h"

#include <cstdlib>

namespace vorn_cli {

namespace {

// A text yyjson wrote, taken over; empty for none.
std::string written(char *text, size_t len) {
  // yyjson hands over a buffer it allocated; it is copied and then freed here, so callers hold
  // only the std::string.
  if (!text) return std::string();
  std::string out(text, len);
  std::free(text);
  return out;
}

}  // namespace

JsonDoc read_json(const std::string &text) {
  // Flags 0 means strict JSON. On a parse error yyjson_read returns null, the JsonDoc holds null,
  // and json_root then gives null.
  return JsonDoc(yyjson_read(text.data(), text.size(), 0), yyjson_doc_free);
}

yyjson_val *json_root(const JsonDoc &doc) { return yyjson_doc_get_root(doc.get()); }

std::string json_string(yyjson_val *obj, const char *key) {
  // yyjson_obj_get gives null for a missing key or a non-object, and yyjson_is_str(null) is false,
  // so both cases yield empty. The length comes from yyjson_get_len, so embedded NUL bytes are
  // kept.
  yyjson_val *v = yyjson_obj_get(obj, key);
  return yyjson_is_str(v) ? std::string(yyjson_get_str(v), yyjson_get_len(v)) : std::string();
}

std::string json_text(yyjson_val *obj, const char *key) {
  yyjson_val *v = yyjson_obj_get(obj, key);
  // {"id":42} and {"id":"42"} both give "42"; a real such as 4.2 gives empty.
  if (yyjson_is_int(v)) return std::to_string(static_cast<long long>(yyjson_get_sint(v)));
  return json_string(obj, key);
}

int64_t json_int(yyjson_val *obj, const char *key, int64_t fallback) {
  yyjson_val *v = yyjson_obj_get(obj, key);
  return yyjson_is_int(v) ? yyjson_get_sint(v) : fallback;
}

std::string json_compact(yyjson_val *value) {
  size_t len = 0;
  char *text = yyjson_val_write(value, 0, &len);
  return written(text, len);
}

JsonObject::JsonObject() : doc_(yyjson_mut_doc_new(nullptr), yyjson_mut_doc_free) {
  // When the document cannot be allocated, root_ stays null and failed_ is set, so text and number
  // never touch it and write returns empty.
  root_ = doc_ ? yyjson_mut_obj(doc_.get()) : nullptr;
  if (root_) yyjson_mut_doc_set_root(doc_.get(), root_);
  failed_ = !root_;
}

JsonObject &JsonObject::text(const char *key, const std::string &value) {
  // failed_ is sticky: after one failed add, later adds are skipped by the || and write() gives
  // empty rather than a partial object. strncpy copies the value into the document.
  failed_ = failed_ || !yyjson_mut_obj_add_strncpy(doc_.get(), root_, key, value.data(), value.size());
  return *this;
}

JsonObject &JsonObject::number(const char *key, long long value) {
  failed_ = failed_ || !yyjson_mut_obj_add_int(doc_.get(), root_, key, value);
  return *this;
}

std::string JsonObject::write() const {
  if (failed_) return std::string();
  size_t len = 0;
  // Non-UTF-8 bytes are written as they are instead of failing the whole write.
  char *text = yyjson_mut_write(doc_.get(), YYJSON_WRITE_ALLOW_INVALID_UNICODE, &len);
  return written(text, len);
}

}  // namespace vorn_cli
