#!/usr/bin/env bash
# A killed test run leaves no process and no folder behind. Runs on the host
# with stand-ins for Wine programs, so it needs neither Wine nor a build:
#  1. cmake/wine-run.sh killed outright, as a ctest time-out does (KILL to its
#     whole process group), leaves no temporary folder, whether its program
#     runs or the folder is still being made; its program's output and exit
#     code still pass through when it is not killed.
#  2. scripts/wine-env.sh's exit handler, run by a TERM to the runner (as a CI
#     time-out sends), ends the process group that kit_run_group started (ctest
#     and the programs it started) and the services started beside it.
# The stand-ins end by themselves once this script is gone (tail --pid), so
# even a check that is killed half-way leaves nothing running.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/killed-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
self=$$

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Waits up to 20 s for a command to succeed.
wait_for() {
  local i
  for i in $(seq 1 200); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Processes of a process group, zombies not counted.
group_members() {
  ps -e -o pid=,pgid=,stat= | awk -v g="$1" '$2 == g && $3 !~ /^Z/ { print $1 }'
}
group_gone() { [ -z "$(group_members "$1")" ]; }
# True when as many processes of a process group as given run a program,
# zombies not counted. A process has the program's name only once it executes
# it, not while its parent's copy prepares to.
group_runs() {
  [ "$(ps -e -o pgid=,stat=,comm= | awk -v g="$1" -v c="$2" '$1 == g && $2 !~ /^Z/ && $3 == c' | wc -l)" -eq "$3" ]
}
folder_empty() { [ -z "$(ls -A "$1")" ]; }

# ---- 1. wine-run.sh ------------------------------------------------------------------
mkdir "$work/tmp"
# Killed while its program runs (setarch executes the program in place).
TMPDIR=$work/tmp setsid "$root/cmake/wine-run.sh" tail -f /dev/null --pid="$self" &
runner=$!
wait_for group_runs "$runner" tail 1 || fail "wine-run.sh did not start its program"
kill -KILL -- "-$runner"
wait "$runner" 2>/dev/null || true
wait_for group_gone "$runner" || fail "wine-run.sh's program outlived it"
[ -z "$(ls -A "$work/tmp")" ] || fail "wine-run.sh left $(ls -A "$work/tmp") in its temporary folder"

# Killed while its temporary folder exists, before the program starts: a
# stand-in for mktemp makes the folder and then holds that moment until it is
# told to go on (or this script is gone).
mkdir "$work/bin"
cat >"$work/bin/mktemp" <<STANDIN
#!/bin/sh
$(command -v mktemp) "\$@" || exit 1
touch "$work/made"
while [ ! -e "$work/go" ] && kill -0 $self 2>/dev/null; do sleep 0.05; done
STANDIN
chmod +x "$work/bin/mktemp"
PATH=$work/bin:$PATH TMPDIR=$work/tmp setsid "$root/cmake/wine-run.sh" tail -f /dev/null --pid="$self" &
runner=$!
wait_for test -e "$work/made" || fail "wine-run.sh did not make its temporary folder"
kill -KILL -- "-$runner"
wait "$runner" 2>/dev/null || true
wait_for group_gone "$runner" || fail "wine-run.sh's processes outlived it"
touch "$work/go"
wait_for folder_empty "$work/tmp" || fail "wine-run.sh left $(ls -A "$work/tmp") in its temporary folder"

rc=0
out=$(TMPDIR=$work/tmp "$root/cmake/wine-run.sh" bash -c 'echo out; echo err >&2; exit 3' 2>"$work/err") || rc=$?
[ "$out" = out ] || fail "wine-run.sh replayed the output as '$out'"
[ "$(cat "$work/err")" = err ] || fail "wine-run.sh replayed the errors as '$(cat "$work/err")'"
[ $rc -eq 3 ] || fail "wine-run.sh gave exit code $rc instead of 3"
rc=0
TMPDIR=$work/tmp "$root/cmake/wine-run.sh" false program.exe 2>"$work/err" || rc=$?
[ $rc -eq 1 ] || fail "wine-run.sh gave exit code $rc instead of 1"
grep -q "wine-run: program.exe exited with code 1 and printed nothing" "$work/err" ||
  fail "wine-run.sh did not report a silent failure"
[ -z "$(ls -A "$work/tmp")" ] || fail "wine-run.sh left $(ls -A "$work/tmp") behind"

# ---- 2. The test runner's exit handler ---------------------------------------------------------
cat >"$work/run.sh" <<RUN
set -euo pipefail
build="$work/build"
# A prefix of its own that does not exist: the handler's "wineserver -k" must
# not reach the prefix of the test run that this check may be part of.
export WINEPREFIX="$work/no-prefix"
. "$root/scripts/wine-env.sh"
kit_trap_exit
# Stands for Xvfb and the wine server.
kit_start kit_started_pids tail -f /dev/null --pid=$self
echo \$! >"$work/service"
# Stands for ctest with two test programs.
kit_run_group bash -c 'tail -f /dev/null --pid=$self & tail -f /dev/null --pid=$self & echo \$\$ >"$work/group"; wait'
RUN
bash "$work/run.sh" &
runner=$!
wait_for test -s "$work/group" || fail "the runner did not start its group"
group=$(cat "$work/group")
service=$(cat "$work/service")
wait_for group_runs "$group" tail 2 || fail "the group did not start its two programs"
# The runner may not have listed the group yet; its handler must end it all the same.
kill -TERM "$runner"
rc=0
wait "$runner" || rc=$?
[ $rc -eq 143 ] || fail "the runner ended with $rc instead of 143"
[ ! -e "$work/no-prefix" ] || fail "the runner made a Wine prefix"
group_gone "$group" || fail "processes $(group_members "$group" | xargs) of the group outlived the runner"
! kill -0 "$service" 2>/dev/null || fail "the service $service outlived the runner"
echo "killed runs left nothing behind"
