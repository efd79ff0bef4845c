#include <stdio.h>
#include <string.h>

#include <vorn.h>

int main(void) {
  char out[512];
  if (strcmp(vorn_version(), VORN_VERSION_STRING) != 0 || strcmp(kelda_get()->runtime_type, "REALDEBRID") != 0)
    return 1;
  /* A root listing runs the library's C++ code (and yyjson) without a network. */
  vorn_use_fake();
  if (vorn_list("{\"APIKey\":\"k\"}", "", out, (int32_t)sizeof out) != VORN_OK) return 1;
  printf("%s %s: %s\n", vorn_runtime_type(), vorn_version(), out);
  return 0;
}
