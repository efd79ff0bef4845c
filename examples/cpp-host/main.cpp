// main.cpp - a host in C++ that links the vorn library and lists the account's
// transfers through the handler table, with a transport of its own.
//
// The transport here answers from memory, so the example runs anywhere; a
// real host performs the exchange over HTTPS instead (see examples/host.c for
// one built on libcurl) and keeps the duties written at vorn_io in vorn.h:
// follow redirects, hand back a magnet redirect or a torrent answer as a
// magnet link, send the removal as DELETE, stay under the service's rate
// limit, and log only URLs passed through vorn_redact().
//
//   cpp_host [API_KEY]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vorn.h>

namespace {

// Texts handed to the library are malloc'ed: the table below has no free
// callback, so the library releases them with free().
char *copy_text(const std::string &text) {
  char *p = static_cast<char *>(std::malloc(text.size() + 1));
  if (p) std::memcpy(p, text.c_str(), text.size() + 1);
  return p;
}

// The account as the service would describe it.
struct Account {
  std::string transfers;
  int requests = 0;
};

int canned_get(void *user, const char *url, char **body_out, int32_t *status_out, char **error_out) {
  Account *account = static_cast<Account *>(user);
  ++account->requests;
  std::fprintf(stderr, "GET %s\n", vorn_redact(url));  // the token travels in the URL: never log it raw
  bool listing = std::strstr(url, "/rest/1.0/torrents?") != nullptr;
  *status_out = listing ? 200 : 404;
  *body_out = copy_text(listing ? account->transfers : R"({"error":"unknown_ressource","error_code":7})");
  if (!*body_out) {
    *error_out = copy_text("out of memory");
    return -1;
  }
  return 0;
}

int refuse_post(void *, const char *, const char *, const char *, char **, int32_t *, char **error_out) {
  *error_out = copy_text("this example sends no POST requests");
  return -1;
}

// Runs one list call; an answer larger than the area is read back from the
// calling thread's published result.
int32_t list_folder(const vorn_handler &table, const vorn_io &io, const std::string &settings, const char *folder,
                    std::string &answer) {
  std::vector<char> area(256);
  int32_t rc = table.list(&io, settings.c_str(), folder, area.data(), static_cast<int32_t>(area.size()));
  if (rc == VORN_OK) {
    answer = area.data();
  } else if (rc == VORN_E_BUFFER_TOO_SMALL) {
    answer = vorn_result_json();  // the whole answer, kept for this thread
    rc = VORN_OK;
  } else {
    answer = vorn_last_error();
  }
  return rc;
}

}  // namespace

int main(int argc, char **argv) {
  std::string key = argc > 1 ? argv[1] : "EXAMPLE-KEY";
  std::string settings = std::string(R"({"APIKey":")") + key + "\"}";
  Account account;
  account.transfers =
      R"([{"id":"ABC123","filename":"Show.S01.1080p","bytes":4294967296,"status":"downloaded","links":[]},)"
      R"({"id":"DEF456","filename":"Film.2024.mkv","bytes":1610612736,"status":"downloading","links":[]}])";
  vorn_io io = {&account, canned_get, refuse_post, nullptr};

  const vorn_handler *table = kelda_get();
  std::printf("%s plug-in %s (header %s)\n", table->runtime_type, vorn_version(), VORN_VERSION_STRING);
  std::string answer;
  int32_t rc = list_folder(*table, io, settings, "torrents", answer);
  if (rc != VORN_OK) {
    std::fprintf(stderr, "list failed with %d: %s\n", static_cast<int>(rc), answer.c_str());
    return 1;
  }
  std::printf("%s\n", answer.c_str());
  std::printf("%d request(s)\n", account.requests);
  return 0;
}
