// service_support.h - the fixture of the service operation tests: it drives
// the handler table with the recording transport and an account whose token
// holds '+' and '/', which every request URL carries percent-encoded.
#ifndef VORN_SERVICE_SUPPORT_H
#define VORN_SERVICE_SUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "canned.h"
#include "outcome.h"
#include "test_io.h"
#include "urls.h"
#include "vorn.h"

namespace svc {

using vorn_test::envelope;
using vorn_test::service_error;
using vorn_test::Json;
using vorn_test::Outcome;

inline const std::string kToken = "ab+cd/ef";
inline const std::string kTokenEnc = "ab%2Bcd%2Fef";

inline const vorn_test::Api kApi{kToken};

inline std::string pct(const std::string &s) { return vorn_test::url_encode(s); }

// One answer to an operation's one request, and how the operation must fail on it.
struct FailCase {
  vorn_test::Reply reply;
  int32_t code;
  std::string error;
};

class ServiceTest : public ::testing::Test {
 protected:
  vorn_test::TestIo io;
  std::string settings = vorn_test::settings_with_key(kToken);
  std::vector<char> area = std::vector<char>(8 << 20);

  void TearDown() override {
    EXPECT_EQ(io.outstanding(), 0u) << "transport texts left unreleased";
    EXPECT_EQ(io.bad_frees(), 0);
  }

  Outcome collect(int32_t code) { return vorn_test::outcome(code, area.data(), area.size()); }
  // Each call goes through the fixture's transport, or through the one given
  // (a fresh transport per table row keeps reply queues apart).
  Outcome validate(vorn_test::TestIo *via = nullptr) {
    vorn_io t = (via ? *via : io).table();
    return collect(kelda_get()->validate(&t, settings.c_str(), area.data(), (int32_t)area.size()));
  }
  Outcome list(const char *folder, vorn_test::TestIo *via = nullptr) {
    vorn_io t = (via ? *via : io).table();
    return collect(kelda_get()->list(&t, settings.c_str(), folder, area.data(), (int32_t)area.size()));
  }
  Outcome stream(const std::string &entry, vorn_test::TestIo *via = nullptr) {
    vorn_io t = (via ? *via : io).table();
    return collect(kelda_get()->stream_url(&t, settings.c_str(), entry.c_str(), area.data(), (int32_t)area.size()));
  }
  Outcome download(const char *config, vorn_test::TestIo *via = nullptr) {
    vorn_io t = (via ? *via : io).table();
    return collect(kelda_get()->download(&t, settings.c_str(), config, area.data(), (int32_t)area.size()));
  }
  Outcome download(const std::string &config, vorn_test::TestIo *via = nullptr) {
    return download(config.c_str(), via);
  }

  // Each case through a fresh transport that answers the one request, method
  // and url, with the case's reply: call (an operation on the transport it
  // is given) makes that request alone and fails with the case's code and
  // error, shown in the area's envelope, publishing no result.
  void expect_failures(const std::string &method, const std::string &url, const std::vector<FailCase> &cases,
                       const std::function<Outcome(vorn_test::TestIo *)> &call) {
    for (const FailCase &c : cases) {
      SCOPED_TRACE(c.error);
      vorn_test::TestIo fresh;
      fresh.on(method, url, c.reply);
      Outcome o = call(&fresh);
      EXPECT_EQ(o.code, c.code);
      EXPECT_EQ(o.dst, envelope(c.error));
      EXPECT_EQ(o.error, c.error);
      EXPECT_EQ(o.result, "");
      EXPECT_EQ(fresh.count(), 1u);
      EXPECT_EQ(fresh.outstanding(), 0u);
    }
  }

  std::vector<std::string> urls() const {
    std::vector<std::string> r;
    for (const auto &q : io.requests()) r.push_back(q.method + " " + q.url);
    return r;
  }
};

}  // namespace svc

#endif  // VORN_SERVICE_SUPPORT_H
