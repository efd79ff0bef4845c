/* The public header as a strict C99 translation unit; the table layout is pinned. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "vorn.h"

/* One pointer-sized slot per member: 48 bytes at offsets 0, 8, ... 40 with
 * 64-bit pointers (caps padded to 8), 24 bytes at 0, 4, ... 20 with 32-bit ones. */
#define SLOT(n) ((n) * sizeof(void *))
typedef char layout_size[sizeof(vorn_handler) == SLOT(6) ? 1 : -1];
typedef char layout_caps[offsetof(vorn_handler, caps) == SLOT(1) ? 1 : -1];
typedef char layout_validate[offsetof(vorn_handler, validate) == SLOT(2) ? 1 : -1];
typedef char layout_list[offsetof(vorn_handler, list) == SLOT(3) ? 1 : -1];
typedef char layout_stream[offsetof(vorn_handler, stream_url) == SLOT(4) ? 1 : -1];
typedef char layout_download[offsetof(vorn_handler, download) == SLOT(5) ? 1 : -1];
typedef char io_size[sizeof(vorn_io) == SLOT(4) ? 1 : -1];
typedef char pointer_size[sizeof(void *) == 8 || sizeof(void *) == 4 ? 1 : -1];

/* The version macros are plain numbers and agree with the string. */
#define TEXT_OF(x) #x
#define TEXT(x) TEXT_OF(x)
typedef char version_numbers[VORN_VERSION_MAJOR >= 1 && VORN_VERSION_MINOR >= 0 && VORN_VERSION_PATCH >= 0 ? 1 : -1];
static const char k_version_parts[] =
    TEXT(VORN_VERSION_MAJOR) "." TEXT(VORN_VERSION_MINOR) "." TEXT(VORN_VERSION_PATCH);

int main(void) {
  const vorn_handler *h = kelda_get();
  if (h == NULL || h != kelda_get() || strcmp(h->runtime_type, "REALDEBRID") != 0 || h->caps != 47u) {
    fprintf(stderr, "unexpected handler table\n");
    return 1;
  }
  if (strcmp(vorn_version(), "1.0.0") != 0 || vorn_caps() != 47u) {
    fprintf(stderr, "unexpected version or caps\n");
    return 1;
  }
  if (strcmp(vorn_version(), VORN_VERSION_STRING) != 0 || strcmp(k_version_parts, VORN_VERSION_STRING) != 0) {
    fprintf(stderr, "the library says %s, the header %s (%s)\n", vorn_version(), VORN_VERSION_STRING,
            k_version_parts);
    return 1;
  }
  printf("vorn.h is C99; table of %u bytes\n", (unsigned)sizeof(vorn_handler));
  return 0;
}
