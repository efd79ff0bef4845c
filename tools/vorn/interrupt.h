// interrupt.h - Ctrl-C during a long wait or a download: caught, so that the
// command can stop at once, tidy up and say what it kept.
#ifndef VORN_TOOL_INTERRUPT_H
#define VORN_TOOL_INTERRUPT_H

#include <signal.h>

namespace vorn_cli {

// The exit status of a command stopped with Ctrl-C (128 + SIGINT, as shells report it).
constexpr int kExitInterrupted = 130;

// Catches SIGINT for as long as it lives and puts the former handler back.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard &) = delete;
  InterruptGuard &operator=(const InterruptGuard &) = delete;

 private:
  struct sigaction old_ {};
};

// Whether Ctrl-C came while an InterruptGuard lived.
bool interrupted();

}  // namespace vorn_cli

#endif  // VORN_TOOL_INTERRUPT_H
