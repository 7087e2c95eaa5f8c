# Shell helpers for the scripts that run Windows programs in one of the
# project's wine prefixes (WINEPREFIX set by the caller). Source this file.

wine=/usr/lib/wine/wine64

# Runs "$wine" with a fixed address-space layout where the system allows it,
# as tests/wine/run.sh.in explains; every process it starts inherits that.
wine_fixed() {
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    setarch "$(uname -m)" -R "$wine" "$@"
  else
    "$wine" "$@"
  fi
}

# A persistent wineserver for $WINEPREFIX; stop_wine_session ends it.
#   start_wine_session [<desktop_keeper.exe> [<server log>]]
# With the keeper, the session's desktop (and the explorer.exe that owns
# it) is up before the first program and stays until the session ends;
# wineserver's own messages then go to the log, where they can be read
# after a failure (by default they are lost).
start_wine_session() {
  local keeper=${1:-} log=${2:-/dev/null}
  /usr/lib/wine/wineserver -k 2>/dev/null || true  # a server left by an earlier run of this prefix
  /usr/lib/wine/wineserver -p 2>>"$log"
  # The first program of a wine session starts wine's own services, which
  # inherit its standard handles and live on; start them here, on /dev/null,
  # so they never hold a reader's pipe (CTest's, for one) open.
  WINEDEBUG=-all wine_fixed cmd /c exit </dev/null >/dev/null 2>&1 || true
  if [ -n "$keeper" ]; then
    local ready=$WINEPREFIX/.desktop-ready
    rm -f "$ready"
    WINEDEBUG=-all wine_fixed "$keeper" "$(winpath "$ready")" </dev/null >/dev/null 2>&1 &
    local _
    for _ in $(seq 1 300); do
      [ -e "$ready" ] && return 0
      sleep 0.1
    done
    echo "the desktop keeper did not start within 30 s" >&2
    return 1
  fi
}
stop_wine_session() { /usr/lib/wine/wineserver -k 2>/dev/null || true; }

winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
regpath() { winpath "$1" | sed 's/\\/\\\\/g'; }

# publish_simulated_steam <windows build dir> <folder> <scenario lines>
# Puts the simulated steamclient64.dll with its scenario and the steam://
# recorder into <folder>, then publishes them the way a running Steam does:
# the ActiveProcess values, and the handler of steam:// links (machine-wide,
# where wine's shell looks). <folder>/steam.reg can be imported again.
publish_simulated_steam() {
  local build=$1 folder=$2
  mkdir -p "$folder"
  cp "$build/fakesteam/steamclient64.dll" "$folder/"
  cp "$build/recorder.exe" "$folder/steam-link-recorder.exe"
  printf '%b' "$3" >"$folder/scenario.txt"
  cat >"$folder/steam.reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Valve\\Steam\\ActiveProcess]
"pid"=dword:00001092
"SteamClientDll64"="$(regpath "$folder/steamclient64.dll")"

[HKEY_LOCAL_MACHINE\\Software\\Classes\\steam]
@="URL:steam protocol"
"URL Protocol"=""

[HKEY_LOCAL_MACHINE\\Software\\Classes\\steam\\shell\\open\\command]
@="\\"$(regpath "$folder/steam-link-recorder.exe")\\" \\"%1\\""
REG
  wine_fixed regedit /S "$(winpath "$folder/steam.reg")"
}
