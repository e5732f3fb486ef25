#!/usr/bin/env bash
# Configures and builds one architecture: scripts/configure.sh <x64|x86> <build-dir> [extra cmake args]
# The tests and benchmarks are built unless the arguments say -DKIT_TESTS=OFF
# (scripts/build.sh): the option is given on every call, so that one build
# folder serves both.
set -euo pipefail
arch=$1 dir=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
case $arch in
  x64) tc=$root/cmake/toolchain-x86_64.cmake ;;
  x86) tc=$root/cmake/toolchain-i686.cmake ;;
  *) echo "unknown architecture $arch" >&2; exit 2 ;;
esac
# Configure every time: components join the build when their folders appear.
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$tc" -DCMAKE_BUILD_TYPE=Release -DKIT_TESTS=ON "$@" >/dev/null
else
  cmake "$dir" -DKIT_TESTS=ON "$@" >/dev/null
fi
cmake --build "$dir" -- -j"$(nproc)"
