#!/usr/bin/env bash
# Installs the build into a staging directory, as `make install DESTDIR=…`
# does, and checks that the program and its man page are in place and that
# the page renders.
set -euo pipefail
build_dir=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage" cmake --install "$build_dir" --prefix /usr/local > /dev/null
program="$stage/usr/local/bin/cc300to850"
page="$stage/usr/local/share/man/man1/cc300to850.1"
[ -x "$program" ] || { echo "not installed: $program"; exit 1; }
[ -f "$page" ] || { echo "not installed: $page"; exit 1; }
"$program" --version | grep -q '^cc300to850 ' || { echo "the installed program does not run"; exit 1; }

if ! command -v man > /dev/null; then
    echo "man is not installed: the page was not rendered"
    exit 77
fi
rendered=$(MANWIDTH=80 man -l "$page" 2> /dev/null)
for expected in 'CC300TO850(1)' '--subprogram' 'EXIT STATUS'; do
    grep -qF -- "$expected" <<< "$rendered" || { echo "the rendered page lacks: $expected"; exit 1; }
done
echo "installed and rendered"
