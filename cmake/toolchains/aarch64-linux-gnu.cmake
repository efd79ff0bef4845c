# 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu; programs run under
# qemu-aarch64 with the toolchain's C and C++ libraries (qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(vorn_triple aarch64-linux-gnu)
set(vorn_emulator qemu-aarch64 -L /usr/${vorn_triple})
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
