#!/usr/bin/env bash
# Runs one Windows program under Wine for ctest and try_run.
# Usage: wine-run.sh <wine|wine64> program.exe [args...]
# Wine's helper processes inherit the program's standard streams and can hold
# ctest's pipes open after the program has exited, so both streams go to files
# that are replayed once the program is done.
set -u
loader=$1
shift
for dir in /usr/lib/wine /usr/bin; do
  if [ -x "$dir/$loader" ]; then loader="$dir/$loader"; break; fi
done
: "${WINEDEBUG:=-all}"
export WINEDEBUG
tmp=$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX")
# Without address space randomisation: now and then a randomised layout takes
# the fixed addresses that Wine reserves at start ("failed to map the shared
# user data"), and the program never runs.
setarch "$(uname -m)" -R "$loader" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null
rc=$?
cat "$tmp/out"
cat "$tmp/err" >&2
if [ $rc -ne 0 ] && [ ! -s "$tmp/out" ] && [ ! -s "$tmp/err" ]; then
  echo "wine-run: $1 exited with code $rc and printed nothing" >&2
fi
rm -rf "$tmp"
exit $rc
