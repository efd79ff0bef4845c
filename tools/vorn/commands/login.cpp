// cmd_login.cpp - "vorn login": the service's OAuth2 device flow for
// open-source tools. It shows a code for the user to enter on the service's
// site, polls until the user has authorized it, and stores the login.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "account/stored_login.h"
#include "account/credentials.h"
#include "session/host.h"
#include "service/input_checks.h"
#include "commands/login.h"
#include "account/oauth.h"
#include "terminal/output.h"
#include "base/signals.h"
#include "terminal/text_safety.h"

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

int fail(Progress &progress, int32_t code, const std::string &text) {
  progress.end();
  print_error(code_name(code), text);
  return exit_status(code);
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
      return fail(progress, VORN_E_AUTH, "the code " + dc.user_code +
                                             " expired before it was authorized; run vorn login again");
    }
    if (!wait_until(next, deadline, progress)) return interrupted(progress);
    std::string error;
    int32_t rc = poll_device_credentials(io, host, dc.device_code, client_id, client_secret, error);
    if (caught_signal() != 0) return interrupted(progress);
    if (rc == VORN_OK) return kExitOk;
    // Until the user has authorized, the service answers with an error; a
    // 429 only asks to poll more slowly.
    if (rc == VORN_E_RATE_LIMITED) next += interval;
    else if (rc != VORN_E_AUTH) return fail(progress, rc, error);
    progress.polled(deadline);
  }
}

}  // namespace

std::string login_host(Context &ctx, const std::string &stored_host) {
  if (ctx.options().host_given) return ctx.options().host;
  if (!stored_host.empty()) return stored_host;
  return default_api_host(ctx.plugin());
}

const vorn_io *login_transport(Context &ctx, const std::string &host) {
  set_base_redactor(ctx.plugin().redact);
  return ctx.transport(host, redact_oauth_url);
}

namespace {

int run_login(Context &ctx) {
  Progress progress;
  std::string dir = credentials_dir();
  std::string why;
  if (!make_private_dir(dir, why)) return fail(progress, VORN_E_FAILED, why);
  Credentials old;
  load_credentials(dir, old, why);  // only its host matters here; a damaged file is replaced
  std::string host = login_host(ctx, old.host);
  if (host.empty()) return fail(progress, VORN_E_INVALID, "the plug-in names no service host; pass --host HOST");
  // The user's authorization is spent on the code: room for the login comes first.
  PendingCredentials pending;
  if (!pending.reserve(dir, why)) return fail(progress, VORN_E_FAILED, why + "; no code was requested");

  const vorn_io *io = login_transport(ctx, host);
  SignalCatcher catcher;

  DeviceCode dc;
  std::string error;
  int32_t rc = request_device_code(io, host, dc, error);
  if (caught_signal() != 0) return interrupted(progress);
  if (rc != VORN_OK) return fail(progress, rc, error);
  // Both come from the server: shown escaped, so neither can steer the terminal.
  write_out("To log in, open " + terminal_safe(dc.verification_url) + " in a browser and enter the code " +
            terminal_safe(dc.user_code) + "\n");
  flush_out();

  Credentials c;
  int status = await_client(io, host, dc, c.client_id, c.client_secret, progress);
  if (status != kExitOk) return status;
  TokenSet t;
  rc = request_tokens(io, host, c.client_id, c.client_secret, dc.device_code, t, error);
  if (caught_signal() != 0) return interrupted(progress);
  if (rc != VORN_OK) return fail(progress, rc, error);
  std::string problem = t.refresh_token.empty() ? "the answer holds no refresh token" : access_token_problem(t);
  if (!problem.empty()) return fail(progress, VORN_E_FAILED, "oauth/v2/token: " + problem + "; nothing was stored");
  c.access_token = t.access_token;
  c.refresh_token = t.refresh_token;
  c.expires_at = static_cast<long long>(std::time(nullptr)) + t.expires_in_s;
  c.host = host;
  {
    CredentialsLock lock(dir);
    if (!lock.held()) return fail(progress, VORN_E_FAILED, lock.error());
    if (!pending.commit(c, why)) return fail(progress, VORN_E_FAILED, why);
  }
  progress.end();
  write_out("Logged in. The login is stored in " + terminal_safe(credentials_path(dir)) + "\n");
  if (!old.host.empty() && host_key(old.host) != host_key(host))
    write_out("It replaces the login for " + terminal_safe(old.host) + ".\n");
  return kExitOk;
}

class Login : public Command {
 public:
  const char *name() const override { return "login"; }
  const char *summary() const override {
    return "Log in on the service's site with a code (OAuth device flow) and store the login for later runs";
  }
  void add_options(CLI::App &app) override {
    app.footer(
        "Examples:\n"
        "  vorn login                        # once; later runs need no key\n"
        "  vorn --host api.example.net:8443 login");
  }
  int run(Context &ctx) override { return run_login(ctx); }
};

}  // namespace

VORN_COMMAND(60, Login);

}  // namespace vorn_cli
