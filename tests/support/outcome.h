// outcome.h - what one call left behind (its code, the caller's area and the
// thread's published texts) and the JSON readings tests make of it, done
// with yyjson in the test, never through the library.
#ifndef VORN_TEST_OUTCOME_H
#define VORN_TEST_OUTCOME_H

#include <yyjson.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "vorn.h"

namespace vorn_test {

struct Outcome {
  int32_t code = 0;
  std::string dst;     // what the caller's area holds
  std::string result;  // the thread's published result
  std::string error;   // the thread's published error
};

// The outcome of a call that just returned code into an area of len bytes.
inline Outcome outcome(int32_t code, const char *dst, size_t len) {
  return Outcome{code, dst ? std::string(dst, strnlen(dst, len)) : std::string(), vorn_result_json(),
                 vorn_last_error()};
}

// The envelope a plain error text gives (only the escapes tests need).
inline std::string envelope(const std::string &error) {
  std::string out = "{\"error\":\"";
  for (char c : error) {
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"}";
}

// Texts the library passes through unchecked may hold broken UTF-8 in
// their strings; anything else that is not JSON is refused.
inline constexpr yyjson_read_flag kReadFlags = YYJSON_READ_ALLOW_INVALID_UNICODE;

// A parsed JSON text (null root when it is not JSON).
struct Json {
  yyjson_doc *doc = nullptr;
  explicit Json(const std::string &s, yyjson_read_flag flags = 0) { doc = yyjson_read(s.data(), s.size(), flags); }
  ~Json() { yyjson_doc_free(doc); }
  Json(const Json &) = delete;
  Json &operator=(const Json &) = delete;
  yyjson_val *root() const { return doc ? yyjson_doc_get_root(doc) : nullptr; }
};

inline bool reads_as_json(const std::string &text) { return Json(text, kReadFlags).root() != nullptr; }

// Whether text is an envelope {"error":<string>} and nothing else; its error goes to *error.
inline bool envelope_error(const std::string &text, std::string *error) {
  Json doc(text, kReadFlags);
  yyjson_val *root = doc.root();
  yyjson_val *e = yyjson_obj_get(root, "error");
  if (!yyjson_is_obj(root) || yyjson_obj_size(root) != 1 || !yyjson_is_str(e)) return false;
  *error = yyjson_get_str(e);
  return true;
}

}  // namespace vorn_test

#endif  // VORN_TEST_OUTCOME_H
