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
# The two files are opened for writing and for the replay, then unlinked with
# their folder before the program starts. A helper in a session of its own
# makes the folder and removes it once this script has opened the files or is
# gone: a kill at any moment, even a ctest time-out's KILL to this script's
# process group where no handler can run, leaves nothing on disk.
coproc setsid sh -c '
  trap "" PIPE
  dir=$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX") || exit 1
  echo "$dir" 2>/dev/null
  read -r done
  rm -rf "$dir"'
helper=$COPROC_PID from_helper=${COPROC[0]} to_helper=${COPROC[1]}
IFS= read -r tmp <&"$from_helper" || exit 1
exec 3>"$tmp/out" 4<"$tmp/out" 5>"$tmp/err" 6<"$tmp/err"
echo >&"$to_helper"
wait "$helper"
# Without address space randomisation: now and then a randomised layout takes
# the fixed addresses that Wine reserves at start ("failed to map the shared
# user data"), and the program never runs.
setarch "$(uname -m)" -R "$loader" "$@" >&3 2>&5 </dev/null 3>&- 4<&- 5>&- 6<&-
rc=$?
exec 3>&- 5>&-
printed=0
[ -s /dev/fd/4 ] || [ -s /dev/fd/6 ] && printed=1
cat <&4
cat <&6 >&2
if [ $rc -ne 0 ] && [ $printed -eq 0 ]; then
  echo "wine-run: $1 exited with code $rc and printed nothing" >&2
fi
exit $rc
