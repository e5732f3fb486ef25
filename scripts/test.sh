#!/usr/bin/env bash
# Builds the kit and its tests and runs every test under Wine.
# Usage: scripts/test.sh [all|x64|x86] [ctest arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KIT_BUILD:-$root/build}
archs=(x64 x86)
if [ $# -gt 0 ]; then
  case $1 in
    all) shift ;;
    x64|x86) archs=("$1"); shift ;;
  esac
fi
. "$root/scripts/wine-env.sh"
kit_trap_exit
"$root/scripts/setup.sh"
for arch in "${archs[@]}"; do
  kit_run_group "$root/scripts/configure.sh" "$arch" "$build/$arch"
done
# The benchmarks are built (not timed) so that they keep compiling.
if [[ " ${archs[*]} " == *" x64 "* ]] && [ -x "$root/Bench/run-conversions.sh" ]; then
  KIT_BUILD=$build kit_run_group "$root/Bench/run-conversions.sh" --build-only
fi
kit_start_xvfb
kit_start_wine
status=0
for arch in "${archs[@]}"; do
  echo "== tests ($arch)"
  kit_run_group ctest --test-dir "$build/$arch" --output-on-failure -j"$(nproc)" --timeout 300 "$@" || status=1
done
exit $status
