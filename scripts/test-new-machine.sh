#!/bin/sh
# The package test as on a machine that never had a web server: purges
# Apache, nginx and lighttpd with their modules and configurations,
# removes what they leave behind (Apache's record of enabled modules in
# /var/lib/apache2, their folders in /etc), lets tests/runtime/setup.sh
# install the three anew, as `make test` does on a new machine, then builds
# and runs deb/package. With --all, the whole of `make test` instead.
#
# It throws the servers' configuration away: for a test machine only. Run
# it as root, with no other test using the servers meanwhile. The servers
# stay installed afterwards, as new.
#
# usage: scripts/test-new-machine.sh [--all]
# BUILD: the build folder (build-test, as `make test`'s).
set -eu
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-test}
case ${1:-} in
'' | --all) ;;
*) echo "usage: $0 [--all]" >&2; exit 2 ;;
esac
if [ "$(id -u)" -ne 0 ]; then
    echo "test-new-machine: run it as root: it purges this machine's web servers" >&2
    exit 1
fi

say() { printf 'test-new-machine: %s\n' "$*"; }

# Every package of the three servers that dpkg knows, installed or with
# its configuration left: the servers, their common parts and modules.
servers=$(dpkg-query -W -f '${db:Status-Abbrev} ${Package}\n' apache2 'apache2-*' 'libapache2-mod-*' \
    nginx 'nginx-*' 'libnginx-mod-*' lighttpd 'lighttpd-*' 2>/dev/null | awk '$1 !~ /^.n/ { print $2 }' | xargs)
if [ -n "$servers" ]; then
    say "purging $servers"
    # dpkg, not apt-get: it purges exactly these, and refuses where another
    # package needs one of them, instead of taking that one along.
    # shellcheck disable=SC2086 # one word per package
    dpkg --purge $servers >/dev/null
fi
for left in /var/lib/apache2 /etc/apache2 /etc/nginx /etc/lighttpd; do
    if [ -e "$left" ]; then
        say "removing $left"
        rm -rf "$left"
    fi
done

start=$(date +%s)
if [ "${1:-}" = --all ]; then
    ./scripts/test.sh
else
    ./tests/runtime/setup.sh
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHULLMON_WERROR="${HULLMON_WERROR:-OFF}" >/dev/null
    cmake --build "$BUILD" -j2 >/dev/null
    ctest --test-dir "$BUILD" -R '^deb/package$' --output-on-failure
fi
say "passed in $(($(date +%s) - start)) s, from servers that were never configured"
