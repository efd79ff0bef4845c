// settings.cpp - the account settings and the tool's input files.
#include "account/settings.h"

#include <sys/stat.h>
#include <yyjson.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "session/host.h"
#include "service/input_checks.h"

namespace vorn_cli {

namespace {

// One mebibyte and a byte: enough for the plug-in to see that a larger file is too large.
constexpr size_t kSettingsReadLimit = 1024 * 1024 + 1;

// Puts "key":value first in a settings object. The plug-in takes the first
// member of a name, so the command line wins over the file.
std::string with_member(const std::string &settings, const char *key, const std::string &value) {
  size_t open = settings.find_first_not_of(" \t\r\n");
  if (open == std::string::npos || settings[open] != '{') return settings;  // the plug-in rejects it
  size_t next = settings.find_first_not_of(" \t\r\n", open + 1);
  bool empty = next != std::string::npos && settings[next] == '}';
  std::string member = json_quote(key) + ":" + json_quote(value) + (empty ? "" : ",");
  return settings.substr(0, open + 1) + member + settings.substr(open + 1);
}

// A setting's text as the plug-in reads it: the first member with the key,
// a string, integer or boolean, trimmed; empty when there is none.
std::string setting_text(yyjson_val *root, const char *key, size_t cut = std::string::npos) {
  yyjson_val *v = yyjson_obj_get(root, key);
  std::string text;
  if (yyjson_is_str(v)) text.assign(yyjson_get_str(v), strnlen(yyjson_get_str(v), yyjson_get_len(v)));
  else if (yyjson_is_int(v)) text = std::to_string(static_cast<long long>(yyjson_get_sint(v)));
  else if (yyjson_is_bool(v)) text = yyjson_get_bool(v) ? "true" : "false";
  text = text.substr(0, cut);
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

std::string read_input_file(const std::string &path, const char *what, size_t limit) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw invalid_input(std::string("cannot read ") + what + " " + path + ": it is a directory");
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) throw invalid_input(std::string("cannot read ") + what + " " + path + ": " + std::strerror(errno));
  std::string text(limit + 1, '\0');
  size_t n = std::fread(&text[0], 1, text.size(), f);
  bool failed = std::ferror(f) != 0;
  int err = errno;
  std::fclose(f);
  if (failed) throw invalid_input(std::string("cannot read ") + what + " " + path + ": " + std::strerror(err));
  text.resize(n);
  return text;
}

std::string build_settings(const GlobalOptions &o, StoredLogin &login) {
  std::string key = o.api_key;
  bool key_given = o.key_given;
  if (!o.api_key_file.empty()) {
    std::string why;
    if (!read_api_key_file(o.api_key_file, key, why)) throw invalid_input(why);
    key_given = true;
  }
  std::string settings;
  if (!o.settings_file.empty()) {
    // A file over 1 MiB keeps one byte more, so the plug-in sees that it is too large.
    settings = read_input_file(o.settings_file, "the settings file", kSettingsReadLimit - 1);
    if (key_given) settings = with_member(settings, "APIKey", key);
  } else {
    const char *env = std::getenv("VORN_API_KEY");
    if (!key_given && env && *env) {
      key = env;
    } else if (!key_given) {
      std::string why;
      if (!login.load(why)) throw invalid_input(why.empty() ? kNoKeyMessage : why);
      // The login's tokens go to its own host only, never to another one named here.
      if (o.host_given && host_key(o.host) != host_key(login.host()))
        throw invalid_input(no_login_for(o.host, login.host()) + ": vorn login --host " + o.host + " makes one");
      return login.settings();
    }
    settings = "{\"APIKey\":" + json_quote(key) + "}";
  }
  if (o.host_given) settings = with_member(settings, "Host", o.host);
  return settings;
}

std::string api_host(const Plugin &p, const std::string &settings) {
  std::string host;
  yyjson_doc *doc = yyjson_read(settings.data(), settings.size(), 0);
  yyjson_val *root = yyjson_doc_get_root(doc);
  if (yyjson_is_obj(root)) {
    host = setting_text(root, "Host");
    if (host.empty()) host = setting_text(root, "REALDEBRIDHost");
  }
  yyjson_doc_free(doc);
  return host.empty() ? default_api_host(p) : host;
}

std::string settings_token(const std::string &settings) {
  std::string token;
  yyjson_doc *doc = yyjson_read(settings.data(), settings.size(), 0);
  yyjson_val *root = yyjson_doc_get_root(doc);
  if (yyjson_is_obj(root)) {
    token = setting_text(root, "APIKey");
    std::string refresh = setting_text(root, "refresh_token");
    if (refresh.empty()) refresh = setting_text(root, "RefreshToken");
    bool oauth = !setting_text(root, "ClientId").empty() && !setting_text(root, "ClientSecret").empty() &&
                 !refresh.empty();
    if (token.empty() && oauth) token = setting_text(root, "access_token", 255);
  }
  yyjson_doc_free(doc);
  return token;
}

}  // namespace vorn_cli
