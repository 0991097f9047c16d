#!/bin/sh
# The events reply against the engine's own events command: hullmon's
# `action=events` (the day's window, the default) on a sandbox engine,
# beside the same command line hullmon runs, run by /bin/sh -c alone with
# the same window. Medians of hyperfine, both in the same run so that the
# load of the machine falls on both alike. The sandbox is whatever it holds
# at the time: start a crash loop there first for a log worth reading
# (`scripts/sandbox.sh podman run -d --restart always ... sh -c 'exit 3'`).
#
# Usage: bench/events.sh HULLMON podman|docker [ROUNDS]
#   podman: the podman sandbox (scripts/sandbox.sh prepare), through its
#           wrapper build/sandbox/bin/podman;
#   docker: the sandbox's Docker Engine (scripts/sandbox.sh dockerd), through
#           /usr/bin/docker and its DOCKER_HOST.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
hm=$(realpath "$1")
engine=$2
rounds=${3:-20}
"$here/scripts/deps.sh" hyperfine
now=$(date +%s)
since=$((now - 86400))
case $engine in
podman)
    bin=$here/build/sandbox/bin/podman
    line="'$bin' events --since $since --stream=false --filter type=container --format json 2>&1" ;;
docker)
    bin=/usr/bin/docker
    DOCKER_HOST=$("$here/scripts/sandbox.sh" dockerd)
    export DOCKER_HOST
    line="'$bin' events --since $since --until $now --filter type=container --format '{{json .}}' 2>&1" ;;
*) echo "usage: bench/events.sh HULLMON podman|docker [ROUNDS]" >&2; exit 2 ;;
esac
printf 'events in the window: %s\n' "$(sh -c "$line" | wc -l)"
# hullmon computes its own window at each run; the engine's command keeps
# the one above: a day either way, within the seconds the rounds last.
hyperfine -N --warmup 3 --runs "$rounds" --export-json /tmp/hullmon-bench-events.json \
    -n hullmon "env QUERY_STRING=action=events DOCKER_BIN=$bin DOCKER_HOST=${DOCKER_HOST:-} $hm" \
    -n engine "sh -c \"$line\"" >/dev/null
jq -r '.results[] | "\(.command)\t\(.median * 1000 | floor) ms median"' /tmp/hullmon-bench-events.json
jq -r '"ratio\t\((.results[0].median / .results[1].median * 100 | floor) / 100)"' /tmp/hullmon-bench-events.json
rm -f /tmp/hullmon-bench-events.json
