// The token of the settings must never leak into what a host is shown. Each
// case drives one failure path with a 40-character token holding '+' and '/'
// (so that its percent-encoded form differs), through a transport that
// echoes the request URL, the token and its encoded form back in its error
// texts and error documents, as a careless proxy or service might.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canned.h"
#include "test_io.h"
#include "urls.h"
#include "vorn.h"

namespace {

const std::string kToken = "Zq8+Lm/Tx3+Rv9/Kd2+Wp7/Hs4+Nc6/Bf1+Yg5/J";
const std::string kEnc = "Zq8%2BLm%2FTx3%2BRv9%2FKd2%2BWp7%2FHs4%2BNc6%2FBf1%2BYg5%2FJ";
const std::string kMagnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
const std::string kTorrentFile = vorn_test::canned("show.torrent");

std::string replace_all(std::string s, const std::string &from, const std::string &to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

// {url}, {token} and {enc} in a template become the request URL, the token
// and its encoded form.
std::string expand(const std::string &tpl, const std::string &url) {
  return replace_all(replace_all(replace_all(tpl, "{url}", url), "{token}", kToken), "{enc}", kEnc);
}

struct Route {
  std::string method;  // "GET", "POST"
  std::string part;    // matched anywhere in the URL
  int rc;              // non-zero: a transport failure with body as its error text
  int32_t status;
  std::string body;
};

// The recording transport answering from the first route whose part the URL
// holds, with {url} in the answer replaced by the request URL; anything else
// fails with an error that echoes the URL.
void echo_routes(vorn_test::TestIo &io, std::vector<Route> routes) {
  io.respond([routes](const vorn_test::Request &q) {
    for (const Route &r : routes) {
      if (r.method != q.method || q.url.find(r.part) == std::string::npos) continue;
      if (r.rc != 0) return vorn_test::Reply{r.rc, 0, std::nullopt, expand(r.body, q.url)};
      return vorn_test::ok(r.status, expand(r.body, q.url));
    }
    return vorn_test::fail(expand("unexpected request {url}", q.url));
  });
}

// The ways the step under test goes wrong, each echoing the secrets.
std::vector<Route> failures(const std::string &method, const std::string &part) {
  return {
      {method, part, -1, 0, "could not reach {url}\nretry later"},
      {method, part, -1, 0, "   {token} rejected by {enc}"},
      {method, part, 0, 401, "{\"error\":\"bad token {token} {enc} at {url}\",\"error_code\":8}"},
      {method, part, 0, 503, "<html>{token} {enc}</html>"},
      {method, part, 0, 418, "{\"error\":\"{enc}\",\"error_code\":1}"},
      {method, part, 0, 200, "{\"error\":\"{url}\",\"error_code\":25}"},
  };
}

const std::string kInfoReady =
    "{\"id\":\"T1\",\"status\":\"downloaded\",\"files\":[{\"id\":1,\"path\":\"/a.mkv\",\"bytes\":7}],"
    "\"links\":[\"https://hoster.example/{token}/a\"]}";
const std::string kInfoBusy =
    "{\"id\":\"T1\",\"status\":\"downloading\",\"files\":[{\"id\":1,\"path\":\"/a.mkv\",\"bytes\":7}],\"links\":[]}";

// The answers of a download flow that gets as far as the step under test.
std::vector<Route> flow(bool ready) {
  return {
      {"POST", "/torrents/addMagnet", 0, 201, "{\"id\":\"T1\"}"},
      {"POST", "/torrents/addTorrent", 0, 201, "{\"id\":\"T1\"}"},
      {"GET", "/torrents/info/", 0, 200, ready ? kInfoReady : kInfoBusy},
      {"POST", "/torrents/selectFiles/", 0, 204, ""},
      {"GET", "/torrents/delete/", 0, 204, ""},
      {"GET", "files.example", 0, 200, kTorrentFile},
  };
}

enum class Op { validate, list, stream, download };

struct Step {
  const char *name;
  Op op;
  std::string arg;  // folder, entry or config; {token} and {enc} expanded
  std::string method;
  std::string part;
  std::vector<Route> rest;  // answers for the steps before
};

void PrintTo(const Step &s, std::ostream *os) { *os << s.name; }

std::vector<Step> steps() {
  const std::string magnet = "{\"Link\":\"" + kMagnet + "\"}";
  const std::string keep = "{\"Link\":\"" + kMagnet + "\",\"KeepInstantOnly\":true}";
  const std::string probe = "{\"Link\":\"https://files.example/{enc}/{token}/get?apikey={token}&x=1\"}";
  return {
      {"validate", Op::validate, "", "GET", "/user", {}},
      {"list_torrents", Op::list, "torrents", "GET", "/torrents?", {}},
      {"list_downloads", Op::list, "downloads", "GET", "/downloads?", {}},
      {"list_transfer", Op::list, "tT1", "GET", "/torrents/info/", {}},
      {"list_transfer_named_by_token", Op::list, "t{token}", "GET", "/torrents/info/", {}},
      {"list_folder_named_by_token", Op::list, "x{token}/{enc}", "GET", "/nothing", {}},
      {"stream", Op::stream, "{\"locator\":\"https://hoster.example/{token}/{enc}\"}", "POST", "/unrestrict/link", {}},
      {"download_add_magnet", Op::download, magnet, "POST", "/torrents/addMagnet", flow(true)},
      {"download_describe", Op::download, magnet, "GET", "/torrents/info/", flow(true)},
      {"download_select", Op::download, magnet, "POST", "/torrents/selectFiles/", flow(true)},
      {"download_unrestrict", Op::download, magnet, "POST", "/unrestrict/link", flow(true)},
      {"download_delete", Op::download, keep, "GET", "/torrents/delete/", flow(false)},
      {"download_probe", Op::download, probe, "GET", "files.example", flow(true)},
      {"download_add_torrent", Op::download, probe, "POST", "/torrents/addTorrent", flow(true)},
  };
}

const std::vector<std::string> &settings_variants() {
  static const std::vector<std::string> k = {
      vorn_test::settings_with_key(kToken),
      "{\"ClientId\":\"cid\",\"ClientSecret\":\"cs\",\"refresh_token\":\"rt\",\"access_token\":\" " + kToken + " \"}",
  };
  return k;
}

void expect_clean(const std::string &text, const std::string &where) {
  EXPECT_EQ(text.find(kToken), std::string::npos) << where << ": " << text;
  EXPECT_EQ(text.find(kEnc), std::string::npos) << where << ": " << text;
}

int32_t run(Op op, const vorn_io *io, const std::string &settings, const std::string &arg, char *dst, int32_t len) {
  const vorn_handler *h = kelda_get();
  switch (op) {
    case Op::validate:
      return h->validate(io, settings.c_str(), dst, len);
    case Op::list:
      return h->list(io, settings.c_str(), arg.c_str(), dst, len);
    case Op::stream:
      return h->stream_url(io, settings.c_str(), arg.c_str(), dst, len);
    case Op::download:
      return h->download(io, settings.c_str(), arg.c_str(), dst, len);
  }
  return 0;
}

class Secrets : public ::testing::TestWithParam<Step> {
 protected:
  void SetUp() override { vorn_allow_writes(1); }
  void TearDown() override { vorn_allow_writes(0); }
};

TEST_P(Secrets, NoFailureShowsTheToken) {
  const Step &s = GetParam();
  std::string arg = expand(s.arg, "");
  for (const std::string &settings : settings_variants()) {
    for (const Route &failure : failures(s.method, s.part)) {
      vorn_test::TestIo echo;
      std::vector<Route> routes{failure};
      routes.insert(routes.end(), s.rest.begin(), s.rest.end());
      echo_routes(echo, routes);
      vorn_io io = echo.table();
      char dst[4096] = "";
      int32_t code = run(s.op, &io, settings, arg, dst, sizeof dst);
      std::string where = std::string(s.name) + " with " + failure.body.substr(0, 24);
      if (code == VORN_OK) continue;  // a 2xx the flow took as an answer
      EXPECT_NE(std::string(dst), "") << where;
      expect_clean(dst, where);
      expect_clean(vorn_last_error(), where);
      EXPECT_TRUE(echo.all_returned()) << where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, Secrets, ::testing::ValuesIn(steps()),
                         [](const ::testing::TestParamInfo<Step> &i) { return std::string(i.param.name); });

// The same through the flat surface and the scripted transport.
TEST(SecretsFlat, ScriptedFailuresShowNoToken) {
  const std::string settings = settings_variants()[0];
  const std::string user = vorn_test::Api(kToken).user();
  vorn_fake_reset();
  vorn_use_fake();
  char dst[4096];
  const std::vector<std::string> errors = {expand("refused {url}", user), expand("{token}|{enc}", user)};
  for (const std::string &e : errors) {
    vorn_fake_fail("GET", user.c_str(), e.c_str());
    EXPECT_EQ(vorn_validate(settings.c_str(), dst, sizeof dst), VORN_E_TRANSPORT);
    expect_clean(dst, "scripted failure");
    expect_clean(vorn_last_error(), "scripted failure");
  }
  vorn_fake_set("GET", user.c_str(), 403, expand("{\"error\":\"{token} {enc}\",\"error_code\":14}", user).c_str());
  EXPECT_EQ(vorn_validate(settings.c_str(), dst, sizeof dst), VORN_E_AUTH);
  expect_clean(dst, "scripted 403");
  expect_clean(vorn_last_error(), "scripted 403");
  // Without an area the error is only published.
  EXPECT_EQ(vorn_list(settings.c_str(), ("x" + kToken).c_str(), nullptr, 0), VORN_E_NOT_FOUND);
  expect_clean(vorn_last_error(), "flat folder");
  vorn_fake_reset();
  vorn_set_io(nullptr);
}

// An error text is cut to the room it is given (the decoded service error,
// a transport's first line): a token standing across the cut must not leave
// its first bytes visible either.
TEST(SecretsCut, TokenCutAtTheEndOfAnAreaLeavesNoPrefix) {
  const std::string settings = settings_variants()[0];
  const std::string prefix = kToken.substr(0, 4);
  const std::string enc_prefix = kEnc.substr(0, 4);
  for (const std::string &secret : {kToken, kEnc}) {
    for (size_t pad = 440; pad <= 520; ++pad) {
      const std::string text(pad, 'p');
      vorn_test::TestIo echo;
      echo_routes(echo, {{"GET", "/user", 0, 401, "{\"error\":\"" + text + secret + "\",\"error_code\":8}"},
                         {"GET", "/torrents?", -1, 0, text.substr(0, pad - 300) + secret}});
      vorn_io io = echo.table();
      char dst[4096];
      for (const char *folder : {"", "torrents"}) {
        int32_t code = folder[0] ? kelda_get()->list(&io, settings.c_str(), folder, dst, sizeof dst)
                                 : kelda_get()->validate(&io, settings.c_str(), dst, sizeof dst);
        EXPECT_NE(code, VORN_OK);
        std::string where = "pad " + std::to_string(pad) + (folder[0] ? " (transport line)" : " (service error)");
        for (const std::string &shown : {std::string(dst), std::string(vorn_last_error())}) {
          EXPECT_EQ(shown.find(prefix), std::string::npos) << where << ": " << shown;
          EXPECT_EQ(shown.find(enc_prefix), std::string::npos) << where << ": " << shown;
        }
      }
    }
  }
}

TEST(SecretsRedact, CredentialsNeverSurviveRedaction) {
  const std::vector<std::string> urls = {
      "https://api.example.test/rest/1.0/user?auth_token={token}",
      "https://api.example.test/rest/1.0/user?AUTH_TOKEN={enc}&x=1",
      "https://h.example/p?a=1&apikey={token}#frag",
      "https://h.example/p?ApiKey={enc}",
      "https://h.example/p?x=1&TOKEN={token}?more",
      "https://me:{enc}@h.example/p",
      "https://{enc}@h.example/p?token={enc}",
      "h.example/p&token={token}",
  };
  for (const std::string &tpl : urls) {
    std::string url = expand(tpl, "");
    expect_clean(vorn_redact(url.c_str()), url);
  }
}

}  // namespace
