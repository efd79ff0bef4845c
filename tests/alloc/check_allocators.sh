#!/usr/bin/env bash
# The library must allocate only through malloc, realloc and calloc (which the
# allocation-failure test can fail): no C++ operator new, no libc strdup or
# other allocating helpers whose failures the test cannot provoke.
#   check_allocators.sh <static library>
set -euo pipefail
nm=${NM:-nm}
lib=$1
if [ ! -f "$lib" ]; then
  echo "no such library: $lib"
  exit 1
fi
# nm on its own line, so a failure of nm fails the check; an empty list of
# undefined symbols cannot be right for a library that calls malloc.
undefined=$("$nm" -u "$lib" | awk '{print $NF}')
if ! grep -qx malloc <<<"$undefined"; then
  echo "$nm -u $lib lists no malloc: not the library, or nm read nothing"
  exit 1
fi
bad=$(grep -E '^(_Znw|_Zna|strdup$|strndup$|__strdup$|__strndup$|asprintf$|vasprintf$|__asprintf|getline$|getdelim$|open_memstream$|realpath$|__cxa_throw$|__cxa_allocate_exception$|aligned_alloc$|posix_memalign$|memalign$|valloc$|reallocarray$)' <<<"$undefined" | sort -u) || [ $? -eq 1 ]  # grep: 1 is "none found"
if [ -n "$bad" ]; then
  echo "the library uses allocators the failure test cannot see:"
  echo "$bad"
  exit 1
fi
echo "allocators: only malloc, realloc, calloc"
