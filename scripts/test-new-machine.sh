#!/bin/sh
# Tests from the state of a machine that never had a web server: purges
# Apache, nginx and lighttpd with their modules and configurations,
# removes what they leave behind (Apache's record of enabled modules in
# /var/lib/apache2, their folders in /etc), then runs COMMAND, which
# installs them anew as on a new machine (`make test` and .ci/run do, in
# their setup). Without a command: tests/runtime/setup.sh installs them,
# then deb/package is built and run alone.
#
# It throws the servers' configuration away: for a test machine only. Run
# it as root, with no other test using the servers meanwhile. The servers
# stay installed afterwards, as new, once the command has installed them.
#
# usage: scripts/test-new-machine.sh [COMMAND [ARGS]]
#        (e.g. scripts/test-new-machine.sh make test)
# BUILD: the build folder of deb/package alone (build-test, as make test's).
set -eu
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-test}
if [ "$(id -u)" -ne 0 ]; then
    echo "test-new-machine: run it as root: it purges this machine's web servers" >&2
    exit 1
fi
for pidfile in /run/apache2/apache2.pid /run/nginx.pid /run/lighttpd.pid; do
    if [ -s "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then
        echo "test-new-machine: the server of $pidfile runs: this machine's servers are in use" >&2
        exit 1
    fi
done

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
status=0
if [ $# -gt 0 ]; then
    "$@" || status=$?
else
    {
        ./tests/runtime/setup.sh &&
            cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHULLMON_WERROR="${HULLMON_WERROR:-OFF}" >/dev/null &&
            cmake --build "$BUILD" -j2 >/dev/null &&
            ctest --test-dir "$BUILD" -R '^deb/package$' --output-on-failure
    } || status=$?
fi
say "from servers that were never configured: $(if [ $status -eq 0 ]; then echo passed; else echo "failed ($status)"; fi) in $(($(date +%s) - start)) s"
exit $status
