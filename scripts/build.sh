#!/usr/bin/env bash
# Builds the whole kit (x86-64 libraries and programs, 32-bit IdStamp) into dist/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KIT_BUILD:-$root/build}
"$root/scripts/setup.sh"
for arch in x64 x86; do
  "$root/scripts/configure.sh" $arch "$build/$arch"
  cmake --install "$build/$arch" --prefix "$root/dist" >/dev/null
done
echo "Kit installed into $root/dist"
