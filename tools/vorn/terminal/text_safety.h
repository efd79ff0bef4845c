// text_safety.h - text from a server made safe to show: nothing it sends may
// steer a terminal or hide what a line says, and no credential that a link
// carries reaches a log.
#ifndef VORN_TOOL_TEXT_SAFETY_H
#define VORN_TOOL_TEXT_SAFETY_H

#include <cstddef>
#include <string>

namespace vorn_cli {

// The text with everything that could steer a terminal or hide characters
// written as a visible escape; printable text (any script) stays as it is:
//   - a C0 control (TAB, LF, CR and ESC included) or DEL: \xHH (\x1b, \x09);
//   - a byte that is not part of valid UTF-8: \xHH (\xff, \x9b);
//   - a code point that is a control (the C1 controls U+0080 to U+009F), an
//     invisible format character (Unicode category Cf: the bidirectional
//     overrides, isolates and marks, zero-width characters, U+00AD, U+FEFF,
//     ...) or a line or paragraph separator: \uHHHH, or \UHHHHHHHH above U+FFFF;
//   - a backslash: \\, so that every escape reads back unambiguously.
// Hex digits are lower case.
std::string terminal_safe(const std::string &text);

// Columns the text takes on a terminal: wide (East Asian) characters count
// two, combining marks none, every other character one.
size_t display_width(const std::string &text);

// The text with the value of every query parameter that looks like a
// credential replaced by ***, as vorn_redact masks the account token:
// "?passkey=abc&x=1" becomes "?passkey=***&x=1". Every line the tool prints
// about a request, a link or a failure goes through it. The names (any case,
// shown in lower case): auth_token, token, access_token, refresh_token,
// apikey, api_key, key, passkey, authkey, rsskey, torrent_pass, pass,
// password, auth, secret, client_secret, code, device_code, sig, signature
// and x-amz-signature. A parameter starts after '?' or '&' (also written %3F
// or %26, as in a link inside a link); its value ends at '&', '#', white
// space, a quote, '<', '>', "%26", or a ':' that ends a word.
std::string mask_credentials(const std::string &text);

// A line about a request, a link or a failure as the tool shows it:
// credentials masked, then escaped.
std::string safe_to_show(const std::string &text);

// A JSON text with the same characters written as \u escapes (surrogate
// pairs above U+FFFF) that terminal_safe escapes, DEL included, and every byte
// that is not valid UTF-8 as \ufffd. The result is the same JSON value where
// the input was valid; every other byte stays as it is.
std::string json_safe(const std::string &json);

}  // namespace vorn_cli

#endif  // VORN_TOOL_TEXT_SAFETY_H
