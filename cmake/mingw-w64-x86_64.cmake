# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers (POSIX thread model, which
# std::thread and std::mutex need). Windows programs built this way run here under Wine, which
# serves as the emulator for ctest. cmake/mingw-w64-i686.cmake is the same for 32-bit Windows;
# what they share is in cmake/mingw-w64-common.cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(UC_MINGW_TRIPLE x86_64-w64-mingw32)
# Wine's 64-bit loader: Debian's wine command takes the 32-bit one whenever wine32 is installed.
set(UC_WINE_NAMES wine64 wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
