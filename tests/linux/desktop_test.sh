#!/bin/bash
# The Linux program on a private desktop: its own HOME, XDG folders and
# D-Bus session, the desktop's own handler lookup (xdg-open and gio open,
# through mimeapps.list and desktop entries), a steam:// recorder
# registered through its own desktop entry, and the simulated Steam client
# as ~/.steam/sdk64/steamclient.so, which journals every call.
#   desktop_test.sh <branchlet> <steamclient.so> <steamclient.so without CreateInterface>
# No display is set: every question takes the path without a dialog (its
# text on standard error, never a switch or a launch).
set -euo pipefail

if [ -z "${BRANCHLET_PRIVATE_BUS:-}" ]; then
  export BRANCHLET_PRIVATE_BUS=1
  exec dbus-run-session -- bash "$0" "$@" 2> >(grep -v '^dbus-daemon\[' >&2)
fi

program=$1 fakesteam=$2 fakesteam_noexport=$3
# A folder with a blank, a comma and a non-ASCII letter, as a user's may be.
root=$(mktemp -d "${TMPDIR:-/tmp}/branchlet desktop, ä.XXXXXX")
trap 'rm -rf "$root"' EXIT
export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config"
export XDG_RUNTIME_DIR="$root/run" XDG_DATA_DIRS=/usr/share XDG_CONFIG_DIRS=/etc/xdg
# xdg-open hands links to gio open on this desktop. Without one, xdg-utils
# 1.1.3 reads mimeapps.list and the entry's Exec itself, with paths
# unquoted, and fails on a folder holding a blank (xdg-mime too).
export XDG_CURRENT_DESKTOP=GNOME BROWSER=false
unset DISPLAY WAYLAND_DISPLAY SteamAppId SteamGameId
mkdir -p "$HOME/.steam/sdk64" "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

failures=0
check() {  # check <what> <expected> <actual>
  if [ "$2" != "$3" ]; then
    printf 'FAILED: %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3" >&2
    failures=$((failures + 1))
  fi
}
contains() {  # contains <what> <needle> <haystack>
  case "$3" in *"$2"*) ;; *)
    printf 'FAILED: %s\n  expected to contain: %s\n  actual: %s\n' "$1" "$2" "$3" >&2
    failures=$((failures + 1)) ;;
  esac
}

# The steam:// recorder: one line per link it is started with.
links="$root/steam-links.txt"
: > "$links"
cat > "$root/steam recorder" <<'EOF'
#!/bin/sh
printf '%s\n' "$1" >> "$(dirname "$0")/steam-links.txt"
EOF
chmod +x "$root/steam recorder"
cat > "$XDG_DATA_HOME/applications/steam-recorder.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=steam:// recorder
NoDisplay=true
Exec="$root/steam recorder" %u
MimeType=x-scheme-handler/steam;
EOF
gio mime x-scheme-handler/steam steam-recorder.desktop >/dev/null
# A mimeapps.list as users' are: other handlers, an odd group, a duplicate
# key, a comment, no final line break.
printf '%s\n' '# kept by hand' '[Default Applications]' 'text/html=firefox.desktop' 'text/html=chromium.desktop' \
  'x-scheme-handler/steam=steam-recorder.desktop' '[Odd Group]' 'key=value' '[Added Associations]' \
  'x-scheme-handler/branchlet=other-handler.desktop;' > "$XDG_CONFIG_HOME/mimeapps.list"
printf 'image/png=gimp.desktop;' >> "$XDG_CONFIG_HOME/mimeapps.list"
command -v update-desktop-database >/dev/null && update-desktop-database "$XDG_DATA_HOME/applications"

# Every file under the XDG folders, by content; mimeapps.list as GLib
# writes it back (comments dropped, a final line break added).
snapshot() {
  (cd "$root" && find data config -type f ! -name mimeapps.list -print0 | sort -z | xargs -0 sha256sum)
  grep -v '^#' "$XDG_CONFIG_HOME/mimeapps.list" | grep -v '^$' || true
}
before=$(snapshot)

# Notes how many links the recorder has received; next_link then waits
# for the one after them and prints it.
expect_link() { seen=$(wc -l < "$links"); }
next_link() {
  for _ in $(seq 600); do
    if [ "$(wc -l < "$links")" -gt "$seen" ]; then
      sed -n "$((seen + 1))p" "$links"
      return 0
    fi
    sleep 0.1
  done
  echo "FAILED: the recorder received no link" >&2
  exit 1
}

echo "== --install"
out=$("$program" --install)
installed="$XDG_DATA_HOME/branchlet/branchlet"
check "--install prints the installed path" "Installed Branchlet protocol handler -> $installed" "$out"
cmp -s "$program" "$installed" || { echo "FAILED: the installed copy differs" >&2; failures=$((failures + 1)); }
entry="$XDG_DATA_HOME/applications/branchlet.desktop"
contains "the entry's Exec" "Exec=\"$installed\" %u" "$(cat "$entry")"
contains "the entry's scheme" "MimeType=x-scheme-handler/branchlet;" "$(cat "$entry")"
contains "gio mime names the default" 'Default application for “x-scheme-handler/branchlet”: branchlet.desktop' \
  "$(gio mime x-scheme-handler/branchlet)"
list=$(cat "$XDG_CONFIG_HOME/mimeapps.list")
for kept in 'text/html=firefox.desktop' 'text/html=chromium.desktop' '[Odd Group]' 'key=value' 'image/png=gimp.desktop' \
  'other-handler.desktop;'; do
  contains "mimeapps.list keeps $kept" "$kept" "$list"
done

echo "== links through the desktop's handler"
expect_link
xdg-open 'branchlet://run/570'
check "xdg-open's link reaches Steam" "steam://run/570" "$(next_link)"
expect_link
gio open 'branchlet://730'
check "gio open's link reaches Steam" "steam://run/730" "$(next_link)"

# Where Debian's chromium is installed.
if command -v chromium >/dev/null; then
  echo "== a link clicked in Chromium"
  # A page that opens a link, served on a port of the system's choosing,
  # and a profile that allows the scheme for its origin, as "Always allow"
  # in Chromium's prompt writes it.
  mkdir -p "$root/www" "$root/chromium/Default"
  echo '<!doctype html><script>location.href = "branchlet://run/620";</script>' > "$root/www/index.html"
  python3 -c 'import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
open(sys.argv[2] + ".tmp", "w").write(str(server.server_address[1]))
__import__("os").rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()' "$root/www" "$root/port" 2>/dev/null &
  server=$!
  until [ -s "$root/port" ]; do sleep 0.05; done
  origin="http://127.0.0.1:$(cat "$root/port")"
  printf '{"protocol_handler":{"allowed_origin_protocol_pairs":{"%s":{"branchlet":true}}}}' "$origin" \
    > "$root/chromium/Default/Preferences"
  expect_link
  sandbox=()
  [ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
  chromium --headless=new "${sandbox[@]}" --disable-gpu --no-first-run --user-data-dir="$root/chromium" "$origin/" \
    >"$root/chromium.log" 2>&1 &
  browser=$!
  check "Chromium's link reaches Steam through the desktop's handler" "steam://run/620" "$(next_link)"
  kill "$browser" "$server" 2>/dev/null || true
  wait "$browser" "$server" 2>/dev/null || true
  # Chromium's crash reporter writes its settings under XDG_CONFIG_HOME
  # whatever the profile folder: not a file of ours.
  rm -rf "$XDG_CONFIG_HOME/chromium"
fi

echo "== a question without a display"
# Started by the desktop, Branchlet writes to the standard error it got
# from xdg-open: wait for its question there.
question="$root/question.txt"
expect_link
xdg-open 'branchlet://run/570?args=-novid' 2>"$question"
for _ in $(seq 600); do
  grep -q 'Launch Steam App 570 with arguments?' "$question" && break
  sleep 0.1
done
contains "xdg-open's link reaches Branchlet, whose question goes to standard error" \
  "Launch Steam App 570 with arguments?" "$(cat "$question")"
"$installed" 'branchlet://run/440'
check "nothing was launched without the answer" "steam://run/440" "$(next_link)"

echo "== the installed copy started without an argument"
status=0
err=$("$installed" 2>&1 >/dev/null) || status=$?
contains "it offers to uninstall" "Do you want to uninstall the branchlet:// handler?" "$err"
# Without a display the question is seen by no one: not declined, a failure.
check "unseen, it ends with status 1" 1 "$status"
check "and changes nothing" "branchlet.desktop" "$(gio mime x-scheme-handler/branchlet | sed -n 's/^Default application for .*: //p')"

echo "== the simulated Steam client"
steam_pid=$$
cp "$fakesteam" "$HOME/.steam/sdk64/steamclient.so"
journal="$HOME/.steam/sdk64/journal.txt"
scenario() { printf '%s\n' "$@" > "$HOME/.steam/sdk64/scenario.txt"; : > "$journal"; }
calls() { sed 's/^[0-9]* //' "$journal"; }
echo "$steam_pid" > "$HOME/.steam/steam.pid"

scenario current=beta
expect_link
"$installed" 'branchlet://run/570/beta'
check "a link for the current branch launches without a question" "steam://run/570" "$(next_link)"
check "the session's calls, released in order" "load SteamAppId=570 SteamGameId=570
CreateInterface version=SteamClient021 cell=0 -> client
client.0 CreateSteamPipe -> 17
client.2 ConnectToGlobalUser pipe=17 -> 34
client.15 GetISteamApps user=34 pipe=17 version=STEAMAPPS_INTERFACE_VERSION008 -> apps
apps.15 GetCurrentBetaName size=256 zeroed=1
client.4 ReleaseUser pipe=17 user=34
client.1 BReleaseSteamPipe pipe=17
unload" "$(calls)"

scenario current=public set_active=1
err=$("$installed" 'branchlet://run/570/beta' 2>&1 >/dev/null) || true
contains "a switch is asked first" "beta" "$err"
check "no switch without the answer" "" "$(calls | grep SetActiveBeta || true)"

scenario current=beta 'beta=beta|Beta build|0x2|1234' 'beta=public||0|1000' installed=570
out=$("$installed" --inspect 570)
check "--inspect" "AppID: 570
Subscribed: true | Installed: true
Current branch: beta (isBeta=true)
Betas: total=2 available=0 private=0
  - beta (build=1234 flags=0x2) Beta build
  - public (build=1000 flags=0x0) " "$out"

out=$("$installed" --check) || { echo "FAILED: --check failed: $out" >&2; failures=$((failures + 1)); }
check "--check, one line each" "OK    branchlet:// opens with branchlet.desktop (the default handler of x-scheme-handler/branchlet)
OK    the entry's program is this program: $installed
OK    Steam is running (process $steam_pid)
OK    Steam's client library loads: $HOME/.steam/sdk64/steamclient.so
OK    Steam's client and apps interfaces answer" "$out"

echo "== hostile files"
vdf() {  # the client's registry.vdf with ActiveProcess holding "$@"
  printf '"Registry"\n{\n "HKCU"\n {\n  "Software"\n  {\n   "Valve"\n   {\n    "Steam"\n    {\n     "ActiveProcess"\n     {\n'
  printf '      %s\n' "$@"
  printf '     }\n    }\n   }\n  }\n }\n}\n'
}
steam_line() { "$installed" --check | sed -n "$1p"; }
# Each row: what the files hold, then the line of --check that tells.
pid_case() {  # pid_case <name> <expected line 3> ; files already set
  check "$1" "$2" "$(steam_line 3)"
  local err
  err=$("$installed" --inspect 570 2>&1 >/dev/null) || true
  check "$1: --inspect" "Error: Steam is not running. Please open Steam, sign in, and try again." "$err"
}
for pid in 'text' '-1' '99999999999' '0x10' ''; do
  printf '%s\n' "$pid" > "$HOME/.steam/steam.pid"
  pid_case "steam.pid holding '$pid'" "FAIL  Steam is not running: its process id is not a process id in ~/.steam/steam.pid. Start Steam and sign in."
done
# Another user's live process: as root, one started for nobody.
other_pid=1
if [ "$(id -u)" -eq 0 ]; then
  setpriv --reuid=65534 --regid=65534 --clear-groups sleep 600 &
  other_pid=$!
  # Until setpriv has changed its user, the process is still this one's.
  until [ "$(stat -c %u "/proc/$other_pid")" = 65534 ]; do sleep 0.05; done
fi
echo "$other_pid" > "$HOME/.steam/steam.pid"
pid_case "another user's process" "FAIL  Steam is not running: its process id $other_pid in ~/.steam/steam.pid names no running process of this user. Start Steam and sign in."
[ "$other_pid" -eq 1 ] || kill "$other_pid"
echo "$steam_pid" > "$HOME/.steam/steam.pid"

registry="$HOME/.steam/registry.vdf"
vdf '"pid" "0"' > "$registry"
pid_case "registry.vdf's pid 0 wins over steam.pid" "FAIL  Steam is not running: its process id is 0 in ~/.steam/registry.vdf. Start Steam and sign in."
vdf '"pid" "12\"34"' > "$registry"
pid_case "a registry.vdf with an escape" "FAIL  Steam is not running: its process id ~/.steam/registry.vdf line 13: a backslash escape, which is not read. Start Steam and sign in."
printf '"Registry"\n{\n "HKCU" { "pid" "12' > "$registry"
pid_case "a truncated registry.vdf" "FAIL  Steam is not running: its process id ~/.steam/registry.vdf line 3: a quoted text is not closed. Start Steam and sign in."
head -c 2000000 /dev/zero > "$registry"
pid_case "a huge binary registry.vdf" "FAIL  Steam is not running: its process id ~/.steam/registry.vdf is larger than 1048576 bytes. Start Steam and sign in."
{ for _ in $(seq 100); do printf '"k" { '; done; } > "$registry"
pid_case "an endlessly nested registry.vdf" "FAIL  Steam is not running: its process id ~/.steam/registry.vdf line 1: blocks nest deeper than 32. Start Steam and sign in."

lib_case() {  # lib_case <name> <library path> <expected reason>
  vdf "\"pid\" \"$steam_pid\"" "\"SteamClientDll64\" \"$2\"" > "$registry"
  check "$1" "FAIL  Steam's client library $2 does not load: $3. Restart Steam; reinstall it if this stays." "$(steam_line 4)"
  local err
  err=$("$installed" --inspect 570 2>&1 >/dev/null) || true
  check "$1: --inspect" "Error: failed to load $2: $3" "$err"
}
mkdir -p "$root/shared"
cp "$fakesteam" "$root/shared/steamclient.so"
chmod 777 "$root/shared"
lib_case "a relative library path" "sdk64/steamclient.so" "is not an absolute path"
lib_case "a folder" "$HOME/.steam/sdk64" "is a folder, not a file"
lib_case "a library in a world-writable folder" "$root/shared/steamclient.so" \
  "is refused: its folder $root/shared is writable by other users"
chmod 755 "$root/shared"
chmod 666 "$root/shared/steamclient.so"
lib_case "a world-writable library" "$root/shared/steamclient.so" \
  "is refused: the file $root/shared/steamclient.so is writable by other users"
ln -s "$root/shared/steamclient.so" "$HOME/.steam/link.so"
lib_case "a link to a world-writable library" "$HOME/.steam/link.so" \
  "is refused: the file $root/shared/steamclient.so is writable by other users"
# Group-writable in this user's own private group, as a umask of 002
# leaves Steam's files: loaded. In a group that others may be in: refused.
chmod 664 "$root/shared/steamclient.so"
if [ "$(id -gn)" = "$(id -un)" ]; then
  vdf "\"pid\" \"$steam_pid\"" "\"SteamClientDll64\" \"$root/shared/steamclient.so\"" > "$registry"
  check "a library writable by the user's private group" "OK    Steam's client library loads: $root/shared/steamclient.so" \
    "$(steam_line 4)"
fi
if chgrp users "$root/shared/steamclient.so" 2>/dev/null && [ "$(id -gn)" != users ]; then
  lib_case "a library writable by a shared group" "$root/shared/steamclient.so" \
    "is refused: the file $root/shared/steamclient.so is writable by other users"
fi
chgrp "$(id -g)" "$root/shared/steamclient.so"
chmod 644 "$root/shared/steamclient.so"
cp "$fakesteam_noexport" "$root/shared/noexport.so"
vdf "\"pid\" \"$steam_pid\"" "\"SteamClientDll64\" \"$root/shared/noexport.so\"" > "$registry"
check "a library without CreateInterface" \
  "FAIL  Steam's client library $root/shared/noexport.so has no CreateInterface export. Restart Steam; reinstall it if this stays." \
  "$(steam_line 4)"
contains "the session names the missing export" "Error: steamclient.so missing CreateInterface export: " \
  "$("$installed" --inspect 570 2>&1 >/dev/null || true)"

rm -f "$registry" "$HOME/.steam/steam.pid"
mkdir -p "$HOME/.var/app/com.valvesoftware.Steam/.steam"
flatpak="Steam is installed as a Flatpak (com.valvesoftware.Steam), which Branchlet does not support yet: please use Steam from your distribution's packages or from Valve."
check "a Flatpak Steam, in --inspect" "Error: $flatpak" "$("$installed" --inspect 570 2>&1 >/dev/null || true)"
check "a Flatpak Steam, in --check" "FAIL  $flatpak" "$(steam_line 3)"
rm -rf "$HOME/.var" "$HOME/.steam"

echo "== XDG_* that are relative or empty are ignored"
out=$(cd "$root" && XDG_DATA_HOME=relative XDG_CONFIG_HOME= "$installed" --install)
check "a relative XDG_DATA_HOME" "Installed Branchlet protocol handler -> $HOME/.local/share/branchlet/branchlet" "$out"
check "an empty XDG_CONFIG_HOME" "x-scheme-handler/branchlet=branchlet.desktop" \
  "$(grep '^x-scheme-handler/branchlet=' "$HOME/.config/mimeapps.list" | head -1)"
[ ! -e "$root/relative" ] || { echo "FAILED: a relative XDG_DATA_HOME was written to" >&2; failures=$((failures + 1)); }
(cd "$root" && XDG_DATA_HOME=relative XDG_CONFIG_HOME= "$installed" --uninstall 2>/dev/null)
check "its uninstall leaves nothing" "" "$(find "$HOME/.local" -type f)"
rm -rf "$HOME/.local" "$HOME/.config"

echo "== a path that the Exec quoting cannot carry"
status=0
err=$(XDG_DATA_HOME="$root/line
break" "$installed" --install 2>&1 >/dev/null) || status=$?
check "an install target with a line break is refused" 1 "$status"
contains "its reason" "holds a control character, which a desktop entry's Exec cannot carry" "$err"
[ ! -e "$root/line
break" ] || { echo "FAILED: the refused install wrote files" >&2; failures=$((failures + 1)); }

echo "== --uninstall"
"$installed" --uninstall 2>/dev/null
check "the XDG files are as before the install" "$before" "$(snapshot)"
contains "no default handler is left" "No default applications for “x-scheme-handler/branchlet”" \
  "$(gio mime x-scheme-handler/branchlet)"

echo "== an install and uninstall where no mimeapps.list was"
fresh="$root/fresh"
mkdir -p "$fresh/data" "$fresh/config"
XDG_DATA_HOME="$fresh/data" XDG_CONFIG_HOME="$fresh/config" "$program" --install >/dev/null
[ -s "$fresh/config/mimeapps.list" ] || { echo "FAILED: the install wrote no mimeapps.list" >&2; failures=$((failures + 1)); }
XDG_DATA_HOME="$fresh/data" XDG_CONFIG_HOME="$fresh/config" "$program" --uninstall 2>/dev/null
check "nothing is left" "" "$(cd "$fresh" && find . -type f)"

echo "== no handler for steam://"
mkdir -p "$root/empty"
status=0
err=$(XDG_CONFIG_HOME="$root/empty" XDG_DATA_HOME="$root/empty" XDG_DATA_DIRS="$root/empty" \
  "$program" 'branchlet://run/570' 2>&1 >/dev/null) || status=$?
check "a launch the desktop cannot open fails" 1 "$status"
contains "with GIO's reason" "g_app_info_launch_default_for_uri failed: " "$err"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "All desktop checks passed"
