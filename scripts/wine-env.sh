# Sourced by scripts/test.sh: gives the tests a Wine prefix, one long-lived
# wine server and a virtual X display, runs the build and ctest in process
# groups of their own, and on exit ends all of them again, by PID.
# Expects $build to name the build root.

kit_wine_bin=/usr/lib/wine
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
kit_started_pids=()  # Xvfb and the wine server
kit_group_pids=()    # leaders of the process groups that kit_run_group runs

# Runs a Wine program without address space randomisation (see cmake/wine-run.sh).
kit_wine() {
  setarch "$(uname -m)" -R "$kit_wine_bin/$1" "${@:2}"
}

# Starts a command in the background and adds its PID to the list named first.
# An exit signal that comes meanwhile is held until the PID is listed, so the
# exit handler it runs never misses the new process.
kit_start() {
  local -n kit_list=$1
  local held="" i signals=(HUP INT TERM) traps=()
  for i in 0 1 2; do
    traps[i]=$(trap -p "${signals[i]}")
    trap "held=\${held:-${signals[i]}}" "${signals[i]}"
  done
  "${@:2}" &
  kit_list+=("$!")
  # Each signal goes straight back to its own handler, never to the default.
  for i in 0 1 2; do
    if [ -n "${traps[i]}" ]; then eval "${traps[i]}"; else trap - "${signals[i]}"; fi
  done
  [ -z "$held" ] || kill -s "$held" $$
}

# Runs a command in a session and process group of its own (the group's ID
# is the command's PID) and waits for it. Whatever the command starts stays in
# that group, so the exit handler can end all of it: ctest with the test
# programs and Wine processes it started, a build with its compilers.
kit_run_group() {
  kit_start kit_group_pids setsid "$@"
  local pid=$! rc=0 kept=() p
  wait "$pid" || rc=$?
  for p in "${kit_group_pids[@]}"; do
    [ "$p" = "$pid" ] || kept+=("$p")
  done
  kit_group_pids=("${kept[@]}")
  return $rc
}

# True while a process of the group other than an unreaped zombie runs.
kit_group_alive() {
  ps -e -o pgid=,stat= | awk -v g="$1" '$1 == g && $2 !~ /^Z/ { found = 1 } END { exit !found }'
}

# Ends every group that kit_run_group still runs: TERM, up to 5 s to go, then KILL.
kit_end_groups() {
  local pid i
  for pid in "${kit_group_pids[@]}"; do
    kill -TERM -- "-$pid" 2>/dev/null || true
  done
  for pid in "${kit_group_pids[@]}"; do
    for i in $(seq 1 50); do
      kit_group_alive "$pid" || break
      sleep 0.1
    done
    kill -KILL -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  kit_group_pids=()
}

kit_stop_services() {
  local pid
  # First the groups, so that no test program starts a wine server of its own
  # once ours is gone.
  kit_end_groups
  # Ask our wine server to end its clients (services, device hosts) first:
  # killed outright it would leave them behind without a server.
  "$kit_wine_bin/wineserver" -k >/dev/null 2>&1 || true
  for pid in "${kit_started_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${kit_started_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  kit_started_pids=()
}

# The exit handler, for a normal end and for the signals that end a run (a
# CI time-out sends TERM): each signal exits, and the exit runs the handler.
kit_trap_exit() {
  trap kit_stop_services EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

kit_start_xvfb() {
  # Xvfb picks a free display itself and reports it, so that two test runs
  # on one machine never share (and end) each other's display.
  local report
  report=$(mktemp "${TMPDIR:-/tmp}/kit-xvfb.XXXXXX")
  kit_start kit_started_pids Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$report" >/dev/null 2>&1
  local i n=""
  for i in $(seq 1 100); do
    n=$(tr -dc 0-9 <"$report")
    [ -n "$n" ] && break
    sleep 0.1
  done
  rm -f "$report"
  if [ -z "$n" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=:$n
}

kit_start_wine() {
  mkdir -p "$WINEPREFIX"
  kit_start kit_started_pids "$kit_wine_bin/wineserver" -f -p >/dev/null 2>&1
  if [ ! -f "$WINEPREFIX/.kit-ready" ]; then
    kit_wine wine64 wineboot -i >/dev/null 2>&1
    local reg=$WINEPREFIX/kit-test.reg
    cat >"$reg" <<'REG'
REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Debugger"="no-debugger"
"Auto"="1"

[HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Debugger"="no-debugger"
"Auto"="1"

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"
"Decorated"="N"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000
REG
    kit_wine wine64 regedit /S "$reg" >/dev/null 2>&1
    kit_wine wine regedit /S "$reg" >/dev/null 2>&1 || true
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    touch "$WINEPREFIX/.kit-ready"
  fi
}
