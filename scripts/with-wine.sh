#!/usr/bin/env bash
# Runs a command (the Windows host's tests) with a private wine64 prefix: made once in
# build-win/wine-prefix, without the mono and gecko installers. The wine server and the prefix's
# services start first, with their output in build-win/wine.log: services started by a test
# would inherit CTest's output pipe and hold it open until the server ends. Needs an X display
# (xvfb-run -a). Usage: bash scripts/with-wine.sh COMMAND...
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="$repo/build-win/wine-prefix"
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
export WINEARCH=win64
log="$repo/build-win/wine.log"
: >"$log"

stop_server() { wineserver -k >>"$log" 2>&1 || true; }
trap stop_server EXIT
mkdir -p "$WINEPREFIX"
# A server left over from an interrupted run would keep this one from starting.
wineserver -k >>"$log" 2>&1 || true
wineserver -p >>"$log" 2>&1
if [[ -f "$WINEPREFIX/system.reg" ]]; then
    /usr/lib/wine/wine64 wineboot >>"$log" 2>&1
else
    /usr/lib/wine/wine64 wineboot -i >>"$log" 2>&1
fi
"$@"
