#!/usr/bin/env bash
# A Windows DLL of the plug-in stands alone: it imports from KERNEL32.dll and
# msvcrt.dll only, with the C++ runtime, libgcc and winpthread linked inside.
#   check_dll_imports.sh DLL      (OBJDUMP names the tool)
set -euo pipefail
dll=$1
table=$("${OBJDUMP:-objdump}" -p "$dll")
imports=$(sed -n 's/^\tDLL Name: //p' <<<"$table" | sort -u)
if [ "$imports" != "$(printf '%s\n' KERNEL32.dll msvcrt.dll)" ]; then
  echo "$dll imports from:" $imports "(only KERNEL32.dll and msvcrt.dll are allowed)"
  exit 1
fi
echo "imports: KERNEL32.dll and msvcrt.dll only"
