# Cross build for 32-bit Windows with Debian's MinGW-w64 compilers (POSIX thread model, which
# std::thread and std::mutex need). Windows programs built this way run here under Wine, which
# serves as the emulator for ctest. cmake/mingw-w64-x86_64.cmake is the same for 64-bit Windows;
# what they share is in cmake/mingw-w64-common.cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(UC_MINGW_TRIPLE i686-w64-mingw32)
# Wine's 32-bit loader (Debian's wine32:i386), which runs 32-bit programs in a 32-bit prefix.
set(UC_WINE_NAMES wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
