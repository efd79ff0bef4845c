// signals.cpp - catching the signals that end a run, where it must end in order.
#include "base/signals.h"

#include <sys/time.h>

#include <atomic>
#include <csignal>
#include <ctime>

namespace vorn_cli {

namespace {

// SIGALRM only wakes a wait of libcurl's when the grace ends (see stop_transfer).
constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM};

volatile std::sig_atomic_t g_signal = 0;
std::atomic<long long> g_caught_ns{0};  // lock-free, so the handler may store it
long long g_grace_ns = 0;
bool g_alarm_set = false;

long long monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);  // async-signal-safe
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

extern "C" void on_signal(int sig) {
  if (sig == SIGALRM || g_signal != 0) return;
  g_caught_ns.store(monotonic_ns());
  g_signal = sig;
}

// Sets the one alarm to ring in ns nanoseconds (at least a microsecond); 0 clears it.
void set_alarm(long long ns) {
  long long us = ns > 0 && ns < 1000 ? 1 : ns / 1000;
  itimerval t{};
  t.it_value.tv_sec = static_cast<time_t>(us / 1000000);
  t.it_value.tv_usec = static_cast<suseconds_t>(us % 1000000);
  setitimer(ITIMER_REAL, &t, nullptr);
}

}  // namespace

SignalCatcher::SignalCatcher(std::chrono::milliseconds grace) {
  g_signal = 0;
  g_grace_ns = static_cast<long long>(grace.count()) * 1000000LL;
  g_alarm_set = false;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a signal cuts short the wait it arrives in
  for (size_t i = 0; i < sizeof kCaught / sizeof kCaught[0]; ++i) sigaction(kCaught[i], &sa, &old_[i]);
}

SignalCatcher::~SignalCatcher() {
  set_alarm(0);
  for (size_t i = 0; i < sizeof kCaught / sizeof kCaught[0]; ++i) sigaction(kCaught[i], &old_[i], nullptr);
}

int caught_signal() { return g_signal; }

int interrupted_status() { return 128 + g_signal; }

bool stop_transfer() {
  if (g_signal == 0) return false;
  long long left = g_caught_ns.load() + g_grace_ns - monotonic_ns();
  if (left <= 0) return true;
  // libcurl looks again only when something happens, or after up to a
  // second: the alarm makes sure it looks when the grace ends.
  if (!g_alarm_set) {
    set_alarm(left);
    g_alarm_set = true;
  }
  return false;
}

}  // namespace vorn_cli
