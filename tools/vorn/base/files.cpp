// files.cpp - reading the files the tool is given.
#include "base/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vorn_cli {

std::string errno_text(const std::string &what, int err) { return what + ": " + std::strerror(err); }

Result read_input_file(const std::string &path, const char *what, size_t limit, std::string &text) {
  const std::string name = std::string("cannot read ") + what + " " + path;
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return failure(VORN_E_INVALID, name + ": it is a directory");
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return failure(VORN_E_INVALID, errno_text(name, errno));
  text.assign(limit + 1, '\0');
  size_t n = std::fread(&text[0], 1, text.size(), f);
  bool failed = std::ferror(f) != 0;
  int err = errno;
  std::fclose(f);
  if (failed) return failure(VORN_E_INVALID, errno_text(name, err));
  text.resize(n);
  return Result();
}

}  // namespace vorn_cli
