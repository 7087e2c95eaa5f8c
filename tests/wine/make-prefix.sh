#!/bin/sh
# Creates the private, headless wine prefix that the Windows test lane runs
# in. Never touches ~/.wine: the prefix lives in the build tree.
#   make-prefix.sh <prefix-dir> <stamp-file> [--keep-localappdata]
set -eu
prefix=$1
stamp=$2
keep=${3:-}
# A fixed address-space layout where the system allows it (see run.sh.in).
if setarch "$(uname -m)" -R true 2>/dev/null; then
  WINE="setarch $(uname -m) -R /usr/lib/wine/wine64"
else
  WINE=/usr/lib/wine/wine64
fi
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
export WINEARCH=win64

mkdir -p "$prefix"
$WINE wineboot -i >/dev/null 2>&1 || true
# Message boxes block without an X server, exactly as on a desktop.
$WINE reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
# A crash ends the process with a backtrace instead of a blocking dialog.
$WINE reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
# This value would override LOCALAPPDATA from the Unix environment, which the
# install tests must control.
if [ "$keep" != --keep-localappdata ]; then
  $WINE reg delete 'HKCU\Volatile Environment' /v LOCALAPPDATA /f >/dev/null 2>&1 || true
fi
/usr/lib/wine/wineserver -w
touch "$stamp"
