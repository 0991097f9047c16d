#!/bin/sh
# The recorder's unit under a running systemd, which this machine's PID 1
# need not be: a minimal Debian of the machine's own release
# (debootstrap, kept in the build folder between runs) is booted with
# systemd as its PID 1 by systemd-nspawn, on a throwaway layer over that
# tree, without network. Inside it, the package built from this checkout
# (packaging/deb.sh) is installed beside a fake docker client at
# /usr/bin/docker, where the sudo rule pins it (tests/fixtures/fake_runtime,
# its events a file that the test appends deaths to). Then, as
# docs/DEPLOY.md says and as the unit promises: `systemctl enable --now
# hullmon-record` runs it as the user hullmon, with its state folder made
# by systemd, the sandboxing in force and the sudo route still working; a
# death is recorded with its lines and said in the journal under the ident
# hullmon; SIGKILLed, systemd starts it again (Restart=always) and no
# death is recorded twice; `systemctl stop` ends it with status 0 and
# leaves no process of it; an upgrade restarts it, a removal and a new
# install leave it enabled and able to start; `apt purge`, while it runs,
# stops it and removes the record and the unit's links. Then the same
# package on a node with podman alone: it chooses the podman route, and
# with the guide's podman rule a death reaches the record through it.
#
# On the machine itself it changes nothing outside the build folder but a
# cgroup of its own (its name: CGROUP below), which holds the guest, and
# systemd-nspawn's folder in /run: both go on exit, also when a check fails
# or the test is killed (the trap); `cleanup` does it after a run that was
# killed outright (CTest's cleanup test).
# Exits 77 (skip) when a tool is missing (tests/runtime/setup.sh installs
# them) or without root.
#
# usage: packaging/systemd_test.sh BUILD_DIR DEB_BUILD_DIR [cleanup]
#   BUILD_DIR      the guest's tree (kept), the run's files
#   DEB_BUILD_DIR  where packaging/deb.sh builds the package
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
build=$(cd "$1" && pwd)
deb_build=$2
state=$build/run # what the test started, for the cleanup
guest=$build/guest
PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export PATH LANG=C
# shellcheck source=packaging/test_checks.sh
. "$here/packaging/test_checks.sh"
# The cgroup and the machine are named after the build folder: the runs
# of two checkouts keep apart. The guest calls itself GUEST_NAME.
tag=$(printf '%s' "$build" | cksum | cut -d ' ' -f 1)
CGROUP=hullmon-deb-systemd-$tag
MACHINE=hullmon-guest-$tag
GUEST_NAME=hullmon-guest

# The roots of the hierarchies that systemd-nspawn and the guest's systemd
# make cgroups in: the unified one, and the named v1 one of a hybrid host.
cgroup_roots() {
    if [ "$(stat -fc %T /sys/fs/cgroup)" = cgroup2fs ]; then
        echo /sys/fs/cgroup
    else
        for h in unified systemd; do
            [ -d "/sys/fs/cgroup/$h" ] && echo "/sys/fs/cgroup/$h"
        done
    fi
    return 0
}

# ---------------------------------------------------------------- put back

# Ends the guest: asked first (systemd-nspawn powers it off on SIGTERM),
# then every process left in the test's cgroups is killed and the cgroups
# removed; systemd-nspawn's folder in /run goes when the test made it.
cleanup() {
    [ -d "$state" ] || return 0
    if [ -f "$state/nspawn" ]; then
        pid=$(cat "$state/nspawn")
        i=0
        while { tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null | grep -q "^systemd-nspawn .*--machine=$MACHINE"; do
            [ $i -eq 0 ] && kill "$pid" 2>/dev/null
            [ $i -ge 100 ] && break
            i=$((i + 1))
            sleep 0.1
        done
    fi
    for root in $(cgroup_roots); do
        [ -d "$root/$CGROUP" ] || continue
        i=0
        while procs=$(find "$root/$CGROUP" -name cgroup.procs -exec cat {} +) && [ -n "$procs" ] && [ $i -lt 100 ]; do
            # shellcheck disable=SC2086 # one word per process
            kill -KILL $procs 2>/dev/null || true
            i=$((i + 1))
            sleep 0.1
        done
        find "$root/$CGROUP" -depth -type d -exec rmdir {} + 2>/dev/null || true
    done
    if [ -f "$state/made-run-nspawn" ]; then
        rmdir /run/systemd/nspawn/locks /run/systemd/nspawn/propagate /run/systemd/nspawn 2>/dev/null || true
    fi
    if [ -f "$state/made-run-systemd" ]; then rmdir /run/systemd 2>/dev/null || true; fi
    rm -rf "$state"
}

if [ "${3:-}" = cleanup ]; then
    cleanup
    exit 0
fi

# ---------------------------------------------------------------- tools

need debootstrap systemd-nspawn nsenter dpkg-deb
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: booting a guest needs root"
    exit 77
fi
[ -f "$state/started" ] && { echo "$state holds a killed run's record: run '$0 $1 $2 cleanup' first"; exit 1; }
[ -n "$(cgroup_roots)" ] || { echo "skipped: no cgroup hierarchy for the guest's systemd under /sys/fs/cgroup"; exit 77; }

# ---------------------------------------------------------------- the guest's tree

# Built once and kept: the release and what it holds are its stamp, and a
# tree is used only once debootstrap has finished it.
# shellcheck disable=SC1091 # the machine's own
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
arch=$(dpkg --print-architecture)
packages=systemd,systemd-sysv,sudo,adduser,procps
mirror=${HULLMON_DEBIAN_MIRROR:-http://deb.debian.org/debian}
stamp="$release $arch $packages"
if [ "$(cat "$build/guest.stamp" 2>/dev/null)" != "$stamp" ]; then
    rm -rf "$guest" "$build/guest.new" "$build/guest.stamp"
    echo "building the guest: debootstrap $release ($arch) with $packages"
    t=$(date +%s)
    if ! debootstrap --variant=minbase --arch="$arch" --include="$packages" "$release" "$build/guest.new" "$mirror" \
        >"$build/debootstrap.log" 2>&1; then
        tail -n 20 "$build/debootstrap.log"
        echo "FAIL debootstrap (its log: $build/debootstrap.log)"
        exit 1
    fi
    # The guest's name, not the one debootstrap copied from this machine;
    # sudo looks it up: without it in /etc/hosts, its warning would reach
    # the recorder's captures (docs/DEPLOY.md).
    echo "$GUEST_NAME" >"$build/guest.new/etc/hostname"
    printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n' "$GUEST_NAME" >"$build/guest.new/etc/hosts"
    mv "$build/guest.new" "$guest"
    echo "$stamp" >"$build/guest.stamp"
    echo "built the guest in $(($(date +%s) - t)) s"
fi

# ---------------------------------------------------------------- the package

deb=$("$here/packaging/deb.sh" "$deb_build" | tail -n 1)
[ -f "$deb" ] || { echo "FAIL packaging/deb.sh built no package"; exit 1; }

# ---------------------------------------------------------------- boot

rm -rf "$state"
mkdir -p "$state"
: >"$state/started"
trap 'cleanup' EXIT
trap 'exit 1' INT TERM HUP
[ -d /run/systemd ] || : >"$state/made-run-systemd"
[ -d /run/systemd/nspawn ] || : >"$state/made-run-nspawn"
for root in $(cgroup_roots); do
    mkdir -p "$root/$CGROUP"
    echo "$root/$CGROUP"
done >"$state/cgroups"
# systemd-nspawn, in the test's own cgroups (it makes the guest's beneath
# them), with no machine manager to register with; the tree itself stays
# as it is (a layer in memory takes the guest's writes).
# shellcheck disable=SC2016 # expanded by that shell
sh -c 'for cg in $(cat "$1"); do echo $$ >"$cg/cgroup.procs"; done; shift; exec "$@"' sh "$state/cgroups" \
    systemd-nspawn --quiet --keep-unit --register=no --settings=no --link-journal=no --private-network \
    --volatile=overlay --machine="$MACHINE" --directory="$guest" --boot </dev/null >"$state/console" 2>&1 &
echo $! >"$state/nspawn"

# The guest's PID 1: systemd-nspawn's child, once it is systemd.
t0=$(date +%s)
nspawn=$(cat "$state/nspawn")
leader=""
i=0
while [ -z "$leader" ] && [ $i -lt 300 ] && kill -0 "$nspawn" 2>/dev/null; do
    for child in $(pgrep -P "$nspawn"); do
        [ "$(cat "/proc/$child/comm" 2>/dev/null)" = systemd ] && leader=$child
    done
    i=$((i + 1))
    sleep 0.1
done
if [ -z "$leader" ]; then
    cat "$state/console"
    echo "FAIL the guest did not start"
    exit 1
fi
# in_guest COMMAND...: runs it as root in the guest, outside its units.
in_guest() { nsenter --target "$leader" --all env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C "$@"; }
# Its manager's socket first: systemctl needs it to wait for the boot.
i=0
until in_guest test -S /run/systemd/private || [ $i -ge 300 ]; do
    i=$((i + 1))
    sleep 0.1
done
booted=$(in_guest timeout 120 systemctl is-system-running --wait 2>&1 || true)
case $booted in
running | degraded) echo "the guest booted in $(($(date +%s) - t0)) s ($booted)" ;;
*)
    cat "$state/console"
    echo "FAIL the guest's systemd: $booted"
    exit 1
    ;;
esac

# ---------------------------------------------------------------- the engine

# The docker client, where the sudo rule pins it: the fake runtime of the
# tests, its events what /srv/fake/events.feed holds and gets, followed
# without end as the engine's are (events.sh); the lines before a death
# are logs.out.
in_guest install -d /usr/libexec/hullmon-test /srv/fake
in_guest sh -c 'cat >/usr/libexec/hullmon-test/fake_runtime' <"$here/tests/fixtures/fake_runtime"
in_guest sh -c 'cat >/usr/bin/docker' <<'EOF'
#!/bin/sh
FAKE_RT_DIR=/srv/fake exec /usr/libexec/hullmon-test/fake_runtime "$@"
EOF
in_guest chmod 0755 /usr/libexec/hullmon-test/fake_runtime /usr/bin/docker
# As an engine does, it sends the events of the --since second on (the
# recorder asks from its record's last one), then follows: tail starts at
# the first line the loop did not read whole. (podman's lines, which only
# a recorder's first start reads, pass as they are.)
in_guest sh -c 'cat >/srv/fake/events.sh; : >/srv/fake/events.feed' <<'EOF'
since=$3
n=0
while IFS= read -r line; do
    n=$((n + 1))
    case $line in
    *\"time\":*)
        t=${line#*\"time\":}
        [ "${t%%,*}" -ge "$since" ] && printf '%s\n' "$line"
        ;;
    *) printf '%s\n' "$line" ;;
    esac
done </srv/fake/events.feed
exec tail -n +$((n + 1)) -f /srv/fake/events.feed
EOF
in_guest sh -c 'echo "2026-12-13T09:38:24.000000000Z before the end" >/srv/fake/logs.out'
# die NAME ID EXIT_CODE: the engine tells of a death, now.
die() {
    died=$(date +%s%N)
    printf '{"Type":"container","Action":"die","Actor":{"ID":"%s","Attributes":{"exitCode":"%s","name":"%s"}},"time":%s,"timeNano":%s}\n' \
        "$2" "$3" "$1" "${died%?????????}" "$died" | in_guest sh -c 'cat >>/srv/fake/events.feed'
}
# die_podman NAME ID EXIT_CODE: the same, as podman tells of it.
die_podman() {
    died=$(date +%s%N)
    printf '{"ContainerExitCode":%s,"ID":"%s","Image":"localhost/app:latest","Name":"%s","Status":"died","Time":"%s.%sZ","Type":"container","Attributes":{}}\n' \
        "$3" "$2" "$1" "$(date -u -d "@${died%?????????}" +%Y-%m-%dT%H:%M:%S)" "${died#"${died%?????????}"}" |
        in_guest sh -c 'cat >>/srv/fake/events.feed'
}
crash_id=3f2a9c0e41d7c2b5a8e9f0d1c2b3a4f5e6d7c8b9a0f1e2d3c4b5a6f7e8d9c0b1
worker_id=8b1e22c0f9aa0d1c2b3a4f5e6d7c8b9a0f1e2d3c4b5a6f7e8d9c0b1a2f3e4d5c
# record_line NAME ID EXIT_CODE TIME: the record's line of that death;
# capture_line NAME ID TIME: the record's line of the lines before it,
# the engine's up to the second after it.
record_line() {
    printf '{"t":%s,"id":"%s","name":"%s","action":"die","exit_code":%s}\n' "$4" "$(echo "$2" | cut -c 1-12)" "$1" "$3"
}
capture_line() {
    printf '{"t":%s,"id":"%s","name":"%s","until":%s,"text":"2026-12-13T09:38:24.000000000Z before the end\\n"}\n' \
        "$3" "$(echo "$2" | cut -c 1-12)" "$1" "$((${3%?????????} + 1))"
}

# wait_for WHAT COMMAND...: until the command passes in the guest, at most
# 30 s. When it does not, the unit's journal tells why, and the run ends
# there (set -e): what follows builds on it.
wait_for() {
    what=$1
    shift
    i=0
    until in_guest "$@" >/dev/null 2>&1; do
        i=$((i + 1))
        if [ $i -ge 150 ]; then
            fail "$what: not within 30 s; the unit's journal:"
            in_guest journalctl -u hullmon-record -o short-monotonic --no-pager | tail -n 20
            return 1
        fi
        sleep 0.2
    done
}
# show PROPERTY...: the unit's properties, one NAME=VALUE a line.
show() {
    for p in "$@"; do printf '%s=%s\n' "$p" "$(in_guest systemctl show -p "$p" --value hullmon-record)"; done
}

# ---------------------------------------------------------------- the guide

# A block of the guide (`block`), run in the guest as an administrator
# types it, with apt-get for apt.
guide() {
    sed -e 's|^apt install |apt-get install -y -q --no-install-recommends |' -e 's|^apt purge |apt-get purge -y -q |' |
        in_guest sh -ec 'cd /var/tmp; cat >/var/tmp/block.sh; sh -e /var/tmp/block.sh' >"$state/block.log" 2>&1 ||
        { cat "$state/block.log"; return 1; }
}

deb_name=$(basename "$deb")
in_guest sh -c "cat >/var/tmp/$deb_name" <"$deb"
# A quick start's first two lines: the package and the sudo route's rule.
if block "quickstart: apache" | head -n 2 | guide && in_guest visudo -c >/dev/null; then
    pass "the package and the sudo route's rule, as the guide installs them"
else
    fail "the quick start's first two lines"
    exit 1
fi
same "the recorder's unit, installed disabled" "$(in_guest systemctl is-enabled hullmon-record 2>&1)" "disabled"
if block "recorder: enable" | guide; then pass "the guide's command: $(block "recorder: enable")"; else fail "the guide's command"; fi
same "the recorder runs as the user hullmon" "$(show ActiveState SubState User)
$(in_guest ps -o user= -p "$(in_guest systemctl show -p MainPID --value hullmon-record)")" "ActiveState=active
SubState=running
User=hullmon
hullmon"
same "its state folder, made by systemd" "$(in_guest stat -c '%a %U %G %n' /var/lib/hullmon)" "755 hullmon hullmon /var/lib/hullmon"

# The sandboxing, as the recorder sees the system: as root in its mount
# namespace, so that only the mounts say no.
recorder=$(in_guest systemctl show -p MainPID --value hullmon-record)
in_guest touch /tmp/hullmon-probe
# shellcheck disable=SC2016 # expanded in the guest
same "its sandbox: the system read-only, its record writable, no homes, a /tmp of its own" "$(in_guest nsenter --target "$recorder" --mount sh -c '
    for d in /usr /etc /var/lib /var/lib/hullmon; do
        if touch "$d/.hullmon-probe" 2>/dev/null; then rm "$d/.hullmon-probe"; echo "$d writable"; else echo "$d read-only"; fi
    done
    for d in /home /root; do echo "$d holds [$(ls -A "$d" 2>&1)]"; done
    [ -e /tmp/hullmon-probe ] && echo "/tmp shared" || echo "/tmp its own"')" "/usr read-only
/etc read-only
/var/lib read-only
/var/lib/hullmon writable
/home holds []
/root holds []
/tmp its own"

# ---------------------------------------------------------------- a death

die crash "$crash_id" 3
crash_died=$died
wait_for "the death in the record" grep -q '"name":"crash"' /var/lib/hullmon/lines.jsonl
same "the death and its lines in the record, through the sudo route" \
    "$(in_guest cat /var/lib/hullmon/events.jsonl /var/lib/hullmon/lines.jsonl)" \
    "$(record_line crash "$crash_id" 3 "$crash_died")
$(capture_line crash "$crash_id" "$crash_died")"
same "the record's files: the recorder's, readable by all" \
    "$(in_guest stat -c '%a %U %G %n' /var/lib/hullmon/events.jsonl /var/lib/hullmon/lines.jsonl)" \
    "644 hullmon hullmon /var/lib/hullmon/events.jsonl
644 hullmon hullmon /var/lib/hullmon/lines.jsonl"
said() { in_guest journalctl -u hullmon-record -t hullmon -p warning..warning --facility=daemon -o cat "$@"; }
wait_for "its line in the journal" sh -c 'journalctl -t hullmon -o cat | grep -q "container crash"'
same "its line in the journal: ident hullmon, facility daemon, priority warning, of the unit" "$(said)" \
    "container crash (3f2a9c0e41d7) died with exit code 3"

# ---------------------------------------------------------------- killed

# The recorder alone, as the kernel's OOM killer would: systemd ends what
# it left (sudo, root's client) and starts it again.
before=$(show MainPID)
in_guest systemctl kill --kill-whom=main -s KILL hullmon-record
# shellcheck disable=SC2016 # expanded in the guest
wait_for "started again after SIGKILL" sh -c '[ "$(systemctl show -p NRestarts --value hullmon-record)" = 1 ] &&
    [ "$(systemctl is-active hullmon-record)" = active ]'
same "SIGKILLed, systemd starts it again" "$(show NRestarts ActiveState SubState)" "NRestarts=1
ActiveState=active
SubState=running"
[ "$(show MainPID)" != "$before" ] || fail "the same main process after the restart"
same "the killed recorder's commands ended: one follows the engine" "$(in_guest pgrep -c -f events.feed)" 1
# The engine tells the started recorder of the first death again (its
# events from the record's last second on): it is not recorded twice.
die worker "$worker_id" 1
worker_died=$died
wait_for "the next death in the record" grep -q '"name":"worker"' /var/lib/hullmon/lines.jsonl
same "the next death recorded, the first not twice" \
    "$(in_guest cat /var/lib/hullmon/events.jsonl /var/lib/hullmon/lines.jsonl)" \
    "$(record_line crash "$crash_id" 3 "$crash_died")
$(record_line worker "$worker_id" 1 "$worker_died")
$(capture_line crash "$crash_id" "$crash_died")
$(capture_line worker "$worker_id" "$worker_died")"
wait_for "the next death in the journal" sh -c 'journalctl -t hullmon -o cat | grep -q "container worker"'
same "the journal: each death once" "$(said)" "container crash (3f2a9c0e41d7) died with exit code 3
container worker (8b1e22c0f9aa) died with exit code 1"

# ---------------------------------------------------------------- stopped

in_guest systemctl stop hullmon-record
# ExecMainCode 1 is CLD_EXITED: it ended by itself, not by systemd's SIGKILL.
same "systemctl stop: inactive, exit status 0" "$(show ActiveState Result ExecMainCode ExecMainStatus MainPID)" "ActiveState=inactive
Result=success
ExecMainCode=1
ExecMainStatus=0
MainPID=0"
same "no process of the unit left: the recorder, sudo, the engine's client" \
    "$(in_guest pgrep -a -f 'hullmon|events.feed|sudo' || true)" ""

# ---------------------------------------------------------------- upgraded, removed

# The same package again, as an upgrade: a recorder that runs runs on,
# restarted with the new program, and stays enabled.
in_guest systemctl start hullmon-record
wait_for "started again" systemctl is-active hullmon-record
before=$(show MainPID)
in_guest dpkg -i "/var/tmp/$deb_name" >"$state/upgrade.log" 2>&1 || { cat "$state/upgrade.log"; fail "the upgrade"; }
wait_for "running after the upgrade" systemctl is-active hullmon-record
same "an upgrade restarts it and keeps it enabled" "$(show ActiveState UnitFileState)" "ActiveState=active
UnitFileState=enabled"
[ "$(show MainPID)" != "$before" ] || fail "an upgrade left the old program running"
# Removed (its settings kept), then installed again: the administrator's
# choice stands, and it starts.
in_guest apt-get remove -y -q hullmon >"$state/remove.log" 2>&1 || { cat "$state/remove.log"; fail "apt remove"; }
same "apt remove stops it" "$(in_guest pgrep -a -f 'hullmon|events.feed|sudo' || true)" ""
in_guest apt-get install -y -q --no-install-recommends "/var/tmp/$deb_name" >"$state/install.log" 2>&1 ||
    { cat "$state/install.log"; fail "installing again"; }
in_guest systemctl start hullmon-record 2>"$state/start.err" || true
same "removed and installed again: enabled, and it starts" "$(show UnitFileState ActiveState) $(cat "$state/start.err")" \
    "UnitFileState=enabled
ActiveState=active "

# ---------------------------------------------------------------- purged

# While it runs: the package stops it before its program goes.
wait_for "running before the purge" systemctl is-active hullmon-record
if block "undo: all" | guide; then pass "the guide's undo: $(block "undo: all" | tr '\n' ';')"; else fail "the guide's undo"; fi
same "apt purge: stopped, nothing of it left" "$(in_guest systemctl is-active hullmon-record 2>&1)
$(in_guest pgrep -a -f 'hullmon|events.feed|sudo' || true)" "inactive
"
same "apt purge: the record and the unit's links gone" \
    "$(in_guest find /var/lib/hullmon /etc/systemd /var/lib/systemd -name '*hullmon*' 2>&1)" \
    "find: '/var/lib/hullmon': No such file or directory"

# Stopped, restarted by the upgrade, stopped by the removal and the
# purge: none of that is news for the system log, where the deaths are.
same "the journal after stops, an upgrade and a purge: the deaths alone" "$(said)" \
    "container crash (3f2a9c0e41d7) died with exit code 3
container worker (8b1e22c0f9aa) died with exit code 1"

# ---------------------------------------------------------------- podman

# A node with podman alone: installed again, the package chooses the
# podman route; with the guide's podman rule, a death reaches the record
# through it.
in_guest rm /usr/bin/docker
in_guest sh -c 'cat >/usr/bin/podman; chmod 0755 /usr/bin/podman; : >/srv/fake/events.feed' <<'EOF'
#!/bin/sh
FAKE_RT_DIR=/srv/fake exec /usr/libexec/hullmon-test/fake_runtime "$@"
EOF
if block "quickstart: apache" | head -n 2 | sed 's|sudoers/docker|sudoers/podman|' | guide && in_guest visudo -c >/dev/null; then
    pass "podman: the package and the podman rule, as the guide installs them"
else
    fail "podman: the quick start's first two lines"
    exit 1
fi
same "podman: the recorder's settings name its route" "$(in_guest grep '^DOCKER_BIN=' /etc/hullmon/record.conf)" \
    "DOCKER_BIN=/usr/libexec/hullmon/sudo-podman"
round=$(date +%s)
block "recorder: enable" | guide || fail "podman: the guide's command"
wait_for "podman: the recorder follows the engine" pgrep -f events.feed
die_podman crash "$crash_id" 3
crash_died=$died
wait_for "podman: the death in the record" grep -q '"name":"crash"' /var/lib/hullmon/lines.jsonl
same "podman: the death and its lines in the record, through the sudo route" \
    "$(in_guest cat /var/lib/hullmon/events.jsonl /var/lib/hullmon/lines.jsonl)" \
    "$(record_line crash "$crash_id" 3 "$crash_died")
$(capture_line crash "$crash_id" "$crash_died")"
wait_for "podman: its line in the journal" sh -c "journalctl -t hullmon -o cat --since @$round | grep -q 'container crash'"
same "podman: its line in the journal" "$(said --since "@$round")" "container crash (3f2a9c0e41d7) died with exit code 3"
block "undo: all" | guide || fail "podman: the guide's undo"
same "podman: apt purge leaves nothing of it" "$(in_guest systemctl is-active hullmon-record 2>&1)
$(in_guest find /var/lib/hullmon /etc/systemd /var/lib/systemd -name '*hullmon*' 2>&1)" "inactive
find: '/var/lib/hullmon': No such file or directory"

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
