#!/bin/sh
# The recorder's own cost (`hullmon --record`, row name recorder): CPU and
# peak memory while the engine emits 50 events a second, each of a kind
# the recorder keeps (through the fake runtime, which filters nothing): a
# death every 10th (each one a capture of 50 lines, run at once), a health
# change every 10th (half of them to unhealthy, each one an inspect), the
# rest kills, stops, restarts and memory kills of 50 containers. Measured
# over BENCH_RECORDER_SECONDS (default 30) after 5 s of warming up, from
# /proc: the recorder's own CPU time, that of the commands it ran (the
# captures and inspects, which it waits for), and its peak resident memory
# (VmHWM). Goals: under 1% of a core and under 10 MB.
#
# usage: bench/recorder.sh HULLMON WORK_DIR    (bench/run.sh runs it)
# Prints a markdown table.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
hm=$1
d=$2/recorder
seconds=${BENCH_RECORDER_SECONDS:-30}
warm=5
rm -rf "$d"
mkdir -p "$d/rt" "$d/state"

awk 'BEGIN { for (i = 0; i < 50; i++) printf "2026-12-13T09:38:%02d.000000000Z line %d of the app before it died\n", i, i }' \
    >"$d/rt/logs.out"
# The fake runtime runs events.sh in its own shell: 50 events a second
# until the measurement is over, then nothing more, as a quiet engine.
cat >"$d/rt/events.sh" <<SCRIPT
exec awk -v now="\$(date +%s)" -v secs=$((seconds + warm + 5)) 'BEGIN {
    for (s = 0; s < secs; s++) {
        for (k = 0; k < 50; k++) {
            id = sprintf("%012x%052d", 3735928559 * 16 + k, 0)
            kind = k % 10
            attrs = "\\"name\\":\\"svc-" k "\\""
            if (kind == 0) { action = "die"; attrs = attrs ",\\"exitCode\\":\\"1\\"" }
            else if (kind == 1) action = (s % 2) ? "health_status: unhealthy" : "health_status: healthy"
            else if (kind < 5) action = "kill"
            else if (kind < 8) action = "restart"
            else if (kind < 9) action = "stop"
            else action = "oom"
            ns = sprintf("%d%09d", now + s, k * 1000000)
            printf "{\\"Type\\":\\"container\\",\\"Action\\":\\"%s\\",\\"Actor\\":{\\"ID\\":\\"%s\\",\\"Attributes\\":{%s}},\\"time\\":%d,\\"timeNano\\":%s}\\n", action, id, attrs, now + s, ns
        }
        fflush()
        system("sleep 1")
    }
    system("sleep 100000")
}'
SCRIPT

env -i PATH=/usr/bin:/bin DOCKER_BIN="$here/tests/fixtures/fake_runtime" FAKE_RT_DIR="$d/rt" \
    HULLMON_STATE_DIR="$d/state" HULLMON_LOG_SOCKET="$d/no-log.sock" "$hm" --record 2>"$d/stderr" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

clk=$(getconf CLK_TCK)
# Own and children's CPU ticks of the recorder: fields 14 to 17 of its stat,
# counted after the name, which may hold blanks.
ticks() { sed 's/^.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13, $14 + $15 }'; }
sleep "$warm"
before=$(ticks)
events_before=$(wc -l <"$d/state/events.jsonl")
sleep "$seconds"
after=$(ticks)
events_after=$(wc -l <"$d/state/events.jsonl")
hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
kill "$pid"
wait "$pid" || true
trap - EXIT

# shellcheck disable=SC2086 # one word per figure
set -- $before $after
awk -v own=$(($3 - $1)) -v kids=$(($4 - $2)) -v clk="$clk" -v secs="$seconds" -v hwm="$hwm" \
    -v n=$((events_after - events_before)) 'BEGIN {
    o = own / clk / secs * 100
    k = kids / clk / secs * 100
    printf "| Recorder at 50 events/s (%d s: %d events recorded, %.1f/s) | Figure | Goal | Met |\n", secs, n, n / secs
    print "|---|---|---|---|"
    printf "| CPU, the recorder itself | %.2f%% of a core | under 1%% | %s |\n", o, (o < 1) ? "yes" : "no"
    printf "| CPU, the captures and inspects it ran | %.2f%% of a core | (shown) | |\n", k
    printf "| Peak resident memory (VmHWM) | %d KB | under 10,240 KB | %s |\n", hwm, (hwm < 10240) ? "yes" : "no"
}'
