# shellcheck shell=sh
# Shared by the sandbox's engine scripts (sandbox-podman.sh,
# sandbox-docker.sh): the sandbox folder, package checks, the busybox image's
# file system and the sample containers. Sourced, never run.
#
# The caller sets nothing; after sourcing, `dir` is the sandbox folder (from
# -d DIR, else $HULLMON_SANDBOX, else build/sandbox in the checkout) and
# `cmd` and "$@" the command and its arguments.

here=$(cd "$(dirname "$0")/.." && pwd)
dir=${HULLMON_SANDBOX:-$here/build/sandbox}
if [ "${1:-}" = "-d" ]; then
    [ $# -ge 2 ] || { echo "sandbox: -d needs a folder" >&2; exit 2; }
    dir=$2
    shift 2
fi
# shellcheck disable=SC2034 # read by the script that sources this one
cmd=${1:-help}
[ $# -gt 0 ] && shift

case $dir in
/*) ;;
*) dir=$(pwd)/$dir ;;
esac
case $dir in
*\'* | *'"'* | *'
'*)
    echo "sandbox: the folder name may not contain quotes or line feeds: $dir" >&2
    exit 2 ;;
esac

IMAGE=localhost/hullmon-sandbox:latest
LABEL=hullmon.sandbox
# shellcheck disable=SC2034 # read by the script that sources this one
SYS_PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

say() { printf 'sandbox: %s\n' "$*" >&2; }

# Installs the Debian packages that are missing (see scripts/deps.sh).
apt_install() {
    "$here/scripts/deps.sh" "$@"
}

# Prints those of the named Debian packages that are not installed.
missing_packages() {
    out=""
    for pkg in "$@"; do
        dpkg -s "$pkg" >/dev/null 2>&1 || out="$out $pkg"
    done
    echo "${out# }"
}

# Fails, naming what is missing, instead of installing: tests call the
# commands that use this, and a test never installs anything.
require_packages() {
    absent=$(missing_packages "$@")
    if [ -n "$absent" ]; then
        say "missing Debian packages: $absent (scripts/sandbox.sh install installs them)"
        exit 1
    fi
}

require_root() {
    if [ "$(id -u)" -ne 0 ]; then
        # Rootless engines need subordinate ids and a setup of their own.
        say "the sandbox runs $1 as root: run this as root (or with sudo)"
        exit 1
    fi
}

# The image's file system as a tar: Debian's static busybox and the links
# the samples and tests call it by.
rootfs_tar() {
    root=$dir/image/rootfs
    rm -rf "$dir/image"
    mkdir -p "$root/bin" "$root/tmp" "$root/etc" "$root/proc" "$root/sys" "$root/dev"
    cp /bin/busybox "$root/bin/busybox"
    for applet in sh sleep echo date cat ls printf seq env hostname uname head tail wc true false; do
        ln -s busybox "$root/bin/$applet"
    done
    printf 'root:x:0:0:root:/:/bin/sh\n' >"$root/etc/passwd"
    printf 'root:x:0:\n' >"$root/etc/group"
    tar -C "$root" -cf "$dir/image/rootfs.tar" .
}

# run_sample NAME [podman run options --] SCRIPT
run_sample() {
    name=$1
    shift
    opts=""
    while [ $# -gt 1 ] && [ "$1" != "--" ]; do opts="$opts $1"; shift; done
    [ "${1:-}" = "--" ] && shift
    # A stop sends TERM; the trap ends the loop at once instead of waiting
    # for the engine's timeout.
    # shellcheck disable=SC2086 # one word per option
    $engine run -d --name "$name" --label "$LABEL=sample" --stop-timeout 3 $opts \
        "$IMAGE" sh -c "$1" >/dev/null
}

# compose_labels PROJECT SERVICE: the options that put a sample in a
# compose project, as the engine's compose tool labels its containers.
compose_labels() {
    printf -- '--label com.docker.compose.project=%s --label com.docker.compose.service=%s' "$1" "$2"
    if [ "$engine" != sb_docker ]; then
        printf -- ' --label io.podman.compose.project=%s --label io.podman.compose.service=%s' "$1" "$2"
    fi
}

# The sample containers go to the engine that $engine names: sb_podman
# (the default) or sb_docker.
engine=sb_podman

cmd_samples() {
    remove_samples
    # The samples' scripts are expanded by the container's shell, not here.
    # shellcheck disable=SC2016 # expanded inside the container
    web='trap "exit 0" TERM; n=0; echo "web: listening on :8080"; while :; do n=$((n+1)); echo "$(date -u +%Y-%m-%dT%H:%M:%SZ) \"GET /items/$n HTTP/1.1\" 200 $((n * 37 % 900 + 100))"; sleep 2; done'
    # shellcheck disable=SC2016 # expanded inside the container
    worker='trap "echo worker: stopping; exit 0" TERM; echo "worker: started"; i=0; while :; do i=$((i+1)); echo "worker: job $i done in $((i % 9 + 1))ms"; sleep 3; done'
    # shellcheck disable=SC2016 # expanded inside the container
    ticker='trap "exit 0" TERM; while :; do echo "tick $(date -u +%H:%M:%S)"; sleep 5; done'
    batch='echo "batch: 3 files processed"; echo "batch: done"'
    # One that needs attention: it exits with an error code of its own.
    crash='echo "crash: loading /etc/app.conf"; printf "\033[31mcrash: /etc/app.conf: no such file\033[0m\n"; exit 3'

    # The web and the worker are one compose project, "shop", labelled as
    # Docker Compose labels its containers; podman-compose adds its own
    # labels beside those. The page shows the project as a group.
    web_labels=$(compose_labels shop web)
    worker_labels=$(compose_labels shop worker)
    # shellcheck disable=SC2086 # one word per option
    if [ "$engine" = sb_docker ]; then
        # The sandbox's Docker Engine runs without a bridge network.
        run_sample sample-web $web_labels --network none -- "$web"
    elif ! run_sample sample-web $web_labels -p 127.0.0.1::8080 -- "$web" 2>"$dir/web.err"; then
        # Publishing a port needs the engine's network stack; without it
        # the page still shows a running container, just with no port.
        say "no published port here ($(head -n 1 "$dir/web.err")); sample-web runs without one"
        remove_containers sample-web
        run_sample sample-web $web_labels --network none -- "$web"
    fi
    # shellcheck disable=SC2086 # one word per option
    run_sample sample-worker $worker_labels --network none -- "$worker"
    run_sample sample-paused --network none -- "$ticker"
    run_sample sample-batch --network none -- "$batch"
    run_sample sample-crash --network none -- "$crash"
    # Polled: `podman wait` can take tens of seconds to notice an exit when
    # it runs without a terminal.
    for done in sample-batch sample-crash; do
        i=0
        until $engine inspect --format '{{.State.Status}}' "$done" | grep -qE '^(exited|stopped)$'; do
            i=$((i+1))
            [ $i -gt 100 ] && break
            sleep 0.1
        done
    done
    $engine create --name sample-new --label "$LABEL=sample" --network none \
        "$IMAGE" sh -c 'echo "new: first start"; sleep 3600' >/dev/null
    if ! $engine pause sample-paused >/dev/null 2>"$dir/pause.err"; then
        say "pause is not possible here ($(head -n 1 "$dir/pause.err")); sample-paused keeps running"
    fi
    trouble_samples
}

# Waits up to 10 s for a container to have exited.
wait_exited() {
    i=0
    until $engine inspect --format '{{.State.Status}}' "$1" | grep -qE '^(exited|stopped)$'; do
        i=$((i+1))
        [ $i -gt 100 ] && return 1
        sleep 0.1
    done
}

# Samples in trouble, for the page's details card to explain: a failing
# health check that prints why, a crash loop, a failed run and, where the
# machine enforces memory limits, a memory kill. None runs anything more
# often than once a second.
trouble_samples() {
    # shellcheck disable=SC2016 # expanded inside the container
    idle='trap "exit 0" TERM; echo "db: started"; while :; do sleep 5; done'
    # podman runs health checks from systemd timers, which a machine
    # without systemd lacks; its complaint about that is kept in a file.
    # Written out, not through run_sample: the check is one word with blanks.
    $engine run -d --name sample-unhealthy --label "$LABEL=sample" --stop-timeout 3 --network none \
        --health-cmd 'echo "db down: no answer on :5432"; exit 1' \
        --health-interval 10s --health-retries 2 --health-timeout 5s \
        "$IMAGE" sh -c "$idle" >/dev/null 2>"$dir/health.err"
    if [ "$engine" = sb_podman ]; then
        # The checks run here once each, as the timer would have run them.
        $engine healthcheck run sample-unhealthy >/dev/null 2>&1 || true
        $engine healthcheck run sample-unhealthy >/dev/null 2>&1 || true
    fi
    crash='echo "api: starting"; echo "api: reading /etc/api.conf"; echo "api: no such file, giving up"; sleep 1; exit 3'
    run_sample sample-crashloop --network none --restart always -- "$crash"
    run_sample sample-failed --network none -- 'echo "migrate: cannot reach db:5432"; exit 1'
    # Grows a text to 64 MiB at most, so that a machine that does not
    # enforce the limit sees it end by itself.
    # shellcheck disable=SC2016 # expanded inside the container
    hog='echo "cache: filling"; a=xxxxxxxxxxxxxxxx; i=0; while [ $i -lt 22 ]; do a="$a$a"; i=$((i+1)); done; echo "cache: full"'
    # Run from the sandbox folder: podman's conmon leaves a file named "oom"
    # in its working folder when the kill comes.
    if (cd "$dir" && run_sample sample-oom --network none --memory 16m --memory-swap 16m -- "$hog") 2>"$dir/oom.err" &&
        wait_exited sample-oom &&
        [ "$($engine inspect --format '{{.State.ExitCode}}' sample-oom)" = 137 ]; then
        return 0
    fi
    say "this machine does not enforce a 16 MiB memory limit ($(head -n 1 "$dir/oom.err")); no sample-oom"
    remove_containers sample-oom
}

remove_containers() {
    if [ "$engine" = sb_docker ]; then
        sb_docker rm -f "$@" >/dev/null 2>&1 || true
    else
        sb_podman rm -f -t 0 "$@" >/dev/null 2>&1 || true
    fi
}

remove_samples() {
    ids=$($engine ps -a -q --filter "label=$LABEL=sample")
    # shellcheck disable=SC2086 # one word per id
    [ -n "$ids" ] && remove_containers $ids
    return 0
}

