#!/usr/bin/env bash
# Builds the kit (x86-64 libraries and programs, 32-bit IdStamp) into dist/.
# It needs only the two cross compilers, CMake and Ninja: no test, benchmark
# or simulated camera is built, and nothing of Wine is installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KIT_BUILD:-$root/build}
"$root/scripts/setup.sh" cmake ninja-build g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
for arch in x64 x86; do
  "$root/scripts/configure.sh" $arch "$build/$arch" -DKIT_TESTS=OFF
  cmake --install "$build/$arch" --prefix "$root/dist" >/dev/null
done
echo "Kit installed into $root/dist"
