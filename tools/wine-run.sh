#!/bin/sh
# Runs a Windows program under wine in a prefix of its own:
#   tools/wine-run.sh PREFIX PROGRAM.exe [ARGUMENT...]
# The first call makes the prefix (under a lock, so that parallel tests make
# it once), tells it to let a crashing program fail instead of exiting 0, and
# leaves a wine server running that keeps it for a while after the last
# program, so that later starts take a tenth of a second instead of seconds.
# The program's exit status, standard streams and console pass through.
set -eu

prefix=$1
shift
WINE=${WINE:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
WINEPREFIX=$prefix
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

# How long the server stays up after the last program has ended, in seconds.
linger=${CC300_WINE_LINGER:-60}

mkdir -p "$prefix"
if [ ! -f "$prefix/.cc300-ready" ]; then
    (
        flock 9
        if [ ! -f "$prefix/.cc300-ready" ]; then
            "$WINESERVER" -p"$linger"
            "$WINE" wineboot -i >/dev/null 2>&1
            # A debugger that does not exist: a crash then ends the program
            # with the exception's code instead of a friendly 0.
            "$WINE" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
                /v Debugger /t REG_SZ /d 'no-such-debugger.exe' /f >/dev/null 2>&1
            "$WINE" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
                /v Auto /t REG_SZ /d 1 /f >/dev/null 2>&1
            touch "$prefix/.cc300-ready"
        fi
    ) 9>"$prefix.lock"
fi
# Started again each time; a server already running makes this a no-op.
"$WINESERVER" -p"$linger" 2>/dev/null || true
exec "$WINE" "$@"
