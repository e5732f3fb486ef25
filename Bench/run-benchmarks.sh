#!/usr/bin/env bash
# The kit's benchmarks; each prints its figures beside a baseline measured in
# the same run, since only ratios hold from run to run on a shared machine.
#  conversions  Bench/run-conversions.sh: the conversion kernels against
#               OpenCV and libyuv (native), then the shipped DLL under Wine.
#  acquisition  acquire_wait_bench (Wine): the delay from the simulated
#               driver's signal to the return of T61R205_Acquire beside the
#               bare wake-up of a thread, and the frame rate with frames back
#               to back. The argument is the number of frames (1000).
#  bmp          bmp_file_bench (Wine): VornDib_Save and VornDib_Open beside
#               plain WriteFile and ReadFile of the same bytes.
#  image-ops    image_ops_bench (Wine): the image library's pixel operations
#               on 2560x1920 frames, each beside memcpy of its output bytes.
# Usage: Bench/run-benchmarks.sh [all|conversions|acquisition|bmp|image-ops] [repetitions]
# Repetitions (frames for acquisition) apply to a single benchmark; `all`
# runs each with its default. The build directory is $KIT_BUILD (default: build/ in the repository).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KIT_BUILD:-$root/build}
which=${1:-all}
reps=${2:-}
case $which in
  all) reps="" ;;
  conversions|acquisition|bmp|image-ops) ;;
  *) echo "usage: $0 [all|conversions|acquisition|bmp|image-ops] [repetitions]" >&2; exit 2 ;;
esac

if [ "$which" = all ] || [ "$which" = conversions ]; then
  echo "==== conversions"
  KIT_BUILD=$build "$root/Bench/run-conversions.sh" ${reps:+"$reps"}
  echo
fi
[ "$which" = conversions ] && exit 0

"$root/scripts/setup.sh"
"$root/scripts/configure.sh" x64 "$build/x64" >/dev/null
. "$root/scripts/wine-env.sh"
trap kit_stop_services EXIT
kit_start_wine
echo "machine load (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
if [ "$which" = all ] || [ "$which" = acquisition ]; then
  echo "==== acquisition wait"
  kit_wine wine64 "$build/x64/bin/acquire_wait_bench.exe" ${reps:+"$reps"} 2>/dev/null
  echo
fi
if [ "$which" = all ] || [ "$which" = bmp ]; then
  echo "==== BMP files"
  kit_wine wine64 "$build/x64/bin/bmp_file_bench.exe" ${reps:+"$reps"} 2>/dev/null
  echo
fi
if [ "$which" = all ] || [ "$which" = image-ops ]; then
  echo "==== image operations"
  kit_wine wine64 "$build/x64/bin/image_ops_bench.exe" ${reps:-31} 2>/dev/null
fi
