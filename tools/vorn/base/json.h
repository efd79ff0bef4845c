// json.h - reading the members of JSON answers with yyjson.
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

}  // namespace vorn_cli

#endif  // VORN_TOOL_JSON_H
