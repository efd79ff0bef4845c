// key_sources.cpp - the account key from a file or standard input.
#include "account/key_sources.h"

#include <cstdio>

#include "base/files.h"
#include "base/text.h"

namespace vorn_cli {

const char kNoKeyMessage[] =
    "no account key: run vorn login, or pass --api-key-file FILE, set VORN_API_KEY, or pass --settings FILE";

namespace {

// Both readers get this cap, and the size is checked again after the read, so a text beyond 4096
// bytes is refused as no key.
constexpr size_t kMaxKeyBytes = 4096;

// Why a key file's trimmed text is no API key; empty when it is one.
std::string key_problem(const std::string &key, const std::string &name) {
  if (key.empty()) return name + " is empty: it holds no API key";
  if (key[0] == '{' || key[0] == '[')
    return name + " holds JSON, not an API key: a settings file goes to --settings";
  // This check comes before the byte loop, so a multi-line file gets its own message instead of
  // the printable-ASCII one.
  if (key.find_first_of("\r\n") != std::string::npos)
    return name + " holds more than one line: it must hold the API key alone";
  // Bytes at or below the space (blanks, control characters) and from 0x7f up (DEL, non-ASCII) are
  // refused; "ab cd" fails on its space.
  for (unsigned char c : key)
    if (c <= ' ' || c >= 0x7f) return name + " must hold the API key alone, as one line of printable ASCII";
  return std::string();
}

}  // namespace

Result read_api_key_file(const std::string &path, std::string &key) {
  key.clear();
  // "-" selects standard input; name goes into every message.
  const std::string name = path == "-" ? std::string("standard input") : "the key file " + path;
  std::string text;
  Result r = path == "-" ? read_input(stdin, name, kMaxKeyBytes, text) : read_input_file(path, name, kMaxKeyBytes, text);
  if (!r.ok()) return r;
  if (text.size() > kMaxKeyBytes) return failure(VORN_E_INVALID, name + " is larger than 4 KiB: it holds no API key");
  // The text is judged trimmed, so a trailing newline passes; key is set only after every check
  // succeeds and stays empty on any failure.
  std::string why = key_problem(trimmed(text), name);
  if (!why.empty()) return failure(VORN_E_INVALID, why);
  key = trimmed(text);
  return Result();
}

}  // namespace vorn_cli
