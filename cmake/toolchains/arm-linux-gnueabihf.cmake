# 32-bit ARM Linux, hard-float (Debian's armhf), with g++-arm-linux-gnueabihf;
# programs run under qemu-arm with the toolchain's C and C++ libraries (qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(vorn_triple arm-linux-gnueabihf)
set(vorn_emulator qemu-arm -L /usr/${vorn_triple})
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
