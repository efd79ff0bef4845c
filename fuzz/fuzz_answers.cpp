// Runs one operation against a transport whose answers come from the input:
// byte 0 picks the operation, byte 1 holds flags, and the rest is split at
// NUL bytes into successive answers (see decode_answer), so the later
// requests of a listing or a download are reached as well.
#include "fuzz_common.h"

using namespace vorn_fuzz;

namespace {

// Flag bits taken from input byte 1: kSmallArea swaps the 64 KiB area for a 48-byte one, kFlat
// uses the process-wide operations, and kNoFree builds the transport table without a free
// callback.
enum : unsigned { kKeepInstant = 1, kNoId = 2, kSmallArea = 4, kFlat = 8, kNoFree = 16 };

// Fills buf with a download configuration for op 5, op 6 or the remaining download ops (7 and 9),
// adding "KeepInstantOnly" when kKeepInstant is set, and returns buf's text.
const char *config_for(unsigned op, unsigned flags, std::string *buf) {
  const char *keep = (flags & kKeepInstant) ? ",\"KeepInstantOnly\":true" : "";
  switch (op) {
    case 5:
      *buf = std::string("{\"Link\":\"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=Show\"") +
             keep + "}";
      break;
    case 6:
      *buf = std::string("{\"Link\":\"https://files.example/get/show.torrent\"") + keep + "}";
      break;
    default:
      *buf = std::string("{\"Link\":\"magnet:?xt=urn:btih:ABCDEFGHIJKLMNOPQRSTUVWXYZ234567\",\"FullSeason\":true,"
                         "\"Season\":1,\"Episode\":2") +
             keep + "}";
      break;
  }
  return buf->c_str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Without this, every download op would stop at VORN_E_WRITES_DISABLED before any request is
  // sent.
  vorn_allow_writes(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Inputs too short to hold the op and flags bytes are skipped.
  if (size < 2) return 0;
  // The op numbers map as follows: 0 is validate, 1 to 3 and 8 are list, 4 is stream_url, and 5 to
  // 7 and 9 are download.
  unsigned op = data[0] % 10;
  unsigned flags = data[1];
  ByteIo byte_io(data + 2, size - 2);
  vorn_io io = byte_io.table(!(flags & kNoFree));
  const vorn_handler *h = kelda_get();
  const char *settings = (flags & kNoId) ? k_settings_no_id : k_settings;
  std::string config;
  static char area[1 << 16];
  char small[48];
  char *dst = (flags & kSmallArea) ? small : area;
  int32_t dst_len = (flags & kSmallArea) ? static_cast<int32_t>(sizeof small) : static_cast<int32_t>(sizeof area);
  bool flat = flags & kFlat;
  // The flat surface gets no area, so check_outcome reads the answer back through
  // vorn_result_json.
  if (flat) {
    if (vorn_set_io(&io) != 0) finding("vorn_set_io refused a full table", nullptr);
    dst = nullptr;
    dst_len = 0;
  }
  int32_t code = 0;
  switch (op) {
    case 0:
      code = flat ? vorn_validate(settings, dst, dst_len) : h->validate(&io, settings, dst, dst_len);
      break;
    case 1:
    case 2:
    case 3:
    case 8: {
      // Indexed by op, where only slots 1 to 3 and 8 are reached.
      static const char *const k_folder[] = {"torrents", "downloads", "t42", nullptr, nullptr,
                                             nullptr,    nullptr,     nullptr, "/downloads"};
      const char *folder = k_folder[op];
      code = flat ? vorn_list(settings, folder, dst, dst_len) : h->list(&io, settings, folder, dst, dst_len);
      break;
    }
    case 4: {
      const char *entry = "{\"name\":\"a.mkv\",\"locator\":\"https://hoster.example/d/ABC?x=1&y=2\"}";
      code = flat ? vorn_stream_url(settings, entry, dst, dst_len) : h->stream_url(&io, settings, entry, dst, dst_len);
      break;
    }
    default:
      config_for(op, flags, &config);
      code = flat ? vorn_download(settings, config.c_str(), dst, dst_len)
                  : h->download(&io, settings, config.c_str(), dst, dst_len);
      break;
  }
  check_outcome(code, dst, dst_len);
  if (flat) {
    if (code == 0 && vorn_last_error()[0]) finding("flat success with an error text", vorn_last_error());
    // This clears the selection so that no later input calls a table whose user is this run's
    // ByteIo, which is gone after return.
    vorn_set_io(nullptr);
  }
  // Each request past the answers fails, so a count above 4112 means the operation kept retrying
  // without limit.
  if (byte_io.requests() > 4096 + 16) finding("unbounded number of requests", nullptr);
  return 0;
}
