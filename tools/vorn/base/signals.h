// signals.h - the few places where a signal must not end vorn on the spot:
// while the stored login is refreshed or written (a rotated refresh token
// exists nowhere else) and while vorn login waits. A SignalCatcher catches
// SIGINT, SIGTERM, SIGHUP and SIGQUIT for as long as it lives; the code it
// guards checks caught_signal() and stops in order, and the transport ends
// its exchange or wait when stop_transfer() says so. Everywhere else a signal
// ends the run by its default action.
#ifndef VORN_TOOL_SIGNALS_H
#define VORN_TOOL_SIGNALS_H

#include <signal.h>

#include <chrono>

namespace vorn_cli {

class SignalCatcher {
 public:
  // grace: how long an exchange already under way may still run after the
  // signal, so that an answer on its way (new tokens) is not thrown away.
  // One catcher at a time.
  explicit SignalCatcher(std::chrono::milliseconds grace = std::chrono::milliseconds(0));
  ~SignalCatcher();
  SignalCatcher(const SignalCatcher &) = delete;
  SignalCatcher &operator=(const SignalCatcher &) = delete;

 private:
  struct sigaction old_[5];
};

// The first signal the latest catcher caught; 0 when none.
int caught_signal();

// The exit status of a run ended by caught_signal(): 128 + its number, as shells report it.
int interrupted_status();

// True once a signal was caught and its grace has passed: the transport then
// ends its exchange or wait at once (CurlSettings::cancelled).
bool stop_transfer();

}  // namespace vorn_cli

#endif  // VORN_TOOL_SIGNALS_H
