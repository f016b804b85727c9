#!/bin/sh
# Installs the Debian packages that building and testing the program need
# and a fresh machine may lack; `make build` and `make test` run it first.
# Installs only what is missing, and only as root (apt-get); otherwise it
# names what is missing and leaves the rest to the build.
#
# One package per line below, each with what it is for.
set -eu

packages="
tmux            the end-to-end tests run the program in a private tmux server
patch           the diff tests apply the diff to the input
git             the diff tests apply the diff with git apply too
diffutils       the diff tests compare the diff's file headers with diff's own
strace          a test sees the commits of the output and its directory before the report
locales         the screen tests make a KOI8-R locale with localedef
nlohmann-json3-dev  batch mode writes its SARIF log of warnings with nlohmann/json
libtomlplusplus-dev  the serial profiles file is read with toml++ (header-only)
python3-jsonschema  the SARIF test validates the log against the SARIF schema
libncurses-dev  the screen reads the terminal's capabilities from terminfo (libtinfo)
groff-base      make dist renders the manual as text for the Windows zip
dpkg-dev        make dist finds the .deb's dependencies with dpkg-shlibdeps
"

missing=""
for package in $(printf '%s\n' "$packages" | awk 'NF { print $1 }'); do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null 2>&1; then
    echo "setup-dependencies: missing Debian packages:$missing (install them with apt-get as root)" >&2
    exit 0
fi

echo "setup-dependencies: installing$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=600 update -qq
# shellcheck disable=SC2086
apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends $missing
