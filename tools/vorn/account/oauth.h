// oauth.h - the service's OAuth2 device flow for open-source tools, its token
// refresh and the logout request, sent through the tool's own transport.
#ifndef VORN_TOOL_OAUTH_H
#define VORN_TOOL_OAUTH_H

#include <cstdint>
#include <string>

#include "base/result.h"
#include "vorn.h"

namespace vorn_cli {

// The client id the service publishes for open-source apps.
extern const char kPublishedClientId[];
// The grant type of the token request, for the device code and the refresh alike.
extern const char kDeviceGrantType[];

// Bounds of the numbers a device code answer gives: polls come at least a
// second and at most a minute apart, and a code is waited for an hour at most.
constexpr double kMinPollIntervalS = 1;
constexpr double kMaxPollIntervalS = 60;
constexpr double kMaxCodeLifetimeS = 3600;
// The longest lifetime taken from a token answer: ten years.
constexpr long long kMaxTokenLifetimeS = 10LL * 365 * 24 * 3600;

struct DeviceCode {
  std::string device_code;
  std::string user_code;
  std::string verification_url;
  double interval_s = 5;       // within kMinPollIntervalS..kMaxPollIntervalS
  double expires_in_s = 1800;  // within 0..kMaxCodeLifetimeS
};

// A token answer as it came: either token may be missing or unusable
// (token_problem says); expires_in_s is within 0..kMaxTokenLifetimeS (a
// negative, missing or unreadable expires_in counts as 0: ends at once).
struct TokenSet {
  std::string access_token;
  std::string refresh_token;
  long long expires_in_s = 0;
};

// Whether the access token of an answer can be used: VORN_E_FAILED, saying
// why, for no access token or one longer than the plug-in takes (255 bytes:
// refused, not cut).
Result check_access_token(const TokenSet &t);

// Every request returns VORN_OK; VORN_E_AUTH when the service refuses (any
// 4xx answer but 429, as OAuth refuses a code not yet authorized, a refresh
// token no longer valid, a disabled access token); VORN_E_RATE_LIMITED
// (429); VORN_E_TRANSPORT (no answer, a 5xx); VORN_E_FAILED (an answer that
// is not the expected JSON). A failure's line shows its URL redacted.
// host is the REST API's host ("name" or "name:port"): the OAuth endpoints
// live on it, at https://<host>/oauth/v2/...

// GET /oauth/v2/device/code?client_id=<published>&new_credentials=yes
Result request_device_code(const vorn_io *io, const std::string &host, DeviceCode &out);

// GET /oauth/v2/device/credentials: VORN_E_AUTH while the user has not authorized yet.
Result poll_device_credentials(const vorn_io *io, const std::string &host, const std::string &device_code,
                               std::string &client_id, std::string &client_secret);

// POST /oauth/v2/token with the user's client, code = the device code or the
// refresh token. VORN_OK for any JSON object answered with 2xx, with what it holds.
Result request_tokens(const vorn_io *io, const std::string &host, const std::string &client_id,
                      const std::string &client_secret, const std::string &code, TokenSet &out);

// GET /rest/1.0/disable_access_token, authenticated with the token.
Result disable_access_token(const vorn_io *io, const std::string &host, const std::string &access_token);

// The URL as it may be shown: the plug-in's redaction (set_base_redactor),
// then the OAuth secrets (code, client_secret, refresh_token, access_token,
// device_code) masked as "name=***". The text lives in the calling thread
// until its next call. Usable as CurlSettings::redact.
const char *redact_oauth_url(const char *url);
void set_base_redactor(const char *(*redact)(const char *url));

}  // namespace vorn_cli

#endif  // VORN_TOOL_OAUTH_H
