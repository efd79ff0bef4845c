// links.cpp - checks of the links and entries the tool hands the plug-in.
#include "service/links.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>

#include "base/text.h"

namespace vorn_cli {

namespace {

const char kScheme[] = "magnet:?";
const char kTopic[] = "xt=urn:btih:";

// The scheme and the first topic in lower case.
void lower_magnet_names(std::string &link) {
  // Only the first occurrence of the topic is lowered, as find_nocase stops there; both
  // replacements keep the length, so offsets stay valid.
  if (starts_with_nocase(link, kScheme)) link.replace(0, std::strlen(kScheme), kScheme);
  size_t xt = find_nocase(link, kTopic);
  if (xt != std::string::npos) link.replace(xt, std::strlen(kTopic), kTopic);
}

// What makes link, its names in lower case, no magnet link the plug-in takes.
std::string magnet_fault(const std::string &link) {
  // Runs only after the plug-in refused; once scheme and topic are both present, the reason left
  // to give is the hash, with its length and text.
  if (link.compare(0, std::strlen(kScheme), kScheme) != 0) return "it does not start with magnet:?";
  size_t xt = link.find(kTopic);
  if (xt == std::string::npos) return "it has no xt=urn:btih: (BitTorrent info-hash)";
  size_t start = xt + std::strlen(kTopic);
  std::string hash = link.substr(start, link.find('&', start) - start);
  return "its info-hash must be 40 hex or 32 base32 characters, not " + std::to_string(hash.size()) +
         " characters \"" + hash + "\"";
}

}  // namespace

LinkKind link_kind(const std::string &link) {
  // Any "://" counts as a URL here, so check_url is where a non-web scheme gets refused.
  if (starts_with_nocase(link, "magnet:")) return LinkKind::kMagnet;
  if (link.find("://") != std::string::npos || starts_with_nocase(link, "http:") || starts_with_nocase(link, "https:"))
    return LinkKind::kUrl;
  return LinkKind::kFile;
}

Result check_magnet(const Plugin &p, std::string &link) {
  // The check runs on a copy; link takes the lowered form only when the plug-in accepts it, so a
  // refused link stays as it was given.
  std::string lowered = link;
  lower_magnet_names(lowered);
  if (!p.is_magnet_link(lowered.c_str()))
    return failure(VORN_E_INVALID, "LINK is not a valid magnet link: " + magnet_fault(lowered));
  link = lowered;
  return Result();
}

Result check_url(const std::string &link) {
  std::unique_ptr<CURLU, void (*)(CURLU *)> url(curl_url(), curl_url_cleanup);
  if (!url) return failure(VORN_E_INVALID, "out of memory");
  // CURLU_NON_SUPPORT_SCHEME lets other schemes parse, so the scheme check below can name them.
  CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, link.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return failure(VORN_E_INVALID, std::string("LINK is not a valid URL: ") + curl_url_strerror(rc));
  char *scheme = nullptr;
  char *host = nullptr;
  curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0);
  bool web = scheme && (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0);
  std::string scheme_text = scheme ? scheme : "";
  curl_free(scheme);
  if (!web)
    return failure(VORN_E_INVALID, "LINK's scheme is " + scheme_text +
                                       ": only magnet links, http(s) URLs and local torrent files can be added");
  // libcurl reads "https:///x" as the host x; a person meant something else.
  size_t authority = link.find("://");
  if (authority == std::string::npos || link.compare(authority + 3, 1, "/") == 0 || authority + 3 == link.size())
    return failure(VORN_E_INVALID, "LINK is not a valid http(s) URL: it has no host");
  bool has_host = curl_url_get(url.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host;
  curl_free(host);
  if (!has_host) return failure(VORN_E_INVALID, "LINK is not a valid http(s) URL: it has no host");
  return Result();
}

Result entry_argument(const std::string &arg, std::string &entry) {
  // Leading whitespace is skipped to find the first real character; an empty or all-blank argument
  // has none and is refused.
  size_t first = arg.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && (arg[first] == '{' || arg[first] == '[' || arg[first] == '"')) {
    entry = arg;
  } else if (arg.find("://") != std::string::npos) {
    // A bare link is wrapped as the entry's "link" member, with json_quote supplying the quoting.
    entry = "{\"link\":" + json_quote(arg) + "}";
  } else {
    return failure(VORN_E_INVALID, "ENTRY is neither a JSON entry (as vorn ls --json prints it) nor a link");
  }
  return Result();
}

}  // namespace vorn_cli
