// output.h - what the tool writes: the plug-in's JSON answers on standard
// output (listings as tables with human sizes, objects as "key: value"
// lines), the check that it all arrived, and the one-line errors.
#ifndef VORN_TOOL_OUTPUT_H
#define VORN_TOOL_OUTPUT_H

#include <cstdint>
#include <string>
#include <vector>

namespace vorn_cli {

// "-" for an unknown (negative) size, "512 B" below 1 KiB, else one decimal and a binary unit.
std::string human_size(int64_t bytes);

// Rows of cells, already made safe to show.
struct Table {
  using Row = std::vector<std::string>;
  Row header;
  std::vector<bool> right;  // which columns are right-aligned
  std::vector<Row> rows;
};

// The table for people: the header, the columns aligned by their width on a
// terminal (wide characters count two), two blanks between them, the last
// column never padded, then the count of entries; bold header and dim count
// with colour. For programs (people false): tab-separated rows only.
std::string table_text(const Table &t, bool people, bool colour);

// The human form of an answer: a JSON array as the table of a listing (TYPE,
// SIZE, NAME, PATH), an object as "key: value" lines (a value that is no
// text as compact JSON, a size with its binary unit), anything else as it
// is. Every text is made safe first.
std::string human_text(const std::string &json, bool people, bool colour);

// The torrents folder as a table: SIZE (from the entry), STATUS, PROGRESS,
// NAME and PATH; for people with the size in binary units and the progress
// in percent, for programs with the size in bytes and the progress as a
// number. "-" stands for what an entry lacks. Not a listing: as human_text.
std::string transfers_text(const std::string &json, bool people, bool colour);

// human_text and transfers_text written to standard output, for a terminal
// when it is one (colour unless NO_COLOR is set or TERM is dumb).
void print_human(const std::string &json);
void print_transfers(const std::string &json);

// Whether standard output is a terminal.
bool stdout_is_terminal();

// Writes text to standard output. Returns false once a write has failed;
// everything after that is skipped, so a long listing stops at once.
bool write_out(const std::string &text);

// Flushes standard output (a failure is remembered as a failed write).
void flush_out();

// Prints "vorn: NAME: text" on standard error, after what went to standard
// output so far; text escaped and credentials in links masked.
void print_error(const char *name, const std::string &text);

// Prints one line on standard error (what --verbose shows), made safe to show.
void print_note(const std::string &text);

// Flushes and closes standard output at the end of a run. When a write failed (a full
// disk, a closed file), prints one line on standard error and returns the
// failure status (5) in place of a success; otherwise returns status.
int finish_output(int status);

}  // namespace vorn_cli

#endif  // VORN_TOOL_OUTPUT_H
