// settings.cpp - the account settings, built as data and written once.
#include "account/settings.h"

#include <yyjson.h>

#include <cstdlib>
#include <new>
#include <utility>

#include "account/key_sources.h"
#include "account/stored_login.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "transport/host_name.h"

namespace vorn_cli {

namespace {

// One mebibyte: the plug-in's limit. A larger file keeps one byte more, so
// that the plug-in sees that it is too large.
constexpr size_t kSettingsReadLimit = 1024 * 1024;

// A setting's value as the plug-in reads it: up to a NUL byte, its first cut
// bytes, trimmed.
std::string as_setting(const std::string &value, size_t cut = std::string::npos) {
  return trimmed(value.substr(0, value.find('\0')).substr(0, cut));
}

// A setting of a settings object as the plug-in reads it: the first member
// with the key, a string, integer or boolean; empty when there is none.
std::string setting_text(yyjson_val *root, const char *key, size_t cut = std::string::npos) {
  yyjson_val *v = yyjson_obj_get(root, key);
  if (yyjson_is_bool(v)) return yyjson_get_bool(v) ? "true" : "false";
  return as_setting(json_text(root, key), cut);
}

// The members of the settings the tool reads, as the plug-in reads them.
struct Members {
  std::string api_key, client_id, client_secret, refresh_token, access_token, host;
};

Members members_of(yyjson_val *root) {
  Members m;
  if (!yyjson_is_obj(root)) return m;
  m.api_key = setting_text(root, "APIKey");
  m.client_id = setting_text(root, "ClientId");
  m.client_secret = setting_text(root, "ClientSecret");
  m.refresh_token = setting_text(root, "refresh_token");
  if (m.refresh_token.empty()) m.refresh_token = setting_text(root, "RefreshToken");
  m.access_token = setting_text(root, "access_token", kMaxAccessTokenBytes);
  m.host = setting_text(root, "Host");
  if (m.host.empty()) m.host = setting_text(root, "REALDEBRIDHost");
  return m;
}

Settings settings_of(std::string json, const Members &m) {
  bool oauth = !m.client_id.empty() && !m.client_secret.empty() && !m.refresh_token.empty();
  std::string token = !m.api_key.empty() ? m.api_key : oauth ? m.access_token : std::string();
  return Settings{std::move(json), m.host, token};
}

// The settings' text, written once; the bytes of a key as they were given
// (the plug-in judges one that is no UTF-8).
std::string written(const JsonObject &settings) {
  std::string text = settings.write();
  if (text.empty()) throw std::bad_alloc();
  return text;
}

// Puts "key":value first in the text of a settings object. The plug-in takes
// the first member of a name, so the command line wins over the file. The
// user's text stays as it is otherwise: the plug-in judges it.
std::string with_member(const std::string &settings, const char *key, const std::string &value) {
  size_t open = settings.find_first_not_of(" \t\r\n");
  if (open == std::string::npos || settings[open] != '{') return settings;  // the plug-in rejects it
  size_t next = settings.find_first_not_of(" \t\r\n", open + 1);
  bool empty = next != std::string::npos && settings[next] == '}';
  std::string member = json_quote(key) + ":" + json_quote(value) + (empty ? "" : ",");
  return settings.substr(0, open + 1) + member + settings.substr(open + 1);
}

Result file_settings(const AccountOptions &o, const std::string &key, bool key_given, Settings &out) {
  std::string text;
  Result r = read_input_file(o.settings_file, "the settings file " + o.settings_file, kSettingsReadLimit, text);
  if (!r.ok()) return r;
  JsonDoc doc = read_json(text);
  Members m = members_of(json_root(doc));
  bool object = yyjson_is_obj(json_root(doc));
  if (key_given) {
    text = with_member(text, "APIKey", key);
    if (object) m.api_key = as_setting(key);
  }
  if (o.host_given) {
    text = with_member(text, "Host", o.host);
    if (object) m.host = as_setting(o.host);
  }
  out = settings_of(text, m);
  return Result();
}

Settings key_settings(const AccountOptions &o, const std::string &key) {
  Members m;
  m.api_key = as_setting(key);
  JsonObject json;
  if (o.host_given) {
    json.text("Host", o.host);
    m.host = as_setting(o.host);
  }
  return settings_of(written(json.text("APIKey", key)), m);
}

}  // namespace

Result build_settings(const AccountOptions &o, StoredLogin &login, Settings &out) {
  std::string key = o.api_key;
  bool key_given = o.key_given;
  if (!o.api_key_file.empty()) {
    Result r = read_api_key_file(o.api_key_file, key);
    if (!r.ok()) return r;
    key_given = true;
  }
  if (!o.settings_file.empty()) return file_settings(o, key, key_given, out);
  const char *env = std::getenv("VORN_API_KEY");
  if (!key_given && env && *env) {
    key = env;
    key_given = true;
  }
  if (key_given) {
    out = key_settings(o, key);
    return Result();
  }
  Result loaded = login.load();
  if (loaded.code == VORN_E_NOT_FOUND) return failure(VORN_E_INVALID, kNoKeyMessage);
  if (!loaded.ok()) return loaded;
  // The login's tokens go to its own host only, never to another one named here.
  if (o.host_given && host_key(o.host) != host_key(login.host()))
    return failure(VORN_E_INVALID,
                   no_login_for(o.host, login.host()) + ": vorn login --host " + o.host + " makes one");
  out = login.settings();
  return Result();
}

Settings login_settings(const Credentials &c) {
  Members m;
  m.client_id = as_setting(c.client_id);
  m.client_secret = as_setting(c.client_secret);
  m.refresh_token = as_setting(c.refresh_token);
  m.access_token = as_setting(c.access_token, kMaxAccessTokenBytes);
  m.host = as_setting(c.host);
  return settings_of(written(JsonObject()
                                 .text("ClientId", c.client_id)
                                 .text("ClientSecret", c.client_secret)
                                 .text("refresh_token", c.refresh_token)
                                 .text("access_token", c.access_token)
                                 .text("Host", c.host)),
                     m);
}

}  // namespace vorn_cli
