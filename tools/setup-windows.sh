#!/bin/sh
# Installs what the Windows build and its tests need: the mingw-w64 cross
# compiler (the posix thread variant, whose std::mutex GoogleTest needs),
# wine to run the result, and the GoogleTest sources it is built from.
# Installs only what is missing; needs root and Debian's apt-get.
set -eu

missing=""
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing="$missing g++-mingw-w64-x86-64-posix"
[ -x /usr/lib/wine/wine64 ] || missing="$missing wine64 wine"
[ -f /usr/src/googletest/CMakeLists.txt ] || missing="$missing googletest"
command -v tmux >/dev/null 2>&1 || missing="$missing tmux"

if [ -z "$missing" ]; then
    echo "setup-windows: everything is installed"
    exit 0
fi

if [ "$(id -u)" != 0 ]; then
    echo "setup-windows: needs root to install:$missing" >&2
    exit 1
fi

echo "setup-windows: installing$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update
# shellcheck disable=SC2086
apt-get install -y --no-install-recommends $missing
