# Sourced by scripts/test.sh: gives the tests a Wine prefix, one long-lived
# wine server and a virtual X display, and ends them again (by PID) on exit.
# Expects $build to name the build root.

kit_wine_bin=/usr/lib/wine
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
kit_started_pids=()

kit_stop_services() {
  local pid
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

kit_start_xvfb() {
  local n=90
  while [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ]; do n=$((n + 1)); done
  Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  kit_started_pids+=($!)
  export DISPLAY=:$n
  local i
  for i in $(seq 1 50); do
    [ -e /tmp/.X11-unix/X$n ] && return 0
    sleep 0.1
  done
  echo "Xvfb did not start on :$n" >&2
  return 1
}

kit_start_wine() {
  mkdir -p "$WINEPREFIX"
  "$kit_wine_bin/wineserver" -f -p >/dev/null 2>&1 &
  kit_started_pids+=($!)
  if [ ! -f "$WINEPREFIX/.kit-ready" ]; then
    "$kit_wine_bin/wine64" wineboot -i >/dev/null 2>&1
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
    "$kit_wine_bin/wine64" regedit /S "$reg" >/dev/null 2>&1
    "$kit_wine_bin/wine" regedit /S "$reg" >/dev/null 2>&1 || true
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    touch "$WINEPREFIX/.kit-ready"
  fi
}
