# What the three cross builds share: the compilers named by their GNU triple
# (vorn_triple), libraries and headers searched only in the toolchain's own
# folder and in the folders given as CMAKE_FIND_ROOT_PATH (scripts/cross.sh
# builds yyjson and GoogleTest for the target there), programs of the build
# machine, and test programs run through vorn_emulator.
set(CMAKE_C_COMPILER ${vorn_triple}-gcc${vorn_compiler_suffix})
set(CMAKE_CXX_COMPILER ${vorn_triple}-g++${vorn_compiler_suffix})
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${vorn_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${vorn_emulator})
