/* Loads the plug-in the way a media player does (dlopen, or LoadLibrary on
 * Windows) and finds its functions by name; lists the root folder through the
 * handler table, then selects the scripted transport and lists the root and
 * the transfers through the flat exports. */
#include <stdio.h>
#include <string.h>

#include "vorn.h"

#ifdef _WIN32
#include <windows.h>
typedef HMODULE library;
static library open_library(const char *path) { return LoadLibraryA(path); }
/* GetProcAddress gives a function pointer, which C does not let be cast straight to void *, so its
   bytes are copied into one of the same size. */
static void *find_symbol(library lib, const char *name) {
  void *sym;
  FARPROC proc = GetProcAddress(lib, name);
  memcpy(&sym, &proc, sizeof sym);
  return sym;
}
static void close_library(library lib) { FreeLibrary(lib); }
/* The text sits in a static buffer, so each call overwrites the one before. */
static const char *load_error(void) {
  static char text[48];
  snprintf(text, sizeof text, "LoadLibrary error %lu", (unsigned long)GetLastError());
  return text;
}
#else
#include <dlfcn.h>
typedef void *library;
/* RTLD_NOW resolves every symbol while loading, so a plug-in with an unresolved dependency fails
   here rather than at its first call; RTLD_LOCAL keeps its symbols out of later lookups by other
   libraries. */
static library open_library(const char *path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void *find_symbol(library lib, const char *name) { return dlsym(lib, name); }
static void close_library(library lib) { dlclose(lib); }
static const char *load_error(void) { return dlerror(); }
#endif

static const char k_settings[] = "{\"APIKey\":\"k\"}";
static const char k_root[] =
    "[{\"name\":\"downloads\",\"path\":\"downloads\",\"folder\":true,\"size\":-1},"
    "{\"name\":\"torrents\",\"path\":\"torrents\",\"folder\":true,\"size\":-1}]";
/* A transfer of 5 GiB: its size does not fit 32 bits. */
static const char k_torrents_url[] = "https://api.real-debrid.com/rest/1.0/torrents?auth_token=k&limit=5000&page=1";
/* The scripted answer to the one GET the transfers listing sends; its 5368709120 bytes check that
   sizes pass through wider than 32 bits. */
static const char k_torrents_answer[] = "[{\"id\":\"T1\",\"filename\":\"Show\",\"bytes\":5368709120,\"status\":\"downloaded\"}]";
/* The listing expected from that answer: the transfer's filename becomes the name, and its id T1
   appears as tT1 in path, id and locator. */
static const char k_torrents[] =
    "[{\"name\":\"Show\",\"path\":\"tT1\",\"folder\":true,\"size\":5368709120,\"id\":\"tT1\",\"locator\":\"tT1\",\"status\":\"downloaded\"}]";

/* Any request through these fails, so the root listing only passes if it sends none. */
static int refuse_get(void *user, const char *url, char **body, int32_t *status, char **error) {
  (void)user; (void)url; (void)body; (void)status; (void)error;
  return -1;
}
static int refuse_post(void *user, const char *url, const char *b, const char *ct, char **body, int32_t *status,
                       char **error) {
  (void)user; (void)url; (void)b; (void)ct; (void)body; (void)status; (void)error;
  return -1;
}

/* Returns 1 and prints the code and output on a mismatch; callers or the results together, so
   every check runs and all failures are shown. */
static int expect(const char *what, int32_t rc, int32_t want_rc, const char *out, const char *want) {
  if (rc == want_rc && strcmp(out, want) == 0) return 0;
  fprintf(stderr, "%s: rc %d, %s\n", what, (int)rc, out);
  return 1;
}

/* The plug-in's exports a host looks up by name, as it would without the header's declarations. */
struct exports {
  const vorn_handler *(*get)(void);
  void (*fake_reset)(void);
  int (*fake_set)(const char *, const char *, int32_t, const char *);
  int (*fake_calls)(const char *, const char *);
  int32_t (*use_fake)(void);
  int32_t (*list)(const char *, const char *, char *, int32_t);
};

/* Each entry pairs an export's name with the slot it fills; the first missing name stops the
   lookup with 1. */
static int look_up(library lib, struct exports *x) {
  const struct {
    const char *name;
    void *slot;
  } wanted[] = {
      {"kelda_get", &x->get},         {"vorn_fake_reset", &x->fake_reset}, {"vorn_fake_set", &x->fake_set},
      {"vorn_fake_calls", &x->fake_calls}, {"vorn_use_fake", &x->use_fake},   {"vorn_list", &x->list},
  };
  for (size_t i = 0; i < sizeof wanted / sizeof wanted[0]; i++) {
    void *sym = find_symbol(lib, wanted[i].name);
    if (!sym) {
      fprintf(stderr, "no %s\n", wanted[i].name);
      return 1;
    }
    memcpy(wanted[i].slot, &sym, sizeof sym); /* the function's address, as the loader gives it */
  }
  return 0;
}

int main(int argc, char **argv) {
  /* Exit code 2 marks wrong usage, apart from the 1 of a failed check; the single argument is the
     plug-in's path. */
  if (argc != 2) return 2;
  library lib = open_library(argv[1]);
  if (!lib) {
    fprintf(stderr, "%s: %s\n", argv[1], load_error());
    return 1;
  }
  struct exports x;
  if (look_up(lib, &x)) return 1;
  const vorn_handler *h = x.get();
  vorn_io io = {NULL, refuse_get, refuse_post, NULL};
  char out[512];
  int bad = expect("root listing", h->list(&io, k_settings, "", out, (int32_t)sizeof out), VORN_OK, out, k_root);
  bad |= expect("NULL settings", h->list(&io, NULL, "", out, (int32_t)sizeof out), VORN_E_INVALID, out,
                "{\"error\":\"settings are NULL\"}");

  /* Order matters: the script is cleared and set before the scripted transport is selected, so the
     flat list calls below see only this answer. */
  x.fake_reset();
  x.fake_set("GET", k_torrents_url, 200, k_torrents_answer);
  x.use_fake();
  bad |= expect("scripted root", x.list(k_settings, "", out, (int32_t)sizeof out), VORN_OK, out, k_root);
  bad |= expect("scripted transfers", x.list(k_settings, "torrents", out, (int32_t)sizeof out), VORN_OK, out,
                k_torrents);
  /* The root listing should send no request and the transfers listing the scripted GET, so exactly
     one is expected. */
  if (x.fake_calls(NULL, NULL) != 1) {
    fprintf(stderr, "the scripted transport saw %d requests, not 1\n", x.fake_calls(NULL, NULL));
    bad = 1;
  }
  if (bad) return 1;
  printf("loaded %s: %s, caps %u; root and transfers listed through the scripted transport\n", argv[1],
         h->runtime_type, h->caps);
  /* Closed only after the last use of h, which points into the loaded library. */
  close_library(lib);
  return 0;
}
