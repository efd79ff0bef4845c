// canned.h - the service's canned answers, read from tests/data/ (the same
// files the fuzz seed script and the HTTPS stand-in read). A missing file
// ends the program: no test may run on an answer it did not get.
#ifndef VORN_TEST_CANNED_H
#define VORN_TEST_CANNED_H

#include <yyjson.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#ifndef VORN_TEST_DATA
#error "VORN_TEST_DATA names the folder of the canned answers"
#endif

namespace vorn_test {

// tests/data/<name> as the service sends it (without the file's final newline).
inline std::string canned(const std::string &name) {
  const std::string path = std::string(VORN_TEST_DATA) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "canned answer %s is missing\n", path.c_str());
    std::abort();
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The service's error document for one of its error names, with the code
// errors.json gives it: {"error":"<name>","error_code":<code>}.
inline std::string service_error(const std::string &name) {
  const std::string table = canned("errors.json");
  yyjson_doc *doc = yyjson_read(table.data(), table.size(), 0);
  yyjson_val *code = yyjson_obj_get(yyjson_doc_get_root(doc), name.c_str());
  if (!yyjson_is_int(code)) {
    std::fprintf(stderr, "errors.json names no error %s\n", name.c_str());
    std::abort();
  }
  std::string text = "{\"error\":\"" + name + "\",\"error_code\":" + std::to_string(yyjson_get_int(code)) + "}";
  yyjson_doc_free(doc);
  return text;
}

}  // namespace vorn_test

#endif  // VORN_TEST_CANNED_H
