// tool_support.h - what the tool's unit tests share: the plug-in as the tool
// sees it, from the library linked into the test, and temporary homes.
#ifndef VORN_TOOL_TEST_SUPPORT_H
#define VORN_TOOL_TEST_SUPPORT_H

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "service/plugin.h"
#include "vorn.h"

namespace vorn_tool_test {

// The plug-in's exports, taken from the library the test links rather than
// loaded with dlopen.
inline vorn_cli::Plugin linked_plugin() {
  vorn_cli::Plugin p;
  p.path = "(linked)";
  p.table = kelda_get();
  p.allow_writes = vorn_allow_writes;
  p.result_json = vorn_result_json;
  p.last_error = vorn_last_error;
  p.redact = vorn_redact;
  p.version = vorn_version;
  p.base_url = vorn_base_url;
  p.is_torrent_file = vorn_is_torrent_file;
  p.is_magnet_link = vorn_is_magnet_link;
  return p;
}

// A folder of its own for the test's lifetime.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-tool-XXXXXX").string();
    path_ = mkdtemp(&pattern[0]) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Sets (or with no value unsets) an environment variable until it goes.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, std::optional<std::string> value) : name_(name) {
    const char *old = std::getenv(name);
    if (old) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  const char *name_;
  std::optional<std::string> old_;
};

inline void write_file(const std::string &path, const std::string &text, mode_t mode = 0600) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  chmod(path.c_str(), mode);
}

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline mode_t mode_of(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace vorn_tool_test

#endif  // VORN_TOOL_TEST_SUPPORT_H
