// interrupt.cpp - the SIGINT flag.
#include "interrupt.h"

#include <csignal>

namespace vorn_cli {

namespace {

// Volatile sig_atomic_t, so the handler's write is seen by interrupted().
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void on_interrupt(int) { g_interrupted = 1; }

}  // namespace

InterruptGuard::InterruptGuard() {
  // Cleared so an earlier Ctrl-C does not stop a later guarded wait; without SA_RESTART, blocking
  // calls return EINTR.
  g_interrupted = 0;
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &old_);
}

InterruptGuard::~InterruptGuard() { sigaction(SIGINT, &old_, nullptr); }

bool interrupted() { return g_interrupted != 0; }

}  // namespace vorn_cli
