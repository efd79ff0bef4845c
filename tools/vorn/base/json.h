// json.h - JSON with yyjson: the members of answers read, objects written.
#ifndef VORN_TOOL_JSON_H
#define VORN_TOOL_JSON_H

#include <yyjson.h>

#include <cstdint>
#include <memory>
#include <string>

namespace vorn_cli {

using JsonDoc = std::unique_ptr<yyjson_doc, void (*)(yyjson_doc *)>;

// The text read as JSON; a document without a root when it is none.
JsonDoc read_json(const std::string &text);
yyjson_val *json_root(const JsonDoc &doc);

// A string member, whole; empty when it is missing or no string.
std::string json_string(yyjson_val *obj, const char *key);
// A string member, or an integer one written in decimal; empty otherwise.
std::string json_text(yyjson_val *obj, const char *key);
// An integer member; fallback when it is missing or no integer.
int64_t json_int(yyjson_val *obj, const char *key, int64_t fallback);
// The value written back as compact JSON; empty when it cannot be.
std::string json_compact(yyjson_val *value);

// A JSON object built as data and written once: members in the order added,
// texts written byte for byte (one that is no UTF-8 is left for the reader
// to judge). Keys are literals: they are not copied. write() gives the
// compact text, empty when memory ran out.
class JsonObject {
 public:
  JsonObject();
  JsonObject &text(const char *key, const std::string &value);
  JsonObject &number(const char *key, long long value);
  std::string write() const;

 private:
  std::unique_ptr<yyjson_mut_doc, void (*)(yyjson_mut_doc *)> doc_;
  yyjson_mut_val *root_ = nullptr;
  bool failed_ = false;
};

}  // namespace vorn_cli

#endif  // VORN_TOOL_JSON_H
