// urls.h - the settings of an account and the request URLs the library sends
// for it: the API root, the path, the token as the first query value, then the
// request's own values, each percent-encoded (unreserved bytes stay, every
// other byte becomes %XX).
#ifndef VORN_TEST_URLS_H
#define VORN_TEST_URLS_H

#include <string>

#include "vorn.h"

namespace vorn_test {

// The service's API root as vorn_base_url() must give it. Every other test
// takes the root from the library or from a "Host" setting.
inline constexpr char kServiceBase[] = "https://api.real-debrid.com/rest/1.0";

inline std::string url_encode(const std::string &text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The text a percent-encoded value stands for.
inline std::string url_decode(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Settings JSON with the given API key (and optional extra members, already JSON).
inline std::string settings_with_key(const std::string &key, const std::string &extra = "") {
  std::string s = "{\"APIKey\":\"" + key + "\"";
  if (!extra.empty()) s += "," + extra;
  return s + "}";
}

// The API root a "Host" setting names.
inline std::string base_for_host(const std::string &host) { return "https://" + host + "/rest/1.0"; }

// The request URLs of one account: its token, and the API root of its
// settings (the library's own unless a host is given).
class Api {
 public:
  explicit Api(const std::string &token) : base_(vorn_base_url()), auth_("?auth_token=" + url_encode(token)) {}
  Api(const std::string &token, const std::string &host)
      : base_(base_for_host(host)), auth_("?auth_token=" + url_encode(token)) {}

  const std::string &base() const { return base_; }
  // path with the token: base + path + "?auth_token=<token>".
  std::string url(const std::string &path) const { return base_ + path + auth_; }
  // path followed by id as one percent-encoded path segment, then the token.
  std::string url(const std::string &path, const std::string &id) const {
    return base_ + path + url_encode(id) + auth_;
  }
  // The URL as published in error texts: the token masked.
  std::string shown(const std::string &path) const { return base_ + path + "?auth_token=***"; }

  std::string user() const { return url("/user"); }
  // One page of the transfers ("/torrents") or downloads ("/downloads") list.
  std::string page(const std::string &path, int page) const {
    return url(path) + "&limit=5000&page=" + std::to_string(page);
  }
  std::string info(const std::string &id) const { return url("/torrents/info/", id); }
  std::string select(const std::string &id) const { return url("/torrents/selectFiles/", id); }
  std::string remove(const std::string &id) const { return url("/torrents/delete/", id); }
  std::string add_torrent() const { return url("/torrents/addTorrent"); }
  // Form POSTs, keyed by URL and form body as the recording transport routes them.
  std::string add_magnet(const std::string &magnet) const {
    return url("/torrents/addMagnet") + "&magnet=" + url_encode(magnet);
  }
  std::string unrestrict(const std::string &link) const {
    return url("/unrestrict/link") + "&link=" + url_encode(link);
  }

 private:
  std::string base_;
  std::string auth_;
};

}  // namespace vorn_test

#endif  // VORN_TEST_URLS_H
