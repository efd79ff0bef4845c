# 64-bit Windows with Debian's MinGW-w64 in its posix thread model
# (g++-mingw-w64-x86-64-posix: std::mutex and thread_local need it); programs
# run under wine64. Programs are linked with -static, so they need no DLL of
# the toolchain beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(vorn_triple x86_64-w64-mingw32)
set(vorn_compiler_suffix -posix)
set(CMAKE_RC_COMPILER ${vorn_triple}-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(vorn_emulator /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
