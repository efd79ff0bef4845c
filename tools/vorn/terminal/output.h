// output.h - renders the plug-in's JSON answers on standard output: listings
// as tables with human sizes, objects as "key: value" lines.
#ifndef VORN_TOOL_OUTPUT_H
#define VORN_TOOL_OUTPUT_H

#include <cstdint>
#include <string>

namespace vorn_cli {

// "-" for an unknown (negative) size, "512 B" below 1 KiB, else one decimal and a binary unit.
std::string human_size(int64_t bytes);

// Writes the human form of an answer to standard output: a JSON array as a
// table (on a terminal: a header, aligned columns, the count of entries and
// a little colour; elsewhere: tab-separated rows only), an object as
// "key: value" lines, anything else as it is. Every text is made safe first.
void print_human(const std::string &json);

// The torrents folder as a table: SIZE (from the entry), STATUS, PROGRESS,
// NAME and PATH; on a terminal aligned under a header with the size in binary
// units and the progress in percent, elsewhere tab-separated rows with the
// size in bytes and the progress as a number. "-" stands for what an entry
// lacks.
void print_transfers(const std::string &json);

// Whether standard output is a terminal.
bool stdout_is_terminal();

// Writes text to standard output. Returns false once a write has failed;
// everything after that is skipped, so a long listing stops at once.
bool write_out(const std::string &text);

// Flushes standard output (a failure is remembered as a failed write).
void flush_out();

// Flushes and closes standard output at the end of a run. When a write failed (a full
// disk, a closed file), prints one line on standard error and returns the
// failure status (5) in place of a success; otherwise returns status.
int finish_output(int status);

}  // namespace vorn_cli

#endif  // VORN_TOOL_OUTPUT_H
