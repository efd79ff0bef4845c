// transfers.h - what ls, info, rm and add share about the account's transfers:
// the folder and transfer arguments, a transfer's description as the service
// sends it, a tap on the transport that keeps the last description the
// plug-in read, and the removal, which the plug-in has no operation for.
#ifndef VORN_TOOL_TRANSFERS_H
#define VORN_TOOL_TRANSFERS_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.h"
#include "transport/io_tap.h"
#include "vorn.h"

namespace vorn_cli {

// FOLDER of "vorn ls" as the plug-in takes it: "" for the root (also "/"),
// "torrents" and "downloads" in any letter case and with or without a
// leading '/', or "t<id>" (also "T<id>"), a transfer as add prints it. Any
// other text is refused (VORN_E_INVALID) before anything is sent.
Result folder_argument(const std::string &text, std::string &folder);

// A transfer as info and rm take it, "t<id>" as ls and add print it: id is
// the service's id without the t. Anything else is VORN_E_INVALID.
Result transfer_id_argument(const std::string &text, std::string &id);

struct TransferFile {
  int64_t id = -1;
  std::string path;
  int64_t bytes = -1;
  bool selected = false;
};

// A transfer's description (/torrents/info/<id>), the members info shows.
struct Transfer {
  std::string id;
  std::string name;
  std::string status;
  std::string added;
  int progress = -1;  // whole percent, a fraction rounded down; -1 when unknown
  int64_t bytes = -1;
  std::vector<TransferFile> files;
  std::vector<std::string> links;
};

// Reads a description; false when the text is not a JSON object.
bool read_transfer(const std::string &json, Transfer &out);

// The statuses from which a transfer never becomes ready.
bool is_failed_status(const std::string &status);

// "42%", or "-" when unknown.
std::string percent_text(int progress);

// Writes a transfer for people: "key: value" lines, then its files (selected
// or not) and its links, every text from the service escaped.
void print_transfer(const Transfer &t);

// A transport that passes every exchange on to another one and keeps a copy
// of the last answer to a GET of a transfer's description
// (https://<host>/rest/1.0/torrents/info/...), so the tool can show what the
// plug-in read without asking the service again.
class InfoTap : public IoTap {
 public:
  explicit InfoTap(const vorn_io *inner) : IoTap(inner) {}

  // The last description seen, as received; empty when there was none.
  std::string last() const;
  void forget();

 private:
  void on_get(const char *url, int rc, const char *body, int32_t status) noexcept override;

  mutable std::mutex lock_;
  std::string last_;
};

// Removes a transfer: a GET of https://<host>/rest/1.0/torrents/delete/<id>
// through the tool's transport, which sends it as the DELETE the service
// documents. VORN_OK, or a result code with one line.
Result remove_transfer(const vorn_io *io, const std::string &host, const std::string &token, const std::string &id);

}  // namespace vorn_cli

#endif  // VORN_TOOL_TRANSFERS_H
