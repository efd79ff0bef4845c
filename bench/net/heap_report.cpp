// heap_report.cpp - the peak heap of a whole process, for the network
// benchmark's memory figure. Built with heap_hook.cpp into a library that is
// loaded with LD_PRELOAD: it counts every block from malloc and its family
// from start-up on, and at exit writes the highest number of live bytes to
// the file that VORN_HEAP_REPORT names.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "heap_hook.h"

__attribute__((constructor(101))) static void start_counting() { heap_count_begin(); }

__attribute__((destructor(101))) static void report_peak() {
  long long peak = static_cast<long long>(heap_count_end());
  const char *path = std::getenv("VORN_HEAP_REPORT");
  if (!path || !*path) return;
  char line[32];
  int n = std::snprintf(line, sizeof line, "%lld\n", peak);
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  if (write(fd, line, static_cast<size_t>(n)) != n) {
    // Nothing to do: the benchmark then finds no figure and says so.
  }
  close(fd);
}
