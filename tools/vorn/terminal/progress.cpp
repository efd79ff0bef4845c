// progress.cpp - the status line.
#include "terminal/progress.h"

#include <unistd.h>

#include <cstdio>

#include "terminal/output.h"

namespace vorn_cli {

namespace {
constexpr std::chrono::milliseconds kEvery{100};
}

ProgressLine::ProgressLine() : tty_(isatty(STDERR_FILENO) == 1) {}

void ProgressLine::show(const std::string &text, bool now) {
  if (!tty_) return;
  auto t = std::chrono::steady_clock::now();
  // The throttle applies only once a line is open, so the first call always draws; a second call
  // 30 ms later is dropped unless now is set.
  if (!now && open_ && t - last_ < kEvery) return;
  last_ = t;
  flush_out();  // what went to standard output comes first
  // Back to the start of the line, the text, and the rest of the old line erased.
  std::fprintf(stderr, "\r%s\x1b[K", text.c_str());
  std::fflush(stderr);
  open_ = true;
}

void ProgressLine::end() {
  // When nothing was drawn, including when standard error is not a terminal, nothing is erased.
  if (!open_) return;
  std::fprintf(stderr, "\r\x1b[K");
  std::fflush(stderr);
  open_ = false;
}

std::string clock_text(double seconds) {
  // Rounds to the nearest second, and anything not above zero gives "0:00": 65.4 becomes 65, which
  // prints "1:05".
  long s = seconds > 0 ? static_cast<long>(seconds + 0.5) : 0;
  char text[32];
  // From 3600 up, hours lead: 3725 prints "1:02:05".
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

std::string transfer_text(int64_t done, int64_t total, double bytes_per_second) {
  std::string rate = human_size(static_cast<int64_t>(bytes_per_second)) + "/s";
  // A total of zero or less is unknown, so there is no percentage and no time left.
  if (total <= 0) return human_size(done) + "  " + rate;
  char percent[8];
  // Integer division truncates, so 999 of 1000 prints " 99%".
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(done * 100 / total));
  // The time left is the remaining bytes divided by the rate; a rate of zero shows "-:--".
  std::string left = bytes_per_second > 0 ? clock_text(static_cast<double>(total - done) / bytes_per_second) : "-:--";
  return std::string(percent) + "  " + human_size(done) + " of " + human_size(total) + "  " + rate + "  " + left +
         " left";
}

}  // namespace vorn_cli
