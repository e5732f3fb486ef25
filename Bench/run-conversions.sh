#!/usr/bin/env bash
# Conversion benchmarks of the camera library.
#  1. conv_bench (native Linux, host g++): the library's kernels against OpenCV
#     (cv::cvtColor BayerBG2BGR, BayerBG2GRAY) and libyuv (YUY2ToARGB then
#     ARGBToRGB24), single-threaded in one process on the same frames, each
#     against memcpy of its output bytes; it first checks every kernel level
#     against the tests' reference transcription.
#  2. conv_bench_dll (the kit's x64 build, run under Wine): the shipped
#     QDR2719_x64.dll's exports against memcpy.
# Usage: Bench/run-conversions.sh [--build-only] [repetitions]
# The build directory is $KIT_BUILD (default: build/ in the repository).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KIT_BUILD:-$root/build}
build_only=0
if [ "${1:-}" = "--build-only" ]; then
  build_only=1
  shift
fi
reps=${1:-31}

"$root/scripts/setup.sh" g++ pkg-config libopencv-dev libyuv-dev

# Native: the same kernel sources the DLL is built from, for the plain x86-64
# baseline (AVX2 is chosen at run time, as in the DLL).
mkdir -p "$build/bench"
opencv_includes=$(pkg-config --cflags-only-I opencv4 | sed 's/-I/-isystem /g')
# shellcheck disable=SC2086
g++ -std=c++20 -O3 -DNDEBUG -Wall -Wextra $opencv_includes \
  -I"$root/Camera" -I"$root/Tests/CameraConversions" \
  "$root/Bench/ConvBenchNative.cpp" "$root"/Camera/Conversions/Kernels/ConvKernels*.cpp "$root/Tests/CameraConversions/Reference.cpp" \
  -o "$build/bench/conv_bench" -lopencv_imgproc -lopencv_core -lyuv

# Windows: the kit's x64 build makes the DLL and conv_bench_dll.
"$root/scripts/setup.sh"
"$root/scripts/configure.sh" x64 "$build/x64" >/dev/null

if [ $build_only -eq 1 ]; then
  echo "Built $build/bench/conv_bench and $build/x64/bin/conv_bench_dll.exe"
  exit 0
fi

echo "== native (Linux): ours against OpenCV and libyuv"
"$build/bench/conv_bench" "$reps"

echo
echo "== shipped DLL under Wine"
. "$root/scripts/wine-env.sh"
trap kit_stop_services EXIT
kit_start_wine
kit_wine wine64 "$build/x64/bin/conv_bench_dll.exe" "$reps" 2>/dev/null
