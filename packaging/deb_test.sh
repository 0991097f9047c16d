#!/bin/sh
# The package as an administrator gets it, on this machine's stock servers.
#
# Built twice (packaging/deb.sh): the two packages are byte for byte the
# same; the fields, lintian --pedantic and hardening-check judge them. Then
# installed: nothing answers, the settings hold a random password readable
# by root alone. Then docs/DEPLOY.md's quick start for Apache, nginx and
# lighttpd in turn, each against a Docker Engine of the test's own that the
# sudo route reaches on the default socket: 401 without the password, the
# info reply with it (also through the plugin route), control over the sudo
# route, no form of the password in the access log, the audit lines in a
# log of the test's own, and a person's walk in Chromium (Basic sign-in,
# list, logs, a restart, the back link: no address or Referer carries the
# password, nor do the server's logs). Then the recorder: its unit
# installed disabled, enabled by the guide's command (and, without systemd
# as PID 1, run by hand as the unit says), a death recorded through the
# sudo route and said in the log; then the guide's undo, whose purge
# removes the record and the unit's links.
# At the end, after the purge: /etc (modes, owners, checksums), Apache's
# module state and whether each server runs are as before.
#
# Everything it changes is put back on exit, also when a check fails or the
# test is killed (the trap); `cleanup` does it after a run that was killed
# outright (CTest's cleanup test). It changes the machine's servers,
# packages and /etc: run one at a time.
# Exits 77 (skip) when a tool is missing (tests/runtime/setup.sh installs
# them all).
#
# usage: packaging/deb_test.sh BUILD_DIR SANDBOX_DIR [cleanup]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
build=$(cd "$1" && pwd)
sandbox=$2
state=$build/system        # what the test changed, for the cleanup
PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export PATH LANG=C
# shellcheck source=packaging/test_checks.sh
. "$here/packaging/test_checks.sh"

say() { echo "$*"; }

SERVERS="apache2 nginx lighttpd fcgiwrap"
pidfile() { if [ "$1" = apache2 ]; then echo /run/apache2/apache2.pid; else echo "/run/$1.pid"; fi; }
running() { [ -s "$(pidfile "$1")" ] && kill -0 "$(cat "$(pidfile "$1")")" 2>/dev/null; }

# ---------------------------------------------------------------- put back

# Undoes whatever a run left, from the record in $state: the package, the
# sudo rule, the files the quick starts edit, the modules it enabled, the
# engine and its socket link, and the servers that were stopped before.
# The files the recorder's system user changes (adduser, deluser), as they
# were: a purge keeps the user, as Debian does, so the test puts them back
# itself.
USER_FILES="/etc/passwd /etc/group /etc/shadow /etc/gshadow /etc/passwd- /etc/group- /etc/shadow- /etc/gshadow-"
put_back_users() {
    [ -d "$state/users" ] || return 0
    for f in $USER_FILES; do
        kept=$state/users/$(basename "$f")
        if [ -f "$kept" ]; then cp -p "$kept" "$f"; else rm -f "$f"; fi
    done
}
cleanup() {
    [ -d "$state" ] || return 0
    # The recorder first, and until it is gone: it writes into
    # /var/lib/hullmon, which goes below.
    if [ -f "$state/recorder" ]; then
        pid=$(cat "$state/recorder")
        i=0
        while tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q -- '--record'; do
            if [ $i -lt 50 ]; then kill "$pid" 2>/dev/null || true; else kill -KILL "$pid" 2>/dev/null || true; fi
            [ $i -ge 100 ] && break
            i=$((i + 1))
            sleep 0.1
        done
    fi
    if dpkg -s hullmon >/dev/null 2>&1; then
        # The servers' links go with their conffiles: a link left to a
        # purged file would stop the server's next start.
        rm -f /etc/apache2/conf-enabled/hullmon.conf /etc/lighttpd/conf-enabled/50-hullmon.conf
        apt-get purge -y -q hullmon >/dev/null 2>&1 || dpkg --purge hullmon >/dev/null 2>&1 || true
    fi
    rm -f /etc/sudoers.d/hullmon
    # What the purge removes, also when it did not run or failed: none of
    # it was there before the test (it skips such a machine).
    rm -rf /var/lib/hullmon
    rm -f /etc/systemd/system/multi-user.target.wants/hullmon-record.service \
        /var/lib/systemd/deb-systemd-helper-enabled/hullmon-record.service.dsh-also \
        /var/lib/systemd/deb-systemd-helper-enabled/multi-user.target.wants/hullmon-record.service \
        /var/lib/systemd/deb-systemd-helper-masked/hullmon-record.service
    put_back_users
    for f in "$state"/saved/*.path; do
        [ -e "$f" ] || continue
        target=$(cat "$f")
        f=${f%.path}
        cp -p "$f" "$target"
    done
    [ -f "$state/modules-off" ] && while read -r m; do
        a2dismod -q -p "$m" >/dev/null 2>&1 || true
    done <"$state/modules-off"
    if [ -s "$state/lighty-off" ]; then
        # shellcheck disable=SC2046 # one word per module
        lighty-disable-mod $(cat "$state/lighty-off") >/dev/null 2>&1 || true
    fi
    if [ -L /run/docker.sock ] && [ -f "$state/docker-link" ]; then
        rm -f /run/docker.sock
    fi
    "$here/scripts/sandbox.sh" -d "$sandbox" undockerd >/dev/null 2>&1 || true
    if [ -f "$state/audit" ]; then
        sink=$(cat "$state/audit-sink" 2>/dev/null || true)
        if [ -n "$sink" ] && tr '\0' ' ' <"/proc/$sink/cmdline" 2>/dev/null | grep -q log_sink; then kill "$sink" 2>/dev/null || true; fi
        rm -rf "$(cat "$state/audit")"
    fi
    for s in $SERVERS; do
        if [ -f "$state/$s-stopped" ] && running "$s"; then
            service "$s" stop >/dev/null 2>&1 || true
        fi
    done
    rm -rf "$state"
}

if [ "${3:-}" = cleanup ]; then
    cleanup
    exit 0
fi

# ---------------------------------------------------------------- tools

need dpkg-deb lintian hardening-check readelf objdump nm curl cmp
[ -f "$state/started" ] && { echo "$state holds a killed run's record: run '$0 $1 $2 cleanup' first"; exit 1; }

# ---------------------------------------------------------------- the package

deb=$("$here/packaging/deb.sh" "$build/a" | tail -n 1)
deb_b=$("$here/packaging/deb.sh" "$build/b" | tail -n 1)
if cmp -s "$deb" "$deb_b"; then pass "two builds of one commit are byte for byte the same"; else fail "two builds differ: $deb $deb_b"; fi
version=$("$build/a/hullmon" --version)
arch=$(dpkg --print-architecture)
same "package name" "$(basename "$deb")" "hullmon_${version}_${arch}.deb"

fields=$(for f in Package Version Architecture Depends Recommends Suggests Section; do
    printf '%s: %s\n' "$f" "$(dpkg-deb -f "$deb" "$f")"
done)
same "control fields" "$fields" "Package: hullmon
Version: $version
Architecture: $arch
Depends: adduser
Recommends: sudo
Suggests: podman | docker.io, apache2 | lighttpd | nginx
Section: web"
# The sources whose static libraries the program links, as installed here.
src() { dpkg-query -W -f='${source:Package} (= ${source:Version})' "$1"; }
same "Static-Built-Using names the linked glibc and gcc" "$(dpkg-deb -f "$deb" Static-Built-Using)" \
    "$(src libstdc++-12-dev), $(src libc6-dev)"

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $6 }' | sort -k 2)
same "files and modes" "$files" "-rw-r--r-- ./etc/apache2/conf-available/hullmon.conf
-rw-r--r-- ./etc/lighttpd/conf-available/50-hullmon.conf
-rw-r--r-- ./etc/nginx/conf.d/hullmon-log.conf
-rw-r--r-- ./etc/nginx/snippets/hullmon.conf
-rw-r--r-- ./lib/systemd/system/hullmon-record.service
-rwxr-xr-x ./usr/libexec/hullmon/hullmon
-rwxr-xr-x ./usr/libexec/hullmon/sudo-docker
-rwxr-xr-x ./usr/libexec/hullmon/sudo-podman
-rw-r--r-- ./usr/share/doc/hullmon/API.md.gz
-rw-r--r-- ./usr/share/doc/hullmon/DEPLOY.md.gz
-rw-r--r-- ./usr/share/doc/hullmon/README.Debian
-rw-r--r-- ./usr/share/doc/hullmon/README.md.gz
-rw-r--r-- ./usr/share/doc/hullmon/SECURITY.md.gz
-rw-r--r-- ./usr/share/doc/hullmon/changelog.gz
-rw-r--r-- ./usr/share/doc/hullmon/copyright
-rw-r--r-- ./usr/share/hullmon/settings/apache2.conf
-rw-r--r-- ./usr/share/hullmon/settings/lighttpd.conf
-rw-r--r-- ./usr/share/hullmon/settings/nginx.conf
-rw-r--r-- ./usr/share/hullmon/settings/record.conf
-rw-r--r-- ./usr/share/hullmon/sites/apache.conf.in
-rw-r--r-- ./usr/share/hullmon/sites/lighttpd.conf.in
-rw-r--r-- ./usr/share/hullmon/sites/nginx.conf.in
-rw-r--r-- ./usr/share/hullmon/sudoers/docker
-rw-r--r-- ./usr/share/hullmon/sudoers/podman
-rw-r--r-- ./usr/share/lintian/overrides/hullmon"
same "conffiles" "$(dpkg-deb -I "$deb" conffiles)" "/etc/apache2/conf-available/hullmon.conf
/etc/lighttpd/conf-available/50-hullmon.conf
/etc/nginx/conf.d/hullmon-log.conf
/etc/nginx/snippets/hullmon.conf"

unpacked=$build/unpacked
rm -rf "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
program=$unpacked/usr/libexec/hullmon/hullmon
for pair in "deploy/conf/apache2.conf etc/apache2/conf-available/hullmon.conf" \
    "deploy/conf/lighttpd.conf etc/lighttpd/conf-available/50-hullmon.conf" \
    "deploy/conf/nginx.conf etc/nginx/snippets/hullmon.conf" \
    "deploy/sudo-docker usr/libexec/hullmon/sudo-docker" "deploy/sudoers/docker usr/share/hullmon/sudoers/docker" \
    "deploy/hullmon-record.service lib/systemd/system/hullmon-record.service"; do
    src=${pair% *}
    dst=${pair#* }
    cmp -s "$here/$src" "$unpacked/$dst" || fail "$dst is not $src"
done
if zcat "$unpacked/usr/share/doc/hullmon/DEPLOY.md.gz" | cmp -s - "$here/docs/DEPLOY.md"; then pass "the guide, gzipped"; else fail "DEPLOY.md.gz"; fi

# Hardening. A static PIE: of type DYN, flagged PIE, without interpreter.
same "the program is a static PIE" "$(readelf -hW "$program" | awk '/Type:/ { print $2 }') $(readelf -dW "$program" | grep -c 'Flags: NOW PIE') $(readelf -lW "$program" | grep -c 'program interpreter')" "DYN 1 0"
# hardening-check reads stack protection off undefined symbols and control
# flow protection off a property that every linked object must carry: a
# static program has neither (its one undefined symbol is the null entry
# of the dynamic table), and bookworm's glibc is not built with CET. Those
# two are checked on the unstripped build instead, below.
if hc=$(hardening-check --nostackprotector --nocfprotection "$program"); then pass "hardening-check"; else fail "hardening-check: $hc"; fi
# hullmon's own code calls the stack protector's failure path and the
# fortified functions of the C library.
calls=$(objdump -d --no-show-raw-insn "$build/a/hullmon" | grep -c 'call.*<__stack_chk_fail' || true)
judge "stack protector ($calls checks)" [ "$calls" -gt 10 ]
chk=$(nm "$build/a/hullmon" | awk '$3 ~ /^__(memcpy|snprintf|vsnprintf|fprintf|memset|strcpy|read)_chk$/' | wc -l)
judge "fortified functions ($chk)" [ "$chk" -gt 0 ]
same "--version of the packed program" "$("$program" --version)" "$version"

if out=$(lintian --pedantic --fail-on error,warning,info,pedantic "$deb" 2>&1 | grep -v 'running with root privileges'); [ -z "$out" ]; then
    pass "lintian --pedantic"
else
    fail "lintian: $out"
fi

# ---------------------------------------------------------------- on the machine

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped the rest: installing the package needs root"
    [ $failed -eq 0 ] && exit 0 || exit 1
fi
need apache2ctl a2enmod nginx lighttpd lighty-enable-mod fcgiwrap spawn-fcgi sudo visudo
# The system log's stand-in (tests/fixtures/log_sink.cpp), which CTest names.
sink_bin=${HULLMON_LOG_SINK:-}
if [ -z "$sink_bin" ] || [ ! -x "$sink_bin" ]; then
    echo "skipped: HULLMON_LOG_SINK names no log_sink (CTest gives it)"
    exit 77
fi
missing=$("$here/scripts/sandbox.sh" -d "$sandbox" missing docker)
[ -z "$missing" ] || { echo "skipped: missing $missing (tests/runtime/setup.sh installs it)"; exit 77; }
if dpkg -s hullmon >/dev/null 2>&1 || [ -e /etc/sudoers.d/hullmon ] || [ -e /run/docker.sock ] ||
    [ -e /var/lib/hullmon ] || getent passwd hullmon >/dev/null; then
    echo "skipped: hullmon, /etc/sudoers.d/hullmon, /run/docker.sock, /var/lib/hullmon or the user hullmon is there already: this machine is not the test's"
    exit 77
fi
for s in apache2 nginx lighttpd; do
    if running "$s"; then echo "skipped: $s runs already and holds port 80"; exit 77; fi
done

# What must be the same at the end: what an administrator sees. Apache's
# a2enmod, a2enconf and a2dismod -p keep a record of what the
# administrator switched in /var/lib/apache2/{module,conf,site}/, in
# folders {enabled,disabled}_by_admin that they make on their first use:
# those folders, while empty, are left out, so that a machine whose Apache
# was never configured ends as it began. A record in them counts.
snapshot() {
    find /etc -xdev \( -type f -o -type l -o -type d \) -printf '%M %u %g %p -> %l\n' | sort
    find /etc -xdev -type f -exec md5sum {} + | sort -k 2
    find /var/lib/apache2 ! \( -type d -empty -regex '/var/lib/apache2/\(module\|conf\|site\)/\(enabled\|disabled\)_by_admin' \) \
        -printf '%M %p\n' 2>/dev/null | sort
    for s in $SERVERS; do running "$s" && echo "$s runs" || echo "$s stopped"; done
}
before=$(snapshot)

rm -rf "$state"
mkdir -p "$state/saved"
: >"$state/started"
trap 'cleanup' EXIT
trap 'exit 1' INT TERM HUP
for s in $SERVERS; do running "$s" || : >"$state/$s-stopped"; done
# save FILE: put back as it is now at the end.
mkdir -p "$state/users"
for f in $USER_FILES; do [ -f "$f" ] && cp -p "$f" "$state/users/"; done
save() {
    n=$(find "$state/saved" -type f | wc -l)
    cp -p "$1" "$state/saved/$n"
    echo "$1" >"$state/saved/$n.path"
}

# The engine: the sandbox's Docker Engine, reached by root's docker client
# on the default socket through a link that the cleanup removes.
host=$("$here/scripts/sandbox.sh" -d "$sandbox" dockerd | tail -n 1)
ln -s "${host#unix://}" /run/docker.sock
: >"$state/docker-link"
docker run -d --name hmp-ctl --network none localhost/hullmon-sandbox:latest sh -c 'trap "exit 0" TERM; while :; do sleep 1; done' >/dev/null
engine_state() { docker inspect --format '{{.State.Status}}' hmp-ctl; }

# Runs a quick start or undo the way an administrator types it, with
# apt-get for apt and the package built here.
run_block() {
    # "only those that were off before": the modules this run enabled.
    off=$(tr '\n' ' ' <"$state/modules-off" 2>/dev/null || true)
    block "$1" | sed -e "s|^apt install ./hullmon_\\*.deb.*|apt-get install -y -q --no-install-recommends $deb|" \
        -e 's|^apt purge hullmon|apt-get purge -y -q hullmon|' \
        -e "s|^a2dismod -p cgid rewrite |a2dismod -p ${off:-none} |" \
        -e "s|^lighty-disable-mod hullmon cgi rewrite setenv |lighty-disable-mod hullmon $(cat "$state/lighty-off" 2>/dev/null) |" \
        >"$state/block.sh"
    sh -e "$state/block.sh" >"$state/block.log" 2>&1 || { cat "$state/block.log"; return 1; }
}

# The first line of every quick start: the package alone.
block "quickstart: apache" | head -n 1 | grep -q '^apt install ./hullmon_\*.deb' || fail "the quick start does not start with apt install"
# What each server has enabled: installing the package changes none of it.
enabled() {
    ls /etc/apache2/mods-enabled /etc/apache2/conf-enabled /etc/apache2/sites-enabled \
        /etc/lighttpd/conf-enabled /etc/nginx/sites-enabled
}
servers_before=$(enabled)
apt-get install -y -q --no-install-recommends "$deb" >"$state/install.log" 2>&1 || { cat "$state/install.log"; exit 1; }
same "installing enables nothing in any server" "$(enabled)" "$servers_before"
judge "no /usr/lib/cgi-bin/hullmon" [ ! -e /usr/lib/cgi-bin/hullmon ]
settings=$(stat -c '%a %U %G' /etc/hullmon/apache2.conf /etc/hullmon/nginx.conf /etc/hullmon/lighttpd.conf | sort -u)
same "the settings files are root's alone" "$settings" "600 root root"
password=$(sed -n 's/^SetEnv KELM_PASSWORD "\(.*\)"$/\1/p' /etc/hullmon/apache2.conf)
judge "a random password of 32 hexadecimal digits" expr "$password" : '[0-9a-f]\{32\}$'
[ "$(sed -n 's/^fastcgi_param KELM_PASSWORD *"\(.*\)";$/\1/p' /etc/hullmon/nginx.conf)" = "$password" ] || fail "nginx's settings hold another password"
readable=$({ dpkg -L hullmon; find /etc/hullmon; } | while read -r f; do
    [ -f "$f" ] && grep -qF "$password" "$f" && [ "$(stat -c '%A' "$f" | cut -c 8)" = r ] && echo "$f"
done || true)
same "no file holding the password is world-readable" "$readable" ""
# An upgrade (the same package again: postinst configure with the
# installed version) keeps the settings as the administrator left them.
sed -i 's/^SetEnv HULLMON_TIMEOUT "30"$/SetEnv HULLMON_TIMEOUT "20"/' /etc/hullmon/apache2.conf
sums=$(md5sum /etc/hullmon/*)
dpkg -i "$deb" >"$state/install.log" 2>&1 || { cat "$state/install.log"; exit 1; }
same "an upgrade keeps the settings" "$(md5sum /etc/hullmon/*)" "$sums"

# The program's audit lines go to a socket of the test's own, never into
# the machine's log: each server's settings name it (the purge removes
# them with /etc/hullmon), and log_sink writes what comes to it into
# $audit/lines, in a folder www-data can enter. The cleanup stops it.
audit=$(mktemp -d /tmp/hullmon-deb-audit.XXXXXX)
echo "$audit" >"$state/audit"
chmod 755 "$audit"
"$sink_bin" "$audit/syslog.sock" "$audit/lines" &
echo $! >"$state/audit-sink"
i=0
while [ ! -S "$audit/syslog.sock" ] && [ $i -lt 50 ]; do
    sleep 0.1
    i=$((i + 1))
done
[ -S "$audit/syslog.sock" ] || { echo "log_sink did not bind $audit/syslog.sock"; exit 1; }
printf 'SetEnv HULLMON_LOG_SOCKET "%s"\n' "$audit/syslog.sock" >>/etc/hullmon/apache2.conf
printf 'fastcgi_param HULLMON_LOG_SOCKET "%s";\n' "$audit/syslog.sock" >>/etc/hullmon/nginx.conf
printf 'setenv.set-environment += ( "HULLMON_LOG_SOCKET" => "%s" )\n' "$audit/syslog.sock" >>/etc/hullmon/lighttpd.conf
# The audit lines so far, the sender's pid as PID.
audit_lines() { sed 's/^\(<[0-9]*>hullmon\)\[[0-9]*\]: /\1[PID]: /' "$audit/lines" 2>/dev/null || true; }

# The status code of a request to port 80, 000 when nothing answers.
http_code() { curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1$1"; }

# serving SERVER: the server's main process and its children (nginx's and
# Apache's workers, Apache's cgid daemon), the ones that answer now.
serving() {
    main=$(cat "$(pidfile "$1")" 2>/dev/null || true)
    [ -n "$main" ] || return 0
    echo "$main"
    for f in /proc/[0-9]*/status; do
        if [ "$(sed -n 's/^PPid:[[:space:]]*//p' "$f" 2>/dev/null)" = "$main" ]; then
            f=${f%/status}
            echo "${f#/proc/}"
        fi
    done
}

# settled SERVER BEFORE: after a reload or restart, waits until the server
# answers from its new configuration. `service ... reload` returns once the
# signal is sent: the workers of before (BEFORE, from `serving`) go on
# answering from the old configuration, with the server's own 404, until
# they have ended. So: none of them is left (but the main process, which a
# reload keeps) and /hullmon refuses a request without the password, as
# hullmon does; 10 s at most, after which the checks judge what answers.
settled() {
    i=0
    while [ $i -lt 50 ]; do
        main=$(cat "$(pidfile "$1")" 2>/dev/null || true)
        left=""
        for p in $2; do
            if [ "$p" != "$main" ] && kill -0 "$p" 2>/dev/null; then left="$left $p"; fi
        done
        if [ -z "$left" ] && [ "$(http_code '/hullmon?action=info')" = 401 ]; then return 0; fi
        sleep 0.2
        i=$((i + 1))
    done
    say "$1 answers /hullmon from the new configuration 10 s after the reload only with $(http_code '/hullmon?action=info')${left:+, processes of before left:$left}"
}

# started SERVER: waits until a server that was just started answers on
# port 80 (10 s at most): its start command may return before it listens.
started() {
    i=0
    while [ "$(http_code /)" = 000 ] && [ $i -lt 50 ]; do
        sleep 0.2
        i=$((i + 1))
    done
}

# get URL [curl options]: the reply's head (a Status line unless 200, then
# the program's head lines) and body, with pid and utc of an info or
# control reply put in words after their form is checked.
get() {
    url=$1
    shift
    curl -s -D "$state/head" -o "$state/body" "$@" "http://127.0.0.1$url" || true
    code=$(head -n 1 "$state/head" | cut -d ' ' -f 2-)
    [ "${code%% *}" = 200 ] || printf 'Status: %s\n' "$code" | tr -d '\r'
    for name in Content-Type Cache-Control X-Content-Type-Options Referrer-Policy; do
        grep -i "^$name:" "$state/head" | tr -d '\r' | sed "s/^$name:/$name:/I"
    done
    echo
    sed -e 's/"pid":[0-9]*,/"pid":PID,/' -e 's/"utc":"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]T[0-9:]*Z"/"utc":UTC/' "$state/body"
}
info() {
    printf 'Content-Type: application/json; charset=utf-8\nCache-Control: no-store\nX-Content-Type-Options: nosniff\nReferrer-Policy: no-referrer\n\n'
    printf '{"ok":true,"action":"info","plugin":"hullmon","slug":"docker","version":"%s","runtime":{"available":true,"bin":"/usr/libexec/hullmon/sudo-docker","label":"custom"},"pid":PID,"utc":UTC,"supported":["list","info","logs","control"],"control":{"method":"POST","ops":["start","stop","restart"]}}\n' "$version"
}
refused='Status: 401 Unauthorized
Content-Type: application/json; charset=utf-8
Cache-Control: no-store
X-Content-Type-Options: nosniff
Referrer-Policy: no-referrer

{"ok":false,"error":"invalid node password"}'
printf 'X-Kelm-Password: %s\n' "$password" >"$state/header"
printf 'Authorization: Bearer %s\n' "$password" >"$state/bearer"

# Serving: the server in its stock state answers, hullmon does not.
a2query -m cgid >/dev/null 2>&1 || echo cgid >>"$state/modules-off"
a2query -m rewrite >/dev/null 2>&1 || echo rewrite >>"$state/modules-off"
a2enmod -q cgid >/dev/null
service apache2 start >/dev/null 2>&1 || service apache2 restart >/dev/null
started apache2
same "with cgid on, /cgi-bin/hullmon and /hullmon answer no info reply" \
        "$(curl -s -o /dev/null -w '%{http_code} ' 'http://127.0.0.1/cgi-bin/hullmon?action=info'; curl -s -o /dev/null -w '%{http_code}' 'http://127.0.0.1/hullmon?action=info')" "404 404"

# walk SERVER ACCESS_LOG ERROR_LOG: a person's walk in Chromium
# (tests/browser/package_walk.mjs, with the npm packages of tests/browser/):
# open /hullmon and sign in through the Basic prompt, see the list, open
# hmp-ctl's logs, restart it, follow the back link. No address names the
# password, neither the icon nor the back link carries a Referer, and the
# server's access and error logs hold no form of the password (clear,
# URL-encoded, base64 of user:password) and no Referer naming the page.
# Said and skipped where Node, Chromium or playwright-core is missing
# (tests/browser/setup.sh installs them).
walk() {
    label=$1
    if ! command -v node >/dev/null 2>&1; then
        say "$label: the walk in Chromium skipped: node is missing"
        return 0
    fi
    walk_from=$(wc -l <"$2" 2>/dev/null || echo 0)
    error_from=$(wc -l <"$3" 2>/dev/null || echo 0)
    walk_status=0
    walked=$(node "$here/tests/browser/package_walk.mjs" http://127.0.0.1 walker "$password" hmp-ctl) || walk_status=$?
    if [ $walk_status -eq 77 ]; then
        say "$label: the walk in Chromium $walked"
        return 0
    fi
    same "$label: the walk in Chromium" "$(echo "$walked" | sed '/^requests:$/,$d')" "page: 200
listed: hmp-ctl
icon: data:,
logs: ok
restart: ok
back at /
addresses naming the password: none
/favicon.ico asked by the page: none
back link: Referer none
Referers naming the page: none"
    echo "$walked" | sed -n '/^requests:$/,$p'
    # The server writes a request's line a moment after its reply (lighttpd
    # about once a second): wait for the line of the back link's page.
    i=0
    while ! tail -n +"$((walk_from + 1))" "$2" | grep -q '"GET / ' && [ $i -lt 50 ]; do
        sleep 0.2
        i=$((i + 1))
    done
    logged=$(tail -n +"$((walk_from + 1))" "$2"; tail -n +"$((error_from + 1))" "$3" 2>/dev/null)
    say "$label: what the walk left in $2 and $3:"
    echo "$logged" | sed 's/^/    /'
    walk_basic=$(printf 'walker:%s' "$password" | base64 -w0)
    if echo "$logged" | grep -qF -e "$password" -e "$walk_basic" -e 'pwd=' -e '"http://127.0.0.1/hullmon'; then
        fail "$label: the walk left the password or the page's address in the logs"
    else
        pass "$label: the walk left no form of the password in the access and error logs"
    fi
}

# through SERVER LOG LOGGED: the checks of one server after its quick
# start. LOGGED: the request part of the access log's lines of the two
# control requests.
through() {
    label=$1
    log=$2
    logged=$3
    mark=$(wc -l <"$log" 2>/dev/null || echo 0)
    audit_mark=$(audit_lines | wc -l)
    same "$label: 401 without the password" "$(get '/hullmon?action=info')" "$refused"
    same "$label: info with the password as a header" "$(get '/hullmon?action=info' -H @"$state/header")" "$(info)"
    same "$label: info through the plugin route, password as Bearer" "$(get '/plugins?plugin=docker?action=info' -H @"$state/bearer")" "$(info)"
    # The password as the page sends it, in the query and the Referer.
    curl -s -o /dev/null -K - <<EOF
url = "http://127.0.0.1/hullmon?pwd=$password"
referer = "http://127.0.0.1/hullmon?pwd=$password"
EOF
    listed=$(curl -s -K - <<EOF | grep -o '"name":"hmp-ctl"' || true
url = "http://127.0.0.1/plugins?plugin=docker?action=list&pwd=$password"
EOF
)
    same "$label: list over the sudo route shows the engine's container" "$listed" '"name":"hmp-ctl"'
    for op in stop start; do
        # As the page sends it: op and cid in the query and in the body.
        same "$label: control $op over the sudo route" "$(get "/hullmon?action=control&op=$op&cid=hmp-ctl" -H @"$state/header" --data "op=$op&cid=hmp-ctl")" \
            "$(printf 'Content-Type: application/json; charset=utf-8\nCache-Control: no-store\nX-Content-Type-Options: nosniff\nReferrer-Policy: no-referrer\n\n{"ok":true,"action":"control","op":"%s","cid":"hmp-ctl","exit_code":0,"output":"hmp-ctl\\n","utc":UTC}' "$op")"
    done
    same "$label: the container runs again" "$(engine_state)" running
    # A server may write a request's line a moment after its reply, and
    # lighttpd writes its access log about once a second: wait (10 s at
    # most) for the lines of the two control requests, the last ones sent.
    i=0
    while [ "$(tail -n +"$((mark + 1))" "$log" | grep -c 'action=control')" -lt 2 ] && [ $i -lt 50 ]; do
        sleep 0.2
        i=$((i + 1))
    done
    new=$(tail -n +"$((mark + 1))" "$log")
    echo "$new" | grep -q 'hullmon' || fail "$label: nothing of hullmon's requests in $log"
    same "$label: the access log names each control" "$(echo "$new" | grep 'action=control' | sed 's/^[^"]*"\([^"]*\)".*/\1/')" "$logged"
    if echo "$new" | grep -qiE "$password|pwd="; then fail "$label: the access log holds the password: $new"; else pass "$label: the access log holds no form of the password"; fi
    # The system log's record: the refused request and the two controls,
    # each once, with the address the server names.
    i=0
    while [ "$(audit_lines | tail -n +"$((audit_mark + 1))" | wc -l)" -lt 3 ] && [ $i -lt 50 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    same "$label: the audit lines of the refused password and of each control" "$(audit_lines | tail -n +"$((audit_mark + 1))")" \
        "<84>hullmon[PID]: password refused from=127.0.0.1
<85>hullmon[PID]: control op=stop cid=hmp-ctl exit=0 from=127.0.0.1
<85>hullmon[PID]: control op=start cid=hmp-ctl exit=0 from=127.0.0.1"
}

# ---- Apache
save /etc/apache2/sites-available/000-default.conf
judge "apache: the quick start" run_block "quickstart: apache"
# The stock site, before its log line changes: a browser that signs in with
# Basic credentials, and the page's own requests with the password in the
# header alone, leave no form of it in Apache's combined log.
mark=$(wc -l </var/log/apache2/access.log 2>/dev/null || echo 0)
basic=$(printf 'admin:%s' "$password" | base64 -w0)
page_code=$(curl -s -o /dev/null -w '%{http_code}' -K - <<EOF
user = "admin:$password"
url = "http://127.0.0.1/hullmon"
EOF
)
same "apache: the page through Basic credentials" "$page_code" 200
curl -s -o /dev/null -H @"$state/header" 'http://127.0.0.1/hullmon?action=list&usage=0'
curl -s -o /dev/null -H @"$state/header" 'http://127.0.0.1/hullmon?action=logs&cid=hmp-ctl'
i=0
while [ "$(tail -n +"$((mark + 1))" /var/log/apache2/access.log | grep -c 'hullmon')" -lt 3 ] && [ $i -lt 50 ]; do
    sleep 0.2
    i=$((i + 1))
done
new=$(tail -n +"$((mark + 1))" /var/log/apache2/access.log)
if echo "$new" | grep -qF -e "$password" -e "$basic" -e 'pwd='; then
    fail "apache: the stock log holds the password: $new"
else
    pass "apache: the stock log holds no form of the password"
fi
walk apache /var/log/apache2/access.log /var/log/apache2/error.log
# The one log line the guide names for Apache's own site.
line=$(block apache-log-line | sed 's/^ *//')
sed -i "s|^\(\s*\)CustomLog \${APACHE_LOG_DIR}/access.log combined\$|\1$line|" /etc/apache2/sites-available/000-default.conf
before_reload=$(serving apache2)
service apache2 reload >/dev/null
settled apache2 "$before_reload"
through apache /var/log/apache2/access.log "POST /hullmon action=control op=stop cid=hmp-ctl
POST /hullmon action=control op=start cid=hmp-ctl"
run_block "undo: apache" || true
cp -p "$state/saved/0" /etc/apache2/sites-available/000-default.conf
[ -f "$state/apache2-stopped" ] && service apache2 stop >/dev/null

# ---- nginx, with fcgiwrap
save /etc/nginx/sites-available/default
running fcgiwrap || service fcgiwrap start >/dev/null
service nginx start >/dev/null
started nginx
before_reload=$(serving nginx)
judge "nginx: the quick start" run_block "quickstart: nginx"
settled nginx "$before_reload"
walk nginx /var/log/nginx/access.log /var/log/nginx/error.log
through nginx /var/log/nginx/access.log "POST /hullmon action=control op=stop cid=hmp-ctl
POST /hullmon action=control op=start cid=hmp-ctl"
run_block "undo: nginx" || true
[ -f "$state/nginx-stopped" ] && service nginx stop >/dev/null
[ -f "$state/fcgiwrap-stopped" ] && service fcgiwrap stop >/dev/null

# ---- lighttpd, with its access log on for the test
for m in 10-cgi:cgi 10-rewrite:rewrite 05-setenv:setenv 10-accesslog:accesslog; do
    [ -e "/etc/lighttpd/conf-enabled/${m%:*}.conf" ] || printf '%s ' "${m#*:}" >>"$state/lighty-off"
done
lighty-enable-mod accesslog >/dev/null 2>&1 || true
service lighttpd start >/dev/null
started lighttpd
before_reload=$(serving lighttpd)
judge "lighttpd: the quick start" run_block "quickstart: lighttpd"
settled lighttpd "$before_reload"
walk lighttpd /var/log/lighttpd/access.log /var/log/lighttpd/error.log
# lighttpd matches the operation in the query, but cannot copy the
# container id into its log.
through lighttpd /var/log/lighttpd/access.log "POST /hullmon action=control op=stop
POST /hullmon action=control op=start"
run_block "undo: lighttpd" || true
case " $(cat "$state/lighty-off") " in *" accesslog "*) lighty-disable-mod accesslog >/dev/null 2>&1 || true ;; esac
[ -f "$state/lighttpd-stopped" ] && service lighttpd stop >/dev/null

# ---- the recorder: installed disabled; enabled by the guide's command; a
# death recorded through the sudo route as the unit runs it, and said in
# the system log; the record readable by www-data, not writable by it.
same "the recorder's unit, installed disabled" "$(systemctl is-enabled hullmon-record 2>&1)" "disabled"
if out=$(systemd-analyze verify /lib/systemd/system/hullmon-record.service 2>&1); [ -z "$out" ]; then
    pass "systemd-analyze verify hullmon-record.service"
else
    fail "systemd-analyze verify: $out"
fi
same "the recorder's user" "$(id -nG hullmon) $(getent passwd hullmon | cut -d : -f 6-)" "hullmon /var/lib/hullmon:/usr/sbin/nologin"
same "the recorder's settings" "$(stat -c '%a %U' /etc/hullmon/record.conf) $(grep '^DOCKER_BIN=' /etc/hullmon/record.conf)" \
    "644 root DOCKER_BIN=/usr/libexec/hullmon/sudo-docker"
t0=$(date +%s)
if [ -d /run/systemd/system ]; then
    judge "the recorder: the guide's command" run_block "recorder: enable"
else
    # Without systemd as PID 1 (a container), the guide's command cannot
    # start the unit: it is enabled as the command does, and run as its
    # lines say, by hand: its user, its settings, its state folder, and the
    # audit socket of the test in place of the system log.
    judge "the recorder: enabled as the guide's command does" systemctl enable hullmon-record
    install -d -o hullmon -g hullmon -m 0755 /var/lib/hullmon
    # shellcheck disable=SC2046 # one word per setting
    setpriv --reuid=hullmon --regid=hullmon --init-groups env -i PATH=/usr/bin:/bin \
        HULLMON_STATE_DIR=/var/lib/hullmon HULLMON_LOG_SOCKET="$audit/syslog.sock" \
        $(grep '^[A-Z_]*=' /etc/hullmon/record.conf) /usr/libexec/hullmon/hullmon --record 2>"$state/recorder.err" &
    echo $! >"$state/recorder"
fi
same "the recorder's unit, enabled" "$(systemctl is-enabled hullmon-record 2>&1)" "enabled"
docker run -d --name hmp-crash --network none localhost/hullmon-sandbox:latest sh -c 'echo "before the end"; exit 3' >/dev/null
crash_id=$(docker inspect --format '{{.Id}}' hmp-crash | cut -c 1-12)
i=0
until grep -q '"name":"hmp-crash","action":"die"' /var/lib/hullmon/events.jsonl 2>/dev/null || [ $i -ge 150 ]; do
    sleep 0.2
    i=$((i + 1))
done
# --until counts whole seconds: the one after now holds the death.
died=$(docker events --since "$t0" --until $(($(date +%s) + 1)) --filter container=hmp-crash --filter event=die --format '{{.TimeNano}}')
same "the recorder: the death in the record, through the sudo route" \
    "$(grep '"name":"hmp-crash"' /var/lib/hullmon/events.jsonl)" \
    "{\"t\":$died,\"id\":\"$crash_id\",\"name\":\"hmp-crash\",\"action\":\"die\",\"exit_code\":3}"
same "the recorder: the lines before it" \
    "$(grep '"name":"hmp-crash"' /var/lib/hullmon/lines.jsonl | sed 's/.*"text":"[^ ]* \(.*\)"}$/\1/')" 'before the end\n'
same "the record: the recorder's, readable by www-data" \
    "$(stat -c '%a %U' /var/lib/hullmon /var/lib/hullmon/events.jsonl /var/lib/hullmon/lines.jsonl)" "755 hullmon
644 hullmon
644 hullmon"
judge "the record: www-data reads it" runuser -u www-data -- cat /var/lib/hullmon/events.jsonl
judge "the record: www-data cannot write it" sh -c '! runuser -u www-data -- sh -c ": >>/var/lib/hullmon/events.jsonl" 2>/dev/null'
if [ -f "$state/recorder" ]; then
    i=0
    until grep -q 'hmp-crash' "$audit/lines" 2>/dev/null || [ $i -ge 50 ]; do
        sleep 0.2
        i=$((i + 1))
    done
    same "the recorder: its line in the system log" "$(audit_lines | grep 'container hmp-crash')" \
        "<28>hullmon[PID]: container hmp-crash ($crash_id) died with exit code 3"
    kill "$(cat "$state/recorder")"
    status=0
    wait "$(cat "$state/recorder")" || status=$?
    same "the recorder: SIGTERM ends it with status 0, nothing on standard error" "$status $(cat "$state/recorder.err")" "0 "
    # Root's client, which sudo ran for it, ends with it: the recorder may
    # not signal it itself, and sudo passes the signal on, so the client
    # may still be ending when the recorder has (up to 5 s).
    i=0
    while pgrep -f "[d]ocker events --since .* --filter event=restart" >/dev/null && [ $i -lt 25 ]; do
        sleep 0.2
        i=$((i + 1))
    done
    judge "the recorder: root's docker events ended with it" sh -c '! pgrep -f "[d]ocker events --since .* --filter event=restart"'
    rm -f "$state/recorder"
fi
docker rm -f hmp-crash >/dev/null

# ---- undo for all, then the machine as before
judge "the guide's undo" run_block "undo: all"
judge "apt purge removes the record" [ ! -e /var/lib/hullmon ]
judge "apt purge removes the unit's links" [ ! -e /etc/systemd/system/multi-user.target.wants/hullmon-record.service ]
# The guide's last step for the recorder's user, which the purge keeps;
# the user files as they were.
# (deluser says on standard error that it leaves crontabs alone without cron.)
judge "deluser --system hullmon" sh -c 'deluser --quiet --system hullmon 2>/dev/null'
judge "no user hullmon" sh -c '! getent passwd hullmon'

put_back_users
docker rm -f hmp-ctl >/dev/null
rm -f /run/docker.sock
"$here/scripts/sandbox.sh" -d "$sandbox" undockerd >/dev/null
after=$(snapshot)
same "after the purge and the guide's undo: /etc, Apache's module state and the servers as before" "$after" "$before"

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
