// progress.h - one status line on a terminal's standard error, rewritten in
// place (a download's bar, a wait for a transfer); nothing at all elsewhere,
// so a pipe or a log gets only the results.
#ifndef VORN_TOOL_PROGRESS_H
#define VORN_TOOL_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <string>

namespace vorn_cli {

class ProgressLine {
 public:
  ProgressLine();
  ~ProgressLine() { end(); }
  ProgressLine(const ProgressLine &) = delete;
  ProgressLine &operator=(const ProgressLine &) = delete;

  // Whether the line is shown: standard error is a terminal.
  bool shown() const { return tty_; }
  // Replaces the line with text, at most ten times a second unless now is set.
  void show(const std::string &text, bool now = false);
  // Clears the line, so that whatever comes next starts on a clean one.
  void end();

 private:
  bool tty_;
  bool open_ = false;
  std::chrono::steady_clock::time_point last_{};
};

// "1:05" for 65 seconds, "2:03:04" from an hour up.
std::string clock_text(double seconds);

// A download's bar: "  42%  1.2 GiB of 2.9 GiB  35.1 MiB/s  0:48 left", or
// without a known total "1.2 GiB  35.1 MiB/s".
std::string transfer_text(int64_t done, int64_t total, double bytes_per_second);

}  // namespace vorn_cli

#endif  // VORN_TOOL_PROGRESS_H
