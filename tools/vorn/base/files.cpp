// files.cpp - reading the files the tool is given.
#include "base/files.h"

#include <cerrno>
#include <cstring>

namespace vorn_cli {

std::string errno_text(const std::string &what, int err) { return what + ": " + std::strerror(err); }

Result read_input(FILE *f, const std::string &name, size_t limit, std::string &text) {
  // The buffer is one byte longer than limit, so a file over the limit fills it and the caller
  // sees size() > limit. With limit 10, an 11-byte or larger file yields 11 bytes. A single fread
  // caps the read there.
  text.assign(limit + 1, '\0');
  size_t n = std::fread(&text[0], 1, text.size(), f);
  // errno is taken at once, before resize can change it; a plain end of file leaves err at 0.
  int err = std::ferror(f) ? errno : 0;
  text.resize(n);
  if (err == EISDIR) return failure(VORN_E_INVALID, "cannot read " + name + ": it is a directory");
  if (err) return failure(VORN_E_INVALID, errno_text("cannot read " + name, err));
  return Result();
}

Result read_input_file(const std::string &path, const std::string &name, size_t limit, std::string &text) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return failure(VORN_E_INVALID, errno_text("cannot read " + name, errno));
  Result r = read_input(f, name, limit, text);
  std::fclose(f);
  return r;
}

}  // namespace vorn_cli
