#!/usr/bin/env bash
# Benchmark of the image library's pixel operations: image_ops_bench (the
# kit's x64 build, run under Wine) times the shipped VornDibUSB_x64.dll on
# 2560x1920 frames, each operation against memcpy of its output bytes.
# Usage: Bench/run-image-ops.sh [--build-only] [repetitions]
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

"$root/scripts/setup.sh"
"$root/scripts/configure.sh" x64 "$build/x64" >/dev/null
if [ $build_only -eq 1 ]; then
  echo "Built $build/x64/bin/image_ops_bench.exe"
  exit 0
fi

. "$root/scripts/wine-env.sh"
trap kit_stop_services EXIT
kit_start_wine
kit_wine wine64 "$build/x64/bin/image_ops_bench.exe" "$reps" 2>/dev/null
