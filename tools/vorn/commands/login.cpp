// login.cpp - "vorn login": the service's OAuth2 device flow for
// open-source tools. It shows a code for the user to enter on the service's
// site, polls until the user has authorized it, and stores the login.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "account/credentials.h"
#include "account/oauth.h"
#include "base/signals.h"
#include "commands/command.h"
#include "terminal/text_safety.h"
#include "transport/host_name.h"

namespace vorn_cli {

namespace {

using Clock = std::chrono::steady_clock;

// A wait is cut into slices, so Ctrl-C ends it at once.
constexpr std::chrono::milliseconds kSlice{100};

long seconds_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<long>(left) : 0;
}

// What the user sees while the tool waits: on a terminal one line that counts
// down in place, elsewhere one plain line per poll.
class Progress {
 public:
  Progress() : tty_(stdout_is_terminal()) {}

  void tick(Clock::time_point deadline) {
    if (!tty_) return;
    long left = seconds_left(deadline);
    if (left == shown_) return;
    shown_ = left;
    char line[64];
    std::snprintf(line, sizeof line, "\rWaiting for authorization: %ld:%02ld left ", left / 60, left % 60);
    write_out(line);
    flush_out();
    open_ = true;
  }

  void polled(Clock::time_point deadline) {
    if (tty_) return;
    write_out("waiting for authorization (" + std::to_string(seconds_left(deadline)) + " s left)\n");
    flush_out();
  }

  // Ends the countdown line before anything else is printed.
  void end() {
    if (!open_) return;
    write_out("\n");
    flush_out();
    open_ = false;
  }

 private:
  bool tty_;
  bool open_ = false;
  long shown_ = -1;
};

// Sleeps until when, in short slices; false when Ctrl-C came first.
bool wait_until(Clock::time_point when, Clock::time_point deadline, Progress &progress) {
  for (;;) {
    if (caught_signal() != 0) return false;
    progress.tick(deadline);
    Clock::time_point now = Clock::now();
    if (now >= when) return true;
    std::this_thread::sleep_for(std::min<Clock::duration>(kSlice, when - now));
  }
}

int fail(Progress &progress, const Result &r) {
  progress.end();
  print_error(code_name(r.code), r.error);
  return exit_status(r.code);
}

int interrupted(Progress &progress) {
  progress.end();
  print_error("login", "interrupted; nothing was stored");
  return interrupted_status();
}

// Polls until the user has authorized the device code; VORN_OK with the client, or a failure already reported.
int await_client(const vorn_io *io, const std::string &host, const DeviceCode &dc, std::string &client_id,
                 std::string &client_secret, Progress &progress) {
  auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(dc.interval_s));
  Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(dc.expires_in_s));
  for (Clock::time_point next = Clock::now() + interval;; next += interval) {
    if (next >= deadline) {
      if (!wait_until(deadline, deadline, progress)) return interrupted(progress);
      return fail(progress, failure(VORN_E_AUTH, "the code " + dc.user_code +
                                                     " expired before it was authorized; run vorn login again"));
    }
    if (!wait_until(next, deadline, progress)) return interrupted(progress);
    Result r = poll_device_credentials(io, host, dc.device_code, client_id, client_secret);
    if (caught_signal() != 0) return interrupted(progress);
    if (r.ok()) return kExitOk;
    // Until the user has authorized, the service answers with an error; a
    // 429 only asks to poll more slowly.
    if (r.code == VORN_E_RATE_LIMITED) next += interval;
    else if (r.code != VORN_E_AUTH) return fail(progress, r);
    progress.polled(deadline);
  }
}

int run_login(Context &ctx) {
  Progress progress;
  std::string dir = credentials_dir();
  Result made = make_private_dir(dir);
  if (!made.ok()) return fail(progress, made);
  Credentials old;
  load_credentials(dir, old);  // only its host matters here; a damaged file is replaced
  std::string host = ctx.login_host(old.host);
  if (host.empty())
    return fail(progress, failure(VORN_E_INVALID, "the plug-in names no service host; pass --host HOST"));
  // The user's authorization is spent on the code: room for the login comes first.
  PendingCredentials pending;
  Result room = pending.reserve(dir);
  if (!room.ok()) return fail(progress, failure(room.code, room.error + "; no code was requested"));

  const vorn_io *io = ctx.login_transport(host);
  SignalCatcher catcher;

  DeviceCode dc;
  Result r = request_device_code(io, host, dc);
  if (caught_signal() != 0) return interrupted(progress);
  if (!r.ok()) return fail(progress, r);
  // Both come from the server: shown escaped, so neither can steer the terminal.
  write_out("To log in, open " + terminal_safe(dc.verification_url) + " in a browser and enter the code " +
            terminal_safe(dc.user_code) + "\n");
  flush_out();

  Credentials c;
  int status = await_client(io, host, dc, c.client_id, c.client_secret, progress);
  if (status != kExitOk) return status;
  TokenSet t;
  r = request_tokens(io, host, c.client_id, c.client_secret, dc.device_code, t);
  if (caught_signal() != 0) return interrupted(progress);
  if (!r.ok()) return fail(progress, r);
  Result usable = t.refresh_token.empty() ? failure(VORN_E_FAILED, "the answer holds no refresh token")
                                          : check_access_token(t);
  if (!usable.ok())
    return fail(progress, failure(VORN_E_FAILED, "oauth/v2/token: " + usable.error + "; nothing was stored"));
  c.access_token = t.access_token;
  c.refresh_token = t.refresh_token;
  c.expires_at = static_cast<long long>(std::time(nullptr)) + t.expires_in_s;
  c.host = host;
  {
    CredentialsLock lock(dir);
    if (!lock.state().ok()) return fail(progress, lock.state());
    Result stored = pending.commit(c);
    if (!stored.ok()) return fail(progress, stored);
  }
  progress.end();
  write_out("Logged in. The login is stored in " + terminal_safe(credentials_path(dir)) + "\n");
  if (!old.host.empty() && host_key(old.host) != host_key(host))
    write_out("It replaces the login for " + terminal_safe(old.host) + ".\n");
  return kExitOk;
}

class Login : public Command {
 public:
  Login()
      : Command("login", "Log in on the service's site with a code (OAuth device flow) and store the login for later runs",
                "Examples:\n"
                "  vorn login                        # once; later runs need no key\n"
                "  vorn --host api.example.net:8443 login") {}
  int run(Context &ctx) override { return run_login(ctx); }
};

}  // namespace

VORN_COMMAND(60, Login);

}  // namespace vorn_cli
